/*
 * Shows a one-time pairing address for the built-in server, as a QR code and as selectable text,
 * above the list of browsers already paired. A TWebSessions made from the data folder supplies the
 * code and the device list and carries out forgetting; the dialog owns it and only keeps its
 * widgets in step with it. The constructor asks for a code once, so each new dialog gets a fresh
 * one, and fills the list. After any forget the list is rebuilt from the sessions.
 */
#include "ui/pairing_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "serve/web_sessions.h"
#include "ui/qr_view.h"

TPairingDialog::TPairingDialog(const QString& dataFolder, const QString& baseAddress,
                               QWidget* parent)
    : QDialog(parent),
      FSessions(std::make_unique<TWebSessions>(dataFolder)),
      FBaseAddress(baseAddress) {
    setWindowTitle(tr("Pair a phone"));
    PairingQR = new TQrView;
    PairingAddressLB = new QLabel;
    PairingAddressLB->setTextInteractionFlags(Qt::TextSelectableByMouse);
    PairingAddressLB->setWordWrap(true);
    DevicesLV = new QListWidget;
    ForgetBtn = new QPushButton(tr("&Forget"));
    ForgetBtn->setToolTip(tr("End the selected browser's session: it must be paired again"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(tr("Point the phone's camera at the code, or open the address "
                      "in its browser. It pairs one browser, once, within 10 "
                      "minutes; that browser may then see and steer Clipwagon.")));
    layout->addWidget(PairingQR);
    layout->addWidget(PairingAddressLB);
    layout->addWidget(new QLabel(tr("Paired browsers:")));
    layout->addWidget(DevicesLV);
    layout->addWidget(ForgetBtn, 0, Qt::AlignLeft);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ForgetBtn, &QPushButton::clicked, this, &TPairingDialog::ForgetBtnClick);
    // Forget is enabled only while at least one browser is selected; FillDevices switches it off
    // again, because clearing the list leaves nothing selected.
    connect(DevicesLV, &QListWidget::itemSelectionChanged, this,
            [this] { ForgetBtn->setEnabled(!DevicesLV->selectedItems().isEmpty()); });
    NewCode();
    FillDevices();
}

TPairingDialog::~TPairingDialog() = default;

void TPairingDialog::NewCode() {
    QString error;
    const QByteArray code = FSessions->NewPairingCode(PairingCodeSeconds, &error);
    // An empty code means the sessions could not make one. The label then shows the reason, and
    // the QR view is left as it was, which on the first call is empty.
    if (code.isEmpty()) {
        PairingAddressLB->setText(tr("No pairing address could be made: %1").arg(error));
        return;
    }
    // FBaseAddress is appended to directly, so it must end with a slash: a base ending in "/"
    // gives "<base>pair?code=<code>".
    const QString address = FBaseAddress + "pair?code=" + QString::fromLatin1(code);
    PairingQR->SetText(address);
    PairingAddressLB->setText(address);
}

void TPairingDialog::FillDevices() {
    DevicesLV->clear();
    for (const TWebDevice& device : FSessions->Devices()) {
        auto* item = new QListWidgetItem(
            tr("%1 (%2), paired %3, last seen %4")
                .arg(device.Name, device.Id,
                     device.Paired.toLocalTime().toString("yyyy-MM-dd HH:mm"),
                     device.LastSeen.toLocalTime().toString("yyyy-MM-dd HH:mm")),
            DevicesLV);
        // The id is kept on the item, so forgetting never has to parse the displayed text back.
        item->setData(Qt::UserRole, device.Id);
    }
    ForgetBtn->setEnabled(false);
}

void TPairingDialog::ForgetBtnClick() {
    QString error;
    for (const QListWidgetItem* item : DevicesLV->selectedItems()) {
        // A failure with an empty error message is passed over and the next selected browser is
        // tried. The first failure that has a message stops the loop and is shown, and later
        // selections are left untouched.
        if (!FSessions->Forget(item->data(Qt::UserRole).toString(), &error) && !error.isEmpty()) {
            QMessageBox::warning(this, windowTitle(), error);
            break;
        }
    }
    // The list is rebuilt even after a failure, so browsers forgotten before it still drop out of
    // the list.
    FillDevices();
}
