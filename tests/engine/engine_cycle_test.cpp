#include <QFileInfo>

#include <functional>

#include "engine_fixture.h"
#include "settings/settings_store.h"

using namespace engine_test;

namespace {

class EngineCycle : public TEngineTest {
  protected:
    // A one-byte recording; a short pause first gives each file its own creation time, so the
    // order of creation is the order of age.
    QString Record(const TVideoSource* source, const QString& name) {
        QThread::msleep(15);
        return WriteFile(source->Path + name, "x");
    }
    // An output Clipwagon published.
    QString Finished(const QString& name) {
        QThread::msleep(15);
        const QString path = WriteFile(Output + name, "x");
        RecordPublished(path);
        return path;
    }
    // The show list as the window shows it: name, quota text, recordings available.
    QStringList ShowRows() const {
        QStringList rows;
        for (const auto& show : Engine->Shows()) {
            rows << show->Name + "|" + QuotaText(*show) + "|" + QString::number(show->Available);
        }
        return rows;
    }
    QStringList Queue() const {
        QStringList names;
        for (const auto& video : Engine->Queue()->Videos) {
            names << video->GetDisplayName();
        }
        return names;
    }
    void SetShow(const QString& name, int quota, bool keepAll, bool podcasting = false) {
        WriteIntSetting("Shows/" + name, "Quota", quota);
        WriteBoolSetting("Shows/" + name, "KeepAll", keepAll);
        WriteBoolSetting("Shows/" + name, "Podcasting", podcasting);
    }
};

}  // namespace

TEST(EngineWindow, JobsStartOnlyInsideTheWindow) {
    struct Case {
        int fromH, fromM, toH, toM, atH, atM;
        bool starts;
    };
    const Case cases[] = {
        {1, 0, 5, 0, 3, 0, true},     {1, 0, 5, 0, 1, 0, false},   // from is excluded
        {1, 0, 5, 0, 5, 0, false},    {1, 0, 5, 0, 12, 0, false},  // so is to
        {22, 0, 6, 0, 23, 0, true},   {22, 0, 6, 0, 3, 0, true},   // past midnight
        {22, 0, 6, 0, 0, 0, true},    {22, 0, 6, 0, 12, 0, false},
        {22, 0, 6, 0, 22, 0, false},  {22, 0, 6, 0, 6, 0, false},
        {0, 0, 0, 0, 12, 0, false},   {0, 0, 0, 0, 0, 0, false},  // both 0: never
        {8, 30, 8, 30, 8, 31, false},                             // equal: never
    };
    TTestHome home;
    TEngine engine;
    for (const Case& c : cases) {
        engine.EditOptions().FromTime = (c.fromH * 60 + c.fromM) / 1440.0;
        engine.EditOptions().ToTime = (c.toH * 60 + c.toM) / 1440.0;
        // A date far from 1899 carries its time of day with a small error.
        const TDateTime at = ToDateTime(QDateTime(QDate(2031, 3, 9), QTime(c.atH, c.atM)));
        EXPECT_EQ(engine.InTranscodeWindow(at), c.starts)
            << c.fromH << ":" << c.fromM << "-" << c.toH << ":" << c.toM << " at " << c.atH << ":"
            << c.atM;
    }
}

TEST_F(EngineCycle, TheWindowHoldsBackTheJob) {
    TVideoSource* source = AddSource("Recordings", WriteScript("enc", "exec sleep 30\n") + " %OF%");
    Record(source, "Show-Episode.mpg");
    Engine->EditOptions().LimitTranscodeTime = true;
    Engine->EditOptions().FromTime = 22 / 24.0;
    Engine->EditOptions().ToTime = 6 / 24.0;
    Engine->SetTranscodingEnabled(true);
    Engine->Rescan();

    Clock.SetTimeOfDay(12, 0);
    Engine->Tick();
    EXPECT_EQ(Engine->State(), esIdle);
    Clock.SetTimeOfDay(23, 0);
    Engine->Tick();
    EXPECT_EQ(Engine->State(), esTranscoding);
    Engine->AbortJob();
}

