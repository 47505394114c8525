// Dragging from a file manager: a folder onto the sources, a video onto the preview.

#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include "main_window_fixture.h"
#include "ui/wizard.h"
#include "ui/dialog_controls.h"
#include "ui/fade.h"
#include "ui/preview.h"
#include "ui/wizard_control.h"
#include "ui_test_support.h"

namespace {

using WindowDropTest = MainWindowTest;

// Drags path over target and, when target takes it, drops it there; true when it was taken.
bool DragAndDrop(QWidget* target, const QString& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

TEST_F(WindowDropTest, FolderOnTheSourcesStartsTheWizardWithIt) {
    SetFadingEnabled(false);
    const QString folder = FHome.MakeFolder("Recordings").chopped(1);
    const QString file = WriteFile(folder + "/Nova-Black Holes.mpg", "x");
    auto window = OpenWindow();
    window->CreateDialogs();

    EXPECT_FALSE(DragAndDrop(window->gpVideoSources, file));  // a file is not a source

    QString shownPath;
    QTimer watcher;
    watcher.setInterval(20);
    QObject::connect(&watcher, &QTimer::timeout, [&]() {
        if (QApplication::activeModalWidget() == window->WizardFrm) {
            shownPath = window->WizardFrm->SourcePathED->text();
            window->WizardFrm->SourceWizard->CancelBtn->click();
        }
    });
    watcher.start();
    ASSERT_TRUE(DragAndDrop(window->gpVideoSources, folder));
    EXPECT_TRUE(WaitFor([&]() { return !shownPath.isEmpty(); }, 10000));
    EXPECT_EQ(shownPath, folder);
}

TEST_F(WindowDropTest, VideoOnThePreviewPlaysIt) {
    const QString clip = FHome.MakeFolder("clips") + "clip.mp4";
    ASSERT_TRUE(MakeClip(clip, 4.0, "160x120"));
    auto window = OpenWindow();
    ASSERT_FALSE(window->gpVideoPreview->IsExpanded());

    EXPECT_FALSE(DragAndDrop(window->gpVideoPreview, FHome.Path()));  // a folder is not a video
    // Onto the collapsed group's header: it opens and plays.
    ASSERT_TRUE(DragAndDrop(window->gpVideoPreview, clip));
    EXPECT_TRUE(WaitFor([&]() { return window->Preview->IsPlaying(); }, 10000));
    EXPECT_TRUE(window->gpVideoPreview->IsExpanded());
    window->StopPreview();
}

}  // namespace
