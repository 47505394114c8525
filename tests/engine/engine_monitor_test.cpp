/*
 * Checks how the engine reads a transcoding job's encoder output. Each chunk is placed in the
 * runner's pending buffer and handed to HandleEncoderOutput. The engine then echoes the chunk to
 * EncoderOutput, empties the buffer and updates the job's progress, total seconds, seconds done,
 * rate and last-activity tick. One table of single chunks pins down each parsing rule. Recorded
 * ffmpeg logs, cut into pieces, check lines that are split across chunks. A last case checks the
 * error path.
 */
#include <QFile>
#include <string>

#include "engine_fixture.h"

using namespace engine_test;

namespace {

class EngineMonitor : public TEngineTest {
  protected:
    // The job list takes ownership of the new job, and Job points at the list's copy. The stage
    // clock starts now, and the table test moves it back.
    void SetUp() override {
        TEngineTest::SetUp();
        Job = &Engine->Jobs().Add(std::make_unique<TTranscodeJob>(Video));
        Job->StageStartTick = Clock.TickMs();
    }

    // Every test expects the engine to empty m_output after handling, so each call sees only its
    // own chunk.
    void Feed(const QByteArray& chunk) {
        Job->Runner().m_output = chunk;
        Engine->HandleEncoderOutput(*Job);
    }

    // 1 preprocessing, 2 transcoding, 0 a job that has ended (output after an abort).
    void SetState(int state) {
        // State 0 keeps the Transcoding stage but marks the outcome Aborted. That gives the case
        // where output still arrives after the job has ended.
        Job->SetStage(state == 1 ? TJobStage::Preprocessing : TJobStage::Transcoding);
        Job->SetOutcome(TJobOutcome{state == 0 ? TJobEnd::Aborted : TJobEnd::Running});
    }

    // The 500 here is the size the rate is scaled by: the rate is 500 times the fraction done,
    // divided by the elapsed seconds.
    TVideo Video{"/rec/a.mpg", "Show", "Episode", "", 0, vkQueue, 500, 0, 0, TEncodingParams{}};
    TTranscodeJob* Job = nullptr;
};

struct TChunkCase {
    const char* what;
    int state;
    qint64 totalBefore;
    const char* chunk;
    int progress;
    qint64 total;
    qint64 secondsDone;
    double rate;  // expected FTranscodeRate; a negative value means unchanged (-1)
};

}  // namespace

// Each case starts from progress -1, seconds done -1 and rate -1 (so "unchanged" shows), 60 s
// after the encoder started on a 500-unit recording.
TEST_F(EngineMonitor, ChunksAndWhatTheyChange) {
    // Take "ffmpeg 5.1 line" as a trace. The time 00:01:08.82 is stored as 69 seconds, 69/120
    // gives 57.5%, and that rounds to even as 58. The rate is 500*69/120/60, about 4.79. A time
    // with no bitrate after it changes nothing.
    const TChunkCase cases[] = {
        {"preprocessor percentage", 1, 0, "  45%", 45, 0, -1, -1},
        {"halfway goes to even", 1, 0, "12.5%", 12, 0, -1, -1},
        {"text before the number", 1, 0, "Pass 1: 45%", -1, 0, -1, -1},
        {"duration", 2, 0, "  Duration: 01:02:03.45, start: 0.000000", -1, 3723, -1, -1},
        {"no duration from a pipe", 2, 77, "  Duration: N/A, start: 0.0, bitrate: N/A", -1, 77, -1,
         -1},
        {"plain seconds", 2, 3723,
         "frame= 1234 q=4.0 size= 2048kB time=372.30 bitrate= 45.1kbits/s", 10, 3723, 372,
         500.0 * 372 / 3723 / 60},
        {"ffmpeg 5 clock form", 2, 3723,
         "frame= 1234 q=4.0 size= 2048kB time=00:06:12.30 bitrate= 45.1kbits/s", 10, 3723, 372,
         500.0 * 372 / 3723 / 60},
        {"ffmpeg 5.1 line, 57.5% goes to even", 2, 120,
         "frame= 2065 fps=164 q=25.0 size=   13312kB time=00:01:08.82 bitrate=1584.6kbits/s "
         "speed=5.45x\r",
         58, 120, 69, 500.0 * 69 / 120 / 60},
        {"negative position", 2, 120,
         "frame=    1 fps=0.0 q=0.0 size=       0kB time=-00:00:00.03 bitrate=N/A speed=N/A\r", -1,
         120, -1, -1},
        {"no position", 2, 120,
         "frame=    0 fps=0.0 q=0.0 size=N/A time=N/A bitrate=N/A speed=N/A\r", -1, 120, -1, -1},
        {"no bitrate after the time", 2, 120, "frame= 10 time=00:00:05.00\r", -1, 120, -1, -1},
        {"before any duration", 2, 0, "frame= 10 time=00:00:05.00 bitrate=1k\r", -1, 0, 5, -1},
        {"first progress line of the chunk counts", 2, 100,
         "frame= 1 time=10.00 bitrate=1k\rframe= 2 time=20.00 bitrate=1k\r", 10, 100, 10,
         500.0 * 10 / 100 / 60},
        {"progress can pass 100", 2, 10, "frame= 1 time=00:00:12.00 bitrate=1k", 120, 10, 12,
         500.0 * 12 / 10 / 60},
        {"idle: echoed only", 0, 10, "frame= 1 time=5.00 bitrate=1k 50%", -1, 10, -1, -1},
    };
    for (const TChunkCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetState(c.state);
        Job->Figures.Progress = -1;
        Job->Figures.SecondsDone = -1;
        Job->Figures.TranscodeRate = -1;
        Job->Figures.TotalSeconds = c.totalBefore;
        // Backdating the stage start by 60 s makes the rate divide by exactly 60.
        Job->StageStartTick = Clock.TickMs() - 60000;
        // A zero here shows whether this chunk renewed the activity tick.
        Job->LastActivityTick = 0;
        EncoderOutput.Text.clear();

        Feed(c.chunk);
        EXPECT_EQ(EncoderOutput.Text, QString(c.chunk));
        EXPECT_EQ(Job->Figures.Progress, c.progress);
        EXPECT_EQ(Job->Figures.TotalSeconds, c.total);
        EXPECT_EQ(Job->Figures.SecondsDone, c.secondsDone);
        EXPECT_NEAR(Job->Figures.TranscodeRate, c.rate, 1e-9);
        // A transcoding chunk always renews activity. A preprocessing chunk renews it only when it
        // holds a '%'. An ended job never renews it.
        const bool renewed = c.state == 2 || (c.state == 1 && QString(c.chunk).contains('%'));
        EXPECT_EQ(Job->LastActivityTick, renewed ? Clock.TickMs() : 0);
        EXPECT_TRUE(Job->Runner().m_output.isEmpty());
    }
}

