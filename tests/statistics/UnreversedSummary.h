#pragma once
// The summary ledger's grid counted the way it was before reversals counted
// in red ink: receipt and issue sums over postings not reversed only, a row
// for each (规格, 单位) group holding such a line, the stocks from every line
// of the range. A range that holds every posting and every reversal must
// show exactly this. One statement per goods row, each figure on its own.

#include "MovementSummary.h"

#include <QMap>
#include <QStringList>
#include <tuple>

namespace okvtest {

inline QStringList unreversedSummary(const QSqlDatabase &db, const okv::stats::LedgerRange &range)
{
    using namespace okv::stats;
    const LedgerTerm inRange = rangeTerm(QStringLiteral("出入库单.制单日期"), range);
    const QString lines = QStringLiteral(" from 出入库明细 join 出入库单 on 出入库单.ID = 出入库明细.ID where (%1)").arg(inRange.sql);
    const QString goods = QStringLiteral(" and 出入库明细.编号 = :no and 出入库明细.名称 = :name and 出入库明细.仓位 = :loc");
    okv::Sql groups(db, QStringLiteral("select 出入库明细.编号, 出入库明细.名称, 出入库明细.仓位, 出入库明细.规格, 出入库明细.单位")
                            + lines
                            + QStringLiteral(" and 出入库单.是否红冲 = 0 group by 出入库明细.编号, 出入库明细.名称, "
                                             "出入库明细.仓位, 出入库明细.规格, 出入库明细.单位"));
    inRange.bindTo(groups);
    groups.exec();
    // Bytewise order is code point order, which QString's order keeps for
    // these texts.
    QMap<std::tuple<QString, QString, QString, QString, QString>, bool> rows;
    while (groups.next())
        rows.insert({groups.text(0), groups.text(1), groups.text(2), groups.text(3), groups.text(4)}, true);
    // A side's sum of a column; a stocktaking loss is stored negative.
    const auto sum = [&](const QString &column, const QString &side, const QString &no, const QString &name,
                         const QString &loc) {
        const QString value = side == QStringLiteral("出库")
                                  ? QStringLiteral("case when 出入库单.单据类别 = '盘点' and 出入库明细.类型 = '出库' "
                                                   "then -出入库明细.%1 else 出入库明细.%1 end")
                                        .arg(column)
                                  : QStringLiteral("出入库明细.") + column;
        okv::Sql q(db, QStringLiteral("select sum(%1)").arg(value) + lines + goods
                           + QStringLiteral(" and 出入库单.是否红冲 = 0 and 出入库单.单据类别 in ('%1', '盘点') "
                                            "and 出入库明细.类型 in ('%1', '相同')")
                                 .arg(side));
        inRange.bindTo(q);
        q.exec({{"no", no}, {"name", name}, {"loc", loc}});
        q.next();
        return q.value(0).isNull() ? QStringLiteral("0") : figureText(q.value(0).toDouble());
    };
    const auto stock = [&](const QString &column, const char *order, const QString &no, const QString &name,
                           const QString &loc) {
        okv::Sql q(db, QStringLiteral("select 出入库明细.%1").arg(column) + lines + goods
                           + QStringLiteral(" order by 出入库明细.流水号 %1").arg(QLatin1String(order)));
        inRange.bindTo(q);
        q.exec({{"no", no}, {"name", name}, {"loc", loc}});
        return q.next() ? figureText(q.value(0).toDouble()) : QStringLiteral("0");
    };
    QStringList out;
    QStringList totals(6, QStringLiteral("0"));
    QString lastGoods;
    for (auto it = rows.keyBegin(); it != rows.keyEnd(); ++it) {
        const auto &[no, name, loc, spec, unit] = *it;
        const QString in = QStringLiteral("入库"), outSide = QStringLiteral("出库");
        const QStringList figures{stock(QStringLiteral("原有库存数量"), "asc", no, name, loc),
                                  sum(QStringLiteral("数量"), in, no, name, loc),
                                  sum(QStringLiteral("金额"), in, no, name, loc),
                                  sum(QStringLiteral("数量"), outSide, no, name, loc),
                                  sum(QStringLiteral("金额"), outSide, no, name, loc),
                                  stock(QStringLiteral("结存"), "desc", no, name, loc)};
        out << (QStringList{no, name, spec, unit, loc} + figures).join(QLatin1Char('|'));
        const QString goodsKey = no + QLatin1Char('\n') + name + QLatin1Char('\n') + loc;
        if (goodsKey != lastGoods)
            for (int i = 0; i < 6; ++i)
                totals[i] = figureText(totals[i].toDouble() + figures[i].toDouble());
        lastGoods = goodsKey;
    }
    out << (QStringList{summaryTotalsCaption(), {}, {}, {}, {}} + totals).join(QLatin1Char('|'));
    return out;
}

} // namespace okvtest
