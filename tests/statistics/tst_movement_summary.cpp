// The in/out summary over a small ledger worked out by hand: which rows show,
// the receipt and issue sums by side, the opening and closing stock, the
// totals, the search and a built condition; a reversal counted in red ink in
// its own month; bills posted out of date order month by month; goods rows
// apart by NULL and ''; a posting committed by another workstation during
// runs is wholly in or wholly out of every result; and stock changed
// outside bills (the catalogue, a goods row deleted and entered again)
// between bills, some of them back-dated.

#include "DetailLedger.h"
#include "EnteredGoods.h"
#include "GoodsEditing.h"
#include "LedgerChecks.h"
#include "LedgerFixture.h"
#include "LineByLineSummary.h"
#include "MovementCondition.h"
#include "MovementSummary.h"
#include "PostedBills.h"
#include "StockView.h"
#include "TestSupport.h"
#include "UnreversedSummary.h"
#include "core/Clock.h"
#include "core/StockLedger.h"

#include <QtTest>

#include <atomic>

using namespace okv;
using namespace okv::stats;

namespace {

const LedgerRange december{okvtest::fixtureFrom, okvtest::fixtureTo};
const QString totals = QStringLiteral("       合计:         ||||");
// 编号|名称|规格|单位|仓位|opening|in qty|in amount|out qty|out amount|closing,
// worked out from LedgerFixture.h. Per goods row opening + in − out = closing.
const QString g1m6 = QStringLiteral("G1|螺丝|M6|个|一号仓|5|15|30|4|12|16");
const QString g1long = QStringLiteral("G1|螺丝|M6长|个|一号仓|5|15|30|4|12|16");
const QString g1second = QStringLiteral("G1|螺丝|M6|个|二号仓|6|0|0|1|3|5");
const QString g2 = QStringLiteral("G2|螺母|M6|个|一号仓|0|8|8|1|1|7");
const QString nothing = totals + QStringLiteral("|0|0|0|0|0|0");

const QString outsideName = QStringLiteral("物件");
const QString outsideLocation = QStringLiteral("一号库");

// One step of a story of a goods row (编号 `no`, 名称 物件, 仓位 一号库):
//   "day D"           what follows is done on day D
//   "new NO Q"        entered in the new-goods logic holding Q
//   "old NO Q D"      older data: a goods row holding Q with one receipt of Q
//                     dated D whose 原有库存数量 is NULL
//   "in NO Q D"       a goods receipt of Q dated D
//   "out NO Q D"      a sale of Q dated D
//   "stock NO Q"      库存 typed as Q in the modify-goods logic
//   "delete NO"       deleted in the stock view's logic
//   "forget NO D"     older data: the line of NO under the header dated D
//                     without its 原有库存数量 (NULL)
// Returns what failed, empty when every step went through.
QString runStep(const QSqlDatabase &db, const QString &step, QDate &today)
{
    const QStringList w = step.split(QLatin1Char(' '));
    const QString &verb = w[0];
    const auto rowKey = [&] {
        return okv::scalar(db, QStringLiteral("select 流水号 from 货品目录 where 编号 = :no and 名称 = :name and 仓位 = :loc"),
                           {{"no", w[1]}, {"name", outsideName}, {"loc", outsideLocation}})
            .toString();
    };
    const auto bill = [&](int kind) {
        const QString line = QStringList{w[1], outsideName, outsideLocation, w[2], QStringLiteral("0"), QStringLiteral("1")}
                                 .join(QLatin1Char(','));
        return okvtest::posted::post(db, kind, 0, {line}, QString(), w[3]).error;
    };
    if (verb == QLatin1String("day")) {
        today = QDate::fromString(w[1], Qt::ISODate);
        setClockForTesting([today] { return QDateTime(today, QTime(10, 0), Qt::UTC); });
    } else if (verb == QLatin1String("new")) {
        goods::GoodsFields f = okvtest::enteredGoods(w[1], outsideName, outsideLocation, w[2], QStringLiteral("0"));
        f.category = QStringLiteral("五金");
        if (!goods::insertGoods(db, f, {}).saved())
            return step + QStringLiteral(": not saved");
    } else if (verb == QLatin1String("old")) {
        // Written by an older program, behind this one's back.
        const QSqlDatabase fixture = okvtest::TestDatabase::fixture();
        okvtest::posted::addGoods(fixture, QStringList{w[1], outsideName, outsideLocation, w[2], QStringLiteral("0")}
                                               .join(QLatin1Char(',')));
        const QString id = QStringLiteral("OLD-") + w[1];
        execute(fixture, QStringLiteral("insert into 出入库单 (ID, 单据编号, 引用单号, 引用类别, 单据类别, 制单日期) "
                                        "values (:id, :no, :src, '采购进货', '入库', :date)"),
                {{"id", id}, {"no", QStringLiteral("RK-OLD-") + w[1]}, {"src", QStringLiteral("CGJH-OLD")}, {"date", w[3]}});
        execute(fixture, QStringLiteral("insert into 出入库明细 (ID, 编号, 名称, 规格, 单位, 仓位, 类型, 数量, 单价, 金额, 结存) "
                                        "values (:id, :no, :name, 'M8', '个', :loc, '入库', :q, 1, :a, :after)"),
                {{"id", id}, {"no", w[1]}, {"name", outsideName}, {"loc", outsideLocation}, {"q", w[2].toDouble()},
                 {"a", w[2].toDouble()}, {"after", w[2].toDouble()}});
    } else if (verb == QLatin1String("in") || verb == QLatin1String("out")) {
        const QString error = bill(verb == QLatin1String("in") ? 1 : 4);
        if (!error.isEmpty())
            return step + QStringLiteral(": ") + error;
    } else if (verb == QLatin1String("stock")) {
        const QString key = rowKey();
        std::optional<goods::StoredGoods> g = goods::readGoods(db, key);
        if (!g)
            return step + QStringLiteral(": no such goods row");
        g->fields.stock = w[2];
        if (!goods::updateGoods(db, key, g->fields, g->picture).saved())
            return step + QStringLiteral(": not saved");
    } else if (verb == QLatin1String("forget")) {
        execute(okvtest::TestDatabase::fixture(),
                QStringLiteral("update 出入库明细 set 原有库存数量 = NULL where 编号 = :no and ID in "
                               "(select ID from 出入库单 where 制单日期 = :date)"),
                {{"no", w[1]}, {"date", w[2]}});
    } else if (verb == QLatin1String("delete")) {
        if (stock::deleteGoodsRows(db, {rowKey().toLongLong()}) != 1)
            return step + QStringLiteral(": not deleted");
    } else {
        return step + QStringLiteral(": no such step");
    }
    return QString();
}

} // namespace