// What ffmpeg 5.1 really printed for a 20-second recording and for a recording read from a pipe,
// handed over in the runner's 1024-byte chunks, and in the small pieces a runner that reads as
// the encoder writes hands over (ffmpeg writes "  Duration: " and the time apart).
TEST_F(EngineMonitor, RealEncoderOutput) {
    struct Case {
        const char* file;
        qsizetype piece;
        qint64 total;
        qint64 lastSecondsDone;
        int lastProgress;
    };
    const Case cases[] = {
        {"ffmpeg51_file_input.txt", 1024, 20, 20, 100},
        {"ffmpeg51_file_input.txt", 12, 20, 20, 100},
        {"ffmpeg51_file_input.txt", 5, 20, 20, 100},
        // No duration, so no progress; and the short run's last chunk holds its first progress
        // line (time=00:00:00.00) before the final one, and the first one counts.
        {"ffmpeg51_pipe_input.txt", 1024, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " in pieces of " + std::to_string(c.piece));
        QFile file(QString(CLIPWAGON_TEST_DATA) + "/engine/" + c.file);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Each recorded log starts from a running transcode with no known duration.
        SetState(esTranscoding);
        Job->Figures.TotalSeconds = 0;
        Job->Figures.SecondsDone = 0;
        Job->Figures.Progress = -1;
        Job->StageStartTick = Clock.TickMs();
        EncoderOutput.Text.clear();

        qint64 previous = 0;
        // Slices of 12 or 5 bytes split "Duration:" and "time=" across calls, so the engine has to
        // carry partial lines. The clock moves 500 ms per slice, and seconds done must never go
        // backwards.
        for (qsizetype at = 0; at < bytes.size(); at += c.piece) {
            Clock.Advance(500);
            Feed(bytes.mid(at, c.piece));
            EXPECT_GE(Job->Figures.SecondsDone, previous);
            previous = Job->Figures.SecondsDone;
        }
        // Echoing every slice as it arrives rebuilds the file byte for byte.
        EXPECT_EQ(EncoderOutput.Text.toUtf8(), bytes);
        EXPECT_EQ(Job->Figures.TotalSeconds, c.total);
        EXPECT_EQ(Job->Figures.SecondsDone, c.lastSecondsDone);
        EXPECT_EQ(Job->Figures.Progress, c.lastProgress);
    }
}

// On an encoder error, the unfinished line is echoed but left in the buffer, so later output can
// still complete it.
TEST_F(EngineMonitor, ErrorEchoesPendingOutputAndKeepsIt) {
    Job->Runner().m_output = "partial line";
    Engine->HandleEncoderError(*Job);
    EXPECT_EQ(EncoderOutput.Text, "partial line");
    EXPECT_EQ(Job->Runner().m_output, "partial line");
}
