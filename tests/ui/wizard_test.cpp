// The setup wizard and the video source wizard, walked page by page as a user would.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextBrowser>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>

#include "engine/engine.h"
#include "recordings/source_rules.h"
#include "settings/settings_store.h"
#include "support/test_support.h"
#include "ui/wizard.h"
#include "ui/dialog_test_support.h"
#include "ui/dialog_controls.h"
#include "ui/wizard_control.h"

namespace {

// Members are built in declaration order: FForm takes &FEngine, so FEngine must come before it.
// Fading is off so pages switch and windows close at once.
class WizardTest : public testing::Test {
  protected:
    WizardTest() : FForm(&FEngine) { SetFadingEnabled(false); }

    int Page(const TWizardControl* wizard) const { return wizard->ActivePageIndex(); }
    bool NextEnabled(const TWizardControl* wizard) const { return wizard->NextBtn->isEnabled(); }
    void Next(TWizardControl* wizard) { wizard->NextBtn->click(); }
    void Next(TWizardControl* wizard, int times) {
        for (int i = 0; i < times; ++i) {
            Next(wizard);
        }
    }
    // Column 1 of a summary row holds the value; row 0 is the first summary line.
    QString SummaryRow(int row) const { return FForm.SummaryList->topLevelItem(row)->text(1); }

    // A new "Movie" source through all pages, from the first page to finish.
    void WalkMovieSource(const QString& name, const QString& path) {
        // Must run inside WhenModal while the source wizard shows. Name page, then type 1, path
        // and mask. From the mask page, five presses pass codec, quality, resolution and summary
        // onto the finish page, and the last press finishes.
        TWizardControl* w = FForm.SourceWizard;
        FForm.SourceNameED->setText(name);
        Next(w);
        FForm.SourceTypeED->Button(1)->click();
        Next(w);
        FForm.SourcePathED->setText(path);
        Next(w);
        FForm.SourceMaskED->setText("*.mkv");
        Next(w, 5);
        ASSERT_TRUE(w->IsLastPage());
        Next(w);
    }

