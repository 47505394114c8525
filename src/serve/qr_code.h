#pragma once
// QR codes of feed addresses (made by libqrencode), so that a phone can subscribe by pointing its
// camera at the screen. The window draws the modules; a terminal gets them as text.

#include <QString>
#include <vector>

class TQrCode {
  public:
    // An empty code (Size() 0) when text cannot be encoded.
    explicit TQrCode(const QString& text);

    // Modules per side, without the quiet zone.
    int Size() const { return FSize; }
    bool IsDark(int x, int y) const { return FModules[static_cast<size_t>(y * FSize + x)]; }

  private:
    int FSize = 0;
    std::vector<bool> FModules;
};

// The light margin a reader needs around the code, in modules.
constexpr int QrQuietZone = 4;

// The code for a terminal: block characters, two rows of modules to a line, in black on white set
// by colour codes, so that it reads the same on a dark or a light terminal. Empty when it would be
// wider than columns.
QString QrTerminalText(const TQrCode& code, int columns);