TEST_F(EngineCycle, QueueKeepsOneCopyOfEachNewEpisodeNewestFirst) {
    TVideoSource* a = AddSource("A", "ffmpeg -i %IF% %OF%");
    TVideoSource* b = AddSource("B", "ffmpeg -i %IF% %OF%");
    TVideoSource* off = AddSource("Off", "ffmpeg -i %IF% %OF%");
    off->Enabled = false;
    Record(a, "Show-Ep1.mpg");
    Record(b, "Show-Ep1.mpg");  // the same episode in a second source
    Record(a, "Show-Ep2.mpg");
    Record(off, "Show-Ep3.mpg");
    Finished("Show-Ep2{TV}.mp4");  // transcoded before
    Record(b, "Other-Ep9.mpg");

    Engine->Rescan();
    EXPECT_EQ(Queue(), QStringList({"Other - Ep9", "Show - Ep1"}));
    EXPECT_EQ(ShowRows(), QStringList({"Show|1/0|3", "Other|0/0|1"}));
    EXPECT_EQ(Host.Busy, 0);
    // The copies belong to the queue; the sources keep their own.
    EXPECT_EQ(Engine->Queue()->GetVideo(0)->Kind, vkQueue);
    EXPECT_EQ(b->Count(), 2);
}

TEST_F(EngineCycle, ShowManagementDecidesWhatIsQueued) {
    SetShow("Show", 2, false);
    SetShow("Unwanted", 0, false);
    SetShow("Kept", 0, true);
    TVideoSource* source = AddSource("TV", "ffmpeg -i %IF% %OF%");
    Record(source, "Show-Older.mpg");
    Finished("Show-Lib1{TV}.mp4");
    Finished("Show-Lib2{TV}.mp4");
    Record(source, "Show-Newer.mpg");
    Record(source, "Unwanted-Ep.mpg");
    Record(source, "Kept-Ep.mpg");

    Engine->EditOptions().ManageEpisodes = true;
    Engine->Rescan();
    EXPECT_EQ(Queue(), QStringList({"Kept - Ep", "Show - Newer"}));
    EXPECT_EQ(ShowRows(), QStringList({"Show|2/2|2", "Kept|0/All|1", "Unwanted|0/0|1"}));
    EXPECT_EQ(Engine->OldestLibraryVideo("Show")->EpisodeName, "Lib1");
    EXPECT_EQ(Engine->OldestLibraryVideo("Kept"), nullptr);

    Engine->EditOptions().ManageEpisodes = false;
    Engine->Rescan();
    EXPECT_EQ(Queue().size(), 4);
}

TEST_F(EngineCycle, AFeedThatCannotBeWrittenIsLoggedAndTheOthersAreWritten) {
    SetShow("Bad", 1, false, true);
    SetShow("Good", 1, false, true);
    QDir().mkpath(Output + "Bad.xml/blocked");  // a folder where the feed file should go
    Engine->EditOptions().FeedDomain = "example.org";
    Finished("Bad-Ep{TV}.mp4");
    Finished("Good-Ep{TV}.mp4");
    Engine->Rescan();
    EXPECT_EQ(Log.size(), 1);
    EXPECT_TRUE(Log.value(0).contains("Bad")) << Log.value(0).toStdString();
    EXPECT_TRUE(QFileInfo(Output + "Good.xml").isFile());
}

// A feed whose links would point nowhere is not written; the log says what is missing once, and
// again only after an address was set and taken away.
TEST_F(EngineCycle, FeedsWithoutAnAddressAreNotWrittenAndTheLogSaysSoOnce) {
    SetShow("Show", 1, false, true);
    Finished("Show-Ep{TV}.mp4");
    const QString missing = TFeedWriter::MissingAddressText();
    Engine->Rescan();
    Engine->Rescan();
    EXPECT_EQ(Log, QStringList({missing}));
    EXPECT_FALSE(QFileInfo::exists(Output + "Show.xml"));

    Engine->EditOptions().FeedDomain = "example.org";
    Engine->Rescan();
    EXPECT_TRUE(QFileInfo(Output + "Show.xml").isFile());
    Engine->EditOptions().FeedDomain.clear();
    Engine->Rescan();
    Engine->Rescan();
    EXPECT_EQ(Log, QStringList({missing, missing}));
    QFile feed(Output + "Show.xml");
    ASSERT_TRUE(feed.open(QIODevice::ReadOnly));
    EXPECT_FALSE(feed.readAll().contains("http:///"));
}

