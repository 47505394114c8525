/*
 * Tests how a video's type, show name, episode name and description are found. They come from the
 * dash-separated parts of a file name, from a tag in braces, from an XML sidecar file beside a
 * .mpg recording, or from the ASF attributes of a .dvr-ms recording. ReadVideoMetadata takes a
 * base file name and a source; the source's Path gives the folder and its VideoType gives the
 * default type. Parameterized suites run one row per case. The sidecar cases also limit the read
 * time and check that entities are not expanded from outside or without bound. The ASF cases build
 * real files with ffmpeg and TagLib and set the last-write time, which becomes the episode name
 * when there is no subtitle.
 */
#include <gtest/gtest.h>
#include <taglib/asffile.h>
#include <taglib/asftag.h>
#include <utime.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include "library/library_test_support.h"
#include "library/u_video_metadata.h"
#include "library/u_video_source.h"
#include "support/test_support.h"

// ---- Name parts and illegal characters ----

struct NamePartCase {
    const char* name;
    // A 1-based part number: 1 is the show and 2 is the episode.
    int part;
    const char* expected;
};

class ExtractNamePartTest : public testing::TestWithParam<NamePartCase> {};

TEST_P(ExtractNamePartTest, SplitsAtDashesAndStops) {
    const NamePartCase& c = GetParam();
    EXPECT_EQ(ExtractNamePart(c.name, c.part).toStdString(), c.expected);
}

// Parts are split at '-', or at '_' when there is none. A name with no separator gives the name
// without its extension for every part, a part past the last one gives the last part, an empty
// part gives "N/A", and '{' or ';' also ends a part.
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
    // The colon and the dash are removed but the blanks around them stay, so two blanks are left
    // between "Order" and "SVU".
    EXPECT_EQ(StripIllegalChars("Law: Order - SVU"), "Law Order  SVU");
    EXPECT_EQ(StripIllegalChars("a\\b/c:d*e?f\"g<h>i|j-k"), "abcdefghijk");
    // CR, LF, tab, DEL and BEL are removed as control characters.
    EXPECT_EQ(StripIllegalChars("Line\r\nbreak\tand\x7f"
                                "bell\a"),
              "Linebreakandbell");
    // Brackets, parentheses and accented letters stay; the Unicode line separator is removed.
    EXPECT_EQ(StripIllegalChars(QString::fromUtf8("Caf\u00e9 [Movie] \u2028(1)")),
              QString::fromUtf8("Caf\u00e9 [Movie] (1)"));
}

// ---- File-name rules ----

struct FileNameCase {
    int sourceType;
    const char* fileName;
    int type;
    const char* show;
    const char* episode;
};

class FileNameRules : public testing::TestWithParam<FileNameCase> {};

TEST_P(FileNameRules, ReadTypeShowAndEpisodeFromTheName) {
    const FileNameCase& c = GetParam();
    TVideoSource source;
    // The folder does not exist, so no sidecar or file content is read and only the name rules
    // apply; for that reason Description is always empty.
    source.Path = "/nonexistent/folder";
    source.VideoType = c.sourceType;
    const TVideoMetadata meta = ReadVideoMetadata(c.fileName, source);
    EXPECT_EQ(meta.VideoType, c.type);
    EXPECT_EQ(meta.ShowName.toStdString(), c.show);
    EXPECT_EQ(meta.EpisodeName.toStdString(), c.episode);
    EXPECT_EQ(meta.Description, "");
}

// A {MO} tag gives type 1, the show "[Movie]" and the name before the tag as the episode, whatever
// the source type. {TV} gives type 0 with the dash parts. An untagged name keeps the source type,
// and sources of types 3 and 2 get a fixed bracketed show name.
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

// ---- SageTV sidecars ----

namespace {

// The DOCTYPE names an external DTD; a read must still finish within the two seconds the test
// allows.
const char* const SageDoctype =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE sageShowInfo SYSTEM \"http://download.sage.tv/sageShowInfo_1_0.dtd\">\n";

// Wraps one show element in the showList and root elements a sidecar is expected to have.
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
    // Pins the local time zone so that a UTC start time falls on a known day: 01:00:02 UTC on 5
    // April 2012 is 21:00 on 4 April in New York, which is four hours behind UTC at that time of
    // year.
    TScopedTimeZone zone("America/New_York");
    TTestHome home;
    TVideoSource source;
    source.Path = home.MakeFolder("sage");
    source.VideoType = 0;
    const QString recording = "Fallback Show-Fallback Ep-1-2.mpg";
    // A real readable file beside the recording, which the external-entity case points at through
    // SECRET_PATH; its text must not show up in any name.
    WriteFile(source.Path + "secret.txt", "TOPSECRET");
    QByteArray content = c.content;
    content.replace("SECRET_PATH", (source.Path + "secret.txt").toUtf8());
    // The sidecar is found by appending ".xml" to the recording's full name, extension included.
    WriteFile(source.Path + recording + ".xml", content);

