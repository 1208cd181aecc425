#include "MovementSummary.h"

#include "app/ReversalLedger.h"
#include "platform/BulkSql.h"
#include "platform/NativeHandle.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <sqlite3.h>

#include <array>
#include <cmath>
#include <cstring>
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

struct Statement {
    QString sql;
    QList<LedgerTerm> terms; // each bound
};

// One (规格, 单位) row's figures as the statement hands them over: its first
// and last line's 流水号 with the stock before and after them, the sums by
// side, and whether it shows.
struct Movement {
    qint64 firstKey = 0, lastKey = 0;
    double opening = 0, closing = 0;
    std::array<double, 4> sums{}; // receipt quantity and amount, issue quantity and amount
    unsigned present = 0;         // bit 0 opening, 1 closing, 2–5 the sums; 6 a line seen
    int shown = 0;
};

// SQLite: every figure of a row out of one aggregate of our own, each line
// put on its side in one step, the condition read once per line.
bool holds(sqlite3_value *value, const QByteArray &text)
{
    return sqlite3_value_type(value) == SQLITE_TEXT && sqlite3_value_bytes(value) == text.size()
        && std::memcmp(sqlite3_value_text(value), text.constData(), size_t(text.size())) == 0;
}

// Arguments: 流水号, 原有库存数量, 结存, 单据类别, 类型, 引用类别, whether the
// posting is not reversed, whether the condition takes the line, 数量, 金额.
void movementStep(sqlite3_context *context, int, sqlite3_value **args)
{
    static const QByteArray receipt = QByteArrayLiteral("入库"), issue = QByteArrayLiteral("出库"),
                            stocktaking = QByteArrayLiteral("盘点"), same = QByteArrayLiteral("相同"),
                            reversalWord = reversalLedgerWord.toUtf8();
    auto *m = static_cast<Movement *>(sqlite3_aggregate_context(context, sizeof(Movement)));
    if (!m) {
        sqlite3_result_error_nomem(context);
        return;
    }
    const qint64 key = sqlite3_value_int64(args[0]);
    const bool seen = m->present & 64;
    if (!seen || key < m->firstKey) {
        m->firstKey = key;
        m->opening = sqlite3_value_double(args[1]);
        m->present = (m->present & ~1u) | (sqlite3_value_type(args[1]) != SQLITE_NULL ? 1u : 0u);
    }
    if (!seen || key > m->lastKey) {
        m->lastKey = key;
        m->closing = sqlite3_value_double(args[2]);
        m->present = (m->present & ~2u) | (sqlite3_value_type(args[2]) != SQLITE_NULL ? 2u : 0u);
    }
    m->present |= 64;
    if (sqlite3_value_int(args[7]) == 0)
        return; // a line the condition leaves out
    if (sqlite3_value_int(args[6]) != 0)
        m->shown = 1;
    const bool taking = holds(args[3], stocktaking);
    const bool receiptLine = (taking || holds(args[3], receipt)) && (holds(args[4], receipt) || holds(args[4], same));
    const bool issueLine = (taking || holds(args[3], issue)) && (holds(args[4], issue) || holds(args[4], same));
    // Red ink: a reversal's line stands on the side of the lines it undoes,
    // its sign turned; a stocktaking loss is stored negative.
    const bool reversal = holds(args[5], reversalWord);
    const bool onReceipt = reversal ? issueLine : receiptLine;
    const bool onIssue = reversal ? receiptLine : issueLine;
    const double receiptSign = reversal ? -1 : 1;
    const double issueSign = reversal || (taking && holds(args[4], issue)) ? -1 : 1;
    for (int i = 0; i < 4; ++i) {
        sqlite3_value *figure = args[8 + i % 2];
        if (!(i < 2 ? onReceipt : onIssue) || sqlite3_value_type(figure) == SQLITE_NULL)
            continue;
        m->sums[size_t(i)] += (i < 2 ? receiptSign : issueSign) * sqlite3_value_double(figure);
        m->present |= 4u << i;
    }
}

void movementFinal(sqlite3_context *context)
{
    const auto *m = static_cast<const Movement *>(sqlite3_aggregate_context(context, 0));
    if (m)
        sqlite3_result_blob(context, m, int(sizeof(Movement)), SQLITE_TRANSIENT);
    else
        sqlite3_result_null(context);
}

// The connections that have the function; a connection leaves when SQLite
// drops its functions as it closes, so a new one at the same address gets
// it again.
QMutex registeredMutex;
QSet<sqlite3 *> registered;

void unregister(void *handle)
{
    QMutexLocker lock(&registeredMutex);
    registered.remove(static_cast<sqlite3 *>(handle));
}

