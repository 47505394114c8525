#pragma once
// The QR code of a text, drawn sharp (each module a square of whole pixels) with the light margin
// a camera needs, so that a phone can read the feed's address off the screen.

#include <QLabel>

class TQrView : public QLabel {
    Q_OBJECT
  public:
    explicit TQrView(QWidget* parent = nullptr);

    // Shows the code of text; nothing for an empty text.
    void SetText(const QString& text);
    QString Text() const { return FText; }

  private:
    QString FText;
};
