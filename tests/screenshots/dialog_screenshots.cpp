// Pictures of the dialogs and wizard pages for the documentation (see screenshots_main.cpp).
// CLIPWAGON_SCREENSHOT_DARK=1 draws them under a dark palette.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>

#include "engine/engine.h"
#include "support/test_support.h"
#include "ui/show_dialog.h"
#include "ui/options_dialog.h"
#include "ui/source_dialog.h"
#include "ui/wizard.h"
#include "ui/dialog_test_support.h"
#include "ui/dialog_controls.h"
#include "ui/wizard_control.h"

namespace {

// Pending events are run first so layout and painting settle before the grab. The picture is saved
// into CLIPWAGON_SCREENSHOT_DIR. If saving fails, the file name is reported and the test goes on.
void Save(QWidget* window, const QString& name) {
    QCoreApplication::processEvents();
    const QString folder = qEnvironmentVariable("CLIPWAGON_SCREENSHOT_DIR");
    EXPECT_TRUE(window->grab().save(folder + "/" + name)) << name.toStdString();
}

QPalette DarkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(45, 45, 48));
    p.setColor(QPalette::WindowText, QColor(230, 230, 230));
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    p.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
    p.setColor(QPalette::Text, QColor(230, 230, 230));
    p.setColor(QPalette::Button, QColor(55, 55, 58));
    p.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    p.setColor(QPalette::Link, QColor(100, 170, 255));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

class DialogScreenshots : public testing::Test {
  protected:
    void SetUp() override {
        SetFadingEnabled(false);
        // CLIPWAGON_SCREENSHOT_DARK=1 shows the dialogs under a dark palette, to check that
        // nothing in them is drawn in fixed light colours.
        if (qEnvironmentVariableIsSet("CLIPWAGON_SCREENSHOT_DARK")) {
            QApplication::setPalette(DarkPalette());
        }
        // The clock's fraction is a part of a day in the same unit as FromTime and ToTime below,
        // so 23/24 is 23:00.
        FEngine.SetClock(&FClock);
        FClock.FNow = 45000 + 23 / 24.0;
        FEngine.EditOptions().FeedDomain = "media.example.org";
        FEngine.EditOptions().FeedRootDir = "podcasts";
    }

    TTestHome FHome;
    TFixedClock FClock;
    TEngine FEngine;
};

TEST_F(DialogScreenshots, Dialogs) {
    TVideoSource source;
    source.Name = "TV_Shows";
    source.Path = "/srv/recordings/tv";
    source.Mask = "*.mpg";
    source.Enabled = true;
    source.Params.Codec = 1;
    source.Params.Resolution = 1;
    source.Params.CustomResX = 320;
    source.Params.CustomResY = 240;
    TVideoSourceFrm sourceForm;
    // WhenModal is registered before Edit because Edit blocks while the dialog is open. The
    // callback grabs the dialog and rejects it, which lets Edit return.
    WhenModal([&] {
        Save(&sourceForm, "dialog-source.png");
        sourceForm.reject();
    });
    sourceForm.Edit(&source);

    TShowSettings show("Nature Documentaries");
    show.Quota = 5;
    show.InLibrary = 3;
    show.Podcasting = true;
    show.AlbumArt = "/srv/pictures/nature.png";
    TShowInfoDlg showForm(&FEngine);
    WhenModal([&] {
        Save(&showForm, "dialog-show.png");
        showForm.reject();
    });
    showForm.Execute(&show);

    // These options are set before the dialog is built so that it shows them. The transcode window
    // runs from 22:00 to 06:00 and crosses midnight.
    FEngine.EditOptions().AddToMediaLibrary = true;
    FEngine.EditOptions().Logging = true;
    FEngine.EditOptions().LimitTranscodeTime = true;
    FEngine.EditOptions().FromTime = 22 / 24.0;
    FEngine.EditOptions().ToTime = 6 / 24.0;
    TTranscodingOptionsFrm optionsForm(&FEngine);
    WhenModal([&] {
        Save(&optionsForm, "dialog-options.png");
        optionsForm.reject();
    });
    optionsForm.Execute();
}

TEST_F(DialogScreenshots, WizardPages) {
    FEngine.OutputLibrary()->Path = DefaultOutputFolder();
    TWizardFrm wizard(&FEngine);
    WhenModal([&] {
        Save(&wizard, "wizard-setup-welcome.png");
        wizard.reject();
    });
    wizard.RunStartupWizard();

    // Here the source wizard is driven by clicks. It sets a name, picks the first source type and
    // grabs that page, enters a path, and then steps through five more pages to reach the summary.
    WhenModal([&] {
        TWizardControl* w = wizard.SourceWizard;
        wizard.SourceNameED->setText("TV Shows");
        w->NextBtn->click();
        wizard.SourceTypeED->Button(0)->click();
        Save(&wizard, "wizard-source-type.png");
        w->NextBtn->click();
        wizard.SourcePathED->setText("/srv/recordings/tv");
        // The answer is queued before the click, because the box about the missing folder opens
        // modally inside that click.
        AnswerNextMessageBox(QMessageBox::Yes);  // keep the folder that is not there
        w->NextBtn->click();
        w->NextBtn->click();
        w->NextBtn->click();
        w->NextBtn->click();
        w->NextBtn->click();
        Save(&wizard, "wizard-source-summary.png");
        wizard.reject();
    });
    wizard.RunSourceWizard();
}

}  // namespace
