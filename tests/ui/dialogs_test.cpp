// The source settings, show settings and transcoding options dialogs, driven as a user would.

#include <gtest/gtest.h>

#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QXmlStreamReader>

#include "engine/engine.h"
#include "recordings/source_rules.h"
#include "settings/settings_store.h"
#include "support/test_support.h"
#include "ui/show_dialog.h"
#include "ui/options_dialog.h"
#include "ui/source_dialog.h"
#include "ui/dialog_test_support.h"
#include "ui/dialog_controls.h"
#include "ui/qr_view.h"
#include "ui/ui_test_support.h"

namespace {

// Test fixture for the dialog tests. FHome is declared before FEngine, so the settings store
// already points into the temporary folder when the engine is built. FClock only takes effect in
// tests that pass it to FEngine.SetClock.
class DialogTest : public testing::Test {
  protected:
    // Fading is off for every test, so dialogs open and close at once. Only
    // FadesInWhenOpenedAndOutWhenClosed turns it on, and it turns it off again itself.
    void SetUp() override { SetFadingEnabled(false); }

    TTestHome FHome;
    TFixedClock FClock;
    TEngine FEngine;
};

// ---- Video source parameters ----

class VideoSourceDialog : public DialogTest {
  protected:
    // The source is built with underscores in its name, a path from MakeFolder (which ends in
    // "/"), mask "*.mpg" and type 1, which the dialog shows as "Movie".
    VideoSourceDialog() {
        FSource.Name = "Late_night_TV";
        FSource.Path = FHome.MakeFolder("recordings");
        FSource.Mask = "*.mpg";
        FSource.VideoType = 1;
        // Params.EncodeCmd must hold the built command before any dialog opens.
        // CustomCommandBoxSwitchesBetweenTypedAndBuiltCommand expects this stored text back when
        // the custom box is unticked.
        FSource.BuildEncodeCmd();
    }
    // Gives the command ComposeEncodeCmd makes from the source's current options. It is used to
    // check that OK stores the rebuilt command rather than a stale one.
    QString BuiltCommand() const { return ComposeEncodeCmd(FSource.Params); }

