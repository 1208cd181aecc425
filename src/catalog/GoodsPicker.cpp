/*
 * Turns one row of 货品目录 into the line that a bill form receives. A pick goes through pickGoodsRow,
 * which reads the stored row again, lets handOver write it over the global currentFit, and then
 * either messages the form registered for fitPickerTarget or, for target 14, inserts a line into
 * an audited bill. A typed code takes the shorter path through goodsByCode, which returns the
 * filled line and leaves currentFit alone. Forms have to register before a pick can reach them;
 * the tables and the line editor live in function-local statics.
 */
#include "GoodsPicker.h"

#include "AuditLines.h"
#include "FormMessages.h"
#include "platform/db/Dialect.h"

#include <QHash>
#include <QSqlError>

namespace okv::picker {

namespace {

// Floating-point columns go through numberText, so prices and ratios get the system's own number
// format instead of QVariant's. NULL becomes an empty string, which handOver later turns into a
// price of "0".
QString fieldText(QSqlQuery &q, int i)
{
    if (q.isNull(i))
        return QString();
    const QVariant v = q.value(i);
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return numberText(v.toDouble());
    return v.toString();
}

// Money as stored: rounded to 4 decimals.
double currency(const QString &text)
{
    // Unreadable text throws instead of counting as 0. 12.34567 is returned as 12.3457.
    const std::optional<double> v = toNumber(text);
    if (!v)
        throw ConversionError(text);
    return round4(*v);
}

// A number column fed from a text field: NULL when empty.
QVariant numberOrNull(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QVariant();
    if (const std::optional<double> v = toNumber(text))
        return *v;
    // Text that is neither empty nor a number is passed on as it stands; unlike currency, this
    // throws nothing.
    return text;
}

// Built on the first call, so registration works however early it runs. The reference is to the
// one table that registerPickerReceiver fills and pickerReceiver reads.
QHash<int, FormVariable> &receivers()
{
    static QHash<int, FormVariable> table;
    return table;
}

QHash<int, FormVariable> &audits()
{
    static QHash<int, FormVariable> table;
    return table;
}

std::function<void()> &lineEditor()
{
    static std::function<void()> open;
    return open;
}

// Asked on registration and on lookup alike, so a new target has to be added here first. 14 is not
// in the list: pickGoodsRow inserts an audit line for it and looks up no receiver.
bool isPickerTarget(int target)
{
    switch (target) {
    case 1: case 2: case 3: case 5: case 7: case 9: case 20:
        return true;
    default:
        return false;
    }
}

QObject *lookUp(const QHash<int, FormVariable> &table, int key)
{
    const auto it = table.constFind(key);
    // The stored function is called at each lookup, so the answer follows the form variable as it
    // is now, not as it was at registration. An unknown key or an empty function gives nullptr.
    return it != table.constEnd() && *it ? (*it)() : nullptr;
}

} // namespace

paged::ListQuery listQuery(const QSqlDatabase &db, int listFilter, SearchMode mode, const QString &text)
{
    paged::ListQuery q;
    q.table = QStringLiteral("货品目录");
    // Must stay in the order of ListColumn, whose values are positions in this list: 库存 comes
    // seventh, and ColStock is 6.
    for (const char *column : {"ID", "流水号", "编号", "名称", "规格", "仓位", "库存"})
        q.columns.append({QString::fromUtf8(column), QString::fromUtf8(column)});
    // Stable order on both engines: the order in which the rows were entered.
    q.order = {{QStringLiteral("流水号"), false, false}};
    q.totals.shown = false;
    QStringList where;
    // Bracketed, so that the clause stays one condition when it is joined to the stock clause with
    // "and".
    if (mode == SearchMode::ByMnemonic && !text.isEmpty()) {
        where << QLatin1Char('(')
                     + dialect::containsAnyClause(db, {QStringLiteral("助记码")}, text, QStringLiteral("pattern"),
                                                  q.condition.binds)
                     + QLatin1Char(')');
    }
    // A row with NULL in either column compares as unknown and is left out.
    if (listFilter == 2)
        where << QStringLiteral("库存 < 警戒库存");
    q.condition.sql = where.join(QStringLiteral(" and "));
    return q;
}

std::optional<GoodsRow> readGoodsRow(const QSqlDatabase &db, const QString &rowKey)
{
    bool ok = false;
    const qlonglong key = rowKey.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // The column order is tied to the indexes given to fieldText below, 0 for 规格 up to 12 for 名称.
    // A column added in the middle shifts the ones after it, so add new ones at the end.
    Sql q(db, QStringLiteral("select 规格, 类别, 出货价, 供应商, 辅助单位, 单位, 条码, 进货价, 仓位, 换算比率, ID, 编号, 名称 "
                             "from 货品目录 where 流水号 = :k"));
    q.exec({{"k", key}});
    if (!q.next())
        return std::nullopt;
    QSqlQuery &r = q.query();
    GoodsRow row;
    // Written from the parsed number, so a key passed as " 12 " comes back as "12".
    row.rowKey = QString::number(key);
    row.spec = fieldText(r, 0);
    row.category = fieldText(r, 1);
    row.salePrice = fieldText(r, 2);
    row.supplier = fieldText(r, 3);
    row.auxUnit = fieldText(r, 4);
    row.unit = fieldText(r, 5);
    row.barcode = fieldText(r, 6);
    row.purchasePrice = fieldText(r, 7);
    row.location = fieldText(r, 8);
    row.conversionRate = fieldText(r, 9);
    row.goodsId = fieldText(r, 10);
    row.no = fieldText(r, 11);
    row.name = fieldText(r, 12);
    return row;
}


// Works on its own copy of `fit`; the caller decides whether the result replaces currentFit.
repairFit handOver(repairFit fit, const GoodsRow &row, int priceBasis)
{
    fit.goodsRowKey = row.rowKey;
    fit.fitNo = row.no;
    fit.fitName = row.name;
    fit.fitSpec = row.spec;
    fit.fitCategory = row.category;
    fit.fitSupplier = row.supplier;
    fit.fitAuxUnit = row.auxUnit;
    fit.fitUnit = row.unit;
    fit.fitBarcode = row.barcode;
    fit.fitPurchasePrice = row.purchasePrice;
    fit.fitLocation = row.location;
    fit.fitConversionRate = row.conversionRate;
    fit.fitGoodsId = row.goodsId;

    const double quantity = 1.0;
    fit.fitQuantity = numberText(quantity);

    // Ratio empty (or unreadable): no auxiliary quantity; "0": one to one.
    const std::optional<double> ratio = toNumber(row.conversionRate);
    // Ratio "4" gives 1 / 4, handed over as "0.25". Zero has its own branch because the division
    // would give infinity.
    if (!ratio)
        fit.fitAuxQuantity = QStringLiteral("0");
    else if (*ratio == 0.0)
        fit.fitAuxQuantity = fit.fitQuantity;
    else
        fit.fitAuxQuantity = numberText(quantity / *ratio);

    // An empty price is handed over as "0".
    const QString price = priceBasis == 1 ? row.salePrice : row.purchasePrice;
    // A readable price keeps its stored text, and the parsed value serves only for the amount:
    // "12.5" stays "12.5" and the amount is worked out from 1 * 12.5.
    const std::optional<double> unitPrice = toNumber(price);
    fit.fitUnitPrice = unitPrice ? price : QStringLiteral("0");
    fit.fitAmount = amountText(quantity * unitPrice.value_or(0.0));
    return fit;
}

std::optional<repairFit> goodsByCode(const QSqlDatabase &db, const QString &code, const repairFit &fit,
                                     int priceBasis)
{
    // One typed code is tried against both columns. Ordering by 流水号 settles which row wins when a
    // code is the 条码 of one row and the 编号 of another.
    const QVariant key = scalar(db, QStringLiteral("select 流水号 from 货品目录 where 条码 = :barcode or 编号 = :no "
                                                   "order by 流水号"),
                                {{"barcode", code}, {"no", code}});
    if (!key.isValid())
        return std::nullopt;
    // A second query, so the row can be gone by now; that counts as not found.
    const std::optional<GoodsRow> row = readGoodsRow(db, key.toString());
    if (!row)
        return std::nullopt;
    return handOver(fit, *row, priceBasis);
}

void registerPickerReceiver(int target, FormVariable variable)
{
    // Other targets are dropped silently. Registering a target again replaces its earlier
    // variable.
    if (isPickerTarget(target))
        receivers().insert(target, std::move(variable));
}

void registerAuditForm(int auditKind, FormVariable variable)
{
    if (auditLineRule(auditKind))
        audits().insert(auditKind, std::move(variable));
}

QObject *pickerReceiver(int target)
{
    return isPickerTarget(target) ? lookUp(receivers(), target) : nullptr;
}

QObject *auditForm(int auditKind)
{
    return lookUp(audits(), auditKind);
}

void setAuditLineEditor(std::function<void()> openEditor)
{
    lineEditor() = std::move(openEditor);
}

const AuditLineRule *auditLineRule(int auditKind)
{
    // billKey holds the address of the global, not its value, so each insert sees the bill
    // selected at that moment. The array is static, which keeps the returned pointers valid. Only
    // kind 2 takes fitUnitPrice and writes the discount columns.
    static const AuditLineRule rules[] = {
        {1, QStringLiteral("采购订单明细"), QStringLiteral("ID"), &currentOrderId, false, false},
        {2, QStringLiteral("销售订单明细"), QStringLiteral("ID"), &currentBillId, true, true},
        {3, QStringLiteral("采购退货明细"), QStringLiteral("ID"), &currentBillId, false, false},
        {4, QStringLiteral("货品报损明细"), QStringLiteral("ID"), &currentBillId, false, false},
    };
    for (const AuditLineRule &r : rules)
        if (r.kind == auditKind)
            return &r;
    return nullptr;
}


QString insertAuditLine(const QSqlDatabase &db, int auditKind, const repairFit &fit)
{
    const AuditLineRule *rule = auditLineRule(auditKind);
    if (!rule)
        return QString();

    // Converted before anything is written, so a bad value inserts nothing.
    const double price = currency(rule->unitPrice ? fit.fitUnitPrice : fit.fitPurchasePrice);
    const double quantity = currency(fit.fitQuantity);
    const double amount = currency(fit.fitAmount);

    // Names and placeholders are matched by position, so each addition to `columns` needs its
    // partner at the same place in `values`, the optional discount pair included.
    QString columns = QStringLiteral("编号, 名称, 规格, 单位, 单价, 数量, 金额, %1, 仓位, 辅助数量, 辅助单位, 类别, 供应商, 条码")
                          .arg(rule->keyColumn);
    QString values = QStringLiteral(":pjNo, :pjName, :pjGg, :pjUnit, :pjPrice, :pjAmount, :pjMoney, :onlyID, :cangwei, "
                                    ":fuzhushuliang, :fuzhudanwei, :leibie, :gongyingshang, :tiaoma");
    if (rule->discount) {
        columns += QStringLiteral(", 折扣, 折后金额");
        values += QStringLiteral(", :zhekou, :zhehoujine");
    }
    columns += QStringLiteral(", 换算比率");
    values += QStringLiteral(", :huansuanbilv");

    // Copied once, so the guard and the insert below work on the same bill.
    const QString billId = *rule->billKey;
    return transact(db, [&] {
        // Not into a bill that another workstation approved or cancelled meanwhile.
        guardAuditBill(db, auditKind, billId);
        Sql q(db, QStringLiteral("insert into %1 (%2) values (%3)").arg(rule->table, columns, values));
        // Mind the placeholder names: pjAmount carries the quantity and pjMoney the amount.
        q.bind({{"pjNo", fit.fitNo.trimmed()},
                {"pjName", fit.fitName},
                {"pjGg", fit.fitSpec},
                {"pjUnit", fit.fitUnit},
                {"pjPrice", price},
                {"pjAmount", quantity},
                {"pjMoney", amount},
                {"onlyID", billId},
                {"cangwei", fit.fitLocation},
                {"fuzhushuliang", numberOrNull(fit.fitAuxQuantity)},
                {"fuzhudanwei", fit.fitAuxUnit},
                {"leibie", fit.fitCategory},
                {"gongyingshang", fit.fitSupplier},
                {"tiaoma", fit.fitBarcode},
                {"huansuanbilv", numberOrNull(fit.fitConversionRate)}});
        // These two placeholders exist only when the rule added them to the statement. Discount
        // "1" leaves the discounted amount equal to the full amount.
        if (rule->discount)
            q.bind({{"zhekou", QStringLiteral("1")}, {"zhehoujine", amount}});
        q.exec();
        return QString::number(lastInsertKey(q));
    });
}

PickOutcome pickGoodsRow(const QSqlDatabase &db, const QString &rowKey, const QString &no, const QString &name)
{
    if (fitHandover != 1 || (fitPriceBasis != 1 && fitPriceBasis != 2))
        return PickOutcome::Ignored;
    if (rowKey.trimmed().isEmpty())
        return PickOutcome::Ignored;
    // A row deleted at another workstation since the list was loaded would
    // hand over a line without unit or price.
    std::optional<GoodsRow> row = readGoodsRow(db, rowKey);
    if (!row)
        return PickOutcome::Ignored;
    // 编号 and 名称 come from the caller's list row, the other fields from the row just read.
    row->no = no;
    row->name = name;
    currentFit = handOver(currentFit, *row, fitPriceBasis);

    // Tested after currentFit was overwritten but before the line is counted, so such a pick
    // changes the fields and leaves fitLineCount as it was.
    if (currentFit.fitNo.isEmpty())
        return PickOutcome::NoNumber;
    ++currentFit.fitLineCount;

    // The message carries no line itself, so currentFit has to be complete before this point. The
    // line stays counted even when no receiver is open.
    if (fitPickerTarget != 14)
        return sendFormMessage(pickerReceiver(fitPickerTarget), WM_GOODS_PICKED) ? PickOutcome::Sent
                                                                                 : PickOutcome::NotSent;

    // If this throws, currentFit already holds the picked goods and the raised count.
    const QString lineKey = insertAuditLine(db, auditKind, currentFit);
    if (lineKey.isEmpty())
        return PickOutcome::NoAuditKind;
    sendFormMessage(auditForm(auditKind), WM_AUDIT_LINE_ADDED);
    sendFormMessage(auditForm(auditKind), WM_AUDIT_LINE_DELETED);
    // Set before the editor runs, because the editor opens on the line of detailRowKey.
    currentFit.detailRowKey = lineKey;
    if (lineEditor())
        lineEditor()();
    return PickOutcome::AuditLine;
}

} // namespace okv::picker
