// Random sequences of postings of every kind, of loss reports and of their
// approvals, over goods keys typed with blanks around them. Afterwards every
// goods row's stock ledger explains its stock line by line, its last line
// holds the row's stock, no unit was lost or doubled, and no goods key is
// stored with blanks around it. The seed is printed; OSKAVEL_TEST_SEED runs
// another one.

#include "Clock.h"
#include "InternalBills.h"
#include "InternalPosting.h"
#include "LedgerChecks.h"
#include "LossAudit.h"
#include "TestSupport.h"

#include <QRandomGenerator>
#include <QtTest>
#include <cmath>

using namespace okv;
using namespace okv::internal;

using okvtest::readRows;

namespace {

// The tolerance absorbs binary rounding only. 300 operations post at most 900 lines, and an
// auxiliary 0.1 has no exact double, so the sums drift a little, far below 1e-6. The smallest
// quantity other than zero that a line can carry is 0.1, so a lost or doubled line still shows.
bool same(double a, double b)
{
    return std::abs(a - b) < 1e-6;
}

// Three numbers, two names and three locations give 18 possible goods keys. So few keys make the
// postings meet on the same rows, with some bills naming a row twice and others asking for more
// than it holds.
const QStringList goodsNumbers{QStringLiteral("T1"), QStringLiteral("T2"), QStringLiteral("T3")};
const QStringList goodsNames{QStringLiteral("货品T"), QStringLiteral("货品U")};
// lossLocation has to stay last: post() draws the location of a kind 4 bill from the first two
// entries only.
const QStringList locations{QStringLiteral("仓1"), QStringLiteral("仓2"), lossLocation};
const QStringList quantities{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("0.5"),
                             QStringLiteral("1.25")};
const QStringList auxQuantities{QStringLiteral("0"), QStringLiteral("0.1"), QStringLiteral("0.5"), QStringLiteral("1")};

// Every table that stores goods keys.
const QStringList keyTables{
    QStringLiteral("货品目录"),   QStringLiteral("出入库明细"), QStringLiteral("车间领用明细"), QStringLiteral("成品入库明细"),
    QStringLiteral("次品返工明细"), QStringLiteral("货品报损明细"), QStringLiteral("借出单明细"),   QStringLiteral("归还单明细"),
    QStringLiteral("赠送明细"),
};

// The generator is the only source of chance here, so a seed repeats the whole run on an empty
// database. Adding, removing or reordering a draw gives an old seed a different sequence.
class Sequence {
public:
    Sequence(const QSqlDatabase &db, quint32 seed) : m_db(db), m_rng(seed) {}

    // Runs `operations` random operations; returns what they did, for the messages.
    QString run(int operations)
    {
        for (int i = 0; i < operations; ++i) {
            // Out of ten picks, 0 to 2 post kind 2 or 6, 3 to 5 post kind 1, 3, 5 or 7, 6 and 7
            // post kind 4, and 8 and 9 try an approval.
            const int pick = int(m_rng.bounded(10));
            if (pick < 3)
                post(m_rng.bounded(2) ? 2 : 6);
            else if (pick < 6)
                post(QList<int>{1, 3, 5, 7}.at(int(m_rng.bounded(4))));
            else if (pick < 8)
                post(4);
            else
                approve();
        }
        // The four counts can add up to less than `operations`, because approve() counts nothing
        // while no report is pending.
        return QStringLiteral("%1 saved, %2 refused, %3 reports approved, %4 approvals refused")
            .arg(m_saved)
            .arg(m_refused)
            .arg(m_approved)
            .arg(m_approvalsRefused);
    }

    // Units that came in minus units that went out, by the saved postings.
    double netStock() const { return m_net; }
    double netAuxStock() const { return m_netAux; }

private:
    // " T1", "T1 ", " T1 ", "  T1" or "T1".
    QString typed(const QString &text)
    {
        // The fifth value falls to the default, so about one key in five goes in without blanks.
        switch (m_rng.bounded(5)) {
        case 0: return QLatin1Char(' ') + text;
        case 1: return text + QLatin1Char(' ');
        case 2: return QLatin1Char(' ') + text + QLatin1Char(' ');
        case 3: return QStringLiteral("  ") + text;
        default: return text;
        }
    }

    // The list must not be empty, as at() would have no valid index. The result refers into the
    // list, which is why callers pass lists that outlive the call.
    template <class T>
    const T &any(const QList<T> &list)
    {
        return list.at(int(m_rng.bounded(int(list.size()))));
    }

