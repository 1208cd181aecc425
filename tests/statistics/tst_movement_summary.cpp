// The in/out summary over a small ledger worked out by hand: which rows show,
// the receipt and issue sums by side, the opening and closing stock, the
// totals, the search and a built condition; and a posting committed by another
// workstation during runs is wholly in or wholly out of every result.

#include "MovementSummary.h"
#include "TestSupport.h"
#include "app/StockLedger.h"

#include <QtTest>

#include <atomic>

using namespace okv;
using namespace okv::stats;

namespace {

struct Line {
    const char *no, *name, *spec, *location, *type;
    double quantity, amount, before, after;
};

const LedgerRange december{QDate(2026, 12, 1), QDate(2026, 12, 14)};

QString joined(const QStringList &texts)
{
    return texts.join(QLatin1Char('|'));
}

} // namespace

class TestMovementSummary : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    int m_serial = 0;

    void post(const char *direction, const char *date, const char *maker, int reversed, QList<Line> lines)
    {
        const QString id = QStringLiteral("L%1").arg(++m_serial, 23, 10, QLatin1Char('0'));
        execute(m_db->db(),
                QStringLiteral("insert into 出入库单 (ID, 单据编号, 单据类别, 制单日期, 制单人, 是否红冲) "
                               "values (:id, :no, :dir, :date, :maker, :rev)"),
                {{"id", id},
                 {"no", QStringLiteral("X-%1").arg(m_serial)},
                 {"dir", QString::fromUtf8(direction)},
                 {"date", QString::fromLatin1(date)},
                 {"maker", QString::fromUtf8(maker)},
                 {"rev", reversed}});
        for (const Line &l : lines)
            execute(m_db->db(),
                    QStringLiteral("insert into 出入库明细 (ID, 编号, 名称, 规格, 单位, 仓位, 类型, 数量, 金额, "
                                   "原有库存数量, 结存) values (:id, :no, :name, :spec, '个', :loc, :type, :q, :a, :b, :c)"),
                    {{"id", id},
                     {"no", QString::fromUtf8(l.no)},
                     {"name", QString::fromUtf8(l.name)},
                     {"spec", QString::fromUtf8(l.spec)},
                     {"loc", QString::fromUtf8(l.location)},
                     {"type", QString::fromUtf8(l.type)},
                     {"q", l.quantity},
                     {"a", l.amount},
                     {"b", l.before},
                     {"c", l.after}});
    }

    static QStringList texts(const MovementSummary &s)
    {
        QStringList out;
        for (const QStringList &row : summaryGridRows(s))
            out << joined(row);
        return out;
    }

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
        // Before the range: 一号仓 holds 10 screws; G4 moves only then.
        post("入库", "2026-11-30", "甲", 0,
             {{"G1", "螺丝", "M3", "一号仓", "入库", 10, 100, 0, 10}, {"G4", "螺母", "", "一号仓", "入库", 5, 5, 0, 5}});
        // First day of the range: a receipt at two locations.
        post("入库", "2026-12-01", "甲", 0,
             {{"G1", "螺丝", "M3", "一号仓", "入库", 5, 50, 10, 15}, {"G1", "螺丝", "M3", "二号仓", "入库", 3, 30, 0, 3}});
        // An issue written with another 规格 of the same goods row.
        post("出库", "2026-12-05", "乙", 0, {{"G1", "螺丝", "M4", "一号仓", "出库", 4, 40, 15, 11}});
        // A receipt reversed, and the reversal's own flagged lines; G3 moved only so.
        post("入库", "2026-12-06", "甲", 1,
             {{"G1", "螺丝", "M5", "一号仓", "入库", 6, 60, 11, 17}, {"G3", "垫圈", "", "一号仓", "入库", 2, 20, 0, 2}});
        post("出库", "2026-12-07", "甲", 1,
             {{"G1", "螺丝", "M5", "一号仓", "出库", 6, 60, 17, 11}, {"G3", "垫圈", "", "一号仓", "出库", 2, 20, 2, 0}});
        // A stocktaking: a gain, a loss (stored negative) and a line without difference.
        post("盘点", "2026-12-10", "甲", 0,
             {{"G2", "垫片", "", "一号仓", "入库", 3, 9, 7, 10},
              {"G1", "螺丝", "M3", "二号仓", "出库", -1, -10, 3, 2},
              {"G1", "螺丝", "M3", "一号仓", "相同", 0, 0, 11, 11}});
        // The last day, stored with a trailing blank; then a day after the range.
        post("出库", "2026-12-14 ", "乙", 0, {{"G2", "垫片", "", "一号仓", "出库", 2, 6, 10, 8}});
        post("入库", "2026-12-15", "甲", 0, {{"G2", "垫片", "", "一号仓", "入库", 100, 300, 8, 108}});
    }

    void wholeRange()
    {
        // Each row: 编号|名称|规格|单位|仓位|opening|in qty|in amount|out qty|out amount|closing.
        // Per goods row opening + in − out = closing; the totals add each goods row once.
        QCOMPARE(texts(movementSummary(m_db->db(), december)),
                 (QStringList{"G1|螺丝|M3|个|一号仓|10|5|50|4|40|11", "G1|螺丝|M4|个|一号仓|10|5|50|4|40|11",
                              "G1|螺丝|M3|个|二号仓|0|3|30|1|10|2", "G2|垫片||个|一号仓|7|3|9|2|6|8",
                              "       合计:         |||||17|11|89|7|56|21"}));
    }

    void rangeEdges_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("only the last day, its date with a blank")
            << QDate(2026, 12, 14) << QDate(2026, 12, 14)
            << QStringList{"G2|垫片||个|一号仓|10|0|0|2|6|8", "       合计:         |||||10|0|0|2|6|8"};
        QTest::newRow("only reversed postings")
            << QDate(2026, 12, 6) << QDate(2026, 12, 7) << QStringList{"       合计:         |||||0|0|0|0|0|0"};
        QTest::newRow("from after to")
            << QDate(2026, 12, 14) << QDate(2026, 12, 1) << QStringList{"       合计:         |||||0|0|0|0|0|0"};
        QTest::newRow("stocktaking alone")
            << QDate(2026, 12, 10) << QDate(2026, 12, 10)
            << QStringList{"G1|螺丝|M3|个|一号仓|11|0|0|0|0|11", "G1|螺丝|M3|个|二号仓|3|0|0|1|10|2",
                           "G2|垫片||个|一号仓|7|3|9|0|0|10", "       合计:         |||||21|3|9|1|10|23"};
    }
    void rangeEdges()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, rows);
        QCOMPARE(texts(movementSummary(m_db->db(), {from, to})), rows);
    }

    void search_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("rows");
        const QString g1a = "G1|螺丝|M3|个|一号仓|10|5|50|4|40|11", g1b = "G1|螺丝|M4|个|一号仓|10|5|50|4|40|11",
                      g1c = "G1|螺丝|M3|个|二号仓|0|3|30|1|10|2", g2 = "G2|垫片||个|一号仓|7|3|9|2|6|8";
        QTest::newRow("number, any case")
            << int(SearchField::GoodsNumber) << "g1" << QStringList{g1a, g1b, g1c, "       合计:         |||||10|8|80|5|50|13"};
        QTest::newRow("name") << int(SearchField::GoodsName) << "垫"
                              << QStringList{g2, "       合计:         |||||7|3|9|2|6|8"};
        QTest::newRow("location keeps the goods row's figures")
            << int(SearchField::Location) << "二号" << QStringList{g1c, "       合计:         |||||0|3|30|1|10|2"};
        QTest::newRow("a percent sign finds itself")
            << int(SearchField::GoodsNumber) << "%" << QStringList{"       合计:         |||||0|0|0|0|0|0"};
        QTest::newRow("show all ignores the text")
            << int(SearchField::ShowAll) << "垫" << QStringList{g1a, g1b, g1c, g2, "       合计:         |||||17|11|89|7|56|21"};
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
        // Only postings made by 甲: the 乙 issues leave the sums, the stocks stay.
        const LedgerTerm byMaker{QStringLiteral("出入库单.制单人 = :c1"), {{"c1", QStringLiteral("甲")}}};
        QCOMPARE(texts(movementSummary(m_db->db(), december, byMaker, FilterReach::RowsAndSums)),
                 (QStringList{"G1|螺丝|M3|个|一号仓|10|5|50|0|0|11", "G1|螺丝|M3|个|二号仓|0|3|30|1|10|2",
                              "G2|垫片||个|一号仓|7|3|9|0|0|8", "       合计:         |||||17|11|89|1|10|21"}));
        // The same condition as a search would leave the sums whole.
        QCOMPARE(texts(movementSummary(m_db->db(), december, byMaker, FilterReach::RowsOnly)).first(),
                 QStringLiteral("G1|螺丝|M3|个|一号仓|10|5|50|4|40|11"));
    }

    void postingDuringRunsIsWholeOrAbsent()
    {
        // Every posting of the other workstation moves two goods rows in one
        // transaction; no run may see one half of it.
        const int postings = 40;
        okvtest::SecondWorkstation other(m_db->settings(), [postings](const QSqlDatabase &db) {
            for (int i = 0; i < postings; ++i) {
                transact(db, [&] {
                    LedgerHeaderWriter header(db);
                    header.insert(1);
                    header.bind({{"danjuleibie", QStringLiteral("入库")}, {"jinchuruqi", QStringLiteral("2026-12-03")}});
                    header.exec();
                    LedgerLineWriter line(db);
                    for (const char *no : {"P1", "P2"}) {
                        line.insertintoming();
                        line.bind({{"pjNo", QString::fromLatin1(no)},
                                   {"pjName", QStringLiteral("配件")},
                                   {"cangwei", QStringLiteral("一号仓")},
                                   {"leixing", QStringLiteral("入库")},
                                   {"pjAmount", 1},
                                   {"pjMoney", 2},
                                   {"onlyID", header.id()},
                                   {"yuanyoukucun", i},
                                   {"jiecun", i + 1}});
                        line.exec();
                    }
                    line.flush();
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
            QCOMPARE(p1[1], p2[1]);
            QCOMPARE(p1[5], p2[5]);
            QCOMPARE(p1[1].toDouble(), p1[5].toDouble()); // opening 0 + receipts = closing
            seen = p1[1].toDouble();
            QVERIFY2(runs < 100000, "the other workstation never finished");
        }
        other.join();
        QCOMPARE(other.error(), QString());
    }
};

QTEST_MAIN(TestMovementSummary)
#include "tst_movement_summary.moc"
