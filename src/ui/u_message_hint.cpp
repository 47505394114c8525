/*
 * Shows a message in a borderless, tooltip-coloured frame next to a control, with a close button.
 * Clicking anywhere on the frame closes it, and closing clears Tag before Closed is emitted.
 */
#include "ui/u_message_hint.h"

#include <QCloseEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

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
    connect(close, &QToolButton::clicked, this, &QWidget::close);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 8, 4, 8);
    layout->addWidget(FText, 1);
    layout->addWidget(close, 0, Qt::AlignTop);
}

void TMessageHint::ShowHint(const QString& text, QWidget* control, TPosition position) {
    QString lines = text;
    // Each carriage return becomes a line break and outer blank space is dropped, all before
    // adjustSize measures the label.
    FText->setText(lines.replace('\r', '\n').trimmed());
    adjustSize();
    const QRect target(control->mapToGlobal(QPoint(0, 0)), control->size());
    // Left placements put the hint's right edge at the control's horizontal centre, right ones its
    // left edge. Above puts its bottom at the control's top; below starts it at target.bottom(),
    // the control's last pixel row.
    const int x = (position == AboveLeft || position == BelowLeft) ? target.center().x() - width()
                                                                   : target.center().x();
    const int y = (position == AboveLeft || position == AboveRight) ? target.top() - height()
                                                                    : target.bottom();
    move(x, y);
    show();
    raise();
}

void TMessageHint::mousePressEvent(QMouseEvent* event) {
    close();
    event->accept();
}

void TMessageHint::closeEvent(QCloseEvent* event) {
    // Tag is zero by the time listeners of Closed run.
    Tag = 0;
    QFrame::closeEvent(event);
    emit Closed();
}
