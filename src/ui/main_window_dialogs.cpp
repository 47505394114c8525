// Where the main window makes and opens the dialogs and wizards. Each function below is the one
// place that shows its dialog. Before CreateDialogs has run (widget tests of the window alone)
// each of them does nothing and reports "cancelled".

#include "engine/engine.h"
#include "ui/main_window.h"
#include "ui/options_dialog.h"
#include "ui/show_dialog.h"
#include "ui/source_dialog.h"
#include "ui/wizard.h"

void TMainWindow::CreateDialogs() {
    if (VideoSourceFrm) {
        return;
    }
    VideoSourceFrm = new TVideoSourceFrm(this);
    ShowInfoDlg = new TShowInfoDlg(FEngine, this);
    TranscodingOptionsFrm = new TTranscodingOptionsFrm(FEngine, this);
    WizardFrm = new TWizardFrm(FEngine, this);
    // "Run Setup Wizard Again": the next tick runs the first-run sequence.
    TranscodingOptionsFrm->OnRunSetupWizardAgain = []() { StartupMarker = 1; };
    WizardFrm->OnSetOutputFolder = [this](const QString& folder) { SetOutputFolder(folder); };
}

// "Video source wizard": 1 when a new source was finished (the caller saves and rebuilds the
// source groups).
int TMainWindow::RunSourceWizard(const QString& folder) {
    return WizardFrm ? WizardFrm->RunSourceWizard(folder) : 0;
}

// "Modify source settings": the source dialog on one source; its result is not looked at.
void TMainWindow::EditSource(TVideoSource* source) {
    if (VideoSourceFrm) {
        VideoSourceFrm->Edit(source);
    }
}

// "Transcoding options": the caller shows the "Log" page afterwards exactly when logging is on.
void TMainWindow::RunTranscodingOptions() {
    if (TranscodingOptionsFrm) {
        TranscodingOptionsFrm->Execute();
    }
}

// "Edit show settings": true when the user pressed OK (the caller then rescans).
bool TMainWindow::RunShowSettings(TShowSettings* show) {
    return ShowInfoDlg && ShowInfoDlg->Execute(show);
}

// The setup wizard of the first-run sequence: 1 finished, 2 cancelled.
int TMainWindow::RunStartupWizard() {
    return WizardFrm ? WizardFrm->RunStartupWizard() : 2;
}
