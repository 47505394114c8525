// Drives `clipwagon source|show|option|status` as a user on a machine without a display would.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QTime>

#include "queue/failure_record.h"
#include "recordings/source_rules.h"
#include "recordings/video_source.h"
#include "serve/web_sessions.h"
#include "settings/settings_store.h"
#include "support/test_support.h"

namespace {

// What one run of the program left behind: its exit code, and its standard output and standard
// error as text.
struct TResult {
    int status;
    QString out;
    QString err;
};

class CliTest : public testing::Test {
protected:
    // Points config, data and home all into the test's own home folder, so each run sees only the
    // settings this test made. The program can be swapped, as the feed test does to run the
    // command under script.
    TResult Run(const QStringList& arguments, const QString& program = CLIPWAGON_BINARY) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", FHome.Path() + "/config");
        env.insert("XDG_DATA_HOME", FHome.Path() + "/data");
        env.insert("HOME", FHome.Path());
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(FHome.Path());
        process.start(program, arguments);
        // Waits at most 60 seconds for the run to end.
        process.waitForFinished(60000);
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }
    // The store as the command left it.
    void Reload() { OpenSettingsStore(FHome.SettingsFile()); }

    TTestHome FHome;
};

}  // namespace

// Builds a source from the wizard's own answers and compares it field by field with the one the
// command stored.
TEST_F(CliTest, SourceAddMakesWhatTheWizardMakes) {
    const QString folder = FHome.MakeFolder("recordings");
    const TResult r =
        Run({"source", "add", "TV Shows", folder, "--recorder", "windows media center edition",
             "--codec", "h264", "--resolution", "640x480", "--commercials", "Cut"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    Reload();

    // The answers the wizard would collect for the same command. Codec h264 is index 1, 640x480 is
    // resolution choice 2 with its width and height, and this recorder brings the mask *.dvr-ms.
    TSourceAnswers answers;
    answers.Name = "TV Shows";
    answers.Path = folder;
    answers.Mask = "*.dvr-ms";
    answers.Codec = 1;
    answers.Resolution = 2;
    answers.CustomResX = 640;
    answers.CustomResY = 480;
    answers.Commercials = cmCut;
    TVideoSource wizardMade;
    FinishWizardSource(wizardMade, answers);

    TVideoSource stored;
    // The command stores 'TV Shows' under the key 'TV_Shows', while list and show below still take
    // and print the name with its space.
    stored.Name = "TV_Shows";
    stored.Load();
    EXPECT_EQ(stored.Path, wizardMade.Path);
    EXPECT_EQ(stored.Mask, "*.dvr-ms");
    EXPECT_EQ(stored.Enabled, true);
    EXPECT_EQ(stored.VideoType, wizardMade.VideoType);
    EXPECT_EQ(stored.Params, wizardMade.Params);

    const TResult list = Run({"source", "list"});
    // Each listed source is one tab-separated line: name, folder, mask, enabled.
    EXPECT_TRUE(list.out.contains("TV Shows\t" + folder + "\t*.dvr-ms\tenabled"))
        << list.out.toStdString();
    const TResult show = Run({"source", "show", "TV Shows"});
    EXPECT_TRUE(show.out.contains("Encoder command: ffmpeg -y -i %IF%")) << show.out.toStdString();
    EXPECT_TRUE(show.out.contains("Commercials: Cut them out")) << show.out.toStdString();
}

// Every command must exit with 2 and say why on standard error. Afterwards the store must hold
// none of what they tried to set.
TEST_F(CliTest, BadValuesExitWithTwoAndWriteNothing) {
    const QString folder = FHome.MakeFolder("films");
    // Covers a refused name, an unknown type, a non-TV type without a mask, values out of range or
    // unreadable, unknown options and a source that does not exist. It then covers the checks the
    // window makes: a name with a line break, an empty folder, a show name with a colon, artwork
    // that is not a picture, a relative, empty or file output path, and a domain carrying a line
    // break.
    const QList<QStringList> bad = {
        {"source", "add", "Bad_Name", folder},
        {"source", "add", "Films", folder, "--type", "Cartoon"},
        {"source", "add", "Films", folder, "--type", "Movie"},  // no mask for a non-TV source
        {"source", "add", "Films", folder, "--quality", "superb"},
        {"source", "add", "Films", folder, "--resolution", "5x5"},
        {"source", "add", "Films", folder, "--bogus", "1"},
        {"source", "add", "Films", folder, "--type", "Other", "--mask", "*", "--commercials",
         "skip"},
        {"show", "set", "News", "--quota", "1000"},
        {"show", "set", "News", "--keep-all", "maybe"},
        {"option", "set", "ScanSourcesDelay", "soon"},
        {"option", "set", "FromTimeLimit", "25:99"},
        {"option", "set", "FFMPEGThreadPriority", "Turbo"},
        {"option", "set", "MaxCommercialPercent", "0"},
        {"option", "set", "NoSuchOption", "1"},
        {"option", "set", "ServePort", "80"},
        {"option", "set", "ServeAddress", "my.host"},
        {"source", "remove", "Nothing"},
        // What the window refuses, the commands refuse too.
        {"source", "add", "TV\nShows", folder},
        {"source", "add", "Films", ""},
        {"show", "set", "Doctor: Who", "--quota", "1"},
        {"show", "set", "News", "--artwork", WriteFile(folder + "notes.jpg", "no picture")},
        {"option", "set", "iPodVideoPath", "videos/out"},
        {"option", "set", "iPodVideoPath", ""},
        {"option", "set", "iPodVideoPath", WriteFile(folder + "a file", "x")},
        {"option", "set", "FeedWWWDomain", "example.org\nHost: evil"},
        {"show", "feed", "Nothing"},
    };
    // The runs share one store, so any command that wrote before refusing would show up in the
    // checks after the loop.
    for (const QStringList& arguments : bad) {
        const TResult r = Run(arguments);
        EXPECT_EQ(r.status, 2) << arguments.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty()) << arguments.join(' ').toStdString();
    }
    Reload();
    // FromTimeLimit reads as empty, and the output path and feed domain keys do not exist at all.
    EXPECT_TRUE(ReadSectionKeys("VideoSources").isEmpty());
    EXPECT_TRUE(ReadSectionKeys("Shows").isEmpty());
    EXPECT_EQ(ReadStrSetting("Options", "FromTimeLimit"), "");
    EXPECT_FALSE(SettingExists("Options", "iPodVideoPath"));
    EXPECT_FALSE(SettingExists("PodcastOptions", "FeedWWWDomain"));
}

// A relative source folder is taken against the working directory, which Run sets to the home
// folder. A leading ~ in the output path becomes the home folder, with a trailing slash added, and
// that folder is created.
TEST_F(CliTest, FoldersAreTakenAsFullPaths) {
    const QString home = QDir(FHome.Path()).canonicalPath();
    FHome.MakeFolder("recordings");
    ASSERT_EQ(Run({"source", "add", "TV", "recordings"}).status, 0);
    const TResult set = Run({"option", "set", "iPodVideoPath", "~/new videos"});
    ASSERT_EQ(set.status, 0) << set.err.toStdString();
    Reload();
    TVideoSource stored;
    stored.Name = "TV";
    stored.Load();
    // Both sides are made canonical so that a home folder reached through a symbolic link still
    // compares equal.
    EXPECT_EQ(QDir(stored.Path).canonicalPath(), home + "/recordings");
    EXPECT_EQ(ReadStrSetting("Options", "iPodVideoPath"), FHome.Path() + "/new videos/");
    EXPECT_TRUE(QFileInfo(FHome.Path() + "/new videos").isDir());
}

// The list shows what a start would work with, and which of it is the default.
TEST_F(CliTest, OptionListShowsWhatIsInForceAndMarksDefaults) {
    // Writes the store directly, before any command runs, with values a start would not all
    // accept.
    OpenSettingsStore(FHome.SettingsFile());
    WriteIntSetting("Options", "ScanSourcesDelay", 0);
    WriteStrSetting("Options", "iPodVideoPath", "");
    WriteIntSetting("Options", "FFMPEGThreadPriority", 1);
    WriteStrSetting("Options", "FromTimeLimit", "22:00:00");  // the end of the window is missing
    WriteStrSetting("PodcastOptions", "FeedWWWRootDir", "/casts/");
    ASSERT_TRUE(SyncSettings());

    const TResult list = Run({"option", "list"});
    ASSERT_EQ(list.status, 0);
    const QStringList lines = list.out.split('\n');
    // Worked cases: ScanSourcesDelay stored as 0 lists as 10 (default), and an empty output path
    // lists the default folder under home. Priority 1 lists as Normal. A window start with no end
    // lists 00:00:00 (default). The root dir '/casts/' lists without its slashes, as 'casts'.
    for (const QString& line : QStringList{
             "ScanSourcesDelay = 10  (default)",
             "iPodVideoPath = " + FHome.Path() + "/iPodVideos/  (default)",
             "FFMPEGThreadPriority = Normal",
             "FromTimeLimit = 00:00:00  (default)",
             "LoggingEnabled = no  (default)",
             "FeedWWWRootDir = casts",
             "FeedWWWDomain =   (default)",
         }) {
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n" << list.out.toStdString();
    }
}

TEST_F(CliTest, ShowsAndOptionsAreSetAndListed) {
    // Values are given as a user types them and are stored normalised. '10:00 PM' becomes
    // 22:00:00, 'normal' priority becomes 1, '/podcasts/' loses its slashes and '60%' becomes 60.
    EXPECT_EQ(Run({"show", "set", "Garden & Home", "--quota", "3", "--podcast", "yes"}).status, 0);
    // A show's line: name, quota, keep all and podcast, separated by tabs.
    EXPECT_EQ(Run({"show", "list"}).out, "Garden & Home\tquota 3\tkeep all no\tpodcast yes\n");
    EXPECT_EQ(Run({"option", "set", "FromTimeLimit", "10:00 PM"}).status, 0);
    EXPECT_EQ(Run({"option", "set", "FFMPEGThreadPriority", "normal"}).status, 0);
    EXPECT_EQ(Run({"option", "set", "FeedWWWRootDir", "/podcasts/"}).status, 0);
    // Before it is set, MaxCommercialPercent lists at 50.
    EXPECT_TRUE(Run({"option", "list"}).out.contains("MaxCommercialPercent = 50"));
    EXPECT_EQ(Run({"option", "set", "MaxCommercialPercent", "60%"}).status, 0);
    Reload();
    EXPECT_EQ(ReadIntSetting("Shows/Garden & Home", "Quota"), 3);
    EXPECT_TRUE(ReadBoolSetting("Shows/Garden & Home", "Podcasting"));
    EXPECT_EQ(ReadStrSetting("Options", "FromTimeLimit"), "22:00:00");
    EXPECT_EQ(ReadIntSetting("Options", "FFMPEGThreadPriority"), 1);
    EXPECT_EQ(ReadStrSetting("PodcastOptions", "FeedWWWRootDir"), "podcasts");
    EXPECT_EQ(ReadIntSetting("Options", "MaxCommercialPercent"), 60);

    const TResult list = Run({"option", "list"});
    EXPECT_TRUE(list.out.contains("FFMPEGThreadPriority = Normal")) << list.out.toStdString();
    EXPECT_TRUE(list.out.contains("FromTimeLimit = 22:00:00"));
}

TEST_F(CliTest, ShowFeedPrintsTheAddressAndOnATerminalItsCode) {
    ASSERT_EQ(Run({"show", "set", "Garden Hour", "--podcast", "yes"}).status, 0);
    // Neither a web server nor Clipwagon's own: the feed can point nowhere.
    const TResult nowhere = Run({"show", "feed", "Garden Hour"});
    // Without the server enabled the feed has no address. The command exits with 1 and names the
    // ServeEnabled option.
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_TRUE(nowhere.err.contains("ServeEnabled")) << nowhere.err.toStdString();

    ASSERT_EQ(Run({"option", "set", "ServeEnabled", "yes"}).status, 0);
    ASSERT_EQ(Run({"option", "set", "ServePort", "9000"}).status, 0);
    const QString address = "http://127.0.0.1:9000/Garden%20Hour.xml";
    EXPECT_EQ(Run({"show", "feed", "Garden Hour"}).out, address + "\n");  // no terminal, no code

    // script(1) gives the command a terminal of its own.
    const TResult terminal = Run({"-qec", QString(CLIPWAGON_BINARY) + " show feed 'Garden Hour'",
                                  "/dev/null"},
                                 "script");
    // Under a terminal the output starts with the address and then carries the code.
    // ReadQrCodeText reads that code back to the same address.
    EXPECT_TRUE(terminal.out.startsWith(address)) << terminal.out.toStdString();
    EXPECT_EQ(ReadQrCodeText(terminal.out), address) << terminal.out.toStdString();
}

TEST_F(CliTest, SourceRemoveDeletesTheSource) {
    const QString folder = FHome.MakeFolder("clips");
    ASSERT_EQ(Run({"source", "add", "Clips", folder, "--type", "Other", "--mask", "*.avi"}).status,
              0);
    EXPECT_EQ(Run({"source", "remove", "Clips"}).status, 0);
    Reload();
    // Removing the only source leaves the VideoSources section with no keys.
    EXPECT_TRUE(ReadSectionKeys("VideoSources").isEmpty());
}

TEST_F(CliTest, StatusShowsTheQueueOfAStoppedProgram) {
    const QString folder = FHome.MakeFolder("tv");
    WriteFile(folder + "News-Monday.mpg", QByteArray(2048, 'x'));
    ASSERT_EQ(Run({"source", "add", "TV", folder}).status, 0);
    ASSERT_EQ(Run({"option", "set", "RecordingQuietSeconds", "0"}).status, 0);
    const TResult r = Run({"status"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.contains("not running")) << r.out.toStdString();
    // The file News-Monday.mpg is shown as 'News - Monday' in the queue of a program that is not
    // running.
    EXPECT_TRUE(r.out.contains("News - Monday")) << r.out.toStdString();
}

TEST_F(CliTest, ChangesAreRefusedWhileClipwagonRuns) {
    // A recording given up on, in a source of a Clipwagon that may not transcode now (its time
    // window is hours away), so that a retried recording stays in its queue.
    const QString folder = FHome.MakeFolder("tv");
    const QString recording = WriteFile(folder + "News-Monday.mpg", "recording");
    ASSERT_EQ(Run({"source", "add", "TV", folder}).status, 0);
    ASSERT_EQ(Run({"option", "set", "RecordingQuietSeconds", "0"}).status, 0);
    // The window starts two hours from now and lasts one minute. QTime::addSecs wraps past
    // midnight, and the HH:mm:ss strings carry the wrapped time.
    const QTime later = QTime::currentTime().addSecs(2 * 3600);
    ASSERT_EQ(Run({"option", "set", "LimitTranscodeTime", "yes"}).status, 0);
    ASSERT_EQ(Run({"option", "set", "FromTimeLimit", later.toString("HH:mm:ss")}).status, 0);
    ASSERT_EQ(Run({"option", "set", "ToTimeLimit", later.addSecs(60).toString("HH:mm:ss")}).status,
              0);
    Reload();
    TVideoSource source;
    source.Name = "TV";
    source.Load();
    TFailureRecord record;
    record.UseFile(FHome.Path() + "/data/Clipwagon/failed.json");
    // MaxAttempts failures, recorded with the source's own encoder command, put the recording
    // among those given up on instead of in the queue.
    for (int i = 0; i < TFailureRecord::MaxAttempts; ++i) {
        record.RecordFailure(recording, source.Params.EncodeCmd, QDateTime::currentDateTimeUtc(),
                             "the encoder ended with exit code 1", {});
    }

    // A running Clipwagon holds the lock file beside the settings.
    QProcess running;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", FHome.Path() + "/config");
    env.insert("XDG_DATA_HOME", FHome.Path() + "/data");
    env.insert("HOME", FHome.Path());
    running.setProcessEnvironment(env);
    // Runs with the same environment as Run, so it shares the settings, the lock and the failed
    // list with the commands below.
    running.start(CLIPWAGON_BINARY, {"--headless"});
    ASSERT_TRUE(running.waitForStarted());
    // It holds the lock from before it says it runs.
    QByteArray said;
    // Output can arrive in pieces, so it is gathered until the phrase appears or a 30-second wait
    // brings nothing.
    while (!said.contains("running without a window") && running.waitForReadyRead(30000)) {
        said += running.readAllStandardOutput();
    }
    ASSERT_TRUE(said.contains("running without a window")) << said.toStdString();

    const TResult r = Run({"option", "set", "LoggingEnabled", "yes"});
    // A write is refused with exit 1 while the lock is held, and the next line shows that a read
    // still runs.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("already running")) << r.err.toStdString();
    EXPECT_EQ(Run({"option", "list"}).status, 0);  // reading is fine
    // The failed list is shared with the running program, which queues a retried recording at
    // once.
    auto statusSays = [&](const QString& text) {
        QElapsedTimer waited;
        waited.start();
        while (!Run({"status"}).out.contains(text) && waited.elapsed() < 30000) {
            QThread::msleep(100);
        }
        return Run({"status"}).out.contains(text);
    };
    // Before the retry the given-up recording is not queued. After 'failed retry --all' the
    // running program queues it, and it stays queued because its time window is hours away.
    EXPECT_TRUE(statusSays("Queue: 0 video(s)\n")) << Run({"status"}).out.toStdString();
    EXPECT_EQ(Run({"failed", "retry", "--all"}).status, 0);
    EXPECT_TRUE(statusSays("Queue: 1 video(s)\n  News - Monday\n"))
        << Run({"status"}).out.toStdString();

    running.terminate();
    running.waitForFinished(30000);
}

// A change that makes management delete from disk lists what would go and is made only with
// --yes; files Clipwagon did not make are never on the list.
TEST_F(CliTest, ManagementThatWouldDeleteNeedsYes) {
    // Writes the store directly, so the output path and a quota of 1 for News are in place before
    // any command runs.
    const QString output = FHome.MakeFolder("videos");
    WriteStrSetting("Options", "iPodVideoPath", output);
    WriteIntSetting("Shows/News", "Quota", 1);
    ASSERT_TRUE(SyncSettings());
    // Both episodes are recorded as made by the program, 20 ms apart so Monday is the older. The
    // third file is not recorded, so it counts as the user's own.
    for (const char* name : {"News-Monday{TV}.mp4", "News-Tuesday{TV}.mp4"}) {
        WriteFile(output + name, "episode");
        RecordPublishedOutput(output + name);
        QThread::msleep(20);
    }
    WriteFile(output + "News-Wedding{TV}.mp4", "the user's own");

    struct Step {
        QStringList arguments;
        int status;
        QStringList listed;
        bool management;
        int quota;
    };
    // Each step gives a command, its exit code, the lines it must list, and the management flag
    // and quota stored after it. Management on with quota 1 would delete Monday, so without --yes
    // it exits 1. Quota 0 would delete both episodes. Raising the quota to 3 deletes nothing and
    // needs no --yes.
    const Step steps[] = {
        {{"option", "set", "iPVManagementEnabled", "yes"},
         1,
         {"News: 1 episode", "  News-Monday{TV}.mp4"},
         false,
         1},
        {{"option", "set", "iPVManagementEnabled", "yes", "--yes"}, 0, {}, true, 1},
        {{"show", "set", "News", "--quota", "0"},
         1,
         {"News: 2 episodes", "  News-Monday{TV}.mp4", "  News-Tuesday{TV}.mp4"},
         true,
         1},
        {{"show", "set", "News", "--quota", "3"}, 0, {}, true, 3},  // keeps more: no question
        {{"show", "set", "News", "--quota", "0", "--yes"}, 0, {}, true, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.arguments.join(' ').toStdString());
        const TResult r = Run(step.arguments);
        EXPECT_EQ(r.status, step.status) << r.err.toStdString();
        for (const QString& line : step.listed) {
            EXPECT_TRUE(r.out.split('\n').contains(line)) << r.out.toStdString();
        }
        // The user's own file never appears, not even on the list of what would go.
        EXPECT_FALSE(r.out.contains("Wedding"));
        if (step.status != 0) {
            // A refused step tells the user on standard error that --yes would let it through.
            EXPECT_TRUE(r.err.contains("--yes")) << r.err.toStdString();
        }
        Reload();
        EXPECT_EQ(ReadBoolSetting("Options", "iPVManagementEnabled"), step.management);
        EXPECT_EQ(ReadIntSetting("Shows/News", "Quota"), step.quota);
        EXPECT_TRUE(QFile::exists(output + "News-Monday{TV}.mp4"));  // nothing deleted yet
    }
}

// Looking never writes: not the settings file (not even to set a damaged one aside), not feeds.
TEST_F(CliTest, CommandsThatOnlyShowWriteNothing) {
    // Sets up a source, a podcast show, an output folder and a feed domain, so the looking
    // commands have something to show and feeds could be written.
    const QString recordings = FHome.MakeFolder("tv");
    const QString output = FHome.MakeFolder("videos");
    WriteFile(recordings + "News-Tuesday.mpg", "x");
    WriteFile(output + "News-Monday{TV}.mp4", "x");
    ASSERT_EQ(Run({"source", "add", "TV", recordings}).status, 0);
    ASSERT_EQ(Run({"show", "set", "News", "--podcast", "yes"}).status, 0);
    ASSERT_EQ(Run({"option", "set", "iPodVideoPath", output}).status, 0);
    ASSERT_EQ(Run({"option", "set", "FeedWWWDomain", "example.org"}).status, 0);
    const QList<QStringList> looks = {
        {"option", "list"}, {"source", "list"}, {"source", "show", "TV"}, {"status"}};

    const auto before = IdentityOf(FHome.SettingsFile());
    for (const QStringList& arguments : looks) {
        EXPECT_EQ(Run(arguments).status, 0) << arguments.join(' ').toStdString();
    }
    EXPECT_EQ(IdentityOf(FHome.SettingsFile()), before);
    // The output folder still holds only the episode put there, so no feed or other file was
    // written into it.
    EXPECT_EQ(QDir(output).entryList(QDir::Files), QStringList{"News-Monday{TV}.mp4"});

    // A file that begins with a byte order mark is read; a damaged one is left where it is.
    WriteFile(FHome.SettingsFile(), "\xEF\xBB\xBF[Options]\nScanSourcesDelay=7\n");
    const TResult marked = Run({"option", "list"});
    // The value 7 is read from the marked file, and nothing is printed on standard error.
    EXPECT_TRUE(marked.out.contains("ScanSourcesDelay = 7")) << marked.out.toStdString();
    EXPECT_TRUE(marked.err.isEmpty()) << marked.err.toStdString();
    // These ten bytes are not a readable settings file. Each looking command must report it
    // damaged and leave it untouched.
    WriteFile(FHome.SettingsFile(), QByteArray("\x01garbage\0", 10));
    const auto damaged = IdentityOf(FHome.SettingsFile());
    for (const QStringList& arguments : looks) {
        const TResult r = Run(arguments);
        EXPECT_TRUE(r.err.contains("damaged")) << arguments.join(' ').toStdString();
    }
    EXPECT_EQ(IdentityOf(FHome.SettingsFile()), damaged);
    // Only the settings file itself is in the config folder, so no renamed or spare copy was made.
    EXPECT_EQ(QDir(FHome.Path() + "/config/Clipwagon").entryList(QDir::Files),
              QStringList{"Clipwagon.ini"});
}

// Each recorder sets the mask and subfolders as it writes its recordings; both can be overridden.
TEST_F(CliTest, SourceAddTakesTheNewRecorders) {
    // Worked cases: a recorder named alone brings its own mask and subfolder choice, and the
    // second source overrides both with --subfolders no and --mask *.ts. With no recorder the
    // source gets *.mpg, no subfolders and an empty recorder. An unknown recorder, or a subfolders
    // value other than yes or no, exits with 2.
    const QString folder = FHome.MakeFolder("recordings");
    ASSERT_EQ(Run({"source", "add", "Plex", folder, "--recorder", "plex dvr"}).status, 0);
    ASSERT_EQ(Run({"source", "add", "Myth", folder, "--recorder", "MythTV", "--subfolders", "no",
                   "--mask", "*.ts"})
                  .status,
              0);
    ASSERT_EQ(Run({"source", "add", "Sage", folder}).status, 0);
    EXPECT_EQ(Run({"source", "add", "Kodi", folder, "--recorder", "Kodi"}).status, 2);
    EXPECT_EQ(Run({"source", "add", "Bad", folder, "--subfolders", "maybe"}).status, 2);
    Reload();
    const struct {
        const char* name;
        const char* mask;
        bool subfolders;
        const char* recorder;
    } expected[] = {{"Plex", "*.ts;*.mkv", true, "Plex DVR"},
                    {"Myth", "*.ts", false, "MythTV"},
                    {"Sage", "*.mpg", false, ""}};
    for (const auto& e : expected) {
        TVideoSource stored;
        stored.Name = e.name;
        stored.Load();
        EXPECT_EQ(stored.Mask, e.mask) << e.name;
        EXPECT_EQ(stored.IncludeSubfolders, e.subfolders) << e.name;
        // The recorder is stored in the spelling of the recorder list, not as typed: 'plex dvr' is
        // stored as 'Plex DVR'.
        EXPECT_EQ(stored.Recorder, e.recorder) << e.name;
    }
    const TResult show = Run({"source", "show", "Plex"});
    EXPECT_TRUE(show.out.contains("Include subfolders: yes")) << show.out.toStdString();
    EXPECT_TRUE(show.out.contains("Recorder: Plex DVR")) << show.out.toStdString();
}

// Today's players: their codec words, 1080p unless told otherwise, and the picture copied by
// default for them and never by default for the iPod's choices; captions kept unless told not to.
TEST_F(CliTest, SourceAddTakesTodaysPlayersCopyAndCaptions) {
    const QString folder = FHome.MakeFolder("recordings");
    // Worked cases: phone defaults to 1080p with copy and captions on. Tv takes 720p, and --copy
    // no turns copying off. H264 keeps the 320x240 default with copy off, and --captions no drops
    // captions. Mpeg4 copies only because --copy yes is given.
    const struct {
        QStringList options;
        const char* codec;
        const char* resolution;
        const char* copy;
        const char* captions;
    } cases[] = {
        {{"--codec", "phone"}, "phone", "1920x1080 (1080p)", "yes", "yes"},
        {{"--codec", "tv", "--resolution", "720p", "--copy", "no"}, "tv", "1280x720 (720p)", "no",
         "yes"},
        {{"--codec", "h264", "--captions", "no"}, "h264", "320x240 (5G/6G/Nano)", "no", "no"},
        {{"--codec", "mpeg4", "--copy", "yes"}, "mpeg4", "320x240 (5G/6G/Nano)", "yes", "yes"},
    };
    // Each case gets its own name, 'Source 1' to 'Source 4', so no add collides with an earlier
    // source.
    int n = 0;
    for (const auto& c : cases) {
        const QString name = QString("Source %1").arg(++n);
        const TResult r = Run(QStringList{"source", "add", name, folder} + c.options);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const QString show = Run({"source", "show", name}).out;
        EXPECT_TRUE(show.contains(QString("Codec: ") + c.codec + "\n")) << show.toStdString();
        EXPECT_TRUE(show.contains(QString("Resolution: ") + c.resolution + "\n"))
            << show.toStdString();
        EXPECT_TRUE(show.contains(QString("Copy the picture when the player can show it: ") +
                                  c.copy + "\n"))
            << show.toStdString();
        EXPECT_TRUE(show.contains(QString("Keep captions: ") + c.captions + "\n"))
            << show.toStdString();
    }
    // An unknown codec, or a copy or captions value other than yes or no, exits with 2.
    EXPECT_EQ(Run({"source", "add", "Bad", folder, "--codec", "vp9"}).status, 2);
    EXPECT_EQ(Run({"source", "add", "Bad", folder, "--copy", "maybe"}).status, 2);
    EXPECT_EQ(Run({"source", "add", "Bad", folder, "--captions", "maybe"}).status, 2);
}

// Without a display the window cannot open; the program says how to run without one.
TEST_F(CliTest, WithoutADisplayTheProgramSaysHowToRunHeadless) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removes every variable that could point the program at a display or a platform plugin, so
    // the start fails as it would on a server.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        env.remove(name);
    }
    env.insert("XDG_CONFIG_HOME", FHome.Path() + "/config");
    env.insert("HOME", FHome.Path());
    process.setProcessEnvironment(env);
    process.start(CLIPWAGON_BINARY, QStringList());
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 2);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(err.contains("no display was found")) << err.toStdString();
    EXPECT_TRUE(err.contains("clipwagon --headless"));
    EXPECT_TRUE(err.contains("A server without a display"));
    EXPECT_FALSE(err.contains("Reinstalling"));
}

