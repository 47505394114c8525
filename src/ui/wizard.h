#pragma once
// One window, two wizards: the setup wizard of the first start (output folder, media library and
// iPod, encoder priority, transcoding window, logging), which can run the source wizard from its
// seventh page, and the video source wizard, which makes a new video source or edits an existing
// one. Exactly one of the two is on view during a run.

#include <functional>
#include <memory>

#include "ui/fade.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTextBrowser;
class QTimeEdit;
class QTreeWidget;
class TBrowseEdit;
class TRadioGroup;
class TVideoSource;
class TWizardControl;
class TEngine;

class TWizardFrm : public TFadingDialog {
    Q_OBJECT
  public:
    explicit TWizardFrm(TEngine* engine, QWidget* parent = nullptr);
    ~TWizardFrm() override;

    // The source wizard alone: 1 when it was finished (the caller then saves the settings and
    // rebuilds its source groups), 0 otherwise. Inside the setup wizard it returns 0 at once and
    // the source wizard takes over the open window. A folder given (one dropped on the sources)
    // is filled in as the new source's folder.
    int RunSourceWizard(const QString& folder = QString());
    // The setup wizard: 1 when finished, 2 when cancelled.
    int RunStartupWizard();

    // Finishing the setup wizard hands the chosen output folder to the main window's folder
    // edit, whose change handler stores it and rescans.
    std::function<void(const QString&)> OnSetOutputFolder;

    // Page indexes.
    enum TSourcePage {
        spName,
        spType,
        spPath,
        spMask,
        spCodec,
        spQuality,
        spSize,
        spSummary,
        spComplete
    };
    enum TSetupPage {
        upWelcome,
        upFolder,
        upiTunes,
        upCPU,
        upSchedule,
        upLogging,
        upBasicComplete,
        upAllComplete
    };

    TVideoSource* FWizardSource = nullptr;
    bool FSourceWizardRunning = false;
    bool FStartupWizardRunning = false;

    TWizardControl* SourceWizard;
    TWizardControl* StartupWizard;

    // Source wizard.
    QRadioButton* CreateNewRB;
    QLineEdit* SourceNameED;
    QLabel* NameWarningLB;
    QRadioButton* EditExistingRB;
    QComboBox* SourcesCB;
    TRadioGroup* SourceTypeED;
    TRadioGroup* TVShowTypeRG;
    TBrowseEdit* SourcePathED;
    QCheckBox* IncludeSubfoldersCB;
    QLineEdit* SourceMaskED;
    TRadioGroup* SourceCodecRG;
    QComboBox* SourceCommercialsCB;
    QCheckBox* SourceCopyPictureCB;
    QCheckBox* SourceKeepCaptionsCB;
    TRadioGroup* SourceQualityRG;
    TRadioGroup* SourceResoutionRG;
    QSpinBox* WidthResED;
    QSpinBox* HeightResED;
    QTreeWidget* SummaryList;

    // Setup wizard.
    QTextBrowser* WelcomeBrowser;
    QCheckBox* DontShowWizardCB;
    TBrowseEdit* iPodVideoFolderED;
    QCheckBox* AddToiTunesCB;
    QCheckBox* UpdateiPodAfterQueDoneCB;
    TRadioGroup* FFMPEGTPRG;
    QCheckBox* LimitTranscodeTimeCB;
    QTimeEdit* FromTimeED;
    QTimeEdit* ToTimeED;
    QCheckBox* EnableLoggingCB;
    QPushButton* LMDButton1;

    // The welcome page of the setup wizard.
    static const QString WelcomePageUrl;
    // The red warning under the name: a name the rules refuse, or one a source has already.
    static const QString NameRulesText;
    static const QString NameTakenText;

  public slots:
    void reject() override;

  protected:
    void Deactivated() override;

  private:
    // Building the pages (wizard_pages.cpp).
    void BuildSourceWizard();
    void BuildSetupWizard();
    QWidget* NewNamePage();
    QWidget* NewTypePage();
    QWidget* NewSizePage();
    QWidget* NewSummaryPage();
    QWidget* NewWelcomePage();
    QWidget* NewSchedulePage();

    void ShowWizard(TWizardControl* wizard);
    void UpdateButtons();

    // Source wizard.
    bool SourcePageCheck(int page);
    void SourceWizardLeavePage(int page);
    void SourceWizardShowPage(int page);
    void FillFromSource(const TVideoSource& source);
    void FillSummary();
    void FinishSourceWizard();
    void CancelSourceWizard();
    void EndSourceRun();
    void SourceTypeEDClick();
    void ExistingChoiceClick();

    // Setup wizard.
    bool SetupPageCheck(int page);
    void SetupWizardLeavePage(int page);
    void FinishSetupWizard();
    void CancelSetupWizard();
    void SkipSourceWizardClick();
    void DontShowWizardCBChange();

    TEngine* FEngine;
    // The source each source-wizard run creates; handed to the engine only when a new source is
    // finished, discarded at every other end of the run.
    std::unique_ptr<TVideoSource> FNewSource;
};
