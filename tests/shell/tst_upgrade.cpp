// Schema versions: a database of the previous version brought up to date with
// its rows kept, an up-to-date one left alone, an upgrade refused as a whole,
// the program refusing a database of another version, and a database user
// without rights told so — on both engines.

#include "AppConfig.h"
#include "AppLifecycle.h"
#include "platform/backup/BackupCommon.h"
#include "platform/backup/ServerHold.h"
#include "platform/db/ServerAddress.h"
#include "Clock.h"
#include "DateRewrite.h"
#include "DbSetup.h"
#include "InternalBills.h"
#include "InternalPosting.h"
#include "SchemaVersion.h"
#include "TestSupport.h"
#include "formDataModule.h"
#include "formMain.h"
#include "gUnitVemtrix.h"
#include "core/RestoreAccount.h"
#include "platform/db/RestoreMark.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QUuid>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

using namespace okv;

namespace {

// Runs statements that PostgreSQL cannot prepare (DDL); no values in them.
void runAll(const QSqlDatabase &db, const QStringList &statements)
{
    for (const QString &s : statements) {
        QSqlQuery q(db);
        if (!q.exec(s))
            throw DbError(q.lastError().text() + QStringLiteral(" in: ") + s);
    }
}

// Every row of every table, in key order: what an upgrade must keep.
QString rowsOf(const QSqlDatabase &db, const QStringList &tables)
{
    QStringList out;
    for (const QString &t : tables) {
        Sql q(db, QStringLiteral("select * from %1 order by 1").arg(t));
        q.exec();
        while (q.next()) {
            const QSqlRecord r = q.query().record();
            QStringList cells;
            for (int i = 0; i < r.count(); ++i)
                cells << r.fieldName(i).toLower() + QLatin1Char('=') + q.value(i).toString();
            out << t + QLatin1Char(':') + cells.join(QLatin1Char('|'));
        }
    }
    return out.join(QLatin1Char('\n'));
}

// Tables with their columns and types, and every index with its definition.
QString structureOf(const QSqlDatabase &db)
{
    QStringList out;
    QStringList tables = db.tables();
    tables.removeAll(QStringLiteral("sqlite_sequence"));
    tables.sort();
    for (const QString &t : tables) {
        const QSqlRecord r = db.record(t);
        QStringList cols;
        for (int i = 0; i < r.count(); ++i)
            cols << r.fieldName(i).toLower() + QLatin1Char(' ') + QString::number(r.field(i).metaType().id());
        cols.sort();
        out << t + QStringLiteral(" (") + cols.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    Sql q(db, driverOf(db) == Driver::SQLite
                  ? QStringLiteral("select name, sql from sqlite_master where type = 'index' and sql is not null order by name")
                  : QStringLiteral("select indexname, indexdef from pg_indexes where schemaname = current_schema() order by indexname"));
    q.exec();
    while (q.next())
        out << q.text(1);
    return out.join(QLatin1Char('\n'));
}

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

internal::GridRow line(const QString &no, const QString &name, const QString &location, const QString &quantity)
{
    internal::GridRow r;
    r[internal::ColLineNo] = QStringLiteral("1");
    r[internal::ColNo] = no;
    r[internal::ColName] = name;
    r[internal::ColUnit] = QStringLiteral("个");
    r[internal::ColAuxQuantity] = QStringLiteral("0");
    r[internal::ColQuantity] = quantity;
    r[internal::ColPrice] = QStringLiteral("2");
    r[internal::ColAmount] = QString::number(quantity.toDouble() * 2);
    r[internal::ColGoodsId] = QStringLiteral("G-") + no;
    r[internal::ColLocation] = location;
    return r;
}

// The refusal of an upgrade of an SQLite file that this test process holds open.
QString fileInUseRefusal(const QString &file)
{
    const passwd *account = getpwuid(geteuid());
    return QStringLiteral("数据库文件 %1 正被 1 个程序使用，升级已取消，数据库没有改动。请先关闭每一个使用它的程序"
                          "（并把它们更新为新版本），再升级：\n程序 %2，进程号 %3，用户 %4")
        .arg(file, QFileInfo(QCoreApplication::applicationFilePath()).fileName())
        .arg(QCoreApplication::applicationPid())
        .arg(account ? QString::fromLocal8Bit(account->pw_name) : QString::number(geteuid()));
}

const QStringList v1RowTables = {QStringLiteral("用户管理"), QStringLiteral("权限组"), QStringLiteral("货品目录"),
                                 QStringLiteral("车间领用"), QStringLiteral("车间领用明细"), QStringLiteral("出入库单"),
                                 QStringLiteral("出入库明细"), QStringLiteral("往来单位")};

} // namespace

class TestUpgrade : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_fixture;
    QList<ConnectionSettings> m_made;

    ConnectionSettings newDatabase(const QString &label)
    {
        ConnectionSettings s = m_fixture->freshSettings(label);
        if (s.driver == Driver::SQLite) {
            QFile f(s.server);
            f.open(QIODevice::WriteOnly);
        } else {
            setup::ensurePostgresDatabase(s);
        }
        m_made << s;
        return s;
    }

    // A database as the first version's set-up tool left it, with an
    // operator, two goods rows, a posted requisition with its line and its
    // ledger header and line, and two suppliers.
    ConnectionSettings makeV1Database(bool duplicateSupplierCodes = false)
    {
        return makeOldDatabase(QStringLiteral(OKV_SCHEMA_V1), 1, duplicateSupplierCodes);
    }

    // The same rows in a database of an older schema file; a version above 1
    // is written into the version table as that set-up tool did.
    ConnectionSettings makeOldDatabase(const QString &schemaFile, int version, bool duplicateSupplierCodes = false)
    {
        const ConnectionSettings s = newDatabase(QStringLiteral("v%1").arg(version));
        {
            QSqlDatabase db = openConnection(s, QStringLiteral("making"));
            runAll(db, setup::statementsFromFile(schemaFile, s.driver));
            if (version > 1)
                execute(db, QStringLiteral("insert into 数据库版本 (版本) values (:v)"), {{"v", version}});
            execute(db, QStringLiteral("insert into 权限组 (组, 商品库存) values ('管理', 1)"));
            execute(db, QStringLiteral("insert into 用户管理 (姓名, 密码, 权限) values ('老王', 'x', '管理')"));
            for (const auto &[no, name, stock] : {std::tuple{"HP001", "六角螺栓", 7.0}, std::tuple{"HP002", "垫片", 4.0}})
                execute(db, QStringLiteral("insert into 货品目录 (ID, 编号, 名称, 仓位, 库存, 辅助库存, 单位) "
                                           "values (:id, :no, :name, '一号仓', :stock, 0, '个')"),
                        {{"id", QStringLiteral("G-") + QLatin1String(no)}, {"no", QString::fromUtf8(no)},
                         {"name", QString::fromUtf8(name)}, {"stock", stock}});
            execute(db, QStringLiteral("insert into 车间领用 (ID, 单据编号, 日期, 当前状态, 金额合计) "
                                       "values ('B1', 'NBLY-240301-001', '2024-03-01', '已审核', 6)"));
            execute(db, QStringLiteral("insert into 车间领用明细 (ID, 编号, 名称, 仓位, 数量, 单价, 金额, 结存, 原有库存数量) "
                                       "values ('B1', 'HP001', '六角螺栓', '一号仓', 3, 2, 6, 7, 10)"));
            execute(db, QStringLiteral("insert into 出入库单 (ID, 引用ID, 单据编号, 制单日期, 单据类别) "
                                       "values ('L1', 'B1', 'CK-240301-001', '2024-03-01', '出库')"));
            execute(db, QStringLiteral("insert into 出入库明细 (ID, 编号, 名称, 仓位, 数量, 结存, 原有库存数量, 类型) "
                                       "values ('L1', 'HP001', '六角螺栓', '一号仓', 3, 7, 10, '出库')"));
            execute(db, QStringLiteral("insert into 往来单位 (ID, 单位名称) values ('DW240301001', '东方五金'), (:id, '西山机械')"),
                    {{"id", duplicateSupplierCodes ? QStringLiteral("DW240301001") : QStringLiteral("DW240301002")}});
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("making"));
        return s;
    }

    // Runs `body` on its own connection to `s`.
    template <typename F>
    void on(const ConnectionSettings &s, F body)
    {
        {
            QSqlDatabase db = openConnection(s, QStringLiteral("upgraded"));
            body(db);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("upgraded"));
    }

    // Upgrades a database of `version` made from `schemaFile`: `newTables`
    // are created, the structure is that of a database made new, every row
    // is kept; then `after` runs on the upgraded database.
    template <typename F>
    void upgradeFrom(const QString &schemaFile, int version, const QStringList &newTables, F after)
    {
        const ConnectionSettings old = makeOldDatabase(schemaFile, version);
        QString rowsBefore;
        on(old, [&](const QSqlDatabase &db) {
            QCOMPARE(setup::storedVersion(db), version);
            for (const QString &t : newTables)
                QVERIFY2(!setup::tableExists(db, t), qPrintable(t));
            rowsBefore = rowsOf(db, v1RowTables);
        });
        QStringList actions;
        QCOMPARE(setup::setupDatabase(old, QString(), QString(), &actions), setup::Outcome::Upgraded);
        for (const QString &t : newTables)
            QVERIFY2(actions.contains(QStringLiteral("新建表 ") + t), qPrintable(actions.join('\n')));
        QCOMPARE(actions.last(), QStringLiteral("数据库版本 %1 升为 %2").arg(version).arg(setup::schemaVersion));

        const ConnectionSettings fresh = newDatabase(QStringLiteral("fresh"));
        QCOMPARE(setup::setupDatabase(fresh, QStringLiteral("管理员"), QStringLiteral("pw")), setup::Outcome::Created);
        QString freshStructure;
        on(fresh, [&](const QSqlDatabase &db) { freshStructure = structureOf(db); });
        on(old, [&](const QSqlDatabase &db) {
            QCOMPARE(setup::storedVersion(db), setup::schemaVersion);
            QCOMPARE(structureOf(db), freshStructure);
            QCOMPARE(rowsOf(db, v1RowTables), rowsBefore);
            after(db);
        });
    }

