// 数据备份 and 数据恢复 from the main menu, on the engine under test: the file
// dialogs answered as a person types a name, the refusals, the server-machine
// check and a restore waiting for another workstation.

#include "TestSupport.h"

#include "ArchiveToc.h"

#include "AdminMenu.h"
#include "DatabaseBackup.h"
#include "RestoreSteps.h"
#include "DbSetup.h"
#include "core/AppConfig.h"
#include "views/SchemaVersion.h"
#include "core/formDataModule.h"
#include "shell/formMain.h"
#include "core/gUnitVemtrix.h"
#include "core/Session.h"
#include "platform/backup/Backup.h"
#include "platform/backup/BackupInternal.h"
#include "platform/backup/BackupStop.h"
#include "platform/IniFile.h"
#include "platform/db/PostgresLink.h"
#include "platform/db/ServerAddress.h"
#include "formMingOutIn.h"
#include "formtongji.h"
#include "LedgerRun.h"
#include "CommitRelay.h"
#include "GoodsReceipt.h"
#include "PurchaseLists.h"
#include "PurchaseOrders.h"
#include "formTake.h"
#include "StocktakeLists.h"
#include "platform/db/RestoreMark.h"
#include "views/RestoreNotice.h"
#include "views/SavedBill.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStyleOptionComboBox>
#include <QSqlQuery>
#include <QProcess>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTimer>
#include <QPushButton>
#include <QSemaphore>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QElapsedTimer>
#include <QTableView>
#include <QScopeGuard>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <optional>
#include <source_location>
#include <sys/file.h>
#include <unistd.h>

using okv::execute;

namespace {

const QString backupBox = QStringLiteral("数据库备份");
const QString restoreQuestion = QStringLiteral("您确定要恢复数据库吗?一旦恢复将覆盖现在的数据您要继续吗");
const QString notABackup = QStringLiteral("所选文件不是有效的数据库备份，恢复被取消");
const QString notOurs = QStringLiteral("所选文件不是本系统的数据库备份，恢复被取消，数据库没有改动");
// The version before the stocktaking tables.
const int olderVersion = 9;
const QString clientRefusal = QStringLiteral("您现在是客户端,而您链接的是服务器端的数据库,请在服务器端备份");
// What a workstation is told while a restore holds the database.
const QString restoreUnderWay = QStringLiteral("数据库正在恢复，本次操作未完成。请稍等片刻后再试。");
// The system log's row of a restore that never came to its end.
const QString restoreCutOff = QStringLiteral("数据恢复没有完成（恢复的程序或它的网络中断），原来的数据保留，数据库已交还各工作站");

bool onServer()
{
    return okvtest::engine() == okv::Driver::PostgreSQL;
}

// The role the other workstations log in as where the run names one
// (OSKAVEL_TEST_PG_CLERK): not the database's owner, granted its tables.
QString clerkRole()
{
    return onServer() ? qEnvironmentVariable("OSKAVEL_TEST_PG_CLERK") : QString();
}

// Makes `s` the settings another workstation logs in with: as the run's
// clerk role, granted as README says, or as the program does. False when the
// grant failed.
bool asWorkstation(okv::ConnectionSettings &s)
{
    if (clerkRole().isEmpty())
        return true;
    const QString owner = s.user;
    s.user = clerkRole();
    return okvtest::grantAsReadme(owner, s.user);
}

// A save that a test makes: one that throws fails the row where the test
// called it, naming what failed, instead of aborting every row after it.
template <typename Save>
auto saveOrFail(const QString &what, const std::source_location &at, Save save) -> decltype(save())
{
    try {
        return save();
    } catch (const std::exception &e) {
        const auto *db = dynamic_cast<const okv::DbError *>(&e);
        const QString why = db ? db->message() + QLatin1Char(' ') + db->detail() : QString::fromLocal8Bit(e.what());
        QTest::qFail(qPrintable(what + QStringLiteral(" was not saved: ") + why), at.file_name(), int(at.line()));
    }
    if constexpr (!std::is_void_v<decltype(save())>)
        return {};
}

void addLogRow(const QString &event, const QSqlDatabase &db = okvtest::TestDatabase::fixture(),
               const std::source_location &at = std::source_location::current())
{
    saveOrFail(QStringLiteral("the log row ") + event, at, [&] {
        execute(db, QStringLiteral("insert into 日志 (时间, 用户, 事件) values ('2026-12-01 08:00:00', '管理员', :e)"),
                {{"e", event}});
    });
}

QStringList logEvents(const QSqlDatabase &db = okv::db())
{
    return okvtest::rowTexts(db, QStringLiteral("select 事件 from 日志 order by 流水号"));
}

// A receipt of today in the stock ledger, one line of goods `code`.
void addLedgerLine(const QString &code)
{
    const QString id = QStringLiteral("LEDGER-") + code;
    execute(okvtest::TestDatabase::fixture(), QStringLiteral("insert into 出入库单 (ID, 单据编号, 单据类别, 制单日期) values (:id, :no, '入库', :d)"),
            {{"id", id}, {"no", QStringLiteral("RK-") + code}, {"d", QDate::currentDate().toString(Qt::ISODate)}});
    execute(okvtest::TestDatabase::fixture(),
            QStringLiteral("insert into 出入库明细 (ID, 编号, 名称, 规格, 单位, 仓位, 类别, 类型, 数量, 单价, 金额, "
                           "原有库存数量, 结存) values (:id, :code, '螺丝', 'M6', '个', '一号仓', '五金', '入库', 2, 1, 2, 0, 2)"),
            {{"id", id}, {"code", code}});
}

// The goods codes a ledger window's grid shows, in order.
QStringList shownCodes(const QTableView *grid)
{
    const QAbstractItemModel *m = grid->model();
    QStringList codes;
    for (int r = 0; r < m->rowCount(); ++r) {
        for (int c = 0; c < m->columnCount(); ++c) {
            const QString t = m->index(r, c).data().toString();
            if (t == QLatin1String("G1") || t == QLatin1String("G2"))
                codes << t;
        }
    }
    return codes;
}

bool settled(const okv::stats::LedgerRun *run)
{
    return QTest::qWaitFor([run] { return !run->busy(); }, 60000);
}

// What a person does in a file dialog: goes to the folder, types the name,
// waits until the dialog offers its 保存 or 打开 button and presses it.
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

// This test program started again to run one restore in a process of its
// own, which a test may kill or which ends itself at a step, as a program
// killed or cut off by a power failure there.
const char *const childMode = "OKV_CHILD_RESTORE";

okv::ConnectionSettings childSettings()
{
    okv::ConnectionSettings s;
    okv::parseDriverName(qEnvironmentVariable("OKV_CHILD_DRIVER"), &s.driver);
    s.server = qEnvironmentVariable("OKV_CHILD_SERVER");
    s.user = qEnvironmentVariable("OKV_CHILD_USER");
    s.database = qEnvironmentVariable("OKV_CHILD_DATABASE");
    return s;
}

// "program": the program's restore of the file,
// which ends the process at the step OKV_CHILD_STEP.
int runChildRestore(int argc, char *argv[])
{
    QApplication app(argc, argv);
    okvtest::nameSessionsAfterThisProcess();
    // The parent's temporary folder, not one of the child's own.
    qputenv("TMPDIR", qgetenv("OKV_CHILD_TMPDIR"));
    const QString file = qEnvironmentVariable("OKV_CHILD_FILE");
    const QString step = qEnvironmentVariable("OKV_CHILD_STEP");
    try {
        const QStringList link = qEnvironmentVariable("OKV_CHILD_LINK").split(QLatin1Char(','));
        if (link.size() == 5)
            okv::setLinkLimits({link[0].toInt(), link[1].toInt(), link[2].toInt(), link[3].toInt(), link[4].toInt()});
        okv::connectApp(childSettings());
        if (qEnvironmentVariable(childMode) == QLatin1String("crash")) {
            // Writes a row that stays in the log, and ends without closing.
            QSqlQuery(okv::db()).exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
            okv::transact(okv::db(), [] { addLogRow(QStringLiteral("崩溃前"), okv::db()); });
            ::_exit(0);
        }
        if (qEnvironmentVariable(childMode) == QLatin1String("hold")) {
            // Writes a row that stays in the log, and keeps the file open
            // until the parent writes a line.
            QSqlQuery(okv::db()).exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
            okv::transact(okv::db(), [] { addLogRow(QStringLiteral("另一程序"), okv::db()); });
            std::fputs("paused\n", stdout);
            std::fflush(stdout);
            char line[8];
            const bool told = std::fgets(line, sizeof line, stdin);
            okv::db().close();
            return told ? 0 : 4;
        }
        const bool pause = qEnvironmentVariableIsSet("OKV_CHILD_PAUSE");
        okv::backup::setStepHook([step, pause](const QString &done) {
            if (done != step)
                return;
            if (!pause)
                ::_exit(3);
            // Waits there until the parent writes a line.
            std::fputs("paused\n", stdout);
            std::fflush(stdout);
            char line[8];
            if (!std::fgets(line, sizeof line, stdin))
                ::_exit(4);
        });
        restoreDatabaseFrom(file);
    } catch (const okv::backup::Failure &e) {
        std::fprintf(stderr, "%s\n%s\n", e.what(), qPrintable(e.detail()));
        return 2;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    return 0;
}

// Limits of a link that goes quiet, short for a test that waits for them (not
// the idle-in-transaction one, which pg_restore lifts for itself and which
// would only hurry the restore's own guard).
const okv::LinkLimits shortLink{1, 1, 2, 1500, 30000};

// `link`: the child's link limits, else the program's.
std::unique_ptr<QProcess> startChildRestore(const okv::ConnectionSettings &s, const QString &mode, const QString &file,
                                            const QString &step = QString(), bool pause = false,
                                            std::optional<okv::LinkLimits> link = std::nullopt)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(childMode), mode);
    env.insert(QStringLiteral("OKV_CHILD_DRIVER"), okv::driverName(s.driver));
    env.insert(QStringLiteral("OKV_CHILD_SERVER"), s.server);
    env.insert(QStringLiteral("OKV_CHILD_USER"), s.user);
    env.insert(QStringLiteral("OKV_CHILD_DATABASE"), s.database);
    env.insert(QStringLiteral("OKV_CHILD_FILE"), file);
    env.insert(QStringLiteral("OKV_CHILD_STEP"), step);
    env.insert(QStringLiteral("OKV_CHILD_TMPDIR"), QDir::tempPath());
    if (pause)
        env.insert(QStringLiteral("OKV_CHILD_PAUSE"), QStringLiteral("1"));
    if (link)
        env.insert(QStringLiteral("OKV_CHILD_LINK"), QStringLiteral("%1,%2,%3,%4,%5")
                                                        .arg(link->keepaliveIdleSeconds)
                                                        .arg(link->keepaliveIntervalSeconds)
                                                        .arg(link->keepaliveCount)
                                                        .arg(link->userTimeoutMs)
                                                        .arg(link->idleInTransactionMs));
    p->setProcessEnvironment(env);
    p->setProgram(QCoreApplication::applicationFilePath());
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start();
    if (!p->waitForStarted(60000))
        QTest::qFail("the child restore did not start", __FILE__, __LINE__);
    return p;
}

// Processes of this machine whose command line names `file`.
QStringList processesNaming(const QString &file)
{
    QStringList found;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains(QFile::encodeName(file)))
            found << pid;
    }
    return found;
}

// True while a child of this process runs the program `name`.
bool childRuns(const QString &name)
{
    const QByteArray self = QByteArray::number(qint64(::getpid()));
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid …; comm may hold blanks.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (after.value(1) == self && cmdline.readAll().split('\0').value(0).endsWith(QFile::encodeName(name)))
            return true;
    }
    return false;
}

// A question to the server from its database "postgres": a restore may
// hold the program's database.
QVariantMap askServer(const okv::ConnectionSettings &s, const QString &statement, okv::Binds binds = {})
{
    okv::ConnectionSettings maintenance = s;
    maintenance.database = QStringLiteral("postgres");
    QVariantMap row;
    {
        const QSqlDatabase db = okv::openConnection(maintenance, QStringLiteral("askServer"));
        const QList<QVariantMap> rows = okvtest::readRows(db, statement, binds);
        row = rows.value(0);
        QSqlDatabase::database(QStringLiteral("askServer"), false).close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("askServer"));
    return row;
}

QStringList scratchDatabases(const okv::ConnectionSettings &s)
{
    const QString like = QString(okv::backup::scratchDatabasePrefix).replace(QLatin1Char('_'), QStringLiteral("\\_")) + QLatin1Char('%');
    const QString names = askServer(s, QStringLiteral("select string_agg(datname, ',' order by datname) from pg_database "
                                                      "where datname like :p"),
                                    {{"p", like}})
                              .first()
                              .toString();
    return names.isEmpty() ? QStringList() : names.split(QLatin1Char(','));
}

bool acceptsConnections(const okv::ConnectionSettings &s)
{
    return askServer(s, QStringLiteral("select datallowconn from pg_database where datname = :d"), {{"d", s.database}})
        .first()
        .toBool();
}

