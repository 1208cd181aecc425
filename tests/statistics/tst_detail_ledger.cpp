// The detail ledger and the condition builder's logic over a ledger worked
// out by hand (LedgerFixture.h), on both engines: the lines of a range with
// their source bills, reversed lines red and out of the totals row that comes
// first; conditions strung together as a person builds them; the export.

#include "DetailLedger.h"
#include "LedgerRun.h"
#include "LedgerFixture.h"
#include "MovementCondition.h"
#include "TestSupport.h"

#include <QBrush>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

using namespace okv;
using namespace okv::stats;

namespace {

// The posting's own number and the goods row of each line of the list, the
// totals row as "合计:".
QStringList tags(const DetailLedgerModel &m)
{
    // Asking for the fields of every row makes the model read the pages it has not read yet, so a
    // call walks the whole list and not just the rows already there.
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << (m.isDataRow(r) ? QStringLiteral("%1 %2@%3").arg(m.field(r, DcLedgerNo).toString(),
                                                             m.field(r, DcNumber).toString(),
                                                             m.field(r, DcLocation).toString())
                               : m.field(r, DcNumber).toString());
    return out;
}

// A row's shown texts from 编号 to 单位编号, joined by "|".
QString shown(const DetailLedgerModel &m, int row)
{
    // Empty cells keep their bar, so a text's place tells its column: in the totals row 27 stands
    // after seven bars (数量) and 52 after twelve (金额).
    QStringList cells;
    for (int c = DcNumber; c <= DcPartyCode; ++c)
        cells << m.index(row, c).data().toString();
    return cells.join(QLatin1Char('|'));
}

// "combiner|field|operator|value" with the drop-downs' texts; the first has no combiner.
ConditionInput parse(const QString &text)
{
    // Empty parts are kept, so a first condition begins with a bare "|" and an empty value ends
    // with one; p.at(3) is there in both cases.
    const QStringList p = text.split(QLatin1Char('|'));
    ConditionInput c;
    // An empty combiner is not among the items: indexOf gives -1, which max lifts to 0. Field and
    // operator are cast as found, so their texts must match the drop-downs' exactly.
    c.combiner = ConditionCombiner(std::max(0, int(conditionCombinerItems().indexOf(p.at(0)))));
    c.field = ConditionField(conditionFieldItems().indexOf(p.at(1)));
    c.op = ConditionOperator(conditionOperatorItems().indexOf(p.at(2)));
    c.value = p.at(3);
    return c;
}

} // namespace

// All cases share one database, filled once with the hand-worked ledger. The bulk posting stays in
// it after the first case that needs it, harmless to the other cases because their ranges end
// before 2027-03-01. A case that writes anything else must take it out again, or the sums worked
// out by hand no longer hold.
class TestDetailLedger : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

    // Runs the range's query with the conditions in `extra`; the empty default lists the whole
    // range.
    void fill(DetailLedgerModel &m, const QDate &from, const QDate &to, const LedgerTerm &extra = {})
    {
        m.fill(detailLedgerQuery(m_db->db(), {from, to}, extra));
    }

    // Packs the count and sums the grid already holds, so that an export can take them over
    // instead of reading them again.
    static paged::PagedListModel::Totals shownTotals(const DetailLedgerModel &m)
    {
        return {m.dataRowCount(), m.totalsFields()};
    }

    // 450 lines B000…B449 of one posting on 2027-03-01, more than two pages.
    void insertBulk()
    {
        // Several cases call this, and one of them once for each data row; a second insertion
        // would double the 450 lines and every total that counts them.
        if (scalar(m_db->db(), QStringLiteral("select count(*) from 出入库单 where ID = 'LEDGER-BULK'")).toInt() > 0)
            return;
        // Header and lines are committed together, so the check above finds either the whole
        // posting or none of it.
        Transaction tx(m_db->fixture());
        execute(m_db->fixture(), QStringLiteral("insert into 出入库单 (ID, 单据编号, 单据类别, 制单日期) "
                                           "values ('LEDGER-BULK', 'RK-270301-001', '入库', '2027-03-01')"));
        // One statement is executed 450 times with a new 编号. Quantity 1 and amount 2 a line add
        // 450 and 900 to the totals; 仓位 is not set, which is why the tags of these lines end in a
        // bare "@".
        Sql l(m_db->fixture(), QStringLiteral("insert into 出入库明细 (ID, 编号, 名称, 类型, 数量, 金额) "
                                         "values ('LEDGER-BULK', :goods, '批量', '入库', 1, 2)"));
        // Padding to three digits makes 7 into B007, so the numbers sort as texts in the order
        // they were inserted.
        for (int i = 0; i < 450; ++i)
            l.exec({{"goods", QStringLiteral("B%1").arg(i, 3, 10, QLatin1Char('0'))}});
        tx.commit();
    }

