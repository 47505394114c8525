// Building the main window's controls, actions and menus, and wiring them to the handlers.

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/dialog_controls.h"
#include "ui/dropdown_button.h"
#include "ui/main_window.h"
#include "ui/nav_bar.h"
#include "ui/pause_bar.h"
#include "ui/preview.h"
#include "ui/tray_icon.h"
#include "ui/window_views.h"

namespace {

// The side bars are 284 pixels wide, or wider where a larger font needs it for their widest
// caption.
int NavBarWidth(const QWidget* window) {
    // The width is the larger of 284 and the measured caption plus 96 pixels: a caption measuring
    // 220 pixels gives 316, while one measuring 150 gives 246, so the bar stays at 284.
    return std::max(284, window->fontMetrics().horizontalAdvance(
                             QStringLiteral("Re-add all to the media library")) +
                             96);
}

// The action is a child of owner and is deleted with it. The category is kept as the dynamic
// property "category" and is an empty string when none is given.
QAction* MakeAction(QObject* owner, const QString& name, const QString& caption,
                    const QString& category = QString()) {
    auto* action = new QAction(owner);
    SetActionCaption(action, caption);
    action->setObjectName(name);
    action->setProperty("category", category);
    return action;
}

// The flat buttons of the navigation panels: icon and caption, left-aligned, full width.
template <typename Button = QToolButton>
Button* PanelButton(QWidget* parent, const QString& name, QStyle::StandardPixmap icon,
                    QAction* action = nullptr) {
    // Button must offer the QToolButton calls used here; the drop-down buttons pass
    // TDropDownButton. Without an action the button has no caption, and the caller sets its text.
    // The icon is set after the default action, so the given standard pixmap replaces whatever
    // icon the action carried at that moment.
    auto* button = new Button(parent);
    button->setObjectName(name);
    if (action) {
        button->setDefaultAction(action);
    }
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setIconSize(QSize(16, 16));
    return button;
}

QVBoxLayout* PanelLayout(QWidget* panel) {
    // Constructing the layout on the panel installs it as the panel's layout, so the panel must
    // not have one already.
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->setSpacing(2);
    return layout;
}

QLabel* CentredLabel(const QString& text, const QString& name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The range is fixed at 0 to 100, so whoever updates these bars passes percentages.
QProgressBar* SmoothBar(const QString& name, QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(name);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(true);
    return bar;
}

}  // namespace

// Every caption carries a mnemonic, each letter used once in the window (the menu bar's "File"
// and "Help" take F and H).
void TMainWindow::CreateActions() {
    // Every action is a child of the window. This must run before CreateMenuBar, CreateCentre and
    // CreateQueuePanel, which place these actions, copy acClearLog's caption and give the list its
    // keys.
    acAddVideoSource = MakeAction(this, "acAddVideoSource", "Video source &wizard", "VideoSource");
    acRemoveSource = MakeAction(this, "acRemoveSource", "&Remove video source", "VideoSource");
    acModifySource = MakeAction(this, "acModifySource", "&Modify source settings", "VideoSource");
    acRefreshSources =
        MakeAction(this, "acRefreshSources", "R&efresh all video sources", "VideoSource");
    acReAddAlltoiTunes =
        MakeAction(this, "acReAddAlltoiTunes", "Re-add &all to the media library", "iPodVideo");
    acReAddShowToiTunes =
        MakeAction(this, "acReAddShowToiTunes", "Re-add show to the media library", "iPodVideo");
    acReaddSelToiTunes =
        MakeAction(this, "acReaddSelToiTunes", "Re-add to the media library", "iPodVideo");
    acEnableTranscoding =
        MakeAction(this, "acEnableTranscoding", "Enable &transcoding", "Transcoding");
    acAbortTranscoding =
        MakeAction(this, "acAbortTranscoding", "A&bort transcoding", "Transcoding");
    acSetTranscodingOptions =
        MakeAction(this, "acSetTranscodingOptions", "Transcoding o&ptions", "Transcoding");
    // It has no caption and appears in no menu. Only the clear button beside the search box and
    // Escape in that box trigger it (see ConnectHandlers).
    acSearchList = MakeAction(this, "acSearchList", QString());
    acPreviewVideo = MakeAction(this, "acPreviewVideo", "&Preview video");
    acDeleteVideo = MakeAction(this, "acDeleteVideo", "&Delete video");
    acClearLog = MakeAction(this, "acClearLog", "&Clear log");
    acEditShowSettings = MakeAction(this, "acEditShowSettings", "&Edit show settings");
    acFindVideo = MakeAction(this, "acFindVideo", "&Find");
    acQuit = MakeAction(this, "acQuit", "&Quit");
    acHelp = MakeAction(this, "acHelp", "Clipwagon &help");
    acAbout = MakeAction(this, "acAbout", "&About Clipwagon");

    // Keys: F5 rescans, Ctrl+F goes to the search box, Ctrl+Q quits, F1 helps; in the video list
    // Enter previews and Delete deletes (only there, so that the keys keep their meaning in the
    // edits).
    acRefreshSources->setShortcut(QKeySequence::Refresh);
    acFindVideo->setShortcut(QKeySequence::Find);
    // Written out: not every desktop's key scheme has a standard key for quitting.
    acQuit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    acHelp->setShortcut(QKeySequence::HelpContents);
    acPreviewVideo->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    acDeleteVideo->setShortcut(QKeySequence::Delete);
    // A window-wide shortcut fires only for an action added to a shown widget, so these four are
    // added to the window itself. They then work whichever control has focus.
    for (QAction* action : {acRefreshSources, acFindVideo, acQuit, acHelp}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
    // With WidgetShortcut these fire only while a widget that holds the action has focus.
    // CreateCentre adds them to VideosLV, which is what keeps Enter and Delete working as normal
    // in the edits.
    for (QAction* action : {acPreviewVideo, acDeleteVideo}) {
        action->setShortcutContext(Qt::WidgetShortcut);
    }

    // These icons show in the File menu and the pop-up menus. The side-bar buttons built from the
    // same actions set their own standard pixmap anyway.
    acAddVideoSource->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    acRefreshSources->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    acEnableTranscoding->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    acAbortTranscoding->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));
    acSetTranscodingOptions->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    acPreviewVideo->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    acDeleteVideo->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    acReAddAlltoiTunes->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));

    connect(acAddVideoSource, &QAction::triggered, this, &TMainWindow::acAddVideoSourceExecute);
    connect(acRefreshSources, &QAction::triggered, this, &TMainWindow::acRefreshSourcesExecute);
    connect(acReAddAlltoiTunes, &QAction::triggered, this, &TMainWindow::acReAddAlltoiTunesExecute);
    connect(acReAddShowToiTunes, &QAction::triggered, this,
            &TMainWindow::acReAddShowToiTunesExecute);
    connect(acReaddSelToiTunes, &QAction::triggered, this, &TMainWindow::acReaddSelToiTunesExecute);
    connect(acEnableTranscoding, &QAction::triggered, this,
            &TMainWindow::acEnableTranscodingExecute);
    connect(acAbortTranscoding, &QAction::triggered, this, &TMainWindow::acAbortTranscodingExecute);
    connect(acSetTranscodingOptions, &QAction::triggered, this,
            &TMainWindow::acSetTranscodingOptionsExecute);
    connect(acSearchList, &QAction::triggered, this, &TMainWindow::acSearchListExecute);
    connect(acPreviewVideo, &QAction::triggered, this, &TMainWindow::acPreviewVideoExecute);
    connect(acDeleteVideo, &QAction::triggered, this, &TMainWindow::acDeleteVideoExecute);
    connect(acClearLog, &QAction::triggered, this, &TMainWindow::acClearLogExecute);
    connect(acEditShowSettings, &QAction::triggered, this, &TMainWindow::acEditShowSettingsExecute);
    connect(acFindVideo, &QAction::triggered, this, &TMainWindow::acFindVideoExecute);
    // Quitting goes through the window's ordinary close, the same path as closing it from its
    // title bar.
    connect(acQuit, &QAction::triggered, this, &TMainWindow::close);
    connect(acHelp, &QAction::triggered, this, &TMainWindow::acHelpExecute);
    connect(acAbout, &QAction::triggered, this, &TMainWindow::acAboutExecute);

    // This menu starts empty. ConnectHandlers hooks aboutToShow to VideoSourcesDropDownPopup, so
    // that handler runs every time just before the menu opens.
    VideoSourcesDropDown = new QMenu(this);
    VideoSourcesDropDown->setObjectName("VideoSourcesDropDown");
    ShowListPopup = new QMenu(this);
    ShowListPopup->setObjectName("ShowListPopup");
    ShowListPopup->addAction(acEditShowSettings);
    ShowListPopup->addAction(acReAddShowToiTunes);
    // VideosLV's context-menu request opens this menu at the pointer (see ConnectHandlers).
    // Preview and Delete keep their list-only keys here too.
    VideoListPopup = new QMenu(this);
    VideoListPopup->setObjectName("VideoListPopup");
    VideoListPopup->addAction(acReaddSelToiTunes);
    VideoListPopup->addAction(acPreviewVideo);
    VideoListPopup->addAction(acDeleteVideo);
}