    TVideoSource FSource;
    // One form is reused across several Edit calls within a test. Each Edit fills its controls
    // again from the source it is given.
    TVideoSourceFrm FForm;
};

// The dialog shows the name's underscores as blanks and writes them back on OK. Type index 3
// appears as "Home Movie" when the dialog opens again.
TEST_F(VideoSourceDialog, OkWritesTheControlsBackWithUnderscoresInTheName) {
    // The steps are only queued here. They run inside the modal loop that Edit starts below, so
    // WhenModal must come before Edit.
    WhenModal([&] {
        EXPECT_EQ(FForm.SourceNameED->text(), "Late night TV");
        EXPECT_EQ(FForm.SourceTypeED->currentText(), "Movie");
        FForm.SourcePathED->setText(FHome.MakeFolder("tv"));
        FForm.SourceMaskED->setText("*.ts");
        FForm.SourceTypeED->setCurrentIndex(3);
        FForm.SourceEnabledCB->setChecked(true);
        FForm.SourceDelSourceED->setChecked(true);
        EXPECT_EQ(FForm.SourceCommercialsCB->currentIndex(), cmLeave);
        FForm.SourceCommercialsCB->setCurrentIndex(cmMark);
        // Clicking OK ends the modal loop, so Edit returns true.
        FForm.OKBtn->click();
    });
    EXPECT_TRUE(FForm.Edit(&FSource));
    EXPECT_EQ(FSource.Name, "Late_night_TV");
    // MakeFolder("tv") gives the temporary folder plus "/tv/", and the dialog stores this path
    // unchanged.
    EXPECT_EQ(FSource.Path, FHome.Path() + "/tv/");
    EXPECT_EQ(FSource.Mask, "*.ts");
    EXPECT_EQ(FSource.VideoType, 3);
    EXPECT_TRUE(FSource.Enabled);
    EXPECT_TRUE(FSource.Params.DeleteSourceAfterXcode);
    EXPECT_EQ(FSource.Params.Commercials, cmMark);

    // The dialog is reused; a typed type that names no type leaves the type as it was.
    WhenModal([&] {
        EXPECT_EQ(FForm.SourceTypeED->currentText(), "Home Movie");
        // "Documentary" is typed into the editable box but matches no item. The test expects
        // VideoType to stay 3 after OK.
        FForm.SourceTypeED->setEditText("Documentary");
        FForm.OKBtn->click();
    });
    FForm.Edit(&FSource);
    EXPECT_EQ(FSource.VideoType, 3);
}

// Ticking the custom-command box makes the command editable, greys all three option groups and
// shows CommandHint as the tooltip. Unticking brings back the stored command.
TEST_F(VideoSourceDialog, CustomCommandBoxSwitchesBetweenTypedAndBuiltCommand) {
    const QString typed = "ffmpeg -y -i %IF% -vcodec copy %OF%";
    WhenModal([&] {
        EXPECT_TRUE(FForm.EncoderStringLB->isReadOnly());
        EXPECT_TRUE(FForm.SourceCodecRG->isEnabled());
        EXPECT_EQ(FForm.EncoderStringLB->toolTip(), "");

        FForm.SourceUseAltSchemeCB->click();
        EXPECT_FALSE(FForm.EncoderStringLB->isReadOnly());
        EXPECT_FALSE(FForm.SourceCodecRG->isEnabled());
        EXPECT_FALSE(FForm.SourceQualityRG->isEnabled());
        EXPECT_FALSE(FForm.SourceResoutionRG->isEnabled());
        EXPECT_EQ(FForm.EncoderStringLB->toolTip(), TVideoSourceFrm::CommandHint);
        FForm.EncoderStringLB->setPlainText(typed);

        // Unticked: the stored command comes back until an option change rebuilds it.
        FForm.SourceUseAltSchemeCB->click();
        // This is the command built in the fixture constructor, not the typed text. The typed text
        // only survives while the box stays ticked.
        EXPECT_EQ(FForm.EncoderStringLB->toPlainText(), FSource.Params.EncodeCmd);
        EXPECT_TRUE(FForm.SourceCodecRG->isEnabled());
        // With the box unticked, choosing codec 1 rebuilds the shown command, which then holds
        // libx264.
        FForm.SourceCodecRG->Button(1)->click();
        EXPECT_TRUE(FForm.EncoderStringLB->toPlainText().contains("libx264"));

        // Ticked again and retyped, so OK stores both UseAltScheme and the typed text.
        FForm.SourceUseAltSchemeCB->click();
        FForm.EncoderStringLB->setPlainText(typed);
        FForm.OKBtn->click();
    });
    FForm.Edit(&FSource);
    EXPECT_TRUE(FSource.Params.UseAltScheme);
    EXPECT_EQ(FSource.Params.EncodeCmd, typed);
}

// A source that already uses a typed command opens with that text shown as is, the box ticked and
// the codec group greyed. Cancel keeps both values.
TEST_F(VideoSourceDialog, TypedCommandIsShownUnchanged) {
    FSource.Params.UseAltScheme = true;
    FSource.Params.EncodeCmd = "nice ffmpeg -i %IF% %OF%";
    WhenModal([&] {
        EXPECT_EQ(FForm.EncoderStringLB->toPlainText(), "nice ffmpeg -i %IF% %OF%");
        EXPECT_TRUE(FForm.SourceUseAltSchemeCB->isChecked());
        EXPECT_FALSE(FForm.EncoderStringLB->isReadOnly());
        EXPECT_FALSE(FForm.SourceCodecRG->isEnabled());
        FForm.CancelBtn->click();
    });
    FForm.Edit(&FSource);
    EXPECT_TRUE(FSource.Params.UseAltScheme);
    EXPECT_EQ(FSource.Params.EncodeCmd, "nice ffmpeg -i %IF% %OF%");
}

// The recorder sets mask and subfolders; a folder that does not exist is kept only after asking.
TEST_F(VideoSourceDialog, RecorderChoiceAndAMissingFolder) {
    // A path the test expects not to exist, so that OK asks about it.
    const QString missing = "/nonexistent/share/tv";
    WhenModal([&] {
        EXPECT_EQ(FForm.SourceRecorderCB->currentText(), "None");
        // Item 0 of the recorder box is "None", so each recorder's index is shifted by one.
        // setCurrentIndex does not emit activated in Qt, so the signal is emitted by hand to make
        // the dialog apply the recorder's mask and subfolder setting.
        FForm.SourceRecorderCB->setCurrentIndex(RecorderIndex("HDHomeRun") + 1);
        emit FForm.SourceRecorderCB->activated(FForm.SourceRecorderCB->currentIndex());
        EXPECT_EQ(FForm.SourceMaskED->text(), "*.mpg");
        EXPECT_TRUE(FForm.SourceSubfoldersCB->isChecked());
        FForm.SourcePathED->setText(missing);
        QString question;
        // The question box opens inside click(). Its own event loop fires the queued answer, so
        // the answer must be queued before the click. Answering No leaves the dialog open, which
        // the next two checks confirm.
        AnswerNextMessageBox(QMessageBox::No, &question);
        FForm.OKBtn->click();
        EXPECT_TRUE(question.contains("does not exist")) << question.toStdString();
        EXPECT_TRUE(FForm.isVisible());
        // On the second OK, Yes accepts the missing folder and closes the dialog.
        AnswerNextMessageBox(QMessageBox::Yes);
        FForm.OKBtn->click();
    });
    FForm.Edit(&FSource);
    // The missing path is stored exactly as typed, without a trailing "/".
    EXPECT_EQ(FSource.Path, missing);
    EXPECT_EQ(FSource.Recorder, "HDHomeRun");
    EXPECT_TRUE(FSource.IncludeSubfolders);
    EXPECT_EQ(FSource.Mask, "*.mpg");
}

// Cancel leaves the source as it was, whatever was changed before it: the encoding choices
// (each of which rebuilds the shown command) included.
TEST_F(VideoSourceDialog, CancelDiscardsEveryChange) {
    // Each case is a label for failure messages and a change to make on the open form before
    // Cancel.
    const struct {
        const char* Change;
        std::function<void(TVideoSourceFrm&)> Make;
    } cases[] = {
        {"codec", [](TVideoSourceFrm& f) { f.SourceCodecRG->Button(1)->click(); }},
        {"quality", [](TVideoSourceFrm& f) { f.SourceQualityRG->Button(2)->click(); }},
        {"custom size",
         [](TVideoSourceFrm& f) {
             f.SourceResoutionRG->Button(2)->click();
             f.WidthResED->setValue(640);
             f.HeightResED->setValue(360);
         }},
        {"typed command",
         [](TVideoSourceFrm& f) {
             f.SourceUseAltSchemeCB->click();
             f.EncoderStringLB->setPlainText("ffmpeg -i %IF% -vcodec copy %OF%");
             f.SourceCodecRG->Button(1)->click();  // disabled: does nothing
         }},
        {"folder, mask, type and boxes",
         [](TVideoSourceFrm& f) {
             f.SourcePathED->setText("/elsewhere");
             f.SourceMaskED->setText("*.avi");
             f.SourceTypeED->setCurrentIndex(0);
             f.SourceEnabledCB->setChecked(true);
             f.SourceDelSourceED->setChecked(true);
             f.SourceCommercialsCB->setCurrentIndex(cmCut);
         }},
    };
    // A copy of the encoding options before any round. TEncodingParams is compared as a whole with
    // ==.
    const TEncodingParams before = FSource.Params;
    // Every round cancels, so each round starts from the fixture's source, and a failure names the
    // change that leaked through.
    for (const auto& c : cases) {
        WhenModal([&] {
            c.Make(FForm);
            FForm.CancelBtn->click();
        });
        FForm.Edit(&FSource);
        EXPECT_EQ(FSource.Params, before) << c.Change;
        EXPECT_EQ(FSource.Path, FHome.Path() + "/recordings/") << c.Change;
        EXPECT_EQ(FSource.Mask, "*.mpg") << c.Change;
        EXPECT_EQ(FSource.VideoType, 1) << c.Change;
        // The fixture never sets Enabled, and the test expects it to stay off after a cancelled
        // tick.
        EXPECT_FALSE(FSource.Enabled) << c.Change;
    }
    // The same changes with OK do reach the source.
    WhenModal([&] {
        // The same kind of change made with OK must reach the source. The stored command then
        // equals what ComposeEncodeCmd builds from the stored options.
        FForm.SourceCodecRG->Button(1)->click();
        FForm.OKBtn->click();
    });
    FForm.Edit(&FSource);
    EXPECT_EQ(FSource.Params.Codec, 1);
    EXPECT_EQ(FSource.Params.EncodeCmd, BuiltCommand());
    EXPECT_TRUE(FSource.Params.EncodeCmd.contains("libx264"));
}

// Resolution button 2 is the custom size. It enables both size boxes and puts "-s 640x480" into
// the command. Button 1 disables them and gives "-s 480x320". After Cancel, Resolution stays 0.
TEST_F(VideoSourceDialog, CustomResolutionEnablesTheSizes) {
    WhenModal([&] {
        EXPECT_FALSE(FForm.WidthResED->isEnabled());
        FForm.SourceResoutionRG->Button(2)->click();
        EXPECT_TRUE(FForm.WidthResED->isEnabled());
        EXPECT_TRUE(FForm.HeightResED->isEnabled());
        FForm.WidthResED->setValue(640);
        FForm.HeightResED->setValue(480);
        EXPECT_TRUE(FForm.EncoderStringLB->toPlainText().contains(" -s 640x480 -acodec"));
        FForm.SourceResoutionRG->Button(1)->click();
        EXPECT_FALSE(FForm.WidthResED->isEnabled());
        EXPECT_TRUE(FForm.EncoderStringLB->toPlainText().contains(" -s 480x320 "));
        FForm.CancelBtn->click();
    });
    FForm.Edit(&FSource);
    EXPECT_EQ(FSource.Params.Resolution, 0);
}

// Name, then path, then mask: the first empty one is reported and the dialog stays open.
TEST_F(VideoSourceDialog, OkRefusesEmptyFieldsInOrder) {
    // The expected messages must match the dialog's texts exactly. The fields are checked in
    // order, so each case fills one more field than the last.
    const struct {
        QString name, path, mask, message;
    } cases[] = {
        {"", "", "", "You need to give the source a name"},
        {"TV", "", "", "You need to specifiy a path to the video files"},
        {"TV", "/srv", "", "You need to specifiy a file mask"},
    };
    // The fields are set on the source before Edit, so the dialog opens showing them.
    for (const auto& c : cases) {
        FSource.Name = c.name;
        FSource.Path = c.path;
        FSource.Mask = c.mask;
        QString shown;
        bool stayedOpen = false;
        WhenModal([&] {
            // The refusal box opens inside the OK click, and its loop runs the queued answer,
            // which stores the text and presses the default button.
            AnswerNextMessageBox(&shown);
            FForm.OKBtn->click();
            // This is read after the message box has closed. It shows that OK did not close the
            // dialog, and Cancel then ends Edit.
            stayedOpen = FForm.isVisible();
            FForm.CancelBtn->click();
        });
        FForm.Edit(&FSource);
        EXPECT_EQ(shown, c.message);
        EXPECT_TRUE(stayedOpen) << c.message.toStdString();
    }
}

TEST_F(VideoSourceDialog, FadesInWhenOpenedAndOutWhenClosed) {
    SetFadingEnabled(true);
    double opacityWhileOpen = 0;
    WhenModal([&] {
        QElapsedTimer waited;
        waited.start();
        // The event loop runs in 20 ms steps until the fade-in reaches full opacity. The 5000 ms
        // limit keeps a fade that never finishes from hanging the test, and the check below then
        // fails instead.
        while (FForm.windowOpacity() < 1.0 && waited.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        opacityWhileOpen = FForm.windowOpacity();
        FForm.CancelBtn->click();
    });
    FForm.Edit(&FSource);
    SetFadingEnabled(false);
    EXPECT_DOUBLE_EQ(opacityWhileOpen, 1.0);
    // Opacity 0 after Edit returns shows the fade-out had run to its end by then.
    EXPECT_DOUBLE_EQ(FForm.windowOpacity(), 0.0);
}

// ---- Show settings ----

class ShowDialog : public DialogTest {
  protected:
    // A keep-all show with quota 3 and 5 episodes in the library. The feed domain and root folder
    // are set so the dialog can build a feed address. FForm is built after the base fixture, so
    // FEngine already exists.
    ShowDialog() : FShow("Doctor Who"), FForm(&FEngine) {
        FShow.Quota = 3;
        FShow.KeepAll = true;
        FShow.InLibrary = 5;
        FEngine.EditOptions().FeedDomain = "example.org";
        FEngine.EditOptions().FeedRootDir = "podcasts";
    }
    TShowSettings FShow;
    TShowInfoDlg FForm;
};

TEST_F(ShowDialog, OkStoresTheSettingsIncludingTheQuotaOfAKeepAllShow) {
    // The file holds the PNG signature and a few more bytes. OK keeps its path as chosen, unlike
    // the bitmap converted in the next test.
    const QString art = WriteFile(FHome.Path() + "/pictures/who.png", "\x89PNG\r\n\x1A\n...");
    WhenModal([&] {
        EXPECT_EQ(FForm.windowTitle(), "Doctor Who");
        // The count label shows InLibrary, which is 5.
        EXPECT_EQ(FForm.NumShowsLB->text(), "5");
        EXPECT_EQ(FForm.KeepAtMostED->value(), 3);
        // While KeepAll is ticked the quota box is greyed but still shows the quota.
        EXPECT_FALSE(FForm.KeepAtMostED->isEnabled());
        // Podcasting off: the address is there, greyed.
        EXPECT_EQ(FForm.PodcastURLED->text(), "http://example.org/podcasts/Doctor%20Who.xml");
        EXPECT_FALSE(FForm.PodcastURLED->isEnabled());
        EXPECT_EQ(FForm.ShowArtED->text(), "");

        // Keep-all is unticked to reach the quota, set to 4, then ticked again. The test expects
        // quota 4 to be stored even though KeepAll ends up on.
        FForm.KeepAllCB->click();
        EXPECT_TRUE(FForm.KeepAtMostED->isEnabled());
        FForm.KeepAtMostED->setValue(4);
        FForm.KeepAllCB->click();
        // The click turns podcasting on, which enables the address box.
        FForm.CreatePodcastCB->click();
        EXPECT_TRUE(FForm.PodcastURLED->isEnabled());
        FForm.ShowArtED->setText(art);
        FForm.OKBtn->click();
    });
    // Execute returns true when the dialog closes with OK.
    EXPECT_TRUE(FForm.Execute(&FShow));
    EXPECT_TRUE(FShow.KeepAll);
    EXPECT_EQ(FShow.Quota, 4);
    EXPECT_TRUE(FShow.Podcasting);
    EXPECT_EQ(FShow.AlbumArt, art);

    // A fresh TShowSettings loaded from the store shows that OK wrote the settings to disk, not
    // only to FShow.
    OpenSettingsStore(FHome.SettingsFile());
    TShowSettings stored("Doctor Who");
    stored.Load();
    EXPECT_TRUE(stored.KeepAll);
    EXPECT_EQ(stored.Quota, 4);
    EXPECT_TRUE(stored.Podcasting);
    EXPECT_EQ(stored.AlbumArt, art);
}

// Artwork is checked once, when chosen: what is no image is refused with a message and the dialog
// stays open; an image of another kind is converted to one a video can carry.
TEST_F(ShowDialog, ArtworkIsCheckedAndConvertedWhenChosen) {
    // The name ends in .png but the content is text. The dialog refuses it, so the check goes by
    // content, not by name.
    const QString notAnImage = WriteFile(FHome.Path() + "/notes.png", "just text");
    const QString bitmap = FHome.Path() + "/cover.bmp";
    // ffmpeg makes a 32x32 blue bitmap. The ASSERT stops the test if ffmpeg fails or cannot run.
    ASSERT_EQ(RunProgram("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "color=c=blue:s=32x32",
                                    "-frames:v", "1", bitmap}),
              0);
    QString warning;
    // Called once the warning is answered. It retries every 10 ms until the dialog is the active
    // modal widget again, then chooses the bitmap and presses OK. It calls itself through a
    // reference, so it must outlive Execute, which it does as a local.
    std::function<void()> chooseTheBitmap = [&] {
        if (QApplication::activeModalWidget() != &FForm) {
            QTimer::singleShot(10, chooseTheBitmap);  // the warning is still closing
            return;
        }
        FForm.ShowArtED->setText(bitmap);
        FForm.OKBtn->click();
    };
    // Order matters. The warning opens inside the OK click, and its loop runs both queued timers
    // in the order they were queued: first the answer, then chooseTheBitmap.
    WhenModal([&] {
        FForm.ShowArtED->setText(notAnImage);
        AnswerNextMessageBox(&warning);
        QTimer::singleShot(0, chooseTheBitmap);
        FForm.OKBtn->click();
    });
    // ASSERT, because the checks below open the file the dialog stored.
    ASSERT_TRUE(FForm.Execute(&FShow));
    EXPECT_EQ(warning, "The artwork " + notAnImage + " is not an image");
    // The converted picture is stored under the engine's data folder as artwork/<show name>.png.
    EXPECT_EQ(FShow.AlbumArt, FEngine.DataFolder() + "artwork/Doctor Who.png");
    QFile converted(FShow.AlbumArt);
    ASSERT_TRUE(converted.open(QIODevice::ReadOnly));
    // The first bytes are the PNG signature, so the bitmap was written as PNG.
    EXPECT_TRUE(converted.read(8).startsWith("\x89PNG"));
}

// Cancel leaves FShow as it was and writes nothing. The shows section of the store in the
// temporary home stays empty.
TEST_F(ShowDialog, CancelChangesNothing) {
    WhenModal([&] {
        FForm.KeepAllCB->click();
        FForm.KeepAtMostED->setValue(9);
        FForm.CreatePodcastCB->click();
        FForm.ShowArtED->setText("/pictures/who.png");
        FForm.CancelBtn->click();
    });
    EXPECT_FALSE(FForm.Execute(&FShow));
    EXPECT_TRUE(FShow.KeepAll);
    EXPECT_EQ(FShow.Quota, 3);
    EXPECT_FALSE(FShow.Podcasting);
    EXPECT_EQ(FShow.AlbumArt, "");
    EXPECT_TRUE(ReadSectionKeys(ShowsSection).isEmpty());
}

// ---- Transcoding options ----

class OptionsDialog : public DialogTest {
  protected:
    // The options dialog edits the engine's options directly.
    OptionsDialog() : FForm(&FEngine) {}
    TTranscodingOptionsFrm FForm;
};

// On OK, one "/" is removed from each end of the typed directory. For example, "//a/b//" becomes
// "/a/b/", "/" becomes "", and "podcasts" stays as it is.
TEST_F(OptionsDialog, OkWritesEveryFieldAndNormalisesTheWebDirectory) {
    const struct {
        QString typed, stored;
    } directories[] = {
        {"/podcasts/", "podcasts"}, {"/", ""}, {"podcasts", "podcasts"},
        {"//a/b//", "/a/b/"},       {"", ""},
    };
    for (const auto& d : directories) {
        WhenModal([&] {
            FForm.FeedWWWRootDirED->setText(d.typed);
            FForm.OKBtn->click();
        });
        // Each round is a separate Execute on the same form, and the result is read back from the
        // engine's options.
        FForm.Execute();
        EXPECT_EQ(FEngine.Options().FeedRootDir, d.stored) << d.typed.toStdString();
    }

    FEngine.EditOptions().FeedRootDir = "podcasts";
    WhenModal([&] {
        // The stored "podcasts" is shown with a leading "/".
        EXPECT_EQ(FForm.FeedWWWRootDirED->text(), "/podcasts");
        FForm.AddToiTunesCB->setChecked(true);
        FForm.UpdateiPodAfterQueDoneCB->setChecked(true);
        FForm.LimitTranscodeTimeCB->setChecked(true);
        FForm.FromTimeED->setTime(QTime(22, 0));
        FForm.ToTimeED->setTime(QTime(6, 30));
        FForm.EnableLoggingCB->setChecked(true);
        // A scan interval of 0 is accepted and stored as 0.
        FForm.ScanSourcesDelayED->setValue(0);
        FForm.FFMPEGTPRG->Button(2)->click();
        FForm.FeedWWWDomainED->setText("media.example.org");
        FForm.OKBtn->click();
    });
    FForm.Execute();
    EXPECT_TRUE(FEngine.Options().AddToMediaLibrary);
    EXPECT_TRUE(FEngine.Options().UpdateIPodAfterQueue);
    EXPECT_TRUE(FEngine.Options().LimitTranscodeTime);
    // TimeToStoredText writes times as HH:MM:SS, so 22:00 and 06:30 can be checked as text.
    EXPECT_EQ(TimeToStoredText(FEngine.Options().FromTime), "22:00:00");
    EXPECT_EQ(TimeToStoredText(FEngine.Options().ToTime), "06:30:00");
    EXPECT_TRUE(FEngine.Options().Logging);
    EXPECT_EQ(FEngine.Options().ScanIntervalMinutes, 0);
    EXPECT_EQ(FEngine.Options().EncoderPriority, 2);
    EXPECT_EQ(FEngine.Options().FeedDomain, "media.example.org");
    EXPECT_EQ(FEngine.Options().FeedRootDir, "podcasts");
}

// Cancel drops the edits; the wizard link drops them too but asks for the setup wizard.
TEST_F(OptionsDialog, CancelAndRunSetupWizardAgainDropTheEdits) {
    // Counts calls of the callback. It must be called once, and only for the wizard link.
    int wizardRequests = 0;
    FForm.OnRunSetupWizardAgain = [&] { ++wizardRequests; };
    // The first round cancels. The second presses AddVideoSourceBtn, which serves as the wizard
    // link. Both rounds make the same edits, and each must drop them.
    for (const bool viaWizardLink : {false, true}) {
        WhenModal([&] {
            FForm.AddToiTunesCB->setChecked(true);
            FForm.EnableLoggingCB->setChecked(true);
            FForm.ScanSourcesDelayED->setValue(42);
            FForm.FeedWWWRootDirED->setText("/elsewhere/");
            (viaWizardLink ? FForm.AddVideoSourceBtn : FForm.CancelBtn)->click();
        });
        FForm.Execute();
        EXPECT_FALSE(FEngine.Options().AddToMediaLibrary);
        EXPECT_FALSE(FEngine.Options().Logging);
        // 10 is the scan interval in the fresh temporary home, so the typed 42 was dropped.
        EXPECT_EQ(FEngine.Options().ScanIntervalMinutes, 10);
        EXPECT_EQ(FEngine.Options().FeedRootDir, "");
        // The wizard link drops the edits but still sets ShowStartupWizard. wizardRequests only
        // increases in the second round.
        EXPECT_EQ(FEngine.Options().ShowStartupWizard, viaWizardLink);
        EXPECT_EQ(wizardRequests, viaWizardLink ? 1 : 0);
    }
}

// The lamp lights exactly when a job could start now under the window on screen; a window
// that runs past midnight covers the night.
TEST_F(OptionsDialog, LampShowsWhetherNowIsInsideTheWindow) {
    // The engine now reads the time from FClock, which the test sets for each case.
    FEngine.SetClock(&FClock);
    const TDateTime someDay = 45000;
    // Turns hours and minutes into a fraction of a day. For example, 22:00 gives 1320 / 1440,
    // about 0.917, which is added to the whole day count someDay.
    const auto at = [](int h, int m) { return (h * 60 + m) / 1440.0; };
    const struct {
        int fromH, fromM, toH, toM, nowH, nowM;
        // Both ends of the window are excluded. With 8:00–17:00, the lamp is lit at 8:01 and 16:59
        // but not at 8:00 or 17:00. A window whose start equals its end is never lit.
        bool lit;
    } cases[] = {
        {22, 0, 6, 0, 23, 0, true},  {22, 0, 6, 0, 3, 0, true},    {22, 0, 6, 0, 12, 0, false},
        {22, 0, 6, 0, 22, 0, false}, {22, 0, 6, 0, 6, 0, false},   {8, 0, 17, 0, 8, 0, false},
        {8, 0, 17, 0, 8, 1, true},   {8, 0, 17, 0, 16, 59, true},  {8, 0, 17, 0, 17, 0, false},
        {0, 0, 0, 0, 12, 0, false},  {10, 0, 10, 0, 10, 0, false},
    };
    for (const auto& c : cases) {
        FEngine.EditOptions().FromTime = at(c.fromH, c.fromM);
        FEngine.EditOptions().ToTime = at(c.toH, c.toM);
        FClock.FNow = someDay + at(c.nowH, c.nowM);
        // Starts as the opposite of the expected value, so a step that never ran fails the check.
        bool lit = !c.lit;
        WhenModal([&] {
            lit = FForm.InTimeLED->IsOn();
            FForm.CancelBtn->click();
        });
        FForm.Execute();
        EXPECT_EQ(lit, c.lit) << c.fromH << ":" << c.fromM << "-" << c.toH << ":" << c.toM << " at "
                              << c.nowH << ":" << c.nowM;
    }
}

TEST_F(OptionsDialog, LampFollowsEitherTimeEdit) {
    FEngine.SetClock(&FClock);
    // Noon: 12 / 24 is half a day added to the day count.
    FClock.FNow = 45000 + 12 / 24.0;
    std::vector<bool> seen;
    // The lamp follows each time edit at once, without OK. After 9:00–17:00 it is on at noon.
    // After From is moved to 13:00 the window no longer covers noon, so it goes off.
    WhenModal([&] {
        seen.push_back(FForm.InTimeLED->IsOn());
        FForm.FromTimeED->setTime(QTime(9, 0));
        seen.push_back(FForm.InTimeLED->IsOn());
        FForm.ToTimeED->setTime(QTime(17, 0));
        seen.push_back(FForm.InTimeLED->IsOn());
        FForm.FromTimeED->setTime(QTime(13, 0));
        seen.push_back(FForm.InTimeLED->IsOn());
        FForm.CancelBtn->click();
    });
    FForm.Execute();
    EXPECT_EQ(seen, (std::vector<bool>{false, true, true, false}));
}

}  // namespace

