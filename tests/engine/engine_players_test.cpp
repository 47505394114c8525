// Recordings for today's players through the real encoder and the real media library: what a
// phone or a TV app plays, tagged, a picture that already fits copied as it is, and closed
// captions kept.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include "engine_fixture.h"
#include "jobs/captions.h"
#include "medialibrary/media_library.h"
#include "recordings/players.h"

using namespace engine_test;

namespace {

QJsonObject Probe(const QString& file) {
    QString json;
    RunProgram("ffprobe", {"-v", "error", "-show_streams", "-show_format", "-of", "json", file},
               &json);
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

QJsonObject StreamOf(const QJsonObject& probe, const QString& type) {
    for (const QJsonValue& s : probe["streams"].toArray()) {
        if (s.toObject()["codec_type"].toString() == type) {
            return s.toObject();
        }
    }
    return {};
}

// The checksum of every decoded frame of the first picture: equal only for the same frames.
QString DecodedFramesMd5(const QString& file) {
    QString out;
    RunProgram("ffmpeg", {"-v", "error", "-i", file, "-map", "0:v:0", "-f", "md5", "-"}, &out);
    return out.trimmed();
}

class EnginePlayers : public TEngineTest {
  protected:
    // A source for codec at resolution, as a new source has it, with the media library on.
    TVideoSource* AddPlayerSource(int codec, int resolution, const QString& mask) {
        TVideoSource* source = AddSource("TV", QString(), mask);
        source->Params.Codec = codec;
        source->Params.Resolution = resolution;
        source->Params.CopyPicture = IsPlayerCodec(codec);
        source->Params.KeepCaptions = true;
        source->BuildEncodeCmd();
        Engine->SetMediaLibraryCreator(MediaLibraryCreator(Engine->DataFolder()));
        Engine->EditOptions().AddToMediaLibrary = true;
        return source;
    }

    // Runs the one queued recording to its published MP4; empty when none came.
    QString Publish() {
        Engine->Rescan();
        EXPECT_EQ(Engine->Queue()->Count(), 1);
        Engine->SetTranscodingEnabled(true);
        TickUntil([&] { return Published.size() == 1 && Engine->State() == esIdle; }, 50, 120000);
        const QStringList files = Mp4Files();
        return files.size() == 1 ? Output + files.first() : QString();
    }

    QString Lines() const { return Log.join('\n'); }
};

struct PlayerCase {
    const char* name;
    int codec;
    int resolution;
    const char* recordingSize;
    int width, height;  // what the MP4 must hold
    const char* codecName;
    const char* profile;
    const char* tag;
};

class EnginePlayerChoice : public EnginePlayers, public testing::WithParamInterface<PlayerCase> {};

}  // namespace

// The picture is fitted into the chosen size, never enlarged; the MP4 starts with its index and
// carries the tags a reader of its own finds.
TEST_P(EnginePlayerChoice, MakesAnMp4ThePlayerPlaysWithItsTags) {
    const PlayerCase& c = GetParam();
    TVideoSource* source = AddPlayerSource(c.codec, c.resolution, "*.mpg");
    ASSERT_TRUE(MakeClip(source->Path + "Garden Hour-S01E02 Pilot.mpg", 1.0, c.recordingSize));
    const QString mp4 = Publish();
    ASSERT_FALSE(mp4.isEmpty()) << Lines().toStdString();

    const QJsonObject probe = Probe(mp4);
    const QJsonObject video = StreamOf(probe, "video");
    EXPECT_EQ(video["codec_name"].toString(), c.codecName);
    EXPECT_EQ(video["profile"].toString(), c.profile);
    EXPECT_EQ(video["codec_tag_string"].toString(), c.tag);
    EXPECT_EQ(video["width"].toInt(), c.width);
    EXPECT_EQ(video["height"].toInt(), c.height);
    EXPECT_EQ(video["pix_fmt"].toString(), "yuv420p");
    const QJsonObject audio = StreamOf(probe, "audio");
    EXPECT_EQ(audio["codec_name"].toString(), "aac");
    EXPECT_EQ(audio["channels"].toInt(), 2);
    // A recording without captions gets no subtitle track.
    EXPECT_TRUE(StreamOf(probe, "subtitle").isEmpty());
    const QJsonObject tags = probe["format"].toObject()["tags"].toObject();
    EXPECT_EQ(tags["show"].toString(), "Garden Hour");
    EXPECT_EQ(tags["season_number"].toString(), "1");
    EXPECT_EQ(tags["episode_sort"].toString(), "2");
    // An MPEG recording's picture is never copied, and the log says why.
    EXPECT_EQ(Log.filter("The picture of Garden Hour - S01E02 Pilot is transcoded: its picture is "
                         "mpeg1video")
                  .size(),
              1)
        << Lines().toStdString();
    // The index comes before the media data.
    QFile file(mp4);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(64 * 1024);
    EXPECT_LT(head.indexOf("moov"), head.indexOf("mdat"));
}

INSTANTIATE_TEST_SUITE_P(
    Choices, EnginePlayerChoice,
    testing::Values(
        // A small recording stays as small as it is.
        PlayerCase{"Phone", ccPhone, rc1080p, "640x360", 640, 360, "h264", "High", "avc1"},
        PlayerCase{"TV", ccTv, rc720p, "1920x1080", 1280, 720, "hevc", "Main", "hvc1"}),
    [](const testing::TestParamInfo<PlayerCase>& info) { return info.param.name; });

// An H.264 recording in MPEG-TS, as DVB-T2 and IPTV deliver it: its frames reach the MP4 as they
// are, and only its MPEG audio is made AAC.
TEST_F(EnginePlayers, AnH264RecordingHasItsPictureCopied) {
    TVideoSource* source = AddPlayerSource(ccPhone, rc1080p, "*.ts");
    const QString recording = source->Path + "Garden Hour-S01E03 Roses.ts";
    QString log;
    ASSERT_EQ(RunProgram("ffmpeg",
                         {"-y",
                          "-v",
                          "error",
                          "-f",
                          "lavfi",
                          "-i",
                          "testsrc2=duration=3:size=640x360:rate=25",
                          "-f",
                          "lavfi",
                          "-i",
                          "sine=duration=3",
                          "-c:v",
                          "libx264",
                          "-profile:v",
                          "high",
                          "-pix_fmt",
                          "yuv420p",
                          "-g",
                          "25",
                          "-c:a",
                          "mp2",
                          "-f",
                          "mpegts",
                          recording},
                         &log),
              0)
        << log.toStdString();
    const QString mp4 = Publish();
    ASSERT_FALSE(mp4.isEmpty()) << Lines().toStdString();

    EXPECT_EQ(Log.filter("Transcoding started: ").filter(" -c:v copy -c:a aac ").size(), 1)
        << Lines().toStdString();
    EXPECT_EQ(Log.filter(QRegularExpression("^Transcoding finished successfully in 0min, copied "
                                            "the picture$"))
                  .size(),
              1)
        << Lines().toStdString();
    const QString frames = DecodedFramesMd5(recording);
    EXPECT_TRUE(frames.startsWith("MD5=")) << frames.toStdString();
    EXPECT_EQ(DecodedFramesMd5(mp4), frames);
    const QJsonObject probe = Probe(mp4);
    EXPECT_EQ(StreamOf(probe, "audio")["codec_name"].toString(), "aac");
    EXPECT_EQ(probe["format"].toObject()["tags"].toObject()["show"].toString(), "Garden Hour");
}

namespace {

// ---- Captions ----
//
// A recording whose MPEG-2 pictures carry CEA-608 captions (made by
// tests/support/cea608_recording.py) gives an MP4 with a mov_text track of the same text at the
// same times; with its breaks cut, the captions are cut with the picture.

// The captions of the test recording: shown from, until, and what.
const std::vector<TCaption> Spoken = {
    {1.0, 2.5, "BEFORE THE BREAK"}, {3.5, 5.0, "IN THE BREAK"}, {7.0, 9.0, "AFTER IT"}};

class EngineCaptions : public EnginePlayers {
  protected:
    // A phone source as a new source has it, over a folder whose name ffmpeg's filter graphs
    // would otherwise take apart, holding the recording "Garden Hour-S01E05 Rain.ts".
    void AddRecording() {
        TVideoSource* source = AddPlayerSource(ccPhone, rc1080p, "*.ts");
        source->Path = Home.MakeFolder("it's [new], a;b:c");
        Recording = source->Path + "Garden Hour-S01E05 Rain.ts";
        QStringList arguments = {CLIPWAGON_SOURCE_DIR "/tests/support/cea608_recording.py",
                                 Recording, "10"};
        for (const TCaption& c : Spoken) {
            arguments << QString::number(c.Start) << QString::number(c.End) << c.Text;
        }
        QString log;
        ASSERT_EQ(RunProgram("/usr/bin/python3", arguments, &log), 0) << log.toStdString();
    }

