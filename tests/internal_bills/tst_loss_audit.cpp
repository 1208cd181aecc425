// The loss-report audit: approval (stock to 报损仓, both ledger directions,
// states) and its refusals that leave nothing behind, a second approval from
// another workstation, cancelling, searching, printing, and the form with its
// line loop through the goods picker and the line editor.

#include "AppConfig.h"
#include "AuditLines.h"
#include "Clock.h"
#include "FormMessages.h"
#include "GoodsPicker.h"
#include "InternalBillsMenu.h"
#include "InternalPosting.h"
#include "LineEditor.h"
#include "LossAudit.h"
#include "Pinyin.h"
#include "TestSupport.h"
#include "formDataModule.h"
#include "formMain.h"
#include "frmBaoSunAud.h"
#include "frmMdf.h"
#include "frmSelectFit.h"
#include "frmYuanGongMuLu.h"
#include "gUnitVemtrix.h"
#include "platform/db/Dialect.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTableWidget>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <optional>

using namespace okv;
using namespace okv::internal;

using okvtest::readRow;
using okvtest::readRows;

namespace {

// Default state of a report made by addReport, and the one approveLossReport accepts: the refusal
// rows with 已审核 and 取消 get lossNotPendingText. searchLossReports also lists reports in this state
// alone.
const QString pending = QStringLiteral("待审核");

// "编号,名称,仓位,库存,辅助库存[,换算比率]"
void addGoods(const QSqlDatabase &db, const QString &spec)
{
    // The split keeps empty fields, so "HP004,扳手,,5,0" gives f[2] as empty text with 库存 in f[3].
    // An empty 仓位 is passed on as it stands here, while addLine turns it into NULL; the approvals
    // row "a line without location" depends on the approval matching the two.
    const QStringList f = spec.split(QLatin1Char(','));
    // Without a sixth field the ratio is a typed null, so the column holds NULL and not 0.
    // goodsState then shows "rnull", which a test can tell from a ratio of 0.
    const QVariant ratio = f.size() > 5 ? QVariant(f[5].toDouble()) : QVariant(QMetaType::fromType<double>());
    // ID is built from the 编号 alone, so rows of one goods at several locations share it, while 助记码
    // includes the 仓位. A 拼音码 such as M-HP001一号仓 in a ledger line therefore shows which row it was
    // taken from. The fixed 进货价 1 and 出货价 2 matter too: the picker test counts on 1 for its
    // amount, and the ledger test shows that neither reaches a new 报损仓 row.
    execute(db,
            QStringLiteral("insert into 货品目录 (ID, 编号, 名称, 仓位, 库存, 辅助库存, 换算比率, 助记码, 进货价, 出货价, 警戒库存) "
                           "values (:id, :no, :name, :loc, :stock, :aux, :ratio, :m, 1, 2, 0)"),
            {{"id", QStringLiteral("G-") + f[0]}, {"no", f[0]}, {"name", f[1]}, {"loc", f[2]}, {"stock", f[3].toDouble()},
             {"aux", f[4].toDouble()}, {"ratio", ratio}, {"m", QStringLiteral("M-") + f[0] + f[2]}});
}

// Stores a report header without lines; 金额合计 starts at 0 and is not derived from lines added
// later, so a test that needs a right total must cause a recompute. 部门编号 stays D01 whatever 报损部门
// is passed in.
void addReport(const QSqlDatabase &db, const QString &id, const QString &billNo, const QString &date,
               const QString &state = pending, const QString &dept = QStringLiteral("D01.质检部"),
               const QString &clerk = QStringLiteral("E01.张三"))
{
    // The 摘要 holds single quotes on purpose: it has to come through the ledger's 单据备注 and the
    // printout's Memo7 unchanged, which fails if a value is pasted into the SQL text instead of
    // bound.
    execute(db,
            QStringLiteral("insert into 货品报损单 (ID, 单据编号, 日期, 开单员, 当前状态, 报损部门, 部门编号, 部门经理, 财务, "
                           "复核员, 金额合计, 摘要, 时间) values (:id, :no, :date, :clerk, :state, :dept, :deptNo, :manager, "
                           ":finance, :checker, 0, :remark, :time)"),
            {{"id", id}, {"no", billNo}, {"date", date}, {"clerk", clerk}, {"state", state}, {"dept", dept},
             {"deptNo", QStringLiteral("D01")}, {"manager", QStringLiteral("陈经理")},
             {"finance", QStringLiteral("E09.钱七")}, {"checker", QStringLiteral("E10.孙九")},
             {"remark", QStringLiteral("it's 'bad'")}, {"time", QStringLiteral("10:00:00")}});
}

// "编号,名称,仓位,数量,辅助数量,单价[,换算比率]"; an empty 仓位 is stored as NULL.
// Returns the line's 流水号.
QString addLine(const QSqlDatabase &db, const QString &billId, const QString &spec)
{
    // Fields 0 to 5 are required and the seventh is optional, one place later than in addGoods
    // because a line also has a price. 金额 is worked out here: "HP001,六角螺栓,一号仓,3,0.3,2.5" stores 3
    // × 2.5 = 7.5. The report's 金额合计 is left as it was.
    const QStringList f = spec.split(QLatin1Char(','));
    const QVariant ratio = f.size() > 6 ? QVariant(f[6].toDouble()) : QVariant(QMetaType::fromType<double>());
    const QVariant location = f[2].isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(f[2]);
    // The statement is a named object because lastInsertKey needs the query that did the insert to
    // find the new 流水号. The columns 结存, 原有库存数量, 辅助库存结存, 原有辅助数量 and 拼音码 are left unset, so a
    // snapshot shows whether an approval has filled them.
    Sql q(db, QStringLiteral("insert into 货品报损明细 (编号, 名称, 规格, 单位, 辅助单位, 辅助数量, 数量, 单价, 金额, ID, 条码, "
                             "仓位, 供应商, 类别, 换算比率) values (:no, :name, 'M8', '个', '盒', :aux, :qty, :price, :amount, "
                             ":id, :barcode, :loc, '东方五金', '紧固件', :ratio)"));
    q.exec({{"no", f[0]}, {"name", f[1]}, {"loc", location}, {"qty", f[3].toDouble()}, {"aux", f[4].toDouble()},
            {"price", f[5].toDouble()}, {"amount", f[3].toDouble() * f[5].toDouble()}, {"id", billId},
            {"barcode", QStringLiteral("690") + f[0]}, {"ratio", ratio}});
    // Returned as text, the form in which lineeditor::updateStoredLine, deleteLossLine and
    // currentFit.detailRowKey hold it; tests that bind it in their own SQL turn it back with
    // toLongLong.
    return QString::number(lastInsertKey(q));
}

QString num(const QVariant &v)
{
    return v.isNull() ? QStringLiteral("null") : QString::number(v.toDouble());
}

// Every goods row as "编号@仓位=库存/辅助库存", with " r" + 换算比率 at 报损仓, sorted.
QString goodsState(const QSqlDatabase &db)
{
    QStringList parts;
    // The ratio is added for 报损仓 rows alone, since that is where an approval has to choose one
    // when it creates the row. The values go in with one arg call, so a percent sign inside a
    // value would not be taken for a place marker.
    for (const QVariantMap &g : readRows(db, QStringLiteral("select 编号, 仓位, 库存, 辅助库存, 换算比率 from 货品目录")))
        parts << QStringLiteral("%1@%2=%3/%4%5")
                     .arg(g["编号"].toString(), g["仓位"].toString(), num(g["库存"]), num(g["辅助库存"]),
                          g["仓位"].toString() == lossLocation ? QStringLiteral(" r") + num(g["换算比率"]) : QString());
    // By 编号, then 仓位, the same on both engines whatever their collation.
    std::sort(parts.begin(), parts.end());
    // QString compares by code unit, so for one goods 一号仓 comes before 二号仓 and both before 报损仓.
    // Expected strings in the tests have to list the rows in that order.
    return parts.join(QLatin1Char(' '));
}

// Everything an approval could change.
QString snapshot(const QSqlDatabase &db)
{
    // Joins goods rows, row counts of the ledger and line tables, report headers and the lines'
    // stock columns into one text to compare before and after. Quantities, prices and amounts of
    // the lines are not in it; tests where a line could be edited add lineState.
    QStringList parts{goodsState(db)};
    for (const char *t : {"出入库单", "出入库明细", "货品报损明细"})
        parts << QString::fromUtf8(t) + QLatin1Char('=')
                     + QString::number(okvtest::count(db, QStringLiteral("select count(*) from ") + QString::fromUtf8(t)));
    // Each report appears as 单据编号:当前状态:审核人:审核日期:金额合计. The cancel test replaces
    // "HPBS-240301-001:待审核" inside the text, so changing the order or the separators here breaks
    // it.
    for (const QVariantMap &r : readRows(db, QStringLiteral("select 单据编号, 当前状态, 审核人, 审核日期, 金额合计 from 货品报损单 "
                                                            "order by 流水号")))
        parts << QStringLiteral("%1:%2:%3:%4:%5")
                     .arg(r["单据编号"].toString(), r["当前状态"].toString(), r["审核人"].toString(),
                          r["审核日期"].toString(), num(r["金额合计"]));
    // Before an approval a line reads "null/null/null/null/", since addLine sets none of these
    // columns. A refused approval that had already written its stock figures would show up as
    // numbers here.
    for (const QVariantMap &l : readRows(db, QStringLiteral("select 结存, 原有库存数量, 辅助库存结存, 原有辅助数量, 拼音码 "
                                                            "from 货品报损明细 order by 流水号")))
        parts << QStringLiteral("%1/%2/%3/%4/%5")
                     .arg(num(l["结存"]), num(l["原有库存数量"]), num(l["辅助库存结存"]), num(l["原有辅助数量"]),
                          l["拼音码"].toString());
    return parts.join(QLatin1Char(' '));
}

// Every stored line's 流水号, report, goods and numbers, in order.
QString lineState(const QSqlDatabase &db)
{
    // Complements snapshot with what a user can change on a line. A line HP001 of 3 at 2 in report
    // B1 reads "key:B1:HP001:3/0x2=6", so an edit, a deletion or a line moved to another report
    // alters the text.
    QStringList parts;
    for (const QVariantMap &l : readRows(db, QStringLiteral("select 流水号, ID, 编号, 数量, 辅助数量, 单价, 金额 "
                                                            "from 货品报损明细 order by 流水号")))
        parts << QStringLiteral("%1:%2:%3:%4/%5x%6=%7")
                     .arg(l["流水号"].toString(), l["ID"].toString(), l["编号"].toString(), num(l["数量"]),
                          num(l["辅助数量"]), num(l["单价"]), num(l["金额"]));
    return parts.join(QLatin1Char(' '));
}

// True once `sql`, a count over pg_stat_activity, gives `n`; the activity is
// read afresh each time, also inside a transaction.
bool waitForActivity(const QSqlDatabase &db, const QString &sql, int n, Binds binds = {})
{
    // Polls every 20 ms for at most a minute, so a condition that is never met ends as a failed
    // check in the caller instead of a hanging test run.
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        // PostgreSQL may keep the activity it first read for the rest of a transaction; without
        // clearing that copy the loop could compare the same old count until the deadline.
        scalar(db, QStringLiteral("select pg_stat_clear_snapshot()"));
        // The count must equal n, not merely reach it, so an extra blocked session keeps the wait
        // going and makes it fail at the deadline.
        if (scalar(db, sql, binds).toInt() == n)
            return true;
        QThread::msleep(20);
    }
    return false;
}

