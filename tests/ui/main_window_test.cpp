// The main window driven as a user would: group headers, the search box, the show list, the
// transcoding switch, a real transcode, and removing sources.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "engine/engine.h"
#include "main_window_fixture.h"
#include "settings/settings_store.h"
#include "support/test_support.h"
#include "ui/tray_icon.h"
#include "ui/fade.h"
#include "ui/main_window.h"
#include "ui/nav_bar.h"
#include "ui/show_dialog.h"
#include "ui/source_dialog.h"
#include "ui/window_views.h"
#include "ui/wizard.h"
#include "ui_test_support.h"

namespace {

// Hours are neither wrapped at 24 nor held to two digits. 125 s splits as 2 min 5 s, giving
// 00:02:05, while 360000 s is exactly 100 h, so the hour field grows to three digits.
TEST(MainWindowHelpers, FormatHMS) {
    const struct {
        int Seconds;
        const char* Text;
    } cases[] = {{0, "00:00:00"}, {125, "00:02:05"}, {3599, "00:59:59"}, {360000, "100:00:00"}};
    for (const auto& c : cases) {
        EXPECT_EQ(FormatHMS(c.Seconds), c.Text) << c.Seconds;
    }
}

// The version the window shows (and --version prints) is the project's version in CMakeLists.txt
// and the commit the sources are at, both read here from the sources themselves.
TEST(MainWindowHelpers, AppVersionIsTheProjectVersionAndItsCommit) {
    // The source directory macro is pasted next to a string literal, so it has to expand to a
    // literal itself.
    QFile cmake(CLIPWAGON_SOURCE_DIR "/CMakeLists.txt");
    ASSERT_TRUE(cmake.open(QIODevice::ReadOnly));
    const QRegularExpressionMatch project =
        QRegularExpression(R"(project\(Clipwagon VERSION ([0-9.]+))").match(cmake.readAll());
    ASSERT_TRUE(project.hasMatch());
    QProcess git;
    // This needs git on the PATH and a checkout at the source directory. `--short=10` asks for at
    // least ten hex digits, so the prefix compared below has that length or more.
    git.start("git", {"-C", CLIPWAGON_SOURCE_DIR, "rev-parse", "--short=10", "HEAD"});
    // waitForFinished also returns false if git never started, so a missing git fails here rather
    // than at an empty commit.
    ASSERT_TRUE(git.waitForFinished());
    const QString commit = QString::fromLatin1(git.readAllStandardOutput()).trimmed();
    ASSERT_FALSE(commit.isEmpty());
    // Only the prefix "version (commit" is compared, so whatever AppVersion puts after the commit
    // is free to differ.
    EXPECT_TRUE(TMainWindow::AppVersion().startsWith(project.captured(1) + " (" + commit))
        << TMainWindow::AppVersion().toStdString();
}

// One user source is added, so the sources bar has a group to show, but the queue is still the
// starting selection.
TEST_F(MainWindowTest, StartsWithTheQueueSelectedAndOneExpandButton) {
    AddSource("TV_Shows");
    auto window = OpenWindow();
    TEngine* engine = window->Engine();

    EXPECT_EQ(window->SelectedGroup(), window->gpTransQueue);
    // Exactly one group shows an expand button: the selected one.
    EXPECT_EQ(GroupsShowingExpandButton(*window), QList<TNavGroup*>{window->gpTransQueue});
    EXPECT_TRUE(window->gpVideoSources->IsExpanded());
    EXPECT_TRUE(window->gpiPodVideos->IsExpanded());
    EXPECT_FALSE(window->gpiPodVideoManagement->IsExpanded());
    EXPECT_TRUE(window->gpTransQueue->IsExpanded());
    EXPECT_TRUE(window->gpRecentTranscoding->IsExpanded());
    EXPECT_FALSE(window->gpVideoPreview->IsExpanded());
    // The selected group decides which list the window shows; for the queue group that is the
    // engine's queue.
    EXPECT_EQ(window->CurrentSource(), engine->Queue());
    EXPECT_EQ(window->iPodVideoFolderED->text(), FOut);
    EXPECT_EQ(window->TranscodingStateLB->text(), "Idle");
    EXPECT_FALSE(window->IsLogTabVisible());
    // The label carries only the build's version string, and the tooltip carries the full
    // AppVersion with its commit.
    EXPECT_EQ(window->VersionLB->text(), CLIPWAGON_VERSION);
    EXPECT_EQ(window->VersionLB->toolTip(), TMainWindow::AppVersion());
    ASSERT_EQ(window->SourcesNavBar->GroupCount(), 1);
    // The stored name "TV_Shows" is captioned with its underscore shown as a space.
    EXPECT_EQ(window->SourcesNavBar->Groups()[0]->Caption(), "TV Shows");
    EXPECT_FALSE(engine->TranscodingEnabled());
    EXPECT_FALSE(window->StartsHidden());
}

TEST_F(MainWindowTest, HeaderClicksFollowTheGroupSelectionRules) {
    AddSource("TV_Shows");
    auto window = OpenWindow();
    TEngine* engine = window->Engine();

    // The selected group toggles.
    Click(window->gpTransQueue->Header());
    EXPECT_FALSE(window->gpTransQueue->IsExpanded());
    Click(window->gpTransQueue->Header());
    EXPECT_TRUE(window->gpTransQueue->IsExpanded());

    // Another group is selected and expanded, takes the one expand button, and closes its
    // neighbour.
    Click(window->gpiPodVideoManagement->Header());
    EXPECT_EQ(window->SelectedGroup(), window->gpiPodVideoManagement);
    EXPECT_TRUE(window->gpiPodVideoManagement->IsExpanded());
    EXPECT_FALSE(window->gpVideoSources->IsExpanded());
    EXPECT_EQ(GroupsShowingExpandButton(*window), QList<TNavGroup*>{window->gpiPodVideoManagement});
    // The shown list follows the selection and switches to the engine's output library.
    EXPECT_EQ(window->CurrentSource(), engine->OutputLibrary());

    // The expand button does what the header does.
    window->gpVideoSources->ExpandButton()->click();  // hidden, but still wired
    EXPECT_EQ(window->SelectedGroup(), window->gpVideoSources);
    EXPECT_TRUE(window->gpVideoSources->IsExpanded());
    EXPECT_FALSE(window->gpiPodVideoManagement->IsExpanded());
    // The engine looks the source up by its spaced display name, not by the stored "TV_Shows".
    EXPECT_EQ(window->CurrentSource(), engine->FindSourceByName("TV Shows"));

    // Recent activity and preview never stay open together; the selection stays.
    Click(window->gpRecentTranscoding->Header());
    EXPECT_FALSE(window->gpRecentTranscoding->IsExpanded());
    Click(window->gpRecentTranscoding->Header());
    EXPECT_TRUE(window->gpRecentTranscoding->IsExpanded());
    Click(window->gpVideoPreview->Header());
    EXPECT_TRUE(window->gpVideoPreview->IsExpanded());
    EXPECT_FALSE(window->gpRecentTranscoding->IsExpanded());
    Click(window->gpRecentTranscoding->Header());
    EXPECT_TRUE(window->gpRecentTranscoding->IsExpanded());
    EXPECT_FALSE(window->gpVideoPreview->IsExpanded());
    EXPECT_EQ(window->SelectedGroup(), window->gpVideoSources);
    // After all these clicks the expand button is still on the sources group, the last one
    // selected.
    EXPECT_EQ(GroupsShowingExpandButton(*window), QList<TNavGroup*>{window->gpVideoSources});

    // Returning to the queue header switches the shown list back to the queue.
    Click(window->gpTransQueue->Header());
    EXPECT_EQ(window->CurrentSource(), engine->Queue());
}

TEST_F(MainWindowTest, SearchBoxFiltersTheListInAnyLetterCase) {
    const QString folder = AddSource("TV_Shows");
    for (const char* name : {"Nova-Black Holes.mpg", "Nova-Deep Sea.mpg", "Cosmos-Stars.mpg"}) {
        // The name is joined to the folder with no separator added, so MakeFolder's result must
        // already end with one. The 2 KB of filler is never decoded here, because listing goes by
        // file name only.
        WriteFile(folder + name, QByteArray(2048, 'x'));
    }
    auto window = OpenWindow();
    // Clicking a source's own header selects the sources group as a whole, as the next check
    // shows.
    Click(window->SourcesNavBar->Groups()[0]->Header());
    ASSERT_EQ(window->VideosLV->RowCount(), 3);
    EXPECT_EQ(window->SelectedGroup(), window->gpVideoSources);

    // "hOLES" still matches "Black Holes". The caption turns the show/episode hyphen into " - "
    // and drops the extension.
    window->SearchED->setText("hOLES");
    EXPECT_EQ(Captions(window->VideosLV), QStringList{"Nova - Black Holes"});
    // "nova" matches two of the three names. Emptying the box with an empty string brings back the
    // full list.
    window->SearchED->setText("nova");
    EXPECT_EQ(window->VideosLV->RowCount(), 2);
    window->SearchED->setText("");
    EXPECT_EQ(window->VideosLV->RowCount(), 3);

    // The search button empties the box and lists everything again.
    window->SearchED->setText("stars");
    EXPECT_EQ(window->VideosLV->RowCount(), 1);
    // Clicking the button clears the text, and the cleared text lifts the filter, so all three
    // rows return.
    window->SearchBtn->click();
    EXPECT_TRUE(window->SearchED->text().isEmpty());
    EXPECT_EQ(window->VideosLV->RowCount(), 3);
}

TEST_F(MainWindowTest, ClickingAShowListsItsLibraryVideos) {
    for (const char* name :
         {"Nova-Black Holes{TV}.mp4", "Nova-Deep Sea{TV}.mp4", "Cosmos-Stars{TV}.mp4"}) {
        // Each clip is a real 0.2 s video at 160x120, recorded as published output so that the
        // library takes it as its own.
        ASSERT_TRUE(MakeClip(FOut + name, 0.2, "160x120"));
        RecordPublishedOutput(FOut + name);
    }
    auto window = OpenWindow();
    TEngine* engine = window->Engine();
    Click(window->gpiPodVideoManagement->Header());
    // Three files from two shows give two show rows, Nova with two episodes and Cosmos with one.
    ASSERT_EQ(window->ShowListView->topLevelItemCount(), 2);
    EXPECT_EQ(window->ShowListView->topLevelItem(0)->text(0), "Cosmos");  // sorted by name

    ASSERT_TRUE(ClickRow(window->ShowListView, "Nova"));
    EXPECT_EQ(window->CurrentSource(), engine->OutputLibrary());
    // The order of the rows is not part of the contract, so the captions are sorted before the
    // comparison.
    QStringList shown = Captions(window->VideosLV);
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"Nova - Black Holes", "Nova - Deep Sea"}));

    // The "iPod videos" header lists all of them again.
    Click(window->gpiPodVideos->Header());
    // The library header undoes the show filter and lists all three videos again.
    EXPECT_EQ(window->VideosLV->RowCount(), 3);
}

