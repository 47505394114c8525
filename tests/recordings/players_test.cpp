// Whether a recording's picture plays on the chosen player as it is, from what ffprobe told.

#include <gtest/gtest.h>

#include <functional>

#include "recordings/players.h"

namespace {

// A 1080p H.264 High 4.0 picture at 25 frames with AAC stereo: what a DVB-T2 recording holds.
TStreamProbe BroadcastH264() {
    // Every fit case starts from this probe and changes only what it tests.
    TStreamProbe p;
    p.HasVideo = true;
    p.VideoCodec = "h264";
    p.Profile = "High";
    p.Level = 40;
    p.PixelFormat = "yuv420p";
    p.Width = 1920;
    p.Height = 1080;
    p.FrameRate = 25;
    p.HasAudio = true;
    p.AudioCodec = "aac";
    p.AudioChannels = 2;
    return p;
}

// Only the codec and resolution are set; every other parameter keeps its default.
TEncodingParams Choice(int codec, int resolution) {
    TEncodingParams params;
    params.Codec = codec;
    params.Resolution = resolution;
    return params;
}

struct FitCase {
    const char* what;
    int codec;
    int resolution;
    std::function<void(TStreamProbe&)> change;
    const char* why;  // empty: it fits
};

class PictureFitTest : public testing::TestWithParam<FitCase> {};

}  // namespace

// An empty why means the picture fits; otherwise the returned reason must match the text exactly.
TEST_P(PictureFitTest, DecidesFromCodecProfileLevelSizeAndRate) {
    const FitCase& c = GetParam();
    TStreamProbe probe = BroadcastH264();
    c.change(probe);
    EXPECT_EQ(WhyPictureDoesNotFit(Choice(c.codec, c.resolution), probe).toStdString(), c.why)
        << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PictureFitTest,
    testing::Values(
        FitCase{"broadcast H.264 on a phone", ccPhone, rc1080p, [](TStreamProbe&) {}, ""},
        FitCase{"H.264 on a TV app", ccTv, rc1080p, [](TStreamProbe&) {}, ""},
        FitCase{"HEVC Main on a TV app", ccTv, rc1080p,
                [](TStreamProbe& p) {
                    // The same HEVC Main picture fits the TV app but not the phone, where the
                    // codec itself is the reason given.
                    p.VideoCodec = "hevc";
                    p.Profile = "Main";
                    p.Level = 120;
                },
                ""},
        FitCase{"HEVC on a phone", ccPhone, rc1080p,
                [](TStreamProbe& p) {
                    p.VideoCodec = "hevc";
                    p.Profile = "Main";
                },
                "its picture is hevc"},
        FitCase{"HEVC Main 10", ccTv, rc1080p,
                [](TStreamProbe& p) {
                    // For HEVC on the TV app the profile is what is checked, so Main 10 is refused
                    // while Main passes.
                    p.VideoCodec = "hevc";
                    p.Profile = "Main 10";
                },
                "its picture's profile is Main 10"},
        FitCase{"MPEG-2", ccPhone, rc1080p, [](TStreamProbe& p) { p.VideoCodec = "mpeg2video"; },
                "its picture is mpeg2video"},
        FitCase{"High 10", ccPhone, rc1080p, [](TStreamProbe& p) { p.Profile = "High 10"; },
                "its picture's profile is High 10"},
        FitCase{"level 5.1", ccPhone, rc1080p, [](TStreamProbe& p) { p.Level = 51; },
                "its picture's level is 51"},
        FitCase{"4:2:2", ccPhone, rc1080p, [](TStreamProbe& p) { p.PixelFormat = "yuv422p"; },
                "its picture's pixels are yuv422p"},
        FitCase{"larger than the chosen 720p", ccPhone, rc720p, [](TStreamProbe&) {},
                "its picture is 1920x1080, larger than 1280x720"},
        FitCase{"a custom size never above 1080p", ccPhone, rcCustom,
                [](TStreamProbe& p) {
                    // With the custom size the limit stays 1920x1080, the size named in the
                    // reason.
                    p.Width = 2560;
                    p.Height = 1440;
                },
                "its picture is 2560x1440, larger than 1920x1080"},
        FitCase{"100 frames a second", ccPhone, rc1080p, [](TStreamProbe& p) { p.FrameRate = 100; },
                "its picture has 100 frames a second"},
        FitCase{"no picture", ccPhone, rc1080p, [](TStreamProbe& p) { p.HasVideo = false; },
                "it has no picture"},
        FitCase{"the iPod's H.264 wants Baseline", ccH264, rcQvga,
                [](TStreamProbe& p) {
                    // At 320x240 the size fits the QVGA choice, so only the High profile is left
                    // to refuse.
                    p.Width = 320;
                    p.Height = 240;
                },
                "its picture's profile is High"},
        FitCase{"the iPod's MPEG-4", ccMpeg4, rcQvga, [](TStreamProbe&) {},
                "the iPod's MPEG-4 choice is always transcoded"}));

TEST(PictureCopy, SoundIsCopiedOnlyWhenItIsAacStereo) {
    TStreamProbe probe = BroadcastH264();
    // AAC stereo with a fitting picture copies both streams unchanged.
    EXPECT_TRUE(ComposeCopyCmd(Choice(ccPhone, rc1080p), probe).contains(" -c:v copy -c:a copy "));
    // Six channels force the sound to be re-encoded as AAC stereo.
    probe.AudioChannels = 6;
    EXPECT_TRUE(ComposeCopyCmd(Choice(ccPhone, rc1080p), probe).contains(" -c:a aac -ac 2 "));
    // MP2 in stereo is re-encoded too, so both the codec and the channel count have to match for a
    // copy.
    probe.AudioCodec = "mp2";
    probe.AudioChannels = 2;
    EXPECT_TRUE(ComposeCopyCmd(Choice(ccPhone, rc1080p), probe).contains(" -c:a aac -ac 2 "));
    // HEVC copied for the TV app carries the hvc1 video tag.
    probe.VideoCodec = "hevc";
    EXPECT_TRUE(ComposeCopyCmd(Choice(ccTv, rc1080p), probe).contains(" -tag:v hvc1 "));
}

TEST(PictureCopy, ProbeJsonIsRead) {
    // The first video stream is an attached cover picture and must be skipped. The real stream's
    // avg_frame_rate is 0/0, so the rate has to come from r_frame_rate.
    const QByteArray json = R"({"streams": [
        {"codec_type": "video", "codec_name": "mjpeg", "disposition": {"attached_pic": 1}},
        {"codec_type": "video", "codec_name": "h264", "profile": "Main", "level": 31,
         "pix_fmt": "yuv420p", "width": 1280, "height": 720, "avg_frame_rate": "0/0",
         "r_frame_rate": "60000/1001", "disposition": {"attached_pic": 0}},
        {"codec_type": "audio", "codec_name": "ac3", "channels": 6}]})";
    TStreamProbe probe;
    ASSERT_TRUE(ParseStreamProbe(json, &probe));
    EXPECT_EQ(probe.VideoCodec, "h264");  // not the cover picture
    EXPECT_EQ(probe.Level, 31);
    EXPECT_EQ(probe.Width, 1280);
    // 60000/1001 gives about 59.94 frames a second.
    EXPECT_NEAR(probe.FrameRate, 59.94, 0.01);
    EXPECT_EQ(probe.AudioCodec, "ac3");
    EXPECT_EQ(probe.AudioChannels, 6);
    // Input with no streams and input that is not JSON are both rejected.
    EXPECT_FALSE(ParseStreamProbe("{}", &probe));
    EXPECT_FALSE(ParseStreamProbe("not json", &probe));
}
