// Captions read from ffmpeg's SubRip, and cut at the commercial breaks as the picture is.

#include <gtest/gtest.h>

#include "jobs/captions.h"

// The first block mixes CRLF endings with font, italic and brace markup, which the parser drops,
// joining the two text lines with a newline; the second uses a dot for its decimals and has text
// after its times; the third ends before it starts and the fourth has no time line, and neither of
// those two is kept.
TEST(Captions, SubRipIsReadWithoutItsMarkup) {
    const QString text =
        "1\r\n00:00:02,002 --> 00:00:04,004\r\n<font face=\"Monospace\">{\\an7}HELLO</font>\r\n"
        "<i>WORLD</i>\r\n\r\n"
        "2\n00:01:05.5 --> 00:01:07,000 X1:0\nSECOND\n\n"
        "3\n00:00:09,000 --> 00:00:08,000\nBACKWARDS\n\n"
        "4\nnot a time\nNOTHING\n";
    const std::vector<TCaption> captions = ParseSubRip(text);
    ASSERT_EQ(captions.size(), 2u);
    EXPECT_EQ(captions[0], (TCaption{2.002, 4.004, "HELLO\nWORLD"}));
    // 00:01:05.5 is 65 seconds plus half of one, so 65.5, and the trailing X1:0 is ignored.
    EXPECT_EQ(captions[1], (TCaption{65.5, 67.0, "SECOND"}));
    // Writing the list back out and reading it again must give the same captions.
    EXPECT_EQ(ParseSubRip(WriteSubRip(captions)), captions);
}

// The two breaks each remove 10 seconds, so times after 20 move back by 10 and times after 60 move
// back by 20.
TEST(Captions, CutMovesThemAsThePictureMoves) {
    TBreakList breaks;
    breaks.Length = 100;
    breaks.Breaks = {{10, 20}, {50, 60}};
    const std::vector<TCaption> captions = {
        {2, 4, "before"},       {12, 18, "inside"},     {8, 14, "into the break"},
        {19, 25, "out of it"},  {30, 32, "between"},    {55, 70, "across the second"},
        {80, 82, "after both"}, {20, 20.05, "a sliver"}};
    // Here inside is dropped, 19 to 25 is clipped to 20 to 25 and moved to 10 to 15, 55 to 70
    // becomes 60 to 70 and then 40 to 50, and the sliver, which starts where the first break ends,
    // does not appear.
    const std::vector<TCaption> expected = {
        {2, 4, "before"},    {8, 10, "into the break"},     {10, 15, "out of it"},
        {20, 22, "between"}, {40, 50, "across the second"}, {60, 62, "after both"}};
    EXPECT_EQ(CutCaptions(captions, breaks), expected);
}

TEST(Captions, ArgumentsAddTheTrackAfterTheInputs) {
    // A command that picks its own streams, with chapters as a second input.
    QStringList picked = {"ffmpeg",     "-y",    "-i",     "rec.ts",        "-f",
                          "ffmetadata", "-i",    "ch.txt", "-map_chapters", "1",
                          "-map",       "0:v:0", "out.mp4"};
    // The caption file goes in after ch.txt as input 2, and its map and codec go before the output
    // name.
    AddCaptionArguments(&picked, "kept.srt", "eng");
    EXPECT_EQ(picked, QStringList({"ffmpeg",
                                   "-y",
                                   "-i",
                                   "rec.ts",
                                   "-f",
                                   "ffmetadata",
                                   "-i",
                                   "ch.txt",
                                   "-i",
                                   "kept.srt",
                                   "-map_chapters",
                                   "1",
                                   "-map",
                                   "0:v:0",
                                   "-map",
                                   "2:s:0",
                                   "-c:s",
                                   "mov_text",
                                   "-metadata:s:s:0",
                                   "language=eng",
                                   "out.mp4"}));
    // One that leaves the choice to ffmpeg keeps its first picture and sound.
    QStringList chosen = {"ffmpeg", "-i", "rec.mpg", "-vcodec", "libxvid", "out.mp4"};
    // Any -map turns off ffmpeg's own stream choice, so the first picture and sound are mapped
    // with a question mark, which makes each one optional.
    AddCaptionArguments(&chosen, "kept.srt", "und");
    EXPECT_EQ(chosen,
              QStringList({"ffmpeg", "-i", "rec.mpg", "-i", "kept.srt", "-vcodec", "libxvid",
                           "-map", "0:v:0?", "-map", "0:a:0?", "-map", "1:s:0", "-c:s", "mov_text",
                           "-metadata:s:s:0", "language=und", "out.mp4"}));
}
