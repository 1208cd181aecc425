/*
 * Checks grid rows held as text and converts cells to numbers. checkLines hands back a message,
 * empty when nothing is missing, while cellNumber throws a Refusal.
 */
#include "BillLines.h"

#include <algorithm>
#include <cmath>

namespace okv::lines {

namespace {

QString rowText(int row)
{
    return QStringLiteral("第") + QString::number(row);
}

} // namespace

bool isPostedLine(const GridRow &row)
{
    return !row[ColNo].isEmpty() && !row[ColAmount].isEmpty() && !row[ColQuantity].isEmpty()
        && !row[ColPrice].isEmpty();
}

bool hasGoods(const QList<GridRow> &rows)
{
    return std::any_of(rows.begin(), rows.end(), [](const GridRow &r) { return !r[ColNo].trimmed().isEmpty(); });
}

QString checkLines(const QList<GridRow> &rows, const RowCheckTexts &texts)
{
    if (!hasGoods(rows))
        return QStringLiteral("请输入货品");

    struct Pass {
        int required; // column that must be filled
        int when;     // … when this one is
        const QString &text;
    };
    const Pass passes[] = {
        {ColNo, ColName, texts.noMissing},          {ColName, ColNo, texts.nameMissing},
        {ColQuantity, ColName, texts.quantityMissing}, {ColPrice, ColName, texts.priceMissing},
        {ColAmount, ColName, texts.amountMissing},
    };
    // The rule is the outer loop, so a missing 编号 in row 5 is reported before a missing 数量 in row
    // 1. Index 0 is shown as 第1.
    for (const Pass &p : passes)
        for (int i = 0; i < rows.size(); ++i)
            if (!rows.at(i)[p.when].isEmpty() && rows.at(i)[p.required].isEmpty())
                return rowText(i + 1) + p.text;
    return QString();
}

double cellNumber(const QString &cell, int row, const QString &what, std::optional<double> empty)
{
    const QString t = cell.trimmed();
    if (t.isEmpty() && empty)
        return *empty;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        throw Refusal{rowText(row) + QStringLiteral("行货品%1不是有效的数值：%2").arg(what, cell)};
    return v;
}

} // namespace okv::lines
