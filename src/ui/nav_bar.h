#pragma once
// A navigation bar of collapsible groups, each with a header (caption and an expand button) and
// one panel. Qt has no widget of this kind that lets the program decide what a header click does,
// so this is our own: a click on the header or on the expand button is reported, and the owner
// expands, collapses or selects as it sees fit. Colours come from the palette only, so light and
// dark themes both work.

#include <QFrame>
#include <QList>
#include <QString>

class QLabel;
class QToolButton;
class QVBoxLayout;
class QScrollArea;

class TNavGroup : public QFrame {
    Q_OBJECT
  public:
    explicit TNavGroup(const QString& caption, QWidget* parent = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    // The panel shown below the header while the group is expanded; the group takes it over.
    void SetPanel(QWidget* panel);
    QWidget* Panel() const { return FPanel; }

    bool IsExpanded() const { return FExpanded; }
    void SetExpanded(bool expanded);
    bool IsExpandButtonVisible() const { return FExpandButtonVisible; }
    void SetExpandButtonVisible(bool visible);
    // The selected or active group's header is drawn highlighted.
    bool IsHighlighted() const { return FHighlighted; }
    void SetHighlighted(bool highlighted);
    // An expanded group with this set takes the height its bar has left over.
    bool FillsRest() const { return FFillsRest; }
    void SetFillsRest(bool fills);

    QWidget* Header() const { return FHeader; }
    QToolButton* ExpandButton() const { return FExpandButton; }
    // What a click on the header does (tests and keyboard use).
    void ClickHeader() { emit HeaderClicked(); }

  signals:
    void HeaderClicked();
    void ExpandButtonClicked();
    void ExpandedChanged(bool expanded);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void UpdateLook();

    QString FCaption;
    QWidget* FHeader;
    QLabel* FCaptionLabel;
    QToolButton* FExpandButton;
    QVBoxLayout* FLayout;
    QWidget* FPanel = nullptr;
    bool FExpanded = true;
    bool FExpandButtonVisible = true;
    bool FHighlighted = false;
    bool FFillsRest = false;
};

// A column of groups. With scrolling on (for a bar that may hold many groups) the groups sit in a
// scroll area. It also keeps an active group, as the bar of sources needs.
class TNavBar : public QWidget {
    Q_OBJECT
  public:
    explicit TNavBar(bool scrolling = false, QWidget* parent = nullptr);

    void AddGroup(TNavGroup* group);
    void RemoveAllGroups();
    const QList<TNavGroup*>& Groups() const { return FGroups; }
    int GroupCount() const { return static_cast<int>(FGroups.size()); }
    TNavGroup* FindGroup(const QString& name) const;

    // The active group when it is visible, otherwise the first visible group, which then becomes
    // the active one; none when the bar has no visible group.
    TNavGroup* ActiveGroup();
    void SetActiveGroup(TNavGroup* group);

  private:
    void UpdateStretch();

    QList<TNavGroup*> FGroups;
    QVBoxLayout* FLayout;
    TNavGroup* FActiveGroup = nullptr;
};
