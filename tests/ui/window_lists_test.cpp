// What the window's lists show and what their commands act on: the show under the pointer, and
// the video list brought into view by the clicks that choose it.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>

#include "engine/engine.h"
#include "queue/failure_record.h"
#include "main_window_fixture.h"
#include "ui/wizard.h"
#include "ui/fade.h"
#include "ui/message_hint.h"
#include "ui/wizard_control.h"
#include "ui_test_support.h"

namespace {

class WindowListsTest : public MainWindowTest {
  protected:
    // A window over an output folder holding these published videos, with adding to the media
    // library on; Added collects the log lines of the videos it adds.
    std::unique_ptr<TMainWindow> OpenLibraryWindow(const QStringList& names) {
        for (const QString& name : names) {
            EXPECT_TRUE(MakeClip(FOut + name, 0.3, "160x120"));
            RecordPublishedOutput(FOut + name);
        }
        WriteBoolSetting("Options", "AddVideosToiTunes", true);
        SyncSettings();
        auto window = OpenWindow();
        window->Engine()->Events().OnLog = [this](const QString& line) {
            if (line.endsWith("added to the media library successfully")) {
                Added << line;
            }
        };
        return window;
    }
    QStringList Added;
};

// Right-clicks the show list on the row that reads caption (or on no row for an empty caption).
void RightClickShow(TMainWindow& window, const QString& caption) {
    QTreeWidget* list = window.ShowListView;
    QPoint at(list->viewport()->width() / 2, list->viewport()->height() - 2);
    if (!caption.isEmpty()) {
        at = list->visualItemRect(list->findItems(caption, Qt::MatchExactly, 0).first()).center();
    }
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
}

TEST_F(WindowListsTest, ReAddShowAddsExactlyTheShowUnderThePointer) {
    auto window = OpenLibraryWindow(
        {"Nova-Black Holes{TV}.mp4", "Nova-Deep Sea{TV}.mp4", "Cosmos-Stars{TV}.mp4"});
    QStringList& added = Added;
    // The whole library is listed, and no show was clicked before the right-click.
    Click(window->gpiPodVideoManagement->Header());
    ASSERT_EQ(window->VideosLV->RowCount(), 3);
    ASSERT_EQ(window->ShowListView->topLevelItemCount(), 2);

    RightClickShow(*window, "Cosmos");
    ASSERT_TRUE(window->ShowListPopup->isVisible());
    window->acReAddShowToiTunes->trigger();
    window->ShowListPopup->hide();
    EXPECT_EQ(added, QStringList{"Cosmos - Stars added to the media library successfully"});
    EXPECT_EQ(Captions(window->VideosLV), QStringList{"Cosmos - Stars"});

    // Below the last row there is no show: the show commands are off.
    added.clear();
    RightClickShow(*window, "");
    EXPECT_FALSE(window->acReAddShowToiTunes->isEnabled());
    EXPECT_FALSE(window->acEditShowSettings->isEnabled());
    window->ShowListPopup->hide();
    RightClickShow(*window, "Nova");
    EXPECT_TRUE(window->acReAddShowToiTunes->isEnabled());
    window->acReAddShowToiTunes->trigger();
    window->ShowListPopup->hide();
    EXPECT_EQ(added.size(), 2);
}

// "Re-add selected" asked while another list is shown brings the library's list into view and asks
// for a selection; then exactly the selected rows are added.
TEST_F(WindowListsTest, ReAddSelectedShowsTheLibraryFirstThenAddsTheSelectedRows) {
    auto window = OpenLibraryWindow({"Nova-Black Holes{TV}.mp4", "Cosmos-Stars{TV}.mp4"});
    QStringList& added = Added;
    ASSERT_EQ(window->CurrentSource(), window->Engine()->Queue());

    window->acReaddSelToiTunes->trigger();
    RunEvents(0);
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Select videos to re-add to the media library");
    box->accept();
    EXPECT_EQ(window->CurrentSource(), window->Engine()->OutputLibrary());
    ASSERT_EQ(window->VideosLV->RowCount(), 2);
    EXPECT_TRUE(added.isEmpty());

    const QString picked = window->VideosLV->RowText(1, 0).trimmed();
    window->VideosLV->SelectRow(1);
    window->acReaddSelToiTunes->trigger();
    EXPECT_EQ(added, QStringList{picked + " added to the media library successfully"});
}

// The names in the list as shown, without the marker of a file still being written.
QStringList ShownNames(const TVideoListView* list) {
    QStringList names;
    for (int row = 0; row < list->RowCount(); ++row) {
        names << list->RowText(row, 0).remove('*').trimmed();
    }
    return names;
}

void ClickHeader(QTreeView* list, int column) {
    QHeaderView* header = list->header();
    ClickAt(header->viewport(),
            QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                   header->height() / 2));
    RunEvents(0);
}

