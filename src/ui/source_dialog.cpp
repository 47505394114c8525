/*
 * Edits one video source in a modal dialog. Edit copies the source's encoding parameters into a
 * working copy, fills the controls with the change handlers muted, and on OK writes every control
 * back into the source. In between, the codec, quality and resolution choices rebuild the encoding
 * command in the working copy and show it. When the custom command box is checked, the text box
 * becomes editable instead and its text is taken as it stands. FSource is set only while Edit
 * runs, and the handlers that rebuild or reload the command do nothing without it.
 */
#include "ui/source_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "recordings/players.h"
#include "recordings/source_rules.h"
#include "recordings/video.h"
#include "recordings/video_source.h"
#include "ui/dialog_controls.h"
#include "ui/folder_check.h"

// Shown as the command box's tooltip while a custom command is in use.
const QString TVideoSourceFrm::CommandHint =
    "Example:\n"
    "ffmpeg -y -i %IF% -f mp4 -vcodec h264 %OF%\n"
    "\n"
    "Use %IF% and %OF% to represent the input and output filenames.\n";

namespace {

// A caption above its control, as the dialog's left column shows them.
void AddLabelled(QVBoxLayout* column, const QString& caption, QWidget* control) {
    auto* label = new QLabel(caption);
    // The buddy lets a mnemonic in the caption move focus to the control.
    label->setBuddy(control);
    column->addWidget(label);
    column->addWidget(control);
    column->addSpacing(4);
}

}  // namespace

TVideoSourceFrm::TVideoSourceFrm(QWidget* parent) : TFadingDialog(parent) {
    setWindowTitle(tr("Video source parameters"));
    BuildControls();
    // FormCreate: the type names in table order, the first one shown, no source.
    SourceTypeED->addItems(VideoTypeNames);
    SourceTypeED->setCurrentIndex(0);
    // Null until Edit, so signals fired while the controls are built and filled here change
    // nothing.
    FSource = nullptr;
}

