/*
 * Wraps a libvlc media player in a widget. CheckForVLCPlugin must be called first: it creates the
 * player from a process-wide libvlc instance, and until it succeeds every playback call does
 * nothing and the panel shows an install notice. PlayFile loads a file, resets the speed, starts
 * playback and starts a timer that moves the slider to the playing position, while a slider move
 * by the user seeks. The slower and faster buttons step through a fixed table of rates, and the
 * stop button only emits a signal, leaving the stopping to whoever listens.
 */
#include "ui/preview.h"

#include <vlc/vlc.h>

#include <QGuiApplication>
#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <map>
#include <vector>

#include "recordings/datetime.h"

namespace {

// The speeds the slower and faster buttons step through, as VLC's own player offers them.
const float Rates[] = {0.25f, 0.5f, 0.67f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f};
const int RateCount = sizeof(Rates) / sizeof(Rates[0]);
// The index of 1.0 in Rates, the speed each newly played file starts at; from here Slower gives
// 0.67 and Faster gives 1.5.
const int NormalRateStep = 3;

const char* const NoticeText =
    "VLC media player not installed\n\nIMPORTANT:\nMake sure you install the VLC plug-ins\n"
    "(vlc-plugin-base and vlc-plugin-video-output)\nwhen installing VLC media player";
const char* const DownloadLink =
    "<a href=\"https://www.videolan.org/vlc/\">Click here to download VLC media player</a>";

// parent must not be null, because its style supplies the icon.
QToolButton* MediaButton(QStyle::StandardPixmap icon, const QString& name, const QString& tip,
                         QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    return button;
}

// One libvlc instance per set of arguments for the whole process, never released: releasing one
// unloads VLC's plug-ins, and its TagLib plug-in leaves dangling entries in TagLib's global list
// of file type resolvers that crash the next instance as soon as it reads a file's tags.
libvlc_instance_t* SharedInstance(const QStringList& vlcArguments) {
    // A failed libvlc_new is not stored, so a later call with the same arguments tries again.
    static std::map<QStringList, libvlc_instance_t*> instances;
    auto found = instances.find(vlcArguments);
    if (found != instances.end()) {
        return found->second;
    }
    std::vector<QByteArray> arguments;
    // Always passed first, ahead of the caller's arguments.
    arguments.push_back("--no-video-title-show");
    for (const QString& argument : vlcArguments) {
        arguments.push_back(argument.toLocal8Bit());
    }
    // argv points into the byte arrays held by arguments, which must stay unchanged until
    // libvlc_new returns. Filling argv only after arguments is complete keeps those pointers valid
    // when the first vector grows.
    std::vector<const char*> argv;
    for (const QByteArray& argument : arguments) {
        argv.push_back(argument.constData());
    }
    libvlc_instance_t* instance = libvlc_new(static_cast<int>(argv.size()), argv.data());
    if (instance) {
        instances[vlcArguments] = instance;
    }
    return instance;
}

}  // namespace

TVideoPreview::TVideoPreview(const QStringList& vlcArguments, QWidget* parent)
    : QWidget(parent), FVLCArguments(vlcArguments) {
    VLCPanel = new QFrame(this);
    VLCPanel->setObjectName("VLCPanel");
    VLCPanel->setFrameShape(QFrame::StyledPanel);
    VLCPanel->setMinimumSize(262, 180);
    VLCPanel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    NoticeLB = new QLabel(NoticeText, VLCPanel);
    NoticeLB->setAlignment(Qt::AlignCenter);
    NoticeLB->setWordWrap(true);
    DownloadLinkLB = new QLabel(DownloadLink, VLCPanel);
    DownloadLinkLB->setAlignment(Qt::AlignCenter);
    DownloadLinkLB->setOpenExternalLinks(true);
    auto* panelLayout = new QVBoxLayout(VLCPanel);
    panelLayout->addStretch(1);
    panelLayout->addWidget(NoticeLB);
    panelLayout->addWidget(DownloadLinkLB);
    panelLayout->addStretch(1);

    PlayBtn = MediaButton(QStyle::SP_MediaPlay, "PlayBtn", "Play", this);
    PauseBtn = MediaButton(QStyle::SP_MediaPause, "PauseBtn", "Pause", this);
    StopBtn = MediaButton(QStyle::SP_MediaStop, "StopBtn", "Stop", this);
    BackBtn = MediaButton(QStyle::SP_MediaSeekBackward, "BackBtn", "Slower", this);
    StepBtn = MediaButton(QStyle::SP_MediaSeekForward, "StepBtn", "Faster", this);
    connect(PlayBtn, &QToolButton::clicked, this, &TVideoPreview::Play);
    connect(PauseBtn, &QToolButton::clicked, this, &TVideoPreview::Pause);
    // This handler only emits a signal, so the listener decides what stopping means, and nothing
    // is emitted while libvlc is missing.
    connect(StopBtn, &QToolButton::clicked, this, [this]() {
        if (FVLCInstalled) {
            emit StopClicked();
        }
    });
    connect(BackBtn, &QToolButton::clicked, this, &TVideoPreview::Slower);
    connect(StepBtn, &QToolButton::clicked, this, &TVideoPreview::Faster);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(2);
    buttons->addStretch(1);
    for (QToolButton* button : {PlayBtn, PauseBtn, StopBtn, BackBtn, StepBtn}) {
        buttons->addWidget(button);
    }
    buttons->addStretch(1);

    PreviewSlider = new QSlider(Qt::Horizontal, this);
    PreviewSlider->setObjectName("PreviewSlider");
    // The slider value counts thousandths of the video: 250 is a quarter of the way in, and a page
    // step of 100 moves a tenth.
    PreviewSlider->setRange(0, 1000);
    PreviewSlider->setPageStep(100);
    PreviewSlider->setTickInterval(25);
    PreviewSlider->setTickPosition(QSlider::TicksAbove);
    connect(PreviewSlider, &QSlider::valueChanged, this, &TVideoPreview::PreviewSliderChange);

    // The timer is started only by PlayFile.
    VLCUpdateTimer.setInterval(10000);
    connect(&VLCUpdateTimer, &QTimer::timeout, this, &TVideoPreview::VLCUpdateTimerTimer);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(VLCPanel, 1);
    layout->addLayout(buttons);
    layout->addWidget(PreviewSlider);
}

