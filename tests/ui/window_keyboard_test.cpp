// The window from the keyboard: shortcuts, mnemonics on every button, group headers with Tab.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <functional>

#include "engine/engine.h"
#include "main_window_fixture.h"
#include "ui/nav_bar.h"
#include "ui_test_support.h"

namespace {

class WindowKeyboardTest : public MainWindowTest {
  protected:
    // Asks for activation and waits for it, so keys sent with QTest reach this window. EXPECT
    // rather than ASSERT, because an ASSERT cannot return from a function with a value; on failure
    // the window is still returned and the test goes on with a recorded failure.
    std::unique_ptr<TMainWindow> OpenActiveWindow() {
        auto window = OpenWindow();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return window;
    }
};

// The letter after the "&" of a caption, or nothing.
QChar Mnemonic(const QString& caption) {
    // The first "&" followed by anything but "&" marks the mnemonic. "Re&scan" gives 's' and "&F5"
    // gives 'f'; the letter is lower-cased so "&N" and "&n" clash. No match gives a null QChar,
    // which the caller reports as missing.
    const int at = caption.indexOf(QRegularExpression("&[^&]"));
    return at < 0 ? QChar() : caption.at(at + 1).toLower();
}

TEST_F(WindowKeyboardTest, EveryButtonHasAMnemonicOfItsOwn) {
    AddSource("TV_Shows");
    WriteBoolSetting("Options", "LoggingEnabled", true);
    SyncSettings();
    auto window = OpenWindow();
    QStringList captions;
    // Only widgets whose top-level window is the main window count, so buttons of dialogs it owns
    // are left out; empty captions are left out as well.
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->window() == window.get() && !button->text().isEmpty()) {
            captions << button->text();
        }
    }
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->window() == window.get() && label->buddy()) {
            captions << label->text();
        }
    }
    for (int i = 0; i < window->MainPageControl->count(); ++i) {
        captions << window->MainPageControl->tabText(i);
    }
    for (QAction* menu : window->menuBar()->actions()) {
        captions << menu->text();
    }
    // A floor on the count keeps the test from passing on an empty or nearly empty search.
    ASSERT_GE(captions.size(), 18);
    QSet<QChar> letters;
    for (const QString& caption : captions) {
        const QChar letter = Mnemonic(caption);
        EXPECT_FALSE(letter.isNull()) << "no mnemonic: " << caption.toStdString();
        EXPECT_FALSE(letters.contains(letter)) << "used twice: " << caption.toStdString();
        letters.insert(letter);
    }
}