// ---- Serving feeds and status ----

TEST_F(OptionsDialog, ServingIsSwitchedOnAtAnAddressOfThisMachine) {
    QString message;
    bool stillOpen = false;
    WhenModal([&] {
        EXPECT_FALSE(FForm.ServeEnabledCB->isChecked());
        EXPECT_FALSE(FForm.ServeAddressCB->isEnabled());
        // The first address offered is the loopback address, chosen by default. The address box
        // stays greyed until serving is ticked.
        EXPECT_EQ(FForm.ServeAddressCB->itemText(0), "127.0.0.1");
        EXPECT_EQ(FForm.ServeAddressCB->currentText(), "127.0.0.1");
        EXPECT_EQ(FForm.ServePortED->value(), DefaultServePort);
        FForm.ServeEnabledCB->click();
        FForm.ServeAddressCB->setCurrentText("my.host");
        // "my.host" is not an IP address, so OK shows a message and leaves the dialog open.
        AnswerNextMessageBox(&message);
        FForm.OKBtn->click();
        stillOpen = FForm.isVisible();
        FForm.ServeAddressCB->setCurrentText("0.0.0.0");
        FForm.ServePortED->setValue(9000);
        // The status label is updated as the port changes and ends with the new port.
        EXPECT_TRUE(FForm.ServeStatusLB->text().endsWith(":9000/"))
            << FForm.ServeStatusLB->text().toStdString();
        FForm.OKBtn->click();
    });
    FForm.Execute();
    EXPECT_TRUE(message.contains("\"my.host\" is not an IP address")) << message.toStdString();
    EXPECT_TRUE(stillOpen);
    // Serve is compared as one TServeOptions of enabled flag, address and port.
    EXPECT_EQ(FEngine.Options().Serve, (TServeOptions{true, "0.0.0.0", 9000}));
}

