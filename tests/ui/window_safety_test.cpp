// The window never destroys or changes what the user did not ask for: the output folder is taken
// only when its editing ends, questions come before anything is deleted, and the setup wizard
// leaves the keyboard somewhere harmless.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "engine/iPodVideo.h"
#include "main_window_fixture.h"
#include "ui/WizardForm.h"
#include "ui/u_dialog_controls.h"
#include "ui/u_fade.h"
#include "ui/u_message_hint.h"
#include "ui/u_wizard_control.h"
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
        EXPECT_EQ(window->Engine()->FiPodVideos->Path, FOut) << name;

        QString asked;
        AnswerNextBox(c.Answer, &asked);
        PressKey(edit, Qt::Key_Return);
        EXPECT_FALSE(asked.isEmpty()) << name;
        EXPECT_EQ(ReadStrSetting("Options", "iPodVideoPath"), c.Stored) << name;
        EXPECT_EQ(window->Engine()->FiPodVideos->Path, c.Stored) << name;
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

}  // namespace
