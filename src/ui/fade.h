#pragma once
// Dialogs and the wizard fade in when they open and out when they close, raising or lowering the
// window opacity in steps of 15 out of 255 and letting pending events (the main window's timer)
// run between the steps.

#include <QDialog>
#include <QPoint>
#include <optional>

// Tests switch fading off so that a dialog opens and closes at once.
void SetFadingEnabled(bool on);
bool FadingEnabled();

// Raises the window's opacity step by step to full; stops early when the window is hidden.
void FadeWindowIn(QWidget* window);
// Lowers it step by step to nothing.
void FadeWindowOut(QWidget* window);

// Keeps a window of the given size, placed with its top-left corner at topLeft, on the screen
// that holds topLeft, so that no button ends up out of reach.
QPoint KeepOnScreen(const QPoint& topLeft, const QSize& size);

// A dialog that opens transparent, is placed where Placement() says (beside the mouse pointer
// for most dialogs), fades in, and fades out before it closes.
class TFadingDialog : public QDialog {
    Q_OBJECT
  public:
    explicit TFadingDialog(QWidget* parent = nullptr);
    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;
    // Where the dialog's top-left corner goes for a mouse pointer at cursor (screen coordinates);
    // none keeps Qt's placement (centred over the parent).
    virtual std::optional<QPoint> Placement(const QPoint& cursor) const;
    // Runs when the dialog has faded out, just before it closes.
    virtual void Deactivated() {}

  private:
    bool FClosing = false;
};