// With a domain set, the code holds the feed address and draws a picture. Without one, the text is
// empty and the pixmap is null.
TEST_F(ShowDialog, TheFeedsAddressIsShownAsACodeWhileItHasOne) {
    for (const bool hasAddress : {true, false}) {
        FEngine.EditOptions().FeedDomain = hasAddress ? "example.org" : "";
        WhenModal([&] {
            EXPECT_EQ(FForm.PodcastQR->Text(),
                      hasAddress ? "http://example.org/podcasts/Doctor%20Who.xml" : "");
            EXPECT_EQ(FForm.PodcastQR->pixmap().isNull(), !hasAddress);
            if (hasAddress) {  // what a phone's camera reads off the screen
                QTemporaryDir folder;
                const QString picture = folder.path() + "/code.png";
                // grab() renders the widget as it appears on screen. The saved PNG is then read by
                // zbarimg through ReadQrCodeImage.
                ASSERT_TRUE(FForm.PodcastQR->grab().save(picture));
                EXPECT_EQ(ReadQrCodeImage(picture), FForm.PodcastQR->Text());
            }
            FForm.CancelBtn->click();
        });
        FForm.Execute(&FShow);
    }
}

// Without a web address and without Clipwagon's own server a feed can not be reached: the dialog
// shows no address and says what is missing.
TEST_F(ShowDialog, WithoutAFeedAddressItSaysWhatIsMissing) {
    // With no domain, the address box is empty and the hint label names the setting that is
    // missing.
    FEngine.EditOptions().FeedDomain.clear();
    WhenModal([&] {
        EXPECT_EQ(FForm.PodcastURLED->text(), "");
        EXPECT_FALSE(FForm.FeedAddressLB->isHidden());
        EXPECT_TRUE(FForm.FeedAddressLB->text().contains("web server domain name"));
        FForm.CancelBtn->click();
    });
    EXPECT_FALSE(FForm.Execute(&FShow));
    FEngine.EditOptions().FeedDomain = "example.org";
    WhenModal([&] {
        // Once a domain is set, the hint label is hidden again.
        EXPECT_TRUE(FForm.FeedAddressLB->isHidden());
        FForm.CancelBtn->click();
    });
    FForm.Execute(&FShow);
}

