#pragma once
// "短信发送": one text message to a mobile number through the SMS gateway.
// Its account box stays hidden; server, port, account and password come from
// the [SmsGateway] section of config.ini (the password enciphered as the
// database password is). The connection lives in smsHandle and in
// smsGateway, not in the dialog: closing the dialog does not disconnect.

#include "platform/SmsGateway.h"

#include <QDialog>
#include <QPointer>
#include <memory>

class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The gateway that smsHandle belongs to; set by 连接.
inline std::unique_ptr<okv::sms::Gateway> smsGateway;

class TfrmDuanXinCon : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDuanXinCon(QWidget *parent = nullptr);

    QGroupBox *GroupBox1 = nullptr; // 帐户登陆, hidden
    QLineEdit *Edserver = nullptr;
    QLineEdit *Edport = nullptr;
    QLineEdit *Edaccount = nullptr;
    QLineEdit *Edpwd = nullptr;
    QPushButton *btnConnect = nullptr;    // 连接
    QPushButton *btnDisconnect = nullptr; // 断开, hidden
    QPushButton *btnTest = nullptr;       // 测试连接, hidden
    QGroupBox *GroupBox2 = nullptr; // 发送内容
    QLineEdit *Edphone = nullptr;
    QPlainTextEdit *Mmsg = nullptr;
    QPushButton *btnSend = nullptr; // 发送信息
    QGroupBox *GroupBox3 = nullptr; // 提示信息
    QPlainTextEdit *MInfo = nullptr;

    void btnConnectClick();
    void btnDisconnectClick();
    void btnTestClick();
    void btnSendClick();

private:
    void addInfo(const QString &line);
    okv::sms::Gateway &gateway();
};

inline QPointer<TfrmDuanXinCon> frmDuanXinCon;

// The supplier list's 发送短信: a new dialog with the phone number, shown modally.
void openSmsDialog(const QString &phone);
