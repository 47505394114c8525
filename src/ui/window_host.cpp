#include "ui/window_host.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

void TWindowEngineHost::ShowMessage(const QString& text) {
    QMessageBox::information(FWindow, QApplication::applicationDisplayName(), text);
}

// Every question asks before something is removed or deleted: Enter, or a key pressed too soon,
// must not say yes.
bool TWindowEngineHost::Confirm(const QString& text) {
    return QMessageBox::question(FWindow, QApplication::applicationDisplayName(), text,
                                 QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Cancel) == QMessageBox::Ok;
}

void TWindowEngineHost::ProcessMessages() {
    QApplication::processEvents();
    if (AfterProcessMessages) {
        AfterProcessMessages();
    }
}

void TWindowEngineHost::BeginBusy() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TWindowEngineHost::EndBusy() {
    QApplication::restoreOverrideCursor();
}
