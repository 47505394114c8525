/*
 * Keeps the paired browsers and pending pairing codes in a JSON file, holding only SHA-256 hex of
 * each secret and code. Every change goes through Update, which takes the in-process mutex, then
 * the flock, reads the file afresh, carries over in-memory last-seen times, drops expired codes,
 * applies the change and writes the file back only when the change asks for it. Check and Devices
 * take only the mutex and reread the file when its stamp has moved. A cookie is "id.secret"; its
 * id picks the session and the hash of its secret must match, compared by SameBytes.
 */
#include "serve/web_sessions.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>

namespace {

// 32 bytes give 43 base64url characters, since trailing '=' is omitted.
constexpr int SecretBytes = 32;  // 256 bits
// Ids are 8 random bytes shown as 16 hex digits, so an id never contains the '.' that splits a
// cookie.
constexpr int IdBytes = 8;
// Last-seen times are written at most this often per browser: a phone that reloads the page
// every few seconds must not rewrite the file each time.
constexpr int LastSeenWriteSeconds = 5 * 60;

// From the system's cryptographic source.
QByteArray RandomBytes(int count) {
    // Rounds up to whole 32-bit words and keeps the first count bytes: count 10 fills 3 words (12
    // bytes) and returns 10.
    std::vector<quint32> words(static_cast<size_t>(count + 3) / 4);
    QRandomGenerator::system()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
    return QByteArray(reinterpret_cast<const char*>(words.data()), count);
}

// URL-safe and short enough for a QR code a phone reads at a glance.
QByteArray RandomText(int count) {
    // The base64url alphabet has no '.', so a secret cannot shift where Check and FormToken split
    // a cookie.
    return RandomBytes(count).toBase64(QByteArray::Base64UrlEncoding |
                                       QByteArray::OmitTrailingEquals);
}

// Times are stored in UTC; FromStamp turns a missing or malformed value into an invalid QDateTime.
QString Stamp(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODate);
}

QDateTime FromStamp(const QJsonValue& value) {
    return QDateTime::fromString(value.toString(), Qt::ISODate).toUTC();
}

// An exclusive flock held for the life of this object; the lock file is never removed.
class TFileLock {
  public:
    // O_NOFOLLOW refuses a symbolic link at the lock path, and flock waits until another holder
    // lets go; if either step fails, Held() is false and Update refuses to change anything.
    explicit TFileLock(const QString& path) {
        FDescriptor = ::open(QFile::encodeName(path).constData(),
                             O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (FDescriptor >= 0 && ::flock(FDescriptor, LOCK_EX) != 0) {
            ::close(FDescriptor);
            FDescriptor = -1;
        }
    }
    ~TFileLock() {
        if (FDescriptor >= 0) {
            ::close(FDescriptor);  // releases the lock
        }
    }
    bool Held() const { return FDescriptor >= 0; }

  private:
    int FDescriptor = -1;
};

}  // namespace

// Always 64 hex characters, which is the length Read requires of a stored session hash.
QByteArray HashHex(const QByteArray& value) {
    return QCryptographicHash::hash(value, QCryptographicHash::Sha256).toHex();
}

// Every byte pair is XORed into one accumulator with no early exit, so the loop takes as long
// wherever the first difference lies.
bool SameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) {
        return false;  // the sizes are no secret: every hash and token here has one size
    }
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

// Order matters: an Edge agent also names Chrome and Safari, a Chrome agent names Safari, Android
// agents name Linux and iOS agents say "like Mac OS X", so the more specific test comes first.
// Only the first 512 bytes are examined.
QString BrowserName(const QByteArray& userAgent) {
    const QString agent = QString::fromLatin1(userAgent.left(512));
    const QString browser = agent.contains("Firefox/")   ? "Firefox"
                            : agent.contains("Edg/")     ? "Edge"
                            : agent.contains("Chrome/")  ? "Chrome"
                            : agent.contains("Safari/")  ? "Safari"
                            : agent.contains("Mozilla/") ? "A browser"
                                                         : "A client";
    const QString system = agent.contains("Android")                            ? "Android"
                           : agent.contains("iPhone") || agent.contains("iPad") ? "iOS"
                           : agent.contains("Windows")                          ? "Windows"
                           : agent.contains("Mac OS")                           ? "macOS"
                           : agent.contains("Linux")                            ? "Linux"
                                                                                : QString();
    return system.isEmpty() ? browser : browser + " on " + system;
}

TWebSessions::TWebSessions(const QString& folder)
    : FFile(QDir(folder).filePath("web-sessions.json")),
      FLockFile(QDir(folder).filePath("web-sessions.lock")) {}

