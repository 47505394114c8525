// The main window's left column: the groups that choose what the video list shows, and the
// sources (adding, changing, removing, a folder dropped on them, rescanning).

#include <QAction>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>

#include "engine/engine.h"
#include "ui/main_window.h"
#include "ui/nav_bar.h"
#include "ui/window_host.h"
#include "ui/window_views.h"

namespace {

QString DisplayName(const QString& storedName) {
    QString name = storedName;
    return name.replace('_', ' ');
}

QString ComponentName(const QString& storedName) {
    QString name = storedName;
    return name.replace(' ', '_');
}

}  // namespace

// Group selection ---------------------------------------------------------------------------

void TMainWindow::MakeGroupSelected(TNavGroup* group) {
    FSelectedGroup = group;
    if (!group->IsExpanded()) {
        group->SetExpanded(true);
    }
    for (TNavBar* bar : {LeftNavBar, RightNavBar}) {
        for (TNavGroup* each : bar->Groups()) {
            each->SetExpandButtonVisible(each == group);
            each->SetHighlighted(each == group);
        }
    }
}

void TMainWindow::ToggleOuterGroup(TNavGroup* group) {
    if (group == FSelectedGroup) {
        group->SetExpanded(!group->IsExpanded());
    } else {
        MakeGroupSelected(group);
    }
}

TVideoSource* TMainWindow::SourceOfGroup(TNavGroup* group) const {
    return group ? FEngine->FindSourceByName(group->objectName()) : nullptr;
}

void TMainWindow::PointAtActiveSourceGroup() {
    if (TVideoSource* source = SourceOfGroup(SourcesNavBar->ActiveGroup())) {
        FCurrentSource = source;
    }
}

// A click that chooses what the video list shows also brings the list into view, whichever page
// (encoder output, log) was on top.
void TMainWindow::ShowVideoListPage() {
    MainPageControl->setCurrentWidget(VideoListTab);
}

void TMainWindow::gpVideoSourcesClick() {
    ShowVideoListPage();
    ToggleOuterGroup(gpVideoSources);
    if (gpVideoSources->IsExpanded()) {
        gpiPodVideoManagement->SetExpanded(false);
    }
    PointAtActiveSourceGroup();
    FEngine->Rescan();
}

void TMainWindow::gpiPodVideosClick() {
    ShowVideoListPage();
    ToggleOuterGroup(gpiPodVideos);
    FCurrentSource = FEngine->OutputLibrary();
    FEngine->OutputLibrary()->Filter.clear();
    FEngine->Rescan();
}

void TMainWindow::gpiPodVideoManagementClick() {
    ShowVideoListPage();
    ToggleOuterGroup(gpiPodVideoManagement);
    if (gpiPodVideoManagement->IsExpanded()) {
        gpVideoSources->SetExpanded(false);
    }
    FCurrentSource = FEngine->OutputLibrary();
    FEngine->Rescan();
}

void TMainWindow::gpTransQueueClick() {
    ShowVideoListPage();
    ToggleOuterGroup(gpTransQueue);
    FCurrentSource = FEngine->Queue();
    FEngine->Rescan();
}

void TMainWindow::gpRecentTranscodingClick() {
    ToggleLowerGroup(gpRecentTranscoding);
}

void TMainWindow::gpVideoPreviewClick() {
    ToggleLowerGroup(gpVideoPreview);
}

// Recent activity, the failed recordings and the preview share the space below the queue: one of
// them is open at a time.
void TMainWindow::ToggleLowerGroup(TNavGroup* group) {
    group->SetExpanded(!group->IsExpanded());
    for (TNavGroup* other : {gpRecentTranscoding, gpFailed, gpVideoPreview}) {
        if (other != group && other->IsExpanded()) {
            other->SetExpanded(false);
        }
    }
}

// The failed list follows the failure record; its caption counts the recordings.
// Sources -----------------------------------------------------------------------------------

// The engine rebuilt its lists, which frees the videos and shows of the old ones: whatever the
// window shows of them is filled anew.
void TMainWindow::ShowLists() {
    ShowListView->Fill(FEngine->Shows());
    iPodVideoST->SetText(FEngine->OutputLibrary()->SummaryText());
    QueueST->SetText(FEngine->Queue()->SummaryText());
    for (const auto& source : FEngine->Sources()) {
        const QString name = ComponentName(source->Name) + "ST";
        if (auto* summary = SourcesNavBar->findChild<TSummaryText*>(name)) {
            summary->SetText(source->SummaryText());
        }
    }
    ShowCurrentSource();
}

void TMainWindow::RebuildSourceGroups() {
    // The rows and summaries refer to the sources about to be replaced.
    VideosLV->Clear();
    if (FCurrentSource != FEngine->OutputLibrary() && FCurrentSource != FEngine->Queue()) {
        FCurrentSource = nullptr;
    }
    SourcesNavBar->RemoveAllGroups();
    FEngine->LoadSettings();
    ShowSourceGroups();
}

void TMainWindow::ShowSourceGroups() {
    if (FEngine->SourceCount() > 0) {
        for (const auto& source : FEngine->Sources()) {
            AddSourceGroup(source.get());
        }
        PointAtActiveSourceGroup();
    }
    // With no user source left the list shows the queue rather than nothing it could refer to.
    if (!FCurrentSource) {
        FCurrentSource = FEngine->Queue();
    }
    FEngine->Rescan();
}

