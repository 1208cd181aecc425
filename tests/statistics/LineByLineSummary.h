#pragma once
// The summary ledger's grid worked out line by line in the test itself: every
// line of the range read in 流水号 order, each put on its sides here by the
// red-ink rule; each goods row's opening worked out from all its lines in
// date order: the stock before its first line plus every line dated before
// the range, each moving the stock on its side; the closing that opening
// moved by the range's lines. What the summary must return, whatever its
// form.

#include "MovementSummary.h"
#include "core/ReversalLedger.h"

#include <QMap>
#include <QStringList>
#include <array>
#include <cmath>
#include <optional>
#include <tuple>

namespace okvtest {

inline QStringList lineByLineSummary(const QSqlDatabase &db, const okv::stats::LedgerRange &range,
                                     const okv::stats::LedgerTerm &filter = {},
                                     okv::stats::FilterReach reach = okv::stats::FilterReach::RowsOnly)
{
    using namespace okv::stats;
    const LedgerTerm inRange = rangeTerm(QStringLiteral("出入库单.制单日期"), range);
    const bool rowsOnly = reach == FilterReach::RowsOnly;
    okv::Sql q(db, QStringLiteral("select 出入库明细.编号, 出入库明细.名称, 出入库明细.仓位, 出入库明细.规格, 出入库明细.单位, "
                                  "出入库单.单据类别, 出入库明细.类型, 出入库单.引用类别, 出入库单.是否红冲, 出入库明细.数量, "
                                  "出入库明细.金额, 出入库明细.原有库存数量, 出入库明细.结存, %1 "
                                  "from 出入库明细 join 出入库单 on 出入库单.ID = 出入库明细.ID where (%2)%3 "
                                  "order by 出入库明细.流水号")
                       .arg(filter.isEmpty() || rowsOnly ? QStringLiteral("1")
                                                         : QStringLiteral("case when (%1) then 1 else 0 end").arg(filter.sql),
                            inRange.sql, rowsOnly ? filter.andClause() : QString()));
    inRange.bindTo(q);
    filter.bindTo(q);
    q.exec();

    // NULL and '' apart, NULL first.
    const auto keyText = [](const okv::Sql &query, int column) {
        return query.value(column).isNull() ? QStringLiteral("\1") : QStringLiteral("\2") + query.text(column);
    };
    using Goods = std::tuple<QString, QString, QString>; // 编号, 名称, 仓位 as keyText
    using Row = std::pair<QString, QString>;             // 规格, 单位
    struct Figures {
        double opening = 0, net = 0;
        std::array<double, 4> sums{}; // receipt quantity and amount, issue quantity and amount
    };
    struct RowState {
        std::array<std::optional<double>, 4> sums;
        bool live = false;
    };
    // A line's receipt and issue sides: the sign it counts with on each (0:
    // not on it). A reversal undoes on the other side; a stocktaking loss is
    // stored negative.
    const auto sidesOf = [](const QString &dir, const QString &type, bool reversal) {
        const bool in = (dir == QStringLiteral("入库") || dir == QStringLiteral("盘点"))
                        && (type == QStringLiteral("入库") || type == QStringLiteral("相同"));
        const bool out = (dir == QStringLiteral("出库") || dir == QStringLiteral("盘点"))
                         && (type == QStringLiteral("出库") || type == QStringLiteral("相同"));
        const bool receipt = reversal ? out : in, issue = reversal ? in : out;
        const int receiptSign = reversal ? -1 : 1;
        const int issueSign = reversal || (dir == QStringLiteral("盘点") && type == QStringLiteral("出库")) ? -1 : 1;
        return std::pair<int, int>{receipt ? receiptSign : 0, issue ? issueSign : 0};
    };
    QMap<Goods, Figures> goods;
    QMap<Goods, QMap<Row, RowState>> rows;
    while (q.next()) {
        const Goods g{keyText(q, 0), keyText(q, 1), keyText(q, 2)};
        const bool reversal = q.text(7) == okv::reversalLedgerWord;
        const bool counted = q.value(13).toInt() == 1;
        Figures &f = goods[g];
        RowState &r = rows[g][Row{q.text(3), q.text(4)}];
        r.live = r.live || (q.value(8).toInt() == 0 && counted);
        const auto [receipt, issue] = sidesOf(q.text(5), q.text(6), reversal);
        f.net += (receipt - issue) * q.value(9).toDouble();
        for (int i = 0; i < 4; ++i) {
            const int sign = i < 2 ? receipt : issue;
            const QVariant value = q.value(i % 2 == 0 ? 9 : 10);
            if (!counted || sign == 0 || value.isNull())
                continue;
            const double v = sign * value.toDouble();
            r.sums[i] = r.sums[i].value_or(0) + v;
            f.sums[i] += v;
        }
    }
    // The openings: every line of each goods row shown, in 流水号 order.
    okv::Sql all(db, QStringLiteral("select 出入库明细.编号, 出入库明细.名称, 出入库明细.仓位, 出入库单.单据类别, 出入库明细.类型, "
                                    "出入库单.引用类别, 出入库明细.数量, 出入库明细.原有库存数量, "
                                    "case when 出入库单.制单日期 < :rangeFrom then 1 else 0 end "
                                    "from 出入库明细 join 出入库单 on 出入库单.ID = 出入库明细.ID order by 出入库明细.流水号"));
    all.exec({{"rangeFrom", range.from.toString(Qt::ISODate)}});
    QMap<Goods, bool> started;
    while (all.next()) {
        const Goods g{keyText(all, 0), keyText(all, 1), keyText(all, 2)};
        if (!goods.contains(g))
            continue;
        Figures &f = goods[g];
        if (!started.value(g))
            f.opening = all.value(7).toDouble();
        started[g] = true;
        if (all.value(8).toInt() == 1) {
            const auto [receipt, issue] = sidesOf(all.text(3), all.text(4), all.text(5) == okv::reversalLedgerWord);
            f.opening += (receipt - issue) * all.value(6).toDouble();
        }
    }
    const auto settled = [](double v) {
        const double s = std::round(v * 1e8) / 1e8;
        return s == 0 ? 0.0 : s;
    };
    QStringList out;
    std::array<double, 6> totals{};
    for (auto g = rows.cbegin(); g != rows.cend(); ++g) {
        const Figures &f = goods[g.key()];
        const double opening = settled(f.opening);
        const double moved = rowsOnly || filter.isEmpty() ? settled(f.sums[0]) - settled(f.sums[2]) : f.net;
        const std::array<double, 6> figures{opening, settled(f.sums[0]), settled(f.sums[1]),
                                            settled(f.sums[2]), settled(f.sums[3]), settled(opening + moved)};
        bool any = false;
        for (auto r = g->cbegin(); r != g->cend(); ++r) {
            bool moved = false;
            for (const std::optional<double> &s : r->sums)
                moved = moved || (s && settled(*s) != 0);
            if (!r->live && !moved)
                continue;
            any = true;
            QStringList texts{std::get<0>(g.key()).mid(1), std::get<1>(g.key()).mid(1), r.key().first,
                              r.key().second, std::get<2>(g.key()).mid(1)};
            for (double v : figures)
                texts << figureText(v);
            out << texts.join(QLatin1Char('|'));
        }
        if (any)
            for (int i = 0; i < 6; ++i)
                totals[i] = settled(totals[i] + figures[i]);
    }
    QStringList texts{summaryTotalsCaption(), {}, {}, {}, {}};
    for (double v : totals)
        texts << figureText(v);
    out << texts.join(QLatin1Char('|'));
    return out;
}

} // namespace okvtest
