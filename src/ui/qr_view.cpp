/*
 * Draws the QR code of a text as a label pixmap: one image pixel per module plus a light quiet
 * zone, scaled up by a whole factor so each module stays a sharp square.
 */
#include "ui/qr_view.h"

#include <QImage>
#include <QPixmap>

#include "serve/qr_code.h"

namespace {
constexpr int PixelsPerModule = 4;
}

TQrView::TQrView(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
}

void TQrView::SetText(const QString& text) {
    FText = text;
    setToolTip(text);
    const TQrCode code(text);
    if (text.isEmpty() || code.Size() == 0) {
        clear();
        return;
    }
    // For example, a 21-module code gives an image 21 + 2 × QrQuietZone pixels a side, shown at
    // four times that size.
    const int side = code.Size() + 2 * QrQuietZone;
    QImage image(side, side, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // Colour index 0 is white, so the fill makes the whole image light, quiet zone included,
    // before the dark modules are set.
    image.fill(0);
    for (int y = 0; y < code.Size(); ++y) {
        for (int x = 0; x < code.Size(); ++x) {
            image.setPixel(x + QrQuietZone, y + QrQuietZone, code.IsDark(x, y) ? 1 : 0);
        }
    }
    setPixmap(QPixmap::fromImage(image.scaled(side * PixelsPerModule, side * PixelsPerModule,
                                              Qt::IgnoreAspectRatio, Qt::FastTransformation)));
}
