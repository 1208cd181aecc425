/*
 * Keeps the values of one goods line consistent while it is typed, and moves them between the
 * editor and either a grid line or a stored audit row. Grid modes find their layout through
 * gridColumns for readGridLine and saveGridLine; audits find their table through auditTable for
 * readStoredLine and updateStoredLine. In between, the typing rules recompute the texts of a
 * shared LineValues in one direction: quantities, then amount, then discounted amount. The rules
 * skip over text that is not a number, while the two writers convert through required, which
 * throws.
 */
#include "LineEditor.h"

#include "AuditLines.h"
#include "GoodsPicker.h"

#include <QSqlQuery>

namespace okv::lineeditor {

using okv::ConversionError;
using okv::picker::numberText;

// The initializers follow the member order of Columns, so moving a member there shifts every index
// here without a compile error. The same grid column can differ by layout: column 5 is auxUnit
// here but discount in salesColumns, where auxUnit sits in column 16.
const Columns standardColumns{1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, -1, -1};
const Columns salesColumns{1, 2, 3, 4, 16, 6, 7, 8, 9, 11, 12, 13, 14, 18, 5, 10};

namespace {

// The strict counterpart of toNumber for values about to be written: it throws where the typing
// rules would quietly leave a result alone.
double required(const QString &text)
{
    const std::optional<double> v = toNumber(text);
    if (!v)
        throw ConversionError(text);
    return *v;
}

QString fieldText(const QSqlQuery &q, int i)
{
    if (q.isNull(i))
        return QString();
    const QVariant v = q.value(i);
    // Floating-point columns go through numberText, as computed quantities do, so a stored number
    // and a derived one read alike in the fields.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return numberText(v.toDouble());
    return v.toString();
}

// 折后金额 := 折扣 × 金额, when both are numbers.
void discountRule(LineValues &v)
{
    // The discount is a factor, not a percentage: 0.9 on an amount of 200 gives 180. An empty one
    // leaves the discounted amount as it was.
    if (v.discount.isEmpty())
        return;
    const std::optional<double> discount = toNumber(v.discount);
    const std::optional<double> amount = toNumber(v.amount);
    if (discount && amount)
        v.discounted = amountText(*discount * *amount);
}

// 金额 := 数量 × 单价 as stored, when both are numbers.
bool amountRule(LineValues &v)
{
    const std::optional<double> quantity = toNumber(v.quantity);
    const std::optional<double> price = toNumber(v.price);
    // The false result lets priceChanged leave the discounted amount alone when no new amount was
    // computed.
    if (!quantity || !price)
        return false;
    v.amount = amountText(*quantity * *price);
    return true;
}

} // namespace

const Columns *gridColumns(int mode)
{
    if (!isGridMode(mode))
        return nullptr;
    return mode == 6 ? &salesColumns : &standardColumns;
}

bool discountShown(int mode, int auditKind)
{
    if (mode == 8)
        return auditTable(auditKind) && auditTable(auditKind)->discount;
    return mode == 6;
}

const AuditTable *auditTable(int auditKind)
{
    // Static storage keeps the returned pointers valid after the call, so callers may hold them.
    static const AuditTable tables[] = {
        {1, QStringLiteral("采购订单明细"), false},
        {2, QStringLiteral("销售订单明细"), true},
        {3, QStringLiteral("采购退货明细"), false},
        {4, QStringLiteral("货品报损明细"), false},
    };
    for (const AuditTable &t : tables)
        if (t.kind == auditKind)
            return &t;
    return nullptr;
}

std::optional<QString> conversionRatio(const QSqlDatabase &db, const QString &no, const QString &name,
                                       const QString &location)
{
    Sql q(db, QStringLiteral("select 换算比率 from 货品目录 where 编号 = :no and 名称 = :name and 仓位 = :loc"));
    q.exec({{"no", no}, {"name", name}, {"loc", location}});
    if (!q.next())
        return std::nullopt;
    const QString ratio = fieldText(q.query(), 0);
    // A blank ratio counts as missing, but a ratio with text is returned untrimmed.
    if (ratio.trimmed().isEmpty())
        return std::nullopt;
    return ratio;
}

void quantityTyped(LineValues &v, const QString &ratio)
{
    if (v.quantity.isEmpty()) {
        v.auxQuantity = QStringLiteral("0");
    } else {
        const std::optional<double> quantity = toNumber(v.quantity);
        const std::optional<double> r = toNumber(ratio);
        // Leaves before the amount and discount rules too, so a half-typed number changes nothing.
        // With ratio 12, typing 24 gives an auxiliary quantity of 2.
        if (!quantity || !r)
            return;
        // A ratio of 0 means the goods has no separate auxiliary unit.
        v.auxQuantity = *r == 0.0 ? v.quantity : numberText(*quantity / *r);
        amountRule(v);
    }
    discountRule(v);
}

void auxQuantityTyped(LineValues &v, const QString &ratio)
{
    // Clearing the field sets the quantity to "0", which is a number, so with a valid price the
    // amount rule below then yields zero.
    if (v.auxQuantity.isEmpty()) {
        v.quantity = QStringLiteral("0");
    } else {
        const std::optional<double> aux = toNumber(v.auxQuantity);
        const std::optional<double> r = toNumber(ratio);
        if (!aux || !r)
            return;
        // One to one for a ratio of 0, as when the quantity is typed; the
        // product would zero the line.
        v.quantity = *r == 0.0 ? v.auxQuantity : numberText(*r * *aux);
    }
    amountRule(v);
    discountRule(v);
}

void priceChanged(LineValues &v)
{
    if (v.quantity.isEmpty() || v.price.isEmpty())
        return;
    if (amountRule(v))
        discountRule(v);
}

void amountEntered(LineValues &v)
{
    if (v.quantity.isEmpty() || v.price.isEmpty())
        return;
    // Only the amount is refreshed here; the discounted amount keeps its text until another rule
    // computes it.
    amountRule(v);
}

void discountChanged(LineValues &v)
{
    if (v.amount.isEmpty())
        return;
    discountRule(v);
}

void readGridLine(const Columns &c, const GridLine &line, GoodsFields &goods, LineValues &values)
{
    goods.no = line.cell(c.no);
    goods.name = line.cell(c.name);
    goods.spec = line.cell(c.spec);
    goods.unit = line.cell(c.unit);
    goods.auxUnit = line.cell(c.auxUnit);
    goods.barcode = line.cell(c.barcode);
    goods.location = line.cell(c.location);
    goods.supplier = line.cell(c.supplier);
    goods.category = line.cell(c.category);
    goods.ratio = line.cell(c.ratio);
    // Starts from blank values so that nothing of a previously shown line survives, including the
    // discounted amount, which is not read from the grid.
    values = LineValues{};
    values.price = line.cell(c.price);
    values.quantity = line.cell(c.quantity);
    values.auxQuantity = line.cell(c.auxQuantity);
    values.amount = line.cell(c.amount);
    if (c.discount >= 0)
        values.discount = line.cell(c.discount);
}

void saveGridLine(int mode, LineValues &v, GridLine &line)
{
    const Columns *c = gridColumns(mode);
    if (!c)
        return;
    // The layout itself tells whether there are discount columns; the -1 of the standard layout
    // must never reach setCell.
    const bool sales = c->discount >= 0;
    // Every conversion before the first write, so a refused save leaves the
    // line as it was.
    const double quantity = required(v.quantity);
    const double price = required(v.price);
    // An empty discount becomes factor 1, so the discounted amount equals the full amount.
    const QString discountText = sales && v.discount.isEmpty() ? QStringLiteral("1") : v.discount;
    const double discount = sales ? required(discountText) : 0.0;

    line.setCell(c->quantity, v.quantity);
    line.setCell(c->auxQuantity, v.auxQuantity);
    line.setCell(c->price, v.price);
    v.amount = amountText(quantity * price);
    line.setCell(c->amount, v.amount);
    if (sales) {
        v.discount = discountText;
        line.setCell(c->discount, v.discount);
        // Multiplies the converted numbers again instead of reading back the text of v.amount.
        // Quantity 3, price 10 and discount 0.9 give 27.
        v.discounted = amountText(discount * (quantity * price));
        line.setCell(c->discounted, v.discounted);
    }
}

bool readStoredLine(const QSqlDatabase &db, int auditKind, const QString &rowKey, GoodsFields &goods,
                    LineValues &values)
{
    const AuditTable *t = auditTable(auditKind);
    bool ok = false;
    const qlonglong key = rowKey.trimmed().toLongLong(&ok);
    if (!t || !ok)
        return false;
    // The order of this list fixes the indexes read below; the two discount columns must stay
    // last, at 14 and 15, because only the sales-order table has them.
    QString columns = QStringLiteral("编号, 名称, 规格, 单位, 辅助单位, 条码, 仓位, 供应商, 类别, 换算比率, "
                                     "单价, 数量, 辅助数量, 金额");
    if (t->discount)
        columns += QStringLiteral(", 折扣, 折后金额");
    Sql q(db, QStringLiteral("select %1 from %2 where 流水号 = :k").arg(columns, t->table));
    q.exec({{"k", key}});
    // Returning here leaves goods and values untouched.
    if (!q.next())
        return false;
    const QSqlQuery &r = q.query();
    goods.no = fieldText(r, 0);
    goods.name = fieldText(r, 1);
    goods.spec = fieldText(r, 2);
    goods.unit = fieldText(r, 3);
    goods.auxUnit = fieldText(r, 4);
    goods.barcode = fieldText(r, 5);
    goods.location = fieldText(r, 6);
    goods.supplier = fieldText(r, 7);
    goods.category = fieldText(r, 8);
    goods.ratio = fieldText(r, 9);
    values = LineValues{};
    values.price = fieldText(r, 10);
    values.quantity = fieldText(r, 11);
    values.auxQuantity = fieldText(r, 12);
    values.amount = fieldText(r, 13);
    if (t->discount) {
        values.discount = fieldText(r, 14);
        values.discounted = fieldText(r, 15);
    }
    return true;
}

int updateStoredLine(const QSqlDatabase &db, int auditKind, const QString &rowKey, const LineValues &v)
{
    const AuditTable *t = auditTable(auditKind);
    bool ok = false;
    const qlonglong key = rowKey.trimmed().toLongLong(&ok);
    if (!t || !ok)
        return 0;
    QString set = QStringLiteral("单价 = :price, 数量 = :quantity, 金额 = :amount, 辅助数量 = :aux");
    if (t->discount)
        set += QStringLiteral(", 折后金额 = :discounted, 折扣 = :discount");
    // Lookup, guard and update share one transaction, so a state lock taken by the guard, as
    // lockPendingLossReport does for kind 4, still holds when the line is written.
    return transact(db, [&] {
        // Not in a bill that another workstation approved or cancelled meanwhile.
        const QVariant billId = scalar(db, QStringLiteral("select ID from %1 where 流水号 = :k").arg(t->table), {{"k", key}});
        // A line gone (its bill deleted, or taken by a restore) is told as
        // its bill's fate, not as the empty fields the editor found.
        if (!billId.isValid())
            return 0;
        // Runs before the conversions, so a bill no longer pending is reported ahead of a bad
        // number in a field.
        guardAuditBill(db, auditKind, billId.toString());
        const double price = required(v.price);
        const double quantity = required(v.quantity);
        const double amount = required(v.amount);
        const double aux = required(v.auxQuantity);
        double discounted = 0.0;
        double discount = 0.0;
        if (t->discount) {
            discounted = required(v.discounted);
            discount = required(v.discount);
        }
        Sql q(db, QStringLiteral("update %1 set %2 where 流水号 = :k").arg(t->table, set));
        // The discount values are bound separately, since their placeholders exist in the
        // statement only for the sales order.
        q.bind({{"price", price}, {"quantity", quantity}, {"amount", amount}, {"aux", aux}, {"k", key}});
        if (t->discount)
            q.bind({{"discounted", discounted}, {"discount", discount}});
        q.exec();
        return q.rowsAffected();
    });
}

} // namespace okv::lineeditor
