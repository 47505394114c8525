/*
 * Tests how a source's videos become list rows and summary text. FillVideoList hands the source's
 * videos to an IVideoListView, and the fake view here records the name, type, size and date text
 * of each one. VideoListTest writes a real file for each video and adds it to its source. The
 * filter cases fill twice to see how each filter mode is kept or rewritten in the source. The
 * summary cases check SummaryText for each kind of source.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "recordings/recording_test_support.h"
#include "recordings/video_source.h"
#include "support/test_support.h"

namespace {

struct TRow {
    QString Caption, Type, Size, Date;
    TVideo* Video;
};

// The rows as a list would draw them.
class TFakeListView : public IVideoListView {
  public:
    // Rows is cleared on every call, so a second fill shows the same rows and never doubles them.
    void ShowVideos(std::vector<TVideo*> videos) override {
        Rows.clear();
        for (TVideo* video : videos) {
            Rows.push_back({VideoColumnText(*video, TVideoColumn::Name),
                            VideoColumnText(*video, TVideoColumn::Type),
                            VideoColumnText(*video, TVideoColumn::Size),
                            VideoColumnText(*video, TVideoColumn::Date), video});
        }
    }
    int RowCount() const { return static_cast<int>(Rows.size()); }

    // Drops each caption's first character, the marker that is a space, or an asterisk when the
    // video is not ready.
    QStringList Captions() const {
        QStringList captions;
        for (const TRow& row : Rows) {
            captions << row.Caption.mid(1);
        }
        return captions;
    }
    std::vector<TRow> Rows;
};

}  // namespace

class VideoListTest : public testing::Test {
  protected:
    void SetUp() override {
        FFolder = FHome.MakeFolder("videos");
    }
    // A one-byte file is written at the video's path, so the path exists on disk; the video is
    // returned so that tests can compare or change it.
    TVideo* Add(const QString& show, const QString& episode, int type, double sizeMB = 1,
                TDateTime created = 39156.5) {
        const QString path = WriteFile(FFolder + show + "-" + episode + ".mpg", "x");
        auto* video = new TVideo(path, show, episode, "", type, vkSource, sizeMB, created, created,
                                 DefaultEncodingParams);
        FSource.AddVideo(video);
        return video;
    }
    TTestHome FHome;
    QString FFolder;
    TFakeListView FView;
    TVideoSource FSource;
};

TEST_F(VideoListTest, RowsShowMarkerNameTypeSizeAndDate) {
    // 9.994 shows as 9.99 MB. The 10.5 and 11.5 below show as 10 and 12 MB, so from ten on no
    // decimals are shown. The date is midnight, shown as 12:00 am.
    TVideo* small = Add("Alpha", "Pilot", 0, 9.994, ToDateTime(QDateTime(QDate(2007, 3, 15), {})));
    Add("[Movie]", "Big Film", 1, 10.5);
    Add("Beta", "Song", 2, 11.5);
    // The scan that found it saw it unfinished; the list shows that without probing again.
    Add("Gamma", "Live", 0, 0.5)->Ready = false;

    FillVideoList(FSource, FView);
    ASSERT_EQ(FView.RowCount(), 4);
    const TRow& first = FView.Rows[0];
    // A TV show's caption is show and episode joined by " - ".
    EXPECT_EQ(first.Caption, " Alpha - Pilot");
    EXPECT_EQ(first.Type, "TV show");
    EXPECT_EQ(first.Size, "9.99 MB");
    EXPECT_EQ(first.Date, "Mar 15/07 12:00 am");
    EXPECT_EQ(first.Video, small);
    // Under the bracketed show name only the episode name is shown.
    EXPECT_EQ(FView.Rows[1].Caption, " Big Film");
    EXPECT_EQ(FView.Rows[1].Type, "Movie");
    EXPECT_EQ(FView.Rows[1].Size, "10 MB");  // halves to even
    EXPECT_EQ(FView.Rows[2].Caption, " Beta - Song");
    EXPECT_EQ(FView.Rows[2].Size, "12 MB");
    // Ready was set to false, so the caption's marker is an asterisk instead of a space.
    EXPECT_EQ(FView.Rows[3].Caption, "*Gamma - Live");
    EXPECT_EQ(FView.Rows[3].Size, "0.50 MB");

    // A fill starts from nothing.
    FillVideoList(FSource, FView);
    EXPECT_EQ(FView.RowCount(), 4);
}

struct FilterCase {
    const char* filter;
    const char* shown;        // captions without the marker, joined with "|"
    const char* storedAfter;  // the filter the source keeps
    // The second fill of the same source shows whether a search is dropped after one fill.
    const char* shownNext;    // what the next fill of the same source shows
};

class ListFilter : public VideoListTest, public testing::WithParamInterface<FilterCase> {};

TEST_P(ListFilter, SelectsTheVideosOfTheFilterMode) {
    const FilterCase& c = GetParam();
    Add("Alpha", "Pilot", 0);
    Add("[Movie]", "Big Film", 1);
    Add("alphabet", "One", 0);
    Add("Beta", "ALPHA strikes", 2);
    // Type 4 is what the [Other] filter selects.
    Add("Quiz", "Final", 4);
    FSource.Filter = c.filter;

    FillVideoList(FSource, FView);
    EXPECT_EQ(FView.Captions().join("|").toStdString(), c.shown) << c.filter;
    EXPECT_EQ(FSource.Filter.toStdString(), c.storedAfter);
    FillVideoList(FSource, FView);
    EXPECT_EQ(FView.Captions().join("|").toStdString(), c.shownNext) << c.filter;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ListFilter,
    testing::Values(
        FilterCase{"", "Alpha - Pilot|Big Film|alphabet - One|Beta - ALPHA strikes|Final", "",
                   "Alpha - Pilot|Big Film|alphabet - One|Beta - ALPHA strikes|Final"},
        // a show name: exact, letter case counts
        FilterCase{"Alpha", "Alpha - Pilot", "Alpha", "Alpha - Pilot"},
        // search: any letter case, this fill only; then the text is a show name again
        FilterCase{"*alpha", "Alpha - Pilot|alphabet - One|Beta - ALPHA strikes", "alpha", ""},
        FilterCase{"*bet - o", "alphabet - One", "bet - o", ""},
        // typing and then erasing the search text lists everything
        FilterCase{"*", "Alpha - Pilot|Big Film|alphabet - One|Beta - ALPHA strikes|Final", "",
                   "Alpha - Pilot|Big Film|alphabet - One|Beta - ALPHA strikes|Final"},
        // a type name in brackets, whatever the show names
        FilterCase{"[TV show]", "Alpha - Pilot|alphabet - One", "[TV show]",
                   "Alpha - Pilot|alphabet - One"},
        FilterCase{"[Other]", "Final", "[Other]", "Final"},
        FilterCase{"[Movie]", "Big Film", "[Movie]", "Big Film"}));

struct SummaryCase {
    int videoType;
    const char* path;
    bool enabled;
    const char* expected;
};

class SourceSummary : public testing::TestWithParam<SummaryCase> {};

TEST_P(SourceSummary, FormOfTheSourceKind) {
    const SummaryCase& c = GetParam();
    TVideoSource source;
    source.VideoType = c.videoType;
    source.Path = c.path;
    source.Enabled = c.enabled;
    // Two videos whose sizes are 516 and 1548 give the count and total size in every expected
    // summary.
    source.AddVideo(new TVideo("/v/a.mpg", "S", "E", "", 0, 0, 516, 1, 1, DefaultEncodingParams));
    source.AddVideo(new TVideo("/v/b.mpg", "S", "F", "", 0, 0, 1548, 2, 2, DefaultEncodingParams));
    ASSERT_TRUE(source.HasSummaryText());
    EXPECT_EQ(source.SummaryText().toStdString(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SourceSummary,
    testing::Values(
        SummaryCase{0, "/srv/tv/", true,
                    "\r  Path: /srv/tv/\r  Video type: TV show\r  Video count: 2\r"
                    "  Size: 2.00 GB\r  Enabled"},
        SummaryCase{3, "/srv/recordings/family/holidays/2007/", false,
                    "\r  Path: ...cordings/family/holidays/2007/\r  Video type: Home Movie\r"
                    "  Video count: 2\r  Size: 2.00 GB\r  Not enabled"},
        SummaryCase{LibraryVideoType, "/out/", true, "\r  Video count: 2\r  Size: 2.00 GB"},
        SummaryCase{QueueVideoType, "", true, "  Video count: 2\r  Size: 2.00 GB\r"}));

TEST(SourceSummaryOfOtherTypes, IsNone) {
    TVideoSource source;
    source.VideoType = 7;
    // The path does not exist, and type 7 has no summary even after a scan.
    source.Path = "/no/such/folder/";
    source.Scan();
    EXPECT_FALSE(source.HasSummaryText());
    EXPECT_EQ(source.SummaryText(), "");
}
