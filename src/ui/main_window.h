#pragma once
// The main window: the one place where the user sees and steers the engine. Three columns under a
// banner: the sources, the library and its shows on the left; the search strip and the pages
// (video list, encoder output, log) in the middle; the queue with its progress, the recent
// activity and the preview on the right. The runtime it shares with the headless mode drives the
// engine once a second.

#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class TEngine;
struct TEngineSnapshot;
class TRuntime;
class TElidedLabel;
class TFailedListView;
struct TFailedRecordingSnapshot;
class TEncoderOutputView;
class TMessageHint;
class TNavBar;
class TNavGroup;
class TPauseBar;
class TRecentActivityView;
class TShowInfoDlg;
class TTranscodingOptionsFrm;
class TVideoSourceFrm;
class TWizardFrm;
class TShowListView;
class TShowSettings;
struct TTrimPreview;
class TSummaryText;
class TTrayIcon;
class TVideo;
class TVideoListView;
class TVideoPreview;
class TVideoSource;
class TWindowEngineHost;

// The application-wide start-up marker: 0 while the windows are made, 1 while the first-run check
// is pending (the main timer runs it once), 2 once it has run. "Run Setup Wizard Again" sets it
// back to 1.
extern int StartupMarker;

// Hours, minutes and seconds with at least two digits each: 125 -> "00:02:05".
QString FormatHMS(int seconds);
// Lets window events run for at least the given number of seconds.
void WaitSeconds(int seconds);
// Sets an action's caption for menus and for the buttons that show it, mnemonic included
// (buttons show an action's icon text, which otherwise drops the "&").
void SetActionCaption(QAction* action, const QString& caption);

struct TMainFrmOptions {
    // The program's arguments, without the program name.
    QStringList Arguments;
    // Passed to libvlc as they are.
    QStringList VLCArguments;
};

class TMainWindow : public QMainWindow {
    Q_OBJECT
  public:
    // Builds the window and the engine, loads the settings and rescans (start-up, in order).
    explicit TMainWindow(const TMainFrmOptions& options = {}, QWidget* parent = nullptr);
    // Ends as the program's end does: FormDestroy.
    ~TMainWindow() override;

    TEngine* Engine() const { return FEngine; }
    // What the video list shows: a user source, the output library or the queue.
    TVideoSource* CurrentSource() const { return FCurrentSource; }
    // True when "/START" asked to start in the tray.
    bool StartsHidden() const { return FStartHidden; }

    // Makes the source dialog, the show dialog, the options dialog and the wizard, once, in that
    // order (start-up, right after the window); they are reused for the whole run.
    void CreateDialogs();

    // The program's end, in order: remember whether transcoding was on, stop the runtime (which
    // aborts a running transcode and saves the settings), stop the preview, save the window's
    // place. Runs once.
    void FormDestroy();

    void MakeGroupSelected(TNavGroup* group);
    void RebuildSourceGroups();
    // Shows folder in the output folder edit and takes it as the output folder, creating it when
    // it is missing (the setup wizard's finish, whose page says so).
    void SetOutputFolder(const QString& folder);
    // Takes folder as the output folder: it must be a full path; a missing folder is created
    // only when the user agrees (or agreed before). Otherwise the edit shows the folder in use
    // again. True when the folder was taken.
    bool ApplyOutputFolder(const QString& folder, bool createAgreed);
    void PreviewVideo(TVideo* video);
    // Plays a file in the preview (a file dropped on it); the group opens in any case.
    void PreviewFile(const QString& fileName);
    void StopPreview();
    bool CheckForVLCPlugin();
    static QString AppVersion();
    // Makes the window no larger than the screen it is on has room for.
    void FitOnScreen();
    // The About box's text: the version and the parts used with their licences.
    static QString AboutText();

    // The one-second step, as the runtime runs it: engine, status file, server, then ShowStep.
    void MainTimerTimer();
    // Drives the step once a second; the tests stop it and step by hand.
    QTimer& StepTimer();
    // The window's share of a shown step: status display, log page, first-run check.
    void ShowStep(const TEngineSnapshot& snapshot);
    // Writes the status controls when the engine says something changed.
    void UpdateStatusDisplay();

