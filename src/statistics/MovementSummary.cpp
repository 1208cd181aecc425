#include "MovementSummary.h"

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

QString summaryStatement(const QSqlDatabase &db, const LedgerTerm &range, const LedgerTerm &filter,
                         FilterReach reach)
{
    const QString hit = filter.isEmpty() ? QStringLiteral("1")
                                         : QStringLiteral("CASE WHEN (%1) THEN 1 ELSE 0 END").arg(filter.sql);
    const QString counted = reach == FilterReach::RowsAndSums ? QStringLiteral("live = 1 AND hit = 1")
                                                              : QStringLiteral("live = 1");
    // l: the lines of the range with what decides their side; v: the sums and
    // first and last line per (规格, 单位) row; w: the same per goods row.
    return QStringLiteral(
               "WITH l AS ("
               " SELECT 出入库明细.流水号 AS k, 出入库明细.编号 AS gno, 出入库明细.名称 AS gnm,"
               " 出入库明细.仓位 AS gloc, 出入库明细.规格 AS gsp, 出入库明细.单位 AS gun,"
               " 出入库明细.数量 AS q, 出入库明细.金额 AS a,"
               " CASE WHEN 出入库单.是否红冲 = 0 THEN 1 ELSE 0 END AS live, %1 AS hit,"
               " CASE WHEN 出入库单.单据类别 IN ('入库', '盘点') AND 出入库明细.类型 IN ('入库', '相同')"
               " THEN 1 ELSE 0 END AS receipt,"
               " CASE WHEN 出入库单.单据类别 IN ('出库', '盘点') AND 出入库明细.类型 IN ('出库', '相同')"
               " THEN CASE WHEN 出入库单.单据类别 = '盘点' AND 出入库明细.类型 = '出库' THEN -1 ELSE 1 END"
               " ELSE 0 END AS issue"
               " FROM 出入库明细 JOIN 出入库单 ON 出入库单.ID = 出入库明细.ID"
               " WHERE %2),"
               " v AS ("
               " SELECT gno, gnm, gloc, gsp, gun,"
               " SUM(CASE WHEN %3 AND receipt = 1 THEN q END) AS rq,"
               " SUM(CASE WHEN %3 AND receipt = 1 THEN a END) AS ra,"
               " SUM(CASE WHEN %3 AND issue <> 0 THEN issue * q END) AS iq,"
               " SUM(CASE WHEN %3 AND issue <> 0 THEN issue * a END) AS ia,"
               " MIN(k) AS firstk, MAX(k) AS lastk,"
               " MAX(CASE WHEN live = 1 AND hit = 1 THEN 1 ELSE 0 END) AS shown"
               " FROM l GROUP BY gno, gnm, gloc, gsp, gun),"
               " w AS ("
               " SELECT gno, gnm, gloc, gsp, gun, shown,"
               " SUM(rq) OVER g AS rq, SUM(ra) OVER g AS ra, SUM(iq) OVER g AS iq, SUM(ia) OVER g AS ia,"
               " MIN(firstk) OVER g AS firstk, MAX(lastk) OVER g AS lastk"
               " FROM v WINDOW g AS (PARTITION BY gno, gnm, gloc))"
               " SELECT w.gno, w.gnm, w.gsp, w.gun, w.gloc, o.原有库存数量, w.rq, w.ra, w.iq, w.ia, c.结存"
               " FROM w JOIN 出入库明细 o ON o.流水号 = w.firstk JOIN 出入库明细 c ON c.流水号 = w.lastk"
               " WHERE w.shown = 1"
               " ORDER BY %4, %5, %6, %7, %8")
        .arg(hit, range.sql, counted, byteOrder(db, QStringLiteral("w.gno")), byteOrder(db, QStringLiteral("w.gnm")),
             byteOrder(db, QStringLiteral("w.gloc")), byteOrder(db, QStringLiteral("w.gsp")),
             byteOrder(db, QStringLiteral("w.gun")));
}

} // namespace

MovementSummary movementSummary(const QSqlDatabase &db, const LedgerRange &range, const LedgerTerm &filter,
                                FilterReach reach)
{
    const LedgerTerm dates = rangeTerm(QStringLiteral("出入库单.制单日期"), range);
    std::optional<Sql> q;
    try {
        q.emplace(db, summaryStatement(db, dates, filter, reach));
        dates.bindTo(*q);
        filter.bindTo(*q);
        q->exec();
    } catch (const DbError &e) {
        if (e.kind() != DbError::Kind::Other)
            throw;
        throw DbError(QStringLiteral("统计出入库汇总帐失败：数据库未能执行此操作。"), e.kind(), e.detail());
    }
    MovementSummary summary;
    QString lastNo, lastName, lastLocation;
    bool first = true;
    while (q->next()) {
        SummaryRow row{q->text(0), q->text(1), q->text(2), q->text(3), q->text(4), {}};
        for (int i = 0; i < 6; ++i) {
            const QVariant v = q->value(5 + i);
            row.figures[i] = v.isNull() ? QVariant() : QVariant(v.toDouble());
        }
        // The rows of one goods row come together; its figures count once.
        if (first || row.number != lastNo || row.name != lastName || row.location != lastLocation) {
            for (int i = 0; i < 6; ++i)
                summary.totals[i] += row.figures[i].toDouble();
            lastNo = row.number;
            lastName = row.name;
            lastLocation = row.location;
            first = false;
        }
        summary.rows << row;
    }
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
