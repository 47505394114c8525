#include <gtest/gtest.h>

#include "recordings/source_rules.h"
#include "recordings/video_source.h"

// Every character at the edges of the refused ranges, and the ones around them that pass.
TEST(SourceRules, NameCharacters) {
    const struct {
        QString name;
        bool valid;
    } cases[] = {
        {"TV shows", true},  {"Shows 2", true}, {"Émissions", true},  {"   ", true},
        {"", false},         {"a_b", false},    {"a-b", false},       {"a.b", false},
        {"a&b", false},      {"a/b", false},    {"a\\b", false},      {"!", false},
        {"/", false},        {"0", true},       {"9", true},          {":", false},
        {"@", false},        {"A", true},       {"Z", true},          {"[", false},
        {"`", false},        {"a", true},       {"z", true},          {"{", false},
        {"~", false},        {"\u007F", false}, {"TV\nShows", false}, {"a\tb", false},
        {"a\u2028b", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidSourceName(c.name), c.valid) << c.name.toStdString();
    }
}

// Recorders are stored by name: a name is found in any letter case, and a name this version does
// not know (or none) has no rules. What each recorder sets is checked through the wizard.
TEST(SourceRules, RecordersAreKnownByName) {
    EXPECT_EQ(RecorderIndex("plex dvr"), 6);
    EXPECT_EQ(RecorderIndex("Kodi"), -1);
    for (const int unknown : {-1, int(RecorderNames.size())}) {
        EXPECT_EQ(MaskForRecorder(unknown), "");
        EXPECT_EQ(RecorderHint(unknown), "");
        EXPECT_FALSE(RecorderUsesSubfolders(unknown));
    }
    EXPECT_EQ(MaskForRecorder(RecorderIndex("Other")), "*.*");
}

// A source that had a typed command, deleted its recordings and was switched off comes out of
// the wizard with a built command, keeping its recordings, and enabled; the preprocessor stays.
TEST(SourceRules, FinishingResetsTheSourceLikeTheWizard) {
    TVideoSource source;
    source.Params.UseAltScheme = true;
    source.Params.EncodeCmd = "my encoder %IF% %OF%";
    source.Params.DeleteSourceAfterXcode = true;
    source.Params.PreProcApp = "/usr/bin/comskip";
    source.Params.PreProcEnabled = true;
    source.Enabled = false;

    TSourceAnswers answers;
    answers.Name = "Late night TV";
    answers.Path = "/srv/recordings";
    answers.Mask = "*.mpg";
    answers.VideoType = 0;
    answers.Codec = 1;
    answers.Quality = 2;
    answers.Resolution = 2;
    answers.CustomResX = 640;
    answers.CustomResY = 480;
    answers.IncludeSubfolders = true;
    answers.Recorder = "Plex DVR";
    FinishWizardSource(source, answers);

    EXPECT_EQ(source.Name, "Late_night_TV");
    EXPECT_EQ(source.Path, "/srv/recordings");
    EXPECT_EQ(source.Mask, "*.mpg");
    EXPECT_TRUE(source.IncludeSubfolders);
    EXPECT_EQ(source.Recorder, "Plex DVR");
    EXPECT_EQ(source.VideoType, 0);
    EXPECT_TRUE(source.Enabled);
    EXPECT_FALSE(source.Params.UseAltScheme);
    EXPECT_FALSE(source.Params.DeleteSourceAfterXcode);
    EXPECT_EQ(source.Params.Codec, 1);
    EXPECT_EQ(source.Params.Quality, 2);
    EXPECT_EQ(source.Params.Resolution, 2);
    EXPECT_EQ(source.Params.CustomResX, 640);
    EXPECT_EQ(source.Params.CustomResY, 480);
    EXPECT_EQ(source.Params.EncodeCmd, ComposeEncodeCmd(source.Params));
    EXPECT_TRUE(source.Params.EncodeCmd.contains(" -s 640x480 -acodec"));
    EXPECT_EQ(source.Params.PreProcApp, "/usr/bin/comskip");
    EXPECT_TRUE(source.Params.PreProcEnabled);
}
