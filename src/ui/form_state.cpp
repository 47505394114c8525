#include "ui/form_state.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "settings/settings_store.h"

namespace {

// A window whose smallest and largest sizes are equal has a dialog border.
bool IsSizeable(const QWidget* form) {
    return form->minimumSize() != form->maximumSize();
}

// What the desktop adds around the window: its title bar and frame. Before the window was
// first shown the frame is not known; a common title bar and border stand in for it.
QSize FrameExtra(const QWidget* form) {
    const QSize extra = form->frameGeometry().size() - form->size();
    return extra.isEmpty() ? QSize(16, 40) : extra;
}

QList<QRect> AvailableScreens() {
    QList<QRect> screens;
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        screens << primary->availableGeometry();
    }
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen()) {
            screens << screen->availableGeometry();
        }
    }
    return screens;
}

}  // namespace

QRect FitIntoScreens(const QRect& frame, const QList<QRect>& screens) {
    if (screens.isEmpty()) {
        return frame;
    }
    QRect screen = screens.first();
    qint64 mostOverlap = 0;
    for (const QRect& each : screens) {
        const QRect overlap = each.intersected(frame);
        const qint64 area = qint64(overlap.width()) * overlap.height();
        if (area > mostOverlap) {
            mostOverlap = area;
            screen = each;
        }
    }
    QRect fitted(frame.topLeft(), frame.size().boundedTo(screen.size()));
    fitted.moveLeft(std::clamp(fitted.left(), screen.left(), screen.right() + 1 - fitted.width()));
    fitted.moveTop(std::clamp(fitted.top(), screen.top(), screen.bottom() + 1 - fitted.height()));
    return fitted;
}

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
    const int height = ReadIntSetting(section, "Height");
    const bool sized = IsSizeable(form) && height != 0;
    const QSize size = sized ? QSize(ReadIntSetting(section, "Width"), height) : form->size();
    const QSize extra = FrameExtra(form);
    const QList<QRect> screens = AvailableScreens();
    const QRect frame = FitIntoScreens(QRect(topLeft, size + extra), screens);
    // Never below what the window needs; placed again with that size, so that a window the
    // screen is too small for starts at its top left corner.
    const QSize fitted = sized ? (frame.size() - extra)
                                     .expandedTo(form->minimumSizeHint())
                                     .expandedTo(form->minimumSize())
                               : size;
    form->move(FitIntoScreens(QRect(frame.topLeft(), fitted + extra), screens).topLeft());
    if (!sized) {
        return;
    }
    form->resize(fitted);
    if (restoreVisibility) {
        form->setVisible(ReadBoolSetting(section, "Visible"));
    }
}