TEST_F(EngineCycle, AQueueEmptiedBeforeTheStartStartsNothing) {
    TVideoSource* source = AddSource("TV", "ffmpeg -i %IF% %OF%");
    const QString file = Record(source, "Show-Ep.mpg");
    Engine->Rescan();
    ASSERT_EQ(Engine->Queue()->Count(), 1);
    QFile::remove(file);
    Engine->SetTranscodingEnabled(true);
    Engine->Tick();
    EXPECT_EQ(Engine->State(), esIdle);
    EXPECT_EQ(Engine->RecentActivity().Count(), 0);
    EXPECT_FALSE(Engine->StepRunning());
}

TEST_F(EngineCycle, PeriodicRescanFollowsTheDelay) {
    TVideoSource* source = AddSource("TV", "ffmpeg -i %IF% %OF%");
    Engine->EditOptions().ScanIntervalMinutes = 1;
    Record(source, "Show-Ep.mpg");
    Clock.Advance(60000);
    Engine->Tick();
    EXPECT_EQ(Engine->Queue()->Count(), 0);  // exactly one minute is not more than one minute
    Clock.Advance(1);
    Engine->Tick();
    EXPECT_EQ(Engine->Queue()->Count(), 1);
}

TEST_F(EngineCycle, StatusValuesRoundHalvesToEvenAndNeverGoBelowNothingLeft) {
    struct Case {
        double s, a;
        int p;
        double r;
        int queuePercent, videoLeft, queueLeft;
    };
    const Case cases[] = {
        {100, 0, 50, 10, 50, 5, 5},
        {1, 1, 1, 1, 0, 1, 2},      // 0.5 -> 0; 0.99 -> 1; + 1
        {1, 1, 3, 1, 2, 1, 2},      // 1.5 -> 2
        {5, 2.5, 50, 1, 33, 2, 4},  // 2.5 -> 2 twice
        {7, 0, 50, 1, 50, 4, 4},    // 3.5 -> 4
        {7, 3, 0, 0, 0, 0, 0},      // no rate yet: the times are 0
        {0, 0, 0, 1, 0, 0, 0},      // nothing to do: 0/0
        // The encoder may run past the duration it announced: never less than no time left.
        {100, 0, 120, 10, 100, 0, 0},
        {100, 50, 150, 10, 100, 0, 5},
    };
    for (const Case& c : cases) {
        Engine->Queue()->ClearVideos();
        if (c.a > 0) {
            Engine->Queue()->AddVideo(
                new TVideo("/q.mpg", "S", "E", "", 0, vkQueue, c.a, 0, 0, TEncodingParams{}));
        }
        TVideo current("/c.mpg", "S", "C", "", 0, vkQueue, c.s, 0, 0, TEncodingParams{});
        TTranscodeJob& job = Engine->Jobs().Add(std::make_unique<TTranscodeJob>(current));
        job.SetStage(TJobStage::Transcoding);
        job.Figures.Progress = c.p;
        job.Figures.TranscodeRate = c.r;
        Engine->SetState(esTranscoding);
        EXPECT_EQ(Engine->QueueProgressPercent(), c.queuePercent)
            << c.s << " " << c.a << " " << c.p;
        EXPECT_EQ(Engine->VideoSecondsLeft(), c.videoLeft) << c.s << " " << c.p << " " << c.r;
        EXPECT_EQ(Engine->QueueSecondsLeft(), c.queueLeft) << c.s << " " << c.a << " " << c.r;
        EXPECT_EQ(Engine->StateText(), "Transcoding");
        EXPECT_EQ(Engine->VideoText(), "S - C");
        Engine->SetState(esPreprocessing);
        EXPECT_EQ(Engine->QueueProgressPercent(), 0);
        EXPECT_EQ(Engine->VideoSecondsLeft(), 0);
        Engine->SetState(esManagingVideos);
        EXPECT_EQ(Engine->VideoText(), "");
        Engine->Jobs().Clear();
    }
    Engine->SetState(esIdle);
}

