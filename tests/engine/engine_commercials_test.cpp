// Jobs that find commercial breaks with the real comskip and mark or cut them with the real
// ffmpeg, and jobs whose detection gives nothing usable, which transcode the recording whole.

#include <signal.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "commercials_fixture.h"
#include "engine_fixture.h"
#include "medialibrary/media_library.h"
#include "support/slurm_cluster.h"

using namespace engine_test;
using namespace commercials_test;

namespace {

class EngineCommercials : public TEngineTest {
  protected:
    // A source with a small built MPEG-4 command, holding a copy of recording as "Show-Ep.ts".
    void AddRecording(const QString& recording, int commercials) {
        ASSERT_FALSE(recording.isEmpty());
        TVideoSource* source = AddSource("TV", QString(), "*.ts");
        source->Params.Resolution = 2;
        source->Params.CustomResX = 160;
        source->Params.CustomResY = 120;
        source->Params.Quality = 0;
        source->Params.Commercials = commercials;
        source->BuildEncodeCmd();
        const QString copy = source->Path + "Show-Ep.ts";
        ASSERT_TRUE(QFile::copy(recording, copy));
        // Long finished, whatever the scan's readiness rules.
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                         QFileDevice::FileModificationTime);
        file.close();
        Engine->Rescan();
        ASSERT_EQ(Engine->Queue()->Count(), 1);
    }

    // Runs the queued job to its end. Each step moves the clock by 5 ms and takes at least 20 ms,
    // so the clock runs at most a quarter of real time: a machine busy with other work starves
    // children that run at idle priority, and that must not look like a silent child.
    // hurryDetection moves it by seconds while the detector runs, to reach its watchdog soon.
    bool RunJob(bool hurryDetection = false) {
        Engine->SetTranscodingEnabled(true);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 300000) {
            const bool detecting = Engine->State() == esDetectingCommercials;
            if (detecting) {
                SawDetectionState = Engine->StateText() == "Finding commercial breaks" &&
                                    Engine->VideoText() == "Show - Ep";
            }
            Clock.Advance(detecting && hurryDetection ? 1000 : 5);
            Engine->Tick();
            if (LogHas("Transcoding started: ") && Engine->State() == esIdle) {
                return true;
            }
            QThread::msleep(20);
        }
        return false;
    }

    QString Mp4() const {
        const QStringList files = Mp4Files();
        return files.size() == 1 ? Output + files.first() : QString();
    }

    QString Lines() const { return Log.join('\n'); }
    // The published MP4 has the break as a chapter of its own.
    void ExpectTheBreakMarked();

    bool SawDetectionState = false;
};

}  // namespace

// The MP4 as published (tagged by the media library) has the break as a chapter of its own.
TEST_F(EngineCommercials, MarkGivesChaptersAtTheBreaksEdges) {
    AddRecording(RecordingWithBreak(), cmMark);
    Engine->SetMediaLibraryCreator(MediaLibraryCreator(Engine->DataFolder()));
    Engine->EditOptions().AddToMediaLibrary = true;
    ASSERT_TRUE(RunJob()) << Lines().toStdString();

    EXPECT_TRUE(SawDetectionState);
    EXPECT_TRUE(LogHas("Commercial detection started: comskip --ini=")) << Lines().toStdString();
    ExpectTheBreakMarked();
}

