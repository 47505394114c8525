/*
 * Answers the pages that depend on who asks, all in the server's thread. Answer first checks the
 * method against the path, then routes the request to the stylesheet, pairing, an action, the log
 * or the status. The status and the log go through RefusedStranger, which lets in a paired session
 * or this machine. Pairing and actions go through FromOwnPage, and an action also needs the form
 * token derived from the cookie that SessionCookie reads. Failed pairings are counted per address
 * in FFailedPairings under FFailuresLock, and an accepted action is handed to OnAction and waited
 * for on its promise before the browser is sent back.
 */
#include "serve/web_control.h"

#include <microhttpd.h>

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QUrlQuery>

#include "engine/engine_snapshot.h"
#include "serve/status_page.h"
#include "serve/web_server.h"
#include "serve/web_sessions.h"

namespace {

// The name Pair writes in Set-Cookie and the one SessionCookie looks for in the Cookie header.
const QByteArray CookieName = "clipwagon_session";
// A paired phone stays paired until it is forgotten; a year is as long as browsers keep one.
constexpr int CookieSeconds = 365 * 24 * 3600;

bool SendPage(const THttpRequest& request, int status, const QByteArray& html,
              const THttpHeaders& extra = {}) {
    THttpResponse response;
    response.Status = status;
    // The shared headers come first, then extra, then the content type.
    response.Headers = PageHeaders() + extra;
    response.AddHeader("Content-Type", "text/html; charset=utf-8");
    response.Body = html;
    return Send(request, response);
}

// 303: the browser shows the page again with a GET, so a reload never repeats the POST.
bool SendBack(const THttpRequest& request, const QByteArray& location,
              const THttpHeaders& extra = {}) {
    THttpResponse response;
    // The redirect also carries the page headers, and extra carries the Set-Cookie of a new
    // pairing.
    response.Status = 303;
    response.Headers = PageHeaders() + extra;
    response.AddHeader("Location", location);
    return Send(request, response);
}

bool SendRefusal(const THttpRequest& request, int status, const QString& message) {
    // Every refusal is a simple page titled "Not done", sent with the given status.
    return SendPage(request, status, SimplePageHtml("Not done", message));
}

// The origin a page of this server has, as a browser names it in Origin.
QByteArray OwnOrigin(const TWebRequest& request) {
    return (request.Tls ? "https://" : "http://") + request.Http.Header("Host").trimmed().toLower();
}

// A browser names the page a form came from in Origin; but under our own Referrer-Policy
// no-referrer, Chromium sends "null" instead, and then says where the request came from in
// Sec-Fetch-Site, a header no page's script can set.
bool FromOwnPage(const TWebRequest& request) {
    // The header is trimmed and lowercased the same way OwnOrigin is, so case differences do not
    // matter.
    const QByteArray origin = request.Http.Header("Origin").trimmed().toLower();
    if (origin == "null") {
        return request.Http.Header("Sec-Fetch-Site").trimmed().toLower() == "same-origin";
    }
    // A request with no Origin header at all is refused.
    return !origin.isEmpty() && origin == OwnOrigin(request);
}

QString Describe(const QHostAddress& peer) {
    // The result is used both in log lines and as the key of FFailedPairings, so all null
    // addresses share one counter.
    return peer.isNull() ? QString("an unknown address") : peer.toString();
}

}  // namespace

bool IsThisMachine(const QHostAddress& peer, const QStringList& machineAddresses) {
    bool isIpv4 = false;
    const QHostAddress ipv4(peer.toIPv4Address(&isIpv4));  // also when mapped into IPv6
    const QHostAddress plain = isIpv4 ? ipv4 : peer;
    // machineAddresses is compared as text, in the form QHostAddress::toString gives. A null peer
    // never matches a listed address.
    return plain == QHostAddress::LocalHost || plain == QHostAddress::LocalHostIPv6 ||
           (!plain.isNull() && machineAddresses.contains(plain.toString()));
}

