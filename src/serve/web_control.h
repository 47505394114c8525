#pragma once
// The server's pages that depend on who asks: the status page and /status.json, pairing a
// browser (/pair) and the actions a paired browser takes (/action). Runs in the server's thread;
// it never touches the engine: an action is handed on through OnAction, which carries it to the
// engine's thread, and the browser is sent back to the page (303, Post/Redirect/Get) once the
// engine has done it and published its new state, or after ActionWaitMs, whichever is first.
//
// Who sees what: a paired browser sees everything and may act. Without a session, a request
// from this machine (its loopback address, or one of its own addresses) sees the status as it
// always has, and anything else gets neither the status (it holds paths and names) nor any action.
//
// Every POST must come from this server's own page: its Origin must be this server, and an
// action must carry the session's form token. GET never changes anything; the pairing address a
// QR code opens shows a button that POSTs the code, so a link preview cannot spend it.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

#include "serve/http_response.h"

class TWebSessions;
struct TServeSnapshot;

// One thing a browser asked for, as the engine's thread performs it.
struct TWebAction {
    // "transcoding-on", "transcoding-off", "abort", "rescan", "retry", "retry-all", "show"
    QString Kind;
    QString Path;    // the recording "retry" is for
    QString Device;  // "browser 3f2a... at 192.168.1.30", for the log
    // Kept once the engine has done it and the server has its new state.
    std::shared_ptr<std::promise<void>> Done;
    // "show": the show and its new quota and podcast switch; Confirmed once the user agreed to
    // the episodes the change deletes.
    QString Show;
    int Quota = 0;
    bool Podcast = false;
    bool Confirmed = false;
    // Set by the engine's thread before Done when the change waits for the user's yes: the
    // question, with the episodes it would delete.
    std::shared_ptr<QString> Question = std::make_shared<QString>();
};

// How long the server waits for an action to be done before it sends the browser back anyway:
// the engine's thread may be in the middle of a step. The server answers no one meanwhile, so
// it is short; the page shows the action's effect at its next refresh at the latest.
constexpr int ActionWaitMs = 1500;

// A request as the pages need it.
struct TWebRequest {
    THttpRequest Http;
    QByteArray Method;
    QString Path;
    QByteArray Body;  // a POST's form
    QHostAddress Peer;
    bool Tls = false;
};

struct TWebHooks {
    std::shared_ptr<TWebSessions> Sessions;
    QString LogFile;  // its last lines are the page /log
    // Called in the server's thread; both must hand their work to the engine's thread.
    std::function<void(const TWebAction&)> OnAction;
    std::function<void(const QString&)> OnLog;
};

// Failed pairings one address may make in a minute.
constexpr int PairingTriesPerMinute = 10;
// The addresses whose failed pairings are counted at most, before those of the last minute only.
constexpr int MaxAddressesRemembered = 10000;

class TWebControl {
  public:
    explicit TWebControl(TWebHooks hooks) : FHooks(std::move(hooks)) {}

    // True when path is one of these pages; then Answer answers it.
    static bool IsControlPath(const QString& path);
    static bool TakesPost(const QString& path) { return path == "/pair" || path == "/action"; }
    bool Answer(const TWebRequest& request, const TServeSnapshot& snapshot);

  private:
    bool AnswerStatus(const TWebRequest& request, const TServeSnapshot& snapshot, bool asJson);
    // The answer to a browser that may not see the status: false when it may.
    bool RefusedStranger(const TWebRequest& request, const QStringList& machineAddresses,
                         QString* device);
    bool AnswerLog(const TWebRequest& request, const TServeSnapshot& snapshot);
    bool AnswerPairingPage(const TWebRequest& request);
    bool Pair(const TWebRequest& request);
    bool Act(const TWebRequest& request);
    bool AskFirst(const TWebRequest& request, const TWebAction& action);
    QByteArray SessionCookie(const TWebRequest& request) const;
    bool SignedIn(const TWebRequest& request, QString* device);
    bool TooManyFailedPairings(const QHostAddress& peer);
    void NoteFailedPairing(const QHostAddress& peer);
    void Log(const QString& text) const;

    TWebHooks FHooks;
    std::mutex FFailuresLock;
    QHash<QString, std::deque<qint64>> FFailedPairings;  // times, in ms, by address
};

// True for a request from this machine's own loopback address.
// True for a request from this machine: its loopback address or one of machineAddresses (this
// machine's own, which no other machine can answer from).
bool IsThisMachine(const QHostAddress& peer, const QStringList& machineAddresses);
// The value of one field of an application/x-www-form-urlencoded body.
QString FormField(const QByteArray& body, const QString& name);
// Headers every page of this server carries.
const THttpHeaders& PageHeaders();