TEST_F(MainWindowTest, TranscodingCaptionFollowsTheTickNotTheClick) {
    auto window = OpenWindow();
    TEngine* engine = window->Engine();
    EXPECT_EQ(window->EnableTranscodingBtn->text(), "Enable &transcoding");

    // The click changes the engine at once, but the caption is only updated by a step.
    window->EnableTranscodingBtn->click();
    EXPECT_TRUE(engine->TranscodingEnabled());
    EXPECT_EQ(window->EnableTranscodingBtn->text(), "Enable &transcoding");
    // The fixture stopped the step timer, so the test runs the step by hand.
    window->MainTimerTimer();
    EXPECT_EQ(window->EnableTranscodingBtn->text(), "Disable &transcoding");

    window->EnableTranscodingBtn->click();
    EXPECT_FALSE(engine->TranscodingEnabled());
    EXPECT_EQ(window->EnableTranscodingBtn->text(), "Disable &transcoding");
    window->MainTimerTimer();
    EXPECT_EQ(window->EnableTranscodingBtn->text(), "Enable &transcoding");
}

TEST_F(MainWindowTest, StartArgumentSwitchesTranscodingOnAndStartsHidden) {
    const struct {
        QStringList Arguments;
        bool Starts;
    } cases[] = {{{"/START"}, true},
                 {{"/start"}, true},
                 {{"--start"}, true},
                 {{"/Start"}, true},
                 {{"--verbose", "/START"}, false},
                 {{}, false}};
    // Every spelling of the start switch works on its own. The same switch after another argument,
    // or no arguments at all, leaves transcoding off and the window shown.
    for (const auto& c : cases) {
        // Each as after a window that was left with transcoding off.
        WriteBoolSetting("Options", "TranscodingEnabled", false);
        SyncSettings();
        auto window = OpenWindow(c.Arguments);
        EXPECT_EQ(window->Engine()->TranscodingEnabled(), c.Starts)
            << c.Arguments.join(' ').toStdString();
        EXPECT_EQ(window->StartsHidden(), c.Starts) << c.Arguments.join(' ').toStdString();
        // As in the caption test, the button text changes only after a step.
        window->MainTimerTimer();
        EXPECT_EQ(window->EnableTranscodingBtn->text(),
                  c.Starts ? "Disable &transcoding" : "Enable &transcoding");
    }
}