void registerMovementFunction(const QSqlDatabase &db)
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
    if (sqlite3_create_function_v2(handle, "okv_movement", 10, flags, handle, nullptr, movementStep, movementFinal,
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
    QString where = range.sql;
    QString counted; // the lines the sums take and that may make a row show; empty: all
    if (!filter.isEmpty() && reach == FilterReach::RowsOnly) {
        // A goods row's own columns: its lines are all in or all out, so
        // they may go before the sums.
        where += filter.andClause();
        st.terms << filter;
    } else if (!filter.isEmpty()) {
        counted = QStringLiteral("(%1)").arg(filter.sql);
        st.terms << filter;
    }
    const QString from = QStringLiteral(" FROM 出入库明细 JOIN 出入库单 ON 出入库单.ID = 出入库明细.ID WHERE %1").arg(where);
    const QStringList columns{QStringLiteral("出入库明细.编号"), QStringLiteral("出入库明细.名称"),
                              QStringLiteral("出入库明细.仓位"), QStringLiteral("出入库明细.规格"),
                              QStringLiteral("出入库明细.单位")};
    QStringList order;
    if (driverOf(db) == Driver::SQLite) {
        // Columns 0–4 the row's 编号, 名称, 规格, 单位, 仓位; 5 its Movement.
        // The groups are formed in the order shown: one sort serves both.
        registerMovementFunction(db);
        QStringList group;
        for (const QString &column : columns) {
            group << column + QStringLiteral(" COLLATE BINARY");
            order << byteOrder(db, column);
        }
        st.sql = QStringLiteral("SELECT 出入库明细.编号, 出入库明细.名称, 出入库明细.规格, 出入库明细.单位, 出入库明细.仓位,"
                                " okv_movement(出入库明细.流水号, 出入库明细.原有库存数量, 出入库明细.结存,"
                                " 出入库单.单据类别, 出入库明细.类型, 出入库单.引用类别, 出入库单.是否红冲 = 0, %1,"
                                " 出入库明细.数量, 出入库明细.金额)%2 GROUP BY %3 ORDER BY %4")
                     .arg(counted.isEmpty() ? QStringLiteral("1") : counted, from, group.join(QStringLiteral(", ")),
                          order.join(QStringLiteral(", ")));
        return st;
    }
    const QString live = QStringLiteral("出入库单.是否红冲 = 0");
    const QString shown = counted.isEmpty() ? live : QStringLiteral("%1 AND %2").arg(live, counted);
    const QString receiptLine =
        QStringLiteral("出入库单.单据类别 IN ('入库', '盘点') AND 出入库明细.类型 IN ('入库', '相同')");
    const QString issueLine = QStringLiteral("出入库单.单据类别 IN ('出库', '盘点') AND 出入库明细.类型 IN ('出库', '相同')");
    // Red ink: a reversal's line stands on the side of the lines it undoes
    // (its own header's direction turned), with its sign turned.
    const QString reversal = QStringLiteral("出入库单.引用类别 = '%1'").arg(reversalLedgerWord);
    // Each line's sign on either side, NULL off it: a figure times its sign
    // is summed, fewer tests per line than a choice per sum.
    const QString plus = QStringLiteral("CAST(1 AS DOUBLE PRECISION)"), minus = QStringLiteral("CAST(-1 AS DOUBLE PRECISION)");
    const QString receiptSign = QStringLiteral("CASE WHEN %1 THEN CASE WHEN %2 THEN %5 END WHEN %3 THEN %4 END")
                                    .arg(reversal, issueLine, receiptLine, plus, minus);
    // A stocktaking loss is stored negative.
    const QString issueSign =
        QStringLiteral("CASE WHEN %1 THEN CASE WHEN %2 THEN %5 END WHEN %3 THEN"
                       " CASE WHEN 出入库单.单据类别 = '盘点' AND 出入库明细.类型 = '出库' THEN %5 ELSE %4 END END")
            .arg(reversal, receiptLine, issueLine, plus, minus);
    const auto side = [&](const char *column, const QString &sign) {
        const QString taken = counted.isEmpty() ? sign : QStringLiteral("CASE WHEN %1 THEN %2 END").arg(counted, sign);
        return QStringLiteral("SUM(出入库明细.%1 * %2)").arg(QString::fromUtf8(column), taken);
    };
    // PostgreSQL sums the groups in a hash, in parallel, and then looks up
    // each group's first and last line by key: carrying them through the
    // aggregate (arrays, a window over the lines) measured slower.
    // Columns 0–4 the row's 编号, 名称, 规格, 单位, 仓位; 5 the stock before
    // its first line; 6–9 the sums; 10 the stock after its last line; 11 and
    // 12 its first and last line's 流水号; 13 whether it shows.
    for (const char *column : {"v.gno", "v.gnm", "v.gloc", "v.gsp", "v.gun"})
        order << byteOrder(db, QLatin1String(column));
    st.sql = QStringLiteral("SELECT v.gno, v.gnm, v.gsp, v.gun, v.gloc,"
                            " (SELECT o.原有库存数量 FROM 出入库明细 o WHERE o.流水号 = v.fk), v.rq, v.ra, v.iq, v.ia,"
                            " (SELECT c.结存 FROM 出入库明细 c WHERE c.流水号 = v.lk), v.fk, v.lk, v.shown FROM ("
                            " SELECT 出入库明细.编号 AS gno, 出入库明细.名称 AS gnm, 出入库明细.仓位 AS gloc,"
                            " 出入库明细.规格 AS gsp, 出入库明细.单位 AS gun,"
                            " %1 AS rq, %2 AS ra, %3 AS iq, %4 AS ia, MIN(出入库明细.流水号) AS fk,"
                            " MAX(出入库明细.流水号) AS lk, MAX(CASE WHEN %5 THEN 1 ELSE 0 END) AS shown%6"
                            " GROUP BY %7) v ORDER BY %8")
                 .arg(side("数量", receiptSign), side("金额", receiptSign), side("数量", issueSign),
                      side("金额", issueSign), shown, from, columns.join(QStringLiteral(", ")),
                      order.join(QStringLiteral(", ")));
    return st;
}

// The statement with each placeholder of its terms as an anonymous one, and
// their values in the order they stand: a term may stand more than once.
std::pair<QString, QList<QVariant>> positional(const Statement &st)
{
    QHash<QString, QVariant> values;
    for (const LedgerTerm &t : st.terms)
        for (const auto &[name, value] : t.binds)
            values.insert(QString::fromLatin1(name), value);
    static const QRegularExpression holder(QStringLiteral(":([A-Za-z_][A-Za-z0-9_]*)"));
    QString sql;
    QList<QVariant> bound;
    qsizetype at = 0;
    for (auto it = holder.globalMatch(st.sql); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const auto value = values.constFind(m.captured(1));
        if (value == values.cend())
            continue;
        sql += QStringView(st.sql).mid(at, m.capturedStart() - at);
        sql += QLatin1Char('?');
        bound << *value;
        at = m.capturedEnd();
    }
    sql += QStringView(st.sql).mid(at);
    return {sql, bound};
}

// A row's Movement from its columns 5–13 (PostgreSQL) or its column 5 (SQLite).
Movement movementOf(const BulkSql &q, Driver driver)
{
    Movement m;
    if (driver == Driver::SQLite) {
        const QByteArray blob = q.value(5).toByteArray();
        if (blob.size() == qsizetype(sizeof(Movement)))
            std::memcpy(&m, blob.constData(), sizeof(Movement));
        return m;
    }
    const auto take = [&](int column, double &to, unsigned bit) {
        const QVariant v = q.value(column);
        if (!v.isNull()) {
            to = v.toDouble();
            m.present |= bit;
        }
    };
    take(5, m.opening, 1);
    take(10, m.closing, 2);
    for (int i = 0; i < 4; ++i)
        take(6 + i, m.sums[size_t(i)], 4u << i);
    m.firstKey = q.value(11).toLongLong();
    m.lastKey = q.value(12).toLongLong();
    m.shown = q.value(13).toInt();
    return m;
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
    const auto [sql, values] = positional(st);
    std::optional<BulkSql> q;
    try {
        q.emplace(db, sql);
        q->exec(values);
    } catch (const DbError &e) {
        if (e.kind() != DbError::Kind::Other)
            throw;
        throw DbError(QStringLiteral("统计出入库汇总帐失败：数据库未能执行此操作。"), e.kind(), e.detail());
    }
    const Driver driver = driverOf(db);
    // The rows of one goods row come together: its figures are theirs added
    // up, its stocks those before its first and after its last line.
    MovementSummary summary;
    QList<SummaryRow> shownRows;
    SummaryFigures goods;
    qlonglong first = 0, last = 0;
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
        const Movement m = movementOf(*q, driver);
        if (first == 0 || m.firstKey < first) {
            first = m.firstKey;
            goods[0] = m.present & 1 ? QVariant(m.opening) : QVariant();
        }
        if (m.lastKey > last) {
            last = m.lastKey;
            goods[5] = m.present & 2 ? QVariant(m.closing) : QVariant();
        }
        bool moved = false;
        for (int i = 0; i < 4; ++i) {
            if (!(m.present & (4u << i)))
                continue;
            const double sum = m.sums[size_t(i)];
            goods[size_t(i) + 1] = settled(goods[size_t(i) + 1].toDouble() + sum);
            moved = moved || settled(sum) != 0;
        }
        // Reversed postings and reversals that cancel out within the range
        // leave no row behind; one whose counterpart lies outside does.
        if (m.shown == 1 || moved)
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
