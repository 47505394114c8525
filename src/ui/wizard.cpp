#include "ui/wizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedLayout>
#include <QTextBrowser>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "engine/engine.h"
#include "recordings/players.h"
#include "recordings/source_rules.h"
#include "recordings/video.h"
#include "ui/dialog_controls.h"
#include "ui/folder_check.h"
#include "ui/wizard_control.h"

// The wizard's resources live in the static ui library; nothing else would pull them in.
static void InitWizardResources() {
    Q_INIT_RESOURCE(wizard);
}

const QString TWizardFrm::WelcomePageUrl = QStringLiteral("qrc:/wizard/welcome.html");

namespace {
const QString MaskHintLead = QStringLiteral("This has been set for you\n");
}

const QString TWizardFrm::NameRulesText =
    QStringLiteral("Use only letters and spaces in the video source name");
const QString TWizardFrm::NameTakenText =
    QStringLiteral("A video source of this name exists already: choose another name, or edit it");

TWizardFrm::TWizardFrm(TEngine* engine, QWidget* parent) : TFadingDialog(parent), FEngine(engine) {
    InitWizardResources();
    setWindowTitle(tr("Clipwagon video source wizard"));
    BuildSourceWizard();
    BuildSetupWizard();
    auto* stack = new QStackedLayout(this);
    stack->addWidget(StartupWizard);
    stack->addWidget(SourceWizard);
    ShowWizard(StartupWizard);
    resize(560, 460);

    SourceWizard->PageCheck = [this](int page) { return SourcePageCheck(page); };
    SourceWizard->ConfirmNext = [this](int page) {
        return page != spPath || FolderExistsOrIsKept(this, SourcePathED->text());
    };
    SourceWizard->OnLeavePage = [this](int page) { SourceWizardLeavePage(page); };
    SourceWizard->OnShowPage = [this](int page) { SourceWizardShowPage(page); };
    SourceWizard->OnFinish = [this] { FinishSourceWizard(); };
    SourceWizard->OnCancel = [this] { CancelSourceWizard(); };
    StartupWizard->PageCheck = [this](int page) { return SetupPageCheck(page); };
    StartupWizard->OnLeavePage = [this](int page) { SetupWizardLeavePage(page); };
    StartupWizard->OnFinish = [this] { FinishSetupWizard(); };
    StartupWizard->OnCancel = [this] { CancelSetupWizard(); };

    const auto update = [this] { UpdateButtons(); };
    connect(SourceNameED, &QLineEdit::textChanged, this, update);
    connect(SourcePathED, &TBrowseEdit::textChanged, this, update);
    connect(SourceMaskED, &QLineEdit::textChanged, this, update);
    connect(SourcesCB, &QComboBox::editTextChanged, this, update);
    connect(iPodVideoFolderED, &TBrowseEdit::textChanged, this, update);
    connect(CreateNewRB, &QRadioButton::toggled, this, &TWizardFrm::ExistingChoiceClick);
    connect(SourceTypeED, &TRadioGroup::ItemClicked, this, &TWizardFrm::SourceTypeEDClick);
    connect(TVShowTypeRG, &TRadioGroup::ItemClicked, this, update);
    // Today's players copy a picture that fits by default, the iPod's choices never, and they
    // take up to 1080p.
    connect(SourceCodecRG, &TRadioGroup::ItemClicked, this, [this](int index) {
        SourceCopyPictureCB->setChecked(IsPlayerCodec(index));
        if (IsPlayerCodec(index) && SourceResoutionRG->ItemIndex() < rcCustom) {
            SourceResoutionRG->SetItemIndex(rc1080p);
        }
    });
    connect(SourceResoutionRG, &TRadioGroup::ItemChanged, this, [this](int index) {
        WidthResED->setEnabled(index == 2);
        HeightResED->setEnabled(index == 2);
    });
    connect(LMDButton1, &QPushButton::clicked, this, &TWizardFrm::SkipSourceWizardClick);
    connect(DontShowWizardCB, &QCheckBox::toggled, this, &TWizardFrm::DontShowWizardCBChange);
}

