// Saving a purchase order: header and lines as stored, the refusals that
// leave nothing behind, a failure at the last line undoing the header, and
// numbers taken meanwhile raised until free — on both engines.

#include "Clock.h"
#include "Numeric.h"
#include "PurchaseOrders.h"
#include "TestSupport.h"

#include <QSqlQuery>
#include <QtTest>
#include <optional>

using namespace okv;
using namespace okv::lines;
using namespace okv::purchasing;

// Qt Test keeps the cells of a data table by meta type, so the list of rows has to be registered
// before refusalsLeaveNothing_data() can declare a QList<GridRow> column.
Q_DECLARE_METATYPE(QList<GridRow>)

namespace {

// Builds a complete grid row whose amount is worked out from the two texts, as 4 × 2.5 gives "10";
// text that does not parse gives "1" instead. A case that needs an empty or malformed cell sets it
// afterwards through with(), so the amount remains that of the good line and only the changed cell
// can cause a refusal.
GridRow line(const QString &no, const QString &name, const QString &quantity, const QString &price)
{
    GridRow r;
    // Every row built here carries "1", yet the refusals name 第2行 or 第3行, so the row in a message
    // must come from its position in the list.
    r[ColLineNo] = QStringLiteral("1");
    r[ColNo] = no;
    r[ColName] = name;
    r[ColSpec] = QStringLiteral("M8");
    r[ColUnit] = QStringLiteral("个");
    r[ColAuxUnit] = QStringLiteral("箱");
    r[ColAuxQuantity] = QStringLiteral("0.5");
    r[ColQuantity] = quantity;
    r[ColPrice] = price;
    bool ok1 = false, ok2 = false;
    const double amount = quantity.toDouble(&ok1) * price.toDouble(&ok2);
    r[ColAmount] = ok1 && ok2 ? QString::number(amount) : QStringLiteral("1");
    r[ColGoodsId] = QStringLiteral("G-") + no;
    r[ColBarcode] = QStringLiteral("690");
    r[ColLocation] = QStringLiteral("一号仓");
    // Not the supplier that order() puts in the header, so storedAsEntered() can tell whose
    // supplier a stored line received.
    r[ColSupplier] = QStringLiteral("DW009.别家");
    r[ColCategory] = QStringLiteral("紧固件");
    r[ColRatio] = QStringLiteral("12");
    return r;
}

// Works on a copy, so the row shared by the cases of a data table stays complete while each case
// changes one cell.
GridRow with(GridRow r, int column, const QString &text)
{
    r[column] = text;
    return r;
}

// Wraps rows in a filled header, with the total summed from their amount texts. A blank row's
// amount reads as 0 and adds nothing. The apostrophe in the supplier would break any statement
// that pasted the text in unescaped.
OrderInput order(const QList<GridRow> &rows)
{
    OrderInput o;
    o.orderNo = QStringLiteral("CGDH-240301-001");
    o.date = QStringLiteral("2024-03-01");
    o.manager = QStringLiteral("E01.张三");
    o.applicant = QStringLiteral("E02.李四");
    o.supplier = QStringLiteral("DW001.东方'五金");
    o.clerk = QStringLiteral("E02.李四");
    o.remark = QStringLiteral("备注");
    double total = 0;
    for (const GridRow &r : rows)
        total += r[ColAmount].toDouble();
    o.total = numberText(total);
    o.rows = rows;
    return o;
}

// Adds headers and lines together, so 0 proves that both tables are empty, which a count of
// headers alone would not.
int orders(const QSqlDatabase &db)
{
    return okvtest::count(db, QStringLiteral("select count(*) from 采购订单"))
        + okvtest::count(db, QStringLiteral("select count(*) from 采购订单明细"));
}

} // namespace

