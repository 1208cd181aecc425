/*
 * Fills the category, supplier, location and goods tables in one transaction and then refreshes
 * the planner's statistics. The first three steps also collect the names they write, and the goods
 * step draws from those lists, so it has to come last. Rows go through BatchInsert, which groups
 * them into multi-row statements. The random values come from one generator seeded by the shape,
 * so adding, removing or reordering a draw changes the goods that follow.
 */
#include "StockData.h"

#include "platform/db/Database.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <random>

namespace okv::bench {

namespace {

// Several rows per statement, prepared once and run again for every batch.
class BatchInsert {
public:
    // Nothing is sent until a batch is full, and the destructor does not send the rest: the caller
    // must finish with flush(). With 45 rows and a batch of 20, add() runs the full statement
    // twice and flush() writes the last 5.
    BatchInsert(const QSqlDatabase &db, QString table, QStringList columns, int rowsPerStatement)
        : m_db(db), m_table(std::move(table)), m_columns(std::move(columns)), m_batch(rowsPerStatement)
    {
    }
    void add(const QVariantList &row)
    {
        m_rows << row;
        if (m_rows.size() == m_batch) {
            // Prepared at the first full batch, so a table smaller than one batch never pays for
            // it.
            if (!m_full)
                m_full = std::make_unique<Sql>(m_db, statement(m_batch));
            run(*m_full);
        }
    }
    void flush()
    {
        if (m_rows.isEmpty())
            return;
        // The number of rows is part of the SQL text, so a partial batch needs a statement of its
        // own.
        Sql rest(m_db, statement(int(m_rows.size())));
        run(rest);
    }

private:
    QString statement(int rows) const
    {
        QStringList tuples;
        for (int r = 0; r < rows; ++r) {
            QStringList holders;
            for (int c = 0; c < m_columns.size(); ++c)
                holders << QStringLiteral(":v%1_%2").arg(r).arg(c);
            tuples << QLatin1Char('(') + holders.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
            .arg(m_table, m_columns.join(QLatin1Char(',')), tuples.join(QLatin1Char(',')));
    }
    // Binds by the names statement() generates, v0_0 for the first column of the first row. The
    // statement must have been built for exactly the rows now held, and each row needs a value for
    // every column. Clearing the rows afterwards starts the next batch.
    void run(Sql &q)
    {
        for (int r = 0; r < m_rows.size(); ++r)
            for (int c = 0; c < m_columns.size(); ++c)
                q.bind(QStringLiteral("v%1_%2").arg(r).arg(c).toUtf8().constData(), m_rows[r].at(c));
        q.exec();
        m_rows.clear();
    }

    QSqlDatabase m_db;
    QString m_table;
    QStringList m_columns;
    int m_batch;
    QList<QVariantList> m_rows;
    std::unique_ptr<Sql> m_full;
};

QString letters(std::mt19937 &rng, int n)
{
    std::uniform_int_distribution<int> pick(0, 25);
    QString s;
    for (int i = 0; i < n; ++i)
        s += QChar(u'A' + pick(rng));
    return s;
}

} // namespace

void generateStockData(const QSqlDatabase &db, const StockDataShape &shape)
{
    std::mt19937 rng(shape.seed);
    Transaction tx(db);

    // Categories: a fifth at level 1, a fifth below those, the rest at level 3.
    QStringList categoryNames;
    {
        BatchInsert cats(db, QStringLiteral("类别目录"), {"流水号", "类别", "父项", "级别"}, 100);
        // With 20 categories, indexes 0 to 3 are level 1, 4 to 7 level 2 and 8 to 19 level 3.
        // Index 5 gets parent 1 and index 9 gets parent 5. Parents are looked up in categoryNames,
        // so the levels must be made from the top down.
        const int top = qMax(1, shape.categories / 5);
        const int second = qMax(0, qMin(shape.categories - top, shape.categories / 5));
        for (int i = 0; i < shape.categories; ++i) {
            const QString serial = QStringLiteral("%1").arg(i + 1, 4, 10, QLatin1Char('0'));
            const QString name = QStringLiteral("类别%1").arg(i + 1);
            QString parent = QStringLiteral("全部");
            int level = 1;
            if (i >= top && i < top + second) {
                parent = categoryNames.at((i - top) % top);
                level = 2;
            } else if (i >= top + second) {
                parent = categoryNames.at(top + (i - top - second) % qMax(1, second));
                level = 3;
            }
            categoryNames << name;
            cats.add({serial, name, parent, QString::number(level)});
        }
        cats.flush();
    }

    QStringList supplierTexts;
    {
        BatchInsert sup(db, QStringLiteral("往来单位"), {"ID", "单位名称", "采购供应商"}, 100);
        for (int i = 0; i < shape.suppliers; ++i) {
            const QString id = QStringLiteral("DW240301%1").arg(i + 1, 3, 10, QLatin1Char('0'));
            const QString name = QStringLiteral("供应商%1有限公司").arg(i + 1);
            // Goods rows store this joined form, such as "DW240301001.供应商1有限公司", not the ID alone.
            supplierTexts << id + QLatin1Char('.') + name;
            // Every fifth supplier gets 0 in the last column, yet stays in the list the goods draw
            // from.
            sup.add({id, name, i % 5 == 4 ? 0 : 1});
        }
        sup.flush();
    }

    QStringList locationNames;
    {
        BatchInsert loc(db, QStringLiteral("仓位目录"), {"仓位"}, 100);
        for (int i = 0; i < shape.locations; ++i) {
            locationNames << QStringLiteral("%1号库").arg(i + 1);
            loc.add({locationNames.last()});
        }
        loc.flush();
    }

    const QStringList goodsColumns = {"ID", "编号", "名称", "助记码", "类别", "规格", "单位", "辅助单位", "换算比率",
                                      "库存", "辅助库存", "警戒库存", "进货价", "出货价", "仓位", "供应商", "条码", "备注"};
    // Twenty rows a statement is about the best for both engines here.
    BatchInsert goods(db, QStringLiteral("货品目录"), goodsColumns, 20);
    std::uniform_int_distribution<int> stockDist(0, 500);
    std::uniform_int_distribution<int> alertDist(0, 60);
    std::uniform_int_distribution<int> priceCents(50, 100000);
    std::uniform_int_distribution<int> lenDist(2, 5);
    // Each item is written once per location, so ten rows over four locations give two items and
    // eight rows. With fewer rows than locations there is still one item, and the loops stop at
    // goodsRows. There must be at least one location to divide by.
    const int items = qMax(1, shape.goodsRows / shape.locations);
    int written = 0;
    for (int item = 0; item < items && written < shape.goodsRows; ++item) {
        const QString code = QStringLiteral("HP%1").arg(item + 1, 7, 10, QLatin1Char('0'));
        const QString name = QStringLiteral("货品%1").arg(item + 1);
        const QString mnemonic = letters(rng, lenDist(rng));
        // Needs at least one category, while an empty supplier list is allowed for and leaves the
        // field blank.
        const QString category = categoryNames.at(int(rng() % categoryNames.size()));
        const QString supplier = supplierTexts.isEmpty() ? QString() : supplierTexts.at(int(rng() % supplierTexts.size()));
        const double buy = priceCents(rng) / 100.0;
        // The rows of one item share code, name, mnemonic, category, supplier and prices; stock
        // and alert level are drawn anew for each location. The ID and barcode come from the
        // running row number, so they differ on every row.
        for (int l = 0; l < shape.locations && written < shape.goodsRows; ++l, ++written) {
            // The auxiliary stock follows from the ratio of 12: a stock of 300 is stored with 25.
            const double stock = stockDist(rng);
            goods.add({QStringLiteral("2024030108000%1").arg(written, 11, 10, QLatin1Char('0')), code, name, mnemonic,
                       category, QStringLiteral("规格%1").arg(item % 97), QStringLiteral("个"), QStringLiteral("箱"),
                       12.0, stock, stock / 12.0, double(alertDist(rng)), buy, buy * 1.3, locationNames.at(l),
                       supplier, QStringLiteral("69%1").arg(written, 11, 10, QLatin1Char('0')), QString()});
        }
    }
    goods.flush();
    tx.commit();

    QSqlQuery analyse(db);
    // Run after the commit, on both engines, so that queries are planned with the filled tables in
    // view.
    analyse.exec(QStringLiteral("ANALYZE"));
}

} // namespace okv::bench