// Sizes sort as numbers and dates with their time; the list starts newest first; a rescan keeps
// the selection.
TEST_F(WindowListsTest, ColumnsSortByTheirValuesAndARescanKeepsTheSelection) {
    const QString folder = AddSource("TV_Shows");
    // Oldest first; sizes in units of 1032 x 1032 bytes, where "9.99 MB" sorts after "10 MB" as
    // text. The files are sparse, so they cost nothing.
    const struct {
        const char* File;
        double SizeMB;
        int HoursAgo;
    } files[] = {
        {"Alpha-One.mpg", 9.99, 3}, {"Gamma-Three.mpg", 0.5, 2}, {"Beta-Two.mpg", 10.5, 1}};
    for (const auto& f : files) {
        QFile file(folder + f.File);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(static_cast<qint64>(f.SizeMB * 1032 * 1032)));
        file.setFileTime(QDateTime::currentDateTime().addSecs(-3600 * f.HoursAgo),
                         QFileDevice::FileModificationTime);
        file.close();
        RunEvents(20);  // a later birth time where the file system keeps one
    }
    auto window = OpenWindow();
    TVideoListView* list = window->VideosLV;
    Click(window->SourcesNavBar->Groups()[0]->Header());
    RunEvents(0);
    EXPECT_EQ(ShownNames(list), QStringList({"Beta - Two", "Gamma - Three", "Alpha - One"}));
    EXPECT_TRUE(QRegularExpression(" \\d{1,2}:\\d\\d [ap]m$")
                    .match(list->RowText(0, TVideoListView::lcDate))
                    .hasMatch())
        << list->RowText(0, TVideoListView::lcDate).toStdString();

    ClickHeader(list, TVideoListView::lcSize);
    EXPECT_EQ(ShownNames(list), QStringList({"Gamma - Three", "Alpha - One", "Beta - Two"}));
    ClickHeader(list, TVideoListView::lcSize);
    EXPECT_EQ(ShownNames(list), QStringList({"Beta - Two", "Alpha - One", "Gamma - Three"}));
    ClickHeader(list, TVideoListView::lcName);
    EXPECT_EQ(ShownNames(list), QStringList({"Alpha - One", "Beta - Two", "Gamma - Three"}));
    ClickHeader(list, TVideoListView::lcDate);
    ClickHeader(list, TVideoListView::lcDate);
    EXPECT_EQ(ShownNames(list), QStringList({"Beta - Two", "Gamma - Three", "Alpha - One"}));

    list->SetCurrentRow(1);
    ASSERT_EQ(list->selectionModel()->selectedRows().size(), 1);
    window->acRefreshSources->trigger();
    RunEvents(0);
    const QModelIndexList selected = list->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(list->RowText(selected[0].row(), 0).remove('*').trimmed(), "Gamma - Three");
    EXPECT_EQ(list->currentIndex().row(), selected[0].row());
    EXPECT_EQ(window->SelectedVideo()->GetDisplayName(), "Gamma - Three");
}

// Whichever page is on top, a click that chooses the list shows the list.
TEST_F(WindowListsTest, ClickingAGroupShowsTheVideoList) {
    AddSource("TV_Shows");
    ASSERT_TRUE(MakeClip(FOut + "Nova-Black Holes{TV}.mp4", 0.3, "160x120"));
    RecordPublishedOutput(FOut + "Nova-Black Holes{TV}.mp4");
    WriteBoolSetting("Options", "LoggingEnabled", true);
    SyncSettings();
    auto window = OpenWindow();
    Click(window->gpiPodVideoManagement->Header());
    const struct {
        const char* Click;
        std::function<void(TMainWindow&)> Make;
    } cases[] = {
        {"Video sources", [](TMainWindow& w) { Click(w.gpVideoSources->Header()); }},
        {"a source", [](TMainWindow& w) { Click(w.SourcesNavBar->Groups()[0]->Header()); }},
        {"iPod videos", [](TMainWindow& w) { Click(w.gpiPodVideos->Header()); }},
        {"iPod video management", [](TMainWindow& w) { Click(w.gpiPodVideoManagement->Header()); }},
        {"a show", [](TMainWindow& w) { ClickRow(w.ShowListView, "Nova"); }},
        {"Transcoding queue", [](TMainWindow& w) { Click(w.gpTransQueue->Header()); }},
    };
    for (QWidget* page : {window->LogTab, window->FFMEGTab}) {
        for (const auto& c : cases) {
            window->MainPageControl->setCurrentWidget(page);
            c.Make(*window);
            EXPECT_EQ(window->MainPageControl->currentWidget(), window->VideoListTab) << c.Click;
        }
    }
}