TEST_F(MainWindowTest, StatusLabelsFollowARealTranscode) {
    const QString folder = AddSource("TV_Shows");
    // A 6 s clip at 640x480 gives the encoder enough time for several steps to catch it mid-job.
    ASSERT_TRUE(MakeClip(folder + "Nova-Black Holes.mpg", 6.0, "640x480"));
    auto window = OpenWindow();
    TEngine* engine = window->Engine();
    window->acEnableTranscoding->trigger();

    bool sawTranscoding = false;
    QElapsedTimer clock;
    clock.start();
    // The loop gives up after 90 s, and the ASSERT after it then fails if no job was ever seen.
    while (clock.elapsed() < 90000) {
        window->MainTimerTimer();
        // The status, the queue box, the recent list and the tray are checked only on the first
        // step that shows the job running. The time-remaining check runs on every such step.
        if (window->TranscodingStateLB->text() == "Transcoding") {
            if (!sawTranscoding) {
                sawTranscoding = true;
                EXPECT_EQ(window->TranscodingVideoLB->text(), "Nova - Black Holes");
                EXPECT_TRUE(window->QueueProgressGB->isVisible());
                EXPECT_TRUE(window->gpRecentTranscoding->IsExpanded());
                ASSERT_EQ(window->RecentActivityListBox->topLevelItemCount(), 1);
                EXPECT_EQ(window->RecentActivityListBox->topLevelItem(0)->text(0).trimmed(),
                          "Nova - Black Holes");
                EXPECT_EQ(window->RecentActivityListBox->topLevelItem(0)->text(1), "Transcoding");
                EXPECT_TRUE(window->TrayIcon->IsCycling());  // the tray turns while a job works
            }
            EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$")
                            .match(window->VideoTimeRemainLB->text())
                            .hasMatch())
                << window->VideoTimeRemainLB->text().toStdString();
        }
        // The loop waits for the engine to be both idle and unchanged, so a step that leaves
        // Changed set is followed by more steps before the final checks.
        if (sawTranscoding && engine->State() == esIdle && !engine->Changed()) {
            break;
        }
        // Events run between steps so that the encoder's output and progress can reach the window.
        RunEvents(200);
    }
    ASSERT_TRUE(sawTranscoding);
    // The bar keeps the finished job's last progress.
    EXPECT_GT(window->CurrentVideoProgress->value(), 50);
    EXPECT_EQ(window->TranscodingStateLB->text(), "Idle");
    EXPECT_FALSE(window->TrayIcon->IsCycling());
    // Once the job is done, the tray stops cycling and goes back to its first icon.
    EXPECT_EQ(window->TrayIcon->IconIndex(), 0);
    EXPECT_TRUE(window->TranscodingVideoLB->text().isEmpty());
    EXPECT_TRUE(window->QueueProgressGB->isVisible());  // idle, in its place
    // Once idle, the time-remaining label falls back to zero rather than keeping its last value.
    EXPECT_EQ(window->VideoTimeRemainLB->text(), "00:00:00");
    EXPECT_TRUE(QFile::exists(FOut + "Nova-Black Holes{TV}.mp4"));
    // The finished entry shows its time in a short form, such as "7:39 pm".
    ASSERT_GE(window->RecentActivityListBox->topLevelItemCount(), 1);
    // Two short forms are accepted: a 12-hour time such as "7:39 pm", or a month and day such as
    // "Dec 13".
    EXPECT_TRUE(QRegularExpression("^\\d{1,2}:\\d\\d [ap]m$|^[A-Z][a-z]{2} \\d{1,2}$")
                    .match(window->RecentActivityListBox->topLevelItem(0)->text(1))
                    .hasMatch())
        << window->RecentActivityListBox->topLevelItem(0)->text(1).toStdString();
    // Its tooltip has the whole name and the whole finish time.
    const QString detail = window->RecentActivityListBox->topLevelItem(0)->toolTip(1);
    // The tooltip puts the full caption on one line and "Finished" with an ISO date and a 24-hour
    // time on the next.
    EXPECT_TRUE(QRegularExpression("^Nova - Black Holes\nFinished \\d{4}-\\d\\d-\\d\\d "
                                   "\\d\\d:\\d\\d:\\d\\d$")
                    .match(detail)
                    .hasMatch())
        << detail.toStdString();

    // The encoder output page holds each progress line once, not one per report.
    const QString output = window->FFMPEGMemo->toPlainText();
    // With a 6 s clip the encoder reports progress many times, so a count that grew with each
    // report would be well above two.
    EXPECT_LE(output.count("frame="), 2) << output.toStdString();

    window->ClearRecentBtn->click();
    EXPECT_EQ(window->RecentActivityListBox->topLevelItemCount(), 0);
    // Clearing empties the engine's record as well as the view, so the next step does not bring
    // the entries back.
    EXPECT_EQ(engine->RecentActivity().Count(), 0);
}

