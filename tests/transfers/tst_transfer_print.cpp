// Printing transfers through tongyong1: a workshop and a warehouse transfer,
// from the form's grid and as stored (the lists' print), with one line and
// with many; the signature rule; an ID without a transfer; a missing template.

#include "AppConfig.h"
#include "BillLines.h"
#include "TestSupport.h"
#include "TransferPrint.h"
#include "gUnitVemtrix.h"

#include <QTableWidget>
#include <QtTest>

using namespace okv;
using namespace okv::transfers;
using okvtest::bandsOf;
using okvtest::textsOf;

namespace {

// Gives the text of the first printed occurrence. An object that was not printed yields an empty
// string through value(0), so an expected "" matches an absent object as well as an emptied one.
QString first(const report::Layout &l, const QString &object)
{
    return textsOf(l, object).value(0);
}

// The totals fit a grid of two lines from fillGrid: quantity 1 + 2 = 3, auxiliary quantity 0.5 + 1
// = 1.5, amount 10 + 20 = 30. Change the one together with the other, since headerObjects compares
// these figures.
TransferPrintHeader formHeader(TransferKind kind)
{
    TransferPrintHeader h;
    h.kind = kind;
    h.billNo = QStringLiteral("HPDB-261214-004");
    h.date = QStringLiteral("2026-12-14");
    // The apostrophe must survive both ways to the report: headerObjects expects the remark back
    // unchanged in Memo7, also after it was stored through a bound value.
    h.remark = QStringLiteral("急'用");
    h.from = QStringLiteral("D01.一车间");
    h.to = QStringLiteral("D02.二车间");
    h.totalQuantity = QStringLiteral("3");
    h.totalAuxQuantity = QStringLiteral("1.5");
    h.total = QStringLiteral("30");
    h.responsible = QStringLiteral("E01.张三");
    h.shipper = QStringLiteral("E02.李四");
    h.receiver = QStringLiteral("E03.王五");
    h.checker = QStringLiteral("E04.赵六");
    return h;
}

// A grid of `lines` lines in the layout of the bill forms: line i is
// "货品i", 规格i, 辅助数量 i/2 箱, 数量 i 个, 单价 10, 金额 10i; a blanked
// row after the first line and the empty row at the end.
void fillGrid(QTableWidget *grid, int lines)
{
    using namespace okv::lines;
    // The columns have to exist before the cells are set, because setItem places nothing in a
    // column outside the grid.
    grid->setColumnCount(GridColumnCount);
    grid->setRowCount(0);
    // Appends a row and fills it from the left. Columns beyond the given cells get no item at all,
    // so code reading the grid meets null items here, not just empty texts.
    auto row = [grid](const QStringList &cells) {
        const int r = grid->rowCount();
        grid->insertRow(r);
        for (int c = 0; c < cells.size(); ++c)
            grid->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    };
    for (int i = 1; i <= lines; ++i) {
        row({QString::number(grid->rowCount() + 1), QStringLiteral("HP%1").arg(i), QStringLiteral("货品%1").arg(i),
             QStringLiteral("规格%1").arg(i), QStringLiteral("个"), QStringLiteral("箱"), QString::number(i / 2.0),
             QString::number(i), QStringLiteral("10"), QString::number(10 * i), QStringLiteral("G"), QString(),
             QStringLiteral("一号仓"), QString(), QString(), QStringLiteral("2")});
        if (i == 1)
            row({QStringLiteral("2")}); // a deleted line
    }
    // An empty list still inserts a row, one without items. A grid of one line therefore has three
    // rows, of which one is to be printed.
    row({});
}

} // namespace

// The database is created once and shared by the tests; init empties the transfer tables and
// cleanup restores the changed globals, so that no data row depends on the one before.
class TestTransferPrint : public QObject {
    Q_OBJECT

    std::unique_ptr<okvtest::TestDatabase> m_db;
    QSqlDatabase db() const { return m_db->db(); }
    // Test data is written through this connection, while the reports read through db(). Both
    // dereference m_db and so need initTestCase to have created it.
    QSqlDatabase fixture() const { return m_db->fixture(); }

