// Stock and auxiliary stock of a goods row moved many times, by each pair of
// postings that bring goods in and take them out, then every posting
// reversed: the row ends exactly where its moves say, with neither drift from
// rounding each posting nor binary noise, and every ledger line of the row
// starts where the one before ended and moves it by its own quantities.

#include "Clock.h"
#include "LineEditor.h"
#include "PostedBills.h"
#include "RedInkReversal.h"

#include <QtTest>
#include <cmath>

using namespace okv;
using namespace okvtest::posted;

namespace {

const QString here = QStringLiteral("一号仓");
// Where a transfer into `here` takes from, and where one out of it puts to.
const QString elsewhere = QStringLiteral("二号仓");
const QString price = QStringLiteral("10");

// Which postings bring goods in and take them out.
enum class Route { Purchase, Sales, Internal, Transfer };

struct Move {
    int reversalKind = 0;
    int billKind = 0;
    QString id;
};

QString exact(double v)
{
    return QString::number(v, 'g', 17);
}

void addGoodsRow(const QSqlDatabase &db, const QString &no, const QString &location, double stock,
                 const QString &ratio)
{
    const double r = ratio.toDouble();
    execute(db,
            QStringLiteral("insert into 货品目录 (ID, 编号, 名称, 仓位, 库存, 辅助库存, 助记码, 规格, 单位, 辅助单位, 换算比率, "
                           "进货价, 出货价, 警戒库存) values (:id, :no, :name, :loc, :stock, :aux, 'M', 'M8', '个', '盒', "
                           ":ratio, 10, 10, 0)"),
            {{"id", QStringLiteral("G-") + no}, {"no", no}, {"name", QStringLiteral("货品") + no}, {"loc", location},
             {"stock", stock}, {"aux", r == 0.0 ? stock : stock / r}, {"ratio", r}});
}

} // namespace