    TTestHome FHome;
    TEngine FEngine;
    TWizardFrm FForm;
};

TEST_F(WizardTest, NewSourceFromFirstPageToFinishIsAddedAndScanned) {
    const QString folder = FHome.MakeFolder("recordings");
    // Two clips that match the mask and a text file that does not, so the scan below can show that
    // only mask matches are taken.
    ASSERT_TRUE(MakeClip(folder + "Nature-Whales.mpg"));
    ASSERT_TRUE(MakeClip(folder + "News-Tuesday.mpg"));
    WriteFile(folder + "notes.txt", "not a recording");

    TWizardControl* w = FForm.SourceWizard;
    // The callback runs once the wizard's modal loop is up. RunSourceWizard below opens the loop
    // and returns 1 when Finish is pressed inside it.
    WhenModal([&] {
        ASSERT_TRUE(w->isVisibleTo(&FForm));
        ASSERT_FALSE(FForm.StartupWizard->isVisibleTo(&FForm));
        // No sources yet: nothing to edit.
        EXPECT_FALSE(FForm.EditExistingRB->isEnabled());
        EXPECT_FALSE(FForm.SourcesCB->isEnabled());
        EXPECT_TRUE(FForm.CreateNewRB->isChecked());
        // Next stays off until a name is typed.
        EXPECT_FALSE(NextEnabled(w));
        FForm.SourceNameED->setText("TV Shows");
        ASSERT_TRUE(NextEnabled(w));
        Next(w);

        // Type: none chosen, the recorder question only for TV shows.
        EXPECT_EQ(FForm.SourceTypeED->ItemIndex(), -1);
        // No type chosen yet, so Next is off.
        EXPECT_FALSE(NextEnabled(w));
        EXPECT_TRUE(FForm.TVShowTypeRG->isHidden());
        FForm.SourceTypeED->Button(0)->click();
        EXPECT_FALSE(FForm.TVShowTypeRG->isHidden());
        // Asked, not chosen for the user.
        EXPECT_EQ(FForm.TVShowTypeRG->ItemIndex(), -1);
        EXPECT_FALSE(NextEnabled(w));
        // Recorder button 1 is picked; the mask page shows the mask that choice sets.
        FForm.TVShowTypeRG->Button(1)->click();
        Next(w);

        // The path page keeps Next off until a path is given.
        EXPECT_FALSE(NextEnabled(w));
        FForm.SourcePathED->setText(folder);
        Next(w);

        // The recorder set the mask and says so.
        EXPECT_EQ(Page(w), TWizardFrm::spMask);
        EXPECT_EQ(FForm.SourceMaskED->text(), "*.dvr-ms");
        EXPECT_EQ(w->Page(TWizardFrm::spMask)->toolTip(),
                  "This has been set for you\nWMCE uses the *.dvr-ms file extension");
        // "*." has nothing after the dot and is refused.
        FForm.SourceMaskED->setText("*.");
        EXPECT_FALSE(NextEnabled(w));
        FForm.SourceMaskED->setText("*.mpg");
        Next(w);

        // Codec starts at index 0. Button 1 is shown as "h264" in the summary and stored as
        // Params.Codec 1.
        EXPECT_EQ(FForm.SourceCodecRG->ItemIndex(), 0);
        FForm.SourceCodecRG->Button(1)->click();
        EXPECT_EQ(FForm.SourceCommercialsCB->currentIndex(), cmLeave);
        // cmCut is shown in the summary as "Cut them out".
        FForm.SourceCommercialsCB->setCurrentIndex(cmCut);
        Next(w);
        // The quality group starts on "Better", which is stored as Quality 1.
        EXPECT_EQ(FForm.SourceQualityRG->Text(), "Better");
        Next(w);

        // Index 0 leaves the size edits off. Index 2 turns them on, and 640 by 480 reaches the
        // encode command as " -s 640x480".
        EXPECT_EQ(FForm.SourceResoutionRG->ItemIndex(), 0);
        EXPECT_FALSE(FForm.WidthResED->isEnabled());
        FForm.SourceResoutionRG->Button(2)->click();
        EXPECT_TRUE(FForm.WidthResED->isEnabled());
        FForm.WidthResED->setValue(640);
        FForm.HeightResED->setValue(480);
        Next(w);

        // Row order: name, type, mask, path, codec, resolution/quality, commercials.
        EXPECT_EQ(SummaryRow(0), "TV Shows");
        EXPECT_EQ(SummaryRow(1), "TV show");
        EXPECT_EQ(SummaryRow(2), "*.mpg");
        EXPECT_EQ(SummaryRow(3), folder);
        EXPECT_EQ(SummaryRow(4), "h264");
        EXPECT_EQ(SummaryRow(5), "Custom/Better");
        EXPECT_EQ(SummaryRow(6), "Cut them out");
        Next(w);

        // '&' is removed because the caption carries a mnemonic marker.
        EXPECT_EQ(w->NextBtn->text().remove('&'), "Finish");
        Next(w);
    });
    EXPECT_EQ(FForm.RunSourceWizard(), 1);

    ASSERT_EQ(FEngine.SourceCount(), 1);
    TVideoSource* source = FEngine.Source(0);
    // The typed "TV Shows" is stored as "TV_Shows", while the wizard shows the spaced form again
    // when editing.
    EXPECT_EQ(source->Name, "TV_Shows");
    EXPECT_EQ(source->Path, folder);
    EXPECT_EQ(source->Mask, "*.mpg");
    EXPECT_EQ(source->VideoType, 0);
    EXPECT_TRUE(source->Enabled);
    EXPECT_EQ(source->Params.Codec, 1);
    EXPECT_EQ(source->Params.Quality, 1);
    EXPECT_EQ(source->Params.Resolution, 2);
    EXPECT_EQ(source->Params.Commercials, cmCut);
    // The encode command is composed again from the chosen parameters on finish.
    EXPECT_EQ(source->Params.EncodeCmd, ComposeEncodeCmd(source->Params));
    EXPECT_TRUE(source->Params.EncodeCmd.contains(" -s 640x480 -acodec"));
    // Saved at once, before the main window saves anything.
    EXPECT_EQ(ReadStrSetting(SectionPath(VideoSourcesSection, "TV_Shows"), "Path"), folder);

    source->QuietSeconds = 0;  // the clips were written just now
    // Scan keeps files that match the mask, so notes.txt is left out. The names are sorted so the
    // check does not depend on scan order.
    source->Scan();
    QStringList found;
    for (int i = 0; i < source->Count(); ++i) {
        found << source->GetVideo(i)->FileName;
    }
    found.sort();
    EXPECT_EQ(found, QStringList({folder + "Nature-Whales.mpg", folder + "News-Tuesday.mpg"}));

    // The next run offers the new source for editing; cancelling adds nothing.
    WhenModal([&] {
        // Once a source exists, editing is offered, and the combo shows the stored name with its
        // underscore back to a space.
        EXPECT_TRUE(FForm.EditExistingRB->isEnabled());
        EXPECT_EQ(FForm.SourcesCB->currentText(), "TV Shows");
        w->CancelBtn->click();
    });
    // Cancel makes RunSourceWizard return 0, and nothing is added.
    EXPECT_EQ(FForm.RunSourceWizard(), 0);
    EXPECT_EQ(FEngine.SourceCount(), 1);
}

TEST_F(WizardTest, SecondFinishWhileFadingOutAddsNothingMore) {
    TWizardControl* w = FForm.SourceWizard;
    WhenModal([&] {
        FForm.SourceNameED->setText("Films");
        Next(w);
        FForm.SourceTypeED->Button(1)->click();
        Next(w);
        FForm.SourcePathED->setText(FHome.MakeFolder("films"));
        Next(w);
        FForm.SourceMaskED->setText("*.mkv");
        Next(w, 5);
        ASSERT_TRUE(w->IsLastPage());
        // A double click on Finish: the second press lands while the window fades out.
        SetFadingEnabled(true);
        // A second click is queued 30 ms ahead, so it lands while the first Finish is fading the
        // wizard out. Fading is on for that press only. Exactly one source must result.
        QTimer::singleShot(30, w->NextBtn, &QPushButton::click);
        Next(w);
        SetFadingEnabled(false);
    });
    EXPECT_EQ(FForm.RunSourceWizard(), 1);
    EXPECT_EQ(FEngine.SourceCount(), 1);
}

// The rules refuse some characters; a name a source has already is refused too, with its own
// message, since the new source would overwrite that one's settings.
TEST_F(WizardTest, NameCheckAndWarningOnTheFirstPage) {
    // An existing "TV_Shows" makes the typed "TV Shows" a taken name, since spaces become
    // underscores in stored names.
    auto* existing = new TVideoSource;
    existing->Name = "TV_Shows";
    FEngine.AddSource(existing);
    const QString rules = TWizardFrm::NameRulesText, taken = TWizardFrm::NameTakenText;
    const struct {
        QString name;
        bool passes;
        QString warning;
    } cases[] = {
        {"Shows 2", true, ""},      {"a_b", false, rules},    {"a-b", false, rules},
        {"a.b", false, rules},      {"a&b", false, rules},    {"", false, ""},
        {"TV Shows", false, taken}, {"TV Shows 2", true, ""},
    };
    // Each name is typed in turn on the first page. A hidden warning compares as an empty string,
    // so "" passes neither the check nor shows a message.
    WhenModal([&] {
        for (const auto& c : cases) {
            FForm.SourceNameED->setText(c.name);
            EXPECT_EQ(NextEnabled(FForm.SourceWizard), c.passes) << c.name.toStdString();
            EXPECT_EQ(FForm.NameWarningLB->isHidden() ? QString() : FForm.NameWarningLB->text(),
                      c.warning)
                << c.name.toStdString();
        }
        FForm.SourceWizard->CancelBtn->click();
    });
    // The result is not checked here; only that no source was added by the cancel.
    FForm.RunSourceWizard();
    ASSERT_EQ(FEngine.SourceCount(), 1);
}

// A film source: no recorder question, and the recorder choice is cleared on the way on.
TEST_F(WizardTest, MovieHidesAndClearsTheRecorderChoice) {
    WhenModal([&] {
        TWizardControl* w = FForm.SourceWizard;
        FForm.SourceNameED->setText("Films");
        Next(w);
        // TV show, then Movie: the recorder group hides, and Next needs no recorder.
        FForm.SourceTypeED->Button(0)->click();
        FForm.SourceTypeED->Button(1)->click();
        EXPECT_TRUE(FForm.TVShowTypeRG->isHidden());
        EXPECT_TRUE(NextEnabled(w));
        Next(w);
        // The recorder pick from the TV-show click is cleared on leaving the type page.
        EXPECT_EQ(FForm.TVShowTypeRG->ItemIndex(), -1);
        FForm.SourcePathED->setText(FHome.MakeFolder("films"));
        Next(w);
        // With no recorder, the mask starts as "*.", which keeps Next off.
        EXPECT_EQ(FForm.SourceMaskED->text(), "*.");
        EXPECT_FALSE(NextEnabled(w));
        w->CancelBtn->click();
    });
    EXPECT_EQ(FForm.RunSourceWizard(), 0);
    EXPECT_EQ(FEngine.SourceCount(), 0);
}

TEST_F(WizardTest, EditingAnExistingSourceChangesItInPlace) {
    auto* existing = new TVideoSource;
    existing->Name = "My_Recordings";
    existing->Path = FHome.MakeFolder("recordings");
    existing->Mask = "*.dvr-ms";
    existing->VideoType = 0;
    existing->Params.Codec = 1;
    existing->Params.Quality = 2;
    existing->Params.Resolution = 2;
    existing->Params.CustomResX = 720;
    existing->Params.CustomResY = 400;
    existing->Params.UseAltScheme = true;
    // The typed command, the alternative scheme and delete-after flags are set so the checks after
    // finishing can show what the wizard rewrites.
    existing->Params.EncodeCmd = "typed %IF% %OF%";
    existing->Params.DeleteSourceAfterXcode = true;
    existing->Params.Commercials = cmMark;
    FEngine.AddSource(existing);

    WhenModal([&] {
        TWizardControl* w = FForm.SourceWizard;
        FForm.EditExistingRB->click();
        EXPECT_TRUE(FForm.SourcesCB->isEnabled());
        EXPECT_TRUE(NextEnabled(w));
        // A typed name that is no source gives nothing to edit.
        FForm.SourcesCB->setEditText("Someone else");
        EXPECT_FALSE(NextEnabled(w));
        FForm.SourcesCB->setEditText("My Recordings");
        ASSERT_TRUE(NextEnabled(w));
        Next(w);

        // Filled by the wizard: the recorder question stays hidden until the user picks a type.
        EXPECT_EQ(FForm.SourceNameED->text(), "My Recordings");
        // VideoType 0 preselects the first type button.
        EXPECT_EQ(FForm.SourceTypeED->ItemIndex(), 0);
        EXPECT_TRUE(FForm.TVShowTypeRG->isHidden());
        Next(w);
        EXPECT_EQ(FForm.SourcePathED->text(), existing->Path);
        Next(w);
        // No recorder was chosen: the stored mask stays.
        EXPECT_EQ(FForm.SourceMaskED->text(), "*.dvr-ms");
        Next(w);
        EXPECT_EQ(FForm.SourceCodecRG->ItemIndex(), 1);
        EXPECT_EQ(FForm.SourceCommercialsCB->currentIndex(), cmMark);
        Next(w);
        EXPECT_EQ(FForm.SourceQualityRG->ItemIndex(), 2);
        Next(w);
        EXPECT_EQ(FForm.SourceResoutionRG->ItemIndex(), 2);
        EXPECT_TRUE(FForm.WidthResED->isEnabled());
        EXPECT_EQ(FForm.WidthResED->value(), 720);
        EXPECT_EQ(FForm.HeightResED->value(), 400);
        // Three presses: resolution to summary, summary to the finish page, then Finish.
        Next(w, 3);
    });
    EXPECT_EQ(FForm.RunSourceWizard(), 1);

    ASSERT_EQ(FEngine.SourceCount(), 1);
    // The same object is still in the engine, so it was changed in place, not replaced.
    ASSERT_EQ(FEngine.Source(0), existing);
    EXPECT_EQ(existing->Name, "My_Recordings");
    EXPECT_EQ(existing->Mask, "*.dvr-ms");
    // No recorder was picked in this run, so Recorder is empty.
    EXPECT_EQ(existing->Recorder, "");
    EXPECT_EQ(existing->Params.CustomResX, 720);
    EXPECT_EQ(existing->Params.CustomResY, 400);
    // UseAltScheme and DeleteSourceAfterXcode were true before and end false, while the custom
    // size and commercials setting are kept.
    EXPECT_FALSE(existing->Params.UseAltScheme);
    EXPECT_FALSE(existing->Params.DeleteSourceAfterXcode);
    EXPECT_EQ(existing->Params.Commercials, cmMark);
    EXPECT_TRUE(existing->Enabled);
    EXPECT_EQ(existing->Params.EncodeCmd, ComposeEncodeCmd(existing->Params));
}

// Today's recorders set the mask and "Include subfolders" as they write their recordings, and
// the finished source remembers which recorder it was made for.
TEST_F(WizardTest, EachRecorderSetsItsMaskSubfoldersAndHint) {
    const struct {
        QString recorder;
        QString mask;
        QString hint;  // how the hint on the mask page begins, after its lead line
        bool subfolders;
    } cases[] = {
        {"SageTV", "*.mpg", "SageTV uses the *.mpg file extension", false},
        {"Windows Media Center Edition", "*.dvr-ms", "WMCE uses the *.dvr-ms file extension",
         false},
        {"BeyondTV", "*.mpg", "BeyondTV uses the *.mpg file extension", false},
        {"TiVo", "*.mpg", "TiVo uses the *.mpg file extension", false},
        {"Tvheadend", "*.ts;*.mkv", "Tvheadend writes", true},
        {"Jellyfin/Emby", "*.ts;*.mkv", "Jellyfin and Emby write *.ts files with .nfo files", true},
        {"Plex DVR", "*.ts;*.mkv", "Plex DVR writes", true},
        {"HDHomeRun", "*.mpg", "The HDHomeRun DVR writes *.mpg files", true},
        {"MythTV", "*.ts;*.mpg", "MythTV's own file names carry no titles", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recorder.toStdString());
        // The folder and the name both use the current source count, so each case gets a new
        // folder and a name no earlier case has taken.
        const QString folder = FHome.MakeFolder(QString::number(FEngine.SourceCount()));
        WhenModal([&] {
            TWizardControl* w = FForm.SourceWizard;
            FForm.SourceNameED->setText("Recorder " + QString::number(FEngine.SourceCount()));
            Next(w);
            FForm.SourceTypeED->Button(0)->click();
            // RecorderIndex maps a recorder's label to its button in the recorder group; a
            // negative value would mean the label has no button.
            ASSERT_GE(RecorderIndex(c.recorder), 0);
            FForm.TVShowTypeRG->Button(RecorderIndex(c.recorder))->click();
            Next(w);
            // Picking the recorder on the type page already sets the subfolder box shown on the
            // path page.
            EXPECT_EQ(FForm.IncludeSubfoldersCB->isChecked(), c.subfolders);
            FForm.SourcePathED->setText(folder);
            Next(w);
            EXPECT_EQ(FForm.SourceMaskED->text(), c.mask);
            const QString hint = w->Page(TWizardFrm::spMask)->toolTip();
            // The first line is the lead line, so section('\n', 1) takes the second line, and only
            // its start is compared with the case's hint.
            EXPECT_EQ(hint.section('\n', 1).left(c.hint.size()), c.hint) << hint.toStdString();
            Next(w, 5);
            ASSERT_TRUE(w->IsLastPage());
            Next(w);
        });
        EXPECT_EQ(FForm.RunSourceWizard(), 1);
        // The source just made is the last one in the engine.
        const TVideoSource* made = FEngine.Source(FEngine.SourceCount() - 1);
        EXPECT_EQ(made->Mask, c.mask);
        EXPECT_EQ(made->IncludeSubfolders, c.subfolders);
        EXPECT_EQ(made->Recorder, c.recorder);
    }
}

// A folder that does not exist is kept only when the user says so (a share may mount later).
TEST_F(WizardTest, AMissingFolderIsKeptOnlyAfterAsking) {
    // A path under the test home that is never created.
    const QString missing = FHome.Path() + "/not/mounted/yet";
    WhenModal([&] {
        TWizardControl* w = FForm.SourceWizard;
        FForm.SourceNameED->setText("Share");
        Next(w);
        FForm.SourceTypeED->Button(1)->click();
        Next(w);
        FForm.SourcePathED->setText(missing);
        QString question;
        // The next message box is answered No and its text captured. No keeps the wizard on the
        // path page.
        AnswerNextMessageBox(QMessageBox::No, &question);
        Next(w);
        EXPECT_TRUE(question.contains(missing + " does not exist")) << question.toStdString();
        EXPECT_EQ(Page(w), TWizardFrm::spPath);
        // Yes accepts the missing folder, and the wizard moves on to the mask page.
        AnswerNextMessageBox(QMessageBox::Yes);
        Next(w);
        EXPECT_EQ(Page(w), TWizardFrm::spMask);
        w->CancelBtn->click();
    });
    FForm.RunSourceWizard();
}

class SetupWizardTest : public WizardTest {
  protected:
    // The output path starts at its default, and the setup wizard is due. The folder the form
    // hands over is recorded through OnSetOutputFolder, so the tests can see whether it was handed
    // over and how often.
    SetupWizardTest() {
        FEngine.OutputLibrary()->Path = DefaultOutputFolder();
        FEngine.EditOptions().ShowStartupWizard = true;
        FForm.OnSetOutputFolder = [this](const QString& folder) { FFolderHandedOver << folder; };
    }

