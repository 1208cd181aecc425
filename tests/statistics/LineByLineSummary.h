#pragma once
// The summary ledger's grid worked out line by line in the test itself: every
// line of the range read in 流水号 order, each put on its sides here by the
// red-ink rule, the stocks taken from the first and the last line of each
// goods row. What the summary statement must return, whatever its form.

#include "MovementSummary.h"
#include "app/ReversalLedger.h"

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

    using Goods = std::tuple<QString, QString, QString>; // 编号, 名称, 仓位
    using Row = std::pair<QString, QString>;             // 规格, 单位
    struct Figures {
        double opening = 0, closing = 0;
        std::array<double, 4> sums{}; // receipt quantity and amount, issue quantity and amount
        bool started = false;
    };
    struct RowState {
        std::array<std::optional<double>, 4> sums;
        bool live = false;
    };
    QMap<Goods, Figures> goods;
    QMap<Goods, QMap<Row, RowState>> rows;
    while (q.next()) {
        const Goods g{q.text(0), q.text(1), q.text(2)};
        const QString dir = q.text(5), type = q.text(6);
        const bool reversal = q.text(7) == okv::reversalLedgerWord;
        const bool counted = q.value(13).toInt() == 1;
        Figures &f = goods[g];
        if (!f.started)
            f.opening = q.value(11).toDouble();
        f.started = true;
        f.closing = q.value(12).toDouble();
        RowState &r = rows[g][Row{q.text(3), q.text(4)}];
        r.live = r.live || (q.value(8).toInt() == 0 && counted);
        const bool in = (dir == QStringLiteral("入库") || dir == QStringLiteral("盘点"))
                        && (type == QStringLiteral("入库") || type == QStringLiteral("相同"));
        const bool out = (dir == QStringLiteral("出库") || dir == QStringLiteral("盘点"))
                         && (type == QStringLiteral("出库") || type == QStringLiteral("相同"));
        const bool receipt = reversal ? out : in, issue = reversal ? in : out;
        // A reversal undoes on the other side; a stocktaking loss is stored negative.
        const double receiptSign = reversal ? -1 : 1;
        const double issueSign = reversal || (dir == QStringLiteral("盘点") && type == QStringLiteral("出库")) ? -1 : 1;
        for (int i = 0; i < 4; ++i) {
            const bool side = i < 2 ? receipt : issue;
            const QVariant value = q.value(i % 2 == 0 ? 9 : 10);
            if (!counted || !side || value.isNull())
                continue;
            const double v = (i < 2 ? receiptSign : issueSign) * value.toDouble();
            r.sums[i] = r.sums[i].value_or(0) + v;
            f.sums[i] += v;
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
        const std::array<double, 6> figures{f.opening, settled(f.sums[0]), settled(f.sums[1]),
                                            settled(f.sums[2]), settled(f.sums[3]), f.closing};
        bool any = false;
        for (auto r = g->cbegin(); r != g->cend(); ++r) {
            bool moved = false;
            for (const std::optional<double> &s : r->sums)
                moved = moved || (s && settled(*s) != 0);
            if (!r->live && !moved)
                continue;
            any = true;
            QStringList texts{std::get<0>(g.key()), std::get<1>(g.key()), r.key().first, r.key().second,
                              std::get<2>(g.key())};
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