namespace {

// Python's own web server serving folder on a free loopback port, as a user's web server would
// serve the output folder; stopped with the object.
class TFolderWebServer {
  public:
    // The port is chosen with FreePort before python3 http.server starts on it, bound to loopback
    // and serving folder.
    explicit TFolderWebServer(const QString& folder) : FPort(FreePort()) {
        FServer.start("/usr/bin/python3", {"-m", "http.server", QString::number(FPort), "--bind",
                                           "127.0.0.1", "--directory", folder});
    }
    ~TFolderWebServer() {
        // Stops the server when the object goes out of scope, waiting up to 5 s for it to end.
        FServer.terminate();
        FServer.waitForFinished(5000);
    }
    QString Host() const { return "127.0.0.1:" + QString::number(FPort); }
    bool Started() {
        // True once curl gets status 200 from the server's root. WaitFor is given a 20000 ms
        // limit.
        return WaitFor([&] { return Status("http://" + Host() + "/") == 200; }, 20000);
    }
    // The HTTP status curl gets for url, or 0.
    static int Status(const QString& url) {
        // curl discards the body and prints only the status code. When it cannot connect it prints
        // "000", which toInt turns into 0.
        return RunClient("curl", {"-s", "-o", "/dev/null", "-w", "%{http_code}", url})
            .Out.toInt();
    }

