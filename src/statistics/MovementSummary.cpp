#include "MovementSummary.h"

#include <QRegularExpression>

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

// One pass over the lines of the range: per (规格, 单位) row the sums by side,
// its first and last line with the stock before and after them, and whether
// it shows; the rows of one goods row come together.
Statement summaryStatement(const QSqlDatabase &db, const LedgerTerm &range, const LedgerTerm &filter,
                           FilterReach reach)
{
    Statement st;
    st.terms << range;
    const QString live = QStringLiteral("出入库单.是否红冲 = 0");
    QString where = range.sql;
    QStringList counted(4, live); // the lines each sum takes
    QString shown = live;         // the lines that make a row show
    if (!filter.isEmpty() && reach == FilterReach::RowsOnly) {
        // A goods row's own columns: its lines are all in or all out, so
        // they may go before the sums.
        where += filter.andClause();
        st.terms << filter;
    } else if (!filter.isEmpty()) {
        for (int i = 0; i < 5; ++i) {
            const LedgerTerm c = copyOf(filter, i + 1);
            st.terms << c;
            (i < 4 ? counted[i] : shown) = QStringLiteral("%1 AND (%2)").arg(live, c.sql);
        }
    }
    const QString receipt =
        QStringLiteral("出入库单.单据类别 IN ('入库', '盘点') AND 出入库明细.类型 IN ('入库', '相同')");
    const QString issue = QStringLiteral("出入库单.单据类别 IN ('出库', '盘点') AND 出入库明细.类型 IN ('出库', '相同')");
    // A stocktaking loss is stored negative.
    const QString turned = QStringLiteral(
        "CASE WHEN 出入库单.单据类别 = '盘点' AND 出入库明细.类型 = '出库' THEN -出入库明细.%1 ELSE 出入库明细.%1 END");
    st.sql =
        QStringLiteral(
            "SELECT v.gno, v.gnm, v.gsp, v.gun, v.gloc,"
            " (SELECT o.原有库存数量 FROM 出入库明细 o WHERE o.流水号 = v.fk), v.rq, v.ra, v.iq, v.ia,"
            " (SELECT c.结存 FROM 出入库明细 c WHERE c.流水号 = v.lk), v.fk, v.lk, v.shown FROM ("
            " SELECT 出入库明细.编号 AS gno, 出入库明细.名称 AS gnm, 出入库明细.仓位 AS gloc,"
            " 出入库明细.规格 AS gsp, 出入库明细.单位 AS gun,"
            " SUM(CASE WHEN %1 AND %5 THEN 出入库明细.数量 END) AS rq,"
            " SUM(CASE WHEN %2 AND %5 THEN 出入库明细.金额 END) AS ra,"
            " SUM(CASE WHEN %3 AND %6 THEN %7 END) AS iq,"
            " SUM(CASE WHEN %4 AND %6 THEN %8 END) AS ia,"
            " MIN(出入库明细.流水号) AS fk, MAX(出入库明细.流水号) AS lk,"
            " MAX(CASE WHEN %9 THEN 1 ELSE 0 END) AS shown"
            " FROM 出入库明细 JOIN 出入库单 ON 出入库单.ID = 出入库明细.ID WHERE %10"
            " GROUP BY 出入库明细.编号, 出入库明细.名称, 出入库明细.仓位, 出入库明细.规格, 出入库明细.单位) v"
            " ORDER BY ")
            .arg(counted[0], counted[1], counted[2], counted[3], receipt, issue, turned.arg(QStringLiteral("数量")),
                 turned.arg(QStringLiteral("金额")), shown, where);
    QStringList order;
    for (const char *column : {"v.gno", "v.gnm", "v.gloc", "v.gsp", "v.gun"})
        order << byteOrder(db, QLatin1String(column));
    st.sql += order.join(QStringLiteral(", "));
    return st;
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
            sum = sum.toDouble() + value.toDouble();
    };
    auto closeGoodsRow = [&] {
        for (SummaryRow &r : shownRows) {
            r.figures = goods;
            summary.rows << r;
        }
        if (!shownRows.isEmpty())
            for (int i = 0; i < 6; ++i)
                summary.totals[i] += goods[i].toDouble();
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
        for (int i = 1; i < 5; ++i)
            addTo(goods[i], q->value(5 + i));
        if (q->value(13).toInt() == 1)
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