QString FormField(const QByteArray& body, const QString& name) {
    QByteArray form = body;
    // '+' becomes a blank before decoding, so an encoded "%2B" still ends as '+': "a+b%2Bc" gives
    // "a b+c". A missing field gives an empty string.
    form.replace('+', ' ');  // a form's blanks; QUrlQuery leaves them
    return QUrlQuery(QString::fromLatin1(form)).queryItemValue(name, QUrl::FullyDecoded);
}

const THttpHeaders& PageHeaders() {
    // The headers are built once, on the first call, and shared by every page. form-action 'self'
    // keeps forms posting to this server, and no-referrer is why FromOwnPage must handle an Origin
    // of "null".
    static const THttpHeaders headers = {
        {"Cache-Control", "no-store"},
        {"Content-Security-Policy",
         "default-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'"},
        {"Referrer-Policy", "no-referrer"},
    };
    return headers;
}

bool TWebControl::IsControlPath(const QString& path) {
    // "/pair" and "/action" are included through TakesPost.
    return path == "/" || path == "/status.json" || path == "/log" || path == "/clipwagon.css" ||
           TakesPost(path);
}

bool TWebControl::Answer(const TWebRequest& request, const TServeSnapshot& snapshot) {
    const bool post = request.Method == MHD_HTTP_METHOD_POST;
    // A POST path must be POSTed, and any other path must not be. "/pair" accepts either: GET for
    // its page, POST to spend the code. Allow names what the path accepts.
    if (post != TakesPost(request.Path) && request.Path != "/pair") {
        const QByteArray allowed = TakesPost(request.Path) ? "POST" : "GET, HEAD";
        return SendText(request.Http, 405, "Only " + allowed + " here", {{"Allow", allowed}});
    }
    // The stylesheet needs no sign-in and carries no page headers; it holds nothing of the
    // engine's state.
    if (request.Path == "/clipwagon.css") {
        THttpResponse response;
        response.AddHeader("Content-Type", "text/css; charset=utf-8");
        response.Body = StatusPageStyle();
        return Send(request.Http, response);
    }
    if (request.Path == "/pair") {
        return post ? Pair(request) : AnswerPairingPage(request);
    }
    if (request.Path == "/action") {
        return Act(request);
    }
    if (request.Path == "/log") {
        return AnswerLog(request, snapshot);
    }
    // Any other path that reaches here is answered as the status, and as JSON only for
    // "/status.json".
    return AnswerStatus(request, snapshot, request.Path == "/status.json");
}

bool TWebControl::RefusedStranger(const TWebRequest& request, const QStringList& machineAddresses,
                                  QString* device) {
    // SignedIn runs first so that device is filled in for a paired browser. A local request
    // without a session passes with device left empty.
    if (SignedIn(request, device) || IsThisMachine(request.Peer, machineAddresses)) {
        return false;
    }
    SendPage(request.Http, 403,
             SimplePageHtml("This browser is not paired",
                            "To see and steer Clipwagon from here, pair this browser: choose "
                            "\"Pair a phone\" in Clipwagon's options, or run clipwagon serve pair "
                            "on its machine, and open the address it shows."));
    return true;
}

bool TWebControl::AnswerStatus(const TWebRequest& request, const TServeSnapshot& snapshot,
                               bool asJson) {
    QString device;
    if (RefusedStranger(request, snapshot.MachineAddresses, &device)) {
        return true;
    }
    // An empty device means the request passed only as this machine: it sees the status but gets
    // no controls.
    const bool signedIn = !device.isEmpty();
    // The JSON is the same for a paired browser and for this machine; it carries no form token and
    // no actions.
    if (asJson) {
        THttpResponse response;
        response.Headers = PageHeaders();
        response.AddHeader("Content-Type", "application/json");
        response.Body = QJsonDocument(SnapshotToJson(snapshot.Status)).toJson();
        return Send(request.Http, response);
    }
    TStatusPageControls controls;
    if (signedIn) {
        // The form token is derived from the session cookie; Act checks a posted token against the
        // one derived again from the cookie it receives.
        controls.FormToken = TWebSessions::FormToken(SessionCookie(request));
        // The question comes from the "ask" query argument, which Act's redirect to "/?ask=abort"
        // sets. A missing argument gives an empty Ask.
        controls.Ask = QString::fromLatin1(
            MHD_lookup_connection_value(request.Http.Connection, MHD_GET_ARGUMENT_KIND, "ask"));
    }
    return SendPage(request.Http, 200,
                    StatusPageHtml(snapshot.Status, signedIn ? &controls : nullptr));
}

