/*
 * Builds the collapsible groups of a navigation column and the column that stacks them. A
 * TNavGroup is a frame with a focusable header (caption label and arrow button) above one panel.
 * Its setters store a flag and call UpdateLook, which derives the panel's visibility, the arrow,
 * the header colours and the vertical size policy from the four flags. Header clicks and Space or
 * Enter are caught by an event filter and only reported. TNavBar keeps its groups in a list and in
 * a vertical layout that ends in a stretch. UpdateStretch, rerun on each expand or collapse,
 * decides whether expanded filling groups or that stretch take the spare height.
 */
#include "ui/nav_bar.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStyleOptionFocusRect>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A group's header: reached with Tab, drawn with the style's focus frame while it has the focus.
class TGroupHeader : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent* event) override {
        // Default painting first, then the style's focus frame, inset by 2 pixels on every side.
        QWidget::paintEvent(event);
        if (hasFocus()) {
            QPainter painter(this);
            QStyleOptionFocusRect option;
            option.initFrom(this);
            option.rect = rect().adjusted(2, 2, -2, -2);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
        }
    }
};

}  // namespace

TNavGroup::TNavGroup(const QString& caption, QWidget* parent) : QFrame(parent), FCaption(caption) {
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Plain);

    FHeader = new TGroupHeader(this);
    // StrongFocus lets Tab and clicks focus the header. The arrow button gets NoFocus below, so
    // the header is the group's one focus stop.
    FHeader->setFocusPolicy(Qt::StrongFocus);
    FHeader->setAccessibleName(caption);
    FHeader->setObjectName("header");
    FHeader->setAutoFillBackground(true);
    FHeader->setCursor(Qt::PointingHandCursor);
    // The group filters its own header's events, turning releases and keys into HeaderClicked.
    FHeader->installEventFilter(this);
    FCaptionLabel = new QLabel(caption, FHeader);
    QFont bold = FCaptionLabel->font();
    bold.setBold(true);
    FCaptionLabel->setFont(bold);
    FExpandButton = new QToolButton(FHeader);
    FExpandButton->setAutoRaise(true);
    FExpandButton->setFocusPolicy(Qt::NoFocus);
    FExpandButton->setIconSize(QSize(10, 10));
    // The button only reports its click as ExpandButtonClicked; it expands nothing itself.
    connect(FExpandButton, &QToolButton::clicked, this, &TNavGroup::ExpandButtonClicked);

    auto* headerLayout = new QHBoxLayout(FHeader);
    headerLayout->setContentsMargins(8, 3, 3, 3);
    headerLayout->addWidget(FCaptionLabel, 1);
    headerLayout->addWidget(FExpandButton);

    FLayout = new QVBoxLayout(this);
    FLayout->setContentsMargins(1, 1, 1, 1);
    FLayout->setSpacing(0);
    FLayout->addWidget(FHeader);
    // Applies the initial flags: expanded, button shown, not highlighted, not filling.
    UpdateLook();
}

void TNavGroup::SetCaption(const QString& caption) {
    FCaption = caption;
    FCaptionLabel->setText(caption);
    FHeader->setAccessibleName(caption);
}

void TNavGroup::SetPanel(QWidget* panel) {
    // An earlier panel is taken out of the layout and deleted later, so a caller must not keep
    // using a panel it has replaced.
    if (FPanel) {
        FLayout->removeWidget(FPanel);
        FPanel->deleteLater();
    }
    FPanel = panel;
    // Reparented to the group, which then owns it. It gets stretch 1, so it takes the group's
    // height below the header.
    panel->setParent(this);
    FLayout->addWidget(panel, 1);
    // Hides the new panel at once when the group is collapsed.
    UpdateLook();
}

void TNavGroup::SetExpanded(bool expanded) {
    // No change means no signal. This matters because TNavBar reruns UpdateStretch on each
    // ExpandedChanged.
    if (FExpanded == expanded) {
        return;
    }
    FExpanded = expanded;
    UpdateLook();
    emit ExpandedChanged(expanded);
}

void TNavGroup::SetExpandButtonVisible(bool visible) {
    FExpandButtonVisible = visible;
    UpdateLook();
}

void TNavGroup::SetHighlighted(bool highlighted) {
    FHighlighted = highlighted;
    UpdateLook();
}

void TNavGroup::SetFillsRest(bool fills) {
    FFillsRest = fills;
    UpdateLook();
}