TEST_F(CliTest, FailedListsGivenUpRecordingsAndRetryClearsThem) {
    // Two recordings, each failed MaxAttempts times with the same reason and a detail line naming
    // the file.
    const QString recording = WriteFile(FHome.Path() + "/tv/Show-Ep.mpg", "recording");
    const QString other = WriteFile(FHome.Path() + "/tv/Show-Other.mpg", "recording");
    TFailureRecord record;
    record.UseFile(FHome.Path() + "/data/Clipwagon/failed.json");
    for (int i = 0; i < TFailureRecord::MaxAttempts; ++i) {
        for (const QString& path : {recording, other}) {
            record.RecordFailure(path, "ffmpeg -i %IF% %OF%", QDateTime::currentDateTimeUtc(),
                                 "the encoder ended with exit code 1",
                                 {path + ": Invalid data found when processing input"});
        }
    }

    TResult r = Run({"failed"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n');
    // The listing shows the path, the reason indented by two spaces and each detail line by four.
    ASSERT_TRUE(lines.contains(recording)) << r.out.toStdString();
    EXPECT_TRUE(lines.contains("  the encoder ended with exit code 1"));
    EXPECT_TRUE(lines.contains("    " + recording + ": Invalid data found when processing input"));
    EXPECT_TRUE(r.out.contains("given up after 3 failed attempts, the last on "));

    // One known path and one unknown: the known one is retried, the unknown one is reported on
    // standard error, and the exit code is 1.
    r = Run({"failed", "retry", recording, FHome.Path() + "/tv/Unknown.mpg"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.contains("Will be tried again: " + recording)) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains("no failure is remembered for " + FHome.Path() + "/tv/Unknown.mpg"))
        << r.err.toStdString();
    r = Run({"failed"});
    EXPECT_FALSE(r.out.split('\n').contains(recording));
    EXPECT_TRUE(r.out.split('\n').contains(other));

    // A recording that is gone is dropped from the list.
    QFile::remove(other);
    EXPECT_TRUE(Run({"failed"}).out.contains("No recording is given up on."));

    // 'failed retry' with neither a path nor --all is a usage error.
    EXPECT_EQ(Run({"failed", "retry"}).status, 2);
    EXPECT_EQ(Run({"failed", "retry", "--all"}).status, 0);
}

// The paired browsers as the command line sees them: the same file the running program checks.
TEST_F(CliTest, ServeListsAndForgetsPairedBrowsers) {
    const TResult pair = Run({"serve", "pair"});
    EXPECT_EQ(pair.status, 0);
    // Pairing works even with the server off. It prints the pairing address with its code, and the
    // existing check expects a warning naming 'ServeEnabled yes'.
    EXPECT_TRUE(pair.out.contains("http://127.0.0.1:8418/pair?code=")) << pair.out.toStdString();
    EXPECT_TRUE(pair.err.contains("ServeEnabled yes"));  // the server is off
    EXPECT_EQ(Run({"serve", "devices"}).out, "No browser is paired.\n");

    // The test stands in for the running server over the same data folder. The code printed by the
    // command pairs one browser by its agent string, and a second pairing uses a fresh code.
    TWebSessions server(FHome.Path() + "/data/Clipwagon");
    TNewSession first;
    TNewSession second;
    const QByteArray code = pair.out.section("code=", 1).trimmed().toLatin1();
    ASSERT_TRUE(server.Pair(code, "Mozilla/5.0 (iPhone) Safari/604.1", &first));
    QString error;
    ASSERT_TRUE(server.Pair(server.NewPairingCode(60, &error), "curl", &second));
    const QString devices = Run({"serve", "devices"}).out;
    EXPECT_TRUE(devices.startsWith(first.Id + "  Safari on iOS, paired ")) << devices.toStdString();
    EXPECT_TRUE(devices.contains(second.Id + "  A client, paired "));

    // Forgetting one device ends only its session. Forgetting it again exits 1, forget with no id
    // is a usage error, and --all ends the rest.
    EXPECT_EQ(Run({"serve", "forget", first.Id}).status, 0);
    QString id;
    EXPECT_FALSE(server.Check(first.Cookie, &id));
    EXPECT_TRUE(server.Check(second.Cookie, &id));
    EXPECT_EQ(Run({"serve", "forget", first.Id}).status, 1);  // gone already
    EXPECT_EQ(Run({"serve", "forget"}).status, 2);
    EXPECT_EQ(Run({"serve", "forget", "--all"}).status, 0);
    EXPECT_FALSE(server.Check(second.Cookie, &id));
}