    // Actions.
    void acAddVideoSourceExecute();
    // The source wizard with folder filled in (a folder dropped on the sources).
    void AddSourceForFolder(const QString& folder);
    void acRemoveSourceExecute(QAction* menuItem);
    void acModifySourceExecute(QAction* menuItem);
    void acRefreshSourcesExecute();
    void acReAddAlltoiTunesExecute();
    void acReAddShowToiTunesExecute();
    void acReaddSelToiTunesExecute();
    void acEnableTranscodingExecute();
    void acAbortTranscodingExecute();
    void acSetTranscodingOptionsExecute();
    void acSearchListExecute();
    void acPreviewVideoExecute();
    void acDeleteVideoExecute();
    void acClearLogExecute();
    void acEditShowSettingsExecute();
    void acFindVideoExecute();
    void acHelpExecute();
    void acAboutExecute();

    // Handlers.
    void RemoveVideoSourceBtnClick();
    void ModifyVideoSourceBtnClick();
    void VideoSourcesDropDownPopup();
    void SourcesNavBarGroupClick(TNavGroup* group);
    void gpVideoSourcesClick();
    void gpiPodVideosClick();
    void gpiPodVideoManagementClick();
    void gpTransQueueClick();
    void gpRecentTranscodingClick();
    void gpVideoPreviewClick();
    void ToggleLowerGroup(TNavGroup* group);
    void ShowFailedRecordings(const std::vector<TFailedRecordingSnapshot>& failed);
    void RetryFailedBtnClick();
    void iPodVideoFolderEDChange();
    void EnableVideoManCBClick();
    void ShowListViewClick();
    void ShowListViewContextMenu(const QPoint& at);
    void VideosLVDblClick();
    void SearchEDChange();
    void LogTabShow();
    void FollowLog();
    void ClearRecentBtnClick();
    void TrayIconClick();
    void FillRunningJobs();
    // The pause bar's buttons, and F5: everything that waits is tried again at once.
    void TryAgainClick();
    void EditPausedSource(const QString& source);
    // The tray menu's "Show"/"Hide" follows the window.
    void UpdateTrayMenu();
    QString TrayToolTip() const;
    void Exit1Click();

    // The video of the first selected row, when the list still shows the current source's
    // videos (a rescan may have freed them since the list was filled); otherwise none.
    TVideo* SelectedVideo() const;
    TShowSettings* SelectedShow() const;
    bool IsLogTabVisible() const;
    // A transcode (or its preprocessing) is running: quitting or aborting would lose it.
    bool JobRunning() const;
    // Asks question with the list of what management would delete; true at once when the list is
    // empty, otherwise when the user agreed.
    bool ConfirmDeletions(const QString& question, const std::vector<TTrimPreview>& preview);
    bool ConfirmShowDeletions(const TShowSettings& before, const TShowSettings& after);
    TNavGroup* SelectedGroup() const { return FSelectedGroup; }

    // Components.
    QFrame* BannerPanel;
    QLabel* TitleLB;
    TNavBar* LeftNavBar;
    TNavGroup* gpVideoSources;
    TNavGroup* gpiPodVideos;
    TNavGroup* gpiPodVideoManagement;
    QToolButton* AddVideoSourceBtn;
    QToolButton* RemoveVideoSourceBtn;
    QToolButton* ModifyVideoSourceBtn;
    QToolButton* RefreshSourcesBtn;
    TNavBar* SourcesNavBar;
    QLineEdit* iPodVideoFolderED;
    TSummaryText* iPodVideoST;
    QToolButton* ReAddAllBtn;
    QCheckBox* EnableVideoManCB;
    TShowListView* ShowListView;
    TPauseBar* PauseBar;
    QLineEdit* SearchED;
    QToolButton* SearchBtn;
    QLabel* VersionLB;
    QTabWidget* MainPageControl;
    QWidget* VideoListTab;
    TVideoListView* VideosLV;
    QWidget* FFMEGTab;
    TEncoderOutputView* FFMPEGMemo;
    QWidget* LogTab;
    QPlainTextEdit* LogMemo;
    TNavBar* RightNavBar;
    TNavGroup* gpTransQueue;
    TNavGroup* gpRecentTranscoding;
    TNavGroup* gpVideoPreview;
    TNavGroup* gpFailed;
    TFailedListView* FailedLV;
    QPushButton* RetryFailedBtn;
    QWidget* TranscodingQueueControl;
    QToolButton* EnableTranscodingBtn;
    QToolButton* AbortTranscodingBtn;
    QToolButton* TranscodingOptionsBtn;
    TSummaryText* QueueST;
    QGroupBox* QueueProgressGB;
    // One row per running job; shown when more than one job may run, or jobs run on Slurm.
    QTreeWidget* RunningJobsLV;
    QLabel* TranscodingStateLB;
    TElidedLabel* TranscodingVideoLB;
    QLabel* VideoTimeRemainLB;
    QProgressBar* CurrentVideoProgress;
    QLabel* QueueTimeRemainLB;
    QProgressBar* QueueProgress;
    TRecentActivityView* RecentActivityListBox;
    QPushButton* ClearRecentBtn;
    TVideoPreview* Preview;
    QMenu* VideoSourcesDropDown;
    int VideoSourcesDropDownTag = 0;
    QMenu* ShowListPopup;
    QMenu* VideoListPopup;
    TTrayIcon* TrayIcon;
    TMessageHint* MessageHint;
    // The dialogs, once CreateDialogs has run.
    TVideoSourceFrm* VideoSourceFrm = nullptr;
    TShowInfoDlg* ShowInfoDlg = nullptr;
    TTranscodingOptionsFrm* TranscodingOptionsFrm = nullptr;
    TWizardFrm* WizardFrm = nullptr;