    QString Recording;
};

// The MP4's subtitle track as SubRip, read back by ffmpeg, and its language.
std::vector<TCaption> TrackOf(const QString& mp4, QString* language) {
    QString json;
    RunProgram("ffprobe",
               {"-v", "error", "-select_streams", "s", "-show_streams", "-of", "json", mp4}, &json);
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
    ffmpeg.start("ffmpeg", {"-v", "error", "-ss", QString::number(seconds), "-i", file, "-frames:v",
                            "1", "-vf", "scale=64:48", "-pix_fmt", "gray", "-f", "rawvideo", "-"});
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
    EXPECT_TRUE(
        LogHas("The picture of Garden Hour - S01E05 Rain is transcoded: its commercial "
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

// A recording with a text subtitle stream of its own (a Matroska file from Tvheadend or Plex) keeps
// it, with its language.
TEST_F(EngineCaptions, ATextSubtitleStreamBecomesASubtitleTrack) {
    TVideoSource* source = AddPlayerSource(ccPhone, rc1080p, "*.mkv");
    const QString subtitles = WriteFile(Home.Path() + "/film.srt",
                                        "1\n00:00:00,500 --> 00:00:01,500\nBonjour\n\n"
                                        "2\n00:00:02,000 --> 00:00:02,800\nAu revoir\n\n");
    QString log;
    ASSERT_EQ(RunProgram("ffmpeg", {"-y", "-v", "error", "-f", "lavfi", "-i",
                                    "testsrc=duration=3:size=320x240:rate=25", "-f", "lavfi", "-i",
                                    "sine=duration=3", "-i", subtitles, "-map", "0", "-map", "1",
                                    "-map", "2", "-c:v", "mpeg2video", "-c:a", "mp2", "-c:s",
                                    "srt", "-metadata:s:s:0", "language=fra",
                                    source->Path + "Garden Hour-S01E06 Paris.mkv"},
                         &log),
              0)
        << log.toStdString();
    const QString mp4 = Publish();
    ASSERT_FALSE(mp4.isEmpty()) << Lines().toStdString();
    QString language;
    ExpectCaptions(TrackOf(mp4, &language), {{0.5, 1.5, "Bonjour"}, {2.0, 2.8, "Au revoir"}});
    EXPECT_EQ(language, "fra");
}
