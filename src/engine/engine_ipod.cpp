// Asking the media library to update a docked iPod once the queue has been worked off. The copy
// itself runs in a child process of the library, so the window never waits for it.

#include "engine/engine.h"
#include "medialibrary/media_library.h"

void TEngine::UpdateiPod() {
    SetState(esUpdatingiPod);

    std::unique_ptr<IMediaLibrary> app;
    std::unique_ptr<ILibrarySource> iPod;
    try {
        app = OpenMediaLibrary();
        std::unique_ptr<ILibrarySources> sources = app->Sources();
        const int count = sources ? sources->Count() : 0;
        for (int i = 1; i <= count; ++i) {
            std::unique_ptr<ILibrarySource> source = sources->Item(i);
            // Several iPods docked: the one listed last is updated.
            if (source && source->Kind() == skIPod) {
                iPod = std::move(source);
            }
        }
    } catch (const std::exception&) {
        Tell(MediaLibraryStartErrorText);
        return;
    }

    if (!iPod) {
        Log("iPod update: No iPod currently docked");
        return;
    }

    // Whatever the library does with the request, the finishing steps of the job must go on.
    try {
        Log("iPod update: Request to update " + iPod->Name() + " sent to the media library");
        app->UpdateIPod();
    } catch (const std::exception& error) {
        try {
            Log(QString("iPod update failed: ") + error.what());
        } catch (...) {
        }
        return;
    }
    app.reset();
    SetState(esIdle);
}

void TEngine::LogFinishedIPodCopies() {
    for (const TIPodSyncJobs::TResult& result : TIPodSyncJobs::Instance().TakeFinished()) {
        for (const QString& line : result.Output) {
            Log("iPod update: " + line);
        }
        for (const QString& line : result.Errors) {
            Log("iPod update: " + line);
        }
        if (result.ExitCode == 0) {
            Log("iPod update: " + result.MountPoint + " is up to date");
        } else {
            Log("iPod update: copying to " + result.MountPoint + " failed");
        }
    }
}