class TestMovementSummary : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    int m_serial = 0;

    static QStringList texts(const MovementSummary &s)
    {
        QStringList out;
        for (const QStringList &row : summaryGridRows(s))
            out << row.join(QLatin1Char('|'));
        return out;
    }

    // Through the headers only; the first and the last goods row by their
    // first line's header by themselves, the others through the headers; as
    // the window runs it (here, with few rows: every goods row by itself).
    const QList<OutOfOrderSplit> splits{{1024, 0}, {0, 1}, {}};

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
        okvtest::insertHandWorkedLedger(m_db->fixture());
        okvtest::insertRedInkLedger(m_db->fixture());
        okvtest::insertBackDatedLedger(m_db->fixture());
    }

    // A receipt, an issue, a stocktaking gain, loss (stored negative) and a
    // line without difference, a reversed receipt with its reversal, a second
    // 规格 of one goods row, two locations, lines on the first and the last
    // day (stored with a trailing blank) and outside. The totals add each
    // goods row once.
    void wholeRange()
    {
        QCOMPARE(texts(movementSummary(m_db->db(), december)),
                 (QStringList{g1m6, g1long, g1second, g2, totals + "|11|23|38|6|16|28"}));
    }

    void rangeEdges_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("only the last day, its date with a blank")
            << QDate(2026, 12, 14) << QDate(2026, 12, 14)
            << QStringList{"G1|螺丝|M6长|个|一号仓|13|3|6|0|0|16", totals + "|13|3|6|0|0|16"};
        QTest::newRow("only a reversed posting and its reversal")
            << QDate(2026, 12, 6) << QDate(2026, 12, 7) << QStringList{nothing};
        QTest::newRow("from after to") << QDate(2026, 12, 14) << QDate(2026, 12, 1) << QStringList{nothing};
        QTest::newRow("stocktaking alone")
            << QDate(2026, 12, 10) << QDate(2026, 12, 10)
            << QStringList{"G1|螺丝|M6|个|一号仓|11|2|4|0|0|13", "G1|螺丝|M6|个|二号仓|5|0|0|0|0|5",
                           "G2|螺母|M6|个|一号仓|8|0|0|1|1|7", totals + "|24|2|4|1|1|25"};
    }
    void rangeEdges()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, rows);
        QCOMPARE(texts(movementSummary(m_db->db(), {from, to})), rows);
    }

    // A receipt of 10 reversed a month later: the receipt counts in November,
    // its reversal in December as a negative receipt, so that each month
    // balances and November's closing is December's opening; over both
    // months they cancel. A stocktaking loss of 2 counts as an issue.
    void redInk_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("November") << QDate(2025, 11, 1) << QDate(2025, 11, 30)
                                  << QStringList{"G4|垫圈|M6|个|一号仓|0|110|110|5|10|105",
                                                 "G5|弹簧|M4|个|一号仓|0|20|30|0|0|20", totals + "|0|130|140|5|10|125"};
        QTest::newRow("December") << QDate(2025, 12, 1) << QDate(2025, 12, 31)
                                  << QStringList{"G4|垫圈|M6|个|一号仓|105|-10|-10|30|60|65",
                                                 "G5|弹簧|M4|个|一号仓|20|0|0|2|3|18", totals + "|125|-10|-10|32|63|83"};
        QTest::newRow("both months") << QDate(2025, 11, 1) << QDate(2025, 12, 31)
                                     << QStringList{"G4|垫圈|M6|个|一号仓|0|100|100|35|70|65",
                                                    "G5|弹簧|M4|个|一号仓|0|20|30|2|3|18", totals + "|0|120|130|37|73|83"};
        QTest::newRow("the reversal alone")
            << QDate(2025, 12, 5) << QDate(2025, 12, 5)
            << QStringList{"G4|垫圈|M6|个|一号仓|105|-10|-10|0|0|95", totals + "|105|-10|-10|0|0|95"};
        QTest::newRow("the reversed receipt alone")
            << QDate(2025, 11, 20) << QDate(2025, 11, 20)
            << QStringList{"G4|垫圈|M6|个|一号仓|100|10|10|0|0|110", totals + "|100|10|10|0|0|110"};
        QTest::newRow("receipt and reversal with a sale between")
            << QDate(2025, 11, 20) << QDate(2025, 12, 5)
            << QStringList{"G4|垫圈|M6|个|一号仓|100|0|0|5|10|95", totals + "|100|0|0|5|10|95"};
    }
    void redInk()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, rows);
        QCOMPARE(texts(movementSummary(m_db->db(), {from, to})), rows);
    }

    // Bills entered out of date order: M2 holds 20 when a sale of 5 dated
    // March is posted, then a receipt of 8 dated February. Each range shows
    // the stock at the end of the day before it and at its end in date
    // order, so every month balances and chains into the next. M3 has a
    // back-dated receipt reversed in March and one more back-dated receipt.
    void backDated_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("January") << QDate(2027, 1, 1) << QDate(2027, 1, 31)
                                 << QStringList{"M2|螺栓|M10|个|一号仓|0|20|20|0|0|20",
                                                "M3|螺杆|M10|个|一号仓|0|10|10|0|0|10", totals + "|0|30|30|0|0|30"};
        QTest::newRow("February") << QDate(2027, 2, 1) << QDate(2027, 2, 28)
                                  << QStringList{"M2|螺栓|M10|个|一号仓|20|8|8|0|0|28",
                                                 "M3|螺杆|M10|个|一号仓|10|17.5|17.5|0|0|27.5",
                                                 totals + "|30|25.5|25.5|0|0|55.5"};
        QTest::newRow("March") << QDate(2027, 3, 1) << QDate(2027, 3, 31)
                               << QStringList{"M2|螺栓|M10|个|一号仓|28|0|0|5|10|23",
                                              "M3|螺杆|M10|个|一号仓|27.5|-15.5|-15.5|4.5|9|7.5",
                                              totals + "|55.5|-15.5|-15.5|9.5|19|30.5"};
        QTest::newRow("February and March") << QDate(2027, 2, 1) << QDate(2027, 3, 31)
                                            << QStringList{"M2|螺栓|M10|个|一号仓|20|8|8|5|10|23",
                                                           "M3|螺杆|M10|个|一号仓|10|2|2|4.5|9|7.5",
                                                           totals + "|30|10|10|9.5|19|30.5"};
        QTest::newRow("the back-dated receipt's day") << QDate(2027, 2, 20) << QDate(2027, 2, 20)
                                                     << QStringList{"M2|螺栓|M10|个|一号仓|20|8|8|0|0|28",
                                                                    totals + "|20|8|8|0|0|28"};
        QTest::newRow("the sale's day") << QDate(2027, 3, 5) << QDate(2027, 3, 5)
                                        << QStringList{"M2|螺栓|M10|个|一号仓|28|0|0|5|10|23",
                                                       totals + "|28|0|0|5|10|23"};
        QTest::newRow("the reversal's day") << QDate(2027, 3, 10) << QDate(2027, 3, 10)
                                            << QStringList{"M3|螺杆|M10|个|一号仓|23|-15.5|-15.5|0|0|7.5",
                                                           totals + "|23|-15.5|-15.5|0|0|7.5"};
    }
    void backDated()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, rows);
        QCOMPARE(texts(movementSummary(m_db->db(), {from, to})), rows);
    }

    // Where every reversed posting and its reversal lie in the range, the
    // sums are those of the postings not reversed.
    void rangeWithBothSidesCountsPostingsNotReversed_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::newRow("both ledgers") << QDate(2025, 1, 1) << QDate(2026, 12, 31);
        QTest::newRow("the red-ink months") << QDate(2025, 11, 1) << QDate(2025, 12, 31);
        QTest::newRow("December 2026") << okvtest::fixtureFrom << okvtest::fixtureTo;
    }
    void rangeWithBothSidesCountsPostingsNotReversed()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        const QStringList expected = okvtest::unreversedSummary(m_db->db(), {from, to});
        QVERIFY(expected.size() > 2);
        QCOMPARE(texts(movementSummary(m_db->db(), {from, to})), expected);
    }

    void search_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("number, any case") << int(SearchField::GoodsNumber) << "g1"
                                          << QStringList{g1m6, g1long, g1second, totals + "|11|15|30|5|15|21"};
        QTest::newRow("name") << int(SearchField::GoodsName) << "母" << QStringList{g2, totals + "|0|8|8|1|1|7"};
        QTest::newRow("location keeps the goods row's figures")
            << int(SearchField::Location) << "二号" << QStringList{g1second, totals + "|6|0|0|1|3|5"};
        QTest::newRow("a percent sign finds itself") << int(SearchField::GoodsNumber) << "%" << QStringList{nothing};
        QTest::newRow("show all ignores the text")
            << int(SearchField::ShowAll) << "母" << QStringList{g1m6, g1long, g1second, g2, totals + "|11|23|38|6|16|28"};
    }
    void search()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(QStringList, rows);
        const LedgerTerm term = searchTerm(m_db->db(), SearchField(field), text);
        QCOMPARE(texts(movementSummary(m_db->db(), december, term, FilterReach::RowsOnly)), rows);
    }

    void builtConditionRestrictsSumsNotStocks()
    {
        // Only postings made by 张三: the others leave the sums, and rows only
        // they made do not show; the stocks stay. The reversal was made by
        // 赵六, so 张三's reversed receipt of 7 stands alone.
        const LedgerTerm byMaker{QStringLiteral("出入库单.制单人 = :c1"), {{"c1", QStringLiteral("张三")}}};
        QCOMPARE(texts(movementSummary(m_db->db(), december, byMaker, FilterReach::RowsAndSums)),
                 (QStringList{"G1|螺丝|M6|个|一号仓|5|13|26|0|0|16", "G1|螺丝|M6长|个|一号仓|5|13|26|0|0|16",
                              "G2|螺母|M6|个|一号仓|0|15|15|0|0|7", totals + "|5|28|41|0|0|23"}));
        // Only 赵六's: the reversal, a negative receipt, makes its row show.
        const LedgerTerm byReverser{QStringLiteral("出入库单.制单人 = :c1"), {{"c1", QStringLiteral("赵六")}}};
        QCOMPARE(texts(movementSummary(m_db->db(), december, byReverser, FilterReach::RowsAndSums)),
                 (QStringList{"G2|螺母|M6|个|一号仓|0|-7|-7|0|0|7", totals + "|0|-7|-7|0|0|7"}));
        // 李四's postings or any 螺母 line, as the builder strings them: the
        // "or" stays inside the term, so it widens neither a side nor the
        // rows shown; the reversed receipt and its reversal cancel.
        LedgerTerm either;
        addMovementCondition(m_db->db(), either, {ConditionCombiner::And, ConditionField::Maker,
                                                  ConditionOperator::Equals, QStringLiteral("李四")});
        addMovementCondition(m_db->db(), either, {ConditionCombiner::Or, ConditionField::GoodsName,
                                                  ConditionOperator::Contains, QStringLiteral("母")});
        QCOMPARE(texts(movementSummary(m_db->db(), december, either, FilterReach::RowsAndSums)),
                 (QStringList{"G1|螺丝|M6|个|一号仓|5|0|0|4|12|16", "G1|螺丝|M6|个|二号仓|6|0|0|1|3|5",
                              "G2|螺母|M6|个|一号仓|0|8|8|1|1|7", totals + "|11|8|8|6|16|28"}));
    }

    // Every range between the days where something happens in either
    // ledger, with each kind of filter: the statement returns what the lines
    // give when worked out one by one, whether the lines out of date order
    // are read through the headers, by each goods row itself, or both.
    void sameAsLineByLine_data()
    {
        QTest::addColumn<int>("kind"); // 0: none, 1: search, 2: built condition
        QTest::addColumn<QList<ConditionInput>>("conditions");
        const auto c = [](ConditionCombiner combiner, ConditionField field, ConditionOperator op, const char *value) {
            return ConditionInput{combiner, field, op, QString::fromUtf8(value)};
        };
        using CC = ConditionCombiner;
        using CF = ConditionField;
        using CO = ConditionOperator;
        QTest::newRow("unfiltered") << 0 << QList<ConditionInput>{};
        QTest::newRow("search number") << 1 << QList<ConditionInput>{c(CC::And, CF::GoodsNumber, CO::Contains, "G")};
        QTest::newRow("search location") << 1 << QList<ConditionInput>{c(CC::And, CF::Location, CO::Contains, "一号")};
        QTest::newRow("condition maker") << 2 << QList<ConditionInput>{c(CC::And, CF::Maker, CO::Equals, "张三")};
        QTest::newRow("condition reverser") << 2 << QList<ConditionInput>{c(CC::And, CF::Maker, CO::Equals, "赵六")};
        QTest::newRow("condition or, excluding")
            << 2
            << QList<ConditionInput>{c(CC::And, CF::Maker, CO::Equals, "李四"), c(CC::Or, CF::GoodsName, CO::Contains, "母"),
                                     c(CC::Exclude, CF::Party, CO::Contains, "乙")};
    }
    void sameAsLineByLine()
    {
        QFETCH(int, kind);
        QFETCH(QList<ConditionInput>, conditions);
        LedgerTerm term;
        for (const ConditionInput &input : conditions)
            addMovementCondition(m_db->db(), term, input);
        const FilterReach reach = kind == 2 ? FilterReach::RowsAndSums : FilterReach::RowsOnly;
        const QList<QDate> days{QDate(2025, 11, 1),  QDate(2025, 11, 20), QDate(2025, 11, 21), QDate(2025, 12, 5),
                                QDate(2025, 12, 31), QDate(2026, 11, 30), QDate(2026, 12, 1),  QDate(2026, 12, 6),
                                QDate(2026, 12, 7),  QDate(2026, 12, 14), QDate(2026, 12, 15), QDate(2027, 2, 1),
                                QDate(2027, 2, 20),  QDate(2027, 2, 21),  QDate(2027, 3, 1),   QDate(2027, 3, 6),
                                QDate(2027, 3, 10)};
        int shown = 0;
        for (const QDate &from : days)
            for (const QDate &to : days) {
                if (to < from)
                    continue;
                const QStringList expected = okvtest::lineByLineSummary(m_db->db(), {from, to}, term, reach);
                for (const OutOfOrderSplit &split : splits) {
                    const QStringList actual = texts(movementSummary(m_db->db(), {from, to}, term, reach, split));
                    QVERIFY2(actual == expected,
                             qPrintable(QStringLiteral("%1 to %2 (%5 rows each end past %6):\n%3\nexpected:\n%4")
                                            .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate),
                                                 actual.join(QLatin1Char('\n')), expected.join(QLatin1Char('\n')))
                                            .arg(split.fewRows)
                                            .arg(split.farGap)));
                }
                shown += int(expected.size()) - 1;
            }
        QVERIFY(shown > 20);
    }

    // Rows in the bytewise order of their texts' UTF-8, NULL before the
    // empty text, the same on both engines; a goods row's 规格 rows together.
    void rowsInByteOrderNullFirst()
    {
        const QSqlDatabase db = m_db->db();
        const QSqlDatabase fixture = m_db->fixture();
        execute(fixture, QStringLiteral("insert into 出入库单 (ID, 单据编号, 单据类别, 制单日期, 是否红冲) "
                                   "values ('ORDER', 'RK-310115-001', '入库', '2031-01-15', 0)"));
        struct Line {
            const char *goods, *name, *location, *spec;
        };
        // Stored in no particular order.
        const Line lines[] = {{"货1", "a", "一号仓", "M6"},  {"G10", "a", "一号仓", "M6"}, {"G1", "a", "二号仓", "M6"},
                              {"G1", "a", "一号仓", "M6"},   {"𠀀1", "a", "一号仓", "M6"}, {"g1", "a", "一号仓", "M6"},
                              {"G1", "a", "一号仓", ""},     {nullptr, "n", "一号仓", "M6"}, {"Ä1", "a", "一号仓", "M6"},
                              {"G1", "a", "一号仓", nullptr}, {"", "e", "一号仓", "M6"},   {"￥1", "a", "一号仓", "M6"}};
        const auto text = [](const char *t) { return t ? QVariant(QString::fromUtf8(t)) : QVariant(QString()); };
        Sql insert(fixture, QStringLiteral("insert into 出入库明细 (ID, 编号, 名称, 仓位, 规格, 单位, 类型, 数量, 金额, 原有库存数量, "
                                      "结存) values ('ORDER', :goods, :name, :loc, :spec, '个', '入库', 1, 2, 0, 1)"));
        for (const Line &l : lines)
            insert.exec({{"goods", text(l.goods)}, {"name", text(l.name)}, {"loc", text(l.location)}, {"spec", text(l.spec)}});
        const QStringList actual = texts(movementSummary(db, {QDate(2031, 1, 15), QDate(2031, 1, 15)}));
        execute(fixture, QStringLiteral("delete from 出入库明细 where ID = 'ORDER'"));
        execute(fixture, QStringLiteral("delete from 出入库单 where ID = 'ORDER'"));
        const QString one = QStringLiteral("|个|一号仓|0|1|2|0|0|1");
        const QStringList expected{QStringLiteral("|n|M6") + one,
                                   QStringLiteral("|e|M6") + one,
                                   QStringLiteral("G1|a||个|一号仓|0|3|6|0|0|3"),
                                   QStringLiteral("G1|a||个|一号仓|0|3|6|0|0|3"),
                                   QStringLiteral("G1|a|M6|个|一号仓|0|3|6|0|0|3"),
                                   QStringLiteral("G1|a|M6|个|二号仓|0|1|2|0|0|1"),
                                   QStringLiteral("G10|a|M6") + one,
                                   QStringLiteral("g1|a|M6") + one,
                                   QStringLiteral("Ä1|a|M6") + one,
                                   QStringLiteral("货1|a|M6") + one,
                                   QStringLiteral("￥1|a|M6") + one,
                                   QStringLiteral("𠀀1|a|M6") + one,
                                   totals + QStringLiteral("|0|12|24|0|0|12")};
        QCOMPARE(actual, expected);
    }

    // Goods rows whose 编号, 名称 or 仓位 differ only as NULL and '' are two
    // goods rows, each with its own figures, NULL first.
    void nullAndEmptyKeysApart_data()
    {
        QTest::addColumn<int>("column"); // 0 编号, 1 名称, 2 仓位
        QTest::newRow("编号") << 0;
        QTest::newRow("名称") << 1;
        QTest::newRow("仓位") << 2;
    }
    void nullAndEmptyKeysApart()
    {
        QFETCH(int, column);
        const QSqlDatabase db = m_db->db();
        const QSqlDatabase fixture = m_db->fixture();
        execute(fixture, QStringLiteral("insert into 出入库单 (ID, 单据编号, 单据类别, 制单日期, 是否红冲) "
                                   "values ('BLANK', 'RK-310210-001', '入库', '2031-02-10', 0)"));
        Sql insert(fixture, QStringLiteral("insert into 出入库明细 (ID, 编号, 名称, 仓位, 规格, 单位, 类型, 数量, 金额, 原有库存数量, "
                                      "结存) values ('BLANK', :no, :name, :loc, 'M6', '个', '入库', :q, :a, 0, :after)"));
        for (const bool null : {true, false}) {
            QVariantList key{QStringLiteral("K"), QStringLiteral("件"), QStringLiteral("一号仓")};
            key[column] = null ? QVariant(QString()) : QVariant(QStringLiteral(""));
            insert.exec({{"no", key[0]}, {"name", key[1]}, {"loc", key[2]}, {"q", null ? 2 : 3}, {"a", null ? 2 : 3}, {"after", null ? 2 : 3}});
        }
        const QStringList actual = texts(movementSummary(db, {QDate(2031, 2, 10), QDate(2031, 2, 10)}));
        execute(fixture, QStringLiteral("delete from 出入库明细 where ID = 'BLANK'"));
        execute(fixture, QStringLiteral("delete from 出入库单 where ID = 'BLANK'"));
        QStringList key{QStringLiteral("K"), QStringLiteral("件"), QStringLiteral("M6|个"), QStringLiteral("一号仓")};
        key[column == 2 ? 3 : column] = QString();
        const QString row = key.join(QLatin1Char('|'));
        QCOMPARE(actual, (QStringList{row + "|0|2|2|0|0|2", row + "|0|3|3|0|0|3", totals + "|0|5|5|0|0|5"}));
    }

    // Stock changed outside bills, between bills and back-dated ones: each
    // change is a ledger line of the day it is made, which the summary counts
    // like a stocktaking difference. Each range balances, each opens where
    // the one before closed, and the range up to today closes at 库存; the
    // detail ledger shows each change named for what made it.
    void stockChangedOutsideBills_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("ranges"); // "from to opening closing"; "today" the last day
        QTest::addColumn<QStringList>("shown");  // the detail ledger's changes: 单据类别 原有 数量 结存
        QTest::addColumn<QList<int>>("broken");  // the row's lines that break the chain (older data)
        QTest::newRow("edited, then a receipt back-dated before it")
            << QStringList{"day 2029-01-10", "new X 20",         "day 2029-03-05", "out X 5 2029-03-05",
                           "day 2029-04-10", "stock X 30",       "day 2029-04-12", "in X 8 2029-02-20"}
            << QStringList{"2029-01-01 2029-01-31 0 20", "2029-02-01 2029-02-28 20 28", "2029-03-01 2029-03-31 28 23",
                           "2029-04-01 today 23 38", "2029-01-01 today 0 38"}
            << QStringList{"新建货品 0 20 20", "修改货品 15 15 30"} << QList<int>{};
        QTest::newRow("edited between bills in date order")
            << QStringList{"day 2030-02-20", "new Y 0",          "day 2030-03-01", "in Y 10 2030-03-01",
                           "day 2030-03-05", "stock Y 50",       "day 2030-03-10", "out Y 5 2030-03-10",
                           "day 2030-04-02", "out Y 5 2030-04-02"}
            << QStringList{"2030-03-01 2030-03-31 0 45", "2030-04-01 today 45 40"}
            << QStringList{"修改货品 10 40 50"} << QList<int>{};
        QTest::newRow("deleted and entered again, then bills back-dated")
            << QStringList{"day 2030-12-20", "new G 40",          "day 2031-01-20", "out G 4 2031-01-20",
                           "day 2031-04-05", "delete G",          "new G 100",      "day 2031-04-06",
                           "out G 5 2031-03-03", "day 2031-04-07", "in G 2 2031-01-05"}
            << QStringList{"2030-12-01 2030-12-31 0 40", "2031-01-01 2031-01-31 40 38", "2031-03-01 2031-03-31 38 33",
                           "2031-04-01 today 33 97", "2030-12-01 today 0 97"}
            << QStringList{"新建货品 0 40 40", "删除货品 36 -36 0", "新建货品 0 100 100"} << QList<int>{};
        QTest::newRow("older data: the first line without the stock before it")
            << QStringList{"day 2032-01-10", "old Z 5 2032-01-05", "stock Z 9", "day 2032-02-03", "out Z 2 2032-02-03"}
            << QStringList{"2032-01-01 2032-01-31 0 9", "2032-02-01 today 9 7"} << QStringList{"修改货品 5 4 9"}
            << QList<int>{};
        // The back-dated receipt, February's first line, holds no stock
        // before it: it stood at its 结存 less its 8, where the edit left 30.
        QTest::newRow("older data: a range's first line without the stock before it, bills out of date order")
            << QStringList{"day 2033-01-10", "new W 20",         "day 2033-03-05", "out W 5 2033-03-05",
                           "day 2033-04-10", "stock W 30",       "day 2033-04-12", "in W 8 2033-02-20",
                           "day 2033-04-13", "out W 1 2033-01-10", "forget W 2033-02-20"}
            << QStringList{"2033-01-01 2033-01-31 0 19", "2033-02-01 2033-02-28 19 27", "2033-03-01 2033-03-31 27 22",
                           "2033-04-01 today 22 37", "2033-01-01 today 0 37"}
            << QStringList{"新建货品 0 20 20", "修改货品 15 15 30"} << QList<int>{4};
    }
    void stockChangedOutsideBills()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, ranges);
        QFETCH(QStringList, shown);
        QFETCH(QList<int>, broken);
        const QSqlDatabase db = m_db->db();
        const auto restoreClock = qScopeGuard([] { setClockForTesting({}); });
        QDate today;
        QString no;
        for (const QString &step : steps) {
            const QString failed = runStep(db, step, today);
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
            if (no.isEmpty() && !step.startsWith(QLatin1String("day")))
                no = step.section(QLatin1Char(' '), 1, 1);
        }
        const LedgerTerm goods = searchTerm(db, SearchField::GoodsNumber, no);
        for (const QString &r : ranges) {
            const QStringList f = QString(r).replace(QStringLiteral("today"), today.toString(Qt::ISODate)).split(' ');
            const LedgerRange range{QDate::fromString(f[0], Qt::ISODate), QDate::fromString(f[1], Qt::ISODate)};
            const MovementSummary s = movementSummary(db, range, goods);
            QCOMPARE(texts(s), okvtest::lineByLineSummary(db, range, goods));
            QVERIFY2(!s.rows.isEmpty(), qPrintable(r));
            const SummaryFigures &g = s.rows.first().figures;
            QCOMPARE(s.rows.first().number, no);
            QCOMPARE(figureText(g.opening) + ' ' + figureText(g.closing), f[2] + ' ' + f[3]);
            QCOMPARE(g.opening + g.receiptQuantity - g.issueQuantity, g.closing);
            if (range.to == today)
                QCOMPARE(g.closing, scalar(db, QStringLiteral("select 库存 from 货品目录 where 编号 = :no"),
                                                 {{"no", no}})
                                              .toDouble());
        }
        QStringList changes;
        okv::paged::PagedListModel::eachRow(
            db, detailLedgerQuery(db, {QDate(2000, 1, 1), today}, goods), [&](const okv::paged::PagedListModel::Row &row) {
                if (row.value(DcLedgerNo).toString().startsWith(QLatin1String("TZ-")))
                    changes << QStringList{row.value(DcBillKind).toString(), figureText(row.value(DcStockBefore).toDouble()),
                                           figureText(row.value(DcQuantity).toDouble()),
                                           figureText(row.value(DcStockAfter).toDouble())}
                                   .join(' ');
            });
        QCOMPARE(changes, shown);
        // Line by line the ledger explains the row, down to its 库存, but for
        // the lines older data left broken.
        static const QRegularExpression lineNumber(QStringLiteral("^[^ ]* line (\\d+) "));
        QList<int> faulty;
        for (const QString &fault : okvtest::ledgerChainFaults(db)) {
            const QRegularExpressionMatch m = lineNumber.match(fault);
            if (!fault.startsWith(no + QLatin1Char('/')))
                continue;
            QVERIFY2(m.hasMatch(), qPrintable(fault));
            if (!faulty.contains(m.captured(1).toInt()))
                faulty << m.captured(1).toInt();
        }
        QCOMPARE(faulty, broken);
    }

    void postingDuringRunsIsWholeOrAbsent()
    {
        // Every posting of the other workstation moves two goods rows in one
        // transaction; no run may see one half of it.
        const int postings = 40;
        okvtest::SecondWorkstation other(m_db->settings(), [postings](const QSqlDatabase &db) {
            for (int i = 0; i < postings; ++i) {
                transact(db, [&] {
                    LedgerWriter ledger(db);
                    const WrittenLedger header = ledger.writeHeader(
                        {.kind = LedgerKind::In, .date = BillDate::read(QStringLiteral("2026-12-03"), QStringLiteral("日期"))});
                    for (const char *no : {"P1", "P2"})
                        ledger.add(header, {.goods = {QString::fromLatin1(no), QStringLiteral("配件"), QStringLiteral("一号仓")},
                                            .quantity = 1,
                                            .amount = 2,
                                            .stock = {double(i), double(i + 1), 0.0, 0.0}});
                    ledger.flush();
                });
            }
        });
        other.go();
        const LedgerTerm parts = searchTerm(m_db->db(), SearchField::GoodsName, QStringLiteral("配件"));
        int runs = 0;
        double seen = 0;
        while (seen < postings) {
            const MovementSummary s = movementSummary(m_db->db(), december, parts);
            ++runs;
            QVERIFY(s.rows.size() == 0 || s.rows.size() == 2);
            if (s.rows.isEmpty())
                continue;
            const SummaryFigures &p1 = s.rows[0].figures, &p2 = s.rows[1].figures;
            QCOMPARE(p1.receiptQuantity, p2.receiptQuantity);
            QCOMPARE(p1.closing, p2.closing);
            QCOMPARE(p1.receiptQuantity, p1.closing); // opening 0 + receipts = closing
            seen = p1.receiptQuantity;
            QVERIFY2(runs < 100000, "the other workstation never finished");
        }
        other.join();
        QCOMPARE(other.error(), QString());
    }

    // One bill posted a year out of place among a year and a half of monthly
    // postings of 100 goods rows (a tenth of each month's bills back-dated
    // across the month's end): dated a year before the bills it was posted
    // among (late), or a year after (ahead, its year typed one too high). The
    // goods rows whose first line of a range is in it read their own lines,
    // the others through the headers; every range shows what the lines give
    // worked out one by one. Written last: its headers' 流水号 are given.
    void farOffBill()
    {
        const QSqlDatabase db = m_db->db();
        const QSqlDatabase fixture = m_db->fixture();
        const qint64 base = 1000000;
        const QDate firstMonth(2030, 1, 1);
        const int months = 18, perMonth = 10, farMonth = 2; // the far-off bill's month: March
        struct Header {
            qint64 key;
            QString date, direction;
            QStringList goods;
        };
        QList<Header> headers;
        for (const QString &prefix : {QStringLiteral("L"), QStringLiteral("A")}) {
            const bool late = prefix == QStringLiteral("L");
            const int farRows = 5; // goods rows 0–4 move in it alone in their month
            const int dateMonth = late ? farMonth : farMonth + 12;
            const int postedMonth = late ? farMonth + 12 : farMonth;
            const qint64 offset = late ? 0 : 50000;
            for (int m = 0; m < months; ++m)
                for (int j = 0; j < perMonth; ++j) {
                    Header h{base + offset + (m * perMonth + j) * 200,
                             firstMonth.addMonths(m).addDays(2 + 2 * j).addDays(j == 9 ? -25 : 0).toString(Qt::ISODate),
                             j % 2 == 0 ? QStringLiteral("入库") : QStringLiteral("出库"),
                             {}};
                    for (int g = 10 * j; g < 10 * j + 10; ++g)
                        if (m != dateMonth || g >= farRows)
                            h.goods << prefix + QString::number(g).rightJustified(2, QLatin1Char('0'));
                    headers << h;
                }
            Header far{base + offset + (postedMonth * perMonth + 5) * 200 + 100,
                       firstMonth.addMonths(dateMonth).addDays(14).toString(Qt::ISODate), QStringLiteral("入库"), {}};
            for (int g = 0; g < farRows; ++g)
                far.goods << prefix + QString::number(g).rightJustified(2, QLatin1Char('0'));
            headers << far;
        }
        std::sort(headers.begin(), headers.end(), [](const Header &a, const Header &b) { return a.key < b.key; });
        QHash<QString, double> stock;
        {
            okv::Transaction t(fixture);
            for (const Header &h : headers) {
                const QString id = QStringLiteral("FAROFF-%1").arg(h.key);
                execute(fixture,
                        QStringLiteral("insert into 出入库单 (流水号, ID, 单据编号, 单据类别, 制单日期, 是否红冲) "
                                       "values (:key, :id, :id, :dir, :date, 0)"),
                        {{"key", h.key}, {"id", id}, {"dir", h.direction}, {"date", h.date}});
                for (const QString &goods : h.goods) {
                    const double quantity = h.direction == QStringLiteral("入库") ? 3 : 1;
                    const double before = stock.value(goods);
                    const double after = before + (h.direction == QStringLiteral("入库") ? quantity : -quantity);
                    stock[goods] = after;
                    execute(fixture,
                            QStringLiteral("insert into 出入库明细 (ID, 编号, 名称, 规格, 单位, 仓位, 类别, 类型, 数量, 单价, 金额,"
                                           " 原有库存数量, 结存) values (:id, :no, '件', 'S', '个', '一号仓', '五金', :type,"
                                           " :q, 1, :q, :before, :after)"),
                            {{"id", id}, {"no", goods}, {"type", h.direction}, {"q", quantity}, {"before", before},
                             {"after", after}});
                }
            }
            t.commit();
        }
        const LedgerTerm lateRows = searchTerm(db, SearchField::GoodsNumber, QStringLiteral("L"));
        QList<LedgerRange> ranges;
        for (int m = 0; m < months; ++m)
            ranges << LedgerRange{firstMonth.addMonths(m), firstMonth.addMonths(m + 1).addDays(-1)};
        ranges << LedgerRange{QDate(2030, 3, 15), QDate(2030, 3, 15)} << LedgerRange{QDate(2031, 3, 15), QDate(2031, 3, 15)}
               << LedgerRange{QDate(2030, 2, 1), QDate(2030, 4, 30)} << LedgerRange{QDate(2030, 4, 1), QDate(2031, 2, 28)}
               << LedgerRange{firstMonth, firstMonth.addMonths(months)};
        for (const LedgerRange &range : ranges)
            for (const LedgerTerm &term : {LedgerTerm{}, lateRows}) {
                const QStringList expected = okvtest::lineByLineSummary(db, range, term);
                QVERIFY(expected.size() > 1);
                for (const OutOfOrderSplit &split : splits + QList<OutOfOrderSplit>{{1024, 3}}) {
                    const QStringList actual = texts(movementSummary(db, range, term, FilterReach::RowsOnly, split));
                    QVERIFY2(actual == expected,
                             qPrintable(QStringLiteral("%1 to %2 (%3 rows each end past %4)")
                                            .arg(range.from.toString(Qt::ISODate), range.to.toString(Qt::ISODate))
                                            .arg(split.fewRows)
                                            .arg(split.farGap)));
                }
            }
    }
};

QTEST_MAIN(TestMovementSummary)
#include "tst_movement_summary.moc"