// The log's last lines; the page reloads itself to follow new ones.
bool TWebControl::AnswerLog(const TWebRequest& request, const TServeSnapshot& snapshot) {
    QString device;
    if (RefusedStranger(request, snapshot.MachineAddresses, &device)) {
        return true;
    }
    // Only the last 16 KiB are read, however large the log is: for a 40,000-byte file, the read
    // starts at byte 23,616.
    constexpr qint64 TailBytes = 16 * 1024;
    QFile file(FHooks.LogFile);
    QByteArray tail;
    // An unset or unreadable log leaves tail empty, and the page then shows its empty-log hint.
    if (!FHooks.LogFile.isEmpty() && file.open(QIODevice::ReadOnly)) {
        file.seek(std::max<qint64>(0, file.size() - TailBytes));
        tail = file.read(TailBytes);
    }
    QStringList lines = QString::fromUtf8(tail).split('\n', Qt::SkipEmptyParts);
    // Only a file larger than the tail can have a partial first line in what was read.
    if (file.size() > TailBytes && !lines.isEmpty()) {
        lines.removeFirst();  // cut in the middle
    }
    return SendPage(request.Http, 200,
                    LogPageHtml(lines.mid(std::max<qsizetype>(0, lines.size() - 50))));
}

// What the QR code opens: a button, so that only a person spends the code.
bool TWebControl::AnswerPairingPage(const TWebRequest& request) {
    // The code comes from the query string of the address the QR code opens. A missing code gives
    // an empty field.
    const QString code = QString::fromLatin1(
        MHD_lookup_connection_value(request.Http.Connection, MHD_GET_ARGUMENT_KIND, "code"));
    // The code is escaped into the hidden field, and it is tried only when this form is POSTed.
    const QString form =
        "<form method=post action=\"/pair\"><input type=hidden name=code value=\"" +
        code.toHtmlEscaped() + "\"><button type=submit>Pair this browser</button></form>";
    return SendPage(request.Http, 200,
                    SimplePageHtml("Pair with Clipwagon",
                                   "This browser will see Clipwagon's status and may steer it "
                                   "until you forget it in Clipwagon's options.",
                                   form));
}

bool TWebControl::Pair(const TWebRequest& request) {
    // The origin is checked before the rate limit, so a form from another site neither tries a
    // code nor counts against the address.
    if (!FromOwnPage(request)) {
        return SendRefusal(request.Http, 403, "This form did not come from Clipwagon's page.");
    }
    // The limit is checked before the code is tried, so an address at the limit cannot try any
    // further code until its oldest recent failure is a minute old.
    if (TooManyFailedPairings(request.Peer)) {
        return SendRefusal(request.Http, 429, "Too many pairing attempts. Wait a minute.");
    }
    TNewSession session;
    const QByteArray code = FormField(request.Body, "code").toLatin1();
    // Sessions->Pair decides whether the code is good and fills in session; a refusal counts as
    // one failure for this address.
    if (!FHooks.Sessions->Pair(code, request.Http.Header("User-Agent"), &session)) {
        NoteFailedPairing(request.Peer);
        Log("web: refused to pair a browser at " + Describe(request.Peer) +
            ": its pairing address is unknown, used or expired");
        return SendRefusal(request.Http, 403,
                           "This pairing address is used or expired. Make a new one.");
    }
    Log("web: paired a browser at " + Describe(request.Peer) + " as " + session.Id);
    // HttpOnly keeps the cookie from page scripts, and SameSite=Strict keeps requests from other
    // sites from carrying it.
    QByteArray cookie =
        CookieName + "=" + session.Cookie +
        "; HttpOnly; SameSite=Strict; Path=/; Max-Age=" + QByteArray::number(CookieSeconds);
    // Secure is added only over TLS, since browsers do not store a Secure cookie sent over plain
    // HTTP.
    if (request.Tls) {
        cookie += "; Secure";
    }
    // A 303 to "/" carries the cookie, so the status page loads already signed in.
    return SendBack(request.Http, "/", {{"Set-Cookie", cookie}});
}