// This uses the actions, so it needs CreateActions to have run first. The F and H of the two menu
// titles are the letters the captions leave free.
void TMainWindow::CreateMenuBar() {
    QMenu* file = menuBar()->addMenu("&File");
    file->setObjectName("FileMenu");
    file->addAction(acAddVideoSource);
    file->addAction(acRefreshSources);
    file->addSeparator();
    file->addAction(acEnableTranscoding);
    file->addAction(acAbortTranscoding);
    file->addAction(acSetTranscodingOptions);
    file->addSeparator();
    file->addAction(acQuit);
    QMenu* help = menuBar()->addMenu("&Help");
    help->setObjectName("HelpMenu");
    help->addAction(acHelp);
    help->addAction(acAbout);
}

QWidget* TMainWindow::CreateBanner() {
    // A banner of our own, drawn in the palette's selection colours so it suits any theme.
    BannerPanel = new QFrame(this);
    BannerPanel->setObjectName("BannerPanel");
    // The fixed height keeps the banner the same size however the window is resized.
    BannerPanel->setFixedHeight(97);
    // Auto-filling with the Highlight role paints the whole frame in the theme's selection colour.
    // HighlightedText keeps the labels readable against it.
    BannerPanel->setAutoFillBackground(true);
    BannerPanel->setBackgroundRole(QPalette::Highlight);
    BannerPanel->setForegroundRole(QPalette::HighlightedText);

    auto* logo = new QLabel(BannerPanel);
    logo->setPixmap(ApplicationIcon().pixmap(64, 64));
    TitleLB = new QLabel("Clipwagon", BannerPanel);
    TitleLB->setObjectName("TitleLB");
    QFont titleFont = TitleLB->font();
    // The title is 2.2 times the label's default size, so a 10-point font becomes 22 points.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 2.2);
    titleFont.setBold(true);
    TitleLB->setFont(titleFont);
    TitleLB->setForegroundRole(QPalette::HighlightedText);
    // The effect is created as a child of the label, and setGraphicsEffect then takes it over. The
    // shadow is black at an alpha of 110 of 255.
    auto* shadow = new QGraphicsDropShadowEffect(TitleLB);
    shadow->setBlurRadius(6);
    shadow->setOffset(1, 2);
    shadow->setColor(QColor(0, 0, 0, 110));
    TitleLB->setGraphicsEffect(shadow);
    auto* tagline =
        new QLabel("New recordings, ready for your iPod, without lifting a finger.", BannerPanel);
    tagline->setObjectName("WebBrowser");
    tagline->setForegroundRole(QPalette::HighlightedText);

    // The equal stretches above and below centre the title and tagline vertically in the banner.
    // The stretch of 1 given to this column in addLayout lets the text take all the width the logo
    // leaves.
    auto* words = new QVBoxLayout();
    words->setSpacing(0);
    words->addStretch(1);
    words->addWidget(TitleLB);
    words->addWidget(tagline);
    words->addStretch(1);
    auto* layout = new QHBoxLayout(BannerPanel);
    layout->setContentsMargins(18, 8, 18, 8);
    layout->setSpacing(14);
    layout->addWidget(logo);
    layout->addLayout(words, 1);
    return BannerPanel;
}

