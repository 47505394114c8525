// The window never destroys or changes what the user did not ask for: the output folder is taken
// only when its editing ends, questions come before anything is deleted, and the setup wizard
// leaves the keyboard somewhere harmless.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <functional>

#include "engine/engine.h"
#include "publish/show_settings.h"
#include "main_window_fixture.h"
#include "ui/show_dialog.h"
#include "ui/wizard.h"
#include "ui/dialog_controls.h"
#include "ui/fade.h"
#include "ui/message_hint.h"
#include "ui/tray_icon.h"
#include "ui/wizard_control.h"
#include "ui_test_support.h"

namespace {

using WindowSafetyTest = MainWindowTest;

// Typed key by key, nothing is taken; at Enter the folder must be a full path, and a missing one
// is made only when the user says yes.
TEST_F(WindowSafetyTest, OutputFolderIsTakenWhenEditingEnds) {
    const QString missing = FHome.Path() + "/new/videos";
    const struct {
        QString Typed;
        QMessageBox::StandardButton Answer;
        QString Stored;
        bool Created;
    } cases[] = {
        {"typed/folder", QMessageBox::Ok, FOut, false},
        {"", QMessageBox::Ok, FOut, false},
        {missing, QMessageBox::No, FOut, false},
        {missing, QMessageBox::Yes, missing + "/", true},
    };
    auto window = OpenWindow();
    QLineEdit* edit = window->iPodVideoFolderED;
    for (const auto& c : cases) {
        const std::string name = c.Typed.isEmpty() ? "(empty)" : c.Typed.toStdString();
        edit->setFocus();
        edit->selectAll();
        PressKey(edit, Qt::Key_Backspace);
        TypeText(edit, c.Typed);
        EXPECT_EQ(ReadStrSetting("Options", "iPodVideoPath"), FOut) << name;
        EXPECT_EQ(window->Engine()->OutputLibrary()->Path, FOut) << name;

        QString asked;
        AnswerNextBox(c.Answer, &asked);
        PressKey(edit, Qt::Key_Return);
        EXPECT_FALSE(asked.isEmpty()) << name;
        EXPECT_EQ(ReadStrSetting("Options", "iPodVideoPath"), c.Stored) << name;
        EXPECT_EQ(window->Engine()->OutputLibrary()->Path, c.Stored) << name;
        EXPECT_EQ(edit->text(), c.Stored) << name;
        EXPECT_EQ(QFileInfo(missing).isDir(), c.Created) << name;
    }
    EXPECT_FALSE(QFileInfo(QDir::current().filePath("typed")).exists());
}

// The setup wizard's folder page says a missing folder is made; its finish makes it, and the
// keyboard is left on the video list, not on the folder edit where one key would replace it.
TEST_F(WindowSafetyTest, SetupWizardTakesItsFolderAndLeavesTheFolderEditAlone) {
    SetFadingEnabled(false);
    WriteBoolSetting("Options", "ShowStartupWizard", true);
    const QString fresh = FHome.Path() + "/fresh";
    auto window = OpenWindow();
    window->CreateDialogs();
    window->iPodVideoFolderED->setFocus();
    QTimer watcher;
    watcher.setInterval(20);
    QObject::connect(&watcher, &QTimer::timeout, [&]() {
        TWizardFrm* wizard = window->WizardFrm;
        if (wizard->isVisible() && QApplication::activeModalWidget() == wizard) {
            wizard->iPodVideoFolderED->setText(fresh);
            wizard->StartupWizard->GoToPage(TWizardFrm::upAllComplete);
            wizard->StartupWizard->NextBtn->click();
        } else if (auto* hint = window->findChild<TMessageHint*>(); hint && hint->isVisible()) {
            hint->close();
        }
    });
    watcher.start();
    StartupMarker = 1;
    window->MainTimerTimer();
    watcher.stop();

    EXPECT_TRUE(QFileInfo(fresh).isDir());
    EXPECT_EQ(ReadStrSetting("Options", "iPodVideoPath"), fresh + "/");
    EXPECT_EQ(window->iPodVideoFolderED->text(), fresh + "/");
    EXPECT_NE(window->focusWidget(), window->iPodVideoFolderED);
}

// A job that runs for as long as the test needs it: ffmpeg reading its input at its own speed.
QString AddSlowSource(TTestHome& home) {
    const QString folder = home.MakeFolder("rec-slow");
    TVideoSource source;
    source.Name = "Slow";
    source.Path = folder;
    source.Mask = "*.mpg";
    source.Enabled = true;
    source.Params.UseAltScheme = true;
    source.Params.EncodeCmd = "ffmpeg -y -re -i %IF% -f mp4 %OF%";
    source.Save();
    return folder;
}

// While a job runs, Abort is on and asks, and closing asks; Cancel keeps the job.
TEST_F(WindowSafetyTest, AbortAndQuitAskWhileAJobRuns) {
    const QString folder = AddSlowSource(FHome);
    ASSERT_TRUE(MakeClip(folder + "Nova-Long Night.mpg", 60.0, "160x120"));
    auto window = OpenWindow();
    TEngine* engine = window->Engine();
    EXPECT_FALSE(window->acAbortTranscoding->isEnabled());
    window->acEnableTranscoding->trigger();
    ASSERT_TRUE(WaitFor(
        [&]() {
            window->MainTimerTimer();
            return engine->State() == esTranscoding;
        },
        30000));
    EXPECT_TRUE(window->acAbortTranscoding->isEnabled());

    bool closed = false;
    QObject::connect(window.get(), &TMainWindow::Closed, [&closed]() { closed = true; });
    const struct {
        const char* Name;
        std::function<void()> Do;
    } askers[] = {
        {"abort", [&]() { window->acAbortTranscoding->trigger(); }},
        {"close", [&]() { window->close(); }},
        {"tray quit", [&]() { window->TrayIcon->ExitAction()->trigger(); }},
    };
    for (const auto& asker : askers) {
        QString question;
        AnswerNextBox(QMessageBox::Cancel, &question);
        asker.Do();
        EXPECT_TRUE(question.contains("Nova - Long Night")) << asker.Name;
        EXPECT_EQ(engine->State(), esTranscoding) << asker.Name;
        EXPECT_FALSE(closed) << asker.Name;
        EXPECT_TRUE(window->isVisible()) << asker.Name;
    }

    AnswerNextBox(QMessageBox::Ok);
    window->acAbortTranscoding->trigger();
    EXPECT_EQ(engine->State(), esIdle);
    EXPECT_FALSE(engine->TranscodingEnabled());
    window->MainTimerTimer();
    EXPECT_FALSE(window->acAbortTranscoding->isEnabled());
    window->close();  // nothing runs: no question
    EXPECT_TRUE(closed);
}

// Whether transcoding was on comes back at the next start, unless the option says no.
TEST_F(WindowSafetyTest, TranscodingStateIsRememberedAcrossRestarts) {
    const struct {
        bool Remember;
        bool WasOn;
        bool StartsOn;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const auto& c : cases) {
        {
            auto window = OpenWindow();
            window->Engine()->EditOptions().RememberTranscoding = c.Remember;
            if (c.WasOn) {
                window->acEnableTranscoding->trigger();
            }
        }
        auto window = OpenWindow();
        EXPECT_EQ(window->Engine()->TranscodingEnabled(), c.StartsOn)
            << c.Remember << " " << c.WasOn;
        window->Engine()->SetTranscodingEnabled(false);
    }
}

// Management deletes from the disk: switching it on, or lowering a show's quota while it is on,
// first lists what would be deleted and asks; Cancel changes nothing.
TEST_F(WindowSafetyTest, ManagementListsWhatItWouldDeleteAndAsksFirst) {
    SetFadingEnabled(false);
    // Made in this order, so One is the oldest.
    const QStringList episodes = {"Nova-One{TV}.mp4", "Nova-Two{TV}.mp4", "Nova-Three{TV}.mp4"};
    for (const QString& name : episodes) {
        ASSERT_TRUE(MakeClip(FOut + name, 0.2, "160x120"));
        RecordPublishedOutput(FOut + name);
    }
    TShowSettings nova("Nova");
    nova.Quota = 2;
    nova.Save();
    SyncSettings();
    auto window = OpenWindow();
    window->CreateDialogs();
    TEngine* engine = window->Engine();

    // Switching on: the one episode over the quota, the oldest, is listed.
    for (const auto answer : {QMessageBox::Cancel, QMessageBox::Ok}) {
        QString question;
        AnswerNextBox(answer, &question);
        window->EnableVideoManCB->click();
        EXPECT_TRUE(question.contains("Nova: 1 episode\n  Nova-One")) << question.toStdString();
        EXPECT_FALSE(question.contains("Nova-Two")) << question.toStdString();
        EXPECT_EQ(engine->Options().ManageEpisodes, answer == QMessageBox::Ok);
        EXPECT_EQ(window->EnableVideoManCB->isChecked(), answer == QMessageBox::Ok);
    }
    // Switched off and on again: the same list, asked again.
    window->EnableVideoManCB->click();
    ASSERT_FALSE(engine->Options().ManageEpisodes);
    AnswerNextBox(QMessageBox::Ok);
    window->EnableVideoManCB->click();
    ASSERT_TRUE(engine->Options().ManageEpisodes);

    // The show's quota, in its dialog: 2 to 1 adds Two to the list; 2 to 3 asks nothing.
    Click(window->gpiPodVideoManagement->Header());
    const struct {
        int Quota;
        QMessageBox::StandardButton Answer;  // NoButton: no question expected
        int Kept;
    } edits[] = {
        {1, QMessageBox::Cancel, 2}, {1, QMessageBox::Ok, 1}, {3, QMessageBox::NoButton, 3}};
    for (const auto& edit : edits) {
        ASSERT_TRUE(ClickRow(window->ShowListView, "Nova"));
        QString question;
        QTimer::singleShot(0, [&]() {
            auto* dialog = qobject_cast<TShowInfoDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->KeepAtMostED->setValue(edit.Quota);
            if (edit.Answer != QMessageBox::NoButton) {
                AnswerNextBox(edit.Answer, &question);
            }
            dialog->OKBtn->click();
        });
        window->acEditShowSettings->trigger();
        EXPECT_EQ(engine->FindShow("Nova")->Quota, edit.Kept) << edit.Quota;
        if (edit.Answer != QMessageBox::NoButton) {
            EXPECT_TRUE(question.contains("Nova: 2 episodes\n  Nova-One{TV}.mp4\n  Nova-Two"))
                << question.toStdString();
        }
    }
    // Nothing was deleted by asking: that is the next finished job's step.
    for (const QString& name : episodes) {
        EXPECT_TRUE(QFileInfo::exists(FOut + name)) << name.toStdString();
    }
}

}  // namespace
