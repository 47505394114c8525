#include "ui/window_host.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

void TWindowEngineHost::Tell(const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Information, QApplication::applicationDisplayName(),
                                text, QMessageBox::Ok, FWindow);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// Every question asks before something is removed or deleted: Enter, or a key pressed too soon,
// must not say yes.
bool TWindowEngineHost::Confirm(const QString& text) {
    return QMessageBox::question(FWindow, QApplication::applicationDisplayName(), text,
                                 QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Cancel) == QMessageBox::Ok;
}

void TWindowEngineHost::BeginBusy() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TWindowEngineHost::EndBusy() {
    QApplication::restoreOverrideCursor();
}