QWidget* TMainWindow::CreateLeftNavBar() {
    // Scrolling, so that a short screen shows what fits and the rest below it.
    LeftNavBar = new TNavBar(true, this);
    LeftNavBar->setObjectName("LeftNavBar");
    // The width is fixed when the bar is built. A font change afterwards does not widen it.
    LeftNavBar->setFixedWidth(NavBarWidth(this));

    gpVideoSources = new TNavGroup("Video sources", LeftNavBar);
    gpVideoSources->setObjectName("gpVideoSources");
    auto* sourcesPanel = new QWidget(gpVideoSources);
    auto* sourcesLayout = PanelLayout(sourcesPanel);
    AddVideoSourceBtn = PanelButton(sourcesPanel, "AddVideoSourceBtn",
                                    QStyle::SP_FileDialogNewFolder, acAddVideoSource);
    // The two drop-down buttons carry no action. Their clicks go to RemoveVideoSourceBtnClick and
    // ModifyVideoSourceBtnClick in ConnectHandlers, and their captions are written here to match
    // those of acRemoveSource and acModifySource.
    RemoveVideoSourceBtn =
        PanelButton<TDropDownButton>(sourcesPanel, "RemoveVideoSourceBtn", QStyle::SP_TrashIcon);
    RemoveVideoSourceBtn->setText("&Remove video source");
    ModifyVideoSourceBtn = PanelButton<TDropDownButton>(sourcesPanel, "ModifyVideoSourceBtn",
                                                        QStyle::SP_FileDialogContentsView);
    ModifyVideoSourceBtn->setText("&Modify source settings");
    RefreshSourcesBtn =
        PanelButton(sourcesPanel, "RefreshSourcesBtn", QStyle::SP_BrowserReload, acRefreshSources);
    // The nested bar gets the layout's stretch of 1 below the four buttons, so it takes whatever
    // height the panel has left.
    SourcesNavBar = new TNavBar(true, sourcesPanel);
    SourcesNavBar->setObjectName("SourcesNavBar");
    // The list is of QToolButton pointers, which compiles only because the drop-down button type
    // converts to one.
    for (QToolButton* button :
         {AddVideoSourceBtn, RemoveVideoSourceBtn, ModifyVideoSourceBtn, RefreshSourcesBtn}) {
        sourcesLayout->addWidget(button);
    }
    sourcesLayout->addSpacing(4);
    sourcesLayout->addWidget(SourcesNavBar, 1);
    gpVideoSources->SetPanel(sourcesPanel);
    gpVideoSources->SetFillsRest(true);

    gpiPodVideos = new TNavGroup("iPod videos", LeftNavBar);
    gpiPodVideos->setObjectName("gpiPodVideos");
    auto* libraryPanel = new QWidget(gpiPodVideos);
    auto* libraryLayout = PanelLayout(libraryPanel);
    auto* folderLabel = new QLabel("iPod video fol&der", libraryPanel);
    iPodVideoFolderED = new QLineEdit(libraryPanel);
    iPodVideoFolderED->setObjectName("iPodVideoFolderED");
    // The buddy makes the label's Alt+D move focus into the folder edit.
    folderLabel->setBuddy(iPodVideoFolderED);
    QAction* browse = iPodVideoFolderED->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon),
                                                   QLineEdit::TrailingPosition);
    browse->setToolTip("Choose the folder");
    // A cancelled folder dialog returns an empty string, and then nothing changes. setText does
    // not emit editingFinished, so the change handler is called here directly.
    connect(browse, &QAction::triggered, this, [this]() {
        const QString folder = QFileDialog::getExistingDirectory(
            this, "iPod video folder", BrowseStartFolder(iPodVideoFolderED->text()));
        if (!folder.isEmpty()) {
            iPodVideoFolderED->setText(folder);
            iPodVideoFolderEDChange();
        }
    });
    iPodVideoST = new TSummaryText(libraryPanel);
    iPodVideoST->setObjectName("iPodVideoST");
    ReAddAllBtn = PanelButton(libraryPanel, "ReAddAllBtn", QStyle::SP_ArrowUp, acReAddAlltoiTunes);
    libraryLayout->addWidget(folderLabel);
    libraryLayout->addWidget(iPodVideoFolderED);
    libraryLayout->addWidget(iPodVideoST);
    libraryLayout->addWidget(ReAddAllBtn);
    gpiPodVideos->SetPanel(libraryPanel);

    gpiPodVideoManagement = new TNavGroup("iPod video management", LeftNavBar);
    gpiPodVideoManagement->setObjectName("gpiPodVideoManagement");
    auto* managementPanel = new QWidget(gpiPodVideoManagement);
    auto* managementLayout = PanelLayout(managementPanel);
    EnableVideoManCB = new QCheckBox("Enable iPod video mana&gement", managementPanel);
    EnableVideoManCB->setObjectName("EnableVideoManCB");
    ShowListView = new TShowListView(managementPanel);
    ShowListView->setObjectName("ShowListView");
    // With a custom policy the view emits customContextMenuRequested instead of showing a menu of
    // its own. ConnectHandlers routes that to ShowListViewContextMenu.
    ShowListView->setContextMenuPolicy(Qt::CustomContextMenu);
    managementLayout->addWidget(EnableVideoManCB);
    managementLayout->addWidget(ShowListView, 1);
    gpiPodVideoManagement->SetPanel(managementPanel);
    gpiPodVideoManagement->SetFillsRest(true);

    LeftNavBar->AddGroup(gpVideoSources);
    LeftNavBar->AddGroup(gpiPodVideos);
    LeftNavBar->AddGroup(gpiPodVideoManagement);
    return LeftNavBar;
}

