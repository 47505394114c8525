/*
 * Supplies the running program's clock and keeps the recent-activity list. The clock counts
 * milliseconds from its first use through a function-local static, and Now gives local time. The
 * activity list keeps three parallel lists of text, detail and entry number, and every edit
 * changes them at the same index. OnChange is called after each edit that finds its item; Clear
 * calls it even when the list was already empty.
 */
#include "engine/engine_host.h"

#include <QElapsedTimer>

namespace {

class TSystemClock : public IClock {
  public:
    TSystemClock() { FTimer.start(); }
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

int TRecentActivity::InsertTop(const QString& text) {
    FItems.prepend(text);
    // Numbers only grow and are never reused, so a number whose entry was removed matches nothing
    // later.
    FEntries.prepend(++FLastEntry);
    FDetails.prepend(QString());
    Changed();
    return FLastEntry;
}

void TRecentActivity::RemoveTop() {
    if (!FItems.isEmpty()) {
        FItems.removeFirst();
        FEntries.removeFirst();
        FDetails.removeFirst();
        Changed();
    }
}

void TRecentActivity::ReplaceTop(const QString& text, const QString& detail) {
    if (!FItems.isEmpty()) {
        FItems[0] = text;
        FDetails[0] = detail;
        Changed();
    }
}

void TRecentActivity::Replace(int entry, const QString& text, const QString& detail) {
    // A number no longer present gives -1, and the call does nothing and raises no change.
    if (const qsizetype index = FEntries.indexOf(entry); index >= 0) {
        FItems[index] = text;
        FDetails[index] = detail;
        Changed();
    }
}

void TRecentActivity::Remove(int entry) {
    if (const qsizetype index = FEntries.indexOf(entry); index >= 0) {
        FItems.removeAt(index);
        FEntries.removeAt(index);
        FDetails.removeAt(index);
        Changed();
    }
}

void TRecentActivity::Clear() {
    FItems.clear();
    FEntries.clear();
    FDetails.clear();
    Changed();
}

void TRecentActivity::Changed() {
    if (OnChange) {
        OnChange();
    }
}