private slots:
    void initTestCase()
    {
        // A skip here skips the whole class, so no case runs with m_db still null.
        if (!okvtest::engineAvailable())
            QSKIP("test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
        okvtest::insertHandWorkedLedger(m_db->fixture());
    }

    void linesOfTheRange()
    {
        DetailLedgerModel m(m_db->db());
        fill(m, okvtest::fixtureFrom, okvtest::fixtureTo);
        QCOMPARE(m.totalsRow(), 0);
        // As stored: PostgreSQL drops the trailing blank that the column has no room for.
        const QString lastDay =
            scalar(m_db->db(), QStringLiteral("select 制单日期 from 出入库单 where 单据编号 = 'RK-261214-001'")).toString();
        // The totals leave out the two reversed lines of 7. Quantity: 10 + 8 + 4 + 1 + 2 - 1 + 0 +
        // 3 = 27; amount: 20 + 8 + 12 + 3 + 4 - 1 + 0 + 6 = 52. A stocktaking loss counts with its
        // minus sign.
        const QStringList expected = {
            "合计:|||||||27|||||52|||",
            "G1|螺丝|五金|M6|一号仓|个|5|10|15|CGJH-001|采购进货|2|20|2026-12-01|甲公司|S01",
            "G2|螺母|五金|M6|一号仓|个|0|8|8|CGJH-001|采购进货|1|8|2026-12-01|甲公司|S01",
            "G1|螺丝|五金|M6|一号仓|个|15|4|11|XSCK-001|货品销售|3|12|2026-12-05|O'Neil公司|C01",
            "G1|螺丝|五金|M6|二号仓|个|6|1|5|XSCK-001|货品销售|3|3|2026-12-05|O'Neil公司|C01",
            "G2|螺母|五金|M6|一号仓|个|8|7|15|CGJH-002|采购进货|1|7|2026-12-06|100%_公司|S02",
            "G2|螺母|五金|M6|一号仓|个|15|7|8|CGJH-002|红字反冲|1|7|2026-12-07|100%_公司|S02",
            "G1|螺丝|五金|M6|一号仓|个|11|2|13|PD-001|盘点|2|4|2026-12-10||",
            "G2|螺母|五金|M6|一号仓|个|8|-1|7|PD-001|盘点|1|-1|2026-12-10||",
            "G1|螺丝|五金|M6|二号仓|个|5|0|5|PD-001|盘点|3|0|2026-12-10||",
            "G1|螺丝|五金|M6长|一号仓|个|13|3|16|CGJH-003|采购进货|2|6|" + lastDay + "|甲公司|S01",
        };
        QStringList rows;
        for (int r = 0; r < m.rowCount(); ++r)
            rows << shown(m, r);
        QCOMPARE(rows, expected);
        // The hidden columns: the posting's own number and direction beside the source bill's.
        QCOMPARE(m.field(3, DcLedgerNo).toString(), QStringLiteral("CK-261205-001"));
        QCOMPARE(m.field(3, DcDirection).toString(), QStringLiteral("出库"));
        QCOMPARE(m.field(3, DcId).toString(), QStringLiteral("LEDGER-2"));

        // Every cell of a reversed line red, no other cell.
        for (int r = 0; r < m.rowCount(); ++r) {
            // The receipt CGJH-002 and the 红字反冲 line against it: both sides of the pair are
            // marked, not only the later one.
            const bool reversed = r == 5 || r == 6;
            QCOMPARE(m.index(r, DcReversed).data().toString(),
                     r == 0 ? QString() : reversed ? QStringLiteral("True") : QStringLiteral("False"));
            for (int c = 0; c < DetailColumnCount; ++c) {
                const QVariant bg = m.index(r, c).data(Qt::BackgroundRole);
                QCOMPARE(bg.isValid() && bg.value<QBrush>().color() == Qt::red, reversed);
            }
        }
    }

    // The sums are compared as shown texts, because a range with nothing to add must show an empty
    // cell, which as a number could not be told from 0.
    void ranges_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("amount");
        // Compared as plain text, a date with a blank after it sorts behind the same date without
        // one, so a range ending on that very day is where the line could get lost.
        QTest::newRow("last day, stored with a trailing blank")
            << QDate(2026, 12, 14) << QDate(2026, 12, 14) << QStringList{"合计:", "RK-261214-001 G1@一号仓"} << "3" << "6";
        // Both lines are listed, but neither counts, so the sums have nothing to add and stay
        // empty.
        QTest::newRow("only reversed postings: empty totals")
            << QDate(2026, 12, 6) << QDate(2026, 12, 7)
            << QStringList{"合计:", "RK-261206-001 G2@一号仓", "CK-261207-001 G2@一号仓"} << "" << "";
        // A range the wrong way round is no error: the list is empty and the totals row still
        // stands.
        QTest::newRow("from after to") << QDate(2026, 12, 14) << QDate(2026, 12, 1) << QStringList{"合计:"} << ""
                                       << "";
        QTest::newRow("no lines") << QDate(2026, 12, 2) << QDate(2026, 12, 4) << QStringList{"合计:"} << "" << "";
        QTest::newRow("first day onwards, one after")
            << QDate(2026, 12, 15) << QDate(2027, 1, 31) << QStringList{"合计:", "RK-261215-001 G3@一号仓"} << "9"
            << "9";
    }
    void ranges()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, rows);
        QFETCH(QString, quantity);
        QFETCH(QString, amount);
        DetailLedgerModel m(m_db->db());
        fill(m, from, to);
        QCOMPARE(tags(m), rows);
        QCOMPARE(m.index(0, DcQuantity).data().toString(), quantity);
        QCOMPARE(m.index(0, DcAmount).data().toString(), amount);
    }

    // Each row gives the conditions in the form parse() takes, the tags expected with the totals
    // row first, and the quantity total, which leaves out reversed lines even where they are
    // listed.
    void conditions_data()
    {
        QTest::addColumn<QStringList>("conditions");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("quantity");
        const QString total = QStringLiteral("合计:");
        // 10 + 4 + 1 + 2 + 0 + 3 = 20; the stocktaking line with quantity 0 is listed like the
        // others.
        QTest::newRow("等于 on a line field")
            << QStringList{"|货品编号|等于(=)|G1"}
            << QStringList{total, "RK-261201-001 G1@一号仓", "CK-261205-001 G1@一号仓", "CK-261205-001 G1@二号仓",
                           "PD-261210-001 G1@一号仓", "PD-261210-001 G1@二号仓", "RK-261214-001 G1@一号仓"}
            << "20";
        QTest::newRow("包含 on a header field, a quote, any case")
            << QStringList{"|相关单位|包含(like)|o'neil"}
            << QStringList{total, "CK-261205-001 G1@一号仓", "CK-261205-001 G1@二号仓"} << "5";
        QTest::newRow("等于 with a quote") << QStringList{"|相关单位|等于(=)|O'Neil公司"}
                                          << QStringList{total, "CK-261205-001 G1@一号仓", "CK-261205-001 G1@二号仓"}
                                          << "5";
        // Two lines match, but the 7 of RK-261206-001 is reversed, so the total is 8.
        QTest::newRow("并且")
            << QStringList{"|制单人|等于(=)|张三", "并且|货品编号|等于(=)|G2"}
            << QStringList{total, "RK-261201-001 G2@一号仓", "RK-261206-001 G2@一号仓"} << "8";
        // G3 matches the last condition, but its only posting is of 2026-12-15, after the range.
        // The quantities left are 1 and 0.
        QTest::newRow("或者 after 并且: and before or, inside the range")
            << QStringList{"|货品编号|等于(=)|G1", "并且|货品仓位|等于(=)|二号仓", "或者|货品编号|等于(=)|G3"}
            << QStringList{total, "CK-261205-001 G1@二号仓", "PD-261210-001 G1@二号仓"} << "1";
        // The range must hold for the conditions as a whole. If 或者 stood beside it unbracketed,
        // CGJH-000 would come in from outside the range; only the 10 and 8 of CGJH-001 may count.
        QTest::newRow("或者 does not leave the range")
            << QStringList{"|单据编号|等于(=)|CGJH-000", "或者|单据编号|等于(=)|CGJH-001"}
            << QStringList{total, "RK-261201-001 G1@一号仓", "RK-261201-001 G2@一号仓"} << "18";
        QTest::newRow("排除 等于")
            << QStringList{"|货品编号|等于(=)|G1", "排除|货品仓位|等于(=)|一号仓"}
            << QStringList{total, "CK-261205-001 G1@二号仓", "PD-261210-001 G1@二号仓"} << "1";
        // The empty 包含 lets every line with a kind through, so 排除 alone decides here. In SQL, NOT
        // applied to a comparison with null gives null, not true, so a line without a 相关部门 goes
        // out along with those of 仓储.
        QTest::newRow("排除 包含 drops a null column too")
            << QStringList{"|单据类别|包含(like)|", "排除|相关部门|包含(like)|仓储"}
            << QStringList{total, "RK-261206-001 G2@一号仓", "CK-261207-001 G2@一号仓", "RK-261214-001 G1@一号仓"}
            << "3";
        // Null and empty text part ways here: RK-261201-001 has an empty 原因 and stays,
        // CK-261205-001 has none at all and goes. The small g finds G1 and G2 too. Total: 10 + 8 +
        // 2 - 1 + 0 = 19, the reversed 7 left out.
        QTest::newRow("排除 等于 drops a null column too")
            << QStringList{"|货品编号|包含(like)|g", "排除|原因|等于(=)|进货"}
            << QStringList{total, "RK-261201-001 G1@一号仓", "RK-261201-001 G2@一号仓", "CK-261207-001 G2@一号仓",
                           "PD-261210-001 G1@一号仓", "PD-261210-001 G2@一号仓", "PD-261210-001 G1@二号仓"}
            << "19";
        QTest::newRow("排除 包含 on 货品名称")
            << QStringList{"|货品类别|等于(=)|五金", "排除|货品名称|包含(like)|丝"}
            << QStringList{total, "RK-261201-001 G2@一号仓", "RK-261206-001 G2@一号仓", "CK-261207-001 G2@一号仓",
                           "PD-261210-001 G2@一号仓"}
            << "7";
        // Only the two lines of CK-261205-001, whose 原因 is null, fall out: 27 - 4 - 1 = 22.
        QTest::newRow("empty 包含: every non-null value")
            << QStringList{"|原因|包含(like)|"}
            << QStringList{total, "RK-261201-001 G1@一号仓", "RK-261201-001 G2@一号仓", "RK-261206-001 G2@一号仓",
                           "CK-261207-001 G2@一号仓", "PD-261210-001 G1@一号仓", "PD-261210-001 G2@一号仓",
                           "PD-261210-001 G1@二号仓", "RK-261214-001 G1@一号仓"}
            << "22";
        QTest::newRow("empty 等于: empty texts only")
            << QStringList{"|原因|等于(=)|"}
            << QStringList{total, "RK-261201-001 G1@一号仓", "RK-261201-001 G2@一号仓"} << "18";
        // Taken as LIKE wildcards, these two characters would match every 相关单位 that is not empty.
        // Taken as they are, they find only 100%_公司, whose two lines are both reversed, hence the
        // empty total.
        QTest::newRow("% finds itself")
            << QStringList{"|相关单位|包含(like)|%_"}
            << QStringList{total, "RK-261206-001 G2@一号仓", "CK-261207-001 G2@一号仓"} << "";
        // As a wildcard, _ would let "0_" match the "00" in 100%_公司; that name holds no 0 directly
        // before its _, so nothing may be found.
        QTest::newRow("_ finds only itself") << QStringList{"|相关单位|包含(like)|0_"} << QStringList{total} << "";
        // RK-261201-001 is a posting's own number. Its lines show CGJH-001 in this column, and the
        // condition searches what is shown.
        QTest::newRow("单据编号 is the source bill's number")
            << QStringList{"|单据编号|等于(=)|RK-261201-001"} << QStringList{total} << "";
        // 入库 is the kind of the postings themselves, not of a source bill, so the second condition
        // adds no lines to the 4 and 1 of the sale.
        QTest::newRow("单据类别 is the source bill's kind")
            << QStringList{"|单据类别|等于(=)|货品销售", "或者|单据类别|等于(=)|入库"}
            << QStringList{total, "CK-261205-001 G1@一号仓", "CK-261205-001 G1@二号仓"} << "5";
        QTest::newRow("单位编号 and 相关部门")
            << QStringList{"|单位编号|等于(=)|S01", "并且|相关部门|等于(=)|采购部"}
            << QStringList{total, "RK-261214-001 G1@一号仓"} << "3";
    }
    void conditions()
    {
        QFETCH(QStringList, conditions);
        QFETCH(QStringList, rows);
        QFETCH(QString, quantity);
        // The term grows with each call, so the conditions must be added in the order they are
        // written; the finished term is then joined to the range by fill().
        LedgerTerm combined;
        for (const QString &c : conditions)
            addMovementCondition(m_db->db(), combined, parse(c));
        DetailLedgerModel m(m_db->db());
        fill(m, okvtest::fixtureFrom, okvtest::fixtureTo, combined);
        QCOMPARE(tags(m), rows);
        QCOMPARE(m.index(0, DcQuantity).data().toString(), quantity);
    }

    // addMovementCondition also returns the text for the list of conditions. The first line has
    // blanks where the combiner would stand, although 并且 was passed, and values appear as typed,
    // without quoting or escaping.
    void listLines()
    {
        LedgerTerm combined;
        QStringList lines;
        for (const char *c : {"并且|货品编号|等于(=)|G1", "排除|相关单位|包含(like)|O'Neil", "或者|原因|等于(=)|"})
            lines << addMovementCondition(m_db->db(), combined, parse(c));
        QCOMPARE(lines, (QStringList{"       货品编号  等于(=)   G1", "排除   相关单位  包含(like)   O'Neil",
                                     "或者   原因  等于(=)   "}));
    }

    // The opening in two readings: the first page with the totals row's label
    // alone, then the count and sums, which add the rows beyond the first page
    // and fill the totals row without resetting the grid. The list ends as one
    // reading gives it.
    void firstPageThenTotals_data()
    {
        QTest::addColumn<QDate>("to");
        QTest::addColumn<int>("firstPage");
        QTest::newRow("fewer lines than a page") << okvtest::fixtureTo << 10;
        // The range then holds 10 + 1 + 450 = 461 lines, of which the first page takes pageSize.
        QTest::newRow("more than two pages") << QDate(2027, 3, 1) << int(paged::PagedListModel::pageSize);
    }
    void firstPageThenTotals()
    {
        QFETCH(QDate, to);
        QFETCH(int, firstPage);
        insertBulk();
        // Both models get the same query object, so they can differ only in how it is read: at one
        // go, or in two steps.
        const paged::ListQuery q = detailLedgerQuery(m_db->db(), {okvtest::fixtureFrom, to}, {});
        DetailLedgerModel whole(m_db->db());
        whole.fill(q);

        DetailLedgerModel m(m_db->db());
        m.take(paged::PagedListModel::readFirstPage(m_db->db(), q));
        QCOMPARE(m.rowCount(), 1 + firstPage);
        QCOMPARE(shown(m, 0), QStringLiteral("合计:|||||||||||||||"));
        QCOMPARE(tags(m), tags(whole).mid(0, 1 + firstPage));

        paged::PagedListModel::Totals totals = paged::PagedListModel::readTotals(m_db->db(), q);
        QCOMPARE(totals.count, whole.dataRowCount());
        // The spies start after the first page has been taken, so they count only what takeTotals
        // does to the grid.
        QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        const int statements = m.statementsRun();
        m.takeTotals(std::move(totals));
        QCOMPARE(resets.size(), 0);
        // Rows beyond the first page are announced in one insertion; where the first page already
        // held everything there must be none.
        QCOMPARE(inserted.size(), whole.dataRowCount() > firstPage ? 1 : 0);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).value<QModelIndex>().row(), 0);
        // This has to be checked before the tags(m) below, which makes the model read its further
        // pages and so run statements of its own.
        QCOMPARE(m.statementsRun(), statements);
        QCOMPARE(shown(m, 0), shown(whole, 0));
        QCOMPARE(tags(m), tags(whole));
    }

    // The export: 16 columns by field name, the totals row first, then every
    // line of the list, also those the grid has not read; the same whether it
    // takes the totals the grid shows or reads them with the lines.
    void exportTable()
    {
        insertBulk();
        DetailLedgerModel m(m_db->db());
        fill(m, okvtest::fixtureFrom, QDate(2027, 3, 1));
        // One statement reads the first page together with the totals; the loop below then reads
        // the other pages as it reaches them.
        QCOMPARE(m.statementsRun(), 1);
        const workbook::Table t = readDetailExport(m_db->db(), m.query(), shownTotals(m)).table;
        // Row for row what the grid shows, read page by page.
        QCOMPARE(t.rows.size(), m.rowCount());
        for (int r = 0; r < m.rowCount(); ++r) {
            QVariantList grid;
            for (int c = DcNumber; c <= DcPartyCode; ++c)
                grid << m.field(r, c);
            // Values are compared, not shown texts, so a number that turned into text on its way
            // to the export would have to compare equal to pass; the message names the row that
            // differs.
            QVERIFY2(t.rows.at(r) == grid, qPrintable(QString::number(r)));
        }
        const DetailExport read = readDetailExport(m_db->db(), m.query(), std::nullopt);
        QCOMPARE(read.table.rows, t.rows);
        QCOMPARE(read.totals.count, m.dataRowCount());
        QStringList captions;
        QList<double> widths;
        QList<int> numbers;
        for (int c = 0; c < t.columns.size(); ++c) {
            captions << t.columns.at(c).caption;
            widths << t.columns.at(c).width;
            // Columns are counted from 1 here, so 数量 at index 7 is listed as 8.
            if (t.columns.at(c).kind == workbook::CellKind::Number)
                numbers << c + 1;
        }
        QCOMPARE(captions, (QStringList{"编号", "名称", "类别", "规格", "仓位", "单位", "原有库存数量", "数量", "结存",
                                        "单据编号", "单据类别", "单价", "金额", "制单日期", "相关单位", "单位编号"}));
        QCOMPARE(widths, (QList<double>{8, 8, 0, 8, 8, 8, 0, 0, 0, 0, 15, 15, 15, 15, 15, 15}));
        QCOMPARE(numbers, (QList<int>{7, 8, 9, 12, 13}));
        // The totals row, the ten lines of the fixture's range with the one of 2026-12-15, and the
        // bulk posting: 462 rows. That extra line brings 9 to both sums, giving 486 and 961.
        QCOMPARE(t.rows.size(), 1 + 11 + 450);
        QCOMPARE(t.rows.first().at(0).toString(), QStringLiteral("合计:"));
        QCOMPARE(t.rows.first().at(7).toDouble(), 27.0 + 9 + 450);
        QCOMPARE(t.rows.first().at(12).toDouble(), 52.0 + 9 + 900);
        // A line by field name, and the last line of the last page.
        const QVariantList third = t.rows.at(3);
        QCOMPARE(third.at(0).toString(), QStringLiteral("G1"));
        QCOMPARE(third.at(4).toString(), QStringLiteral("一号仓"));
        QCOMPARE(third.at(7).toDouble(), 4.0);
        QCOMPARE(third.at(9).toString(), QStringLiteral("XSCK-001"));
        QCOMPARE(third.at(10).toString(), QStringLiteral("货品销售"));
        QCOMPARE(third.at(13).toString(), QStringLiteral("2026-12-05"));
        QCOMPARE(third.at(14).toString(), QStringLiteral("O'Neil公司"));
        QCOMPARE(third.at(15).toString(), QStringLiteral("C01"));
        QCOMPARE(t.rows.last().at(0).toString(), QStringLiteral("B449"));
        // The sums stand in the first row, so the table has no closing row as well.
        QVERIFY(t.closingRow.isEmpty());
    }

    // A posting another workstation commits after the run is wholly out of
    // the pages read later and of the export, and wholly in the next run.
    void laterPostingStaysOut()
    {
        insertBulk();
        DetailLedgerModel m(m_db->db());
        fill(m, okvtest::fixtureFrom, QDate(2027, 3, 1));
        const int rows = m.rowCount();
        QCOMPARE(rows, 1 + 11 + 450);
        // The posting is committed on another connection, with a date inside the range, after the
        // model has read only its first page: its two lines of 100 could turn up in later pages or
        // in the sums.
        m_db->elsewhere([](const QSqlDatabase &db) {
            Transaction tx(db);
            execute(db, QStringLiteral("insert into 出入库单 (ID, 单据编号, 单据类别, 制单日期) "
                                       "values ('LEDGER-LATE', 'RK-261210-009', '入库', '2026-12-10')"));
            execute(db, QStringLiteral("insert into 出入库明细 (ID, 编号, 类型, 数量, 金额) values "
                                       "('LEDGER-LATE', 'L1', '入库', 100, 100), ('LEDGER-LATE', 'L2', '入库', 100, 100)"));
            tx.commit();
        });
        const QStringList shown = tags(m); // reads the second and third pages now
        QCOMPARE(shown.size(), rows);
        QCOMPARE(shown.last(), QStringLiteral("RK-270301-001 B449@"));
        QCOMPARE(m.index(0, DcQuantity).data().toString(), QStringLiteral("486"));
        const workbook::Table t = readDetailExport(m_db->db(), m.query(), shownTotals(m)).table;
        QCOMPARE(t.rows.size(), rows);
        QCOMPARE(t.rows.last().at(0).toString(), QStringLiteral("B449"));
        // The export begins at 编号, so a grid column becomes an export column by subtracting
        // DcNumber. Totals::sums further down is indexed by the grid column itself.
        QCOMPARE(t.rows.first().at(DcQuantity - DcNumber).toDouble(), 486.0);
        // An export while the grid still waits for its totals reads them with
        // its lines: both with the posting.
        const DetailExport pending = readDetailExport(m_db->db(), m.query(), std::nullopt);
        // `rows` counts the totals row, the count does not: 462 - 1 + 2 = 463. The quantity rises
        // by 2 × 100, from 486 to 686.
        QCOMPARE(pending.totals.count, rows - 1 + 2);
        QCOMPARE(pending.table.rows.size(), rows + 2);
        QCOMPARE(pending.table.rows.first().at(DcQuantity - DcNumber).toDouble(), 686.0);
        QCOMPARE(pending.totals.sums.at(DcQuantity).toDouble(), 686.0);

        fill(m, okvtest::fixtureFrom, QDate(2027, 3, 1));
        QCOMPARE(m.rowCount(), rows + 2);
        // The late lines come last although their date is earlier than that of the bulk posting:
        // the list follows the order of entry, not the date.
        QCOMPARE(tags(m).mid(rows), (QStringList{"RK-261210-009 L1@", "RK-261210-009 L2@"}));
        QCOMPARE(m.index(0, DcQuantity).data().toString(), QStringLiteral("686"));
        // Left in place, these lines would show up in every later case whose range holds
        // 2026-12-10.
        execute(m_db->fixture(), QStringLiteral("delete from 出入库明细 where ID = 'LEDGER-LATE'"));
        execute(m_db->fixture(), QStringLiteral("delete from 出入库单 where ID = 'LEDGER-LATE'"));
    }

    // `headers` postings of `lines` lines each, from `firstDay` on at
    // `perDay` a day, their IDs `prefix`-0, -1, ...; numbered in that order.
    static void writePostings(const QSqlDatabase &db, const QString &prefix, const QString &firstDay, int headers,
                              int lines, int perDay)
    {
        // h / :perDay is an integer division: at 14 a day, postings 0 to 13 fall on the first day
        // and number 399 on the 29th, so 400 of them stay within one June. ORDER BY h makes the
        // serial numbers follow the IDs.
        execute(db, QStringLiteral("INSERT INTO 出入库单 (ID, 单据编号, 单据类别, 制单日期) SELECT :p || h, :p || h,"
                                   " '入库', to_char(CAST(:first AS date) + h / :perDay, 'YYYY-MM-DD')"
                                   " FROM generate_series(0, :n - 1) h ORDER BY h"),
                {{"p", prefix + QLatin1Char('-')}, {"first", firstDay}, {"perDay", perDay}, {"n", headers}});
        // The cross join gives each header its `lines` lines, N1 upwards. Sorting by the header's
        // serial number and then by k keeps a posting's lines together and in order, which the
        // check of the first page's last line counts on.
        execute(db, QStringLiteral("INSERT INTO 出入库明细 (ID, 编号, 名称, 类型, 数量, 金额) SELECT ID, 'N' || k, :p,"
                                   " '入库', 1, 2 FROM 出入库单, generate_series(1, :lines) k WHERE ID LIKE :like"
                                   " ORDER BY 出入库单.流水号, k"),
                {{"p", prefix}, {"lines", lines}, {"like", prefix + QStringLiteral("-%")}});
    }

    // The headers the session has read from 出入库单 so far.
    static qint64 headersRead(const QSqlDatabase &db)
    {
        // The view counts for the current transaction only, so a before and an after are
        // comparable only within the same one. Rows from sequential scans and those fetched
        // through an index are added; the latter is null for a table without indexes.
        return scalar(db, QStringLiteral("SELECT seq_tup_read + COALESCE(idx_tup_fetch, 0)"
                                         " FROM pg_stat_xact_user_tables WHERE relname = '出入库单'"))
            .toLongLong();
    }

    // The first page of a month after years of postings, and the totals of a
    // month before years of them, cost what the month holds, whatever lies
    // around it; the engine counts the headers read.
    void monthAmongYearsReadsItsOwnHeaders()
    {
        if (okvtest::engine() != Driver::PostgreSQL)
            QSKIP("PostgreSQL counts the rows a statement reads");
        const QSqlDatabase db = m_db->db();
        const int yearsHeaders = 20000, monthHeaders = 400;
        Transaction tx(db); // rolled back: the years leave with the test
        // A month of ten lines a posting, seven years of one line each, then another month.
        writePostings(db, QStringLiteral("EARLY"), QStringLiteral("2001-06-01"), monthHeaders, 10, 14);
        // 20000 postings at 8 a day fill 2500 days from 2002-01-01, ending in 2008, so they lie
        // between the two months and touch neither.
        writePostings(db, QStringLiteral("OLD"), QStringLiteral("2002-01-01"), yearsHeaders, 1, 8);
        writePostings(db, QStringLiteral("NEW"), QStringLiteral("2010-06-01"), monthHeaders, 10, 14);
        // The planner needs statistics that include the rows just written; otherwise it would
        // choose its plan for a ledger of a few postings.
        QSqlQuery(db).exec(QStringLiteral("ANALYZE 出入库单, 出入库明细"));
        // As the window's connection is set.
        prepareLedgerConnection(db);

        qint64 before = headersRead(db);
        const paged::PagedListModel::Opening first = paged::PagedListModel::readFirstPage(
            db, detailLedgerQuery(db, {QDate(2010, 6, 1), QDate(2010, 6, 30)}, {}));
        qint64 read = headersRead(db) - before;
        // The month's headers a few times over (its first and last key, the
        // walk between them), never the years before it.
        QVERIFY2(read <= 4 * monthHeaders, qPrintable(QStringLiteral("first page: %1 headers read").arg(read)));
        // At ten lines a posting, a page of 200 lines ends with the last line of the twentieth
        // posting: NEW-19, N10.
        QCOMPARE(first.rows.size(), paged::PagedListModel::pageSize);
        QCOMPARE(first.rows.first().at(DcId).toString(), QStringLiteral("NEW-0"));
        QCOMPARE(first.rows.first().at(DcNumber).toString(), QStringLiteral("N1"));
        QCOMPARE(first.rows.last().at(DcId).toString(), QStringLiteral("NEW-19"));
        QCOMPARE(first.rows.last().at(DcNumber).toString(), QStringLiteral("N10"));

        before = headersRead(db);
        const paged::PagedListModel::Totals totals =
            paged::PagedListModel::readTotals(db, detailLedgerQuery(db, {QDate(2001, 6, 1), QDate(2001, 6, 30)}, {}));
        read = headersRead(db) - before;
        // The bound is 1600 headers, far below the 20000 that reading through the years would
        // cost.
        QVERIFY2(read <= 4 * monthHeaders, qPrintable(QStringLiteral("totals: %1 headers read").arg(read)));
        // 400 postings of ten lines make 4000 lines, with quantity 1 and amount 2 each: 4000 and
        // 8000.
        QCOMPARE(totals.count, monthHeaders * 10);
        QCOMPARE(totals.sums.at(DcQuantity).toDouble(), monthHeaders * 10.0);
        QCOMPARE(totals.sums.at(DcAmount).toDouble(), monthHeaders * 20.0);
    }
};

// The Q_OBJECT class is defined in this source file, so moc's output for it has to be included
// below, after the class.
QTEST_MAIN(TestDetailLedger)
#include "tst_detail_ledger.moc"
