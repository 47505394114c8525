#pragma once
// "Pair a phone": a one-time address, as a QR code and as text, that signs one browser in to the
// built-in server's page (valid for 10 minutes, once), and the browsers paired so far, each of
// which can be forgotten. The same as `clipwagon serve pair`, `serve devices` and `serve forget`.

#include <QDialog>
#include <memory>

class QLabel;
class QListWidget;
class QPushButton;
class TQrView;
class TWebSessions;

class TPairingDialog : public QDialog {
    Q_OBJECT
  public:
    // dataFolder holds the paired browsers; baseAddress is where the server is reached.
    TPairingDialog(const QString& dataFolder, const QString& baseAddress,
                   QWidget* parent = nullptr);
    ~TPairingDialog() override;

    TQrView* PairingQR;
    QLabel* PairingAddressLB;
    QListWidget* DevicesLV;
    QPushButton* ForgetBtn;

  private:
    void NewCode();
    void FillDevices();
    void ForgetBtnClick();

    std::unique_ptr<TWebSessions> FSessions;
    QString FBaseAddress;
};