// This needs CreateActions first: it adds acPreviewVideo and acDeleteVideo to the list and copies
// acClearLog's caption.
QWidget* TMainWindow::CreateCentre() {
    auto* centre = new QWidget(this);

    auto* strip = new QWidget(centre);
    // The strip has a fixed height, so the tab pages get all the height that changes with the
    // window.
    strip->setFixedHeight(49);
    auto* searchLabel = new QLabel("&Search", strip);
    SearchED = new QLineEdit(strip);
    SearchED->setObjectName("SearchED");
    SearchED->setPlaceholderText("Name, show or episode");
    SearchED->setMinimumWidth(120);
    // Wide enough for long names, yet not a bar across a maximised window.
    SearchED->setMaximumWidth(600);
    // The buddy gives the search box the label's Alt+S.
    searchLabel->setBuddy(SearchED);
    SearchBtn = new QToolButton(strip);
    SearchBtn->setObjectName("SearchBtn");
    SearchBtn->setIcon(style()->standardIcon(QStyle::SP_LineEditClearButton));
    SearchBtn->setToolTip("Clear the search and list every video");
    SearchBtn->setAutoRaise(true);
    // The version label starts empty here and is filled in elsewhere.
    VersionLB = new QLabel(strip);
    VersionLB->setObjectName("VersionLB");
    VersionLB->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    VersionLB->setForegroundRole(QPalette::PlaceholderText);
    QFont small = VersionLB->font();
    // The version text is drawn at 0.85 times the default size, so 10 points becomes 8.5.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    VersionLB->setFont(small);
    auto* searchColumn = new QVBoxLayout();
    searchColumn->setSpacing(1);
    searchColumn->addWidget(searchLabel);
    auto* searchRow = new QHBoxLayout();
    searchRow->setSpacing(2);
    searchRow->addWidget(SearchED);
    searchRow->addWidget(SearchBtn);
    searchColumn->addLayout(searchRow);
    // The search box takes the room the window has, leaving the version its own.
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(2, 2, 2, 4);
    // Stretch 1 against the label's 0 gives the search column all spare width, up to the box's
    // 600-pixel cap. The version stays pinned to the bottom right.
    stripLayout->addLayout(searchColumn, 1);
    stripLayout->addWidget(VersionLB, 0, Qt::AlignBottom);

    MainPageControl = new QTabWidget(centre);
    MainPageControl->setObjectName("MainPageControl");
    MainPageControl->setDocumentMode(false);

    VideoListTab = new QWidget(MainPageControl);
    VideoListTab->setObjectName("VideoListTab");
    VideosLV = new TVideoListView(VideoListTab);
    VideosLV->setObjectName("VideosLV");
    VideosLV->setContextMenuPolicy(Qt::CustomContextMenu);
    VideosLV->setFrameShape(QFrame::NoFrame);
    // Adding the two actions here is what lets their WidgetShortcut keys fire, and only while the
    // list has focus.
    VideosLV->addAction(acPreviewVideo);
    VideosLV->addAction(acDeleteVideo);
    auto* listLayout = new QVBoxLayout(VideoListTab);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(VideosLV);
    MainPageControl->addTab(VideoListTab, "Video l&ist");

    FFMEGTab = new QWidget(MainPageControl);
    FFMEGTab->setObjectName("FFMEGTab");
    FFMPEGMemo = new TEncoderOutputView(FFMEGTab);
    FFMPEGMemo->setObjectName("FFMPEGMemo");
    auto* outputLayout = new QVBoxLayout(FFMEGTab);
    outputLayout->setContentsMargins(0, 0, 0, 0);
    outputLayout->addWidget(FFMPEGMemo);
    MainPageControl->addTab(FFMEGTab, "Encoder O&utput");

    LogTab = new QWidget(MainPageControl);
    LogTab->setObjectName("LogTab");
    auto* clearLogBtn = new QPushButton(LogTab);
    clearLogBtn->setObjectName("ClearLogBtn");
    // The button copies the caption once, mnemonic included. A later change to the action's text
    // does not reach it.
    clearLogBtn->setText(acClearLog->text());
    // Clicking triggers the action rather than calling a handler, so the button and the action
    // always run the same code.
    connect(clearLogBtn, &QPushButton::clicked, acClearLog, &QAction::trigger);
    LogMemo = new QPlainTextEdit(LogTab);
    LogMemo->setObjectName("LogMemo");
    LogMemo->setReadOnly(true);
    LogMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    LogMemo->setFrameShape(QFrame::NoFrame);
    auto* logLayout = new QVBoxLayout(LogTab);
    logLayout->setContentsMargins(0, 0, 0, 0);
    logLayout->setSpacing(0);
    logLayout->addWidget(clearLogBtn);
    logLayout->addWidget(LogMemo, 1);
    // Choosing this tab runs LogTabShow, through the currentChanged connection in ConnectHandlers.
    MainPageControl->addTab(LogTab, "&Log");

    PauseBar = new TPauseBar(centre);

    // From top to bottom: the pause bar, the search strip, then the tabs. The tabs take all the
    // remaining height through their stretch of 1.
    auto* layout = new QVBoxLayout(centre);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PauseBar);
    layout->addWidget(strip);
    layout->addWidget(MainPageControl, 1);
    return centre;
}

