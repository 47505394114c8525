// The options dialog's "Serve feeds and status" box: whether Clipwagon serves its feeds, videos
// and status page over HTTP, on which of this machine's addresses and on which port.

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

#include "engine/engine.h"
#include "serve/serve_options.h"
#include "ui/dialog_controls.h"
#include "ui/options_dialog.h"
#include "ui/pairing_dialog.h"

namespace {
// The IPv4 wildcard, offered last in the address list and named in the OK warning.
const QString EveryAddress = QStringLiteral("0.0.0.0");
}

QGroupBox* TTranscodingOptionsFrm::BuildServeBox() {
    auto* box = new QGroupBox(tr("Serve feeds and status"));
    ServeEnabledCB = new QCheckBox(tr("Serve feeds, videos and a status page over HTTP"));
    ServeAddressCB = new QComboBox;
    // Editable, so an address missing from the list can be typed. OKBtnClick rejects one that is
    // not valid while serving is on.
    ServeAddressCB->setEditable(true);
    ServeAddressCB->setToolTip(
        tr("127.0.0.1 serves this computer only; choose the network's address so that a phone "
           "can subscribe, or 0.0.0.0 (IPv4) or :: (IPv4 and IPv6) for every address of this "
           "computer"));
    ServePortED = new QSpinBox;
    // Ports 1024 and up only.
    ServePortED->setRange(1024, 65535);
    ServeStatusLB = new QLabel;
    // Selectable, so the status page address can be copied from the label.
    ServeStatusLB->setTextInteractionFlags(Qt::TextSelectableByMouse);
    PairPhoneBtn = new QPushButton(tr("&Pair a phone..."));
    PairPhoneBtn->setToolTip(
        tr("Show a one-time address that lets a phone's browser see and steer Clipwagon, and "
           "the browsers paired so far"));
    auto* grid = new QGridLayout(box);
    grid->addWidget(ServeEnabledCB, 0, 0, 1, 2);
    grid->addWidget(new QLabel(tr("Address:")), 1, 0);
    grid->addWidget(ServeAddressCB, 1, 1);
    grid->addWidget(new QLabel(tr("Port:")), 2, 0);
    grid->addWidget(ServePortED, 2, 1, Qt::AlignLeft);
    grid->addWidget(ServeStatusLB, 3, 0, 1, 2);
    grid->addWidget(PairPhoneBtn, 4, 0, 1, 2, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    SetBoldTitle(box);

    // Any change to the checkbox, address or port refreshes the enabled states and the status
    // line.
    connect(ServeEnabledCB, &QCheckBox::toggled, this,
            &TTranscodingOptionsFrm::ServeControlsChange);
    connect(ServeAddressCB, &QComboBox::currentTextChanged, this,
            &TTranscodingOptionsFrm::ServeControlsChange);
    connect(ServePortED, &QSpinBox::valueChanged, this,
            &TTranscodingOptionsFrm::ServeControlsChange);
    connect(PairPhoneBtn, &QPushButton::clicked, this, &TTranscodingOptionsFrm::PairPhoneBtnClick);
    return box;
}

void TTranscodingOptionsFrm::FillServeControls(const TServeOptions& serve) {
    // The machine's addresses now: a laptop's network address changes from place to place.
    ServeAddressCB->clear();
    // The list is rebuilt on each fill with the wildcard appended last. Because the combo box is
    // editable, setCurrentText shows the saved address even when it is no longer among the
    // machine's addresses.
    ServeAddressCB->addItems(MachineAddresses() << EveryAddress);
    ServeAddressCB->setCurrentText(serve.Address);
    ServePortED->setValue(serve.Port);
    // Set last, and ServeControlsChange is then called directly, because toggled is not emitted
    // when the box already has that state.
    ServeEnabledCB->setChecked(serve.Enabled);
    ServeControlsChange();
}

void TTranscodingOptionsFrm::ServeControlsChange() {
    const bool enabled = ServeEnabledCB->isChecked();
    ServeAddressCB->setEnabled(enabled);
    ServePortED->setEnabled(enabled);
    // Built from the controls, not from the engine, so the status line shows the address the
    // edited settings would give.
    TServeOptions shown{enabled, ServeAddressCB->currentText().trimmed(), ServePortED->value()};
    QString status = IsValidServeAddress(shown.Address)
                         ? tr("Status page: %1").arg(ServerBaseAddress(shown))
                         : tr("Status page: (not an address; write it out, as 192.168.1.20)");
    // A wildcard address puts a warning line above the status, so the label reads two lines, for
    // example with 0.0.0.0.
    if (IsEveryAddress(shown.Address)) {
        status = tr("Every network this computer is on can reach the server.") + "\n" + status;
    }
    ServeStatusLB->setText(status);
    ServeStatusLB->setEnabled(enabled);
    // Pairing is offered only while serving is ticked.
    PairPhoneBtn->setEnabled(enabled);
}

// The address is where the server runs now: a pairing is for the server that answers.
void TTranscodingOptionsFrm::PairPhoneBtnClick() {
    // A local modal dialog; nothing it does passes back through this dialog's controls.
    TPairingDialog pairing(FEngine->DataFolder(), ServerBaseAddress(FEngine->Options().Serve), this);
    pairing.exec();
}

void TTranscodingOptionsFrm::WriteBackServe(TServeOptions& serve) {
    serve.Enabled = ServeEnabledCB->isChecked();
    const QString address = ServeAddressCB->currentText().trimmed();
    // An invalid typed address leaves the stored one unchanged. With serving on, OKBtnClick has
    // already refused such an address, so this only happens with serving off.
    if (IsValidServeAddress(address)) {
        serve.Address = address;
    }
    serve.Port = ServePortED->value();
}

void TTranscodingOptionsFrm::OKBtnClick() {
    const QString address = ServeAddressCB->currentText().trimmed();
    // An invalid address is let through while serving is off, since WriteBackServe then keeps the
    // previous one.
    if (ServeEnabledCB->isChecked() && !IsValidServeAddress(address)) {
        QMessageBox::warning(this, windowTitle(),
                             tr("\"%1\" is not an IP address. Choose one of this computer's "
                                "addresses from the list, or %2 to serve on all of them.")
                                 .arg(address, EveryAddress));
        // The dialog stays open with the address field focused, so the address can be corrected.
        ServeAddressCB->setFocus();
        return;
    }
    accept();
}
