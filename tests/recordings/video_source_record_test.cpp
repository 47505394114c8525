/*
 * Tests the TVideoSource record: the values a new source starts with, a Save followed by a Load
 * through the settings store, and a Load where keys are missing. It also checks how BuildEncodeCmd
 * joins an ffmpeg command from the codec, quality and resolution. Load reads the entry for
 * whatever Name holds, so each test sets Name before calling Load.
 */
#include <gtest/gtest.h>

#include "recordings/video_source.h"
#include "settings/settings_store.h"
#include "support/test_support.h"

TEST(VideoSourceRecord, NewSourceHasTheDefaults) {
    TVideoSource source;
    EXPECT_EQ(source.Name, "");
    EXPECT_EQ(source.Path, "");
    EXPECT_EQ(source.Mask, "*.mpg");
    EXPECT_FALSE(source.Enabled);
    EXPECT_EQ(source.VideoType, 0);
    // The default parameters set Quality to 1, which is why the missing-values test below can tell
    // a default from a loaded zero.
    EXPECT_EQ(source.Params, DefaultEncodingParams);
    EXPECT_EQ(source.Params.Quality, 1);
    EXPECT_EQ(source.Kind, vkSource);
}

TEST(VideoSourceRecord, AllValuesRoundTrip) {
    TTestHome home;
    TVideoSource saved;
    saved.Name = "TV_Shows & [Films]";
    saved.Path = "/srv/recordings/";
    saved.Mask = "*.dvr-ms";
    saved.VideoType = 3;
    saved.Enabled = true;
    saved.Params = {
        1,           2,    2,    640,  480, "ffmpeg -i %IF% \"%OF%\"", true, "/opt/pre proc",
        "%IF% %OF%", true, true, cmCut, true, true};
    saved.Save();

    // Reopening the store from the home's settings file makes Load read what Save wrote to that
    // file.
    OpenSettingsStore(home.SettingsFile());
    TVideoSource loaded;
    loaded.Name = saved.Name;
    loaded.Load();
    EXPECT_EQ(loaded.Path, saved.Path);
    EXPECT_EQ(loaded.Mask, saved.Mask);
    EXPECT_EQ(loaded.VideoType, saved.VideoType);
    EXPECT_EQ(loaded.Enabled, saved.Enabled);
    EXPECT_EQ(loaded.Params, saved.Params);
}

TEST(VideoSourceRecord, MissingValuesLoadAsEmptyNotAsDefaults) {
    TTestHome home;
    // Only Path is written, so every other field shows what Load gives for a missing key.
    WriteStrSetting("VideoSources/Bare", "Path", "/x");
    TVideoSource source;
    source.Name = "Bare";
    source.Load();
    EXPECT_EQ(source.Params.Quality, 0);  // "Good", not the default "Better"
    EXPECT_EQ(source.Mask, "");
}

struct EncodeCase {
    int codec, quality, resolution, x, y;
    const char* expected;
};

class BuildEncodeCmdTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(BuildEncodeCmdTest, JoinsThePiecesAsTheyFall) {
    const EncodeCase& c = GetParam();
    TVideoSource source;
    source.Params.Codec = c.codec;
    source.Params.Quality = c.quality;
    source.Params.Resolution = c.resolution;
    source.Params.CustomResX = c.x;
    source.Params.CustomResY = c.y;
    // A hand-typed command placed here first shows that BuildEncodeCmd replaces EncodeCmd instead
    // of appending to it.
    source.Params.EncodeCmd = "typed by hand";
    source.BuildEncodeCmd();
    EXPECT_EQ(source.Params.EncodeCmd.toStdString(), c.expected);
}

// AUDIO begins and ends with a space, so a piece without its own trailing space still joins
// cleanly. The custom "640x480" and an empty vcodec piece are two such cases.
#define AUDIO " -acodec aac -async 4800 -dts_delta_threshold 1 -threads auto "
#define H264                                                                                     \
    " -level 21 -r 30000/1001 -bufsize 2000k -maxrate 768k -g 250 -coder 0 -profile:v baseline " \
    "-pix_fmt yuv420p "

INSTANTIATE_TEST_SUITE_P(
    Pieces, BuildEncodeCmdTest,
    testing::Values(
        EncodeCase{0, 1, 0, 0, 0,
                   "ffmpeg -y -i %IF% -f mp4 -s 320x240 " AUDIO "-vcodec libxvid -qscale 7 %OF%"},
        EncodeCase{0, 0, 1, 0, 0,
                   "ffmpeg -y -i %IF% -f mp4 -s 480x320 " AUDIO "-vcodec libxvid -qscale 10 %OF%"},
        EncodeCase{0, 2, 2, 640, 480,
                   "ffmpeg -y -i %IF% -f mp4 -s 640x480" AUDIO "-vcodec libxvid -qscale 4 %OF%"},
        EncodeCase{1, 0, 0, 0, 0,
                   "ffmpeg -y -i %IF% -f mp4 -s 320x240 " AUDIO "-vcodec libx264 -b 384k " H264
                   " %OF%"},
        EncodeCase{1, 1, 1, 0, 0,
                   "ffmpeg -y -i %IF% -f mp4 -s 480x320 " AUDIO "-vcodec libx264 -b 512k " H264
                   " %OF%"},
        EncodeCase{1, 2, 2, 640, 480,
                   "ffmpeg -y -i %IF% -f mp4 -s 640x480" AUDIO "-vcodec libx264 -b 768k " H264
                   " %OF%"},
        // Out-of-range values leave their pieces empty.
        EncodeCase{1, 7, 9, 0, 0, "ffmpeg -y -i %IF% -f mp4" AUDIO "-vcodec libx264" H264 " %OF%"},
        EncodeCase{5, 1, 0, 0, 0, "ffmpeg -y -i %IF% -f mp4 -s 320x240 " AUDIO " %OF%"},
        EncodeCase{0, -1, 0, 0, 0,
                   "ffmpeg -y -i %IF% -f mp4 -s 320x240 " AUDIO "-vcodec libxvid %OF%"}));