// CreateRightNavBar calls this to build the panel of its first group, and the window keeps
// pointers to all these controls.
QWidget* TMainWindow::CreateQueuePanel() {
    TranscodingQueueControl = new QWidget(this);
    TranscodingQueueControl->setObjectName("TranscodingQueueControl");
    auto* layout = PanelLayout(TranscodingQueueControl);
    EnableTranscodingBtn = PanelButton(TranscodingQueueControl, "EnableTranscodingBtn",
                                       QStyle::SP_MediaPlay, acEnableTranscoding);
    AbortTranscodingBtn = PanelButton(TranscodingQueueControl, "AbortTranscodingBtn",
                                      QStyle::SP_BrowserStop, acAbortTranscoding);
    TranscodingOptionsBtn = PanelButton(TranscodingQueueControl, "TranscodingOptionsBtn",
                                        QStyle::SP_FileDialogDetailedView, acSetTranscodingOptions);
    QueueST = new TSummaryText(TranscodingQueueControl);
    QueueST->setObjectName("QueueST");

    QueueProgressGB = new QGroupBox(" Queue Progress ", TranscodingQueueControl);
    QueueProgressGB->setObjectName("QueueProgressGB");
    TranscodingStateLB = CentredLabel("Idle", "TranscodingStateLB", QueueProgressGB);
    QFont bold = TranscodingStateLB->font();
    bold.setBold(true);
    TranscodingStateLB->setFont(bold);
    TranscodingVideoLB = new TElidedLabel(QueueProgressGB);
    TranscodingVideoLB->setObjectName("TranscodingVideoLB");
    TranscodingVideoLB->setAlignment(Qt::AlignCenter);
    // Both time labels start at 00:00 and the bars at 0, which is what shows before any job runs.
    VideoTimeRemainLB = new QLabel("00:00", QueueProgressGB);
    VideoTimeRemainLB->setObjectName("VideoTimeRemainLB");
    VideoTimeRemainLB->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    CurrentVideoProgress = SmoothBar("CurrentVideoProgress", QueueProgressGB);
    QueueTimeRemainLB = new QLabel("00:00", QueueProgressGB);
    QueueTimeRemainLB->setObjectName("QueueTimeRemainLB");
    QueueTimeRemainLB->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QueueProgress = SmoothBar("QueueProgress", QueueProgressGB);
    auto* grid = new QGridLayout(QueueProgressGB);
    grid->setVerticalSpacing(3);
    // The grid has two columns. The state, the video name and both bars span them, while each
    // caption sits at the left of its row with its time at the right: rows 2 and 4 hold captions
    // and times, rows 3 and 5 the bars.
    grid->addWidget(TranscodingStateLB, 0, 0, 1, 2);
    grid->addWidget(TranscodingVideoLB, 1, 0, 1, 2);
    grid->addWidget(new QLabel("Current video:", QueueProgressGB), 2, 0);
    grid->addWidget(VideoTimeRemainLB, 2, 1);
    grid->addWidget(CurrentVideoProgress, 3, 0, 1, 2);
    grid->addWidget(new QLabel("Queue:", QueueProgressGB), 4, 0);
    grid->addWidget(QueueTimeRemainLB, 4, 1);
    grid->addWidget(QueueProgress, 5, 0, 1, 2);
    // The jobs list starts hidden. A hidden widget takes no room in the grid, so row 6 adds no
    // height until the list is shown, and then at most 110 pixels.
    RunningJobsLV = new QTreeWidget(QueueProgressGB);
    RunningJobsLV->setObjectName("RunningJobsLV");
    RunningJobsLV->setHeaderLabels({"Video", "Stage", "Progress", "Time left", "Node"});
    RunningJobsLV->setRootIsDecorated(false);
    RunningJobsLV->setSelectionMode(QAbstractItemView::NoSelection);
    RunningJobsLV->setMaximumHeight(110);
    RunningJobsLV->hide();
    grid->addWidget(RunningJobsLV, 6, 0, 1, 2);

    layout->addWidget(EnableTranscodingBtn);
    layout->addWidget(AbortTranscodingBtn);
    layout->addWidget(TranscodingOptionsBtn);
    layout->addWidget(QueueST);
    layout->addWidget(QueueProgressGB);
    return TranscodingQueueControl;
}