bool TWebControl::Act(const TWebRequest& request) {
    QString device;
    // Unlike the status page, an action needs a session: a request from this machine without one
    // is refused.
    if (!SignedIn(request, &device)) {
        return SendRefusal(request.Http, 403, "This browser is not paired.");
    }
    const QByteArray token = FormField(request.Body, "token").toLatin1();
    // Both the origin and the token must pass. The token is compared with the one derived from
    // this request's own cookie.
    if (!FromOwnPage(request) ||
        !SameBytes(token, TWebSessions::FormToken(SessionCookie(request)))) {
        Log("web: refused an action for " + device + " that did not come from its own page");
        return SendRefusal(request.Http, 403, "This form did not come from Clipwagon's page.");
    }
    // Done is a fresh promise for each action, which the engine's thread keeps once it has done
    // the action.
    TWebAction action{FormField(request.Body, "do"), FormField(request.Body, "path"), device,
                      std::make_shared<std::promise<void>>()};
    static const QStringList known = {"transcoding-on", "transcoding-off", "abort", "rescan",
                                      "retry",          "retry-all",       "show"};
    bool quotaOk = true;
    // Only "show" reads show, quota and podcast. quotaOk stays true only when quota parses as a
    // number from 0 to 999 and the show name is not empty.
    if (action.Kind == "show") {
        action.Show = FormField(request.Body, "show");
        action.Quota = FormField(request.Body, "quota").toInt(&quotaOk);
        quotaOk = quotaOk && action.Quota >= 0 && action.Quota <= 999 && !action.Show.isEmpty();
        // An unchecked checkbox sends no field, which reads as empty and so as false.
        action.Podcast = FormField(request.Body, "podcast") == "yes";
    }
    // Refused with 400: an unknown kind, a "retry" without its recording, or a bad "show".
    if (!known.contains(action.Kind) || (action.Kind == "retry" && action.Path.isEmpty()) ||
        !quotaOk) {
        return SendRefusal(request.Http, 400, "Clipwagon does not know that action.");
    }
    // Only the value "yes" confirms; the page buttons send either "no" or "yes".
    action.Confirmed = FormField(request.Body, "confirm") == "yes";
    // Aborting throws away the work done so far: the page asks first.
    if (action.Kind == "abort" && !action.Confirmed) {
        // The redirect makes AnswerStatus show the abort question, whose button posts again with
        // confirm=yes.
        return SendBack(request.Http, "/?ask=abort");
    }
    // This is the future of the promise shared with the action handed on below.
    std::future<void> done = action.Done->get_future();
    FHooks.OnAction(action);
    // The server waits at most ActionWaitMs. Question is shared, so a question the engine's thread
    // wrote before keeping Done shows here. If the wait runs out, the browser goes back to "/" and
    // no question is shown.
    if (done.wait_for(std::chrono::milliseconds(ActionWaitMs)) == std::future_status::ready &&
        !action.Question->isEmpty()) {
        return AskFirst(request, action);
    }
    return SendBack(request.Http, "/");
}

