/*
 * A frameless tool-tip window that shows a text beside a control, with a close button, and closes
 * on a time-out, on a click on itself or on any mouse press elsewhere in the application. ShowHint
 * sets the text and sizes the frame. It then asks Placement for a spot around the control inside
 * the screen's available area, shows the frame, starts the single-shot timer and installs an
 * application-wide event filter. Every way of closing ends in closeEvent, which stops the timer,
 * removes the filter, clears Tag and emits Closed.
 */
#include "ui/message_hint.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

TMessageHint::TMessageHint(QWidget* parent)
    : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
    setObjectName("MessageHint");
    setFrameShape(QFrame::Box);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    setAutoFillBackground(true);
    FText = new QLabel(this);
    FText->setForegroundRole(QPalette::ToolTipText);
    auto* close = new QToolButton(this);
    close->setText(QString::fromUtf8("\u2715"));
    close->setAutoRaise(true);
    close->setToolTip("Close");
    // The button and the timer both end in QWidget::close, so they reach closeEvent like every
    // other way out.
    connect(close, &QToolButton::clicked, this, &QWidget::close);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 8, 4, 8);
    layout->addWidget(FText, 1);
    layout->addWidget(close, 0, Qt::AlignTop);
    FTimeout.setSingleShot(true);
    connect(&FTimeout, &QTimer::timeout, this, &QWidget::close);
}

void TMessageHint::ShowHint(const QString& text, QWidget* control, TPosition position) {
    QString lines = text;
    // Each carriage return becomes a line break, and trimmed then drops a trailing one, so
    // "a\rb\r" shows two lines, not three.
    FText->setText(lines.replace('\r', '\n').trimmed());
    // Sizing must come before placement, because Placement reads size() and width() to work out
    // where the frame goes.
    adjustSize();
    // The control's rectangle in global coordinates, the same space move() uses for a top-level
    // window.
    const QRect target(control->mapToGlobal(QPoint(0, 0)), control->size());
    const QScreen* screen = control->screen();
    // With no screen, the invalid QRect makes Placement skip the clamping.
    move(Placement(target, screen ? screen->availableGeometry() : QRect(), position).topLeft());
    show();
    raise();
    FTimeout.start(ShownMs);
    qApp->installEventFilter(this);
}

QRect TMessageHint::Placement(const QRect& target, const QRect& screen, TPosition position) const {
    constexpr int Gap = 2;
    // Clamps a rectangle into the screen. With a screen spanning x 0..1919 and a 300-wide hint,
    // left is held to 0..1620. The max keeps the range valid when the hint is wider than the
    // screen, pinning it to the left edge.
    const auto onScreen = [&](QRect r) {
        if (screen.isValid()) {
            r.moveLeft(std::clamp(r.left(), screen.left(),
                                  std::max(screen.left(), screen.right() - r.width() + 1)));
            r.moveTop(std::clamp(r.top(), screen.top(),
                                 std::max(screen.top(), screen.bottom() - r.height() + 1)));
        }
        return r;
    };
    // Above or below the control, reaching out to the left or the right of its middle.
    const auto overOrUnder = [&](bool above, bool toLeft) {
        QRect r(QPoint(), size());
        // Reaching left, the balloon's right edge stops at the control's centre; reaching right,
        // its left edge starts there.
        r.moveLeft(toLeft ? target.center().x() - width() : target.center().x());
        // Gap pixels clear of the control. QRect::bottom is inclusive, hence the +1.
        r.moveTop(above ? target.top() - height() - Gap : target.bottom() + 1 + Gap);
        return onScreen(r);
    };
    // Level with the control, on its left or its right.
    const auto alongside = [&](bool toLeft) {
        QRect r(QPoint(), size());
        r.moveLeft(toLeft ? target.left() - width() - Gap : target.right() + 1 + Gap);
        r.moveTop(target.center().y() - height() / 2);
        return onScreen(r);
    };
    const bool toLeft = position == AboveLeft || position == BelowLeft;
    const bool above = position == AboveLeft || position == AboveRight;
    // Candidates in order: the asked vertical side, the opposite vertical side, beside the control
    // on the asked horizontal side, then beside it on the other. The first that still misses the
    // control after clamping wins.
    for (const QRect& r : {overOrUnder(above, toLeft), overOrUnder(!above, toLeft),
                           alongside(toLeft), alongside(!toLeft)}) {
        if (!r.intersects(target)) {
            return r;
        }
    }
    return overOrUnder(above, toLeft);  // a control as large as the screen: nowhere is free
}

void TMessageHint::mousePressEvent(QMouseEvent* event) {
    close();
    // Accepted, so the press stops at the hint.
    event->accept();
}

bool TMessageHint::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && isVisible()) {
        const auto* widget = qobject_cast<QWidget*>(watched);
        // A press on a non-widget object, or on any widget that is neither the hint nor inside it,
        // closes the hint. Returning false still lets the press reach its target.
        if (!widget || (widget != this && !isAncestorOf(widget))) {
            close();
        }
    }
    return false;
}

void TMessageHint::closeEvent(QCloseEvent* event) {
    FTimeout.stop();
    qApp->removeEventFilter(this);
    // Cleared before Closed is emitted, so a receiver already sees Tag at 0.
    Tag = 0;
    QFrame::closeEvent(event);
    emit Closed();
}