// This needs Preview to exist already, since it becomes the last group's panel. It also needs
// CreateLeftNavBar to have run first, because it sets gpVideoSources' tooltip.
QWidget* TMainWindow::CreateRightNavBar() {
    RightNavBar = new TNavBar(true, this);
    RightNavBar->setObjectName("RightNavBar");
    RightNavBar->setFixedWidth(NavBarWidth(this));

    gpTransQueue = new TNavGroup("Transcoding queue", RightNavBar);
    gpTransQueue->setObjectName("gpTransQueue");
    gpTransQueue->SetPanel(CreateQueuePanel());

    gpRecentTranscoding = new TNavGroup("Recent activity", RightNavBar);
    gpRecentTranscoding->setObjectName("gpRecentTranscoding");
    auto* recentPanel = new QWidget(gpRecentTranscoding);
    auto* recentLayout = PanelLayout(recentPanel);
    RecentActivityListBox = new TRecentActivityView(recentPanel);
    RecentActivityListBox->setObjectName("RecentActivityListBox");
    ClearRecentBtn = new QPushButton("Clear Recent Acti&vity", recentPanel);
    ClearRecentBtn->setObjectName("ClearRecentBtn");
    recentLayout->addWidget(RecentActivityListBox, 1);
    recentLayout->addWidget(ClearRecentBtn);
    gpRecentTranscoding->SetPanel(recentPanel);
    gpRecentTranscoding->SetFillsRest(true);

    gpFailed = new TNavGroup("Failed recordings", RightNavBar);
    gpFailed->setObjectName("gpFailed");
    auto* failedPanel = new QWidget(gpFailed);
    auto* failedLayout = PanelLayout(failedPanel);
    FailedLV = new TFailedListView(failedPanel);
    FailedLV->setObjectName("FailedLV");
    RetryFailedBtn = new QPushButton("Retr&y", failedPanel);
    RetryFailedBtn->setObjectName("RetryFailedBtn");
    RetryFailedBtn->setToolTip("Queue the selected recordings again");
    // Retry starts disabled. ConnectHandlers enables it exactly while the failed list has at least
    // one selected row.
    RetryFailedBtn->setEnabled(false);
    failedLayout->addWidget(FailedLV, 1);
    failedLayout->addWidget(RetryFailedBtn);
    gpFailed->SetPanel(failedPanel);
    gpFailed->SetFillsRest(true);

    gpVideoPreview = new TNavGroup("Video preview", RightNavBar);
    gpVideoPreview->setObjectName("gpVideoPreview");
    gpVideoPreview->setToolTip("Drag video files here to preview");
    gpVideoSources->setToolTip("Drop a folder here to add it as a video source");
    gpVideoPreview->SetPanel(Preview);

    RightNavBar->AddGroup(gpTransQueue);
    RightNavBar->AddGroup(gpRecentTranscoding);
    RightNavBar->AddGroup(gpFailed);
    RightNavBar->AddGroup(gpVideoPreview);
    // Recent activity is open from the start rather than opening when a job starts, which would
    // move the groups below it under the pointer.
    gpRecentTranscoding->SetExpanded(true);
    gpFailed->SetExpanded(false);
    gpVideoPreview->SetExpanded(false);
    return RightNavBar;
}