// On a Slurm cluster the detector runs on the node: its lists go to a work folder beside the
// output folder, which the node reaches as this machine does.
TEST_F(EngineCommercials, MarkWorksWithTheDetectorOnSlurm) {
    if (const QString why = TSlurmCluster::Unavailable(); !why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    TSlurmCluster cluster;
    QString error;
    ASSERT_TRUE(cluster.Start(&error)) << error.toStdString();
    Engine->EditOptions().JobRunner = TJobRunnerKind::Slurm;
    AddRecording(RecordingWithBreak(), cmMark);
    ASSERT_TRUE(RunJob()) << Lines().toStdString() << cluster.Logs().toStdString();

    EXPECT_TRUE(
        LogHas("Commercial detection started: srun \"--job-name=clipwagon: Show-Ep.ts\" "
               "-- comskip --ini="))
        << Lines().toStdString();
    ExpectTheBreakMarked();
}

void EngineCommercials::ExpectTheBreakMarked() {
    EXPECT_EQ(Log.filter("Commercial detection finished in ").filter(": 1 break, 2:").size(), 1)
        << Lines().toStdString();
    const QString mp4 = Mp4();
    ASSERT_FALSE(mp4.isEmpty()) << Lines().toStdString();
    EXPECT_NEAR(Duration(mp4), Length, 1.0);
    const std::vector<TChapter> chapters = Chapters(mp4);
    ASSERT_EQ(chapters.size(), 3u);
    EXPECT_EQ(chapters[0].Title, "Show");
    EXPECT_EQ(chapters[1].Title, "Commercial");
    EXPECT_EQ(chapters[2].Title, "Show");
    EXPECT_NEAR(chapters[1].Start, BreakStart, 1.0);
    EXPECT_NEAR(chapters[1].End, BreakEnd, 1.0);
    EXPECT_NEAR(chapters[2].End, Length, 1.0);
}

TEST_F(EngineCommercials, CutGivesTheShowAloneWithPictureAndSoundInStep) {
    AddRecording(RecordingWithBreak(), cmCut);
    ASSERT_TRUE(RunJob()) << Lines().toStdString();

    EXPECT_EQ(Log.filter("Commercial detection finished in ").filter(": 1 break, 2:").size(), 1)
        << Lines().toStdString();
    const QString mp4 = Mp4();
    ASSERT_FALSE(mp4.isEmpty()) << Lines().toStdString();
    EXPECT_NEAR(Duration(mp4), ShowLength, 1.0);
    EXPECT_TRUE(Chapters(mp4).empty());
    // The join lies where the break began; the second part follows it at once.
    EXPECT_EQ(LogoAt(mp4, BreakStart - 1.0), "red");
    EXPECT_EQ(LogoAt(mp4, BreakStart + 0.5), "blue");
    EXPECT_EQ(LogoAt(mp4, BreakStart + 1.0), "blue");
    // What is left of the black frames and silence at the join ends in picture and sound alike.
    const TBlackAndSilence join = BlackAndSilence(mp4);
    EXPECT_NEAR(join.BlackEnd, BreakStart + 0.25, 0.5);
    EXPECT_NEAR(join.SilenceEnd, join.BlackEnd, 0.1);
}

// Whatever the detection gives that cannot be used, the job transcodes the recording whole, logs
// why, and counts as a success.
struct WholeCase {
    const char* name;
    bool withBreak;        // the recording with a break, else the one without
    const char* detector;  // the detector's program; "silent" is a script that writes nothing
    int maxPercent;        // the share taken as safe
    const char* logged;    // the start of the log line that says why
};

std::ostream& operator<<(std::ostream& os, const WholeCase& c) {
    return os << c.name;
}

class EngineCommercialsWhole : public EngineCommercials,
                               public testing::WithParamInterface<WholeCase> {};

TEST_P(EngineCommercialsWhole, TranscodesTheWholeRecording) {
    const WholeCase& c = GetParam();
    AddRecording(c.withBreak ? RecordingWithBreak() : RecordingWithoutBreaks(), cmCut);
    Engine->SetCommercialDetector(QString(c.detector) == "silent"
                                      ? WriteScript("silent-detector", "exec sleep 600\n")
                                      : QString(c.detector));
    Engine->EditOptions().MaxCommercialPercent = c.maxPercent;
    ASSERT_TRUE(RunJob(QString(c.detector) == "silent")) << Lines().toStdString();

    EXPECT_TRUE(LogHas(c.logged)) << Lines().toStdString();
    EXPECT_TRUE(LogHas("Transcoding finished successfully")) << Lines().toStdString();
    const QString mp4 = Mp4();
    ASSERT_FALSE(mp4.isEmpty()) << Lines().toStdString();
    EXPECT_NEAR(Duration(mp4), c.withBreak ? Length : 80, 1.0);
    EXPECT_TRUE(Chapters(mp4).empty());
    EXPECT_TRUE(Engine->TranscodingEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineCommercialsWhole,
    testing::Values(
        WholeCase{"NoBreaks", false, "comskip", 50,
                  "Commercial detection found no breaks in Show - Ep; transcoding the whole"},
        WholeCase{"DetectorFails", true, "false", 50,
                  "Commercial detection failed for Show - Ep (exit code 1, comskip wrote no"},
        WholeCase{"BreaksOverTheSafeShare", true, "comskip", 40,
                  "Commercial detection found breaks over "},
        WholeCase{"DetectorMissing", false, "no-such-detector", 50,
                  "Commercial detection for Show - Ep can not run (no-such-detector can not be"},
        WholeCase{"DetectorFallsSilent", false, "silent", 50,
                  "Commercial detection failed for Show - Ep ("}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineCommercials, AbortDuringDetectionStopsTheDetector) {
    AddRecording(RecordingWithBreak(), cmCut);
    Engine->SetTranscodingEnabled(true);
    ASSERT_TRUE(TickUntil([&] { return Engine->State() == esDetectingCommercials; }, 20));
    const pid_t detector = Engine->RunningJob()->Runner().m_pid;
    ASSERT_GT(detector, 0);

    Engine->AbortJob();
    EXPECT_EQ(Engine->State(), esIdle);
    EXPECT_FALSE(Engine->TranscodingEnabled());
    EXPECT_TRUE(LogHas("Transcoding aborted"));
    EXPECT_FALSE(LogHas("Transcoding started: "));
    ASSERT_TRUE(TickUntil([&] { return kill(detector, 0) != 0 && errno == ESRCH; }));
    EXPECT_TRUE(Mp4Files().isEmpty());
    // Queued again by the rescan after the abort.
    EXPECT_EQ(Engine->Queue()->Count(), 1);
}
