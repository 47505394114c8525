#pragma once
// Runs Clipwagon's HTTP server as the options say, in the window and the headless mode alike:
// starts it, stops it or moves it when ServeEnabled, ServeAddress or ServePort change, and after
// every engine step hands it the new snapshot (and, after a rescan, the new table of files).
// A port that is taken gives one clear message; Clipwagon then goes on without serving until the
// options change.

#include <QtGlobal>
#include <memory>
#include <optional>

#include "serve/serve_options.h"

class TEngine;
class TWebServer;
struct TEngineSnapshot;

class TServeController {
  public:
    explicit TServeController(TEngine& engine);
    ~TServeController();

    // Call after each engine step, and once when the engine has loaded its settings.
    void Follow(const TEngineSnapshot& snapshot);

    bool IsServing() const { return FServer != nullptr; }
    // The port listened on, 0 when not serving.
    quint16 Port() const;

  private:
    void Apply(const TServeOptions& wanted);

    TEngine& FEngine;
    std::unique_ptr<TWebServer> FServer;
    std::optional<TServeOptions> FTried;  // the options of the last start, failed or not
    quint64 FFilesFromRescan = 0;
    bool FFilesBuilt = false;
};
