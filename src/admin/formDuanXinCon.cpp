/*
 * Sends one text message through an SMS gateway and logs each outcome in a read-only box. The
 * configuration fills the account fields when the dialog is built; connecting reads it again to
 * pick the kind of gateway, then passes on what the fields hold. A positive smsHandle marks a live
 * connection, and testing, sending and disconnecting check it first, so a connect has to succeed
 * before them. Handle and gateway outlast the dialog, hence a new dialog can find a connection
 * already open.
 */
#include "formDuanXinCon.h"

#include "core/AppConfig.h"
#include "views/FormHelpers.h"
#include "views/WindowHelpers.h"
#include "core/des.h"
#include "core/gUnitVemtrix.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/Modal.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString section = QStringLiteral("SmsGateway");

// The defaults stand for a gateway that is not set up: an empty server makes btnConnectClick
// choose NotConfiguredGateway.
struct GatewaySettings {
    QString server, port, account, password;
    int timeoutMs = 10000;
};

// Nothing of the gateway lives in the code: without the section it is not set up.
GatewaySettings readSettings()
{
    GatewaySettings s;
    okv::IniFile ini;
    if (!ini.load(okv::config::configPath()))
        return s;
    s.server = ini.value(section, QStringLiteral("Server"));
    s.port = ini.value(section, QStringLiteral("Port"));
    s.account = ini.value(section, QStringLiteral("Account"));
    // A password that cannot be deciphered is left empty instead of letting the error out, since
    // the constructor calls this too and would fail with it.
    try {
        s.password = decipherConfigPassword(ini.value(section, QStringLiteral("PassWord")));
    } catch (const CipherError &) {
        s.password.clear();
    }
    bool ok = false;
    // The file holds seconds, the gateway takes milliseconds: 30 becomes 30000. A missing,
    // non-numeric, zero or negative entry keeps the default of 10000.
    const int seconds = ini.value(section, QStringLiteral("Timeout")).toInt(&ok);
    if (ok && seconds > 0)
        s.timeoutMs = seconds * 1000;
    return s;
}

} // namespace