    // Through pages 1 to 6, answering each, onto the page before the source wizard.
    void WalkToBasicComplete() {
        // Passes the welcome, output folder, library, encoder priority, time window and logging
        // pages, then checks the page it ends on.
        TWizardControl* w = FForm.StartupWizard;
        EXPECT_TRUE(FForm.WelcomeBrowser->toPlainText().contains("Welcome to Clipwagon"));
        EXPECT_TRUE(FForm.DontShowWizardCB->isChecked());
        Next(w);
        EXPECT_EQ(FForm.iPodVideoFolderED->text(), DefaultOutputFolder());
        FForm.iPodVideoFolderED->setText("");
        EXPECT_FALSE(NextEnabled(w));
        // A relative folder is refused like an empty one.
        FForm.iPodVideoFolderED->setText("videos");  // relative: where would it be?
        EXPECT_FALSE(NextEnabled(w));
        FForm.iPodVideoFolderED->setText("/srv/ipod");
        Next(w);
        FForm.AddToiTunesCB->setChecked(true);
        FForm.UpdateiPodAfterQueDoneCB->setChecked(true);
        Next(w);
        FForm.FFMPEGTPRG->Button(1)->click();
        Next(w);
        FForm.LimitTranscodeTimeCB->setChecked(true);
        // The transcode window runs across midnight, from 22:00 to 06:00.
        FForm.FromTimeED->setTime(QTime(22, 0));
        FForm.ToTimeED->setTime(QTime(6, 0));
        Next(w);
        FForm.EnableLoggingCB->setChecked(true);
        Next(w);
        ASSERT_EQ(Page(w), TWizardFrm::upBasicComplete);
    }

