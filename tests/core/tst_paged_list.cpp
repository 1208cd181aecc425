// The paged list model against an order computed here: every row in its
// place across page boundaries (read on by key and by a jump), ties and
// empty values, the place of a row (by a condition and by its sort keys), the
// totals row last or first, all rows for an export; the first reading and
// the rows of an export taken from another thread's connection; an uncounted
// list growing by pages; a list read again in place, and rows deleted from it.

#include "PagedList.h"
#include "TestSupport.h"
#include "formDataModule.h"

#include <QSignalSpy>
#include <QtTest>
#include <QThread>
#include <algorithm>
#include <optional>

using namespace okv::paged;
using okv::execute;

namespace {

struct Bill {
    qlonglong key;
    std::optional<QString> date;
    std::optional<double> total;
    QString clerk;
};

// 450 bills: dates from five days and none, totals from seven values and
// none, so that equal keys straddle every page boundary.
QList<Bill> insertBills()
{
    QList<Bill> bills;
    okv::Sql q(okvtest::TestDatabase::fixture(), QStringLiteral("insert into 车间领用 (ID, 单据编号, 日期, 金额合计, 经办人, 当前状态) "
                                          "values (:id, :no, :date, :total, :clerk, '已审核')"));
    okv::Transaction tx(okvtest::TestDatabase::fixture());
    for (int i = 1; i <= 450; ++i) {
        Bill b;
        b.key = i;
        if (i % 6 != 0)
            b.date = QStringLiteral("2024-05-0%1").arg(1 + (i * 7) % 5);
        if (i % 8 != 0)
            b.total = (i * 13) % 7 * 1.5;
        b.clerk = i % 3 == 0 ? QStringLiteral("张三") : QStringLiteral("李四");
        q.exec({{"id", QStringLiteral("ID-%1").arg(i)},
                {"no", QStringLiteral("NO-%1").arg(i)},
                {"date", b.date ? QVariant(*b.date) : QVariant(QMetaType(QMetaType::QString))},
                {"total", b.total ? QVariant(*b.total) : QVariant(QMetaType(QMetaType::Double))},
                {"clerk", b.clerk}});
        bills << b;
    }
    tx.commit();
    return bills;
}

enum { CKey, CDate, CTotal, CId };

ListQuery query(const QList<SortKey> &order, const Condition &condition)
{
    ListQuery q;
    q.table = QStringLiteral("车间领用");
    q.columns = {{QStringLiteral("流水号"), QStringLiteral("流水号")},
                 {QStringLiteral("日期"), QStringLiteral("日期")},
                 {QStringLiteral("金额合计"), QStringLiteral("金额合计")},
                 {QStringLiteral("ID"), QStringLiteral("ID")},
                 {QStringLiteral("没有"), QString()}};
    q.condition = condition;
    q.order = order;
    q.totals = {CId, QStringLiteral("合计"), {{CTotal, QStringLiteral("金额合计")}}};
    return q;
}

// -1, 0, 1 by one key, empty values last in either direction.
template <class T>
int compareKey(const std::optional<T> &a, const std::optional<T> &b, bool descending)
{
    if (!a || !b)
        return a ? -1 : (b ? 1 : 0);
    if (*a == *b)
        return 0;
    return (*a < *b) != descending ? -1 : 1;
}

} // namespace

