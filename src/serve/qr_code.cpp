#include "serve/qr_code.h"

#include <qrencode.h>

TQrCode::TQrCode(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    QRcode* code = QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code) {
        return;
    }
    FSize = code->width;
    FModules.resize(static_cast<size_t>(FSize) * FSize);
    for (size_t i = 0; i < FModules.size(); ++i) {
        // The lowest bit of each byte is the module's colour; the others say what part it is.
        FModules[i] = code->data[i] & 1;
    }
    QRcode_free(code);
}

QString QrTerminalText(const TQrCode& code, int columns) {
    const int side = code.Size() + 2 * QrQuietZone;
    if (code.Size() == 0 || side > columns) {
        return QString();
    }
    auto dark = [&](int x, int y) {
        x -= QrQuietZone;
        y -= QrQuietZone;
        return x >= 0 && y >= 0 && x < code.Size() && y < code.Size() && code.IsDark(x, y);
    };
    // The upper and lower half of each character cell are one module each.
    const QString blackOnWhite = QStringLiteral("\x1b[30;107m");
    const QString reset = QStringLiteral("\x1b[0m");
    QString text;
    for (int y = 0; y < side; y += 2) {
        text += blackOnWhite;
        for (int x = 0; x < side; ++x) {
            const bool top = dark(x, y);
            const bool bottom = y + 1 < side && dark(x, y + 1);
            text += top && bottom ? QChar(0x2588)
                    : top         ? QChar(0x2580)
                    : bottom      ? QChar(0x2584)
                                  : QChar(' ');
        }
        text += reset + '\n';
    }
    return text;
}
