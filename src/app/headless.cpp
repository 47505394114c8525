// clipwagon --headless: the engine without a window, for a machine without a display. It loads the
// settings, switches transcoding on, runs the one-second step, prints every log message on
// standard output and every message box on standard error, and on SIGINT or SIGTERM ends as the
// window's close does.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstdio>

#include "app/app.h"
#include "app/runtime.h"
#include "engine/engine.h"
#include "engine/engine_host.h"
#include "settings/instance_lock.h"
#include "settings/settings_store.h"

namespace {

// Message boxes become lines on standard error.
class TConsoleHost : public IEngineHost {
  public:
    void Tell(const QString& text) override {
        std::fprintf(stderr, "Clipwagon: %s\n", qPrintable(text));
        std::fflush(stderr);
    }
    void BeginBusy() override {}
    void EndBusy() override {}
};

void PrintLogLine(const QString& message) {
    const QString stamp = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss");
    std::fprintf(stdout, "%s : %s\n", qPrintable(stamp), qPrintable(message));
    std::fflush(stdout);
}

// A signal handler may do almost nothing: it writes one byte into a pipe, and the event loop
// picks it up like any other event (the self-pipe trick).
int SignalPipe[2] = {-1, -1};

void OnStopSignal(int) {
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(SignalPipe[1], &byte, 1);
    errno = savedErrno;
}

bool InstallStopSignals() {
    if (pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // A closed standard output (a pager that quit, a dropped log pipe) must not end a transcode.
    signal(SIGPIPE, SIG_IGN);
    return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

}  // namespace

int RunHeadless(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("Clipwagon");

    QString lockMessage;
    if (!AcquireInstanceLock(&lockMessage)) {
        std::fprintf(stderr, "%s\n", qPrintable(lockMessage));
        return 1;
    }
    const QString storeMessage = OpenSettingsStore();
    if (!storeMessage.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(storeMessage));  // it names Clipwagon already
    }
    if (!InstallStopSignals()) {
        std::fprintf(stderr, "Clipwagon: cannot watch for stop signals\n");
        return 1;
    }

    TConsoleHost host;
    TRuntime runtime(&host);
    TEngine& engine = runtime.Engine();
    engine.Events().OnLog = PrintLogLine;
    runtime.Open();
    engine.SetTranscodingEnabled(true);
    engine.SetChanged(true);
    std::fprintf(stdout, "Clipwagon %s running without a window; output folder %s\n",
                 CLIPWAGON_VERSION, qPrintable(engine.OutputLibrary()->Path));
    std::fflush(stdout);
    runtime.Start();
    // The first rescan too reads the folders on a worker: with 100,000 recordings it takes
    // seconds, during which the server and the stop signal are answered.
    engine.StartRescan();

    // The signal is seen between steps (a step never lets events run), so stopping never pulls a
    // job out from under one. The end is as the window's close: a running encoder is stopped and
    // its partial output removed, then every setting is saved.
    QTimer stopTimer;
    stopTimer.setSingleShot(true);
    QObject::connect(&stopTimer, &QTimer::timeout, [&] {
        try {
            runtime.Stop();
        } catch (...) {
        }
        app.quit();
    });
    QSocketNotifier stopNotifier(SignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, [&] {
        char bytes[16];
        while (read(SignalPipe[0], bytes, sizeof bytes) > 0) {
        }
        runtime.StopSteps();  // once stopping, only the stop runs
        if (!stopTimer.isActive()) {
            stopTimer.start(50);
        }
    });

    app.exec();
    ReleaseInstanceLock();
    return 0;
}
