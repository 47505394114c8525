// Pairing a browser and acting from the status page, with curl as the browser: the session file,
// the cookie, the form token and Origin checks, and who sees what without a session.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>

#include "engine/engine.h"
#include "publish/publish_record.h"
#include "serve/serve_fixture.h"
#include "serve/web_control.h"
#include "serve/web_sessions.h"

namespace {

// Every file under folder, as one text.
QByteArray AllFilesUnder(const QString& folder) {
    // Reads every file, hidden ones included, and descends into subfolders, so one contains()
    // searches everything stored under the folder. A file that fails to open adds nothing.
    QByteArray all;
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        QFile file(dir.filePath(name));
        file.open(QIODevice::ReadOnly);
        all += file.readAll();
    }
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        all += AllFilesUnder(dir.filePath(name));
    }
    return all;
}

}  // namespace

// Two session stores on one folder stand for the running program and the command line. Both clocks
// read the same captured variable, so moving now ages codes for both.
TEST(WebSessions, ACodePairsOnceWithinItsLifetimeAndOnlyHashesAreStored) {
    TTestHome home;
    QDateTime now = QDateTime::currentDateTimeUtc();
    TWebSessions running(home.Path());
    TWebSessions command(home.Path());  // `clipwagon serve pair` beside a running Clipwagon
    running.SetClock([&] { return now; });
    command.SetClock([&] { return now; });
    QString error;
    const QByteArray code = command.NewPairingCode(PairingCodeSeconds, &error);
    const QByteArray late = command.NewPairingCode(60, &error);
    // 256 bits are 32 bytes; base64url without padding needs 43 characters for them (32 × 8 / 6 is
    // about 42.7, rounded up).
    ASSERT_EQ(code.size(), 43) << error.toStdString();  // 256 bits, base64url

    TNewSession session;
    EXPECT_FALSE(running.Pair("not a code", "curl", &session));
    EXPECT_TRUE(running.Pair(code, "Mozilla/5.0 (Linux; Android 14) Chrome/120", &session));
    EXPECT_FALSE(running.Pair(code, "curl", &session));  // once
    now = now.addSecs(61);
    // The late code was made to last 60 seconds, and the clock has moved 61.
    EXPECT_FALSE(running.Pair(late, "curl", &session));  // expired

    QString id;
    EXPECT_TRUE(running.Check(session.Cookie, &id));
    EXPECT_EQ(id, session.Id);
    QByteArray forged = session.Cookie;
    // The last character of the cookie is changed, always to a different letter, so the check must
    // fail.
    forged[forged.size() - 1] = forged.endsWith('A') ? 'B' : 'A';
    EXPECT_FALSE(running.Check(forged, &id));
    // The command-line store sees the device paired through the running store, so the pairing
    // reaches the shared file. Its name is derived from the user agent.
    EXPECT_EQ(command.Devices().size(), 1u);
    EXPECT_EQ(command.Devices()[0].Name, "Chrome on Android");

    const QString file = home.Path() + "/web-sessions.json";
    struct stat status = {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // The cookie has the form id.secret. The part after the first dot, the pairing codes and the
    // form token must never be stored; only the hash of the secret may be.
    const QByteArray secret = session.Cookie.mid(session.Cookie.indexOf('.') + 1);
    const QByteArray stored = AllFilesUnder(home.Path());
    for (const QByteArray& value : {code, late, secret, TWebSessions::FormToken(session.Cookie)}) {
        EXPECT_FALSE(stored.contains(value));
    }
    EXPECT_TRUE(stored.contains(HashHex(secret)));

    // Forgotten by the command line: the running program refuses the browser at once.
    EXPECT_TRUE(command.Forget(session.Id, &error));
    // The running store refuses the cookie as soon as the command line forgets the session. A
    // second Forget of the same id fails because nothing is left to forget.
    EXPECT_FALSE(running.Check(session.Cookie, &id));
    EXPECT_FALSE(command.Forget(session.Id, &error));
}

class WebControl : public Serve {
  protected:
    // Pairs through the server as a browser does; the cookie's value.
    QByteArray PairedCookie() {
        // Pairs through POST /pair with a matching Origin, as the page's button would. The cookie
        // value lies between the first "=" and the first ";": "clipwagon_session=a.b; HttpOnly"
        // gives "a.b".
        QString error;
        const QByteArray code = Serving->Sessions()->NewPairingCode(60, &error);
        const THttpResult paired = Curl(Base + "/pair", {"-H", "Origin: " + Base, "--data",
                                                         "code=" + QString::fromLatin1(code)});
        EXPECT_EQ(paired.Status, 303);
        const QByteArray cookie = paired.Header("Set-Cookie");
        return cookie.mid(cookie.indexOf('=') + 1, cookie.indexOf(';') - cookie.indexOf('=') - 1);
    }

    // An empty origin sends no Origin header at all, unlike the text "null". The extra options are
    // appended after the cookie.
    THttpResult Post(const QByteArray& cookie, const QString& form, const QString& origin,
                     const QStringList& more = {}) {
        QStringList options =
            QStringList{"--data", form, "-H", "Cookie: clipwagon_session=" + cookie} + more;
        if (!origin.isEmpty()) {
            options << "-H"
                    << "Origin: " + origin;
        }
        return Curl(Base + "/action", options);
    }

    // The form token is computed from the cookie alone, so the test can produce the token the
    // server puts into its own page.
    QString Token(const QByteArray& cookie) {
        return QString::fromLatin1(TWebSessions::FormToken(cookie));
    }

    // Lets the engine's thread take what the server handed on.
    void WaitFor(const std::function<bool()>& done) {
        // Actions are carried out on the engine's side after the answer is sent, so events are
        // pumped in 50 ms slices until done holds or 5 seconds pass. A timeout is left for the
        // following check to report.
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    }
};

TEST_F(WebControl, PairingSetsAStrictCookieAndASpentCodeIsRefused) {
    QString error;
    const QByteArray code = Serving->Sessions()->NewPairingCode(60, &error);
    const QString url = Base + "/pair?code=" + QString::fromLatin1(code);
    // Opening the address only shows the button: a link preview spends nothing.
    const THttpResult page = Curl(url);
    EXPECT_EQ(page.Status, 200);
    EXPECT_TRUE(page.Header("Set-Cookie").isEmpty());
    EXPECT_EQ(page.Header("Referrer-Policy"), "no-referrer");
    // A POST without Origin is refused even with a valid code, and that code is still usable for
    // the pairing that follows.
    EXPECT_EQ(Curl(Base + "/pair", {"--data", "code=" + code}).Status, 403);  // no Origin

    const THttpResult paired =
        Curl(Base + "/pair", {"-H", "Origin: " + Base, "--data", "code=" + code});
    EXPECT_EQ(paired.Status, 303);
    EXPECT_EQ(paired.Header("Location"), "/");
    const QByteArray cookie = paired.Header("Set-Cookie");
    EXPECT_TRUE(cookie.startsWith("clipwagon_session="));
    for (const char* flag : {"HttpOnly", "SameSite=Strict", "Path=/"}) {
        EXPECT_TRUE(cookie.contains(flag)) << flag;
    }
    // Over plain HTTP the cookie cannot carry Secure, or the browser would never send it back.
    EXPECT_FALSE(cookie.contains("Secure"));  // plain HTTP
    EXPECT_EQ(Curl(Base + "/pair", {"-H", "Origin: " + Base, "--data", "code=" + code}).Status,
              403);
    // The refusal of the spent code is logged, but the code itself never is.
    WaitFor([&] { return Log.join('\n').contains("refused to pair"); });
    EXPECT_FALSE(Log.join('\n').contains(QString::fromLatin1(code)));
}

TEST_F(WebControl, AFormWithTheTokenFromOwnPageActsAndAForgedOneChangesNothing) {
    const QByteArray cookie = PairedCookie();
    Engine->SetTranscodingEnabled(true);
    const QString off = "do=transcoding-off&token=" + Token(cookie);
    const struct {
        const char* Name;
        QByteArray Cookie;
        QString Form;
        QString Origin;
    } forged[] = {
        {"no token", cookie, "do=transcoding-off", Base},
        {"another session's token", cookie, "do=transcoding-off&token=" + Token(PairedCookie()),
         Base},
        {"another origin", cookie, off, "http://evil.example"},
        {"no origin", cookie, off, ""},
        {"an origin hidden, from no page of ours", cookie, off, "null"},
        {"no session", "", off, Base},
    };
    for (const auto& c : forged) {
        EXPECT_EQ(Post(c.Cookie, c.Form, c.Origin).Status, 403) << c.Name;
        EXPECT_EQ(Post(c.Cookie, c.Form, c.Origin, {"-H", "Sec-Fetch-Site: cross-site"}).Status,
                  403)
            << c.Name;
    }
    // A GET never acts.
    Curl(Base + "/action?" + off, {"-H", "Cookie: clipwagon_session=" + cookie});
    // Anything handed on was queued before the answer came: it runs now.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(Engine->TranscodingEnabled());

    // Aborting asks first: without the answer the browser is only sent to the question.
    const THttpResult abort = Post(cookie, "do=abort&token=" + Token(cookie), Base);
    // Without confirmation, abort only redirects to the question; nothing is queued.
    EXPECT_EQ(abort.Status, 303);
    EXPECT_EQ(abort.Header("Location"), "/?ask=abort");

    const THttpResult done = Post(cookie, off, Base);
    EXPECT_EQ(done.Status, 303);
    EXPECT_EQ(done.Header("Location"), "/");
    // The switch is applied on the engine's side after the 303, hence the wait; the log must mark
    // it as coming from the web.
    WaitFor([&] { return !Engine->TranscodingEnabled(); });
    EXPECT_FALSE(Engine->TranscodingEnabled());
    EXPECT_TRUE(Log.join('\n').contains(QRegularExpression("Transcoding switched off \\(web")));
}

// A show's quota and podcast switch, changed from the page as in the show dialog: a change that
// makes management delete episodes asks first, listing them, and is made only when agreed to.
TEST_F(WebControl, AShowsSettingsChangeAndOneThatDeletesEpisodesAsksFirst) {
    // Two more episodes are written and recorded as published, so the show has enough episodes for
    // a quota of 1 to delete some.
    for (const char* name : {"Garden Hour-Second{TV}.mp4", "Garden Hour-Third{TV}.mp4"}) {
        ASSERT_TRUE(MakeClip(Output + name, 1));
        TPublishedOutput output;
        output.OutputPath = TEngine::OutputKey(Output + name);
        Engine->PublishRecord()->Add(output);
    }
    Engine->EditOptions().ManageEpisodes = true;
    Engine->Rescan();
    TShowSettings* show = Engine->FindShow("Garden Hour");
    ASSERT_NE(show, nullptr);
    show->KeepAll = false;
    show->Quota = 5;
    show->Save();
    // The server is given a snapshot taken after the show's settings were saved, so the page
    // offers quota 5.
    Serving->Follow(TakeEngineSnapshot(*Engine));
    const QByteArray cookie = PairedCookie();
    const QString form = "do=show&show=Garden+Hour&token=" + Token(cookie);

    // The page offers the show's settings to a paired browser only.
    const QStringList signedIn = {"-H", "Cookie: clipwagon_session=" + cookie};
    // The quota field, with its range 0 to 999, appears only on the page a paired browser sees.
    EXPECT_TRUE(Curl(Base + "/", signedIn).Body.contains("name=quota min=0 max=999 value=5"));
    EXPECT_FALSE(Curl(Base + "/").Body.contains("name=quota"));

    // With the fixture's Pilot and the two added here, keeping at most 1 deletes 2. The server
    // then answers 200 with a question page carrying a confirm field instead of redirecting, and
    // the show is left as it was.
    const THttpResult asked = Post(cookie, form + "&quota=1&podcast=yes", Base);
    EXPECT_EQ(asked.Status, 200);
    EXPECT_TRUE(asked.Body.contains("This deletes 2 episode(s) of Garden Hour")) << asked.Body.toStdString();
    EXPECT_TRUE(asked.Body.contains("name=confirm value=yes"));
    EXPECT_EQ(Engine->FindShow("Garden Hour")->Quota, 5);  // nothing changed yet

    // The same form with confirm=yes is applied, and the log states the new quota and podcast
    // setting as a web action.
    EXPECT_EQ(Post(cookie, form + "&quota=1&podcast=yes&confirm=yes", Base).Status, 303);
    WaitFor([&] { return Engine->FindShow("Garden Hour")->Quota == 1; });
    EXPECT_EQ(Engine->FindShow("Garden Hour")->Quota, 1);
    EXPECT_TRUE(Engine->FindShow("Garden Hour")->Podcasting);
    EXPECT_TRUE(Log.join('\n').contains(
        QRegularExpression("Settings of Garden Hour: keep at most 1, podcast on \\(web")))
        << Log.join('\n').toStdString();

    // Keeping more deletes nothing: no question. A missing box switches the podcast off.
    EXPECT_EQ(Post(cookie, form + "&quota=9", Base).Status, 303);
    // A form without podcast=yes counts as switching the podcast off, as an unticked checkbox
    // sends nothing.
    WaitFor([&] { return Engine->FindShow("Garden Hour")->Quota == 9; });
    EXPECT_FALSE(Engine->FindShow("Garden Hour")->Podcasting);
    // A quota out of range, or no show, is refused.
    EXPECT_EQ(Post(cookie, form + "&quota=-1", Base).Status, 400);
    EXPECT_EQ(Post(cookie, "do=show&quota=1&token=" + Token(cookie), Base).Status, 400);
}

TEST_F(WebControl, OnlyThisMachineSeesTheStatusWithoutASession) {
    const QStringList elsewhere = {"--interface", "127.0.0.2"};
    for (const QString path : {"/", "/status.json"}) {
        const THttpResult local = Curl(Base + path);
        EXPECT_EQ(local.Status, 200);
        EXPECT_TRUE(local.Body.contains(Output.toUtf8())) << path.toStdString();
        // Without a session the other address learns neither the output folder nor the action
        // form. A fresh pairing cookie, made on each pass, lets it in.
        const THttpResult other = Curl(Base + path, elsewhere);
        EXPECT_EQ(other.Status, 403) << path.toStdString();
        EXPECT_FALSE(other.Body.contains(Output.toUtf8()));
        EXPECT_FALSE(other.Body.contains("<form method=post action=\"/action\""));
        const THttpResult paired =
            Curl(Base + path,
                 elsewhere + QStringList{"-H", "Cookie: clipwagon_session=" + PairedCookie()});
        EXPECT_EQ(paired.Status, 200) << path.toStdString();
    }
    EXPECT_EQ(Curl(Base + "/log").Status, 200);
    EXPECT_EQ(Curl(Base + "/log", elsewhere).Status, 403);
    // Feeds stay open: podcast apps carry no cookie.
    EXPECT_EQ(Curl(Base + "/Garden%20Hour.xml", elsewhere).Status, 200);
    const THttpResult page = Curl(Base + "/");
    // The first 19 characters are exactly "default-src 'self';". That policy blocks inline style
    // and script, so the page must carry neither.
    EXPECT_EQ(page.Header("Content-Security-Policy").left(19), "default-src 'self';");
    EXPECT_EQ(page.Header("X-Content-Type-Options"), "nosniff");
    EXPECT_FALSE(page.Body.contains("<style") || page.Body.contains("<script"));
}

TEST_F(WebControl, FailedPairingsAreLimitedPerAddress) {
    for (int i = 0; i < PairingTriesPerMinute; ++i) {
        Curl(Base + "/pair", {"-H", "Origin: " + Base, "--data", "code=guess" + QString::number(i),
                              "--interface", "127.0.0.2"});
    }
    QString error;
    const QByteArray code = Serving->Sessions()->NewPairingCode(60, &error);
    const QStringList form = {"-H", "Origin: " + Base, "--data", "code=" + code};
    EXPECT_EQ(Curl(Base + "/pair", form + QStringList{"--interface", "127.0.0.2"}).Status, 429);
    EXPECT_EQ(Curl(Base + "/pair", form).Status, 303);  // another address is not held up
}

TEST_F(WebControl, WithACertificateTheServerSpeaksHttpsOnlyAndTheCookieIsSecure) {
    const QString key = Home.Path() + "/key.pem";
    const QString certificate = Home.Path() + "/certificate.pem";
    // openssl makes an unencrypted P-256 key and a self-signed certificate for localhost, valid
    // one day.
    ASSERT_EQ(RunProgram("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt",
                                     "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key,
                                     "-out", certificate, "-days", "1", "-subj", "/CN=localhost"}),
              0);
    Engine->EditOptions().Serve.Certificate = certificate;
    Engine->EditOptions().Serve.Key = key;
    // Following the new options restarts the server with TLS on the same port, whose number
    // Serving->Port() gives.
    Serving->Follow(TakeEngineSnapshot(*Engine));
    ASSERT_TRUE(Serving->IsServing()) << Log.join('\n').toStdString();
    const QString secure = "https://localhost:" + QString::number(Serving->Port());
    const QStringList trusted = {"--cacert", certificate};

    EXPECT_EQ(Curl(secure + "/Garden%20Hour.xml", trusted).Status, 200);
    // A plain HTTP request to the TLS port gets no HTTP answer, so curl's status stays 0.
    EXPECT_EQ(Curl(Base + "/Garden%20Hour.xml").Status, 0);  // no plain HTTP
    QString error;
    const QByteArray code = Serving->Sessions()->NewPairingCode(60, &error);
    const THttpResult paired =
        Curl(secure + "/pair",
             trusted + QStringList{"-H", "Origin: " + secure, "--data", "code=" + code});
    EXPECT_EQ(paired.Status, 303);
    // Over HTTPS the session cookie is marked Secure.
    EXPECT_TRUE(paired.Header("Set-Cookie").contains("; Secure"));

    // A key that is missing is told, and nothing is served in the clear instead.
    Engine->EditOptions().Serve.Key = Home.Path() + "/missing.pem";
    // With the key missing, the server stops rather than falling back to plain HTTP, and the log
    // names the missing file.
    Serving->Follow(TakeEngineSnapshot(*Engine));
    EXPECT_FALSE(Serving->IsServing());
    EXPECT_TRUE(Log.join('\n').contains("missing.pem"));
}
