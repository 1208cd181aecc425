// The purchase-order audit: approval into a purchase bill and its refusals
// that leave nothing behind, two workstations at one order, cancelling, and
// the window: the pending list, its searches and current order, header fields
// written back, the pickers, 通过/取消 and the line loop through the goods
// picker and the line editor.

#include "AppConfig.h"
#include "AuditLines.h"
#include "BillLines.h"
#include "Clock.h"
#include "FormMessages.h"
#include "PurchaseAudit.h"
#include "PurchasingMenu.h"
#include "TestSupport.h"
#include "formDataModule.h"
#include "formMain.h"
#include "formPuchAud.h"
#include "frmChooseGYS.h"
#include "frmMdf.h"
#include "frmSelectFit.h"
#include "frmTime.h"
#include "gUnitVemtrix.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>
#include <optional>

using namespace okv;
using namespace okv::purchasing;
using okvtest::columnTexts;
using okvtest::readRow;
using okvtest::rowTexts;
using okvtest::showActive;
using okvtest::typeText;

namespace {

// The state an order must be in to be listed by the window, approved, cancelled or changed.
// addOrder uses it unless a test passes another state, 已审核 or 取消, to build an order that has to be
// left alone.
const QString pending = QStringLiteral("待审核");

// An order with its header texts derived from `tag`; returns its 流水号.
QString addOrder(const QSqlDatabase &db, const QString &id, const QString &billNo, const QString &state = pending,
                 const QString &supplier = QStringLiteral("DW001.东方五金"), const QString &manager = QStringLiteral("E01.张三"),
                 double total = 0)
{
    // The date, 开票员 and 申请人 are the same for each order, so a test that needs another stored date
    // updates the row afterwards.
    Sql q(db, QStringLiteral("insert into 采购订单 (单据编号, 日期, 负责人, 供应商, 金额合计, ID, 备注, 当前状态, 开票员, 申请人, 原始编号) "
                             "values (:no, '2024-02-20', :manager, :supplier, :total, :id, :remark, :state, 'E07.开票', "
                             "'E08.申请', '')"));
    // The remark carries single quotes on purpose: wherever the text is read, shown or copied, a
    // statement built by pasting it in unescaped would break.
    q.exec({{"no", billNo}, {"manager", manager}, {"supplier", supplier}, {"total", total}, {"id", id},
            {"remark", QStringLiteral("it's 'urgent'")}, {"state", state}});
    // The key belongs to the insert just run, so it is taken from the same query object, straight
    // after exec.
    return QString::number(lastInsertKey(q));
}

// "编号,名称,数量,单价"; returns the line's 流水号.
QString addLine(const QSqlDatabase &db, const QString &orderId, const QString &spec)
{
    // The parts are taken by position with no check on their number, so a spec needs all four and
    // a name may not contain a comma.
    const QStringList f = spec.split(QLatin1Char(','));
    Sql q(db, QStringLiteral("insert into 采购订单明细 (编号, 名称, 规格, 单位, 辅助单位, 辅助数量, 数量, 单价, 金额, ID, 条码, 仓位, "
                             "供应商, 类别, 换算比率) values (:no, :name, 'M8', '个', '盒', :aux, :qty, :price, :amount, :id, "
                             ":barcode, '一号仓', 'DW001.东方五金', '紧固件', 10)"));
    // The remaining figures are derived from the spec: "HP001,六角螺栓,3,2.5" gives 数量 3, 辅助数量 0.3
    // (matching the fixed 换算比率 of 10), 单价 2.5, 金额 7.5 and 条码 690HP001. The order's 金额合计 is not
    // touched here, so a test can let it differ from the sum of its lines.
    q.exec({{"no", f[0]}, {"name", f[1]}, {"qty", f[2].toDouble()}, {"aux", f[2].toDouble() / 10},
            {"price", f[3].toDouble()}, {"amount", f[2].toDouble() * f[3].toDouble()}, {"id", orderId},
            {"barcode", QStringLiteral("690") + f[0]}});
    return QString::number(lastInsertKey(q));
}

// Everything an approval, a cancel or a line change could touch.
QString snapshot(const QSqlDatabase &db)
{
    // One string is built so that a single comparison before and after a call shows whether
    // anything moved. Rows are ordered by 流水号 to make two snapshots comparable. Bills and their
    // lines are only counted, which catches one added or removed but not one whose contents
    // changed.
    QStringList parts;
    parts << rowTexts(db, QStringLiteral("select 单据编号, 日期, 负责人, 供应商, 金额合计, 备注, 当前状态, 审核人, 审核日期 from 采购订单 "
                                     "order by 流水号"));
    parts << rowTexts(db, QStringLiteral("select 流水号, 数量, 金额 from 采购订单明细 order by 流水号"));
    parts << QStringLiteral("bills=%1 lines=%2")
                 .arg(okvtest::count(db, QStringLiteral("select count(*) from 采购单")))
                 .arg(okvtest::count(db, QStringLiteral("select count(*) from 采购明细")));
    return parts.join(QLatin1Char(' '));
}

OrderApproval approval(const QString &orderId)
{
    // What the window would hand over. Manager, supplier and remark differ from what addOrder
    // stores, so a test can tell whether a value came from the window or from the order. The date
    // equals the stored one. No field is marked as being edited; a test that needs this sets
    // `editing` itself.
    OrderApproval a;
    a.orderId = orderId;
    a.auditor = QStringLiteral("王审核");
    a.approvalDate = QStringLiteral("2024-03-01");
    a.manager = QStringLiteral("李四");
    a.date = QStringLiteral("2024-02-20");
    a.supplier = QStringLiteral("DW002.O'Neil商行");
    a.remark = QStringLiteral("窗口备注");
    return a;
}

void clickRow(QTableView *grid, int row)
{
    // The click goes to the viewport because that is the widget receiving a view's mouse events,
    // and visualRect is in its coordinates. 单据编号 is a visible column; a hidden one would give an
    // empty rectangle with no usable centre.
    const QRect r = grid->visualRect(grid->model()->index(row, OcBillNo));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
}

void wheel(QTableView *grid, int dy)
{
    // Only the angle delta is set; the pixel delta stays empty, as with an ordinary mouse wheel.
    // One notch is 120, and a negative value turns the wheel towards the user. sendEvent delivers
    // at once, so the caller can check the result on the next line.
    QWheelEvent e(QPointF(5, 5), grid->viewport()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, dy), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(grid->viewport(), &e);
}

} // namespace

// The tests share one database, created once and emptied before each run of a test. Rows are set
// up through fixture(), while the code under test is handed db(). The window tests drive real
// widgets and then read the tables, so both the screen and the stored rows are checked.
class TestPurchaseAudit : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    QSqlDatabase db() const { return m_db->db(); }
    QSqlDatabase fixture() const { return m_db->fixture(); }

    std::unique_ptr<TfrmPuchAud> openForm()
    {
        // The returned pointer owns the form, so it is destroyed when the test function returns,
        // before cleanup() runs. The global frmPuchAud only refers to it and is set by hand
        // because these tests do not go through the menu item that would otherwise open the
        // window.
        auto form = std::make_unique<TfrmPuchAud>();
        frmPuchAud = form.get();
        showActive(form.get());
        return form;
    }