// Whichever list the window shows must only hold videos that are still alive after a rescan (a
// click on a row then deletes or re-adds that video): the engine tells each time it rebuilt its
// lists, and a list filled then holds live videos only.
TEST_F(EngineCycle, TheShownListNeverHoldsAFreedVideoAfterARescan) {
    TVideoSource* a = AddSource("A", "ffmpeg -i %IF% %OF%");
    TVideoSource* b = AddSource("B", "ffmpeg -i %IF% %OF%");
    Record(a, "Show-Ep1.mpg");
    Record(b, "Show-Ep2.mpg");
    Finished("Show-Ep0{TV}.mp4");

    struct TRows : IVideoListView {
        void ShowVideos(std::vector<TVideo*> videos) override { Videos = std::move(videos); }
        std::vector<TVideo*> Videos;
    } rows;
    TVideoSource* shown = nullptr;
    Engine->Events().OnListsChanged = [&] { FillVideoList(*shown, rows); };
    int added = 0;
    for (TVideoSource* list : {Engine->Queue(), Engine->OutputLibrary(), a}) {
        shown = list;
        SCOPED_TRACE(shown == a                             ? "source"
                     : shown->VideoType == LibraryVideoType ? "library"
                                                            : "queue");
        Engine->Rescan();
        ASSERT_FALSE(rows.Videos.empty());
        // New files, so that a list left from before the rescan differs from the rescanned one
        // even where the new videos took the freed ones' addresses.
        Record(a, "Show-New" + QString::number(++added) + ".mpg");
        Finished("Show-New" + QString::number(added) + "{TV}.mp4");
        for (const auto& rescanOrPlan : {std::function<void()>([&] { Engine->Rescan(); }),
                                         std::function<void()>([&] { Engine->Replan(); })}) {
            rescanOrPlan();
            for (TVideo* video : rows.Videos) {
                const bool alive =
                    std::any_of(shown->Videos.begin(), shown->Videos.end(),
                                [video](const auto& each) { return each.get() == video; });
                EXPECT_TRUE(alive);
            }
            EXPECT_EQ(rows.Videos.size(), shown->Videos.size());
        }
    }
}

// A tick starts jobs from the queue the last rescan planned, newest first, without reading the
// folders again: a recording that arrived since waits for the next rescan.
TEST_F(EngineCycle, ATickStartsTheNewestPlannedRecordingWithoutReadingTheFolders) {
    const QString encoder = WriteScript("encoder", "exec sleep 60\n");
    TVideoSource* a = AddSource("A", encoder + " -i %IF% %OF%");
    TVideoSource* b = AddSource("B", encoder + " -i %IF% %OF%");
    Record(a, "Show-Older.mpg");
    Record(b, "Show-Newer.mpg");
    Engine->SetTranscodingEnabled(true);
    Engine->Rescan();
    ASSERT_EQ(Queue(), QStringList({"Show - Newer", "Show - Older"}));
    const quint64 scans = Engine->FullRescans();
    Record(a, "Show-Newest.mpg");

    Engine->Tick();
    const QStringList started = Log.filter("Transcoding started: ");
    ASSERT_FALSE(started.isEmpty());
    EXPECT_TRUE(started.first().contains("Show-Newer.mpg")) << started.first().toStdString();
    EXPECT_EQ(Engine->FullRescans(), scans);
    EXPECT_EQ(Queue(), QStringList({"Show - Older"}));
    Engine->AbortJob();
}

// A rescan reads the folders' listings and the files' times and opens no recording: not one the
// publish record holds as done, nor one waiting in the queue. The kernel's record of opens in
// the folder (inotify) is the witness.
TEST_F(EngineCycle, ARescanOpensNoRecording) {
    TVideoSource* source = AddSource("TV", "ffmpeg -i %IF% %OF%");
    const QString done = Record(source, "Show-Done.mpg");
    Record(source, "Show-Waiting.mpg");
    RecordPublished(Output + "Show-Done{TV}.mp4", done);
    WriteFile(Output + "Show-Done{TV}.mp4", "x");
    Engine->Rescan();
    ASSERT_EQ(Queue(), QStringList{"Show - Waiting"});

    EXPECT_EQ(OpenedDuring(source->Path,
                           [this] {
                               Engine->Rescan();
                               Engine->Rescan();
                           }),
              QSet<QString>{});
    EXPECT_EQ(Queue(), QStringList{"Show - Waiting"});
}