void TVideoSourceFrm::BuildControls() {
    SourceEnabledCB = new QCheckBox(tr("Enabled"));
    SourceNameED = new QLineEdit;
    SourceNameED->setReadOnly(true);
    // Read-only, and looking it: no frame, the dialog's own background, no text cursor.
    SourceNameED->setFrame(false);
    QPalette plain = SourceNameED->palette();
    plain.setColor(QPalette::Base, plain.color(QPalette::Window));
    SourceNameED->setPalette(plain);
    // Click focus only, so tabbing through the dialog passes over the read-only name.
    SourceNameED->setFocusPolicy(Qt::ClickFocus);
    SourcePathED = new TBrowseEdit(TBrowseEdit::bmFolder);
    SourceMaskED = new QLineEdit;
    SourceRecorderCB = new QComboBox;
    // Entry 0 is None, so each recorder's combo index is its index in RecorderNames plus one.
    SourceRecorderCB->addItem(tr("None"));
    SourceRecorderCB->addItems(RecorderNames);
    SourceSubfoldersCB = new QCheckBox(tr("Include subfolders"));
    SourceTypeED = new QComboBox;
    // Editable, so a type can be typed in; WriteBack takes it only when it matches a known type
    // name.
    SourceTypeED->setEditable(true);
    SourceDelSourceED = new QCheckBox(tr("Delete source video after transcoding"));
    SourceCommercialsCB = new QComboBox;
    SourceCommercialsCB->addItems(CommercialsNames);
    SourceCommercialsCB->setToolTip(
        tr("Commercial breaks are found with comskip; a recording whose breaks cannot be found "
           "is transcoded whole"));

    auto* left = new QVBoxLayout;
    left->addWidget(SourceEnabledCB);
    left->addSpacing(4);
    AddLabelled(left, tr("Video source name"), SourceNameED);
    AddLabelled(left, tr("Path"), SourcePathED);
    AddLabelled(left, tr("Video files to look for (e.g. *.mpg)"), SourceMaskED);
    AddLabelled(left, tr("Recorded by"), SourceRecorderCB);
    left->addWidget(SourceSubfoldersCB);
    AddLabelled(left, tr("Video type"), SourceTypeED);
    AddLabelled(left, tr("Commercial breaks"), SourceCommercialsCB);
    left->addWidget(SourceDelSourceED);
    left->addStretch(1);

    SourceCodecRG = new TRadioGroup(tr("Codec"), CodecTitles, 2);
    SourceQualityRG = new TRadioGroup(tr("Quality"), QualityNames, 3);
    SourceResoutionRG = new TRadioGroup(tr("Resolution"), ResolutionNames, 2);
    CustomResPanel = new QWidget;
    WidthResED = NewSizeEdit(320, CustomResPanel);
    HeightResED = NewSizeEdit(240, CustomResPanel);
    auto* sizeRow = new QHBoxLayout(CustomResPanel);
    sizeRow->setContentsMargins(0, 0, 0, 0);
    sizeRow->addWidget(WidthResED);
    sizeRow->addWidget(new QLabel(QStringLiteral("X")));
    sizeRow->addWidget(HeightResED);
    // Beside "Custom", the last of the first column.
    SourceResoutionRG->Grid()->addWidget(CustomResPanel, 2, 1);
    SourceCopyPictureCB = new QCheckBox(tr("Copy the picture when the player can show it"));
    SourceCopyPictureCB->setToolTip(
        tr("A recording whose picture the phone, tablet or TV app plays as it is (H.264 from "
           "DVB-T2 or IPTV) is copied in seconds instead of transcoded; not when its commercial "
           "breaks are cut out"));

    EncoderStringLB = new QPlainTextEdit;
    EncoderStringLB->setReadOnly(true);
    EncoderStringLB->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    EncoderStringLB->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    EncoderStringLB->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    EncoderStringLB->setMinimumHeight(64);
    SourceUseAltSchemeCB = new QCheckBox(tr("Use custom encoding command"));

    auto* choices = new QHBoxLayout;
    choices->addWidget(SourceCodecRG);
    choices->addWidget(SourceQualityRG, 1);
    auto* right = new QVBoxLayout;
    right->addLayout(choices);
    right->addWidget(SourceResoutionRG);
    right->addWidget(SourceCopyPictureCB);
    SourceKeepCaptionsCB = new QCheckBox(tr("Keep captions"));
    SourceKeepCaptionsCB->setToolTip(
        tr("Closed captions and text subtitles of the recording become a subtitle track that "
           "players offer to switch on"));
    right->addWidget(SourceKeepCaptionsCB);
    right->addWidget(new QLabel(tr("Encoding command that will be used:")));
    right->addWidget(EncoderStringLB, 1);
    right->addWidget(SourceUseAltSchemeCB);

    QHBoxLayout* buttons = NewOkCancelRow(OKBtn, CancelBtn);

    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addSpacing(16);
    columns->addLayout(right, 1);
    auto* top = new QVBoxLayout(this);
    top->addLayout(columns, 1);
    top->addLayout(buttons);
    top->setSizeConstraint(QLayout::SetFixedSize);
    SourcePathED->setMinimumWidth(240);
    EncoderStringLB->setMinimumWidth(320);

    connect(OKBtn, &QPushButton::clicked, this, &TVideoSourceFrm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TVideoSourceFrm::reject);
    connect(SourceUseAltSchemeCB, &QCheckBox::toggled, this,
            &TVideoSourceFrm::SourceUseAltSchemeCBChange);
    // activated fires only on a choice by the user, not on setCurrentIndex, so filling the dialog
    // never overwrites the stored mask.
    connect(SourceRecorderCB, &QComboBox::activated, this,
            &TVideoSourceFrm::SourceRecorderCBChange);
    connect(SourceResoutionRG, &TRadioGroup::ItemChanged, this,
            &TVideoSourceFrm::SourceResoutionRGChange);
    connect(SourceCodecRG, &TRadioGroup::ItemClicked, this, &TVideoSourceFrm::SourceCodecRGChange);
    connect(SourceCodecRG, &TRadioGroup::ItemChanged, this, &TVideoSourceFrm::UpdateEncodeStr);
    connect(SourceQualityRG, &TRadioGroup::ItemChanged, this, &TVideoSourceFrm::UpdateEncodeStr);
    // Size edits rebuild the command even while a preset resolution is chosen; UpdateEncodeStr
    // stores the values in the working copy either way.
    connect(WidthResED, &QSpinBox::valueChanged, this, &TVideoSourceFrm::UpdateEncodeStr);
    connect(HeightResED, &QSpinBox::valueChanged, this, &TVideoSourceFrm::UpdateEncodeStr);
}

