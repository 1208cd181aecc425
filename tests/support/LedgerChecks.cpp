/*
 * Replays the stock ledger and reports each place where its figures do not follow from one
 * another. ledgerChainFaults() reads the lines in order of 流水号 and keeps, for each goods key, the
 * stock and auxiliary stock at which its last line ended. Every line must start there and move by
 * its own quantity, and the final figures must equal those in 货品目录. Faults come back as readable
 * text, so an empty list means that the checks found nothing.
 */
#include "LedgerChecks.h"

#include "TestSupport.h"

#include <QHash>
#include <cmath>

namespace okvtest {

namespace {

// Quantities are doubles, so sums such as 0.1 + 0.2 and 0.3 have to pass as equal.
bool same(double a, double b)
{
    return std::abs(a - b) < 1e-6;
}

// The same goods in another 仓位 has a chain of its own.
QString keyOf(const QVariantMap &row)
{
    return QStringLiteral("%1/%2/%3").arg(row["编号"].toString(), row["名称"].toString(), row["仓位"].toString());
}

} // namespace

QStringList ledgerChainFaults(const QSqlDatabase &db)
{
    QStringList faults;
    struct End {
        double stock = 0, aux = 0;
    };
    QHash<QString, End> ends;
    QHash<QString, int> counts;
    const QList<QVariantMap> lines = readRows(
        db, QStringLiteral("select 出入库明细.编号, 出入库明细.名称, 出入库明细.仓位, 出入库单.单据类别, 出入库明细.类型, "
                           "出入库明细.数量, 出入库明细.辅助数量, 出入库明细.原有库存数量, 出入库明细.结存, "
                           "出入库明细.原有辅助数量, 出入库明细.辅助库存结存, 出入库单.单据编号, 出入库单.引用类别 "
                           "from 出入库明细 join 出入库单 on 出入库单.ID = 出入库明细.ID order by 出入库明细.流水号"));
    for (const QVariantMap &l : lines) {
        const QString key = keyOf(l);
        const int n = ++counts[key];
        // A key met for the first time gets 0/0, so its first line has to start from zero stock.
        End &end = ends[key];
        // 单据类别 盘点: a stocktaking or a stock change outside a bill, each
        // stored as after − before; only a counted line's 辅助数量 is no movement.
        const bool take = l["单据类别"].toString() == QStringLiteral("盘点");
        const bool counted = take && l["引用类别"].toString() == QStringLiteral("盘点");
        // An issue of 3 from 10 stores 3 and ends at 7, so the sign is -1; a stocktaking from 10
        // to 7 stores -3 itself and keeps +1.
        const double sign = take || l["类型"].toString() == QStringLiteral("入库") ? 1 : -1;
        const double before = l["原有库存数量"].toDouble(), after = l["结存"].toDouble();
        const double auxBefore = l["原有辅助数量"].toDouble(), auxAfter = l["辅助库存结存"].toDouble();
        const QString where = QStringLiteral("%1 line %2 (%3 %4 %5): ")
                                  .arg(key)
                                  .arg(n)
                                  .arg(l["单据编号"].toString(), l["类型"].toString(), l["数量"].toString());
        if (!same(before, end.stock) || !same(auxBefore, end.aux))
            faults << where + QStringLiteral("starts at %1/%2, the line before ended at %3/%4")
                                  .arg(before)
                                  .arg(auxBefore)
                                  .arg(end.stock)
                                  .arg(end.aux);
        if (!same(after - before, sign * l["数量"].toDouble()))
            faults << where + QStringLiteral("%1 → %2").arg(before).arg(after);
        if (!counted && !same(auxAfter - auxBefore, sign * l["辅助数量"].toDouble()))
            faults << where + QStringLiteral("auxiliary %1 → %2 by %3").arg(auxBefore).arg(auxAfter).arg(l["辅助数量"].toDouble());
        // The chain goes on from what this line says, not from what it should have said, so one
        // break is not reported again at each later line.
        end = {after, auxAfter};
    }
    for (const QVariantMap &g : readRows(db, QStringLiteral("select 编号, 名称, 仓位, 库存, 辅助库存 from 货品目录"))) {
        const QString key = keyOf(g);
        // Without this test, goods that have no line and zero stock would match the default 0/0
        // and go unreported.
        if (!counts.contains(key)) {
            faults << key + QStringLiteral(": no ledger line");
            continue;
        }
        const End end = ends.value(key);
        if (!same(end.stock, g["库存"].toDouble()) || !same(end.aux, g["辅助库存"].toDouble()))
            faults << key + QStringLiteral(": the last ledger line ends at %1/%2, the goods row holds %3/%4")
                                .arg(end.stock)
                                .arg(end.aux)
                                .arg(g["库存"].toDouble())
                                .arg(g["辅助库存"].toDouble());
    }
    return faults;
}

} // namespace okvtest
