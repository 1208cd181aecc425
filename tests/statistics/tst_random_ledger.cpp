// Random sequences over several months of postings of every reversible kind
// (with their approvals), red-ink reversals (also of bills of an earlier
// month) and stocktakes, through the program's own postings, dated as a
// clerk dates them: mostly the day they are entered, often back-dated by days
// or weeks across a month's end, several on one day; between them the stock
// changed outside bills, on the day it is done: 库存 and 辅助库存 edited in
// the catalogue, goods rows deleted and entered again (by the new-goods
// logic or the import). Afterwards the ledger explains every goods row line
// by line, and the summary ledger balances for random ranges (opening +
// receipts − issues = closing), chains between consecutive ranges, adds up
// over them to the whole, over the whole span closes at each goods row's
// 库存 (0 for one deleted) and shows the sums of the postings not reversed.
// The seed is printed; OSKAVEL_TEST_SEED runs another one.

#include "Clock.h"
#include "EnteredGoods.h"
#include "ExcelImport.h"
#include "GoodsEditing.h"
#include "LedgerChecks.h"
#include "LineByLineSummary.h"
#include "MovementSummary.h"
#include "PostedBills.h"
#include "RedInkReversal.h"
#include "StockView.h"
#include "Stocktaking.h"
#include "TestSupport.h"
#include "UnreversedSummary.h"

#include <QHash>
#include <QRandomGenerator>
#include <QtTest>
#include <algorithm>
#include <cmath>

using namespace okv;
using namespace okv::stats;
using namespace okv::transfers;
using namespace okv::reversal;
using namespace okv::stocktaking;

namespace {

bool same(double a, double b)
{
    return std::abs(a - b) < 1e-6;
}

const QStringList goodsNumbers{QStringLiteral("R1"), QStringLiteral("R2"), QStringLiteral("R3")};
const QString goodsName = QStringLiteral("零件");
const QStringList locations{okvtest::posted::transferFrom, okvtest::posted::transferTo};
// Quantities with more decimals than money keeps: stock and the ledger must
// still chain with them (换算比率 10).
const QList<double> quantities{1, 2, 3, 5, 0.5, 1.5, 1.23456, 0.333};
const QDate firstDay(2024, 1, 8);

struct PostedBill {
    int reversalKind, billKind;
    QString id;
};

class Sequence {
public:
    Sequence(const QSqlDatabase &db, quint32 seed) : m_db(db), m_rng(seed), m_day(firstDay) {}

    QString run(int operations)
    {
        // What is done outside bills is dated the day it is done.
        setClockForTesting([this] { return QDateTime(m_day, QTime(10, 0), Qt::UTC); });
        // Every goods row starts empty with its first receipt in the ledger.
        QStringList stocked;
        for (const QString &no : goodsNumbers)
            for (const QString &loc : locations) {
                okvtest::posted::addGoods(okvtest::TestDatabase::fixture(),
                                          QStringList{no, goodsName, loc, QStringLiteral("0"), QStringLiteral("0")}
                                              .join(QLatin1Char(',')));
                stocked << line(no, loc, 20);
            }
        post(1, 0, stocked, firstDay.toString(Qt::ISODate));
        for (int i = 0; i < operations; ++i) {
            // Mostly a day or two on; now and then weeks.
            m_day = m_day.addDays(m_rng.bounded(10) == 0 ? 20 + int(m_rng.bounded(20)) : int(m_rng.bounded(3)));
            const int pick = int(m_rng.bounded(25));
            if (pick < 11)
                postAny();
            else if (pick < 17)
                reverseAny();
            else if (pick < 20)
                stocktake();
            else if (pick < 22)
                editStock();
            else if (pick < 23)
                deleteRow();
            else
                enterAgain();
            if (QTest::currentTestFailed())
                break;
        }
        return QStringLiteral("%1 postings (%2 refused), %3 reversals (%4 refused), %5 stocktakes, %6 stock edits, "
                              "%7 rows deleted, %8 entered again, %9 to %10")
            .arg(m_posted)
            .arg(m_postRefused)
            .arg(m_reversed)
            .arg(m_reverseRefused)
            .arg(m_takes)
            .arg(m_edits)
            .arg(m_deleted)
            .arg(m_entered)
            .arg(firstDay.toString(Qt::ISODate), m_day.toString(Qt::ISODate));
    }

    QDate lastDay() const { return m_day; }

private:
    // The date a bill entered today carries: today, or a day of the last
    // weeks, or any day since the first.
    QString date()
    {
        const int back = int(firstDay.daysTo(m_day));
        const int pick = int(m_rng.bounded(10));
        int days = 0;
        if (pick >= 7)
            days = int(m_rng.bounded(std::min(back, 40) + 1));
        else if (pick == 6)
            days = int(m_rng.bounded(back + 1));
        return m_day.addDays(-days).toString(Qt::ISODate);
    }