// Runs saveOrder() against a real test database and reads the tables back. All tests share one
// TestDatabase and a fixed clock; init() empties the order tables between them, so every test and
// every data row may propose CGDH-240301-001 afresh.
class TestPurchaseOrder : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    // db() is the connection handed to saveOrder(), while fixture() prepares tables and plants
    // failures. Both dereference m_db, so they are valid only between initTestCase() and
    // cleanupTestCase().
    QSqlDatabase db() const { return m_db->db(); }
    QSqlDatabase fixture() const { return m_db->fixture(); }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() makes Qt Test pass over the test functions, so none of them
        // reaches db() while m_db is null. cleanupTestCase() still runs, and resetting an empty
        // pointer does nothing.
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
        // nextOrderNumber() is expected to answer with 240301 in its numbers, which holds only
        // while the program's clock stands on this day.
        setClockForTesting([] { return QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC); });
    }

    void init()
    {
        // Qt Test calls init() before each data row too, so a number stored by one case is never
        // taken for the next.
        execute(fixture(), QStringLiteral("delete from 采购订单"));
        execute(fixture(), QStringLiteral("delete from 采购订单明细"));
    }

    void cleanupTestCase()
    {
        setClockForTesting({});
        m_db.reset();
    }

    // Header and lines as stored: the order's supplier on every line, numbers
    // as numbers, blanked rows skipped, quotes as typed.
    void storedAsEntered()
    {
        // The amounts are 10 and 3 × 1.23456 = 3.70368, so the header total of 13.70368 is
        // expected back as 13.7037. The second row has spaces around its number and no ratio, and
        // the blank rows lie between the lines and at the end.
        const QList<GridRow> rows{line(QStringLiteral("HP001"), QStringLiteral("六角'螺栓"), QStringLiteral("4"), QStringLiteral("2.5")),
                                  GridRow{},
                                  with(line(QStringLiteral(" HP002 "), QStringLiteral("垫片"), QStringLiteral("3"), QStringLiteral("1.23456")),
                                       ColRatio, QString()),
                                  GridRow{}};
        const SaveResult r = saveOrder(db(), order(rows));
        QVERIFY2(r.saved, qPrintable(r.message));
        QCOMPARE(r.billNo, QStringLiteral("CGDH-240301-001"));
        Sql h(db(), QStringLiteral("select 单据编号, 日期, 负责人, 供应商, 金额合计, ID, 备注, 当前状态, 开票员, 申请人, 原始编号 from 采购订单"));
        h.exec();
        QVERIFY(h.next());
        QCOMPARE(h.text(3), QStringLiteral("DW001.东方'五金"));
        QCOMPARE(h.value(4).toDouble(), 13.7037);
        QCOMPARE(h.text(5), r.billId);
        QCOMPARE(h.text(7), QStringLiteral("待审核"));
        // order() fills in no original number, so the column must read back as empty text.
        QCOMPARE(h.text(10), QString());
        Sql l(db(), QStringLiteral("select 编号, 名称, 辅助数量, 数量, 单价, 金额, ID, 供应商, 换算比率, 类别, 仓位 "
                                   "from 采购订单明细 order by 流水号"));
        l.exec();
        QVERIFY(l.next());
        QCOMPARE(l.text(1), QStringLiteral("六角'螺栓"));
        QCOMPARE(l.value(2).toDouble(), 0.5);
        QCOMPARE(l.value(3).toDouble(), 4.0);
        QCOMPARE(l.value(5).toDouble(), 10.0);
        QCOMPARE(l.text(6), r.billId);
        QCOMPARE(l.text(7), QStringLiteral("DW001.东方'五金"));
        QCOMPARE(l.value(8).toDouble(), 12.0);
        QVERIFY(l.next());
        // The spaces typed around the number are gone in the stored line.
        QCOMPARE(l.text(0), QStringLiteral("HP002"));
        // The price 1.23456 is stored to four decimals.
        QCOMPARE(l.value(4).toDouble(), 1.2346);
        // An empty ratio is stored as NULL and not as 0, so it remains distinguishable from a
        // ratio somebody entered.
        QVERIFY(l.value(8).isNull());
        QVERIFY(!l.next());
    }

    void refusalsLeaveNothing_data()
    {
        QTest::addColumn<QList<GridRow>>("rows");
        QTest::addColumn<bool>("print");
        QTest::addColumn<QString>("supplier");
        QTest::addColumn<QString>("message");
        const GridRow ok = line(QStringLiteral("HP001"), QStringLiteral("螺栓"), QStringLiteral("4"), QStringLiteral("2"));
        const QString supplier = QStringLiteral("DW001.东方五金");
        // A number made only of spaces counts as blank, so this list holds no goods at all.
        QTest::newRow("no goods") << QList<GridRow>{GridRow{}, with(GridRow{}, ColNo, QStringLiteral("  "))} << false
                                  << supplier << "请输入货品";
        QTest::newRow("number missing, printing") << QList<GridRow>{ok, with(ok, ColNo, QString())} << true << supplier
                                                  << "第2行编号不能为空";
        // The same rows as the case above with printing off: the refusal then speaks of 货品 where
        // the printing case says 编号.
        QTest::newRow("number missing, not printing") << QList<GridRow>{ok, with(ok, ColNo, QString())} << false
                                                      << supplier << "第2行货品不能为空";
        QTest::newRow("name missing") << QList<GridRow>{with(ok, ColName, QString())} << true << supplier
                                      << "第1行名称不能为空";
        // The blank row is skipped but still counted, so the message names row 3, where the user
        // sees the line in the grid.
        QTest::newRow("quantity missing") << QList<GridRow>{ok, GridRow{}, with(ok, ColQuantity, QString())} << true
                                          << supplier << "第3行数量不能为空";
        QTest::newRow("price missing") << QList<GridRow>{with(ok, ColPrice, QString())} << false << supplier
                                       << "第1行单价不能为空";
        QTest::newRow("amount missing") << QList<GridRow>{with(ok, ColAmount, QString())} << false << supplier
                                        << "第1行金额不能为空";
        // Each check runs over all rows before the next one.
        QTest::newRow("checks in order") << QList<GridRow>{with(ok, ColPrice, QString()), with(ok, ColName, QString())}
                                         << false << supplier << "第2行名称不能为空";
        QTest::newRow("no supplier") << QList<GridRow>{ok} << false << QString() << "采购商不能为空!";
        // A single point is not empty, so it passes the check for a missing quantity and must be
        // caught by the check for a valid number.
        QTest::newRow("lone point") << QList<GridRow>{ok, with(ok, ColQuantity, QStringLiteral("."))} << false
                                    << supplier << "第2行货品数量不是有效的数值：.";
        QTest::newRow("bad ratio") << QList<GridRow>{with(ok, ColRatio, QStringLiteral("1.2.3"))} << false << supplier
                                   << "第1行货品换算比率不是有效的数值：1.2.3";
    }

    void refusalsLeaveNothing()
    {
        QFETCH(QList<GridRow>, rows);
        QFETCH(bool, print);
        QFETCH(QString, supplier);
        QFETCH(QString, message);
        OrderInput o = order(rows);
        o.printTicked = print;
        o.supplier = supplier;
        const SaveResult r = saveOrder(db(), o);
        QVERIFY(!r.saved);
        QCOMPARE(r.message, message);
        // The flag must be set for the missing supplier and for no other refusal, so a caller can
        // rely on it without reading the message.
        QCOMPARE(r.supplierMissing, supplier.isEmpty());
        QCOMPARE(orders(db()), 0);
    }

    // More lines than one statement carries, the last one refused by the
    // database: neither header nor any line stays.
    void failureAtLastLineUndoesAll()
    {
        // The loop gives 1099 good lines and BOOM makes 1100, so the failure comes after earlier
        // lines have been sent.
        QList<GridRow> rows;
        for (int i = 1; i < 1100; ++i)
            rows << line(QStringLiteral("HP%1").arg(i), QStringLiteral("货品"), QStringLiteral("1"), QStringLiteral("2"));
        rows << line(QStringLiteral("BOOM"), QStringLiteral("坏件"), QStringLiteral("1"), QStringLiteral("2"));
        // Held in an optional so that the planted failure can be lifted halfway through, before
        // the same order is saved again.
        std::optional<okvtest::InjectedFailure> failure;
        failure.emplace(fixture(), QStringLiteral("采购订单明细"), QStringLiteral("insert"), QStringLiteral("new.编号 = 'BOOM'"));
        QString error;
        try {
            const SaveResult r = saveOrder(db(), order(rows));
            // The database error may arrive as a refused result or as an exception, and both are
            // accepted. A save that succeeds leaves the word "saved" here, which fails the check
            // below.
            error = r.saved ? QStringLiteral("saved") : r.message;
        } catch (const DbError &e) {
            error = e.detail();
        }
        failure.reset();
        QVERIFY2(error.contains(QStringLiteral("injected failure")), qPrintable(error));
        QCOMPARE(orders(db()), 0);

        // The same order without the bad line goes through whole.
        rows.removeLast();
        // Proposes the same order number again; the undone header must not have left it behind.
        const SaveResult r = saveOrder(db(), order(rows));
        QVERIFY2(r.saved, qPrintable(r.message));
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 采购订单明细")), 1099);
    }

    // Two workstations save orders proposed the same number at the same
    // time: the second waits for the first and stores the next number.
    void twoWorkstationsOneNumber()
    {
        const OrderInput mine = order({line(QStringLiteral("HP001"), QStringLiteral("螺栓"), QStringLiteral("1"), QStringLiteral("2"))});
        const OrderInput theirs = order({line(QStringLiteral("HP002"), QStringLiteral("垫片"), QStringLiteral("3"), QStringLiteral("1"))});
        // Written by the other workstation's callback through a reference, so it is declared
        // before that object and read only after join().
        SaveResult second;
        okvtest::SecondWorkstation other(m_db->settings(), [&](const QSqlDatabase &c) { second = saveOrder(c, theirs); });
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        SaveResult first;
        {
            // The outer transaction keeps the first save's locks until held.commit(). The commit
            // may come only once a lock waiter has been seen; otherwise the second save could
            // start after the first had finished and the test would prove nothing about waiting.
            Transaction held(db()); // keeps the first save open while the second starts
            first = saveOrder(db(), mine);
            other.go();
            QVERIFY(okvtest::waitForLockWaiter(db()));
            held.commit();
        }
        other.join();
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        QVERIFY2(first.saved && second.saved, qPrintable(first.message + second.message));
        QCOMPARE(first.billNo, QStringLiteral("CGDH-240301-001"));
        QCOMPARE(second.billNo, QStringLiteral("CGDH-240301-002"));
        // The raised number must not separate header and lines: the HP002 line has to carry the ID
        // returned with the second number.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 采购订单明细 where 编号 = 'HP002' and ID = '%1'")
                                          .arg(second.billId)),
                 1);
    }

    void takenNumbersRaised_data()
    {
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("next");
        QTest::newRow("free") << QStringList{} << "CGDH-240301-001" << "CGDH-240301-001" << "CGDH-240301-002";
        // Raised until free, not once.
        QTest::newRow("two taken") << QStringList{"CGDH-240301-001", "CGDH-240301-002"} << "CGDH-240301-001"
                                   << "CGDH-240301-003" << "CGDH-240301-004";
        // The last part grows to four digits here. Compared as text, 999 sorts after 1000, and the
        // next number would be 1000 again; the expected 1001 needs a comparison by value.
        QTest::newRow("past 999") << QStringList{"CGDH-240301-999"} << "CGDH-240301-999" << "CGDH-240301-1000"
                                  << "CGDH-240301-1001";
        // A number of another day neither blocks nor raises those of 240301.
        QTest::newRow("another day") << QStringList{"CGDH-240229-005"} << "CGDH-240301-001" << "CGDH-240301-001"
                                     << "CGDH-240301-002";
    }

    void takenNumbersRaised()
    {
        QFETCH(QStringList, taken);
        QFETCH(QString, proposed);
        QFETCH(QString, stored);
        QFETCH(QString, next);
        for (const QString &n : taken)
            execute(fixture(), QStringLiteral("insert into 采购订单 (单据编号, ID) values (:n, 'X')"), {{"n", n}});
        OrderInput o = order({line(QStringLiteral("HP001"), QStringLiteral("螺栓"), QStringLiteral("1"), QStringLiteral("2"))});
        o.orderNo = proposed;
        const SaveResult r = saveOrder(db(), o);
        QVERIFY2(r.saved, qPrintable(r.message));
        QCOMPARE(r.billNo, stored);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 采购订单 where ID = '%1'").arg(r.billId)), 1);
        // Asked after the save, so it must count the order just stored as well as the planted
        // ones.
        QCOMPARE(nextOrderNumber(db()), next);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included after it
// for the test slots to be found and linked.
QTEST_MAIN(TestPurchaseOrder)
#include "tst_purchase_order.moc"
