/*
 * A framed strip that stays hidden until ShowPause gets a pause in effect. It then shows the
 * reason in bold and the advice prefixed with the source it concerns, with one button to edit that
 * source and one to retry. The buttons only emit signals; the edit signal carries the source
 * remembered from the last ShowPause call.
 */
#include "ui/pause_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "engine/engine.h"

TPauseBar::TPauseBar(QWidget* parent) : QFrame(parent) {
    setObjectName("PauseBar");
    setFrameShape(QFrame::StyledPanel);
    // The palette's tooltip colours stand out from the lists in any theme without a colour of
    // our own.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    ReasonLB = new QLabel(this);
    ReasonLB->setObjectName("PauseReasonLB");
    ReasonLB->setWordWrap(true);
    // Plain text, so a reason or source that contains angle brackets is shown as typed rather than
    // read as markup.
    ReasonLB->setTextFormat(Qt::PlainText);
    ReasonLB->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = ReasonLB->font();
    bold.setBold(true);
    ReasonLB->setFont(bold);
    AdviceLB = new QLabel(this);
    AdviceLB->setObjectName("PauseAdviceLB");
    AdviceLB->setWordWrap(true);
    AdviceLB->setTextFormat(Qt::PlainText);
    EditSourceBtn = new QPushButton("Edit s&ource", this);
    EditSourceBtn->setObjectName("EditPausedSourceBtn");
    TryAgainBtn = new QPushButton("Try agai&n", this);
    TryAgainBtn->setObjectName("TryAgainBtn");
    TryAgainBtn->setToolTip("Try the queue again now (F5)");

    auto* words = new QVBoxLayout();
    words->setSpacing(2);
    words->addWidget(ReasonLB);
    words->addWidget(AdviceLB);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addLayout(words, 1);
    layout->addWidget(EditSourceBtn, 0, Qt::AlignVCenter);
    layout->addWidget(TryAgainBtn, 0, Qt::AlignVCenter);

    // The source is read at click time, so the signal names the source of the pause shown last.
    connect(EditSourceBtn, &QPushButton::clicked, this,
            [this]() { emit EditSourceClicked(FSource); });
    connect(TryAgainBtn, &QPushButton::clicked, this, &TPauseBar::TryAgainClicked);
    hide();
}

void TPauseBar::ShowPause(const TPause& pause) {
    // Stored even when the bar is then hidden, so Source always follows the latest pause given.
    FSource = pause.Source;
    if (!pause.Paused()) {
        hide();
        return;
    }
    ReasonLB->setText("Paused: " + pause.Reason);
    // For example, source "News" with advice "Check the path." shows as: Source "News". Check the
    // path.
    AdviceLB->setText(pause.Source.isEmpty() ? pause.Advice
                                             : "Source \"" + pause.Source + "\". " + pause.Advice);
    // The edit button appears only when there is a source to edit.
    EditSourceBtn->setVisible(!pause.Source.isEmpty());
    show();
}
