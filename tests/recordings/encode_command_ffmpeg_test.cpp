// Every command variant the source builds must really run through the installed ffmpeg and give
// an MP4 an iPod plays: H.264 Baseline or MPEG-4 video, AAC audio, the asked size.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "recordings/video_source.h"
#include "support/test_support.h"

namespace {

// codec, quality and resolution go into the source's encoding params; width and height are the
// picture size ffprobe must then report.
struct Variant {
    int codec, quality, resolution;
    int width, height;
};

// Runs ffprobe with JSON output. If the output does not parse, the result is an empty array, so
// the caller's sawVideo and sawAudio checks fail.
QJsonArray ProbeStreams(const QString& file) {
    QString json;
    RunProgram("ffprobe", {"-v", "error", "-show_streams", "-of", "json", file}, &json);
    return QJsonDocument::fromJson(json.toUtf8()).object()["streams"].toArray();
}

}  // namespace

class EncodeCommandFfmpegTest : public testing::TestWithParam<Variant> {};

TEST_P(EncodeCommandFfmpegTest, ProducesAPlayableMp4) {
    const Variant v = GetParam();
    TTestHome home;
    // The space in the input name tests that the file path survives being split into words.
    const QString input = home.Path() + "/in put.mpg";
    ASSERT_TRUE(MakeClip(input, 1.0, "720x480"));
    const QString output = home.Path() + "/out.mp4";

    TVideoSource source;
    source.Params.Codec = v.codec;
    source.Params.Quality = v.quality;
    source.Params.Resolution = v.resolution;
    // The custom size applies to the resolution 2 variants, whose expected size is this 400x224.
    source.Params.CustomResX = 400;
    source.Params.CustomResY = 224;
    source.BuildEncodeCmd();

    // The command is split into words before the placeholders are replaced, so the path's space
    // stays inside one argument.
    QStringList words = QProcess::splitCommand(source.Params.EncodeCmd);
    for (QString& word : words) {
        word.replace("%IF%", input).replace("%OF%", output);
    }
    QString log;
    // The first word is the program to run; its log is printed when it does not exit with 0.
    ASSERT_EQ(RunProgram(words.takeFirst(), words, &log), 0) << log.toStdString();

    const QJsonArray streams = ProbeStreams(output);
    bool sawVideo = false, sawAudio = false;
    for (const auto& item : streams) {
        const QJsonObject s = item.toObject();
        if (s["codec_type"] == "video") {
            sawVideo = true;
            EXPECT_EQ(s["width"].toInt(), v.width);
            EXPECT_EQ(s["height"].toInt(), v.height);
            // Codec 1 must give H.264 Baseline in yuv420p; every other codec value must give
            // MPEG-4 video.
            if (v.codec == 1) {
                EXPECT_EQ(s["codec_name"].toString(), "h264");
                EXPECT_TRUE(s["profile"].toString().contains("Baseline"))
                    << s["profile"].toString().toStdString();
                EXPECT_EQ(s["pix_fmt"].toString(), "yuv420p");
            } else {
                EXPECT_EQ(s["codec_name"].toString(), "mpeg4");
            }
        } else if (s["codec_type"] == "audio") {
            sawAudio = true;
            EXPECT_EQ(s["codec_name"].toString(), "aac");
        }
    }
    EXPECT_TRUE(sawVideo);
    EXPECT_TRUE(sawAudio);
}

// Each codec is paired with three quality and resolution combinations, six runs in all.
INSTANTIATE_TEST_SUITE_P(CodecsAndSizes, EncodeCommandFfmpegTest,
                         testing::Values(Variant{0, 0, 0, 320, 240}, Variant{0, 1, 1, 480, 320},
                                         Variant{0, 2, 2, 400, 224}, Variant{1, 0, 0, 320, 240},
                                         Variant{1, 1, 1, 480, 320}, Variant{1, 2, 2, 400, 224}));