// Every connection here uses controls made by the Create functions, so this must run after all of
// them.
void TMainWindow::ConnectHandlers() {
    connect(RemoveVideoSourceBtn, &QToolButton::clicked, this,
            &TMainWindow::RemoveVideoSourceBtnClick);
    connect(ModifyVideoSourceBtn, &QToolButton::clicked, this,
            &TMainWindow::ModifyVideoSourceBtnClick);
    connect(VideoSourcesDropDown, &QMenu::aboutToShow, this,
            &TMainWindow::VideoSourcesDropDownPopup);

    connect(gpVideoSources, &TNavGroup::HeaderClicked, this, &TMainWindow::gpVideoSourcesClick);
    connect(gpiPodVideos, &TNavGroup::HeaderClicked, this, &TMainWindow::gpiPodVideosClick);
    connect(gpiPodVideoManagement, &TNavGroup::HeaderClicked, this,
            &TMainWindow::gpiPodVideoManagementClick);
    connect(gpTransQueue, &TNavGroup::HeaderClicked, this, &TMainWindow::gpTransQueueClick);
    connect(gpRecentTranscoding, &TNavGroup::HeaderClicked, this,
            &TMainWindow::gpRecentTranscodingClick);
    connect(gpVideoPreview, &TNavGroup::HeaderClicked, this, &TMainWindow::gpVideoPreviewClick);
    // The failed group has no click handler of its own. Its header toggles it through
    // ToggleLowerGroup.
    connect(gpFailed, &TNavGroup::HeaderClicked, this, [this]() { ToggleLowerGroup(gpFailed); });
    connect(FailedLV, &QTreeWidget::itemSelectionChanged, this,
            [this]() { RetryFailedBtn->setEnabled(!FailedLV->selectedItems().isEmpty()); });
    connect(RetryFailedBtn, &QPushButton::clicked, this, &TMainWindow::RetryFailedBtnClick);
    // The outer groups' expand buttons do what a click on their header does.
    for (TNavGroup* group : {gpVideoSources, gpiPodVideos, gpiPodVideoManagement, gpTransQueue,
                             gpRecentTranscoding, gpFailed, gpVideoPreview}) {
        // This connects one signal to another, so an expand-button click re-emits HeaderClicked
        // and runs the header's handler, the gpFailed lambda included.
        connect(group, &TNavGroup::ExpandButtonClicked, group, &TNavGroup::HeaderClicked);
    }

    // Enter or leaving the field; the start-up and the browse button set the text themselves.
    connect(iPodVideoFolderED, &QLineEdit::editingFinished, this,
            &TMainWindow::iPodVideoFolderEDChange);
    connect(EnableVideoManCB, &QCheckBox::clicked, this, &TMainWindow::EnableVideoManCBClick);
    // A double-click's first press and release already emit itemClicked, so ShowListViewClick runs
    // before the settings are edited.
    connect(ShowListView, &QTreeWidget::itemClicked, this, &TMainWindow::ShowListViewClick);
    connect(ShowListView, &QTreeWidget::itemDoubleClicked, this,
            &TMainWindow::acEditShowSettingsExecute);
    connect(ShowListView, &QWidget::customContextMenuRequested, this,
            &TMainWindow::ShowListViewContextMenu);
    connect(VideosLV, &TVideoListView::RowDoubleClicked, this, &TMainWindow::VideosLVDblClick);
    connect(VideosLV, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // For a scroll area the request position is in viewport coordinates, so it is mapped from
        // the viewport, not the list itself.
        VideoListPopup->popup(VideosLV->viewport()->mapToGlobal(at));
    });
    // textChanged fires on every keystroke and also when code changes the text, so clearing the
    // box runs this handler too.
    connect(SearchED, &QLineEdit::textChanged, this, &TMainWindow::SearchEDChange);
    // Escape in the search box empties it, as the button beside it does.
    auto* clearSearch = new QAction(SearchED);
    clearSearch->setShortcut(QKeySequence(Qt::Key_Escape));
    clearSearch->setShortcutContext(Qt::WidgetShortcut);
    SearchED->addAction(clearSearch);
    connect(clearSearch, &QAction::triggered, acSearchList, &QAction::trigger);
    connect(SearchBtn, &QToolButton::clicked, acSearchList, &QAction::trigger);
    // Down in the search box goes on into the list it filters, at its first row unless one is
    // chosen already.
    auto* intoList = new QAction(SearchED);
    intoList->setShortcut(QKeySequence(Qt::Key_Down));
    intoList->setShortcutContext(Qt::WidgetShortcut);
    SearchED->addAction(intoList);
    // An empty list leaves focus in the box. Otherwise an existing choice is kept and only focus
    // moves: with 12 rows and none chosen, row 0 is selected and made current first.
    connect(intoList, &QAction::triggered, this, [this]() {
        if (VideosLV->RowCount() == 0) {
            return;
        }
        if (VideosLV->SelectedRow() < 0) {
            VideosLV->SelectRow(0);
            VideosLV->SetCurrentRow(0);
        }
        VideosLV->setFocus(Qt::ShortcutFocusReason);
    });
    connect(MainPageControl, &QTabWidget::currentChanged, this, [this](int index) {
        // The page is matched by widget, not by index, so this still finds the log page if the
        // tabs are reordered.
        if (MainPageControl->widget(index) == LogTab) {
            LogTabShow();
        }
    });
    connect(ClearRecentBtn, &QPushButton::clicked, this, &TMainWindow::ClearRecentBtnClick);
    connect(PauseBar, &TPauseBar::TryAgainClicked, this, &TMainWindow::TryAgainClick);
    connect(PauseBar, &TPauseBar::EditSourceClicked, this, &TMainWindow::EditPausedSource);
    connect(Preview, &TVideoPreview::StopClicked, this, &TMainWindow::StopPreview);
}
