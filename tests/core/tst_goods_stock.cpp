// The goods-stock component on its own: reads across statement batches,
// several rows created through one instance, including one created meanwhile,
// and the batched update its changes go through.

#include "GoodsStock.h"
#include "TestSupport.h"

#include <QtTest>
#include <cmath>

using namespace okv;

namespace {

// The new row's 流水号 is looked up by number, name and location, so a caller must not have stored
// the same three before.
qlonglong insertGoods(const QSqlDatabase &db, const GoodsKey &k, double stock, double aux = 0.0)
{
    execute(db, QStringLiteral("insert into 货品目录 (编号, 名称, 仓位, 库存, 辅助库存, 助记码) "
                               "values (:no, :name, :loc, :stock, :aux, 'py')"),
            {{"no", k.no}, {"name", k.name}, {"loc", k.location}, {"stock", stock}, {"aux", aux}});
    return scalar(db, QStringLiteral("select 流水号 from 货品目录 where 编号 = :no and 名称 = :name and 仓位 = :loc"),
                  {{"no", k.no}, {"name", k.name}, {"loc", k.location}})
        .toLongLong();
}

// Gives the seven columns in the order of the select, so position 0 is the number and 3 the stock.
// With no such row the list is empty, and at() on it would fail.
QVariantList storedRow(const QSqlDatabase &db, qlonglong rowKey)
{
    Sql q(db, QStringLiteral("select 编号, 名称, 仓位, 库存, 辅助库存, 警戒库存, 助记码 from 货品目录 where 流水号 = :k"));
    q.exec({{"k", rowKey}});
    if (!q.next())
        return {};
    QVariantList values;
    // The three quantities are turned into doubles and the rest into text, so the list can be
    // compared with one written out in a test.
    for (int i = 0; i < 7; ++i)
        values << (i >= 3 && i <= 5 ? QVariant(q.value(i).toDouble()) : QVariant(q.text(i)));
    return values;
}

} // namespace

