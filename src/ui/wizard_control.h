#pragma once
// A wizard as one widget: a header strip (bold title, the page's subtitle, an icon), one page at a
// time, and the row of back, next (finish on the last page) and cancel buttons. The owner decides
// what the pages check and what happens when a page is left, shown, finished or cancelled.

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QStackedWidget;

class TWizardControl : public QWidget {
    Q_OBJECT
  public:
    TWizardControl(const QString& title, const QIcon& icon, QWidget* parent = nullptr);

    // Adds a page; returns its index.
    int AddPage(const QString& subtitle, QWidget* page);
    int PageCount() const;
    int ActivePageIndex() const;
    QWidget* Page(int index) const;
    QString Subtitle(int index) const { return FSubtitles.value(index); }
    bool IsLastPage() const { return ActivePageIndex() == PageCount() - 1; }

    // Moves to a page: the current page is left, the new one is about to be shown, then the
    // buttons follow. Moving to the page already shown does nothing but update the buttons.
    void GoToPage(int index);
    // Back to the first page with the normal buttons.
    void Restart() { GoToPage(0); }
    // Next enabled only while the current page's check passes; back from the second page on.
    void UpdateButtons();

    QPushButton* BackBtn;
    QPushButton* NextBtn;
    QPushButton* CancelBtn;

    std::function<bool(int page)> PageCheck;
    // Asked when next is pressed on a page whose check passes; false keeps the page (after
    // asking the user, say).
    std::function<bool(int page)> ConfirmNext;
    std::function<void(int page)> OnLeavePage;
    std::function<void(int page)> OnShowPage;
    std::function<void()> OnFinish;
    std::function<void()> OnCancel;

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void NextBtnClick();

    QLabel* FSubtitleLB;
    QStackedWidget* FPages;
    QStringList FSubtitles;
};
