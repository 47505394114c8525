// The main window's start-up and end, its handlers and the once-a-second status display.

#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "app/runtime.h"
#include "engine/engine.h"
#include "engine/engine_snapshot.h"
#include "engine/status_file.h"
#include "jobs/transcode_job.h"
#include "queue/failure_record.h"
#include "settings/settings_store.h"
#include "ui/form_state.h"
#include "ui/message_hint.h"
#include "ui/nav_bar.h"
#include "ui/preview.h"
#include "ui/tray_icon.h"
#include "ui/window_host.h"
#include "ui/window_views.h"

int StartupMarker = 0;

namespace {

const QString FormSection = QStringLiteral("MainFrm");
const QString EnableCaption = QStringLiteral("Enable &transcoding");
const QString DisableCaption = QStringLiteral("Disable &transcoding");
// Whether transcoding was on when the window last ended (or was last switched).
const QString TranscodingStateSetting = QStringLiteral("TranscodingEnabled");

QString DisplayName(const QString& storedName) {
    QString name = storedName;
    return name.replace('_', ' ');
}

QString ComponentName(const QString& storedName) {
    QString name = storedName;
    return name.replace(' ', '_');
}

bool IsStartArgument(const QString& argument) {
    const QString upper = argument.toUpper();
    return upper == "/START" || upper == "--START";
}

}  // namespace

QString FormatHMS(int seconds) {
    return QString::asprintf("%2.2d:%2.2d:%2.2d", seconds / 3600, (seconds % 3600) / 60,
                             seconds % 60);
}

void SetActionCaption(QAction* action, const QString& caption) {
    action->setText(caption);
    action->setIconText(caption);
}

void WaitSeconds(int seconds) {
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
}

TMainWindow::TMainWindow(const TMainFrmOptions& options, QWidget* parent) : QMainWindow(parent) {
    setObjectName(FormSection);
    setWindowTitle("Clipwagon");
    setWindowIcon(ApplicationIcon());
    resize(995, 735);

    CreateActions();
    CreateMenuBar();
    auto* central = new QWidget(this);
    auto* columns = new QHBoxLayout();
    columns->setContentsMargins(6, 6, 6, 6);
    columns->setSpacing(6);
    // Made in the order they are shown, which is the order Tab goes through them.
    columns->addWidget(CreateLeftNavBar());
    columns->addWidget(CreateCentre(), 1);
    Preview = new TVideoPreview(options.VLCArguments, this);
    Preview->setObjectName("Preview");
    columns->addWidget(CreateRightNavBar());
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(CreateBanner());
    layout->addLayout(columns, 1);
    setCentralWidget(central);

    TrayIcon = new TTrayIcon(this);
    connect(TrayIcon, &TTrayIcon::Clicked, this, &TMainWindow::TrayIconClick);
    connect(TrayIcon, &TTrayIcon::ExitRequested, this, &TMainWindow::Exit1Click);
    CreateTrayMenu();
    MessageHint = new TMessageHint(this);
    for (TNavGroup* group : {gpVideoSources, gpVideoPreview}) {
        group->setAcceptDrops(true);
        group->installEventFilter(this);
    }
    ConnectHandlers();

    FormCreate(options);
}

TMainWindow::~TMainWindow() {
    FormDestroy();
}

