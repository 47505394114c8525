#pragma once
// Driving modal dialogs from a test: the steps run once the dialog's own event loop is running,
// and a message box that opens meanwhile is read and answered.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "engine/engine_host.h"

// Runs steps as soon as the modal dialog about to open is on screen.
inline void WhenModal(std::function<void()> steps) {
    QTimer::singleShot(0, std::move(steps));
}

// Answers the next message box with its default button and keeps its text in *text.
inline void AnswerNextMessageBox(QString* text) {
    QTimer::singleShot(0, [text] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            *text = box->text();
            box->defaultButton() ? box->defaultButton()->click() : box->accept();
        }
    });
}

// Answers the next message box with button and keeps its text in *text (when given).
inline void AnswerNextMessageBox(QMessageBox::StandardButton button, QString* text = nullptr) {
    QTimer::singleShot(0, [button, text] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (text) {
                *text = box->text();
            }
            box->button(button) ? box->button(button)->click() : box->reject();
        }
    });
}

// A clock the test sets.
class TFixedClock : public IClock {
  public:
    qint64 TickMs() const override { return 0; }
    TDateTime Now() const override { return FNow; }
    TDateTime FNow = 0;
};