// Each key where the user presses it, and what it must have done.
TEST_F(WindowKeyboardTest, ShortcutsDoWhatTheySay) {
    const QString folder = AddSource("TV_Shows");
    WriteFile(folder + "Nova-Black Holes.mpg", QByteArray(2048, 'x'));
    auto window = OpenActiveWindow();
    // Choosing the source group fills VideosLV with that folder's single recording.
    Click(window->SourcesNavBar->Groups()[0]->Header());
    ASSERT_EQ(window->VideosLV->RowCount(), 1);
    TMainWindow& w = *window;
    // Focus and a current row make Delete and Return act on row 0.
    const auto selectFirstVideo = [&w]() {
        w.VideosLV->setFocus();
        w.VideosLV->SetCurrentRow(0);
    };
    bool closed = false;
    QObject::connect(&w, &TMainWindow::Closed, [&closed]() { closed = true; });
    QString question;

    // The cases share one window and run in order. F5 leaves two rows, which later cases expect,
    // and Ctrl+Q closes the window, so it stays last. Prepare sets up the state and returns the
    // widget that gets the key; Done is polled until it holds.
    const struct {
        const char* Name;
        std::function<QWidget*()> Prepare;  // where the key goes
        int Key;
        Qt::KeyboardModifiers Modifiers;
        std::function<bool()> Done;
    } cases[] = {
        {"F5 rescans",
         [&]() {
             // The second file is written just before F5, so only a rescan can make the count
             // reach 2.
             WriteFile(folder + "Nova-Deep Sea.mpg", QByteArray(2048, 'x'));
             return w.VideosLV;
         },
         Qt::Key_F5, Qt::NoModifier, [&]() { return w.VideosLV->RowCount() == 2; }},
        {"Ctrl+F goes to the search box", [&]() { return w.VideosLV; }, Qt::Key_F,
         Qt::ControlModifier, [&]() { return QApplication::focusWidget() == w.SearchED; }},
        {"Escape empties the search box",
         [&]() {
             w.SearchED->setText("deep");
             w.SearchED->setFocus();
             return w.SearchED;
         },
         Qt::Key_Escape, Qt::NoModifier,
         [&]() { return w.SearchED->text().isEmpty() && w.VideosLV->RowCount() == 2; }},
        {"Down in the search box moves into the list",
         [&]() {
             // With nothing selected, row 0 selected afterwards can only come from the Down key.
             w.VideosLV->clearSelection();
             w.SearchED->setFocus();
             return w.SearchED;
         },
         Qt::Key_Down, Qt::NoModifier,
         [&]() {
             return QApplication::focusWidget() == w.VideosLV && w.VideosLV->SelectedRow() == 0;
         }},
        {"Delete asks to delete",
         [&]() {
             selectFirstVideo();
             // Armed before the key, since the box is modal. Cancel keeps the file, so two rows
             // remain.
             AnswerNextBox(QMessageBox::Cancel, &question);
             return w.VideosLV;
         },
         Qt::Key_Delete, Qt::NoModifier,
         [&]() { return question.startsWith("Delete Nova - ") && w.VideosLV->RowCount() == 2; }},
        {"Enter previews",
         [&]() {
             selectFirstVideo();
             return w.VideosLV;
         },
         Qt::Key_Return, Qt::NoModifier, [&]() { return w.gpVideoPreview->IsExpanded(); }},
        {"Alt+T switches transcoding on", [&]() { return w.VideosLV; }, Qt::Key_T, Qt::AltModifier,
         [&]() { return w.Engine()->TranscodingEnabled(); }},
        {"F1 opens the help", [&]() { return w.VideosLV; }, Qt::Key_F1, Qt::NoModifier,
         [&]() {
             // The help is found by object name, and its text must list the quit shortcut.
             auto* help = w.findChild<QTextBrowser*>("HelpText");
             const bool shown = help && help->isVisible() && help->toPlainText().contains("Ctrl+Q");
             if (shown) {
                 help->window()->close();  // the next key is meant for the main window
             }
             return shown;
         }},
        {"Ctrl+Q quits", [&]() { return w.VideosLV; }, Qt::Key_Q, Qt::ControlModifier,
         [&]() { return closed; }},
    };
    for (const auto& c : cases) {
        // A question box of the case before took the activation.
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        QWidget* target = c.Prepare();
        // Key is kept as an int in the table, so it is cast back for keyClick.
        QTest::keyClick(target, static_cast<Qt::Key>(c.Key), c.Modifiers);
        // A mnemonic clicks its button a moment later, as a mouse click looks.
        EXPECT_TRUE(WaitFor(c.Done, 5000)) << c.Name;
    }
}

// Tab reaches every group's header; Space on a header is its click.
TEST_F(WindowKeyboardTest, TabReachesTheGroupHeadersAndSpaceClicksThem) {
    AddSource("TV_Shows");
    auto window = OpenActiveWindow();
    window->SearchED->setFocus();
    QSet<QWidget*> reached;
    // Focus after each of 80 Tab presses is recorded; a header counts as reached if focus landed
    // on it at any press.
    for (int i = 0; i < 80; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.insert(QApplication::focusWidget());
    }
    // The one group SourcesNavBar holds here, made for the TV_Shows source added above.
    TNavGroup* source = window->SourcesNavBar->Groups()[0];
    for (TNavGroup* group :
         {window->gpVideoSources, source, window->gpiPodVideos, window->gpiPodVideoManagement,
          window->gpTransQueue, window->gpRecentTranscoding, window->gpVideoPreview}) {
        EXPECT_TRUE(reached.contains(group->Header())) << group->Caption().toStdString();
    }

    window->gpiPodVideos->Header()->setFocus();
    // Space on a focused header must select its group as a click would, making the output library
    // the current source.
    QTest::keyClick(window->gpiPodVideos->Header(), Qt::Key_Space);
    EXPECT_EQ(window->SelectedGroup(), window->gpiPodVideos);
    EXPECT_EQ(window->CurrentSource(), window->Engine()->OutputLibrary());
}

TEST_F(WindowKeyboardTest, AboutShowsTheVersionAndTheLicencesOfThePartsUsed) {
    auto window = OpenWindow();
    QString text;
    // Armed before the trigger, so the modal About box is answered and its text kept for the
    // checks below.
    AnswerNextBox(QMessageBox::Ok, &text);
    window->acAbout->trigger();
    EXPECT_TRUE(text.contains("Clipwagon " + TMainWindow::AppVersion()));
    for (const char* part : {"Qt", "TagLib", "libVLC", "libgpod", "SQLite", "ffmpeg", "LGPL"}) {
        EXPECT_TRUE(text.contains(part)) << part;
    }
}

}  // namespace