TEST_F(MainWindowTest, RemovingASourceAsksWithItsStoredName) {
    const QString folder = AddSource("TV_Shows");
    WriteFile(folder + "Nova-Black Holes.mpg", QByteArray(2048, 'x'));
    AddSource("Movies");
    auto window = OpenWindow();
    TEngine* engine = window->Engine();
    // The group is looked up by its stored name, even though its caption shows a space.
    Click(window->SourcesNavBar->FindGroup("TV_Shows")->Header());
    ASSERT_EQ(window->VideosLV->RowCount(), 1);

    // The drop-down lists the sources in the engine's order, with blanks.
    window->RemoveVideoSourceBtn->click();
    QMenu* menu = window->VideoSourcesDropDown;
    QStringList items;
    for (int i = 0; i < engine->SourceCount(); ++i) {
        // QString(...) makes a copy, so replace() changes only the expected text and leaves the
        // source's Name as it was.
        items << QString(engine->Source(i)->Name).replace('_', ' ');
    }
    QStringList shown;
    for (QAction* item : menu->actions()) {
        shown << item->text();
    }
    EXPECT_EQ(shown, items);
    QAction* tvShows = menu->actions()[shown.indexOf("TV Shows")];

    // Cancel changes nothing.
    QString question;
    // AnswerNextBox answers the next message box and keeps its text, so the exact question can be
    // checked.
    AnswerNextBox(QMessageBox::Cancel, &question);
    tvShows->trigger();
    // Triggering an action in code does not close the menu the button opened, so the test closes
    // it.
    menu->hide();
    // The question uses the spaced display name, not the stored one.
    EXPECT_EQ(question, "Remove TV Shows?");
    EXPECT_EQ(engine->SourceCount(), 2);

    // OK removes it from the engine, the groups and the settings; the list no longer shows it.
    window->RemoveVideoSourceBtn->click();
    // The action is fetched again after the new click, because the drop-down may have been rebuilt
    // in the meantime.
    tvShows = menu->actions()[shown.indexOf("TV Shows")];
    AnswerNextBox(QMessageBox::Ok);
    tvShows->trigger();
    menu->hide();
    EXPECT_EQ(engine->SourceCount(), 1);
    EXPECT_EQ(engine->FindSourceByName("TV Shows"), nullptr);
    EXPECT_EQ(window->SourcesNavBar->GroupCount(), 1);
    EXPECT_EQ(window->SourcesNavBar->Groups()[0]->Caption(), "Movies");
    // Removal also deletes the source's key from the stored VideoSources section.
    EXPECT_FALSE(ReadSectionKeys("VideoSources").contains("TV_Shows"));
    // The selection moves to the source that is left, and that source's empty folder gives no
    // rows.
    EXPECT_EQ(window->CurrentSource(), engine->FindSourceByName("Movies"));
    EXPECT_EQ(window->VideosLV->RowCount(), 0);

    // After the last source the list shows the queue.
    window->RemoveVideoSourceBtn->click();
    ASSERT_EQ(menu->actions().size(), 1);
    AnswerNextBox(QMessageBox::Ok);
    menu->actions()[0]->trigger();
    menu->hide();
    EXPECT_EQ(engine->SourceCount(), 0);
    EXPECT_EQ(window->SourcesNavBar->GroupCount(), 0);
    // When no sources are left, the shown list falls back to the queue.
    EXPECT_EQ(window->CurrentSource(), engine->Queue());
    window->RemoveVideoSourceBtn->click();
    // With no sources, the drop-down opens with no items at all.
    EXPECT_TRUE(menu->actions().isEmpty());
    menu->hide();
}