std::optional<QPoint> TVideoSourceFrm::Placement(const QPoint& cursor) const {
    // Opens with its top-left corner 10 pixels right of the cursor and 10 pixels above it.
    return QPoint(cursor.x() + 10, cursor.y() - 10);
}

bool TVideoSourceFrm::Edit(TVideoSource* source) {
    FSource = source;
    // A working copy, so rebuilding the command while the choices change leaves the source itself
    // alone until OK.
    FParams = source->Params;
    FillControls(*source);
    EnableCustomSize();
    // A built command is shown as the filled choices rebuild it; a typed one as it is.
    EncoderStringLB->setPlainText(source->Params.EncodeCmd);
    UpdateEncodeStr();
    if (exec() == QDialog::Accepted) {
        // Cancel leaves the source untouched; the working copy is simply replaced at the next
        // Edit.
        WriteBack(*source);
    }
    // Cleared so that signals arriving after the dialog closes cannot reach the source.
    FSource = nullptr;
    return true;
}

void TVideoSourceFrm::FillControls(const TVideoSource& source) {
    // The change handlers that fire meanwhile must leave the source alone.
    FFilling = true;
    // Underscores are shown as spaces and turned back into underscores in WriteBack: "Late_News"
    // shows as "Late News".
    SourceNameED->setText(QString(source.Name).replace('_', ' '));
    SourcePathED->setText(source.Path);
    SourceMaskED->setText(source.Mask);
    // An index of -1 from RecorderIndex selects None.
    SourceRecorderCB->setCurrentIndex(RecorderIndex(source.Recorder) + 1);
    SourceSubfoldersCB->setChecked(source.IncludeSubfolders);
    SourceTypeED->setCurrentIndex(source.VideoType);
    SourceEnabledCB->setChecked(source.Enabled);
    SourceDelSourceED->setChecked(source.Params.DeleteSourceAfterXcode);
    // Clamped to 0..2, so a stored 5 shows as the third entry and a negative value as the first.
    SourceCommercialsCB->setCurrentIndex(qBound(0, source.Params.Commercials, 2));
    SourceCodecRG->SetItemIndex(source.Params.Codec);
    SourceQualityRG->SetItemIndex(source.Params.Quality);
    SourceResoutionRG->SetItemIndex(source.Params.Resolution);
    WidthResED->setValue(source.Params.CustomResX);
    HeightResED->setValue(source.Params.CustomResY);
    SourceCopyPictureCB->setChecked(source.Params.CopyPicture);
    SourceKeepCaptionsCB->setChecked(source.Params.KeepCaptions);
    SourceUseAltSchemeCB->setChecked(source.Params.UseAltScheme);
    // toggled fires only when the check state changes, so the handler is run here to set the
    // read-only state and the enabled choices for the loaded value in every case.
    SourceUseAltSchemeCBChange();
    FFilling = false;
}

void TVideoSourceFrm::WriteBack(TVideoSource& source) const {
    source.Name = SourceNameED->text().replace(' ', '_');
    source.Path = SourcePathED->text();
    source.Mask = SourceMaskED->text();
    // None writes an empty recorder name; any other choice stores the displayed name.
    source.Recorder = SourceRecorderCB->currentIndex() > 0 ? SourceRecorderCB->currentText() : "";
    source.IncludeSubfolders = SourceSubfoldersCB->isChecked();
    // indexOf gives -1 for a typed name that matches no type, and the stored type is then kept.
    const int type = VideoTypeNames.indexOf(SourceTypeED->currentText());
    if (type >= 0) {
        source.VideoType = type;
    }
    source.Enabled = SourceEnabledCB->isChecked();
    source.Params.DeleteSourceAfterXcode = SourceDelSourceED->isChecked();
    source.Params.Commercials = SourceCommercialsCB->currentIndex();
    source.Params.Codec = SourceCodecRG->ItemIndex();
    source.Params.Quality = SourceQualityRG->ItemIndex();
    source.Params.Resolution = SourceResoutionRG->ItemIndex();
    source.Params.CustomResX = WidthResED->value();
    source.Params.CustomResY = HeightResED->value();
    // The box holds either the composed command or the typed one, so both modes store what is
    // shown.
    source.Params.EncodeCmd = EncoderStringLB->toPlainText();
    source.Params.UseAltScheme = SourceUseAltSchemeCB->isChecked();
    source.Params.CopyPicture = SourceCopyPictureCB->isChecked();
    source.Params.KeepCaptions = SourceKeepCaptionsCB->isChecked();
}

