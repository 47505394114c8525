// Closed captions through the real ffmpeg: a recording whose MPEG-2 pictures carry CEA-608
// captions (made by tests/support/cea608_recording.py) gives an MP4 with a mov_text track of the
// same text at the same times, and with its breaks cut, the captions are cut with the picture.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "engine_fixture.h"
#include "jobs/captions.h"
#include "recordings/players.h"

using namespace engine_test;

namespace {

// The captions of the test recording: shown from, until, and what.
const std::vector<TCaption> Spoken = {
    {1.0, 2.5, "BEFORE THE BREAK"}, {3.5, 5.0, "IN THE BREAK"}, {7.0, 9.0, "AFTER IT"}};

class EngineCaptions : public TEngineTest {
  protected:
    // A phone source as a new source has it, over a folder whose name ffmpeg's filter graphs
    // would otherwise take apart, holding the recording "Garden Hour-S01E05 Rain.ts".
    void AddRecording() {
        TVideoSource* source = AddSource("TV", QString(), "*.ts");
        source->Path = Home.MakeFolder("it's [new], a;b:c");
        source->Params.Codec = ccPhone;
        source->Params.Resolution = rc1080p;
        source->Params.CopyPicture = true;
        source->Params.KeepCaptions = true;
        source->BuildEncodeCmd();
        Recording = source->Path + "Garden Hour-S01E05 Rain.ts";
        QStringList arguments = {CLIPWAGON_SOURCE_DIR "/tests/support/cea608_recording.py",
                                 Recording, "10"};
        for (const TCaption& c : Spoken) {
            arguments << QString::number(c.Start) << QString::number(c.End) << c.Text;
        }
        QString log;
        ASSERT_EQ(RunProgram("/usr/bin/python3", arguments, &log), 0) << log.toStdString();
    }

    QString Publish() {
        Engine->Rescan();
        EXPECT_EQ(Engine->Queue()->Count(), 1);
        Engine->SetTranscodingEnabled(true);
        TickUntil([&] { return Published.size() == 1 && Engine->State() == esIdle; }, 50, 120000);
        const QStringList files = Mp4Files();
        return files.size() == 1 ? Output + files.first() : QString();
    }

    QString Lines() const { return Log.join('\n'); }

    QString Recording;
};

// The MP4's subtitle track as SubRip, read back by ffmpeg, and its language.
std::vector<TCaption> TrackOf(const QString& mp4, QString* language) {
    QString json;
    RunProgram("ffprobe", {"-v", "error", "-select_streams", "s", "-show_streams", "-of", "json",
                           mp4},
               &json);
    const QJsonArray streams = QJsonDocument::fromJson(json.toUtf8()).object()["streams"].toArray();
    if (streams.size() != 1 || streams[0].toObject()["codec_name"] != "mov_text") {
        return {};
    }
    *language = streams[0].toObject()["tags"].toObject()["language"].toString();
    QString srt;
    RunProgram("ffmpeg", {"-v", "error", "-i", mp4, "-map", "0:s:0", "-f", "srt", "-"}, &srt);
    return ParseSubRip(srt);
}

void ExpectCaptions(const std::vector<TCaption>& got, const std::vector<TCaption>& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].Text, expected[i].Text);
        EXPECT_NEAR(got[i].Start, expected[i].Start, 0.2) << expected[i].Text.toStdString();
        EXPECT_NEAR(got[i].End, expected[i].End, 0.2) << expected[i].Text.toStdString();
    }
}

// One picture at a moment, small and grey, to tell pictures apart.
QByteArray PictureAt(const QString& file, double seconds) {
    QString out;
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-ss", QString::number(seconds), "-i", file,
                            "-frames:v", "1", "-vf", "scale=64:48", "-pix_fmt", "gray", "-f",
                            "rawvideo", "-"});
    ffmpeg.waitForFinished(60000);
    return ffmpeg.readAllStandardOutput();
}

// The mean difference of two pictures' pixels, 0 to 255.
double Difference(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size() || a.isEmpty()) {
        return 255;
    }
    double sum = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        sum += std::abs(static_cast<uchar>(a[i]) - static_cast<uchar>(b[i]));
    }
    return sum / a.size();
}

}  // namespace

TEST_F(EngineCaptions, ClosedCaptionsBecomeASubtitleTrack) {
    AddRecording();
    const QString mp4 = Publish();
    ASSERT_FALSE(mp4.isEmpty()) << Lines().toStdString();
    QString language;
    ExpectCaptions(TrackOf(mp4, &language), Spoken);
    EXPECT_EQ(language, "eng");
    EXPECT_TRUE(LogHas("Keeping 3 captions of Garden Hour - S01E05 Rain (language eng)"))
        << Lines().toStdString();
}

// comskip's part is stood in for by a script that reports one break from 3 s to 6 s: the caption
// inside it goes, the one after it moves back with the picture it was shown with.
TEST_F(EngineCaptions, WithTheBreaksCutTheCaptionsStayWithTheirPictures) {
    AddRecording();
    Engine->Sources()[0]->Params.Commercials = cmCut;
    Engine->SetCommercialDetector(WriteScript(
        "detector",
        "for a; do case $a in --output=*) out=${a#--output=};; esac; done\n"
        "printf '3.0 6.0 0\\n' > \"$out/breaks.edl\"\n"
        "printf 'FILE PROCESSING COMPLETE   300 FRAMES AT  2997\\n' > \"$out/breaks.txt\"\n"));
    const QString mp4 = Publish();
    ASSERT_FALSE(mp4.isEmpty()) << Lines().toStdString();
    EXPECT_TRUE(LogHas("The picture of Garden Hour - S01E05 Rain is transcoded: its commercial "
                       "breaks are cut out"))
        << Lines().toStdString();

    QString language;
    ExpectCaptions(TrackOf(mp4, &language),
                   {{1.0, 2.5, "BEFORE THE BREAK"}, {4.0, 6.0, "AFTER IT"}});
    // The picture shown with the last caption is the one the recording showed with it.
    const QByteArray shown = PictureAt(mp4, 4.5);
    EXPECT_LT(Difference(shown, PictureAt(Recording, 7.5)), 8) << Lines().toStdString();
    EXPECT_GT(Difference(shown, PictureAt(Recording, 4.5)), 20);
}
