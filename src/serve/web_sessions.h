#pragma once
// The browsers that may steer Clipwagon through its web page, and the one-time codes that pair a
// new one. Both are random 256-bit values a browser holds; this side keeps only their SHA-256
// hashes, in a file of its own in the data folder (web-sessions.json, mode 0600), so that the
// file, a backup of it or the log never holds anything that signs a browser in.
//
// The running program and `clipwagon serve pair|devices|forget` share the file: every change
// takes an exclusive lock (flock on web-sessions.lock beside it), reads the file afresh, changes
// it and replaces it whole (temporary file, then rename). The running program notices another's
// change by the file's modification time and reads it again before it answers the next request.
// So a code made by the command line works at once in a running headless Clipwagon, and a
// forgotten browser is refused at once.
//
// Thread-safe: the server's thread checks sessions while the engine's thread (or the window)
// lists and forgets them.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

// A pairing code lives this long and pairs one browser.
constexpr int PairingCodeSeconds = 10 * 60;

struct TWebDevice {
    QString Id;    // public: shown in lists, named by `serve forget`
    QString Name;  // from the browser's User-Agent
    QDateTime Paired;
    QDateTime LastSeen;
};

// What a browser gets when it pairs: the cookie's value. Never stored.
struct TNewSession {
    QString Id;
    QByteArray Cookie;  // "ID.SECRET"
};

class TWebSessions {
  public:
    // folder is the data folder.
    explicit TWebSessions(const QString& folder);

    // A fresh pairing code, valid for lifetimeSeconds; only its hash is kept. Empty when the
    // file could not be written (*error says why).
    QByteArray NewPairingCode(int lifetimeSeconds, QString* error);
    // Spends code, if it is one not yet used nor expired, on a new session for a browser named
    // by userAgent. False for any other code.
    bool Pair(const QByteArray& code, const QByteArray& userAgent, TNewSession* session);

    // The session a cookie value names, when it is one of ours; its last-seen time is noted.
    bool Check(const QByteArray& cookie, QString* id);
    // The token a session's forms carry against forged requests: derived from its secret, so
    // nothing more is stored. Empty for a cookie that is no session.
    static QByteArray FormToken(const QByteArray& cookie);

    std::vector<TWebDevice> Devices();
    // Ends the session id (every session when id is empty); false when there was none.
    bool Forget(const QString& id, QString* error);

    // The clock, for tests.
    void SetClock(std::function<QDateTime()> now) { FNow = std::move(now); }

  private:
    struct TCode {
        QByteArray Hash;
        QDateTime Expires;
    };
    struct TSession {
        TWebDevice Device;
        QByteArray Hash;
    };
    struct TState {
        std::vector<TCode> Codes;
        std::vector<TSession> Sessions;
    };

    // Under the file lock: the file read afresh, changed by change, written back when change
    // says so.
    bool Update(const std::function<bool(TState&)>& change, QString* error);
    void ReloadIfChanged();
    void KeepLastSeen(TState& state) const;
    TState Read() const;
    bool Write(const TState& state, QString* error);
    qint64 FileStamp() const;
    QDateTime Now() const { return FNow ? FNow() : QDateTime::currentDateTimeUtc(); }

    QString FFile;
    QString FLockFile;
    std::function<QDateTime()> FNow;
    std::mutex FLock;
    TState FState;  // as last read or written
    qint64 FStamp = -1;
};

// SHA-256 of value, as hex.
QByteArray HashHex(const QByteArray& value);
// a == b in a time that does not depend on where they differ.
bool SameBytes(const QByteArray& a, const QByteArray& b);
// A short name for a browser from its User-Agent: "Chrome on Android".
QString BrowserName(const QByteArray& userAgent);
