// A connection to PostgreSQL that drops while COMMIT is under way, for every
// kind of save, an approval and a reversal: what the program reports is what
// the server stored. SQLite commits inside the process: no answer is lost.

#include "CommitRelay.h"
#include "PostedBills.h"
#include "RedInkReversal.h"
#include "SalesOrderApproval.h"
#include "platform/ServerAddress.h"
#include "TestSupport.h"

#include <QtTest>

using namespace okv;
using namespace okvtest::posted;
using okvtest::CommitRelay;
using okvtest::readRow;

namespace {

// The value travels through the test data as an int and is cast back in commitAnswerLost(), where
// it also becomes part of the bill's ID. run() translates it into the kind numbers post() takes,
// so the order of the names here means nothing to the program.
enum Operation { Receipt, Requisition, DirectSale, WarehouseTransfer, OrderSave, OrderApproval, Reversal };
// Committed and OutOfReach both lose the answer to a COMMIT that did arrive; they differ in
// whether a new connection can be made after the drop. RolledBack loses the COMMIT itself.
enum Ending { Committed, RolledBack, OutOfReach };

// Compared as a whole for the rolled-back rows, so a changed wording or an added suffix fails
// them.
const QString lostText = QStringLiteral("与数据库的连接已断开，本次操作未完成。请确认网络和数据库服务器正常后再试。");
const QString relayedName = QStringLiteral("relayed");

// What the program said of the operation.
struct Said {
    bool done = false;
    // Stays empty for a reversal and for a posting that reports an error.
    QString billNo;  // the number it reports stored, where it reports one
    QString message; // the database error's message
};

// Rows and money are built from the same line text, so the totals cannot drift from the rows. The
// caller chooses the ID, which lets the order be looked up even when the save reports nothing.
okv::sales::SaleInput salesOrder(const QString &id)
{
    okv::sales::SaleInput s;
    s.mode = okv::sales::SaleOrder;
    s.billId = id;
    s.date = postDate;
    s.clerk = QStringLiteral("E01.张三");
    s.customer = QStringLiteral("KH01.客户甲");
    s.customerCode = QStringLiteral("KH01");
    s.remark = QStringLiteral("订单");
    const QStringList lines{QStringLiteral("HP001,六角螺栓,一号仓,3,0,2")};
    s.receivable = s.received = amountSum(lines);
    s.rows = saleRows(lines);
    return s;
}

} // namespace

// Each data row gets a database and a relay of its own. The operation under test goes through the
// relay, while preparation and checks use db(), which bypasses it and so still works after the
// relay has cut the connection or refuses new ones.
class TestLostCommit : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    std::unique_ptr<CommitRelay> m_relay;

    QSqlDatabase db() const { return m_db->db(); }

    // The number of what the operation stores under `id`, empty while not stored.
    QString stored(Operation op, const QString &id) const
    {
        QString sql;
        switch (op) {
        case Receipt: sql = QStringLiteral("select 单据编号 from 采购入库单 where ID = :id"); break;
        case Requisition: sql = QStringLiteral("select 单据编号 from 车间领用 where ID = :id"); break;
        // An approval is looked up under the order's ID, because the sales bill it makes is
        // expected to carry that same ID.
        case DirectSale:
        case OrderApproval: sql = QStringLiteral("select 单据编号 from 销售单 where ID = :id"); break;
        case WarehouseTransfer: sql = QStringLiteral("select 单据编号 from 货品调拨单 where ID = :id"); break;
        case OrderSave: sql = QStringLiteral("select 单据编号 from 销售订单 where ID = :id"); break;
        // The receipt exists before its reversal starts, so finding it proves nothing; the flag
        // tells whether the reversal was stored. Without that condition a rolled-back reversal
        // would look stored.
        case Reversal: sql = QStringLiteral("select 单据编号 from 采购入库单 where ID = :id and 是否红冲 <> 0"); break;
        }
        return readRow(db(), sql, {{"id", id}}).value(QStringLiteral("单据编号")).toString();
    }

    // The number of the bill the operation works on, as its list shows it.
    QString named(Operation op, const QString &id) const
    {
        // An approval's uncertain outcome is reported under the number of the order picked, not
        // that of the sales bill it makes, which stored() returns.
        if (op == OrderApproval)
            return readRow(db(), QStringLiteral("select 单据编号 from 销售订单 where ID = :id"), {{"id", id}})
                .value(QStringLiteral("单据编号"))
                .toString();
        // Read without the flag condition of stored(): the receipt has this number whether or not
        // it was reversed.
        if (op == Reversal)
            return readRow(db(), QStringLiteral("select 单据编号 from 采购入库单 where ID = :id"), {{"id", id}})
                .value(QStringLiteral("单据编号"))
                .toString();
        return stored(op, id);
    }

    // Runs the operation on `conn`; a bill it approves or reverses is made
    // beforehand over the direct connection.
    Said run(Operation op, const QSqlDatabase &conn, const QString &id)
    {
        const QStringList lines{QStringLiteral("HP001,六角螺栓,一号仓,3,0,2"), QStringLiteral("HP002,垫片,一号仓,2,0,1")};
        // Saved over db(), so this COMMIT does not pass the relay and cannot use up the cut that
        // is armed for the approval itself.
        if (op == OrderApproval && !okv::sales::postSalesBill(db(), salesOrder(id)).saved)
            return {false, {}, QStringLiteral("order not saved")};
        if (op == Reversal && !post(db(), 1, 0, lines, id).error.isEmpty())
            return {false, {}, QStringLiteral("receipt not saved")};
        Said said;
        try {
            switch (op) {
            case Receipt:
            case Requisition:
            case DirectSale:
            case WarehouseTransfer: {
                // A requisition, for example, becomes post(conn, 3, 1, ...): 3 is the group of
                // internal bills and the 1 after it picks the requisition.
                const int kind = op == Receipt ? 1 : op == Requisition ? 3 : op == DirectSale ? 4 : 7;
                const Posted p = post(conn, kind, 1, lines, id);
                said.done = p.error.isEmpty();
                said.message = p.error;
                // The posting's own result names the number the form shows.
                said.billNo = said.done ? stored(op, id) : QString();
                break;
            }
            case OrderSave: {
                const okv::sales::SaleResult r = okv::sales::postSalesBill(conn, salesOrder(id));
                said = {r.saved, r.billNo, r.message};
                break;
            }
            case OrderApproval: {
                const okv::sales::OrderApprovalResult r = okv::sales::approveSalesOrder(conn, {id, QString()});
                said = {r.approved, r.billNo, r.message};
                break;
            }
            case Reversal: {
                const okv::reversal::ReversalResult r =
                    okv::reversal::reverseBill(conn, {1, 0, id, QStringLiteral("E05.审核员"), QStringLiteral("红冲"), postDate});
                // The result of a reversal carries no number, so the caller must not compare one.
                said = {r.done, QString(), r.message};
                break;
            }
            }
        } catch (const DbError &e) {
            // A failure may arrive as an exception instead of a result. Both end up in the same
            // Said, so the caller checks one message either way.
            said = {false, {}, e.message()};
        }
        return said;
    }

