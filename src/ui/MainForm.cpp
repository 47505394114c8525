// The main window's start-up and end, its handlers and the once-a-second status display.

#include "ui/MainForm.h"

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

#include "engine/iPodVideo.h"
#include "engine/u_engine_snapshot.h"
#include "engine/u_failed_videos.h"
#include "engine/u_status_file.h"
#include "engine/u_transcode_job.h"
#include "itunes/u_media_library.h"
#include "serve/u_serve_controller.h"
#include "settings/u_settings.h"
#include "ui/u_form_state.h"
#include "ui/u_message_hint.h"
#include "ui/u_nav_bar.h"
#include "ui/u_preview.h"
#include "ui/u_tray_icon.h"
#include "ui/u_window_host.h"
#include "ui/u_window_views.h"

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

TMainFrm::TMainFrm(const TMainFrmOptions& options, QWidget* parent) : QMainWindow(parent) {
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
    connect(TrayIcon, &TTrayIcon::Clicked, this, &TMainFrm::TrayIconClick);
    connect(TrayIcon, &TTrayIcon::ExitRequested, this, &TMainFrm::Exit1Click);
    CreateTrayMenu();
    MessageHint = new TMessageHint(this);
    for (TNavGroup* group : {gpVideoSources, gpVideoPreview}) {
        group->setAcceptDrops(true);
        group->installEventFilter(this);
    }
    MainTimer.setInterval(1000);
    ConnectHandlers();

    FormCreate(options);
    MainTimer.start();
}

TMainFrm::~TMainFrm() {
    FormDestroy();
}

void TMainFrm::FormCreate(const TMainFrmOptions& options) {
    RestoreFormState(this, FormSection);
    FitOnScreen();

    FHost = std::make_unique<TWindowEngineHost>(this);
    FEngine = std::make_unique<TiPodVideoTranscodingManager>(VideosLV, ShowListView);
    FEngine->FHost = FHost.get();
    // A child's end or a job's end runs the step (and redraws the status) at once.
    FEngine->FOnStep = [this] { MainTimerTimer(); };
    FEngine->FiTunesCreator = MediaLibraryCreator(FEngine->FDataFolder);
    // A timer does not fire inside its own handler, so a long step redraws the status here.
    FHost->AfterProcessMessages = [this]() {
        if (FEngine && FEngine->FChanged) {
            UpdateStatusDisplay();
        }
    };

    CheckForVLCPlugin();

    FEngine->FTrayIcon = TrayIcon;
    FEngine->FiPodVideos->SummaryControl = iPodVideoST;
    FEngine->FQueue->SummaryControl = QueueST;

    RebuildSourceGroups();
    // On a machine where Clipwagon never ran there is no settings file at all: lead the user
    // through the setup wizard at the first tick, as an installer that switched it on would.
    if (!SettingsFileExisted()) {
        FEngine->FShowStartupWizard = true;
    }

    iPodVideoFolderED->setText(FEngine->FiPodVideos->Path);
    EnableVideoManCB->setChecked(FEngine->FiPVManagementEnabled);

    FEngine->FEncoderMemo = FFMPEGMemo;

    FEngine->FRecentActivity.Clear();
    FEngine->FRecentActivity.OnChange = [this]() {
        RecentActivityListBox->ShowItems(FEngine->FRecentActivity.Items(),
                                         FEngine->FRecentActivity.Details());
    };
    RecentActivityListBox->ShowItems({});

    ShowLogTab(FEngine->FLoggingEnabled);

    // The data folder holds the log; a failure to make it shows when the log is written.
    QDir().mkpath(FEngine->FDataFolder);
    FEngine->UsePrivateTempFolder();

    VersionLB->setText(AppVersion());

    gpVideoSources->SetExpanded(true);
    gpiPodVideos->SetExpanded(true);
    gpiPodVideoManagement->SetExpanded(false);
    FSelectedGroup = gpVideoSources;

    MakeGroupSelected(gpTransQueue);
    FEngine->FCurrentSource = FEngine->FQueue.get();
    FEngine->Refresh();

    acAbortTranscoding->setEnabled(false);
    if (!options.Arguments.isEmpty() && IsStartArgument(options.Arguments.first())) {
        acEnableTranscodingExecute();
        FStartHidden = true;
    } else if (FEngine->FRememberTranscoding &&
               ReadBoolSetting("Options", TranscodingStateSetting)) {
        acEnableTranscodingExecute();
    }
    FServing = std::make_unique<TServeController>(*FEngine);
    FServing->Follow(TakeEngineSnapshot(*FEngine));
}

