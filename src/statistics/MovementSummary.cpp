#include "MovementSummary.h"

#include "app/ReversalLedger.h"
#include "platform/NativeHandle.h"

#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <sqlite3.h>

#include <cmath>
#include <optional>

namespace okv::stats {

namespace {

// Byte order of the UTF-8 texts, NULL first: the same rows in the same order
// on both engines, whatever collation the server was set up with.
QString byteOrder(const QSqlDatabase &db, const QString &column)
{
    return QStringLiteral("%1 COLLATE %2 NULLS FIRST")
        .arg(column, driverOf(db) == Driver::SQLite ? QStringLiteral("BINARY") : QStringLiteral("\"C\""));
}

// The term again under placeholder names of its own, for one more place in
// the same statement.
LedgerTerm copyOf(const LedgerTerm &term, int copy)
{
    LedgerTerm out{term.sql, {}};
    for (const auto &[name, value] : term.binds) {
        const QByteArray renamed = name + "_" + QByteArray::number(copy);
        out.sql.replace(QRegularExpression(QStringLiteral(":%1\\b").arg(QString::fromLatin1(name))),
                        QStringLiteral(":") + QString::fromLatin1(renamed));
        out.binds.append({renamed, value});
    }
    return out;
}

struct Statement {
    QString sql;
    QList<LedgerTerm> terms; // each bound
};

// SQLite: the value of a group's line with the smallest (or largest) 流水号,
// carried through the aggregate itself rather than looked up afterwards.
struct Pick {
    sqlite3_int64 key;
    double value;
    int state; // 0: no line yet, 1: value, 2: null
};

template <bool Last>
void pickStep(sqlite3_context *context, int, sqlite3_value **args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL)
        return;
    auto *p = static_cast<Pick *>(sqlite3_aggregate_context(context, sizeof(Pick)));
    if (!p) {
        sqlite3_result_error_nomem(context);
        return;
    }
    const sqlite3_int64 key = sqlite3_value_int64(args[0]);
    if (p->state != 0 && (Last ? key < p->key : key > p->key))
        return;
    p->key = key;
    p->state = sqlite3_value_type(args[1]) == SQLITE_NULL ? 2 : 1;
    p->value = sqlite3_value_double(args[1]);
}

void pickFinal(sqlite3_context *context)
{
    const auto *p = static_cast<Pick *>(sqlite3_aggregate_context(context, 0));
    if (p && p->state == 1)
        sqlite3_result_double(context, p->value);
    else
        sqlite3_result_null(context);
}

// The connections that have the functions; a connection leaves when SQLite
// drops its functions as it closes, so a new one at the same address gets
// them again.
QMutex registeredMutex;
QSet<sqlite3 *> registered;

void unregister(void *handle)
{
    QMutexLocker lock(&registeredMutex);
    registered.remove(static_cast<sqlite3 *>(handle));
}

void registerPickFunctions(const QSqlDatabase &db)
{
    sqlite3 *handle = nativeHandle<sqlite3>(db, "sqlite3*");
    if (!handle)
        return;
    {
        QMutexLocker lock(&registeredMutex);
        if (registered.contains(handle))
            return;
    }
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY;
    if (sqlite3_create_function_v2(handle, "okv_first_of", 2, flags, handle, nullptr, pickStep<false>, pickFinal,
                                   nullptr)
            != SQLITE_OK
        || sqlite3_create_function_v2(handle, "okv_last_of", 2, flags, handle, nullptr, pickStep<true>, pickFinal,
                                      unregister)
               != SQLITE_OK)
        return; // the statement then fails and says so
    QMutexLocker lock(&registeredMutex);
    registered.insert(handle);
}

// One pass over the lines of the range: per (规格, 单位) row the sums by side,
// its first and last line with the stock before and after them, and whether
// a line of a posting not reversed makes it show; the rows of one goods row
// come together.
Statement summaryStatement(const QSqlDatabase &db, const LedgerTerm &range, const LedgerTerm &filter,
                           FilterReach reach)
{
    Statement st;
    st.terms << range;
    const QString live = QStringLiteral("出入库单.是否红冲 = 0");
    QString where = range.sql;
    QStringList counted(4); // the lines each sum takes; empty: all
    QString shown = live;   // the lines that make a row show
    if (!filter.isEmpty() && reach == FilterReach::RowsOnly) {
        // A goods row's own columns: its lines are all in or all out, so
        // they may go before the sums.
        where += filter.andClause();
        st.terms << filter;
    } else if (!filter.isEmpty()) {
        for (int i = 0; i < 5; ++i) {
            const LedgerTerm c = copyOf(filter, i + 1);
            st.terms << c;
            if (i < 4)
                counted[i] = QStringLiteral("(%1)").arg(c.sql);
            else
                shown = QStringLiteral("%1 AND (%2)").arg(live, c.sql);
        }
    }
    const QString receiptLine =
        QStringLiteral("出入库单.单据类别 IN ('入库', '盘点') AND 出入库明细.类型 IN ('入库', '相同')");
    const QString issueLine = QStringLiteral("出入库单.单据类别 IN ('出库', '盘点') AND 出入库明细.类型 IN ('出库', '相同')");
    // Red ink: a reversal's line stands on the side of the lines it undoes
    // (its own header's direction turned), with its sign turned. Written as
    // one chain of tests that each line leaves at its first answer: SQLite
    // runs that in fewer steps than tests that yield a truth value.
    const QString reversal = QStringLiteral("出入库单.引用类别 = '%1'").arg(reversalLedgerWord);
    const auto side = [&](const QString &counted, const QString &figure) {
        return counted.isEmpty() ? QStringLiteral("SUM(%1)").arg(figure)
                                 : QStringLiteral("SUM(CASE WHEN %1 THEN %2 END)").arg(counted, figure);
    };
    const auto receiptValue = [&](const char *column) {
        return QStringLiteral("CASE WHEN %1 THEN CASE WHEN %2 THEN -出入库明细.%4 END WHEN %3 THEN 出入库明细.%4 END")
            .arg(reversal, issueLine, receiptLine, QString::fromUtf8(column));
    };
    // A stocktaking loss is stored negative.
    const auto issueValue = [&](const char *column) {
        return QStringLiteral("CASE WHEN %1 THEN CASE WHEN %2 THEN -出入库明细.%4 END WHEN %3 THEN"
                              " CASE WHEN 出入库单.单据类别 = '盘点' AND 出入库明细.类型 = '出库' THEN -出入库明细.%4"
                              " ELSE 出入库明细.%4 END END")
            .arg(reversal, receiptLine, issueLine, QString::fromUtf8(column));
    };
    // Columns 0–4 the row's 编号, 名称, 规格, 单位, 仓位; 5 the stock before
    // its first line; 6–9 the sums; 10 the stock after its last line; 11 and
    // 12 its first and last line's 流水号; 13 whether it shows.
    const QString sums = QStringLiteral("%1 AS rq, %2 AS ra, %3 AS iq, %4 AS ia")
                             .arg(side(counted[0], receiptValue("数量")), side(counted[1], receiptValue("金额")),
                                  side(counted[2], issueValue("数量")), side(counted[3], issueValue("金额")));
    const QString tail = QStringLiteral(" MIN(出入库明细.流水号) AS fk, MAX(出入库明细.流水号) AS lk,"
                                        " MAX(CASE WHEN %1 THEN 1 ELSE 0 END) AS shown"
                                        " FROM 出入库明细 JOIN 出入库单 ON 出入库单.ID = 出入库明细.ID WHERE %2")
                             .arg(shown, where);
    const QStringList columns{QStringLiteral("出入库明细.编号"), QStringLiteral("出入库明细.名称"),
                              QStringLiteral("出入库明细.仓位"), QStringLiteral("出入库明细.规格"),
                              QStringLiteral("出入库明细.单位")};
    QStringList order;
    if (driverOf(db) == Driver::SQLite) {
        // The first and last lines' stocks come out of the aggregate, and
        // the groups are formed in the order shown: one sort serves both.
        registerPickFunctions(db);
        QStringList group;
        for (const QString &column : columns) {
            group << column + QStringLiteral(" COLLATE BINARY");
            order << byteOrder(db, column);
        }
        st.sql = QStringLiteral("SELECT 出入库明细.编号, 出入库明细.名称, 出入库明细.规格, 出入库明细.单位, 出入库明细.仓位,"
                                " okv_first_of(出入库明细.流水号, 出入库明细.原有库存数量), %1,"
                                " okv_last_of(出入库明细.流水号, 出入库明细.结存),%2 GROUP BY %3 ORDER BY %4")
                     .arg(sums, tail, group.join(QStringLiteral(", ")), order.join(QStringLiteral(", ")));
        return st;
    }
    // PostgreSQL sums the groups in a hash, in parallel, and then looks up
    // each group's first and last line by key: carrying them through the
    // aggregate (arrays, a window over the lines) measured slower.
    for (const char *column : {"v.gno", "v.gnm", "v.gloc", "v.gsp", "v.gun"})
        order << byteOrder(db, QLatin1String(column));
    st.sql = QStringLiteral("SELECT v.gno, v.gnm, v.gsp, v.gun, v.gloc,"
                            " (SELECT o.原有库存数量 FROM 出入库明细 o WHERE o.流水号 = v.fk), v.rq, v.ra, v.iq, v.ia,"
                            " (SELECT c.结存 FROM 出入库明细 c WHERE c.流水号 = v.lk), v.fk, v.lk, v.shown FROM ("
                            " SELECT 出入库明细.编号 AS gno, 出入库明细.名称 AS gnm, 出入库明细.仓位 AS gloc,"
                            " 出入库明细.规格 AS gsp, 出入库明细.单位 AS gun, %1,%2 GROUP BY %3) v ORDER BY %4")
                 .arg(sums, tail, columns.join(QStringLiteral(", ")), order.join(QStringLiteral(", ")));
    return st;
}

// A sum of figures of at most a few decimals, without the residue of binary
// fractions: a posting and its reversal in one range add up to 0, not 1e-17.
double settled(double sum)
{
    const double s = std::round(sum * 1e8) / 1e8;
    return s == 0 ? 0.0 : s;
}

} // namespace

