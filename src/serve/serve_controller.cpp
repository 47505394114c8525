#include "serve/serve_controller.h"

#include "engine/engine.h"
#include "serve/web_server.h"

TServeController::TServeController(TEngine& engine) : FEngine(engine) {}

TServeController::~TServeController() = default;

quint16 TServeController::Port() const {
    return FServer ? FServer->Port() : 0;
}

void TServeController::Follow(const TEngineSnapshot& snapshot) {
    if (!FTried || *FTried != FEngine.Options().Serve) {
        const bool changed = FTried.has_value();
        Apply(FEngine.Options().Serve);
        // Feeds may point at this server: write them again now rather than at the next
        // scheduled rescan. (The snapshot is followed between steps, never inside one.)
        if (changed) {
            FEngine.Rescan();
        }
    }
    if (!FServer) {
        return;
    }
    FServer->SetSnapshot(snapshot);
    // The table follows the engine's lists, which change only when it rescans.
    if (!FFilesBuilt || FFilesFromRescan != FEngine.ListsVersion()) {
        FServer->SetFiles(TServedFiles::FromEngine(FEngine));
        FFilesFromRescan = FEngine.ListsVersion();
        FFilesBuilt = true;
    }
}

void TServeController::Apply(const TServeOptions& wanted) {
    FTried = wanted;
    if (FServer) {
        FServer.reset();
        FEngine.Log("Stopped serving feeds and status");
    }
    if (!wanted.Enabled) {
        return;
    }
    auto server = std::make_unique<TWebServer>();
    QString error;
    if (!server->Listen(QHostAddress(wanted.Address), static_cast<quint16>(wanted.Port), &error)) {
        const QString text =
            QString(
                "Clipwagon can not serve its feeds and status at address %1, port %2: %3. "
                "It goes on without serving; choose another port or address in the options.")
                .arg(wanted.Address, QString::number(wanted.Port), error);
        FEngine.Log(text);
        FEngine.Tell(text);
        return;
    }
    FServer = std::move(server);
    FFilesBuilt = false;
    FEngine.Log("Serving feeds, videos and status at " + ServerBaseAddress(wanted));
}
