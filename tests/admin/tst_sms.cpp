// The SMS dialog against a fake HTTP gateway on 127.0.0.1: the four buttons'
// lines, no request without a connection or a configuration, texts arriving
// as typed, and the supplier list's hidden 发送短信.

#include "TestSupport.h"

#include "AdminMenu.h"
#include "formDuanXinCon.h"
#include "core/AppConfig.h"
#include "core/des.h"
#include "core/formDataModule.h"
#include "shell/formMain.h"
#include "core/gUnitVemtrix.h"
#include "partners/frmWangLaiDanWei.h"
#include "platform/IniFile.h"

#include <QGroupBox>
#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QtTest>

namespace {

// An HTTP gateway that answers each path as told and keeps every request.
class FakeGateway : public QObject {
public:
    // The path is the request's target as the client sent it; the form is the body, kept encoded
    // until a field is asked for.
    struct Request {
        QString path;
        QUrlQuery form;
        // FullyDecoded undoes the percent escapes, so a value sent as a%26b reads a&b. QUrlQuery
        // leaves a plus sign as it is, so a space has to arrive as %20 to compare equal.
        QString field(const QString &name) const { return form.queryItemValue(name, QUrl::FullyDecoded); }
    };
    QList<Request> requests;
    QHash<QString, std::pair<int, QByteArray>> answers; // path → status, body
    // Such a request is still recorded in requests; its socket just stays open with nothing
    // written.
    QStringList silent;                                 // paths left without an answer

    FakeGateway()
    {
        // No port is named, so the system picks a free one; port() tells the tests which to put in
        // the configuration.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied until
            // it gives null.
            while (QTcpSocket *s = m_server.nextPendingConnection())
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
        });
    }
    int port() const { return m_server.serverPort(); }
    QStringList paths() const
    {
        QStringList p;
        for (const Request &r : requests)
            p << r.path;
        return p;
    }

private:
    // Runs on each readyRead, and a request may come in several pieces. It gathers them per socket
    // and returns early until the headers and the whole body are there, then records the request
    // and answers once.
    void read(QTcpSocket *s)
    {
        // A reference into the hash: it must not be used after the entry is removed below, so the
        // request takes its copies first.
        QByteArray &buffer = m_buffers[s];
        buffer += s->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        // Stays 0 when the header is missing, and the request then counts as complete at the blank
        // line.
        qsizetype length = 0;
        for (const QByteArray &l : lines) {
            // The name and its colon are 15 characters. Splitting at the line feed leaves a
            // carriage return on the line, which trimmed() takes off before the number is read.
            if (l.toLower().startsWith("content-length:"))
                length = l.mid(15).trimmed().toLongLong();
        }
        // The 4 is the blank line's two CR LF pairs: with end at 100 and a length of 20, the
        // request is complete at 124 bytes.
        if (buffer.size() < end + 4 + length)
            return;
        // "POST /send HTTP/1.1" gives /send as its second word; value() gives an empty path rather
        // than failing on a malformed line.
        const QList<QByteArray> requestLine = lines.first().split(' ');
        Request r{QString::fromUtf8(requestLine.value(1)), QUrlQuery(QString::fromUtf8(buffer.mid(end + 4, length)))};
        requests << r;
        m_buffers.remove(s);
        if (silent.contains(r.path))
            return;
        // A path without an entry gets status 200 and the body "1", which the dialog takes as
        // success for /send and /test, so tests set only the answers that differ.
        const auto [status, body] = answers.value(r.path, {200, QByteArray("1")});
        s->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " + QByteArray::number(body.size())
                 + "\r\nConnection: close\r\n\r\n" + body);
        // Closes only after the pending bytes are written, so the answer is not cut short.
        s->disconnectFromHost();
    }
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