void TMainFrm::FormDestroy() {
    if (FDestroyed || !FEngine) {
        return;
    }
    FDestroyed = true;
    // Before the abort below, which switches transcoding off.
    WriteBoolSetting("Options", TranscodingStateSetting, FEngine->FTranscodingEnabled);
    MainTimer.stop();
    FServing.reset();
    FHost->AfterProcessMessages = nullptr;
    FEngine->FRecentActivity.OnChange = nullptr;
    if (FEngine->FState == esTranscoding) {
        FEngine->AbortJob();
    }
    StopPreview();
    FEngine->SaveSettings();
    SaveFormState(this, FormSection);
    // The engine keeps pointers to controls that die with the window.
    FEngine->FOnStep = [] {};
    FEngine->FHost = nullptr;
    FEngine->FTrayIcon = nullptr;
    FEngine->FEncoderMemo = nullptr;
    FEngine->FShowListView = nullptr;
    FEngine->FVideoListView = nullptr;
    FEngine->FiPodVideos->ListView = nullptr;
    FEngine->FQueue->ListView = nullptr;
    FEngine->FiPodVideos->SummaryControl = nullptr;
    FEngine->FQueue->SummaryControl = nullptr;
    for (const auto& source : FEngine->FSources) {
        source->ListView = nullptr;
        source->SummaryControl = nullptr;
    }
}

// No larger than the screen leaves room for (a 1366 x 768 laptop with a panel has about 1366 x
// 710 inside the window's frame), and never below what the window needs.
void TMainFrm::FitOnScreen() {
    const QScreen* screen = this->screen();
    if (!screen) {
        return;
    }
    // The desktop adds a title bar and a frame around the window.
    const QSize room = screen->availableGeometry().size() - QSize(16, 40);
    resize(size().boundedTo(room).expandedTo(minimumSizeHint()));
}

QString TMainFrm::AppVersion() {
    return QStringLiteral(CLIPWAGON_VERSION);
}

bool TMainFrm::CheckForVLCPlugin() {
    return Preview->CheckForVLCPlugin();
}

void TMainFrm::ShowLogTab(bool visible) {
    MainPageControl->setTabVisible(MainPageControl->indexOf(LogTab), visible);
}

bool TMainFrm::IsLogTabVisible() const {
    return MainPageControl->isTabVisible(MainPageControl->indexOf(LogTab));
}

// Group selection ---------------------------------------------------------------------------

