#pragma once
// A balloon that points at a control with a short text. It goes on a click, on it or anywhere
// else in the program, or by itself after a few seconds, so that it never stays over controls
// the user wants. The first-run sequence shows two of them and waits for the first to be closed.

#include <QFrame>
#include <QTimer>

class QLabel;

class TMessageHint : public QFrame {
    Q_OBJECT
  public:
    // Where the balloon stands beside its control.
    enum TPosition { AboveLeft = 0, AboveRight = 1, BelowLeft = 2, BelowRight = 3 };

    explicit TMessageHint(QWidget* parent = nullptr);

    // Shows text (lines separated by a carriage return) next to control. The marker is left
    // alone: a caller that waits for the close sets it before showing the hint. The balloon stays
    // on the screen and never covers the control it talks about: where the asked side has no
    // room, it goes to the other side.
    void ShowHint(const QString& text, QWidget* control, TPosition position);
    // 1 while a hint is shown that someone waits for; the close clears it.
    int Tag = 0;
    // How long a hint stays when nobody closes it.
    int ShownMs = 8000;

  signals:
    void Closed();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // While shown: a mouse press anywhere else closes it, and goes on to do what it does.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Where a balloon of this size goes for target (global coordinates) inside screen.
    QRect Placement(const QRect& target, const QRect& screen, TPosition position) const;

    QLabel* FText;
    QTimer FTimeout;
};