QStringList infoLines(const TfrmDuanXinCon *d)
{
    // Splitting an empty text would give a list of one empty line, so an empty box is turned into
    // an empty list for the comparisons.
    const QString text = d->MInfo->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// The account box is hidden in the dialog's design; a test shows it to use it.
void showAccountBox(TfrmDuanXinCon *d)
{
    // The two buttons are hidden on their own account as well, so showing the box alone would not
    // bring them up.
    d->GroupBox1->setVisible(true);
    d->btnDisconnect->setVisible(true);
    d->btnTest->setVisible(true);
}

// The tests check the outcome straight after this returns. The fake gateway lives in the same
// thread, so a button's slot must keep events running while it waits for its answer.
void press(QPushButton *b)
{
    QTest::mouseClick(b, Qt::LeftButton);
}

} // namespace

// The handle and the gateway are globals that outlive a dialog, so init() and cleanup() bring
// them, the configuration folder and the fake back to a known state around each test.
class TestSms : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeGateway> m_gateway;

    // Writes the configuration into the test's own folder. The tests call it before openDialog(),
    // whose fields show these values; an empty timeout leaves that key out.
    void writeSection(const QString &server, const QString &port, const QString &timeout = QString())
    {
        okv::IniFile ini;
        ini.setValue(QStringLiteral("SmsGateway"), QStringLiteral("Server"), server);
        ini.setValue(QStringLiteral("SmsGateway"), QStringLiteral("Port"), port);
        ini.setValue(QStringLiteral("SmsGateway"), QStringLiteral("Account"), QStringLiteral("门店01"));
        // Stored enciphered, while the gateway must receive it in plain. Its &, = and space would
        // break a form body that was not escaped.
        ini.setValue(QStringLiteral("SmsGateway"), QStringLiteral("PassWord"), encipherConfigPassword(QStringLiteral("a&b=c 9")));
        if (!timeout.isEmpty())
            ini.setValue(QStringLiteral("SmsGateway"), QStringLiteral("Timeout"), timeout);
        QVERIFY(ini.save(okv::config::configPath()));
    }
    void configureFake() { writeSection(QStringLiteral("127.0.0.1"), QString::number(m_gateway->port())); }

    // A dialog as the opener makes it, left open for the test to drive, its
    // account box shown.
    TfrmDuanXinCon *openDialog(const QString &phone = QStringLiteral("13800000000"))
    {
        // The handler answers the modal run at once with Rejected, so openSmsDialog() returns
        // instead of waiting for a person. The dialog is then shown again without a modal loop,
        // and the test presses its buttons itself.
        okvtest::ModalRecorder modal;
        modal.handler = [](QDialog *) { return int(QDialog::Rejected); };
        openSmsDialog(phone);
        frmDuanXinCon->show();
        return frmDuanXinCon;
    }

