#pragma once
// Helpers for driving widgets in tests: real mouse events, and answering the next modal box.

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

inline void ClickAt(QWidget* widget, QPoint at) {
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

inline void Click(QWidget* widget) {
    ClickAt(widget, widget->rect().center());
}

// Clicks the row of a list whose first column reads caption.
inline bool ClickRow(QTreeWidget* list, const QString& caption) {
    const QList<QTreeWidgetItem*> found = list->findItems(caption, Qt::MatchExactly, 0);
    if (found.isEmpty()) {
        return false;
    }
    ClickAt(list->viewport(), list->visualItemRect(found.first()).center());
    return true;
}

// Answers the next modal message box with button, keeping its text in *text. Watches for the box
// rather than waiting a fixed time, as the code under test may let events run before it asks.
inline void AnswerNextBox(QMessageBox::StandardButton button, QString* text = nullptr) {
    auto* watcher = new QTimer();
    watcher->setInterval(10);
    QObject::connect(watcher, &QTimer::timeout, [watcher, button, text]() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            return;
        }
        if (text) {
            *text = box->text();
        }
        watcher->stop();
        watcher->deleteLater();
        box->button(button)->click();
    });
    watcher->start();
}

// A key pressed and let go in widget, as the keyboard would send it.
inline void PressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                     const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
}

// Types text into widget one key at a time.
inline void TypeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        // Qt's key codes of printable characters are their upper-case code points.
        PressKey(widget, c.toUpper().unicode(), Qt::NoModifier, QString(c));
    }
}

// Lets events run for about ms milliseconds.
inline void RunEvents(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits up to ms for condition, letting events run; true once it holds.
template <typename Condition>
bool WaitFor(Condition condition, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms) {
            return false;
        }
        RunEvents(50);
    }
    return true;
}
