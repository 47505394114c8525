// Recordings for today's players through the real encoder and the real media library: what a
// phone or a TV app plays, tagged, and a picture that already fits copied as it is.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "engine_fixture.h"
#include "medialibrary/media_library.h"
#include "recordings/players.h"

using namespace engine_test;

namespace {

QJsonObject Probe(const QString& file) {
    QString json;
    RunProgram("ffprobe",
               {"-v", "error", "-show_streams", "-show_format", "-of", "json", file}, &json);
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

class EnginePlayerChoice : public EnginePlayers,
                           public testing::WithParamInterface<PlayerCase> {};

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
                         {"-y", "-v", "error", "-f", "lavfi", "-i",
                          "testsrc2=duration=3:size=640x360:rate=25", "-f", "lavfi", "-i",
                          "sine=duration=3", "-c:v", "libx264", "-profile:v", "high", "-pix_fmt",
                          "yuv420p", "-g", "25", "-c:a", "mp2", "-f", "mpegts", recording},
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