void TMainWindow::FormCreate(const TMainFrmOptions& options) {
    RestoreFormState(this, FormSection);
    FitOnScreen();

    FHost = std::make_unique<TWindowEngineHost>(this);
    FRuntime = std::make_unique<TRuntime>(FHost.get(), VideosLV, ShowListView);
    FEngine = &FRuntime->Engine();
    FRuntime->OnStepShown = [this](const TEngineSnapshot& snapshot) { ShowStep(snapshot); };

    CheckForVLCPlugin();

    FEngine->FTrayIcon = TrayIcon;
    FEngine->FOutputLibrary->SummaryControl = iPodVideoST;
    FEngine->FQueue->SummaryControl = QueueST;

    FRuntime->Open();
    ShowSourceGroups();
    // On a machine where Clipwagon never ran there is no settings file at all: lead the user
    // through the setup wizard at the first tick, as an installer that switched it on would.
    if (!SettingsFileExisted()) {
        FEngine->FShowStartupWizard = true;
    }

    iPodVideoFolderED->setText(FEngine->FOutputLibrary->Path);
    EnableVideoManCB->setChecked(FEngine->FiPVManagementEnabled);

    FEngine->FEncoderMemo = FFMPEGMemo;

    FEngine->FRecentActivity.Clear();
    FEngine->FRecentActivity.OnChange = [this]() {
        RecentActivityListBox->ShowItems(FEngine->FRecentActivity.Items(),
                                         FEngine->FRecentActivity.Details());
    };
    RecentActivityListBox->ShowItems({});

    ShowLogTab(FEngine->FLoggingEnabled);

    VersionLB->setText(AppVersion());

    gpVideoSources->SetExpanded(true);
    gpiPodVideos->SetExpanded(true);
    gpiPodVideoManagement->SetExpanded(false);
    FSelectedGroup = gpVideoSources;

    MakeGroupSelected(gpTransQueue);
    FEngine->FCurrentSource = FEngine->FQueue.get();
    FEngine->Rescan();

    acAbortTranscoding->setEnabled(false);
    if (!options.Arguments.isEmpty() && IsStartArgument(options.Arguments.first())) {
        acEnableTranscodingExecute();
        FStartHidden = true;
    } else if (FEngine->FRememberTranscoding &&
               ReadBoolSetting("Options", TranscodingStateSetting)) {
        acEnableTranscodingExecute();
    }
    FRuntime->Start();
}

void TMainWindow::FormDestroy() {
    if (FDestroyed || !FRuntime) {
        return;
    }
    FDestroyed = true;
    // Before the stop, whose abort switches transcoding off.
    WriteBoolSetting("Options", TranscodingStateSetting, FEngine->FTranscodingEnabled);
    FEngine->FRecentActivity.OnChange = nullptr;
    FRuntime->Stop();
    StopPreview();
    SaveFormState(this, FormSection);
    // The engine keeps pointers to controls that die with the window.
    FEngine->FHost = nullptr;
    FEngine->FTrayIcon = nullptr;
    FEngine->FEncoderMemo = nullptr;
    FEngine->FShowListView = nullptr;
    FEngine->FVideoListView = nullptr;
    FEngine->FOutputLibrary->ListView = nullptr;
    FEngine->FQueue->ListView = nullptr;
    FEngine->FOutputLibrary->SummaryControl = nullptr;
    FEngine->FQueue->SummaryControl = nullptr;
    for (const auto& source : FEngine->FSources) {
        source->ListView = nullptr;
        source->SummaryControl = nullptr;
    }
}

// No larger than the screen leaves room for (a 1366 x 768 laptop with a panel has about 1366 x
// 710 inside the window's frame), and never below what the window needs.
void TMainWindow::FitOnScreen() {
    const QScreen* screen = this->screen();
    if (!screen) {
        return;
    }
    // The desktop adds a title bar and a frame around the window.
    const QSize room = screen->availableGeometry().size() - QSize(16, 40);
    resize(size().boundedTo(room).expandedTo(minimumSizeHint()));
}

QString TMainWindow::AppVersion() {
    return QStringLiteral(CLIPWAGON_VERSION);
}

bool TMainWindow::CheckForVLCPlugin() {
    return Preview->CheckForVLCPlugin();
}

void TMainWindow::ShowLogTab(bool visible) {
    MainPageControl->setTabVisible(MainPageControl->indexOf(LogTab), visible);
}

bool TMainWindow::IsLogTabVisible() const {
    return MainPageControl->isTabVisible(MainPageControl->indexOf(LogTab));
}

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
        FEngine->FCurrentSource = source;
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
    FEngine->FCurrentSource = FEngine->FOutputLibrary.get();
    FEngine->FOutputLibrary->Filter.clear();
    FEngine->Rescan();
}

void TMainWindow::gpiPodVideoManagementClick() {
    ShowVideoListPage();
    ToggleOuterGroup(gpiPodVideoManagement);
    if (gpiPodVideoManagement->IsExpanded()) {
        gpVideoSources->SetExpanded(false);
    }
    FEngine->FCurrentSource = FEngine->FOutputLibrary.get();
    FEngine->Rescan();
}

