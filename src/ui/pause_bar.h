#pragma once
// The bar above the lists that says why the queue stands still although transcoding is on: the
// reason, what to do about it, the source it concerns, and the buttons that do it. Hidden while
// nothing holds the queue back.

#include <QFrame>

class QLabel;
class QPushButton;
struct TPause;

class TPauseBar : public QFrame {
    Q_OBJECT
  public:
    explicit TPauseBar(QWidget* parent = nullptr);

    // Shows pause, or hides the bar when nothing is paused.
    void ShowPause(const TPause& pause);
    // The source the shown pause concerns (as shown), or empty.
    QString Source() const { return FSource; }

    QLabel* ReasonLB;
    QLabel* AdviceLB;
    QPushButton* EditSourceBtn;
    QPushButton* TryAgainBtn;

  signals:
    void EditSourceClicked(const QString& source);
    void TryAgainClicked();

  private:
    QString FSource;
};