    // Inserts a second row with the same 单据编号 into `table`; true when the
    // database refuses it.
    static bool duplicateNumberRefused(const QSqlDatabase &db, const QString &table, const QString &billNo)
    {
        try {
            execute(db, QStringLiteral("insert into %1 (单据编号, ID) values (:no, 'X2')").arg(table), {{"no", billNo}});
        } catch (const DbError &) {
            return true;
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        m_fixture = std::make_unique<okvtest::TestDatabase>();
    }

    void cleanupTestCase()
    {
        setClockForTesting({});
        for (const ConnectionSettings &s : m_made)
            if (s.driver == Driver::PostgreSQL)
                setup::dropPostgresDatabase(s);
        m_fixture.reset();
    }

    void upgradeKeepsRowsThenPostingWorks()
    {
        const ConnectionSettings old = makeV1Database();
        QString rowsBefore;
        on(old, [&](const QSqlDatabase &db) {
            QCOMPARE(setup::storedVersion(db), 1);
            rowsBefore = rowsOf(db, v1RowTables);
        });

        QStringList actions;
        QCOMPARE(setup::setupDatabase(old, QString(), QString(), &actions), setup::Outcome::Upgraded);
        QVERIFY(actions.contains(QStringLiteral("新建表 数据库版本")));
        QCOMPARE(actions.last(), QStringLiteral("数据库版本 1 升为 %1").arg(setup::schemaVersion));
        QCOMPARE(actions.contains(QStringLiteral("数据库改用 WAL 日志模式")), old.driver == Driver::SQLite);

        // The same structure as a database made new, and every row as it was.
        const ConnectionSettings fresh = newDatabase(QStringLiteral("fresh"));
        QCOMPARE(setup::setupDatabase(fresh, QStringLiteral("管理员"), QStringLiteral("pw")), setup::Outcome::Created);
        QString freshStructure;
        on(fresh, [&](const QSqlDatabase &db) { freshStructure = structureOf(db); });
        on(old, [&](const QSqlDatabase &db) {
            QCOMPARE(setup::storedVersion(db), setup::schemaVersion);
            QCOMPARE(structureOf(db), freshStructure);
            QCOMPARE(rowsOf(db, v1RowTables), rowsBefore);
            if (old.driver == Driver::SQLite)
                QCOMPARE(scalar(db, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));

            // A posting on the upgraded database continues its numbers and its ledger.
            setClockForTesting([] { return QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC); });
            internal::BillInput b;
            b.kind = 1;
            b.billNo = internal::nextBillNumber(db, 1);
            QCOMPARE(b.billNo, QStringLiteral("NBLY-240301-002"));
            b.date = QStringLiteral("2024-03-01");
            b.total = QStringLiteral("4");
            b.rows = {line(QStringLiteral("HP001"), QStringLiteral("六角螺栓"), QStringLiteral("一号仓"), QStringLiteral("2")),
                      internal::GridRow{}};
            const internal::PostingResult r = internal::postInternalBill(db, b);
            QVERIFY2(r.saved, qPrintable(r.message));
            QCOMPARE(r.ledgerNo, QStringLiteral("CK-240301-002"));
            QCOMPARE(scalar(db, QStringLiteral("select 库存 from 货品目录 where 编号 = 'HP001'")).toDouble(), 5.0);
            Sql last(db, QStringLiteral("select 原有库存数量, 结存 from 出入库明细 where 编号 = 'HP001' order by 流水号 desc"));
            last.exec();
            QVERIFY(last.next());
            QCOMPARE(last.value(0).toDouble(), 7.0);
            QCOMPARE(last.value(1).toDouble(), 5.0);
            QCOMPARE(okvtest::count(db, QStringLiteral("select count(*) from 出入库明细")), 2);
        });
        setClockForTesting({});

        // Up to date now: a second run reports nothing and changes nothing.
        QString structureAfter;
        on(old, [&](const QSqlDatabase &db) { structureAfter = structureOf(db) + rowsOf(db, v1RowTables); });
        actions.clear();
        QCOMPARE(setup::setupDatabase(old, QString(), QString(), &actions), setup::Outcome::AlreadySetUp);
        QVERIFY(actions.isEmpty());
        on(old, [&](const QSqlDatabase &db) {
            QCOMPARE(structureOf(db) + rowsOf(db, v1RowTables), structureAfter);
            QCOMPARE(setup::storedVersion(db), setup::schemaVersion);
        });
    }

    // A database of the version before the purchasing tables gets them with
    // their indexes, keeps its rows, and takes a purchase order afterwards.
    void upgradeFromV3AddsPurchasing()
    {
        upgradeFrom(QStringLiteral(OKV_SCHEMA_V3), 3,
                    {QStringLiteral("采购订单"), QStringLiteral("采购订单明细"), QStringLiteral("采购单"), QStringLiteral("采购明细")},
                    [](const QSqlDatabase &db) {
            // The order number is unique in the upgraded database too.
            execute(db, QStringLiteral("insert into 采购订单 (单据编号, ID, 当前状态, 金额合计) "
                                       "values ('CGDH-240301-001', 'P1', '待审核', 12.5)"));
            QVERIFY(duplicateNumberRefused(db, QStringLiteral("采购订单"), QStringLiteral("CGDH-240301-001")));
            QCOMPARE(scalar(db, QStringLiteral("select 金额合计 from 采购订单 where ID = 'P1'")).toDouble(), 12.5);
        });
    }

    // A database of the version before the goods receipts gets their header
    // and line tables; amounts, quantities and the ratio are numbers there.
    void upgradeFromV4AddsReceipts()
    {
        upgradeFrom(QStringLiteral(OKV_SCHEMA_V4), 4, {QStringLiteral("采购入库单"), QStringLiteral("采购入库明细")},
                    [](const QSqlDatabase &db) {
            execute(db, QStringLiteral("insert into 采购入库单 (单据编号, ID, 当前状态, 合计应付, 实际付款, 挂账金额) "
                                       "values ('CGJH-240301-001', 'R1', '已入库', 12.5, 10, 2.5)"));
            QVERIFY(duplicateNumberRefused(db, QStringLiteral("采购入库单"), QStringLiteral("CGJH-240301-001")));
            QCOMPARE(scalar(db, QStringLiteral("select 是否红冲 from 采购入库单 where ID = 'R1'")).toInt(), 0);
            execute(db, QStringLiteral("insert into 采购入库明细 (ID, 编号, 数量, 辅助数量, 换算比率, 金额) "
                                       "values ('R1', 'HP001', 2.5, 0.5, 5, 12.5)"));
            QCOMPARE(scalar(db, QStringLiteral("select sum(数量 * 换算比率 + 辅助数量 + 金额) from 采购入库明细 "
                                               "where ID = 'R1'")).toDouble(), 25.5);
            QCOMPARE(scalar(db, QStringLiteral("select sum(合计应付 - 实际付款 - 挂账金额) from 采购入库单")).toDouble(), 0.0);
        });
    }

    // A database of the version before the receipt list's index gets it; the
    // list's statement over its receipts still answers.
    void upgradeFromV5AddsReceiptListIndex()
    {
        upgradeFrom(QStringLiteral(OKV_SCHEMA_V5), 5, {}, [](const QSqlDatabase &db) {
            const QString indexes = structureOf(db);
            QVERIFY2(indexes.contains(QStringLiteral("ix_采购入库单_列表")), qPrintable(indexes.right(400)));
            execute(db, QStringLiteral("insert into 采购入库单 (单据编号, ID, 当前状态, 开单日期) "
                                       "values ('CGJH-240301-001', 'R1', '已入库', '2024-03-01')"));
            QCOMPARE(scalar(db, QStringLiteral("select ID from 采购入库单 where 当前状态 = '已入库' "
                                               "order by COALESCE(开单日期, '') desc, 流水号 desc")).toString(),
                     QStringLiteral("R1"));
        });
    }

    // A database of the version before the purchase returns gets their header
    // and line tables with a unique number; amounts, quantities, the ratio
    // and the stock snapshot are numbers there.
    void upgradeFromV6AddsReturns()
    {
        upgradeFrom(QStringLiteral(OKV_SCHEMA_V6), 6, {QStringLiteral("采购退货单"), QStringLiteral("采购退货明细")},
                    [](const QSqlDatabase &db) {
            execute(db, QStringLiteral("insert into 采购退货单 (单据编号, ID, 当前状态, 日期, 合计应收, 实际收款, 挂账金额) "
                                       "values ('CGTH-240301-001', 'T1', '待审核', '2024-03-01', 12.5, 10, 2.5)"));
            QVERIFY(duplicateNumberRefused(db, QStringLiteral("采购退货单"), QStringLiteral("CGTH-240301-001")));
            QCOMPARE(scalar(db, QStringLiteral("select 是否红冲 from 采购退货单 where ID = 'T1'")).toInt(), 0);
            QCOMPARE(scalar(db, QStringLiteral("select sum(合计应收 - 实际收款 - 挂账金额) from 采购退货单")).toDouble(), 0.0);
            execute(db, QStringLiteral("insert into 采购退货明细 (ID, 编号, 数量, 辅助数量, 换算比率, 金额, 结存, 原有库存数量) "
                                       "values ('T1', 'HP001', 2.5, 0.5, 5, 12.5, 7.5, 10)"));
            QCOMPARE(scalar(db, QStringLiteral("select sum(数量 * 换算比率 + 辅助数量 + 金额 + 原有库存数量 - 结存) "
                                               "from 采购退货明细 where ID = 'T1'")).toDouble(), 28.0);
            const QString indexes = structureOf(db);
            QVERIFY2(indexes.contains(QStringLiteral("ix_采购退货单_列表")), qPrintable(indexes.right(400)));
        });
    }