QString cellText(const QTableWidget *grid, int row, int column)
{
    // QTableWidget returns null for a cell that was never given an item, so such a cell reads as
    // empty text here.
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

QStringList column(const QTableWidget *grid, int column)
{
    // Gives one text per row from top to bottom, so comparing with a list checks the number of
    // rows, their order and their content together. An empty grid gives an empty list.
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << cellText(grid, r, column);
    return out;
}

// Shows a window and waits until it is active, because keyboard focus, and with it the key clicks
// of these tests, depends on the active window.
void showActive(QWidget *w)
{
    w->show();
    w->activateWindow();
    // qFail records the failure but does not leave the caller; the test function goes on with a
    // window that may not get its keys, so later failures in the same test can follow from this
    // one.
    if (!QTest::qWaitForWindowActive(w))
        QTest::qFail("the window did not become active", __FILE__, __LINE__);
}

// Replaces the whole content by key presses. Selecting first makes the first key overwrite the old
// text, and real keys raise the edit signals that setText does not, so a dialog reacts as it does
// to a user.
void type(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

using okvtest::textsOf;

} // namespace

// Tests at three levels: the approval, cancel, search and print functions called directly, the
// same functions raced against other connections, and the form driven by clicks and keys. Rows are
// mostly put in through fixture() while the code under test works on db(). init gives each test
// function and data row empty tables and reset globals, so no test may rely on rows of an earlier
// one.
class TestLossAudit : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    // Both accessors dereference m_db, so they may be called between the end of initTestCase and
    // cleanupTestCase. The raced tests hand m_db->settings() to a second workstation instead,
    // since a connection belongs to the thread that opened it.
    QSqlDatabase db() const { return m_db->db(); }
    QSqlDatabase fixture() const { return m_db->fixture(); }

    // The approval date 2024-03-02 differs from the report date and the test clock, both
    // 2024-03-01. That lets the ledger test show that 制单日期 and 审核日期 come from the approval while
    // the ledger numbers carry 240301.
    LossApproval approval(const QString &billId) const
    {
        return {billId, QStringLiteral("E05.审核员"), QStringLiteral("2024-03-02")};
    }

    // The caller owns the form. The global frmBaoSunAud is set as well, before the form is shown,
    // so that code reaching the form through it finds this one. Showing it loads the list, so the
    // test must add its rows before calling this.
    std::unique_ptr<TfrmBaoSunAud> openForm()
    {
        auto form = std::make_unique<TfrmBaoSunAud>();
        frmBaoSunAud = form.get();
        showActive(form.get());
        return form;
    }

private slots:
    void initTestCase()
    {
        // Checked before anything is created. A skip in initTestCase skips all the test functions,
        // so none of them meets an empty m_db.
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
        config::setExecutableDir(QCoreApplication::applicationDirPath());
        // These texts come back in expected values: appTitle in the status panel "仓库系统-[货品报损审核]",
        // bannerLine in the printout's Memo4. A test that changes one must put it back, because
        // init does not set them again.
        appTitle = QStringLiteral("仓库系统");
        companyName = QStringLiteral("甲公司");
        bannerLine = QStringLiteral("Oskavel商业进销存-标准版");
        registerAuditLineHelpers();
    }

    void init()
    {
        // One transaction empties all six tables, so a failure halfway leaves them as they were
        // instead of partly cleared.
        Transaction clear(fixture());
        for (const char *t : {"货品目录", "货品报损单", "货品报损明细", "出入库单", "出入库明细", "员工目录"})
            execute(fixture(), QStringLiteral("delete from ") + QString::fromUtf8(t));
        clear.commit();
        // Pins the program's clock to 2024-03-01, which makes the first ledger numbers of a test
        // CK-240301-001 and RK-240301-001. QDate::currentDate is not affected, so tests of the
        // form's date fields work with the real date.
        setClockForTesting([] { return QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC); });
        // The picker, the line editor and the forms pass the line, the report ID and the kind of
        // audit through these globals; a leftover value from an earlier test could make a missing
        // assignment look right.
        currentFit = repairFit{};
        currentBillId.clear();
        auditKind = 0;
        printSignature = 0;
    }

    void cleanup()
    {
        // The dialogs may outlive the test that opened them. Their globals are guarded pointers,
        // so one that is already gone gives null, and deleting null does nothing.
        delete frmMdf.data();
        delete frmSelectFit.data();
        delete frmYuanGongMuLu.data();
        // Clears the pointer without deleting the form, which belongs to the test's own unique_ptr
        // or to its MDI window.
        frmBaoSunAud = nullptr;
        // Deferred deletions normally wait for the event loop; they are carried out here so that
        // no object of this test is still alive when the next one opens its windows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void cleanupTestCase()
    {
        // An empty function takes the pinned clock away. Resetting m_db is also right after a
        // skipped start, when it was never filled, since reset on an empty unique_ptr does
        // nothing.
        setClockForTesting({});
        m_db.reset();
    }

    // Stock after approval at the lines' locations and at 报损仓, and how many
    // ledger lines each direction writes.
    void approvals_data()
    {
        QTest::addColumn<QStringList>("goods");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("outLines");
        QTest::addColumn<int>("inLines");

        // The usual stock row of these cases: 10 pieces, 1 auxiliary unit, ratio 10. Expected
        // texts follow goodsState, so "=7/0.7" means 库存 7 and 辅助库存 0.7, and "r10" is the ratio at
        // 报损仓.
        const QString bolt = QStringLiteral("HP001,六角螺栓,一号仓,10,1,10");
        // 10 − 3 = 7 and 1 − 0.3 = 0.7 stay behind, while 3 and 0.3 make the new row. The line has
        // no ratio of its own, and 3 / 0.3 gives the 10 expected for that row.
        QTest::newRow("first loss creates the 报损仓 row")
            << QStringList{bolt} << QStringList{"HP001,六角螺栓,一号仓,3,0.3,2"}
            << "HP001@一号仓=7/0.7 HP001@报损仓=3/0.3 r10" << 1 << 1;
        // Adds to what is there, 2 + 3 = 5 and 0.2 + 0.3 = 0.5. The row keeps its own ratio of 8
        // although this line's quantities would give 10.
        QTest::newRow("a later loss adds to it")
            << QStringList{bolt, "HP001,六角螺栓,报损仓,2,0.2,8"} << QStringList{"HP001,六角螺栓,一号仓,3,0.3,2"}
            << "HP001@一号仓=7/0.7 HP001@报损仓=5/0.5 r8" << 1 << 1;
        // Each location is checked against its own lines: 3 of 10 and 9 of 9.
        QTest::newRow("one goods at two locations")
            << QStringList{bolt, "HP001,六角螺栓,二号仓,9,0,10"}
            << QStringList{"HP001,六角螺栓,一号仓,3,0,2", "HP001,六角螺栓,二号仓,9,0,2"}
            << "HP001@一号仓=7/1 HP001@二号仓=0/0 HP001@报损仓=12/0 r10" << 2 << 2;
        // 1 + 3 takes all 4 pieces and 0.5 + 1.5 both auxiliary units: using up the stock exactly
        // is allowed. The first line creates the 报损仓 row and the second adds to it, so both lines
        // end in one row of 4/2.
        QTest::newRow("two lines take a row's whole stock")
            << QStringList{"HP002,垫片,一号仓,4,2,2"} << QStringList{"HP002,垫片,一号仓,1,0.5,1", "HP002,垫片,一号仓,3,1.5,1"}
            << "HP002@一号仓=0/0 HP002@报损仓=4/2 r2" << 2 << 2;
        // No division by an auxiliary quantity of 0: the line's ratio, else its goods row's.
        QTest::newRow("auxiliary quantity 0, the line's ratio")
            << QStringList{bolt} << QStringList{"HP001,六角螺栓,一号仓,2,0,2,12"}
            << "HP001@一号仓=8/1 HP001@报损仓=2/0 r12" << 1 << 1;
        // Same case without the seventh field: the line's ratio is NULL and its auxiliary quantity
        // 0, so the new row takes the 10 of the goods row at 一号仓. The auxiliary stock stays at 1.
        QTest::newRow("auxiliary quantity 0, the row's ratio")
            << QStringList{bolt} << QStringList{"HP001,六角螺栓,一号仓,2,0,2"}
            << "HP001@一号仓=8/1 HP001@报损仓=2/0 r10" << 1 << 1;
        // The zero line comes first, so passing over it must not end the approval: HP001 after it
        // still moves. HP003 gets no 报损仓 row and no ledger line, which is why one line is expected
        // in each direction and not two.
        QTest::newRow("quantity 0 at an empty row is passed over")
            << QStringList{bolt, "HP003,弹簧,一号仓,0,0"}
            << QStringList{"HP003,弹簧,一号仓,0,0,4", "HP001,六角螺栓,一号仓,1,0,2"}
            << "HP001@一号仓=9/1 HP001@报损仓=1/0 r10 HP003@一号仓=0/0" << 1 << 1;
        // The 报损仓 row the second line makes is not there for the first:
        // its ledger starts from nothing with the line that made it.
        QTest::newRow("quantity 0 at a 报损仓 row a later line makes is passed over")
            << QStringList{bolt} << QStringList{"HP001,六角螺栓,报损仓,0,0,2", "HP001,六角螺栓,一号仓,3,0.3,2"}
            << "HP001@一号仓=7/0.7 HP001@报损仓=3/0.3 r10" << 1 << 1;
        QTest::newRow("a line without location takes the row without one")
            << QStringList{"HP004,扳手,,5,0"} << QStringList{"HP004,扳手,,2,0,3"}
            << "HP004@=3/0 HP004@报损仓=2/0 rnull" << 1 << 1;
    }

    void approvals()
    {
        QFETCH(QStringList, goods);
        QFETCH(QStringList, lines);
        QFETCH(QString, after);
        QFETCH(int, outLines);
        QFETCH(int, inLines);
        // Goods, header and lines are stored in the order of the data row. The order of the lines
        // matters to the approval: which line creates a 报损仓 row and which adds to it depends on
        // it.
        for (const QString &g : goods)
            addGoods(fixture(), g);
        addReport(fixture(), QStringLiteral("B1"), QStringLiteral("HPBS-240301-001"), QStringLiteral("2024-03-01"));
        for (const QString &l : lines)
            addLine(fixture(), QStringLiteral("B1"), l);

        // Runs as one call on db(); the checks below read the same connection. On a refusal
        // QVERIFY2 prints the approval's own message, which tells more than a false flag.
        const LossApprovalResult r = approveLossReport(db(), approval(QStringLiteral("B1")));
        QVERIFY2(r.approved, qPrintable(r.message));
        QCOMPARE(r.message, QStringLiteral("货品报损成功"));
        QCOMPARE(goodsState(db()), after);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库明细 where 类型 = '出库'")), outLines);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库明细 where 类型 = '入库'")), inLines);
        // One approval writes one header for each direction, however many lines it has: the rows
        // expecting two ledger lines each way still have two headers.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库单")), 2);
        QCOMPARE(readRow(db(), QStringLiteral("select 当前状态 from 货品报损单 where ID = 'B1'")).value("当前状态").toString(),
                 QStringLiteral("已审核"));
    }

    // The two ledger headers with their lines, the new 报损仓 row, the lines'
    // stock columns and the report's state, for a first loss and a later one.
    void approvalWritesLedgerAndState()
    {
        // HP001 has no row at 报损仓 and HP002 has one with 1/0.5, so a single approval goes through
        // both paths, creating a row and adding to one.
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,10,1,10"));
        addGoods(fixture(), QStringLiteral("HP002,垫片,一号仓,4,2,2"));
        addGoods(fixture(), QStringLiteral("HP002,垫片,报损仓,1,0.5,2"));
        addReport(fixture(), QStringLiteral("B1"), QStringLiteral("HPBS-240301-001"), QStringLiteral("2024-03-01"));
        const QString first = addLine(fixture(), QStringLiteral("B1"), QStringLiteral("HP001,六角螺栓,一号仓,3,0.3,2.5"));
        const QString second = addLine(fixture(), QStringLiteral("B1"), QStringLiteral("HP002,垫片,一号仓,4,2,1"));

        const LossApprovalResult r = approveLossReport(db(), approval(QStringLiteral("B1")));
        QVERIFY2(r.approved, qPrintable(r.message));
        // The numbers take their date from 2024-03-01, not from the approval date 2024-03-02, and
        // start at 001 because init emptied the ledger.
        QCOMPARE(r.outLedgerNo, QStringLiteral("CK-240301-001"));
        QCOMPARE(r.inLedgerNo, QStringLiteral("RK-240301-001"));

        const QList<QVariantMap> headers = readRows(db(), QStringLiteral("select * from 出入库单 order by 流水号"));
        QCOMPARE(headers.size(), 2);
        // Ordered by 流水号, the 出库 header comes first, so it was written first. It has a generated
        // ID of 24 characters, while the 入库 header reuses the report's ID B1; the ledger lines
        // below are told apart by that.
        const QString outId = headers[0]["ID"].toString();
        QCOMPARE(outId.size(), 24);
        QCOMPARE(headers[1]["ID"].toString(), QStringLiteral("B1"));
        // Apart from number and direction the two headers must be alike: both refer back to the
        // report, carry the approver as 制单人 and 审核人, and are already 已审核, so nobody has to approve
        // them again.
        for (int i = 0; i < 2; ++i) {
            const QVariantMap &h = headers[i];
            QCOMPARE(h["单据编号"].toString(), i == 0 ? r.outLedgerNo : r.inLedgerNo);
            QCOMPARE(h["单据类别"].toString(), i == 0 ? QStringLiteral("出库") : QStringLiteral("入库"));
            QCOMPARE(h["引用单号"].toString(), QStringLiteral("HPBS-240301-001"));
            QCOMPARE(h["引用ID"].toString(), QStringLiteral("B1"));
            QCOMPARE(h["引用类别"].toString(), QStringLiteral("货品报损"));
            QCOMPARE(h["原因"].toString(), QStringLiteral("货品报损"));
            QCOMPARE(h["制单日期"].toString(), QStringLiteral("2024-03-02"));
            QCOMPARE(h["审核日期"].toString(), QStringLiteral("2024-03-02"));
            QCOMPARE(h["制单人"].toString(), QStringLiteral("E05.审核员"));
            QCOMPARE(h["审核人"].toString(), QStringLiteral("E05.审核员"));
            QCOMPARE(h["单据备注"].toString(), QStringLiteral("it's 'bad'"));
            QCOMPARE(h["相关单位"].toString(), QStringLiteral("D01.质检部"));
            QCOMPARE(h["单位编号"].toString(), QStringLiteral("D01"));
            // A null string equals an empty one in this comparison, so it holds whether the column
            // is NULL or empty.
            QCOMPARE(h["联系人"].toString(), QString());
            QCOMPARE(h["当前状态"].toString(), QStringLiteral("已审核"));
            QCOMPARE(h["是否红冲"].toInt(), 0);
        }

        // ID, 类型, 编号, 仓位, before → after, auxiliary before → after, 拼音码, 换算比率.
        QStringList ledger;
        // The first arg call fills the nine lowest markers, %1 to %9, and the second the four
        // left, %10 to %13. The generated ID of the 出库 header differs from run to run, so it is
        // written as CK.
        for (const QVariantMap &l : readRows(db(), QStringLiteral("select * from 出入库明细 order by 流水号")))
            ledger << QStringLiteral("%1 %2 %3@%4 %5>%6 %7>%8 %9 r%10 %11x%12=%13")
                          .arg(l["ID"].toString() == outId ? QStringLiteral("CK") : l["ID"].toString(),
                               l["类型"].toString(), l["编号"].toString(), l["仓位"].toString(), num(l["原有库存数量"]),
                               num(l["结存"]), num(l["原有辅助数量"]), num(l["辅助库存结存"]), l["拼音码"].toString())
                          .arg(num(l["换算比率"]), num(l["数量"]), num(l["单价"]), num(l["金额"]));
        // The lines alternate: each report line writes its 出库 line and then its 入库 line before the
        // next one starts. The 出库 lines keep the report line's own missing ratio, the 入库 lines
        // show the ratio of the 报损仓 row. The 拼音码 of the new row is made from the name, that of an
        // existing row is its 助记码.
        QCOMPARE(ledger, (QStringList{
                             "CK 出库 HP001@一号仓 10>7 1>0.7 M-HP001一号仓 rnull 3x2.5=7.5",
                             "B1 入库 HP001@报损仓 0>3 0>0.3 " + ChnToPY(QStringLiteral("六角螺栓")) + " r10 3x2.5=7.5",
                             "CK 出库 HP002@一号仓 4>0 2>0 M-HP002一号仓 rnull 4x1=4",
                             "B1 入库 HP002@报损仓 1>5 0.5>2.5 M-HP002报损仓 r2 4x1=4",
                         }));

        // The goods row created at 报损仓: the line's values, the goods' own ID.
        const QVariantMap created = readRow(db(), QStringLiteral("select * from 货品目录 where 编号 = 'HP001' and 仓位 = '报损仓'"));
        // The ID is the one of the row the goods came from, so the rows of one goods at different
        // locations keep a common ID; 编号 with 仓位 tells them apart.
        QCOMPARE(created["ID"].toString(), QStringLiteral("G-HP001"));
        QCOMPARE(created["规格"].toString(), QStringLiteral("M8"));
        QCOMPARE(created["单位"].toString(), QStringLiteral("个"));
        QCOMPARE(created["辅助单位"].toString(), QStringLiteral("盒"));
        QCOMPARE(created["条码"].toString(), QStringLiteral("690HP001"));
        QCOMPARE(created["供应商"].toString(), QStringLiteral("东方五金"));
        QCOMPARE(created["类别"].toString(), QStringLiteral("紧固件"));
        // Both prices are the line's 单价 of 2.5, not the 1 and 2 of the goods row at 一号仓. 警戒库存
        // becomes 3, the quantity of the line that created the row.
        QCOMPARE(created["进货价"].toDouble(), 2.5);
        QCOMPARE(created["出货价"].toDouble(), 2.5);
        QCOMPARE(created["警戒库存"].toDouble(), 3.0);
        QCOMPARE(created["助记码"].toString(), ChnToPY(QStringLiteral("六角螺栓")));

        const QVariantMap report = readRow(db(), QStringLiteral("select * from 货品报损单 where ID = 'B1'"));
        QCOMPARE(report["当前状态"].toString(), QStringLiteral("已审核"));
        QCOMPARE(report["审核人"].toString(), QStringLiteral("E05.审核员"));
        QCOMPARE(report["审核日期"].toString(), QStringLiteral("2024-03-02"));
        // Each line keeps its own goods row's movement.
        auto lineStock = [this](const QString &key) {
            // The key is text and the column a number, so it is bound as an integer; PostgreSQL
            // does not compare the two types by itself.
            const QVariantMap l = readRow(db(), QStringLiteral("select * from 货品报损明细 where 流水号 = :k"),
                                          {{"k", key.toLongLong()}});
            return QStringLiteral("%1>%2 %3>%4 %5")
                .arg(num(l["原有库存数量"]), num(l["结存"]), num(l["原有辅助数量"]), num(l["辅助库存结存"]),
                     l["拼音码"].toString());
        };
        // A report line records the movement at the location the goods left: 10 to 7 at 一号仓, not 0
        // to 3 at 报损仓, which stands in the 入库 ledger line alone.
        QCOMPARE(lineStock(first), QStringLiteral("10>7 1>0.7 M-HP001一号仓"));
        QCOMPARE(lineStock(second), QStringLiteral("4>0 2>0 M-HP002一号仓"));
    }

    // A report of 1200 lines is approved whole.
    void approvalTakesEveryLine()
    {
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,5000,0,1"));
        addReport(fixture(), QStringLiteral("B1"), QStringLiteral("HPBS-240301-001"), QStringLiteral("2024-03-01"));
        {
            // One transaction around the 1200 inserts saves a commit for each line. The block ends
            // it before the approval starts on the other connection, which could not see
            // uncommitted lines.
            Transaction t(fixture());
            for (int i = 0; i < 1200; ++i)
                addLine(fixture(), QStringLiteral("B1"), QStringLiteral("HP001,六角螺栓,一号仓,1,0,1"));
            t.commit();
        }
        const LossApprovalResult r = approveLossReport(db(), approval(QStringLiteral("B1")));
        QVERIFY2(r.approved, qPrintable(r.message));
        // 5000 − 1200 = 3800 stay and 1200 arrive, with two ledger lines for each report line,
        // 2400 in all. An approval that read or updated just a first batch of lines would miss
        // these sums, and the last check would find lines without a 结存.
        QCOMPARE(goodsState(db()), QStringLiteral("HP001@一号仓=3800/0 HP001@报损仓=1200/0 r1"));
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库明细")), 2400);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 货品报损明细 where 结存 is null")), 0);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("billId");
        QTest::addColumn<QString>("message");

        // The text names the goods by 编号 and 名称, so it also shows that the approval blames the
        // right line: in the rows below HP002 is there too and has enough stock.
        const QString shortBolt = lossShortageText(QStringLiteral("HP001"), QStringLiteral("六角螺栓"));
        // The line that fits comes first and the one over stock second, 11 of 10. A check done
        // line by line while already moving stock would have taken HP002 from its row, which the
        // snapshot would show.
        QTest::newRow("a line over its row's stock")
            << pending << QStringList{"HP002,垫片,一号仓,1,0,1", "HP001,六角螺栓,一号仓,11,0,2"} << "B1" << shortBolt;
        // 6 and 5 each fit into 10, but together they are 11. The need has to be summed per goods
        // row, also when another goods stands between the two lines.
        QTest::newRow("two lines of one row over its stock together")
            << pending << QStringList{"HP001,六角螺栓,一号仓,6,0,2", "HP002,垫片,一号仓,1,0,1", "HP001,六角螺栓,一号仓,5,0,2"}
            << "B1" << shortBolt;
        // HP001 has 10 pieces at 一号仓, yet the line asks at 三号仓: stock at another location does not
        // count, and a missing row is reported as a shortage.
        QTest::newRow("no goods row at the line's location")
            << pending << QStringList{"HP001,六角螺栓,三号仓,1,0,2"} << "B1" << shortBolt;
        QTest::newRow("already approved") << "已审核" << QStringList{"HP001,六角螺栓,一号仓,1,0,2"} << "B1"
                                          << lossNotPendingText;
        QTest::newRow("cancelled") << "取消" << QStringList{"HP001,六角螺栓,一号仓,1,0,2"} << "B1" << lossNotPendingText;
        QTest::newRow("no lines") << pending << QStringList{} << "B1" << lossNoLinesText;
        // Report B1 exists and is pending, but B9 is asked for. An unknown ID is answered with the
        // same text as a report that is no longer pending.
        QTest::newRow("no such report") << pending << QStringList{"HP001,六角螺栓,一号仓,1,0,2"} << "B9"
                                        << lossNotPendingText;
    }

    // A refusal changes nothing at all.
    void refusals()
    {
        QFETCH(QString, state);
        QFETCH(QStringList, lines);
        QFETCH(QString, billId);
        QFETCH(QString, message);
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,10,1,10"));
        addGoods(fixture(), QStringLiteral("HP002,垫片,一号仓,4,2,2"));
        addReport(fixture(), QStringLiteral("B1"), QStringLiteral("HPBS-240301-001"), QStringLiteral("2024-03-01"), state);
        for (const QString &l : lines)
            addLine(fixture(), QStringLiteral("B1"), l);
        // Taken after all rows are in and straight before the call, so any difference afterwards
        // comes from the approval. It covers the refused report itself, including 审核人 and 审核日期.
        const QString before = snapshot(db());

        const LossApprovalResult r = approveLossReport(db(), approval(billId));
        QVERIFY(!r.approved);
        QCOMPARE(r.message, message);
        QCOMPARE(snapshot(db()), before);
    }

    // A failure at the last statement before the state undoes the stock
    // moves, the new 报损仓 row and the ledger.
    void failureUndoesAll()
    {
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,10,1,10"));
        addReport(fixture(), QStringLiteral("B1"), QStringLiteral("HPBS-240301-001"), QStringLiteral("2024-03-01"));
        addLine(fixture(), QStringLiteral("B1"), QStringLiteral("HP001,六角螺栓,一号仓,3,0,2"));
        // An optional, so that the injected failure can be taken away at a chosen point and not
        // just at the end of the function.
        std::optional<okvtest::InjectedFailure> failure;
        // The condition lets the 出库 header through and fails the 入库 header, so by then part of the
        // ledger has been written and must be undone.
        failure.emplace(fixture(), QStringLiteral("出入库单"), QStringLiteral("insert"), QStringLiteral("new.单据类别 = '入库'"));
        const QString before = snapshot(db());
        QString error;
        try {
            const LossApprovalResult r = approveLossReport(db(), approval(QStringLiteral("B1")));
            // The failure may arrive as a refused result or as a DbError; both end up in error. If
            // the approval went through after all, the text "approved" makes the check below fail
            // and say why.
            error = r.approved ? QStringLiteral("approved") : r.message;
        } catch (const DbError &e) {
            error = e.detail(); // the database's text; the user sees ours
        }
        // The state is read first and the failure removed next, both before the checks, because a
        // failing check leaves the function at once.
        const QString after = snapshot(db());
        failure.reset();
        QVERIFY2(error.contains(QStringLiteral("injected failure")), qPrintable(error));
        QCOMPARE(after, before);
    }

    // Approving again, here or at a workstation that still lists the report,
    // is refused and moves nothing twice.
    void secondApprovalRefused()
    {
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,10,1,10"));
        addReport(fixture(), QStringLiteral("B1"), QStringLiteral("HPBS-240301-001"), QStringLiteral("2024-03-01"));
        addLine(fixture(), QStringLiteral("B1"), QStringLiteral("HP001,六角螺栓,一号仓,3,0,2"));
        QVERIFY(approveLossReport(db(), approval(QStringLiteral("B1"))).approved);
        // Holds the figures after the first approval. Both later attempts are compared with it, so
        // a second movement of 3 pieces or another pair of ledger headers would be noticed.
        const QString approved = snapshot(db());

        const LossApprovalResult again = approveLossReport(db(), approval(QStringLiteral("B1")));
        QVERIFY(!again.approved);
        QCOMPARE(again.message, lossNotPendingText);

        const QString name = QStringLiteral("workstation2");
        {
            // The inner block ends the life of the QSqlDatabase handle before removeDatabase is
            // called; Qt warns about a connection that is removed while a handle to it exists.
            QSqlDatabase other = openConnection(m_db->settings(), name);
            const LossApprovalResult there = approveLossReport(other, approval(QStringLiteral("B1")));
            QVERIFY(!there.approved);
            QCOMPARE(there.message, lossNotPendingText);
            other.close();
        }
        QSqlDatabase::removeDatabase(name);
        QCOMPARE(snapshot(db()), approved);
    }

    // Two workstations approve the same report at once: the second waits for
    // the first and is refused.
    void twoWorkstationsApproveAtOnce()
    {
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,10,1,10"));
        addReport(fixture(), QStringLiteral("B1"), QStringLiteral("HPBS-240301-001"), QStringLiteral("2024-03-01"));
        addLine(fixture(), QStringLiteral("B1"), QStringLiteral("HP001,六角螺栓,一号仓,3,0,2"));
        const LossApproval theirs = approval(QStringLiteral("B1"));
        // Declared before the workstation that writes to it, so it outlives the other thread. It
        // may be read after join() and not earlier.
        LossApprovalResult second;
        okvtest::SecondWorkstation other(m_db->settings(), [&](const QSqlDatabase &c) { second = approveLossReport(c, theirs); });
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));

        LossApprovalResult first;
        {
            // The outer transaction holds the finished approval uncommitted, and with it its
            // locks. Without it the first approval would be over before the second began, and this
            // would repeat secondApprovalRefused.
            Transaction held(db()); // the first approval stays open while the second starts
            first = approveLossReport(db(), approval(QStringLiteral("B1")));
            other.go();
            // Commits once the second workstation is seen waiting. That proves the two overlap;
            // with a commit straight after go() the second might start too late to meet a lock.
            QVERIFY(okvtest::waitForLockWaiter(db()));
            held.commit();
        }
        other.join();

        QVERIFY2(first.approved, qPrintable(first.message));
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        QVERIFY(!second.approved);
        QCOMPARE(second.message, lossNotPendingText);
        // The stock has moved once, 10 − 3 = 7. The line's auxiliary quantity is 0, so 辅助库存 stays
        // 1 and the new row takes its ratio 10 from the goods row. One ledger line in each
        // direction agrees with that.
        QCOMPARE(goodsState(db()), QStringLiteral("HP001@一号仓=7/1 HP001@报损仓=3/0 r10"));
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库明细")), 2);
    }

    void lineChangeWaitsForAnApprovalInProgress_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("add a line") << "add";
        QTest::newRow("edit a line") << "edit";
        QTest::newRow("delete a line") << "delete";
        QTest::newRow("rewrite the total") << "total";
    }

    // A line change at a workstation that still lists the report while it is
    // being approved here: it waits for the approval and is then refused,
    // changing nothing.
    void lineChangeWaitsForAnApprovalInProgress()
    {
        QFETCH(QString, change);
        // This test opens no form, so it registers the guard for loss reports itself before
        // calling the line functions directly.
        registerLossReportGuard();
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,10,1,10"));
        addReport(fixture(), QStringLiteral("B1"), QStringLiteral("HPBS-240301-001"), QStringLiteral("2024-03-01"));
        const QString key = addLine(fixture(), QStringLiteral("B1"), QStringLiteral("HP001,六角螺栓,一号仓,3,0,2"));
        // insertAuditLine is given no report ID, only the kind and the goods, so the report to add
        // to is named through this global.
        currentBillId = QStringLiteral("B1");
        repairFit fit;
        fit.fitNo = QStringLiteral("HP001");
        fit.fitName = QStringLiteral("六角螺栓");
        fit.fitLocation = QStringLiteral("一号仓");
        fit.fitPurchasePrice = QStringLiteral("2");
        fit.fitQuantity = QStringLiteral("1");
        fit.fitAmount = QStringLiteral("2");
        // The values an edit would store, 1 piece at 2 where the line has 3. They differ from the
        // stored line, so a change that slipped through would alter lineState.
        lineeditor::LineValues values;
        values.quantity = QStringLiteral("1");
        values.auxQuantity = QStringLiteral("0");
        values.price = QStringLiteral("2");
        values.amount = QStringLiteral("2");

        QString outcome;
        // Runs the chosen change on the other connection; the 4 is the kind that the form tests
        // find in auditKind for this audit. A refusal is caught and kept as text, a completed
        // change leaves "changed", and an exception of another kind is not caught here.
        okvtest::SecondWorkstation other(m_db->settings(), [&](const QSqlDatabase &c) {
            try {
                if (change == QLatin1String("add"))
                    picker::insertAuditLine(c, 4, fit);
                else if (change == QLatin1String("edit"))
                    lineeditor::updateStoredLine(c, 4, key, values);
                else if (change == QLatin1String("delete"))
                    deleteLossLine(c, QStringLiteral("B1"), key);
                else
                    recomputeLossTotal(c, QStringLiteral("B1"));
                outcome = QStringLiteral("changed");
            } catch (const AuditBillRefused &e) {
                outcome = e.message();
            }
        });
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));

        QString approved;
        {
            Transaction held(db()); // the approval stays open while the change starts
            QVERIFY(approveLossReport(db(), approval(QStringLiteral("B1"))).approved);
            // Read inside the open transaction, where this connection already sees its own
            // approval. The other workstation has not been started yet, so this is the state the
            // refused change must leave. lineState is added because an edit alters figures
            // snapshot does not hold.
            approved = snapshot(db()) + QLatin1Char(' ') + lineState(db());
            other.go();
            // The change has to be waiting before the commit. Otherwise it could run wholly after
            // the approval, and the waiting itself would go untested.
            QVERIFY(okvtest::waitForLockWaiter(db()));
            held.commit();
        }
        other.join();
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        QCOMPARE(outcome, lossNotPendingText);
        QCOMPARE(snapshot(db()) + QLatin1Char(' ') + lineState(db()), approved);
    }

    // A loss approval and an in-kind posting into 报损仓 create the same
    // missing 报损仓 goods row at the same time, each from its own
    // workstation: both are saved, the row exists once holding both
    // quantities, its ledger runs on from the one to the other, and neither
    // met a deadlock. On PostgreSQL they are made to meet where a posting
    // that numbered its ledger before creating its goods rows would lock in a
    // circle with the other: the approval waits at the row the posting has
    // created, the posting then takes its ledger number.
    void approvalAndPostingCreateTheSameLossRow()
    {
        const bool postgres = okvtest::engine() == Driver::PostgreSQL;
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,10,1,10"));
        addReport(fixture(), QStringLiteral("B1"), QStringLiteral("HPBS-240301-001"), QStringLiteral("2024-03-01"));
        addLine(fixture(), QStringLiteral("B1"), QStringLiteral("HP001,六角螺栓,一号仓,3,0.3,2"));
        BillInput bill;
        bill.kind = 2;
        // Fetched before either side starts, so the test knows the number the posting will use and
        // can hold it from a third connection.
        bill.billNo = nextBillNumber(db(), 2);
        bill.date = QStringLiteral("2024-03-01");
        bill.total = QStringLiteral("4");
        GridRow row;
        row[ColLineNo] = QStringLiteral("1");
        row[ColNo] = QStringLiteral("HP001");
        row[ColName] = QStringLiteral("六角螺栓");
        row[ColLocation] = lossLocation;
        row[ColQuantity] = QStringLiteral("2");
        row[ColAuxQuantity] = QStringLiteral("0.2");
        row[ColPrice] = QStringLiteral("2");
        row[ColAmount] = QStringLiteral("4");
        // The second, empty row must not become a line of the bill: the ledger check below expects
        // a single posting entry of 2.
        bill.rows = {row, GridRow{}};
        // The counter runs on for the whole process, so the test compares the difference from
        // here. A rerun would mean that a deadlock was met and hidden by a repeat.
        const qint64 rerunBefore = statementCounts().rerun;

        // Written in the posting's thread and read in this one while both run, hence atomic. It is
        // set before the posting begins, so it is there by the time the posting is seen waiting.
        std::atomic<int> postingPid{0};
        PostingResult posted;
        okvtest::SecondWorkstation posting(m_db->settings(), [&](const QSqlDatabase &c) {
            if (postgres)
                postingPid = scalar(c, QStringLiteral("select pg_backend_pid()")).toInt();
            posted = postInternalBill(c, bill);
        });
        LossApprovalResult approved;
        okvtest::SecondWorkstation approving(m_db->settings(), [&](const QSqlDatabase &c) {
            approved = approveLossReport(c, approval(QStringLiteral("B1")));
        });
        QVERIFY2(posting.error().isEmpty(), qPrintable(posting.error()));
        QVERIFY2(approving.error().isEmpty(), qPrintable(approving.error()));

        const QString holderName = QStringLiteral("numberHolder");
        {
            // Here: the goods row the approval takes from, held so that the
            // approval waits before it reads its goods rows.
            Transaction rowHeld(db());
            if (!postgres) {
                // SQLite: both wait for the write lock held here and then run one after the other.
                posting.go();
                approving.go();
                // One waiter is enough before letting go: whichever side gets the write lock
                // first, the checks below accept either order.
                QVERIFY(okvtest::waitForLockWaiter(db()));
                rowHeld.commit();
            } else {
                // Locks the HP001 row at 一号仓, which the approval needs and the posting into 报损仓
                // does not. So the posting can go ahead and create its row while the approval
                // stands still.
                scalar(db(), QStringLiteral("select 流水号 from 货品目录 where 编号 = 'HP001' and 仓位 = '一号仓'")
                                 + dialect::forUpdate(db()));
                // A third workstation holds the posting's bill number: the
                // posting waits there, after creating the 报损仓 row.
                QSqlDatabase holder = openConnection(m_db->settings(), holderName);
                // It sits in its transaction while both others start and
                // queue, which a busy machine may make longer than the
                // server's idle limit: not ended by it here.
                QVERIFY(QSqlQuery(holder).exec(QStringLiteral("set idle_in_transaction_session_timeout = 0")));
                // Wrapped in an optional so that it can be ended by reset. It is never committed,
                // so ending it rolls back the HOLD row and the posting can use the number.
                std::optional<Transaction> numberHeld(std::in_place, holder);
                execute(holder, QStringLiteral("insert into 成品入库单 (ID, 单据编号, 当前状态) values ('HOLD', :no, '已审核')"),
                        {{"no", bill.billNo}});
                posting.go();
                // The posting must be waiting before the approval starts, then both must be.
                // Starting the two together would leave it to chance who creates the 报损仓 row.
                QVERIFY(okvtest::waitForLockWaiter(db(), 1));
                approving.go();
                QVERIFY(okvtest::waitForLockWaiter(db(), 2));
                // Frees the 一号仓 row, so the approval runs on until it wants to create the 报损仓 row
                // that the posting has created but not committed.
                rowHeld.commit();
                // The approval now waits for the posting, at the row the posting created.
                QVERIFY(waitForActivity(db(),
                                        QStringLiteral("select count(*) from pg_stat_activity where datname = current_database() "
                                                       "and :pid = any(pg_blocking_pids(pid))"),
                                        1, {{"pid", postingPid.load()}}));
                // Released after the approval is known to wait for the posting. The posting now
                // goes on to its ledger number while the approval waits, which is the moment a
                // wrong order of locks would close the circle.
                numberHeld.reset(); // the number is free again
                holder.close();
            }
        }
        // The handle went out of scope with its block. On SQLite no connection of this name was
        // opened, and removing an unknown name does nothing.
        QSqlDatabase::removeDatabase(holderName);
        posting.join();
        approving.join();

        QVERIFY2(posting.error().isEmpty(), qPrintable(posting.error()));
        QVERIFY2(approving.error().isEmpty(), qPrintable(approving.error()));
        QVERIFY2(posted.saved, qPrintable(posted.message));
        QVERIFY2(approved.approved, qPrintable(approved.message));
        QCOMPARE(statementCounts().rerun - rerunBefore, 0);
        QCOMPARE(posted.billNo, bill.billNo);
        // Both quantities are in the one row: 3 + 2 = 5 and 0.3 + 0.2 = 0.5. The ratio is 10
        // whoever created it, as 3 / 0.3 and 2 / 0.2 agree, so the expected text does not depend
        // on the order.
        QCOMPARE(goodsState(db()), QStringLiteral("HP001@一号仓=7/0.7 HP001@报损仓=5/0.5 r10"));
        // The 报损仓 row's ledger: created by the one, added to by the other.
        QStringList chain;
        for (const QVariantMap &l : readRows(db(), QStringLiteral("select 原有库存数量, 结存, 原有辅助数量, 辅助库存结存 from 出入库明细 "
                                                                  "where 仓位 = '报损仓' order by 流水号")))
            chain << QStringLiteral("%1>%2 %3>%4").arg(num(l["原有库存数量"]), num(l["结存"]), num(l["原有辅助数量"]),
                                                   num(l["辅助库存结存"]));
        // Either side may have been first, so two chains are right: 0 to 2 to 5 or 0 to 3 to 5.
        // Two entries both starting from 0 would mean that one side had not seen the other's
        // stock.
        QVERIFY2(chain == (QStringList{"0>2 0>0.2", "2>5 0.2>0.5"}) || chain == (QStringList{"0>3 0>0.3", "3>5 0.3>0.5"}),
                 qPrintable(chain.join(QLatin1String(", "))));
        // The approval uses two ledger numbers and the posting one. Counting distinct numbers also
        // shows that no number was given twice.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(distinct 单据编号) from 出入库单")), 3);
    }

    // The server ends an approval for a deadlock after it created its 报损仓
    // row, and another workstation creates that row meanwhile: the approval
    // runs again and adds to that row; nothing of its first run stays.
    void approvalRunAgainAddsToARowCreatedMeanwhile()
    {
        if (okvtest::engine() == Driver::SQLite)
            QSKIP("SQLite writers queue on one write lock and cannot deadlock");
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,10,1,10"));
        addReport(fixture(), QStringLiteral("B1"), QStringLiteral("HPBS-240301-001"), QStringLiteral("2024-03-01"));
        addLine(fixture(), QStringLiteral("B1"), QStringLiteral("HP001,六角螺栓,一号仓,3,0.3,2"));
        const qint64 rerunBefore = statementCounts().rerun;
        LossApprovalResult approved;
        okvtest::SecondWorkstation other(m_db->settings(), [&](const QSqlDatabase &c) {
            approved = approveLossReport(c, approval(QStringLiteral("B1")));
        });
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        {
            // This transaction plays the other workstation. It first holds what the approval
            // needs, then asks for what the approval holds, which makes the circle the server has
            // to break.
            Transaction held(db());
            // The approval's first ledger number, held here: the approval
            // waits for it after creating its 报损仓 row.
            execute(db(), QStringLiteral("insert into 出入库单 (ID, 单据编号) values ('HOLD', 'CK-240301-001')"));
            other.go();
            // The approval must be waiting for the number before this side asks for the 报损仓 row;
            // by then its own uncommitted row is in place and blocks the insert below.
            QVERIFY(okvtest::waitForLockWaiter(db()));
            // The server ends whichever waiter checks first: this side checks late.
            scalar(db(), QStringLiteral("select set_config('deadlock_timeout', '30s', true)"));
            // The same 报损仓 row, created here, waits for the approval's: the
            // server ends the approval, which waited first.
            addGoods(db(), QStringLiteral("HP001,六角螺栓,报损仓,5,0.5,8"));
            // Commits both the HOLD header and the 报损仓 row of 5/0.5. The repeated approval
            // therefore finds CK-240301-001 taken and the row already there.
            held.commit();
        }
        other.join();

        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        QVERIFY2(approved.approved, qPrintable(approved.message));
        // Run again at least once (a busy server may end it more than once);
        // its stock moved once.
        QVERIFY(statementCounts().rerun - rerunBefore >= 1);
        // 5 + 3 = 8 and 0.5 + 0.3 = 0.8, with the ratio 8 of the row it found. The stock at 一号仓
        // fell by 3 once, so the first run's movement was undone.
        QCOMPARE(goodsState(db()), QStringLiteral("HP001@一号仓=7/0.7 HP001@报损仓=8/0.8 r8"));
        // addGoods writes no ledger, so the one entry is the approval's, and it starts from the 5
        // found. An entry starting at 0 would be left from the first run.
        const QList<QVariantMap> ledger = readRows(db(), QStringLiteral("select 原有库存数量, 结存, 原有辅助数量, 辅助库存结存 "
                                                                        "from 出入库明细 where 仓位 = '报损仓'"));
        QCOMPARE(ledger.size(), 1);
        QCOMPARE(QStringLiteral("%1>%2 %3>%4").arg(num(ledger[0]["原有库存数量"]), num(ledger[0]["结存"]),
                                                   num(ledger[0]["原有辅助数量"]), num(ledger[0]["辅助库存结存"])),
                 QStringLiteral("5>8 0.5>0.8"));
    }

    // Cancelling changes the state of a pending report only.
    void cancel()
    {
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,10,1,10"));
        addReport(fixture(), QStringLiteral("B1"), QStringLiteral("HPBS-240301-001"), QStringLiteral("2024-03-01"));
        addReport(fixture(), QStringLiteral("B2"), QStringLiteral("HPBS-240301-002"), QStringLiteral("2024-03-01"), QStringLiteral("已审核"));
        addLine(fixture(), QStringLiteral("B1"), QStringLiteral("HP001,六角螺栓,一号仓,3,0,2"));
        // cancelLossReport is given the report's 流水号, while approveLossReport takes its ID, so the
        // two keys are read back here.
        const QString key1 = readRow(db(), QStringLiteral("select 流水号 from 货品报损单 where ID = 'B1'")).value("流水号").toString();
        const QString key2 = readRow(db(), QStringLiteral("select 流水号 from 货品报损单 where ID = 'B2'")).value("流水号").toString();
        const QString before = snapshot(db());

        QVERIFY(cancelLossReport(db(), key1));
        // The expected text is the old snapshot with one state replaced, so all else must be
        // equal: stock, ledger, and also 审核人 and 审核日期, which a cancel leaves alone.
        QCOMPARE(snapshot(db()), QString(before).replace(QStringLiteral("HPBS-240301-001:待审核"),
                                                         QStringLiteral("HPBS-240301-001:取消")));
        const QString cancelled = snapshot(db());
        // False means that no pending report was found under the key. It covers a report already
        // cancelled as well as an approved one, and neither call may alter a row.
        QVERIFY(!cancelLossReport(db(), key1));
        QVERIFY(!cancelLossReport(db(), key2)); // an approved report stays approved
        QCOMPARE(snapshot(db()), cancelled);
    }

    void search_data()
    {
        // The mode travels as an int and is turned back into LossSearch in the test, which spares
        // registering the enum as a meta type.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("all, newest first") << int(LossSearch::All) << "" << QStringList{"B3", "B2", "B1"};
        QTest::newRow("all ignores the text") << int(LossSearch::All) << "zzz" << QStringList{"B3", "B2", "B1"};
        QTest::newRow("number") << int(LossSearch::ByBillNo) << "0315" << QStringList{"B2"};
        QTest::newRow("number, empty text") << int(LossSearch::ByBillNo) << "" << QStringList{"B3", "B2", "B1"};
        // The quote would end a text literal if the search text were pasted into the SQL. The %
        // row checks the same for the pattern: taken as a wildcard it would find all three
        // reports.
        QTest::newRow("department with a quote") << int(LossSearch::ByDepartment) << "O'Neil" << QStringList{"B2"};
        QTest::newRow("clerk") << int(LossSearch::ByClerk) << "张三" << QStringList{"B3", "B1"};
        QTest::newRow("a percent sign is plain text") << int(LossSearch::ByBillNo) << "%" << QStringList{};
    }

    // Only pending reports dated inside the range, both ends included.
    void search()
    {
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(QStringList, ids);
        // B1 and B3 lie on the two ends of the range and must be found. B5 is one day after it, B6
        // one day before it, and B4 is inside but approved, so these three are missing from all
        // the expected lists.
        addReport(fixture(), "B1", "HPBS-240301-001", "2024-03-01");
        addReport(fixture(), "B2", "HPBS-240315-001", "2024-03-15", pending, "D02.O'Neil车间", "E02.李四");
        addReport(fixture(), "B3", "HPBS-240331-001", "2024-03-31");
        addReport(fixture(), "B4", "HPBS-240310-001", "2024-03-10", QStringLiteral("已审核"));
        addReport(fixture(), "B5", "HPBS-240401-001", "2024-04-01");
        addReport(fixture(), "B6", "HPBS-240229-001", "2024-02-29");
        QStringList found;
        for (const LossReport &r : searchLossReports(db(), LossSearch(mode), text, "2024-03-01", "2024-03-31"))
            found << r.id;
        QCOMPARE(found, ids);
    }

    // The printout: header, totals, signatures and one band per line in order.
    void print_data()
    {
        QTest::addColumn<int>("signatureOnly");
        QTest::addColumn<QStringList>("signatures");
        // 负责人 shows the report's 开单员, not its 部门经理, and 经手人 has no name in either case.
        QTest::newRow("with names") << 0
                                    << QStringList{"报损部门:D01.质检部", "经手人:", "财务:E09.钱七", "负责人:E01.张三"};
        QTest::newRow("captions only") << 1 << QStringList{"报损部门:", "经手人:", "财务:", "负责人:"};
    }

    void print()
    {
        QFETCH(int, signatureOnly);
        QFETCH(QStringList, signatures);
        // The layout reads this global, so it is set before the print is built; init puts it back
        // to 0 for the next test.
        printSignature = signatureOnly;
        addReport(fixture(), QStringLiteral("B1"), QStringLiteral("HPBS-240301-001"), QStringLiteral("2024-03-01"));
        addLine(fixture(), QStringLiteral("B1"), QStringLiteral("HP001,六角螺栓,一号仓,3,0.5,2.5"));
        addLine(fixture(), QStringLiteral("B1"), QStringLiteral("HP002,垫片,一号仓,4,0,1"));
        // The title adds 公司 to the company name itself, so the name is shortened to 甲 for the
        // expected 甲公司货品报损单. It is put back before the first check, because a failing check would
        // leave the function with the short name in place.
        companyName = QStringLiteral("甲");
        const report::Layout l = lossReportPrint(db(), QStringLiteral("B1")).layout();
        companyName = QStringLiteral("甲公司");
        // The audit's title is the company name + "公司货品报损单".
        QCOMPARE(textsOf(l, "Memo1"), QStringList{"甲公司货品报损单"});
        QCOMPARE(textsOf(l, "Memo2"), QStringList{"报损部门:"});
        QCOMPARE(textsOf(l, "Memo3"), QStringList{"D01.质检部"});
        QCOMPARE(textsOf(l, "Memo9"), QStringList{"HPBS-240301-001"});
        QCOMPARE(textsOf(l, "Memo5"), QStringList{"2024-03-01"});
        QCOMPARE(textsOf(l, "Memo7"), QStringList{"it's 'bad'"});
        QCOMPARE(textsOf(l, "Memo4"), QStringList{bannerLine});
        // Memos of the line band come once for each line, in the order stored. The totals below
        // are sums over the lines: 0.5 + 0 = 0.5, 3 + 4 = 7 and 7.5 + 4 = 11.5.
        QCOMPARE(textsOf(l, "Memo18"), (QStringList{"六角螺栓", "垫片"}));
        QCOMPARE(textsOf(l, "Memo20"), (QStringList{"0.5", "0"}));
        QCOMPARE(textsOf(l, "Memo21"), (QStringList{"3", "4"}));
        QCOMPARE(textsOf(l, "Memo22"), (QStringList{"个", "个"}));
        QCOMPARE(textsOf(l, "Memo24"), (QStringList{"7.5", "4"}));
        QCOMPARE(textsOf(l, "Memo25"), QStringList{"0.5"});
        QCOMPARE(textsOf(l, "Memo26"), QStringList{"7"});
        QCOMPARE(textsOf(l, "Memo27"), QStringList{"11.5"});
        QStringList signed_;
        for (int i = 28; i <= 31; ++i)
            signed_ << textsOf(l, QStringLiteral("Memo%1").arg(i));
        QCOMPARE(signed_, signatures);
    }

    // The menu item opens one maximised audit among the MDI children.
    void openFromMenu()
    {
        frmMain = new TfrmMain;
        // takeCentralWidget hands over ownership, so the MDI area is deleted here and not by
        // frmMain. The cast relies on the main window having a QMdiArea as its central widget.
        std::unique_ptr<QMdiArea> area(static_cast<QMdiArea *>(frmMain->takeCentralWidget()));
        area->show();
        // Some other child window that is open beforehand. The later count of one window shows
        // that opening the audit closed it.
        auto *other = new QWidget;
        other->setAttribute(Qt::WA_DeleteOnClose);
        area->addSubWindow(other)->show();
        registerInternalBillsMenu(frmMain);
        QVERIFY(frmMain->item(QStringLiteral("N49"))->isEnabled());

        // Triggered twice to show that a second choice does not leave two audits open.
        frmMain->item(QStringLiteral("N49"))->trigger();
        frmMain->item(QStringLiteral("N49"))->trigger();
        // Closed windows are deleted later by the event loop, which does not run here; without
        // this they could still be counted in subWindowList.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<QMdiSubWindow *> subs = area->subWindowList();
        QCOMPARE(subs.size(), 1);
        QCOMPARE(subs[0]->widget(), frmBaoSunAud.data());
        QVERIFY(subs[0]->isMaximized());
        QCOMPARE(frmBaoSunAud->windowTitle(), QStringLiteral("货品报损审核"));
        QCOMPARE(frmMain->panelText(0), QStringLiteral("登陆时间"));
        QCOMPARE(frmMain->panelText(5), QStringLiteral("仓库系统-[货品报损审核]"));

        // Closing the MDI window has to delete the form too. The guarded pointer turns null then,
        // which lets the menu item open a new audit later.
        subs[0]->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(frmBaoSunAud.isNull());
        area.reset();
        delete frmMain.data();
    }

    // On show: the pending reports newest first with the first one's lines;
    // keys and the wheel move to another report and show its lines.
    void formShowsReportsAndLines()
    {
        addReport(fixture(), "B1", "HPBS-240301-001", "2024-03-01");
        addReport(fixture(), "B2", "HPBS-240305-001", "2024-03-05");
        addReport(fixture(), "B3", "HPBS-240303-001", "2024-03-03", QStringLiteral("已审核"));
        addLine(fixture(), "B1", "HP001,六角螺栓,一号仓,3,0,2");
        addLine(fixture(), "B2", "HP002,垫片,一号仓,4,0,1");
        addLine(fixture(), "B2", "HP003,弹簧,,1,0,5");
        auto f = openForm();
        // The form's dates follow the real calendar and not the pinned clock: the first of this
        // month up to today. The reports of March 2024 are listed all the same, because the first
        // listing has no date range.
        const QDate today = QDate::currentDate();
        QCOMPARE(f->DateTimePicker1->date(), QDate(today.year(), today.month(), 1));
        QCOMPARE(f->DateTimePicker2->date(), today);
        QCOMPARE(f->DateTimePicker3->date(), today);
        QVERIFY(f->Edit2->text().isEmpty());
        QCOMPARE(f->ComboBox1->currentText(), QStringLiteral("显示全部"));
        // Hidden but filled: the columns hold the report's ID and 流水号, which these tests read from
        // the cells and the actions need.
        QVERIFY(f->DBGridsalequote->isColumnHidden(TfrmBaoSunAud::RepId));
        QVERIFY(f->DBGridsalequote->isColumnHidden(TfrmBaoSunAud::RepRowKey));

        QCOMPARE(column(f->DBGridsalequote, TfrmBaoSunAud::RepBillNo),
                 (QStringList{"HPBS-240305-001", "HPBS-240301-001"}));
        QCOMPARE(f->selectedBillId(), QStringLiteral("B2"));
        // The global follows the selection, so the picker and the line editor work on the report
        // the user sees.
        QCOMPARE(currentBillId, QStringLiteral("B2"));
        QCOMPARE(column(f->DBGridSaleFit, TfrmBaoSunAud::LineNo), (QStringList{"HP002", "HP003"}));
        QCOMPARE(f->lineCount(), 2);

        // A key press goes to the focused grid. Moving down from B2 selects the older B1, and the
        // line grid must follow without a further click.
        f->DBGridsalequote->setFocus();
        QTest::keyClick(f->DBGridsalequote, Qt::Key_Down);
        QCOMPARE(f->selectedBillId(), QStringLiteral("B1"));
        QCOMPARE(column(f->DBGridSaleFit, TfrmBaoSunAud::LineNo), QStringList{"HP001"});

        // An angle delta of 120 is one notch, here away from the user, and moves the selection one
        // report up. It is sent to the viewport because that is the widget of a table that
        // receives wheel events.
        QWheelEvent up(QPointF(5, 5), f->DBGridsalequote->viewport()->mapToGlobal(QPointF(5, 5)), QPoint(),
                       QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(f->DBGridsalequote->viewport(), &up);
        QCOMPARE(f->selectedBillId(), QStringLiteral("B2"));
        QCOMPARE(f->lineCount(), 2);
    }

    // 修改 opens the line editor on the selected line; its change reaches the
    // stored line, the report's total and this form, which stays on that line.
    void editLineThroughTheEditor()
    {
        // The ratio of 2 drives the editor's auxiliary quantity: typing 4 pieces gives 4 / 2 = 2,
        // and the price of 5 gives an amount of 20.
        addGoods(fixture(), QStringLiteral("HP002,垫片,一号仓,40,20,2"));
        addReport(fixture(), "B1", "HPBS-240301-001", "2024-03-01");
        addLine(fixture(), "B1", "HP001,六角螺栓,一号仓,3,0,2");
        const QString key = addLine(fixture(), "B1", "HP002,垫片,一号仓,2,0,5");
        auto f = openForm();
        f->DBGridSaleFit->setCurrentCell(1, TfrmBaoSunAud::LineNo);

        okvtest::ModalRecorder modal;
        // Called for each modal dialog instead of a user; its return value serves as the dialog's
        // result. A dialog that was not expected is rejected, and the list of shown names then
        // fails the test.
        modal.handler = [&](QDialog *d) {
            auto *e = qobject_cast<TfrmMdf *>(d);
            if (!e)
                return int(QDialog::Rejected);
            showActive(e);
            // QCOMPARE leaves the enclosing function with a plain return, which the handler,
            // having to return an int, does not allow. Inside this void lambda a failed check
            // skips the rest of the lambda, and the dialog is still confirmed below.
            [&] {
                QCOMPARE(e->LabelNo->text(), QStringLiteral("HP002"));
                QCOMPARE(e->Edit1->text(), QStringLiteral("2"));
                type(e->Edit1, QStringLiteral("4"));
                QCOMPARE(e->Edit2->text(), QStringLiteral("2"));
                QCOMPARE(e->Edit4->text(), QStringLiteral("20"));
            }();
            QTest::mouseClick(e->SpeedButton1, Qt::LeftButton);
            return e->result();
        };
        QTest::mouseClick(f->SpeedButton7, Qt::LeftButton);
        QCOMPARE(modal.shown, QStringList{"frmMdf"});
        QCOMPARE(auditKind, 4);
        // The form hands the selected line's 流水号 to the editor through currentFit, so the second
        // HP002 line is changed and not the first.
        QCOMPARE(currentFit.detailRowKey, key);

        const QVariantMap stored = readRow(db(), QStringLiteral("select 数量, 辅助数量, 金额 from 货品报损明细 where 流水号 = :k"),
                                           {{"k", key.toLongLong()}});
        QCOMPARE(stored["数量"].toDouble(), 4.0);
        QCOMPARE(stored["辅助数量"].toDouble(), 2.0);
        QCOMPARE(stored["金额"].toDouble(), 20.0);
        // The other line adds 3 × 2 = 6 to the new 20. The header started at 0, so 26 shows that
        // the total is summed from all lines and not corrected by the difference.
        QCOMPARE(readRow(db(), QStringLiteral("select 金额合计 from 货品报损单 where ID = 'B1'")).value("金额合计").toDouble(), 26.0);
        QCOMPARE(cellText(f->DBGridsalequote, 0, TfrmBaoSunAud::RepTotal), QStringLiteral("26"));
        QCOMPARE(column(f->DBGridSaleFit, TfrmBaoSunAud::LineQuantity), (QStringList{"3", "4"}));
        QCOMPARE(f->DBGridSaleFit->currentRow(), 1);
    }

    // 新建 opens the goods picker; the picked goods becomes a line of the
    // selected report, the editor opens on it, and the form shows it and the total.
    void addLineThroughThePicker()
    {
        addGoods(fixture(), QStringLiteral("HP007,新品,一号仓,9,0,1"));
        addReport(fixture(), "B1", "HPBS-240301-001", "2024-03-01");
        addReport(fixture(), "B2", "HPBS-240305-001", "2024-03-05");
        addLine(fixture(), "B1", "HP001,六角螺栓,一号仓,3,0,2");
        auto f = openForm();
        QTest::keyClick(f->DBGridsalequote, Qt::Key_Down); // report B1
        QCOMPARE(f->selectedBillId(), QStringLiteral("B1"));
        // The global names B2 while B1 is selected. The form has to set it again from its own
        // selection before opening the picker, or the line would go to the wrong report.
        currentBillId = QStringLiteral("B2"); // as another audit may have left it

        QStringList linesSeenByEditor;
        okvtest::ModalRecorder modal;
        modal.handler = [&](QDialog *d) {
            // Adding shows two dialogs, and the handler tells them apart by type. The picker's OK
            // takes the goods and may leave the picker open, so it is closed explicitly.
            if (auto *picker = qobject_cast<TfrmSelectFit *>(d)) {
                showActive(picker);
                QTest::mouseClick(picker->btnOK, Qt::LeftButton);
                picker->reject();
                return int(QDialog::Rejected);
            }
            auto *e = static_cast<TfrmMdf *>(d);
            showActive(e);
            // The form already shows the new line when the editor opens.
            linesSeenByEditor = column(f->DBGridSaleFit, TfrmBaoSunAud::LineNo);
            type(e->Edit1, QStringLiteral("2"));
            QTest::mouseClick(e->SpeedButton1, Qt::LeftButton);
            return e->result();
        };
        // Everything up to the finished line happens inside this click, as the handler answers the
        // dialogs; the checks after it see the final state.
        QTest::mouseClick(f->SpeedButton6, Qt::LeftButton);
        QCOMPARE(modal.shown, (QStringList{"frmSelectFit", "frmMdf"}));
        QCOMPARE(auditKind, 4);
        QCOMPARE(linesSeenByEditor, (QStringList{"HP001", "HP007"}));

        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 货品报损明细 where ID = 'B1' and 编号 = 'HP007' "
                                                     "and 数量 = 2")),
                 1);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 货品报损明细 where ID = 'B2'")), 0);
        QCOMPARE(f->selectedBillId(), QStringLiteral("B1"));
        QCOMPARE(column(f->DBGridSaleFit, TfrmBaoSunAud::LineQuantity), (QStringList{"3", "2"}));
        QCOMPARE(f->DBGridSaleFit->currentRow(), 1);
        // 6 + 2 × the purchase price 1
        QCOMPARE(readRow(db(), QStringLiteral("select 金额合计 from 货品报损单 where ID = 'B1'")).value("金额合计").toDouble(), 8.0);
    }

    // 删除 asks first; Yes removes the line and recomputes the total.
    void deleteLine()
    {
        addReport(fixture(), "B1", "HPBS-240301-001", "2024-03-01");
        addLine(fixture(), "B1", "HP001,六角螺栓,一号仓,3,0,2");
        addLine(fixture(), "B1", "HP002,垫片,一号仓,2,0,5");
        auto f = openForm();
        f->DBGridSaleFit->setCurrentCell(1, TfrmBaoSunAud::LineNo);

        okvtest::BoxRecorder boxes;
        // One answer is queued, for the first question. The second click gets the recorder's
        // default answer, which has to be Yes for the line to go.
        boxes.answers << QMessageBox::No;
        QTest::mouseClick(f->SpeedButton8, Qt::LeftButton);
        QCOMPARE(f->lineCount(), 2);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 货品报损明细")), 2);

        QTest::mouseClick(f->SpeedButton8, Qt::LeftButton);
        QCOMPARE(boxes.boxes.size(), 2);
        QCOMPARE(boxes.boxes[1].title, QStringLiteral("系统提示"));
        QCOMPARE(boxes.boxes[1].text, QStringLiteral("删除后将不能恢复你确定要继续吗?"));
        QVERIFY(boxes.boxes[1].icon == msg::Icon::Question);
        QVERIFY(boxes.boxes[1].buttons == msg::Buttons::YesNo);
        QCOMPARE(column(f->DBGridSaleFit, TfrmBaoSunAud::LineNo), QStringList{"HP001"});
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 货品报损明细 where 编号 = 'HP002'")), 0);
        // What is left is the first line, 3 × 2 = 6. The cell starts at 0, so the value also shows
        // that the form reloaded the total.
        QCOMPARE(cellText(f->DBGridsalequote, 0, TfrmBaoSunAud::RepTotal), QStringLiteral("6"));
    }

    void lineChangeAfterAnotherWorkstation_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("approve"); // else cancel
        // Gives six rows, the three changes after an approval and after a cancel, since both take
        // the report out of the pending state and must lead to the same refusal.
        for (const char *change : {"add", "edit", "delete"}) {
            QTest::addRow("%s after an approval elsewhere", change) << QString::fromLatin1(change) << true;
            QTest::addRow("%s after a cancel elsewhere", change) << QString::fromLatin1(change) << false;
        }
    }

    // Another workstation approves (or cancels) the report this one still
    // lists: adding a line through the goods picker, editing one through the
    // line editor or deleting one is refused with our message and changes
    // nothing; a refused dialog keeps what it showed, and the list drops the
    // report.
    void lineChangeAfterAnotherWorkstation()
    {
        QFETCH(QString, change);
        QFETCH(bool, approve);
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,10,1,10"));
        addReport(fixture(), "B1", "HPBS-240301-001", "2024-03-01");
        addReport(fixture(), "B2", "HPBS-240305-001", "2024-03-05");
        addLine(fixture(), "B1", "HP001,六角螺栓,一号仓,3,0,2");
        addLine(fixture(), "B1", "HP001,六角螺栓,一号仓,1,0,2");
        addLine(fixture(), "B2", "HP001,六角螺栓,一号仓,1,0,2");
        auto f = openForm();
        // Selects B1, the older report in row 1. The form is not told of what happens next, so it
        // goes on listing B1 as pending, as a second workstation's screen would.
        QTest::keyClick(f->DBGridsalequote, Qt::Key_Down);
        QCOMPARE(f->selectedBillId(), QStringLiteral("B1"));
        QCOMPARE(f->lineCount(), 2);

        const QString name = QStringLiteral("workstation2");
        {
            QSqlDatabase other = openConnection(m_db->settings(), name);
            if (approve)
                QVERIFY(approveLossReport(other, approval(QStringLiteral("B1"))).approved);
            else
                QVERIFY(cancelLossReport(other, f->DBGridsalequote->item(1, TfrmBaoSunAud::RepRowKey)->text()));
            other.close();
        }
        QSqlDatabase::removeDatabase(name);
        // Taken after the other workstation's approval or cancel, so it holds that change and the
        // refused action must add nothing to it.
        const QString before = snapshot(db()) + QLatin1Char(' ') + lineState(db());

        okvtest::BoxRecorder boxes;
        okvtest::ModalRecorder modal;
        bool keptShowing = false;
        modal.handler = [&](QDialog *d) {
            if (auto *picker = qobject_cast<TfrmSelectFit *>(d)) {
                showActive(picker);
                QTest::mouseClick(picker->btnOK, Qt::LeftButton);
                // Read straight after the refusal, before the picker is closed: the user keeps the
                // chosen goods on screen. The Escape key then closes the dialog without a line.
                keptShowing = picker->isVisible();
                QTest::keyClick(picker->EditContent, Qt::Key_Escape);
                return picker->result();
            }
            auto *e = qobject_cast<TfrmMdf *>(d);
            if (!e)
                return int(QDialog::Rejected);
            showActive(e);
            type(e->Edit1, QStringLiteral("5"));
            QTest::mouseClick(e->SpeedButton1, Qt::LeftButton);
            // The dialog has to stay open with the typed 5 in place, so that a refusal does not
            // throw the input away. SpeedButton2 then closes it without storing.
            keptShowing = e->isVisible() && e->Edit1->text() == QLatin1String("5");
            QTest::mouseClick(e->SpeedButton2, Qt::LeftButton);
            return e->result();
        };
        if (change == QLatin1String("add")) {
            QTest::mouseClick(f->SpeedButton6, Qt::LeftButton);
            QCOMPARE(modal.shown, QStringList{"frmSelectFit"}); // no line editor on a refused line
        } else if (change == QLatin1String("edit")) {
            QTest::mouseClick(f->SpeedButton7, Qt::LeftButton);
            QCOMPARE(modal.shown, QStringList{"frmMdf"});
        } else {
            QTest::mouseClick(f->SpeedButton8, Qt::LeftButton);
            QVERIFY(modal.shown.isEmpty());
            // Deleting opens no dialog that could stay open, so the flag is set by hand to let the
            // common check pass.
            keptShowing = true;
        }
        QVERIFY(keptShowing);
        QCOMPARE(boxes.texts().last(), lossNotPendingText);
        // A deletion shows its question first and the refusal after it, two boxes; adding and
        // editing show the refusal alone.
        QCOMPARE(boxes.boxes.size(), change == QLatin1String("delete") ? 2 : 1);
        QCOMPARE(snapshot(db()) + QLatin1Char(' ') + lineState(db()), before);
        // After the refusal the form has to load the list again: B1 is gone, B2 is selected, and
        // its single line is shown instead of B1's two.
        QCOMPARE(column(f->DBGridsalequote, TfrmBaoSunAud::RepId), QStringList{"B2"});
        QCOMPARE(f->selectedBillId(), QStringLiteral("B2"));
        QCOMPARE(f->lineCount(), 1);
    }

    // 通过 from the form: a refusal keeps the report listed, an approval
    // shows the success and drops it from the list.
    void approveFromTheForm()
    {
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,10,1,10"));
        addReport(fixture(), "B1", "HPBS-240301-001", "2024-03-01");
        addReport(fixture(), "B2", "HPBS-240305-001", "2024-03-05");
        addLine(fixture(), "B1", "HP001,六角螺栓,一号仓,3,0,2");
        addLine(fixture(), "B2", "HP001,六角螺栓,一号仓,30,0,2");
        auto f = openForm();
        // Edit2 starts empty and supplies 审核人, and DateTimePicker3 starts at today and supplies
        // 审核日期. Both are set to fixed values so that the stored report can be compared.
        f->Edit2->setText(QStringLiteral("E05.审核员"));
        f->DateTimePicker3->setDate(QDate(2024, 3, 2));
        okvtest::BoxRecorder boxes;

        // B2 is the newer report and selected on show. Its 30 pieces exceed the 10 in stock, so it
        // stays in the list and remains the selected one.
        QTest::mouseClick(f->SpeedButton5, Qt::LeftButton); // B2: 30 of 10
        QCOMPARE(boxes.texts(), QStringList{lossShortageText("HP001", "六角螺栓")});
        QCOMPARE(column(f->DBGridsalequote, TfrmBaoSunAud::RepId), (QStringList{"B2", "B1"}));
        QCOMPARE(f->selectedBillId(), QStringLiteral("B2"));

        QTest::keyClick(f->DBGridsalequote, Qt::Key_Down);
        QTest::mouseClick(f->SpeedButton5, Qt::LeftButton);
        QCOMPARE(boxes.texts().last(), QStringLiteral("货品报损成功"));
        // With B1 gone the selection has to move to a report that is still listed, here B2;
        // otherwise the next click could act on an approved one.
        QCOMPARE(column(f->DBGridsalequote, TfrmBaoSunAud::RepId), QStringList{"B2"});
        QCOMPARE(f->selectedBillId(), QStringLiteral("B2"));
        const QVariantMap b1 = readRow(db(), QStringLiteral("select * from 货品报损单 where ID = 'B1'"));
        QCOMPARE(b1["当前状态"].toString(), QStringLiteral("已审核"));
        QCOMPARE(b1["审核人"].toString(), QStringLiteral("E05.审核员"));
        QCOMPARE(b1["审核日期"].toString(), QStringLiteral("2024-03-02"));
        QCOMPARE(goodsState(db()), QStringLiteral("HP001@一号仓=7/1 HP001@报损仓=3/0 r10"));
    }

    // 取消 asks first; Yes cancels the report and shows the first one left.
    void cancelFromTheForm()
    {
        addReport(fixture(), "B1", "HPBS-240301-001", "2024-03-01");
        addReport(fixture(), "B2", "HPBS-240305-001", "2024-03-05");
        addLine(fixture(), "B1", "HP001,六角螺栓,一号仓,3,0,2");
        addLine(fixture(), "B2", "HP002,垫片,一号仓,4,0,1");
        auto f = openForm();
        okvtest::BoxRecorder boxes;
        // The single queued No answers the first question. Later ones get the recorder's default
        // Yes, which serves both the second and the last click of this test.
        boxes.answers << QMessageBox::No;
        QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
        QCOMPARE(column(f->DBGridsalequote, TfrmBaoSunAud::RepId), (QStringList{"B2", "B1"}));

        QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
        QCOMPARE(boxes.boxes.size(), 2);
        QCOMPARE(boxes.boxes[1].title, QStringLiteral("系统提示"));
        QCOMPARE(boxes.boxes[1].text, QStringLiteral("您确定要取消吗?"));
        QCOMPARE(column(f->DBGridsalequote, TfrmBaoSunAud::RepId), QStringList{"B1"});
        QCOMPARE(f->selectedBillId(), QStringLiteral("B1"));
        QCOMPARE(column(f->DBGridSaleFit, TfrmBaoSunAud::LineNo), QStringList{"HP001"});
        QCOMPARE(readRow(db(), QStringLiteral("select 当前状态 from 货品报损单 where ID = 'B2'")).value("当前状态").toString(),
                 QStringLiteral("取消"));
        // Cancelling changes the state of the header and keeps the lines stored, although the form
        // lists neither any more.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 货品报损明细 where ID = 'B2'")), 1);

        // The last one cancelled: no report, no lines.
        QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
        // With the last report gone both grids must be empty and the selected ID too, so that no
        // button can act on the report just cancelled.
        QCOMPARE(f->DBGridsalequote->rowCount(), 0);
        QCOMPARE(f->DBGridSaleFit->rowCount(), 0);
        QVERIFY(f->selectedBillId().isEmpty());
    }

    // The search follows the typed text and the mode; choosing 显示全部 lists at once.
    void searchFromTheForm()
    {
        // The form's range runs from the first of this month to the real today, so the reports are
        // dated from the same day. Two months back lies before that range on any day of the month.
        const QDate today = QDate::currentDate();
        const QString d = today.toString(QStringLiteral("yyyy-MM-dd"));
        addReport(fixture(), "B1", "HPBS-1", d, pending, "D01.质检部");
        addReport(fixture(), "B2", "HPBS-2", d, pending, "D02.装配车间");
        addReport(fixture(), "B3", "HPBS-3", today.addMonths(-2).toString(QStringLiteral("yyyy-MM-dd")));
        addLine(fixture(), "B2", "HP002,垫片,一号仓,4,0,1");
        auto f = openForm();
        QCOMPARE(f->DBGridsalequote->rowCount(), 3); // on show: no date range

        f->ComboBox1->setCurrentIndex(int(LossSearch::ByDepartment));
        // No button is pressed here: a change of the text alone starts the search, and the lines
        // of the report found must follow.
        f->Edit1->setText(QStringLiteral("装配"));
        QCOMPARE(column(f->DBGridsalequote, TfrmBaoSunAud::RepId), QStringList{"B2"});
        QCOMPARE(column(f->DBGridSaleFit, TfrmBaoSunAud::LineNo), QStringList{"HP002"});

        // The text 装配 stays and is now looked for among the clerks, where it matches none. An
        // empty result has to clear the line grid as well.
        f->ComboBox1->setCurrentIndex(int(LossSearch::ByClerk));
        QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
        QCOMPARE(f->DBGridsalequote->rowCount(), 0);
        QCOMPARE(f->DBGridSaleFit->rowCount(), 0);

        f->ComboBox1->setCurrentIndex(int(LossSearch::All));
        // Qt emits activated for a choice by the user and not for setCurrentIndex, so the test
        // emits it. The text 装配 still stands in Edit1 and must be ignored, which leaves B1 and B2.
        emit f->ComboBox1->activated(int(LossSearch::All));
        QCOMPARE(f->DBGridsalequote->rowCount(), 2); // this month only
    }

    // 货品报损单 shows the preview of the selected report.
    void printFromTheForm()
    {
        addReport(fixture(), "B1", "HPBS-240301-001", "2024-03-01");
        addLine(fixture(), "B1", "HP001,六角螺栓,一号仓,3,0,2");
        auto f = openForm();
        okvtest::ModalRecorder modal;
        okvtest::BoxRecorder boxes;
        QTest::mouseClick(f->SpeedButton4, Qt::LeftButton);
        // The preview is a modal dialog, so the recorder sees it by name. No message box may
        // appear, and printing must leave the selection as it was.
        QCOMPARE(modal.shown, QStringList{"ReportPreview"});
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(f->selectedBillId(), QStringLiteral("B1"));
    }

    // The 审核人 button opens the employee picker, which writes into Edit2.
    void auditorPicker()
    {
        execute(fixture(), QStringLiteral("insert into 员工目录 (工号, 姓名) values ('E05', '审核员')"));
        auto f = openForm();
        okvtest::ModalRecorder modal;
        modal.handler = [](QDialog *d) {
            auto *picker = qobject_cast<TfrmYuanGongMuLu *>(d);
            if (!picker)
                return int(QDialog::Rejected);
            showActive(picker);
            picker->DBGrid1->setFocus();
            // Return in the grid takes the current row, so the test needs no click position; the
            // employee table holds the one row added above.
            QTest::keyClick(picker->DBGrid1, Qt::Key_Return);
            return picker->result();
        };
        QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
        QCOMPARE(modal.shown, QStringList{"frmYuanGongMuLu"});
        // This number tells the shared picker which field to fill; with it the choice lands in
        // Edit2, written as 工号, a dot and 姓名.
        QCOMPARE(staffPickerTarget, 33);
        QCOMPARE(f->Edit2->text(), QStringLiteral("E05.审核员"));
    }
};

// Builds the application object and runs the private slots. The moc file has to be included below,
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestLossAudit)
#include "tst_loss_audit.moc"