void TMainFrm::MakeGroupSelected(TNavGroup* group) {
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

void TMainFrm::ToggleOuterGroup(TNavGroup* group) {
    if (group == FSelectedGroup) {
        group->SetExpanded(!group->IsExpanded());
    } else {
        MakeGroupSelected(group);
    }
}

TVideoSource* TMainFrm::SourceOfGroup(TNavGroup* group) const {
    return group ? FEngine->FindSourceByName(group->objectName()) : nullptr;
}

void TMainFrm::PointAtActiveSourceGroup() {
    if (TVideoSource* source = SourceOfGroup(SourcesNavBar->ActiveGroup())) {
        FEngine->FCurrentSource = source;
    }
}

// A click that chooses what the video list shows also brings the list into view, whichever page
// (encoder output, log) was on top.
void TMainFrm::ShowVideoListPage() {
    MainPageControl->setCurrentWidget(VideoListTab);
}

void TMainFrm::gpVideoSourcesClick() {
    ShowVideoListPage();
    ToggleOuterGroup(gpVideoSources);
    if (gpVideoSources->IsExpanded()) {
        gpiPodVideoManagement->SetExpanded(false);
    }
    PointAtActiveSourceGroup();
    FEngine->Refresh();
}

void TMainFrm::gpiPodVideosClick() {
    ShowVideoListPage();
    ToggleOuterGroup(gpiPodVideos);
    FEngine->FCurrentSource = FEngine->FiPodVideos.get();
    FEngine->FiPodVideos->Filter.clear();
    FEngine->Refresh();
}

void TMainFrm::gpiPodVideoManagementClick() {
    ShowVideoListPage();
    ToggleOuterGroup(gpiPodVideoManagement);
    if (gpiPodVideoManagement->IsExpanded()) {
        gpVideoSources->SetExpanded(false);
    }
    FEngine->FCurrentSource = FEngine->FiPodVideos.get();
    FEngine->Refresh();
}

void TMainFrm::gpTransQueueClick() {
    ShowVideoListPage();
    ToggleOuterGroup(gpTransQueue);
    FEngine->FCurrentSource = FEngine->FQueue.get();
    FEngine->Refresh();
}

void TMainFrm::gpRecentTranscodingClick() {
    ToggleLowerGroup(gpRecentTranscoding);
}

void TMainFrm::gpVideoPreviewClick() {
    ToggleLowerGroup(gpVideoPreview);
}

// Recent activity, the failed recordings and the preview share the space below the queue: one of
// them is open at a time.
void TMainFrm::ToggleLowerGroup(TNavGroup* group) {
    group->SetExpanded(!group->IsExpanded());
    for (TNavGroup* other : {gpRecentTranscoding, gpFailed, gpVideoPreview}) {
        if (other != group && other->IsExpanded()) {
            other->SetExpanded(false);
        }
    }
}

// The failed list follows the failure record; its caption counts the recordings.
void TMainFrm::ShowFailedRecordings(const std::vector<TFailedRecordingSnapshot>& failed) {
    if (!FailedLV->ShowRecordings(failed)) {
        return;
    }
    gpFailed->SetCaption(failed.empty() ? QString("Failed recordings")
                                        : QString("Failed recordings (%1)").arg(failed.size()));
    RetryFailedBtn->setEnabled(!FailedLV->selectedItems().isEmpty());
}

// The selected recordings' failures are forgotten: they are queued again at the next scan, which
// follows at once.
void TMainFrm::RetryFailedBtnClick() {
    const QStringList paths = FailedLV->SelectedRecordings();
    if (paths.isEmpty()) {
        return;
    }
    for (const QString& path : paths) {
        FEngine->FFailedVideos->Forget(path);
    }
    FEngine->Refresh();
    ShowFailedRecordings(TakeEngineSnapshot(*FEngine).FailedRecordings);
}

// Sources -----------------------------------------------------------------------------------

void TMainFrm::RebuildSourceGroups() {
    // The rows and summaries refer to the sources about to be replaced.
    VideosLV->Clear();
    for (const auto& source : FEngine->FSources) {
        source->SummaryControl = nullptr;
    }
    SourcesNavBar->RemoveAllGroups();
    FEngine->LoadSettings();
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
    FEngine->Refresh();
}

void TMainFrm::AddSourceGroup(TVideoSource* source) {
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

void TMainFrm::SourcesNavBarGroupClick(TNavGroup* group) {
    ShowVideoListPage();
    SourcesNavBar->SetActiveGroup(group);
    if (TVideoSource* source = SourceOfGroup(group)) {
        FEngine->FCurrentSource = source;
    }
    FEngine->Refresh();
    MakeGroupSelected(gpVideoSources);
}

void TMainFrm::RemoveVideoSourceBtnClick() {
    VideoSourcesDropDownTag = 2;
    VideoSourcesDropDown->popup(
        RemoveVideoSourceBtn->mapToGlobal(QPoint(120, RemoveVideoSourceBtn->height())));
}

void TMainFrm::ModifyVideoSourceBtnClick() {
    VideoSourcesDropDownTag = 1;
    VideoSourcesDropDown->popup(
        ModifyVideoSourceBtn->mapToGlobal(QPoint(120, ModifyVideoSourceBtn->height())));
}

void TMainFrm::VideoSourcesDropDownPopup() {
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

void TMainFrm::acRemoveSourceExecute(QAction* menuItem) {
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
    FEngine->Refresh();
}

void TMainFrm::acModifySourceExecute(QAction* menuItem) {
    if (menuItem) {
        if (TVideoSource* source = FEngine->FindSourceByName(menuItem->data().toString())) {
            EditSource(source);
        }
    }
    PointAtActiveSourceGroup();
    FEngine->Refresh();
}

void TMainFrm::acAddVideoSourceExecute() {
    AddSourceForFolder(QString());
}

void TMainFrm::AddSourceForFolder(const QString& folder) {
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

bool TMainFrm::eventFilter(QObject* watched, QEvent* event) {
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

void TMainFrm::acRefreshSourcesExecute() {
    PointAtActiveSourceGroup();
    FEngine->Refresh();
}

// The library and its shows ------------------------------------------------------------------

void TMainFrm::SetOutputFolder(const QString& folder) {
    iPodVideoFolderED->setText(folder);
    ApplyOutputFolder(folder, true);
}

// Runs when editing ends (Enter, leaving the field, the browse button), never per keystroke:
// each half-typed path would otherwise become the output folder, get created and be rescanned.
void TMainFrm::iPodVideoFolderEDChange() {
    if (FApplyingFolder) {
        return;  // the question below takes the focus, which ends the editing once more
    }
    FApplyingFolder = true;
    const QString typed = iPodVideoFolderED->text().trimmed();
    if (QDir::cleanPath(typed) != QDir::cleanPath(FEngine->FiPodVideos->Path)) {
        ApplyOutputFolder(typed, false);
    }
    FApplyingFolder = false;
}

bool TMainFrm::ApplyOutputFolder(const QString& typed, bool createAgreed) {
    QString problem;
    const QString folder = CheckOutputFolder(typed, &problem);
    if (problem.isEmpty() && !QFileInfo::exists(folder)) {
        if (!createAgreed &&
            QMessageBox::question(
                this, "Clipwagon", "The folder " + folder + " does not exist.\n\nCreate it?",
                QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes) {
            iPodVideoFolderED->setText(FEngine->FiPodVideos->Path);
            return false;
        }
        if (!QDir().mkpath(folder)) {
            problem = "The folder " + folder + " could not be created.";
        }
    }
    if (!problem.isEmpty()) {
        QMessageBox::warning(this, "Clipwagon", problem);
        iPodVideoFolderED->setText(FEngine->FiPodVideos->Path);
        return false;
    }
    FEngine->SetiPodVideoPath(QDir::cleanPath(folder));
    iPodVideoFolderED->setText(FEngine->FiPodVideos->Path);
    FEngine->Refresh();
    return true;
}

// Management deletes from the disk: switched on, it first lists what it would delete and asks.
void TMainFrm::EnableVideoManCBClick() {
    const bool on = EnableVideoManCB->isChecked();
    if (on && !FEngine->FiPVManagementEnabled &&
        !ConfirmDeletions("Switch on iPod video management?", FEngine->TrimPreview())) {
        const QSignalBlocker quiet(EnableVideoManCB);
        EnableVideoManCB->setChecked(false);
        return;
    }
    FEngine->FiPVManagementEnabled = on;
    FEngine->Refresh();
}

bool TMainFrm::ConfirmDeletions(const QString& question, const std::vector<TTrimPreview>& preview) {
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

TShowToManage* TMainFrm::SelectedShow() const {
    const QList<QTreeWidgetItem*> selected = ShowListView->selectedItems();
    if (selected.isEmpty()) {
        return nullptr;
    }
    // A full rescan rebuilds the show records; a row may outlive its record for a moment.
    TShowToManage* show = TShowListView::RowShow(selected.first());
    const bool known = std::any_of(FEngine->FShows.begin(), FEngine->FShows.end(),
                                   [show](const auto& each) { return each.get() == show; });
    return known ? show : nullptr;
}

void TMainFrm::ShowListViewClick() {
    const QList<QTreeWidgetItem*> selected = ShowListView->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    ShowVideoListPage();
    MakeGroupSelected(gpiPodVideoManagement);
    FEngine->FCurrentSource = FEngine->FiPodVideos.get();
    FEngine->FiPodVideos->Filter = selected.first()->text(0);
    FEngine->FiPodVideos->FillListView();
}

// The menu acts on the show under the pointer: that row is selected first, and without a row
// under the pointer its show commands are off.
void TMainFrm::ShowListViewContextMenu(const QPoint& at) {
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

void TMainFrm::acEditShowSettingsExecute() {
    const QList<QTreeWidgetItem*> selected = ShowListView->selectedItems();
    TShowToManage* show = SelectedShow();
    if (selected.isEmpty() || !show) {
        return;
    }
    FEngine->FiPodVideos->Filter = selected.first()->text(0);
    // The dialog edits a copy: a rescan while it is open (a tick, a job that ends) replaces the
    // show records, and the settings must reach the record that is current when OK is pressed,
    // or the next save of all settings would write the old ones back.
    TShowToManage edited = *show;
    if (RunShowSettings(&edited) && ConfirmShowDeletions(*show, edited)) {
        if (TShowToManage* current = FEngine->FindShow(edited.Name)) {
            current->KeepAll = edited.KeepAll;
            current->Quota = edited.Quota;
            current->Podcasting = edited.Podcasting;
            current->AlbumArt = edited.AlbumArt;
        }
        FEngine->Refresh();
    }
}

// New settings that make management delete more of the show than the ones in force (a lower quota,
// "keep all" off) are kept only when the user agrees to the list.
bool TMainFrm::ConfirmShowDeletions(const TShowToManage& before, const TShowToManage& after) {
    if (!FEngine->FiPVManagementEnabled) {
        return true;  // nothing is deleted until management is switched on, which asks then
    }
    const auto ofShow = [&](const TShowToManage& settings) {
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

void TMainFrm::acReAddAlltoiTunesExecute() {
    ShowVideoListPage();
    MakeGroupSelected(gpiPodVideos);
    FEngine->FCurrentSource = FEngine->FiPodVideos.get();
    FEngine->Refresh();
    FEngine->ReAddToiTunes(false);
}

// Exactly the selected show's episodes: the list is switched to them, then all listed are added.
void TMainFrm::acReAddShowToiTunesExecute() {
    if (ShowListView->selectedItems().isEmpty()) {
        return;
    }
    ShowListViewClick();
    FEngine->ReAddToiTunes(false);
}

void TMainFrm::acReaddSelToiTunesExecute() {
    FEngine->ReAddToiTunes(true);
}

// The video list ---------------------------------------------------------------------------

TVideo* TMainFrm::SelectedVideo() const {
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

void TMainFrm::SearchEDChange() {
    if (TVideoSource* source = FEngine->FCurrentSource) {
        source->Filter = "*" + SearchED->text();
        source->FillListView();
    }
}

void TMainFrm::acFindVideoExecute() {
    SearchED->setFocus(Qt::ShortcutFocusReason);
    SearchED->selectAll();
}

void TMainFrm::acSearchListExecute() {
    // Emptying a box that held text runs the change handler, which lists every video again.
    SearchED->clear();
}

void TMainFrm::VideosLVDblClick() {
    if (TVideo* video = SelectedVideo()) {
        PreviewVideo(video);
    }
}

void TMainFrm::acPreviewVideoExecute() {
    if (TVideo* video = SelectedVideo()) {
        PreviewVideo(video);
    }
}

void TMainFrm::acDeleteVideoExecute() {
    if (TVideo* video = SelectedVideo()) {
        FEngine->DeleteVideo(video);
    }
}

// Transcoding ------------------------------------------------------------------------------

void TMainFrm::acEnableTranscodingExecute() {
    FEngine->FTranscodingEnabled = acEnableTranscoding->text() == EnableCaption;
    FEngine->FChanged = true;
    // Kept at once: a crash must not forget it.
    WriteBoolSetting("Options", TranscodingStateSetting, FEngine->FTranscodingEnabled);
    SyncSettings();
}

bool TMainFrm::JobRunning() const {
    return std::any_of(FEngine->FJobs.begin(), FEngine->FJobs.end(),
                       [](const auto& job) { return job->Stage() != TJobStage::Finishing; });
}

void TMainFrm::acAbortTranscodingExecute() {
    if (!JobRunning() ||
        !FHost->Confirm("Abort transcoding " + FEngine->VideoText() +
                        "?\n\nTranscoding is switched off; the video stays in the queue.")) {
        return;
    }
    FEngine->AbortJob();
    FEngine->Refresh();
}

void TMainFrm::acSetTranscodingOptionsExecute() {
    RunTranscodingOptions();
    ShowLogTab(FEngine->FLoggingEnabled);
}

// The log and the recent activity -------------------------------------------------------------

void TMainFrm::LogTabShow() {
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
void TMainFrm::FollowLog() {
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

void TMainFrm::acClearLogExecute() {
    if (!FHost->Confirm("Clear the activity log?\n\nThis empties " + FEngine->LogFileName() +
                        ".")) {
        return;
    }
    LogMemo->clear();
    FLogShownSize = 0;
    QDir().mkpath(FEngine->FDataFolder);
    QFile file(FEngine->LogFileName());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        FHost->ShowMessage("The log file " + FEngine->LogFileName() + " could not be emptied.");
    }
}

void TMainFrm::ClearRecentBtnClick() {
    FEngine->FRecentActivity.Clear();
}

// Preview and tray -------------------------------------------------------------------------

void TMainFrm::PreviewVideo(TVideo* video) {
    PreviewFile(video ? video->FileName : QString());
}

void TMainFrm::PreviewFile(const QString& fileName) {
    gpVideoPreview->SetExpanded(true);
    if (Preview->IsInstalled() && !fileName.isEmpty()) {
        Preview->PlayFile(fileName);
    }
}

void TMainFrm::StopPreview() {
    if (Preview->IsInstalled()) {
        gpVideoPreview->SetExpanded(false);
        Preview->Stop();
    }
}

// Above the tray's "Quit": show or hide the window, switch transcoding, abort.
void TMainFrm::CreateTrayMenu() {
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
    connect(menu, &QMenu::aboutToShow, this, &TMainFrm::UpdateTrayMenu);
    UpdateTrayMenu();
}

void TMainFrm::UpdateTrayMenu() {
    SetActionCaption(acShowHide,
                     isVisible() && !isMinimized() ? "&Hide Clipwagon" : "&Show Clipwagon");
}

void TMainFrm::TrayIconClick() {
    showNormal();
    raise();
    activateWindow();
}

void TMainFrm::Exit1Click() {
    close();
}

void TMainFrm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Minimised, the window lives in the tray, but only where there is a tray to come back from.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && TTrayIcon::TrayAvailable()) {
        QTimer::singleShot(0, this, &QWidget::hide);
    }
}

// Closing ends the program; with a job running, only after the user agreed to lose it.
void TMainFrm::closeEvent(QCloseEvent* event) {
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

void TMainFrm::MainTimerTimer() {
    try {
        FEngine->Tick();
        const TEngineSnapshot snapshot = TakeEngineSnapshot(*FEngine);
        UpdateStatusFile(*FEngine, snapshot);  // for `clipwagon status` in a terminal
        if (FServing) {
            FServing->Follow(snapshot);
        }
        FollowLog();
        ShowFailedRecordings(snapshot.FailedRecordings);
        if (FEngine->FChanged) {
            UpdateStatusDisplay();
            QApplication::processEvents();
        }
        // Not while the user has a dialog open: the setup wizard would open over it, and the
        // reload after the wizard frees the source or show that dialog is editing.
        if (StartupMarker == 1 && !QApplication::activeModalWidget()) {
            StartupMarker = 2;
            if (FEngine->FShowStartupWizard) {
                RunFirstRunSequence();
            }
        }
    } catch (...) {
        // A failed step is tried again next second; nothing here may end the program.
    }
}

void TMainFrm::UpdateStatusDisplay() {
    if (FStatusDrawing) {
        return;
    }
    FStatusDrawing = true;
    TiPodVideoTranscodingManager& engine = *FEngine;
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

void TMainFrm::FillRunningJobs() {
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
QString TMainFrm::TrayToolTip() const {
    const TiPodVideoTranscodingManager& engine = *FEngine;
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

void TMainFrm::RunFirstRunSequence() {
    // This sequence waits for the user (the wizard, the first hint) inside the main timer's
    // handler, and a timer does not fire again while its own handler runs. A stand-in keeps the
    // engine stepping meanwhile, so that a running transcode's output is read and the job is not
    // taken for stalled when the user comes back.
    QTimer stepper;
    stepper.setInterval(MainTimer.interval());
    connect(&stepper, &QTimer::timeout, this, &TMainFrm::MainTimerTimer);
    if (MainTimer.isActive()) {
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
    FEngine->FCurrentSource = FEngine->FiPodVideos.get();
    FEngine->Refresh();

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