    // A database of the version before the sales tables gets the six of them:
    // unique numbers per header table, amounts and the snapshot as numbers,
    // the reversal flag 0, and the list indexes the sales lists sort on.
    void upgradeFromV7AddsSalesTables()
    {
        upgradeFrom(QStringLiteral(OKV_SCHEMA_V7), 7,
                    {QStringLiteral("销售订单"), QStringLiteral("销售订单明细"), QStringLiteral("销售单"),
                     QStringLiteral("销售明细"), QStringLiteral("销售退货单"), QStringLiteral("销售退货明细")},
                    [](const QSqlDatabase &db) {
            execute(db, QStringLiteral("insert into 销售订单 (单据编号, ID, 当前状态, 日期, 应收款, 实收款, 挂账金额, 客户折扣) "
                                       "values ('XSDD-240301-001', 'S1', '待审核', '2024-03-01', 12.5, 10, 2.5, 0.9)"));
            execute(db, QStringLiteral("insert into 销售单 (单据编号, ID, 当前状态, 日期, 应收款, 实收款, 挂账金额, 开票金额) "
                                       "values ('XSCK-240301-001', 'S1', '已审核', '2024-03-01', 12.5, 10, 2.5, 12.5)"));
            execute(db, QStringLiteral("insert into 销售退货单 (单据编号, ID, 当前状态, 日期, 应退款, 实退款, 挂账金额) "
                                       "values ('XSTH-240301-001', 'S2', '已审核', '2024-03-01', 12.5, 10, 2.5)"));
            QVERIFY(duplicateNumberRefused(db, QStringLiteral("销售订单"), QStringLiteral("XSDD-240301-001")));
            QVERIFY(duplicateNumberRefused(db, QStringLiteral("销售单"), QStringLiteral("XSCK-240301-001")));
            QVERIFY(duplicateNumberRefused(db, QStringLiteral("销售退货单"), QStringLiteral("XSTH-240301-001")));
            QCOMPARE(scalar(db, QStringLiteral("select 是否红冲 from 销售单 where ID = 'S1'")).toInt(), 0);
            QCOMPARE(scalar(db, QStringLiteral("select 是否红冲 from 销售退货单 where ID = 'S2'")).toInt(), 0);
            QCOMPARE(scalar(db, QStringLiteral("select sum(应收款 - 实收款 - 挂账金额) + sum(开票金额) from 销售单")).toDouble(),
                     12.5);
            execute(db, QStringLiteral("insert into 销售订单明细 (ID, 编号, 数量, 辅助数量, 换算比率, 金额, 折扣, 折后金额, 成本价) "
                                       "values ('S1', 'HP001', 2.5, 0.5, 5, 12.5, 0.8, 10, 3)"));
            QCOMPARE(scalar(db, QStringLiteral("select sum(数量 * 换算比率 + 辅助数量 + 折扣 * 金额 - 折后金额 + 成本价) "
                                               "from 销售订单明细 where ID = 'S1'")).toDouble(), 16.0);
            for (const QString &lines : {QStringLiteral("销售明细"), QStringLiteral("销售退货明细")}) {
                execute(db, QStringLiteral("insert into %1 (ID, 编号, 数量, 辅助数量, 换算比率, 金额, 折扣, 折后金额, 成本价, "
                                           "结存, 原有库存数量, 辅助库存结存, 原有辅助数量) "
                                           "values ('S1', 'HP001', 2.5, 0.5, 5, 12.5, 0.8, 10, 3, 7.5, 10, 1.5, 2)")
                                .arg(lines));
                QCOMPARE(scalar(db, QStringLiteral("select sum(数量 * 换算比率 + 折扣 * 金额 - 折后金额 + 成本价 "
                                                   "+ 原有库存数量 - 结存 + 原有辅助数量 - 辅助库存结存) from %1 "
                                                   "where ID = 'S1'").arg(lines)).toDouble(), 18.5);
            }
            const QString indexes = structureOf(db);
            for (const QString &ix : {QStringLiteral("ix_销售订单_列表"), QStringLiteral("ix_销售单_列表"),
                                      QStringLiteral("ix_销售退货单_列表"), QStringLiteral("ix_销售明细_ID")})
                QVERIFY2(indexes.contains(ix, Qt::CaseInsensitive), qPrintable(ix));
            // The sales list's order: newest date first over every state.
            QCOMPARE(scalar(db, QStringLiteral("select 单据编号 from 销售单 order by COALESCE(日期, '') desc, 流水号 desc"))
                         .toString(),
                     QStringLiteral("XSCK-240301-001"));
        });
    }

    // A database of the version before the transfers gets their four tables:
    // unique numbers per header table, amounts and the stock snapshot as
    // numbers, the reversal flag 0, and the list index both lists sort on.
    void upgradeFromV8AddsTransferTables()
    {
        upgradeFrom(QStringLiteral(OKV_SCHEMA_V8), 8,
                    {QStringLiteral("调拨单"), QStringLiteral("调拨明细"), QStringLiteral("货品调拨单"),
                     QStringLiteral("货品调拨明细")},
                    [](const QSqlDatabase &db) {
            execute(db, QStringLiteral("insert into 调拨单 (单据编号, ID, 当前状态, 日期, 调出车间, 调入车间, 金额合计) "
                                       "values ('HPDB-240301-001', 'W1', '已审核', '2024-03-01', '01.一车间', '02.二车间', 12.5)"));
            execute(db, QStringLiteral("insert into 货品调拨单 (单据编号, ID, 当前状态, 日期, 调出仓位, 调入仓位, 金额合计) "
                                       "values ('CKDB-240301-001', 'W2', '已审核', '2024-03-02', '正常仓', '二号仓', 7.5)"));
            QVERIFY(duplicateNumberRefused(db, QStringLiteral("调拨单"), QStringLiteral("HPDB-240301-001")));
            QVERIFY(duplicateNumberRefused(db, QStringLiteral("货品调拨单"), QStringLiteral("CKDB-240301-001")));
            QCOMPARE(scalar(db, QStringLiteral("select 是否红冲 from 调拨单 where ID = 'W1'")).toInt(), 0);
            QCOMPARE(scalar(db, QStringLiteral("select 是否红冲 from 货品调拨单 where ID = 'W2'")).toInt(), 0);
            QCOMPARE(scalar(db, QStringLiteral("select sum(金额合计) from 调拨单")).toDouble()
                         + scalar(db, QStringLiteral("select sum(金额合计) from 货品调拨单")).toDouble(),
                     20.0);
            for (const QString &lines : {QStringLiteral("调拨明细"), QStringLiteral("货品调拨明细")}) {
                execute(db, QStringLiteral("insert into %1 (ID, 编号, 数量, 辅助数量, 换算比率, 金额, 结存, "
                                           "原有库存数量, 辅助库存结存, 原有辅助数量) "
                                           "values ('W1', 'HP001', 2.5, 0.5, 5, 12.5, 7.5, 10, 1.5, 2)")
                                .arg(lines));
                QCOMPARE(scalar(db, QStringLiteral("select sum(数量 * 换算比率 + 辅助数量 + 金额 + 原有库存数量 - 结存 "
                                                   "+ 原有辅助数量 - 辅助库存结存) from %1 where ID = 'W1'")
                                    .arg(lines)).toDouble(),
                         28.5);
            }
            const QString indexes = structureOf(db);
            for (const QString &ix : {QStringLiteral("ix_调拨单_列表"), QStringLiteral("ix_货品调拨单_列表"),
                                      QStringLiteral("ix_调拨明细_ID"), QStringLiteral("ix_货品调拨明细_ID")})
                QVERIFY2(indexes.contains(ix, Qt::CaseInsensitive), qPrintable(ix));
            // The lists' order: newest date first.
            execute(db, QStringLiteral("insert into 货品调拨单 (单据编号, ID, 当前状态, 日期) "
                                       "values ('CKDB-240301-002', 'W3', '已审核', '2024-02-28')"));
            QCOMPARE(scalar(db, QStringLiteral("select ID from 货品调拨单 where 当前状态 = '已审核' "
                                               "order by COALESCE(日期, '') desc, 流水号 desc")).toString(),
                     QStringLiteral("W2"));
        });
    }

    // A database of the version before the stocktaking gets its two tables:
    // a unique number, the totals and the lines' quantities as numbers, the
    // lines' 类别 column, and the index that finds the counted goods rows.
    void upgradeFromV9AddsStocktakingTables()
    {
        upgradeFrom(QStringLiteral(OKV_SCHEMA_V9), 9, {QStringLiteral("盘点单"), QStringLiteral("盘点明细")},
                    [](const QSqlDatabase &db) {
            execute(db, QStringLiteral("insert into 盘点单 (单据编号, ID, 日期, 负责人, 盈亏金额, 盈亏数量, 时间) "
                                       "values ('PD-240301-001', 'T1', '2024-03-01', '张三', -7.5, -3, '10:00:00')"));
            QVERIFY(duplicateNumberRefused(db, QStringLiteral("盘点单"), QStringLiteral("PD-240301-001")));
            QCOMPARE(scalar(db, QStringLiteral("select 盈亏金额 * 盈亏数量 from 盘点单 where ID = 'T1'")).toDouble(), 22.5);
            execute(db, QStringLiteral("insert into 盘点明细 (ID, 编号, 名称, 类别, 数量, 单价, 金额, 实盘数量, 盘盈盘亏, "
                                       "盘盈亏金额, 辅助数量) values ('T1', 'HP001', '螺丝', '五金', 10, 2.5, 25, 7, -3, -7.5, 10)"));
            QCOMPARE(scalar(db, QStringLiteral("select 数量 + 单价 + 金额 + 实盘数量 + 盘盈盘亏 + 盘盈亏金额 + 辅助数量 "
                                               "from 盘点明细 where ID = 'T1'")).toDouble(),
                     44.0);
            QCOMPARE(scalar(db, QStringLiteral("select 类别 from 盘点明细 where ID = 'T1'")).toString(),
                     QStringLiteral("五金"));
            const QString indexes = structureOf(db);
            for (const QString &ix : {QStringLiteral("ix_盘点明细_ID"), QStringLiteral("ix_盘点单_ID"),
                                      QStringLiteral("ix_货品目录_盘点")})
                QVERIFY2(indexes.contains(ix, Qt::CaseInsensitive), qPrintable(ix));
        });
    }

    // A database of the version before the log window's index gets it.
    void upgradeFromV10AddsLogListIndex()
    {
        upgradeFrom(QStringLiteral(OKV_SCHEMA_V10), 10, {}, [](const QSqlDatabase &db) {
            const QString indexes = structureOf(db);
            QVERIFY2(indexes.contains(QStringLiteral("ix_日志_列表")), qPrintable(indexes.right(400)));
        });
    }

