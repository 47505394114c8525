/*
 * A modal dialog for one show's settings. Execute loads the record into the controls and shows the
 * podcast feed address and its QR code when the feed writer has an address. On OK it checks any
 * changed artwork before writing the record back and saving it. Each of the two check boxes
 * enables the control it governs, and Execute also calls their handlers so the controls match the
 * loaded state.
 */
#include "ui/show_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "engine/engine.h"
#include "medialibrary/artwork.h"
#include "ui/dialog_controls.h"
#include "ui/qr_view.h"

TShowInfoDlg::TShowInfoDlg(TEngine* engine, QWidget* parent)
    : TFadingDialog(parent), FEngine(engine) {
    setWindowTitle(tr("Set Keep at Most"));
    BuildControls();
}

void TShowInfoDlg::BuildControls() {
    auto* management = new QGroupBox(tr("iPod Video management"));
    NumShowsLB = new QLabel(QStringLiteral("0"));
    KeepAtMostED = new QSpinBox;
    KeepAtMostED->setRange(0, 999);
    KeepAllCB = new QCheckBox(tr("Keep all"));
    auto* managementGrid = new QGridLayout(management);
    managementGrid->addWidget(new QLabel(tr("Current number of shows: ")), 0, 0, Qt::AlignRight);
    managementGrid->addWidget(NumShowsLB, 0, 1, 1, 2);
    managementGrid->addWidget(new QLabel(tr("Keep at most : ")), 1, 0, Qt::AlignRight);
    managementGrid->addWidget(KeepAtMostED, 1, 1);
    managementGrid->addWidget(KeepAllCB, 1, 2);
    managementGrid->setColumnStretch(2, 1);
    SetBoldTitle(management);

    auto* artwork = new QGroupBox(tr("Show artwork (shown in the media library and on the iPod)"));
    ShowArtED = new TBrowseEdit(TBrowseEdit::bmFile);
    ShowArtED->FileFilter = tr("Images (*.jpg *.jpeg *.png *.bmp *.gif);;All files (*)");
    auto* artworkBox = new QVBoxLayout(artwork);
    artworkBox->addWidget(ShowArtED);

    auto* podcast = new QGroupBox(tr("Podcast settings"));
    CreatePodcastCB = new QCheckBox(tr("Create podcast feed for this show"));
    PodcastURLED = new QLineEdit;
    PodcastURLED->setReadOnly(true);
    auto* podcastBox = new QVBoxLayout(podcast);
    podcastBox->addWidget(CreatePodcastCB);
    podcastBox->addWidget(new QLabel(tr("Podcast feed URL:")));
    podcastBox->addWidget(PodcastURLED);
    PodcastQR = new TQrView;
    podcastBox->addWidget(PodcastQR);
    FeedAddressLB = new QLabel;
    FeedAddressLB->setWordWrap(true);
    podcastBox->addWidget(FeedAddressLB);
    SetBoldTitle(podcast);

    QHBoxLayout* buttons = NewOkCancelRow(OKBtn, CancelBtn);

    auto* top = new QVBoxLayout(this);
    top->addWidget(management);
    top->addWidget(artwork);
    top->addWidget(podcast);
    top->addLayout(buttons);
    top->setSizeConstraint(QLayout::SetFixedSize);
    PodcastURLED->setMinimumWidth(340);

    connect(KeepAllCB, &QCheckBox::toggled, this, &TShowInfoDlg::KeepAllCBClick);
    connect(CreatePodcastCB, &QCheckBox::toggled, this, &TShowInfoDlg::CreatePodcastCBClick);
    connect(OKBtn, &QPushButton::clicked, this, &TShowInfoDlg::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &TShowInfoDlg::reject);
}

QString TShowInfoDlg::FeedAddressMissingText() {
    return tr("No feed is written while feeds have no web address: set the web server domain "
              "name in the options, or let Clipwagon serve the feeds itself (clipwagon option "
              "set ServeEnabled yes).");
}

std::optional<QPoint> TShowInfoDlg::Placement(const QPoint& cursor) const {
    // Opens 10 pixels to the right of the cursor and vertically centred on it: a dialog 300 pixels
    // high has its top 150 above the cursor.
    return QPoint(cursor.x() + 10, cursor.y() - height() / 2);
}

void TShowInfoDlg::KeepAllCBClick() {
    KeepAtMostED->setEnabled(!KeepAllCB->isChecked());
}

void TShowInfoDlg::CreatePodcastCBClick() {
    PodcastURLED->setEnabled(CreatePodcastCB->isChecked());
}

bool TShowInfoDlg::Execute(TShowSettings* show) {
    setWindowTitle(show->Name);
    NumShowsLB->setText(QString::number(show->InLibrary));
    KeepAtMostED->setValue(show->Quota);
    KeepAllCB->setChecked(show->KeepAll);
    // setChecked emits toggled only when the state changes, so the handler is called directly to
    // bring the spin box in line with the loaded value.
    KeepAllCBClick();
    CreatePodcastCB->setChecked(show->Podcasting);
    CreatePodcastCBClick();
    ShowArtED->setText(show->AlbumArt);
    // Shown whether or not the show is podcast, so the user can see where it would be; without
    // an address there is none, and the dialog says what is missing.
    const bool hasAddress = FEngine->FeedWriter()->HasFeedAddress();
    PodcastURLED->setText(hasAddress ? FEngine->FeedWriter()->FeedURL(*show) : QString());
    // Scrolled to the start, so a long address shows its beginning.
    PodcastURLED->setCursorPosition(0);
    PodcastQR->SetText(hasAddress ? PodcastURLED->text() : QString());
    FeedAddressLB->setText(hasAddress ? QString() : FeedAddressMissingText());
    FeedAddressLB->setVisible(!hasAddress);
    // Artwork that can not be stored is refused here, once, rather than at every add; an image of
    // another kind is converted.
    QString artwork = show->AlbumArt;
    for (;;) {
        if (exec() != QDialog::Accepted) {
            return false;
        }
        // An unchanged path is not prepared again; the comparison uses the text as typed, before
        // trimming.
        if (ShowArtED->text() == show->AlbumArt) {
            break;
        }
        QString problem;
        // On success, artwork becomes whatever PrepareArtwork returns, and that is what gets
        // stored, not necessarily the typed path.
        artwork = PrepareArtwork(ShowArtED->text().trimmed(), show->Name,
                                 FEngine->DataFolder() + "artwork", &problem);
        if (problem.isEmpty()) {
            break;
        }
        // After the warning the loop opens the dialog again with the user's entries as they were,
        // so cancelling at that point discards every change.
        QMessageBox::warning(this, "Clipwagon", problem);
    }
    // Reached only after OK with the artwork accepted; nothing in the record is written before
    // this point.
    show->KeepAll = KeepAllCB->isChecked();
    show->Quota = KeepAtMostED->value();
    show->Podcasting = CreatePodcastCB->isChecked();
    show->AlbumArt = artwork;
    show->Save();
    return true;
}