    // "编号,名称,仓位,数量,辅助数量,单价"
    QString line(const QString &no, const QString &loc, double quantity) const
    {
        return QStringList{no, goodsName, loc, QString::number(quantity), QString::number(quantity / 10),
                           QStringLiteral("2")}
            .join(QLatin1Char(','));
    }

    void post(int reversalKind, int billKind, const QStringList &lines, const QString &day)
    {
        const okvtest::posted::Posted p = okvtest::posted::post(m_db, reversalKind, billKind, lines, QString(), day);
        if (!p.error.isEmpty()) {
            ++m_postRefused;
            return;
        }
        ++m_posted;
        m_bills << PostedBill{reversalKind, billKind, p.id};
    }

    void postAny()
    {
        const int kind = 1 + int(m_rng.bounded(7));
        const int billKind = kind == 3 ? 1 + int(m_rng.bounded(7)) : 0;
        QStringList lines;
        const int count = 1 + int(m_rng.bounded(3));
        for (int i = 0; i < count; ++i)
            lines << line(goodsNumbers.at(int(m_rng.bounded(goodsNumbers.size()))),
                          locations.at(int(m_rng.bounded(locations.size()))),
                          quantities.at(int(m_rng.bounded(quantities.size()))));
        post(kind, billKind, lines, date());
    }

    // A bill posted on any earlier day, reversed today; a workshop transfer
    // now and then through one of its two internal bills alone. A bill
    // reversed already is refused.
    void reverseAny()
    {
        if (m_bills.isEmpty())
            return;
        const PostedBill &b = m_bills.at(int(m_rng.bounded(m_bills.size())));
        ReversalOrder order{b.reversalKind, b.billKind, b.id, QStringLiteral("E07.冲销员"), QStringLiteral("冲销"), date()};
        if (b.reversalKind == 6 && m_rng.bounded(3) == 0) {
            order.reversalKind = 3;
            order.billKind = 1 + int(m_rng.bounded(2));
        }
        const ReversalResult r = reverseBill(m_db, order);
        r.done ? ++m_reversed : ++m_reverseRefused;
    }

    // One or two goods rows counted anew.
    void stocktake()
    {
        const QList<QVariantMap> rows = okvtest::readRows(m_db, QStringLiteral("select 流水号 from 货品目录 order by 流水号"));
        if (rows.isEmpty())
            return;
        const int count = 1 + int(m_rng.bounded(2));
        for (int i = 0; i < count; ++i) {
            const qlonglong key = rows.at(int(m_rng.bounded(rows.size())))["流水号"].toLongLong();
            QVERIFY(storeCount(m_db, key, QString::number(m_rng.bounded(25)), CountStore::RowLeft).stored);
        }
        TakeInput in;
        in.manager = QStringLiteral("张三");
        in.billNo = nextTakeNumber(m_db);
        in.date = date();
        const TakeResult r = postStocktake(m_db, in);
        QVERIFY2(r.saved, qPrintable(r.message));
        ++m_takes;
    }

    // The 流水号 of a goods row there is, empty when there is none.
    QString anyRow()
    {
        const QList<QVariantMap> rows = okvtest::readRows(m_db, QStringLiteral("select 流水号 from 货品目录 order by 流水号"));
        return rows.isEmpty() ? QString() : rows.at(int(m_rng.bounded(rows.size())))["流水号"].toString();
    }

    double anyStock() { return m_rng.bounded(4) == 0 ? 0 : quantities.at(int(m_rng.bounded(quantities.size()))) * 4; }

    // 库存, 辅助库存 or both typed anew in the catalogue.
    void editStock()
    {
        const QString key = anyRow();
        if (key.isEmpty())
            return;
        const std::optional<goods::StoredGoods> g = goods::readGoods(m_db, key);
        QVERIFY(g);
        goods::GoodsFields f = g->fields;
        const int which = int(m_rng.bounded(3));
        if (which != 1)
            f.stock = QString::number(anyStock());
        if (which != 0)
            f.auxStock = QString::number(anyStock() / 10);
        QVERIFY(goods::updateGoods(m_db, key, f, g->picture).saved());
        ++m_edits;
    }

    void deleteRow()
    {
        const QString key = anyRow();
        if (key.isEmpty())
            return;
        QCOMPARE(stock::deleteGoodsRows(m_db, {key.toLongLong()}), 1);
        ++m_deleted;
    }

