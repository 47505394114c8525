#include "ui/fade.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <algorithm>

namespace {

bool GFadingEnabled = true;

constexpr int AlphaStep = 15;
// One step lasts one tick of a coarse system timer, so that a fade from nothing to full (17
// steps) takes about a quarter of a second and can be seen.
constexpr int StepMs = 15;

int AlphaOf(const QWidget* window) {
    return qRound(window->windowOpacity() * 255.0);
}

void SetAlpha(QWidget* window, int alpha) {
    window->setWindowOpacity(alpha / 255.0);
}

// Lets pending events run until the step is over.
void WaitOneStep() {
    QEventLoop loop;
    QTimer::singleShot(StepMs, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

void SetFadingEnabled(bool on) {
    GFadingEnabled = on;
}

bool FadingEnabled() {
    return GFadingEnabled;
}

void FadeWindowIn(QWidget* window) {
    if (!GFadingEnabled) {
        if (AlphaOf(window) != 255) {
            SetAlpha(window, 255);
        }
        return;
    }
    int alpha = AlphaOf(window);
    while (alpha != 255 && window->isVisible()) {
        alpha = std::min(alpha + AlphaStep, 255);
        SetAlpha(window, alpha);
        window->repaint();
        WaitOneStep();
        // A close during the wait has faded the window out already.
        alpha = std::max(alpha, AlphaOf(window));
    }
}

void FadeWindowOut(QWidget* window) {
    // Without fading the window simply closes; it is fully opaque again when it next opens.
    if (!GFadingEnabled) {
        return;
    }
    int alpha = AlphaOf(window);
    while (alpha != 0) {
        alpha = std::max(alpha - AlphaStep, 0);
        SetAlpha(window, alpha);
        window->repaint();
        WaitOneStep();
    }
}

QPoint KeepOnScreen(const QPoint& topLeft, const QSize& size) {
    const QScreen* screen = QGuiApplication::screenAt(topLeft);
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return topLeft;
    }
    const QRect area = screen->availableGeometry();
    const int x = std::max(area.left(), std::min(topLeft.x(), area.right() + 1 - size.width()));
    const int y = std::max(area.top(), std::min(topLeft.y(), area.bottom() + 1 - size.height()));
    return {x, y};
}

TFadingDialog::TFadingDialog(QWidget* parent) : QDialog(parent) {
    if (GFadingEnabled) {
        SetAlpha(this, 0);
    }
}

std::optional<QPoint> TFadingDialog::Placement(const QPoint&) const {
    return std::nullopt;
}

void TFadingDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const auto place = Placement(QCursor::pos())) {
        move(KeepOnScreen(*place, frameGeometry().size()));
    }
    if (!GFadingEnabled) {
        FadeWindowIn(this);
        return;
    }
    SetAlpha(this, 0);
    QTimer::singleShot(0, this, [this] { FadeWindowIn(this); });
}

void TFadingDialog::done(int result) {
    // A second click while the dialog fades out must not close it twice.
    if (FClosing) {
        return;
    }
    FClosing = true;
    if (isVisible()) {
        FadeWindowOut(this);
    }
    Deactivated();
    FClosing = false;
    QDialog::done(result);
}
