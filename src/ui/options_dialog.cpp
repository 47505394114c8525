/*
 * Builds and runs the transcoding options dialog. Execute fills every control from the engine's
 * options and runs the dialog modally. On acceptance, WriteBack copies the controls into a copy of
 * those options and hands the whole set back through SetOptions. Controls shared with other
 * dialogs go through CommonOptionControlsOf, and the serving box through BuildServeBox,
 * FillServeControls and WriteBackServe. The lamp is recomputed from the two time edits. OK can be
 * refused by OKBtnClick, and the wizard link closes the dialog as cancelled before it asks for the
 * wizard.
 */
#include "ui/options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "engine/engine.h"
#include "queue/transcode_window.h"
#include "ui/dialog_controls.h"

TTranscodingOptionsFrm::TTranscodingOptionsFrm(TEngine* engine, QWidget* parent)
    : TFadingDialog(parent), FEngine(engine) {
    setWindowTitle(tr("Transcoding options"));
    // A title bar without buttons: the dialog ends with OK, Cancel or the wizard link.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    BuildControls();
}

void TTranscodingOptionsFrm::BuildControls() {
    ScanSourcesDelayED = new QSpinBox;
    // FillControls clamps the stored interval into this 0..999 range before showing it.
    ScanSourcesDelayED->setRange(0, 999);
    auto* scanRow = new QHBoxLayout;
    scanRow->addWidget(new QLabel(tr("Scan sources every")));
    scanRow->addWidget(ScanSourcesDelayED);
    scanRow->addWidget(new QLabel(tr("min")));
    scanRow->addStretch(1);

    AddToiTunesCB = new QCheckBox(tr("Add transcoded videos to the media library"));
    UpdateiPodAfterQueDoneCB = new QCheckBox(tr("Update iPod after queue has completed"));
    EnableLoggingCB = new QCheckBox(tr("Enable logging"));
    RememberTranscodingCB =
        new QCheckBox(tr("Start with transcoding on when it was on at the end"));

    auto* schedule = new QGroupBox(tr("Scheduled transcoding"));
    LimitTranscodeTimeCB = new QCheckBox(tr("Only transcode from "));
    FromTimeED = NewTimeEdit();
    ToTimeED = NewTimeEdit();
    InTimeLED = new TLamp;
    InTimeLED->setToolTip(tr("Lit while the time now lies inside the window"));
    auto* times = new QHBoxLayout;
    times->addSpacing(16);
    times->addWidget(FromTimeED);
    times->addWidget(new QLabel(tr("to")));
    times->addWidget(ToTimeED);
    times->addSpacing(8);
    times->addWidget(InTimeLED);
    times->addStretch(1);
    auto* scheduleBox = new QVBoxLayout(schedule);
    scheduleBox->addWidget(LimitTranscodeTimeCB);
    scheduleBox->addLayout(times);

    FFMPEGTPRG = NewPriorityGroup();

    // How many recordings are transcoded at once, and where.
    MaxParallelJobsED = new QSpinBox;
    MaxParallelJobsED->setObjectName("MaxParallelJobsED");
    // At least one job at a time; the upper bound is MaxParallelJobsLimit.
    MaxParallelJobsED->setRange(1, MaxParallelJobsLimit);
    JobRunnerCB = new QComboBox;
    JobRunnerCB->setObjectName("JobRunnerCB");
    // Index 0 is local and index 1 is Slurm. FillControls and WriteBack map TJobRunnerKind to and
    // from these indices, so the item order matters.
    JobRunnerCB->addItems({tr("on this machine"), tr("on a Slurm cluster")});
    SlurmOptionsED = new QLineEdit;
    SlurmOptionsED->setObjectName("SlurmOptionsED");
    SlurmOptionsED->setPlaceholderText(tr("srun options, e.g. --partition=video"));
    auto* jobsRow = new QHBoxLayout;
    jobsRow->addWidget(new QLabel(tr("Transcode")));
    jobsRow->addWidget(MaxParallelJobsED);
    jobsRow->addWidget(new QLabel(tr("videos at once")));
    jobsRow->addWidget(JobRunnerCB);
    jobsRow->addStretch(1);

    auto* transcoding = new QGroupBox(tr("Transcoding options"));
    auto* transcodingBox = new QVBoxLayout(transcoding);
    transcodingBox->addLayout(scanRow);
    transcodingBox->addWidget(AddToiTunesCB);
    transcodingBox->addWidget(UpdateiPodAfterQueDoneCB);
    transcodingBox->addWidget(EnableLoggingCB);
    transcodingBox->addWidget(RememberTranscodingCB);
    transcodingBox->addWidget(schedule);
    transcodingBox->addWidget(FFMPEGTPRG);
    transcodingBox->addLayout(jobsRow);
    transcodingBox->addWidget(SlurmOptionsED);
    transcodingBox->addStretch(1);
    SetBoldTitle(transcoding);

    // A link rather than a button: it leaves the dialog for the wizard.
    AddVideoSourceBtn = new QPushButton(tr("Run Setup Wizard Again"));
    AddVideoSourceBtn->setFlat(true);
    AddVideoSourceBtn->setCursor(Qt::PointingHandCursor);
    QFont linkFont = AddVideoSourceBtn->font();
    linkFont.setUnderline(true);
    AddVideoSourceBtn->setFont(linkFont);
    QPalette linkPalette = AddVideoSourceBtn->palette();
    linkPalette.setColor(QPalette::ButtonText, linkPalette.color(QPalette::Link));
    AddVideoSourceBtn->setPalette(linkPalette);

    auto* feed = new QGroupBox(tr("Podcast feed options"));
    FeedWWWDomainED = new QLineEdit;
    FeedWWWRootDirED = new QLineEdit;
    auto* feedBox = new QVBoxLayout(feed);
    feedBox->addWidget(new QLabel(tr("Web server domain name: ")));
    feedBox->addWidget(FeedWWWDomainED);
    feedBox->addSpacing(4);
    feedBox->addWidget(new QLabel(tr("iPod video web directory (e.g. /podcasts):")));
    feedBox->addWidget(FeedWWWRootDirED);
    SetBoldTitle(feed);

    QHBoxLayout* buttons = NewOkCancelRow(OKBtn, CancelBtn);

    auto* right = new QVBoxLayout;
    right->addWidget(AddVideoSourceBtn, 0, Qt::AlignLeft);
    right->addWidget(feed);
    right->addWidget(BuildServeBox());
    right->addStretch(1);
    right->addLayout(buttons);

    auto* top = new QHBoxLayout(this);
    top->addWidget(transcoding);
    top->addSpacing(8);
    top->addLayout(right);
    // SetFixedSize pins the dialog to its layout's size hint, so the user cannot resize it.
    top->setSizeConstraint(QLayout::SetFixedSize);
    // Widens the right-hand column, and the fixed size constraint then keeps that width.
    FeedWWWDomainED->setMinimumWidth(260);

    // The times mean nothing while transcoding is not limited to them.
    connect(LimitTranscodeTimeCB, &QCheckBox::toggled, FromTimeED, &QWidget::setEnabled);
    connect(LimitTranscodeTimeCB, &QCheckBox::toggled, ToTimeED, &QWidget::setEnabled);
    // A change to either time rechecks the lamp against the engine clock.
    connect(FromTimeED, &QTimeEdit::timeChanged, this,
            &TTranscodingOptionsFrm::FromTimeEDPropertiesChange);
    connect(ToTimeED, &QTimeEdit::timeChanged, this,
            &TTranscodingOptionsFrm::FromTimeEDPropertiesChange);
    connect(AddVideoSourceBtn, &QPushButton::clicked, this,
            &TTranscodingOptionsFrm::AddVideoSourceBtnClick);
    connect(OKBtn, &QPushButton::clicked, this, &TTranscodingOptionsFrm::OKBtnClick);
    // Cancel just rejects, while OK goes through OKBtnClick, which may refuse to close.
    connect(CancelBtn, &QPushButton::clicked, this, &TTranscodingOptionsFrm::reject);
}