TVideoPreview::~TVideoPreview() {
    if (FPlayer) {
        // Only the player is released; the shared instance lives on for the rest of the process,
        // as SharedInstance requires.
        libvlc_media_player_stop(FPlayer);
        libvlc_media_player_release(FPlayer);
    }
}

bool TVideoPreview::CheckForVLCPlugin() {
    // Once the player exists, later calls return at once, so it is created at most once per
    // widget.
    if (FVLCInstalled) {
        return true;
    }
    FInstance = SharedInstance(FVLCArguments);
    if (FInstance) {
        FPlayer = libvlc_media_player_new(FInstance);
    }
    // If the instance exists but no player can be made, FVLCInstalled stays false and the next
    // call tries to make the player again.
    FVLCInstalled = FInstance && FPlayer;
    if (FVLCInstalled) {
        // The video covers the notice and the link.
        NoticeLB->hide();
        DownloadLinkLB->hide();
        VLCPanel->setAutoFillBackground(true);
        QPalette black = VLCPanel->palette();
        black.setColor(QPalette::Window, Qt::black);
        VLCPanel->setPalette(black);
    }
    return FVLCInstalled;
}

void TVideoPreview::AttachVideoSurface() {
    // libvlc draws into an X11 window of ours; on other platforms it opens a window of its own.
    if (QGuiApplication::platformName() == "xcb") {
        // Gives the panel a native window of its own, so winId names the panel and not the
        // top-level window it sits in.
        VLCPanel->setAttribute(Qt::WA_NativeWindow);
        libvlc_media_player_set_xwindow(FPlayer, static_cast<uint32_t>(VLCPanel->winId()));
    }
}

void TVideoPreview::PlayFile(const QString& fileName) {
    if (!FVLCInstalled) {
        return;
    }
    libvlc_media_t* media = libvlc_media_new_path(FInstance, fileName.toLocal8Bit().constData());
    if (!media) {
        return;
    }
    AttachVideoSurface();
    // The media is released right after this call, because the player keeps its own reference.
    libvlc_media_player_set_media(FPlayer, media);
    libvlc_media_release(media);
    // Each new file starts at normal speed, whatever speed the previous one played at.
    FRateStep = NormalRateStep;
    libvlc_media_player_set_rate(FPlayer, Rates[FRateStep]);
    libvlc_media_player_play(FPlayer);
    VLCUpdateTimer.start();
    // Set only after libvlc accepted the path as media; a path it refuses leaves the previous name
    // in place.
    FFileName = fileName;
}

void TVideoPreview::Play() {
    if (FVLCInstalled) {
        libvlc_media_player_play(FPlayer);
    }
}

void TVideoPreview::Pause() {
    if (FVLCInstalled) {
        // set_pause, not pause: pause toggles, and a second press must not start playback again.
        libvlc_media_player_set_pause(FPlayer, 1);
    }
}

void TVideoPreview::Stop() {
    if (FVLCInstalled) {
        libvlc_media_player_stop(FPlayer);
        // Signals are blocked so that resetting the slider to 0 does not seek through
        // PreviewSliderChange.
        const QSignalBlocker block(PreviewSlider);
        PreviewSlider->setValue(0);
    }
}

void TVideoPreview::Slower() {
    // The step never leaves the table: it stops at index 0 (0.25) here and at the last index (4.0)
    // in Faster.
    if (FVLCInstalled && FRateStep > 0) {
        libvlc_media_player_set_rate(FPlayer, Rates[--FRateStep]);
    }
}

void TVideoPreview::Faster() {
    if (FVLCInstalled && FRateStep < RateCount - 1) {
        libvlc_media_player_set_rate(FPlayer, Rates[++FRateStep]);
    }
}

float TVideoPreview::Position() const {
    return FVLCInstalled ? libvlc_media_player_get_position(FPlayer) : -1.0f;
}

void TVideoPreview::SetPosition(float position) {
    if (FVLCInstalled) {
        libvlc_media_player_set_position(FPlayer, position);
    }
}

bool TVideoPreview::IsPlaying() const {
    return FVLCInstalled && libvlc_media_player_is_playing(FPlayer);
}

float TVideoPreview::Rate() const {
    return FVLCInstalled ? libvlc_media_player_get_rate(FPlayer) : 1.0f;
}

void TVideoPreview::PreviewSliderChange(int value) {
    // Only a move by the user seeks. The position timer moves the slider with its signals
    // blocked: writing the rounded value back would seek, and stutter, every 10 seconds.
    SetPosition(static_cast<float>(value / 1000.0));
}

void TVideoPreview::VLCUpdateTimerTimer() {
    const float position = Position();
    // Position is -1 while libvlc is missing or no media is loaded, and the slider then stays
    // where it is.
    if (position < 0) {
        return;
    }
    const QSignalBlocker block(PreviewSlider);
    // For example, position 0.4567 becomes 456.7 and is rounded to 457.
    PreviewSlider->setValue(static_cast<int>(RoundHalfEven(position * 1000.0)));
}