    // A database of the version before the bill lists' indexes took the
    // plain date gets them made again, its bills kept.
    void upgradeFromV11RemakesListIndexes()
    {
        upgradeFrom(QStringLiteral(OKV_SCHEMA_V11), 11, {}, [](const QSqlDatabase &db) {
            const QString indexes = structureOf(db);
            for (const QString &ix : {QStringLiteral("ix_车间领用_列表"), QStringLiteral("ix_销售单_列表"),
                                      QStringLiteral("ix_采购入库单_列表")}) {
                const qsizetype at = indexes.indexOf(ix, 0, Qt::CaseInsensitive);
                QVERIFY2(at >= 0, qPrintable(ix));
                const QString definition = indexes.mid(at, indexes.indexOf(QLatin1Char('\n'), at) - at).trimmed();
                QVERIFY2(definition.endsWith(QStringLiteral("日期)")) || definition.endsWith(QStringLiteral("日期\")")),
                         qPrintable(definition));
            }
        });
    }

    // A database of before the restore record gains its table, empty: no
    // workstation takes a restore for having happened.
    void upgradeFromV13AddsRestoreRecord()
    {
        upgradeFrom(QStringLiteral(OKV_SCHEMA_V13), 13, {QStringLiteral("数据恢复记录")}, [](const QSqlDatabase &db) {
            QCOMPARE(scalar(db, QStringLiteral("select count(*) from 数据恢复记录")).toInt(), 0);
        });
    }

    void upgradeFromV14AddsRestoreAccount()
    {
        upgradeFrom(QStringLiteral(OKV_SCHEMA_V14), 14, {QStringLiteral("数据恢复单据")}, [](const QSqlDatabase &db) {
            QCOMPARE(scalar(db, QStringLiteral("select count(*) from 数据恢复单据")).toInt(), 0);
            QCOMPARE(scalar(db, QStringLiteral("select count(*) from 数据恢复记录 where 恢复标识 <> ''")).toInt(), 0);
        });
    }

    // A database of before a restore's record was begun ahead of its data:
    // the restores it records were completed, each with its account, and
    // read so after the upgrade; the structure is that of a new database.
    void upgradeFromV15KeepsTheRestoresRecorded()
    {
        const ConnectionSettings old = makeOldDatabase(QStringLiteral(OKV_SCHEMA_V15), 15);
        on(old, [](const QSqlDatabase &db) {
            execute(db, QStringLiteral("insert into 数据恢复记录 (恢复时间, 备份时间, 恢复标识) "
                                       "values ('2026-12-01 09:00:00', '2026-11-30 18:00:00', 'T1')"));
            execute(db, QStringLiteral("insert into 数据恢复单据 (恢复标识, 单据类别, 单据编号, 日期, 往来单位, 金额, ID) "
                                       "values ('T1', '销售单', 'XSCK-1', '2026-12-01', '西城商行', 8, 'S1')"));
        });
        QCOMPARE(setup::setupDatabase(old, QString(), QString()), setup::Outcome::Upgraded);
        const ConnectionSettings fresh = newDatabase(QStringLiteral("fresh"));
        QCOMPARE(setup::setupDatabase(fresh, QStringLiteral("管理员"), QStringLiteral("pw")), setup::Outcome::Created);
        QString freshStructure;
        on(fresh, [&](const QSqlDatabase &db) { freshStructure = structureOf(db); });
        on(old, [&](const QSqlDatabase &db) {
            QCOMPARE(structureOf(db), freshStructure);
            const QList<restore::Restore> restores = restore::restoresNotIn(db, {});
            QCOMPARE(restores.size(), 1);
            QVERIFY(restores.first().accountKnown);
            QCOMPARE(restores.first().backupOf, QStringLiteral("2026-11-30 18:00:00"));
            QCOMPARE(restores.first().takenCount, 1);
            QCOMPARE(restore::takenAmong(db, QStringLiteral("T1"), {QStringLiteral("S1")}).size(), 1);
        });
    }

    // A database of before its identity gains one, each its own. SQLite: the
    // time stamp a restore left in the file's header goes, so a plain copy
    // of the file is a backup of a time not known. PostgreSQL: a restore's
    // record begun whose data never went in stays so, one whose data went
    // in stays read.
    void upgradeFromV16GivesTheDatabaseItsIdentity()
    {
        QString identity;
        for (int i = 0; i < 2; ++i) {
            const ConnectionSettings old = makeOldDatabase(QStringLiteral(OKV_SCHEMA_V16), 16);
            on(old, [](const QSqlDatabase &db) {
                if (driverOf(db) == Driver::SQLite) {
                    execute(db, QStringLiteral("PRAGMA user_version = 123456"));
                    return;
                }
                // As a restore of version 16 began them: the mark the version table's oid.
                execute(db, QStringLiteral("insert into 数据恢复记录 (恢复时间, 恢复标识, 记录状态, 恢复前标记) values "
                                           "('2026-12-01 09:00:00', 'never in', '已开始', cast(cast(to_regclass('public.数据库版本') as oid) as text)), "
                                           "('2026-12-02 09:00:00', 'went in', '已开始', '1')"));
            });
            QStringList actions;
            QCOMPARE(setup::setupDatabase(old, QString(), QString(), &actions), setup::Outcome::Upgraded);
            QVERIFY2(actions.contains(QStringLiteral("新建表 数据库标识")), qPrintable(actions.join('\n')));
            on(old, [&](const QSqlDatabase &db) {
                const QString own = databaseIdentity(db);
                QVERIFY(!own.isEmpty() && own != identity);
                identity = own;
                if (driverOf(db) == Driver::SQLite)
                    QCOMPARE(scalar(db, QStringLiteral("PRAGMA user_version")).toInt(), 0);
                else
                    QCOMPARE(restore::restoreTags(db), QStringList{QStringLiteral("went in")});
            });
        }
    }