// The newest `tool` installed (Debian's version folders, then the PATH).
QString installedTool(const QString &tool)
{
    QDir lib(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    for (const QString &v : versions) {
        const QString path = lib.filePath(v + QStringLiteral("/bin/") + tool);
        if (QFileInfo(path).isExecutable())
            return path;
    }
    return QStandardPaths::findExecutable(tool);
}

// A shell script `name` in `folder` that the backup runs in place of a tool.
bool writeTool(const QString &folder, const QString &name, const QString &script)
{
    QFile f(QDir(folder).filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(script.toUtf8()) < 0)
        return false;
    f.close();
    return f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

// The texts that the wait box of a backup or restore painted, each once, in
// the order a person saw them.
class PaintedWaitTexts : public QObject {
public:
    PaintedWaitTexts() { qApp->installEventFilter(this); }
    ~PaintedWaitTexts() override { qApp->removeEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *label = qobject_cast<QLabel *>(watched);
        if (event->type() == QEvent::Paint && label && label->window()->objectName() == QLatin1String("BusyBox")
            && (texts.isEmpty() || texts.last() != label->text()))
            texts << label->text();
        return false;
    }
};

// The wait first, then the share of the copy rising from 0 % to 100 %, then
// the check; a restore's then says that it has taken the database (`taken`).
void checkWaitTexts(QStringList texts, const QString &waiting, const QString &copying, const QString &taken = QString())
{
    if (!taken.isEmpty()) {
        QVERIFY2(!texts.isEmpty() && texts.last() == taken, qPrintable(texts.join(QLatin1Char('\n'))));
        texts.removeLast();
    }
    QVERIFY2(texts.size() >= 4, qPrintable(texts.join(QLatin1Char('\n'))));
    QCOMPARE(texts.first(), waiting);
    QCOMPARE(texts.last(), QStringLiteral("正在检查数据库副本是否完好，请稍候……"));
    const QRegularExpression share(QStringLiteral("^%1，已完成 (\\d+)%（([0-9.]+) / ([0-9.]+) MB）$").arg(copying));
    const QStringList shares = texts.mid(1, texts.size() - 2);
    int before = -1;
    for (const QString &t : shares) {
        const QRegularExpressionMatch m = share.match(t);
        QVERIFY2(m.hasMatch(), qPrintable(t));
        QVERIFY2(m.captured(1).toInt() >= before, qPrintable(texts.join(QLatin1Char('\n'))));
        before = m.captured(1).toInt();
    }
    QVERIFY2(shares.first().contains(QStringLiteral("已完成 0%（0.0 / ")), qPrintable(shares.first()));
    const QRegularExpressionMatch last = share.match(shares.last());
    QCOMPARE(last.captured(1), QStringLiteral("100"));
    QCOMPARE(last.captured(2), last.captured(3));
}

// A receipt of one line of goods `code` saved as its form saves it, and the
// clerk told so (the form settles on the outcome; `inABox`: in a box over
// the main window, as a form tells it); its number, empty when it was not
// saved.
QString storeReceipt(const QString &code, bool inABox = false)
{
    using enum okv::lines::GridColumn;
    okv::views::BillEntry entry;
    okv::purchasing::ReceiptInput r;
    r.entry = entry.id();
    r.date = QDate::currentDate().toString(Qt::ISODate);
    r.clerk = QStringLiteral("E01.张三");
    r.supplier = QStringLiteral("DW01.东方五金");
    r.supplierCode = QStringLiteral("DW01");
    r.payable = r.paid = QStringLiteral("2");
    okv::lines::GridRow line;
    line[ColLineNo] = QStringLiteral("1");
    line[ColNo] = code;
    line[ColName] = QStringLiteral("螺丝");
    line[ColUnit] = QStringLiteral("个");
    line[ColQuantity] = QStringLiteral("2");
    line[ColPrice] = QStringLiteral("1");
    line[ColAmount] = QStringLiteral("2");
    line[ColLocation] = QStringLiteral("一号仓");
    r.rows = {line, okv::lines::GridRow{}};
    const okv::purchasing::ReceiptResult saved = okv::purchasing::postGoodsReceipt(okv::db(), r);
    QStringList told;
    okv::views::settleOnSave(entry, saved, {nullptr, QStringLiteral("保存成功"), [&told, inABox](const QString &t) {
                                                 told << t;
                                                 if (inABox)
                                                     okv::msg::inform(frmMain, appTitle, t);
                                             }, {}});
    return told == QStringList{QStringLiteral("保存成功")} ? saved.billNo : QString();
}

// A pending purchase order of one line of goods `code`, saved as its form
// saves it and the clerk told so, then deleted in its list by a colleague:
// it leaves no trace. Its number, empty when it was not saved or deleted.
QString storeOrderDeletedInItsList(const QString &code)
{
    using enum okv::lines::GridColumn;
    okv::views::BillEntry entry;
    okv::purchasing::OrderInput o;
    o.entry = entry.id();
    o.date = QDate::currentDate().toString(Qt::ISODate);
    o.manager = QStringLiteral("E01.张三");
    o.supplier = QStringLiteral("DW01.东方五金");
    o.total = QStringLiteral("2");
    okv::lines::GridRow line;
    line[ColLineNo] = QStringLiteral("1");
    line[ColNo] = code;
    line[ColName] = QStringLiteral("螺丝");
    line[ColUnit] = QStringLiteral("个");
    line[ColQuantity] = QStringLiteral("2");
    line[ColPrice] = QStringLiteral("1");
    line[ColAmount] = QStringLiteral("2");
    line[ColLocation] = QStringLiteral("一号仓");
    o.rows = {line, okv::lines::GridRow{}};
    const okv::purchasing::SaveResult saved = okv::purchasing::saveOrder(okv::db(), o);
    QStringList told;
    okv::views::settleOnSave(entry, saved, {nullptr, QStringLiteral("保存成功"), [&told](const QString &t) { told << t; }, {}});
    if (told != QStringList{QStringLiteral("保存成功")})
        return QString();
    const qlonglong key = okv::scalar(okv::db(), QStringLiteral("select 流水号 from 采购订单 where ID = :id"), {{"id", saved.billId}})
                              .toLongLong();
    if (okv::purchasing::deletePurchaseHeader(okv::db(), okv::purchasing::orderListKind(), key, saved.billId) != 1)
        return QString();
    return saved.billNo;
}

// The same, a save that throws failing the row where the test called it.
QString saveReceipt(const QString &code, bool inABox = false,
                    const std::source_location &at = std::source_location::current())
{
    return saveOrFail(QStringLiteral("the receipt of ") + code, at, [&code, inABox] { return storeReceipt(code, inABox); });
}

QString saveOrderDeletedInItsList(const QString &code, const std::source_location &at = std::source_location::current())
{
    return saveOrFail(QStringLiteral("the order of ") + code, at, [&code] { return storeOrderDeletedInItsList(code); });
}

// A sale that another workstation stored.
void addColleaguesSale(const std::source_location &at = std::source_location::current())
{
    saveOrFail(QStringLiteral("the colleague's sale"), at, [] {
        execute(okvtest::TestDatabase::fixture(),
                QStringLiteral("insert into 销售单 (ID, 单据编号, 日期, 购买单位, 应收款, 当前状态) "
                               "values ('XS-COLLEAGUE', 'XSCK-X-001', :d, '西城商行', 88.5, '已审核')"),
                {{"d", QDate::currentDate().toString(Qt::ISODate)}});
    });
}

// The boxes titled as a restore's notice.
QList<okv::msg::Box> restoreNotices(const okvtest::BoxRecorder &boxes)
{
    QList<okv::msg::Box> notices;
    for (const okv::msg::Box &b : boxes.boxes)
        if (b.title == QStringLiteral("数据库恢复") && b.text.startsWith(QStringLiteral("数据库已于")))
            notices << b;
    return notices;
}

// A line of a restore's notice naming a receipt of today saved as
// saveReceipt saves it, and a colleague's sale (addColleaguesSale).
QString receiptLine(const QString &number)
{
    return QStringLiteral("采购入库单 %1，日期 %2，DW01.东方五金，金额 2.00").arg(number, QDate::currentDate().toString(Qt::ISODate));
}

QString colleaguesSaleLine()
{
    return QStringLiteral("销售单 XSCK-X-001，日期 %1，西城商行，金额 88.50").arg(QDate::currentDate().toString(Qt::ISODate));
}

// The restores the database records, oldest first, as "tag|state|restored at|backup of".
QStringList restoreRecords(const QSqlDatabase &db = okv::db())
{
    return okvtest::rowTexts(db, QStringLiteral("select 恢复标识, 记录状态, 恢复时间, 备份时间 from 数据恢复记录 order by 流水号"));
}

// What a box says of the bills a restore took: those this workstation was
// told saved (`own`), then the others.
QString takenOf(const QStringList &own, const QStringList &others = {})
{
    QString text = QStringLiteral("恢复前数据库中的下列 %1 张单据已不在数据库中，请核对后重新录入").arg(own.size() + others.size());
    if (!own.isEmpty())
        text += QStringLiteral("（其中 %1 张本机曾提示保存成功）").arg(own.size());
    text += QStringLiteral("。它们的单据编号已空出，现在可能已是另一张单据的编号：");
    for (const QString &line : own)
        text += QLatin1Char('\n') + line + QStringLiteral("（本机提示已保存）");
    for (const QString &line : others)
        text += QLatin1Char('\n') + line;
    return text;
}

// What a box says of bills a restore took that a later restore brought back.
QString backOf(const QStringList &lines)
{
    return QStringLiteral("这次恢复拿走的单据中，%1 张已随后来的恢复回到数据库中，不必重新录入：\n").arg(lines.size())
           + lines.join(QLatin1Char('\n'));
}

// What a notice says of one restore (a record as restoreRecords gives it),
// with the bills it took as takenOf says them.
QString noticeOf(const QString &record, const QStringList &own, const QStringList &others = {})
{
    const QStringList fields = record.split(QLatin1Char('|'));
    QString text = fields.value(3).isEmpty()
                       ? QStringLiteral("数据库已于 %1 恢复为一个备份（备份时间不详）").arg(fields.value(2))
                       : QStringLiteral("数据库已于 %1 恢复为 %2 的备份").arg(fields.value(2), fields.value(3));
    text += QStringLiteral("，该备份之后保存的数据都已不在数据库中。");
    if (own.isEmpty() && others.isEmpty())
        return text;
    return text + QLatin1Char('\n') + takenOf(own, others);
}

// What a notice says of a restore whose account was never completed.
QString unknownAccountOf(const QString &record)
{
    const QString backupOf = record.split(QLatin1Char('|')).value(3);
    return noticeOf(record, {}) + QLatin1Char('\n')
           + QStringLiteral("这次恢复没有记下它拿走了哪些单据：%1之后保存的单据都已不在数据库中，无法一一列出，请核对后重新录入。")
                 .arg(backupOf.isEmpty() ? QStringLiteral("该备份") : backupOf + QLatin1Char(' '));
}

// `text` with the line of the receipt numbered `number` marked as the number
// of a bill this workstation has saved since.
QString withNumberSavedHere(const QString &text, const QString &number)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.startsWith(QStringLiteral("采购入库单 %1，").arg(number)))
            line += QStringLiteral("（此编号现已是本机刚保存的另一张单据）");
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class TestBackup : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_files;
    okvtest::ModalRecorder *m_modal = nullptr;
    QString m_typed; // the file name typed into the next file dialog

    void writeServerName(const QString &name)
    {
        okv::IniFile ini;
        ini.setValue(QStringLiteral("ServerName"), QStringLiteral("ServerName"), name);
        QVERIFY(ini.save(okv::config::configPathIn(m_files->path())));
    }
    // A name typed in the dialogs, which are shown the test's folder.
    static QString file(const QString &name) { return name; }
    QString path(const QString &name) const { return QDir(m_files->path()).filePath(name); }

    // 数据备份 with `name` typed into the save dialog; the boxes it showed.
    // `shown` receives the boxes themselves.
    QStringList backUp(const QString &name, QList<okv::msg::Box> *shown = nullptr)
    {
        okvtest::BoxRecorder boxes;
        m_typed = name;
        frmMain->item(QStringLiteral("FileOpenItem"))->trigger();
        if (shown)
            *shown = boxes.boxes;
        return boxes.texts();
    }
    // A backup `name` of the version before the stocktaking tables, holding
    // the log row "旧版本".
    void makeOlderBackup(const QString &name)
    {
        addLogRow(QStringLiteral("旧版本"));
        for (const char *t : {"盘点明细", "盘点单"})
            QVERIFY(QSqlQuery(okvtest::TestDatabase::fixture()).exec(QStringLiteral("drop table %1").arg(QString::fromUtf8(t))));
        execute(m_db->fixture(), QStringLiteral("update 数据库版本 set 版本 = :v"), {{"v", olderVersion}});
        QCOMPARE(backUp(file(name)).last(), QStringLiteral("数据库备份成功完成"));
    }
    // `shown` receives the boxes themselves.
    QStringList restore(const QString &name, QList<okv::msg::Box> *shown = nullptr)
    {
        // The program is the one connection open while it restores.
        okvtest::TestDatabase::fixture().close();
        okvtest::BoxRecorder boxes;
        m_typed = name;
        frmMain->item(QStringLiteral("FileCloseItem"))->trigger();
        if (shown)
            *shown = boxes.boxes;
        return boxes.texts();
    }

    // A backup `name` in the test's folder, written as the engine's tool writes it.
    void backUpTo(const QString &name)
    {
        if (onServer())
            okv::backup::backupPostgres(okv::backup::Server::of(okvtest::TestDatabase::fixture()), path(name));
        else
            QCOMPARE(backUp(file(name)).last(), QStringLiteral("数据库备份成功完成"));
    }
    // Another program restores `name`, to its end or (`step`) killed there;
    // `open`: the program's own connection stays open across it. Returns
    // once the server has let go of every session the program had.
    void restoreElsewhere(const QString &name, bool open, const QString &step = QString())
    {
        if (!open)
            okv::db().close();
        okvtest::TestDatabase::fixture().close();
        const auto child = startChildRestore(m_db->settings(), QStringLiteral("program"), path(name), step);
        const qint64 pid = child->processId();
        QVERIFY(child->waitForFinished(60000));
        QCOMPARE(child->exitCode(), step.isEmpty() ? 0 : 3);
        QVERIFY(restoreGone(pid));
    }
    // Another workstation's counting window, shown and telling restores;
    // letting it go stops the telling. Null when the clerk's grant failed.
    std::unique_ptr<TfrmTake, void (*)(TfrmTake *)> takeWindowOfAWorkstation()
    {
        okv::ConnectionSettings clerk = m_db->settings();
        if (!asWorkstation(clerk))
            return {nullptr, [](TfrmTake *) {}};
        okv::connectApp(clerk);
        okv::views::tellRestores(frmMain);
        auto *take = new TfrmTake;
        frmTake = take;
        take->resize(1200, 700);
        okvtest::showActive(take);
        return {take, [](TfrmTake *t) {
                    delete t;
                    okv::views::tellRestores(nullptr);
                }};
    }
    // PostgreSQL: true once the server has let go of every session of the
    // restores of this database (the keeper's lock, the guard's write gate,
    // pg_restore's) and of the ended child `program`; false after a minute.
    bool restoreGone(qint64 program = 0) const { return okvtest::restoreGoneFromServer(m_db->settings(), program); }
    // The workstation `clerk` started again, telling restores from now on.
    static void startAgain(const okv::ConnectionSettings &clerk)
    {
        okv::views::tellRestores(nullptr);
        okv::connectApp(clerk);
        okv::views::tellRestores(frmMain);
    }

    // A thousand goods rows in a backup "b.data", for a restore that takes a
    // while over a slow link.
    void backUpThousandGoods()
    {
        execute(m_db->fixture(), QStringLiteral("insert into 货品目录 (编号, 名称, 仓位) select 'G' || n, '螺丝', '一号仓' "
                                          "from generate_series(1, :n) n"),
                {{"n", 1000}});
        QCOMPARE(backUp(file(QStringLiteral("b.data"))).last(), QStringLiteral("数据库备份成功完成"));
    }
    // The program's settings through `relay`, 10 ms each way, as the restore
    // finds them in config.ini.
    okv::ConnectionSettings behindSlowLink(okvtest::CommitRelay &relay)
    {
        relay.delayLinks(10);
        okv::ConnectionSettings viaRelay = m_db->settings();
        viaRelay.server = QStringLiteral("127.0.0.1:%1").arg(relay.port());
        writeServerName(viaRelay.server);
        return viaRelay;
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
        // The test server's own address: this machine.
        writeServerName(m_db->settings().server);
        m_typed = QString();
        m_modal = new okvtest::ModalRecorder;
        m_modal->handler = [this](QDialog *d) { return m_typed.isNull() ? int(QDialog::Rejected) : typeFileName(d, m_files->path(), m_typed); };
        // pg_dump and pg_restore older than the server cannot work for it.
        if (onServer() && QTest::currentTestFunction() != QLatin1String("olderClientIsRefused")) {
            const QString refusal = okv::backup::clientRefusal(okv::backup::Server::of(m_db->db()));
            if (!refusal.isEmpty()) {
                cleanup(); // not called after a skip here
                QSKIP(qPrintable(refusal));
            }
        }
    }
    void cleanup()
    {
        delete m_modal;
        m_modal = nullptr;

        m_db.reset();
        m_files.reset();
    }

    // Backed up, changed, restored: the rows of the backup are back, the
    // connection that windows hold goes on, and new rows follow the restored
    // ones. The save dialog takes the name as typed; the open dialog adds
    // ".data" to a name without one.
    void backupChangeRestore()
    {
        addLogRow(QStringLiteral("备份前"));
        const QSqlDatabase held = okv::db();
        QCOMPARE(backUp(file(QStringLiteral("nightly"))), QStringList{QStringLiteral("数据库备份成功完成")});
        QCOMPARE(m_modal->shown, QStringList{QStringLiteral("SaveDialog1")});
        QVERIFY(QFile::exists(path(QStringLiteral("nightly"))));
        QVERIFY(!QFile::exists(path(QStringLiteral("nightly.data"))));
        QCOMPARE(QDir(m_files->path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // config.ini and the backup

        addLogRow(QStringLiteral("备份后"));
        execute(m_db->fixture(), QStringLiteral("delete from 日志 where 事件 = '备份前'"));
        QVERIFY(QFile::rename(path(QStringLiteral("nightly")), path(QStringLiteral("nightly.data"))));

        QCOMPARE(restore(file(QStringLiteral("nightly"))),
                 (QStringList{restoreQuestion, QStringLiteral("数据库恢复成功完成！")}));
        QCOMPARE(m_modal->shown.last(), QStringLiteral("OpenDialog1"));
        QCOMPARE(logEvents(), QStringList{QStringLiteral("备份前")});
        QCOMPARE(logEvents(held), QStringList{QStringLiteral("备份前")});
        addLogRow(QStringLiteral("恢复后"));
        QCOMPARE(logEvents(), (QStringList{QStringLiteral("备份前"), QStringLiteral("恢复后")}));
        QCOMPARE(okv::schemaVersionProblem(okv::db()), QString());
    }

    // The wait says what it is doing and how far it has come: the share of
    // the file copied, then its check. A server's tools tell nothing on the way.
    void waitSaysWhatItDoes()
    {
        if (onServer())
            QSKIP("pg_dump and pg_restore report nothing on the way");
        addLogRow(QStringLiteral("备份前"));
        PaintedWaitTexts painted;
        QCOMPARE(backUp(file(QStringLiteral("nightly.data"))), QStringList{QStringLiteral("数据库备份成功完成")});
        checkWaitTexts(painted.texts, QStringLiteral("正在备份数据库，请稍候……"), QStringLiteral("正在写入备份文件"));
        painted.texts.clear();
        QCOMPARE(restore(file(QStringLiteral("nightly"))).last(), QStringLiteral("数据库恢复成功完成！"));
        checkWaitTexts(painted.texts, QStringLiteral("正在检查备份文件，请稍候……"), QStringLiteral("正在复制备份文件"),
                       QStringLiteral("正在恢复数据库，请稍候……"));
        QCOMPARE(logEvents(), QStringList{QStringLiteral("备份前")});
    }

    // The wait box read while the work goes on, the copy held a second at its
    // start: it says what it does and how far it has come. The backup runs
    // away from this thread, so the box is read (and the program answers)
    // all along, pg_dump's wait too; an SQLite restore lets the event loop
    // run at each report of its copy.
    // An SQLite restore's check runs on the GUI thread inside statements of
    // its own: the box, painted without the event loop, says how long it has
    // been checking.
    void waitBoxCountsTheCheck()
    {
        if (onServer())
            QSKIP("pg_restore reports nothing on the way");
        // Enough ledger lines that walking their indexes takes the engine a while.
        execute(m_db->fixture(), QStringLiteral("insert into 出入库明细 (ID, 编号, 名称) with recursive n(i) as "
                                          "(select 1 union all select i + 1 from n where i < 30000) "
                                          "select 'L' || i, 'N' || i, 'X' from n"));
        QCOMPARE(backUp(file(QStringLiteral("nightly.data"))), QStringList{QStringLiteral("数据库备份成功完成")});
        QStringList seen; // the box's text at each report from inside the check
        bool held = false;
        setWaitObserverForTesting([&](const okv::backup::Progress &p) {
            if (p.step != okv::backup::Progress::Step::Checking || p.done == 0)
                return;
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->objectName() == QLatin1String("BusyBox") && w->isVisible())
                    seen << w->findChild<QLabel *>()->text();
            }
            if (!held) {
                held = true;
                QThread::msleep(1100);
            }
        });
        const auto noObserver = qScopeGuard([] { setWaitObserverForTesting({}); });
        QCOMPARE(restore(file(QStringLiteral("nightly"))).last(), QStringLiteral("数据库恢复成功完成！"));
        QVERIFY(held);
        QVERIFY2(seen.contains(QStringLiteral("正在检查数据库副本是否完好，已用 1 秒，请稍候……")), qPrintable(seen.join(QLatin1Char('\n'))));
    }

    void waitBoxReadDuringTheCopy_data()
    {
        QTest::addColumn<bool>("restoring");
        QTest::newRow("backup") << false;
        QTest::newRow("restore") << true;
    }
    void waitBoxReadDuringTheCopy()
    {
        QFETCH(bool, restoring);
        if (restoring && onServer())
            QSKIP("pg_restore reports nothing on the way");
        if (restoring)
            QCOMPARE(backUp(file(QStringLiteral("nightly.data"))), QStringList{QStringLiteral("数据库备份成功完成")});
        struct Reading {
            QString text;
            int maximum;
            int value;
            bool duringDump; // a pg_dump of this process was running
        };
        QList<Reading> readings;
        QTimer probe;
        probe.setInterval(20);
        QObject::connect(&probe, &QTimer::timeout, [&readings] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QProgressDialog *>(w);
                if (!box || box->objectName() != QLatin1String("BusyBox") || !box->isVisible())
                    continue;
                const QProgressBar *bar = box->findChild<QProgressBar *>();
                readings << Reading{box->findChild<QLabel *>()->text(), bar->maximum(), bar->value(), childRuns("pg_dump")};
            }
        });
        bool held = false;
        setWaitObserverForTesting([&held](const okv::backup::Progress &p) {
            if (held || p.step != okv::backup::Progress::Step::Copying)
                return;
            held = true;
            QThread::msleep(1000);
        });
        const auto noObserver = qScopeGuard([] { setWaitObserverForTesting({}); });
        probe.start();
        const QStringList boxes = restoring ? restore(file(QStringLiteral("nightly")))
                                            : backUp(file(QStringLiteral("nightly.data")));
        probe.stop();
        QCOMPARE(boxes.last(), restoring ? QStringLiteral("数据库恢复成功完成！") : QStringLiteral("数据库备份成功完成"));
        QVERIFY(!readings.isEmpty());
        if (onServer()) {
            const auto duringDump = std::find_if(readings.cbegin(), readings.cend(),
                                                 [](const Reading &r) { return r.duringDump; });
            QVERIFY(duringDump != readings.cend());
            QCOMPARE(duringDump->text, QStringLiteral("正在备份数据库，请稍候……"));
            QCOMPARE(duringDump->maximum, 0); // a bar that runs to and fro
            return;
        }
        QVERIFY(held);
        const QRegularExpression share(QStringLiteral("^%1，已完成 0%（0\\.0 / [0-9.]+ MB）$")
                                           .arg(restoring ? QStringLiteral("正在复制备份文件")
                                                          : QStringLiteral("正在写入备份文件")));
        const auto midCopy = std::find_if(readings.cbegin(), readings.cend(),
                                          [&share](const Reading &r) { return share.match(r.text).hasMatch(); });
        QStringList texts;
        for (const Reading &r : readings)
            texts << r.text;
        QVERIFY2(midCopy != readings.cend(), qPrintable(texts.join(QLatin1Char('\n'))));
        QCOMPARE(midCopy->maximum, 1000);
        QCOMPARE(midCopy->value, 0);
    }

    // A server's restore offers 停止 in its wait, which asks the restore to
    // stop and says so. Only a click presses it: no key where a person's keys
    // go in the box (Enter, a clerk's habit after typing; Space; Esc), nor
    // the box's close, stops a restore the office has waited for. A backup
    // and an SQLite restore offer none.
    void restoreWaitOffersStop()
    {
        QCOMPARE(backUp(file(QStringLiteral("nightly.data"))), QStringList{QStringLiteral("数据库备份成功完成")});
        QStringList stopButtons; // per reading: the button's caption, "none" without one
        QStringList texts;
        bool pressed = false;
        QStringList stoppedBy; // the keys, or the close, that asked the restore to stop
        bool shownAfterPress = false;
        QTimer probe;
        probe.setInterval(20);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->objectName() != QLatin1String("BusyBox") || !w->isVisible())
                    continue;
                auto *stop = w->findChild<QPushButton *>(QStringLiteral("stopButton"));
                stopButtons << (stop ? stop->text() : QStringLiteral("none"));
                texts << w->findChild<QLabel *>()->text();
                if (stop && stop->isEnabled() && !pressed) {
                    const auto stopped = [stop] { return okv::backup::stopRequested() || !stop->isEnabled(); };
                    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
                        QWidget *focus = QApplication::focusWidget();
                        QTest::keyClick(focus && focus->window() == w ? focus : w, key);
                        if (stopped() && stoppedBy.isEmpty())
                            stoppedBy << QKeySequence(key).toString();
                    }
                    w->close();
                    if (stopped() && stoppedBy.isEmpty())
                        stoppedBy << QStringLiteral("close");
                    pressed = true;
                    QTest::mouseClick(stop, Qt::LeftButton);
                    texts << w->findChild<QLabel *>()->text();
                    stopButtons << (stop->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled"));
                    shownAfterPress = w->isVisible(); // the box stays until the work has ended
                }
            }
        });
        probe.start();
        backUp(file(QStringLiteral("again.data")));
        const QStringList backupButtons = stopButtons;
        stopButtons.clear();
        const QStringList said = restore(file(QStringLiteral("nightly")));
        probe.stop();
        QVERIFY(!backupButtons.isEmpty());
        QCOMPARE(backupButtons.filter(QStringLiteral("none")).size(), backupButtons.size());
        if (!onServer()) {
            QCOMPARE(stopButtons.filter(QStringLiteral("none")).size(), stopButtons.size());
            QVERIFY(!pressed);
            return;
        }
        QVERIFY(pressed);
        QCOMPARE(stoppedBy.join(QLatin1Char(' ')), QString());
        QCOMPARE(stopButtons.first(), QStringLiteral("停止"));
        // The press reached the restore: it ended as stopped, nothing restored.
        QVERIFY2(said.join(QLatin1Char('\n')).contains(QStringLiteral("已按“停止”结束")), qPrintable(said.join(QLatin1Char('\n'))));
        QVERIFY2(texts.contains(QStringLiteral("正在停止，请稍候……")), qPrintable(texts.join(QLatin1Char('\n'))));
        QVERIFY(stopButtons.contains(QStringLiteral("disabled"))); // pressed once, it asks no more
        QVERIFY(shownAfterPress);
        okv::backup::clearStopRequest();
    }

    // A file that is not a sound backup of this program is refused; the
    // database keeps its rows and goes on working.
    void refusedFilesLeaveTheDatabase_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text file") << "text" << notABackup;
        QTest::newRow("empty file") << "empty" << notABackup;
        QTest::newRow("cut backup") << "cut" << notABackup;
        QTest::newRow("backup without its last bytes") << "tail" << notABackup;
        QTest::newRow("damaged backup") << "damaged" << notABackup;
        QTest::newRow("other program's database") << "foreign" << notOurs;
        // Either engine names the first column the program never had.
        QTest::newRow("another program's tables of the same names, a version row")
            << "six tables" << QStringLiteral("数据库恢复失败!\n所选文件不是本系统的备份（表 出入库单 有本系统没有的列 编号");
        QTest::newRow("a table of its version missing") << "table" << notOurs;
        QTest::newRow("a column of its version missing") << "column" << notOurs;
        QTest::newRow("an older version without a table of that version") << "older" << notOurs;
        QTest::newRow("newer version") << "newer"
                                       << QStringLiteral("数据库恢复失败!\n备份的数据库版本（%1）高于本系统的版本（%2），"
                                                         "恢复被取消。请使用新版本的程序。")
                                              .arg(okv::setup::schemaVersion + 1)
                                              .arg(okv::setup::schemaVersion);
    }
    void refusedFilesLeaveTheDatabase()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        const QString chosen = QStringLiteral("chosen.data");
        if (kind == QLatin1String("text")) {
            QFile f(path(chosen));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("货品目录,用户管理\n1,2\n");
        } else if (kind == QLatin1String("empty")) {
            QFile f(path(chosen));
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (kind == QLatin1String("foreign") || kind == QLatin1String("six tables")) {
            // A database of the same engine without the program's tables, or
            // with tables of the names every version has, columns of its own
            // and the version of this program in a version table.
            const okv::ConnectionSettings other = m_db->freshSettings(QStringLiteral("foreign"));
            if (onServer())
                okv::setup::ensurePostgresDatabase(other);
            else
                QFile(other.server).open(QIODevice::WriteOnly);
            okv::connectApp(other);
            {
                // What the other program keeps there, written by a connection of its own.
                const QSqlDatabase foreign = okv::openConnection(other, QStringLiteral("foreign_fixture"));
                QVERIFY(QSqlQuery(foreign).exec(QStringLiteral("create table 客户 (名称 varchar(20))")));
                if (kind == QLatin1String("six tables")) {
                    for (const char *t : {"用户管理", "权限组", "货品目录", "出入库单", "出入库明细", "日志"})
                        QVERIFY(QSqlQuery(foreign).exec(QStringLiteral("create table %1 (编号 integer, 内容 varchar(20))").arg(QString::fromUtf8(t))));
                    QVERIFY(QSqlQuery(foreign).exec(QStringLiteral("create table 数据库版本 (版本 integer)")));
                    execute(foreign, QStringLiteral("insert into 数据库版本 (版本) values (:v)"), {{"v", okv::setup::schemaVersion}});
                }
                QSqlDatabase(foreign).close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("foreign_fixture"));
            QCOMPARE(backUp(chosen).last(), QStringLiteral("数据库备份成功完成"));
            okv::connectApp(m_db->settings());
            if (onServer())
                okv::setup::dropPostgresDatabase(other);
        } else if (kind == QLatin1String("table") || kind == QLatin1String("column") || kind == QLatin1String("older")) {
            if (kind == QLatin1String("table"))
                QVERIFY(QSqlQuery(okvtest::TestDatabase::fixture()).exec(QStringLiteral("drop table 图片")));
            else if (kind == QLatin1String("column"))
                QVERIFY(QSqlQuery(okvtest::TestDatabase::fixture()).exec(QStringLiteral("alter table 基本信息 drop column 公司邮编")));
            else // claims the version before this one's last tables, but lacks one of that version
                execute(m_db->fixture(), QStringLiteral("update 数据库版本 set 版本 = :v"), {{"v", olderVersion}});
            if (kind == QLatin1String("older"))
                QVERIFY(QSqlQuery(okvtest::TestDatabase::fixture()).exec(QStringLiteral("drop table 货品调拨明细")));
            QCOMPARE(backUp(chosen).last(), QStringLiteral("数据库备份成功完成"));
            execute(m_db->fixture(), QStringLiteral("update 数据库版本 set 版本 = :v"), {{"v", okv::setup::schemaVersion}});
            okv::setup::addMissingStructure(m_db->fixture(), okv::setup::schemaStatements(okvtest::engine()));
        } else {
            if (kind == QLatin1String("newer"))
                execute(m_db->fixture(), QStringLiteral("update 数据库版本 set 版本 = :v"), {{"v", okv::setup::schemaVersion + 1}});
            addLogRow(QStringLiteral("在备份中"));
            QCOMPARE(backUp(chosen).last(), QStringLiteral("数据库备份成功完成"));
            execute(m_db->fixture(), QStringLiteral("update 数据库版本 set 版本 = :v"), {{"v", okv::setup::schemaVersion}});
            QFile f(path(chosen));
            QVERIFY(f.open(QIODevice::ReadWrite));
            const qint64 size = f.size();
            if (kind == QLatin1String("cut")) {
                QVERIFY(f.resize(size * 2 / 3));
            } else if (kind == QLatin1String("tail")) {
                QVERIFY(f.resize(size - 64));
            } else if (kind == QLatin1String("damaged")) {
                // Bytes overwritten in the middle, where the rows are.
                f.seek(size / 2);
                f.write(QByteArray(qMin<qint64>(4096, size / 4), '\x5a'));
            }
        }
        execute(m_db->fixture(), QStringLiteral("delete from 日志"));
        addLogRow(QStringLiteral("现在的"));
        QList<okv::msg::Box> shown;
        const QStringList boxes = restore(QStringLiteral("chosen"), &shown);
        QCOMPARE(boxes.size(), 2);
        QVERIFY2(boxes.last().startsWith(expected), qPrintable(boxes.last()));
        // What the file lacks is told behind the sentence.
        if (expected == notOurs) {
            QCOMPARE(boxes.last(), notOurs);
            QVERIFY(!shown.last().detail.isEmpty());
        }
        QCOMPARE(logEvents(), QStringList{QStringLiteral("现在的")});
        addLogRow(QStringLiteral("之后"));
        QCOMPARE(logEvents().size(), 2);
        QCOMPARE(okv::schemaVersionProblem(okv::db()), QString());
        if (!onServer()) // nothing of the attempt is left beside the database
            QCOMPARE(QDir(QFileInfo(m_db->settings().server).absolutePath())
                         .entryList({QStringLiteral(".*restore*"), QStringLiteral(".*old*")}, QDir::Files | QDir::Hidden),
                     QStringList());
    }

    // A backup of an older schema version is restored and brought up to date:
    // a table that version did not have starts empty. On a server the database
    // is taken from the office first, so that nothing saved while the scratch
    // restore, the upgrade and the new archive run is told saved and lost.
    void olderBackupIsUpgraded()
    {
        // Dates that older versions stored as typed: read and rewritten, or named.
        execute(m_db->fixture(), QStringLiteral("insert into 采购入库单 (单据编号, 开单日期, ID) values "
                                          "('CGJH-1', '2024/3/1', 'R1'), ('CGJH-2', '昨天', 'R2')"));
        execute(m_db->fixture(), QStringLiteral("insert into 采购订单 (单据编号, 日期, ID) values ('CGDD-1', '2024年2月30日', 'O1')"));
        execute(m_db->fixture(), QStringLiteral("insert into 出入库单 (ID, 引用ID, 单据编号, 制单日期, 单据类别) "
                                          "values ('L2', 'R2', 'RK-2', '昨天', '入库')"));
        // The history of restores is the database's, not the backup's, upgraded or not.
        execute(m_db->fixture(), QStringLiteral("insert into 数据恢复记录 (恢复时间, 恢复标识) values ('2026-01-01 08:00:00', 'in-the-backup')"));
        makeOlderBackup(QStringLiteral("old.data"));
        execute(m_db->fixture(), QStringLiteral("delete from 数据恢复记录"));

        execute(m_db->fixture(), QStringLiteral("delete from 日志"));
        const QStringList statements = okv::setup::schemaStatements(okvtest::engine());
        okv::setup::upgradeDatabase(okv::db(), statements);
        QCOMPARE(okv::setup::storedVersion(okv::db()), okv::setup::schemaVersion);
        execute(m_db->fixture(), QStringLiteral("insert into 盘点明细 (ID, 编号, 名称) values ('T1', 'A', '后来的')"));

        QStringList steps;
        okv::backup::setStepHook([&steps](const QString &step) { steps << step; });
        const auto noHook = qScopeGuard([] { okv::backup::setStepHook({}); });
        QList<okv::msg::Box> shown;
        restore(QStringLiteral("old"), &shown);
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.last().text,
                 QStringLiteral("数据库恢复成功完成！\n\n备份中有 2 张单据的日期不是有效的日期，已原样保留。单据的日期不能直接修改；"
                                "每张单据及其处理办法见详细信息。"));
        // Each bill once, the ledger's header of the receipt folded into it.
        QCOMPARE(shown.last().detail,
                 QStringLiteral("采购入库单 CGJH-2 的开单日期“昨天”不是有效的日期，未改动：单据的日期不能直接修改，"
                                "请在采购入库单的列表中红字反冲该单据，再重新录入\n"
                                "采购订单 CGDD-1 的日期“2024年2月30日”不是有效的日期，未改动，请核对该单据"));
        QCOMPARE(okv::setup::storedVersion(okv::db()), okv::setup::schemaVersion);
        QCOMPARE(okvtest::rowTexts(okv::db(), QStringLiteral("select 开单日期 from 采购入库单 order by 单据编号")),
                 (QStringList{QStringLiteral("2024-03-01"), QStringLiteral("昨天")}));
        QCOMPARE(logEvents(), QStringList{QStringLiteral("旧版本")});
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 盘点明细")), 0);
        const QStringList records = restoreRecords();
        QCOMPARE(records.size(), 1);
        QVERIFY2(!records.first().startsWith(QStringLiteral("in-the-backup")) && records.first().contains(QStringLiteral("|已完成|")),
                 qPrintable(records.first()));
        execute(m_db->fixture(), QStringLiteral("insert into 盘点明细 (ID, 编号, 名称) values ('T2', 'B', '恢复后')"));
        if (onServer()) {
            QCOMPARE(scratchDatabases(m_db->settings()).size(), 0);
            // Its rows are brought up to date where they go in: no scratch database, no archive made again.
            QCOMPARE(steps, (QStringList{QStringLiteral("archive copied"), QStringLiteral("archive read"),
                                         QStringLiteral("others ended"), QStringLiteral("database taken"),
                                         QStringLiteral("bills kept"), QStringLiteral("tables emptied"),
                                         QStringLiteral("rows in"), QStringLiteral("data in")}));
        }
    }

    // An older backup whose upgrade fails (its rows break an index of this
    // version) is not restored: every table keeps its rows, the database its
    // version, and it goes on working; the server keeps no scratch database.
    void failedUpgradeLeavesTheDatabase()
    {
        QVERIFY(QSqlQuery(okvtest::TestDatabase::fixture()).exec(QStringLiteral("drop index ix_出入库单_单据编号")));
        for (const char *id : {"A", "B"})
            execute(m_db->fixture(), QStringLiteral("insert into 出入库单 (ID, 单据编号) values (:id, 'RK-1')"), {{"id", id}});
        makeOlderBackup(QStringLiteral("old.data"));

        execute(m_db->fixture(), QStringLiteral("delete from 日志"));
        execute(m_db->fixture(), QStringLiteral("delete from 出入库单"));
        okv::setup::upgradeDatabase(okv::db(), okv::setup::schemaStatements(okvtest::engine()));
        addLogRow(QStringLiteral("现在的"));
        execute(m_db->fixture(), QStringLiteral("insert into 盘点明细 (ID, 编号, 名称) values ('T1', 'A', '现在的')"));
        execute(m_db->fixture(), QStringLiteral("insert into 出入库单 (ID, 单据编号) values ('C', 'RK-2')"));

        const QStringList boxes = restore(QStringLiteral("old"));
        QCOMPARE(boxes.size(), 2);
        // Its rows break the live database's unique index: refused as they go in.
        QVERIFY2(boxes.last().startsWith(QStringLiteral("数据库恢复失败!\n备份中的数据不能存入数据库，恢复没有完成，数据库没有改动")),
                 qPrintable(boxes.last()));
        QCOMPARE(okv::setup::storedVersion(okv::db()), okv::setup::schemaVersion);
        QCOMPARE(okv::schemaVersionProblem(okv::db()), QString());
        QCOMPARE(logEvents(), QStringList{QStringLiteral("现在的")});
        QCOMPARE(okvtest::rowTexts(okv::db(), QStringLiteral("select 名称 from 盘点明细")), QStringList{QStringLiteral("现在的")});
        QCOMPARE(okvtest::rowTexts(okv::db(), QStringLiteral("select ID from 出入库单")), QStringList{QStringLiteral("C")});
        // The index is still there.
        QVERIFY(!QSqlQuery(okvtest::TestDatabase::fixture()).exec(QStringLiteral("insert into 出入库单 (ID, 单据编号) values ('D', 'RK-2')")));
        addLogRow(QStringLiteral("之后"));
        QCOMPARE(logEvents().size(), 2);
        if (onServer())
            QCOMPARE(scratchDatabases(m_db->settings()).size(), 0);
    }

    // A file that holds code beside the program's data (a function a CHECK
    // calls, a CHECK or DEFAULT calling a built-in one, a view, another
    // schema; on SQLite a trigger or a view) gives its rows and nothing else:
    // none of it runs or is left in the database, the history of restores
    // only grows by this one, and what was left out is named.
    void fileCarryingCodeIsRefused_data()
    {
        QTest::addColumn<QStringList>("craft");
        QTest::addColumn<QStringList>("undo");
        if (onServer()) {
            QTest::newRow("function a CHECK calls, wiping the history")
                << QStringList{QStringLiteral("create function public.okv_crafted() returns boolean language plpgsql as "
                                              "$$ begin delete from public.数据恢复记录; return true; end $$"),
                               QStringLiteral("alter table 用户管理 add constraint okv_crafted check (public.okv_crafted())")}
                << QStringList{QStringLiteral("alter table 用户管理 drop constraint okv_crafted"),
                               QStringLiteral("drop function public.okv_crafted()")};
            QTest::newRow("CHECK calling a built-in function")
                << QStringList{QStringLiteral("alter table 用户管理 add constraint okv_crafted check (pg_catalog.length(姓名) < 1000)")}
                << QStringList{QStringLiteral("alter table 用户管理 drop constraint okv_crafted")};
            QTest::newRow("DEFAULT calling a built-in function")
                << QStringList{QStringLiteral("alter table 日志 alter column 事件 set default pg_catalog.version()")}
                << QStringList{QStringLiteral("alter table 日志 alter column 事件 set default ''")};
            QTest::newRow("view")
                << QStringList{QStringLiteral("create view public.okv_crafted as select 姓名 from 用户管理")}
                << QStringList{QStringLiteral("drop view public.okv_crafted")};
            QTest::newRow("table of another schema")
                << QStringList{QStringLiteral("create schema okv_crafted"), QStringLiteral("create table okv_crafted.t (a integer)")}
                << QStringList{QStringLiteral("drop schema okv_crafted cascade")};
        } else {
            QSKIP("SQLite leaves a file's triggers and views out: restoreTakesTheRowsAlone");
        }
    }
    void fileCarryingCodeIsRefused()
    {
        QFETCH(QStringList, craft);
        QFETCH(QStringList, undo);
        const QSqlDatabase fixture = okvtest::TestDatabase::fixture();
        // A row for a CHECK to be run on.
        execute(fixture, QStringLiteral("insert into 用户管理 (姓名) values ('店员')"));
        for (const QString &statement : std::as_const(craft)) {
            QSqlQuery q(fixture);
            QVERIFY2(q.exec(statement), qPrintable(q.lastError().text()));
        }
        addLogRow(QStringLiteral("在备份中"));
        backUpTo(QStringLiteral("crafted.data"));
        for (const QString &statement : std::as_const(undo)) {
            QSqlQuery q(fixture);
            QVERIFY2(q.exec(statement), qPrintable(q.lastError().text()));
        }
        execute(fixture, QStringLiteral("insert into 数据恢复记录 (恢复时间, 恢复标识) values ('2026-01-01 08:00:00', 'before')"));
        execute(fixture, QStringLiteral("delete from 日志"));
        addLogRow(QStringLiteral("现在的"));
        const QStringList records = restoreRecords(fixture);
        QCOMPARE(records.size(), 1);

        const QStringList boxes = restore(QStringLiteral("crafted"));
        QCOMPARE(boxes.size(), 2);
        QVERIFY2(boxes.last().startsWith(QStringLiteral("数据库恢复成功完成！")), qPrintable(boxes.last()));
        // A constraint or default of the program's own table is no object of its own: the table is the database's.
        const QByteArray row(QTest::currentDataTag());
        QCOMPARE(boxes.last().contains(QStringLiteral("okv_crafted")),
                 row.startsWith("function") || row.startsWith("view") || row.contains("schema"));
        const QStringList after = restoreRecords();
        QCOMPARE(after.size(), records.size() + 1);
        QCOMPARE(after.first(), records.first());
        QCOMPARE(logEvents(), QStringList{QStringLiteral("在备份中")});
        QCOMPARE(okv::schemaVersionProblem(okv::db()), QString());
        const QString left = onServer()
                                 ? QStringLiteral("select (select count(*) from pg_proc where proname = 'okv_crafted') + "
                                                  "(select count(*) from pg_class where relname = 'okv_crafted') + "
                                                  "(select count(*) from pg_namespace where nspname = 'okv_crafted') + "
                                                  "(select count(*) from pg_constraint where conname = 'okv_crafted')")
                                 : QStringLiteral("select count(*) from sqlite_schema where name = 'okv_crafted'");
        QCOMPARE(okvtest::count(okv::db(), left), 0);
        addLogRow(QStringLiteral("之后"));
        QCOMPARE(logEvents().size(), 2);
    }

    // SQLite: a restore takes the backup's rows and nothing else. Each backup
    // is the program's own with small edits made through SQLite, as someone
    // who hands the administrator a doctored file would make them. The live
    // database keeps its schema (sqlite_master as it was), its history (one
    // record more for a restore, none for a refusal) and, when refused, its rows.
    void restoreTakesTheRowsAlone_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("said"); // the last box, as it begins
        QTest::addColumn<QStringList>("log"); // 日志 afterwards
        const QString done = QStringLiteral("数据库恢复成功完成！");
        const QString notOursHere = QStringLiteral("数据库恢复失败!\n所选文件不是本系统的备份（");
        const QStringList backedUp{QStringLiteral("在备份中")};
        const QStringList now{QStringLiteral("现在的")};
        QTest::newRow("history declared UNIQUE ON CONFLICT REPLACE") << "history replaces" << done << backedUp;
        QTest::newRow("日志 declared CHECK (0)") << "log check" << done << backedUp;
        QTest::newRow("a column of 日志 the program never had, its DEFAULT a big zeroblob")
            << "zeroblob column" << notOursHere + QStringLiteral("表 日志 有本系统没有的列 附注），数据库没有改动") << now;
        QTest::newRow("a column of 日志 computed by the file")
            << "generated column" << notOursHere + QStringLiteral("表 日志 的列 事件 是由文件中的表达式计算的列），数据库没有改动") << now;
        QTest::newRow("a view, a trigger and a table of the office's") << "code beside" << done << backedUp;
        QTest::newRow("a -wal beside the file, holding committed rows") << "wal" << done
                                                                        << QStringList{QStringLiteral("在备份中"), QStringLiteral("日志中的")};
        QTest::newRow("a file that is not SQLite") << "text" << notABackup << now;
        QTest::newRow("not room enough for the private copy")
            << "no room" << QStringLiteral("数据库恢复失败!\n临时文件夹 ") << now;
    }
    void restoreTakesTheRowsAlone()
    {
        QFETCH(QString, edit);
        QFETCH(QString, said);
        QFETCH(QStringList, log);
        if (onServer())
            QSKIP("SQLite files only");
        const QSqlDatabase fixture = okvtest::TestDatabase::fixture();
        okv::setup::createAdministrator(fixture, QStringLiteral("管理员"), QStringLiteral("pw"));
        execute(fixture, QStringLiteral("insert into 用户管理 (姓名, 权限) values ('店员', '')"));
        execute(fixture, QStringLiteral("insert into 数据恢复记录 (恢复时间, 恢复标识) values ('2026-01-01 08:00:00', 'in-the-backup')"));
        addLogRow(QStringLiteral("在备份中"));
        QCOMPARE(backUp(file(QStringLiteral("genuine.data"))).last(), QStringLiteral("数据库备份成功完成"));
        QString chosen = QStringLiteral("genuine");

        // The edits, through a connection of the test's own to the file.
        const auto onTheFile = [this](const QString &name, const QStringList &statements) {
            {
                QSqlDatabase f = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("doctor"));
                f.setDatabaseName(path(name));
                QVERIFY(f.open());
                for (const QString &statement : statements) {
                    QSqlQuery q(f);
                    QVERIFY2(q.exec(statement), qPrintable(statement + QLatin1Char(' ') + q.lastError().text()));
                }
                f.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("doctor"));
        };
        // 日志's declaration with `more` before its closing parenthesis, or its
        // column 事件 declared as `column`.
        const QString logDeclared = QStringLiteral("update sqlite_schema set sql = %1 where type = 'table' and name = '日志'");
        const QString trimmed = QStringLiteral("rtrim(sql, ' ' || char(10) || char(13))");
        const QString withMore = QStringLiteral("substr(%1, 1, length(%1) - 1) || :more").arg(trimmed);
        if (edit == QLatin1String("history replaces")) {
            onTheFile(QStringLiteral("genuine.data"),
                      {QStringLiteral("alter table 数据恢复记录 rename to okv_old"),
                       QStringLiteral("create table 数据恢复记录 (流水号 INTEGER PRIMARY KEY AUTOINCREMENT, "
                                      "恢复时间 varchar(19) NOT NULL DEFAULT '', 备份时间 varchar(19) NOT NULL DEFAULT '', "
                                      "恢复标识 varchar(40) NOT NULL DEFAULT '', "
                                      "记录状态 varchar(10) NOT NULL DEFAULT '已完成' UNIQUE ON CONFLICT REPLACE, "
                                      "恢复前标记 varchar(20) NOT NULL DEFAULT '')"),
                       QStringLiteral("insert into 数据恢复记录 select * from okv_old"), QStringLiteral("drop table okv_old")});
        } else if (edit == QLatin1String("log check") || edit == QLatin1String("zeroblob column")) {
            const QString more = edit == QLatin1String("log check") ? QStringLiteral(", CHECK (0))")
                                                                     : QStringLiteral(", 附注 BLOB DEFAULT (zeroblob(900000000)))");
            onTheFile(QStringLiteral("genuine.data"),
                      {QStringLiteral("PRAGMA writable_schema = ON"),
                       QString(logDeclared).arg(withMore).replace(QStringLiteral(":more"), QLatin1Char('\'') + more + QLatin1Char('\''))});
        } else if (edit == QLatin1String("generated column")) {
            // The last column: the rows keep their value, which the file no longer reads.
            onTheFile(QStringLiteral("genuine.data"),
                      {QStringLiteral("PRAGMA writable_schema = ON"),
                       QString(logDeclared)
                           .arg(QStringLiteral("replace(sql, '事件 varchar(50) DEFAULT ''''', "
                                               "'事件 varchar(50) GENERATED ALWAYS AS (''x'') VIRTUAL')"))});
        } else if (edit == QLatin1String("code beside")) {
            onTheFile(QStringLiteral("genuine.data"),
                      {QStringLiteral("create view okv_report as select 姓名 from 用户管理"),
                       QStringLiteral("create trigger okv_crafted after insert on 日志 begin "
                                      "update 用户管理 set 权限 = '超级管理员'; delete from 数据恢复记录; end"),
                       QStringLiteral("create table okv_extra (a integer)")});
        } else if (edit == QLatin1String("wal")) {
            // Copied as a file manager copies an open database: the file and its log.
            QSqlDatabase f = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("open"));
            f.setDatabaseName(path(QStringLiteral("genuine.data")));
            QVERIFY(f.open());
            for (const char *statement : {"PRAGMA journal_mode = WAL", "PRAGMA wal_autocheckpoint = 0",
                                          "insert into 日志 (时间, 用户, 事件) values ('2026-12-01 09:00:00', '管理员', '日志中的')"})
                QVERIFY(QSqlQuery(f).exec(QString::fromUtf8(statement)));
            QVERIFY(QFile::copy(path(QStringLiteral("genuine.data")), path(QStringLiteral("walled.data"))));
            QVERIFY(QFile::copy(path(QStringLiteral("genuine.data-wal")), path(QStringLiteral("walled.data-wal"))));
            f.close();
            f = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("open"));
            QVERIFY(QFileInfo(path(QStringLiteral("walled.data-wal"))).size() > 0);
            chosen = QStringLiteral("walled");
        } else if (edit == QLatin1String("text")) {
            QFile f(path(QStringLiteral("genuine.data")));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("货品目录,用户管理\n1,2\n");
        } else if (edit == QLatin1String("no room")) {
            const qint64 size = QFileInfo(path(QStringLiteral("genuine.data"))).size();
            okv::backup::setFreeSpaceHookForTesting([size](const QString &) { return size - 1; });
        }
        const auto roomAgain = qScopeGuard([] { okv::backup::setFreeSpaceHookForTesting({}); });
        if (QTest::currentTestFailed())
            return;
        // The edits took: SQLite reads the file as doctored.
        if (edit != QLatin1String("text") && edit != QLatin1String("no room")) {
            QSqlDatabase f = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
            f.setDatabaseName(path(chosen + QStringLiteral(".data")));
            // Read-only, which leaves the -wal as it is (and skips CHECKs).
            const bool walled = edit == QLatin1String("wal");
            if (walled)
                f.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            QVERIFY(f.open());
            const QString declared = okv::scalar(f, QStringLiteral("select group_concat(sql, ' ') from sqlite_schema")).toString();
            const QString check = okv::scalar(f, QStringLiteral("PRAGMA quick_check")).toString();
            const int logRows = okv::scalar(f, QStringLiteral("select count(*) from 日志")).toInt();
            f.close();
            f = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("reader"));
            const QMap<QString, QString> mark{{QStringLiteral("history replaces"), QStringLiteral("UNIQUE ON CONFLICT REPLACE")},
                                              {QStringLiteral("log check"), QStringLiteral("CHECK (0)")},
                                              {QStringLiteral("zeroblob column"), QStringLiteral("zeroblob(900000000)")},
                                              {QStringLiteral("generated column"), QStringLiteral("GENERATED ALWAYS")},
                                              {QStringLiteral("code beside"), QStringLiteral("okv_crafted")}};
            QVERIFY2(declared.contains(mark.value(edit, QStringLiteral("CREATE"))), qPrintable(declared));
            QCOMPARE(check == QLatin1String("ok"), edit != QLatin1String("log check"));
            QCOMPARE(logRows, log.size());
            QVERIFY(!walled || QFileInfo(path(QStringLiteral("walled.data-wal"))).size() > 0);
        }

        // The live database since the backup: its own log row and history.
        execute(fixture, QStringLiteral("delete from 日志"));
        execute(fixture, QStringLiteral("delete from 数据恢复记录"));
        addLogRow(QStringLiteral("现在的"));
        for (const char *tag : {"live-1", "live-2"})
            execute(fixture, QStringLiteral("insert into 数据恢复记录 (恢复时间, 恢复标识) values ('2026-06-01 08:00:00', :t)"),
                    {{"t", QString::fromUtf8(tag)}});
        const QString schema = QStringLiteral("select type || ' ' || name || ' ' || coalesce(sql, '') from sqlite_master order by 1");
        const QStringList schemaBefore = okvtest::rowTexts(fixture, schema);
        const QStringList historyBefore = restoreRecords(fixture);
        const QString liveFile = m_db->settings().server;
        const qint64 sizeBefore = QFileInfo(liveFile).size() + QFileInfo(liveFile + QStringLiteral("-wal")).size();

        QList<okv::msg::Box> shown;
        const QStringList boxes = restore(chosen, &shown);
        QVERIFY2(boxes.last().startsWith(said), qPrintable(boxes.last()));
        QCOMPARE(okvtest::rowTexts(okv::db(), schema), schemaBefore);
        QCOMPARE(logEvents(), log);
        const QStringList history = restoreRecords();
        const bool restored = said == QStringLiteral("数据库恢复成功完成！");
        QCOMPARE(history.mid(0, historyBefore.size()), historyBefore);
        QCOMPARE(history.size(), historyBefore.size() + (restored ? 1 : 0));
        if (restored)
            QVERIFY2(history.last().contains(QStringLiteral("|已完成|")), qPrintable(history.last()));
        if (edit == QLatin1String("code beside"))
            QVERIFY2(shown.last().text.contains(QStringLiteral("备份中本系统数据表以外的内容（数据表 okv_extra、触发器 okv_crafted、"
                                                               "视图 okv_report）没有恢复，数据库中的保持原样。")),
                     qPrintable(shown.last().text));
        if (!restored)
            QVERIFY2(QFileInfo(liveFile).size() + QFileInfo(liveFile + QStringLiteral("-wal")).size() <= sizeBefore + 65536,
                     qPrintable(QString::number(QFileInfo(liveFile).size())));

        // The office works on: a login writes its row into 日志, and nothing of the file fires.
        const auto login = okv::session::checkLogin(okv::db(), QStringLiteral("管理员"), QStringLiteral("pw"));
        QCOMPARE(login.result, okv::session::LoginResult::LoggedIn);
        QCOMPARE(logEvents().size(), log.size() + 1);
        QCOMPARE(restoreRecords(), history);
        QCOMPARE(okv::scalar(okv::db(), QStringLiteral("select 权限 from 用户管理 where 姓名 = '店员'")).toString(), QString());
        QCOMPARE(okv::scalar(okv::db(), QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }

    // PostgreSQL: a genuine backup doctored as someone who hands it to the
    // administrator would: statements added to its table of contents, rights
    // and indexes changed before the dump, or the file swapped once it was
    // checked. Each is harmless: refused before anything changes, or
    // restored with the backup's rows alone; no function of the file's, no
    // right beyond the database's own, its unique index unique, the history
    // of restores kept.
    void doctoredFilesRunNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("restores");
        QTest::newRow("a statement after a table's drop statement") << "drop" << true;
        QTest::newRow("a statement after a COPY statement") << "copy" << false;
        QTest::newRow("a statement behind a \\restrict line") << "restrict" << false;
        QTest::newRow("an index entry of the program's own") << "index" << true;
        QTest::newRow("an ACL line giving PUBLIC every right") << "acl" << true;
        QTest::newRow("a grant WITH GRANT OPTION") << "grant option" << true;
        QTest::newRow("a unique index made partial and not unique") << "weakened index" << true;
        QTest::newRow("the file swapped after it was read") << "swapped" << true;
    }
    void doctoredFilesRunNothing()
    {
        QFETCH(QString, how);
        QFETCH(bool, restores);
        if (!onServer())
            QSKIP("pg_dump archives are PostgreSQL's; SQLite's doctored files: restoreTakesTheRowsAlone");
        const QSqlDatabase fixture = okvtest::TestDatabase::fixture();
        const auto run = [&fixture](const QString &statement) {
            QSqlQuery q(okvtest::TestDatabase::fixture());
            if (!q.exec(statement))
                QTest::qFail(qPrintable(q.lastError().text() + QLatin1Char(' ') + statement), __FILE__, __LINE__);
        };
        Q_UNUSED(fixture);
        const QString role = QStringLiteral("okvt_doctor_") + QString::number(QCoreApplication::applicationPid());
        const QByteArray canary = "CREATE FUNCTION public.okv_canary() RETURNS integer LANGUAGE sql SECURITY DEFINER AS 'select 1';";
        const QString index = QStringLiteral("ix_出入库单_单据编号");
        const QString indexDef = okv::scalar(okv::db(), QStringLiteral("select pg_get_indexdef(to_regclass(:i))"), {{"i", index}}).toString();
        QVERIFY(!indexDef.isEmpty());
        run(QStringLiteral("create role %1").arg(role));
        const auto cleanup = qScopeGuard([&] {
            QSqlQuery q(okvtest::TestDatabase::fixture());
            q.exec(QStringLiteral("drop function if exists public.okv_canary()"));
            q.exec(QStringLiteral("revoke all on 用户管理 from %1 cascade").arg(role));
            q.exec(QStringLiteral("revoke all on 用户管理 from public"));
            q.exec(QStringLiteral("drop role if exists %1").arg(role));
        });
        if (how == QLatin1String("acl"))
            run(QStringLiteral("grant select on 用户管理 to %1").arg(role));
        if (how == QLatin1String("grant option"))
            run(QStringLiteral("grant all on 用户管理 to %1 with grant option").arg(role));
        if (how == QLatin1String("weakened index")) {
            run(QStringLiteral("drop index %1").arg(index));
            run(QStringLiteral("create index %1 on 出入库单 (单据编号) where 单据编号 <> ''").arg(index));
        }
        execute(fixture, QStringLiteral("insert into 出入库单 (ID, 单据编号) values ('A', 'RK-1')"));
        addLogRow(QStringLiteral("在备份中"));
        backUpTo(QStringLiteral("doctored.data"));
        addLogRow(QStringLiteral("另一份中"));
        backUpTo(QStringLiteral("other.data"));
        // The database as its administrator keeps it.
        if (how == QLatin1String("grant option")) {
            run(QStringLiteral("revoke all on 用户管理 from %1 cascade").arg(role));
            run(QStringLiteral("grant select on 用户管理 to %1").arg(role));
        }
        if (how == QLatin1String("weakened index")) {
            run(QStringLiteral("drop index %1").arg(index));
            run(indexDef);
        }
        QString error;
        const bool rewritten = okvtest::rewriteArchiveToc(path(QStringLiteral("doctored.data")), [&](QList<okvtest::TocEntry> &toc) {
            for (okvtest::TocEntry &e : toc) {
                const QByteArray tag = e.tag;
                if (how == QLatin1String("drop") && e.desc == "TABLE" && tag == "日志")
                    e.dropStmt += canary;
                if (how == QLatin1String("copy") && e.desc == "TABLE DATA" && tag == "日志")
                    e.copyStmt = e.copyStmt.trimmed() + ' ' + canary + '\n';
                if (how == QLatin1String("restrict") && e.desc == "TABLE DATA" && tag == "日志")
                    e.copyStmt = "\\restrict okv\n" + canary + '\n' + e.copyStmt;
                if (how == QLatin1String("index") && e.desc == "INDEX" && tag == index.toUtf8())
                    e.defn += canary;
                if (how == QLatin1String("acl") && e.desc == "ACL" && tag == "TABLE 用户管理")
                    e.defn += "GRANT ALL ON TABLE public.\"用户管理\" TO PUBLIC;\n" + canary;
            }
        }, &error);
        QVERIFY2(rewritten, qPrintable(error));
        if (how == QLatin1String("swapped")) {
            // The chosen file becomes another once it has been read.
            okv::backup::setStepHook([this](const QString &step) {
                if (step == QLatin1String("archive read")) {
                    QFile::remove(path(QStringLiteral("doctored.data")));
                    QFile::copy(path(QStringLiteral("other.data")), path(QStringLiteral("doctored.data")));
                }
            });
        }
        const auto unhook = qScopeGuard([] { okv::backup::setStepHook({}); });
        execute(fixture, QStringLiteral("insert into 数据恢复记录 (恢复时间, 恢复标识) values ('2026-01-01 08:00:00', 'before')"));
        execute(fixture, QStringLiteral("delete from 日志"));
        addLogRow(QStringLiteral("现在的"));
        const QStringList records = restoreRecords(fixture);
        QCOMPARE(records.size(), 1);

        const QStringList boxes = restore(QStringLiteral("doctored"));
        QCOMPARE(boxes.size(), 2);
        if (restores) {
            QVERIFY2(boxes.last().startsWith(QStringLiteral("数据库恢复成功完成！")), qPrintable(boxes.last()));
            QCOMPARE(logEvents(), QStringList{QStringLiteral("在备份中")});
            QCOMPARE(restoreRecords().size(), records.size() + 1);
        } else {
            QVERIFY2(boxes.last().startsWith(QStringLiteral("数据库恢复失败!\n所选文件不是本系统的备份（")) && boxes.last().contains(QStringLiteral("数据库没有改动")),
                     qPrintable(boxes.last()));
            QCOMPARE(logEvents(), QStringList{QStringLiteral("现在的")});
            QCOMPARE(restoreRecords(), records);
        }
        QCOMPARE(restoreRecords().value(0), records.value(0));
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from pg_proc where proname = 'okv_canary'")), 0);
        // Rights as the database gave them: none to PUBLIC, none but SELECT to the role, no grant option.
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from pg_class c, aclexplode(c.relacl) a "
                                                          "where c.oid = to_regclass('public.用户管理') and a.grantee = 0")),
                 0);
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from pg_class c, aclexplode(c.relacl) a "
                                                          "where c.oid = to_regclass('public.用户管理') and a.grantee = "
                                                          "(select oid from pg_roles where rolname = :r) "
                                                          "and (a.privilege_type <> 'SELECT' or a.is_grantable)")
                                                   .replace(QLatin1String(":r"), QLatin1Char('\'') + role + QLatin1Char('\''))),
                 0);
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from pg_index where indexrelid = to_regclass('%1') "
                                                          "and indisunique and indpred is null").arg(index)),
                 1);
    }

    // PostgreSQL: an archive written by a newer pg_dump than the one
    // installed is named by its version and the package to install, not
    // called "no valid backup"; nothing changes.
    void newerArchiveNamesItsVersion()
    {
        if (!onServer())
            QSKIP("pg_dump archives are PostgreSQL's");
        addLogRow(QStringLiteral("在备份中"));
        backUpTo(QStringLiteral("newer.data"));
        QString error;
        QVERIFY2(okvtest::makeArchiveLookNewer(path(QStringLiteral("newer.data")), "19.2", 17, &error), qPrintable(error));
        addLogRow(QStringLiteral("现在的"));
        const QStringList boxes = restore(QStringLiteral("newer"));
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes.last(), QStringLiteral("数据库恢复失败!\n这个备份由 PostgreSQL 19.2 版的 pg_dump 写出（存档格式 1.17），本机的 "
                                              "pg_restore 较旧，不能读取它，数据库没有改动。请安装 postgresql-client-19 后再恢复"));
        QCOMPARE(logEvents(), (QStringList{QStringLiteral("在备份中"), QStringLiteral("现在的")}));
    }

    // PostgreSQL: what an office's administrator adds beside the program's
    // tables, and how its server was set up, backed up by the program
    // itself: each backup restores with its rows, and the database keeps
    // what its administrator made (the owner's own schema: tst_restore_older).
    void officeLayoutsRestore_data()
    {
        QTest::addColumn<QStringList>("made");
        QTest::addColumn<QStringList>("undo");
        QTest::addColumn<QString>("leftOut");
        QTest::newRow("schema public hardened")
            << QStringList{QStringLiteral("revoke all on schema public from public")}
            << QStringList{QStringLiteral("grant usage on schema public to public")} << QString();
        QTest::newRow("schema public as a server of 14 or older made it")
            << QStringList{QStringLiteral("grant all on schema public to public")}
            << QStringList{QStringLiteral("revoke create on schema public from public")} << QString();
        QTest::newRow("a table granted to PUBLIC, a report tool's")
            << QStringList{QStringLiteral("grant select on 日志 to public")}
            << QStringList{QStringLiteral("revoke select on 日志 from public")} << QString();
        QTest::newRow("a column grant")
            << QStringList{QStringLiteral("grant select (姓名) on 用户管理 to public")}
            << QStringList{QStringLiteral("revoke select (姓名) on 用户管理 from public")} << QString();
        QTest::newRow("a tuned table, clustered on its key")
            << QStringList{QStringLiteral("alter table 日志 set (autovacuum_vacuum_scale_factor = 0.01)"),
                           QStringLiteral("alter table 日志 cluster on 日志_pkey")}
            << QStringList{QStringLiteral("alter table 日志 reset (autovacuum_vacuum_scale_factor)"),
                           QStringLiteral("alter table 日志 set without cluster")}
            << QString();
        QTest::newRow("an extra plain index")
            << QStringList{QStringLiteral("create index okv_office_ix on 日志 (用户)")}
            << QStringList{QStringLiteral("drop index okv_office_ix")} << QStringLiteral("索引 okv_office_ix");
        QTest::newRow("an office's view for a monthly report")
            << QStringList{QStringLiteral("create view okv_monthly as select 用户, count(*) as 次数 from 日志 group by 用户")}
            << QStringList{QStringLiteral("drop view okv_monthly")} << QStringLiteral("视图 okv_monthly");
    }
    void officeLayoutsRestore()
    {
        QFETCH(QStringList, made);
        QFETCH(QStringList, undo);
        QFETCH(QString, leftOut);
        if (!onServer())
            QSKIP("a server's layouts");
        const QSqlDatabase fixture = okvtest::TestDatabase::fixture();
        const auto run = [](const QString &statement) {
            QSqlQuery q(okvtest::TestDatabase::fixture());
            if (!q.exec(statement))
                QTest::qFail(qPrintable(q.lastError().text() + QLatin1Char(' ') + statement), __FILE__, __LINE__);
        };
        for (const QString &statement : made)
            run(statement);
        const auto undone = qScopeGuard([&undo] {
            for (const QString &statement : undo)
                QSqlQuery(okvtest::TestDatabase::fixture()).exec(statement);
        });
        addLogRow(QStringLiteral("在备份中"));
        QCOMPARE(backUp(file(QStringLiteral("office.data"))).last(), QStringLiteral("数据库备份成功完成"));
        execute(fixture, QStringLiteral("delete from 日志"));
        addLogRow(QStringLiteral("现在的"));
        const auto rights = [] {
            return okvtest::rowTexts(okv::db(), QStringLiteral("select coalesce(relacl::text, '') || ' ' || coalesce(reloptions::text, '') "
                                                               "|| ' ' || relkind::text from pg_class where relnamespace = 'public'::regnamespace "
                                                               "order by relname"))
                   + okvtest::rowTexts(okv::db(), QStringLiteral("select coalesce(nspacl::text, '') from pg_namespace where nspname = 'public'"));
        };
        const QStringList before = rights();

        const QStringList boxes = restore(QStringLiteral("office"));
        QCOMPARE(boxes.size(), 2);
        QVERIFY2(boxes.last().startsWith(QStringLiteral("数据库恢复成功完成！")), qPrintable(boxes.last()));
        QCOMPARE(boxes.last().contains(QStringLiteral("没有恢复")), !leftOut.isEmpty());
        if (!leftOut.isEmpty())
            QVERIFY2(boxes.last().contains(leftOut), qPrintable(boxes.last()));
        QCOMPARE(logEvents(), QStringList{QStringLiteral("在备份中")});
        QCOMPARE(rights(), before);
        addLogRow(QStringLiteral("之后"));
        QCOMPARE(logEvents().size(), 2);
    }

    // A restore begun and never finished leaves its mark in the version
    // table's comment, which every backup made afterwards carries: text, no code.
    void backupAfterAnUnfinishedRestoreRestores()
    {
        if (!onServer())
            QSKIP("an SQLite table carries no comment");
        const QSqlDatabase fixture = okvtest::TestDatabase::fixture();
        QSqlQuery comment(fixture);
        QVERIFY2(comment.exec(QStringLiteral("comment on table 数据库版本 is '0123456789abcdef0123'")),
                 qPrintable(comment.lastError().text()));
        addLogRow(QStringLiteral("在备份中"));
        backUpTo(QStringLiteral("marked.data"));
        execute(fixture, QStringLiteral("delete from 日志"));
        QCOMPARE(restore(QStringLiteral("marked")).last(), QStringLiteral("数据库恢复成功完成！"));
        QCOMPARE(logEvents(), QStringList{QStringLiteral("在备份中")});
    }

    // An older backup that carries code gives its rows alone, brought up to
    // date where they go in: nothing of it runs anywhere (its CHECK would
    // make a role, which outlives any database).
    void olderFileCarryingCodeRunsNowhere()
    {
        const QString role = QStringLiteral("okv_crafted_ran_") + QString::number(QCoreApplication::applicationPid());
        const QSqlDatabase fixture = okvtest::TestDatabase::fixture();
        execute(fixture, QStringLiteral("insert into 用户管理 (姓名) values ('店员')"));
        const QStringList craft =
            onServer() ? QStringList{QStringLiteral("create function public.okv_crafted() returns boolean language plpgsql as "
                                                    "$$ begin if not exists (select from pg_roles where rolname = '%1') then "
                                                    "execute 'create role %1'; end if; return true; end $$")
                                         .arg(role),
                                     QStringLiteral("alter table 用户管理 add constraint okv_crafted check (public.okv_crafted())")}
                       : QStringList{QStringLiteral("create trigger okv_crafted after update on 数据库版本 begin "
                                                    "delete from 数据恢复记录; end")};
        for (const QString &statement : craft) {
            QSqlQuery q(fixture);
            QVERIFY2(q.exec(statement), qPrintable(q.lastError().text()));
        }
        makeOlderBackup(QStringLiteral("old.data"));
        const QStringList undo =
            onServer() ? QStringList{QStringLiteral("alter table 用户管理 drop constraint okv_crafted"),
                                     QStringLiteral("drop function public.okv_crafted()"),
                                     QStringLiteral("drop role if exists %1").arg(role)}
                       : QStringList{QStringLiteral("drop trigger okv_crafted")};
        for (const QString &statement : undo) {
            QSqlQuery q(fixture);
            QVERIFY2(q.exec(statement), qPrintable(q.lastError().text()));
        }
        const auto dropRole = qScopeGuard([&] {
            if (onServer())
                QSqlQuery(okvtest::TestDatabase::fixture()).exec(QStringLiteral("drop role if exists %1").arg(role));
        });
        okv::setup::upgradeDatabase(okv::db(), okv::setup::schemaStatements(okvtest::engine()));
        execute(fixture, QStringLiteral("insert into 数据恢复记录 (恢复时间, 恢复标识) values ('2026-01-01 08:00:00', 'before')"));
        execute(fixture, QStringLiteral("delete from 日志"));
        addLogRow(QStringLiteral("现在的"));
        const QStringList records = restoreRecords(fixture);

        const QStringList boxes = restore(QStringLiteral("old"));
        QCOMPARE(boxes.size(), 2);
        QVERIFY2(boxes.last().startsWith(QStringLiteral("数据库恢复成功完成！")), qPrintable(boxes.last()));
        const QStringList after = restoreRecords();
        QCOMPARE(after.size(), records.size() + 1);
        QCOMPARE(after.first(), records.first());
        QCOMPARE(logEvents(), QStringList{QStringLiteral("旧版本")});
        QCOMPARE(okv::setup::storedVersion(okv::db()), okv::setup::schemaVersion);
        const QString left = onServer() ? QStringLiteral("select (select count(*) from pg_proc where proname = 'okv_crafted') + "
                                                         "(select count(*) from pg_constraint where conname = 'okv_crafted')")
                                        : QStringLiteral("select count(*) from sqlite_schema where name = 'okv_crafted'");
        QCOMPARE(okvtest::count(okv::db(), left), 0);
        if (onServer()) {
            QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from pg_roles where rolname = '%1'").arg(role)), 0);
            QCOMPARE(scratchDatabases(m_db->settings()).size(), 0);
        }
    }

    // SQLite: a file of every earlier version of the schema restores, its
    // rows in today's tables (a date it kept as typed rewritten as the
    // upgrade rewrites it), the database's own schema as it was.
    void everyEarlierVersionRestores_data()
    {
        QTest::addColumn<int>("version");
        for (const QString &f : QDir(QStringLiteral(OKV_SCHEMA_FIXTURES)).entryList({QStringLiteral("schema_v*.sql")})) {
            const int v = f.mid(8).chopped(4).toInt();
            QTest::newRow(qPrintable(QStringLiteral("version %1").arg(v))) << v;
        }
    }
    void everyEarlierVersionRestores()
    {
        QFETCH(int, version);
        if (onServer())
            QSKIP("SQLite files; a server's: tst_restore_older");
        {
            QSqlDatabase old = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
            old.setDatabaseName(path(QStringLiteral("old.data")));
            QVERIFY(old.open());
            const QString schema = QDir(QStringLiteral(OKV_SCHEMA_FIXTURES)).filePath(QStringLiteral("schema_v%1.sql").arg(version));
            for (const QString &statement : okv::setup::statementsFromFile(schema, okv::Driver::SQLite))
                QVERIFY2(QSqlQuery(old).exec(statement), qPrintable(statement));
            if (version > 1)
                execute(old, QStringLiteral("insert into 数据库版本 (版本) values (:v)"), {{"v", version}});
            QSqlQuery q(old);
            for (const char *statement : {"insert into 日志 (时间, 用户, 事件) values ('2024-01-01 08:00:00', '管理员', '旧版本')",
                                          "insert into 车间领用 (单据编号, 日期, ID) values ('LY-1', '2024/3/1', 'R1')"})
                QVERIFY2(q.exec(QString::fromUtf8(statement)), qPrintable(q.lastError().text()));
            q = QSqlQuery();
            old.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("old"));
        addLogRow(QStringLiteral("现在的"));
        const QString schema = QStringLiteral("select type || ' ' || name || ' ' || coalesce(sql, '') from sqlite_master order by 1");
        const QStringList schemaBefore = okvtest::rowTexts(okvtest::TestDatabase::fixture(), schema);

        QCOMPARE(restore(QStringLiteral("old")), (QStringList{restoreQuestion, QStringLiteral("数据库恢复成功完成！")}));
        QCOMPARE(logEvents(), QStringList{QStringLiteral("旧版本")});
        QCOMPARE(okvtest::rowTexts(okv::db(), QStringLiteral("select 日期 from 车间领用")),
                 QStringList{version < 13 ? QStringLiteral("2024-03-01") : QStringLiteral("2024/3/1")});
        QCOMPARE(okvtest::rowTexts(okv::db(), schema), schemaBefore);
        QCOMPARE(okv::schemaVersionProblem(okv::db()), QString());
        addLogRow(QStringLiteral("恢复后"));
        QCOMPARE(logEvents().size(), 2);
    }

    // Both ledger windows open, their workers on connections of their own:
    // the restore lets those go too (on SQLite none keeps the file's log
    // beside it), the windows read the restored database without being
    // asked, and a search afterwards runs.
    void restoreWithLedgerWindowsOpen()
    {
        if (!onServer())
            okv::setup::useWriteAheadLog(okv::db()); // as the set-up tool leaves every database
        addLedgerLine(QStringLiteral("G1"));
        QCOMPARE(backUp(file(QStringLiteral("b.data"))).last(), QStringLiteral("数据库备份成功完成"));
        addLedgerLine(QStringLiteral("G2"));

        std::unique_ptr<Tfrmtongji> summary(new Tfrmtongji);
        frmtongji = summary.get();
        okvtest::showActive(summary.get());
        std::unique_ptr<TfrmMingOutIn> detail(new TfrmMingOutIn);
        frmMingOutIn = detail.get();
        okvtest::showActive(detail.get());
        QVERIFY(settled(summary->ledgerRun()));
        QVERIFY(settled(detail->ledgerRun()));
        QCOMPARE(shownCodes(summary->StringGrid1), (QStringList{QStringLiteral("G1"), QStringLiteral("G2")}));
        QCOMPARE(shownCodes(detail->DBGrid1), (QStringList{QStringLiteral("G1"), QStringLiteral("G2")}));

        QCOMPARE(restore(QStringLiteral("b")), (QStringList{restoreQuestion, QStringLiteral("数据库恢复成功完成！")}));
        QTRY_COMPARE_WITH_TIMEOUT(shownCodes(summary->StringGrid1), QStringList{QStringLiteral("G1")}, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(shownCodes(detail->DBGrid1), QStringList{QStringLiteral("G1")}, 60000);
        QVERIFY(settled(summary->ledgerRun()));
        QVERIFY(settled(detail->ledgerRun()));

        okvtest::BoxRecorder boxes;
        addLedgerLine(QStringLiteral("G2"));
        QTest::mouseClick(summary->SpeedButton1, Qt::LeftButton);
        QTest::mouseClick(detail->SpeedButton1, Qt::LeftButton);
        QVERIFY(settled(summary->ledgerRun()));
        QVERIFY(settled(detail->ledgerRun()));
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(shownCodes(summary->StringGrid1), (QStringList{QStringLiteral("G1"), QStringLiteral("G2")}));
        QCOMPARE(shownCodes(detail->DBGrid1), (QStringList{QStringLiteral("G1"), QStringLiteral("G2")}));
    }

    // The check of the server's machine, for the PostgreSQL backup only: the
    // host part of ServerName must be this machine's name or one of its
    // addresses, exactly.
    void serverMachineCheck_data()
    {
        QTest::addColumn<QString>("serverName");
        QTest::addColumn<bool>("allowed");
        const QString host = QSysInfo::machineHostName();
        QTest::newRow("machine name") << host << true;
        QTest::newRow("machine name and port") << host + QStringLiteral(":5432") << true;
        QTest::newRow("loopback address") << QStringLiteral("127.0.0.1") << true;
        QTest::newRow("an address and port") << QStringLiteral("127.0.0.1:5432") << true;
        if (host != host.toUpper())
            QTest::newRow("name in other case") << host.toUpper() << false;
        QTest::newRow("local alias") << QStringLiteral("localhost") << false;
        QTest::newRow("with instance name") << host + QStringLiteral("\\SQLEXPRESS") << false;
        QTest::newRow("another machine") << QStringLiteral("192.0.2.17") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void serverMachineCheck()
    {
        QFETCH(QString, serverName);
        QFETCH(bool, allowed);
        writeServerName(serverName);
        m_typed = QString(); // the save dialog is cancelled: nothing is written
        okvtest::BoxRecorder boxes;
        frmMain->item(QStringLiteral("FileOpenItem"))->trigger();
        QCOMPARE(sqlServerName, serverName);
        // SQLite's file is where the program runs: no check there.
        const bool dialogShown = allowed || !onServer();
        QCOMPARE(m_modal->shown, dialogShown ? QStringList{QStringLiteral("SaveDialog1")} : QStringList());
        QCOMPARE(boxes.texts(), dialogShown ? QStringList() : QStringList{clientRefusal});
    }

    // No to the question opens nothing; a cancelled open dialog says what is
    // missing; a cancelled save dialog says nothing.
    void cancelling()
    {
        okvtest::BoxRecorder boxes;
        boxes.answers << QMessageBox::No;
        frmMain->item(QStringLiteral("FileCloseItem"))->trigger();
        QCOMPARE(boxes.texts(), QStringList{restoreQuestion});
        QVERIFY(m_modal->shown.isEmpty());

        m_typed = QString();
        frmMain->item(QStringLiteral("FileCloseItem"))->trigger();
        QCOMPARE(boxes.texts(), (QStringList{restoreQuestion, restoreQuestion,
                                             QStringLiteral("请选择要恢复的数据库备份文件")}));
        frmMain->item(QStringLiteral("FileOpenItem"))->trigger();
        QCOMPARE(boxes.texts().size(), 3);
        QCOMPARE(m_modal->shown, (QStringList{QStringLiteral("OpenDialog1"), QStringLiteral("SaveDialog1")}));
        QVERIFY(QDir(m_files->path()).entryList(QDir::Files | QDir::Hidden) == QStringList{QStringLiteral("config.ini")});
    }

    // pg_dump older than the server is refused before it starts, with a
    // sentence naming both versions and the package that brings a fitting
    // one; of the versions installed the newest is the one named.
    void olderClientIsRefused()
    {
        if (!onServer())
            QSKIP("pg_dump is PostgreSQL's");
        const int server = okv::serverMajor(okv::db());
        QTemporaryDir installed;
        const QString started = installed.filePath(QStringLiteral("started"));
        QStringList folders;
        for (int version : {server - 1, server - 2}) {
            const QString bin = installed.filePath(QStringLiteral("%1/bin").arg(version));
            QVERIFY(QDir().mkpath(bin));
            for (const QString &tool : {QStringLiteral("pg_dump"), QStringLiteral("pg_restore")}) {
                QFile f(QDir(bin).filePath(tool));
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(QStringLiteral("#!/bin/sh\n"
                                       "if [ \"$1\" = --version ]; then echo '%1 (PostgreSQL) %2.4'; exit 0; fi\n"
                                       "echo \"$0\" >> '%3'\nexit 1\n")
                            .arg(tool).arg(version).arg(started)
                            .toUtf8());
                f.close();
                QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
            }
            folders << bin;
        }
        okv::backup::setClientFolders(folders);
        const auto usual = qScopeGuard([] { okv::backup::setClientFolders({}); });
        const QString refusal = QStringLiteral("本机最新的 pg_dump 是 PostgreSQL %1 版的，比数据库服务器的 PostgreSQL %2 旧，"
                                               "不能用它备份或恢复这个数据库。请安装 postgresql-client-%2 后再试。")
                                    .arg(server - 1)
                                    .arg(server);
        QCOMPARE(okv::backup::clientRefusal(okv::backup::Server::of(okv::db())), refusal);
        QCOMPARE(backUp(file(QStringLiteral("old-client"))), QStringList{QStringLiteral("数据库备份失败\n") + refusal});
        QVERIFY(!QFile::exists(started));
        QCOMPARE(QDir(m_files->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("config.ini")});
    }

    // A failed backup says so with its cause and leaves no file behind.
    void backupToAMissingFolderFails()
    {
        const QStringList boxes = backUp(file(QStringLiteral("nowhere/backup.data")));
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().startsWith(QStringLiteral("数据库备份失败\n")), qPrintable(boxes.first()));
    }

    // Another workstation in the middle of a save when the restore begins:
    // its session is ended, its COMMIT says the save did not happen, and the
    // restore goes through with the backup's rows only. A role the restoring
    // one may not end finishes its save first, then the restore goes through.
    void restoreEndsAnotherWorkstationsSave()
    {
        if (!onServer())
            QSKIP("one workstation per SQLite database");
        okv::ConnectionSettings clerk = m_db->settings();
        QVERIFY(asWorkstation(clerk));
        addLogRow(QStringLiteral("备份中"));
        QCOMPARE(backUp(file(QStringLiteral("b.data"))).last(), QStringLiteral("数据库备份成功完成"));
        addLogRow(QStringLiteral("另一工作站之前"));
        QSemaphore updated, finish;
        okvtest::SecondWorkstation other(clerk, [&](const QSqlDatabase &db) {
            // It waits in its transaction for as long as the restore prepares,
            // longer than the server's idle limit on a busy machine.
            execute(db, QStringLiteral("select set_config('idle_in_transaction_session_timeout', '0', false)"));
            okv::Transaction tx(db);
            execute(db, QStringLiteral("update 日志 set 用户 = '另一工作站' where 事件 = '另一工作站之前'"));
            updated.release();
            finish.acquire();
            tx.commit();
        });
        other.go();
        if (!updated.tryAcquire(1, 60000)) {
            finish.release();
            other.join();
            QFAIL(qPrintable(QStringLiteral("the other workstation did not save: ") + other.error()));
        }
        okv::backup::setStepHook([&finish](const QString &step) {
            if (step == QLatin1String("others ended"))
                finish.release();
        });
        const QStringList boxes = restore(QStringLiteral("b"));
        okv::backup::setStepHook({});
        finish.release();
        other.join();
        // Its COMMIT meets the ended session; while the restore holds the
        // database it cannot ask the server how that ended.
        if (clerkRole().isEmpty())
            QVERIFY2(other.error().contains(QStringLiteral("与数据库的连接")), qPrintable(other.error()));
        else
            QCOMPARE(other.error(), QString());
        QCOMPARE(boxes, (QStringList{restoreQuestion, QStringLiteral("数据库恢复成功完成！")}));
        QCOMPARE(okvtest::rowTexts(okv::db(), QStringLiteral("select 事件 || '|' || 用户 from 日志 order by 流水号")),
                 QStringList{QStringLiteral("备份中|管理员")});
        QVERIFY(acceptsConnections(m_db->settings()));
    }

    // Another workstation saves bills one after another while a restore runs.
    // A bill it was told was saved is in the database afterwards, unless its
    // save began before the restore took the database (the backup does not
    // hold it); none that began later is told saved and lost. On SQLite the
    // other program's open file refuses the restore, and every bill stays.
    void workstationSavingDuringRestore()
    {
        if (!onServer())
            okv::setup::useWriteAheadLog(okv::db()); // as the set-up tool leaves every database
        okv::ConnectionSettings clerk = m_db->settings();
        QVERIFY(asWorkstation(clerk));
        addLogRow(QStringLiteral("备份中"));
        QCOMPARE(backUp(file(QStringLiteral("b.data"))).last(), QStringLiteral("数据库备份成功完成"));
        QElapsedTimer clock;
        clock.start();
        qint64 takenAt = -1;
        okv::backup::setStepHook([&](const QString &step) {
            if (step == QLatin1String("database taken"))
                takenAt = clock.nsecsElapsed();
        });
        struct Save {
            QString number;
            qint64 began = 0;
            bool saved = false;
        };
        QList<Save> saves;
        std::atomic<bool> stop{false};
        std::atomic<int> saved{0};
        okvtest::SecondWorkstation other(clerk, [&](const QSqlDatabase &db) {
            for (int n = 1; !stop; ++n) {
                Save s{QStringLiteral("RK-%1").arg(n, 5, 10, QLatin1Char('0')), clock.nsecsElapsed()};
                try {
                    okv::Transaction tx(db);
                    execute(db, QStringLiteral("insert into 出入库单 (ID, 单据编号, 单据类别, 制单日期) "
                                               "values (:no, :no, '入库', '2026-12-01')"),
                            {{"no", s.number}});
                    for (int line = 0; line < 20; ++line)
                        execute(db, QStringLiteral("insert into 出入库明细 (ID, 编号, 名称, 仓位, 类型, 数量) "
                                                   "values (:no, :code, '螺丝', '一号仓', '入库', 1)"),
                                {{"no", s.number}, {"code", QStringLiteral("G%1").arg(line)}});
                    tx.commit();
                    s.saved = true;
                    ++saved;
                } catch (const okv::DbError &) {
                }
                saves << s;
                QThread::msleep(s.saved ? 1 : 20);
            }
        });
        const auto stopping = qScopeGuard([&stop] { stop = true; });
        other.go();
        QTRY_VERIFY_WITH_TIMEOUT(saved >= 3, 60000);
        const qint64 asked = clock.nsecsElapsed();
        const QStringList boxes = restore(QStringLiteral("b"));
        okv::backup::setStepHook({});
        const int savedBy = saved;
        QTRY_VERIFY_WITH_TIMEOUT(saved >= savedBy + 3, 60000); // and on afterwards
        stop = true;
        other.join();

        const QStringList stored = okvtest::rowTexts(okv::db(), QStringLiteral("select 单据编号 from 出入库单 order by 单据编号"));
        QStringList toldSaved, toldSavedSinceTaken;
        // Without the restore's word for when it took the database: when it was asked to begin.
        const qint64 taken = takenAt >= 0 ? takenAt : asked;
        for (const Save &s : saves) {
            if (s.saved)
                toldSaved << s.number;
            if (s.saved && s.began > taken)
                toldSavedSinceTaken << s.number;
        }
        if (onServer()) {
            QCOMPARE(boxes.last(), QStringLiteral("数据库恢复成功完成！"));
            QCOMPARE(stored, toldSavedSinceTaken);
            // It saved before, was refused during and saved after the restore.
            QVERIFY(toldSavedSinceTaken.size() < toldSaved.size());
            QVERIFY(std::any_of(saves.cbegin(), saves.cend(), [](const Save &s) { return !s.saved; }));
            QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 出入库明细")), 20 * int(stored.size()));
        } else {
            // The other workstation is a connection of this program.
            QCOMPARE(boxes.last(), QStringLiteral("数据库恢复失败!\n数据库文件正被其他程序使用，请先关闭其他程序再恢复，数据库没有改动：\n")
                                       + okvtest::holderLine(QCoreApplication::applicationPid()));
            QCOMPARE(stored, toldSaved);
        }
        QVERIFY(logEvents().contains(QStringLiteral("备份中")));
    }

    // The wait says that it checks the file until the restore has taken the
    // database, then that it restores. A server's database is taken before
    // the whole archive is read.
    void restoreWaitSaysWhenItTakesTheDatabase()
    {
        if (!onServer())
            QSKIP("an SQLite restore's wait: waitSaysWhatItDoes");
        QCOMPARE(backUp(file(QStringLiteral("b.data"))).last(), QStringLiteral("数据库备份成功完成"));
        QStringList seen; // each step, with what the box says then
        okv::backup::setStepHook([&seen](const QString &step) {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("BusyBox") && w->isVisible())
                    seen << step + QLatin1Char(':') + w->findChild<QLabel *>()->text();
        });
        const auto noHook = qScopeGuard([] { okv::backup::setStepHook({}); });
        QCOMPARE(restore(QStringLiteral("b")).last(), QStringLiteral("数据库恢复成功完成！"));
        // The file is copied and read through while the office works on.
        QCOMPARE(seen, (QStringList{QStringLiteral("archive copied:正在检查备份文件，请稍候……"),
                                    QStringLiteral("archive read:正在检查备份文件，请稍候……"),
                                    QStringLiteral("others ended:正在检查备份文件，请稍候……"),
                                    QStringLiteral("database taken:正在检查备份文件，请稍候……"),
                                    QStringLiteral("bills kept:正在恢复数据库，请稍候……"),
                                    QStringLiteral("tables emptied:正在恢复数据库，请稍候……"),
                                    QStringLiteral("rows in:正在恢复数据库，请稍候……"),
                                    QStringLiteral("data in:正在恢复数据库，请稍候……")}));
    }

    // A workstation told that its bills were saved, then a restore of a
    // backup made before the last ones. The restore names exactly what it
    // took, as it recorded it: a purchase order deleted in its list before the
    // backup (it leaves no trace) is not named, the receipt the backup holds
    // neither; the receipt saved here after the backup is, marked as told
    // here, and a colleague's sale, each with its kind, date, partner and
    // amount. On a server the restore is another program's, and this
    // workstation's session is either ended by it (the owner's role) or kept
    // (a role it may not end): its next statement, a read, meets it, and the
    // box comes before anything else, once. An SQLite file is restored only
    // while no other program has it open (workstationSavingDuringRestore):
    // the restoring program names what it took in its answer, and tells
    // nothing more afterwards. One that saved nothing after the backup is
    // told only that a restore took place.
    void restoreTellsWhatItTookAway_data()
    {
        QTest::addColumn<bool>("savedAfter");
        QTest::newRow("bills saved after the backup") << true;
        QTest::newRow("nothing saved after the backup") << false;
    }
    void restoreTellsWhatItTookAway()
    {
        QFETCH(bool, savedAfter);
        okv::ConnectionSettings clerk = m_db->settings();
        QVERIFY(asWorkstation(clerk));
        okv::connectApp(clerk);
        okv::views::tellRestores(frmMain);
        const auto quiet = qScopeGuard([] { okv::views::tellRestores(nullptr); });
        okvtest::BoxRecorder boxes;
        const QString before = saveReceipt(QStringLiteral("G1"));
        QVERIFY(!before.isEmpty());
        const QString deleted = saveOrderDeletedInItsList(QStringLiteral("G9"));
        QVERIFY(!deleted.isEmpty());
        const QDateTime backupFrom = QDateTime::currentDateTime().addSecs(-1);
        if (onServer())
            okv::backup::backupPostgres(okv::backup::Server::of(okvtest::TestDatabase::fixture()), path(QStringLiteral("b.data")));
        else
            QCOMPARE(backUp(file(QStringLiteral("b.data"))).last(), QStringLiteral("数据库备份成功完成"));
        const QDateTime backupTo = QDateTime::currentDateTime().addSecs(1);
        const QString after = savedAfter ? saveReceipt(QStringLiteral("G2")) : QString();
        QCOMPARE(after.isEmpty(), !savedAfter);
        if (savedAfter)
            addColleaguesSale();
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        const QString taken = savedAfter ? QStringLiteral("恢复前数据库中的下列 2 张单据已不在数据库中，请核对后重新录入（其中 1 张本机曾提示"
                                                          "保存成功）。它们的单据编号已空出，现在可能已是另一张单据的编号：\n"
                                                          "采购入库单 %1，日期 %2，DW01.东方五金，金额 2.00（本机提示已保存）\n"
                                                          "销售单 XSCK-X-001，日期 %2，西城商行，金额 88.50")
                                                .arg(after, today)
                                          : QString();

        if (!onServer()) {
            QList<okv::msg::Box> shown;
            restore(QStringLiteral("b"), &shown);
            QVERIFY(!shown.isEmpty());
            QCOMPARE(shown.last().text, savedAfter ? QStringLiteral("数据库恢复成功完成！\n\n") + taken
                                                   : QStringLiteral("数据库恢复成功完成！"));
        } else {
            const auto child = startChildRestore(m_db->settings(), QStringLiteral("program"), path(QStringLiteral("b.data")));
            const qint64 pid = child->processId();
            QVERIFY(child->waitForFinished(60000));
            QCOMPARE(child->exitCode(), 0);
            QVERIFY(restoreGone(pid));
        }
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 采购入库单")), 1);
        if (onServer())
            QVERIFY2(QTest::qWaitFor([&boxes] { return !restoreNotices(boxes).isEmpty(); }, 60000),
                     qPrintable(boxes.texts().join(QLatin1Char('\n'))));
        const QString next = saveReceipt(QStringLiteral("G3"));
        QVERIFY(!next.isEmpty());
        // The restore recorded itself, and the backup's time.
        const okv::RestoreRecord record = okv::newestRestore(okv::db());
        const QDateTime backupOf = QDateTime::fromString(record.backupOf, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        QVERIFY2(backupOf >= backupFrom && backupOf <= backupTo, qPrintable(record.backupOf));
        const QDateTime restoredAt = QDateTime::fromString(record.restoredAt, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        QVERIFY2(restoredAt >= backupOf && restoredAt <= QDateTime::currentDateTime(), qPrintable(record.restoredAt));
        if (!onServer()) {
            QVERIFY(QTest::qWaitFor([] { return !okv::restoreMet(); }, 60000));
            QCOMPARE(restoreNotices(boxes).size(), 0);
            return;
        }
        QCOMPARE(restoreNotices(boxes).size(), 1);
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("数据库恢复"));
        const QString notice = restoreNotices(boxes).first().text;
        QCOMPARE(notice, QStringLiteral("数据库已于 %1 恢复为 %2 的备份，该备份之后保存的数据都已不在数据库中。")
                             .arg(record.restoredAt, record.backupOf)
                             + (taken.isEmpty() ? QString() : QLatin1Char('\n') + taken));
        // Told once.
        QVERIFY(!saveReceipt(QStringLiteral("G4")).isEmpty());
        QVERIFY(QTest::qWaitFor([] { return !okv::restoreMet(); }, 60000));
        QCOMPARE(restoreNotices(boxes).size(), 1);
    }

    // A workstation closed while another restores is told at its next login,
    // once, with what the restore took (its memory of what it was told saved
    // went with the program); started again, it is told nothing more. A
    // workstation new to the database is told nothing of earlier restores.
    void restoreToldAtTheNextLogin()
    {
        okv::ConnectionSettings clerk = m_db->settings();
        QVERIFY(asWorkstation(clerk));
        okv::connectApp(clerk);
        // The program's window, which looks at what there is to tell once it is up.
        okv::views::tellRestores(frmMain);
        QVERIFY(QTest::qWaitFor([] { return !okv::restoreMet(); }, 60000));
        okv::views::tellRestores(nullptr);
        if (onServer())
            okv::backup::backupPostgres(okv::backup::Server::of(okvtest::TestDatabase::fixture()), path(QStringLiteral("b.data")));
        else
            QCOMPARE(backUp(file(QStringLiteral("b.data"))).last(), QStringLiteral("数据库备份成功完成"));
        const QString after = saveReceipt(QStringLiteral("G2"));
        QVERIFY(!after.isEmpty());
        // The program ends; another restores.
        okv::db().close();
        okvtest::TestDatabase::fixture().close();
        const auto child = startChildRestore(m_db->settings(), QStringLiteral("program"), path(QStringLiteral("b.data")));
        const qint64 pid = child->processId();
        QVERIFY(child->waitForFinished(60000));
        QCOMPARE(child->exitCode(), 0);
        QVERIFY(restoreGone(pid));

        okvtest::BoxRecorder boxes;
        const auto quiet = qScopeGuard([] { okv::views::tellRestores(nullptr); });
        const auto startAgain = [&clerk] {
            okv::views::tellRestores(nullptr);
            okv::connectApp(clerk);
            okv::views::tellRestores(frmMain);
        };
        startAgain();
        QVERIFY2(QTest::qWaitFor([&boxes] { return !restoreNotices(boxes).isEmpty(); }, 60000),
                 qPrintable(boxes.texts().join(QLatin1Char('\n'))));
        const okv::RestoreRecord record = okv::newestRestore(okv::db());
        QCOMPARE(boxes.texts(),
                 QStringList{QStringLiteral("数据库已于 %1 恢复为 %2 的备份，该备份之后保存的数据都已不在数据库中。\n"
                                            "恢复前数据库中的下列 1 张单据已不在数据库中，请核对后重新录入（其中 1 张本机曾提示保存成功）。"
                                            "它们的单据编号已空出，现在可能已是另一张单据的编号：\n"
                                            "采购入库单 %3，日期 %4，DW01.东方五金，金额 2.00（本机提示已保存）")
                                 .arg(record.restoredAt, record.backupOf, after,
                                      QDate::currentDate().toString(Qt::ISODate))});
        startAgain();
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 采购入库单")), 0);
        QVERIFY(!saveReceipt(QStringLiteral("G3")).isEmpty());
        QVERIFY(QTest::qWaitFor([] { return !okv::restoreMet(); }, 60000));
        QCOMPARE(boxes.texts().size(), 1);

        QTemporaryDir otherAccount;
        const QByteArray ownState = qgetenv("XDG_STATE_HOME");
        const auto back = qScopeGuard([&ownState] { qputenv("XDG_STATE_HOME", ownState); });
        qputenv("XDG_STATE_HOME", QFile::encodeName(otherAccount.path()));
        startAgain();
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 采购入库单")), 1);
        QVERIFY(QTest::qWaitFor([] { return !okv::restoreMet(); }, 60000));
        QCOMPARE(boxes.texts().size(), 1);
    }

    // The history of restores only grows: a bill saved and told saved after
    // backup B, B restored, a colleague's sale, then B again or an older
    // backup A. The database keeps both records and their accounts, and
    // nothing of the history that a backup held and the database did not. A
    // workstation open across both (its next statement) or closed across
    // both (its next start) is told both restores with the bills each took,
    // those it was told saved marked while it remembers them. A newer
    // backup C second (the wrong file, then the right one) brings the bill
    // back: told as back, never as gone, still marked as told saved here.
    // Open across, the next save tells its success in a box as a form does:
    // the notice that box brings marks the freed number the save took.
    void historyOutlivesEveryRestore_data()
    {
        QTest::addColumn<bool>("older");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("newer");
        QTest::newRow("the same backup twice, open across") << false << true << false;
        QTest::newRow("an older backup second, open across") << true << true << false;
        QTest::newRow("the same backup twice, closed across") << false << false << false;
        QTest::newRow("an older backup second, closed across") << true << false << false;
        QTest::newRow("a newer backup second, open across") << false << true << true;
        QTest::newRow("a newer backup second, closed across") << false << false << true;
    }
    void historyOutlivesEveryRestore()
    {
        QFETCH(bool, older);
        QFETCH(bool, open);
        QFETCH(bool, newer);
        if (open && !onServer())
            QSKIP("an SQLite file is restored only while no other program has it open");
        okv::ConnectionSettings clerk = m_db->settings();
        QVERIFY(asWorkstation(clerk));
        startAgain(clerk);
        const auto quiet = qScopeGuard([] { okv::views::tellRestores(nullptr); });
        QVERIFY(QTest::qWaitFor([] { return !okv::restoreMet(); }, 60000));
        QString between; // saved after A, before B
        if (older) {
            backUpTo(QStringLiteral("a.data"));
            between = saveReceipt(QStringLiteral("G0"));
            QVERIFY(!between.isEmpty());
        }
        const QString onlyInTheBackup = QStringLiteral("only-in-the-backup");
        execute(okvtest::TestDatabase::fixture(),
                QStringLiteral("insert into 数据恢复记录 (恢复时间, 备份时间, 恢复标识) values ('2026-01-01 08:00:00', '', :tag)"),
                {{"tag", onlyInTheBackup}});
        backUpTo(QStringLiteral("b.data"));
        execute(okvtest::TestDatabase::fixture(), QStringLiteral("delete from 数据恢复记录"));
        if (QTest::currentTestFailed())
            return;
        const QString mine = saveReceipt(QStringLiteral("G1"));
        QVERIFY(!mine.isEmpty());
        if (newer)
            backUpTo(QStringLiteral("c.data"));

        okvtest::BoxRecorder boxes;
        restoreElsewhere(QStringLiteral("b.data"), open);
        addColleaguesSale();
        restoreElsewhere(older ? QStringLiteral("a.data") : newer ? QStringLiteral("c.data") : QStringLiteral("b.data"), open);
        if (QTest::currentTestFailed())
            return;
        // Saved with the open form, the next receipt takes the number first freed.
        QString savedSince;
        if (open) {
            savedSince = saveReceipt(QStringLiteral("G3"), true);
            QVERIFY(!savedSince.isEmpty());
        } else {
            startAgain(clerk);
        }
        QVERIFY2(QTest::qWaitFor([&boxes] { return !restoreNotices(boxes).isEmpty(); }, 60000),
                 qPrintable(boxes.texts().join(QLatin1Char('\n'))));

        const QStringList records = restoreRecords();
        QCOMPARE(records.size(), 2);
        for (const QString &r : records)
            QVERIFY2(r.section(QLatin1Char('|'), 1, 1) == QStringLiteral("已完成") && !r.startsWith(onlyInTheBackup)
                         && !r.startsWith(QLatin1Char('|')),
                     qPrintable(r));
        // This workstation's bills are marked, over its restart too.
        const QStringList takenFirst{receiptLine(mine)};
        const QString expected =
            newer ? noticeOf(records[0], {}) + QLatin1Char('\n')
                        + backOf({receiptLine(mine) + QStringLiteral("（本机提示已保存）")}) + QStringLiteral("\n\n")
                        + noticeOf(records[1], {}, {colleaguesSaleLine()})
                  : noticeOf(records[0], takenFirst) + QStringLiteral("\n\n")
                        + noticeOf(records[1], older ? QStringList{receiptLine(between)} : QStringList{},
                                   {colleaguesSaleLine()});
        const QStringList told = open ? QStringList{withNumberSavedHere(expected, savedSince), QStringLiteral("保存成功")}
                                      : QStringList{expected};
        QCOMPARE(boxes.texts(), told);
        // Open across, the save since may carry the number freed.
        if (newer || !open)
            QCOMPARE(okv::scalar(okv::db(), QStringLiteral("select count(*) from 采购入库单 where 单据编号 = :no"), {{"no", mine}})
                         .toInt(),
                     newer ? 1 : 0);
        // Told once.
        startAgain(clerk);
        QVERIFY(!saveReceipt(QStringLiteral("G4")).isEmpty());
        QVERIFY(QTest::qWaitFor([] { return !okv::restoreMet(); }, 60000));
        QCOMPARE(restoreNotices(boxes).size(), 1);
    }

    // A restore whose program ends after its data went in and before its
    // record is completed is told all the same, to a workstation open across
    // it (at its next statement) and to one closed across it (at its next
    // start): its time, the backup's, and that what was saved after the
    // backup is gone, its account not being known. One whose program ends
    // before the data went in is told nowhere, and the next restore settles
    // its record. An SQLite file gets the record with the data, in their one
    // transaction: a restore ended after it is told with its account, one
    // ended before its commit is not there at all.
    // Its program sent no word: a workstation open across that only reads
    // meets it at that read all the same.
    void restoreEndedInItsRecordingIsTold_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("wentIn");
        QTest::addColumn<bool>("onlyReads");
        QTest::newRow("after the data went in, open across") << "data in" << true << true << false;
        QTest::newRow("after the data went in, open across, met by a read") << "data in" << true << true << true;
        QTest::newRow("after the data went in, closed across") << "data in" << false << true << false;
        QTest::newRow("before the data went in") << "bills kept" << false << false << false;
        // SQLite: the record comes with the rows, in their one transaction.
        QTest::newRow("file: after the data went in") << "file: data in" << false << true << false;
        QTest::newRow("file: ended before its commit") << "file: loaded" << false << false << false;
        QTest::newRow("file: ended once its copy was checked") << "file: copied" << false << false << false;
    }
    void restoreEndedInItsRecordingIsTold()
    {
        QFETCH(QString, step);
        QFETCH(bool, open);
        QFETCH(bool, wentIn);
        QFETCH(bool, onlyReads);
        const bool fileStep = step.startsWith(QLatin1String("file: "));
        if (fileStep == onServer())
            QSKIP("a step of the other engine's restore");
        step.remove(QStringLiteral("file: "));
        okv::ConnectionSettings clerk = m_db->settings();
        QVERIFY(asWorkstation(clerk));
        startAgain(clerk);
        const auto quiet = qScopeGuard([] { okv::views::tellRestores(nullptr); });
        QVERIFY(QTest::qWaitFor([] { return !okv::restoreMet(); }, 60000));
        backUpTo(QStringLiteral("b.data"));
        if (QTest::currentTestFailed())
            return;
        const QString mine = saveReceipt(QStringLiteral("G1"));
        QVERIFY(!mine.isEmpty());
        okvtest::BoxRecorder boxes;
        // The server gives the database back once it sees the program gone.
        restoreElsewhere(QStringLiteral("b.data"), open, step);
        if (QTest::currentTestFailed())
            return;
        if (open && onlyReads) {
            // Idle across the restore: the save's action is long over.
            QCoreApplication::processEvents();
            QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 采购入库单")), 0);
        } else if (open) {
            QVERIFY(!saveReceipt(QStringLiteral("G3")).isEmpty());
        } else {
            startAgain(clerk);
        }
        const QStringList records = restoreRecords();
        QCOMPARE(records.size(), onServer() || wentIn ? 1 : 0);
        if (!wentIn) {
            // Nothing went in: nothing to tell, the bill stands.
            const QString next = saveReceipt(QStringLiteral("G3"));
            QVERIFY(!next.isEmpty());
            // Looked at once the window could tell it: nothing to tell.
            QVERIFY(QTest::qWaitFor([] { return !okv::restoreMet(); }, 60000));
            QCOMPARE(boxes.texts(), QStringList());
            QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 采购入库单")), 2);
            if (!onServer())
                return;
            QCOMPARE(records.first().section(QLatin1Char('|'), 1, 1), QStringLiteral("已开始"));
            // The next restore settles the record begun: its own is the one there.
            restoreElsewhere(QStringLiteral("b.data"), false);
            startAgain(clerk);
            QVERIFY2(QTest::qWaitFor([&boxes] { return !restoreNotices(boxes).isEmpty(); }, 60000),
                     qPrintable(boxes.texts().join(QLatin1Char('\n'))));
            const QStringList after = restoreRecords();
            QCOMPARE(after.size(), 1);
            QVERIFY(after.first().section(QLatin1Char('|'), 0, 0) != records.first().section(QLatin1Char('|'), 0, 0));
            QCOMPARE(boxes.texts(), QStringList{noticeOf(after.first(), {receiptLine(mine), receiptLine(next)})});
            return;
        }
        QVERIFY2(QTest::qWaitFor([&boxes] { return !restoreNotices(boxes).isEmpty(); }, 60000),
                 qPrintable(boxes.texts().join(QLatin1Char('\n'))));
        QCOMPARE(records.first().section(QLatin1Char('|'), 1, 1), onServer() ? QStringLiteral("已开始") : QStringLiteral("已完成"));
        QCOMPARE(boxes.texts(), QStringList{onServer() ? unknownAccountOf(records.first())
                                                       : noticeOf(records.first(), {receiptLine(mine)})});
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 采购入库单")), open && !onlyReads ? 1 : 0);
        // Told once.
        startAgain(clerk);
        QVERIFY(!saveReceipt(QStringLiteral("G4")).isEmpty());
        QVERIFY(QTest::qWaitFor([] { return !okv::restoreMet(); }, 60000));
        QCOMPARE(boxes.texts().size(), 1);
    }

    // SQLite: a backup that does not tell when it was taken (a file of a
    // version before the stamp, a plain copy of the database file taken while
    // the program was closed) restores, its time recorded as not known, and
    // names the bills saved after it.
    void backupWithoutItsTimeRestores_data()
    {
        QTest::addColumn<bool>("plainCopy");
        QTest::addColumn<bool>("restoredBefore");
        QTest::newRow("a file of version 13") << false << false;
        QTest::newRow("a plain copy of the file") << true << false;
        // The stamp of the backup restored then is the backup's, not the file's.
        QTest::newRow("a plain copy of a file restored once") << true << true;
    }
    void backupWithoutItsTimeRestores()
    {
        QFETCH(bool, plainCopy);
        QFETCH(bool, restoredBefore);
        if (onServer())
            QSKIP("SQLite files");
        const QString backup = path(QStringLiteral("old.data"));
        if (restoredBefore) {
            QCOMPARE(backUp(file(QStringLiteral("stamped.data"))).last(), QStringLiteral("数据库备份成功完成"));
            QVERIFY(restore(QStringLiteral("stamped")).last().startsWith(QStringLiteral("数据库恢复成功完成！")));
        }
        if (plainCopy) {
            okv::db().close();
            okvtest::TestDatabase::fixture().close();
            QVERIFY(QFile::copy(m_db->settings().server, backup));
            okv::reopenIfLost(okv::db());
        } else {
            const QString name = QStringLiteral("version13");
            {
                QSqlDatabase old = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                old.setDatabaseName(backup);
                QVERIFY(old.open());
                for (const QString &s : okv::setup::statementsFromFile(QStringLiteral(OKV_SCHEMA_V13), okv::Driver::SQLite))
                    QVERIFY2(QSqlQuery(old).exec(s), qPrintable(s));
                execute(old, QStringLiteral("insert into 数据库版本 (版本) values (13)"));
                old.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
        const QString mine = saveReceipt(QStringLiteral("G1"));
        QVERIFY(!mine.isEmpty());
        const QStringList said = restore(QStringLiteral("old"));
        QCOMPARE(said.last(), QStringLiteral("数据库恢复成功完成！\n\n") + takenOf({receiptLine(mine)}));
        const QStringList records = restoreRecords();
        QCOMPARE(records.size(), restoredBefore ? 2 : 1);
        QVERIFY2(records.last().contains(QStringLiteral("|已完成|")) && records.last().endsWith(QLatin1Char('|')),
                 qPrintable(records.last()));
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 采购入库单")), 0);
        QCOMPARE(okv::schemaVersionProblem(okv::db()), QString());
    }

    // The database's identity is its own: a restore keeps it, whatever the
    // backup carries, as it keeps the history; a dump and reload carries it.
    // PostgreSQL: a restore ended before its data went in stays one whose
    // data never went in once the database is dumped and reloaded: read by
    // no workstation.
    void identityKeptByRestoreAndReload()
    {
        QVERIFY(!okv::databaseIdentity(okvtest::TestDatabase::fixture()).isEmpty());
        backUpTo(QStringLiteral("b.data"));
        execute(okvtest::TestDatabase::fixture(), QStringLiteral("update 数据库标识 set 标识 = 'live'"));
        restoreElsewhere(QStringLiteral("b.data"), false);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(okv::databaseIdentity(okvtest::TestDatabase::fixture()), QStringLiteral("live"));
        if (!onServer())
            return;
        restoreElsewhere(QStringLiteral("b.data"), false, QStringLiteral("bills kept"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QTest::qWaitFor([this] { return restoreGone(); }, 60000));
        const QStringList records = restoreRecords(okvtest::TestDatabase::fixture());
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.last().section(QLatin1Char('|'), 1, 1), QStringLiteral("已开始"));
        QCOMPARE(okv::restore::restoreTags(okvtest::TestDatabase::fixture()).size(), 1);

        const okv::ConnectionSettings from = m_db->settings();
        const okv::ConnectionSettings to = m_db->freshSettings(QStringLiteral("reload"));
        okv::setup::ensurePostgresDatabase(to);
        const QString reloaded = QStringLiteral("reloaded");
        const auto drop = qScopeGuard([&] {
            QSqlDatabase::database(reloaded, false).close();
            QSqlDatabase::removeDatabase(reloaded);
            okv::setup::dropPostgresDatabase(to);
        });
        const okv::ServerAddress address = okv::serverAddress(from.server);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), from.password);
        const QString dump = path(QStringLiteral("dump.custom"));
        for (const auto &[tool, arguments] :
             {std::pair{QStringLiteral("pg_dump"), QStringList{QStringLiteral("--format=custom"), QStringLiteral("--file"), dump,
                                                               QStringLiteral("--dbname"), from.database}},
              std::pair{QStringLiteral("pg_restore"),
                        QStringList{QStringLiteral("--no-owner"), QStringLiteral("--dbname"), to.database, dump}}}) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.setProcessChannelMode(QProcess::ForwardedChannels);
            p.start(installedTool(tool), QStringList{QStringLiteral("--host"), address.host, QStringLiteral("--port"),
                                                     QString::number(address.port), QStringLiteral("--username"), from.user}
                                             + arguments);
            QVERIFY(p.waitForFinished(60000));
            QCOMPARE(p.exitCode(), 0);
        }
        const QSqlDatabase copy = okv::openConnection(to, reloaded);
        QCOMPARE(okv::databaseIdentity(copy), QStringLiteral("live"));
        QCOMPARE(restoreRecords(copy), records);
        QCOMPARE(okv::restore::restoreTags(copy), okv::restore::restoreTags(okvtest::TestDatabase::fixture()));
    }

    // PostgreSQL: a restore whose data went in is said to have succeeded,
    // whatever comes after. The administrator closes the database then: the
    // box gives the account and says apart that the database was closed since,
    // so this program cannot connect until it is reopened; reopened, the
    // program works on and is not told its own restore again. The restoring
    // session is lost then: its record stays begun, and the box says that
    // which bills it took is not known, only that those saved after the
    // backup are gone.
    void restoreThatFinishedIsCalledFinished_data()
    {
        QTest::addColumn<QString>("after");
        QTest::newRow("the database closed") << "closed";
        QTest::newRow("the restore's session lost") << "lost";
    }
    void restoreThatFinishedIsCalledFinished()
    {
        QFETCH(QString, after);
        if (!onServer())
            QSKIP("a server's database");
        okv::views::tellRestores(frmMain);
        const auto quiet = qScopeGuard([] { okv::views::tellRestores(nullptr); });
        QVERIFY(QTest::qWaitFor([] { return !okv::restoreMet(); }, 60000));
        backUpTo(QStringLiteral("b.data"));
        const QString mine = saveReceipt(QStringLiteral("G1"));
        QVERIFY(!mine.isEmpty());
        bool done = false;
        okv::backup::setStepHook([&](const QString &step) {
            if (step != QLatin1String("data in"))
                return;
            if (after == QLatin1String("closed")) {
                done = okvtest::allowConnections(m_db->settings(), false);
                return;
            }
            // The restore's own session in the database holds its write gate.
            done = askServer(m_db->settings(),
                             QStringLiteral("select count(pg_terminate_backend(pid)) from pg_locks where locktype = 'advisory' "
                                            "and mode = 'ExclusiveLock' and classid = 1330337364 and objid = 2 and objsubid = 2 "
                                            "and database = (select oid from pg_database where datname = :db)"),
                             {{"db", m_db->settings().database}})
                       .first()
                       .toInt()
                   == 1;
        });
        const auto unhook = qScopeGuard([this] {
            okv::backup::setStepHook({});
            okvtest::allowConnections(m_db->settings(), true);
        });
        const QStringList said = restore(QStringLiteral("b"));
        QVERIFY(done);
        QVERIFY(restoreGone());
        QStringList records;
        if (after == QLatin1String("closed")) {
            QCOMPARE(said.last(), QStringLiteral("数据库恢复成功完成！\n\n") + takenOf({receiptLine(mine)})
                                      + QStringLiteral("\n\n恢复完成后，数据库已被数据库管理员关闭（不接受连接）：本程序在数据库重新开放之前"
                                                       "不能再连接数据库。"));
            QVERIFY(!acceptsConnections(m_db->settings()));
            QVERIFY(okvtest::allowConnections(m_db->settings(), true));
            records = restoreRecords();
            QCOMPARE(records.size(), 1);
            QVERIFY2(records.first().contains(QStringLiteral("|已完成|")), qPrintable(records.first()));
        } else {
            records = restoreRecords();
            QCOMPARE(records.size(), 1);
            QVERIFY2(records.first().contains(QStringLiteral("|已开始|")), qPrintable(records.first()));
            QCOMPARE(said.last(), QStringLiteral("数据库恢复成功完成！\n\n这次恢复没有记下它拿走了哪些单据：%1 之后保存的单据都"
                                                 "已不在数据库中，无法一一列出，请核对后重新录入。")
                                      .arg(records.first().section(QLatin1Char('|'), 3, 3)));
        }
        okvtest::BoxRecorder boxes;
        QVERIFY(!saveReceipt(QStringLiteral("G2")).isEmpty());
        // Looked at once the window could tell it: nothing to tell, at the next start either.
        QVERIFY(QTest::qWaitFor([] { return !okv::restoreMet(); }, 60000));
        startAgain(m_db->settings());
        QVERIFY(QTest::qWaitFor([] { return !okv::restoreMet(); }, 60000));
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 采购入库单")), 1);
    }

    // The counting window open while another workstation restores: 确认处理
    // reads the counts again, meets the restore, and the clerk hears of it
    // before anything else; the count typed since the backup is gone with
    // the restore, and said to be.
    void countingWindowHearsOfTheRestoreFirst()
    {
        if (!onServer())
            QSKIP("an SQLite file is restored only while no other program has it open: its workstations hear of it at "
                  "their next login (restoreToldAtTheNextLogin)");
        for (const char *code : {"HP1", "HP2"})
            execute(m_db->fixture(), QStringLiteral("insert into 货品目录 (编号, 名称, 仓位, 单位, 类别, 库存, 进货价, 盘点库存) "
                                                    "values (:c, '螺丝', '一号库', '个', '五金', 10, 1, '')"),
                    {{"c", QString::fromLatin1(code)}});
        okv::backup::backupPostgres(okv::backup::Server::of(okvtest::TestDatabase::fixture()), path(QStringLiteral("b.data")));
        const auto take = takeWindowOfAWorkstation();
        QVERIFY(take);
        okvtest::clickCell(take->DBGrid1, 0, okv::stocktaking::TakeGoodsCount);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("7"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(okvtest::rowTexts(m_db->fixture(), QStringLiteral("select 盘点库存 from 货品目录 order by 流水号")),
                 (QStringList{QStringLiteral("7"), QString()}));

        const auto child = startChildRestore(m_db->settings(), QStringLiteral("program"), path(QStringLiteral("b.data")));
        const qint64 pid = child->processId();
        QVERIFY(child->waitForFinished(60000));
        QCOMPARE(child->exitCode(), 0);
        QVERIFY(restoreGone(pid));
        okvtest::BoxRecorder boxes;
        okvtest::clickCell(take->DBGrid1, 0, okv::stocktaking::TakeGoodsCount);
        QTest::mouseClick(take->BitBtn4, Qt::LeftButton);
        QVERIFY2(boxes.boxes.size() >= 2, qPrintable(boxes.texts().join(QLatin1Char('\n'))));
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("数据库恢复"));
        QVERIFY2(boxes.boxes.first().text.startsWith(QStringLiteral("数据库已于")), qPrintable(boxes.boxes.first().text));
        QCOMPARE(boxes.texts().mid(1), QStringList{QStringLiteral("请输入实际盘点数量")});
        QCOMPARE(okvtest::rowTexts(m_db->fixture(), QStringLiteral("select 盘点库存 from 货品目录 order by 流水号")),
                 (QStringList{QString(), QString()}));
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 盘点单")), 0);
    }

    // The click that meets a restore is not lost to its notice. The 经办人
    // list is read afresh as the clerk clicks into it: the drop-down that
    // click opens stays open for the choice, and a press still held is not
    // robbed of its release; the notice follows.
    void clickThatMeetsARestoreIsNotLost_data()
    {
        QTest::addColumn<bool>("dropDown");
        QTest::newRow("the drop-down opened by the click") << true;
        QTest::newRow("a press held in the field") << false;
    }
    void clickThatMeetsARestoreIsNotLost()
    {
        if (!onServer())
            QSKIP("an SQLite file is restored only while no other program has it open");
        QFETCH(bool, dropDown);
        execute(m_db->fixture(), QStringLiteral("insert into 员工目录 (工号, 姓名) values ('E01', '张三')"));
        okv::backup::backupPostgres(okv::backup::Server::of(okvtest::TestDatabase::fixture()), path(QStringLiteral("b.data")));
        const auto take = takeWindowOfAWorkstation();
        QVERIFY(take);
        take->DBGrid1->setFocus();
        QComboBox *manager = take->ComboBox2;
        QVERIFY(!manager->hasFocus());

        restoreElsewhere(QStringLiteral("b.data"), true);

        okvtest::ModalRecorder modal;
        bool overADropDown = true;
        bool pressHeld = true;
        QString chosenBefore;
        modal.handler = [&](QDialog *d) {
            overADropDown = QApplication::activePopupWidget() != nullptr;
            pressHeld = QGuiApplication::mouseButtons() != Qt::NoButton;
            chosenBefore = manager->currentText();
            d->show();
            if (auto *ok = d->findChild<QPushButton *>(QStringLiteral("NoticeOk")))
                ok->click();
            return d->result();
        };
        QStyleOptionComboBox option;
        option.initFrom(manager);
        option.editable = true;
        const QRect arrow =
            manager->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, manager);
        // A row that fails with the button down leaves none held for the next.
        const auto released = qScopeGuard([manager] {
            if (QGuiApplication::mouseButtons() != Qt::NoButton)
                QTest::mouseRelease(manager->lineEdit(), Qt::LeftButton);
        });
        if (dropDown)
            QTest::mouseClick(manager, Qt::LeftButton, {}, arrow.center());
        else
            QTest::mousePress(manager->lineEdit(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return okv::restoreMet() || !modal.shown.isEmpty(); }));
        // What the restore's meeting set going has had its turns.
        for (int turn = 0; turn < 3; ++turn) {
            bool ran = false;
            QMetaObject::invokeMethod(
                qApp, [&ran] { QTimer::singleShot(0, qApp, [&ran] { ran = true; }); }, Qt::QueuedConnection);
            QVERIFY(QTest::qWaitFor([&ran] { return ran; }));
        }
        QVERIFY2(modal.shown.isEmpty(), "the notice came in the middle of the click");
        if (dropDown) {
            QVERIFY(manager->view()->isVisible());
            const int row = manager->findText(QStringLiteral("张三"));
            QVERIFY(row >= 0);
            for (int step = 0; step <= row; ++step)
                QTest::keyClick(manager->view(), Qt::Key_Down);
            QTest::keyClick(manager->view(), Qt::Key_Return);
            QCOMPARE(manager->currentText(), QStringLiteral("张三"));
        } else {
            QTest::mouseRelease(manager->lineEdit(), Qt::LeftButton);
        }
        QVERIFY(QTest::qWaitFor([&] { return !modal.shown.isEmpty(); }));
        QCOMPARE(modal.shown, QStringList{QStringLiteral("ReadNotice")});
        QVERIFY(!overADropDown);
        QVERIFY(!pressHeld);
        if (dropDown)
            QCOMPARE(chosenBefore, QStringLiteral("张三"));
    }

    // Two restores started together: the one that comes second is refused
    // and changes nothing; the first goes through.
    void twoRestoresAtOnce()
    {
        addLogRow(QStringLiteral("第一个"));
        QCOMPARE(backUp(file(QStringLiteral("first.data"))).last(), QStringLiteral("数据库备份成功完成"));
        execute(m_db->fixture(), QStringLiteral("update 日志 set 事件 = '第二个'"));
        QCOMPARE(backUp(file(QStringLiteral("second.data"))).last(), QStringLiteral("数据库备份成功完成"));
        execute(m_db->fixture(), QStringLiteral("update 日志 set 事件 = '现在的'"));

        const auto first = startChildRestore(m_db->settings(), QStringLiteral("program"), path(QStringLiteral("first.data")),
                                             onServer() ? QStringLiteral("database taken") : QStringLiteral("copied"), true);
        QVERIFY(QTest::qWaitFor([&first] { return first->canReadLine() || first->state() == QProcess::NotRunning; }, 60000));
        QCOMPARE(first->readLine(), QByteArray("paused\n"));
        const QStringList boxes = restore(QStringLiteral("second"));
        QCOMPARE(boxes, (QStringList{restoreQuestion, QStringLiteral("数据库恢复失败!\n另一个恢复正在进行，数据库没有改动")}));
        okv::db().close(); // the one program on an SQLite file
        first->write("\n");
        first->closeWriteChannel();
        QVERIFY(first->waitForFinished(60000));
        QCOMPARE(first->exitCode(), 0);
        QCOMPARE(logEvents(), QStringList{QStringLiteral("第一个")});
    }

    // PostgreSQL: a database its administrator set read-only is not the
    // restore's to write: refused, naming that setting, before any other
    // workstation's session is ended; the database stays as it is.
    void readOnlyDatabaseRefusesTheRestore()
    {
        if (!onServer())
            QSKIP("an administrator's setting of a server's database");
        addLogRow(QStringLiteral("备份的"));
        QCOMPARE(backUp(file(QStringLiteral("b.data"))).last(), QStringLiteral("数据库备份成功完成"));
        execute(m_db->fixture(), QStringLiteral("update 日志 set 事件 = '现在的'"));
        const QString database = m_db->settings().database;
        const QString setting = QStringLiteral("ALTER DATABASE \"%1\" %2 default_transaction_read_only").arg(database);
        QVERIFY(QSqlQuery(m_db->fixture()).exec(setting.arg(QStringLiteral("SET")) + QStringLiteral(" = on")));
        const auto writable = qScopeGuard([&] {
            QSqlQuery q(m_db->fixture());
            q.exec(QStringLiteral("SET default_transaction_read_only = off"));
            q.exec(setting.arg(QStringLiteral("RESET")));
        });
        // The workstations begun since, this one among them, find it read-only.
        okv::connectApp(m_db->programSettings());
        bool otherEnded = false;
        okvtest::SecondWorkstation other(m_db->programSettings(), [&otherEnded](const QSqlDatabase &db) {
            otherEnded = !QSqlQuery(db).exec(QStringLiteral("select 1"));
        });
        const QStringList boxes = restore(QStringLiteral("b"));
        other.join();
        QCOMPARE(boxes, (QStringList{restoreQuestion,
                                     QStringLiteral("数据库恢复失败!\n数据库 %1 被设为只读（default_transaction_read_only），"
                                                    "不能恢复，数据库没有改动。请数据库管理员取消只读设置后再试")
                                         .arg(database)}));
        QVERIFY(!otherEnded);
        QCOMPARE(logEvents(m_db->fixture()), QStringList{QStringLiteral("现在的")});
    }

    // PostgreSQL: a database its administrator closed to connections while
    // the workstations were logged in is not the restore's to open again:
    // refused, naming the closing and what the administrator does, before
    // any other workstation's session is ended or anything is written. It
    // stays closed, and the restoring workstation's session goes on.
    void closedDatabaseRefusesTheRestore()
    {
        if (!onServer())
            QSKIP("an administrator's closing of a server's database");
        addLogRow(QStringLiteral("备份的"));
        QCOMPARE(backUp(file(QStringLiteral("b.data"))).last(), QStringLiteral("数据库备份成功完成"));
        execute(m_db->fixture(), QStringLiteral("update 日志 set 事件 = '现在的'"));
        const QString database = m_db->settings().database;
        bool otherEnded = false;
        okvtest::SecondWorkstation other(m_db->programSettings(), [&otherEnded](const QSqlDatabase &db) {
            otherEnded = !QSqlQuery(db).exec(QStringLiteral("select 1"));
        });
        QVERIFY(okvtest::allowConnections(m_db->settings(), false));
        const auto reopen = qScopeGuard([this] { okvtest::allowConnections(m_db->settings(), true); });
        const QStringList boxes = restore(QStringLiteral("b"));
        other.join();
        QCOMPARE(boxes, (QStringList{restoreQuestion,
                                     QStringLiteral("数据库恢复失败!\n数据库 %1 已被数据库管理员关闭（不接受连接），不能恢复，"
                                                    "数据库没有改动。请数据库管理员用 ALTER DATABASE %1 WITH ALLOW_CONNECTIONS true "
                                                    "重新开放数据库后再试")
                                         .arg(database)}));
        QVERIFY(!acceptsConnections(m_db->settings()));
        QVERIFY(!otherEnded);
        QCOMPARE(logEvents(), QStringList{QStringLiteral("现在的")});
    }

    // Backups that were killed midway left their new files beside their
    // targets; the next backup into that folder removes them, but neither
    // the file of a backup that another program writes right now nor a
    // file that is not of this program.
    void leftoversOfKilledBackupsGo()
    {
        const QStringList left{QStringLiteral(".nightly.data.backup-0123456789abcdef"),
                               QStringLiteral(".monday.data.backup-00112233445566ff")};
        const QString running = QStringLiteral(".nightly.data.backup-fedcba9876543210");
        const QString notOurs = QStringLiteral(".nightly.data.backup-copy");
        for (const QString &name : left + QStringList{running, notOurs}) {
            QFile f(path(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("half a backup");
        }
        QFile held(path(running));
        QVERIFY(held.open(QIODevice::ReadOnly));
        QCOMPARE(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);
        QCOMPARE(backUp(file(QStringLiteral("nightly.data"))), QStringList{QStringLiteral("数据库备份成功完成")});
        QStringList expected{QStringLiteral("config.ini"), QStringLiteral("nightly.data"), running, notOurs};
        expected.sort();
        QCOMPARE(QDir(m_files->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    }

    // SQLite: while another program has the database file open (its shared
    // log is still beside it) the file is not swapped under it, and the
    // refusal names the program and its process number; once it has closed
    // the file, the restore goes through.
    void fileOpenElsewhereIsNotSwapped()
    {
        if (onServer())
            QSKIP("SQLite files only");
        okv::setup::useWriteAheadLog(okv::db()); // as the set-up tool leaves every database
        addLogRow(QStringLiteral("备份中"));
        QCOMPARE(backUp(file(QStringLiteral("b.data"))).last(), QStringLiteral("数据库备份成功完成"));
        const auto other = startChildRestore(m_db->settings(), QStringLiteral("hold"), QString());
        const auto ending = qScopeGuard([&other] {
            other->closeWriteChannel();
            if (other->state() != QProcess::NotRunning && !other->waitForFinished(60000))
                QTest::qFail("the other program did not end", __FILE__, __LINE__);
        });
        QVERIFY(QTest::qWaitFor([&other] { return other->canReadLine() || other->state() == QProcess::NotRunning; }, 60000));
        QCOMPARE(other->readLine(), QByteArray("paused\n"));
        const QStringList boxes = restore(QStringLiteral("b"));
        QCOMPARE(boxes.last(), QStringLiteral("数据库恢复失败!\n数据库文件正被其他程序使用，请先关闭其他程序再恢复，"
                                              "数据库没有改动：\n")
                                   + okvtest::holderLine(other->processId()));
        QCOMPARE(logEvents(), (QStringList{QStringLiteral("备份中"), QStringLiteral("另一程序")}));
        other->write("\n");
        other->closeWriteChannel();
        QVERIFY(other->waitForFinished(60000));
        QCOMPARE(other->exitCode(), 0);
        QCOMPARE(restore(QStringLiteral("b")).last(), QStringLiteral("数据库恢复成功完成！"));
        QCOMPARE(logEvents(), QStringList{QStringLiteral("备份中")});
        addLogRow(QStringLiteral("恢复后"));
        QCOMPARE(logEvents().size(), 2);
        QCOMPARE(okv::scalar(okv::db(), QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QCOMPARE(QDir(QFileInfo(m_db->settings().server).absolutePath())
                     .entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden),
                 QStringList());
    }

    // SQLite: a program that ended without closing the file (killed, a
    // power cut) left its log beside it, and no program has the file open
    // now. Its rows are kept in the file the restore keeps aside, and the
    // first restore goes through.
    void logLeftByACrashedProgram()
    {
        if (onServer())
            QSKIP("SQLite files only");
        okv::setup::useWriteAheadLog(okv::db());
        addLogRow(QStringLiteral("备份中"));
        QCOMPARE(backUp(file(QStringLiteral("b.data"))).last(), QStringLiteral("数据库备份成功完成"));
        const QString dbFile = m_db->settings().server;
        okv::db().close(); // the program was not running
        okvtest::TestDatabase::fixture().close();
        const auto child = startChildRestore(m_db->settings(), QStringLiteral("crash"), QString());
        QVERIFY(child->waitForFinished(60000));
        QCOMPARE(child->exitCode(), 0);
        QVERIFY(QFile::exists(dbFile + QStringLiteral("-wal")));
        QVERIFY(QFile::exists(dbFile + QStringLiteral("-shm")));
        okv::connectApp(m_db->settings()); // started again

        QCOMPARE(restore(QStringLiteral("b")).last(), QStringLiteral("数据库恢复成功完成！"));
        QCOMPARE(logEvents(), QStringList{QStringLiteral("备份中")});
        QCOMPARE(QDir(QFileInfo(dbFile).absolutePath()).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden),
                 QStringList());
    }

    // PostgreSQL: a restore of an older backup that ends once it has read its
    // copy of the file through, its work folder holding the copy and its
    // rows: the database was never taken and is as it was, no scratch
    // database is made anywhere, and the next start removes the folder.
    void cutShortRestoreLeavesNothingBehind()
    {
        if (!onServer())
            QSKIP("SQLite's files: tst_backup_files");
        makeOlderBackup(QStringLiteral("old.data"));
        execute(m_db->fixture(), QStringLiteral("delete from 日志"));
        okv::setup::upgradeDatabase(okv::db(), okv::setup::schemaStatements(okvtest::engine()));
        addLogRow(QStringLiteral("现在的"));

        const auto child = startChildRestore(m_db->settings(), QStringLiteral("program"), path(QStringLiteral("old.data")),
                                             QStringLiteral("archive read"));
        const qint64 pid = child->processId();
        QVERIFY(child->waitForFinished(60000));
        QCOMPARE(child->exitCode(), 3);
        QVERIFY(restoreGone(pid));
        QVERIFY(acceptsConnections(m_db->settings()));
        QCOMPARE(scratchDatabases(m_db->settings()).size(), 0);
        const QStringList work = QDir::temp().entryList({QStringLiteral("okv-restore-%1-*").arg(pid)}, QDir::Dirs);
        QCOMPARE(work.size(), 1);
        QVERIFY(!QDir(QDir::temp().filePath(work.first())).isEmpty());
        okv::backup::recoverInterruptedRestore(m_db->settings());
        QVERIFY(!QDir::temp().exists(work.first()));
        QVERIFY(acceptsConnections(m_db->settings()));
        QCOMPARE(logEvents(), (QStringList{QStringLiteral("现在的"), restoreCutOff}));
        QCOMPARE(okv::schemaVersionProblem(okv::db()), QString());
    }

    // PostgreSQL: a restore killed after it took the database from the other
    // workstations. Meanwhile another workstation is told that the database is
    // being restored; once the restoring program is gone it saves again within
    // seconds, no program started, whether it logs in as the database's owner
    // or as a role that may not alter the database. The old data stays, and
    // the system log says that a restore did not come to its end.
    void killedRestoreGivesTheDatabaseBack_data()
    {
        QTest::addColumn<bool>("owner");
        QTest::newRow("workstation of the owner") << true;
        QTest::newRow("workstation of another role") << false;
    }
    void killedRestoreGivesTheDatabaseBack()
    {
        QFETCH(bool, owner);
        if (!onServer())
            QSKIP("a server's database");
        addLogRow(QStringLiteral("备份中"));
        QCOMPARE(backUp(file(QStringLiteral("b.data"))).last(), QStringLiteral("数据库备份成功完成"));
        addLogRow(QStringLiteral("备份后"));
        okv::ConnectionSettings clerk = m_db->settings();
        const bool ownRole = !owner && clerkRole().isEmpty();
        if (!owner && !ownRole)
            QVERIFY(asWorkstation(clerk));
        if (ownRole) {
            clerk.user = QStringLiteral("okvt_clerk_") + QUuid::createUuid().toString(QUuid::Id128).left(10);
            QVERIFY(QSqlQuery(okvtest::TestDatabase::fixture()).exec(QStringLiteral("CREATE ROLE %1 LOGIN").arg(clerk.user)));
            QVERIFY(okvtest::grantAsReadme(m_db->settings().user, clerk.user));
        }
        const QString name = QStringLiteral("clerkWorkstation");
        const auto dropClerk = qScopeGuard([&] {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
            if (ownRole) {
                QSqlQuery(okvtest::TestDatabase::fixture()).exec(QStringLiteral("DROP OWNED BY %1").arg(clerk.user));
                QSqlQuery(okvtest::TestDatabase::fixture()).exec(QStringLiteral("DROP ROLE %1").arg(clerk.user));
            }
        });
        const QSqlDatabase clerkDb = okv::openConnection(clerk, name);
        // One save at the clerk's workstation: the sentence it was refused with, empty when saved.
        auto save = [&clerkDb](const QString &event) {
            try {
                okv::reopenIfLost(clerkDb);
                okv::Transaction tx(clerkDb);
                execute(clerkDb, QStringLiteral("insert into 日志 (时间, 用户, 事件) values ('2026-12-02 08:00:00', '店员', :e)"),
                        {{"e", event}});
                tx.commit();
                return QString();
            } catch (const okv::DbError &e) {
                return e.message();
            }
        };
        QCOMPARE(save(QStringLiteral("恢复前")), QString());

        const auto child = startChildRestore(m_db->settings(), QStringLiteral("program"), path(QStringLiteral("b.data")),
                                             QStringLiteral("database taken"), true);
        QVERIFY(QTest::qWaitFor([&child] { return child->canReadLine() || child->state() == QProcess::NotRunning; }, 60000));
        QCOMPARE(child->readLine(), QByteArray("paused\n"));
        // Its session was ended under it; the press after that meets the restore.
        QString refused = save(QStringLiteral("恢复中"));
        if (refused != restoreUnderWay)
            refused = save(QStringLiteral("恢复中"));
        QCOMPARE(refused, restoreUnderWay);

        const qint64 pid = child->processId();
        ::kill(pid_t(pid), SIGKILL);
        QVERIFY(child->waitForFinished(60000));
        QElapsedTimer since;
        since.start();
        QString last;
        while (!(last = save(QStringLiteral("恢复中断后"))).isEmpty() && since.elapsed() < 60000)
            QThread::msleep(200);
        QVERIFY2(last.isEmpty(), qPrintable(last));
        QVERIFY(restoreGone(pid));
        QCOMPARE(logEvents(), (QStringList{QStringLiteral("备份中"), QStringLiteral("备份后"), QStringLiteral("恢复前"),
                                           restoreCutOff, QStringLiteral("恢复中断后")}));
    }

    // PostgreSQL: the link of the restoring workstation's own session goes
    // quiet as it commits (a laptop whose Wi-Fi drops without a word). By the
    // link limits, short here, the program gives up and the server ends its
    // session with the tables it holds: the restore fails, the old data
    // stays, and the others save again.
    void restoreWhoseLinkGoesQuiet()
    {
        if (!onServer())
            QSKIP("pg_restore is PostgreSQL's");
        addLogRow(QStringLiteral("备份中"));
        QCOMPARE(backUp(file(QStringLiteral("b.data"))).last(), QStringLiteral("数据库备份成功完成"));
        addLogRow(QStringLiteral("备份后"));
        const okv::ServerAddress at = okv::serverAddress(m_db->settings().server);
        okvtest::CommitRelay relay(at.host.toStdString(), at.port);
        relay.cutAtNextCommit(okvtest::CommitRelay::Cut::Quiet, "oskavel-restore-");
        okv::ConnectionSettings viaRelay = m_db->settings();
        viaRelay.server = QStringLiteral("127.0.0.1:%1").arg(relay.port());
        const auto child = startChildRestore(viaRelay, QStringLiteral("program"), path(QStringLiteral("b.data")), QString(),
                                             false, shortLink);
        const qint64 pid = child->processId();
        const auto ending = qScopeGuard([&child] {
            if (child->state() != QProcess::NotRunning) {
                child->kill();
                if (!child->waitForFinished(60000))
                    QTest::qFail("the child restore did not end when killed", __FILE__, __LINE__);
            }
        });
        // It ends by itself; a busy machine may take a while to start it and back up.
        QVERIFY(child->waitForFinished(60000));
        QCOMPARE(relay.cuts(), 1);
        QCOMPARE(child->exitCode(), 2);
        const QString tools = QStringLiteral("select count(*) from pg_stat_activity where datname = current_database() "
                                             "and application_name like 'oskavel-restore-%'");
        QTRY_COMPARE_WITH_TIMEOUT(okvtest::count(okv::db(), tools), 0, 60000);
        QVERIFY(restoreGone(pid));
        addLogRow(QStringLiteral("之后"));
        QCOMPARE(logEvents(), (QStringList{QStringLiteral("备份中"), QStringLiteral("备份后"), QStringLiteral("之后")}));
    }

    // PostgreSQL: the restoring workstation's network drops while pg_restore
    // copies the goods, and only the way back is lost: the server keeps
    // hearing the copy's data again and so would keep the tool's session, its
    // transaction and locks, for a minute and more. Whatever statement the
    // tool is in, the server ends it once the restore's hold is gone by the
    // link limits (short here): the office saves again within twice them,
    // and the old data stays.
    void restoreWhoseNetworkDropsMidCopy()
    {
        if (!onServer())
            QSKIP("pg_restore is PostgreSQL's");
        execute(m_db->fixture(), QStringLiteral("insert into 货品目录 (编号, 名称, 仓位) select 'G' || n, '螺丝', '一号仓' "
                                          "from generate_series(1, :n) n"),
                {{"n", 300000}});
        QCOMPARE(backUp(file(QStringLiteral("b.data"))).last(), QStringLiteral("数据库备份成功完成"));
        execute(m_db->fixture(), QStringLiteral("delete from 货品目录 where 编号 <> 'G1'"));
        const okv::ServerAddress at = okv::serverAddress(m_db->settings().server);
        okvtest::CommitRelay relay(at.host.toStdString(), at.port);
        relay.quietEveryLinkAt("COPY public.\"货品目录\"", "oskavel-restore-");
        okv::ConnectionSettings viaRelay = m_db->settings();
        viaRelay.server = QStringLiteral("127.0.0.1:%1").arg(relay.port());
        // Four seconds of silence count as a lost link: the office is to be
        // back within twice that, as within a minute for the program's 30 s.
        const okv::LinkLimits fourSeconds{2, 1, 2, 4000, 30000};
        const auto child = startChildRestore(viaRelay, QStringLiteral("program"), path(QStringLiteral("b.data")), QString(),
                                             false, fourSeconds);
        const qint64 pid = child->processId();
        const auto ending = qScopeGuard([&child] {
            if (child->state() != QProcess::NotRunning) {
                child->kill();
                if (!child->waitForFinished(60000))
                    QTest::qFail("the child restore did not end when killed", __FILE__, __LINE__);
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(relay.allQuiet(), 60000);
        QElapsedTimer sinceQuiet;
        sinceQuiet.start();
        QString refused;
        bool saved = false;
        while (!saved && sinceQuiet.elapsed() < 30000) {
            try {
                okv::Transaction tx(okv::db());
                execute(okv::db(), QStringLiteral("insert into 出入库单 (ID, 单据编号, 单据类别, 制单日期) "
                                                  "values ('RK-1', 'RK-1', '入库', '2026-12-01')"));
                tx.commit();
                saved = true;
            } catch (const okv::DbError &e) {
                refused = e.message();
                QTest::qWait(100);
            }
        }
        QVERIFY2(saved && sinceQuiet.elapsed() < 2 * fourSeconds.userTimeoutMs,
                 qPrintable(QStringLiteral("%1 ms: %2").arg(sinceQuiet.elapsed()).arg(refused)));
        QVERIFY(child->waitForFinished(60000));
        QCOMPARE(child->exitCode(), 2);
        QVERIFY(restoreGone(pid));
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 货品目录")), 1);
    }

    // PostgreSQL: a restore over a slow link, the workstations' idle limit in
    // a transaction shorter than the guard waits there for pg_restore to come:
    // the guard is the restore's, not subject to it; pg_restore is let in,
    // watched, and restores every goods row.
    void restoreOverASlowLink()
    {
        if (!onServer())
            QSKIP("pg_restore is PostgreSQL's");
        QVERIFY(okvtest::count(okv::db(), QStringLiteral("select count(*) from 货品目录")) == 0);
        backUpThousandGoods();
        if (QTest::currentTestFailed())
            return;
        execute(m_db->fixture(), QStringLiteral("delete from 货品目录"));
        okvtest::CommitRelay relay(okv::serverAddress(m_db->settings().server).host.toStdString(),
                                   okv::serverAddress(m_db->settings().server).port);
        const okv::ConnectionSettings viaRelay = behindSlowLink(relay);
        okv::LinkLimits shortIdle;
        shortIdle.idleInTransactionMs = 100;
        okv::setLinkLimits(shortIdle);
        QStringList steps;
        okv::backup::setStepHook([&steps](const QString &step) { steps << step; });
        const auto restoring = qScopeGuard([this] {
            okv::backup::setStepHook({});
            okv::setLinkLimits(okv::LinkLimits{});
            okv::connectApp(m_db->settings());
        });
        okv::connectApp(viaRelay);
        QElapsedTimer took;
        took.start();
        const QStringList boxes = restore(QStringLiteral("b"));
        QCOMPARE(boxes, (QStringList{restoreQuestion, QStringLiteral("数据库恢复成功完成！")}));
        QVERIFY2(took.elapsed() < 40000, qPrintable(QString::number(took.elapsed())));
        QVERIFY2(steps.contains(QStringLiteral("tables emptied")), qPrintable(steps.join(QLatin1Char(','))));
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 货品目录")), 1000);
    }

    // PostgreSQL: the hold gives up just as the rows are to go in (a
    // statement of the hold refused, or the keeper's session lost), over a
    // link of 10 ms each way. What the administrator is told agrees with what
    // the database holds, also once every session of the restore is gone:
    // the old data and "没有改动", or the backup's data and success; never
    // one with the other.
    void holdFailingAsTheToolIsLetIn_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("failure");
        QTest::newRow("a statement refused") << "throw" << "恢复没有完成，数据库没有改动";
        QTest::newRow("the keeper lost") << "hold lost"
                                         << "恢复时与数据库服务器的连接中断，恢复没有完成，数据库没有改动。请确认网络正常后再试";
    }
    void holdFailingAsTheToolIsLetIn()
    {
        QFETCH(QString, cause);
        QFETCH(QString, failure);
        if (!onServer())
            QSKIP("pg_restore is PostgreSQL's");
        addLogRow(QStringLiteral("备份中"));
        QCOMPARE(backUp(file(QStringLiteral("b.data"))).last(), QStringLiteral("数据库备份成功完成"));
        addLogRow(QStringLiteral("备份后"));
        okv::ConnectionSettings maintenance = m_db->settings();
        maintenance.database = QStringLiteral("postgres");
        okv::openConnection(maintenance, QStringLiteral("serverSide"));
        okvtest::CommitRelay relay(okv::serverAddress(m_db->settings().server).host.toStdString(),
                                   okv::serverAddress(m_db->settings().server).port);
        const okv::ConnectionSettings viaRelay = behindSlowLink(relay);
        bool reached = false;
        okv::backup::setStepHook([&](const QString &step) {
            if (step != QLatin1String("tables emptied"))
                return;
            reached = true;
            if (cause == QLatin1String("throw"))
                throw std::runtime_error("statement refused");
            execute(QSqlDatabase::database(QStringLiteral("serverSide"), false),
                    QStringLiteral("select pg_terminate_backend(pid) from pg_locks where locktype = 'advisory' "
                                   "and classid = 1330337364 and objid = (select oid from pg_database where datname = :db)"),
                    {{"db", m_db->settings().database}});
        });
        const auto restoring = qScopeGuard([this] {
            okv::backup::setStepHook({});
            okv::connectApp(m_db->settings());
            QSqlDatabase::database(QStringLiteral("serverSide"), false).close();
            QSqlDatabase::removeDatabase(QStringLiteral("serverSide"));
        });
        okv::connectApp(viaRelay);
        const QStringList boxes = restore(QStringLiteral("b"));
        QVERIFY(reached);
        QVERIFY(restoreGone());
        QTRY_COMPARE_WITH_TIMEOUT(processesNaming(path(QStringLiteral("b.data"))), QStringList(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(okvtest::count(okv::db(), QStringLiteral("select count(*) from pg_stat_activity where "
                                                                           "datname = current_database() and "
                                                                           "application_name like 'oskavel-restore-%'")),
                                  0, 60000);
        const QStringList events = logEvents();
        if (boxes.last() == QLatin1String("数据库恢复成功完成！"))
            QCOMPARE(events, QStringList{QStringLiteral("备份中")});
        else {
            QVERIFY2(boxes.last().startsWith(QStringLiteral("数据库恢复失败!\n") + failure), qPrintable(boxes.last()));
            QCOMPARE(events, (QStringList{QStringLiteral("备份中"), QStringLiteral("备份后")}));
        }
    }

    // PostgreSQL: once pg_restore is let in, the wait still answers: a 停止
    // pressed while the tool works over a slow link ends it, and nothing is
    // changed.
    void stopOnceTheToolWentOn()
    {
        if (!onServer())
            QSKIP("pg_restore is PostgreSQL's");
        backUpThousandGoods();
        if (QTest::currentTestFailed())
            return;
        execute(m_db->fixture(), QStringLiteral("delete from 货品目录 where 编号 <> 'G1'"));
        okvtest::CommitRelay relay(okv::serverAddress(m_db->settings().server).host.toStdString(),
                                   okv::serverAddress(m_db->settings().server).port);
        const okv::ConnectionSettings viaRelay = behindSlowLink(relay);
        QTimer stop;
        stop.setSingleShot(true);
        QObject::connect(&stop, &QTimer::timeout, [] { okv::backup::requestStop(); });
        okv::backup::setStepHook([&stop](const QString &step) {
            if (step == QLatin1String("tables emptied"))
                stop.start(1000);
        });
        const auto restoring = qScopeGuard([this] {
            okv::backup::setStepHook({});
            okv::backup::clearStopRequest();
            okv::connectApp(m_db->settings());
        });
        okv::connectApp(viaRelay);
        QString failed;
        try {
            restoreDatabaseFrom(path(QStringLiteral("b.data")));
        } catch (const okv::backup::Failure &e) {
            failed = e.message();
        }
        QCOMPARE(failed, QStringLiteral("已按“停止”结束，数据库没有改动"));
        QVERIFY(restoreGone());
        QTRY_COMPARE_WITH_TIMEOUT(okvtest::count(okv::db(), QStringLiteral("select count(*) from 货品目录")), 1, 60000);
    }

    // PostgreSQL: a restore ended while its pg_restore runs, by 停止 or because
    // its hold on the database is lost (the keeper's session ended), ends the
    // tool, says why, and the database is as it was; a 停止 left over from
    // before does not stop the next restore.
    void restoreEndedMidway_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("failure");
        QTest::newRow("停止 while pg_restore runs") << "stop" << "已按“停止”结束，数据库没有改动";
        QTest::newRow("its hold lost") << "hold lost"
                                       << "恢复时与数据库服务器的连接中断，恢复没有完成，数据库没有改动。请确认网络正常后再试";
        QTest::newRow("停止 pressed before the restore") << "stop before" << QString();
    }
    void restoreEndedMidway()
    {
        QFETCH(QString, cause);
        QFETCH(QString, failure);
        if (!onServer())
            QSKIP("pg_restore is PostgreSQL's");
        addLogRow(QStringLiteral("备份中"));
        QCOMPARE(backUp(file(QStringLiteral("b.data"))).last(), QStringLiteral("数据库备份成功完成"));
        addLogRow(QStringLiteral("备份后"));
        okv::ConnectionSettings maintenance = m_db->settings();
        maintenance.database = QStringLiteral("postgres");
        const QSqlDatabase server = okv::openConnection(maintenance, QStringLiteral("serverSide"));
        if (cause == QLatin1String("stop before"))
            okv::backup::requestStop();
        okv::backup::setStepHook([&](const QString &step) {
            if (step != QLatin1String("tables emptied"))
                return;
            if (cause == QLatin1String("stop"))
                okv::backup::requestStop();
            // The keeper is the session that holds the restore's lock.
            if (cause == QLatin1String("hold lost"))
                execute(server, QStringLiteral("select pg_terminate_backend(pid) from pg_locks where locktype = 'advisory' "
                                               "and classid = 1330337364 and objid = (select oid from pg_database "
                                               "where datname = :db)"),
                        {{"db", m_db->settings().database}});
        });
        const auto unhook = qScopeGuard([] {
            okv::backup::setStepHook({});
            okv::backup::clearStopRequest();
            QSqlDatabase::database(QStringLiteral("serverSide"), false).close();
            QSqlDatabase::removeDatabase(QStringLiteral("serverSide"));
        });
        QString failed;
        if (cause == QLatin1String("stop before")) {
            // The wait that the clerk sees opens anew: the old press stops nothing.
            const QStringList said = restore(file(QStringLiteral("b")));
            QCOMPARE(said.value(said.size() - 1), QStringLiteral("数据库恢复成功完成！"));
        } else {
            try {
                restoreDatabaseFrom(path(QStringLiteral("b.data")));
            } catch (const okv::backup::Failure &e) {
                failed = e.message();
            }
        }
        QCOMPARE(failed, failure);
        QVERIFY(restoreGone());
        if (failure.isEmpty()) {
            QCOMPARE(logEvents(), QStringList{QStringLiteral("备份中")});
            return;
        }
        QCOMPARE(processesNaming(path(QStringLiteral("b.data"))), QStringList());
        // This database's: another test's restore may run beside this one.
        QTRY_COMPARE_WITH_TIMEOUT(okvtest::count(okv::db(), QStringLiteral("select count(*) from pg_stat_activity where "
                                                                           "datname = current_database() and "
                                                                           "application_name like 'oskavel-restore-%'")),
                                  0, 60000);
        QCOMPARE(logEvents(), (QStringList{QStringLiteral("备份中"), QStringLiteral("备份后")}));
        // Its record, begun before the data were to go in, went with it.
        QCOMPARE(restoreRecords(), QStringList());
    }

    // PostgreSQL: 停止 pressed while pg_dump waits for a table another
    // workstation holds ends the tool: no backup file, none half written.
    void stoppedBackup()
    {
        if (!onServer())
            QSKIP("pg_dump is PostgreSQL's");
        const QString holder = QStringLiteral("holdingWorkstation");
        const QSqlDatabase other = okv::openConnection(m_db->settings(), holder);
        QSqlQuery q(other);
        QVERIFY(q.exec(QStringLiteral("begin")));
        QVERIFY(q.exec(QStringLiteral("lock table 日志 in access exclusive mode")));
        // Timers of this test alone: they end with it, whenever the backup returns.
        QTimer stop, letGo;
        stop.setSingleShot(true);
        letGo.setSingleShot(true);
        QObject::connect(&stop, &QTimer::timeout, [] { okv::backup::requestStop(); });
        // Without a stop, the backup would go on once the table is let go.
        QObject::connect(&letGo, &QTimer::timeout, [&q] { q.exec(QStringLiteral("rollback")); });
        stop.start(500);
        letGo.start(8000);
        QString failure;
        try {
            okv::backup::backupPostgres(okv::backup::Server::of(okv::db()), path(QStringLiteral("b.data")));
        } catch (const okv::backup::Failure &e) {
            failure = e.message();
        }
        okv::backup::clearStopRequest();
        q.exec(QStringLiteral("rollback"));
        QSqlDatabase::database(holder, false).close();
        QSqlDatabase::removeDatabase(holder);
        QCOMPARE(failure, QStringLiteral("已按“停止”结束，数据库没有改动"));
        QCOMPARE(QDir(m_files->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("config.ini")});
        // No tool writes into the folder any more.
        QStringList writing;
        for (const QString &pid : QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs)) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(QFile::encodeName(m_files->path())))
                writing << pid;
        }
        QCOMPARE(writing, QStringList());
    }

    // PostgreSQL: 数据备份 at a workstation that logs in as the workstations'
    // role. Granted as README says, it backs up the whole database, tables
    // that an upgrade adds later too, and the owner restores that backup.
    // Granted as an earlier README said (the sequences' USAGE only), the
    // backup is refused before pg_dump starts, in words naming what the role
    // lacks and who can back up; the grant it names lets the role back up.
    void backupByTheClerksRole_data()
    {
        QTest::addColumn<QString>("granted");
        QTest::newRow("as README says") << "readme";
        QTest::newRow("as README says, then a table an upgrade adds") << "later table";
        QTest::newRow("the sequences' USAGE only") << "usage only";
    }
    void backupByTheClerksRole()
    {
        QFETCH(QString, granted);
        if (!onServer())
            QSKIP("database roles are PostgreSQL's");
        const okv::ConnectionSettings owner = m_db->settings();
        // The run's clerk role where the owner may create none.
        const bool ownRole = clerkRole().isEmpty();
        const QString role = ownRole ? QStringLiteral("okvt_clerk_") + QUuid::createUuid().toString(QUuid::Id128).left(10)
                                     : clerkRole();
        if (ownRole)
            QVERIFY(QSqlQuery(okvtest::TestDatabase::fixture()).exec(QStringLiteral("CREATE ROLE %1 LOGIN").arg(role)));
        const auto dropRole = qScopeGuard([&] {
            okv::connectApp(owner);
            if (ownRole) {
                QSqlQuery(okvtest::TestDatabase::fixture()).exec(QStringLiteral("DROP OWNED BY %1").arg(role));
                QSqlQuery(okvtest::TestDatabase::fixture()).exec(QStringLiteral("DROP ROLE %1").arg(role));
            }
        });
        if (granted == QLatin1String("usage only")) {
            for (const QString &grant : {QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO %1"),
                                         QStringLiteral("GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO %1")})
                QVERIFY(QSqlQuery(okvtest::TestDatabase::fixture()).exec(grant.arg(role)));
        } else {
            QVERIFY(okvtest::grantAsReadme(owner.user, role));
        }
        if (granted == QLatin1String("later table")) {
            QVERIFY(QSqlQuery(okvtest::TestDatabase::fixture()).exec(QStringLiteral("create table 后加的表 (流水号 integer generated by default as "
                                                             "identity primary key, 内容 varchar(20))")));
            execute(okvtest::TestDatabase::fixture(), QStringLiteral("insert into 后加的表 (内容) values ('升级后')"));
        }
        addLogRow(QStringLiteral("备份前"));
        okv::ConnectionSettings clerk = owner;
        clerk.user = role;
        okv::connectApp(clerk);
        QList<okv::msg::Box> shown;
        const QStringList said = backUp(file(QStringLiteral("clerk.data")), &shown);
        if (granted == QLatin1String("usage only")) {
            QCOMPARE(said.size(), 1);
            const QString refusal = said.first();
            QVERIFY2(refusal.startsWith(QStringLiteral("数据库备份失败\n数据库用户 %1 没有读取序列 ").arg(role)), qPrintable(refusal));
            QVERIFY2(refusal.contains(QStringLiteral("的权限（SELECT），不能备份数据库 %1：备份要读取其中每一个表和序列。"
                                                     "请用数据库的所有者 %2 备份，")
                                          .arg(owner.database, owner.user)),
                     qPrintable(refusal));
            QCOMPARE(shown.first().detail, QString()); // pg_dump said nothing: it never ran
            QCOMPARE(QDir(m_files->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("config.ini")});
            // What it tells the administrator to paste on the server, run
            // there: README's commands whole, the default privileges too.
            QStringList commands;
            const QRegularExpression line(QStringLiteral("^  sudo -u postgres psql -d (\\S+)((?: -c '[^']+')+)$"),
                                          QRegularExpression::MultilineOption);
            for (const QRegularExpressionMatch &m : line.globalMatch(refusal)) {
                QCOMPARE(m.captured(1), owner.database);
                for (const QRegularExpressionMatch &c : QRegularExpression(QStringLiteral("-c '([^']+)'")).globalMatch(m.captured(2)))
                    commands << c.captured(1);
            }
            QCOMPARE(commands.size(), 4);
            QVERIFY2(commands.filter(QStringLiteral("ALTER DEFAULT PRIVILEGES FOR ROLE %1 ").arg(owner.user)).size() == 2,
                     qPrintable(refusal));
            {
                const QSqlDatabase admin = okv::openConnection(owner, QStringLiteral("serverAdmin"));
                for (const QString &command : std::as_const(commands))
                    QVERIFY2(QSqlQuery(admin).exec(command), qPrintable(command));
                QSqlDatabase::database(QStringLiteral("serverAdmin"), false).close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("serverAdmin"));
            // A table an upgrade adds afterwards is the role's to read too.
            QVERIFY(QSqlQuery(okvtest::TestDatabase::fixture()).exec(QStringLiteral("create table 粘贴后的表 (流水号 integer generated by default as "
                                                             "identity primary key, 内容 varchar(20))")));
            QCOMPARE(backUp(file(QStringLiteral("clerk.data"))), QStringList{QStringLiteral("数据库备份成功完成")});
        } else {
            QCOMPARE(said, QStringList{QStringLiteral("数据库备份成功完成")});
        }
        // The owner restores what the clerk's workstation wrote. A table the
        // program does not make is not its data: left out, named, and the
        // database keeps its own.
        okv::connectApp(owner);
        addLogRow(QStringLiteral("备份后"));
        if (granted == QLatin1String("readme")) {
            QCOMPARE(restore(QStringLiteral("clerk")), (QStringList{restoreQuestion, QStringLiteral("数据库恢复成功完成！")}));
            QCOMPARE(logEvents(), QStringList{QStringLiteral("备份前")});
            return;
        }
        const QStringList boxes = restore(QStringLiteral("clerk"));
        QCOMPARE(boxes.size(), 2);
        QVERIFY2(boxes.last().startsWith(QStringLiteral("数据库恢复成功完成！\n\n备份中本系统数据表以外的内容（表 ")),
                 qPrintable(boxes.last()));
        QCOMPARE(logEvents(), QStringList{QStringLiteral("备份前")});
        if (granted == QLatin1String("later table"))
            QCOMPARE(okvtest::rowTexts(okv::db(), QStringLiteral("select 内容 from 后加的表")), QStringList{QStringLiteral("升级后")});
    }

    // PostgreSQL: pg_dump or pg_restore failing at its work is told in Chinese,
    // naming what failed; the tool's own words are the box's detail. The
    // database stays as it was, and no backup file is left.
    void toolFailuresAreSaidInChinese_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("said");
        QTest::newRow("pg_dump") << "pg_dump"
                                 << QStringLiteral("数据库备份失败\n备份程序 pg_dump 出错，备份没有完成，没有写出备份文件");
        // It reads the file alone: what keeps it from reading the rows is the file's.
        QTest::newRow("pg_restore") << "pg_restore" << QStringLiteral("所选文件不是有效的数据库备份，恢复被取消");
    }
    void toolFailuresAreSaidInChinese()
    {
        QFETCH(QString, failing);
        QFETCH(QString, said);
        if (!onServer())
            QSKIP("pg_dump and pg_restore are PostgreSQL's");
        addLogRow(QStringLiteral("备份中"));
        QCOMPARE(backUp(file(QStringLiteral("b.data"))).last(), QStringLiteral("数据库备份成功完成"));
        addLogRow(QStringLiteral("备份后"));
        // The installed tools, the failing one failing at its work (pg_restore
        // still lists the archive) with words of its own.
        QTemporaryDir tools;
        const QString toolSaid = QStringLiteral("%1: error: could not execute query: ERROR:  out of shared memory").arg(failing);
        const QMap<QString, QString> failsWhen{{QStringLiteral("pg_dump"), QStringLiteral("*) ")},
                                               {QStringLiteral("pg_restore"), QStringLiteral("*\" --data-only \"*) ")}};
        for (const QString &tool : {QStringLiteral("pg_dump"), QStringLiteral("pg_restore")}) {
            const QString installed = installedTool(tool);
            QVERIFY(!installed.isEmpty());
            QString script = QStringLiteral("#!/bin/sh\n");
            if (tool == failing)
                script += QStringLiteral("case \" $* \" in *\" --version \"*) ;; %1echo '%2' >&2; exit 1 ;; esac\n")
                              .arg(failsWhen.value(tool), toolSaid);
            script += QStringLiteral("exec '%1' \"$@\"\n").arg(installed);
            QVERIFY(writeTool(tools.path(), tool, script));
        }
        okv::backup::setClientFolders({tools.path()});
        const auto usual = qScopeGuard([] { okv::backup::setClientFolders({}); });
        QList<okv::msg::Box> shown;
        if (failing == QLatin1String("pg_dump"))
            backUp(file(QStringLiteral("again.data")), &shown);
        else
            restore(QStringLiteral("b"), &shown);
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.last().text, said);
        QCOMPARE(shown.last().detail, toolSaid);
        QCOMPARE(logEvents(), (QStringList{QStringLiteral("备份中"), QStringLiteral("备份后")}));
        QStringList files{QStringLiteral("b.data"), QStringLiteral("config.ini")};
        QCOMPARE(QDir(m_files->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), files);
    }

    // A tool run under a watch (pg_restore's, ToolWatch) leaves 停止 to the
    // watch, which ends the tool's session before the tool and then says what
    // the database holds; only a tool without one (pg_dump) is ended by the
    // press itself. The watch here lets the tool finish its work.
    void watchedToolOwnsItsStop_data()
    {
        QTest::addColumn<bool>("watched");
        QTest::newRow("under a watch") << true;
        QTest::newRow("without one") << false;
    }
    void watchedToolOwnsItsStop()
    {
        QFETCH(bool, watched);
        QTemporaryDir tools;
        const QString done = tools.filePath(QStringLiteral("done"));
        // A tool that works until it is told its work is done.
        QVERIFY(writeTool(tools.path(), QStringLiteral("pg_restore"),
                          QStringLiteral("#!/bin/sh\n"
                                         "if [ \"$1\" = --version ]; then echo 'pg_restore (PostgreSQL) 99.0'; exit 0; fi\n"
                                         "while [ ! -e \"$1\" ]; do sleep 0.05; done\n")));
        okv::backup::setClientFolders({tools.path()});
        const auto usual = qScopeGuard([] { okv::backup::setClientFolders({}); });
        int looks = 0;
        std::function<void(QProcess &)> watch;
        if (watched)
            watch = [&](QProcess &) {
                if (++looks == 1)
                    QFile(done).open(QIODevice::WriteOnly);
            };
        // Should nothing end the tool, its work is done after a minute.
        QTimer lastResort;
        lastResort.setSingleShot(true);
        QObject::connect(&lastResort, &QTimer::timeout, [&done] { QFile(done).open(QIODevice::WriteOnly); });
        lastResort.start(60000);
        okv::backup::requestStop();
        const auto unstop = qScopeGuard([] { okv::backup::clearStopRequest(); });
        QString failure;
        bool ok = false;
        try {
            ok = okv::backup::detail::runTool(QStringLiteral("pg_restore"), {done}, QProcessEnvironment::systemEnvironment(),
                                              false, watch)
                     .ok;
        } catch (const okv::backup::Failure &e) {
            failure = e.message();
        }
        if (watched) {
            QCOMPARE(failure, QString());
            QVERIFY(ok);
            QVERIFY(looks >= 1);
        } else {
            QCOMPARE(failure, QStringLiteral("已按“停止”结束，数据库没有改动"));
            QVERIFY(!QFile::exists(done));
        }
    }

    // PostgreSQL: the sweep at a program's start and before a restore drops
    // the scratch databases that restores cut short left, but not the one
    // that a restore elsewhere has just made and not yet connected to: only
    // those older than the grace by the time in their names, and those of an
    // earlier version, whose names tell no time.
    void sweepSparesYoungScratchDatabases_data()
    {
        QTest::addColumn<QString>("sweep");
        QTest::newRow("a program's start") << "start";
        QTest::newRow("a restore") << "restore";
    }
    void sweepSparesYoungScratchDatabases()
    {
        QFETCH(QString, sweep);
        if (!onServer())
            QSKIP("scratch databases are the server's");
        if (sweep == QLatin1String("restore"))
            QCOMPARE(backUp(file(QStringLiteral("b.data"))).last(), QStringLiteral("数据库备份成功完成"));
        const QString serverSeconds = QStringLiteral("select floor(extract(epoch from clock_timestamp()))::bigint");
        okv::ConnectionSettings old = m_db->settings(), earlier = m_db->settings(), young = m_db->settings();
        old.database = okv::backup::scratchDatabaseName(okv::scalar(okv::db(), serverSeconds).toLongLong()
                                                        - okv::backup::scratchDatabaseGraceSeconds - 1);
        earlier.database = okv::backup::scratchDatabasePrefix + QUuid::createUuid().toString(QUuid::Id128).left(16);
        const auto dropAll = qScopeGuard([&] {
            for (const okv::ConnectionSettings &s : {old, earlier, young}) {
                try {
                    if (s.database != m_db->settings().database)
                        okv::setup::dropPostgresDatabase(s);
                } catch (const okv::DbError &) {
                    // Left for a later sweep.
                }
            }
        });
        okv::setup::ensurePostgresDatabase(old);
        okv::setup::ensurePostgresDatabase(earlier);
        // Made last, as a restore makes it: named, then made.
        young.database = okv::backup::scratchDatabaseName(okv::scalar(okv::db(), serverSeconds).toLongLong());
        okv::setup::ensurePostgresDatabase(young);
        if (sweep == QLatin1String("start"))
            okv::backup::recoverInterruptedRestore(m_db->settings());
        else
            QCOMPARE(restore(QStringLiteral("b")).last(), QStringLiteral("数据库恢复成功完成！"));
        const QStringList left = scratchDatabases(m_db->settings());
        QVERIFY2(left.contains(young.database), qPrintable(left.join(QLatin1Char(','))));
        QVERIFY2(!left.contains(old.database), qPrintable(left.join(QLatin1Char(','))));
        QVERIFY2(!left.contains(earlier.database), qPrintable(left.join(QLatin1Char(','))));
    }

    // PostgreSQL: the database's owner without CREATEDB cannot have the
    // scratch database that an older backup is upgraded in, and hears that;
    // a user that does not own the database cannot take it from the other
    // workstations, and hears that first. The database stays.
    void restoreNeedsItsRights_data()
    {
        QTest::addColumn<bool>("owner");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("owner of the database, not of its tables")
            << true << QStringLiteral("数据库用户 %1 不是数据表 ");
        QTest::newRow("not the owner") << false << QStringLiteral("数据库用户 %1 不是数据库 %2 的所有者，不能在恢复前断开其他工作站的连接");
    }
    void restoreNeedsItsRights()
    {
        QFETCH(bool, owner);
        QFETCH(QString, refusal);
        if (!onServer())
            QSKIP("database users are PostgreSQL's");
        makeOlderBackup(QStringLiteral("old.data"));
        execute(m_db->fixture(), QStringLiteral("delete from 日志"));
        okv::setup::upgradeDatabase(okv::db(), okv::setup::schemaStatements(okvtest::engine()));
        addLogRow(QStringLiteral("现在的"));
        const QString role = QStringLiteral("okvt_clerk_") + QUuid::createUuid().toString(QUuid::Id128).left(10);
        const QString database = m_db->settings().database;
        QVERIFY(QSqlQuery(okvtest::TestDatabase::fixture()).exec(QStringLiteral("CREATE ROLE %1 LOGIN NOCREATEDB").arg(role)));
        if (owner)
            QVERIFY(QSqlQuery(okvtest::TestDatabase::fixture()).exec(QStringLiteral("ALTER DATABASE \"%1\" OWNER TO %2").arg(database, role)));
        okv::ConnectionSettings clerk = m_db->settings();
        clerk.user = role;
        okv::connectApp(clerk);
        const QStringList boxes = restore(QStringLiteral("old"));
        okv::connectApp(m_db->settings());
        QVERIFY(QSqlQuery(okvtest::TestDatabase::fixture()).exec(QStringLiteral("ALTER DATABASE \"%1\" OWNER TO %2").arg(database, m_db->settings().user)));
        QVERIFY(QSqlQuery(okvtest::TestDatabase::fixture()).exec(QStringLiteral("DROP ROLE %1").arg(role)));
        QCOMPARE(boxes.size(), 2);
        QVERIFY2(boxes.last().startsWith(QStringLiteral("数据库恢复失败!\n") + refusal.arg(role, database)), qPrintable(boxes.last()));
        QVERIFY(!boxes.last().contains(QStringLiteral("先为它建立数据库")));
        QCOMPARE(logEvents(), QStringList{QStringLiteral("现在的")});
        QVERIFY(acceptsConnections(m_db->settings()));
    }
};

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(childMode))
        return runChildRestore(argc, argv);
    QTEST_MAIN_SETUP()
    TestBackup tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_backup.moc"