TWizardFrm::~TWizardFrm() = default;

void TWizardFrm::ShowWizard(TWizardControl* wizard) {
    static_cast<QStackedLayout*>(layout())->setCurrentWidget(wizard);
}

void TWizardFrm::UpdateButtons() {
    SourceWizard->UpdateButtons();
    StartupWizard->UpdateButtons();
}

// ---- The source wizard ----

int TWizardFrm::RunSourceWizard(const QString& folder) {
    CreateNewRB->setChecked(true);
    FNewSource = std::make_unique<TVideoSource>(vkSource);
    FWizardSource = FNewSource.get();

    SourcesCB->clear();
    for (const auto& source : FEngine->Sources()) {
        SourcesCB->addItem(QString(source->Name).replace('_', ' '));
    }
    const bool anySource = SourcesCB->count() > 0;
    EditExistingRB->setEnabled(anySource);
    SourcesCB->setEnabled(anySource && EditExistingRB->isChecked());
    if (anySource) {
        SourcesCB->setCurrentIndex(0);
    }

    SourceTypeED->SetItems(VideoTypeNames);
    SourceNameED->clear();
    SourceTypeED->SetItemIndex(-1);
    TVShowTypeRG->hide();
    SourcePathED->setText(folder);
    IncludeSubfoldersCB->setChecked(false);
    SourceMaskED->setText(QStringLiteral("*."));
    SourceCodecRG->SetItemIndex(0);
    SourceCopyPictureCB->setChecked(false);
    SourceKeepCaptionsCB->setChecked(true);
    SourceCommercialsCB->setCurrentIndex(cmLeave);
    SourceQualityRG->SetItemIndex(1);
    SourceResoutionRG->SetItemIndex(0);
    // Asked anew each run: the last run's recorder is not this source's.
    TVShowTypeRG->SetItemIndex(-1);

    FSourceWizardRunning = true;
    ShowWizard(SourceWizard);
    SourceWizard->Restart();
    UpdateButtons();
    if (FStartupWizardRunning) {
        return 0;
    }
    return exec() == 1 ? 1 : 0;
}

void TWizardFrm::ExistingChoiceClick() {
    SourcesCB->setEnabled(EditExistingRB->isChecked());
    UpdateButtons();
}

void TWizardFrm::SourceTypeEDClick() {
    TVShowTypeRG->setVisible(SourceTypeED->ItemIndex() == 0);
    UpdateButtons();
}

bool TWizardFrm::SourcePageCheck(int page) {
    switch (page) {
        case spName: {
            const QString name = SourceNameED->text();
            const bool valid = IsValidSourceName(name);
            // A second source of the same name would overwrite the first one's settings.
            const bool taken = valid && FEngine->FindSourceByName(name) != nullptr;
            NameWarningLB->setText(taken ? NameTakenText : NameRulesText);
            NameWarningLB->setVisible(CreateNewRB->isChecked() && !name.isEmpty() &&
                                      (!valid || taken));
            if (EditExistingRB->isChecked()) {
                // Only a name that really is a source gives the later pages something to edit.
                return FEngine->FindSourceByName(SourcesCB->currentText()) != nullptr;
            }
            return valid && !taken;
        }
        case spType:
            // A recorder is asked once the question is shown; an existing source filled in
            // without one keeps its mask rather than getting a recorder nobody chose.
            return SourceTypeED->ItemIndex() >= 0 &&
                   (SourceTypeED->ItemIndex() != 0 || TVShowTypeRG->isHidden() ||
                    TVShowTypeRG->ItemIndex() >= 0);
        case spPath:
            return !SourcePathED->text().isEmpty();
        case spMask:
            return SourceMaskED->text() != QLatin1String("*.");
        default:
            return true;
    }
}