TEST_F(MainWindowTest, RemovingASourceKeepsOptionsChangedSinceTheLastSave) {
    AddSource("TV_Shows");
    AddSource("Movies");
    auto window = OpenWindow();
    TEngine* engine = window->Engine();
    // Ticking the box sets ManageEpisodes in the engine's options, as checked further down.
    window->EnableVideoManCB->click();
    // This is changed in memory only and is not saved to the settings.
    engine->EditOptions().AddToMediaLibrary = true;  // as the options dialog leaves it

    window->RemoveVideoSourceBtn->click();
    QMenu* menu = window->VideoSourcesDropDown;
    ASSERT_EQ(menu->actions().size(), 2);
    AnswerNextBox(QMessageBox::Ok);
    menu->actions()[0]->trigger();
    menu->hide();
    ASSERT_EQ(engine->SourceCount(), 1);
    // Removing a source keeps both changes in memory; neither the option nor the box goes back to
    // the stored value.
    EXPECT_TRUE(engine->Options().ManageEpisodes);
    EXPECT_TRUE(window->EnableVideoManCB->isChecked());
    EXPECT_TRUE(engine->Options().AddToMediaLibrary);
}

TEST_F(MainWindowTest, ShowSettingsReachTheRecordARescanPutInPlaceMeanwhile) {
    // With fading off, dialogs open and close at once, so the timed callbacks find them already in
    // place.
    SetFadingEnabled(false);
    ASSERT_TRUE(MakeClip(FOut + "Nova-Black Holes{TV}.mp4", 0.2, "160x120"));
    RecordPublishedOutput(FOut + "Nova-Black Holes{TV}.mp4");
    auto window = OpenWindow();
    window->CreateDialogs();
    TEngine* engine = window->Engine();
    Click(window->gpiPodVideoManagement->Header());
    ASSERT_TRUE(ClickRow(window->ShowListView, "Nova"));

    // The records a rescan replaces are kept alive here only so that a write to a stale record
    // shows as a lost setting rather than as a write to freed memory.
    std::vector<std::unique_ptr<TShowSettings>> replaced;
    // The callback runs inside the modal loop of the dialog that the action below opens.
    QTimer::singleShot(0, [&]() {
        auto* dialog = qobject_cast<TShowInfoDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // TakeShows moves the current show records out, so the pointer the dialog holds still
        // refers to live memory after the rescan.
        replaced = engine->TakeShows();
        engine->Rescan();                // a tick's rescan while the dialog is open
        // The state is set to transcoding so that OK is pressed while a job is in progress.
        engine->SetState(esTranscoding);  // and the next job has started
        dialog->KeepAtMostED->setValue(7);
        dialog->OKBtn->click();
    });
    window->acEditShowSettings->trigger();
    // The state is set back to idle so that later calls do not see the engine as still busy.
    engine->SetState(esIdle);

    ASSERT_NE(engine->FindShow("Nova"), nullptr);
    // The quota reached the record the rescan created, found by name, not only the record that was
    // taken out.
    EXPECT_EQ(engine->FindShow("Nova")->Quota, 7);
    engine->SaveSettings();
    TShowSettings stored("Nova");
    // The value survives a save and a fresh load from the settings store.
    stored.Load();
    EXPECT_EQ(stored.Quota, 7);
}