private slots:
    void initTestCase()
    {
        if (okvtest::engine() == Driver::SQLite)
            QSKIP("SQLite commits inside the process: no answer to COMMIT can be lost.");
        if (!okvtest::engineAvailable())
            QSKIP("no PostgreSQL test server");
    }

    void init()
    {
        m_db = std::make_unique<okvtest::TestDatabase>();
        addGoods(db(), QStringLiteral("HP001,六角螺栓,一号仓,20,0"));
        addGoods(db(), QStringLiteral("HP002,垫片,一号仓,10,0"));
        const ServerAddress server = serverAddress(m_db->settings().server);
        m_relay = std::make_unique<CommitRelay>(server.host.toStdString(), server.port);
    }

    void cleanup()
    {
        if (QSqlDatabase::contains(relayedName)) {
            // The false keeps Qt from opening the connection again just to close it. The handle is
            // a temporary, gone before removeDatabase(), which must not find the connection in
            // use.
            QSqlDatabase::database(relayedName, false).close();
            QSqlDatabase::removeDatabase(relayedName);
        }
        // The relay goes before the database whose server it forwards to.
        m_relay.reset();
        m_db.reset();
    }

    void commitAnswerLost_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("ending");
        const std::pair<const char *, Operation> operations[] = {
            {"goods receipt", Receipt},        {"workshop requisition", Requisition},
            {"direct sale", DirectSale},       {"warehouse transfer", WarehouseTransfer},
            {"sales order", OrderSave},        {"sales order approval", OrderApproval},
            {"reversal of a receipt", Reversal}};
        for (const auto &[name, op] : operations) {
            QTest::addRow("%s, committed", name) << int(op) << int(Committed);
            QTest::addRow("%s, rolled back", name) << int(op) << int(RolledBack);
            QTest::addRow("%s, server out of reach", name) << int(op) << int(OutOfReach);
        }
    }

    // Committed: the save goes on as saved, with the number stored. Rolled
    // back (COMMIT never arrived): the lost connection, nothing stored. Server
    // out of reach after the drop: stored, and the message says it is not
    // known whether that bill was saved.
    void commitAnswerLost()
    {
        QFETCH(int, operation);
        QFETCH(int, ending);
        const auto op = Operation(operation);
        ConnectionSettings relayed = m_db->settings();
        relayed.server = QStringLiteral("127.0.0.1:%1").arg(m_relay->port());
        const QSqlDatabase conn = openConnection(relayed, relayedName);
        // A rolled-back goods receipt, for example, gets LOST-0-1.
        const QString id = QStringLiteral("LOST-%1-%2").arg(operation).arg(ending);

        // Armed after the connection is open and before the operation, so the next COMMIT through
        // the relay is the operation's own.
        m_relay->cutAtNextCommit(ending == RolledBack ? CommitRelay::Cut::CommitLost : CommitRelay::Cut::AnswerLost);
        m_relay->refuseConnections(ending == OutOfReach);
        const Said said = run(op, conn, id);
        // Zero cuts would mean that no COMMIT went through the relay, and the checks below would
        // then pass or fail for the wrong reason.
        QCOMPARE(m_relay->cuts(), 1);

        const QString number = stored(op, id);
        switch (Ending(ending)) {
        case Committed:
            QVERIFY2(said.done, qPrintable(said.message));
            QVERIFY(!number.isEmpty());
            if (op != Reversal)
                QCOMPARE(said.billNo, number);
            break;
        case RolledBack:
            QCOMPARE(said.message, lostText);
            QVERIFY(number.isEmpty());
            break;
        case OutOfReach: {
            QVERIFY(!said.done);
            // Stored although not reported as done: this is why the message has to say that the
            // outcome is unknown.
            QVERIFY(!number.isEmpty());
            const QString bill = named(op, id);
            QVERIFY(!bill.isEmpty());
            QVERIFY2(said.message.contains(QStringLiteral("不能确定单据%1是否已保存").arg(bill)), qPrintable(said.message));
            QVERIFY2(said.message.contains(QStringLiteral("单据列表中查看")), qPrintable(said.message));
            break;
        }
        }
    }
};

QTEST_MAIN(TestLostCommit)
#include "tst_lost_commit.moc"
