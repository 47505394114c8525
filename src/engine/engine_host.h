#pragma once
// What the engine needs of its surroundings: the window (or the console in headless mode) for
// messages and the busy cursor, and a clock that tests can drive. The engine only reports through these: questions are asked by the
// window before it calls the engine.

#include <QString>
#include <QStringList>
#include <functional>

#include "recordings/datetime.h"

class IEngineHost {
  public:
    virtual ~IEngineHost() = default;
    // Something the user must read. Returns at once: the window shows it in a box of its own
    // and the engine goes on, so that no window event ever runs inside the engine's work.
    virtual void Tell(const QString& text) = 0;
    // Shows the busy cursor while a long step runs; calls nest.
    virtual void BeginBusy() = 0;
    virtual void EndBusy() = 0;
};

// The busy cursor for a scope, however the scope is left; the host nests them.
class TBusyCursor {
  public:
    explicit TBusyCursor(IEngineHost* host) : FHost(host) {
        if (FHost) {
            FHost->BeginBusy();
        }
    }
    ~TBusyCursor() {
        if (FHost) {
            FHost->EndBusy();
        }
    }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

  private:
    IEngineHost* FHost;
};

// A monotonic millisecond counter (64-bit, never wraps) and the local date-time.
class IClock {
  public:
    virtual ~IClock() = default;
    virtual qint64 TickMs() const = 0;
    virtual TDateTime Now() const = 0;
};

// The clock of the running program.
IClock& SystemClock();

// The recent-activity list: entry 0 is the newest. The engine owns it; the window shows it and
// is told of every change. Each entry has a detail beside its shown text, which the window shows
// when the pointer rests on it: the video's whole name, when its job finished or failed, and why
// it failed.
class TRecentActivity {
  public:
    int Count() const { return static_cast<int>(FItems.size()); }
    const QString& Item(int index) const { return FItems[index]; }
    const QStringList& Items() const { return FItems; }
    const QString& Detail(int index) const { return FDetails[index]; }
    const QStringList& Details() const { return FDetails; }
    // Each entry has a number of its own, so a job finds its entry however many were added above
    // it since; InsertTop returns it. An entry that is gone is left alone.
    int InsertTop(const QString& text);
    void RemoveTop();
    void ReplaceTop(const QString& text, const QString& detail = QString());
    void Replace(int entry, const QString& text, const QString& detail = QString());
    void Remove(int entry);
    void Clear();
    std::function<void()> OnChange;

  private:
    void Changed();
    QStringList FItems;
    QStringList FDetails;
    QList<int> FEntries;  // the number of each item
    int FLastEntry = 0;
};
