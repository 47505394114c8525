#pragma once
// The main window as the tests open it: a home of its own with an output folder, sources as the
// wizard leaves them, the one-second step driven by the test itself.

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "recordings/video_source.h"
#include "settings/settings_store.h"
#include "support/test_support.h"
#include "ui/main_window.h"
#include "ui/nav_bar.h"
#include "ui/window_views.h"

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FOut = FHome.MakeFolder("iPodVideos");
        WriteStrSetting("Options", "iPodVideoPath", FOut);
        WriteIntSetting("Options", "RecordingQuietSeconds", 0);  // recordings are written whole
        SyncSettings();
    }

    // A user source as the wizard leaves it; with a command, one the user typed.
    QString AddSource(const QString& storedName, bool enabled = true,
                      const QString& command = QString()) {
        const QString folder = FHome.MakeFolder("rec-" + storedName);
        TVideoSource source;
        source.Name = storedName;
        source.Path = folder;
        source.Mask = "*.mpg";
        source.Enabled = enabled;
        source.BuildEncodeCmd();
        if (!command.isEmpty()) {
            source.Params.UseAltScheme = true;
            source.Params.EncodeCmd = command;
        }
        source.Save();
        return folder;
    }

    std::unique_ptr<TMainWindow> OpenWindow(const QStringList& arguments = {}) {
        TMainFrmOptions options;
        options.Arguments = arguments;
        options.VLCArguments = {"--vout=dummy", "--aout=dummy"};
        auto window = std::make_unique<TMainWindow>(options);
        // The tests drive the one-second step themselves.
        window->StepTimer().stop();
        window->show();
        QApplication::processEvents();
        return window;
    }

    static QStringList Captions(const TVideoListView* list) {
        QStringList captions;
        for (int row = 0; row < list->RowCount(); ++row) {
            captions << list->RowText(row, 0).trimmed();
        }
        return captions;
    }

    static QList<TNavGroup*> GroupsShowingExpandButton(TMainWindow& window) {
        QList<TNavGroup*> groups;
        for (TNavBar* bar : {window.LeftNavBar, window.RightNavBar}) {
            for (TNavGroup* group : bar->Groups()) {
                if (group->IsExpandButtonVisible()) {
                    groups << group;
                }
            }
        }
        return groups;
    }

    TTestHome FHome;
    QString FOut;
};
