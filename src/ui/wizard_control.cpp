/*
 * Builds the wizard widget and moves it from page to page. The constructor lays out three parts:
 * the header strip, a stack holding one page widget per page, and the button row. It then wires
 * back, next and cancel to page moves and to the owner's callbacks. AddPage keeps each page's
 * subtitle in a list parallel to the stack, so the subtitle shown follows the page index. Next
 * asks the page check, then the owner's confirmation, and then either calls the finish callback on
 * the last page or moves forward. Every move, back included, goes through GoToPage. GoToPage runs
 * the leave and show callbacks before switching the stack and ends by refreshing the buttons.
 */
#include "ui/wizard_control.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// A sunken horizontal rule, placed once above the pages and once below them.
QFrame* NewLine() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

TWizardControl::TWizardControl(const QString& title, const QIcon& icon, QWidget* parent)
    : QWidget(parent) {
    // The header strip takes the colour of text fields, white in a light theme and dark in a
    // dark one.
    auto* header = new QWidget;
    // Without auto-fill, the background role is not painted and the strip would show the dialog's
    // window colour.
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Base);
    header->setForegroundRole(QPalette::Text);
    auto* titleLB = new QLabel(title);
    QFont bold = titleLB->font();
    bold.setBold(true);
    titleLB->setFont(bold);
    FSubtitleLB = new QLabel;
    auto* iconLB = new QLabel;
    iconLB->setPixmap(icon.pixmap(40, 40));
    auto* texts = new QVBoxLayout;
    texts->addWidget(titleLB);
    texts->addWidget(FSubtitleLB);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 8, 12, 8);
    headerRow->addLayout(texts, 1);
    headerRow->addWidget(iconLB);

    FPages = new QStackedWidget;

    BackBtn = new QPushButton(tr("< &Back"));
    NextBtn = new QPushButton(tr("&Next >"));
    CancelBtn = new QPushButton(tr("Cancel"));
    // No button becomes the default just by having focus. Next is made the default only while this
    // wizard is visible (see showEvent), so Return reaches next rather than the focused button.
    BackBtn->setAutoDefault(false);
    NextBtn->setAutoDefault(false);
    CancelBtn->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 8, 12, 8);
    buttons->addStretch(1);
    buttons->addWidget(BackBtn);
    buttons->addWidget(NextBtn);
    buttons->addSpacing(8);
    buttons->addWidget(CancelBtn);

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->addWidget(header);
    top->addWidget(NewLine());
    top->addWidget(FPages, 1);
    top->addWidget(NewLine());
    top->addLayout(buttons);

    // Back goes through GoToPage like any other move, so the leave and show callbacks run. On the
    // first page the index -1 is refused there.
    connect(BackBtn, &QPushButton::clicked, this, [this] { GoToPage(ActivePageIndex() - 1); });
    connect(NextBtn, &QPushButton::clicked, this, &TWizardControl::NextBtnClick);
    // Cancel has no action of its own: without an OnCancel callback the button does nothing.
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        if (OnCancel) {
            OnCancel();
        }
    });
}

int TWizardControl::AddPage(const QString& subtitle, QWidget* page) {
    FSubtitles.append(subtitle);
    const int index = FPages->addWidget(page);
    // The first page appears as soon as it is added, without going through GoToPage, so its
    // subtitle is set here. Later pages get theirs when they are moved to.
    if (index == 0) {
        FSubtitleLB->setText(subtitle);
    }
    return index;
}

int TWizardControl::PageCount() const {
    return FPages->count();
}

int TWizardControl::ActivePageIndex() const {
    return FPages->currentIndex();
}

QWidget* TWizardControl::Page(int index) const {
    return FPages->widget(index);
}

void TWizardControl::GoToPage(int index) {
    const int current = ActivePageIndex();
    // A move past either end, such as back from page 0 giving -1, returns without touching the
    // buttons.
    if (index < 0 || index >= PageCount()) {
        return;
    }
    if (index != current) {
        // OnLeavePage sees the page still on view, and OnShowPage runs before the switch. The
        // owner can therefore fill the new page's controls before they appear.
        if (OnLeavePage) {
            OnLeavePage(current);
        }
        if (OnShowPage) {
            OnShowPage(index);
        }
        FPages->setCurrentIndex(index);
        FSubtitleLB->setText(FSubtitles.value(index));
    }
    UpdateButtons();
}

void TWizardControl::UpdateButtons() {
    const int current = ActivePageIndex();
    BackBtn->setEnabled(current > 0);
    NextBtn->setText(IsLastPage() ? tr("&Finish") : tr("&Next >"));
    // The check is only asked here and on a next click. If its answer changes while a page is on
    // view, another call to UpdateButtons is needed before next follows it.
    NextBtn->setEnabled(!PageCheck || PageCheck(current));
}

void TWizardControl::NextBtnClick() {
    // The check is asked again on the click, so next cannot pass a page whose answer changed after
    // the buttons were last updated.
    if (PageCheck && !PageCheck(ActivePageIndex())) {
        return;
    }
    if (ConfirmNext && !ConfirmNext(ActivePageIndex())) {
        return;
    }
    // On the last page next acts as finish and stays on the page; OnFinish decides what follows.
    if (IsLastPage()) {
        if (OnFinish) {
            OnFinish();
        }
        return;
    }
    GoToPage(ActivePageIndex() + 1);
}

// Return presses next in whichever wizard is on view.
void TWizardControl::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    NextBtn->setDefault(true);
}

void TWizardControl::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Cleared on hide so that the two wizards sharing one dialog never both hold a default button.
    NextBtn->setDefault(false);
}