    // The transfer of formHeader stored with `lines` lines (stored in 件);
    // its header's 金额合计 as the form had it.
    void storeTransfer(TransferKind kind, const QString &id, int lines)
    {
        // The two kinds live in separate pairs of tables, and the warehouse header stores no 发货员,
        // 收货员 or 复核员. The stored amount is 30 whatever the number of lines: three lines add up to
        // 60, yet headerObjects expects 30, which shows that the header's own value is printed.
        const TransferPrintHeader h = formHeader(kind);
        const bool workshop = kind == TransferKind::Workshop;
        if (workshop)
            execute(fixture(),
                    QStringLiteral("insert into 调拨单 (ID, 单据编号, 负责人, 调出车间, 调入车间, 日期, 摘要, 发货员, 收货员, "
                                   "复核员, 金额合计, 当前状态, 时间) values (:id, :no, :m, :from, :to, :date, :remark, "
                                   ":s, :r, :c, 30, '已审核', '10:00:00')"),
                    {{"id", id}, {"no", h.billNo}, {"m", h.responsible}, {"from", h.from}, {"to", h.to},
                     {"date", h.date}, {"remark", h.remark}, {"s", h.shipper}, {"r", h.receiver}, {"c", h.checker}});
        else
            execute(fixture(),
                    QStringLiteral("insert into 货品调拨单 (ID, 单据编号, 负责人, 调出仓位, 调入仓位, 日期, 摘要, 金额合计, "
                                   "当前状态, 时间) values (:id, :no, :m, :from, :to, :date, :remark, 30, '已审核', "
                                   "'10:00:00')"),
                    {{"id", id}, {"no", h.billNo}, {"m", h.responsible}, {"from", h.from}, {"to", h.to},
                     {"date", h.date}, {"remark", h.remark}});
        // Line i carries the same figures as line i of fillGrid, so both sources can be checked
        // against one list. The unit differs on purpose of the comparison: 件 here, 个 and 箱 in the
        // grid.
        for (int i = 1; i <= lines; ++i)
            execute(fixture(),
                    QStringLiteral("insert into %1 (ID, 编号, 名称, 规格, 单位, 辅助单位, 辅助数量, 数量, 单价, 金额, 仓位) "
                                   "values (:id, :no, :name, :spec, '件', '箱', :aux, :q, 10, :a, '一号仓')")
                        .arg(workshop ? QStringLiteral("调拨明细") : QStringLiteral("货品调拨明细")),
                    {{"id", id}, {"no", QStringLiteral("HP%1").arg(i)}, {"name", QStringLiteral("货品%1").arg(i)},
                     {"spec", QStringLiteral("规格%1").arg(i)}, {"aux", i / 2.0}, {"q", double(i)},
                     {"a", 10.0 * i}});
    }

private slots:
    void initTestCase()
    {
        // The skip has to come before the database is created; Qt Test then skips the test
        // functions too, so none of them reaches the null m_db.
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
        config::setExecutableDir(QCoreApplication::applicationDirPath());
        // These globals supply the company texts of the report header: "甲" becomes part of the
        // title in Memo1, and address, phone and fax are joined in Memo6. They stay set for the
        // whole run.
        bannerLine = QStringLiteral("Oskavel商业进销存-标准版");
        companyName = QStringLiteral("甲");
        companyAddress = QStringLiteral("河坊街1号");
        companyPhone = QStringLiteral("0571-1");
        companyFax = QStringLiteral("0571-2");
        mainBusiness = QStringLiteral("五金");
    }

    // Qt Test calls this before each data row as well. The rows reuse the IDs T1 and T2, so a
    // transfer left behind would mix with the next one of the same ID.
    void init()
    {
        for (const char *t : {"调拨单", "调拨明细", "货品调拨单", "货品调拨明细"})
            execute(fixture(), QStringLiteral("delete from ") + QString::fromUtf8(t));
    }

    // Runs after a failed row too, where a failing check has already left the test function; a
    // reset at the end of the test itself would be missed.
    void cleanup()
    {
        printSignature = 0;
        config::setExecutableDir(QCoreApplication::applicationDirPath());
    }