void TMainWindow::AddSourceGroup(TVideoSource* source) {
    auto* group = new TNavGroup(DisplayName(source->Name), SourcesNavBar);
    group->setObjectName(ComponentName(source->Name));
    group->SetExpanded(true);
    auto* summary = new TSummaryText(group);
    summary->setObjectName(group->objectName() + "ST");
    summary->setContentsMargins(6, 0, 6, 4);
    group->SetPanel(summary);
    connect(group, &TNavGroup::HeaderClicked, this,
            [this, group]() { SourcesNavBarGroupClick(group); });
    connect(group, &TNavGroup::ExpandButtonClicked, group,
            [group]() { group->SetExpanded(!group->IsExpanded()); });
    SourcesNavBar->AddGroup(group);
    group->show();
    summary->SetText(source->SummaryText());
}

void TMainWindow::SourcesNavBarGroupClick(TNavGroup* group) {
    ShowVideoListPage();
    SourcesNavBar->SetActiveGroup(group);
    if (TVideoSource* source = SourceOfGroup(group)) {
        FCurrentSource = source;
    }
    FEngine->Rescan();
    MakeGroupSelected(gpVideoSources);
}

void TMainWindow::RemoveVideoSourceBtnClick() {
    VideoSourcesDropDownTag = 2;
    VideoSourcesDropDown->popup(
        RemoveVideoSourceBtn->mapToGlobal(QPoint(120, RemoveVideoSourceBtn->height())));
}

void TMainWindow::ModifyVideoSourceBtnClick() {
    VideoSourcesDropDownTag = 1;
    VideoSourcesDropDown->popup(
        ModifyVideoSourceBtn->mapToGlobal(QPoint(120, ModifyVideoSourceBtn->height())));
}

void TMainWindow::VideoSourcesDropDownPopup() {
    VideoSourcesDropDown->clear();
    for (const auto& source : FEngine->Sources()) {
        QAction* item = VideoSourcesDropDown->addAction(DisplayName(source->Name));
        // A "&" in a name is a letter, not a shortcut marker.
        item->setText(DisplayName(source->Name).replace("&", "&&"));
        item->setData(DisplayName(source->Name));
        const int tag = VideoSourcesDropDownTag;
        connect(item, &QAction::triggered, this, [this, item, tag]() {
            if (tag == 2) {
                acRemoveSourceExecute(item);
            } else if (tag == 1) {
                acModifySourceExecute(item);
            }
        });
    }
}

void TMainWindow::acRemoveSourceExecute(QAction* menuItem) {
    if (menuItem) {
        if (TVideoSource* source = FEngine->FindSourceByName(menuItem->data().toString())) {
            const QString name = source->Name;
            if (FHost->Confirm("Remove " + DisplayName(name) + "?")) {
                if (FCurrentSource == source) {
                    FCurrentSource = nullptr;
                }
                FEngine->RemoveSource(name);
                // The rebuild reads every option back from the settings file; options changed
                // since the last save (the options dialog, the management box) would be lost.
                FEngine->SaveSettings();
                RebuildSourceGroups();
            }
        }
    }
    PointAtActiveSourceGroup();
    FEngine->Rescan();
}

void TMainWindow::acModifySourceExecute(QAction* menuItem) {
    if (menuItem) {
        if (TVideoSource* source = FEngine->FindSourceByName(menuItem->data().toString())) {
            EditSource(source);
        }
    }
    PointAtActiveSourceGroup();
    FEngine->Rescan();
}

void TMainWindow::acAddVideoSourceExecute() {
    AddSourceForFolder(QString());
}

void TMainWindow::AddSourceForFolder(const QString& folder) {
    if (RunSourceWizard(folder) == 1) {
        FEngine->SaveSettings();
        RebuildSourceGroups();
    }
}

namespace {

// The one local path a drag carries, or "" for anything else (several files, a web address).
QString DroppedPath(const QMimeData* data) {
    const QList<QUrl> urls = data ? data->urls() : QList<QUrl>();
    return urls.size() == 1 && urls.first().isLocalFile() ? urls.first().toLocalFile() : QString();
}

}  // namespace

bool TMainWindow::eventFilter(QObject* watched, QEvent* event) {
    const bool sources = watched == gpVideoSources;
    const bool preview = watched == gpVideoPreview;
    if ((!sources && !preview) ||
        (event->type() != QEvent::DragEnter && event->type() != QEvent::DragMove &&
         event->type() != QEvent::Drop)) {
        return QMainWindow::eventFilter(watched, event);
    }
    auto* drop = static_cast<QDropEvent*>(event);
    const QFileInfo dropped(DroppedPath(drop->mimeData()));
    const bool fits =
        !dropped.filePath().isEmpty() && (sources ? dropped.isDir() : dropped.isFile());
    if (!fits) {
        drop->ignore();
        return true;
    }
    drop->acceptProposedAction();
    if (event->type() == QEvent::Drop) {
        const QString path = dropped.absoluteFilePath();
        // After the drop has ended: the wizard is modal and the drag source waits for an answer.
        QTimer::singleShot(0, this, [this, sources, path]() {
            if (sources) {
                AddSourceForFolder(path);
            } else {
                PreviewFile(path);
            }
        });
    }
    return true;
}

// F5: the folders are read and whatever waited is tried again at once.
void TMainWindow::acRefreshSourcesExecute() {
    PointAtActiveSourceGroup();
    TryAgainClick();
}