  private:
    int FPort;
    QProcess FServer;
};

// Reads the feed's XML and collects the url attribute of every enclosure element in document
// order. A file that cannot be opened fails the first check.
QStringList EnclosureAddresses(const QString& feedFile) {
    QFile file(feedFile);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << feedFile.toStdString();
    QStringList addresses;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement &&
            xml.name() == QLatin1String("enclosure")) {
            addresses << xml.attributes().value("url").toString();
        }
    }
    return addresses;
}

}  // namespace

// A user's own web server serving the output folder finds the feed at the address the dialog
// shows, and the episodes at the feed's links, whatever blanks the names hold.
TEST_F(ShowDialog, AWebServerServingTheOutputFolderAnswersTheFeedsAddresses) {
    // The folder name holds a blank. MakeFolder's trailing "/" lets file names be appended
    // directly.
    const QString output = FHome.MakeFolder("iPod Videos");
    FEngine.OutputLibrary()->Path = output;
    // The episode's name holds blanks and braces, so the feed's link must encode them for the
    // server to find the file.
    const QString episode = WriteFile(output + "Doctor Who-The Pilot{TV}.mp4", "video");
    auto* video = new TVideo(episode, "Doctor Who", "The Pilot", "", 0, vkLibrary, 0.1, 39000,
                             39000, DefaultEncodingParams);
    // Only a published video in the output library is expected to appear in the feed.
    video->Published = true;
    FEngine.OutputLibrary()->AddVideo(video);
    TFolderWebServer server(output);
    ASSERT_TRUE(server.Started());
    // Host and port of the local server, with no root folder, so the feed's address is the server
    // root plus the file name.
    FEngine.EditOptions().FeedDomain = server.Host();
    FEngine.EditOptions().FeedRootDir = "";
    FShow.Podcasting = true;
    QString error;
    // Writes the feed file into the output folder. The error text is printed if writing fails.
    ASSERT_TRUE(FEngine.FeedWriter()->WriteFeed(FShow, &error)) << error.toStdString();

    QString address;
    WhenModal([&] {
        address = FForm.PodcastURLED->text();
        FForm.CancelBtn->click();
    });
    FForm.Execute(&FShow);
    // The blank in the show's name appears as %20 in the address.
    EXPECT_EQ(address, "http://" + server.Host() + "/Doctor%20Who.xml");
    EXPECT_EQ(TFolderWebServer::Status(address), 200);
    const QStringList enclosures =
        EnclosureAddresses(FEngine.FeedWriter()->FeedFileName(FShow));
    ASSERT_EQ(enclosures.size(), 1);
    // Fetching the single enclosure link from the server must succeed. This proves the link's
    // encoding matches the file on disk.
    EXPECT_EQ(TFolderWebServer::Status(enclosures[0]), 200) << enclosures[0].toStdString();
}