class TestStockSums : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    QSqlDatabase db() const { return m_db->db(); }
    QSqlDatabase fixture() const { return m_db->fixture(); }
    int m_goods = 0;

    // One move of `quantity` (a leading '-' takes out) along the route; the
    // auxiliary quantity as the line editor derives it from the ratio.
    Move post(Route route, const QString &no, const QString &quantity, const QString &ratio)
    {
        const bool in = !quantity.startsWith(QLatin1Char('-'));
        okv::lineeditor::LineValues v;
        v.quantity = in ? quantity.mid(quantity.startsWith(QLatin1Char('+')) ? 1 : 0) : quantity.mid(1);
        v.price = price;
        okv::lineeditor::quantityTyped(v, ratio);
        const QString name = QStringLiteral("货品") + no;
        const QStringList lines{QStringList{no, name, here, v.quantity, v.auxQuantity, price, ratio}.join(QLatin1Char(','))};

        Move m;
        if (route == Route::Transfer) {
            okv::transfers::WarehouseTransferInput w;
            w.manager = QStringLiteral("E01.张三");
            w.fromLocation = in ? elsewhere : here;
            w.toLocation = in ? here : elsewhere;
            w.date = postDate;
            w.total = amountSum(lines);
            w.rows = gridRows(lines);
            const okv::transfers::TransferResult r = okv::transfers::postWarehouseTransfer(db(), w);
            [&] { QVERIFY2(r.saved, qPrintable(r.message)); }();
            return {7, 0, r.billId};
        }
        switch (route) {
        case Route::Purchase: m = {in ? 1 : 2, 0, {}}; break;
        case Route::Sales: m = {in ? 5 : 4, 0, {}}; break;
        default: m = {3, in ? 2 : 1, {}}; break;
        }
        const Posted p = okvtest::posted::post(db(), m.reversalKind, m.billKind, lines);
        [&] { QVERIFY2(p.error.isEmpty(), qPrintable(p.error)); }();
        m.id = p.id;
        return m;
    }

    // The row's stock and auxiliary stock, exactly, after its ledger lines
    // were found to chain up to them.
    QString chainedStock(const QString &no)
    {
        const QList<QVariantMap> ledger = readRows(
            db(), QStringLiteral("select 类型, 数量, 辅助数量, 原有库存数量, 结存, 原有辅助数量, 辅助库存结存 from 出入库明细 "
                                 "where 编号 = :no and 仓位 = :loc order by 流水号"),
            {{"no", no}, {"loc", here}});
        double after = 0, auxAfter = 0;
        for (qsizetype i = 0; i < ledger.size(); ++i) {
            const QVariantMap &l = ledger.at(i);
            const double sign = l["类型"].toString() == QStringLiteral("入库") ? 1 : -1;
            const QString line = QStringLiteral("ledger line %1: ").arg(i + 1);
            if (l["原有库存数量"].toDouble() != after || l["原有辅助数量"].toDouble() != auxAfter)
                return line + QStringLiteral("starts at %1/%2, the line before ended at %3/%4")
                                  .arg(exact(l["原有库存数量"].toDouble()), exact(l["原有辅助数量"].toDouble()),
                                       exact(after), exact(auxAfter));
            after = l["结存"].toDouble();
            auxAfter = l["辅助库存结存"].toDouble();
            // Binary arithmetic may differ in the last bits, never in a decimal that counts.
            if (std::abs(l["原有库存数量"].toDouble() + sign * l["数量"].toDouble() - after) > 1e-12
                || std::abs(l["原有辅助数量"].toDouble() + sign * l["辅助数量"].toDouble() - auxAfter) > 1e-12)
                return line + QStringLiteral("%1 %2 by %3 to %4, auxiliary %5 by %6 to %7")
                                  .arg(l["类型"].toString(), exact(l["原有库存数量"].toDouble()),
                                       exact(l["数量"].toDouble()), exact(after), exact(l["原有辅助数量"].toDouble()),
                                       exact(l["辅助数量"].toDouble()), exact(auxAfter));
        }
        const QVariantMap g = okvtest::readRow(db(), QStringLiteral("select 库存, 辅助库存 from 货品目录 where 编号 = :no and 仓位 = :loc"),
                                               {{"no", no}, {"loc", here}});
        if (g["库存"].toDouble() != after || g["辅助库存"].toDouble() != auxAfter)
            return QStringLiteral("the last ledger line holds %1/%2, the row %3/%4")
                .arg(exact(after), exact(auxAfter), exact(g["库存"].toDouble()), exact(g["辅助库存"].toDouble()));
        return exact(after) + QLatin1Char('/') + exact(auxAfter);
    }

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
        setClockForTesting([] { return QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC); });
    }

    void cleanupTestCase()
    {
        setClockForTesting({});
        m_db.reset();
    }

    // (换算比率, moves in pieces) → 库存 and 辅助库存, on every route.
    void movesSumExactly_data()
    {
        QTest::addColumn<int>("route");
        QTest::addColumn<QString>("ratio");
        QTest::addColumn<QStringList>("moves");
        QTest::addColumn<double>("stock");
        QTest::addColumn<double>("auxStock");

        struct Case {
            const char *name, *ratio;
            QStringList moves;
            double stock, auxStock;
        };
        const QStringList twelveSingles(12, QStringLiteral("+1"));
        const Case cases[] = {
            {"twelve single pieces make a box", "12", twelveSingles, 12, 1},
            {"a box taken out in thirds", "12", {"+12", "-4", "-4", "-4"}, 0, 0},
            {"sevenths", "7", QStringList(7, QStringLiteral("+1")), 7, 1},
            {"more than four decimals", "0", {"+1.23456", "-0.00001"}, 1.23455, 1.23455},
            {"no binary noise", "3", {"+0.1", "+0.2"}, 0.3, 0.1},
            {"a piece more than a box", "0.3", {"+1", "+2"}, 3, 10},
        };
        const std::pair<const char *, Route> routes[] = {{"receipt and purchase return", Route::Purchase},
                                                         {"sales return and sale", Route::Sales},
                                                         {"internal bills", Route::Internal},
                                                         {"warehouse transfers", Route::Transfer}};
        for (const auto &[routeName, route] : routes)
            for (const Case &c : cases)
                QTest::addRow("%s: %s", routeName, c.name)
                    << int(route) << QString::fromLatin1(c.ratio) << c.moves << c.stock << c.auxStock;
    }

    void movesSumExactly()
    {
        QFETCH(int, route);
        QFETCH(QString, ratio);
        QFETCH(QStringList, moves);
        QFETCH(double, stock);
        QFETCH(double, auxStock);
        const QString no = QStringLiteral("S%1").arg(++m_goods);
        addGoodsRow(fixture(), no, here, 0, ratio);
        addGoodsRow(fixture(), no, elsewhere, 1000, ratio);

        QList<Move> posted;
        for (const QString &q : std::as_const(moves)) {
            posted << post(Route(route), no, q, ratio);
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(chainedStock(no), exact(stock) + QLatin1Char('/') + exact(auxStock));

        // Undone posting by posting, latest first, the row holds nothing again.
        for (qsizetype i = posted.size() - 1; i >= 0; --i) {
            const okv::reversal::ReversalResult r = okv::reversal::reverseBill(
                db(), {posted.at(i).reversalKind, posted.at(i).billKind, posted.at(i).id, QStringLiteral("E05.审核员"),
                       QStringLiteral("反冲"), postDate});
            QVERIFY2(r.done, qPrintable(QStringLiteral("move %1: %2").arg(i + 1).arg(r.message)));
        }
        QCOMPARE(chainedStock(no), QStringLiteral("0/0"));
    }
};

QTEST_GUILESS_MAIN(TestStockSums)
#include "tst_stock_sums.moc"