// The plain code is returned to the caller once and never stored; the change always returns true,
// so the new hash is written to the file.
QByteArray TWebSessions::NewPairingCode(int lifetimeSeconds, QString* error) {
    const QByteArray code = RandomText(SecretBytes);
    const QDateTime expires = Now().addSecs(lifetimeSeconds);
    const bool written = Update(
        [&](TState& state) {
            state.Codes.push_back({HashHex(code), expires});
            return true;
        },
        error);
    return written ? code : QByteArray();
}

// The new secret is drawn before the lock is taken. The result is true only when a live code
// matched and the file was written, since Update leaves error empty both when it writes and when
// nothing matched.
bool TWebSessions::Pair(const QByteArray& code, const QByteArray& userAgent, TNewSession* session) {
    const QByteArray hash = HashHex(code);
    const QByteArray secret = RandomText(SecretBytes);
    const QDateTime now = Now();
    bool paired = false;
    QString error;
    Update(
        [&](TState& state) {
            // Erasing invalidates the iterator, which is why the loop breaks at once afterwards.
            for (auto entry = state.Codes.begin(); entry != state.Codes.end(); ++entry) {
                if (SameBytes(entry->Hash, hash) && entry->Expires > now) {
                    state.Codes.erase(entry);  // one use
                    paired = true;
                    break;
                }
            }
            if (!paired) {
                return false;
            }
            TSession added;
            added.Device = {QString::fromLatin1(RandomBytes(IdBytes).toHex()),
                            BrowserName(userAgent), now, now};
            added.Hash = HashHex(secret);
            state.Sessions.push_back(added);
            session->Id = added.Device.Id;
            session->Cookie = added.Device.Id.toLatin1() + "." + secret;
            return true;
        },
        &error);
    return paired && error.isEmpty();
}

// Only the first '.' splits: "3f2a.XYZ" gives id "3f2a" and the hash of "XYZ"; a cookie with no
// dot or an empty id is refused.
bool TWebSessions::Check(const QByteArray& cookie, QString* id) {
    const int dot = cookie.indexOf('.');
    if (dot <= 0) {
        return false;
    }
    const QString wanted = QString::fromLatin1(cookie.left(dot));
    const QByteArray hash = HashHex(cookie.mid(dot + 1));
    const QDateTime now = Now();
    bool writeLastSeen = false;
    {
        std::lock_guard lock(FLock);
        ReloadIfChanged();
        auto found = std::find_if(FState.Sessions.begin(), FState.Sessions.end(),
                                  [&](const TSession& s) { return s.Device.Id == wanted; });
        if (found == FState.Sessions.end() || !SameBytes(found->Hash, hash)) {
            return false;
        }
        // The gap is measured from the time last noted in memory, which each accepted check moves
        // forward: noted at 10:00:00 and checked at 10:06:00 gives 360 seconds, so the file is
        // updated.
        writeLastSeen = found->Device.LastSeen.secsTo(now) >= LastSeenWriteSeconds;
        found->Device.LastSeen = now;
    }
    if (writeLastSeen) {
        QString error;  // a last-seen time not written is no reason to refuse the browser
        Update(
            [&](TState& state) {
                for (TSession& session : state.Sessions) {
                    if (session.Device.Id == wanted) {
                        session.Device.LastSeen = now;
                    }
                }
                return true;
            },
            &error);
    }
    *id = wanted;
    return true;
}

// Needs no lookup and does not check the session: the same secret always gives the same token, and
// the prefix keeps it different from the session hash stored in the file.
QByteArray TWebSessions::FormToken(const QByteArray& cookie) {
    const int dot = cookie.indexOf('.');
    return dot <= 0 ? QByteArray() : HashHex("form token:" + cookie.mid(dot + 1));
}

// The file is reread first, so a browser forgotten from the command line is already gone from this
// list; hashes are left out.
std::vector<TWebDevice> TWebSessions::Devices() {
    std::lock_guard lock(FLock);
    ReloadIfChanged();
    std::vector<TWebDevice> devices;
    for (const TSession& session : FState.Sessions) {
        devices.push_back(session.Device);
    }
    return devices;
}

// The change returns whether anything was removed, so an unknown id writes nothing and returns
// false with error untouched.
bool TWebSessions::Forget(const QString& id, QString* error) {
    bool found = false;
    const bool written = Update(
        [&](TState& state) {
            const auto before = state.Sessions.size();
            std::erase_if(state.Sessions,
                          [&](const TSession& s) { return id.isEmpty() || s.Device.Id == id; });
            found = state.Sessions.size() != before;
            return found;
        },
        error);
    return written && found;
}

