// What a server's restore tells before it takes the database from the
// office: how long it will keep it out, from the link's round trip and the
// archive's statements, with the advice to restore near the server.

#include "TestSupport.h"

#include "AdminMenu.h"
#include "CommitRelay.h"
#include "RestoreSteps.h"
#include "core/AppConfig.h"
#include "core/formDataModule.h"
#include "core/gUnitVemtrix.h"
#include "platform/backup/Backup.h"
#include "platform/db/ServerAddress.h"
#include "shell/formMain.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

const QString restoreQuestion = QStringLiteral("您确定要恢复数据库吗?一旦恢复将覆盖现在的数据您要继续吗");

bool onServer()
{
    return okvtest::engine() == okv::Driver::PostgreSQL;
}

// What a person does in the open dialog: goes to the folder, types the name,
// waits until 打开 may be pressed and presses it.
int typeFileName(QDialog *dialog, const QString &folder, const QString &name)
{
    if (auto *files = qobject_cast<QFileDialog *>(dialog))
        files->setDirectory(folder);
    dialog->show();
    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    if (!field || !buttons)
        return QDialog::Rejected;
    field->setFocus();
    QTest::keyClicks(field, name);
    for (QAbstractButton *b : buttons->buttons()) {
        if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) {
            if (!QTest::qWaitFor([b] { return b->isEnabled(); }, 60000)) {
                const QString what = QStringLiteral("the file dialog's %1 stayed disabled after typing %2");
                QTest::qFail(qPrintable(what.arg(b->text(), name)), __FILE__, __LINE__);
                return QDialog::Rejected;
            }
            QTest::mouseClick(b, Qt::LeftButton);
        }
    }
    return dialog->result();
}

QStringList logEvents()
{
    return okvtest::rowTexts(okv::db(), QStringLiteral("select 事件 from 日志 order by 流水号"));
}

} // namespace