bool TNavGroup::eventFilter(QObject* watched, QEvent* event) {
    // Only a left-button release that is still inside the header counts, so pressing and then
    // dragging off the header cancels the click. Returning true stops the release there.
    if (watched == FHeader && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            FHeader->rect().contains(mouse->position().toPoint())) {
            emit HeaderClicked();
            return true;
        }
    }
    // From the keyboard, Space or Enter on a focused header is its click.
    if (watched == FHeader && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Returning true keeps the key from going on to the header.
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit HeaderClicked();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void TNavGroup::UpdateLook() {
    if (FPanel) {
        // The panel follows FExpanded. A group without a panel only changes its arrow and tool
        // tip.
        FPanel->setVisible(FExpanded);
    }
    FExpandButton->setArrowType(FExpanded ? Qt::UpArrow : Qt::DownArrow);
    FExpandButton->setToolTip(FExpanded ? tr("Collapse") : tr("Expand"));
    // Hidden but keeping its space, so the header keeps its height and the caption never jumps.
    QSizePolicy keepSpace = FExpandButton->sizePolicy();
    keepSpace.setRetainSizeWhenHidden(true);
    FExpandButton->setSizePolicy(keepSpace);
    FExpandButton->setVisible(FExpandButtonVisible);

    FHeader->setBackgroundRole(FHighlighted ? QPalette::Highlight : QPalette::Button);
    FCaptionLabel->setForegroundRole(FHighlighted ? QPalette::HighlightedText
                                                  : QPalette::ButtonText);
    FExpandButton->setForegroundRole(FHighlighted ? QPalette::HighlightedText
                                                  : QPalette::ButtonText);

    // Expanding only while expanded and filling. Otherwise Maximum holds the group to its size
    // hint, so a collapsed group is no taller than its header.
    const bool grows = FExpanded && FFillsRest;
    setSizePolicy(QSizePolicy::Preferred, grows ? QSizePolicy::Expanding : QSizePolicy::Maximum);
    // Makes the parent layout pick up the changed size policy.
    updateGeometry();
}

TNavBar::TNavBar(bool scrolling, QWidget* parent) : QWidget(parent) {
    // Without scrolling, the groups go straight into this widget. With scrolling, they go into a
    // column inside a resizable scroll area with no horizontal bar, so groups take the area's
    // width and scroll only vertically.
    QWidget* column = this;
    if (scrolling) {
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        column = new QWidget(scroll);
        scroll->setWidget(column);
        outer->addWidget(scroll);
    }
    FLayout = new QVBoxLayout(column);
    FLayout->setContentsMargins(0, 0, 0, 0);
    FLayout->setSpacing(4);
    // This stretch stays the layout's last item. AddGroup inserts in front of it, and
    // UpdateStretch addresses it as count() - 1.
    FLayout->addStretch(1);
}

void TNavBar::AddGroup(TNavGroup* group) {
    FGroups.append(group);
    FLayout->insertWidget(FLayout->count() - 1, group);
    // Each expand or collapse of the group redistributes the spare height.
    connect(group, &TNavGroup::ExpandedChanged, this, &TNavBar::UpdateStretch);
    UpdateStretch();
}

void TNavBar::RemoveAllGroups() {
    for (TNavGroup* group : FGroups) {
        FLayout->removeWidget(group);
        // Hidden at once, since deleteLater leaves the widget alive until control returns to the
        // event loop.
        group->hide();
        group->deleteLater();
    }
    FGroups.clear();
    FActiveGroup = nullptr;
    UpdateStretch();
}

TNavGroup* TNavBar::FindGroup(const QString& name) const {
    for (TNavGroup* group : FGroups) {
        // Matched on objectName, not on the caption; with repeated names, the first group added
        // wins.
        if (group->objectName() == name) {
            return group;
        }
    }
    return nullptr;
}

TNavGroup* TNavBar::ActiveGroup() {
    // The remembered group counts only while it is still in the list and not hidden. A removed or
    // hidden active group falls through to the search below.
    if (FActiveGroup && FGroups.contains(FActiveGroup) && !FActiveGroup->isHidden()) {
        return FActiveGroup;
    }
    for (TNavGroup* group : FGroups) {
        if (!group->isHidden()) {
            // The first visible group becomes the active one, which also moves the highlight to it
            // alone.
            SetActiveGroup(group);
            return group;
        }
    }
    return nullptr;
}

void TNavBar::SetActiveGroup(TNavGroup* group) {
    FActiveGroup = group;
    for (TNavGroup* each : FGroups) {
        // Only the given group is highlighted, or none when group is null or not in the bar.
        each->SetHighlighted(each == group);
    }
}

void TNavBar::UpdateStretch() {
    bool anyGrows = false;
    for (TNavGroup* group : FGroups) {
        const bool grows = group->IsExpanded() && group->FillsRest();
        // Stretch 1 for each expanded filling group and 0 for the rest, so two such groups share
        // the spare height equally.
        FLayout->setStretchFactor(group, grows ? 1 : 0);
        anyGrows = anyGrows || grows;
    }
    // The trailing spacer takes the slack only when no group does.
    FLayout->setStretch(FLayout->count() - 1, anyGrows ? 0 : 1);
}