private slots:
    void initTestCase()
    {
        // A skip here skips the whole class, since no test can run without the server. m_db is
        // then still null when cleanupTestCase runs, where resetting it does nothing.
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
        config::setExecutableDir(QCoreApplication::applicationDirPath());
        // openFromMenu expects this title in the main window's panel text, as 仓库系统-[采购审核].
        appTitle = QStringLiteral("仓库系统");
        registerAuditLineHelpers();
    }

    void init()
    {
        // Runs before each test and also before each data row, so every row starts with empty
        // tables. Deleting rows does not restart a sequence, so 流水号 values may be compared within
        // one test but never against a fixed number.
        Transaction clear(fixture());
        for (const char *t : {"货品目录", "采购订单", "采购订单明细", "采购单", "采购明细", "员工目录", "往来单位"})
            execute(fixture(), QStringLiteral("delete from ") + QString::fromUtf8(t));
        clear.commit();
        // The clock stands on the same day that approval() gives as its approval date. The
        // expected bill numbers, such as CG-240301-001, depend on that day, so the two have to be
        // changed together.
        setClockForTesting([] { return QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC); });
        // These globals are shared by the window, the goods picker and the line editor. Left as
        // they were, a goods or order chosen in one test would still be current in the next.
        currentFit = repairFit{};
        currentOrderId.clear();
        auditKind = 0;
    }

    void cleanup()
    {
        // A test may leave any of these dialogs behind or never create it; deleting a null pointer
        // does nothing. Pending deleteLater calls are then carried out here, so that no widget of
        // this test survives into the next one.
        delete frmMdf.data();
        delete frmSelectFit.data();
        delete frmTime.data();
        frmPuchAud = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void cleanupTestCase()
    {
        // An empty function replaces the fixed clock, so the lambda set in init() does not stay
        // installed after the last test.
        setClockForTesting({});
        m_db.reset();
    }

    // The order is marked, the bill takes the window's 负责人, 供应商 and 备注,
    // the order's stored total, 开票员 and 申请人, and a copy of each line.
    void approvalWritesOrderAndBill()
    {
        // The stored total of 12.5 is deliberately not the sum of the lines, which is 3 × 2.5 + 2
        // × 1 = 9.5. A bill showing 12.5 therefore proves that the total was copied and not
        // computed again.
        addOrder(fixture(), "O1", "CGDH-240220-001", pending, "DW001.东方五金", "E01.张三", 12.5);
        addLine(fixture(), "O1", "HP001,六角螺栓,3,2.5");
        addLine(fixture(), "O1", "HP002,垫片,2,1");
        // One line gets nulls in a text column and in a numeric one, to show that the copy keeps
        // null and does not turn it into an empty text or 0.
        execute(fixture(), QStringLiteral("update 采购订单明细 set 规格 = null, 换算比率 = null where 编号 = 'HP002'"));

        // No header field is marked as being edited, so the window's values may reach the bill
        // only, which the checks on 负责人 and 备注 below confirm for the order.
        const OrderApprovalResult r = approvePurchaseOrder(db(), approval("O1"));
        QVERIFY(r.approved);
        QCOMPARE(r.billNo, QStringLiteral("CG-240301-001"));
        QCOMPARE(r.lineCount, 2);

        const QVariantMap order = readRow(db(), QStringLiteral("select * from 采购订单 where ID = 'O1'"));
        QCOMPARE(order["当前状态"].toString(), QStringLiteral("已审核"));
        QCOMPARE(order["审核人"].toString(), QStringLiteral("王审核"));
        QCOMPARE(order["审核日期"].toString(), QStringLiteral("2024-03-01"));
        // Not edited in the window at the time: the order keeps its own.
        QCOMPARE(order["负责人"].toString(), QStringLiteral("E01.张三"));
        QCOMPARE(order["备注"].toString(), QStringLiteral("it's 'urgent'"));

        // The bill's ID column holds the order's ID, which is how the two are linked. Its 日期 is
        // the approval day, 2024-03-01, and not the order's own 2024-02-20.
        QCOMPARE(rowTexts(db(), QStringLiteral("select 单据编号, 日期, 负责人, 供应商, 金额合计, ID, 备注, 当前状态, 开票员, 申请人 from 采购单")),
                 QStringList{"CG-240301-001|2024-03-01|李四|DW002.O'Neil商行|12.5|O1|窗口备注|已审核|E07.开票|E08.申请"});
        const QString lineColumns = QStringLiteral("编号, 名称, 规格, 单位, 辅助单位, 辅助数量, 数量, 单价, 金额, ID, 条码, 仓位, 供应商, 类别, 换算比率");
        // Both tables are read with the same column list and compared as text. The ID matches too,
        // because the lines of the bill carry the order's ID just as the order's lines do.
        QCOMPARE(rowTexts(db(), QStringLiteral("select %1 from 采购明细 order by 流水号").arg(lineColumns)),
                 rowTexts(db(), QStringLiteral("select %1 from 采购订单明细 order by 流水号").arg(lineColumns)));
        // The comparison above would also hold if both sides were equally wrong or empty, so the
        // actual values are pinned here, nulls included.
        QCOMPARE(rowTexts(db(), QStringLiteral("select 编号, 规格, 换算比率 from 采购明细 order by 流水号")),
                 (QStringList{"HP001|M8|10", "HP002|null|null"}));

        // The next approval of the day takes the next number.
        addOrder(fixture(), "O2", "CGDH-240220-002");
        // O2 has no lines, and still takes number 002.
        QCOMPARE(approvePurchaseOrder(db(), approval("O2")).billNo, QStringLiteral("CG-240301-002"));
    }

    void billNumbers_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("expected");
        // A bill of the day before does not count, however high its number: the new day starts
        // again at 001.
        QTest::newRow("first of the day") << QStringList{"CG-240229-007"} << "CG-240301-001";
        // The next number follows the highest one, 005 + 1 = 006; the gap from 002 to 004 is not
        // filled.
        QTest::newRow("after the highest") << QStringList{"CG-240301-001", "CG-240301-005"} << "CG-240301-006";
        // Three digits are a minimum width and not a limit, so 999 is followed by 1000 without
        // wrapping round or being cut.
        QTest::newRow("past 999") << QStringList{"CG-240301-999"} << "CG-240301-1000";
    }

    void billNumbers()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, expected);
        // The stored bills belong to an order X that is not O1, so the count at the end sees only
        // the bill made by this approval.
        for (const QString &no : stored)
            execute(fixture(), QStringLiteral("insert into 采购单 (单据编号, ID, 当前状态) values (:no, 'X', '已审核')"), {{"no", no}});
        addOrder(fixture(), "O1", "CGDH-240220-001");
        QCOMPARE(approvePurchaseOrder(db(), approval("O1")).billNo, expected);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 采购单 where ID = 'O1'")), 1);
    }

    // An order of 1,200 lines is copied whole; one without lines gives a bill
    // without lines and the order's stored total.
    void approvalCopiesEveryLine_data()
    {
        QTest::addColumn<int>("lines");
        QTest::newRow("1200 lines") << 1200;
        QTest::newRow("no lines") << 0;
    }

    void approvalCopiesEveryLine()
    {
        QFETCH(int, lines);
        // The stored total of 77 matches neither data row: 1,200 lines at 1 × 2 come to 2,400, and
        // no lines come to 0. The bill must show 77 in both.
        addOrder(fixture(), "O1", "CGDH-240220-001", pending, "DW001.东方五金", "E01.张三", 77);
        {
            // One transaction holds all the inserts, which is much quicker than a commit for each
            // line. It has to be committed before the approval runs, as the approval reads through
            // db().
            Transaction t(fixture());
            // The index is padded to four digits and used in both 编号 and 名称, so 7 gives HP0007 and
            // the last one, 1199, gives HP1199.
            for (int i = 0; i < lines; ++i)
                addLine(fixture(), "O1", QStringLiteral("HP%1,货品%1,1,2").arg(i, 4, 10, QLatin1Char('0')));
            t.commit();
        }
        const OrderApprovalResult r = approvePurchaseOrder(db(), approval("O1"));
        QVERIFY(r.approved);
        QCOMPARE(r.lineCount, lines);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 采购明细 where ID = 'O1'")), lines);
        // Ordering by 流水号 downwards fetches the line copied last. HP1199 shows that the copy kept
        // the order of the originals; without lines there is nothing to look at.
        if (lines > 0)
            QCOMPARE(rowTexts(db(), QStringLiteral("select 编号 from 采购明细 order by 流水号 desc limit 1")),
                     QStringList{"HP1199"});
        QCOMPARE(rowTexts(db(), QStringLiteral("select 金额合计 from 采购单")), QStringList{"77"});
    }

    void refusals_data()
    {
        // `state` is what O1 is stored with, `orderId` is what the calls are given. In the last
        // two rows O1 stays pending and is not the order asked for, so it must come through
        // untouched as well.
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("orderId");
        QTest::newRow("cancelled") << "取消" << "O1";
        QTest::newRow("approved") << "已审核" << "O1";
        QTest::newRow("deleted") << pending << "O9";
        QTest::newRow("no order") << pending << "";
    }

    // Approving, cancelling and changing an order no longer pending changes nothing.
    void refusals()
    {
        QFETCH(QString, state);
        QFETCH(QString, orderId);
        addOrder(fixture(), "O1", "CGDH-240220-001", state);
        const QString line = addLine(fixture(), "O1", "HP001,六角螺栓,3,2.5");
        const QString before = snapshot(db());

        // There are two ways to refuse. Approving and cancelling return a plain false, while
        // changes to lines, total or header throw AuditBillRefused, which the window can turn into
        // a message.
        QVERIFY(!approvePurchaseOrder(db(), approval(orderId)).approved);
        QVERIFY(!cancelPurchaseOrder(db(), orderId));
        QVERIFY_THROWS_EXCEPTION(AuditBillRefused, recomputeOrderTotal(db(), orderId));
        QVERIFY_THROWS_EXCEPTION(AuditBillRefused, deleteOrderLine(db(), orderId, line));
        if (!orderId.isEmpty())
            QVERIFY_THROWS_EXCEPTION(AuditBillRefused, writeOrderHeader(db(), orderId, HeaderField::Remark, "x"));
        // Compared once after all the calls, so a write by any of them shows up here.
        QCOMPARE(snapshot(db()), before);
    }

    // A failure at the last copied line leaves the order pending and no bill.
    void failureAtLastLineUndoesAll()
    {
        // The header total plays no part in this test; what counts is that the order starts out
        // pending.
        addOrder(fixture(), "O1", "CGDH-240220-001");
        {
            Transaction t(fixture());
            for (int i = 0; i < 300; ++i)
                addLine(fixture(), "O1", QStringLiteral("HP%1,货品,1,2").arg(i));
            addLine(fixture(), "O1", "LAST,最后,1,2");
            t.commit();
        }
        OrderApproval a = approval("O1");
        // With a field marked as being edited the approval also writes to the order's header. The
        // undo then has to cover that write, the new state, the bill and the copied lines.
        a.editing = HeaderField::Remark;
        const QString before = snapshot(db());
        // Held in an optional so that the failure can be taken away at a chosen moment, after the
        // second snapshot and before the checks, any of which may leave the function.
        std::optional<okvtest::InjectedFailure> failure;
        // The condition looks at the row being inserted into 采购明细, so the 300 lines before LAST
        // raise nothing and only the final one fails.
        failure.emplace(fixture(), QStringLiteral("采购明细"), QStringLiteral("insert"), QStringLiteral("new.编号 = 'LAST'"));
        QString error;
        try {
            approvePurchaseOrder(db(), a);
        } catch (const DbError &e) {
            // If nothing is thrown the text stays empty and the check for "injected failure" below
            // fails. A database error of some other kind is told apart in the same way.
            error = e.detail();
        }
        const QString after = snapshot(db());
        failure.reset();
        QVERIFY2(error.contains(QStringLiteral("injected failure")), qPrintable(error));
        QCOMPARE(after, before);
    }

    // A line deleted and the order's total rewritten go together: a failed
    // rewrite keeps the line.
    void lineDeleteRewritesTheTotal()
    {
        // The stored 11 is the true sum here, 3 × 2 + 1 × 5. Deleting the second line leaves 6.
        addOrder(fixture(), "O1", "CGDH-240220-001", pending, "DW001.东方五金", "E01.张三", 11);
        const QString first = addLine(fixture(), "O1", "HP001,六角螺栓,3,2");
        const QString second = addLine(fixture(), "O1", "HP002,垫片,1,5");
        // The result is the number of lines deleted, 1 here and 0 when the line does not belong to
        // the given order.
        QCOMPARE(deleteOrderLine(db(), "O1", second), 1);
        QCOMPARE(rowTexts(db(), QStringLiteral("select 金额合计 from 采购订单")), QStringList{"6"});

        std::optional<okvtest::InjectedFailure> failure;
        // With one line left, deleting it takes the total from 6 to 0. The condition on a new
        // total of 0 therefore hits exactly the rewrite that goes with this delete.
        failure.emplace(fixture(), QStringLiteral("采购订单"), QStringLiteral("update"), QStringLiteral("new.金额合计 = 0"));
        const QString before = snapshot(db());
        QString error;
        try {
            deleteOrderLine(db(), "O1", first);
        } catch (const DbError &e) {
            error = e.detail();
        }
        const QString after = snapshot(db());
        failure.reset();
        QVERIFY2(error.contains(QStringLiteral("injected failure")), qPrintable(error));
        QCOMPARE(after, before);
        // A line of another order is not deleted through this one.
        addOrder(fixture(), "O2", "CGDH-240220-002");
        // The order is pending and the line exists, but they do not belong together, so nothing is
        // thrown and 0 comes back. The injected failure has to be gone by now: O2 has no lines,
        // and a rewrite of its total to 0 would set it off.
        QCOMPARE(deleteOrderLine(db(), "O2", first), 0);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 采购订单明细")), 1);
    }

    // The field still being edited is written to the order with the approval.
    void editedFieldReachesTheOrder_data()
    {
        // The texts in these rows are the values approval() puts in the matching fields, so the
        // two have to be kept in step.
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        QTest::newRow("负责人") << int(HeaderField::Manager) << "负责人" << "李四";
        QTest::newRow("日期") << int(HeaderField::Date) << "日期" << "2024-02-20";
        QTest::newRow("供应商") << int(HeaderField::Supplier) << "供应商" << "DW002.O'Neil商行";
        QTest::newRow("备注") << int(HeaderField::Remark) << "备注" << "窗口备注";
    }

    void editedFieldReachesTheOrder()
    {
        QFETCH(int, field);
        QFETCH(QString, column);
        QFETCH(QString, text);
        addOrder(fixture(), "O1", "CGDH-240220-001");
        // addOrder stores the same date that approval() carries. Without moving the stored one
        // away, the 日期 row would pass even if nothing had been written.
        execute(fixture(), QStringLiteral("update 采购订单 set 日期 = '2024-01-01'"));
        OrderApproval a = approval("O1");
        a.editing = HeaderField(field);
        QVERIFY(approvePurchaseOrder(db(), a).approved);
        // The column name is put into the statement as text because a placeholder can stand only
        // for a value. The alias gives each data row the same key to read, looked up as V.
        QCOMPARE(readRow(db(), QStringLiteral("select %1 as v from 采购订单").arg(column)).value("V").toString(), text);
        // The other fields keep what the order stored.
        const QVariantMap order = readRow(db(), QStringLiteral("select * from 采购订单"));
        // Two yes-or-no answers are compared: the order has the window's text exactly when that
        // field was the one being edited. With 负责人 edited, the 备注 line compares false with false
        // and the 负责人 line true with true.
        QCOMPARE(order["备注"].toString() == QStringLiteral("窗口备注"), column == QStringLiteral("备注"));
        QCOMPARE(order["负责人"].toString() == QStringLiteral("李四"), column == QStringLiteral("负责人"));
    }

    // The order's 日期, written back when left or with the approval, is read
    // as a bill's date: stored as yyyy-MM-dd, or refused with nothing changed.
    void editedDateReadAsADay_data()
    {
        QTest::addColumn<bool>("withApproval");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // empty: refused
        // Each input is tried on both routes, written when the field is left and written with the
        // approval, which makes ten rows with names such as "left short" and "approval slashes".
        for (const bool approving : {false, true}) {
            const char *how = approving ? "approval" : "left";
            QTest::addRow("%s short", how) << approving << "2024-2-20" << "2024-02-20";
            QTest::addRow("%s slashes", how) << approving << "2024/02/20" << "2024-02-20";
            // Well formed, but February 2024 ends on the 29th, so matching the pattern of digits
            // is not enough.
            QTest::addRow("%s no day", how) << approving << "2024-02-30" << "";
            QTest::addRow("%s a word", how) << approving << "昨天" << "";
            // An empty date is refused like any other text that is no day; it does not clear the
            // stored date.
            QTest::addRow("%s empty", how) << approving << "" << "";
        }
    }
    void editedDateReadAsADay()
    {
        QFETCH(bool, withApproval);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        addOrder(fixture(), "O1", "CGDH-240220-001");
        // A stored day different from all the typed ones makes a successful write visible and
        // gives the refused rows something that must stay.
        execute(fixture(), QStringLiteral("update 采购订单 set 日期 = '2024-01-01'"));
        const QString before = snapshot(db());
        OrderApproval a = approval("O1");
        a.date = typed;
        a.editing = HeaderField::Date;
        // Both routes sit behind one call so that the checks below serve either. A QVERIFY inside
        // a lambda leaves only the lambda: the failure is recorded, but the test function goes on
        // to its next line.
        auto write = [&] {
            if (withApproval)
                QVERIFY(approvePurchaseOrder(db(), a).approved);
            else
                writeOrderHeader(db(), "O1", HeaderField::Date, typed);
        };
        if (stored.isEmpty()) {
            // The refusal must come as an exception on either route. If write() returns normally,
            // QFAIL ends the test before the text is looked at.
            try {
                write();
                QFAIL("the date was taken");
            } catch (const okv::lines::Refusal &r) {
                // The message repeats the text as it was typed, so the empty row expects a pair of
                // quotes with nothing between them.
                QCOMPARE(r.text, QStringLiteral("日期“%1”不是有效的日期，请按 2024-03-01 的格式输入。").arg(typed));
            }
            // On the approval route this also shows that the order is still pending and that no
            // bill was made, since the snapshot covers both.
            QCOMPARE(snapshot(db()), before);
            return;
        }
        write();
        QCOMPARE(rowTexts(db(), QStringLiteral("select 日期 from 采购订单")), QStringList{stored});
    }

    // Two workstations approve one order at once: the second waits and is
    // refused; exactly one bill. The same for an approval against a cancel.
    void twoWorkstations_data()
    {
        QTest::addColumn<bool>("secondCancels");
        QTest::newRow("approve against approve") << false;
        QTest::newRow("cancel against approve") << true;
    }

    void twoWorkstations()
    {
        QFETCH(bool, secondCancels);
        addOrder(fixture(), "O1", "CGDH-240220-001");
        addLine(fixture(), "O1", "HP001,六角螺栓,3,2.5");
        const OrderApproval theirs = approval("O1");
        // Starts as true so that a second workstation that never ran cannot pass for one that was
        // refused.
        bool secondDid = true;
        // The function receives its own connection and starts only when go() is called. It
        // captures by reference, so `theirs` and `secondDid` are declared before `other` and
        // outlive it.
        okvtest::SecondWorkstation other(m_db->settings(), [&](const QSqlDatabase &c) {
            secondDid = secondCancels ? cancelPurchaseOrder(c, "O1") : approvePurchaseOrder(c, theirs).approved;
        });
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        OrderApprovalResult first;
        {
            Transaction held(db()); // the first approval stays open while the second starts
            first = approvePurchaseOrder(db(), approval("O1"));
            other.go();
            // Shows that the second workstation is really blocked on the first one's lock. Without
            // this wait the commit could come before the second call began, and the test would
            // check one approval after another instead of two at once.
            QVERIFY(okvtest::waitForLockWaiter(db()));
            held.commit();
        }
        // secondDid is written by the other workstation, so it may be read only after join(). The
        // error is checked a second time because the first check covers only what happened before
        // go().
        other.join();
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        QVERIFY(first.approved);
        QVERIFY(!secondDid);
        // One bill alone would not exclude lines copied twice, so the lines are counted as well.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 采购单")), 1);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 采购明细")), 1);
        QCOMPARE(rowTexts(db(), QStringLiteral("select 当前状态 from 采购订单")), QStringList{"已审核"});
    }

    // A cancel approved elsewhere first is refused by the approval here.
    void approvalAfterCancelElsewhere()
    {
        addOrder(fixture(), "O1", "CGDH-240220-001");
        // The cancel is finished and committed on another connection before the approval starts,
        // so nothing waits here: the approval simply finds the order no longer pending.
        m_db->elsewhere([](const QSqlDatabase &c) { QVERIFY(cancelPurchaseOrder(c, "O1")); });
        QVERIFY(!approvePurchaseOrder(db(), approval("O1")).approved);
        QCOMPARE(rowTexts(db(), QStringLiteral("select 当前状态 from 采购订单")), QStringList{"取消"});
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 采购单")), 0);
    }

    // The menu item opens one maximised audit among the MDI children.
    void openFromMenu()
    {
        frmMain = new TfrmMain;
        // The MDI area is taken out of the main window and shown by itself, so the main window
        // need not be shown. Taking it also passes on its ownership, hence the unique_ptr. The
        // cast relies on the central widget being a QMdiArea.
        std::unique_ptr<QMdiArea> area(static_cast<QMdiArea *>(frmMain->takeCentralWidget()));
        area->show();
        // A child that is already open when the audit is called for. With WA_DeleteOnClose it
        // disappears once closed, so the count of one below shows that opening the audit closes
        // the other children.
        auto *other = new QWidget;
        other->setAttribute(Qt::WA_DeleteOnClose);
        area->addSubWindow(other)->show();
        // Registration has to come before the item is used. The audit hangs on the item named
        // WindowTileItem, so that name must be kept in the checks and triggers below.
        registerPurchasingMenu(frmMain);
        QVERIFY(frmMain->item(QStringLiteral("WindowTileItem"))->isEnabled());

        frmMain->item(QStringLiteral("WindowTileItem"))->trigger();
        frmMain->item(QStringLiteral("WindowTileItem"))->trigger();
        // Closed children are removed through deferred deletion. Without handling those events
        // here they could still be in the list, and the count would be wrong. Triggering twice
        // must also leave a single audit.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<QMdiSubWindow *> subs = area->subWindowList();
        QCOMPARE(subs.size(), 1);
        QCOMPARE(subs[0]->widget(), frmPuchAud.data());
        QVERIFY(subs[0]->isMaximized());
        QCOMPARE(frmPuchAud->windowTitle(), QStringLiteral("采购审核"));
        QCOMPARE(frmMain->panelText(0), QStringLiteral("登陆时间"));
        // The first half is appTitle as set in initTestCase.
        QCOMPARE(frmMain->panelText(5), QStringLiteral("仓库系统-[采购审核]"));
        QVERIFY(frmPuchAud->SpeedButton3->isEnabled());
        QVERIFY(frmPuchAud->CheckBox1->isEnabled());

        // Closing the child destroys the form with it, and the global pointer becomes null by
        // itself, so the next call from the menu can tell that no audit is open.
        subs[0]->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(frmPuchAud.isNull());
        // The area no longer belongs to the main window, so each is deleted separately.
        area.reset();
        delete frmMain.data();
    }

    // On show: the pending orders in entry order, the first one current with
    // its header and lines; a click, Down and the wheel take another.
    void currentOrderFollowsTheUser()
    {
        // O2 is already approved and must not be listed, which makes O3 the second row. O4 is
        // pending but has no lines, to show that the line table is emptied when it becomes
        // current.
        addOrder(fixture(), "O1", "CGDH-1", pending, "DW001.东方五金", "E01.张三");
        addOrder(fixture(), "O2", "CGDH-2", QStringLiteral("已审核"));
        addOrder(fixture(), "O3", "CGDH-3", pending, "DW003.西方", "E03.王五");
        addOrder(fixture(), "O4", "CGDH-4");
        addLine(fixture(), "O1", "HP001,六角螺栓,3,2.5");
        addLine(fixture(), "O3", "HP002,垫片,2,1");
        addLine(fixture(), "O3", "HP003,弹簧,1,5");
        auto f = openForm();
        QVERIFY(f->DBGrid1->isColumnHidden(OcId));
        QVERIFY(f->DBGrid1->isColumnHidden(OcKey));
        QVERIFY(f->DBGrid2->isColumnHidden(TfrmPuchAud::LnId));
        QVERIFY(f->DBGrid2->isColumnHidden(TfrmPuchAud::LnKey));
        QCOMPARE(columnTexts(f->DBGrid1, OcBillNo), (QStringList{"CGDH-1", "CGDH-3", "CGDH-4"}));
        QCOMPARE(f->currentOrder(), QStringLiteral("O1"));
        // The global must follow the window's own current order, because the other line forms work
        // from the global.
        QCOMPARE(currentOrderId, QStringLiteral("O1"));
        QCOMPARE(f->EditGongMan->text(), QStringLiteral("DW001.东方五金"));
        QCOMPARE(f->ComboBoxman->currentText(), QStringLiteral("E01.张三"));
        QCOMPARE(f->EditDate->text(), QStringLiteral("2024-02-20"));
        QCOMPARE(f->EditMemo->text(), QStringLiteral("it's 'urgent'"));
        QCOMPARE(columnTexts(f->DBGrid2, TfrmPuchAud::LnNo), QStringList{"HP001"});
        QVERIFY(f->EditContent->hasFocus());

        // Row 1 is O3. Header and lines must change together; a mixture would let the user edit
        // one order while looking at another.
        clickRow(f->DBGrid1, 1);
        QCOMPARE(f->currentOrder(), QStringLiteral("O3"));
        QCOMPARE(f->EditGongMan->text(), QStringLiteral("DW003.西方"));
        QCOMPARE(columnTexts(f->DBGrid2, TfrmPuchAud::LnNo), (QStringList{"HP002", "HP003"}));

        QTest::keyClick(f->DBGrid1, Qt::Key_Down);
        QCOMPARE(f->currentOrder(), QStringLiteral("O4"));
        QCOMPARE(f->DBGrid2->rowCount(), 0);
        // A page key moves the highlight only.
        QTest::keyClick(f->DBGrid1, Qt::Key_PageUp);
        // The highlight is now on the first row while O4, on row 2, is still the current order.
        // The two are separate, and buttons act on the current order.
        QCOMPARE(f->currentOrder(), QStringLiteral("O4"));

        wheel(f->DBGrid1, -120); // towards the user: one row down from the highlight
        // The step is counted from the highlight on row 0, which gives row 1. Counted from the
        // current order on row 2 it could not have arrived here.
        QCOMPARE(f->DBGrid1->currentIndex().row(), 1);
        QCOMPARE(f->currentOrder(), QStringLiteral("O3"));
        QCOMPARE(columnTexts(f->DBGrid2, TfrmPuchAud::LnNo), (QStringList{"HP002", "HP003"}));
        wheel(f->DBGrid1, 120);
        QCOMPARE(f->currentOrder(), QStringLiteral("O1"));
    }

    void search_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("how"); // typing, Enter, 查询
        QTest::addColumn<QStringList>("orders");
        QTest::newRow("all ignores the text") << int(OrderSearch::All) << "zzz" << "typing" << QStringList{"O1", "O2", "O3"};
        // O4's number contains 0302 too, but that order is cancelled, so only O3 is found.
        QTest::newRow("number") << int(OrderSearch::ByBillNo) << "0302" << "typing" << QStringList{"O3"};
        QTest::newRow("number, Enter") << int(OrderSearch::ByBillNo) << "0302" << "Enter" << QStringList{"O3"};
        QTest::newRow("supplier with a quote, 查询") << int(OrderSearch::BySupplier) << "O'Neil" << "查询" << QStringList{"O2"};
        // Case is ignored in a search; the stored name is written O'Neil.
        QTest::newRow("supplier, another case") << int(OrderSearch::BySupplier) << "o'neil" << "typing" << QStringList{"O2"};
        QTest::newRow("manager") << int(OrderSearch::ByManager) << "张三" << "typing" << QStringList{"O1", "O3"};
        QTest::newRow("a percent sign is plain text") << int(OrderSearch::ByManager) << "100%" << "typing" << QStringList{"O3"};
        // Used as a pattern, an underscore would stand for any character and list all three
        // pending orders. No number contains one, so nothing may be found.
        QTest::newRow("an underscore is plain text") << int(OrderSearch::ByBillNo) << "_" << "typing" << QStringList{};
        QTest::newRow("nothing found") << int(OrderSearch::BySupplier) << "无此" << "Enter" << QStringList{};
    }

    // Only pending orders, first row current; an empty result leaves no current order.
    void search()
    {
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(QString, how);
        QFETCH(QStringList, orders);
        addOrder(fixture(), "O1", "CGDH-240301-001", pending, "DW001.东方五金", "E01.张三");
        addOrder(fixture(), "O2", "CGDH-240301-002", pending, "DW002.O'Neil商行", "E02.李四");
        addOrder(fixture(), "O3", "CGDH-240302-001", pending, "DW001.东方五金", "E01.张三 100%");
        addOrder(fixture(), "O4", "CGDH-240302-002", QStringLiteral("取消"), "DW002.O'Neil商行", "E01.张三");
        addLine(fixture(), "O3", "HP003,弹簧,1,5");
        auto f = openForm();
        // The search mode serves as an index into the list, so the values of OrderSearch and the
        // entries of the combo box have to stay in the same order.
        const QString modeText = f->ComboBoxQuery->itemText(mode);
        // With the mode chosen first, typing alone has to run the search; no key or button
        // follows.
        if (how == QStringLiteral("typing")) {
            QVERIFY(okvtest::chooseFromList(f->ComboBoxQuery, modeText, okvtest::Choose::F4Keys));
            typeText(f->EditContent, text);
        } else {
            // Typed under 显示全部, then another mode chosen: nothing happens until Enter or 查询.
            typeText(f->EditContent, text);
            QVERIFY(okvtest::chooseFromList(f->ComboBoxQuery, modeText, okvtest::Choose::F4Keys));
            // All three pending orders are still listed, so choosing one of the search modes does
            // not search by itself.
            QCOMPARE(f->DBGrid1->model()->rowCount(), 3);
            if (how == QStringLiteral("Enter"))
                QTest::keyClick(f->EditContent, Qt::Key_Return);
            else
                QTest::mouseClick(f->SpeedButton4, Qt::LeftButton);
        }
        QCOMPARE(columnTexts(f->DBGrid1, OcId), orders);
        // For an empty list value(0) gives an empty text, which is also what currentOrder() must
        // return when nothing was found.
        QCOMPARE(f->currentOrder(), orders.value(0));
        QCOMPARE(f->EditGongMan->text().isEmpty(), orders.isEmpty());
        // O3 is the only order with a line, so the line table has one row when O3 is current and
        // none otherwise.
        QCOMPARE(f->DBGrid2->rowCount(), orders.value(0) == QStringLiteral("O3") ? 1 : 0);

        // 显示全部 lists every pending order at once.
        QVERIFY(okvtest::chooseFromList(f->ComboBoxQuery, QStringLiteral("显示全部"), okvtest::Choose::F4Keys));
        QCOMPARE(columnTexts(f->DBGrid1, OcId), (QStringList{"O1", "O2", "O3"}));
        QCOMPARE(f->currentOrder(), QStringLiteral("O1"));
    }

    // Leaving a header field writes it to the current order; the list keeps
    // that order current. With no current order nothing is written.
    void headerWrittenBackWhenLeft()
    {
        addOrder(fixture(), "O1", "CGDH-1");
        addOrder(fixture(), "O2", "CGDH-2");
        auto f = openForm();
        // The second order is made current on purpose: a write or a reload that fell back to the
        // first row would show.
        clickRow(f->DBGrid1, 1);
        typeText(f->EditMemo, QStringLiteral("改过的'备注'"));
        // Typing by itself stores nothing; the order still has the text from addOrder until the
        // field is left.
        QCOMPARE(readRow(db(), QStringLiteral("select 备注 from 采购订单 where ID = 'O2'")).value("备注").toString(),
                 QStringLiteral("it's 'urgent'"));
        QTest::keyClick(f->EditMemo, Qt::Key_Tab);
        QCOMPARE(readRow(db(), QStringLiteral("select 备注 from 采购订单 where ID = 'O2'")).value("备注").toString(),
                 QStringLiteral("改过的'备注'"));
        // The list was read again to show the new remark, yet row 1 and O2 remain current, so the
        // user does not lose their place.
        QCOMPARE(f->DBGrid1->currentIndex().row(), 1);
        QCOMPARE(f->currentOrder(), QStringLiteral("O2"));
        QCOMPARE(f->DBGrid1->model()->index(1, OcRemark).data().toString(), QStringLiteral("改过的'备注'"));

        typeText(f->EditGongMan, QStringLiteral("DW009.新供应商"));
        // Moving the focus is what counts as leaving a field. Here it writes 供应商; the next move,
        // to EditMemo, writes 日期.
        f->EditDate->setFocus(Qt::TabFocusReason);
        typeText(f->EditDate, QStringLiteral("2024-02-28"));
        f->EditMemo->setFocus(Qt::TabFocusReason);
        // Both orders are read, to show that O1 kept its values.
        QCOMPARE(rowTexts(db(), QStringLiteral("select 供应商, 日期 from 采购订单 order by 流水号")),
                 (QStringList{"DW001.东方五金|2024-02-20", "DW009.新供应商|2024-02-28"}));

        // A date that is no day: told, the field keeps it, the order its own.
        {
            // The message is recorded rather than shown, so the test does not stop at an open box.
            // The recorder lasts only for this block.
            okvtest::BoxRecorder boxes;
            f->EditDate->setFocus(Qt::TabFocusReason);
            typeText(f->EditDate, QStringLiteral("2024-02-30"));
            f->EditMemo->setFocus(Qt::TabFocusReason);
            QCOMPARE(boxes.texts(), QStringList{"日期“2024-02-30”不是有效的日期，请按 2024-03-01 的格式输入。"});
            QCOMPARE(f->EditDate->text(), QStringLiteral("2024-02-30"));
            QCOMPARE(rowTexts(db(), QStringLiteral("select 日期 from 采购订单 where ID = 'O2'")), QStringList{"2024-02-28"});
        }

        // A search without result: no current order, a field left writes nothing.
        const QString before = snapshot(db());
        QVERIFY(okvtest::chooseFromList(f->ComboBoxQuery, QStringLiteral("按供应商查询"), okvtest::Choose::F4Keys));
        typeText(f->EditContent, QStringLiteral("无此"));
        QVERIFY(f->currentOrder().isEmpty());
        QVERIFY(f->EditMemo->text().isEmpty());
        // The field can still be typed in without a current order. Leaving it must not write the
        // text to O2, the order that was current before the search.
        typeText(f->EditMemo, QStringLiteral("无处可写"));
        f->EditContent->setFocus(Qt::TabFocusReason);
        QCOMPARE(snapshot(db()), before);
    }

    // 负责人 and 审核人 list the 姓名 of the warehouse keepers when entered;
    // typing is refused; the chosen name is written when 负责人 is left.
    void staffLists()
    {
        // 李四 is no warehouse keeper and must be missing from both lists. Wang is there so that the
        // letter W typed below matches an entry.
        execute(fixture(), QStringLiteral("insert into 员工目录 (工号, 姓名, 仓库管理员) values ('E01', '张三', 1), ('E02', '李四', 0), "
                                     "('E03', '王五', 1), ('E04', 'Wang', 1)"));
        addOrder(fixture(), "O1", "CGDH-1");
        auto f = openForm();
        // Each list is filled when the box receives the focus, so the focus has to be set before
        // the entries are read.
        for (QComboBox *box : {f->ComboBox1, f->ComboBoxman}) {
            box->setFocus(Qt::TabFocusReason);
            QStringList items;
            for (int i = 0; i < box->count(); ++i)
                items << box->itemText(i);
            // Only the first two entries are compared, which leaves open where a name in Latin
            // letters is placed among the Chinese ones.
            QVERIFY2(items.mid(0, 2) == (QStringList{"张三", "王五"}), qPrintable(items.join(QLatin1Char(','))));
            QVERIFY(!items.contains(QStringLiteral("李四")));
            const QString shown = box->currentText();
            // A combo box normally jumps to the entry beginning with the typed letter, which would
            // be Wang. The text must stay as it was, since a stray key could otherwise change who
            // is responsible.
            QTest::keyClicks(box, QStringLiteral("W"));
            QCOMPARE(box->currentText(), shown);
        }
        QTest::keyClick(f->ComboBoxman, Qt::Key_Return);
        QVERIFY(f->EditMemo->hasFocus());
        QVERIFY(okvtest::chooseFromList(f->ComboBoxman, QStringLiteral("王五"), okvtest::Choose::MouseClick));
        // The plain 姓名 is stored, without the 工号 in front that the replaced E01.张三 had.
        QCOMPARE(readRow(db(), QStringLiteral("select 负责人 from 采购订单")).value("负责人").toString(), QStringLiteral("王五"));
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, QStringLiteral("张三"), okvtest::Choose::F4Keys));
        QCOMPARE(f->ComboBox1->currentText(), QStringLiteral("张三"));
    }

    // The date button and the supplier button fill their fields and the order.
    void dateAndSupplierPickers()
    {
        execute(fixture(), QStringLiteral("insert into 往来单位 (ID, 单位名称) values ('DW007', '南方五金')"));
        addOrder(fixture(), "O1", "CGDH-1");
        auto f = openForm();
        okvtest::ModalRecorder modal;
        // The handler stands in for the user while a dialog is open. It fills in whichever of the
        // two dialogs appears and returns that dialog's own result, so the window sees an ordinary
        // confirmation.
        modal.handler = [](QDialog *d) {
            if (auto *t = qobject_cast<TfrmTime *>(d)) {
                t->DateTimePicker1->setDate(QDate(2024, 5, 6));
                t->btnOKClick();
            } else if (auto *s = qobject_cast<TfrmChooseGYS *>(d)) {
                showActive(s);
                s->pickCurrentRow();
            }
            return d->result();
        };
        QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
        QCOMPARE(f->EditDate->text(), QStringLiteral("2024-05-06"));
        // The supplier is read as well, to show that picking a date writes the date and leaves the
        // other field alone.
        QCOMPARE(rowTexts(db(), QStringLiteral("select 日期, 供应商 from 采购订单")), QStringList{"2024-05-06|DW001.东方五金"});
        QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
        QCOMPARE(supplierPickerTarget, 9);
        QCOMPARE(modal.shown, (QStringList{"frmTime", "frmChooseGYS"}));
        // The field is put together from ID and 单位名称 with a dot between them, the same form that
        // addOrder uses.
        QCOMPARE(f->EditGongMan->text(), QStringLiteral("DW007.南方五金"));
        QCOMPARE(rowTexts(db(), QStringLiteral("select 日期, 供应商 from 采购订单")), QStringList{"2024-05-06|DW007.南方五金"});
        QCOMPARE(f->currentOrder(), QStringLiteral("O1"));
    }

    // 通过: the bill, the message, the list from its first row; the field
    // still being edited reaches order and bill. An order cancelled elsewhere
    // is not approved: the list is read again without a word.
    void approveFromTheForm()
    {
        addOrder(fixture(), "O1", "CGDH-1");
        addOrder(fixture(), "O2", "CGDH-2");
        addOrder(fixture(), "O3", "CGDH-3");
        addLine(fixture(), "O2", "HP001,六角螺栓,3,2.5");
        auto f = openForm();
        okvtest::BoxRecorder boxes;
        clickRow(f->DBGrid1, 1);
        // The text is typed and the field is not left, so nothing has been stored when 通过 is
        // clicked. The approval has to carry it.
        typeText(f->EditMemo, QStringLiteral("通过前改的"));
        QTest::mouseClick(f->SpeedButton5, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{"审核完毕,采购单通过"});
        QCOMPARE(rowTexts(db(), QStringLiteral("select ID, 备注 from 采购单")), QStringList{"O2|通过前改的"});
        QCOMPARE(rowTexts(db(), QStringLiteral("select 备注, 当前状态 from 采购订单 where ID = 'O2'")),
                 QStringList{"通过前改的|已审核"});
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 采购明细 where ID = 'O2'")), 1);
        // The approved order is gone from the list, and the first row becomes current instead of
        // the one that moved into O2's place.
        QCOMPARE(columnTexts(f->DBGrid1, OcBillNo), (QStringList{"CGDH-1", "CGDH-3"}));
        QCOMPARE(f->currentOrder(), QStringLiteral("O1"));

        // Row 1 is now O3. It is cancelled on another connection while this window still shows it
        // as pending.
        clickRow(f->DBGrid1, 1);
        m_db->elsewhere([](const QSqlDatabase &c) { QVERIFY(cancelPurchaseOrder(c, "O3")); });
        QTest::mouseClick(f->SpeedButton5, Qt::LeftButton);
        // The count stays at the one message of the first approval, so this click brought up
        // neither a success message nor an error.
        QCOMPARE(boxes.texts().size(), 1);
        QCOMPARE(columnTexts(f->DBGrid1, OcBillNo), QStringList{"CGDH-1"});
        QCOMPARE(f->currentOrder(), QStringLiteral("O1"));
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 采购单")), 1);

        // The last one approved: no current order, 通过 does nothing.
        QTest::mouseClick(f->SpeedButton5, Qt::LeftButton);
        QVERIFY(f->currentOrder().isEmpty());
        QTest::mouseClick(f->SpeedButton5, Qt::LeftButton);
        // Two bills, for O2 and O1. The click without a current order added none.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 采购单")), 2);
    }

    // 取消 asks first and cancels the current order, even when the highlight
    // stands elsewhere; the first remaining one becomes current.
    void cancelFromTheForm()
    {
        addOrder(fixture(), "O1", "CGDH-1");
        addOrder(fixture(), "O2", "CGDH-2");
        addOrder(fixture(), "O3", "CGDH-3");
        auto f = openForm();
        clickRow(f->DBGrid1, 1);
        QTest::keyClick(f->DBGrid1, Qt::Key_End); // the highlight moves, O2 stays current
        okvtest::BoxRecorder boxes;
        // Only the first question gets a prepared answer. The second is left to the recorder's
        // default, which the checks below show to be a confirmation.
        boxes.answers << QMessageBox::No;
        QTest::mouseClick(f->SpeedButton6, Qt::LeftButton);
        QCOMPARE(f->DBGrid1->model()->rowCount(), 3);
        QTest::mouseClick(f->SpeedButton6, Qt::LeftButton);
        QCOMPARE(boxes.boxes.size(), 2);
        QCOMPARE(boxes.boxes[1].title, QStringLiteral("系统提示"));
        QCOMPARE(boxes.boxes[1].text, QStringLiteral("您确定要取消吗?"));
        QVERIFY(boxes.boxes[1].icon == msg::Icon::Question);
        // O3 was highlighted and stays pending; O2 was current and is the one cancelled.
        QCOMPARE(rowTexts(db(), QStringLiteral("select ID, 当前状态 from 采购订单 order by 流水号")),
                 (QStringList{"O1|待审核", "O2|取消", "O3|待审核"}));
        QCOMPARE(columnTexts(f->DBGrid1, OcBillNo), (QStringList{"CGDH-1", "CGDH-3"}));
        QCOMPARE(f->currentOrder(), QStringLiteral("O1"));
    }

    // 新建 adds a picked goods to the current order; the editor opens on it.
    // Closed without saving, the lines stand on the first line; 修改 saves
    // and stands on the edited line; 金额合计 follows each change.
    void addAndEditLines()
    {
        // The new line takes 进货价 4, not 出货价 6, as the total of 10 below shows.
        execute(fixture(), QStringLiteral("insert into 货品目录 (ID, 编号, 名称, 仓位, 库存, 进货价, 出货价, 换算比率) "
                                     "values ('G7', 'HP007', '新品', '一号仓', 9, 4, 6, 2)"));
        addOrder(fixture(), "O1", "CGDH-1");
        addOrder(fixture(), "O2", "CGDH-2");
        addLine(fixture(), "O2", "HP001,六角螺栓,3,2");
        auto f = openForm();
        clickRow(f->DBGrid1, 1);

        okvtest::ModalRecorder modal;
        // The handler refers to this variable, so changing it later makes the same handler save in
        // the editor instead of closing it.
        bool saveInEditor = false;
        modal.handler = [&](QDialog *d) {
            if (auto *picker = qobject_cast<TfrmSelectFit *>(d)) {
                showActive(picker);
                // OK adds the goods while the picker is still open, and the editor comes up from
                // within this click. The picker is then closed as rejected, which does not take
                // back the line already added.
                QTest::mouseClick(picker->btnOK, Qt::LeftButton);
                picker->reject();
                return int(QDialog::Rejected);
            }
            // Any dialog other than the picker is taken to be the line editor. The cast is
            // unchecked, so a further dialog on this path would need a branch of its own.
            auto *e = static_cast<TfrmMdf *>(d);
            showActive(e);
            if (!saveInEditor)
                return int(QDialog::Rejected);
            typeText(e->Edit1, QStringLiteral("5"));
            QTest::mouseClick(e->SpeedButton1, Qt::LeftButton);
            return e->result();
        };
        QTest::mouseClick(f->SpeedButtonnew, Qt::LeftButton);
        QCOMPARE(modal.shown, (QStringList{"frmSelectFit", "frmMdf"}));
        // init() set this to 0 and cleared currentOrderId, so both values were set by the window
        // during this test.
        QCOMPARE(auditKind, 1);
        QCOMPARE(currentOrderId, QStringLiteral("O2"));
        QCOMPARE(columnTexts(f->DBGrid2, TfrmPuchAud::LnNo), (QStringList{"HP001", "HP007"}));
        QCOMPARE(f->DBGrid2->currentRow(), 0);
        QCOMPARE(f->currentOrder(), QStringLiteral("O2"));
        QCOMPARE(f->DBGrid1->currentIndex().row(), 1);
        QCOMPARE(f->DBGrid1->model()->index(1, OcTotal).data().toString(), QStringLiteral("10")); // 6 + 1 × 4
        // The new line went to the current order and not to the first one in the list.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 采购订单明细 where ID = 'O1'")), 0);

        saveInEditor = true;
        // The line to edit is the table's current row, and after the reload above that was the
        // first line.
        f->DBGrid2->setCurrentCell(1, TfrmPuchAud::LnNo);
        QTest::mouseClick(f->SpeedButtonMdf, Qt::LeftButton);
        QCOMPARE(columnTexts(f->DBGrid2, TfrmPuchAud::LnQuantity), (QStringList{"3", "5"}));
        QCOMPARE(f->DBGrid2->currentRow(), 1);
        // 3 × 2 for the first line and 5 × 4 for the edited one make 26. The stored total and the
        // one in the list are both checked, as the list has to be read again to show it.
        QCOMPARE(readRow(db(), QStringLiteral("select 金额合计 from 采购订单 where ID = 'O2'")).value("金额合计").toDouble(), 26.0);
        QCOMPARE(f->DBGrid1->model()->index(1, OcTotal).data().toString(), QStringLiteral("26"));
    }

    // 删除 asks first; the total follows, 0 after the only line.
    void deleteLines()
    {
        addOrder(fixture(), "O1", "CGDH-1", pending, "DW001.东方五金", "E01.张三", 11);
        addLine(fixture(), "O1", "HP001,六角螺栓,3,2");
        addLine(fixture(), "O1", "HP002,垫片,1,5");
        auto f = openForm();
        okvtest::BoxRecorder boxes;
        // Only the first question is answered with No; the later ones get the recorder's default,
        // which lets the deletes go ahead.
        boxes.answers << QMessageBox::No;
        f->DBGrid2->setCurrentCell(1, TfrmPuchAud::LnNo);
        QTest::mouseClick(f->SpeedButtonDel, Qt::LeftButton);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 采购订单明细")), 2);

        QTest::mouseClick(f->SpeedButtonDel, Qt::LeftButton);
        QCOMPARE(boxes.boxes[1].title, QStringLiteral("系统提示"));
        QCOMPARE(boxes.boxes[1].text, QStringLiteral("删除后将不能恢复你确定要继续吗?"));
        QCOMPARE(columnTexts(f->DBGrid2, TfrmPuchAud::LnNo), QStringList{"HP001"});
        // Without the line of 1 × 5 the total falls from 11 to 6.
        QCOMPARE(f->DBGrid1->model()->index(0, OcTotal).data().toString(), QStringLiteral("6"));

        // No row is chosen first: the remaining line is already the current one after the reload.
        QTest::mouseClick(f->SpeedButtonDel, Qt::LeftButton);
        QCOMPARE(f->DBGrid2->rowCount(), 0);
        QCOMPARE(readRow(db(), QStringLiteral("select 金额合计 from 采购订单")).value("金额合计").toDouble(), 0.0);
        QCOMPARE(f->DBGrid1->model()->index(0, OcTotal).data().toString(), QStringLiteral("0"));
        // No line: 修改 and 删除 do nothing.
        QTest::mouseClick(f->SpeedButtonDel, Qt::LeftButton);
        // Three questions belong to the three clicks made while a line existed. The fourth click
        // found no line and did not even ask.
        QCOMPARE(boxes.boxes.size(), 3);
    }

    // Once another workstation approved the order, a line change here is
    // refused with nothing changed, and the order leaves the list.
    void lineChangeRefusedAfterApprovalElsewhere()
    {
        addOrder(fixture(), "O1", "CGDH-1");
        addOrder(fixture(), "O2", "CGDH-2");
        addLine(fixture(), "O1", "HP001,六角螺栓,3,2");
        auto f = openForm();
        // Approved on another connection after the window was filled, so the window still offers
        // O1 and its line for editing.
        m_db->elsewhere([](const QSqlDatabase &c) { QVERIFY(approvePurchaseOrder(c, approval("O1")).approved); });
        const QString before = snapshot(db());

        okvtest::BoxRecorder boxes;
        okvtest::ModalRecorder modal;
        modal.handler = [](QDialog *d) {
            auto *e = qobject_cast<TfrmMdf *>(d);
            if (!e)
                return int(QDialog::Rejected);
            showActive(e);
            // The editor opens and accepts the entry as usual; the order's state is found to have
            // changed only on saving.
            typeText(e->Edit1, QStringLiteral("9"));
            QTest::mouseClick(e->SpeedButton1, Qt::LeftButton);
            return e->result();
        };
        QTest::mouseClick(f->SpeedButtonMdf, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{orderNotPendingText});
        QCOMPARE(snapshot(db()), before);
        QCOMPARE(columnTexts(f->DBGrid1, OcBillNo), QStringList{"CGDH-2"});
        QCOMPARE(f->currentOrder(), QStringLiteral("O2"));

        // The same for a delete of a window still showing it.
        addOrder(fixture(), "O3", "CGDH-3");
        addLine(fixture(), "O3", "HP001,六角螺栓,3,2");
        // O3 was added after the window last read its list, so a search is needed to bring it in.
        // Only CGDH-3 contains a 3, which makes it current.
        QVERIFY(okvtest::chooseFromList(f->ComboBoxQuery, QStringLiteral("按单据编号查询"), okvtest::Choose::F4Keys));
        typeText(f->EditContent, QStringLiteral("3"));
        QCOMPARE(f->currentOrder(), QStringLiteral("O3"));
        m_db->elsewhere([](const QSqlDatabase &c) { QVERIFY(cancelPurchaseOrder(c, "O3")); });
        const QString cancelled = snapshot(db());
        QTest::mouseClick(f->SpeedButtonDel, Qt::LeftButton);
        // The question before the delete is recorded too, so the refusal is looked for as the last
        // text.
        QCOMPARE(boxes.texts().last(), orderNotPendingText);
        QCOMPARE(snapshot(db()), cancelled);
        // CGDH-2 does not contain the 3 still being searched for, yet O2 becomes current: after a
        // refusal the list goes back to all pending orders.
        QCOMPARE(f->currentOrder(), QStringLiteral("O2"));
    }
};

// The widgets need a QApplication, which this macro creates before running the tests. The class
// with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included at the end
// of that same file.
QTEST_MAIN(TestPurchaseAudit)
#include "tst_purchase_audit.moc"
