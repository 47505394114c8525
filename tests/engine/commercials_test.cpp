// Commercial breaks: what comskip finds with the settings Clipwagon ships, reading its lists, and
// the encoder arguments that mark or cut the breaks.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "commercials_fixture.h"
#include "jobs/commercials.h"
#include "process/child_process.h"

using namespace commercials_test;

namespace {

// The first lines of a comskip list: 6873 frames at 2500, which the cases below read as a length
// of 274.92 seconds, that is 6873 / 25.00.
const QString Header = "FILE PROCESSING COMPLETE   6873 FRAMES AT  2500\n-------------------\n";

// One parse case: the EDL text, the list text, whether ParseBreakList must accept them, and the
// length and breaks it must then give.
struct ListCase {
    const char* name;
    QString edl, list;
    bool ok;
    double length;
    std::vector<TCommercialBreak> breaks;
};

// Lets gtest print a failing case by its name.
std::ostream& operator<<(std::ostream& os, const ListCase& c) {
    return os << c.name;
}

}  // namespace

class BreakListTest : public testing::TestWithParam<ListCase> {};

TEST_P(BreakListTest, ReadsTheBreaksAndTheLength) {
    const ListCase& c = GetParam();
    TBreakList list;
    QString why;
    // ASSERT stops here when acceptance differs, so a refused list is never compared; why tells
    // the reason on failure.
    ASSERT_EQ(ParseBreakList(c.edl, c.list, &list, &why), c.ok) << why.toStdString();
    if (c.ok) {
        EXPECT_DOUBLE_EQ(list.Length, c.length);
        EXPECT_EQ(list.Breaks, c.breaks);
    } else {
        // A refused list must always come with a reason.
        EXPECT_FALSE(why.isEmpty());
    }
}

