/*
 * Tests the TVideo record and the date-time helpers it uses. TVideo's constructor retypes .mp4
 * paths by their tag and derives output and display names, which must fit MaxOutputNameBytes.
 * TDateTime values count days since 1899-12-30 in local wall-clock time. They are formatted by
 * FormatDateTime patterns, rounded by RoundToInterval and written as RFC 822 text. Tests that
 * depend on zone or locale set it with TScopedTimeZone or QLocale::setDefault, the latter reset in
 * TearDown.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <QSet>

#include "recordings/recording_test_support.h"
#include "recordings/datetime.h"
#include "recordings/video.h"
#include "recordings/video_metadata.h"
#include "recordings/video_source.h"

namespace {

// Builds a local wall-clock value; hour, minute and second default to midnight.
TDateTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return ToDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second)));
}

// Empty description and fixed remaining constructor arguments, so only path, type and names vary
// between cases.
TVideo MakeVideo(const QString& fileName, int type, const QString& show = "S",
                 const QString& episode = "E") {
    return TVideo(fileName, show, episode, "", type, vkSource, 1.0, 0, 0, DefaultEncodingParams);
}

}  // namespace

struct NameCase {
    int type;
    const char* outputName;
    const char* displayName;
};

class VideoNames : public testing::TestWithParam<NameCase> {};

TEST_P(VideoNames, OutputAndDisplayNameFollowTheType) {
    const NameCase& c = GetParam();
    const TVideo video = MakeVideo("/rec/file.mpg", c.type);
    EXPECT_EQ(video.GetOutputFileName().toStdString(), c.outputName);
    EXPECT_EQ(video.GetDisplayName().toStdString(), c.displayName);
}

// Type 0 output joins show and episode with a dash, other tagged types use the episode alone, and
// type 10 has no output name. Display names show "show - episode" for types 0, 2 and 10 only.
INSTANTIATE_TEST_SUITE_P(AllTypes, VideoNames,
                         testing::Values(NameCase{0, "S-E{TV}.mp4", "S - E"},
                                         NameCase{1, "E{MO}.mp4", "E"},
                                         NameCase{2, "E{MV}.mp4", "S - E"},
                                         NameCase{3, "E{HV}.mp4", "E"},
                                         NameCase{4, "E{OT}.mp4", "E"},
                                         // an untagged MP4 of the output library
                                         NameCase{10, "", "S - E"}));

struct RetypeCase {
    const char* fileName;
    int passedType;
    int expectedType;
};

class VideoRetyping : public testing::TestWithParam<RetypeCase> {};

TEST_P(VideoRetyping, MP4FilesTakeTheirTypeFromTheTagInThePath) {
    const RetypeCase& c = GetParam();
    EXPECT_EQ(MakeVideo(c.fileName, c.passedType).VideoType, c.expectedType);
}

// The extension check ignores case, as ".MP4" shows, and only the file's own extension counts, so
// "x.mp4" as a folder does not. With {HV} in a folder and {MV} in the name the type is 2, because
// the table's order decides, not the position in the path.
INSTANTIATE_TEST_SUITE_P(
    Tags, VideoRetyping,
    testing::Values(RetypeCase{"/out/Film{MO}.mp4", 0, 1}, RetypeCase{"/out/Film{MO}.MP4", 10, 1},
                    // the whole path counts, folders included; the first tag of the table wins
                    RetypeCase{"/out/{HV}/Clip{MV}.mp4", 10, 2},
                    RetypeCase{"/out/Show-Ep.mp4", 10, 10}, RetypeCase{"/rec/Film{MO}.mpg", 0, 0},
                    RetypeCase{"/out/x.mp4/Film{MO}.avi", 0, 0}));

TEST(VideoRecord, HelpersOfTheRecord) {
    const TVideo video = MakeVideo("/out/The Show-Pilot{TV}.mp4", 0);
    // The folder is dropped and the extension kept.
    EXPECT_EQ(video.GetBaseFileName(), "The Show-Pilot{TV}.mp4");
    EXPECT_FALSE(video.Preprocessed);
    EXPECT_EQ(VideoTypeName(3), "Home Movie");
    EXPECT_EQ(VideoTypeName(10), "Unknown");

    // Everything a path can not carry is escaped; the server part of an address is not.
    EXPECT_EQ(EscapeURL("A b{TV}%&#?+é.mp4"), "A%20b%7BTV%7D%25%26%23%3F%2B%C3%A9.mp4");
    // Scheme, bracketed IPv6 host and port stay as written; only the blank in the path is escaped.
    EXPECT_EQ(EscapeURL("http://[::1]:8080/my casts/"), "http://[::1]:8080/my%20casts/");
    EXPECT_EQ(EscapeURL("http://host"), "http://host");
}

TEST(VideoRecord, ComparesNewestFirst) {
    TVideo older = MakeVideo("/a.mpg", 0);
    TVideo newer = MakeVideo("/b.mpg", 0);
    older.Created = At(2007, 3, 15, 20, 0);
    newer.Created = At(2007, 3, 15, 20, 1);
    // -1 when the first argument is newer, so sorting with this comparison puts the newest first;
    // one minute apart is enough to order them.
    EXPECT_EQ(CompareVideosByCreated(newer, older), -1);
    EXPECT_EQ(CompareVideosByCreated(older, newer), 1);
    TVideo twin = older;
    EXPECT_EQ(CompareVideosByCreated(older, twin), 0);
}

struct FormatCase {
    const char* pattern;
    int year, month, day, hour, minute, second;
    const char* expected;
};

class DateTimeFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(DateTimeFormat, UsesEnglishNamesAndTheFixedForms) {
    const FormatCase& c = GetParam();
    const TDateTime value = At(c.year, c.month, c.day, c.hour, c.minute, c.second);
    EXPECT_EQ(FormatDateTime(c.pattern, value).toStdString(), c.expected);
}

// In "h:mm am/pm mm/dd" the mm after h is minutes and the second mm is the month, and nn is
// minutes as well. h drops the leading zero, midnight and noon show as 12 with am and pm, and
// quoted text is copied as it stands.
INSTANTIATE_TEST_SUITE_P(
    Patterns, DateTimeFormat,
    testing::Values(FormatCase{"mmm dd/yy", 2007, 3, 15, 9, 0, 0, "Mar 15/07"},
                    FormatCase{"h:mm am/pm mm/dd", 2007, 6, 2, 19, 39, 0, "7:39 pm 06/02"},
                    FormatCase{"h:mm am/pm mm/dd", 2007, 6, 2, 0, 5, 0, "12:05 am 06/02"},
                    FormatCase{"h:mm am/pm mm/dd", 2007, 6, 2, 12, 0, 0, "12:00 pm 06/02"},
                    FormatCase{"mmm dd yy hhmmam/pm", 2007, 3, 15, 20, 30, 0, "Mar 15 07 0830pm"},
                    FormatCase{"mmm dd yy hhmmam/pm", 2007, 1, 5, 9, 5, 0, "Jan 05 07 0905am"},
                    FormatCase{"ddd, dd mmm yyyy hh:nn:ss 'GMT'", 2007, 3, 4, 8, 9, 7,
                               "Sun, 04 Mar 2007 08:09:07 GMT"}));

struct RoundCase {
    int hour, minute, second;
    const char* expected;
};

class RoundToQuarterHour : public testing::TestWithParam<RoundCase> {};

TEST_P(RoundToQuarterHour, RoundsToTheNearestHalvesToEven) {
    const RoundCase& c = GetParam();
    // 900 seconds is a quarter hour.
    const TDateTime rounded = RoundToInterval(900, At(2007, 3, 15, c.hour, c.minute, c.second));
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", rounded).toStdString(), c.expected);
}

// 20:07:30 lies exactly between 20:00 and 20:15; 20:00 is quarter 80 of the day and 20:15 quarter
// 81, so the even one wins. 23:53 rounds past midnight into the next date.
INSTANTIATE_TEST_SUITE_P(Times, RoundToQuarterHour,
                         testing::Values(RoundCase{20, 7, 29, "2007-03-15 20:00:00"},
                                         RoundCase{20, 7, 31, "2007-03-15 20:15:00"},
                                         RoundCase{20, 7, 30, "2007-03-15 20:00:00"},
                                         RoundCase{23, 53, 0, "2007-03-16 00:00:00"}));

// Day counts are calendar days and wall-clock time, so a day with a clock change still starts at
// a whole number.
TEST(DateTimeConversion, DaysSince1899AreLocalWallClock) {
    TScopedTimeZone zone("Europe/Berlin");
    EXPECT_DOUBLE_EQ(At(1899, 12, 30), 0.0);
    // 39156 days after 1899-12-30 is 2007-03-15, and 0.75 of a day is 18:00.
    EXPECT_DOUBLE_EQ(At(2007, 3, 15, 18), 39156.75);
    EXPECT_DOUBLE_EQ(At(2007, 3, 25), 39166.0);  // clocks went forward that night
    // 1970-01-01 00:00 UTC is 01:00 in Berlin.
    EXPECT_DOUBLE_EQ(FileTimeToLocalDateTime(0), 25569.0 + 1.0 / 24);
    // 1173985200 seconds is 13587 days plus 19 hours, so 19:00 UTC on 2007-03-15, which is 20:00
    // in Berlin in March.
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", FileTimeToLocalDateTime(1173985200)),
              "2007-03-15 20:00:00");
}

TEST(DateTimeConversion, BiasAndOffsetFollowTheZone) {
    TScopedTimeZone zone("Asia/Tokyo");
    // Bias is UTC minus local time in minutes, -540 for UTC+9; the offset is the same span as a
    // fraction of a day, 540/1440.
    EXPECT_EQ(GetTimeZoneBias(), -540);
    EXPECT_DOUBLE_EQ(LocalUTCOffset(), 540 / 1440.0);
    // The two clocks are read one after the other, so a one-second tolerance covers the time
    // between the calls.
    EXPECT_NEAR(NowLocal() - NowUTC(), 9.0 / 24, 1.0 / 86400);
}

// Episode names and IDs made from dates use the user's short month names; feeds keep English.
struct LocaleCase {
    const char* locale;
    const char* episode;
};

class MonthNames : public testing::TestWithParam<LocaleCase> {
  protected:
    // Restores the system locale so that later tests format with it again.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_P(MonthNames, ComeFromTheLocale) {
    // Only FormatDateTime and metadata episode names follow this locale; the RFC 822 date below
    // stays English.
    QLocale::setDefault(QLocale(GetParam().locale));
    const TDateTime value = At(2026, 12, 13, 19, 5, 0);
    EXPECT_EQ(FormatDateTime("mmm dd yy", value).toStdString(), GetParam().episode);
    EXPECT_EQ(DateTimeToRFC822(false, value), "Sun, 13 Dec 2026 19:05:00 GMT");
    TVideoSource source;
    source.Path = "/nonexistent";
    EXPECT_EQ(ReadVideoMetadata("News - 2026-12-13 - Late.ts", source).EpisodeName.toStdString(),
              std::string(GetParam().episode) + " Late");
}

// Cases are named by their locale; the month abbreviations differ in letters and case, as in "Dez"
// and "déc".
INSTANTIATE_TEST_SUITE_P(Locales, MonthNames,
                         testing::Values(LocaleCase{"C", "Dec 13 26"},
                                         LocaleCase{"en_GB", "Dec 13 26"},
                                         LocaleCase{"de_DE", "Dez 13 26"},
                                         LocaleCase{"fr_FR", "d\u00e9c 13 26"}),
                         [](const auto& info) { return std::string(info.param.locale); });

struct RFC822Case {
    const char* zone;
    bool toUTC;
    int month;
    const char* expected;
};

class RFC822Dates : public testing::TestWithParam<RFC822Case> {};

// The offset of the date itself is used, and a zone without clock changes is converted too.
TEST_P(RFC822Dates, ConvertsWithTheOffsetOfThatDate) {
    const RFC822Case& c = GetParam();
    TScopedTimeZone zone(c.zone);
    // Noon local time on the 15th of the chosen month.
    EXPECT_EQ(DateTimeToRFC822(c.toUTC, At(2007, c.month, 15, 12, 0, 0)).toStdString(), c.expected);
}

// Tokyo's +9 gives 03:00 UTC. Berlin is +1 in January and +2 in July, and New York is -5 in
// December. With toUTC false, the local time is printed unchanged with the GMT label.
INSTANTIATE_TEST_SUITE_P(
    Zones, RFC822Dates,
    testing::Values(RFC822Case{"UTC", true, 3, "Thu, 15 Mar 2007 12:00:00 GMT"},
                    RFC822Case{"Asia/Tokyo", true, 3, "Thu, 15 Mar 2007 03:00:00 GMT"},
                    RFC822Case{"Asia/Tokyo", false, 3, "Thu, 15 Mar 2007 12:00:00 GMT"},
                    RFC822Case{"Europe/Berlin", true, 1, "Mon, 15 Jan 2007 11:00:00 GMT"},
                    RFC822Case{"Europe/Berlin", true, 7, "Sun, 15 Jul 2007 10:00:00 GMT"},
                    RFC822Case{"America/New_York", true, 12, "Sat, 15 Dec 2007 17:00:00 GMT"}));

// Names too long for a file system's 255 bytes are shortened, keeping the marker, the extension
// and the show's dash, and two long names that begin alike stay apart.
TEST(VideoNames, LongOutputNamesAreShortenedToFit) {
    struct Case {
        const char* what;
        int type;
        QString show;
        QString episode;
    };
    const QString title300 = QString(300, 'T');
    const QString accents = QString(200, QChar(0x00E9));                   // 2 bytes each
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\xBA").repeated(80);  // 4 bytes each
    const Case cases[] = {
        {"a 300-character sidecar title", 0, title300, "Pilot"},
        {"a long episode", 0, "News", title300},
        {"both long", 0, title300, title300 + "x"},
        {"two-byte characters", 0, "Show", accents},
        {"four-byte characters", 0, emoji, emoji},
        {"a long movie", 1, "[Movie]", title300},
    };
    QSet<QString> names;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = MakeVideo("/rec/file.mpg", c.type, c.show, c.episode).GetOutputFileName();
        // The limit counts UTF-8 bytes, so 200 accented letters are 400 bytes and 80 four-byte
        // characters are 320.
        EXPECT_LE(name.toUtf8().size(), MaxOutputNameBytes);
        // The type tag and the extension are never cut off.
        EXPECT_TRUE(name.endsWith(VideoTypeTags[c.type] + ".mp4"));
        // A cut between the two UTF-16 halves of a four-byte character would leave an invalid
        // string.
        EXPECT_TRUE(name.isValidUtf16());
        if (c.type == 0) {
            // A long show keeps its first 20 characters; a shorter show keeps its full name,
            // followed by the dash.
            EXPECT_TRUE(name.startsWith(c.show.left(20) + (c.show.size() < 20 ? "-" : "")));
            EXPECT_TRUE(name.contains('-'));
        }
        // Every case must give a name not produced by an earlier one.
        EXPECT_FALSE(names.contains(name));
        names.insert(name);
    }
    // Only the end differs: still two names.
    EXPECT_NE(MakeVideo("/r.mpg", 0, "News", title300 + "1").GetOutputFileName(),
              MakeVideo("/r.mpg", 0, "News", title300 + "2").GetOutputFileName());
    // A name that fits is left as it is.
    const QString fits = QString(MaxOutputNameBytes - 10, QChar(0x78));
    // MaxOutputNameBytes - 10 plus "S-" (2 bytes) and "{TV}.mp4" (8 bytes) is exactly the limit,
    // so a name of exactly that size is allowed.
    EXPECT_EQ(MakeVideo("/r.mpg", 0, "S", fits).GetOutputFileName(), "S-" + fits + "{TV}.mp4");
}
