#include "ui/form_state.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include "settings/settings_store.h"

namespace {

// A window whose smallest and largest sizes are equal has a dialog border.
bool IsSizeable(const QWidget* form) {
    return form->minimumSize() != form->maximumSize();
}

bool LiesOnAScreen(const QRect& frame) {
    // At least a corner of the title bar must be reachable with the mouse.
    const QRect titleBar(frame.topLeft(), QSize(qMax(frame.width(), 100), 30));
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().intersects(titleBar)) {
            return true;
        }
    }
    return false;
}

}  // namespace

void SaveFormState(QWidget* form, const QString& section) {
    // pos() is where the frame stands, which is what move() takes back. A maximised window is
    // saved with the place it returns to when restored.
    QRect place(form->pos(), form->size());
    if (form->isMaximized() && form->normalGeometry().isValid()) {
        const QPoint frameOffset = form->geometry().topLeft() - form->pos();
        place =
            QRect(form->normalGeometry().topLeft() - frameOffset, form->normalGeometry().size());
    }
    WriteIntSetting(section, "Top", place.top());
    WriteIntSetting(section, "Left", place.left());
    if (IsSizeable(form)) {
        WriteIntSetting(section, "Height", place.height());
        WriteIntSetting(section, "Width", place.width());
    }
    WriteBoolSetting(section, "Visible", form->isVisible());
    SyncSettings();
}

void RestoreFormState(QWidget* form, const QString& section, bool restoreVisibility) {
    if (!SettingExists(section, "Top")) {
        return;
    }
    const QPoint topLeft(ReadIntSetting(section, "Left"), ReadIntSetting(section, "Top"));
    if (LiesOnAScreen(QRect(topLeft, form->size()))) {
        form->move(topLeft);
    }
    if (!IsSizeable(form)) {
        return;
    }
    const int height = ReadIntSetting(section, "Height");
    if (height == 0) {
        return;
    }
    form->resize(ReadIntSetting(section, "Width"), height);
    if (restoreVisibility) {
        form->setVisible(ReadBoolSetting(section, "Visible"));
    }
}