    QElapsedTimer timer;
    timer.start();
    const TVideoMetadata meta = ReadVideoMetadata(recording, source);
    // A reader that expanded entities without limit would take longer than this bound.
    EXPECT_LT(timer.elapsed(), 2000) << c.what;
    EXPECT_EQ(meta.ShowName.toStdString(), c.show) << c.what;
    EXPECT_EQ(meta.EpisodeName.toStdString(), c.episode) << c.what;
    EXPECT_EQ(meta.VideoType, 0);
    EXPECT_EQ(meta.Description, "");
}

// Nine levels, each using the one before it ten times, so the title would hold 10^8 copies of
// entity a; the expected result is the fallback to the file name.
const QByteArray BillionLaughs =
    "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
    "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
    "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
    "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">"
    "<!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\"><!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]>"
    "<r><showList><show><title>&i;</title><episode>E</episode></show></showList></r>";

// An empty episode becomes the airing date as "Mon dd yy" plus the guide id in parentheses, for
// example "Mar 15 07 (EP123)". A start time in another form, one that is not a date, or a missing
// airing drops the whole sidecar. The external entity is replaced by nothing, so the title reads
// "AB".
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
    // A read of /dev/zero would never end, so a call that returns shows the link was not read.
    ASSERT_TRUE(QFile::link("/dev/zero", source.Path + "C-D.mpg.xml"));
    // The names come from the file name rules, because neither path is a regular file.
    EXPECT_EQ(ReadVideoMetadata("A-B.mpg", source).ShowName, "A");
    EXPECT_EQ(ReadVideoMetadata("C-D.mpg", source).ShowName, "C");
    // Another extension than .mpg does not look for a sidecar.
    WriteFile(source.Path + "E-F.ts.xml",
              Sidecar("<show><title>Sage</title><episode>Ep</episode></show>"));
    EXPECT_EQ(ReadVideoMetadata("E-F.ts", source).ShowName, "E");
}

// ---- Media Center recordings ----

namespace {

// genre is written as WM/Genre, title as the tag's title, subTitle as WM/SubTitle and description
// as WM/SubTitleDescription.
struct AsfAttributes {
    const char* genre;
    const char* title;
    const char* subTitle;
    const char* description;
};

// A small ASF file made by ffmpeg, with the attributes written by TagLib.
bool MakeRecording(const QString& path, const AsfAttributes& a) {
    // Makes a 0.2 second, 64x48 test pattern at 10 frames a second in an ASF container; any
    // non-zero exit code makes this return false, and the test asserts on that.
    if (RunProgram("ffmpeg", {"-y", "-v", "error", "-f", "lavfi", "-i",
                              "testsrc=duration=0.2:size=64x48:rate=10", "-f", "asf", path}) != 0) {
        return false;
    }
    // TagLib reopens the file ffmpeg wrote to add the attributes; isValid is false if the file is
    // not an ASF file.
    TagLib::ASF::File file(QFile::encodeName(path).constData());
    if (!file.isValid()) {
        return false;
    }
    TagLib::ASF::Tag* tag = file.tag();
    tag->setTitle(TagLib::String(a.title, TagLib::String::UTF8));
    auto set = [tag](const char* name, const char* value) {
        // An empty value leaves the attribute out, so a case tests a missing attribute rather than
        // an empty one. The title is always set, even when it is empty.
        if (*value) {
            tag->setAttribute(name, TagLib::String(value, TagLib::String::UTF8));
        }
    };
    set("WM/Genre", a.genre);
    set("WM/SubTitle", a.subTitle);
    set("WM/SubTitleDescription", a.description);
    return file.save();
}

void SetLastWrite(const QString& path, const QDateTime& when) {
    // Sets both the access and modification times to whole seconds; the result of utime is not
    // checked.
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
    // By the name rules this name would give the show "Not", so the expected values show that the
    // attributes win.
    const QString name = "Not-The Name.dvr-ms";
    ASSERT_TRUE(MakeRecording(source.Path + name, c.attributes)) << c.what;
    SetLastWrite(source.Path + name, QDateTime(QDate(2007, 3, 15), QTime(20, 31)));

    const TVideoMetadata meta = ReadVideoMetadata(name, source);
    EXPECT_EQ(meta.VideoType, c.type) << c.what;
    EXPECT_EQ(meta.ShowName.toStdString(), c.show) << c.what;
    EXPECT_EQ(meta.EpisodeName.toStdString(), c.episode) << c.what;
    EXPECT_EQ(meta.Description.toStdString(), c.description) << c.what;
}

// Only the exact genres "Movies" and "Movie" make a movie: type 1, show "[Movie]" and the title as
// the episode, with the subtitle ignored. "movie night" keeps the source type. A missing subtitle
// or title puts the recording time in the episode.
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
    // The upper-case extension is still read as a recording: the show comes out empty rather than
    // "Broken" from the name.
    const QString path = WriteFile(source.Path + "Broken-Name.DVR-MS", "not an ASF file at all");
    SetLastWrite(path, QDateTime(QDate(2007, 3, 15), QTime(20, 31)));
    const TVideoMetadata meta = ReadVideoMetadata("Broken-Name.DVR-MS", source);
    EXPECT_EQ(meta.ShowName, "");
    EXPECT_EQ(meta.EpisodeName, "Mar 15 07 0830pm");
    EXPECT_EQ(meta.Description, "");
}
