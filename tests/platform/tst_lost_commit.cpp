// A connection to PostgreSQL that drops while COMMIT is under way, for every
// kind of save, an approval and a reversal: what the program reports is what
// the server stored. SQLite commits inside the process: no answer is lost.

#include "BillNumbers.h"
#include "CommitRelay.h"
#include "PostedBills.h"
#include "PurchaseAudit.h"
#include "PurchaseOrders.h"
#include "RedInkReversal.h"
#include "RestoreSteps.h"
#include "SalesOrderApproval.h"
#include "Stocktaking.h"
#include "platform/backup/PostgresTools.h"
#include "platform/db/ServerAddress.h"
#include "TestSupport.h"

#include <QtTest>

using namespace okv;
using namespace okvtest::posted;
using okvtest::CommitRelay;
using okvtest::readRow;

namespace {

enum Operation { Receipt, Requisition, DirectSale, WarehouseTransfer, OrderSave, OrderApproval, Reversal };
enum Ending { Committed, RolledBack, OutOfReach };

const QString lostText = QStringLiteral("与数据库的连接已断开，本次操作未完成。请确认网络和数据库服务器正常后再试。");
const QString relayedName = QStringLiteral("relayed");

// What the program said of the operation.
struct Said {
    bool done = false;
    QString billNo;  // the number it reports stored, where it reports one
    QString message; // the database error's message
};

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

// Save kinds beyond the ones post() knows (1 to 7).
enum ExtraSaveKind { PurchaseOrderSave = 8, SalesOrderSave = 9, StocktakeSave = 10, LossReportSave = 11 };

// What happens between the press whose answer was lost and the next press.
enum Between {
    PressedAgain,   // nothing: the same form, the same content
    ClearedRetyped, // 清空, then the same content typed again
    Changed,        // the same form, its content changed
    ChangedTooFar,  // the same form, changed to less than the first took, more than it left
    Restored,       // a backup made before the first press restored; the same form, the same content
    DeletedInList,  // the bill's header deleted in its list; the same form, the same content
    DeletedChanged, // the bill's header deleted in its list; the same form, its content changed
    Cancelled,      // the pending bill cancelled in its approval list; the same form, the same content
    CancelledChanged, // the pending bill cancelled in its approval list; the same form, its content changed
    CountedSince,   // a stocktake's count stored; the same form, the same scope
    Approved,       // the pending bill approved in its approval list; the same form, the same content
    Reversed,       // the bill red-ink reversed in its list (approved first where it waits for that)
    ReversedDeleted, // reversed, then its header deleted in its list
    ReversedChanged, // reversed; the same form, its content changed
    ReversedDeletedChanged, // reversed, then deleted; the same form, its content changed
};

// Which of the cases above a test function of the repeated press takes.
enum class BetweenGroup { SameForm, Cleared, List, Restore, Reversal };

BetweenGroup groupOf(Between between)
{
    switch (between) {
    case ClearedRetyped:
        return BetweenGroup::Cleared;
    case PressedAgain:
    case Changed:
    case ChangedTooFar:
    case CountedSince:
        return BetweenGroup::SameForm;
    case Restored:
        return BetweenGroup::Restore;
    case DeletedInList:
    case DeletedChanged:
    case Cancelled:
    case CancelledChanged:
    case Approved:
        return BetweenGroup::List;
    case Reversed:
    case ReversedDeleted:
    case ReversedChanged:
    case ReversedDeletedChanged:
        break;
    }
    return BetweenGroup::Reversal;
}

// What a press says after its first press's bill no longer counts: deleted
// in its list (its stock moved and its ledger rows stand), cancelled,
// reversed, or reversed and deleted.
QString undoneNotice(const QString &number, Between between)
{
    const QString stored = QStringLiteral("单据%1已在第一次保存时存入，之后已").arg(number);
    switch (between) {
    case Cancelled: return stored + QStringLiteral("在审核列表中取消；本次没有再保存");
    case Reversed: return stored + QStringLiteral("红字反冲；本次没有再入账");
    case ReversedDeleted: return stored + QStringLiteral("红字反冲，又在列表中删除；本次没有再入账");
    default: break;
    }
    return stored + QStringLiteral("在列表中删除，库存已按它变动；本次没有再入账");
}

// The reversal's kind (and internal bill kind) of a save kind of the table.
std::pair<int, int> reversalKindOf(int kind)
{
    if (kind == LossReportSave)
        return {3, 4};
    return {kind, kind == 3 ? 1 : 0};
}

} // namespace

