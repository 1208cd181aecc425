// What the save of every bill kind tells of itself, whichever statement of
// it met the cause: a database that may not be written refuses the save
// naming the bill being saved; a number another bill took after the form
// showed it is raised, and the answer names the number stored beside the
// one shown.

#include "Clock.h"
#include "PostedBills.h"
#include "PurchaseOrders.h"
#include "Stocktaking.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QtTest>

#include <unistd.h>

using namespace okv;
using namespace okvtest::posted;

namespace {

const QString goodsSpec = QStringLiteral("A01,螺栓,一号仓,20,2");
const QStringList oneLine = {QStringLiteral("A01,螺栓,一号仓,5,0.5,2")};

// Kinds beside those of PostedBills.h (1-7).
constexpr int salesOrder = 8;
constexpr int purchaseOrder = 9;
constexpr int stocktake = 10;

// A count waiting in the goods row, as the counting window stores it.
void countGoods(const QSqlDatabase &db)
{
    execute(db, QStringLiteral("update 货品目录 set 盘点库存 = '17' where 编号 = 'A01'"));
}

// One bill of the kind saved as its form saves it, numbered `billNo` as the
// form shows it. Throws the save's DbError.
Posted save(const QSqlDatabase &db, int kind, int billKind, const QString &billNo, const QString &entry)
{
    if (kind <= 7)
        return post(db, kind, billKind, oneLine, QString(), postDate, billNo, entry);
    Posted p;
    const auto answered = [&p](const SaveOutcome &o, const QString &message) {
        p.id = o.billId;
        p.billNo = o.billNo;
        p.notice = o.repeatNotice();
        p.renumbered = o.renumberedNotice();
        if (!o.saved)
            p.error = message;
    };
    if (kind == salesOrder) {
        sales::SaleInput s;
        s.mode = sales::SaleOrder;
        s.billNo = billNo;
        s.entry = entry;
        s.date = postDate;
        s.clerk = QStringLiteral("E01.张三");
        s.customer = QStringLiteral("KH01.客户甲");
        s.customerCode = QStringLiteral("KH01");
        s.receivable = s.received = amountSum(oneLine);
        s.rows = saleRows(oneLine);
        const sales::SaleResult r = sales::postSalesBill(db, s);
        answered(r, r.message);
    } else if (kind == purchaseOrder) {
        purchasing::OrderInput o;
        o.orderNo = billNo;
        o.entry = entry;
        o.date = postDate;
        o.manager = QStringLiteral("E01.张三");
        o.supplier = QStringLiteral("DW01.东方五金");
        o.total = amountSum(oneLine);
        o.rows = gridRows(oneLine);
        const purchasing::SaveResult r = purchasing::saveOrder(db, o);
        answered(r, r.message);
    } else {
        stocktaking::TakeInput t;
        t.currentNo = QStringLiteral("A01");
        t.currentCount = QStringLiteral("17");
        t.manager = QStringLiteral("E01.张三");
        t.billNo = billNo;
        t.entry = entry;
        t.date = postDate;
        const stocktaking::TakeResult r = stocktaking::postStocktake(db, t);
        answered(r, r.message);
    }
    return p;
}

// Every kind whose save takes its number, with its header table.
void kindRows()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("billKind");
    QTest::addColumn<QString>("table");
    QTest::newRow("采购入库") << 1 << 0 << "采购入库单";
    QTest::newRow("采购退货") << 2 << 0 << "采购退货单";
    QTest::newRow("车间领用") << 3 << 1 << "车间领用";
    QTest::newRow("成品入库") << 3 << 2 << "成品入库单";
    QTest::newRow("次品返工") << 3 << 3 << "次品返工单";
    QTest::newRow("货品报损") << 3 << 4 << "货品报损单";
    QTest::newRow("货品借出") << 3 << 5 << "借出单";
    QTest::newRow("货品归还") << 3 << 6 << "归还单";
    QTest::newRow("公司赠送") << 3 << 7 << "赠送单";
    QTest::newRow("销售开单") << 4 << 0 << "销售单";
    QTest::newRow("销售退货") << 5 << 0 << "销售退货单";
    QTest::newRow("车间调拨") << 6 << 0 << "调拨单";
    QTest::newRow("仓库调拨") << 7 << 0 << "货品调拨单";
    QTest::newRow("销售订单") << salesOrder << 0 << "销售订单";
    QTest::newRow("采购订单") << purchaseOrder << 0 << "采购订单";
    QTest::newRow("库存盘点") << stocktake << 0 << "盘点单";
}

int rowsOf(const QSqlDatabase &db, const QString &table)
{
    return scalar(db, QStringLiteral("select count(*) from %1").arg(table)).toInt();
}

} // namespace