    QAction* acAddVideoSource;
    QAction* acRemoveSource;
    QAction* acModifySource;
    QAction* acRefreshSources;
    QAction* acReAddAlltoiTunes;
    QAction* acReAddShowToiTunes;
    QAction* acReaddSelToiTunes;
    QAction* acEnableTranscoding;
    QAction* acAbortTranscoding;
    QAction* acSetTranscodingOptions;
    QAction* acSearchList;
    QAction* acPreviewVideo;
    QAction* acDeleteVideo;
    QAction* acClearLog;
    QAction* acEditShowSettings;
    QAction* acFindVideo;
    QAction* acQuit;
    QAction* acHelp;
    QAction* acAbout;
    QAction* acShowHide;

  signals:
    // The user closed the window: the program ends.
    void Closed();

  protected:
    // Drops: a folder on the sources, a video file on the preview.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    // Building the window (main_window_layout.cpp).
    void CreateActions();
    void CreateMenuBar();
    void CreateTrayMenu();
    QWidget* CreateBanner();
    QWidget* CreateLeftNavBar();
    QWidget* CreateCentre();
    QWidget* CreateRightNavBar();
    QWidget* CreateQueuePanel();
    void ConnectHandlers();

    // Start-up, in order (main_window.cpp), and the source groups (main_window_sources.cpp).
    void FormCreate(const TMainFrmOptions& options);
    // A group for each loaded source, then a rescan.
    void ShowSourceGroups();
    // What the window shows of the engine's lists: every list after the engine rebuilt them
    // (main_window_sources.cpp), or the video list of the current source (main_window_videos.cpp).
    void ShowLists();
    void ShowCurrentSource();
    void ReAddToMediaLibrary(bool selectedOnly);
    void AddSourceGroup(TVideoSource* source);
    void ShowLogTab(bool visible);
    void ShowVideoListPage();
    void ToggleOuterGroup(TNavGroup* group);
    TVideoSource* SourceOfGroup(TNavGroup* group) const;
    void PointAtActiveSourceGroup();
    void RunFirstRunSequence();
  public:
    // The first run's last balloon, pointing at "Enable transcoding" while transcoding is off.
    void ShowStartTranscodingHint();

  private:

    // Transcoding on at start-up as asked or remembered, and remembering it
    // (main_window_transcoding.cpp).
    void StartTranscodingAsAsked(const TMainFrmOptions& options);
    void RememberTranscodingState();

    // The dialogs and wizards (main_window_dialogs.cpp).
    int RunSourceWizard(const QString& folder = QString());
    void EditSource(TVideoSource* source);
    void RunTranscodingOptions();
    bool RunShowSettings(TShowSettings* show);
    int RunStartupWizard();

    std::unique_ptr<TWindowEngineHost> FHost;
    // The engine, the server, the status file and the step, as the headless mode runs them.
    std::unique_ptr<TRuntime> FRuntime;
    TEngine* FEngine = nullptr;  // the runtime's
    TVideoSource* FCurrentSource = nullptr;  // one of the engine's; none while they are rebuilt
    TNavGroup* FSelectedGroup = nullptr;
    bool FStartHidden = false;
    bool FDestroyed = false;
    bool FStatusDrawing = false;
    bool FApplyingFolder = false;
    QDialog* FHelpWindow = nullptr;
    qint64 FLogShownSize = 0;  // how much of the log file the log page shows
};
