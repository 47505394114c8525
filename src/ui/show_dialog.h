#pragma once
// The settings of one show: keep at most so many episodes or all of them, write a podcast feed,
// and the picture the media library shows as the show's artwork.

#include "ui/fade.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TBrowseEdit;
class TQrView;
class TShowSettings;
class TEngine;

class TShowInfoDlg : public TFadingDialog {
    Q_OBJECT
  public:
    explicit TShowInfoDlg(TEngine* engine, QWidget* parent = nullptr);

    // Shows the dialog for show; on OK writes the settings into the record, saves it and returns
    // true. Otherwise the record stays as it was and the result is false. The record is not
    // kept beyond the call: every full rescan rebuilds the show records.
    bool Execute(TShowSettings* show);
    // What the dialog says under the feed address while feeds have none.
    static QString FeedAddressMissingText();

    QLabel* NumShowsLB;
    QSpinBox* KeepAtMostED;
    QCheckBox* KeepAllCB;
    TBrowseEdit* ShowArtED;
    QCheckBox* CreatePodcastCB;
    QLineEdit* PodcastURLED;
    // The feed's address as a QR code, for a phone's camera; empty while it has no address.
    TQrView* PodcastQR;
    QLabel* FeedAddressLB;  // what a feed lacks while it has no address
    QPushButton* CancelBtn;
    QPushButton* OKBtn;

  protected:
    std::optional<QPoint> Placement(const QPoint& cursor) const override;

  private:
    void BuildControls();
    void KeepAllCBClick();
    void CreatePodcastCBClick();

    TEngine* FEngine;
};