TEST_F(MainWindowTest, FirstRunCheckWaitsWhileADialogIsOpen) {
    SetFadingEnabled(false);
    WriteBoolSetting("Options", "ShowStartupWizard", true);
    auto window = OpenWindow();
    window->CreateDialogs();
    int wizardsShown = 0;
    // The watcher checks every 20 ms, counting and cancelling any wizard it sees, so no wizard can
    // block the test.
    QTimer watcher;
    watcher.setInterval(20);
    QObject::connect(&watcher, &QTimer::timeout, [&]() {
        if (window->WizardFrm->isVisible()) {
            ++wizardsShown;
            window->WizardFrm->reject();
        }
    });
    watcher.start();
    // A marker of 1 means the first-run check is still pending.
    StartupMarker = 1;
    QDialog dialog(window.get());
    // The step runs while this plain modal dialog is open, and the dialog is closed right after.
    QTimer::singleShot(0, [&]() {
        window->MainTimerTimer();
        dialog.reject();
    });
    dialog.exec();
    EXPECT_EQ(wizardsShown, 0);
    EXPECT_EQ(StartupMarker, 1);  // still pending

    // With no dialog open, the next step opens the wizard once and moves the marker to 2.
    window->MainTimerTimer();
    EXPECT_EQ(wizardsShown, 1);
    EXPECT_EQ(StartupMarker, 2);
}

TEST_F(MainWindowTest, EngineKeepsSteppingWhileTheSetupWizardIsOpen) {
    SetFadingEnabled(false);
    WriteBoolSetting("Options", "ShowStartupWizard", true);
    auto window = OpenWindow();
    window->CreateDialogs();
    QString captionWhileOpen;
    bool done = false;
    QTimer watcher;
    watcher.setInterval(20);
    QObject::connect(&watcher, &QTimer::timeout, [&]() {
        auto* wizard = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!wizard) {
            return;
        }
        // The watcher is stopped first, because the RunEvents call below processes timers and
        // would otherwise run this handler again while it is still running.
        watcher.stop();
        window->Engine()->SetTranscodingEnabled(true);
        window->Engine()->SetChanged(true);
        // 1.6 s is longer than the one-second step, so at least one engine step runs while the
        // wizard is still open.
        RunEvents(1600);  // at least one step of the engine
        captionWhileOpen = window->EnableTranscodingBtn->text();
        wizard->reject();
        done = true;
    });
    watcher.start();
    // The sequence runs from the main timer itself, as it does in the program.
    StartupMarker = 1;
    // Here the real step timer drives the first-run check, so the wizard opens from inside a step
    // rather than from a call in the test.
    window->StepTimer().start();
    QElapsedTimer waited;
    waited.start();
    // The test waits at most 10 s for the watcher to report; the ASSERT below catches a wizard
    // that never appeared.
    while (!done && waited.elapsed() < 10000) {
        RunEvents(50);
    }
    window->StepTimer().stop();
    ASSERT_TRUE(done);
    EXPECT_EQ(captionWhileOpen.toStdString(), "Disable &transcoding");
}

