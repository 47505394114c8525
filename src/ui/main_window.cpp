// The main window's start-up and end, the once-a-second step, the first-run sequence, the tray
// and closing. The topics have files of their own: main_window_layout.cpp (building the window),
// main_window_sources.cpp (the sources and the groups that choose what the list shows),
// main_window_shows.cpp (the output folder and its shows), main_window_videos.cpp (the video list
// and the preview), main_window_transcoding.cpp (switching transcoding, the status, the failed
// recordings, the log), main_window_dialogs.cpp and main_window_help.cpp.

#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/runtime.h"
#include "app/version.h"
#include "engine/engine.h"
#include "engine/engine_snapshot.h"
#include "settings/settings_store.h"
#include "ui/form_state.h"
#include "ui/message_hint.h"
#include "ui/nav_bar.h"
#include "ui/pause_bar.h"
#include "ui/preview.h"
#include "ui/tray_icon.h"
#include "ui/window_host.h"
#include "ui/window_views.h"

int StartupMarker = 0;

namespace {

const QString FormSection = QStringLiteral("MainFrm");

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
    FRuntime = std::make_unique<TRuntime>(FHost.get());
    FEngine = &FRuntime->Engine();
    FEngine->Events().OnListsChanged = [this] { ShowLists(); };
    FEngine->Events().OnEncoderOutput = [this](const QString& text) { FFMPEGMemo->Append(text); };
    FEngine->Events().OnEncoderOutputCleared = [this] { FFMPEGMemo->Clear(); };
    FEngine->Events().OnPublished = [this](const QString& name) {
        TrayIcon->ShowBalloon("Clipwagon update", name + " transcoded", 10);
    };
    FRuntime->OnStepShown = [this](const TEngineSnapshot& snapshot) { ShowStep(snapshot); };

    CheckForVLCPlugin();

    FRuntime->Open();
    ShowSourceGroups();
    // On a machine where Clipwagon never ran there is no settings file at all: lead the user
    // through the setup wizard at the first tick, as an installer that switched it on would.
    if (!SettingsFileExisted()) {
        FEngine->EditOptions().ShowStartupWizard = true;
    }

    iPodVideoFolderED->setText(FEngine->OutputLibrary()->Path);
    EnableVideoManCB->setChecked(FEngine->Options().ManageEpisodes);

    FEngine->RecentActivity().Clear();
    FEngine->RecentActivity().OnChange = [this]() {
        RecentActivityListBox->ShowItems(FEngine->RecentActivity().Items(),
                                         FEngine->RecentActivity().Details());
    };
    RecentActivityListBox->ShowItems({});

    ShowLogTab(FEngine->Options().Logging);

    // The number alone fits the narrowest window; the commit is in the tooltip and the About box.
    VersionLB->setText(QStringLiteral(CLIPWAGON_VERSION));
    VersionLB->setToolTip(AppVersion());

    gpVideoSources->SetExpanded(true);
    gpiPodVideos->SetExpanded(true);
    gpiPodVideoManagement->SetExpanded(false);
    FSelectedGroup = gpVideoSources;

    MakeGroupSelected(gpTransQueue);
    FCurrentSource = FEngine->Queue();
    ShowLists();

    acAbortTranscoding->setEnabled(false);
    StartTranscodingAsAsked(options);
    FRuntime->Start();
    // The folders are read on a worker: with 100,000 recordings the first reading takes seconds,
    // and the window answers meanwhile. The lists fill when it is taken in.
    FEngine->StartRescan();
}

void TMainWindow::FormDestroy() {
    if (FDestroyed || !FRuntime) {
        return;
    }
    FDestroyed = true;
    // Before the stop, whose abort switches transcoding off.
    RememberTranscodingState();
    FEngine->RecentActivity().OnChange = nullptr;
    FRuntime->Stop();
    StopPreview();
    SaveFormState(this, FormSection);
    // The engine's host and the window's hooks die with the window, and the list's videos with
    // the engine, before the window's last layout.
    VideosLV->Clear();
    FEngine->SetHost(nullptr);
    TEngineEvents& events = FEngine->Events();
    events.OnListsChanged = nullptr;
    events.OnEncoderOutput = nullptr;
    events.OnEncoderOutputCleared = nullptr;
    events.OnPublished = nullptr;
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
    return VersionText();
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

// Tray and closing ------------------------------------------------------------------------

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
    // The tray icon turns while a job works.
    const bool working = FEngine->State() != esIdle;
    if (working != TrayIcon->IsCycling()) {
        TrayIcon->SetCycling(working);
        if (!working) {
            TrayIcon->ShowIcon(0);
        }
    }
    if (FEngine->Changed()) {
        UpdateStatusDisplay();
    }
    PauseBar->ShowPause(FEngine->Pause());
    // Not while the user has a dialog open: the setup wizard would open over it, and the reload
    // after the wizard frees the source or show that dialog is editing.
    if (StartupMarker == 1 && !QApplication::activeModalWidget()) {
        StartupMarker = 2;
        if (FEngine->Options().ShowStartupWizard) {
            RunFirstRunSequence();
        }
    }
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
    ShowLogTab(FEngine->Options().Logging);
    FEngine->SaveSettings();
    RebuildSourceGroups();
    MakeGroupSelected(gpiPodVideoManagement);
    if (gpiPodVideoManagement->IsExpanded()) {
        gpVideoSources->SetExpanded(false);
    }
    FCurrentSource = FEngine->OutputLibrary();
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
    ShowStartTranscodingHint();
}

// Only while transcoding is off: switched on meanwhile, the hint would point at nothing to do.
void TMainWindow::ShowStartTranscodingHint() {
    if (FEngine->TranscodingEnabled()) {
        return;
    }
    MessageHint->ShowHint(
        "   Once everything is set up, click here   \r"
        "   to start transcoding videos   ",
        EnableTranscodingBtn, TMessageHint::BelowLeft);
}