class TestLostCommit : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    std::unique_ptr<CommitRelay> m_relay;
    QTemporaryDir m_files;
    int m_lockWait = 0;
    bool m_standbyAwaited = false; // the server set to wait for a standby that does not exist

    // A statement the server does not prepare (a setting's), on the fixture's connection.
    bool runOnFixture(const QString &statement) const
    {
        QSqlQuery q(fixture());
        if (q.exec(statement))
            return true;
        qWarning("%s: %s", qPrintable(statement), qPrintable(q.lastError().text()));
        return false;
    }

    // The server no longer waits for the standby: a COMMIT waiting for it ends.
    bool releaseStandby()
    {
        if (!m_standbyAwaited)
            return true;
        m_standbyAwaited = false;
        return runOnFixture(QStringLiteral("alter system reset synchronous_standby_names"))
               && runOnFixture(QStringLiteral("select pg_reload_conf()"));
    }

    QSqlDatabase db() const { return m_db->db(); }
    QSqlDatabase fixture() const { return m_db->fixture(); }

    // The number of what the operation stores under `id`, empty while not stored.
    QString stored(Operation op, const QString &id) const
    {
        QString sql;
        switch (op) {
        case Receipt: sql = QStringLiteral("select 单据编号 from 采购入库单 where ID = :id"); break;
        case Requisition: sql = QStringLiteral("select 单据编号 from 车间领用 where ID = :id"); break;
        case DirectSale:
        case OrderApproval: sql = QStringLiteral("select 单据编号 from 销售单 where ID = :id"); break;
        case WarehouseTransfer: sql = QStringLiteral("select 单据编号 from 货品调拨单 where ID = :id"); break;
        case OrderSave: sql = QStringLiteral("select 单据编号 from 销售订单 where ID = :id"); break;
        case Reversal: sql = QStringLiteral("select 单据编号 from 采购入库单 where ID = :id and 是否红冲 <> 0"); break;
        }
        return readRow(db(), sql, {{"id", id}}).value(QStringLiteral("单据编号")).toString();
    }

    // The number of the bill the operation works on, as its list shows it.
    QString named(Operation op, const QString &id) const
    {
        if (op == OrderApproval)
            return readRow(db(), QStringLiteral("select 单据编号 from 销售订单 where ID = :id"), {{"id", id}})
                .value(QStringLiteral("单据编号"))
                .toString();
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
                said = {r.done, QString(), r.message};
                break;
            }
            }
        } catch (const DbError &e) {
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
        m_lockWait = okv::lockWaitMs();
        m_db = std::make_unique<okvtest::TestDatabase>();
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,20,0"));
        addGoods(fixture(), QStringLiteral("HP002,垫片,一号仓,10,0"));
        const ServerAddress server = serverAddress(m_db->settings().server);
        m_relay = std::make_unique<CommitRelay>(server.host.toStdString(), server.port);
    }

    void cleanup()
    {
        okv::setTransactionBusyHook({});
        if (!releaseStandby())
            qWarning("the server may still wait for a standby that does not exist");
        okv::setLockWaitMs(m_lockWait);
        if (QSqlDatabase::contains(relayedName)) {
            QSqlDatabase::database(relayedName, false).close();
            QSqlDatabase::removeDatabase(relayedName);
        }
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
    // known whether that bill was saved (approved, reversed).
    void commitAnswerLost()
    {
        QFETCH(int, operation);
        QFETCH(int, ending);
        const auto op = Operation(operation);
        ConnectionSettings relayed = m_db->programSettings();
        relayed.server = QStringLiteral("127.0.0.1:%1").arg(m_relay->port());
        const QSqlDatabase conn = openConnection(relayed, relayedName);
        const QString id = QStringLiteral("LOST-%1-%2").arg(operation).arg(ending);

        m_relay->cutAtNextCommit(ending == RolledBack ? CommitRelay::Cut::CommitLost : CommitRelay::Cut::AnswerLost);
        m_relay->refuseConnections(ending == OutOfReach);
        const Said said = run(op, conn, id);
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
            QVERIFY(!number.isEmpty());
            const QString bill = named(op, id);
            QVERIFY(!bill.isEmpty());
            QVERIFY2(said.message.contains(QStringLiteral("无法重新连接数据库")), qPrintable(said.message));
            if (op == OrderApproval || op == Reversal) {
                // The bill is in its list whatever happened: what is not
                // known is its state, and nothing is to be entered again.
                QVERIFY2(said.message.endsWith(QStringLiteral("不能确定单据%1的%2是否已完成，请在列表中查看它的状态。")
                                                   .arg(bill, op == Reversal ? QStringLiteral("红字反冲")
                                                                             : QStringLiteral("审核"))),
                         qPrintable(said.message));
                QVERIFY2(!said.message.contains(QStringLiteral("重新录入")), qPrintable(said.message));
            } else {
                QVERIFY2(said.message.contains(QStringLiteral("不能确定单据%1是否已保存").arg(bill)), qPrintable(said.message));
                // The safe step first: the same form pressed again, not a bill typed anew.
                QVERIFY2(said.message.endsWith(QStringLiteral("请在连接恢复后在本窗口直接再按一次保存（不要先清空），"
                                                              "程序会查明它是否已存入，不会重复入账。")),
                         qPrintable(said.message));
            }
            break;
        }
        }
    }

    // Saves a bill of `kind` in the form's `entry` under the number the form
    // shows; the same `variant` is the same content. What the save said: its
    // refusal, what it told of the earlier press, or "saved".
    QString saveKind(const QSqlDatabase &conn, int kind, const QString &entry, const QString &number, double quantity,
                     int variant)
    {
        const QString q = QString::number(quantity - variant);
        const QStringList lines{QStringLiteral("HP001,六角螺栓,一号仓,%1,0,2").arg(q)};
        QString error, notice;
        try {
            if (kind == 2) {
                // Saved only: its stock moves when it is approved.
                okv::purchasing::ReturnInput r;
                r.billNo = number;
                r.entry = entry;
                r.date = postDate;
                r.clerk = QStringLiteral("E01.张三");
                r.supplier = QStringLiteral("DW01.东方五金");
                r.total = r.paid = amountSum(lines);
                r.rows = gridRows(lines);
                const okv::purchasing::ReturnResult res = okv::purchasing::saveReturnBill(conn, r);
                error = res.saved ? QString() : res.message;
                notice = res.repeatNotice();
            } else if (kind <= 7) {
                const Posted p = post(conn, kind, 1, lines, QString(), postDate, number, entry);
                error = p.error;
                notice = p.notice;
            } else if (kind == PurchaseOrderSave) {
                okv::purchasing::OrderInput o;
                o.orderNo = number;
                o.entry = entry;
                o.date = postDate;
                o.manager = QStringLiteral("E01.张三");
                o.supplier = QStringLiteral("DW01.东方五金");
                o.total = amountSum(lines);
                o.rows = gridRows(lines);
                const okv::purchasing::SaveResult r = okv::purchasing::saveOrder(conn, o);
                error = r.saved ? QString() : r.message;
                notice = r.repeatNotice();
            } else if (kind == LossReportSave) {
                // Saved only: its stock moves when it is approved.
                okv::internal::BillInput b;
                b.kind = 4;
                b.billNo = number;
                b.entry = entry;
                b.date = postDate;
                b.total = amountSum(lines);
                b.remark = QStringLiteral("报损");
                b.controls = {{QStringLiteral("ComboBox2"), QStringLiteral("E01.张三")},
                              {QStringLiteral("ComboBox5"), QStringLiteral("一车间")},
                              {QStringLiteral("Edit8"), QStringLiteral("BM01")},
                              {QStringLiteral("Edit4"), QStringLiteral("王经理")}};
                b.rows = gridRows(lines);
                const okv::internal::PostingResult r = okv::internal::postInternalBill(conn, b);
                error = r.saved ? QString() : r.message;
                notice = r.repeatNotice();
            } else if (kind == SalesOrderSave) {
                okv::sales::SaleInput o = salesOrder(QString());
                o.billNo = number;
                o.entry = entry;
                o.rows = saleRows(lines);
                o.receivable = o.received = amountSum(lines);
                const okv::sales::SaleResult r = okv::sales::postSalesBill(conn, o);
                error = r.saved ? QString() : r.message;
                notice = r.repeatNotice();
            } else {
                using namespace okv::stocktaking;
                TakeInput in;
                in.currentNo = QStringLiteral("HP001");
                in.manager = variant ? QStringLiteral("E02.李四") : QStringLiteral("E01.张三");
                in.billNo = number;
                in.entry = entry;
                in.date = postDate;
                TakeResult r = checkStocktake(conn, in);
                if (!r.saved && r.message.isEmpty())
                    r = postStocktake(conn, in);
                error = r.saved ? QString() : r.message;
                notice = r.repeatNotice();
            }
        } catch (const DbError &e) {
            return e.message();
        }
        return !error.isEmpty() ? error : notice.isEmpty() ? QStringLiteral("saved") : notice;
    }