// In AsComskipWritesThem the break is taken from the EDL's seconds (75.48 to 199.44), not from the
// list's frame numbers (1888 / 25 = 75.52). In Tidied, 10–20 and 15–30 overlap and merge into
// 10–30, 200–300 is cut at 274.92, and the blank line is skipped. NoLength fails because the list
// is empty, and NotAnEdl fails because a field is not a number.
INSTANTIATE_TEST_SUITE_P(
    Cases, BreakListTest,
    testing::Values(ListCase{"AsComskipWritesThem",
                             "75.48\t199.44\t0\n",
                             Header + "1888\t4987\n",
                             true,
                             274.92,
                             {{75.48, 199.44}}},
                    ListCase{"NoBreaks", "", Header, true, 274.92, {}},
                    // Sorted, merged where they overlap, and cut to the recording.
                    ListCase{"Tidied",
                             "200 300\n10 20 0\n15 30\n\n",
                             Header,
                             true,
                             274.92,
                             {{10, 30}, {200, 274.92}}},
                    ListCase{"NoLength", "10 20\n", "", false, 0, {}},
                    ListCase{"NotAnEdl", "10 twenty\n", Header, false, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Commercials, ShareOfTheRecording) {
    // (20 + 60) / 200 = 0.4.
    EXPECT_DOUBLE_EQ((TBreakList{200, {{10, 30}, {100, 160}}}.BreakShare()), 0.4);
    EXPECT_DOUBLE_EQ((TBreakList{0, {}}.BreakShare()), 1.0);  // unknown length: never safe
}

TEST(Commercials, ProgressIsTheLastPercentOfAChunk) {
    // Chunks end in carriage returns; only the last percent counts, so 62 and not 29.
    EXPECT_EQ(ComskipProgress(" 0:01:20 - 2010 frames in 2.02 sec(995.05 fps), 29%\r"
                              " 0:02:51 - 4293 frames in 3.01 sec(1426.25 fps), 62%\r"),
              62);
    // A chunk with no percent gives -1.
    EXPECT_EQ(ComskipProgress("Commercials were found.\n"), -1);
}

TEST(Commercials, ChaptersTakeTurnsAndCoverTheRecording) {
    // Times become milliseconds: 30.5 s is END=30500, and the show and commercial chapters
    // alternate with no gaps.
    EXPECT_EQ(ChapterMetadata({100, {{20, 30.5}}}),
              ";FFMETADATA1\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=20000\ntitle=Show\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=20000\nEND=30500\ntitle=Commercial\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=30500\nEND=100000\ntitle=Show\n");
    // A recording that starts and ends with a break has no empty show chapters.
    EXPECT_EQ(ChapterMetadata({100, {{0, 10}, {90, 100}}}).count("title="), 3);
}

// One encoder command: its text, whether to cut or mark, and the expected arguments.
struct ArgumentCase {
    const char* name;
    QString command;
    bool cut;
    QString expected;  // the arguments joined by "|"; empty when refused
};

std::ostream& operator<<(std::ostream& os, const ArgumentCase& c) {
    return os << c.name;
}

class EncoderArgumentsTest : public testing::TestWithParam<ArgumentCase> {};

TEST_P(EncoderArgumentsTest, PutsTheExtraWordsWhereFfmpegTakesThem) {
    const ArgumentCase& c = GetParam();
    // The input index is found on the command's own words, before the placeholders are replaced.
    const QStringList words = TChildProcess::f_split_command(c.command);
    QStringList arguments = words;
    arguments.replaceInStrings("%IF%", "/rec.ts").replaceInStrings("%OF%", "/out.mp4");
    // Kept so that a refused call can be shown to leave the arguments untouched.
    const QStringList before = arguments;
    const TBreakList list{100, {{10, 20}, {50, 60}}};
    const int input = EncoderInputIndex(words);
    QString why;
    // Chapters add the metadata file as one more input; with logo.png first it becomes input 2,
    // hence -map_chapters 2.
    const bool ok = c.cut ? AddCutArguments(&arguments, input, list, &why)
                          : AddChapterArguments(&arguments, input, "/tmp/x/chapters", &why);
    if (c.expected.isEmpty()) {
        EXPECT_FALSE(ok);
        EXPECT_FALSE(why.isEmpty());
        EXPECT_EQ(arguments, before);
    } else {
        EXPECT_TRUE(ok) << why.toStdString();
        EXPECT_EQ(arguments.join('|'), c.expected);
    }
}

// Keeps only frames outside both breaks, 10–20 and 50–60.
#define SELECT "select='not(between(t,10.000,20.000)+between(t,50.000,60.000))'"
// Closes the gaps: a frame at 65 s is shifted back 10 + 10 and lands at 45 s.
#define SETPTS "setpts='PTS-(10.000*gte(T,20.000)+10.000*gte(T,60.000))/TB'"

INSTANTIATE_TEST_SUITE_P(
    Cases, EncoderArgumentsTest,
    testing::Values(
        ArgumentCase{"Chapters", "ffmpeg -y -i %IF% -f mp4 -s 320x240 %OF%", false,
                     "ffmpeg|-y|-i|/rec.ts|-f|ffmetadata|-i|/tmp/x/chapters|-map_chapters|1|-f|"
                     "mp4|-s|320x240|/out.mp4"},
        ArgumentCase{"ChaptersAfterAnotherInput", "ffmpeg -i logo.png -i \"%IF%\" %OF%", false,
                     "ffmpeg|-i|logo.png|-i|/rec.ts|-f|ffmetadata|-i|/tmp/x/chapters|"
                     "-map_chapters|2|/out.mp4"},
        ArgumentCase{"Cut", "ffmpeg -y -i %IF% -f mp4 %OF%", true,
                     "ffmpeg|-y|-i|/rec.ts|-af|a" SELECT ",a" SETPTS "|-vf|" SELECT "," SETPTS
                     "|-f|mp4|/out.mp4"},
        // The cut goes before the command's own filters, on the recording's time stamps.
        ArgumentCase{"CutBeforeOwnFilters", "ffmpeg -i %IF% -vf yadif -filter:a volume=2 %OF%",
                     true,
                     "ffmpeg|-i|/rec.ts|-vf|" SELECT "," SETPTS ",yadif|-filter:a|a" SELECT
                     ",a" SETPTS ",volume=2|/out.mp4"},
        ArgumentCase{"CutRefusedBesideAFilterGraph",
                     "ffmpeg -i %IF% -filter_complex [0:v]scale=320:240 %OF%", true, ""},
        ArgumentCase{"NoInput", "ffmpeg -y %IF% %OF%", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The settings Clipwagon ships make comskip find the break between black frames and silence, and
// nothing in a show without them.
TEST(ComskipWithShippedSettings, FindsTheBreakAndNothingElse) {
    // An empty path means the shipped settings file was not found.
    const QString settings = ComskipSettingsFile();
    ASSERT_FALSE(settings.isEmpty());
    struct Case {
        QString recording;
        double length;
        std::vector<TCommercialBreak> breaks;
    };
    // For the break recording, Length = 150 + 120 + 2.5 = 272.5, and the break runs from 75.25 to
    // 75 + 4 × 30.5 + 0.25 = 197.25.
    for (const Case& c : {Case{RecordingWithBreak(), Length, {{BreakStart, BreakEnd}}},
                          Case{RecordingWithoutBreaks(), 80, {}}}) {
        ASSERT_FALSE(c.recording.isEmpty());
        QTemporaryDir output;
        QString log;
        const int exitCode =
            RunProgram("comskip", ComskipArguments(settings, output.path(), c.recording), &log);
        // comskip exits with 1 when it finds no commercials and with 0 when it finds some.
        EXPECT_EQ(exitCode, c.breaks.empty() ? 1 : 0) << log.toStdString();
        TBreakList list;
        QString why;
        ASSERT_TRUE(ReadBreakList(output.path(), &list, &why)) << why.toStdString();
        // A tolerance of one second allows for comskip working in whole frames and for its edge
        // detection.
        EXPECT_NEAR(list.Length, c.length, 1.0);
        ASSERT_EQ(list.Breaks.size(), c.breaks.size()) << c.recording.toStdString();
        for (size_t i = 0; i < c.breaks.size(); ++i) {
            EXPECT_NEAR(list.Breaks[i].Start, c.breaks[i].Start, 1.0);
            EXPECT_NEAR(list.Breaks[i].End, c.breaks[i].End, 1.0);
        }
    }
}
