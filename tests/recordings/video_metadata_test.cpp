/*
 * Tests the functions that turn a recording into names. ExtractNamePart and StripIllegalChars are
 * tested on raw strings. ReadVideoMetadata takes a file name and a TVideoSource and returns a
 * TVideoMetadata with type, show, episode, description and year. The groups cover each place a
 * name can come from: the file name alone, common recorder naming patterns, .nfo sidecars, .xml
 * sidecars beside .mpg files, and ASF attributes inside .dvr-ms files. Sidecar groups write files
 * into a TTestHome folder and check that a missing, malformed, oversized or hostile sidecar leaves
 * the names the file-name rules give.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <taglib/asffile.h>
#include <taglib/asftag.h>
#include <unistd.h>
#include <utime.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include "recordings/recording_test_support.h"
#include "recordings/sidecar_xml.h"
#include "recordings/video_metadata.h"
#include "recordings/video_source.h"
#include "support/test_support.h"

// ---- Name parts and illegal characters ----

struct NamePartCase {
    const char* name;
    // One-based index of the part to take; past the last part the last one is returned, so "a-b-c"
    // with 5 gives "c".
    int part;
    const char* expected;
};

class ExtractNamePartTest : public testing::TestWithParam<NamePartCase> {};

TEST_P(ExtractNamePartTest, SplitsAtDashesAndStops) {
    const NamePartCase& c = GetParam();
    EXPECT_EQ(ExtractNamePart(c.name, c.part).toStdString(), c.expected);
}

// A name without dashes splits at underscores, so "The_Show_Pilot" part 2 is "Show". With neither
// separator, every part is the name up to its extension, so "Holiday.avi" part 2 is "Holiday". '{'
// and ';' also end a part, and an empty part or empty name yields "N/A".
INSTANTIATE_TEST_SUITE_P(
    Names, ExtractNamePartTest,
    testing::Values(
        NamePartCase{"The Show-Pilot Episode-123-0.mpg", 1, "The Show"},
        NamePartCase{"The Show-Pilot Episode-123-0.mpg", 2, "Pilot Episode"},
        NamePartCase{"The_Show_Pilot.mpg", 1, "The"}, NamePartCase{"The_Show_Pilot.mpg", 2, "Show"},
        NamePartCase{"Holiday.avi", 1, "Holiday"}, NamePartCase{"Holiday.avi", 2, "Holiday"},
        // the first character of a part is kept, even a dot
        NamePartCase{"Show-.mpg", 1, "Show"}, NamePartCase{"Show-.mpg", 2, ".mpg"},
        NamePartCase{"Show-", 2, "N/A"}, NamePartCase{"", 1, "N/A"},
        NamePartCase{"The Show-Pilot{TV}.mp4", 2, "Pilot"}, NamePartCase{"News;late.ts", 1, "News"},
        NamePartCase{"a-b-c", 5, "c"}, NamePartCase{"Show__Ep.mpg", 2, "-Ep"},
        // trimmed only where a stop character ended the part; double blanks once
        NamePartCase{"  Late  Show \t- x.mpg", 1, "Late Show"},
        NamePartCase{" Late   Show", 1, " Late  Show"}));

TEST(StripIllegalChars, RemovesSeparatorsReservedAndControlCharacters) {
    // The colon and the dash are dropped but the blanks on both sides of the dash stay, which
    // leaves two blanks before the last word.
    EXPECT_EQ(StripIllegalChars("Law: Order - SVU"), "Law Order  SVU");
    EXPECT_EQ(StripIllegalChars("a\\b/c:d*e?f\"g<h>i|j-k"), "abcdefghijk");
    // The literal is split after \x7f so that the following "b" is not read as one more hex digit
    // of that escape.
    EXPECT_EQ(StripIllegalChars("Line\r\nbreak\tand\x7f"
                                "bell\a"),
              "Linebreakandbell");
    // Non-ASCII letters, brackets and parentheses survive, while the line separator U+2028 is
    // removed, leaving a single blank before "(1)".
    EXPECT_EQ(StripIllegalChars(QString::fromUtf8("Caf\u00e9 [Movie] \u2028(1)")),
              QString::fromUtf8("Caf\u00e9 [Movie] (1)"));
}

// ---- File-name rules ----

struct FileNameCase {
    int sourceType;
    const char* fileName;
    // Expected type after any tag in the name has overridden the source's type.
    int type;
    const char* show;
    const char* episode;
};

class FileNameRules : public testing::TestWithParam<FileNameCase> {};

TEST_P(FileNameRules, ReadTypeShowAndEpisodeFromTheName) {
    const FileNameCase& c = GetParam();
    TVideoSource source;
    // A folder that does not exist means no sidecar is found, so only the file-name rules apply
    // and the description stays empty.
    source.Path = "/nonexistent/folder";
    source.VideoType = c.sourceType;
    const TVideoMetadata meta = ReadVideoMetadata(c.fileName, source);
    EXPECT_EQ(meta.VideoType, c.type);
    EXPECT_EQ(meta.ShowName.toStdString(), c.show);
    EXPECT_EQ(meta.EpisodeName.toStdString(), c.episode);
    EXPECT_EQ(meta.Description, "");
}

// A tag such as {MO} or {TV} overrides the source type, and an untagged name in a type-10 source
// stays type 10 and is still split at the dash. Types 1, 2 and 3 put a bracketed label in the
// show. A movie keeps its name without the tag as the episode, while a music video keeps only part
// 1, so "Band-Song" gives "Band".
INSTANTIATE_TEST_SUITE_P(
    Names, FileNameRules,
    testing::Values(FileNameCase{0, "The Show-Pilot Episode-123-0.mpg", 0, "The Show",
                                 "Pilot Episode"},
                    FileNameCase{0, "Big Film{MO}.mp4", 1, "[Movie]", "Big Film"},
                    FileNameCase{10, "The Show-Pilot{TV}.mp4", 0, "The Show", "Pilot"},
                    FileNameCase{10, "Untagged-Thing.mp4", 10, "Untagged", "Thing"},
                    FileNameCase{3, "Family Trip.avi", 3, "[Home Movie]", "Family Trip"},
                    // the first tag of the table wins, wherever it stands
                    FileNameCase{0, "Clip{MV}{MO}.mp4", 1, "[Movie]", "Clip"},
                    FileNameCase{2, "Band-Song.ts", 2, "[Music Video]", "Band"}));

// ---- Names in the conventions of today's recorders ----

struct ConventionCase {
    const char* fileName;
    const char* show;
    const char* episode;
    // Year comes from a "(yyyy)" after the show and is 0 otherwise; a date elsewhere in the name
    // does not set it.
    int year;
};

// Cases get index names such as Name0 and Name1 through the generator below, since gtest accepts
// only letters, digits and underscores in parameter names.
class RecorderFileNames : public testing::TestWithParam<ConventionCase> {};

// Season and episode go into the episode name as "S01E02", the form the tagging reads.
TEST_P(RecorderFileNames, GiveShowSeasonEpisodeTitleAndYear) {
    const ConventionCase& c = GetParam();
    TVideoSource source;
    source.Path = "/nonexistent/folder";
    const TVideoMetadata meta = ReadVideoMetadata(c.fileName, source);
    EXPECT_EQ(meta.VideoType, 0);
    EXPECT_EQ(meta.ShowName.toStdString(), c.show);
    EXPECT_EQ(meta.EpisodeName.toStdString(), c.episode);
    EXPECT_EQ(meta.Year, c.year);
}

// A lower-case "s01e02" is upper-cased, "E02E03" keeps only the first episode, and a one-digit
// season stays "S1". Dots stand for blanks in "Show.Name.S01E02" but not in "Mr. Bean". A date
// becomes "mmm dd yy", so "2026-12-13" gives "Dec 13 26", and a bracketed recording stamp is
// dropped. The impossible 2026-13-45 is no date, so the dash split gives "2026". A season code
// with nothing before it leaves show and episode both as the whole stem.
INSTANTIATE_TEST_SUITE_P(
    Conventions, RecorderFileNames,
    testing::Values(
        // Plex, Jellyfin, Sonarr
        ConventionCase{"Show (2019) - S01E02 - Title.ts", "Show", "S01E02 Title", 2019},
        ConventionCase{"The Show - S01E02 - The Title.mkv", "The Show", "S01E02 The Title", 0},
        ConventionCase{"Show - s01e02.ts", "Show", "S01E02", 0},
        ConventionCase{"Show - S01E02E03 - Double.ts", "Show", "S01E02 Double", 0},
        ConventionCase{"Show S01E02 Title.ts", "Show", "S01E02 Title", 0},
        ConventionCase{"Mr. Bean S01E02 Title.ts", "Mr. Bean", "S01E02 Title", 0},
        ConventionCase{"Show.Name.S01E02.The.Title.mkv", "Show Name", "S01E02 The Title", 0},
        ConventionCase{"Show S1E120 Long Run.ts", "Show", "S1E120 Long Run", 0},
        // HDHomeRun: first airing and the recording's time stamp
        ConventionCase{"Show S11E04 20171016 [20171016-2000].mpg", "Show", "S11E04", 0},
        // dated episodes
        ConventionCase{"Show - 2026-12-13 - Title.ts", "Show", "Dec 13 26 Title", 0},
        ConventionCase{"News (2001) - 2026-12-13 19 00 00 - Late.ts", "News", "Dec 13 26 Late",
                       2001},
        ConventionCase{"Show 2018_06_21_20_00_00.ts", "Show", "Jun 21 18", 0},
        ConventionCase{"Jeopardy 20171016 [20171016-2330].mpg", "Jeopardy", "Oct 16 17", 0},
        // the program's own forms, and names that only look alike
        ConventionCase{"The Show-Pilot Episode-123-0.mpg", "The Show", "Pilot Episode", 0},
        ConventionCase{"Show-S01E02-1-2.mpg", "Show", "S01E02", 0},
        ConventionCase{"The_Show_S01E02.mpg", "The", "Show", 0},
        ConventionCase{"Show-S01E02 Title{TV}.mp4", "Show", "S01E02 Title", 0},
        ConventionCase{"Show - 2026-13-45 - Title.ts", "Show", "2026", 0},
        ConventionCase{"S01E02 Title.ts", "S01E02 Title", "S01E02 Title", 0}),
    [](const auto& info) { return "Name" + std::to_string(info.index); });

// ---- Kodi-style .nfo sidecars ----

struct NfoCase {
    const char* what;
    QByteArray content;
    int type;
    std::string show;
    std::string episode;
    std::string description;
    // Year from <year>, or the year of <aired> or <premiered>; 0 when none is given.
    int year;
};

class NfoSidecar : public testing::TestWithParam<NfoCase> {};

// The recording's own name gives "Fallback Show" and "Fallback Ep" by the file-name rules.
TEST_P(NfoSidecar, GivesTheNamesOrFallsBackToTheFileName) {
    const NfoCase& c = GetParam();
    TTestHome home;
    TVideoSource source;
    // The .nfo must share the recording's stem: "Fallback Show-Fallback Ep.ts" looks for "Fallback
    // Show-Fallback Ep.nfo" in the source folder.
    source.Path = home.MakeFolder("jellyfin");
    WriteFile(source.Path + "Fallback Show-Fallback Ep.nfo", c.content);

    const TVideoMetadata meta = ReadVideoMetadata("Fallback Show-Fallback Ep.ts", source);
    EXPECT_EQ(meta.VideoType, c.type) << c.what;
    EXPECT_EQ(meta.ShowName.toStdString(), c.show) << c.what;
    EXPECT_EQ(meta.EpisodeName.toStdString(), c.episode) << c.what;
    EXPECT_EQ(meta.Description.toStdString(), c.description) << c.what;
    EXPECT_EQ(meta.Year, c.year) << c.what;
}

// XML declaration put before the first case only; the other cases show that a bare root element is
// read as well.
const QByteArray NfoHeader = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n";

// Season 1 and episode 2 are padded to "S01E02" and joined to the title, with an aired date alone
// the episode is "Dec 13 26", and a movie title gets its year, "Big Film (1999)". A root other
// than episodedetails or movie, a movie without a title, or text that is not XML leaves the
// file-name names with type 0. Names are cut at 200 characters and the plot at 4000.
INSTANTIATE_TEST_SUITE_P(
    Documents, NfoSidecar,
    testing::Values(
        NfoCase{"an episode",
                NfoHeader + "<episodedetails><title>Pilot</title><showtitle>Nfo Show</showtitle>"
                            "<season>1</season><episode>2</episode><plot>It starts.</plot>"
                            "<aired>2026-12-13</aired><ratings><rating><value>7</value>"
                            "</rating></ratings></episodedetails>",
                0, "Nfo Show", "S01E02 Pilot", "It starts.", 2026},
        NfoCase{"an episode without a show title keeps the file name's",
                "<episodedetails><title>Pilot</title><season>3</season><episode>12</episode>"
                "</episodedetails>",
                0, "Fallback Show", "S03E12 Pilot", "", 0},
        NfoCase{"an episode known by its day",
                "<episodedetails><showtitle>News</showtitle><aired>2026-12-13</aired>"
                "</episodedetails>",
                0, "News", "Dec 13 26", "", 2026},
        NfoCase{"a movie",
                "<movie><title>Big Film</title><plot>Long.</plot><year>1999</year></movie>", 1,
                "[Movie]", "Big Film (1999)", "Long.", 1999},
        NfoCase{"a movie with a premiere date",
                "<movie><title>Big Film</title><premiered>2004-05-06</premiered></movie>", 1,
                "[Movie]", "Big Film (2004)", "", 2004},
        NfoCase{"a web address after the document is allowed",
                "<episodedetails><showtitle>S</showtitle><title>T</title></episodedetails>\n"
                "https://www.themoviedb.org/tv/1\n",
                0, "S", "T", "", 0},
        NfoCase{"not XML", "this is <<< not xml", 0, "Fallback Show", "Fallback Ep", "", 0},
        NfoCase{"a show's own .nfo", "<tvshow><title>Whole Show</title></tvshow>", 0,
                "Fallback Show", "Fallback Ep", "", 0},
        NfoCase{"a movie without a title", "<movie><plot>?</plot></movie>", 0, "Fallback Show",
                "Fallback Ep", "", 0},
        NfoCase{"names and plots are capped",
                "<episodedetails><showtitle>" + QByteArray(300, 's') + "</showtitle><title>" +
                    QByteArray(300, 't') + "</title><plot>" + QByteArray(10000, 'p') +
                    "</plot></episodedetails>",
                0, std::string(200, 's'), std::string(200, 't'), std::string(4000, 'p'), 0}),
    [](const auto& info) { return "Nfo" + std::to_string(info.index); });

// ---- SageTV sidecars ----

namespace {

// XML declaration and a DOCTYPE referring to an external DTD, put before every document Sidecar
// builds.
const char* const SageDoctype =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE sageShowInfo SYSTEM \"http://download.sage.tv/sageShowInfo_1_0.dtd\">\n";

// Wraps showElement in sageShowInfo and showList after the prelude; Sidecar("") gives a list with
// no show at all.
QByteArray Sidecar(const QByteArray& showElement) {
    return QByteArray(SageDoctype) + "<sageShowInfo version=\"1.0\"><showList>" + showElement +
           "</showList></sageShowInfo>\n";
}

}  // namespace

struct SidecarCase {
    const char* what;
    QByteArray content;
    const char* show;
    const char* episode;
};

class SageTVSidecar : public testing::TestWithParam<SidecarCase> {};

// The recording's own name gives "Fallback Show" and "Fallback Ep" by the file-name rules.
TEST_P(SageTVSidecar, GivesTheNamesOrFallsBackToTheFileName) {
    const SidecarCase& c = GetParam();
    // New York time makes the UTC start-time case fall on the previous local day.
    TScopedTimeZone zone("America/New_York");
    TTestHome home;
    TVideoSource source;
    source.Path = home.MakeFolder("sage");
    source.VideoType = 0;
    // Only .mpg recordings look for a sidecar, named as the whole recording name plus ".xml".
    // Without one, the "-1-2" tail is dropped by the file-name rules, leaving "Fallback Show" and
    // "Fallback Ep".
    const QString recording = "Fallback Show-Fallback Ep-1-2.mpg";
    // A real file in the folder; the external-entity case points at it, and its content must never
    // appear in a name.
    WriteFile(source.Path + "secret.txt", "TOPSECRET");
    QByteArray content = c.content;
    // Placeholder replaced by the real path so that the external entity refers to an existing
    // file.
    content.replace("SECRET_PATH", (source.Path + "secret.txt").toUtf8());
    WriteFile(source.Path + recording + ".xml", content);

    // A two-second bound catches documents whose entities would expand without end.
    QElapsedTimer timer;
    timer.start();
    const TVideoMetadata meta = ReadVideoMetadata(recording, source);
    EXPECT_LT(timer.elapsed(), 2000) << c.what;
    EXPECT_EQ(meta.ShowName.toStdString(), c.show) << c.what;
    EXPECT_EQ(meta.EpisodeName.toStdString(), c.episode) << c.what;
    EXPECT_EQ(meta.VideoType, 0);
    EXPECT_EQ(meta.Description, "");
}

// Eight levels each repeat the one before ten times, so &i; stands for 10^8 copies of the first
// entity; the reader has to give up rather than expand it.
const QByteArray BillionLaughs =
    "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
    "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
    "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
    "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">"
    "<!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\"><!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]>"
    "<r><showList><show><title>&i;</title><episode>E</episode></show></showList></r>";

// An empty episode is named from the airing day plus the epgId, "Mar 15 07 (EP123)".
// "2012-04-05T01:00:02.34Z" is 21:00 on Apr 4 in New York, so it gives "Apr 04 12 (EP9)". When the
// episode is empty or missing, a start time in another format, an impossible date or no airing
// makes the whole sidecar fall back, title included. The external entity is left out, so "A&x;B"
// reads "AB".
INSTANTIATE_TEST_SUITE_P(
    Documents, SageTVSidecar,
    testing::Values(SidecarCase{"title and episode",
                                Sidecar("<show epgId=\"EP1\"><title>Sage Show</title>"
                                        "<episode>Sage Ep</episode></show>"),
                                "Sage Show", "Sage Ep"},
                    SidecarCase{
                        "no episode: airing date and guide id",
                        Sidecar("<show epgId=\"EP123\"><title>Sage Show</title><episode></episode>"
                                "<airing startTime=\"2007-03-15T20:00:00\"/></show>"),
                        "Sage Show", "Mar 15 07 (EP123)"},
                    SidecarCase{"a UTC start time names the local day",
                                Sidecar("<show epgId=\"EP9\"><title>Late</title>"
                                        "<airing startTime=\"2012-04-05T01:00:02.34Z\"/></show>"),
                                "Late", "Apr 04 12 (EP9)"},
                    SidecarCase{"not XML", "this is <<< not xml", "Fallback Show", "Fallback Ep"},
                    SidecarCase{"empty file", "", "Fallback Show", "Fallback Ep"},
                    SidecarCase{"no show element", Sidecar(""), "Fallback Show", "Fallback Ep"},
                    SidecarCase{"start time of another form",
                                Sidecar("<show epgId=\"EP1\"><title>S</title>"
                                        "<airing startTime=\"15/03/2007 20:00\"/></show>"),
                                "Fallback Show", "Fallback Ep"},
                    SidecarCase{"start time that is no date",
                                Sidecar("<show epgId=\"EP1\"><title>S</title>"
                                        "<airing startTime=\"2007-13-45T20:00:00\"/></show>"),
                                "Fallback Show", "Fallback Ep"},
                    SidecarCase{"no airing", Sidecar("<show epgId=\"EP1\"><title>S</title></show>"),
                                "Fallback Show", "Fallback Ep"},
                    SidecarCase{"an external entity is not read",
                                "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM "
                                "\"file://SECRET_PATH\">]><r><showList><show><title>A&x;B</title>"
                                "<episode>E</episode></show></showList></r>",
                                "AB", "E"},
                    SidecarCase{"entity expansion without bound", BillionLaughs, "Fallback Show",
                                "Fallback Ep"}));

TEST(SageTVSidecarFile, OnlyARegularFileOfSidecarSizeIsRead) {
    TTestHome home;
    TVideoSource source;
    source.Path = home.MakeFolder("sage");
    // A sidecar that is a folder, or a link to a device that never ends, is no sidecar.
    QDir().mkpath(source.Path + "A-B.mpg.xml");
    // Reading the link's target would never end, so getting "C" back shows the file is turned away
    // before its content is read.
    ASSERT_TRUE(QFile::link("/dev/zero", source.Path + "C-D.mpg.xml"));
    // Both fall back to part 1 of the file name.
    EXPECT_EQ(ReadVideoMetadata("A-B.mpg", source).ShowName, "A");
    EXPECT_EQ(ReadVideoMetadata("C-D.mpg", source).ShowName, "C");
    // Another extension than .mpg does not look for a sidecar.
    WriteFile(source.Path + "E-F.ts.xml",
              Sidecar("<show><title>Sage</title><episode>Ep</episode></show>"));
    // Would be "Sage" if a .ts recording looked for a .xml sidecar.
    EXPECT_EQ(ReadVideoMetadata("E-F.ts", source).ShowName, "E");
}

// Sidecars are read one after another by a reader that is kept: an entity one of them declares
// must not be known while reading the next, past the expansion check that saw only its own.
TEST(SageTVSidecarFile, EntitiesOfOneSidecarAreUnknownInTheNext) {
    const QByteArray declares =
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY t \"Declared\">]><r><title>&t;</title></r>";
    const QByteArray uses = "<?xml version=\"1.0\"?><r><title>&t;</title></r>";
    const QByteArray plain = "<?xml version=\"1.0\"?><r><title>Plain</title></r>";
    TXmlElement root;
    // The first document declares t in its own DOCTYPE and reads as "Declared".
    ASSERT_TRUE(ParseSidecar(declares, &root));
    EXPECT_EQ(root.ChildText(QLatin1StringView("title")), "Declared");
    // Checking "uses" again after "plain" shows that neither a failed nor a successful read in
    // between brings t back.
    for (const QByteArray& next : {uses, plain, uses}) {
        TXmlElement again;
        const bool read = ParseSidecar(next, &again);
        // A document using an undeclared entity fails outright and leaves the element's text
        // empty, instead of dropping the reference and going on.
        EXPECT_EQ(read, next == plain);
        EXPECT_EQ(again.ChildText(QLatin1StringView("title")), read ? "Plain" : "");
    }
}

// ---- Hostile sidecars ----

namespace {

// A sidecar of either kind with doctype before the root and title as the show's title.
QByteArray HostileSidecar(bool sage, const QByteArray& doctype, const QByteArray& title) {
    // The episode title is "E" for both kinds, so only the show name tells whether the sidecar was
    // used.
    return sage ? "<?xml version=\"1.0\"?>" + doctype + "<r><showList><show><title>" + title +
                      "</title><episode>E</episode></show></showList></r>"
                : "<?xml version=\"1.0\"?>" + doctype + "<episodedetails><showtitle>" + title +
                      "</showtitle><title>E</title></episodedetails>";
}

// The peak memory (KiB) of a child that reads the metadata of recording in source; the child
// exits with 0 when the show name came from the file name.
long PeakOfRead(const TVideoSource& source, const QString& recording, int* exitCode) {
    // Forking keeps any large allocation or crash in the child, and lets wait4 report that child's
    // own peak resident size.
    const pid_t child = fork();
    if (child == 0) {
        const TVideoMetadata meta = ReadVideoMetadata(recording, source);
        // _exit skips destructors and atexit handlers copied from the test process; exit code 1
        // means the sidecar named the show.
        _exit(meta.ShowName == "Fallback Show" ? 0 : 1);
    }
    int status = 0;
    struct rusage usage {};
    // ru_maxrss is the child's peak resident set in kilobytes on Linux. The child starts as a copy
    // of the parent, so only the difference between two runs tells anything.
    wait4(child, &status, 0, &usage);
    *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return usage.ru_maxrss;
}

}  // namespace

struct HostileCase {
    const char* what;
    QByteArray doctype;
    QByteArray title;
};

class HostileSidecars : public testing::TestWithParam<HostileCase> {};

// Whatever a sidecar under the size cap holds, reading it costs little memory and time, and
// the recording is named by its file name. Compared with a child reading a plain sidecar.
TEST_P(HostileSidecars, CostLittleAndFallBackToTheFileName) {
    const HostileCase& c = GetParam();
    TTestHome home;
    TVideoSource source;
    source.Path = home.MakeFolder("recordings");
    // Both sidecar kinds are checked in one case: an .mpg recording with a .xml beside it, and a
    // .ts recording with a .nfo of the same stem.
    for (const bool sage : {true, false}) {
        const QString recording = sage ? "Fallback Show-Ep.mpg" : "Fallback Show-Ep.ts";
        const QString sidecar = source.Path + (sage ? recording + ".xml" : "Fallback Show-Ep.nfo");
        // The plain sidecar gives the baseline memory and proves the sidecar is read at all, so
        // the fallback below cannot come from the sidecar being ignored.
        WriteFile(sidecar, HostileSidecar(sage, "", "Plain Show"));
        int plainExit = 0;
        const long plain = PeakOfRead(source, recording, &plainExit);
        ASSERT_EQ(plainExit, 1) << "the plain sidecar names the show";

        // The same path is overwritten, so the second read sees only the hostile content.
        WriteFile(sidecar, HostileSidecar(sage, c.doctype, c.title));
        int hostileExit = -1;
        QElapsedTimer timer;
        timer.start();
        const long hostile = PeakOfRead(source, recording, &hostileExit);
        EXPECT_LT(timer.elapsed(), 5000) << c.what;
        EXPECT_EQ(hostileExit, 0) << c.what << (sage ? " (SageTV)" : " (.nfo)");
        // 16 * 1024 KiB is 16 MiB above the plain read's peak.
        EXPECT_LT(hostile - plain, 16 * 1024) << c.what << (sage ? " (SageTV)" : " (.nfo)");
    }
}

// A 4000-character entity used 10,000 times would expand to 40,000,000 characters. The nested case
// stands for 10^6 copies of its first entity. In the third case a and b refer to each other
// without end, and in the fourth a parameter entity declares x indirectly. The last case is a
// plain 2 MiB title.
INSTANTIATE_TEST_SUITE_P(
    Documents, HostileSidecars,
    testing::Values(
        HostileCase{"a 4000-character entity used 10,000 times",
                    "<!DOCTYPE r [<!ENTITY e \"" + QByteArray(4000, 'A') + "\">]>",
                    QByteArray("&e;").repeated(10000)},
        HostileCase{"nested entities",
                    "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
                    "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                    "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                    "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
                    "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                    "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>",
                    "&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;"},
        HostileCase{"an entity that refers to itself",
                    "<!DOCTYPE r [<!ENTITY a \"x&b;\"><!ENTITY b \"y&a;\">]>", "&a;"},
        HostileCase{"parameter entities",
                    "<!DOCTYPE r [<!ENTITY % a \"<!ENTITY x 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'>\">"
                    "%a;]>",
                    "&x;"},
        HostileCase{"a sidecar over the size cap", "", QByteArray(2 * 1024 * 1024, 'x')}),
    [](const auto& info) { return "Hostile" + std::to_string(info.index); });

// ---- Media Center recordings ----

namespace {

// Values MakeRecording writes: the title as the standard title field, the other three as WM/Genre,
// WM/SubTitle and WM/SubTitleDescription.
struct AsfAttributes {
    const char* genre;
    const char* title;
    const char* subTitle;
    const char* description;
};

// A small ASF file made by ffmpeg, with the attributes written by TagLib.
bool MakeRecording(const QString& path, const AsfAttributes& a) {
    // A 0.2-second lavfi test pattern at 10 frames per second gives two 64x48 frames. -y
    // overwrites an existing file and -v error keeps the output to errors.
    if (RunProgram("ffmpeg", {"-y", "-v", "error", "-f", "lavfi", "-i",
                              "testsrc=duration=0.2:size=64x48:rate=10", "-f", "asf", path}) != 0) {
        return false;
    }
    // TagLib then opens the new file and writes the attributes into it.
    TagLib::ASF::File file(QFile::encodeName(path).constData());
    if (!file.isValid()) {
        return false;
    }
    TagLib::ASF::Tag* tag = file.tag();
    tag->setTitle(TagLib::String(a.title, TagLib::String::UTF8));
    auto set = [tag](const char* name, const char* value) {
        // Empty values are not written at all, so a case tests a missing attribute rather than an
        // empty one.
        if (*value) {
            tag->setAttribute(name, TagLib::String(value, TagLib::String::UTF8));
        }
    };
    set("WM/Genre", a.genre);
    set("WM/SubTitle", a.subTitle);
    set("WM/SubTitleDescription", a.description);
    // Setup fails when TagLib cannot write the file back.
    return file.save();
}

void SetLastWrite(const QString& path, const QDateTime& when) {
    // Sets both access and modification time to the given local moment, in seconds since 1970.
    const utimbuf times{when.toSecsSinceEpoch(), when.toSecsSinceEpoch()};
    utime(QFile::encodeName(path).constData(), &times);
}

}  // namespace

struct MediaCenterCase {
    const char* what;
    AsfAttributes attributes;
    int sourceType;
    int type;
    const char* show;
    const char* episode;
    const char* description;
};

class MediaCenterRecording : public testing::TestWithParam<MediaCenterCase> {};

// Last written at 20:31 on 15 March 2007, which names an episode without one "Mar 15 07 0830pm".
TEST_P(MediaCenterRecording, ReadsTheRecordingsAttributes) {
    const MediaCenterCase& c = GetParam();
    TTestHome home;
    TVideoSource source;
    source.Path = home.MakeFolder("mce");
    source.VideoType = c.sourceType;
    // The file-name rules would give show "Not" and episode "The Name", so any other result shows
    // that the attributes were used.
    const QString name = "Not-The Name.dvr-ms";
    ASSERT_TRUE(MakeRecording(source.Path + name, c.attributes)) << c.what;
    // Set after MakeRecording returns, since saving the tags writes the file and would move its
    // time.
    SetLastWrite(source.Path + name, QDateTime(QDate(2007, 3, 15), QTime(20, 31)));

    const TVideoMetadata meta = ReadVideoMetadata(name, source);
    EXPECT_EQ(meta.VideoType, c.type) << c.what;
    EXPECT_EQ(meta.ShowName.toStdString(), c.show) << c.what;
    EXPECT_EQ(meta.EpisodeName.toStdString(), c.episode) << c.what;
    EXPECT_EQ(meta.Description.toStdString(), c.description) << c.what;
}

// Genre "Movies" or "Movie" turns even a TV source into type 1, with "[Movie]" as show and the
// title as episode, dropping the subtitle. "movie night" stays a series. Without a subtitle, or
// for a movie without a title, the episode is the last-write time, and 20:31 shows as "0830pm". A
// type-3 source keeps its type.
INSTANTIATE_TEST_SUITE_P(
    Attributes, MediaCenterRecording,
    testing::Values(MediaCenterCase{"a series",
                                    {"Drama", "The Show", "Pilot", "First one."},
                                    3,
                                    3,
                                    "The Show",
                                    "Pilot",
                                    "First one."},
                    MediaCenterCase{"a movie genre, even in a TV source",
                                    {"Movies", "Big Film", "ignored", "A film."},
                                    0,
                                    1,
                                    "[Movie]",
                                    "Big Film",
                                    "A film."},
                    MediaCenterCase{"genre compared with case",
                                    {"movie night", "Quiz", "Final", ""},
                                    0,
                                    0,
                                    "Quiz",
                                    "Final",
                                    ""},
                    MediaCenterCase{"no subtitle: the recording time",
                                    {"Comedy", "The Show", "", ""},
                                    0,
                                    0,
                                    "The Show",
                                    "Mar 15 07 0830pm",
                                    ""},
                    MediaCenterCase{"a movie without a title",
                                    {"Movie", "", "", ""},
                                    0,
                                    1,
                                    "[Movie]",
                                    "Mar 15 07 0830pm",
                                    ""}));

TEST(MediaCenterRecordingFile, UnreadableAttributesAreEmpty) {
    TTestHome home;
    TVideoSource source;
    source.Path = home.MakeFolder("mce");
    // The upper-case .DVR-MS extension still takes the attribute path; the file-name rules would
    // have given show "Broken".
    const QString path = WriteFile(source.Path + "Broken-Name.DVR-MS", "not an ASF file at all");
    SetLastWrite(path, QDateTime(QDate(2007, 3, 15), QTime(20, 31)));
    const TVideoMetadata meta = ReadVideoMetadata("Broken-Name.DVR-MS", source);
    // An unreadable file yields an empty show rather than a file-name part, while the time name
    // still comes from the last write.
    EXPECT_EQ(meta.ShowName, "");
    EXPECT_EQ(meta.EpisodeName, "Mar 15 07 0830pm");
    EXPECT_EQ(meta.Description, "");
}