    // Every header object and signature of each kind, from the grid and as
    // the lists print it, with names and with captions alone.
    void headerObjects_data()
    {
        QTest::addColumn<bool>("workshop");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("signatureOnly");
        for (bool workshop : {true, false})
            for (bool stored : {false, true})
                for (int sign : {0, 1})
                    QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3")
                                                 .arg(workshop ? QStringLiteral("workshop") : QStringLiteral("warehouse"))
                                                 .arg(stored ? QStringLiteral("stored") : QStringLiteral("grid"))
                                                 .arg(sign ? QStringLiteral("captions") : QStringLiteral("names"))))
                        << workshop << stored << sign;
    }
    void headerObjects()
    {
        QFETCH(bool, workshop);
        QFETCH(bool, stored);
        QFETCH(int, signatureOnly);
        const TransferKind kind = workshop ? TransferKind::Workshop : TransferKind::Warehouse;
        // Has to be set before the report is built, since the signature texts depend on it.
        printSignature = signatureOnly;
        report::Layout l;
        if (stored) {
            storeTransfer(kind, QStringLiteral("T1"), 3);
            // The other kind gets a transfer with the same ID and a single line. A report reading
            // the wrong tables would show quantity 1 instead of 6.
            storeTransfer(workshop ? TransferKind::Warehouse : TransferKind::Workshop, QStringLiteral("T1"), 1);
            l = storedTransferReport(db(), kind, QStringLiteral("T1")).layout();
        } else {
            QTableWidget grid;
            fillGrid(&grid, 2);
            l = buildTransferReport(formHeader(kind), okv::billprint::gridPrintLines(&grid)).layout();
        }
        // Stored: the sums of its own stored lines (1 + 2 + 3); from the grid the form's.
        const QString quantity = stored ? QStringLiteral("6") : QStringLiteral("3");
        const QString auxQuantity = stored ? QStringLiteral("3") : QStringLiteral("1.5");
        const QList<std::pair<QString, QString>> header = {
            {"Memo1", workshop ? "甲车间调拨单" : "甲仓库调拨单"},
            {"Memo2", workshop ? "调出单位:" : "调出仓库:"},
            {"Memo10", workshop ? "调入单位:" : "调入仓库:"},
            {"Memo3", "D01.一车间"},
            {"Memo33", "D02.二车间"},
            {"Memo5", "2026-12-14"},
            {"Memo6", "地址：河坊街1号  电话：0571-1   传真:0571-2"},
            {"Memo7", "急'用"},
            {"Memo8", "五金"},
            {"Memo9", "HPDB-261214-004"},
            {"Memo11", bannerLine},
            {"Memo12", ""}, // the template's own texts emptied
            {"Memo13", ""},
            {"Memo14", ""},
            {"Memo15", ""},
            {"Memo25", auxQuantity},
            {"Memo26", quantity},
            {"Memo27", "30"}};
        // The message carries the object's name and its actual text, as a failure inside the loop
        // would otherwise not tell which object differs.
        for (const auto &[object, text] : header)
            QVERIFY2(first(l, object) == text, qPrintable(object + QStringLiteral(": ") + first(l, object)));
        QStringList signatures;
        if (workshop)
            signatures = signatureOnly ? QStringList{"负责人:", "发货员:", "收货员:", "复核员:"}
                                       : QStringList{"负责人:E01.张三", "发货员:E02.李四", "收货员:E03.王五",
                                                     "复核员:E04.赵六"};
        else // 负责人 alone; the list's caption ends in a full-width colon
            signatures = {signatureOnly ? (stored ? "负责人：" : "负责人:") : "负责人:E01.张三", "", "", ""};
        // The four signatures sit in Memo28 to Memo31, in the order of the list; for a warehouse
        // transfer the last three must be empty.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(first(l, QStringLiteral("Memo%1").arg(28 + i)), signatures.at(i));

        // 主项数据1 is expected once although the report has two or three lines.
        QCOMPARE(bandsOf(l), (QStringList{"报表标题1", "主项头1", "主项头2", "主项头3", "主项数据1", "主项脚1", "页脚1"}));
    }

    // The line objects: each band its own line, in order; the grid prints
    // 辅助单位 and skips rows without 编号, the stored lines print 单位.
    void lineObjects_data()
    {
        QTest::addColumn<bool>("workshop");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("lines");
        // One line covers the smallest bill; sixty are enough to run past the first page.
        for (bool workshop : {true, false})
            for (bool stored : {false, true})
                for (int lines : {1, 60})
                    QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3 lines")
                                                 .arg(workshop ? QStringLiteral("workshop") : QStringLiteral("warehouse"))
                                                 .arg(stored ? QStringLiteral("stored") : QStringLiteral("grid"))
                                                 .arg(lines)))
                        << workshop << stored << lines;
    }
    void lineObjects()
    {
        QFETCH(bool, workshop);
        QFETCH(bool, stored);
        QFETCH(int, lines);
        const TransferKind kind = workshop ? TransferKind::Workshop : TransferKind::Warehouse;
        report::Layout l;
        if (stored) {
            storeTransfer(kind, QStringLiteral("T2"), lines);
            l = storedTransferReport(db(), kind, QStringLiteral("T2")).layout();
        } else {
            QTableWidget grid;
            fillGrid(&grid, lines);
            l = buildTransferReport(formHeader(kind), okv::billprint::gridPrintLines(&grid)).layout();
        }
        // One expected list per column, filled in step, so that index i - 1 belongs to line i in
        // each of them.
        QStringList names, specs, aux, quantities, units, prices, amounts;
        for (int i = 1; i <= lines; ++i) {
            names << QStringLiteral("货品%1").arg(i);
            specs << QStringLiteral("规格%1").arg(i);
            aux << QString::number(i / 2.0);
            quantities << QString::number(i);
            units << (stored ? QStringLiteral("件") : QStringLiteral("箱"));
            prices << QStringLiteral("10");
            amounts << QString::number(10 * i);
        }
        // Comparing whole lists also catches a line that is dropped, doubled or out of order. From
        // the grid, the blanked row and the empty last row must leave no empty entry.
        QCOMPARE(textsOf(l, QStringLiteral("Memo18")), names);
        QCOMPARE(textsOf(l, QStringLiteral("Memo19")), specs);
        QCOMPARE(textsOf(l, QStringLiteral("Memo20")), aux);
        QCOMPARE(textsOf(l, QStringLiteral("Memo21")), quantities);
        QCOMPARE(textsOf(l, QStringLiteral("Memo22")), units);
        QCOMPARE(textsOf(l, QStringLiteral("Memo23")), prices);
        QCOMPARE(textsOf(l, QStringLiteral("Memo24")), amounts);
        if (lines > 1)
            QVERIFY(l.pages.size() > 1);
    }

    // A list printing with no transfer selected, or one deleted meanwhile,
    // prints the empty form: header values empty, sums "0", no lines.
    void storedWithoutTransfer_data()
    {
        QTest::addColumn<bool>("workshop");
        QTest::addColumn<QString>("id");
        QTest::newRow("workshop, unknown ID") << true << "NO-SUCH-ID";
        QTest::newRow("warehouse, empty ID") << false << "";
    }
    void storedWithoutTransfer()
    {
        QFETCH(bool, workshop);
        QFETCH(QString, id);
        // A real transfer with two lines is present, so a report that ignored the ID would print
        // its texts and fail the checks below.
        storeTransfer(workshop ? TransferKind::Workshop : TransferKind::Warehouse, QStringLiteral("T3"), 2);
        const report::Layout l =
            storedTransferReport(db(), workshop ? TransferKind::Workshop : TransferKind::Warehouse, id).layout();
        // Memo27 is empty while the two quantities below are "0": the amount comes from the
        // header, which was not found, the quantities are sums over no lines.
        for (const char *object : {"Memo3", "Memo5", "Memo7", "Memo9", "Memo27", "Memo33"})
            QVERIFY2(first(l, QLatin1String(object)).isEmpty(), object);
        QCOMPARE(first(l, QStringLiteral("Memo25")), QStringLiteral("0"));
        QCOMPARE(first(l, QStringLiteral("Memo26")), QStringLiteral("0"));
        // The caption stays even without a name behind it. printSignature is 0 here, so the colon
        // is the half-width one for both kinds.
        QCOMPARE(first(l, QStringLiteral("Memo28")), QStringLiteral("负责人:"));
        QVERIFY(textsOf(l, QStringLiteral("Memo18")).isEmpty());
    }

    // A missing template stops the print with a message naming the file.
    void missingTemplateNamesTheFile()
    {
        QTemporaryDir dir;
        // The new directory is empty, so no template can be found in it; cleanup points the
        // setting back afterwards.
        config::setExecutableDir(dir.path());
        for (TransferKind kind : {TransferKind::Workshop, TransferKind::Warehouse}) {
            try {
                // Called for its exception alone, so the result is dropped and no lines are
                // needed. If it returns normally, QFAIL ends the test.
                buildTransferReport(formHeader(kind), {});
                QFAIL("no error");
            } catch (const report::ReportError &e) {
                QVERIFY2(e.message().contains(QStringLiteral("tongyong1")), qPrintable(e.message()));
            }
        }
    }
};

// Creates the application object before the tests run, which QTableWidget and applicationDirPath
// need.
QTEST_MAIN(TestTransferPrint)
#include "tst_transfer_print.moc"