void TWizardFrm::SourceWizardLeavePage(int page) {
    if (!FSourceWizardRunning) {
        return;
    }
    if (page == spName) {
        TVideoSource* existing = EditExistingRB->isChecked()
                                     ? FEngine->FindSourceByName(SourcesCB->currentText())
                                     : nullptr;
        FWizardSource = existing ? existing : FNewSource.get();
        if (existing) {
            FillFromSource(*existing);
        }
    } else if (page == spType) {
        if (SourceTypeED->ItemIndex() != 0) {
            TVShowTypeRG->SetItemIndex(-1);
        } else {
            // The recorder decides the mask, over whatever was typed or loaded before, and
            // whether its folders of folders are scanned.
            const QString mask = MaskForRecorder(TVShowTypeRG->ItemIndex());
            if (!mask.isEmpty()) {
                SourceMaskED->setText(mask);
                IncludeSubfoldersCB->setChecked(RecorderUsesSubfolders(TVShowTypeRG->ItemIndex()));
            }
        }
    }
}

void TWizardFrm::SourceWizardShowPage(int page) {
    if (!FSourceWizardRunning) {
        return;
    }
    if (page == spMask && SourceTypeED->ItemIndex() == 0) {
        SourceWizard->Page(spMask)->setToolTip(MaskHintLead +
                                               RecorderHint(TVShowTypeRG->ItemIndex()));
    } else if (page == spSummary) {
        FillSummary();
    }
}

// Set by the wizard, not by the user: no change handler runs, so the recorder group keeps its
// visibility.
void TWizardFrm::FillFromSource(const TVideoSource& source) {
    SourceNameED->setText(QString(source.Name).replace('_', ' '));
    SourcePathED->setText(source.Path);
    IncludeSubfoldersCB->setChecked(source.IncludeSubfolders);
    SourceMaskED->setText(source.Mask);
    SourceTypeED->SetItemIndex(source.VideoType);
    if (RecorderIndex(source.Recorder) >= 0) {
        TVShowTypeRG->SetItemIndex(RecorderIndex(source.Recorder));
    }
    SourceCodecRG->SetItemIndex(source.Params.Codec);
    SourceCopyPictureCB->setChecked(source.Params.CopyPicture);
    SourceKeepCaptionsCB->setChecked(source.Params.KeepCaptions);
    SourceCommercialsCB->setCurrentIndex(qBound(0, source.Params.Commercials, 2));
    SourceQualityRG->SetItemIndex(source.Params.Quality);
    SourceResoutionRG->SetItemIndex(source.Params.Resolution);
    WidthResED->setValue(source.Params.CustomResX);
    HeightResED->setValue(source.Params.CustomResY);
}

void TWizardFrm::FillSummary() {
    const QStringList values = {SourceNameED->text(),
                                SourceTypeED->Text(),
                                SourceMaskED->text(),
                                SourcePathED->text(),
                                SourceCodecRG->Text(),
                                SourceResoutionRG->Text() + "/" + SourceQualityRG->Text(),
                                SourceCommercialsCB->currentText()};
    for (int row = 0; row < values.size(); ++row) {
        SummaryList->topLevelItem(row)->setText(1, values[row]);
    }
}