private slots:
    void initTestCase()
    {
        // A skip here skips the whole class, though the supplier list's test is the one that opens
        // a database.
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        appTitle = QStringLiteral("Oskavel商业进销存-标准版");
    }
    void init()
    {
        // A new empty folder for each test: one that writes no section runs without a
        // configuration.
        m_dir = std::make_unique<QTemporaryDir>();
        okv::config::setExecutableDir(m_dir->path());
        m_gateway = std::make_unique<FakeGateway>();
        // A connection left by the test before would otherwise be found by the next dialog, as
        // connectionOutlivesTheDialog() shows.
        smsHandle = 0;
        smsGateway.reset();
    }
    void cleanup()
    {
        // The dialog goes before the gateway it talks to. Deleting is harmless when no dialog was
        // opened, as the pointer is then null.
        delete frmDuanXinCon.data();
        m_gateway.reset();
        okv::config::setExecutableDir(QString());
        m_dir.reset();
    }

    // Every button in turn, as the gateway answers; the newest line on top.
    void buttonsAgainstTheGateway()
    {
        configureFake();
        m_gateway->answers.insert(QStringLiteral("/connect"), {200, "7"});
        TfrmDuanXinCon *d = openDialog();
        QCOMPARE(d->windowTitle(), QStringLiteral("短信发送"));
        QVERIFY(!d->GroupBox1->isVisible());
        // With the box hidden, isVisible() would be false whatever the button's own state;
        // isVisibleTo() asks whether it would show if the box did.
        QVERIFY(!d->btnDisconnect->isVisibleTo(d->GroupBox1));
        QVERIFY(!d->btnTest->isVisibleTo(d->GroupBox1));
        QCOMPARE(d->Mmsg->toPlainText(), QStringLiteral("梦网网关测试信息，恭喜发财!!"));
        showAccountBox(d);
        QCOMPARE(d->Edserver->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(d->Edaccount->text(), QStringLiteral("门店01"));
        QCOMPARE(d->Edphone->text(), QStringLiteral("13800000000"));
        QVERIFY(!d->btnDisconnect->isEnabled());

        // Without a handle both buttons refuse by themselves: two equal lines and no request.
        press(d->btnSend);
        press(d->btnTest);
        QVERIFY(m_gateway->requests.isEmpty());
        QCOMPARE(infoLines(d), (QStringList{QStringLiteral("没有连接到任何服务器!!!"), QStringLiteral("没有连接到任何服务器!!!")}));

        press(d->btnConnect);
        QCOMPARE(m_gateway->paths(), QStringList{QStringLiteral("/connect")});
        QCOMPARE(m_gateway->requests.last().field(QStringLiteral("account")), QStringLiteral("门店01"));
        QCOMPARE(m_gateway->requests.last().field(QStringLiteral("password")), QStringLiteral("a&b=c 9"));
        QCOMPARE(infoLines(d).first(), QStringLiteral("连接成功!连接句柄:7"));
        QCOMPARE(smsHandle, 7);
        QVERIFY(!d->btnConnect->isEnabled());
        QVERIFY(d->btnDisconnect->isEnabled());

        // The blanks around the number must be gone when it reaches the gateway.
        okvtest::retype(d->Edphone, QStringLiteral(" 13912345678 "));
        // An unescaped & would cut the text short, and decoding it twice would turn the typed %20
        // into a space.
        okvtest::pasteInto(d->Mmsg, QStringLiteral("货到了 & 请查收: a+b=c%20"));
        press(d->btnSend);
        QCOMPARE(m_gateway->requests.last().path, QStringLiteral("/send"));
        QCOMPARE(m_gateway->requests.last().field(QStringLiteral("handle")), QStringLiteral("7"));
        QCOMPARE(m_gateway->requests.last().field(QStringLiteral("phone")), QStringLiteral("13912345678"));
        QCOMPARE(m_gateway->requests.last().field(QStringLiteral("text")), QStringLiteral("货到了 & 请查收: a+b=c%20"));
        QCOMPARE(infoLines(d).first(), QStringLiteral("发送信息成功"));

        // A refused text is reported with the gateway's answer and leaves the connection up: the
        // test after it still sends handle 7.
        m_gateway->answers.insert(QStringLiteral("/send"), {200, "-3"});
        press(d->btnSend);
        QCOMPARE(infoLines(d).first(), QStringLiteral("发送信息失败!返回:-3"));

        press(d->btnTest);
        QCOMPARE(m_gateway->requests.last().field(QStringLiteral("handle")), QStringLiteral("7"));
        QCOMPARE(infoLines(d).first(), QStringLiteral("测试连接成功!"));

        press(d->btnDisconnect);
        QCOMPARE(m_gateway->paths().last(), QStringLiteral("/disconnect"));
        // The line names the handle that was given up, although smsHandle is already 0 by now.
        QCOMPARE(infoLines(d).first(), QStringLiteral("断开连接!7"));
        QCOMPARE(smsHandle, 0);
        QVERIFY(d->btnConnect->isEnabled());
        QVERIFY(!d->btnDisconnect->isEnabled());
        QCOMPARE(infoLines(d), (QStringList{QStringLiteral("断开连接!7"), QStringLiteral("测试连接成功!"),
                                            QStringLiteral("发送信息失败!返回:-3"), QStringLiteral("发送信息成功"),
                                            QStringLiteral("连接成功!连接句柄:7"), QStringLiteral("没有连接到任何服务器!!!"),
                                            QStringLiteral("没有连接到任何服务器!!!")}));
    }

    // A failed connection test disconnects.
    void failedTestDisconnects()
    {
        configureFake();
        m_gateway->answers.insert(QStringLiteral("/connect"), {200, "12"});
        // Any other path would still get "1"; here the 0 makes the connection test fail.
        m_gateway->answers.insert(QStringLiteral("/test"), {200, "0"});
        TfrmDuanXinCon *d = openDialog();
        showAccountBox(d);
        press(d->btnConnect);
        press(d->btnTest);
        // Two presses, three requests: the failed test sends /disconnect itself, after logging its
        // own failure, so the disconnect line stands on top.
        QCOMPARE(m_gateway->paths(), (QStringList{QStringLiteral("/connect"), QStringLiteral("/test"), QStringLiteral("/disconnect")}));
        QCOMPARE(infoLines(d), (QStringList{QStringLiteral("断开连接!12"), QStringLiteral("测试连接失败!返回:0"),
                                            QStringLiteral("连接成功!连接句柄:12")}));
        QCOMPARE(smsHandle, 0);
        QVERIFY(d->btnConnect->isEnabled());
    }

    // What 连接 reports when the gateway does not give a handle.
    void failedConnections_data()
    {
        // "how" picks the gateway's behaviour and, for the plain answers, is also the body sent;
        // "code" is the number expected both in the dialog's line and in smsHandle.
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("code");
        // The code is the HTTP status made negative; the body is not looked at.
        QTest::newRow("server error") << "500" << -500;
        QTest::newRow("refused account") << "0" << 0;
        QTest::newRow("negative answer") << "-2" << -2;
        QTest::newRow("answer no number") << "text" << 0;
        QTest::newRow("nobody listening") << "closed" << -1001;
        QTest::newRow("no answer in time") << "silent" << -1005;
    }
    void failedConnections()
    {
        QFETCH(QString, how);
        QFETCH(int, code);
        if (how == QLatin1String("closed")) {
            // Takes a port from the system and gives it back, so that nothing is listening where
            // the configuration points.
            QTcpServer gone;
            QVERIFY(gone.listen(QHostAddress::LocalHost));
            const int port = gone.serverPort();
            gone.close();
            writeSection(QStringLiteral("127.0.0.1"), QString::number(port));
        } else {
            // The short timeout is for the silent row, which would otherwise wait for the default
            // one.
            writeSection(QStringLiteral("127.0.0.1"), QString::number(m_gateway->port()), QStringLiteral("1"));
            if (how == QLatin1String("silent"))
                m_gateway->silent << QStringLiteral("/connect");
            else if (how == QLatin1String("500"))
                m_gateway->answers.insert(QStringLiteral("/connect"), {500, "busy"});
            else
                m_gateway->answers.insert(QStringLiteral("/connect"), {200, how.toUtf8()});
        }
        TfrmDuanXinCon *d = openDialog();
        showAccountBox(d);
        press(d->btnConnect);
        QCOMPARE(infoLines(d), QStringList{QStringLiteral("连接失败!错误代码为:%1").arg(code)});
        // The failure's code is kept in the handle's place, so a handle of 0 or below has to count
        // as not connected; the press on send below checks that.
        QCOMPARE(smsHandle, code);
        QVERIFY(d->btnConnect->isEnabled());
        QVERIFY(!d->btnDisconnect->isEnabled());
        press(d->btnSend);
        QCOMPARE(m_gateway->paths().filter(QStringLiteral("/send")), QStringList());
    }

    // Without the section nothing is sent; 连接 says why.
    void notConfigured()
    {
        TfrmDuanXinCon *d = openDialog();
        showAccountBox(d);
        QCOMPARE(d->Edserver->text(), QString());
        // The port field shows a default even though no section exists.
        QCOMPARE(d->Edport->text(), QStringLiteral("8018"));
        press(d->btnConnect);
        press(d->btnSend);
        // Read from the bottom: connecting logs its code and then the reason, and sending adds its
        // own refusal on top.
        QCOMPARE(infoLines(d), (QStringList{QStringLiteral("没有连接到任何服务器!!!"), QStringLiteral("没有配置短信网关"),
                                            QStringLiteral("连接失败!错误代码为:-1")}));
        QVERIFY(m_gateway->requests.isEmpty());
    }

    // A port that is no whole number stops 连接 before the gateway is called.
    void portNoNumber()
    {
        writeSection(QStringLiteral("127.0.0.1"), QStringLiteral("80x"));
        // In place before the press, so the message box is recorded and does not stop the test.
        okvtest::BoxRecorder boxes;
        TfrmDuanXinCon *d = openDialog();
        showAccountBox(d);
        press(d->btnConnect);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("“80x”不是有效的整数值")});
        // The bad port ends the attempt early: no line is logged, and smsHandle keeps its 0
        // instead of taking a failure's code.
        QCOMPARE(infoLines(d), QStringList());
        QCOMPARE(smsHandle, 0);
        QVERIFY(m_gateway->requests.isEmpty());
    }

    // The connection outlives the dialog: a new one finds it, 连接 only
    // reports it, and sending goes through it.
    void connectionOutlivesTheDialog()
    {
        configureFake();
        m_gateway->answers.insert(QStringLiteral("/connect"), {200, "5"});
        TfrmDuanXinCon *first = openDialog();
        showAccountBox(first);
        press(first->btnConnect);
        // Closing does not disconnect: the handle 5 stays in the global.
        first->close();
        TfrmDuanXinCon *d = openDialog();
        showAccountBox(d);
        QCOMPARE(smsHandle, 5);
        // The new dialog does not look at the live connection when it opens; pressing connect is
        // what enables this button.
        QVERIFY(!d->btnDisconnect->isEnabled());
        press(d->btnConnect);
        QCOMPARE(infoLines(d), QStringList{QStringLiteral("连接成功!连接句柄:5")});
        QVERIFY(d->btnDisconnect->isEnabled());
        press(d->btnSend);
        // One /connect for two presses: the second reported the handle it found and sent nothing.
        QCOMPARE(m_gateway->paths(), (QStringList{QStringLiteral("/connect"), QStringLiteral("/send")}));
    }

    // The supplier list's hidden 发送短信 opens the dialog with the selected
    // supplier's phone once the administration menu has set its opener.
    void supplierListOpensTheDialog()
    {
        // Declared first and so destroyed last, after the main window and the list that use its
        // data.
        okvtest::TestDatabase db;
        okv::execute(db.fixture(), QStringLiteral("insert into 往来单位 (ID, 单位名称, 联系电话) values ('DW1', '甲厂', '13912345678')"));
        TfrmMain main;
        registerAdminMenu(&main);
        TfrmWangLaiDanWei list;
        list.show();
        QVERIFY(!list.btnSms->isVisible());
        // Selects the supplier's row, whose phone the button hands to the dialog.
        okvtest::clickCell(list.DBGrid1, 0, 1);
        list.btnSms->setVisible(true); // hidden in the list's design
        okvtest::ModalRecorder modal;
        QString phone;
        // The phone is read while the dialog is up, then Rejected lets the button's slot return.
        modal.handler = [&phone](QDialog *d) {
            phone = d->findChild<QLineEdit *>(QStringLiteral("Edphone"))->text();
            return int(QDialog::Rejected);
        };
        press(list.btnSms);
        QCOMPARE(modal.shown, QStringList{QStringLiteral("frmDuanXinCon")});
        QCOMPARE(phone, QStringLiteral("13912345678"));
    }
};

// Provides the QApplication the widgets need. The moc file is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_MAIN(TestSms)
#include "tst_sms.moc"
