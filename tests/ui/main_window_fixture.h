#pragma once
// The main window as the tests open it: a home of its own with an output folder, sources as the
// wizard leaves them, the one-second step driven by the test itself.

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "library/u_video_source.h"
#include "settings/u_settings.h"
#include "support/test_support.h"
#include "ui/MainForm.h"
#include "ui/u_nav_bar.h"
#include "ui/u_window_views.h"

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FOut = FHome.MakeFolder("iPodVideos");
        WriteStrSetting("Options", "iPodVideoPath", FOut);
        WriteIntSetting("Options", "RecordingQuietSeconds", 0);  // recordings are written whole
        SyncSettings();
    }

    // A user source as the wizard leaves it.
    QString AddSource(const QString& storedName, bool enabled = true) {
        const QString folder = FHome.MakeFolder("rec-" + storedName);
        TVideoSource source;
        source.Name = storedName;
        source.Path = folder;
        source.Mask = "*.mpg";
        source.Enabled = enabled;
        source.BuildEncodeCmd();
        source.SaveToRegistry();
        return folder;
    }

    std::unique_ptr<TMainFrm> OpenWindow(const QStringList& arguments = {}) {
        TMainFrmOptions options;
        options.Arguments = arguments;
        options.VLCArguments = {"--vout=dummy", "--aout=dummy"};
        auto window = std::make_unique<TMainFrm>(options);
        // The tests drive the one-second step themselves.
        window->MainTimer.stop();
        window->show();
        QApplication::processEvents();
        return window;
    }

    static QStringList Captions(const TVideoListView* list) {
        QStringList captions;
        for (int row = 0; row < list->RowCount(); ++row) {
            captions << list->topLevelItem(row)->text(0).trimmed();
        }
        return captions;
    }

    static QList<TNavGroup*> GroupsShowingExpandButton(TMainFrm& window) {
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