class TestPagedList : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
    }
    void init() { m_db = std::make_unique<okvtest::TestDatabase>(); }
    void cleanup() { m_db.reset(); }

    void order_data()
    {
        QTest::addColumn<bool>("dateDesc");
        QTest::addColumn<bool>("totalFirst");
        QTest::addColumn<bool>("totalDesc");
        QTest::addColumn<bool>("keyDesc");
        QTest::addColumn<QString>("clerk");
        // A missing date read as "" sorts last when descending, as a null does.
        QTest::addColumn<bool>("coalesced");
        // The totals row before the rows; the first reading made in another thread.
        QTest::addColumn<bool>("sumsFirst");
        QTest::newRow("newest first, as the bill lists") << true << false << false << true << "" << true << false;
        QTest::newRow("newest first, older key first") << true << false << false << false << "" << true << false;
        QTest::newRow("newest first, nulls") << true << false << false << true << "" << false << false;
        QTest::newRow("oldest first") << false << false << false << false << "" << false << false;
        QTest::newRow("total descending, then date") << true << true << true << false << "" << false << false;
        QTest::newRow("total ascending, then date, narrowed") << false << true << false << true << "张三" << false << false;
        QTest::newRow("oldest first, totals first, read elsewhere") << false << false << false << false << "" << false
                                                                    << true;
        QTest::newRow("total descending, totals first, narrowed") << true << true << true << false << "张三" << false
                                                                  << true;
    }
    void order()
    {
        QFETCH(bool, dateDesc);
        QFETCH(bool, totalFirst);
        QFETCH(bool, totalDesc);
        QFETCH(bool, keyDesc);
        QFETCH(QString, clerk);
        QFETCH(bool, coalesced);
        QFETCH(bool, sumsFirst);
        const int shift = sumsFirst ? 1 : 0;
        QList<Bill> bills = insertBills();
        if (!clerk.isEmpty())
            bills.erase(std::remove_if(bills.begin(), bills.end(), [&](const Bill &b) { return b.clerk != clerk; }),
                        bills.end());
        const SortKey date = coalesced ? SortKey{QStringLiteral("COALESCE(日期, '')"), dateDesc, false}
                                       : SortKey{QStringLiteral("日期"), dateDesc};
        const SortKey total{QStringLiteral("金额合计"), totalDesc};
        QList<SortKey> order = totalFirst ? QList<SortKey>{total, date} : QList<SortKey>{date};
        order.append({QStringLiteral("流水号"), keyDesc});
        std::sort(bills.begin(), bills.end(), [&](const Bill &a, const Bill &b) {
            const int byDate = compareKey(a.date, b.date, dateDesc);
            const int byTotal = totalFirst ? compareKey(a.total, b.total, totalDesc) : 0;
            const int first = byTotal ? byTotal : byDate;
            if (first)
                return first < 0;
            return keyDesc ? a.key > b.key : a.key < b.key;
        });
        double sum = 0;
        for (const Bill &b : bills)
            sum += b.total.value_or(0);
        const Condition condition = clerk.isEmpty() ? Condition{}
                                                    : Condition{QStringLiteral("经办人 = :clerk"), {{"clerk", clerk}}};

        ListQuery q = query(order, condition);
        q.totals.first = sumsFirst;

        // Read on page after page.
        PagedListModel m(okv::db());
        if (sumsFirst) {
            PagedListModel::Opening opening;
            okvtest::SecondWorkstation other(m_db->settings(), [&](const QSqlDatabase &db) {
                opening = PagedListModel::readOpening(db, q);
            });
            other.go();
            other.join();
            QCOMPARE(other.error(), QString());
            m.take(opening);
            QCOMPARE(m.statementsRun(), 0);
        } else {
            m.fill(q);
            QCOMPARE(m.statementsRun(), 1);
        }
        const int opened = m.statementsRun();
        QCOMPARE(m.dataRowCount(), int(bills.size()));
        QCOMPARE(m.rowCount(), int(bills.size()) + 1);
        for (int r = 0; r < bills.size(); ++r) {
            QVERIFY(m.isDataRow(r + shift));
            QCOMPARE(m.field(r + shift, CKey).toLongLong(), bills.at(r).key);
        }
        QCOMPARE(m.statementsRun(), opened + int((bills.size() - 1) / PagedListModel::pageSize));
        const int sums = m.totalsRow();
        QCOMPARE(sums, sumsFirst ? 0 : int(bills.size()));
        QVERIFY(!m.isDataRow(sums));
        QCOMPARE(m.field(sums, CId).toString(), QStringLiteral("合计"));
        QVERIFY(qAbs(m.field(sums, CTotal).toDouble() - sum) < 1e-9);
        QVERIFY(m.field(sums, CKey).isNull());
        QVERIFY(!m.columnHasField(4));
        QVERIFY(m.field(3, 4).isNull());

        // A jump to the end first, then back.
        PagedListModel jump(okv::db());
        jump.fill(q);
        for (int r = int(bills.size()) - 1; r >= 0; r -= 37)
            QCOMPARE(jump.field(r + shift, CKey).toLongLong(), bills.at(r).key);

        // The place of a row, by any condition on it.
        for (int r = 0; r < bills.size(); r += 23)
            QCOMPARE(m.rowWhere({QStringLiteral("ID = :id"), {{"id", QStringLiteral("ID-%1").arg(bills.at(r).key)}}}),
                     r + shift);
        QCOMPARE(m.rowWhere({QStringLiteral("ID = :id"), {{"id", QStringLiteral("无")}}}), -1);

        // The place of a row by its sort keys, from one statement; empty keys included.
        auto keysOf = [&](const Bill &b) {
            const QVariant dateKey = coalesced ? QVariant(b.date.value_or(QStringLiteral("")))
                                               : (b.date ? QVariant(*b.date) : QVariant());
            PagedListModel::Row keys;
            if (totalFirst)
                keys << (b.total ? QVariant(*b.total) : QVariant());
            keys << dateKey << b.key;
            return keys;
        };
        for (int r = 0; r < bills.size(); r += 19) {
            const int statements = m.statementsRun();
            QCOMPARE(m.rowOfKeys(keysOf(bills.at(r))), r + shift);
            QCOMPARE(m.statementsRun(), statements + 1);
        }
        QCOMPARE(m.rowOfKeys(keysOf(bills.last())), int(bills.size()) - 1 + shift);
        Bill gone = bills.first();
        gone.key = 100000;
        QCOMPARE(m.rowOfKeys(keysOf(gone)), -1);

        // Every row for an export, from one statement.
        const int before = m.statementsRun();
        const QVector<PagedListModel::Row> all = m.allRows();
        QCOMPARE(m.statementsRun(), before + 1);
        QCOMPARE(int(all.size()), int(bills.size()));
        for (int r = 0; r < bills.size(); r += 11)
            QCOMPARE(all.at(r).at(CKey).toLongLong(), bills.at(r).key);
    }

    // A list without sums reads its first page and counts its rows only
    // when that page is full; the count holds either way. An uncounted list
    // reads its first page alone and grows by a page whenever more is asked
    // for. Every row comes once, in order.
    void countWithoutSums_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("statements");
        QTest::addColumn<bool>("counted");
        const struct {
            const char *name, *condition;
            int rows, statements;
        } cases[] = {{"no row", "流水号 > 450", 0, 1},
                     {"less than a page", "流水号 <= 57", 57, 1},
                     {"one page exactly", "流水号 <= 200", 200, 2},
                     {"more than a page", "", 450, 2}};
        for (const auto &c : cases)
            for (const bool counted : {true, false})
                QTest::newRow(qPrintable(QString::fromUtf8(c.name) + (counted ? "" : ", uncounted")))
                    << QString::fromUtf8(c.condition) << c.rows << c.statements << counted;
    }

    void countWithoutSums()
    {
        QFETCH(QString, condition);
        QFETCH(int, rows);
        QFETCH(int, statements);
        QFETCH(bool, counted);
        insertBills();
        ListQuery q = query({{QStringLiteral("流水号"), false, false}}, {condition, {}});
        q.totals = {};
        q.totals.shown = false;
        q.counted = counted;
        PagedListModel m(okv::db());
        m.fill(q);
        if (counted) {
            QCOMPARE(m.statementsRun(), statements);
            QVERIFY(!m.canFetchMore({}));
        } else {
            QCOMPARE(m.statementsRun(), 1);
            QCOMPARE(m.rowCount(), std::min(rows, int(PagedListModel::pageSize)));
            for (int asked = 0; m.canFetchMore({}); ++asked) {
                QVERIFY(asked < 3);
                m.fetchMore({});
            }
            QCOMPARE(m.statementsRun(), 1 + rows / PagedListModel::pageSize);
        }
        QCOMPARE(m.dataRowCount(), rows);
        QCOMPARE(m.rowCount(), rows);
        for (int r = 0; r < rows; ++r)
            QCOMPARE(m.field(r, CKey).toInt(), r + 1);
    }

    // Every row read on a connection of its own, opened on the reading
    // thread and gone afterwards: an export reads off the window's thread.
    void rowsReadApartOnAnotherThread()
    {
        insertBills();
        const ListQuery q = query({{QStringLiteral("流水号"), true, false}},
                                  {QStringLiteral("经办人 = :c"), {{"c", QStringLiteral("张三")}}});
        const QSqlDatabase db = okv::db();
        const QStringList connections = QSqlDatabase::connectionNames();
        QList<qlonglong> keys;
        QString failure;
        QThread *reader = QThread::create([&] {
            try {
                PagedListModel::eachRowApart(db, q, [&keys](const PagedListModel::Row &r) { keys << r.at(CKey).toLongLong(); });
            } catch (const okv::DbError &e) {
                failure = e.message() + QLatin1Char(' ') + e.detail();
            }
        });
        reader->start();
        QVERIFY(reader->wait(60000));
        delete reader;
        QCOMPARE(failure, QString());
        QList<qlonglong> expected;
        for (qlonglong k = 450; k > 0; k -= 3)
            expected << k;
        QCOMPARE(keys, expected);
        QCOMPARE(QSqlDatabase::connectionNames(), connections);
    }

    // Read again with as many rows, the rows change in place (a view keeps
    // its current row); with another count the list is reset.
    void refreshInPlace()
    {
        insertBills();
        PagedListModel m(okv::db());
        m.fill(query({{QStringLiteral("流水号"), false, false}}, {}));
        QCOMPARE(m.field(299, CKey).toInt(), 300); // its page read before the change
        QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        execute(okvtest::TestDatabase::fixture(), QStringLiteral("update 车间领用 set 金额合计 = :t where 流水号 = :k"), {{"t", 1000}, {"k", 300}});
        m.refresh();
        QCOMPARE(resets.count(), 0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m.field(299, CTotal).toDouble(), 1000.0);
        const auto total = [] { return okv::scalar(okv::db(), QStringLiteral("select sum(金额合计) from 车间领用")).toDouble(); };
        QCOMPARE(m.field(m.totalsRow(), CTotal).toDouble(), total());

        execute(okvtest::TestDatabase::fixture(), QStringLiteral("delete from 车间领用 where 流水号 = :k"), {{"k", 1}});
        m.refresh();
        QCOMPARE(resets.count(), 1);
        QCOMPARE(m.dataRowCount(), 449);
        QCOMPARE(m.field(0, CKey).toInt(), 2);
        QCOMPARE(m.field(m.totalsRow(), CTotal).toDouble(), total());
    }

    // Deleted rows leave the list and the others keep their places; the sums
    // are read again. A row that another workstation added meanwhile shows
    // too: the list is read again.
    void removeDeletedRows_data()
    {
        QTest::addColumn<bool>("addedMeanwhile");
        QTest::newRow("the deleted rows alone") << false;
        QTest::newRow("a row added elsewhere meanwhile") << true;
    }
    void removeDeletedRows()
    {
        QFETCH(bool, addedMeanwhile);
        insertBills();
        PagedListModel m(okv::db());
        m.fill(query({{QStringLiteral("流水号"), false, false}}, {}));
        QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
        QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
        execute(okvtest::TestDatabase::fixture(), QStringLiteral("delete from 车间领用 where 流水号 in (:a, :b, :c)"),
                {{"a", 2}, {"b", 3}, {"c", 250}});
        QList<qlonglong> expected;
        for (qlonglong k = 1; k <= 450; ++k)
            if (k != 2 && k != 3 && k != 250)
                expected << k;
        if (addedMeanwhile) {
            execute(okvtest::TestDatabase::fixture(), QStringLiteral("insert into 车间领用 (ID, 单据编号, 金额合计, 经办人, 当前状态) "
                                              "values (:id, :no, :t, :c, :s)"),
                    {{"id", QStringLiteral("ID-451")}, {"no", QStringLiteral("NO-451")}, {"t", 7},
                     {"c", QStringLiteral("张三")}, {"s", QStringLiteral("已审核")}});
            expected << 451;
        }
        // The totals row and a row named twice delete nothing more.
        m.removeDeletedRows({1, 2, 249, 450, 2});
        QCOMPARE(resets.count(), addedMeanwhile ? 1 : 0);
        QCOMPARE(removed.count(), 2); // row 249, then rows 1 and 2
        QCOMPARE(m.dataRowCount(), int(expected.size()));
        QCOMPARE(m.rowCount(), int(expected.size()) + 1);
        for (int r = 0; r < expected.size(); ++r)
            QCOMPARE(m.field(r, CKey).toLongLong(), expected.at(r));
        QCOMPARE(m.field(m.totalsRow(), CTotal).toDouble(),
                 okv::scalar(okv::db(), QStringLiteral("select sum(金额合计) from 车间领用")).toDouble());
    }

    // An empty list has its totals row alone; a failing statement closes it.
    void emptyAndFailing()
    {
        PagedListModel m(okv::db());
        m.fill(query({{QStringLiteral("流水号"), true}}, {}));
        QCOMPARE(m.rowCount(), 1);
        QCOMPARE(m.dataRowCount(), 0);
        QCOMPARE(m.field(0, CId).toString(), QStringLiteral("合计"));
        QVERIFY(m.field(0, CTotal).isNull());
        QCOMPARE(m.rowWhere({}), -1);
        QCOMPARE(m.rowOfKeys({1}), -1);

        ListQuery broken = query({{QStringLiteral("流水号"), true}}, {});
        broken.table = QStringLiteral("没有这个表");
        QVERIFY_THROWS_EXCEPTION(okv::DbError, m.fill(broken));
        QVERIFY(!m.isOpen());
        QCOMPARE(m.rowCount(), 0);
    }
};

QTEST_MAIN(TestPagedList)
#include "tst_paged_list.moc"
