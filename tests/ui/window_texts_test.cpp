// What the user reads in the window, its dialogs and wizards: no product that is not there.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>

#include "settings/settings_store.h"
#include "support/test_support.h"
#include "ui/fade.h"
#include "ui/main_window.h"
#include "ui/wizard_control.h"

namespace {

// Every caption, title, hint and tip of a window and of everything it owns.
QStringList ShownTexts(QWidget* window) {
    // Each descendant widget gives its tooltip and window title, then the one text its type
    // carries. The else-if chain takes the first branch that matches, so a widget adds at most one
    // type-specific text.
    QStringList texts;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        texts << widget->toolTip() << widget->windowTitle();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            texts << label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            texts << button->text();
        } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
            texts << box->title();
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            texts << edit->placeholderText();
        } else if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i) {
                texts << tabs->tabText(i);
            }
        } else if (auto* tree = qobject_cast<QTreeView*>(widget); tree && tree->model()) {
            for (int column = 0; column < tree->model()->columnCount(); ++column) {
                texts << tree->model()->headerData(column, Qt::Horizontal).toString();
            }
        }
        // Kept outside the else-if chain, so a wizard control's page subtitles are gathered
        // whichever branch above it matched.
        if (auto* wizard = qobject_cast<TWizardControl*>(widget)) {
            for (int page = 0; page < wizard->PageCount(); ++page) {
                texts << wizard->Subtitle(page);
            }
        }
    }
    // Actions are not widgets, so menu and toolbar captions and their tips are gathered apart.
    for (QAction* action : window->findChildren<QAction*>()) {
        texts << action->text() << action->toolTip();
    }
    // Widgets with no tooltip or title add empty strings, which are dropped so the size check
    // below counts real texts only.
    texts.removeAll(QString());
    return texts;
}

TEST(WindowTexts, NoTextNamesAProductThatIsNotThere) {
    TTestHome home;
    SetFadingEnabled(false);
    // The output folder is stored in the test home before the window is built, which reads it on
    // construction.
    WriteStrSetting("Options", "iPodVideoPath", home.MakeFolder("out"));
    SyncSettings();
    TMainFrmOptions options;
    // VLC's dummy video and audio outputs keep the preview player from opening a video window or
    // playing sound.
    options.VLCArguments = {"--vout=dummy", "--aout=dummy"};
    TMainWindow window(options);
    // The step timer is stopped so the window's periodic work does not run while its texts are
    // read.
    window.StepTimer().stop();
    // Dialogs are created first because ShownTexts sees only widgets that already exist as
    // children.
    window.CreateDialogs();

    const QStringList texts = ShownTexts(&window);
    ASSERT_GT(texts.size(), 100);  // the dialogs and wizard pages are in
    for (const QString& text : texts) {
        EXPECT_FALSE(text.contains("iTunes", Qt::CaseInsensitive)) << text.toStdString();
    }
}

}  // namespace