    // A goods row deleted before entered again with some stock: by the
    // new-goods logic where its 编号 is free, else by the import.
    void enterAgain()
    {
        QStringList missing;
        for (const QString &no : goodsNumbers)
            for (const QString &loc : locations)
                if (okvtest::readRows(m_db, QStringLiteral("select 1 from 货品目录 where 编号 = :no and 仓位 = :loc"),
                                      {{"no", no}, {"loc", loc}})
                        .isEmpty())
                    missing << no + QLatin1Char(',') + loc;
        if (missing.isEmpty())
            return;
        const QStringList key = missing.at(int(m_rng.bounded(missing.size()))).split(QLatin1Char(','));
        const QString stock = QString::number(anyStock()), aux = QString::number(anyStock() / 10);
        if (!goods::numberTaken(m_db, key[0])) {
            QVERIFY(goods::insertGoods(m_db, okvtest::enteredGoods(key[0], goodsName, key[1], stock, aux), {}).saved());
        } else {
            // Sheet columns in the import's field order.
            const QStringList fields = admin::importFields(admin::ImportTarget::Goods);
            QStringList values(fields.size());
            const QHash<QString, QString> given{{QStringLiteral("编号"), key[0]},  {QStringLiteral("名称"), goodsName},
                                                {QStringLiteral("仓位"), key[1]},  {QStringLiteral("规格"), QStringLiteral("M8")},
                                                {QStringLiteral("单位"), QStringLiteral("个")}, {QStringLiteral("库存"), stock},
                                                {QStringLiteral("辅助库存"), aux}, {QStringLiteral("换算比率"), QStringLiteral("10")},
                                                {QStringLiteral("进货价"), QStringLiteral("1")}};
            for (qsizetype i = 0; i < fields.size(); ++i)
                values[i] = given.value(fields.at(i));
            admin::ImportRequest request;
            for (const QStringList &texts : {fields, values}) {
                QList<sheet::Cell> row;
                for (const QString &t : texts)
                    row << sheet::Cell{t.isEmpty() ? sheet::Cell::Empty : sheet::Cell::Text, t, 0};
                request.rows << row;
            }
            const admin::ImportResult r = admin::importSheet(m_db, request);
            QVERIFY2(r.imported, qPrintable(r.messages.join(QLatin1Char('\n'))));
        }
        ++m_entered;
    }

    QSqlDatabase m_db;
    QRandomGenerator m_rng;
    QDate m_day;
    QList<PostedBill> m_bills;
    int m_posted = 0, m_postRefused = 0, m_reversed = 0, m_reverseRefused = 0, m_takes = 0;
    int m_edits = 0, m_deleted = 0, m_entered = 0;
};

QString goodsKey(const SummaryRow &r)
{
    return r.number + QLatin1Char('/') + r.name + QLatin1Char('/') + r.location;
}

// The figures of each goods row shown, by its key.
QHash<QString, SummaryFigures> byGoods(const MovementSummary &s)
{
    QHash<QString, SummaryFigures> out;
    for (const SummaryRow &r : s.rows)
        out.insert(goodsKey(r), r.figures);
    return out;
}

// Receipt quantity and amount, issue quantity and amount.
std::array<double, 4> sumsOf(const SummaryFigures &f)
{
    return {f.receiptQuantity, f.receiptAmount, f.issueQuantity, f.issueAmount};
}

QString rangeText(const LedgerRange &r)
{
    return r.from.toString(Qt::ISODate) + QStringLiteral("..") + r.to.toString(Qt::ISODate);
}

} // namespace