TEST_F(MainWindowTest, LogPageLoadsTheLogAndClearEmptiesIt) {
    WriteBoolSetting("Options", "LoggingEnabled", true);
    auto window = OpenWindow();
    ASSERT_TRUE(window->IsLogTabVisible());
    const QString logFile = window->Engine()->LogFileName();
    // The log is written after the window opens, so its text can only reach the memo when the page
    // is shown, not at start-up.
    WriteFile(logFile, "12/13/2026 9:00:00 PM : Transcoding started\n");
    window->MainPageControl->setCurrentWidget(window->LogTab);
    EXPECT_TRUE(window->LogMemo->toPlainText().contains("Transcoding started"));

    // Clearing asks first, and Cancel is the default answer.
    QString question;
    // Clicking the default button shows that Cancel is the default; the log and the file stay as
    // they were.
    QTimer::singleShot(0, [&question]() {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            question = box->text();
            box->defaultButton()->click();
        }
    });
    window->acClearLog->trigger();
    // The question names the full path of the log file that would be emptied.
    EXPECT_EQ(question, "Clear the activity log?\n\nThis empties " + logFile + ".");
    EXPECT_TRUE(window->LogMemo->toPlainText().contains("Transcoding started"));
    EXPECT_GT(QFileInfo(logFile).size(), 0);

    AnswerNextBox(QMessageBox::Ok);
    window->acClearLog->trigger();
    EXPECT_TRUE(window->LogMemo->toPlainText().isEmpty());
    EXPECT_EQ(QFileInfo(logFile).size(), 0);
    // Leaving the page and coming back reloads the file, which proves it is empty on disk and not
    // just in the memo.
    window->MainPageControl->setCurrentWidget(window->VideoListTab);
    window->MainPageControl->setCurrentWidget(window->LogTab);
    EXPECT_TRUE(window->LogMemo->toPlainText().isEmpty());
}

TEST_F(MainWindowTest, DeletingAVideoAsksFirst) {
    ASSERT_TRUE(MakeClip(FOut + "Nova-Black Holes{TV}.mp4", 0.2, "160x120"));
    RecordPublishedOutput(FOut + "Nova-Black Holes{TV}.mp4");
    auto window = OpenWindow();
    Click(window->gpiPodVideos->Header());
    ASSERT_EQ(window->VideosLV->RowCount(), 1);

    // Nothing selected: nothing happens.
    window->acDeleteVideo->trigger();
    window->VideosLV->SelectRow(0);
    // The question says what happens to the file, and Cancel is its default answer.
    QString question;
    QTimer::singleShot(0, [&question]() {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            question = box->text();
            box->defaultButton()->click();
        }
    });
    window->acDeleteVideo->trigger();
    // The question gives the display caption first, then the full file path that would be deleted.
    EXPECT_EQ(question, "Delete Nova - Black Holes?\n\nThe file " + FOut +
                            "Nova-Black Holes{TV}.mp4 is deleted from the disk.");
    EXPECT_TRUE(QFile::exists(FOut + "Nova-Black Holes{TV}.mp4"));

    window->VideosLV->SelectRow(0);
    AnswerNextBox(QMessageBox::Ok);
    window->acDeleteVideo->trigger();
    EXPECT_FALSE(QFile::exists(FOut + "Nova-Black Holes{TV}.mp4"));
    // Deleting the file also drops its row from the list.
    EXPECT_EQ(window->VideosLV->RowCount(), 0);
}

TEST_F(MainWindowTest, MinimisingWithoutATrayNeverHidesTheWindow) {
    auto window = OpenWindow();
    // The test needs an environment with no system tray. That is the case where minimising must
    // not hide the window.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    window->showMinimized();
    RunEvents(50);
    EXPECT_TRUE(window->isVisible());
    // A tray click brings the minimised window back to normal.
    window->TrayIconClick();
    EXPECT_FALSE(window->isMinimized());
}

TEST_F(MainWindowTest, ModifySourceOpensTheSourceDialogOnThatSource) {
    SetFadingEnabled(false);
    AddSource("TV_Shows");
    AddSource("Movies");
    auto window = OpenWindow();
    window->CreateDialogs();
    window->ModifyVideoSourceBtn->click();
    QMenu* menu = window->VideoSourcesDropDown;
    QAction* tvShows = nullptr;
    for (QAction* item : menu->actions()) {
        if (item->text() == "TV Shows") {
            tvShows = item;
        }
    }
    ASSERT_NE(tvShows, nullptr);
    QString shownName;
    // The callback runs once the source dialog is modal. It reads the name the dialog shows, then
    // cancels.
    QTimer::singleShot(0, [&]() {
        auto* dialog = qobject_cast<TVideoSourceFrm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shownName = dialog->SourceNameED->text();
        dialog->CancelBtn->click();
    });
    tvShows->trigger();
    menu->hide();
    // Underscores are replaced before the comparison, so the check passes whether the dialog shows
    // the stored name or the spaced one.
    EXPECT_EQ(shownName.replace('_', ' '), "TV Shows");
    // Cancelling the dialog leaves both sources in place.
    EXPECT_EQ(window->Engine()->SourceCount(), 2);
}