// The tests share one database, opened before the first of them, and init() empties the goods
// table before each test and data row. Tests that write through db() do so inside a Transaction
// that none of them commits.
class TestGoodsStock : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    QSqlDatabase db() const { return m_db->db(); }
    QSqlDatabase fixture() const { return m_db->fixture(); }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the whole class, so db() and fixture() are never called on
        // the empty m_db.
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
    }

    void init() { execute(fixture(), QStringLiteral("delete from 货品目录")); }

    void cleanupTestCase() { m_db.reset(); }

    // Sums of stock keep every decimal that was moved and drop only what
    // binary arithmetic adds, so a row returns exactly to whole units.
    void stockSums_data()
    {
        QTest::addColumn<QList<double>>("moves");
        QTest::addColumn<double>("sum");
        // Twelve of these add up to slightly less than 1, and the sum must still come out as
        // exactly 1.0.
        const QList<double> twelfth(12, 0.0833333333333333);
        QTest::newRow("binary noise dropped") << QList<double>{0.1, 0.2} << 0.3;
        QTest::newRow("five decimals kept") << QList<double>{1.23456} << 1.23456;
        QTest::newRow("a third kept") << QList<double>{0.333333333333333} << 0.333333333333333;
        QTest::newRow("twelve twelfths are one") << twelfth << 1.0;
        // What is left in decimal is about 1e-15, which has to count as nothing.
        QTest::newRow("three thirds out leave nothing")
            << QList<double>{1, -0.333333333333333, -0.333333333333333, -0.333333333333333} << 0.0;
        QTest::newRow("no negative zero") << QList<double>{-0.1, 0.1} << 0.0;
        QTest::newRow("large stock keeps its units") << QList<double>{123456789012.0, 0.5, 0.25} << 123456789012.75;
        QTest::newRow("a millionth of a unit kept") << QList<double>{5, 0.000001} << 5.000001;
    }

    void stockSums()
    {
        QFETCH(QList<double>, moves);
        QFETCH(double, sum);
        double s = 0.0;
        // The sum goes through addStock after each move, as a stored row's would, so an error
        // could build up from move to move.
        for (const double m : std::as_const(moves))
            s = addStock(s, m);
        // Compared with == because QCOMPARE allows doubles a small difference, the very noise this
        // test looks for. Zero equals negative zero, hence the sign check, and 17 digits show a
        // double in full.
        QVERIFY2(s == sum && !std::signbit(s), qPrintable(QString::number(s, 'g', 17)));
    }

    // A read takes 64 keys a statement; the last, shorter statement must
    // bind only its own keys, and a full one used again only the new ones.
    void loadsEveryKeyAcrossBatches_data()
    {
        // The test adds one missing key to these counts, so 64 means 65 keys to load: a full
        // statement and one with a single key.
        QTest::addColumn<int>("count");
        QTest::newRow("one") << 1;
        QTest::newRow("one batch") << 64;
        QTest::newRow("one over") << 65;
        QTest::newRow("two batches") << 128;
        QTest::newRow("two and one") << 129;
    }

    void loadsEveryKeyAcrossBatches()
    {
        QFETCH(int, count);
        Transaction tx(db());
        QHash<int, qlonglong> rowKeys;
        for (int i = 0; i < count; ++i) {
            const GoodsKey k{QStringLiteral("G%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("货品%1").arg(i),
                             QStringLiteral("一号库")};
            // Stock and auxiliary stock differ from row to row, so a value read into the wrong row
            // shows up.
            rowKeys.insert(i, insertGoods(db(), k, i + 0.5, i));
            // Same goods elsewhere: read by the same terms, must not be taken.
            insertGoods(db(), {k.no, k.name, QStringLiteral("二号库")}, 1000.0);
        }

        GoodsStock stock(db(), true);
        QHash<int, int> index;
        // Keys are added in reverse, so their indexes run against the order of the stored rows,
        // and a result matched by position instead of by key would fail.
        for (int i = count - 1; i >= 0; --i)
            index.insert(i, stock.add({QStringLiteral("G%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("货品%1").arg(i),
                                       QStringLiteral("一号库")}));
        const int missing = stock.add({QStringLiteral("G999"), QStringLiteral("没有"), QStringLiteral("一号库")});
        // Adding a key again returns the index it already has. That is why the size is count + 1:
        // the stored keys and the missing one.
        QCOMPARE(stock.add({QStringLiteral("G000"), QStringLiteral("货品0"), QStringLiteral("一号库")}), index.value(0));
        QCOMPARE(stock.size(), count + 1);
        stock.load();

        for (int i = 0; i < count; ++i) {
            const GoodsRow &g = stock.row(index.value(i));
            QVERIFY2(g.found, qPrintable(QString::number(i)));
            QCOMPARE(g.rowKey, rowKeys.value(i));
            QCOMPARE(g.stock, i + 0.5);
            QCOMPARE(g.auxStock, double(i));
            QCOMPARE(g.mnemonic, QStringLiteral("py"));
        }
        QVERIFY(!stock.row(missing).found);
        // A missing row counts as zero stock: it can't cover 0.0001 but does cover a need of 0.
        QVERIFY(!stock.covers(missing, 0.0001));
        QVERIFY(stock.covers(missing, 0.0));
    }

    // Rows created one after another through one instance each get their own
    // key back and their own stock changes; a row another workstation created
    // after the read is taken instead of a second one.
    void createsSeveralRows()
    {
        Transaction tx(db());
        const GoodsKey a{QStringLiteral("A1"), QStringLiteral("甲"), QStringLiteral("报损仓")};
        const GoodsKey b{QStringLiteral("B1"), QStringLiteral("乙"), QStringLiteral("报损仓")};
        const GoodsKey c{QStringLiteral("C1"), QStringLiteral("丙"), QStringLiteral("报损仓")};
        // A row already there before the creates, with an empty location, so the count for 报损仓
        // further down leaves it out.
        insertGoods(db(), {QStringLiteral("Z1"), QStringLiteral("丁"), QStringLiteral("")}, 9.0);

        GoodsStock stock(db(), true);
        const int ia = stock.add(a);
        const int ib = stock.add(b);
        const int ic = stock.add(c);
        stock.load();
        // create() is for rows that load() did not find, so all three must be missing at this
        // point.
        QVERIFY(!stock.row(ia).found && !stock.row(ib).found && !stock.row(ic).found);

        NewGoods na;
        na.mnemonic = QStringLiteral("j");
        na.stock = 1.23456;
        na.auxStock = 0.33333;
        // True means that a row was inserted; the case of C below gives false.
        QVERIFY(stock.create(ia, na));
        NewGoods nb;
        nb.mnemonic = QStringLiteral("y");
        nb.stock = 2.0;
        // The auxiliary stock is left unset here, as the alert was for A, and both must be stored
        // as 0.
        nb.alert = 2.5;
        QVERIFY(stock.create(ib, nb));

        const qlonglong keyA = stock.row(ia).rowKey;
        const qlonglong keyB = stock.row(ib).rowKey;
        QVERIFY(keyA != keyB);
        QCOMPARE(storedRow(db(), keyA), (QVariantList{a.no, a.name, a.location, 1.23456, 0.33333, 0.0, QStringLiteral("j")}));
        QCOMPARE(storedRow(db(), keyB), (QVariantList{b.no, b.name, b.location, 2.0, 0.0, 2.5, QStringLiteral("y")}));

        const StockChange ca = stock.apply(ia, 0.1, -0.33333);
        QCOMPARE(ca.before, 1.23456);
        // 1.23456 + 0.1 must be exactly 1.33456, and QCOMPARE would let a small difference pass.
        QVERIFY(ca.after == 1.33456);
        QVERIFY(ca.auxAfter == 0.0);
        const StockChange cb = stock.apply(ib, -2.0, 0.0);
        QCOMPARE(cb.after, 0.0);
        // Changes made by apply() go through a batched update, so the stored rows are compared
        // after flush() has sent what was waiting.
        stock.flush();
        QVERIFY(storedRow(db(), keyA).at(3).toDouble() == 1.33456);
        QCOMPARE(storedRow(db(), keyB).at(3).toDouble(), 0.0);

        // Another workstation stores C after this one read it as missing.
        const qlonglong keyC = insertGoods(db(), c, 4.0, 1.0);
        NewGoods nc;
        nc.stock = 1.0;
        // False means that the row was found after all. Its stored stock of 4 is kept and the 1 in
        // nc is not added, so the change of 1 below gives 5.
        QVERIFY(!stock.create(ic, nc));
        QVERIFY(stock.row(ic).found);
        QCOMPARE(stock.row(ic).rowKey, keyC);
        QCOMPARE(stock.row(ic).stock, 4.0);
        // A, B and the one C; a second C would make four.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 货品目录 where 仓位 = '报损仓'")), 3);
        QCOMPARE(stock.apply(ic, 1.0, 0.0).after, 5.0);
        stock.flush();
        QCOMPARE(storedRow(db(), keyC).at(3).toDouble(), 5.0);
    }

    // A key given again sets its row with its last values, whether its first
    // values are still waiting or were sent with a full statement since.
    void updaterKeepsLastValuesOfAKey_data()
    {
        QTest::addColumn<bool>("afterFullStatement");
        QTest::newRow("in one statement") << false;
        QTest::newRow("after a full statement") << true;
    }

    void updaterKeepsLastValuesOfAKey()
    {
        QFETCH(bool, afterFullStatement);
        Transaction tx(db());
        // Two values are bound per row, the key and the stock, so this many rows fill one
        // statement exactly. Three rows stay well below that and are still waiting when keys are
        // repeated.
        const int rows = afterFullStatement ? rowsPerStatement(db(), 2) : 3;
        execute(db(), QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < :rows) "
                                     "insert into 货品目录 (编号, 名称, 仓位, 库存) select 'U' || i, '货品', '', 0 from n"),
                {{"rows", rows}});
        QList<qlonglong> keys;
        Sql q(db(), QStringLiteral("select 流水号 from 货品目录 order by 流水号"));
        q.exec();
        while (q.next())
            keys << q.value(0).toLongLong();
        QCOMPARE(keys.size(), rows);

        RowUpdater update(db(), QStringLiteral("货品目录"), QStringLiteral("流水号"),
                          {{QStringLiteral("库存"), QStringLiteral("double precision")}});
        update.add(keys.first(), {1.0});
        for (qsizetype i = 1; i < keys.size(); ++i)
            update.add(keys.at(i), {2.0});
        // Adding the row that fills a statement sends it at once, so nothing is pending in that
        // case.
        QCOMPARE(update.pending(), afterFullStatement ? 0 : rows);
        update.add(keys.first(), {3.0});
        update.add(keys.last(), {4.0});
        update.flush();

        QCOMPARE(storedRow(db(), keys.first()).at(3).toDouble(), 3.0);
        QCOMPARE(storedRow(db(), keys.last()).at(3).toDouble(), 4.0);
        // All rows but the first and last keep 2: with three rows the stocks end as 3, 2 and 4.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 货品目录 where 库存 = 2")), rows - 2);
    }

    // A batch that fails ends its transaction on both engines: what the
    // transaction wrote before is gone and nothing after it runs.
    void failedBatchEndsTheTransaction_data()
    {
        QTest::addColumn<bool>("update");
        QTest::newRow("insert") << false;
        QTest::newRow("update") << true;
    }

    void failedBatchEndsTheTransaction()
    {
        QFETCH(bool, update);
        // Written before the transaction starts, so its end can't take this row away.
        const qlonglong kept = insertGoods(fixture(), {QStringLiteral("K1"), QStringLiteral("货品"), QStringLiteral("A")}, 1.0);
        {
            Transaction tx(db());
            const qlonglong written = insertGoods(db(), {QStringLiteral("W1"), QStringLiteral("货品"), QStringLiteral("A")}, 2.0);
            // 编号 may not be NULL.
            if (update) {
                RowUpdater batch(db(), QStringLiteral("货品目录"), QStringLiteral("流水号"),
                                 {{QStringLiteral("编号"), QStringLiteral("text")}});
                batch.add(kept, {QStringLiteral("K2")});
                // A QVariant of type QString without a value is bound as NULL. The change to K2 in
                // the same batch is valid, yet it must be lost as well.
                batch.add(written, {QVariant(QMetaType::fromType<QString>())});
                QVERIFY_THROWS_EXCEPTION(DbError, batch.flush());
            } else {
                RowInserter batch(db(), QStringLiteral("货品目录"),
                                  {QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("仓位")});
                // A valid row ahead of the bad one, to show that no part of a failed batch stays.
                batch.add({QStringLiteral("W2"), QStringLiteral("货品"), QStringLiteral("")});
                batch.add({QVariant(QMetaType::fromType<QString>()), QStringLiteral("货品"), QStringLiteral("")});
                QVERIFY_THROWS_EXCEPTION(DbError, batch.flush());
            }
            // This insert would be valid on its own; it fails because the transaction has already
            // ended.
            QVERIFY_THROWS_EXCEPTION(
                DbError, insertGoods(db(), {QStringLiteral("W3"), QStringLiteral("货品"), QStringLiteral("A")}, 3.0));
        }
        // Counted after the block, when tx is gone: W1, W2 and W3 left nothing and K1 still has
        // its number.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 货品目录")), 1);
        QCOMPARE(storedRow(db(), kept).at(0).toString(), QStringLiteral("K1"));
    }
};

QTEST_GUILESS_MAIN(TestGoodsStock)
#include "tst_goods_stock.moc"