void TVideoSourceFrm::EnableCustomSize() {
    // Index 2 is the custom resolution, the item the width and height edits sit beside.
    const bool custom = SourceResoutionRG->ItemIndex() == 2;
    WidthResED->setEnabled(custom);
    HeightResED->setEnabled(custom);
}

void TVideoSourceFrm::OKBtnClick() {
    QString problem;
    // Only the first missing field is reported, and the dialog stays open.
    if (SourceNameED->text().isEmpty()) {
        problem = tr("You need to give the source a name");
    } else if (SourcePathED->text().isEmpty()) {
        problem = tr("You need to specifiy a path to the video files");
    } else if (SourceMaskED->text().isEmpty()) {
        problem = tr("You need to specifiy a file mask");
    }
    if (!problem.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Clipwagon"), problem);
        return;
    }
    // The dialog also stays open when this returns false.
    if (!FolderExistsOrIsKept(this, SourcePathED->text())) {
        return;
    }
    accept();
}

// Choosing the recording program sets the mask and subfolders as it writes its recordings.
void TVideoSourceFrm::SourceRecorderCBChange(int index) {
    // For example, index 0 (None) becomes -1. A recorder whose mask is empty leaves the mask and
    // the subfolders box unchanged.
    const int recorder = index - 1;
    if (!MaskForRecorder(recorder).isEmpty()) {
        SourceMaskED->setText(MaskForRecorder(recorder));
        SourceSubfoldersCB->setChecked(RecorderUsesSubfolders(recorder));
    }
}

void TVideoSourceFrm::SourceUseAltSchemeCBChange() {
    const bool typed = SourceUseAltSchemeCB->isChecked();
    EncoderStringLB->setReadOnly(!typed);
    SourceCodecRG->setEnabled(!typed);
    SourceQualityRG->setEnabled(!typed);
    SourceResoutionRG->setEnabled(!typed);
    SourceCopyPictureCB->setEnabled(!typed);  // a typed command runs as typed
    SourceKeepCaptionsCB->setEnabled(!typed);
    // Leaving custom mode shows the command stored in the source again, replacing whatever was
    // typed. It is not rebuilt from the current choices until one of them changes.
    if (!typed && FSource) {
        EncoderStringLB->setPlainText(FSource->Params.EncodeCmd);
    }
    EncoderStringLB->setToolTip(typed ? CommandHint : QString());
}

// The user's pick of a codec brings its own copy default: on for today's players, off for the
// iPod's.
void TVideoSourceFrm::SourceCodecRGChange(int index) {
    SourceCopyPictureCB->setChecked(IsPlayerCodec(index));
}

void TVideoSourceFrm::SourceResoutionRGChange() {
    EnableCustomSize();
    UpdateEncodeStr();
}

void TVideoSourceFrm::UpdateEncodeStr() {
    // Nothing is rebuilt without a source or while FillControls runs.
    if (!FSource || FFilling) {
        return;
    }
    // The working copy only: the source itself changes on OK alone.
    TEncodingParams& params = FParams;
    if (SourceUseAltSchemeCB->isChecked()) {
        // In custom mode the typed text is stored unchanged and the choices are ignored.
        params.UseAltScheme = true;
        params.EncodeCmd = EncoderStringLB->toPlainText();
        return;
    }
    params.Codec = SourceCodecRG->ItemIndex();
    params.Quality = SourceQualityRG->ItemIndex();
    params.Resolution = SourceResoutionRG->ItemIndex();
    params.CustomResX = WidthResED->value();
    params.CustomResY = HeightResED->value();
    params.UseAltScheme = false;
    // Composed from the working copy just updated; the box then shows it, and WriteBack stores it
    // on OK.
    params.EncodeCmd = ComposeEncodeCmd(params);
    EncoderStringLB->setPlainText(params.EncodeCmd);
}
