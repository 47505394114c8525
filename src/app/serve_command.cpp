// clipwagon serve pair | devices | forget ID | --all: pairing browsers with the built-in server.

#include <QDir>
#include <cstdio>

#include "app/app.h"
#include "app/cli_output.h"
#include "engine/engine.h"
#include "serve/qr_code.h"
#include "serve/serve_options.h"
#include "serve/web_sessions.h"
#include "settings/options.h"

namespace {

// The paired browsers are the running program's too (see web_sessions.h): a code made here pairs
// with a running Clipwagon at once, and a browser forgotten here is refused at once.
TWebSessions WebSessions() {
    // The data folder is made first and a fresh session store is opened on each call, so each
    // subcommand reads the pairings as they stand on disk.
    QDir().mkpath(DefaultDataFolder());
    return TWebSessions(DefaultDataFolder());
}

// How long a new pairing code lives. Tests shorten it; nothing else sets it.
int PairingSeconds() {
    bool number = false;
    const int seconds = qEnvironmentVariableIntValue("CLIPWAGON_PAIRING_SECONDS", &number);
    // Only a positive number below PairingCodeSeconds shortens the lifetime. For example,
    // CLIPWAGON_PAIRING_SECONDS=30 gives 30, while "abc", 0 or anything at least the default gives
    // PairingCodeSeconds.
    return number && seconds > 0 && seconds < PairingCodeSeconds ? seconds : PairingCodeSeconds;
}

int ServePair(const QStringList& words) {
    if (!words.isEmpty()) {
        return Fail("usage: clipwagon serve pair");
    }
    const TOptions options = LoadOptions();
    QString error;
    const int lifetime = PairingSeconds();
    const QByteArray code = WebSessions().NewPairingCode(lifetime, &error);
    // An empty code means no code was made; error then holds the reason, and the exit status is 1.
    if (code.isEmpty()) {
        return Fail(error, ExitFailed);
    }
    const QString address = ServerBaseAddress(options.Serve) + "pair?code=" + code;
    // A whole number of minutes is shown as minutes, so 600 gives "10 minutes" but 90 gives "90
    // seconds".
    Out(QString("Open this address on the phone within %1; it pairs one browser, once:")
            .arg(lifetime % 60 == 0 ? QString("%1 minutes").arg(lifetime / 60)
                                    : QString("%1 seconds").arg(lifetime)));
    Out(address);
    // The QR code is drawn to fit the terminal's width.
    std::fputs(QrTerminalText(TQrCode(address), TerminalColumns()).toUtf8().constData(), stdout);
    // Only a note: the code has already been made, so the command still ends with status 0.
    if (!options.Serve.Enabled) {
        std::fputs(
            "clipwagon: note: Clipwagon does not serve until you switch it on: clipwagon "
            "option set ServeEnabled yes\n",
            stderr);
    }
    return ExitOk;
}

int ServeDevices(const QStringList& words) {
    if (!words.isEmpty()) {
        return Fail("usage: clipwagon serve devices");
    }
    const std::vector<TWebDevice> devices = WebSessions().Devices();
    // An empty list is not an error; the command still exits with status 0.
    if (devices.empty()) {
        Out("No browser is paired.");
    }
    for (const TWebDevice& device : devices) {
        Out(QString("%1  %2, paired %3, last seen %4")
                .arg(device.Id, device.Name,
                     device.Paired.toLocalTime().toString("yyyy-MM-dd HH:mm"),
                     device.LastSeen.toLocalTime().toString("yyyy-MM-dd HH:mm")));
    }
    return ExitOk;
}

int ServeForget(const QStringList& words) {
    // Exactly one non-empty word is accepted: a device ID or --all.
    if (words.size() != 1 || words[0].isEmpty()) {
        return Fail("usage: clipwagon serve forget ID | clipwagon serve forget --all");
    }
    const bool all = words[0] == "--all";
    QString error;
    // An empty ID asks to forget every browser. A false result with no error text means nothing
    // matched, and a given error is passed on as it is; both end with status 1.
    if (!WebSessions().Forget(all ? QString() : words[0], &error)) {
        return error.isEmpty()
                   ? Fail(all ? "no browser is paired" : "no paired browser has the ID " + words[0],
                          ExitFailed)
                   : Fail(error, ExitFailed);
    }
    Out(all ? "Every paired browser is forgotten." : "Forgotten: " + words[0]);
    return ExitOk;
}

}  // namespace

int RunServeCommand(const QStringList& words) {
    const QString verb = words.value(0);
    if (verb == "pair") {
        return ServePair(words.mid(1));
    }
    if (verb == "devices") {
        return ServeDevices(words.mid(1));
    }
    if (verb == "forget") {
        return ServeForget(words.mid(1));
    }
    // A missing or unknown verb gives the usage line and the default status 2.
    return Fail("usage: clipwagon serve pair | serve devices | serve forget ID | --all");
}