// Centred on the main window, wherever the pointer is: at the pointer, a dialog this large runs
// off a small screen and lands under the hand that opened it.
std::optional<QPoint> TTranscodingOptionsFrm::Placement(const QPoint&) const {
    // Without an owner there is nothing to centre on, so no position is given.
    if (!parentWidget()) {
        return std::nullopt;
    }
    const QRect owner = parentWidget()->window()->frameGeometry();
    // The top-left that puts this frame's centre on the owner's. An owner centred at (960, 540)
    // and a 600x400 frame give (660, 340).
    return owner.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2);
}

void TTranscodingOptionsFrm::Execute() {
    FillControls();
    // Nothing is written on Cancel or on the wizard link, since both reject.
    if (exec() == QDialog::Accepted) {
        WriteBack();
    }
}

void TTranscodingOptionsFrm::FillControls() {
    const TOptions& options = FEngine->Options();
    CommonOptionControlsOf(*this).Fill(options);
    RememberTranscodingCB->setChecked(options.RememberTranscoding);
    // Clamped into the spin box's range before narrowing to int, so a stored 5000 shows as 999
    // rather than being cut by the cast. OK then stores 999.
    ScanSourcesDelayED->setValue(static_cast<int>(
        std::clamp<qint64>(options.ScanIntervalMinutes, ScanSourcesDelayED->minimum(),
                           ScanSourcesDelayED->maximum())));
    MaxParallelJobsED->setValue(options.MaxParallelJobs);
    JobRunnerCB->setCurrentIndex(options.JobRunner == TJobRunnerKind::Slurm ? 1 : 0);
    SlurmOptionsED->setText(options.SlurmOptions);
    FeedWWWDomainED->setText(options.FeedDomain);
    // Shown with a leading slash. On the way back, the text goes through NormaliseFeedRootDir.
    FeedWWWRootDirED->setText("/" + options.FeedRootDir);
    FillServeControls(options.Serve);
    // Called directly, so the lamp is right even when filling changed neither time and no
    // timeChanged was emitted.
    FromTimeEDPropertiesChange();
}

