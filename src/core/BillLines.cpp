/*
 * Checks the goods rows of a bill form and reads their number cells. checkLines() returns its
 * first complaint as text, while postedLines() keeps the rows isPostedLine() accepts and lets
 * cellNumber() throw a Refusal at the first bad cell. The storedText() helpers turn null into the
 * empty text.
 */
#include "BillLines.h"

#include "GoodsStock.h"

#include <algorithm>
#include <cmath>

namespace okv::lines {

namespace {

QString rowText(int row)
{
    return QStringLiteral("第") + QString::number(row);
}

} // namespace

// Blanks count as filled: a quantity of two spaces passes here, and cellNumber() then refuses it
// instead of the row being dropped silently.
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
    // The order decides which complaint is shown: with 单价 empty in row 1 and 编号 empty in row 2,
    // row 2 is reported, as its check runs first.
    const Pass passes[] = {
        {ColNo, ColName, texts.noMissing},          {ColName, ColNo, texts.nameMissing},
        {ColQuantity, ColName, texts.quantityMissing}, {ColPrice, ColName, texts.priceMissing},
        {ColAmount, ColName, texts.amountMissing},
    };
    for (const Pass &p : passes)
        for (int i = 0; i < rows.size(); ++i)
            if (!rows.at(i)[p.when].isEmpty() && rows.at(i)[p.required].isEmpty())
                return rowText(i + 1) + p.text;
    return QString();
}

QString storedText(const QString &field)
{
    // A default-constructed QString is null and Qt binds it as SQL NULL; the literal is empty but
    // not null.
    return field.isNull() ? QStringLiteral("") : field;
}

QString storedText(const QVariant &value)
{
    return value.isNull() ? QStringLiteral("") : value.toString();
}

double fieldAmount(const QString &field, const QString &name, std::optional<double> empty)
{
    const QString t = field.trimmed();
    if (t.isEmpty() && empty)
        return *empty;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        throw Refusal{QStringLiteral("%1不是有效的数值：%2").arg(name, field)};
    return round4(v);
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

QString PostedLine::cell(int column) const
{
    const QString t = (*cells)[column].isNull() ? QStringLiteral("") : (*cells)[column];
    return column == ColNo || column == ColName || column == ColLocation ? t.trimmed() : t;
}

QList<PostedLine> postedLines(const QList<GridRow> &rows)
{
    QList<PostedLine> lines;
    for (int i = 0; i < rows.size(); ++i) {
        const GridRow &r = rows.at(i);
        if (!isPostedLine(r))
            continue;
        // Skipped rows still count in the number, so messages match the grid. `cells` points into
        // `rows`, which must outlive the result unchanged.
        PostedLine l{i + 1, &r, 0.0, 0.0, 0.0, 0.0, std::nullopt};
        l.quantity = cellNumber(r[ColQuantity], l.row, QStringLiteral("数量"), std::nullopt);
        l.auxQuantity = cellNumber(r[ColAuxQuantity], l.row, QStringLiteral("辅助数量"), 0.0);
        l.price = cellNumber(r[ColPrice], l.row, QStringLiteral("单价"), std::nullopt);
        l.amount = cellNumber(r[ColAmount], l.row, QStringLiteral("金额"), std::nullopt);
        if (!r[ColRatio].trimmed().isEmpty())
            l.ratio = cellNumber(r[ColRatio], l.row, QStringLiteral("换算比率"), std::nullopt);
        lines << l;
    }
    return lines;
}

} // namespace okv::lines