    // The sums are kept in locals and reach the totals only after a save. A refused bill must
    // therefore leave the stock as it was: had it written a part of its lines, the final
    // comparison would differ by them.
    void post(int kind)
    {
        const KindInfo *k = kindInfo(kind);
        BillInput bill;
        bill.kind = kind;
        bill.date = QStringLiteral("2024-03-01");
        double total = 0, quantity = 0, aux = 0;
        const int lines = 1 + int(m_rng.bounded(3));
        for (int i = 0; i < lines; ++i) {
            GridRow r;
            r[ColLineNo] = QString::number(i + 1);
            // The blanks are drawn separately for each key part, so two lines of one bill may name
            // the same goods as "T1" and " T1 ". Both have to end up on one goods row.
            r[ColNo] = typed(any(goodsNumbers));
            r[ColName] = typed(any(goodsNames));
            // A loss report takes from the stores; the approval moves to 报损仓.
            r[ColLocation] = typed(kind == 4 ? locations.at(int(m_rng.bounded(2))) : any(locations));
            r[ColQuantity] = any(quantities);
            r[ColAuxQuantity] = any(auxQuantities);
            r[ColPrice] = QStringLiteral("2");
            r[ColAmount] = QString::number(2 * r[ColQuantity].toDouble());
            r[ColUnit] = QStringLiteral("个");
            total += r[ColAmount].toDouble();
            quantity += r[ColQuantity].toDouble();
            aux += r[ColAuxQuantity].toDouble();
            bill.rows << r;
        }
        bill.total = QString::number(total);
        // The bill ends with an empty row that is not in the sums, so it must post nothing.
        bill.rows << GridRow{};
        const PostingResult result = postInternalBill(m_db, bill);
        if (!result.saved) {
            ++m_refused;
            return;
        }
        ++m_saved;
        // A kind without a direction moves no stock when it is saved. Its id is kept for
        // approve(), and its sign below is 0.
        if (k->direction == Direction::None)
            m_pending << result.billId;
        const double sign = k->direction == Direction::In ? 1 : k->direction == Direction::Out ? -1 : 0;
        m_net += sign * quantity;
        m_netAux += sign * aux;
    }

    // A pending report, approved; one refused for a shortage stays pending.
    void approve()
    {
        if (m_pending.isEmpty())
            return;
        // The report is drawn at random rather than oldest first, so approvals come in another
        // order than the reports were saved.
        const int at = int(m_rng.bounded(int(m_pending.size())));
        const LossApprovalResult r =
            approveLossReport(m_db, {m_pending.at(at), QStringLiteral("E05.审核员"), QStringLiteral("2024-03-02")});
        if (r.approved) {
            ++m_approved;
            // Only an approved report leaves the list, so none is approved twice. A refused one
            // can be drawn again after later postings have brought stock in.
            m_pending.removeAt(at);
        } else {
            ++m_approvalsRefused;
        }
    }

    QSqlDatabase m_db;
    QRandomGenerator m_rng;
    QStringList m_pending;
    double m_net = 0, m_netAux = 0;
    int m_saved = 0, m_refused = 0, m_approved = 0, m_approvalsRefused = 0;
};

} // namespace

class TestRandomPostings : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
        // The clock stands on the date that the bills carry, so a run does not depend on the day
        // it is made.
        setClockForTesting([] { return QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC); });
    }

    void cleanupTestCase()
    {
        setClockForTesting({});
        m_db.reset();
    }

    void ledgerExplainsEveryRow()
    {
        bool given = false;
        // `given` stays false when the variable is unset or holds no int, and the fixed default
        // seed is used then.
        const quint32 seed = qEnvironmentVariableIntValue("OSKAVEL_TEST_SEED", &given);
        const quint32 used = given ? seed : 20261214u;
        qInfo("seed %u (OSKAVEL_TEST_SEED=%u runs it again)", used, used);
        const QSqlDatabase db = m_db->db();
        Sequence sequence(db, used);
        const QString done = sequence.run(300);
        qInfo("%s", qPrintable(done));
        const QString where = QStringLiteral("seed %1: ").arg(used);

        for (const QString &table : keyTables)
            for (const QVariantMap &k : readRows(db, QStringLiteral("select 编号, 名称, 仓位 from %1").arg(table)))
                for (const QVariant &v : k)
                    QVERIFY2(v.toString() == v.toString().trimmed(),
                             qPrintable(where + table + QStringLiteral(" stores the key '%1'").arg(v.toString())));

        const QList<QVariantMap> goods = readRows(db, QStringLiteral("select 编号, 名称, 仓位, 库存, 辅助库存 from 货品目录"));
        // Three numbers with two names make six pairs, so more than six rows means that some pair
        // lies in several locations. Without this check a run in which nearly all was refused
        // would pass on an almost empty table.
        QVERIFY2(goods.size() > 6, qPrintable(where + done));
        const QStringList faults = okvtest::ledgerChainFaults(db);
        QVERIFY2(faults.isEmpty(), qPrintable(where + faults.join(QLatin1Char('\n'))));
        // The sums run over all rows and must equal the net of the postings, which holds only if
        // no stock was there before the run. A unit booked on the wrong row would not show here;
        // the ledger check above looks at the rows.
        double stock = 0, auxStock = 0;
        for (const QVariantMap &g : goods) {
            stock += g["库存"].toDouble();
            auxStock += g["辅助库存"].toDouble();
        }
        // Approvals move stock between rows; only postings bring it in or take it out.
        QVERIFY2(same(stock, sequence.netStock()),
                 qPrintable(where + QStringLiteral("stock %1, postings %2").arg(stock).arg(sequence.netStock())));
        QVERIFY2(same(auxStock, sequence.netAuxStock()),
                 qPrintable(where + QStringLiteral("auxiliary stock %1, postings %2").arg(auxStock).arg(sequence.netAuxStock())));
    }
};

QTEST_MAIN(TestRandomPostings)
#include "tst_random_postings.moc"
