#pragma once
// "Transcoding options": the engine's general settings (scan interval, media library and iPod,
// logging, the scheduled transcoding window with its lamp, encoder priority, the web location of
// podcast feeds), and the way back into the setup wizard.

#include <functional>

#include "ui/fade.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class TLamp;
class TRadioGroup;
class TEngine;
struct TServeOptions;

class TTranscodingOptionsFrm : public TFadingDialog {
    Q_OBJECT
  public:
    explicit TTranscodingOptionsFrm(TEngine* engine, QWidget* parent = nullptr);

    // Shows the dialog filled from the engine; on OK writes the values back into the engine's
    // fields (they reach the settings file when the engine next saves).
    void Execute();

    // "Run Setup Wizard Again": called after the dialog has closed as cancelled and the engine's
    // FOptions.ShowStartupWizard was switched on. The main window sets its start-up marker back to
    // 1 here, so that its next tick runs the first-run sequence with the setup wizard.
    std::function<void()> OnRunSetupWizardAgain;

    QSpinBox* ScanSourcesDelayED;
    QSpinBox* MaxParallelJobsED;
    class QComboBox* JobRunnerCB;
    class QLineEdit* SlurmOptionsED;
    QCheckBox* AddToiTunesCB;
    QCheckBox* UpdateiPodAfterQueDoneCB;
    QCheckBox* EnableLoggingCB;
    QCheckBox* RememberTranscodingCB;
    QCheckBox* LimitTranscodeTimeCB;
    QTimeEdit* FromTimeED;
    QTimeEdit* ToTimeED;
    TLamp* InTimeLED;
    TRadioGroup* FFMPEGTPRG;
    QPushButton* AddVideoSourceBtn;
    QLineEdit* FeedWWWDomainED;
    QLineEdit* FeedWWWRootDirED;
    // Serving feeds, videos and status over HTTP (options_dialog_serve.cpp).
    QCheckBox* ServeEnabledCB;
    QComboBox* ServeAddressCB;
    QSpinBox* ServePortED;
    QLabel* ServeStatusLB;
    QPushButton* PairPhoneBtn;
    QPushButton* CancelBtn;
    QPushButton* OKBtn;

  protected:
    std::optional<QPoint> Placement(const QPoint& cursor) const override;

  private:
    void BuildControls();
    void FillControls();
    void WriteBack();
    void FromTimeEDPropertiesChange();
    void AddVideoSourceBtnClick();
    QGroupBox* BuildServeBox();
    void FillServeControls(const TServeOptions& serve);
    void WriteBackServe(TServeOptions& serve);
    void ServeControlsChange();
    void PairPhoneBtnClick();
    // OK, once the serving address is one a server can listen on.
    void OKBtnClick();

    TEngine* FEngine;
};