class TestRandomLedger : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
        setClockForTesting([] { return QDateTime(QDate(2024, 1, 8), QTime(10, 0), Qt::UTC); });
    }

    void cleanupTestCase()
    {
        setClockForTesting({});
        m_db.reset();
    }

    void summaryBalancesOverEveryRange()
    {
        bool given = false;
        const quint32 seed = qEnvironmentVariableIntValue("OSKAVEL_TEST_SEED", &given);
        const quint32 used = given ? seed : 20261215u;
        qInfo("seed %u (OSKAVEL_TEST_SEED=%u runs it again)", used, used);
        const QSqlDatabase db = m_db->db();
        Sequence sequence(db, used);
        const QString done = sequence.run(160);
        setClockForTesting([day = sequence.lastDay()] { return QDateTime(day, QTime(10, 0), Qt::UTC); });
        if (QTest::currentTestFailed())
            return;
        qInfo("%s", qPrintable(done));
        const QString where = QStringLiteral("seed %1: ").arg(used);

        const QStringList faults = okvtest::ledgerChainFaults(db);
        QVERIFY2(faults.isEmpty(), qPrintable(where + faults.join(QLatin1Char('\n'))));

        QRandomGenerator rng(used);
        const int span = int(firstDay.daysTo(sequence.lastDay()));
        const auto dayAt = [&](int offset) { return firstDay.addDays(offset); };

        const auto balances = [&](const LedgerRange &range, const MovementSummary &s) {
            for (const SummaryRow &r : s.rows) {
                const SummaryFigures &f = r.figures;
                QVERIFY2(same(f.opening + f.receiptQuantity - f.issueQuantity, f.closing),
                         qPrintable(where + rangeText(range) + QLatin1Char(' ') + goodsKey(r)
                                    + QStringLiteral(": %1 + %2 - %3 != %4")
                                          .arg(f.opening)
                                          .arg(f.receiptQuantity)
                                          .arg(f.issueQuantity)
                                          .arg(f.closing)));
            }
        };
        // Every range balances per goods row, and shows what its lines give
        // worked out one by one in date order.
        const auto texts = [](const MovementSummary &s) {
            QStringList out;
            for (const QStringList &row : summaryGridRows(s))
                out << row.join(QLatin1Char('|'));
            return out;
        };
        for (int i = 0; i < 12; ++i) {
            const int a = int(rng.bounded(span + 1)), b = int(rng.bounded(span + 1));
            const LedgerRange range{dayAt(std::min(a, b)), dayAt(std::max(a, b))};
            const MovementSummary s = movementSummary(db, range);
            balances(range, s);
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(texts(s), okvtest::lineByLineSummary(db, range));
        }

        // Consecutive ranges: each goods row opens where it last closed (empty
        // before its first range), and the ranges' sums add up to the whole.
        const LedgerRange whole{firstDay, sequence.lastDay()};
        QList<int> cuts{-1, span};
        for (int i = 0; i < 5; ++i)
            cuts << int(rng.bounded(span));
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        QHash<QString, double> closing;
        QHash<QString, std::array<double, 4>> sums;
        for (qsizetype i = 1; i < cuts.size(); ++i) {
            const LedgerRange range{dayAt(cuts.at(i - 1) + 1), dayAt(cuts.at(i))};
            const MovementSummary s = movementSummary(db, range);
            balances(range, s);
            const QHash<QString, SummaryFigures> goods = byGoods(s);
            for (auto it = goods.cbegin(); it != goods.cend(); ++it) {
                QVERIFY2(same(it->opening, closing.value(it.key(), 0)),
                         qPrintable(where + rangeText(range) + QLatin1Char(' ') + it.key()
                                    + QStringLiteral(" opens at %1, closed at %2")
                                          .arg(it->opening)
                                          .arg(closing.value(it.key(), 0))));
                closing[it.key()] = it->closing;
                for (int k = 0; k < 4; ++k)
                    sums[it.key()][k] += sumsOf(*it)[k];
            }
        }
        const MovementSummary all = movementSummary(db, whole);
        const QHash<QString, SummaryFigures> wholeGoods = byGoods(all);
        QVERIFY2(wholeGoods.size() >= goodsNumbers.size() * locations.size(), qPrintable(where + done));
        for (auto it = sums.cbegin(); it != sums.cend(); ++it)
            for (int k = 0; k < 4; ++k)
                QVERIFY2(same(it->at(k), sumsOf(wholeGoods.value(it.key()))[k]),
                         qPrintable(where + it.key() + QStringLiteral(" figure %1: ranges %2, whole %3")
                                                         .arg(1 + k)
                                                         .arg(it->at(k))
                                                         .arg(sumsOf(wholeGoods.value(it.key()))[k])));

        // From the first ledger date to today each goods row closes at its
        // 库存, one deleted at 0, as the lines give it one by one.
        balances(whole, all);
        QCOMPARE(texts(all), okvtest::lineByLineSummary(db, whole));
        QHash<QString, double> stock;
        for (const QVariantMap &g : okvtest::readRows(db, QStringLiteral("select 编号, 名称, 仓位, 库存 from 货品目录")))
            stock.insert(g["编号"].toString() + QLatin1Char('/') + g["名称"].toString() + QLatin1Char('/')
                             + g["仓位"].toString(),
                         g["库存"].toDouble());
        for (auto it = wholeGoods.cbegin(); it != wholeGoods.cend(); ++it)
            QVERIFY2(same(it->closing, stock.value(it.key(), 0)),
                     qPrintable(where + it.key() + QStringLiteral(" closes at %1, 库存 %2")
                                                     .arg(it->closing)
                                                     .arg(stock.value(it.key(), 0))));
        for (auto it = stock.cbegin(); it != stock.cend(); ++it)
            QVERIFY2(wholeGoods.contains(it.key()) || same(*it, 0),
                     qPrintable(where + it.key() + QStringLiteral(" holds %1 without a line").arg(*it)));

        // Over the whole span every reversal meets the posting it undoes.
        QCOMPARE(texts(all), okvtest::unreversedSummary(db, whole));
    }
};

QTEST_MAIN(TestRandomLedger)
#include "tst_random_ledger.moc"