TfrmDuanXinCon::TfrmDuanXinCon(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmDuanXinCon"));
    setWindowTitle(QStringLiteral("短信发送"));
    const GatewaySettings settings = readSettings();

    auto field = [this](const char *name, const QString &text) {
        auto *e = new QLineEdit(text, this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    GroupBox1 = new QGroupBox(QStringLiteral("帐户登陆"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Edserver = field("Edserver", settings.server);
    Edserver->setReadOnly(true);
    Edport = field("Edport", settings.port.isEmpty() ? QStringLiteral("8018") : settings.port);
    Edport->setReadOnly(true);
    Edaccount = field("Edaccount", settings.account);
    Edpwd = field("Edpwd", settings.password);
    Edpwd->setEchoMode(QLineEdit::Password);
    btnConnect = okv::makeButton(QStringLiteral("连接"), "btnConnect", this);
    btnDisconnect = okv::makeButton(QStringLiteral("断开"), "btnDisconnect", this);
    btnDisconnect->setEnabled(false);
    btnDisconnect->setVisible(false);
    btnTest = okv::makeButton(QStringLiteral("测试连接"), "btnTest", this);
    btnTest->setVisible(false);
    auto *account = new QFormLayout;
    account->addRow(QStringLiteral("服务器:"), Edserver);
    account->addRow(QStringLiteral("端口:"), Edport);
    account->addRow(QStringLiteral("帐号:"), Edaccount);
    account->addRow(QStringLiteral("密码:"), Edpwd);
    auto *accountButtons = new QHBoxLayout;
    for (QPushButton *b : {btnConnect, btnDisconnect, btnTest})
        accountButtons->addWidget(b);
    account->addRow(accountButtons);
    // setLayout moves the fields and buttons into the box, so hiding it hides them all;
    // btnConnectClick still reads their texts.
    GroupBox1->setLayout(account);
    GroupBox1->setVisible(false);

    GroupBox2 = new QGroupBox(QStringLiteral("发送内容"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    Edphone = field("Edphone", QString());
    Mmsg = new QPlainTextEdit(QStringLiteral("梦网网关测试信息，恭喜发财!!"), this);
    Mmsg->setObjectName(QStringLiteral("Mmsg"));
    btnSend = okv::makeButton(QStringLiteral("发送信息"), "btnSend", this);
    auto *content = new QFormLayout;
    content->addRow(QStringLiteral("手机号码:"), Edphone);
    content->addRow(QStringLiteral("信息内容:"), Mmsg);
    content->addRow(btnSend);
    GroupBox2->setLayout(content);

    GroupBox3 = new QGroupBox(QStringLiteral("提示信息"), this);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    MInfo = new QPlainTextEdit(this);
    MInfo->setObjectName(QStringLiteral("MInfo"));
    MInfo->setReadOnly(true);
    auto *info = new QVBoxLayout;
    info->addWidget(MInfo);
    GroupBox3->setLayout(info);

    auto *main = new QVBoxLayout(this);
    main->addWidget(GroupBox1);
    main->addWidget(GroupBox2);
    main->addWidget(GroupBox3);
    resize(420, 420);

    connect(btnConnect, &QPushButton::clicked, this, &TfrmDuanXinCon::btnConnectClick);
    connect(btnDisconnect, &QPushButton::clicked, this, &TfrmDuanXinCon::btnDisconnectClick);
    connect(btnTest, &QPushButton::clicked, this, &TfrmDuanXinCon::btnTestClick);
    connect(btnSend, &QPushButton::clicked, this, &TfrmDuanXinCon::btnSendClick);
}

// Puts the newest line on top: after "a" and then "b" the box shows b above a.
void TfrmDuanXinCon::addInfo(const QString &line)
{
    const QString lines = MInfo->toPlainText();
    MInfo->setPlainText(lines.isEmpty() ? line : line + QLatin1Char('\n') + lines);
}

// Gives callers a gateway even if none was chosen yet. The reference holds until btnConnectClick
// puts another gateway in smsGateway.
okv::sms::Gateway &TfrmDuanXinCon::gateway()
{
    if (!smsGateway)
        smsGateway = std::make_unique<okv::sms::NotConfiguredGateway>();
    return *smsGateway;
}

void TfrmDuanXinCon::btnConnectClick()
{
    int port = 8018;
    const QString portText = Edport->text().trimmed();
    if (!portText.isEmpty()) {
        bool ok = false;
        port = portText.toInt(&ok);
        // Text such as "80a" ends here, before the handle or the gateway is touched.
        if (!ok) {
            okv::msg::warn(this, appTitle, QStringLiteral("“%1”不是有效的整数值").arg(Edport->text()));
            return;
        }
    }
    // An open connection, perhaps from an earlier dialog, is reported and kept; connecting anew
    // would replace the gateway its handle belongs to.
    if (smsHandle > 0) {
        addInfo(QStringLiteral("连接成功!连接句柄:%1").arg(smsHandle));
    } else {
        // This reading decides only the kind of gateway and its timeout; server, port, account and
        // password come from the fields.
        const GatewaySettings settings = readSettings();
        if (settings.server.trimmed().isEmpty())
            smsGateway = std::make_unique<okv::sms::NotConfiguredGateway>();
        else
            smsGateway = std::make_unique<okv::sms::HttpGateway>(settings.timeoutMs);
        // The result is stored even on failure. The other handlers test for a value above 0, so a
        // kept error code of -1 counts as not connected.
        smsHandle = smsGateway->connect(Edserver->text().trimmed(), port, Edaccount->text().trimmed(),
                                        Edpwd->text().trimmed());
        if (smsHandle > 0) {
            addInfo(QStringLiteral("连接成功!连接句柄:%1").arg(smsHandle));
        } else {
            addInfo(QStringLiteral("连接失败!错误代码为:%1").arg(smsHandle));
            if (!smsGateway->configured())
                addInfo(QStringLiteral("没有配置短信网关"));
        }
    }
    // Both branches come here, so the buttons of a new dialog also come to match a connection it
    // found open.
    if (smsHandle > 0) {
        btnConnect->setEnabled(false);
        btnDisconnect->setEnabled(true);
    }
}

void TfrmDuanXinCon::btnDisconnectClick()
{
    if (smsHandle <= 0)
        return;
    // The handle is cleared last, because the gateway and the message both need it.
    gateway().disconnect(smsHandle);
    addInfo(QStringLiteral("断开连接!%1").arg(smsHandle));
    btnConnect->setEnabled(true);
    btnDisconnect->setEnabled(false);
    smsHandle = 0;
}

void TfrmDuanXinCon::btnTestClick()
{
    if (smsHandle <= 0) {
        addInfo(QStringLiteral("没有连接到任何服务器!!!"));
        return;
    }
    const int result = gateway().testConnection(smsHandle);
    if (result == 1) {
        addInfo(QStringLiteral("测试连接成功!"));
        return;
    }
    // Any result but 1 also drops the connection, so sending is refused until a new connect
    // succeeds.
    addInfo(QStringLiteral("测试连接失败!返回:%1").arg(result));
    btnDisconnectClick();
}

void TfrmDuanXinCon::btnSendClick()
{
    if (smsHandle <= 0) {
        addInfo(QStringLiteral("没有连接到任何服务器!!!"));
        return;
    }
    const int result = gateway().sendSms(smsHandle, Edphone->text().trimmed(), Mmsg->toPlainText().trimmed());
    addInfo(result == 1 ? QStringLiteral("发送信息成功") : QStringLiteral("发送信息失败!返回:%1").arg(result));
}

void openSmsDialog(const QString &phone)
{
    if (frmDuanXinCon)
        frmDuanXinCon->close();
    TfrmDuanXinCon *dialog = renewDialog(frmDuanXinCon);
    // The number has to be in place before the modal call, which holds this function up until the
    // dialog closes.
    dialog->Edphone->setText(phone);
    okv::execModal(dialog);
}