class TestRestoreQuestion : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_files;
    std::unique_ptr<okvtest::ModalRecorder> m_modal;

    QString path(const QString &name) const { return QDir(m_files->path()).filePath(name); }

    // A backup "b.data" of the test's database as it is now.
    void backUp()
    {
        try {
            okv::backup::backupPostgres(okv::backup::Server::of(okv::db()), path(QStringLiteral("b.data")));
        } catch (const okv::backup::Failure &e) {
            QFAIL(qPrintable(e.message() + QLatin1Char(' ') + e.detail()));
        }
    }

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        appTitle = QStringLiteral("Oskavel商业进销存-标准版");
        frmMain = new TfrmMain;
        registerAdminMenu(frmMain);
    }
    void cleanupTestCase()
    {
        delete frmMain;
        okv::config::setExecutableDir(QString());
    }
    void init()
    {
        m_db = std::make_unique<okvtest::TestDatabase>();
        m_files = std::make_unique<QTemporaryDir>();
        okv::config::setExecutableDir(m_files->path());
        m_modal = std::make_unique<okvtest::ModalRecorder>();
        m_modal->handler = [this](QDialog *d) { return typeFileName(d, m_files->path(), QStringLiteral("b.data")); };
    }
    void cleanup()
    {
        m_modal.reset();
        m_db.reset();
        m_files.reset();
    }

    // Round trip × statements → what the question says: nothing under a
    // minute (a restore near the server is not worth a question), then the
    // time in whole minutes, in hours and minutes from an hour on.
    void durationQuestion_data()
    {
        QTest::addColumn<double>("roundTripMs");
        QTest::addColumn<int>("roundTrips");
        QTest::addColumn<QString>("question");
        const auto said = [](const char *ms, const char *trips, const char *duration) {
            return QStringLiteral("本机与数据库服务器之间往返一次约 %1 毫秒，恢复要把约 %2 条语句逐条发往服务器，每条都等服务器回答："
                                  "从本机恢复预计要约 %3，其间各工作站都不能使用数据库。在靠近服务器的计算机上（最好在服务器上）"
                                  "恢复会快得多。\n您要继续吗?")
                .arg(QString::fromUtf8(ms), QString::fromUtf8(trips), QString::fromUtf8(duration));
        };
        QTest::newRow("the office's network") << 0.4 << 1000 << QString();
        QTest::newRow("a town away, 15 s") << 15.0 << 1000 << QString();
        QTest::newRow("just under a minute") << 59.9 << 1000 << QString();
        QTest::newRow("a minute") << 60.0 << 1000 << said("60", "1000", "1 分钟");
        QTest::newRow("two and a half minutes round up") << 150.0 << 1000 << said("150", "1000", "3 分钟");
        QTest::newRow("300 ms each way") << 600.0 << 1000 << said("600", "1000", "10 分钟");
        QTest::newRow("a large database far away") << 600.0 << 8000 << said("600", "8000", "1 小时 20 分钟");
        QTest::newRow("an hour") << 900.0 << 4000 << said("900", "4000", "1 小时");
        QTest::newRow("statements not known") << 600.0 << 0 << QString();
        QTest::newRow("link not measured") << 0.0 << 1000 << QString();
    }
    void durationQuestion()
    {
        QFETCH(double, roundTripMs);
        QFETCH(int, roundTrips);
        QFETCH(QString, question);
        QCOMPARE(restoreDurationQuestion(roundTripMs, roundTrips), question);
    }

    // A listing's entries: an object is dropped and made again, a table's
    // rows are a COPY begun and ended, a grant or a sequence's value one
    // statement; comments are no entries. Twenty for the session's own.
    void roundTripsOfAListing()
    {
        const QString listing = QStringLiteral(
            ";\n; Archive created at 2026-12-16 20:34:56 UTC\n;     dbname: okvjxd\n;\n"
            "; Selected TOC Entries:\n;\n"
            "215; 1259 16390 TABLE public 日志 oskavel\n"
            "214; 1259 16389 SEQUENCE public 日志_流水号_seq oskavel\n"
            "3400; 0 16390 TABLE DATA public 日志 oskavel\n"
            "3406; 0 0 SEQUENCE SET public 日志_流水号_seq oskavel\n"
            "3250; 2606 16396 CONSTRAINT public 日志 日志_pkey oskavel\n"
            "3251; 1259 16397 INDEX public idx_日志_时间 oskavel\n"
            "3407; 0 0 ACL public TABLE 日志 oskavel\n");
        QCOMPARE(restoreRoundTrips(listing), 20 + 2 + 1 + 2 + 1 + 2 + 2 + 1);
        QCOMPARE(restoreRoundTrips(QString()), 20);
    }

    // A backup of a new database: every table dropped, made and filled, at
    // least, and no more than its statements could ever be.
    void roundTripsOfABackup()
    {
        if (!onServer())
            QSKIP("pg_restore is PostgreSQL's");
        backUp();
        if (QTest::currentTestFailed())
            return;
        const RestoreEstimate e = estimateServerRestore(path(QStringLiteral("b.data")));
        const qsizetype tables = okv::backup::archiveTables(path(QStringLiteral("b.data"))).size();
        QVERIFY2(e.roundTrips > 20 + 4 * tables && e.roundTrips < 40 * tables,
                 qPrintable(QStringLiteral("%1 for %2 tables").arg(e.roundTrips).arg(tables)));
        QVERIFY(e.roundTripMs > 0);
        // Not a backup: not known, and the restore then says why.
        QFile junk(path(QStringLiteral("junk.data")));
        QVERIFY(junk.open(QIODevice::WriteOnly) && junk.write("not an archive") > 0);
        junk.close();
        QCOMPARE(estimateServerRestore(path(QStringLiteral("junk.data"))).roundTrips, 0);
    }

    // 数据恢复 over a link of 100 ms each way: after the file is chosen and
    // before anything is taken, the question says the link's round trip, the
    // statements and the time, and No leaves the database as it was.
    void questionOverASlowLink()
    {
        if (!onServer())
            QSKIP("a server's restore");
        okv::execute(m_db->fixture(), QStringLiteral("insert into 日志 (时间, 用户, 事件) values ('2026-12-01 08:00:00', '管理员', '备份前')"));
        backUp();
        if (QTest::currentTestFailed())
            return;
        okv::execute(m_db->fixture(), QStringLiteral("insert into 日志 (时间, 用户, 事件) values ('2026-12-01 09:00:00', '管理员', '备份后')"));
        const int expectedTrips = estimateServerRestore(path(QStringLiteral("b.data"))).roundTrips;

        const okv::ServerAddress server = okv::serverAddress(m_db->settings().server);
        okvtest::CommitRelay relay(server.host.toStdString(), server.port);
        relay.delayLinks(100);
        okv::ConnectionSettings viaRelay = m_db->settings();
        viaRelay.server = QStringLiteral("127.0.0.1:%1").arg(relay.port());
        const auto direct = qScopeGuard([this] { okv::connectApp(m_db->settings()); });
        okv::connectApp(viaRelay);

        okvtest::BoxRecorder boxes;
        boxes.answers << QMessageBox::Yes << QMessageBox::No;
        frmMain->item(QStringLiteral("FileCloseItem"))->trigger();
        QCOMPARE(m_modal->shown, QStringList{QStringLiteral("OpenDialog1")});
        QCOMPARE(boxes.boxes.size(), 2);
        QCOMPARE(boxes.boxes.at(0).text, restoreQuestion);
        const okv::msg::Box &asked = boxes.boxes.at(1);
        QCOMPARE(asked.buttons, okv::msg::Buttons::YesNo);
        QCOMPARE(asked.title, QStringLiteral("数据库恢复"));
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^本机与数据库服务器之间往返一次约 (\\d+) 毫秒，恢复要把约 (\\d+) 条语句逐条发往服务器，"
                                              "每条都等服务器回答：从本机恢复预计要约 (\\d+) 分钟，其间各工作站都不能使用数据库。"
                                              "在靠近服务器的计算机上（最好在服务器上）恢复会快得多。\n您要继续吗\\?$"))
                .match(asked.text);
        QVERIFY2(m.hasMatch(), qPrintable(asked.text));
        const int roundTrip = m.captured(1).toInt();
        QVERIFY2(roundTrip >= 200, qPrintable(asked.text));
        QCOMPARE(m.captured(2).toInt(), expectedTrips);
        // The minutes come from the round trip before it was rounded to the millisecond.
        QVERIFY2(std::abs(m.captured(3).toInt() - roundTrip * expectedTrips / 60000.0) <= 1, qPrintable(asked.text));

        okv::connectApp(m_db->settings());
        QCOMPARE(logEvents(), (QStringList{QStringLiteral("备份前"), QStringLiteral("备份后")}));
    }
};

QTEST_MAIN(TestRestoreQuestion)
#include "tst_restore_question.moc"