// The log page follows the log while it is shown: new lines appear at the next step.
TEST_F(WindowListsTest, LogPageFollowsNewLines) {
    WriteBoolSetting("Options", "LoggingEnabled", true);
    SyncSettings();
    auto window = OpenWindow();
    TEngine* engine = window->Engine();
    engine->Log("Transcoding started: Nova - Black Holes");
    window->MainPageControl->setCurrentWidget(window->LogTab);
    EXPECT_TRUE(window->LogMemo->toPlainText().contains("Nova - Black Holes"));

    engine->Log("Transcoding finished successfully in 2 minutes");
    window->MainTimerTimer();
    EXPECT_TRUE(window->LogMemo->toPlainText().trimmed().endsWith("in 2 minutes"));
    EXPECT_TRUE(window->LogMemo->toPlainText().contains("Nova - Black Holes"));

    // Emptied behind the window's back: read again.
    WriteFile(engine->LogFileName(), "2026-12-13 10:00:00 : fresh start\n");
    window->MainTimerTimer();
    EXPECT_EQ(window->LogMemo->toPlainText().trimmed(), "2026-12-13 10:00:00 : fresh start");
}

// A job that failed says why where the user looks: the recent-activity entry's tooltip and the
// failed list, whose Retry queues the recording again.
TEST_F(WindowListsTest, AFailedJobSaysWhyAndCanBeRetried) {
    const QString folder = FHome.MakeFolder("rec-broken");
    TVideoSource source;
    source.Name = "Broken";
    source.Path = folder;
    source.Mask = "*.mpg";
    source.Enabled = true;
    source.Params.UseAltScheme = true;
    source.Params.EncodeCmd = "ffmpeg -v error -y -i %IF% -f no-such-format %OF%";
    source.Save();
    const QString recording = folder + "Nova-Broken.mpg";
    ASSERT_TRUE(MakeClip(recording, 0.5, "160x120"));
    auto window = OpenWindow();
    TEngine* engine = window->Engine();
    window->acEnableTranscoding->trigger();
    const auto failedEntry = [&]() {
        QTreeWidgetItem* top = window->RecentActivityListBox->topLevelItem(0);
        return top && top->toolTip(1).contains("Failed") ? top : nullptr;
    };
    // Generous: on a busy machine the scan, the start and the encoder's end take their time.
    ASSERT_TRUE(WaitFor(
        [&]() {
            window->MainTimerTimer();
            return failedEntry() != nullptr;
        },
        100000));
    window->acEnableTranscoding->trigger();  // off: the retried recording stays queued
    const QString tip = failedEntry()->toolTip(0);
    EXPECT_TRUE(tip.startsWith("Nova - Broken\nFailed 20")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("Invalid argument")) << tip.toStdString();  // ffmpeg's last line

    window->MainTimerTimer();
    ASSERT_EQ(window->FailedLV->topLevelItemCount(), 1);
    QTreeWidgetItem* row = window->FailedLV->topLevelItem(0);
    EXPECT_EQ(row->text(0), "Nova-Broken");
    EXPECT_TRUE(row->toolTip(0).startsWith(recording + "\nFailed once"))
        << row->toolTip(0).toStdString();
    EXPECT_EQ(window->gpFailed->Caption(), "Failed recordings (1)");
    EXPECT_FALSE(window->RetryFailedBtn->isEnabled());
    EXPECT_EQ(engine->Queue()->Count(), 0);

    row->setSelected(true);
    ASSERT_TRUE(window->RetryFailedBtn->isEnabled());
    window->RetryFailedBtn->click();
    EXPECT_EQ(window->FailedLV->topLevelItemCount(), 0);
    EXPECT_EQ(window->gpFailed->Caption(), "Failed recordings");
    EXPECT_EQ(engine->FailureRecord()->Attempts(recording), 1);  // counted on should it fail again
    EXPECT_EQ(engine->Queue()->Count(), 1);
}

// Logging switched on in the setup wizard shows the log page at once, not after a restart.
TEST_F(WindowListsTest, LogPageAppearsWhenTheSetupWizardSwitchesLoggingOn) {
    SetFadingEnabled(false);
    WriteBoolSetting("Options", "ShowStartupWizard", true);
    auto window = OpenWindow();
    window->CreateDialogs();
    ASSERT_FALSE(window->IsLogTabVisible());
    QTimer watcher;
    watcher.setInterval(20);
    QObject::connect(&watcher, &QTimer::timeout, [&]() {
        TWizardFrm* wizard = window->WizardFrm;
        if (wizard->isVisible() && QApplication::activeModalWidget() == wizard) {
            wizard->EnableLoggingCB->setChecked(true);
            wizard->StartupWizard->GoToPage(TWizardFrm::upAllComplete);
            wizard->StartupWizard->NextBtn->click();
        } else if (auto* hint = window->findChild<TMessageHint*>(); hint && hint->isVisible()) {
            hint->close();
        }
    });
    watcher.start();
    StartupMarker = 1;
    window->MainTimerTimer();
    EXPECT_TRUE(window->Engine()->Options().Logging);
    EXPECT_TRUE(window->IsLogTabVisible());
}

}  // namespace
