/*
 * Keeps one TWebServer running to match the engine's serve options and gives it what it serves.
 * Follow is the entry point from each engine step. It restarts the server through Apply when the
 * options differ from the last attempt, refreshes the file table and host names, publishes a
 * snapshot, then releases the browsers waiting on actions. Actions from the server's thread arrive
 * as calls queued on FInbox. Perform runs them against the engine and keeps each action's promise
 * for the next Follow.
 */
#include "serve/serve_controller.h"

#include "engine/engine.h"
#include "publish/show_settings.h"
#include "serve/host_check.h"
#include "serve/web_server.h"
#include "serve/web_sessions.h"

TServeController::TServeController(TEngine& engine)
    : FEngine(engine), FSessions(std::make_shared<TWebSessions>(engine.DataFolder())) {}

TServeController::~TServeController() = default;

int TServeController::Port() const {
    return FServer ? FServer->Port() : 0;
}

void TServeController::Follow(const TEngineSnapshot& snapshot) {
    // An empty FTried means this is the first call: the server is started without a rescan. Later
    // calls act only when the options changed, even after a failed start, so a taken port is
    // reported once.
    if (!FTried || *FTried != FEngine.Options().Serve) {
        const bool changed = FTried.has_value();
        Apply(FEngine.Options().Serve);
        // Feeds may point at this server: write them again now rather than at the next
        // scheduled rescan. (The snapshot is followed between steps, never inside one.)
        if (changed) {
            FEngine.Rescan();
        }
    }
    if (FServer) {
        UpdateFilesAndHosts();
        auto published = std::make_shared<TServeSnapshot>();
        published->Status = snapshot;
        published->Files = FFiles;
        published->Hosts = FHosts;
        published->MachineAddresses = FMachineAddresses;
        FServer->Publish(std::move(published));
    }
    // The browsers that asked are sent back to a page that shows what they did.
    for (const auto& done : FActionsDone) {
        done->set_value();
    }
    FActionsDone.clear();
}

void TServeController::UpdateFilesAndHosts() {
    // The table follows the engine's lists, which change only when it rescans.
    if (!FFiles || FFilesFromRescan != FEngine.ListsVersion()) {
        const QString data = FEngine.DataFolder();
        FFiles = std::make_shared<const TServedFiles>(
            TServedFiles::FromEngine(FEngine, data.isEmpty() ? data : data + "/served-artwork"));
        FFilesFromRescan = FEngine.ListsVersion();
    }
    // Host names are rebuilt at most once a minute, and at once after Apply clears them.
    if (FHosts.isEmpty() || FHostsFresh.hasExpired()) {
        FHosts = ServedHostNames(FEngine.Options().Serve, FEngine.Options().FeedDomain);
        FMachineAddresses = MachineAddresses();
        FHostsFresh.setRemainingTime(60000);
    }
}

void TServeController::Apply(const TServeOptions& wanted) {
    // Set before the attempt, so a failed start is not retried at every step.
    FTried = wanted;
    if (FServer) {
        FServer.reset();
        FEngine.Log("Stopped serving feeds and status");
    }
    if (!wanted.Enabled) {
        return;
    }
    TWebHooks hooks;
    hooks.Sessions = FSessions;
    hooks.LogFile = FEngine.LogFileName();
    hooks.OnAction = [this](const TWebAction& action) {
        // The hooks run in the server's thread. The queued call moves the work to FInbox's thread,
        // the engine's, and the lambda copies action and line so they outlive the call.
        QMetaObject::invokeMethod(
            &FInbox, [this, action] { Perform(action); }, Qt::QueuedConnection);
    };
    hooks.OnLog = [this](const QString& line) {
        QMetaObject::invokeMethod(
            &FInbox, [this, line] { FEngine.Log(line); }, Qt::QueuedConnection);
    };
    QString error;
    FServer = TWebServer::Start(wanted, std::move(hooks), &error);
    if (!FServer) {
        const QString text =
            QString(
                "Clipwagon can not serve its feeds and status at address %1, port %2: %3. "
                "It goes on without serving; choose another port or address in the options.")
                .arg(wanted.Address, QString::number(wanted.Port), error);
        FEngine.Log(text);
        FEngine.Tell(text);
        return;
    }
    // A new server gets no stale table or hosts; the next Follow rebuilds both before publishing.
    FFiles.reset();
    FHosts.clear();
    FEngine.Log("Serving feeds, videos and status at " + ServerBaseAddress(wanted));
    if (IsEveryAddress(wanted.Address)) {
        FEngine.Log("The server listens on every address of this machine (" + wanted.Address +
                    "): every network this machine is on can reach it");
    }
}

void TServeController::Perform(const TWebAction& action) {
    const QString by = " (web, " + action.Device + ")";
    if (action.Kind == "transcoding-on" || action.Kind == "transcoding-off") {
        const bool on = action.Kind == "transcoding-on";
        FEngine.SetTranscodingEnabled(on);
        FEngine.Log(QString("Transcoding switched %1").arg(on ? "on" : "off") + by);
    } else if (action.Kind == "abort") {
        FEngine.Log("Transcoding aborted" + by);
        FEngine.AbortJob();
        FEngine.Rescan();
    } else if (action.Kind == "rescan") {
        FEngine.Log("Rescan asked for" + by);
        FEngine.Rescan();
    } else if (action.Kind == "retry" || action.Kind == "retry-all") {
        const QStringList paths = action.Kind == "retry" ? QStringList{action.Path} : QStringList();
        for (const QString& path : FEngine.RetryFailedRecordings(paths)) {
            FEngine.Log("Will be tried again: " + path + by);
        }
    } else if (action.Kind == "show") {
        ChangeShow(action, by);
        if (!action.Question->isEmpty()) {
            action.Done->set_value();  // nothing changed: the browser is asked at once
            return;
        }
    }
    // Every other action, an unknown kind included, marks the engine changed and waits for a step
    // before the browser is answered.
    FEngine.SetChanged(true);
    // The step shows the new state, and Follow then lets the browser's answer go.
    FActionsDone.push_back(action.Done);
    FEngine.StepSoon();
}

// As the show dialog does: a change that makes management delete more of the show is made only
// once the user agreed to the list; until then the browser is asked.
void TServeController::ChangeShow(const TWebAction& action, const QString& by) {
    TShowSettings* show = FEngine.FindShow(action.Show);
    if (!show) {
        FEngine.Log("There is no show " + action.Show + " to change" + by);
        return;
    }
    // The change is tried on a copy first, so MoreDeletionsOfShow can compare the settings before
    // and after it.
    TShowSettings after = *show;
    after.Quota = action.Quota;
    after.Podcasting = action.Podcast;
    const std::vector<TTrimPreview> more = FEngine.MoreDeletionsOfShow(*show, after);
    if (!more.empty() && !action.Confirmed) {
        *action.Question = QString("This deletes %1 episode(s) of %2 from the disk: %3")
                               .arg(QString::number(more.front().Files.size()), action.Show,
                                    more.front().Files.join(", "));
        return;
    }
    show->Quota = after.Quota;
    show->Podcasting = after.Podcasting;
    show->Save();
    FEngine.Log(QString("Settings of %1: keep at most %2, podcast %3")
                    .arg(action.Show, QString::number(after.Quota),
                         after.Podcasting ? "on" : "off") +
                by);
    FEngine.Rescan();
}