TEST_F(MainWindowTest, FirstRunCheckRunsOnceAndStopsWhenTheWizardIsCancelled) {
    SetFadingEnabled(false);
    WriteBoolSetting("Options", "ShowStartupWizard", true);
    auto window = OpenWindow();
    window->CreateDialogs();
    StartupMarker = 1;
    int wizardsShown = 0;
    // The engine's step lets events run before the wizard opens, so watch for it.
    QTimer watcher;
    watcher.setInterval(20);
    QObject::connect(&watcher, &QTimer::timeout, [&]() {
        if (auto* wizard = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++wizardsShown;
            wizard->reject();
        }
    });
    watcher.start();
    // The step blocks while the wizard's modal loop runs, and returns once the watcher has
    // rejected the wizard.
    window->MainTimerTimer();
    EXPECT_EQ(wizardsShown, 1);
    EXPECT_EQ(StartupMarker, 2);
    // A cancelled wizard ends the check and leaves the queue selected.
    EXPECT_EQ(window->SelectedGroup(), window->gpTransQueue);  // stopped after the wizard

    // With the marker now at 2, later steps do not open the wizard again.
    window->MainTimerTimer();
    RunEvents(100);
    EXPECT_EQ(wizardsShown, 1);  // once per start-up marker
}

// Counts the modal dialogs (the setup wizard) that one first-run check opens, cancelling each.
int WizardsShownByFirstRunCheck(TMainWindow& window) {
    int shown = 0;
    QTimer watcher;
    watcher.setInterval(20);
    QObject::connect(&watcher, &QTimer::timeout, [&]() {
        if (auto* wizard = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++shown;
            wizard->reject();
        }
    });
    watcher.start();
    // The marker is set to pending so that this step performs the first-run check.
    StartupMarker = 1;
    window.MainTimerTimer();
    // Events run briefly after the step, so a wizard that opens late is still caught and counted.
    RunEvents(100);
    return shown;
}

TEST_F(MainWindowTest, SetupWizardOpensOnTheVeryFirstStartOnly) {
    SetFadingEnabled(false);
    // The settings file is removed and the store reopened on the missing file, so the window sees
    // a first start.
    QFile::remove(FHome.SettingsFile());
    OpenSettingsStore(FHome.SettingsFile());  // no settings file: a first start
    {
        auto window = OpenWindow();
        window->CreateDialogs();
        EXPECT_EQ(WizardsShownByFirstRunCheck(*window), 1);
    }
    // Reopening the store reads the file the first window saved, so no wizard opens this time.
    OpenSettingsStore(FHome.SettingsFile());  // the second start finds the saved settings
    auto window = OpenWindow();
    window->CreateDialogs();
    EXPECT_EQ(WizardsShownByFirstRunCheck(*window), 0);
}

// The window comes back as it was left, but never larger than its screen has room for (a size
// kept from a larger screen).
TEST_F(MainWindowTest, ClosingSavesSettingsAndWindowPlace) {
    // The screen less the desktop's title bar and frame.
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size() - QSize(16, 40);
    // least is the smallest size the window's layout allows; every restored size has to be at
    // least this.
    QSize least;
    {
        auto window = OpenWindow();
        // A throwaway window supplies the layout's minimum size.
        least = window->minimumSizeHint();
    }
    // fits is the room less 20x10, raised to least and capped at room. With a room of 1264x728 and
    // a least of 800x600 it comes to 1244x718.
    const QSize fits = (room - QSize(20, 10)).expandedTo(least).boundedTo(room);
    // The first size fits on the screen. The second is 300x200 larger than the room, as a size
    // kept from a larger screen would be.
    for (const QSize& left : {fits, room + QSize(300, 200)}) {
        {
            auto window = OpenWindow();
            window->Engine()->EditOptions().ManageEpisodes = true;
            // Destroying the window at the end of the scope saves both this size and the option.
            window->resize(left);
        }
        EXPECT_TRUE(ReadBoolSetting("Options", "iPVManagementEnabled"));
        // The stored size is the size as it was left, even when it is too large for this screen.
        EXPECT_EQ(ReadIntSetting("MainFrm", "Width"), left.width());
        EXPECT_EQ(ReadIntSetting("MainFrm", "Height"), left.height());
        EXPECT_TRUE(SettingExists("MainFrm", "Top"));

        auto window = OpenWindow();
        // On restore, the size is capped at the room, then raised to least. The oversized case
        // therefore comes back exactly at room, provided room is at least least.
        EXPECT_EQ(window->size(), left.boundedTo(room).expandedTo(least)) << left.width();
        EXPECT_TRUE(window->EnableVideoManCB->isChecked());
    }
}

}  // namespace
