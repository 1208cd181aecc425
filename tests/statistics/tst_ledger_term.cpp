// The ledgers' date range and search filter select the rows a user means, on
// both engines, whatever the stored date or the typed text holds.

#include "LedgerTerm.h"
#include "TestSupport.h"

#include <QtTest>

using namespace okv;
using namespace okv::stats;

// Runs the SQL conditions built by rangeTerm() and searchTerm() against a real test database and
// compares which headers come back. initTestCase() fills five headers with one line each, and the
// tests only read them, so they share one database and may run in any order. Each data row passes
// through its term builder into select(), which returns the matching numbers as a list. If no test
// engine is configured, the skip in initTestCase() skips the whole class.
class TestLedgerTerm : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

    // The 单据编号 of the headers the term selects, in 流水号 order.
    QStringList select(const LedgerTerm &term)
    {
        // The joined condition comes first and the term is appended to it, so the term must be
        // written as an AND continuation. The inserts never set 流水号, so the expected order A to E
        // relies on the database numbering headers as they are inserted.
        Sql q(m_db->db(), QStringLiteral("select 出入库单.单据编号 from 出入库单, 出入库明细 "
                                         "where 出入库单.ID = 出入库明细.ID%1 order by 出入库单.流水号")
                              .arg(term.andClause()));
        // Values are bound after the statement text is set and before exec(), since the text holds
        // only their placeholders.
        term.bindTo(q);
        q.exec();
        QStringList numbers;
        while (q.next())
            numbers << q.text(0);
        return numbers;
    }

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
        // Each row differs from its neighbours in one awkward way: a wildcard character, a quote,
        // a trailing blank or lower case.
        const struct { const char *no, *date, *goods, *name; } rows[] = {
            {"A", "2026-11-30", "G1", "螺丝"},
            {"B", "2026-12-01", "G%1", "螺_丝"},
            {"C", "2026-12-14 ", "G'2", "螺母"},
            {"D", "2026-12-14", "g1x", "垫片"},
            {"E", "2026-12-15", "X9", "螺丝刀"},
        };
        for (const auto &r : rows) {
            const QString id = QStringLiteral("id-") + QLatin1String(r.no);
            execute(m_db->fixture(), QStringLiteral("insert into 出入库单 (ID, 单据编号, 制单日期) values (:id, :no, :date)"),
                    {{"id", id}, {"no", QString::fromLatin1(r.no)}, {"date", QString::fromLatin1(r.date)}});
            execute(m_db->fixture(), QStringLiteral("insert into 出入库明细 (ID, 编号, 名称, 仓位) values (:id, :goods, :name, '一号仓')"),
                    {{"id", id}, {"goods", QString::fromLatin1(r.goods)}, {"name", QString::fromUtf8(r.name)}});
        }
    }

    void range_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("numbers");
        // As text, "2026-12-14 " sorts after "2026-12-14", so a plain <= on the last day would
        // lose C. E, one day later, must stay out.
        QTest::newRow("last day whole, a trailing blank included")
            << QDate(2026, 12, 1) << QDate(2026, 12, 14) << QStringList{"B", "C", "D"};
        QTest::newRow("one day") << QDate(2026, 11, 30) << QDate(2026, 11, 30) << QStringList{"A"};
        QTest::newRow("from after to") << QDate(2026, 12, 14) << QDate(2026, 12, 1) << QStringList{};
    }
    void range()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, numbers);
        QCOMPARE(select(rangeTerm(QStringLiteral("出入库单.制单日期"), {from, to})), numbers);
    }

    void search_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("number, any case") << int(SearchField::GoodsNumber) << "G1" << QStringList{"A", "D"};
        // Taken as a wildcard, % would match all five rows.
        QTest::newRow("percent finds itself") << int(SearchField::GoodsNumber) << "%" << QStringList{"B"};
        QTest::newRow("quote finds itself") << int(SearchField::GoodsNumber) << "'" << QStringList{"C"};
        QTest::newRow("underscore finds itself") << int(SearchField::GoodsName) << "_" << QStringList{"B"};
        // B's 螺_丝 is not found, because the underscore parts the two characters.
        QTest::newRow("name") << int(SearchField::GoodsName) << "螺丝" << QStringList{"A", "E"};
        QTest::newRow("location") << int(SearchField::Location) << "二号" << QStringList{};
        QTest::newRow("empty text lists all") << int(SearchField::GoodsName) << ""
                                              << QStringList{"A", "B", "C", "D", "E"};
        QTest::newRow("show all ignores the text") << int(SearchField::ShowAll) << "螺丝"
                                                   << QStringList{"A", "B", "C", "D", "E"};
    }
    void search()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(QStringList, numbers);
        QCOMPARE(select(searchTerm(m_db->db(), SearchField(field), text)), numbers);
    }

    void termsCombine()
    {
        LedgerTerm both = rangeTerm(QStringLiteral("出入库单.制单日期"), {QDate(2026, 12, 1), QDate(2026, 12, 31)});
        const LedgerTerm search = searchTerm(m_db->db(), SearchField::GoodsName, QStringLiteral("螺"));
        // The brackets keep an OR inside the search from escaping the date range; binds are
        // appended in the same order as the SQL.
        both.sql += QStringLiteral(" AND (%1)").arg(search.sql);
        both.binds += search.binds;
        // 螺 alone finds A, B, C and E; the dates then drop A.
        QCOMPARE(select(both), (QStringList{"B", "C", "E"}));
    }
};

QTEST_MAIN(TestLedgerTerm)
#include "tst_ledger_term.moc"