// The mutex comes before the flock, so threads of this process queue on it rather than all
// blocking on the file. When the change returns false the freshly read state is adopted without a
// write and true is returned; when the write fails, FState stays as it was.
bool TWebSessions::Update(const std::function<bool(TState&)>& change, QString* error) {
    std::lock_guard lock(FLock);
    const TFileLock fileLock(FLockFile);
    if (!fileLock.Held()) {
        *error = "cannot lock " + FLockFile;
        return false;
    }
    TState state = Read();
    KeepLastSeen(state);
    // Expired codes go with the next change.
    const QDateTime now = Now();
    std::erase_if(state.Codes, [&](const TCode& code) { return code.Expires <= now; });
    if (!change(state)) {
        FState = std::move(state);
        FStamp = FileStamp();
        return true;
    }
    if (!Write(state, error)) {
        return false;
    }
    FState = std::move(state);
    FStamp = FileStamp();
    return true;
}

// Last-seen times noted since the last write are not lost when the file is read afresh.
void TWebSessions::KeepLastSeen(TState& state) const {
    // Keeps the later of the file's time and the one noted in memory, for each session present in
    // both.
    for (TSession& session : state.Sessions) {
        for (const TSession& known : FState.Sessions) {
            if (known.Device.Id == session.Device.Id) {
                session.Device.LastSeen = std::max(session.Device.LastSeen, known.Device.LastSeen);
            }
        }
    }
}

// FStamp starts at -1 while a missing file stamps as 0, so the first call always reads.
void TWebSessions::ReloadIfChanged() {
    const qint64 stamp = FileStamp();
    if (stamp != FStamp) {
        FState = Read();
        FStamp = stamp;
    }
}

// A missing file gives 0.
qint64 TWebSessions::FileStamp() const {
    struct stat status = {};
    if (::stat(QFile::encodeName(FFile).constData(), &status) != 0) {
        return 0;
    }
    // Every write replaces the file: a new inode tells a change within the same second too.
    return static_cast<qint64>(status.st_ino) ^
           (static_cast<qint64>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec);
}

TWebSessions::TState TWebSessions::Read() const {
    TState state;
    QFile file(FFile);
    // A missing file, or text that is not a JSON object, yields an empty state; only the first MiB
    // is read.
    if (!file.open(QIODevice::ReadOnly)) {
        return state;
    }
    const QJsonObject root = QJsonDocument::fromJson(file.read(1024 * 1024)).object();
    for (const QJsonValue& value : root["pairingCodes"].toArray()) {
        const QJsonObject code = value.toObject();
        state.Codes.push_back({code["hash"].toString().toLatin1(), FromStamp(code["expires"])});
    }
    for (const QJsonValue& value : root["sessions"].toArray()) {
        const QJsonObject session = value.toObject();
        TSession read;
        read.Device = {session["id"].toString(), session["name"].toString(),
                       FromStamp(session["paired"]), FromStamp(session["lastSeen"])};
        read.Hash = session["hash"].toString().toLatin1();
        // A session with no id or a hash of other than 64 characters is dropped; codes are taken
        // as they are.
        if (!read.Device.Id.isEmpty() && read.Hash.size() == 64) {
            state.Sessions.push_back(read);
        }
    }
    return state;
}

bool TWebSessions::Write(const TState& state, QString* error) {
    QJsonArray codes;
    for (const TCode& code : state.Codes) {
        codes.append(QJsonObject{{"hash", QString::fromLatin1(code.Hash)},
                                 {"expires", Stamp(code.Expires)}});
    }
    QJsonArray sessions;
    for (const TSession& session : state.Sessions) {
        sessions.append(QJsonObject{{"id", session.Device.Id},
                                    {"name", session.Device.Name},
                                    {"paired", Stamp(session.Device.Paired)},
                                    {"lastSeen", Stamp(session.Device.LastSeen)},
                                    {"hash", QString::fromLatin1(session.Hash)}});
    }
    const QByteArray text =
        QJsonDocument(QJsonObject{{"pairingCodes", codes}, {"sessions", sessions}}).toJson();
    // QSaveFile writes a temporary file and renames it over the old one on commit, so a failure at
    // any step leaves the previous file whole.
    QSaveFile file(FFile);
    // Owner only from before the first byte is written.
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                         file.write(text) == text.size() && file.commit();
    if (!written) {
        *error = "cannot write " + FFile + ": " + file.errorString();
    }
    return written;
}
