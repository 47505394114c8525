#pragma once
// The video preview: libvlc plays a video inside the preview panel, with play, pause, stop,
// slower and faster buttons and a position slider that follows playback every 10 seconds. Where
// libvlc cannot start (the library or its plug-ins are missing), the panel shows a notice and a
// link to VLC's download page, and every button does nothing.

#include <QFrame>
#include <QStringList>
#include <QTimer>

struct libvlc_instance_t;
struct libvlc_media_player_t;

class QLabel;
class QSlider;
class QToolButton;

class TVideoPreview : public QWidget {
    Q_OBJECT
  public:
    // vlcArguments go to libvlc as they are (tests pass "--vout=dummy", "--aout=dummy").
    explicit TVideoPreview(const QStringList& vlcArguments = {}, QWidget* parent = nullptr);
    ~TVideoPreview() override;

    // Starts libvlc and its player; false (and the notice stays) when either cannot be made.
    bool CheckForVLCPlugin();
    bool IsInstalled() const { return FVLCInstalled; }

    // Plays the file from its start; errors are swallowed, as a preview is only a convenience.
    void PlayFile(const QString& fileName);
    // The file last played, which Play starts again; empty before any.
    QString FileName() const { return FFileName; }
    void Play();
    void Pause();
    // Ends playback and closes the file, so that nothing takes the recording for one still being
    // written; Play starts the video again from its beginning.
    void Stop();
    void Slower();
    void Faster();
    // The relative position in the current video, 0 to 1 (-1 without a player or a video).
    float Position() const;
    void SetPosition(float position);
    bool IsPlaying() const;
    float Rate() const;

    // The slider follows the playing position (the position timer's work).
    void VLCUpdateTimerTimer();

    QFrame* VLCPanel;
    QLabel* NoticeLB;
    QLabel* DownloadLinkLB;
    QToolButton* PlayBtn;
    QToolButton* PauseBtn;
    QToolButton* StopBtn;
    QToolButton* BackBtn;
    QToolButton* StepBtn;
    QSlider* PreviewSlider;
    QTimer VLCUpdateTimer;

  signals:
    // The stop button: the main window collapses the preview group and pauses.
    void StopClicked();

  private:
    void PreviewSliderChange(int value);
    void AttachVideoSurface();

    QStringList FVLCArguments;
    QString FFileName;
    bool FVLCInstalled = false;
    libvlc_instance_t* FInstance = nullptr;
    libvlc_media_player_t* FPlayer = nullptr;
    int FRateStep = 3;
};
