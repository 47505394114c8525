// The main window's output folder and its shows: the folder edit, management and what it would
// delete, the show list and its settings, adding to the media library again.

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSignalBlocker>
#include <algorithm>

#include "engine/engine.h"
#include "ui/main_window.h"
#include "ui/nav_bar.h"
#include "ui/window_host.h"
#include "ui/window_views.h"

// The library and its shows ------------------------------------------------------------------

void TMainWindow::SetOutputFolder(const QString& folder) {
    iPodVideoFolderED->setText(folder);
    ApplyOutputFolder(folder, true);
}

// Runs when editing ends (Enter, leaving the field, the browse button), never per keystroke:
// each half-typed path would otherwise become the output folder, get created and be rescanned.
void TMainWindow::iPodVideoFolderEDChange() {
    if (FApplyingFolder) {
        return;  // the question below takes the focus, which ends the editing once more
    }
    FApplyingFolder = true;
    const QString typed = iPodVideoFolderED->text().trimmed();
    if (QDir::cleanPath(typed) != QDir::cleanPath(FEngine->OutputLibrary()->Path)) {
        ApplyOutputFolder(typed, false);
    }
    FApplyingFolder = false;
}

bool TMainWindow::ApplyOutputFolder(const QString& typed, bool createAgreed) {
    QString problem;
    const QString folder = CheckOutputFolder(typed, &problem);
    if (problem.isEmpty() && !QFileInfo::exists(folder)) {
        if (!createAgreed &&
            QMessageBox::question(
                this, "Clipwagon", "The folder " + folder + " does not exist.\n\nCreate it?",
                QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes) {
            iPodVideoFolderED->setText(FEngine->OutputLibrary()->Path);
            return false;
        }
        if (!QDir().mkpath(folder)) {
            problem = "The folder " + folder + " could not be created.";
        }
    }
    if (!problem.isEmpty()) {
        QMessageBox::warning(this, "Clipwagon", problem);
        iPodVideoFolderED->setText(FEngine->OutputLibrary()->Path);
        return false;
    }
    FEngine->SetiPodVideoPath(QDir::cleanPath(folder));
    iPodVideoFolderED->setText(FEngine->OutputLibrary()->Path);
    FEngine->Rescan();
    return true;
}

// Management deletes from the disk: switched on, it first lists what it would delete and asks.
void TMainWindow::EnableVideoManCBClick() {
    const bool on = EnableVideoManCB->isChecked();
    if (on && !FEngine->Options().ManageEpisodes &&
        !ConfirmDeletions("Switch on iPod video management?", FEngine->TrimPreview())) {
        const QSignalBlocker quiet(EnableVideoManCB);
        EnableVideoManCB->setChecked(false);
        return;
    }
    FEngine->EditOptions().ManageEpisodes = on;
    FEngine->Rescan();
}

bool TMainWindow::ConfirmDeletions(const QString& question,
                                   const std::vector<TTrimPreview>& preview) {
    qsizetype files = 0;
    for (const TTrimPreview& show : preview) {
        files += show.Files.size();
    }
    if (files == 0) {
        return true;
    }
    // A long list is cut, so that the question and its buttons stay on the screen.
    constexpr qsizetype MaxLines = 20;
    QStringList lines = TrimPreviewText(preview).split('\n');
    if (lines.size() > MaxLines) {
        const qsizetype more = lines.size() - (MaxLines - 1);
        lines = lines.mid(0, MaxLines - 1);
        lines << QString("  … and %1 more").arg(more);
    }
    return FHost->Confirm(question + "\n\nTo keep the shows within their quotas, " +
                          (files == 1 ? QString("this published episode is")
                                      : QString::number(files) + " published episodes are") +
                          " deleted from the disk and the media library when the next video is "
                          "finished, the oldest first:\n\n" +
                          lines.join('\n'));
}

TShowSettings* TMainWindow::SelectedShow() const {
    const QList<QTreeWidgetItem*> selected = ShowListView->selectedItems();
    if (selected.isEmpty()) {
        return nullptr;
    }
    // A full rescan rebuilds the show records; a row may outlive its record for a moment.
    TShowSettings* show = TShowListView::RowShow(selected.first());
    const bool known = std::any_of(FEngine->Shows().begin(), FEngine->Shows().end(),
                                   [show](const auto& each) { return each.get() == show; });
    return known ? show : nullptr;
}

void TMainWindow::ShowListViewClick() {
    const QList<QTreeWidgetItem*> selected = ShowListView->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    ShowVideoListPage();
    MakeGroupSelected(gpiPodVideoManagement);
    FCurrentSource = FEngine->OutputLibrary();
    FEngine->OutputLibrary()->Filter = selected.first()->text(0);
    ShowCurrentSource();
}

// The menu acts on the show under the pointer: that row is selected first, and without a row
// under the pointer its show commands are off.
void TMainWindow::ShowListViewContextMenu(const QPoint& at) {
    QTreeWidgetItem* row = ShowListView->itemAt(at);
    ShowListView->clearSelection();
    if (row) {
        ShowListView->setCurrentItem(row);
        row->setSelected(true);
    }
    acEditShowSettings->setEnabled(row != nullptr);
    acReAddShowToiTunes->setEnabled(row != nullptr);
    ShowListPopup->popup(ShowListView->viewport()->mapToGlobal(at));
}

void TMainWindow::acEditShowSettingsExecute() {
    const QList<QTreeWidgetItem*> selected = ShowListView->selectedItems();
    TShowSettings* show = SelectedShow();
    if (selected.isEmpty() || !show) {
        return;
    }
    FEngine->OutputLibrary()->Filter = selected.first()->text(0);
    // The dialog edits a copy: a rescan while it is open (a tick, a job that ends) replaces the
    // show records, and the settings must reach the record that is current when OK is pressed,
    // or the next save of all settings would write the old ones back.
    TShowSettings edited = *show;
    if (RunShowSettings(&edited) && ConfirmShowDeletions(*show, edited)) {
        if (TShowSettings* current = FEngine->FindShow(edited.Name)) {
            current->KeepAll = edited.KeepAll;
            current->Quota = edited.Quota;
            current->Podcasting = edited.Podcasting;
            current->AlbumArt = edited.AlbumArt;
        }
        FEngine->Rescan();
    }
}

// New settings that make management delete more of the show than the ones in force (a lower quota,
// "keep all" off) are kept only when the user agrees to the list.
bool TMainWindow::ConfirmShowDeletions(const TShowSettings& before, const TShowSettings& after) {
    const std::vector<TTrimPreview> more = FEngine->MoreDeletionsOfShow(before, after);
    return more.empty() || ConfirmDeletions("Save the settings of " + after.Name + "?", more);
}

void TMainWindow::acReAddAlltoiTunesExecute() {
    ShowVideoListPage();
    MakeGroupSelected(gpiPodVideos);
    FCurrentSource = FEngine->OutputLibrary();
    FEngine->Rescan();
    ReAddToMediaLibrary(false);
}

// Exactly the selected show's episodes: the list is switched to them, then all listed are added.
void TMainWindow::acReAddShowToiTunesExecute() {
    if (ShowListView->selectedItems().isEmpty()) {
        return;
    }
    ShowListViewClick();
    ReAddToMediaLibrary(false);
}

void TMainWindow::acReaddSelToiTunesExecute() {
    ReAddToMediaLibrary(true);
}

// The videos listed, or the selected ones, are added to the media library again. Asked from
// another list, the library's list is shown first and the user picks from it.
void TMainWindow::ReAddToMediaLibrary(bool selectedOnly) {
    if (FEngine->State() != esIdle) {
        FEngine->ReAddToMediaLibrary({});  // which says why not
        return;
    }
    if (FCurrentSource != FEngine->OutputLibrary()) {
        FCurrentSource = FEngine->OutputLibrary();
        ShowCurrentSource();
        if (selectedOnly) {
            FHost->Tell("Select videos to re-add to the media library");
            return;
        }
    }
    std::vector<TVideo*> videos;
    for (int row = 0; row < VideosLV->RowCount(); ++row) {
        TVideo* video = VideosLV->RowVideo(row);
        if (video && (!selectedOnly || VideosLV->IsRowSelected(row))) {
            videos.push_back(video);
        }
    }
    FEngine->ReAddToMediaLibrary(videos);
}