class TestBillSaves : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    QSqlDatabase db() const { return m_db->db(); }
    QSqlDatabase fixture() const { return m_db->fixture(); }

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
        setClockForTesting([] { return QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC); });
    }
    // Each case from no bill of any kind: its numbers begin at the day's first.
    void init()
    {
        Transaction clear(fixture());
        for (const char *t : {"货品目录", "出入库单", "出入库明细", "采购入库单", "采购入库明细", "采购退货单", "采购退货明细",
                              "车间领用", "车间领用明细", "成品入库单", "成品入库明细", "次品返工单", "次品返工明细",
                              "货品报损单", "货品报损明细", "借出单", "借出单明细", "归还单", "归还单明细", "赠送单",
                              "赠送明细", "销售单", "销售明细", "销售退货单", "销售退货明细", "调拨单", "调拨明细",
                              "货品调拨单", "货品调拨明细", "销售订单", "销售订单明细", "采购订单", "采购订单明细",
                              "盘点单", "盘点明细"})
            execute(fixture(), QStringLiteral("delete from ") + QString::fromUtf8(t));
        clear.commit();
        addGoods(fixture(), goodsSpec);
        // The workstation's session, closed by a case that made the database read-only.
        reopenIfLost(db());
    }
    void cleanupTestCase()
    {
        setClockForTesting({});
        m_db.reset();
    }

    // A database its administrator made read-only (a PostgreSQL database's
    // setting, met by the session begun after it; an SQLite file the account
    // may only read): the save is refused naming the bill being saved, not
    // the goods rows it locked or the table it wrote first, and stores
    // nothing.
    void readOnlyRefusalNamesTheBill_data() { kindRows(); }
    void readOnlyRefusalNamesTheBill()
    {
        QFETCH(int, kind);
        QFETCH(int, billKind);
        QFETCH(QString, table);
        const bool sqlite = okvtest::engine() == Driver::SQLite;
        if (kind == stocktake)
            countGoods(fixture());
        QSqlDatabase connection = db();
        QFile file(m_db->settings().server);
        const QString database = QStringLiteral("\"%1\"").arg(m_db->settings().database);
        const auto writable = [&](bool on) {
            if (sqlite) {
                const QFile::Permissions read = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
                return file.setPermissions(on ? read | QFile::WriteOwner : read);
            }
            return QSqlQuery(fixture()).exec(
                (on ? QStringLiteral("ALTER DATABASE %1 RESET default_transaction_read_only")
                    : QStringLiteral("ALTER DATABASE %1 SET default_transaction_read_only = on"))
                    .arg(database));
        };
        const auto lifted = qScopeGuard([&] {
            writable(true);
            connection.close();
            connection.setConnectOptions(QString());
        });
        QVERIFY(writable(false));
        // The workstation starts after the setting; root writes whatever a
        // file's mode says, so SQLite is told to open it for reading.
        connection.close();
        if (sqlite && geteuid() == 0)
            connection.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        reopenIfLost(connection);

        QString refusal;
        try {
            const Posted p = save(db(), kind, billKind, QString(), QStringLiteral("entry"));
            refusal = p.error.isEmpty() ? QStringLiteral("saved %1").arg(p.billNo) : p.error;
        } catch (const DbError &e) {
            QCOMPARE(e.kind(), DbError::Kind::ReadOnly);
            refusal = e.message();
        }
        QCOMPARE(refusal,
                 sqlite ? QStringLiteral("保存%1失败：数据库文件是只读的，本次操作未完成。请确认本账户可以写入数据库文件 %2 "
                                         "及其所在的文件夹。")
                              .arg(table, QDir::toNativeSeparators(m_db->settings().server))
                        : QStringLiteral("保存%1失败：数据库是只读的，本次操作未完成。请确认所连接的数据库服务器允许写入。")
                              .arg(table));
        QCOMPARE(rowsOf(fixture(), table), 0);
        QCOMPARE(rowsOf(fixture(), QStringLiteral("出入库单")), 0);
    }

    // A colleague's bill of the same kind takes the number the form shows
    // before the form's save: the save raises it, and its answer names the
    // number stored and the one shown. A number still free is told as before.
    void numberTakenMeanwhileIsNamed_data() { kindRows(); }
    void numberTakenMeanwhileIsNamed()
    {
        QFETCH(int, kind);
        QFETCH(int, billKind);
        QFETCH(QString, table);
        if (kind == stocktake)
            countGoods(fixture());
        // The colleague's workstation saves under the next free number.
        Posted colleague;
        m_db->elsewhere([&](const QSqlDatabase &other) { colleague = save(other, kind, billKind, QString(), QString()); });
        QVERIFY2(colleague.error.isEmpty(), qPrintable(colleague.error));
        const QString shown = colleague.billNo;
        QVERIFY2(shown.endsWith(QLatin1String("-001")), qPrintable(shown));
        QVERIFY(colleague.renumbered.isEmpty());
        const QString raised = shown.chopped(3) + QStringLiteral("002");

        if (kind == stocktake)
            countGoods(fixture());
        const Posted p = save(db(), kind, billKind, shown, QStringLiteral("entry"));
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        QCOMPARE(p.billNo, raised);
        QCOMPARE(p.renumbered, QStringLiteral("单据编号为%1（原显示的%2已被其他单据使用）").arg(raised, shown));
        QVERIFY(p.notice.isEmpty());
        QCOMPARE(readRows(db(), QStringLiteral("select ID from %1 where 单据编号 = :no").arg(table), {{"no", raised}}).size(),
                 1);

        // The next number shown and still free: stored as shown, nothing more said.
        if (kind == stocktake)
            countGoods(fixture());
        const QString next = shown.chopped(3) + QStringLiteral("003");
        const Posted free = save(db(), kind, billKind, next, QStringLiteral("another entry"));
        QVERIFY2(free.error.isEmpty(), qPrintable(free.error));
        QCOMPARE(free.billNo, next);
        QVERIFY(free.renumbered.isEmpty());
    }
};

QTEST_MAIN(TestBillSaves)
#include "tst_bill_saves.moc"