    void ExpectAnswersApplied() {
        // The main window's folder edit takes the folder over (and stores it).
        EXPECT_EQ(FFolderHandedOver, QStringList{"/srv/ipod"});
        // These options come only from the answers given in WalkToBasicComplete.
        EXPECT_TRUE(FEngine.Options().AddToMediaLibrary);
        EXPECT_TRUE(FEngine.Options().UpdateIPodAfterQueue);
        EXPECT_EQ(FEngine.Options().EncoderPriority, 1);
        EXPECT_TRUE(FEngine.Options().LimitTranscodeTime);
        EXPECT_EQ(TimeToStoredText(FEngine.Options().FromTime), "22:00:00");
        EXPECT_EQ(TimeToStoredText(FEngine.Options().ToTime), "06:00:00");
        EXPECT_TRUE(FEngine.Options().Logging);
        // The box was left ticked: no setup wizard at the next start.
        EXPECT_FALSE(FEngine.Options().ShowStartupWizard);
        // Both running flags are cleared once the setup wizard has finished.
        EXPECT_FALSE(FForm.FStartupWizardRunning);
        EXPECT_FALSE(FForm.FSourceWizardRunning);
    }

    QStringList FFolderHandedOver;
};

TEST_F(SetupWizardTest, NextOnTheBasicPageRunsTheSourceWizardThenFinishes) {
    WhenModal([&] {
        WalkToBasicComplete();
        // Next on the basic page opens the source wizard inside the setup run.
        Next(FForm.StartupWizard);
        // The source wizard has the window; the setup wizard waits on its last page.
        ASSERT_TRUE(FForm.SourceWizard->isVisibleTo(&FForm));
        EXPECT_FALSE(FForm.StartupWizard->isVisibleTo(&FForm));
        EXPECT_EQ(Page(FForm.StartupWizard), TWizardFrm::upAllComplete);
        EXPECT_EQ(Page(FForm.SourceWizard), TWizardFrm::spName);
        WalkMovieSource("Films", FHome.MakeFolder("films"));

        // Finishing the source wizard brings the setup wizard back, with the new source already in
        // the engine.
        ASSERT_TRUE(FForm.StartupWizard->isVisibleTo(&FForm));
        EXPECT_EQ(FEngine.SourceCount(), 1);
        Next(FForm.StartupWizard);
    });
    // 1 is returned once the setup wizard's own Finish is pressed.
    EXPECT_EQ(FForm.RunStartupWizard(), 1);
    ExpectAnswersApplied();
    ASSERT_EQ(FEngine.SourceCount(), 1);
    EXPECT_EQ(FEngine.Source(0)->Name, "Films");
    EXPECT_EQ(FEngine.Source(0)->VideoType, 1);
}

TEST_F(SetupWizardTest, SkipButtonGoesStraightToTheLastPage) {
    WhenModal([&] {
        WalkToBasicComplete();
        // This button jumps to the last page without opening the source wizard, so no source is
        // made.
        FForm.LMDButton1->click();
        EXPECT_TRUE(FForm.StartupWizard->isVisibleTo(&FForm));
        EXPECT_EQ(Page(FForm.StartupWizard), TWizardFrm::upAllComplete);
        Next(FForm.StartupWizard);
    });
    EXPECT_EQ(FForm.RunStartupWizard(), 1);
    ExpectAnswersApplied();
    EXPECT_EQ(FEngine.SourceCount(), 0);
}

TEST_F(SetupWizardTest, CancellingTheNestedSourceWizardCancelsTheSetup) {
    WhenModal([&] {
        WalkToBasicComplete();
        Next(FForm.StartupWizard);
        ASSERT_TRUE(FForm.SourceWizard->isVisibleTo(&FForm));
        FForm.SourceWizard->CancelBtn->click();
    });
    // Cancelling the nested wizard ends the setup with 2 and applies none of the answers. The
    // output path, options and source count stay as they were before the run.
    EXPECT_EQ(FForm.RunStartupWizard(), 2);
    EXPECT_EQ(FEngine.OutputLibrary()->Path, DefaultOutputFolder());
    EXPECT_TRUE(FFolderHandedOver.isEmpty());
    EXPECT_FALSE(FEngine.Options().AddToMediaLibrary);
    EXPECT_FALSE(FEngine.Options().LimitTranscodeTime);
    EXPECT_FALSE(FEngine.Options().Logging);
    EXPECT_EQ(FEngine.Options().EncoderPriority, 0);
    EXPECT_EQ(FEngine.SourceCount(), 0);
}

// A run cancelled on the page before the source wizard starts over on the welcome page.
TEST_F(SetupWizardTest, NextRunStartsOnTheWelcomePage) {
    WhenModal([&] {
        WalkToBasicComplete();
        FForm.StartupWizard->CancelBtn->click();
    });
    // A setup run cancelled on the basic page also returns 2.
    ASSERT_EQ(FForm.RunStartupWizard(), 2);
    WhenModal([&] {
        EXPECT_TRUE(FForm.StartupWizard->isVisibleTo(&FForm));
        // The next run opens on the welcome page, not on the page where it was cancelled.
        EXPECT_EQ(Page(FForm.StartupWizard), TWizardFrm::upWelcome);
        FForm.StartupWizard->CancelBtn->click();
    });
    EXPECT_EQ(FForm.RunStartupWizard(), 2);
}

// The option follows the box while the setup wizard runs, and whenever the window closes.
TEST_F(SetupWizardTest, ShowStartupWizardFollowsTheDontShowBox) {
    WhenModal([&] {
        FForm.DontShowWizardCB->setChecked(false);
        // While the setup wizard runs, each change of the box sets ShowStartupWizard to its
        // opposite at once.
        EXPECT_TRUE(FEngine.Options().ShowStartupWizard);
        FForm.DontShowWizardCB->setChecked(true);
        EXPECT_FALSE(FEngine.Options().ShowStartupWizard);
        FForm.DontShowWizardCB->setChecked(false);
        FForm.StartupWizard->CancelBtn->click();
    });
    FForm.RunStartupWizard();
    // The box was left unticked before the cancel, so the option stays on.
    EXPECT_TRUE(FEngine.Options().ShowStartupWizard);

    FForm.DontShowWizardCB->setChecked(true);
    // Outside a setup run, ticking the box changes nothing at once. The option takes the box's
    // state when the source wizard's run closes.
    EXPECT_TRUE(FEngine.Options().ShowStartupWizard);
    WhenModal([&] { FForm.SourceWizard->CancelBtn->click(); });
    FForm.RunSourceWizard();
    EXPECT_FALSE(FEngine.Options().ShowStartupWizard);
}

}  // namespace