// A show's new settings that would delete episodes: the same question as the window's, with the
// form that sends the change again, agreed to.
bool TWebControl::AskFirst(const TWebRequest& request, const TWebAction& action) {
    // The token is derived again from this request's cookie for the resent form.
    const QString token = QString::fromLatin1(TWebSessions::FormToken(SessionCookie(request)));
    // The resent form repeats show and quota, plus the podcast field only when it was checked,
    // together with confirm=yes, so its POST passes Act's checks again and arrives Confirmed.
    // Cancel is a GET of "/" that changes nothing.
    const QString form =
        QString("<form method=post action=\"/action\"><input type=hidden name=token value=\"%1\">"
                "<input type=hidden name=do value=show><input type=hidden name=show value=\"%2\">"
                "<input type=hidden name=quota value=%3>%4<button type=submit name=confirm "
                "value=yes>Save and delete them</button></form><form method=get action=\"/\">"
                "<button type=submit>Cancel</button></form>")
            .arg(token, action.Show.toHtmlEscaped(), QString::number(action.Quota),
                 action.Podcast ? "<input type=hidden name=podcast value=yes>" : "");
    // SimplePageHtml escapes the show name in the title and the question text.
    return SendPage(request.Http, 200,
                    SimplePageHtml("Save the settings of " + action.Show + "?",
                                   *action.Question, form));
}

QByteArray TWebControl::SessionCookie(const TWebRequest& request) const {
    // The Cookie header holds "name=value" pairs split by ';': "a=1; clipwagon_session=XYZ" gives
    // "XYZ". The first matching pair wins, and no match gives an empty array.
    for (const QByteArray& part : request.Http.Header("Cookie").split(';')) {
        const QByteArray pair = part.trimmed();
        if (pair.startsWith(CookieName + "=")) {
            return pair.mid(CookieName.size() + 1);
        }
    }
    return {};
}

bool TWebControl::SignedIn(const TWebRequest& request, QString* device) {
    const QByteArray cookie = SessionCookie(request);
    QString id;
    // An empty cookie is never checked against the sessions.
    if (cookie.isEmpty() || !FHooks.Sessions->Check(cookie, &id)) {
        return false;
    }
    *device = "browser " + id + " at " + Describe(request.Peer);
    return true;
}

void TWebControl::NoteFailedPairing(const QHostAddress& peer) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The lock guards FFailedPairings, which TooManyFailedPairings also reads and changes.
    std::lock_guard lock(FFailuresLock);
    // Addresses that failed long ago are let go, so that many addresses cannot fill the memory.
    if (FFailedPairings.size() > MaxAddressesRemembered) {
        for (auto it = FFailedPairings.begin(); it != FFailedPairings.end();) {
            it =
                it->empty() || it->back() < now - 60000 ? FFailedPairings.erase(it) : std::next(it);
        }
    }
    // Each failure is appended with its time, newest at the back; the sweep and
    // TooManyFailedPairings rely on that order.
    FFailedPairings[Describe(peer)].push_back(now);
}

bool TWebControl::TooManyFailedPairings(const QHostAddress& peer) {
    const qint64 minuteAgo = QDateTime::currentMSecsSinceEpoch() - 60000;
    std::lock_guard lock(FFailuresLock);
    // operator[] adds an empty entry for a new address; it is removed below once empty, so a check
    // of an address with no recent failures leaves no entry behind.
    std::deque<qint64>& failures = FFailedPairings[Describe(peer)];
    // Failures older than a minute are dropped from the front, where the oldest ones are.
    while (!failures.empty() && failures.front() < minuteAgo) {
        failures.pop_front();
    }
    if (failures.empty()) {
        FFailedPairings.remove(Describe(peer));
        return false;
    }
    // With PairingTriesPerMinute at 10, ten failures within a minute block further tries until the
    // oldest of them is a minute old.
    return static_cast<int>(failures.size()) >= PairingTriesPerMinute;
}

void TWebControl::Log(const QString& text) const {
    // OnLog may be unset, and then nothing is logged.
    if (FHooks.OnLog) {
        FHooks.OnLog(text);
    }
}
