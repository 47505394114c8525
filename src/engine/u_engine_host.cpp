/*
 * Provides the process-wide system clock and a recent-activity list that reports each change
 * through OnChange.
 */
#include "engine/u_engine_host.h"

#include <QElapsedTimer>

namespace {

class TSystemClock : public IClock {
public:
    TSystemClock() { FTimer.start(); }
    // Monotonic milliseconds counted from the first SystemClock() call, when the static clock is
    // built. Wall-clock changes do not affect it.
    qint64 TickMs() const override { return FTimer.elapsed(); }
    TDateTime Now() const override { return NowLocal(); }

private:
    QElapsedTimer FTimer;
};

}  // namespace

IClock& SystemClock() {
    static TSystemClock clock;
    return clock;
}

void TRecentActivity::InsertTop(const QString& text) {
    FItems.prepend(text);
    Changed();
}

// On an empty list this does nothing and signals no change. Clear, by contrast, always signals.
void TRecentActivity::RemoveTop() {
    if (!FItems.isEmpty()) {
        FItems.removeFirst();
        Changed();
    }
}

void TRecentActivity::ReplaceTop(const QString& text) {
    if (!FItems.isEmpty()) {
        FItems[0] = text;
        Changed();
    }
}

void TRecentActivity::Clear() {
    FItems.clear();
    Changed();
}

void TRecentActivity::Changed() {
    if (OnChange) {
        OnChange();
    }
}