void TWizardFrm::FinishSourceWizard() {
    // A second press of Finish while the window fades out finds the run, and its source, gone.
    if (!FSourceWizardRunning) {
        return;
    }
    TSourceAnswers answers;
    answers.Name = SourceNameED->text();
    answers.Path = SourcePathED->text();
    answers.Mask = SourceMaskED->text();
    answers.VideoType = SourceTypeED->ItemIndex();
    answers.Codec = SourceCodecRG->ItemIndex();
    answers.Commercials = SourceCommercialsCB->currentIndex();
    answers.CopyPicture = SourceCopyPictureCB->isChecked();
    answers.KeepCaptions = SourceKeepCaptionsCB->isChecked();
    answers.Quality = SourceQualityRG->ItemIndex();
    answers.Resolution = SourceResoutionRG->ItemIndex();
    answers.CustomResX = WidthResED->value();
    answers.CustomResY = HeightResED->value();
    answers.IncludeSubfolders = IncludeSubfoldersCB->isChecked();
    if (answers.VideoType == 0) {
        answers.Recorder = TVShowTypeRG->Text();
    }
    FinishWizardSource(*FWizardSource, answers);
    if (CreateNewRB->isChecked() && FWizardSource == FNewSource.get()) {
        // Added at once: the source is saved before the main window saves anything.
        FEngine->AddSource(FNewSource.release());
    }
    EndSourceRun();
    if (FStartupWizardRunning) {
        ShowWizard(StartupWizard);
        StartupWizard->UpdateButtons();
    } else {
        done(1);
    }
}

void TWizardFrm::CancelSourceWizard() {
    EndSourceRun();
    done(2);
}

// An existing source being edited stays with the engine; the run's own new source goes unless
// the engine took it.
void TWizardFrm::EndSourceRun() {
    FSourceWizardRunning = false;
    FWizardSource = nullptr;
    FNewSource.reset();
}

// ---- The setup wizard ----

int TWizardFrm::RunStartupWizard() {
    iPodVideoFolderED->setText(FEngine->OutputLibrary()->Path);
    const TOptions& options = FEngine->Options();
    CommonOptionControlsOf(*this).Fill(options);
    // DontShowWizardCB keeps its state from the last run.

    ShowWizard(StartupWizard);
    // Back to the welcome page before the run counts as started: a run that was cancelled on
    // the page before the source wizard must not open the source wizard now.
    StartupWizard->Restart();
    FStartupWizardRunning = true;
    UpdateButtons();
    // A page that cannot be loaded just leaves the browser empty.
    WelcomeBrowser->setSource(QUrl(WelcomePageUrl));
    return exec();
}

bool TWizardFrm::SetupPageCheck(int page) {
    // A full path: a relative one would land wherever the program happens to run.
    const QString folder = iPodVideoFolderED->text().trimmed();
    return page != upFolder ||
           (QDir::isAbsolutePath(folder) || folder == "~" || folder.startsWith("~/"));
}

void TWizardFrm::SetupWizardLeavePage(int page) {
    if (page == upBasicComplete && FStartupWizardRunning) {
        // The source wizard takes the window while the setup wizard moves on behind it.
        RunSourceWizard();
    }
}

void TWizardFrm::SkipSourceWizardClick() {
    FStartupWizardRunning = false;
    StartupWizard->GoToPage(StartupWizard->ActivePageIndex() + 1);
}

void TWizardFrm::DontShowWizardCBChange() {
    if (FStartupWizardRunning) {
        FEngine->EditOptions().ShowStartupWizard = !DontShowWizardCB->isChecked();
    }
}

void TWizardFrm::FinishSetupWizard() {
    FStartupWizardRunning = false;
    const QString folder = iPodVideoFolderED->text();
    if (OnSetOutputFolder) {
        OnSetOutputFolder(folder);
    } else {
        FEngine->OutputLibrary()->Path = folder;
    }
    // Taken after the folder, which the engine stores itself.
    TOptions options = FEngine->Options();
    CommonOptionControlsOf(*this).Read(options);
    FEngine->SetOptions(options);
    done(1);
}

void TWizardFrm::CancelSetupWizard() {
    FStartupWizardRunning = false;
    done(2);
}

// Closing the window (Escape, the title bar) cancels whichever wizard is on view.
void TWizardFrm::reject() {
    if (SourceWizard->isVisibleTo(this)) {
        CancelSourceWizard();
    } else {
        CancelSetupWizard();
    }
}

void TWizardFrm::Deactivated() {
    FEngine->EditOptions().ShowStartupWizard = !DontShowWizardCB->isChecked();
    EndSourceRun();
    FStartupWizardRunning = false;
}
