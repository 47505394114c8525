// Asking the media library to update a docked iPod.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <functional>

#include "fake_itunes.h"
#include "medialibrary/media_library.h"
#include "settings/settings_store.h"

using namespace fake_itunes;

// Each case builds a fresh rig, shapes the fake library's state, calls UpdateiPod once, and then
// checks four things: the log lines, the messages told to the host, the update requests the
// library counted and the state the engine is left in.
TEST(UpdateiPod, RequestsTheUpdateOfTheLastDockedIPodOrSaysWhyNot) {
    struct Case {
        const char* what;
        std::function<void(TLibraryState&)> setUp;
        QStringList log;
        QStringList messages;
        int updateRequests;
        int stateAfter;  // stopped early: the step resets it later
    };
    const QString startError = "The media library could not be opened";
    const Case cases[] = {
        {"no iPod",
         [](TLibraryState&) {},
         {"iPod update: No iPod currently docked"},
         {},
         0,
         esUpdatingiPod},
        {"two iPods",
         [](TLibraryState& s) {
             // With two iPods among the sources, the request is expected to name Second, the last
             // source of kind skIPod; the library source between them is passed over.
             s.Sources = {{skIPod, "First"}, {skLibrary, "Library"}, {skIPod, "Second"}};
         },
         {"iPod update: Request to update Second sent to the media library"},
         {},
         1,
         esIdle},
        {"library can not start",
         [](TLibraryState& s) { s.CreatorFails = true; },
         {},
         {startError},
         0,
         esUpdatingiPod},
        {"sources unreadable",
         [](TLibraryState& s) { s.SourcesRaise = true; },
         {},
         {startError},
         0,
         esUpdatingiPod},
        {"update refused",
         [](TLibraryState& s) {
             // The request line is logged before the update raises, so both lines are expected,
             // while the raising update is expected to leave the request count at zero.
             s.Sources = {{skIPod, "Pod"}};
             s.UpdateRaises = true;
         },
         {"iPod update: Request to update Pod sent to the media library",
          "iPod update failed: update refused"},
         {},
         0,
         esUpdatingiPod},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new rig for each case, so no library state, log lines or messages carry from one case
        // into the next.
        TEngineRig rig;
        c.setUp(*rig.Library);
        // Every failure is expected to come back through the log or the host, never as an
        // exception out of UpdateiPod.
        EXPECT_NO_THROW(rig.Engine->UpdateiPod());
        EXPECT_EQ(rig.LogLines, c.log);
        EXPECT_EQ(rig.Host.Messages, c.messages);
        EXPECT_EQ(rig.Library->UpdateRequests, c.updateRequests);
        EXPECT_EQ(rig.Engine->State(), c.stateAfter);
    }
}

TEST(UpdateiPod, WithTheRealLibraryAndNoIPodSaysSo) {
    TEngineRig rig;
    // Mount points named in the settings are searched besides the system's; this one is empty.
    WriteStrSetting("Options", "iPodMountPoints", rig.Home.MakeFolder("not an ipod"));
    rig.Engine->SetMediaLibraryCreator(MediaLibraryCreator(rig.Engine->DataFolder()));
    // A really docked iPod would make the expected log line untrue, so the test is skipped rather
    // than failed.
    if (!FindMountedIPods().isEmpty()) {
        GTEST_SKIP() << "an iPod is mounted on this machine";
    }
    rig.Engine->UpdateiPod();
    EXPECT_EQ(rig.LogLines, QStringList({"iPod update: No iPod currently docked"}));
    EXPECT_TRUE(rig.Host.Messages.isEmpty());
}

TEST(LogFinishedIPodCopies, TheStepLogsWhatAFinishedCopyPrinted) {
    TEngineRig rig;
    // A stand-in for the copying child: prints one track and a warning, then fails.
    const QString script = WriteFile(rig.Home.Path() + "/fake-sync.sh",
                                     "#!/bin/sh\necho 'Added: Show - Pilot'\n"
                                     "echo 'The iPod is full' >&2\nexit 3\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // ProgramPath is static and shared by every test, so it is saved here and put back after the
    // wait, before the expectations run.
    const QString saved = TIPodSyncJobs::ProgramPath;
    TIPodSyncJobs::ProgramPath = script;
    TIPodSyncJobs::Instance().Start(rig.Home.Path() + "/pod", rig.Engine->DataFolder());

    QDeadlineTimer deadline(20000);
    // The loop stops at the first logged line or after 20 seconds, so all three expected lines
    // must be logged by a single step.
    while (rig.LogLines.isEmpty() && !deadline.hasExpired()) {
        rig.Engine->Tick();  // the engine's step picks up finished copies
        QThread::msleep(20);
    }
    TIPodSyncJobs::ProgramPath = saved;

    // Standard output and standard error each become a prefixed line, followed by a failure line
    // naming the destination given to Start.
    EXPECT_EQ(rig.LogLines,
              QStringList({"iPod update: Added: Show - Pilot", "iPod update: The iPod is full",
                           "iPod update: copying to " + rig.Home.Path() + "/pod failed"}));
}