void TMainWindow::gpTransQueueClick() {
    ShowVideoListPage();
    ToggleOuterGroup(gpTransQueue);
    FEngine->FCurrentSource = FEngine->FQueue.get();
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
void TMainWindow::ShowFailedRecordings(const std::vector<TFailedRecordingSnapshot>& failed) {
    if (!FailedLV->ShowRecordings(failed)) {
        return;
    }
    gpFailed->SetCaption(failed.empty() ? QString("Failed recordings")
                                        : QString("Failed recordings (%1)").arg(failed.size()));
    RetryFailedBtn->setEnabled(!FailedLV->selectedItems().isEmpty());
}

// The selected recordings' failures are forgotten: they are queued again at the next scan, which
// follows at once.
void TMainWindow::RetryFailedBtnClick() {
    const QStringList paths = FailedLV->SelectedRecordings();
    if (paths.isEmpty()) {
        return;
    }
    for (const QString& path : paths) {
        FEngine->FFailureRecord->Forget(path);
    }
    FEngine->Rescan();
    ShowFailedRecordings(TakeEngineSnapshot(*FEngine).FailedRecordings);
}

// Sources -----------------------------------------------------------------------------------

void TMainWindow::RebuildSourceGroups() {
    // The rows and summaries refer to the sources about to be replaced.
    VideosLV->Clear();
    for (const auto& source : FEngine->FSources) {
        source->SummaryControl = nullptr;
    }
    SourcesNavBar->RemoveAllGroups();
    FEngine->LoadSettings();
    ShowSourceGroups();
}

void TMainWindow::ShowSourceGroups() {
    if (FEngine->SourceCount() > 0) {
        for (const auto& source : FEngine->FSources) {
            AddSourceGroup(source.get());
        }
        PointAtActiveSourceGroup();
    }
    // With no user source left the list shows the queue rather than nothing it could refer to.
    if (!FEngine->FCurrentSource) {
        FEngine->FCurrentSource = FEngine->FQueue.get();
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
    source->SummaryControl = summary;
}

void TMainWindow::SourcesNavBarGroupClick(TNavGroup* group) {
    ShowVideoListPage();
    SourcesNavBar->SetActiveGroup(group);
    if (TVideoSource* source = SourceOfGroup(group)) {
        FEngine->FCurrentSource = source;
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
    for (const auto& source : FEngine->FSources) {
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
            if (FHost->Confirm("Remove " + name + "?")) {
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

void TMainWindow::acRefreshSourcesExecute() {
    PointAtActiveSourceGroup();
    FEngine->Rescan();
}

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
    if (QDir::cleanPath(typed) != QDir::cleanPath(FEngine->FOutputLibrary->Path)) {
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
            iPodVideoFolderED->setText(FEngine->FOutputLibrary->Path);
            return false;
        }
        if (!QDir().mkpath(folder)) {
            problem = "The folder " + folder + " could not be created.";
        }
    }
    if (!problem.isEmpty()) {
        QMessageBox::warning(this, "Clipwagon", problem);
        iPodVideoFolderED->setText(FEngine->FOutputLibrary->Path);
        return false;
    }
    FEngine->SetiPodVideoPath(QDir::cleanPath(folder));
    iPodVideoFolderED->setText(FEngine->FOutputLibrary->Path);
    FEngine->Rescan();
    return true;
}

// Management deletes from the disk: switched on, it first lists what it would delete and asks.
void TMainWindow::EnableVideoManCBClick() {
    const bool on = EnableVideoManCB->isChecked();
    if (on && !FEngine->FiPVManagementEnabled &&
        !ConfirmDeletions("Switch on iPod video management?", FEngine->TrimPreview())) {
        const QSignalBlocker quiet(EnableVideoManCB);
        EnableVideoManCB->setChecked(false);
        return;
    }
    FEngine->FiPVManagementEnabled = on;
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
    const bool known = std::any_of(FEngine->FShows.begin(), FEngine->FShows.end(),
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
    FEngine->FCurrentSource = FEngine->FOutputLibrary.get();
    FEngine->FOutputLibrary->Filter = selected.first()->text(0);
    FEngine->FOutputLibrary->FillListView();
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
    FEngine->FOutputLibrary->Filter = selected.first()->text(0);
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
    if (!FEngine->FiPVManagementEnabled) {
        return true;  // nothing is deleted until management is switched on, which asks then
    }
    const auto ofShow = [&](const TShowSettings& settings) {
        std::vector<TTrimPreview> preview = FEngine->TrimPreview(&settings);
        std::erase_if(preview,
                      [&](const TTrimPreview& show) { return show.Show != settings.Name; });
        return preview;
    };
    const std::vector<TTrimPreview> now = ofShow(before);
    const std::vector<TTrimPreview> then = ofShow(after);
    const auto count = [](const std::vector<TTrimPreview>& preview) {
        return preview.empty() ? 0 : preview.front().Files.size();
    };
    return count(then) <= count(now) ||
           ConfirmDeletions("Save the settings of " + after.Name + "?", then);
}

void TMainWindow::acReAddAlltoiTunesExecute() {
    ShowVideoListPage();
    MakeGroupSelected(gpiPodVideos);
    FEngine->FCurrentSource = FEngine->FOutputLibrary.get();
    FEngine->Rescan();
    FEngine->ReAddToMediaLibrary(false);
}

// Exactly the selected show's episodes: the list is switched to them, then all listed are added.
void TMainWindow::acReAddShowToiTunesExecute() {
    if (ShowListView->selectedItems().isEmpty()) {
        return;
    }
    ShowListViewClick();
    FEngine->ReAddToMediaLibrary(false);
}

void TMainWindow::acReaddSelToiTunesExecute() {
    FEngine->ReAddToMediaLibrary(true);
}

// The video list ---------------------------------------------------------------------------

TVideo* TMainWindow::SelectedVideo() const {
    const int row = VideosLV->SelectedRow();
    TVideoSource* source = FEngine->FCurrentSource;
    if (row < 0 || !source) {
        return nullptr;
    }
    TVideo* video = VideosLV->RowVideo(row);
    const bool known = std::any_of(source->Videos.begin(), source->Videos.end(),
                                   [video](const auto& each) { return each.get() == video; });
    return known ? video : nullptr;
}

void TMainWindow::SearchEDChange() {
    if (TVideoSource* source = FEngine->FCurrentSource) {
        source->Filter = "*" + SearchED->text();
        source->FillListView();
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

void TMainWindow::acDeleteVideoExecute() {
    if (TVideo* video = SelectedVideo()) {
        DeleteVideoAfterAsking(
            *FEngine, *video, [this](const QString& question) { return FHost->Confirm(question); });
    }
}

// Transcoding ------------------------------------------------------------------------------

void TMainWindow::acEnableTranscodingExecute() {
    FEngine->FTranscodingEnabled = acEnableTranscoding->text() == EnableCaption;
    FEngine->FChanged = true;
    // Kept at once: a crash must not forget it.
    WriteBoolSetting("Options", TranscodingStateSetting, FEngine->FTranscodingEnabled);
    SyncSettings();
}

bool TMainWindow::JobRunning() const {
    return std::any_of(FEngine->FJobs.begin(), FEngine->FJobs.end(),
                       [](const auto& job) { return job->Stage() != TJobStage::Finishing; });
}

void TMainWindow::acAbortTranscodingExecute() {
    if (!JobRunning() ||
        !FHost->Confirm("Abort transcoding " + FEngine->VideoText() +
                        "?\n\nTranscoding is switched off; the video stays in the queue.")) {
        return;
    }
    FEngine->AbortJob();
    FEngine->Rescan();
}

void TMainWindow::acSetTranscodingOptionsExecute() {
    RunTranscodingOptions();
    ShowLogTab(FEngine->FLoggingEnabled);
}

// The log and the recent activity -------------------------------------------------------------

void TMainWindow::LogTabShow() {
    QFile file(FEngine->LogFileName());
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray text = file.readAll();
        FLogShownSize = text.size();
        LogMemo->setPlainText(QString::fromUtf8(text));
        LogMemo->moveCursor(QTextCursor::End);
    }
}

// While the log page is shown, the lines added since are appended once a second; the view stays
// at the end when it was there. A file that shrank (emptied, replaced) is read again.
void TMainWindow::FollowLog() {
    if (MainPageControl->currentWidget() != LogTab) {
        return;
    }
    QFile file(FEngine->LogFileName());
    if (!file.open(QIODevice::ReadOnly) || file.size() == FLogShownSize) {
        return;
    }
    if (file.size() < FLogShownSize) {
        LogTabShow();
        return;
    }
    file.seek(FLogShownSize);
    const QByteArray added = file.readAll();
    FLogShownSize += added.size();
    QScrollBar* bar = LogMemo->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    QTextCursor end(LogMemo->document());
    end.movePosition(QTextCursor::End);
    end.insertText(QString::fromUtf8(added));
    if (atEnd) {
        bar->setValue(bar->maximum());
    }
}

void TMainWindow::acClearLogExecute() {
    if (!FHost->Confirm("Clear the activity log?\n\nThis empties " + FEngine->LogFileName() +
                        ".")) {
        return;
    }
    LogMemo->clear();
    FLogShownSize = 0;
    QDir().mkpath(FEngine->FDataFolder);
    QFile file(FEngine->LogFileName());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        FHost->Tell("The log file " + FEngine->LogFileName() + " could not be emptied.");
    }
}

void TMainWindow::ClearRecentBtnClick() {
    FEngine->FRecentActivity.Clear();
}

// Preview and tray -------------------------------------------------------------------------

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

// Above the tray's "Quit": show or hide the window, switch transcoding, abort.
void TMainWindow::CreateTrayMenu() {
    acShowHide = new QAction(this);
    acShowHide->setObjectName("acShowHide");
    connect(acShowHide, &QAction::triggered, this, [this]() {
        if (isVisible() && !isMinimized()) {
            hide();
        } else {
            TrayIconClick();
        }
    });
    QMenu* menu = TrayIcon->Menu();
    QAction* quit = TrayIcon->ExitAction();
    for (QAction* action : {acShowHide, acEnableTranscoding, acAbortTranscoding}) {
        menu->insertAction(quit, action);
    }
    menu->insertSeparator(quit);
    connect(menu, &QMenu::aboutToShow, this, &TMainWindow::UpdateTrayMenu);
    UpdateTrayMenu();
}

void TMainWindow::UpdateTrayMenu() {
    SetActionCaption(acShowHide,
                     isVisible() && !isMinimized() ? "&Hide Clipwagon" : "&Show Clipwagon");
}

void TMainWindow::TrayIconClick() {
    showNormal();
    raise();
    activateWindow();
}

void TMainWindow::Exit1Click() {
    close();
}

void TMainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Minimised, the window lives in the tray, but only where there is a tray to come back from.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && TTrayIcon::TrayAvailable()) {
        QTimer::singleShot(0, this, &QWidget::hide);
    }
}

// Closing ends the program; with a job running, only after the user agreed to lose it.
void TMainWindow::closeEvent(QCloseEvent* event) {
    if (JobRunning() &&
        !FHost->Confirm("Quit Clipwagon?\n\n" + FEngine->VideoText() +
                        " is being transcoded. Quitting stops it; it starts again from the "
                        "beginning next time.")) {
        event->ignore();
        return;
    }
    event->accept();
    emit Closed();
}

// The one-second step ----------------------------------------------------------------------

void TMainWindow::MainTimerTimer() {
    FRuntime->Step();
}

QTimer& TMainWindow::StepTimer() {
    return FRuntime->StepTimer();
}

// The window's share of a shown step (the runtime has written the status file and fed the
// server): the log page, the failed list, the status, and the first-run check.
void TMainWindow::ShowStep(const TEngineSnapshot& snapshot) {
    FollowLog();
    ShowFailedRecordings(snapshot.FailedRecordings);
    if (FEngine->FChanged) {
        UpdateStatusDisplay();
    }
    // Not while the user has a dialog open: the setup wizard would open over it, and the reload
    // after the wizard frees the source or show that dialog is editing.
    if (StartupMarker == 1 && !QApplication::activeModalWidget()) {
        StartupMarker = 2;
        if (FEngine->FShowStartupWizard) {
            RunFirstRunSequence();
        }
    }
}

void TMainWindow::UpdateStatusDisplay() {
    if (FStatusDrawing) {
        return;
    }
    FStatusDrawing = true;
    TEngine& engine = *FEngine;
    const bool enabled = engine.FTranscodingEnabled;
    acAbortTranscoding->setEnabled(JobRunning());
    SetActionCaption(acEnableTranscoding, enabled ? DisableCaption : EnableCaption);
    acEnableTranscoding->setIcon(
        style()->standardIcon(enabled ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));

    if (engine.FState == esIdle && FQueuePanelEnlarged) {
        QueueProgressGB->hide();
        FQueuePanelEnlarged = false;
    } else if (engine.FState != esIdle && !FQueuePanelEnlarged) {
        gpRecentTranscoding->SetExpanded(true);
        QueueProgressGB->show();
        FQueuePanelEnlarged = true;
    }
    TranscodingVideoLB->SetFullText(engine.VideoText());
    TrayIcon->SetToolTip(TrayToolTip());
    TranscodingStateLB->setText(engine.StateText());
    CurrentVideoProgress->setValue(std::clamp(engine.Progress(), 0, 100));
    QueueProgress->setValue(std::clamp(engine.QueueProgressPercent(), 0, 100));
    // An estimate that overshoots (progress past the end) shows as nothing left, not as "-0:07".
    VideoTimeRemainLB->setText(FormatHMS(std::max(0, engine.VideoSecondsLeft())));
    QueueTimeRemainLB->setText(FormatHMS(std::max(0, engine.QueueSecondsLeft())));
    FillRunningJobs();
    engine.FChanged = false;
    update();
    FStatusDrawing = false;
}

void TMainWindow::FillRunningJobs() {
    const TEngineSnapshot snapshot = TakeEngineSnapshot(*FEngine);
    const bool shown = snapshot.MaxRunningJobs > 1 || snapshot.JobsOnSlurm;
    RunningJobsLV->setVisible(shown);
    RunningJobsLV->setColumnHidden(4, !snapshot.JobsOnSlurm);
    if (!shown) {
        return;
    }
    RunningJobsLV->clear();
    for (const TRunningJobSnapshot& job : snapshot.RunningJobs) {
        new QTreeWidgetItem(RunningJobsLV,
                            {job.Video, job.Stage, QString::number(job.ProgressPercent) + "%",
                             HoursMinutesSeconds(job.SecondsLeft), job.Node});
    }
}

// "Clipwagon: Transcoding", the video and its progress; idle, whether transcoding is on.
QString TMainWindow::TrayToolTip() const {
    const TEngine& engine = *FEngine;
    QString tip = "Clipwagon: " + engine.StateText();
    if (JobRunning()) {
        tip += "\n" + engine.VideoText() + "\n" +
               QString::number(std::clamp(engine.Progress(), 0, 100)) + "% done";
        if (engine.MaxRunningJobs() > 1) {
            tip += QString("\n%1 of %2 jobs running")
                       .arg(engine.FJobs.size())
                       .arg(engine.MaxRunningJobs());
        }
    } else if (engine.FState == esIdle) {
        tip += engine.FTranscodingEnabled ? "\nTranscoding is on" : "\nTranscoding is off";
    }
    return tip;
}

void TMainWindow::RunFirstRunSequence() {
    // This sequence waits for the user (the wizard, the first hint) inside the main timer's
    // handler, and a timer does not fire again while its own handler runs. A stand-in keeps the
    // engine stepping meanwhile, so that a running transcode's output is read and the job is not
    // taken for stalled when the user comes back.
    QTimer stepper;
    stepper.setInterval(StepTimer().interval());
    connect(&stepper, &QTimer::timeout, this, &TMainWindow::MainTimerTimer);
    if (StepTimer().isActive()) {
        stepper.start();
    }
    const int result = RunStartupWizard();
    // Not the folder edit, where the next key would replace the folder just chosen.
    VideosLV->setFocus();
    if (result == 2) {
        return;
    }
    ShowLogTab(FEngine->FLoggingEnabled);
    FEngine->SaveSettings();
    RebuildSourceGroups();
    MakeGroupSelected(gpiPodVideoManagement);
    if (gpiPodVideoManagement->IsExpanded()) {
        gpVideoSources->SetExpanded(false);
    }
    FEngine->FCurrentSource = FEngine->FOutputLibrary.get();
    FEngine->Rescan();

    QEventLoop untilClosed;
    connect(MessageHint, &TMessageHint::Closed, &untilClosed, &QEventLoop::quit);
    MessageHint->Tag = 1;
    MessageHint->ShowHint(
        "   This is where you can select which videos   \r"
        "   are loaded onto your iPod   ",
        ShowListView, TMessageHint::AboveRight);
    if (MessageHint->Tag != 0) {
        untilClosed.exec();
    }
    WaitSeconds(2);
    MessageHint->ShowHint(
        "   Once everything is setup, click here   \r"
        "   to start transcoding videos   ",
        EnableTranscodingBtn, TMessageHint::BelowLeft);
}