private:
    // Bills of which rooms a test function of the repeated press takes.
    enum class Rooms { All, Trade, InHouse };

    // The cases of the repeated press, of one group: every kind of bill (of
    // `rooms`: purchasing and sales, or the internal bills, transfers and
    // stocktakes) with what happens between its first press, whose answer
    // was lost, and the next.
    static void repeatedPressRows(BetweenGroup group, Rooms rooms = Rooms::All)
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("movesStock");
        QTest::addColumn<int>("between");
        const auto row = [group, rooms](const QString &name, int kind, const QString &table, bool moves,
                                        Between between) {
            const bool trade = kind == 1 || kind == 2 || kind == 4 || kind == 5 || kind == PurchaseOrderSave
                               || kind == SalesOrderSave;
            if (groupOf(between) == group && (rooms == Rooms::All || trade == (rooms == Rooms::Trade)))
                QTest::newRow(qPrintable(name)) << kind << table << moves << int(between);
        };
        const std::tuple<const char *, int, const char *, bool> kinds[] = {
            {"goods receipt", 1, "采购入库单", true},         {"purchase return", 2, "采购退货单", false},
            {"workshop requisition", 3, "车间领用", true},     {"direct sale", 4, "销售单", true},
            {"sales return", 5, "销售退货单", true},           {"workshop transfer", 6, "调拨单", true},
            {"warehouse transfer", 7, "货品调拨单", true},     {"purchase order", PurchaseOrderSave, "采购订单", false},
            {"sales order", SalesOrderSave, "销售订单", false}, {"stocktake", StocktakeSave, "盘点单", true}};
        for (const auto &[kindName, kind, tableName, moves] : kinds) {
            const QString name = QString::fromUtf8(kindName);
            const QString table = QString::fromUtf8(tableName);
            row(name + QStringLiteral(", pressed again"), kind, table, moves, PressedAgain);
            row(name + QStringLiteral(", 清空 and the same typed again"), kind, table, moves, ClearedRetyped);
            row(name + QStringLiteral(", changed"), kind, table, moves, Changed);
            row(name + QStringLiteral(", a backup restored"), kind, table, moves, Restored);
            row(name + QStringLiteral(", deleted in its list"), kind, table, moves, DeletedInList);
            if (kind == 3 || kind == 4 || kind == 7)
                row(name + QStringLiteral(", changed beyond the stock left"), kind, table, moves, ChangedTooFar);
            if (kind == 2 || kind == PurchaseOrderSave || kind == SalesOrderSave)
                row(name + QStringLiteral(", cancelled in its approval list"), kind, table, moves, Cancelled);
            if (kind <= 7) {
                row(name + QStringLiteral(", reversed in its list"), kind, table, moves, Reversed);
                row(name + QStringLiteral(", reversed, then deleted"), kind, table, moves, ReversedDeleted);
            }
        }
        const QString loss = QStringLiteral("货品报损单");
        row(QStringLiteral("loss report, pressed again"), LossReportSave, loss, false, PressedAgain);
        row(QStringLiteral("loss report, cancelled in its approval list"), LossReportSave, loss, false, Cancelled);
        row(QStringLiteral("loss report, reversed in its list"), LossReportSave, loss, false, Reversed);
        row(QStringLiteral("loss report, reversed, then deleted"), LossReportSave, loss, false, ReversedDeleted);
        row(QStringLiteral("purchase return, approved in its approval list"), 2, QStringLiteral("采购退货单"), false,
            Approved);
        row(QStringLiteral("sales order, approved in its approval list"), SalesOrderSave, QStringLiteral("销售订单"),
            false, Approved);
        row(QStringLiteral("sales order, cancelled in its approval list, then changed"), SalesOrderSave,
            QStringLiteral("销售订单"), false, CancelledChanged);
        row(QStringLiteral("direct sale, deleted in its list, then changed"), 4, QStringLiteral("销售单"), true,
            DeletedChanged);
        row(QStringLiteral("direct sale, reversed, then changed"), 4, QStringLiteral("销售单"), true, ReversedChanged);
        row(QStringLiteral("direct sale, reversed and deleted, then changed"), 4, QStringLiteral("销售单"), true,
            ReversedDeletedChanged);
        row(QStringLiteral("stocktake, counted since"), StocktakeSave, QStringLiteral("盘点单"), true, CountedSince);
    }

    // The first press stored the bill but its answer was lost. Pressed again
    // unchanged, it is that bill: "单据X已保存" and nothing stored, though it
    // took more than half of its goods' stock and a stock check would now
    // refuse it; approved since, the answer says so too. After 清空 the same
    // content is a new bill, under the next number; changed content in the
    // same form too, its notice naming both, and a refusal of it says first
    // that the first press stored its bill. The first bill gone since with no
    // trace (a backup of before it restored, or a pending bill deleted in its
    // list): the press is a save as any, under the form's number, with no
    // word of the first. Deleted in its list after it moved stock (its ledger
    // stands), cancelled in its approval list, or red-ink reversed in its
    // list (deleted after that or not): the press says so and stores
    // nothing, nor does the next; changed content is a bill of its own, its
    // notice saying what became of the first, and that it is a new bill
    // where it takes the number the first's delete freed. A stocktake's
    // count stored since: a take of its own.
    void repeatedPress()
    {
        QFETCH(int, kind);
        QFETCH(QString, table);
        QFETCH(bool, movesStock);
        QFETCH(int, between);
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,三号仓,0,0"));
        execute(fixture(), QStringLiteral("insert into 往来单位 (ID, 单位名称) values ('BM01', '一车间'), ('BM02', '二车间')"));
        ConnectionSettings relayed = m_db->programSettings();
        relayed.server = QStringLiteral("127.0.0.1:%1").arg(m_relay->port());
        const QSqlDatabase conn = openConnection(relayed, relayedName);
        const QString number = QStringLiteral("T%1-240301-001").arg(kind);
        // Of HP001's 20: 12 leaves too little for a second time (11 too), 6 enough.
        const double quantity = between == PressedAgain || between == ChangedTooFar ? 12 : 6;
        // The stock of HP001 where it is kept, and the ledger's lines.
        const auto stock = [this] {
            return okvtest::rowTexts(db(), QStringLiteral("select 仓位 || ':' || cast(库存 as text) from 货品目录 "
                                                          "where 编号 = 'HP001' order by 仓位"))
                << okvtest::rowTexts(db(), QStringLiteral("select cast(count(*) as text) from 出入库明细"));
        };
        // Where HP001 is held, and how much.
        const auto held = [this] {
            return okvtest::rowTexts(db(), QStringLiteral("select 仓位 || ':' || cast(库存 as text) from 货品目录 "
                                                          "where 编号 = 'HP001' and 库存 <> 0 order by 仓位"));
        };
        const auto bills = [&] {
            return okvtest::rowTexts(db(), QStringLiteral("select 单据编号 from %1 order by 单据编号").arg(table));
        };
        // A stocktake's count, typed into its grid, waits in its goods row until posted.
        const auto typeCount = [&] {
            if (kind != StocktakeSave)
                return;
            const qlonglong row =
                scalar(db(), QStringLiteral("select 流水号 from 货品目录 where 编号 = 'HP001' and 仓位 = '一号仓'"))
                    .toLongLong();
            QVERIFY(okv::stocktaking::storeCount(db(), row, QStringLiteral("3"), okv::stocktaking::CountStore::RowLeft)
                        .stored);
        };
        typeCount();
        const QString backup = QDir(m_files.path()).filePath(QStringLiteral("before.backup"));
        if (between == Restored) {
            if (const QString refusal = okvtest::serverToolsRefusal(db()); !refusal.isEmpty())
                QSKIP(qPrintable(refusal));
            okv::backup::backupPostgres(okv::backup::Server::of(db()), backup);
        }
        const QStringList before = stock();
        const QStringList heldBefore = held();

        m_relay->cutAtNextCommit(CommitRelay::Cut::AnswerLost);
        m_relay->refuseConnections(true);
        // A form's entries are its own: no other test's press is one of them.
        const QString tag = QString::fromUtf8(QTest::currentDataTag());
        const QString first = saveKind(conn, kind, tag + QStringLiteral("-1"), number, quantity, 0);
        QCOMPARE(m_relay->cuts(), 1);
        QVERIFY2(first.contains(QStringLiteral("不能确定单据%1是否已保存").arg(number)), qPrintable(first));
        m_relay->refuseConnections(false);
        QCOMPARE(bills(), QStringList{number});
        QStringList afterFirst = stock();
        QCOMPARE(afterFirst != before, movesStock);

        const QString entry = tag + (between == ClearedRetyped ? QStringLiteral("-2") : QStringLiteral("-1"));
        if (between == Restored) {
            // The program's own restore, as an administrator would run it.
            restoreDatabaseFrom(backup);
            QCOMPARE(bills(), QStringList{});
            QCOMPARE(stock(), before);
        }
        const bool reversed = groupOf(Between(between)) == BetweenGroup::Reversal;
        // A pending bill moves its stock when approved, and only an approved one is reversed.
        if (between == Approved || (reversed && !movesStock)) {
            QVERIFY(approveInList(kind, table, number));
            afterFirst = stock();
            QVERIFY(afterFirst != before);
        }
        if (reversed) {
            QVERIFY(reverseInList(kind, table, number));
            // The stock where it was before the bill; ledger lines added.
            QCOMPARE(held(), heldBefore);
        }
        const bool deleted = between == DeletedInList || between == DeletedChanged || between == ReversedDeleted
                             || between == ReversedDeletedChanged;
        const bool cancelled = between == Cancelled || between == CancelledChanged;
        if (deleted)
            QCOMPARE(execute(fixture(), QStringLiteral("delete from %1 where 单据编号 = :no").arg(table), {{"no", number}}), 1);
        if (cancelled)
            QVERIFY(cancelInList(kind, table, number));
        if (between == ClearedRetyped || between == Changed || between == ChangedTooFar || between == CountedSince)
            typeCount();
        const QStringList beforeSecond = stock();
        const bool changed = between == Changed || between == ChangedTooFar || between == DeletedChanged
                             || between == CancelledChanged || between == ReversedChanged
                             || between == ReversedDeletedChanged;
        const QString second = saveKind(conn, kind, entry, number, quantity, changed ? 1 : 0);
        const QString raised = sanhao(number);
        switch (Between(between)) {
        case PressedAgain:
        case Approved: {
            const QString saved = QStringLiteral("单据%1已保存").arg(number)
                                  + (between == Approved ? QStringLiteral("，之后已审核") : QString());
            QCOMPARE(second, saved);
            QCOMPARE(bills(), QStringList{number});
            QCOMPARE(stock(), afterFirst);
            // And so on every later press of that form.
            QCOMPARE(saveKind(conn, kind, entry, number, quantity, 0), saved);
            QCOMPARE(stock(), afterFirst);
            return;
        }
        case ClearedRetyped:
            QCOMPARE(second, QStringLiteral("saved"));
            QCOMPARE(bills(), (QStringList{number, raised}));
            break;
        case Changed:
        case CountedSince:
            QCOMPARE(second, QStringLiteral("单据%1已在第一次保存时存入；本单另存为单据%2").arg(number, raised));
            QCOMPARE(bills(), (QStringList{number, raised}));
            break;
        case ChangedTooFar:
            QVERIFY2(second.startsWith(QStringLiteral("单据%1已在第一次保存时存入；第1").arg(number)), qPrintable(second));
            QVERIFY2(second.contains(QStringLiteral("库存不足")), qPrintable(second));
            if (kind == 4)
                QCOMPARE(second, QStringLiteral("单据%1已在第一次保存时存入；第1行库存不足操作被取消").arg(number));
            QCOMPARE(bills(), QStringList{number});
            QCOMPARE(stock(), afterFirst);
            return;
        case Restored:
            // Stored as any save, under the number the form shows.
            QCOMPARE(second, QStringLiteral("saved"));
            QCOMPARE(bills(), QStringList{number});
            QCOMPARE(stock(), afterFirst);
            return;
        case DeletedInList:
            if (!movesStock) {
                // Pending, it left no trace: stored as any save, under the number the form shows.
                QCOMPARE(second, QStringLiteral("saved"));
                QCOMPARE(bills(), QStringList{number});
                return;
            }
            [[fallthrough]];
        case Cancelled:
        case Reversed:
        case ReversedDeleted: {
            // Nothing stored, nor moved: the stock and the ledger as the
            // first press, and its list since, left them.
            const QString undone = undoneNotice(number, Between(between));
            const QStringList left = deleted ? QStringList{} : QStringList{number};
            QCOMPARE(second, undone);
            QCOMPARE(bills(), left);
            QCOMPARE(stock(), beforeSecond);
            // And so on every later press of that form.
            QCOMPARE(saveKind(conn, kind, entry, number, quantity, 0), undone);
            QCOMPARE(bills(), left);
            QCOMPARE(stock(), beforeSecond);
            return;
        }
        case DeletedChanged:
        case ReversedDeletedChanged:
            // The deleted bill's number is free again: the other content, a new bill, takes it.
            QCOMPARE(second, QStringLiteral("单据%1已在第一次保存时存入，之后已%2；本单作为新单据另存，沿用空出的单据编号%1")
                                 .arg(number, between == DeletedChanged ? QStringLiteral("在列表中删除，库存已按它变动")
                                                                        : QStringLiteral("红字反冲，又在列表中删除")));
            QCOMPARE(bills(), QStringList{number});
            break;
        case CancelledChanged:
        case ReversedChanged:
            QCOMPARE(second, QStringLiteral("单据%1已在第一次保存时存入，之后已%2；本单另存为单据%3")
                                 .arg(number,
                                      between == CancelledChanged ? QStringLiteral("在审核列表中取消")
                                                                  : QStringLiteral("红字反冲"),
                                      raised));
            QCOMPARE(bills(), (QStringList{number, raised}));
            break;
        }
        if (movesStock)
            QVERIFY(stock() != beforeSecond);
    }

