// The main window's video list (the selection, searching, deleting) and the preview.

#include <QLineEdit>
#include <algorithm>

#include "engine/engine.h"
#include "ui/main_window.h"
#include "ui/nav_bar.h"
#include "ui/preview.h"
#include "ui/window_host.h"
#include "ui/window_views.h"

// The video list ---------------------------------------------------------------------------

TVideo* TMainWindow::SelectedVideo() const {
    const int row = VideosLV->SelectedRow();
    TVideoSource* source = FCurrentSource;
    if (row < 0 || !source) {
        return nullptr;
    }
    TVideo* video = VideosLV->RowVideo(row);
    const bool known = std::any_of(source->Videos.begin(), source->Videos.end(),
                                   [video](const auto& each) { return each.get() == video; });
    return known ? video : nullptr;
}

void TMainWindow::ShowCurrentSource() {
    if (FCurrentSource) {
        FillVideoList(*FCurrentSource, *VideosLV);
    } else {
        VideosLV->Clear();
    }
}

void TMainWindow::SearchEDChange() {
    if (TVideoSource* source = FCurrentSource) {
        source->Filter = "*" + SearchED->text();
        ShowCurrentSource();
    }
}

void TMainWindow::acFindVideoExecute() {
    SearchED->setFocus(Qt::ShortcutFocusReason);
    SearchED->selectAll();
}

void TMainWindow::acSearchListExecute() {
    // Emptying a box that held text runs the change handler, which lists every video again.
    SearchED->clear();
}

void TMainWindow::VideosLVDblClick() {
    if (TVideo* video = SelectedVideo()) {
        PreviewVideo(video);
    }
}

void TMainWindow::acPreviewVideoExecute() {
    if (TVideo* video = SelectedVideo()) {
        PreviewVideo(video);
    }
}

// A video the preview shows is stopped and its preview closed once the user agreed to delete it,
// before the file goes.
void TMainWindow::acDeleteVideoExecute() {
    if (TVideo* video = SelectedVideo()) {
        const QString fileName = video->FileName;
        DeleteVideoAfterAsking(*FEngine, *video, [this, fileName](const QString& question) {
            const bool agreed = FHost->Confirm(question);
            if (agreed && Preview->FileName() == fileName) {
                StopPreview();
            }
            return agreed;
        });
    }
}

// The preview ------------------------------------------------------------------------------

void TMainWindow::PreviewVideo(TVideo* video) {
    PreviewFile(video ? video->FileName : QString());
}

void TMainWindow::PreviewFile(const QString& fileName) {
    gpVideoPreview->SetExpanded(true);
    if (Preview->IsInstalled() && !fileName.isEmpty()) {
        Preview->PlayFile(fileName);
    }
}

void TMainWindow::StopPreview() {
    if (Preview->IsInstalled()) {
        gpVideoPreview->SetExpanded(false);
        Preview->Stop();
    }
}
