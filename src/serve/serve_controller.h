#pragma once
// Runs Clipwagon's HTTP server as the options say, in the window and the headless mode alike:
// starts it, stops it or moves it when the serve options change, and after every engine step
// publishes to it what it serves: the new status, and after a rescan the new table of files.
// A port that is taken gives one clear message; Clipwagon then goes on without serving until the
// options change. All of this runs in the engine's thread; the server answers in its own, and
// what a paired browser asks for comes back here as a queued call, performed between steps
// through the engine's own calls, as the window's buttons do.

#include <QDeadlineTimer>
#include <QObject>
#include <QStringList>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "serve/serve_options.h"

class TEngine;
class TServedFiles;
class TWebServer;
class TWebSessions;
struct TEngineSnapshot;
struct TWebAction;

class TServeController {
  public:
    explicit TServeController(TEngine& engine);
    ~TServeController();

    // Call after each engine step, and once when the engine has loaded its settings.
    void Follow(const TEngineSnapshot& snapshot);

    bool IsServing() const { return FServer != nullptr; }
    // The port listened on, 0 when not serving.
    int Port() const;
    // The paired browsers; shared with the server's thread.
    const std::shared_ptr<TWebSessions>& Sessions() const { return FSessions; }

  private:
    void Apply(const TServeOptions& wanted);
    void UpdateFilesAndHosts();
    void Perform(const TWebAction& action);
    void ChangeShow(const TWebAction& action, const QString& by);

    TEngine& FEngine;
    // Lives in the engine's thread: the server's calls are queued to it, and dropped with it. It
    // outlives the server, whose thread may queue calls until it is stopped.
    QObject FInbox;
    std::shared_ptr<TWebSessions> FSessions;
    // Browsers' actions done since the server last got the engine's state.
    std::vector<std::shared_ptr<std::promise<void>>> FActionsDone;
    std::unique_ptr<TWebServer> FServer;
    std::optional<TServeOptions> FTried;  // the options of the last start, failed or not
    std::shared_ptr<const TServedFiles> FFiles;
    quint64 FFilesFromRescan = 0;
    QStringList FHosts;
    QStringList FMachineAddresses;
    QDeadlineTimer FHostsFresh;  // this machine's addresses change with its network
};