MovementSummary movementSummary(const QSqlDatabase &db, const LedgerRange &range, const LedgerTerm &filter,
                                FilterReach reach)
{
    const Statement st = summaryStatement(db, rangeTerm(QStringLiteral("出入库单.制单日期"), range), filter, reach);
    std::optional<Sql> q;
    try {
        q.emplace(db, st.sql);
        for (const LedgerTerm &t : st.terms)
            t.bindTo(*q);
        q->exec();
    } catch (const DbError &e) {
        if (e.kind() != DbError::Kind::Other)
            throw;
        throw DbError(QStringLiteral("统计出入库汇总帐失败：数据库未能执行此操作。"), e.kind(), e.detail());
    }
    // The rows of one goods row come together: its figures are theirs added
    // up, its stocks those before its first and after its last line.
    MovementSummary summary;
    QList<SummaryRow> shownRows;
    SummaryFigures goods;
    qlonglong first = 0, last = 0;
    auto addTo = [](QVariant &sum, const QVariant &value) {
        if (!value.isNull())
            sum = settled(sum.toDouble() + value.toDouble());
    };
    auto closeGoodsRow = [&] {
        for (SummaryRow &r : shownRows) {
            r.figures = goods;
            summary.rows << r;
        }
        if (!shownRows.isEmpty())
            for (int i = 0; i < 6; ++i)
                summary.totals[i] = settled(summary.totals[i] + goods[i].toDouble());
        shownRows.clear();
    };
    bool any = false;
    SummaryRow previous;
    while (q->next()) {
        SummaryRow row{q->text(0), q->text(1), q->text(2), q->text(3), q->text(4), {}};
        const bool sameGoods = any && row.number == previous.number && row.name == previous.name
                               && row.location == previous.location;
        if (!sameGoods) {
            closeGoodsRow();
            goods = {};
            first = last = 0;
        }
        any = true;
        previous = row;
        const qlonglong fk = q->value(11).toLongLong(), lk = q->value(12).toLongLong();
        if (first == 0 || fk < first) {
            first = fk;
            goods[0] = q->value(5).isNull() ? QVariant() : QVariant(q->value(5).toDouble());
        }
        if (lk > last) {
            last = lk;
            goods[5] = q->value(10).isNull() ? QVariant() : QVariant(q->value(10).toDouble());
        }
        bool moved = false;
        for (int i = 1; i < 5; ++i) {
            const QVariant sum = q->value(5 + i);
            addTo(goods[i], sum);
            moved = moved || (!sum.isNull() && settled(sum.toDouble()) != 0);
        }
        // Reversed postings and reversals that cancel out within the range
        // leave no row behind; one whose counterpart lies outside does.
        if (q->value(13).toInt() == 1 || moved)
            shownRows << row;
    }
    closeGoodsRow();
    return summary;
}

QString figureText(double value)
{
    // -0 from a turned sign of nothing reads as 0.
    return QString::number(value == 0 ? 0.0 : value, 'g', 15);
}

QString summaryTotalsCaption()
{
    return QStringLiteral("       合计:         ");
}

QList<QStringList> summaryGridRows(const MovementSummary &summary)
{
    QList<QStringList> rows;
    rows.reserve(summary.rows.size() + 1);
    for (const SummaryRow &r : summary.rows) {
        QStringList texts{r.number, r.name, r.spec, r.unit, r.location};
        for (const QVariant &f : r.figures)
            texts << (f.isNull() ? QStringLiteral("0") : figureText(f.toDouble()));
        rows << texts;
    }
    QStringList totals{summaryTotalsCaption(), QString(), QString(), QString(), QString()};
    for (double t : summary.totals)
        totals << figureText(t);
    rows << totals;
    return rows;
}

} // namespace okv::stats
