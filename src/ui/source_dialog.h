#pragma once
// "Video source parameters": edits an existing video source in place (folder, mask, type,
// enabled, deleting recordings, encoder settings or a typed encoder command) and shows the
// encoder command live.

#include "recordings/encoding_params.h"
#include "ui/fade.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QWidget;
class TBrowseEdit;
class TRadioGroup;
class TVideoSource;

class TVideoSourceFrm : public TFadingDialog {
    Q_OBJECT
  public:
    explicit TVideoSourceFrm(QWidget* parent = nullptr);

    // Shows the dialog modally for source and writes the controls back into it on OK; Cancel
    // leaves the source exactly as it was. Always true.
    bool Edit(TVideoSource* source);

    QCheckBox* SourceEnabledCB;
    QLineEdit* SourceNameED;
    TBrowseEdit* SourcePathED;
    QLineEdit* SourceMaskED;
    QComboBox* SourceRecorderCB;  // "None", then the recorders of RecorderNames
    QCheckBox* SourceSubfoldersCB;
    QComboBox* SourceTypeED;
    QCheckBox* SourceDelSourceED;
    QComboBox* SourceCommercialsCB;  // leave commercial breaks in, mark them, cut them out
    TRadioGroup* SourceCodecRG;
    TRadioGroup* SourceQualityRG;
    TRadioGroup* SourceResoutionRG;
    QWidget* CustomResPanel;
    QSpinBox* WidthResED;
    QSpinBox* HeightResED;
    QPlainTextEdit* EncoderStringLB;
    QCheckBox* SourceUseAltSchemeCB;
    QCheckBox* SourceCopyPictureCB;  // copy the picture when the player shows it as it is
    QCheckBox* SourceKeepCaptionsCB;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // The hint of the command box while a typed command is in use.
    static const QString CommandHint;

  protected:
    std::optional<QPoint> Placement(const QPoint& cursor) const override;

  private:
    void BuildControls();
    void FillControls(const TVideoSource& source);
    void WriteBack(TVideoSource& source) const;
    void EnableCustomSize();

    void OKBtnClick();
    void SourceUseAltSchemeCBChange();
    void SourceRecorderCBChange(int index);
    void SourceResoutionRGChange();
    void SourceCodecRGChange(int index);
    void UpdateEncodeStr();

    TVideoSource* FSource = nullptr;
    // The encoding settings as the user changes them, with the command built from them.
    TEncodingParams FParams;
    bool FFilling = false;
};