private slots:
    void repeatedPressInTheSameForm_data() { repeatedPressRows(BetweenGroup::SameForm); }
    // The same form pressed again, or changed, before the next press.
    void repeatedPressInTheSameForm() { repeatedPress(); }

    void repeatedPressAfterClearing_data() { repeatedPressRows(BetweenGroup::Cleared); }
    // The form cleared and the same typed again before the next press.
    void repeatedPressAfterClearing() { repeatedPress(); }

    void repeatedPressAfterItsList_data() { repeatedPressRows(BetweenGroup::List); }
    // The bill deleted, cancelled or approved in its list before the next press.
    void repeatedPressAfterItsList() { repeatedPress(); }

    void repeatedPressAfterARestoreOfTrade_data() { repeatedPressRows(BetweenGroup::Restore, Rooms::Trade); }
    // A backup of before the bill restored before the next press: a bill
    // of purchasing or sales.
    void repeatedPressAfterARestoreOfTrade() { repeatedPress(); }

    void repeatedPressAfterARestoreInHouse_data() { repeatedPressRows(BetweenGroup::Restore, Rooms::InHouse); }
    // The same, an internal bill, a transfer or a stocktake.
    void repeatedPressAfterARestoreInHouse() { repeatedPress(); }

    void repeatedPressAfterItsReversal_data() { repeatedPressRows(BetweenGroup::Reversal); }
    // The bill red-ink reversed in its list, as the list does it, before the
    // next press: deleted after that or not, the same content or other.
    void repeatedPressAfterItsReversal() { repeatedPress(); }

    // The ID of the bill numbered `number`.
    QString idOf(const QString &table, const QString &number) const
    {
        return readRow(db(), QStringLiteral("select ID from %1 where 单据编号 = :no").arg(table), {{"no", number}})
            .value(QStringLiteral("ID"))
            .toString();
    }

    // 取消 in the approval list of the pending bill numbered `number`, as the list does it.
    bool cancelInList(int kind, const QString &table, const QString &number)
    {
        const QVariantMap bill =
            readRow(db(), QStringLiteral("select 流水号, ID from %1 where 单据编号 = :no").arg(table), {{"no", number}});
        const QString id = bill.value(QStringLiteral("ID")).toString();
        switch (kind) {
        case 2: return okv::purchasing::cancelReturn(db(), id);
        case PurchaseOrderSave: return okv::purchasing::cancelPurchaseOrder(db(), id);
        case SalesOrderSave: return okv::sales::cancelSalesOrder(db(), id);
        case LossReportSave: return okv::internal::cancelLossReport(db(), bill.value(QStringLiteral("流水号")).toString());
        }
        return false;
    }

    // 审核 in the approval list of the pending bill numbered `number`, as the list does it.
    bool approveInList(int kind, const QString &table, const QString &number)
    {
        const QString id = idOf(table, number);
        const QString auditor = QStringLiteral("E05.审核员");
        switch (kind) {
        case 2: return okv::purchasing::approveReturn(db(), {id, auditor, postDate, QString(), QString()}).approved;
        case LossReportSave: return okv::internal::approveLossReport(db(), {id, auditor, postDate}).approved;
        case SalesOrderSave: return okv::sales::approveSalesOrder(db(), {id, QString()}).approved;
        }
        return false;
    }

    // 红字反冲 in the list of the bill numbered `number`, as the list does it.
    bool reverseInList(int kind, const QString &table, const QString &number)
    {
        const auto [reversalKind, billKind] = reversalKindOf(kind);
        const okv::reversal::ReversalResult r = okv::reversal::reverseBill(
            db(), {reversalKind, billKind, idOf(table, number), QStringLiteral("E05.审核员"), QStringLiteral("红冲"), postDate});
        if (!r.done)
            qWarning("reversal refused: %s", qPrintable(r.message));
        return r.done;
    }

    void pressOfATransactionNeverGivenHere_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("table");
        QTest::newRow("goods receipt") << 1 << QStringLiteral("采购入库单");
        QTest::newRow("direct sale") << 4 << QStringLiteral("销售单");
        QTest::newRow("sales order") << int(SalesOrderSave) << QStringLiteral("销售订单");
    }

    // The press whose outcome was not known was made in a transaction whose
    // ID the server now says it has never given, as after a standby was
    // promoted or a cluster restored from files: nothing of it is stored
    // here. The next press of the form is a save as any, once, under the
    // number the form shows; not "数据库操作失败" on every press.
    void pressOfATransactionNeverGivenHere()
    {
        QFETCH(int, kind);
        QFETCH(QString, table);
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,三号仓,0,0"));
        m_relay->raiseTransactionIds(qint64(1) << 40);
        ConnectionSettings relayed = m_db->programSettings();
        relayed.server = QStringLiteral("127.0.0.1:%1").arg(m_relay->port());
        const QSqlDatabase conn = openConnection(relayed, relayedName);
        const QString number = QStringLiteral("T%1-240301-001").arg(kind);
        const auto stock = [this] {
            return okvtest::rowTexts(db(), QStringLiteral("select 仓位 || ':' || cast(库存 as text) from 货品目录 "
                                                          "where 编号 = 'HP001' order by 仓位"))
                << okvtest::rowTexts(db(), QStringLiteral("select cast(count(*) as text) from 出入库明细"));
        };
        const auto bills = [&] {
            return okvtest::rowTexts(db(), QStringLiteral("select 单据编号 from %1 order by 单据编号").arg(table));
        };
        const QString entry = QString::fromUtf8(QTest::currentDataTag());
        const QStringList before = stock();

        m_relay->cutAtNextCommit(CommitRelay::Cut::CommitLost);
        m_relay->refuseConnections(true);
        const QString first = saveKind(conn, kind, entry, number, 6, 0);
        QCOMPARE(m_relay->cuts(), 1);
        QVERIFY2(first.contains(QStringLiteral("不能确定单据%1是否已保存").arg(number)), qPrintable(first));
        m_relay->refuseConnections(false);
        QCOMPARE(bills(), QStringList{});
        QCOMPARE(stock(), before);

        QCOMPARE(saveKind(conn, kind, entry, number, 6, 0), QStringLiteral("saved"));
        QCOMPARE(bills(), QStringList{number});
        if (kind != SalesOrderSave)
            QVERIFY(stock() != before);
    }

    void pressWhileFirstCommitStillRuns_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("table");
        QTest::addColumn<double>("stockAfter"); // HP001's 20 in 一号仓 after the bill of 9, once
        QTest::addColumn<bool>("endsMeanwhile");
        const std::tuple<const char *, int, const char *, double> kinds[] = {
            {"goods receipt", 1, "采购入库单", 29}, {"direct sale", 4, "销售单", 11}};
        for (const auto &[name, kind, table, after] : kinds) {
            QTest::addRow("%s, still running after the next press's wait", name)
                << kind << QString::fromUtf8(table) << after << false;
            QTest::addRow("%s, ending while the next press waits", name)
                << kind << QString::fromUtf8(table) << after << true;
        }
    }

    // The first press's COMMIT reached the server, and its answer was lost,
    // while the server waits for a synchronous standby that does not answer,
    // as when a standby or a disk stalls; asked again, the server says it
    // still runs: "不能确定". The next press of the same form waits for it
    // within the lock wait: still running then, "不能确定" again and nothing
    // stored; ending meanwhile, "单据X已保存". Either way the bill is stored
    // once, by the first press, and the press after it ends says so.
    void pressWhileFirstCommitStillRuns()
    {
        QFETCH(int, kind);
        QFETCH(QString, table);
        QFETCH(double, stockAfter);
        QFETCH(bool, endsMeanwhile);
        if (!scalar(fixture(), QStringLiteral("select rolsuper from pg_roles where rolname = current_user")).toBool())
            QSKIP("the test account may not set the server's synchronous standby");
        // Only this database's sessions opened from now on wait for the
        // standby: the fixture's and the program's direct one do not, nor do
        // other tests' (the server commits without waiting).
        QVERIFY(runOnFixture(
            QStringLiteral("alter database \"%1\" set synchronous_commit = on").arg(m_db->settings().database)));
        m_standbyAwaited = true;
        QVERIFY(runOnFixture(QStringLiteral("alter system set synchronous_standby_names = 'okv_absent_standby'")));
        QVERIFY(runOnFixture(QStringLiteral("select pg_reload_conf()")));
        ConnectionSettings relayed = m_db->programSettings();
        relayed.server = QStringLiteral("127.0.0.1:%1").arg(m_relay->port());
        const QSqlDatabase conn = openConnection(relayed, relayedName);
        // The office's session: read-only outside its transactions.
        QCOMPARE(scalar(conn, QStringLiteral("select current_setting('default_transaction_read_only')")).toString(),
                 QStringLiteral("on"));
        QCOMPARE(scalar(conn, QStringLiteral("select current_setting('synchronous_commit')")).toString(),
                 QStringLiteral("on"));
        // The server has read its settings again once a session of it has.
        QTRY_COMPARE_WITH_TIMEOUT(
            scalar(conn, QStringLiteral("select current_setting('synchronous_standby_names')")).toString(),
            QStringLiteral("okv_absent_standby"), 60000);
        const QString number = QStringLiteral("T%1-240301-001").arg(kind);
        const auto held = [this] {
            return scalar(db(), QStringLiteral("select 库存 from 货品目录 where 编号 = 'HP001' and 仓位 = '一号仓'")).toDouble();
        };
        const auto ledgerLines = [this] { return okvtest::count(db(), QStringLiteral("select count(*) from 出入库明细")); };
        const auto bills = [&] {
            return okvtest::rowTexts(db(), QStringLiteral("select 单据编号 from %1 order by 单据编号").arg(table));
        };
        const auto waitingForStandby = [this] {
            return okvtest::count(fixture(), QStringLiteral("select count(*) from pg_stat_activity "
                                                            "where datname = current_database() and wait_event = 'SyncRep' "
                                                            "and backend_type = 'client backend'"));
        };
        // Who waits, named when more than the first press's COMMIT does. The
        // database's setting holds for its autovacuum too, which commits and
        // waits as well: only the workstations' sessions count.
        const auto waiters = [this] {
            return okvtest::rowTexts(fixture(), QStringLiteral("select coalesce(application_name, '') || ' since ' || backend_start::text "
                                                               "|| ': ' || left(query, 120) from pg_stat_activity "
                                                               "where datname = current_database() and wait_event = 'SyncRep' "
                                                               "and backend_type = 'client backend'"))
                .join(QStringLiteral("; "));
        };
        const int linesBefore = ledgerLines();
        const QString entry = QString::fromUtf8(QTest::currentDataTag());

        // The server is asked again over a new link: the COMMIT runs still.
        okv::setLockWaitMs(2000);
        m_relay->cutAtNextCommit(CommitRelay::Cut::AnswerLost);
        const QString first = saveKind(conn, kind, entry, number, 9, 0);
        QCOMPARE(m_relay->cuts(), 1);
        QVERIFY2(first.contains(QStringLiteral("重新连接后数据库未能告知结果，不能确定单据%1是否已保存").arg(number)),
                 qPrintable(first));
        QVERIFY2(waitingForStandby() == 1, qPrintable(waiters()));
        QCOMPARE(bills(), QStringList{});

        if (endsMeanwhile) {
            // The standby given up as soon as the next press shows it is at work.
            okv::setLockWaitMs(60000);
            bool released = false;
            okv::setTransactionBusyHook([&](bool busy) {
                if (busy && m_standbyAwaited)
                    released = releaseStandby();
            });
            QCOMPARE(saveKind(conn, kind, entry, number, 9, 0), QStringLiteral("单据%1已保存").arg(number));
            QVERIFY(released);
        } else {
            const QString second = saveKind(conn, kind, entry, number, 9, 0);
            QVERIFY2(second.contains(QStringLiteral("不能确定单据%1是否已保存").arg(number)), qPrintable(second));
            QVERIFY2(waitingForStandby() == 1, qPrintable(waiters()));
            QVERIFY(releaseStandby());
            QTRY_COMPARE_WITH_TIMEOUT(bills(), QStringList{number}, 60000);
            QCOMPARE(saveKind(conn, kind, entry, number, 9, 0), QStringLiteral("单据%1已保存").arg(number));
        }
        QCOMPARE(bills(), QStringList{number});
        QCOMPARE(held(), stockAfter);
        QCOMPARE(ledgerLines(), linesBefore + 1);
    }

    void savedAgainAfterUnknownOutcome_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("firstStored");
        QTest::addColumn<bool>("otherLines");
        const std::tuple<const char *, int, const char *> kinds[] = {
            {"goods receipt", 1, "采购入库单"},          {"workshop requisition", 3, "车间领用"},
            {"direct sale", 4, "销售单"},                {"sales return", 5, "销售退货单"},
            {"workshop transfer", 6, "调拨单"},          {"warehouse transfer", 7, "货品调拨单"}};
        for (const auto &[name, kind, table] : kinds) {
            QTest::addRow("%s, first stored", name) << kind << QString::fromUtf8(table) << true << false;
            QTest::addRow("%s, first not stored", name) << kind << QString::fromUtf8(table) << false << false;
            QTest::addRow("%s, first stored, other lines", name) << kind << QString::fromUtf8(table) << true << true;
            QTest::addRow("%s, first not stored, other lines", name)
                << kind << QString::fromUtf8(table) << false << true;
        }
    }

    // The save is made again under the number the form still shows, after
    // the outcome of the first was not known and the server is back. Stored:
    // "单据X已保存", nothing posted again, the stock as the first save left
    // it. Not stored: posted now under that number. One bill either way.
    // Other lines saved under that number after 清空 are another bill: never
    // "已保存", stored under the next number when the first took this one.
    void savedAgainAfterUnknownOutcome()
    {
        QFETCH(int, kind);
        QFETCH(QString, table);
        QFETCH(bool, firstStored);
        QFETCH(bool, otherLines);
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,三号仓,0,0"));
        execute(fixture(), QStringLiteral("insert into 往来单位 (ID, 单位名称) values ('BM01', '一车间'), ('BM02', '二车间')"));
        ConnectionSettings relayed = m_db->programSettings();
        relayed.server = QStringLiteral("127.0.0.1:%1").arg(m_relay->port());
        const QSqlDatabase conn = openConnection(relayed, relayedName);
        const QStringList lines{QStringLiteral("HP001,六角螺栓,一号仓,3,0,2")};
        const QString number = QStringLiteral("T%1-240301-001").arg(kind);
        const QString id = QStringLiteral("AGAIN-%1").arg(kind);
        // The stock of HP001 where it is kept, and the ledger's lines (a
        // workshop transfer moves none of the stock).
        const auto stock = [this] {
            return okvtest::rowTexts(db(), QStringLiteral("select 仓位 || ':' || cast(库存 as text) from 货品目录 "
                                                          "where 编号 = 'HP001' order by 仓位"))
                << okvtest::rowTexts(db(), QStringLiteral("select cast(count(*) as text) from 出入库明细"));
        };
        // A form's entries are its own: no other test's press is one of them.
        const QString entry = QString::fromUtf8(QTest::currentDataTag());
        const auto save = [&]() -> QString {
            try {
                const Posted p = post(conn, kind, 1, lines, id, postDate, number, entry);
                return !p.error.isEmpty() ? p.error : p.notice.isEmpty() ? QStringLiteral("saved") : p.notice;
            } catch (const DbError &e) {
                return e.message();
            }
        };
        const QStringList before = stock();

        m_relay->cutAtNextCommit(firstStored ? CommitRelay::Cut::AnswerLost : CommitRelay::Cut::CommitLost);
        m_relay->refuseConnections(true);
        const QString first = save();
        QCOMPARE(m_relay->cuts(), 1);
        QVERIFY2(first.contains(QStringLiteral("不能确定单据%1是否已保存").arg(number)), qPrintable(first));
        const QStringList afterFirst = stock();
        QCOMPARE(afterFirst != before, firstStored);

        m_relay->refuseConnections(false);
        if (otherLines) {
            const QString other = [&]() -> QString {
                try {
                    // Typed after 清空: the form's next entry.
                    const Posted p = post(conn, kind, 1, {QStringLiteral("HP001,六角螺栓,一号仓,4,0,2")},
                                          id + QStringLiteral("-2"), postDate, number, entry + QStringLiteral("-2"));
                    return p.error.isEmpty() ? QStringLiteral("saved") : p.error;
                } catch (const DbError &e) {
                    return e.message();
                }
            }();
            QCOMPARE(other, QStringLiteral("saved"));
            const QString raised = sanhao(number);
            const QString first = number + QLatin1Char(':') + id;
            const QString second = (firstStored ? raised : number) + QLatin1Char(':') + id + QStringLiteral("-2");
            const QStringList bills = firstStored ? QStringList{first, second} : QStringList{second};
            QCOMPARE(okvtest::rowTexts(db(), QStringLiteral("select 单据编号 || ':' || ID from %1 order by 单据编号").arg(table)),
                     bills);
            // The first pressed once more: still named as stored, still once.
            if (firstStored) {
                QCOMPARE(save(), QStringLiteral("单据%1已保存").arg(number));
                QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from %1").arg(table)), 2);
            }
            return;
        }
        const QString again = save();
        QCOMPARE(again, firstStored ? QStringLiteral("单据%1已保存").arg(number) : QStringLiteral("saved"));
        QCOMPARE(okvtest::rowTexts(db(), QStringLiteral("select 单据编号 from %1").arg(table)), QStringList{number});
        if (firstStored)
            QCOMPARE(stock(), afterFirst);
        else
            QVERIFY(stock() != before);
        // Pressed once more: still the one bill.
        if (firstStored) {
            QCOMPARE(save(), QStringLiteral("单据%1已保存").arg(number));
            QCOMPARE(okvtest::rowTexts(db(), QStringLiteral("select 单据编号 from %1").arg(table)), QStringList{number});
        }
    }
};

QTEST_MAIN(TestLostCommit)
#include "tst_lost_commit.moc"