    // Dates that earlier versions stored as typed: those that read as a day
    // are rewritten as yyyy-MM-dd, in the bills, their approval dates and the
    // ledger headers; a bill whose date does not read is named once, by its
    // own table and number, and kept as it was, after a line that says how
    // many follow. A ledger header is named by its bill, found by 引用ID or
    // else by 引用单号 and 引用类别. A stocktake, which nothing takes back,
    // says where the stock ledgers count it; a bill red-reversed already is
    // named as reversed, with nothing more to take back. The tool says so
    // too, and tells how far it is while it works: every column it checks
    // has a line of what it found.
    void upgradeFromV12RewritesBillDates()
    {
        const ConnectionSettings old = makeOldDatabase(QStringLiteral(OKV_SCHEMA_V12), 12);
        on(old, [](const QSqlDatabase &db) {
            execute(db, QStringLiteral("insert into 销售单 (ID, 单据编号, 日期) values ('S1', 'XSCK-1', '2024-3-1'), "
                                       "('S2', 'XSCK-2', '2024/03/02'), ('S3', 'XSCK-3', '昨天'), ('S4', 'XSCK-4', '2024-03-04'), "
                                       "('S5', 'XSCK-5', '2024-3-1'), ('S6', 'XSCK-6', '2024年3月6日'), "
                                       "('S7', 'XSCK-7', '２０２４－３－７'), ('S8', 'XSCK-8', '2024-03-08')"));
            execute(db, QStringLiteral("insert into 采购入库单 (ID, 单据编号, 开单日期) values ('R1', 'CGJH-1', '20240305'), "
                                       "('R2', 'CGJH-2', '2024-02-30')"));
            execute(db, QStringLiteral("insert into 采购退货单 (ID, 单据编号, 日期, 审核日期) values "
                                       "('P1', 'CGTH-1', '2024-03-08', '上周'), ('P2', 'CGTH-2', '2024-03-08', '2024/3/9'), "
                                       "('P3', 'CGTH-3', '2024-03-08', null), ('P4', 'CGTH-4', '2024-03-08', '')"));
            // The sale's own header, one of a bill whose own date reads, and
            // one of no bill.
            execute(db, QStringLiteral("insert into 出入库单 (ID, 引用ID, 单据编号, 制单日期, 审核日期, 单据类别) "
                                       "values ('L2', 'S1', 'CK-2', '2024.3.1', '2024.3.1', '出库'), "
                                       "('L3', 'S3', 'CK-3', '昨天', '昨天', '出库'), "
                                       "('L4', 'S4', 'CK-4', '3月4日', '2024-03-04', '出库'), "
                                       "('L5', null, 'TZ-5', '前天', null, '盘点')"));
            // Headers that lost their 引用ID: of a sale whose own date reads,
            // of a stocktake, and of a number no bill has.
            execute(db, QStringLiteral("insert into 出入库单 (ID, 引用ID, 引用单号, 引用类别, 单据编号, 制单日期, 单据类别) "
                                       "values ('L8', null, 'XSCK-8', '货品销售', 'CK-8', '大前天', '出库'), "
                                       "('L10', '', 'PD-2', '盘点', 'TZ-10', '2024-02-30', '盘点'), "
                                       "('L11', null, 'XSCK-99', '货品销售', 'CK-11', '去年', '出库')"));
            // Stocktakes: one that no date range counts, one that the ledgers
            // count on the last day its text follows, one whose header's date reads.
            execute(db, QStringLiteral("insert into 盘点单 (ID, 单据编号, 日期) values ('T1', 'PD-1', '上周一'), "
                                       "('T2', 'PD-2', '2024-02-30'), ('T3', 'PD-3', '本周')"));
            execute(db, QStringLiteral("insert into 出入库单 (ID, 引用ID, 引用单号, 引用类别, 单据编号, 制单日期, 单据类别) "
                                       "values ('L9', 'T1', 'PD-1', '盘点', 'TZ-9', '上周一', '盘点'), "
                                       "('L12', 'T3', 'PD-3', '盘点', 'TZ-12', '2024/3/10', '盘点')"));
            // Bills red-reversed already: one named by its own date, one by
            // its ledger header's; the reversal's own header reads.
            execute(db, QStringLiteral("insert into 销售退货单 (ID, 单据编号, 日期, 是否红冲) values ('SR1', 'XSTH-1', '上月', 1)"));
            execute(db, QStringLiteral("insert into 货品报损单 (ID, 单据编号, 日期, 是否红冲) values ('D1', 'BS-1', '2024-03-11', 1)"));
            execute(db, QStringLiteral("insert into 出入库单 (ID, 引用ID, 引用单号, 引用类别, 单据编号, 制单日期, 单据类别, 是否红冲) "
                                       "values ('L13', 'D1', 'BS-1', '货品报损', 'CK-13', '上月底', '出库', 1), "
                                       "('L14', 'D1', 'BS-1', '红字反冲', 'RK-14', '2024-03-12', '入库', 1)"));
        });
        QString toolSaid;
        QString working; // what it said while it worked
        if (okvtest::engine() == Driver::SQLite) {
            QProcess p;
            p.setStandardInputFile(QProcess::nullDevice());
            p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/oskavel-setup"),
                    {QStringLiteral("--driver"), QStringLiteral("sqlite"), QStringLiteral("--server"), old.server});
            QVERIFY(p.waitForFinished(60000));
            QCOMPARE(p.exitCode(), 0);
            toolSaid = QString::fromUtf8(p.readAllStandardOutput());
            working = toolSaid.left(toolSaid.indexOf(QStringLiteral("数据库已升级")));
        } else {
            QStringList actions, said;
            QCOMPARE(setup::setupDatabase(old, QString(), QString(), &actions, [&said](const QString &line) { said << line; }),
                     setup::Outcome::Upgraded);
            toolSaid = actions.join(QLatin1Char('\n'));
            working = said.join(QLatin1Char('\n'));
        }
        QVERIFY2(working.contains(QStringLiteral("正在改写表 销售单 的日期：8 行中的 5 行（4 种写法）")), qPrintable(working));
        // Each column checked says next what it found, the one whose every
        // date is unread included.
        const QStringList workingLines = working.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QRegularExpression checking(QStringLiteral("^正在检查表 (\\S+) 的(\\S+)……$"));
        int checked = 0;
        for (qsizetype i = 0; i < workingLines.size(); ++i) {
            const QRegularExpressionMatch m = checking.match(workingLines.at(i).trimmed());
            if (!m.hasMatch())
                continue;
            ++checked;
            const QString column = QStringLiteral("表 %1 的%2：").arg(m.captured(1), m.captured(2));
            const QString next = i + 1 < workingLines.size() ? workingLines.at(i + 1).trimmed() : QString();
            QVERIFY2(next.startsWith(column) || next.startsWith(QStringLiteral("正在改写") + column), qPrintable(working));
        }
        QVERIFY2(checked >= 20, qPrintable(working));
        QVERIFY2(workingLines.contains(QStringLiteral("表 盘点单 的日期：3 行，无需改写；其中 3 行的日期无法识别，原样保留，升级结束时逐张列出")),
                 qPrintable(working));
        const QString way = QStringLiteral("：单据的日期不能直接修改，请在%1的列表中红字反冲该单据，再重新录入");
        const QString reversed = QStringLiteral("：该单据已红字反冲，不必再冲；需要时请以有效的日期重新录入");
        const QString stocktake = QStringLiteral("：盘点单不能红字反冲，也不能修改；货品的库存已按盘点改好，与日期无关。");
        const QString countedOn = QStringLiteral("出入库汇总帐和明细帐把它的盈亏算在 %1 这一天，若盘点不在这一天，查看统计时请留意");
        const QStringList lines = toolSaid.split(QLatin1Char('\n'));
        QStringList named;
        for (const QString &line : lines)
            if (line.contains(QStringLiteral("不是有效的日期")))
                named << line.trimmed();
        QCOMPARE(named, (QStringList{
                            QStringLiteral("出入库单 CK-11 的制单日期“去年”不是有效的日期，未改动：这条出入库记录不属于任何单据，请核对"),
                            QStringLiteral("出入库单 TZ-5 的制单日期“前天”不是有效的日期，未改动：这条出入库记录不属于任何单据，请核对"),
                            QStringLiteral("盘点单 PD-1 的日期“上周一”不是有效的日期，未改动") + stocktake
                                + QStringLiteral("出入库汇总帐和明细帐在任何日期范围内都不计入它的盈亏，需要时请按这张盘点单的盈亏数量另行计入"),
                            QStringLiteral("盘点单 PD-2 的日期“2024-02-30”不是有效的日期，未改动") + stocktake + countedOn.arg("2024-02-29"),
                            QStringLiteral("盘点单 PD-3 的日期“本周”不是有效的日期，未改动") + stocktake + countedOn.arg("2024-03-10"),
                            QStringLiteral("货品报损单 BS-1 的出入库日期“上月底”不是有效的日期，未改动") + reversed,
                            QStringLiteral("采购入库单 CGJH-2 的开单日期“2024-02-30”不是有效的日期，未改动") + way.arg("采购入库单"),
                            QStringLiteral("采购退货单 CGTH-1 的审核日期“上周”不是有效的日期，未改动") + way.arg("采购退货单"),
                            QStringLiteral("销售单 XSCK-3 的日期“昨天”不是有效的日期，未改动") + way.arg("销售单"),
                            QStringLiteral("销售单 XSCK-4 的出入库日期“3月4日”不是有效的日期，未改动") + way.arg("销售单"),
                            QStringLiteral("销售单 XSCK-8 的出入库日期“大前天”不是有效的日期，未改动") + way.arg("销售单"),
                            QStringLiteral("销售退货单 XSTH-1 的日期“上月”不是有效的日期，未改动") + reversed,
                        }));
        // How many, then the list.
        const qsizetype first = lines.indexOf(QRegularExpression(QStringLiteral(".*不是有效的日期.*")));
        QVERIFY(first > 0);
        QCOMPARE(lines.at(first - 1).trimmed(), QStringLiteral("以下 %1 张单据的日期无法识别，已原样保留：").arg(named.size()));
        for (const QString &rewritten : {QStringLiteral("表 销售单 的日期改写为 yyyy-MM-dd 格式：5 行"),
                                         QStringLiteral("表 采购退货单 的审核日期改写为 yyyy-MM-dd 格式：1 行")})
            QVERIFY2(toolSaid.contains(rewritten), qPrintable(toolSaid));
        on(old, [](const QSqlDatabase &db) {
            QCOMPARE(setup::storedVersion(db), setup::schemaVersion);
            QCOMPARE(okvtest::rowTexts(db, QStringLiteral("select 单据编号, 日期 from 销售单 order by 单据编号")),
                     (QStringList{"XSCK-1|2024-03-01", "XSCK-2|2024-03-02", "XSCK-3|昨天", "XSCK-4|2024-03-04",
                                  "XSCK-5|2024-03-01", "XSCK-6|2024-03-06", "XSCK-7|2024-03-07", "XSCK-8|2024-03-08"}));
            QCOMPARE(okvtest::rowTexts(db, QStringLiteral("select 单据编号, 开单日期 from 采购入库单 order by 单据编号")),
                     (QStringList{"CGJH-1|2024-03-05", "CGJH-2|2024-02-30"}));
            QCOMPARE(okvtest::rowTexts(db, QStringLiteral("select 单据编号, 审核日期 from 采购退货单 order by 单据编号")),
                     (QStringList{"CGTH-1|上周", "CGTH-2|2024-03-09", "CGTH-3|null", "CGTH-4|"}));
            QCOMPARE(okvtest::rowTexts(db, QStringLiteral("select 单据编号, 制单日期, 审核日期 from 出入库单 order by 单据编号")),
                     (QStringList{"CK-11|去年|null", "CK-13|上月底|null", "CK-2|2024-03-01|2024-03-01",
                                  "CK-240301-001|2024-03-01|null", "CK-3|昨天|昨天", "CK-4|3月4日|2024-03-04", "CK-8|大前天|null",
                                  "RK-14|2024-03-12|null", "TZ-10|2024-02-30|null", "TZ-12|2024-03-10|null", "TZ-5|前天|null",
                                  "TZ-9|上周一|null"}));
        });
    }

    // Each date column is rewritten in one pass: ten times as many distinct
    // spellings cost not one statement more.
    void rewriteIsOnePassPerColumn()
    {
        auto upgradeWith = [this](int spellings) {
            const ConnectionSettings old = makeOldDatabase(QStringLiteral(OKV_SCHEMA_V12), 12);
            StatementCounts counts;
            on(old, [&](const QSqlDatabase &db) {
                for (int k = 1; k <= spellings; ++k) {
                    const QString n = QString::number(k);
                    const QString day = k % 2 ? QStringLiteral("2024-3-") + n : QStringLiteral("2024年3月%1日").arg(k);
                    execute(db, QStringLiteral("insert into 销售单 (ID, 单据编号, 日期) values (:id, :no, :day)"),
                            {{"id", QStringLiteral("S") + n}, {"no", QStringLiteral("XSCK-") + n}, {"day", day}});
                    execute(db, QStringLiteral("insert into 采购退货单 (ID, 单据编号, 日期, 审核日期) values (:id, :no, '2024-03-01', :day)"),
                            {{"id", QStringLiteral("P") + n}, {"no", QStringLiteral("CGTH-") + n}, {"day", QStringLiteral("2024/3/") + n}});
                    execute(db, QStringLiteral("insert into 出入库单 (ID, 引用ID, 单据编号, 制单日期, 审核日期, 单据类别) "
                                               "values (:id, :ref, :no, :day, :day, '出库')"),
                            {{"id", QStringLiteral("L") + n}, {"ref", QStringLiteral("S") + n},
                             {"no", QStringLiteral("CK-") + n}, {"day", QStringLiteral("2024.3.") + n}});
                }
                resetStatementCounts();
                setup::upgradeDatabase(db, setup::schemaStatements(driverOf(db)));
                counts = statementCounts();
                QCOMPARE(okvtest::count(db, QStringLiteral("select count(*) from 销售单 where 日期 like '2024-03-__'")), spellings);
                QCOMPARE(okvtest::count(db, QStringLiteral("select count(*) from 采购退货单 where 审核日期 like '2024-03-__'")),
                         spellings);
                QCOMPARE(okvtest::count(db, QStringLiteral("select count(*) from 出入库单 where 制单日期 like '2024-03-__' "
                                                           "and 审核日期 = 制单日期")),
                         spellings);
            });
            return counts;
        };
        const StatementCounts few = upgradeWith(3);
        const StatementCounts many = upgradeWith(30);
        QCOMPARE(many.executed, few.executed);
        QCOMPARE(many.prepared, few.prepared);
    }

    // A column's rewrite goes in stretches sized by time and says after each
    // how far it is: with the shortest stretch time, many lines, each telling
    // the rows rewritten by then, while the column's date indexes are away;
    // at the end they stand again as a database made new has them.
    void rewriteSpeaksBetweenStretches()
    {
        const ConnectionSettings old = makeOldDatabase(QStringLiteral(OKV_SCHEMA_V12), 12);
        setup::setRewriteStretchMs(0);
        const auto usual = qScopeGuard([] { setup::setRewriteStretchMs(1000); });
        QList<qint64> said, rewrittenThen, dateIndexesThen;
        QString structure;
        on(old, [&](const QSqlDatabase &db) {
            execute(db, QStringLiteral("insert into 销售单 (ID, 单据编号, 日期) "
                                       "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
                                       "select 'S' || i, 'XSCK-' || i, '2024-3-' || (i % 28 + 1) from n"));
            const QString dateIndexes =
                driverOf(db) == Driver::SQLite
                    ? QStringLiteral("select count(*) from sqlite_master where type = 'index' and name in (:a, :b)")
                    : QStringLiteral("select count(*) from pg_indexes where schemaname = current_schema() and indexname in (:a, :b)");
            const QRegularExpression stretch(QStringLiteral("^表 销售单 的日期：已改写 (\\d+)/3000 行$"));
            setup::upgradeDatabase(db, setup::schemaStatements(driverOf(db)), [&](const QString &line) {
                const QRegularExpressionMatch m = stretch.match(line);
                if (!m.hasMatch())
                    return;
                said << m.captured(1).toLongLong();
                rewrittenThen << okvtest::count(db, QStringLiteral("select count(*) from 销售单 where 日期 like '2024-03-__'"));
                dateIndexesThen << scalar(db, dateIndexes, {{"a", QStringLiteral("ix_销售单_日期")}, {"b", QStringLiteral("ix_销售单_列表")}})
                                       .toLongLong();
            });
            QCOMPARE(okvtest::count(db, QStringLiteral("select count(*) from 销售单 where 日期 like '2024-03-__'")), 3000);
            structure = structureOf(db);
        });
        QVERIFY2(said.size() >= 10, qPrintable(QString::number(said.size())));
        QVERIFY(std::is_sorted(said.cbegin(), said.cend(), std::less_equal<>()));
        QCOMPARE(said.last(), 3000);
        QCOMPARE(rewrittenThen, said);
        QCOMPARE(dateIndexesThen, QList<qint64>(said.size(), 0));
        const ConnectionSettings fresh = newDatabase(QStringLiteral("fresh"));
        QCOMPARE(setup::setupDatabase(fresh, QStringLiteral("管理员"), QStringLiteral("pw")), setup::Outcome::Created);
        on(fresh, [&](const QSqlDatabase &db) { QCOMPARE(structure, structureOf(db)); });
    }

    // The tool itself: what it says, and an up-to-date file left byte for byte.
    void setupToolUpgradesThenLeavesAlone()
    {
        if (okvtest::engine() != Driver::SQLite)
            QSKIP("the tool's fixed PostgreSQL database name is not used by tests");
        const ConnectionSettings old = makeV1Database();
        const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/oskavel-setup");
        auto runTool = [&] {
            QProcess p;
            p.setStandardInputFile(QProcess::nullDevice());
            p.start(tool, {QStringLiteral("--driver"), QStringLiteral("sqlite"), QStringLiteral("--server"), old.server});
            if (!p.waitForFinished(60000))
                QTest::qFail("the set-up tool did not end within a minute", __FILE__, __LINE__);
            return std::pair{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
        };
        const auto [rc1, said1] = runTool();
        QCOMPARE(rc1, 0);
        QVERIFY2(said1.contains(QStringLiteral("数据库已升级")) && said1.contains(QStringLiteral("新建表 数据库版本"))
                     && said1.contains(QStringLiteral("数据库版本 1 升为 %1").arg(setup::schemaVersion)),
                 qPrintable(said1));

        const QByteArray before = fileHash(old.server);
        const auto [rc2, said2] = runTool();
        QCOMPARE(rc2, 0);
        QCOMPARE(said2.trimmed(), QStringLiteral("数据库已经建立，版本是最新的，没有任何改动。"));
        QCOMPARE(fileHash(old.server), before);
    }

    // The tool refuses at once, in Chinese, a file that a program has open
    // (here this test, which has read it), naming that program; the file is
    // left as it was. Waiting for the program would not free it: it keeps
    // its lock until it closes the file. Its entry runs alone (the bound).
    void setupToolRefusesAFileInUseAtOnce()
    {
        if (okvtest::engine() != Driver::SQLite)
            QSKIP("a file that a program has open is SQLite's");
        const ConnectionSettings old = makeOldDatabase(QStringLiteral(OKV_SCHEMA_V12), 12);
        on(old, [](const QSqlDatabase &db) { setup::useWriteAheadLog(db); }); // as the set-up tool leaves every file
        const QByteArray before = fileHash(old.server);
        ConnectionSettings program = old;
        program.writable = false;
        QSqlDatabase workstation = openConnection(program, QStringLiteral("workstation"));
        const auto closed = qScopeGuard([&workstation] {
            workstation.close();
            workstation = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("workstation"));
        });
        QCOMPARE(setup::storedVersion(workstation), 12);

        QProcess tool;
        tool.setStandardInputFile(QProcess::nullDevice());
        QElapsedTimer took;
        took.start();
        tool.start(QCoreApplication::applicationDirPath() + QStringLiteral("/oskavel-setup"),
                   {QStringLiteral("--driver"), QStringLiteral("sqlite"), QStringLiteral("--server"), old.server});
        QVERIFY(tool.waitForFinished(60000));
        const qint64 ms = took.elapsed();
        const QString said = QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
        QCOMPARE(tool.exitCode(), 1);
        QCOMPARE(said, QStringLiteral("oskavel-setup: ") + fileInUseRefusal(old.server) + QLatin1Char('\n'));
        // The lock wait of a save is ten seconds; this is no wait.
        QVERIFY2(ms < 5000, qPrintable(QString::number(ms)));
        QCOMPARE(fileHash(old.server), before);
        QCOMPARE(setup::storedVersion(workstation), 12);
    }

    // A unique index that the rows violate stops the whole upgrade.
    void upgradeFailsAsAWhole()
    {
        const ConnectionSettings old = makeV1Database(true);
        QStringList target = setup::schemaStatements(old.driver);
        target << QStringLiteral("CREATE UNIQUE INDEX ix_往来单位_编码_唯一 ON 往来单位 (ID) WHERE ID <> ''")
               << QStringLiteral("CREATE TABLE 新表 (编号 varchar(20))");
        on(old, [&](const QSqlDatabase &db) {
            const QString rowsBefore = rowsOf(db, v1RowTables);
            const QString structureBefore = structureOf(db);
            QString message;
            try {
                setup::upgradeDatabase(db, target);
            } catch (const DbError &e) {
                message = e.message();
            }
            // The schema may hold a unique index of its own on these codes; whichever comes first is named.
            QVERIFY2(message.startsWith(QStringLiteral("数据库升级失败：表 往来单位 中已有重复的值，无法建立唯一索引 ix_往来单位_")),
                     qPrintable(message));
            QVERIFY(message.contains(QStringLiteral("升级已取消，数据库没有任何改动。")));
            QCOMPARE(structureOf(db), structureBefore);
            QCOMPARE(rowsOf(db, v1RowTables), rowsBefore);
            QCOMPARE(setup::storedVersion(db), 1);

            // Once the rows are mended, the same upgrade goes through.
            execute(db, QStringLiteral("update 往来单位 set ID = 'DW240301002' where 单位名称 = '西山机械'"));
            const QStringList done = setup::upgradeDatabase(db, target);
            QVERIFY(done.contains(QStringLiteral("表 往来单位 新建唯一索引 ix_往来单位_编码_唯一")));
            QVERIFY(done.contains(QStringLiteral("新建表 新表")));
            QCOMPARE(setup::storedVersion(db), setup::schemaVersion);
        });
    }

    // New columns reach existing tables with their defaults, whatever the
    // engine does with the case of a name; a second pass finds nothing to do.
    void missingColumnsAndIndexes()
    {
        const ConnectionSettings s = newDatabase(QStringLiteral("columns"));
        const QString before = QStringLiteral("CREATE TABLE 甲 (流水号 {{KEY}}, 名称 varchar(20))");
        const QString after = QStringLiteral(
            "CREATE TABLE 甲 (流水号 {{KEY}}, 名称 varchar(20), 数量 {{REAL}} DEFAULT 1.5,\n"
            "    状态 SMALLINT NOT NULL DEFAULT 1, \"备注/说明\" varchar(30) DEFAULT 'a, b', Email varchar(10))");
        auto statements = [&](const QString &text) {
            QString t = text;
            t.replace(QStringLiteral("{{KEY}}"), s.driver == Driver::SQLite ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                                                                            : QStringLiteral("integer generated by default as identity primary key"));
            t.replace(QStringLiteral("{{REAL}}"), s.driver == Driver::SQLite ? QStringLiteral("REAL") : QStringLiteral("double precision"));
            return t;
        };
        on(s, [&](const QSqlDatabase &db) {
            runAll(db, {statements(before)});
            execute(db, QStringLiteral("insert into 甲 (名称) values ('一'), ('二')"));
            const QStringList target{statements(after), QStringLiteral("CREATE INDEX ix_甲_Email ON 甲 (Email)")};
            QStringList done;
            {
                Transaction tx(db);
                done = setup::addMissingStructure(db, target);
                tx.commit();
            }
            QCOMPARE(done, (QStringList{QStringLiteral("表 甲 新增列 数量"), QStringLiteral("表 甲 新增列 状态"),
                                        QStringLiteral("表 甲 新增列 备注/说明"), QStringLiteral("表 甲 新增列 Email"),
                                        QStringLiteral("表 甲 新建索引 ix_甲_Email")}));
            Sql q(db, QStringLiteral("select 名称, 数量, 状态, \"备注/说明\", Email from 甲 order by 流水号"));
            q.exec();
            for (const char *name : {"一", "二"}) {
                QVERIFY(q.next());
                QCOMPARE(q.text(0), QString::fromUtf8(name));
                QCOMPARE(q.value(1).toDouble(), 1.5);
                QCOMPARE(q.value(2).toInt(), 1);
                QCOMPARE(q.text(3), QStringLiteral("a, b"));
                QVERIFY(q.value(4).isNull());
            }
            Transaction again(db);
            QCOMPARE(setup::addMissingStructure(db, target), QStringList());
        });
    }

    void programRefusesOtherVersions_data()
    {
        QTest::addColumn<int>("version"); // 1: the previous version's database; 0: an empty one
        QTest::addColumn<QString>("message");
        QTest::newRow("older") << 1
                               << QStringLiteral("数据库的版本（1）低于本系统所需的版本（%1）。请先用数据库设置工具 oskavel-setup "
                                                 "升级数据库（连接参数与建立数据库时相同），再启动本系统。")
                                      .arg(setup::schemaVersion);
        QTest::newRow("newer") << setup::schemaVersion + 1
                               << QStringLiteral("数据库的版本（%1）高于本系统的版本（%2）。请使用新版本的程序。")
                                      .arg(setup::schemaVersion + 1)
                                      .arg(setup::schemaVersion);
        QTest::newRow("no tables") << 0
                                   << QStringLiteral("数据库中还没有本系统的数据表。请先用数据库设置工具 oskavel-setup 建立数据库，再启动本系统。");
        QTest::newRow("current") << setup::schemaVersion << QString();
    }
    void programRefusesOtherVersions()
    {
        QFETCH(int, version);
        QFETCH(QString, message);
        ConnectionSettings s;
        if (version == 0) {
            s = newDatabase(QStringLiteral("empty"));
        } else if (version == 1) {
            s = makeV1Database();
        } else {
            s = newDatabase(QStringLiteral("versioned"));
            QCOMPARE(setup::setupDatabase(s, QStringLiteral("管理员"), QStringLiteral("pw")), setup::Outcome::Created);
            on(s, [&](const QSqlDatabase &db) {
                execute(db, QStringLiteral("update 数据库版本 set 版本 = :v"), {{"v", version}});
            });
        }

        // Start-up as the program runs it: config.ini beside the executable, then FormShow.
        QTemporaryDir exeDir;
        config::setExecutableDir(exeDir.path());
        config::setDatabaseNameForTesting(s.database);
        config::Settings c;
        c.driver = s.driver;
        c.server = s.server;
        c.user = s.user;
        c.password = s.password;
        config::write(config::configPath(), c);
        programEnding = false;
        frmMain = new TfrmMain;
        okvtest::ModalRecorder modal;
        okvtest::BoxRecorder boxes;
        frmMain->FormShow();
        const QStringList shown = modal.shown;
        const QStringList texts = boxes.texts();
        delete frmMain;
        config::setExecutableDir(QString());
        config::setDatabaseNameForTesting(QString());
        okv::connectApp(m_fixture->settings()); // the program's connection back on the fixture

        if (message.isEmpty()) {
            QCOMPARE(shown, QStringList{QStringLiteral("frmLogin")});
            QVERIFY(texts.isEmpty());
        } else {
            QCOMPARE(texts, QStringList{message});
            QCOMPARE(boxes.boxes.first().title, QStringLiteral("提示"));
            QVERIFY(shown.isEmpty()); // no login on a database of another version
            QVERIFY(programEnding);
        }
    }

    // The upgrade takes the database from everyone. A workstation that has it
    // open (here one that has just saved a requisition) is named and the
    // upgrade refused, nothing changed; one that comes while it runs is told
    // why and let in no further. On a server, a program that does not look for
    // the hold and comes in meanwhile has the upgrade refused before it
    // commits. Once every workstation has gone it goes through.
    void upgradeTakesTheDatabase()
    {
        const bool server = okvtest::engine() == Driver::PostgreSQL;
        const ConnectionSettings old = makeOldDatabase(QStringLiteral(OKV_SCHEMA_V12), 12);
        const int usualWait = lockWaitMs();
        if (!server)
            setLockWaitMs(1000); // how long the file is waited for, either side
        setClockForTesting([] { return QDateTime(QDate(2024, 3, 5), QTime(9, 0), Qt::UTC); });
        const auto usual = qScopeGuard([usualWait] {
            setLockWaitMs(usualWait);
            setClockForTesting({});
            backup::setStepHook({});
            for (const char *name : {"workstation", "late", "olderProgram"})
                QSqlDatabase::removeDatabase(QString::fromLatin1(name));
        });
        auto upgradeRefusal = [&old] {
            try {
                setup::setupDatabase(old, QString(), QString());
            } catch (const DbError &e) {
                return e.message();
            }
            return QString();
        };
        auto versionNow = [&] {
            int v = 0;
            on(old, [&v](const QSqlDatabase &db) { v = setup::storedVersion(db); });
            return v;
        };

        on(old, [](const QSqlDatabase &db) { setup::useWriteAheadLog(db); }); // as the set-up tool leaves every file
        {
            QSqlDatabase workstation = openConnection(old, QStringLiteral("workstation"));
            internal::BillInput b;
            b.kind = 1;
            b.billNo = internal::nextBillNumber(workstation, 1);
            b.date = QStringLiteral("2024-03-05");
            b.total = QStringLiteral("4");
            b.rows = {line(QStringLiteral("HP001"), QStringLiteral("六角螺栓"), QStringLiteral("一号仓"), QStringLiteral("2")),
                      internal::GridRow{}};
            const internal::PostingResult saved = internal::postInternalBill(workstation, b);
            QVERIFY2(saved.saved, qPrintable(saved.message));

            // The same program's second session (a ledger worker's, say).
            if (server)
                openConnection(old, QStringLiteral("workstationWorker"));
            const QString refusal = upgradeRefusal();
            QSqlDatabase::database(QStringLiteral("workstationWorker"), false).close();
            QSqlDatabase::removeDatabase(QStringLiteral("workstationWorker"));
            if (server) {
                // One program, named once, with its two sessions.
                const QRegularExpression named(
                    QStringLiteral("^还有 1 个程序（2 个连接）在使用数据库 %1，升级已取消，数据库没有改动。请先关闭每一台工作站上的程序，"
                                   "并把它们更新为新版本，再升级：\\n数据库用户 %2，地址 (127\\.0\\.0\\.1|::1|本机)，程序 %3（2 个连接），"
                                   "最早连接于 \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                        .arg(QRegularExpression::escape(old.database), QRegularExpression::escape(old.user),
                             QRegularExpression::escape(QCoreApplication::applicationName())));
                QVERIFY2(named.match(refusal).hasMatch(), qPrintable(refusal));
            } else {
                QCOMPARE(refusal, fileInUseRefusal(old.server));
            }
            QCOMPARE(versionNow(), 12);
            // The workstation goes on as before.
            QCOMPARE(scalar(workstation, QStringLiteral("select 库存 from 货品目录 where 编号 = 'HP001'")).toDouble(), 5.0);
            workstation.close();
        }

        // While the upgrade runs: a workstation opening the database is told.
        QString lateSaid;
        bool olderProgramIn = false;
        backup::setStepHook([&](const QString &step) {
            if (step != QLatin1String("database taken"))
                return;
            // As the program starts: it opens the database and reads its version.
            try {
                lateSaid = schemaVersionProblem(openConnection(old, QStringLiteral("late")));
            } catch (const DbError &e) {
                lateSaid = e.message();
            }
            QSqlDatabase::database(QStringLiteral("late"), false).close();
            if (!server || olderProgramIn)
                return;
            // A program of a version that does not look for the hold, saving.
            QSqlDatabase older = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("olderProgram"));
            const ServerAddress at = serverAddress(old.server);
            older.setHostName(at.host);
            older.setPort(at.port);
            older.setUserName(old.user);
            older.setPassword(old.password);
            older.setDatabaseName(old.database);
            olderProgramIn = older.open()
                             && QSqlQuery(older).exec(QStringLiteral("insert into 车间领用 (ID, 单据编号, 日期) "
                                                                     "values ('OLD1', 'NBLY-OLD-1', '2024/3/5')"));
        });
        if (server) {
            const QString refusal = upgradeRefusal();
            QVERIFY(olderProgramIn);
            QVERIFY2(refusal.startsWith(QStringLiteral("还有 1 个程序在使用数据库 %1，升级已取消，数据库没有改动。").arg(old.database))
                         && refusal.contains(QStringLiteral("程序 （未注明）")),
                     qPrintable(refusal));
            QCOMPARE(versionNow(), 12);
            QCOMPARE(lateSaid, upgradeUnderWayMessage());
            QSqlDatabase::database(QStringLiteral("olderProgram"), false).close();
            lateSaid.clear();
        }
        QCOMPARE(setup::setupDatabase(old, QString(), QString()), setup::Outcome::Upgraded);
        QCOMPARE(versionNow(), setup::schemaVersion);
        QCOMPARE(lateSaid, server ? upgradeUnderWayMessage()
                                  : QStringLiteral("数据库文件 %1 正被另一个程序独占使用（通常是数据库正在升级），无法读取数据库的版本。"
                                                   "请等升级完成，把本程序更新为新版本后再启动。")
                                        .arg(old.server));
        // Given back: the workstation opens it again.
        backup::setStepHook({});
        on(old, [](const QSqlDatabase &db) {
            QCOMPARE(okvtest::count(db, QStringLiteral("select count(*) from 车间领用")), 2 + (okvtest::engine() == Driver::PostgreSQL));
        });
    }

    // A server's database its administrator closed to connections while a
    // workstation was logged in is not the upgrade's to open again: refused,
    // naming the closing and what the administrator does, by the set-up tool
    // and by the hold it takes (the closing made after the tool read the
    // version); the database stays closed and of its version, and the
    // workstation goes on.
    void closedDatabaseRefusesTheUpgrade_data()
    {
        QTest::addColumn<bool>("byTheHold");
        QTest::newRow("the set-up tool") << false;
        QTest::newRow("the hold it takes") << true;
    }
    void closedDatabaseRefusesTheUpgrade()
    {
        QFETCH(bool, byTheHold);
        if (okvtest::engine() != Driver::PostgreSQL)
            QSKIP("an administrator's closing of a server's database");
        const ConnectionSettings old = makeOldDatabase(QStringLiteral(OKV_SCHEMA_V12), 12);
        const QString name = QStringLiteral("loggedInBefore");
        QSqlDatabase workstation = openConnection(old, name);
        QVERIFY(okvtest::allowConnections(old, false));
        const auto reopen = qScopeGuard([&] {
            okvtest::allowConnections(old, true);
            workstation.close();
            workstation = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
        });
        QString refusal;
        try {
            if (byTheHold) {
                backup::ServerHold hold(backup::Server::of(workstation), backup::ServerHold::Purpose::Upgrade);
            } else {
                setup::setupDatabase(old, QString(), QString());
            }
        } catch (const DbError &e) {
            refusal = e.message();
        } catch (const backup::Failure &f) {
            refusal = f.message();
        }
        QCOMPARE(refusal, QStringLiteral("数据库 %1 已被数据库管理员关闭（不接受连接），不能升级，数据库没有改动。"
                                         "请数据库管理员用 ALTER DATABASE %1 WITH ALLOW_CONNECTIONS true 重新开放数据库后再试")
                              .arg(old.database));
        QVERIFY(!scalar(m_fixture->fixture(), QStringLiteral("select datallowconn from pg_database where datname = :d"),
                        {{"d", old.database}})
                     .toBool());
        QCOMPARE(setup::storedVersion(workstation), 12);
    }

    // The program's session opened again (its link came back) on a database
    // that a newer version has upgraded meanwhile refuses to save and says
    // why; on a database of its own version it saves.
    void reopenedOnNewerDatabase_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("newer") << setup::schemaVersion + 1
                               << QStringLiteral("数据库已升级到版本 %1，高于本程序的版本（%2），本程序不能再保存，本次操作未完成。"
                                                 "请关闭本程序，更新为新版本后再使用。")
                                      .arg(setup::schemaVersion + 1)
                                      .arg(setup::schemaVersion);
        QTest::newRow("its own") << setup::schemaVersion << QString();
    }
    void reopenedOnNewerDatabase()
    {
        QFETCH(int, version);
        QFETCH(QString, refusal);
        const ConnectionSettings s = makeOldDatabase(QStringLiteral(OKV_SCHEMA_V12), 12);
        QCOMPARE(setup::setupDatabase(s, QString(), QString()), setup::Outcome::Upgraded);
        okv::connectApp(s);
        const auto back = qScopeGuard([this] { okv::connectApp(m_fixture->settings()); });
        on(s, [version](const QSqlDatabase &db) {
            execute(db, QStringLiteral("update 数据库版本 set 版本 = :v"), {{"v", version}});
        });
        okv::db().close(); // the link lost: the next action opens it again

        internal::BillInput b;
        b.kind = 1;
        b.billNo = QStringLiteral("NBLY-240305-001");
        b.date = QStringLiteral("2024-03-05");
        b.total = QStringLiteral("4");
        b.rows = {line(QStringLiteral("HP001"), QStringLiteral("六角螺栓"), QStringLiteral("一号仓"), QStringLiteral("2")),
                  internal::GridRow{}};
        bool saved = false;
        QString said;
        try {
            const internal::PostingResult r = internal::postInternalBill(okv::db(), b);
            saved = r.saved;
            said = r.message;
        } catch (const DbError &e) {
            said = e.message();
        }
        int stored = 0;
        on(s, [&stored](const QSqlDatabase &db) {
            stored = okvtest::count(db, QStringLiteral("select count(*) from 车间领用 where 单据编号 = 'NBLY-240305-001'"));
        });
        QVERIFY2(saved == refusal.isEmpty(), qPrintable(said));
        if (!refusal.isEmpty())
            QCOMPARE(said, refusal);
        QCOMPARE(stored, refusal.isEmpty() ? 1 : 0);
    }

    // What the schema's "since version" lines say each version holds is what
    // that version's set-up tool made: the same tables with the same columns.
    void versionTablesAreThoseOfEachVersion_data()
    {
        QTest::addColumn<QString>("schemaFile");
        QTest::addColumn<int>("version");
        QTest::newRow("1") << QStringLiteral(OKV_SCHEMA_V1) << 1;
        QTest::newRow("3") << QStringLiteral(OKV_SCHEMA_V3) << 3;
        QTest::newRow("4") << QStringLiteral(OKV_SCHEMA_V4) << 4;
        QTest::newRow("5") << QStringLiteral(OKV_SCHEMA_V5) << 5;
        QTest::newRow("6") << QStringLiteral(OKV_SCHEMA_V6) << 6;
        QTest::newRow("7") << QStringLiteral(OKV_SCHEMA_V7) << 7;
        QTest::newRow("8") << QStringLiteral(OKV_SCHEMA_V8) << 8;
        QTest::newRow("9") << QStringLiteral(OKV_SCHEMA_V9) << 9;
        QTest::newRow("10") << QStringLiteral(OKV_SCHEMA_V10) << 10;
        QTest::newRow("11") << QStringLiteral(OKV_SCHEMA_V11) << 11;
        QTest::newRow("12") << QStringLiteral(OKV_SCHEMA_V12) << 12;
        QTest::newRow("15") << QStringLiteral(OKV_SCHEMA_V15) << 15;
        QTest::newRow("16") << QStringLiteral(OKV_SCHEMA_V16) << 16;
        QTest::newRow("this version") << QString() << setup::schemaVersion;
    }
    void versionTablesAreThoseOfEachVersion()
    {
        QFETCH(QString, schemaFile);
        QFETCH(int, version);
        const ConnectionSettings s = schemaFile.isEmpty() ? m_fixture->settings() : makeOldDatabase(schemaFile, version);
        on(s, [&](const QSqlDatabase &db) {
            QMap<QString, QStringList> made = setup::databaseTables(db);
            made.remove(QStringLiteral("sqlite_sequence")); // SQLite's own
            QCOMPARE(setup::versionTables(version, s.driver), made);
            QCOMPARE(setup::missingFromVersion(made, version, s.driver), QStringList());
        });
    }

    // PostgreSQL: a user without rights on a database that is set up hears so;
    // nothing is created.
    void userWithoutRights()
    {
        if (okvtest::engine() != Driver::PostgreSQL)
            QSKIP("database users and their rights are PostgreSQL's");
        const ConnectionSettings owner = newDatabase(QStringLiteral("rights"));
        QCOMPARE(setup::setupDatabase(owner, QStringLiteral("管理员"), QStringLiteral("pw")), setup::Outcome::Created);
        const QString role = QStringLiteral("okvt_clerk_") + QUuid::createUuid().toString(QUuid::Id128).left(10);
        runAll(m_fixture->fixture(), {QStringLiteral("CREATE ROLE %1 LOGIN").arg(role)});

        QString structureBefore;
        on(owner, [&](const QSqlDatabase &db) { structureBefore = structureOf(db) + rowsOf(db, {QStringLiteral("用户管理")}); });
        ConnectionSettings clerk = owner;
        clerk.user = role;
        QString message;
        try {
            setup::setupDatabase(clerk, QStringLiteral("另一个"), QStringLiteral("pw"));
        } catch (const DbError &e) {
            message = e.message();
        }
        QVERIFY2(message.startsWith(QStringLiteral("数据库 %1 已经建立，但数据库用户 %2 没有读写其中的表的权限（").arg(owner.database, role)),
                 qPrintable(message));
        QVERIFY(message.contains(QStringLiteral("请由数据库管理员授予权限（见 README 的多工作站一节）后再运行。")));
        // The program, started with that user, says why it cannot go on.
        on(clerk, [&](const QSqlDatabase &db) {
            QVERIFY(schemaVersionProblem(db).startsWith(QStringLiteral("无法读取数据库的版本，请确认数据库用户有读取数据库的权限。")));
        });
        on(owner, [&](const QSqlDatabase &db) {
            QCOMPARE(structureOf(db) + rowsOf(db, {QStringLiteral("用户管理")}), structureBefore);
        });

        // With the rights granted the same user is told that all is in place.
        on(owner, [&](const QSqlDatabase &db) {
            runAll(db, {QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO %1").arg(role)});
        });
        QCOMPARE(setup::setupDatabase(clerk, QString(), QString()), setup::Outcome::AlreadySetUp);
        on(owner, [&](const QSqlDatabase &db) {
            runAll(db, {QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA public FROM %1").arg(role)});
        });
        runAll(m_fixture->fixture(), {QStringLiteral("DROP ROLE %1").arg(role)});
    }
    // Another schema that holds a copy of our tables (a second office's
    // system of its own, an administrator's copy) is neither moved nor
    // upgraded nor a reason to refuse: the upgrade of public goes through,
    // names that schema, and leaves its tables and rows as they were.
    void otherSchemasCopyIsLeftAlone()
    {
        if (okvtest::engine() != Driver::PostgreSQL)
            QSKIP("schemas are PostgreSQL's");
        const ConnectionSettings old = makeOldDatabase(QStringLiteral(OKV_SCHEMA_V12), 12);
        const QString other = QStringLiteral("二号店");
        const QString ofOther = QStringLiteral("\"%1\".").arg(other);
        QString before;
        on(old, [&](const QSqlDatabase &db) {
            runAll(db, {QStringLiteral("create schema \"%1\"").arg(other), QStringLiteral("set search_path to \"%1\"").arg(other)});
            runAll(db, setup::statementsFromFile(QStringLiteral(OKV_SCHEMA_V12), Driver::PostgreSQL));
            execute(db, QStringLiteral("insert into %1数据库版本 (版本) values (12)").arg(ofOther));
            execute(db, QStringLiteral("insert into %1用户管理 (姓名, 密码, 权限) values ('二号店店长', 'x', '管理')").arg(ofOther));
            before = okvtest::rowTexts(db, QStringLiteral("select tablename from pg_tables where schemaname = '%1' order by 1").arg(other))
                         .join(QLatin1Char(','));
        });
        QStringList actions;
        QCOMPARE(setup::setupDatabase(old, QString(), QString(), &actions), setup::Outcome::Upgraded);
        QVERIFY2(actions.contains(QStringLiteral("模式 %1 中也有本系统的数据表，未改动（本系统只使用模式 public 中的表）").arg(other)),
                 qPrintable(actions.join(QLatin1Char('\n'))));
        on(old, [&](const QSqlDatabase &db) {
            QCOMPARE(setup::storedVersion(db), setup::schemaVersion);
            QCOMPARE(okvtest::rowTexts(db, QStringLiteral("select tablename from pg_tables where schemaname = '%1' order by 1").arg(other))
                         .join(QLatin1Char(',')),
                     before);
            QCOMPARE(okvtest::rowTexts(db, QStringLiteral("select 版本 from %1数据库版本").arg(ofOther)), QStringList{QStringLiteral("12")});
            QCOMPARE(okvtest::rowTexts(db, QStringLiteral("select 姓名 from %1用户管理").arg(ofOther)),
                     QStringList{QStringLiteral("二号店店长")});
        });
    }
};

QTEST_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