void TTranscodingOptionsFrm::WriteBack() {
    // Only what the dialog shows changes; the engine takes the whole set back at once.
    TOptions options = FEngine->Options();
    CommonOptionControlsOf(*this).Read(options);
    options.RememberTranscoding = RememberTranscodingCB->isChecked();
    options.ScanIntervalMinutes = ScanSourcesDelayED->value();
    options.MaxParallelJobs = MaxParallelJobsED->value();
    options.JobRunner =
        JobRunnerCB->currentIndex() == 1 ? TJobRunnerKind::Slurm : TJobRunnerKind::Local;
    // Blanks around the srun options are trimmed before they are stored.
    options.SlurmOptions = SlurmOptionsED->text().trimmed();
    options.FeedDomain = FeedWWWDomainED->text();
    options.FeedRootDir = NormaliseFeedRootDir(FeedWWWRootDirED->text());
    WriteBackServe(options.Serve);
    // A single SetOptions call with the full set, including the fields this dialog does not show,
    // copied unchanged from the engine.
    FEngine->SetOptions(options);
}

void TTranscodingOptionsFrm::FromTimeEDPropertiesChange() {
    // Compares the engine clock's current time with the From and To times. The lamp follows the
    // times even while LimitTranscodeTimeCB is unchecked.
    InTimeLED->SetOn(TimeInTranscodeWindow(DayFraction(FromTimeED->time()),
                                           DayFraction(ToTimeED->time()), FEngine->Clock()->Now()));
}

void TTranscodingOptionsFrm::AddVideoSourceBtnClick() {
    // Closed first: the main window's tick may run the setup wizard as soon as the marker is set,
    // and that must not happen while this dialog is still open.
    reject();
    // The flag is set directly on the engine's options, because the rejected dialog runs no
    // WriteBack.
    FEngine->EditOptions().ShowStartupWizard = true;
    // The callback is optional; without it, only the flag is set.
    if (OnRunSetupWizardAgain) {
        OnRunSetupWizardAgain();
    }
}
