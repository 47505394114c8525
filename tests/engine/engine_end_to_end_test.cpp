// Three recordings through the real encoder, as a user's machine runs them.

#include <QFileInfo>

#include "engine_fixture.h"

using namespace engine_test;

namespace {

const QByteArray SageTVSidecar =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<sageShowInfo version=\"1.3\"><showList><show epgId=\"EP0042\">"
    "<title>Evening News</title><episode>Storm Warning</episode>"
    "<airing startTime=\"2007-03-15T20:00:00.00Z\" duration=\"1800\"/>"
    "</show></showList></sageShowInfo>\n";

// The engine's view of one job: what it was called and the most its encoder output told.
struct TJobSeen {
    QString video;
    qint64 totalSeconds = 0;
    qint64 secondsDone = 0;
    int progress = 0;
    double rate = 0;
};

class EngineEndToEnd : public TEngineTest {};

}  // namespace

TEST_F(EngineEndToEnd, RecordingsBecomePlayableMP4FilesNewestFirst) {
    auto* source = new TVideoSource;
    source->Name = "SageTV";
    source->Path = Home.MakeFolder("recordings");
    source->Mask = "*.mpg";
    source->Enabled = true;
    source->Params.Codec = 1;  // H.264, 320x240
    source->Params.Quality = 0;
    source->BuildEncodeCmd();
    Engine->AddSource(source);

    struct Recording {
        const char* file;
        double seconds;
        const char* output;
        const char* name;
    };
    const Recording recordings[] = {
        {"NEWS-20070315.mpg", 1, "Evening News-Storm Warning{TV}.mp4",
         "Evening News - Storm Warning"},
        {"Comedy-Pilot.mpg", 2, "Comedy-Pilot{TV}.mp4", "Comedy - Pilot"},
        {"Drama-Finale.mpg", 1, "Drama-Finale{TV}.mp4", "Drama - Finale"},
    };
    for (const Recording& r : recordings) {
        ASSERT_TRUE(MakeClip(source->Path + r.file, r.seconds));
    }
    WriteFile(source->Path + "NEWS-20070315.mpg.xml", SageTVSidecar);
    Engine->Rescan();
    ASSERT_EQ(Engine->Queue()->Count(), 3);

    // The clock follows real time, so the stall watchdog sees what a user's machine would.
    // Each job starts from the values the one before left; their most during the job and right
    // after its end show what its own encoder output said.
    QList<TJobSeen> jobs;
    QElapsedTimer real;
    real.start();
    qint64 lastReal = 0;
    Engine->SetTranscodingEnabled(true);
    while (real.elapsed() < 150000 && Mp4Files().size() < 3) {
        Clock.Advance(std::max<qint64>(1, real.elapsed() - lastReal));
        lastReal = real.elapsed();
        const bool wasTranscoding = Engine->State() == esTranscoding;
        if (wasTranscoding) {
            Engine->RunningJob()->Figures.SecondsDone = 0;
            Engine->RunningJob()->Figures.Progress = 0;
        }
        Engine->Tick();
        if (Engine->State() == esTranscoding && !wasTranscoding) {
            jobs.append({Engine->VideoText()});
        } else if (wasTranscoding && !jobs.isEmpty()) {
            TJobSeen& job = jobs.last();
            const TJobFigures& figures = Engine->Figures();
            job.totalSeconds = figures.TotalSeconds;
            job.secondsDone = std::max(job.secondsDone, figures.SecondsDone);
            job.progress = std::max(job.progress, figures.Progress);
            job.rate = std::max(job.rate, figures.TranscodeRate);
        }
        QThread::msleep(50);
    }
    ASSERT_EQ(jobs.size(), 3) << Log.join("\n").toStdString();
    EXPECT_EQ(Engine->State(), esIdle);

    for (int i = 0; i < 3; ++i) {
        const Recording& r = recordings[2 - i];  // newest first
        SCOPED_TRACE(r.output);
        EXPECT_EQ(jobs[i].video, r.name);
        EXPECT_EQ(jobs[i].totalSeconds, qint64(r.seconds));
        EXPECT_GE(jobs[i].secondsDone, 1);
        EXPECT_GE(jobs[i].progress, 50);
        EXPECT_LE(jobs[i].progress, 110);
        EXPECT_GT(jobs[i].rate, 0);
        const QString mp4 = Output + r.output;
        ASSERT_TRUE(QFileInfo(mp4).size() > 0);
        QString streams;
        EXPECT_EQ(
            RunProgram("ffprobe",
                       {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", mp4},
                       &streams),
            0);
        EXPECT_TRUE(streams.contains("video") && streams.contains("audio"))
            << streams.toStdString();
    }
    EXPECT_EQ(Mp4Files().size(), 3);
    EXPECT_TRUE(QDir(Engine->PartialOutputFolder()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(Published.size(), 3);
    EXPECT_EQ(Log.filter("Transcoding finished successfully in 0min").size(), 3);
    EXPECT_EQ(Engine->OutputLibrary()->Count(), 3);
    // Each is Clipwagon's own from now on: counted, listed in feeds, managed.
    for (const auto& video : Engine->OutputLibrary()->Videos) {
        EXPECT_TRUE(video->Published) << video->FileName.toStdString();
    }
}
