/*
 * Finds the source bills a picker offers and reads the lines of the one picked. sourceOf maps the
 * mode to a table pair, a state and column names, and both the list search and pickerBillLines
 * build their SQL from that entry. The three bill tables name their columns differently, so the
 * list gives them common names. Typed texts and IDs are bound as parameters; the table and column
 * names put into the SQL come from constants here.
 */
#include "SelectPuch.h"

#include "Numeric.h"
#include "platform/db/Dialect.h"

namespace okv::purchasing {

namespace {

struct SourceTables {
    QString table, lineTable, state;
    // Columns of the bill table behind the list's 日期, 负责人, 供应商, 备注 and 合计.
    QString date, manager, supplier, remark, total;
};

// Modes count from 1 and the array from 0, so mode 2 gives sources[1], the goods receipts.
// isPickerMode guards the index: a new mode needs an entry here and a wider range there. The
// result is null for other modes, and callers test for that.
const SourceTables *sourceOf(int mode)
{
    static const SourceTables sources[] = {
        {QStringLiteral("采购单"), QStringLiteral("采购明细"), QStringLiteral("已审核"), QStringLiteral("日期"),
         QStringLiteral("负责人"), QStringLiteral("供应商"), QStringLiteral("备注"), QStringLiteral("金额合计")},
        {QStringLiteral("采购入库单"), QStringLiteral("采购入库明细"), QStringLiteral("已入库"), QStringLiteral("开单日期"),
         QStringLiteral("开单人"), QStringLiteral("供应商"), QStringLiteral("备注"), QStringLiteral("合计应付")},
        {QStringLiteral("成品入库单"), QStringLiteral("成品入库明细"), QStringLiteral("已审核"), QStringLiteral("日期"),
         QStringLiteral("开单员"), QStringLiteral("相关单位"), QStringLiteral("摘要"), QStringLiteral("金额合计")},
    };
    return isPickerMode(mode) ? &sources[mode - 1] : nullptr;
}

// Returns the column of this mode's own table, not the list's common name: ByManager is 负责人 in
// mode 1 but 开单员 in mode 3. An empty result means no text condition.
QString searchColumn(const SourceTables &s, BillSearch kind)
{
    switch (kind) {
    case BillSearch::ByBillNo: return QStringLiteral("单据编号");
    case BillSearch::BySupplier: return s.supplier;
    case BillSearch::ByManager: return s.manager;
    case BillSearch::All: break;
    }
    return QString();
}

} // namespace

bool isPickerMode(int mode)
{
    return mode >= 1 && mode <= 3;
}

PickerBillList::PickerBillList(const QSqlDatabase &db, QObject *parent) : PagedListModel(db, parent)
{
}

void PickerBillList::search(int mode, BillSearch kind, const QString &text)
{
    const SourceTables *s = sourceOf(mode);
    if (!s) {
        close();
        return;
    }
    paged::ListQuery q;
    q.table = s->table;
    // Each pair is the list's name and the table's column behind it. The order has to match
    // PickColumn, because billId, supplierText and data fetch fields by those positions.
    q.columns = {{QStringLiteral("ID"), QStringLiteral("ID")},
                 {QStringLiteral("流水号"), QStringLiteral("流水号")},
                 {QStringLiteral("单据编号"), QStringLiteral("单据编号")},
                 {QStringLiteral("日期"), s->date},
                 {QStringLiteral("负责人"), s->manager},
                 {QStringLiteral("供应商"), s->supplier},
                 {QStringLiteral("备注"), s->remark},
                 {QStringLiteral("合计"), s->total}};
    q.condition = {QStringLiteral("当前状态 = :state"), {{QStringLiteral("state"), s->state}}};
    const QString column = searchColumn(*s, kind);
    if (!column.isEmpty() && !text.isEmpty()) {
        // Adds to the state condition, so a search stays within the mode's approved or received
        // bills. In mode 3 ByManager gives "当前状态 = :state and (...)" with the like clause on 开单员.
        q.condition.sql += QStringLiteral(" and (%1)").arg(dialect::likeClause(database(), column, QStringLiteral(":pattern")));
        q.condition.binds.insert(QStringLiteral("pattern"), dialect::containsPattern(text));
    }
    // In the order the bills were entered.
    q.order = {{QStringLiteral("流水号"), false, false}};
    q.totals.shown = false;
    fill(q);
}

QString PickerBillList::billId(int row) const
{
    return isDataRow(row) ? field(row, PcId).toString() : QString();
}

QString PickerBillList::supplierText(int row) const
{
    return isDataRow(row) ? field(row, PcSupplier).toString() : QString();
}

QVariant PickerBillList::data(const QModelIndex &index, int role) const
{
    // The total alone is reformatted, and for display alone; an invalid index has column -1 and so
    // goes to the base class.
    if (role == Qt::DisplayRole && index.column() == PcTotal)
        return numberText(field(index.row(), PcTotal));
    return PagedListModel::data(index, role);
}

QList<PickedLine> pickerBillLines(const QSqlDatabase &db, int mode, const QString &billId)
{
    QList<PickedLine> lines;
    const SourceTables *s = sourceOf(mode);
    if (!s || billId.isEmpty())
        return lines;
    // The fields are read below by position, 0 to 13, so the column order here and the indexes
    // there must change together. 辅助单位 comes before 辅助数量.
    Sql q(db, QStringLiteral("select 编号, 名称, 规格, 单位, 数量, 单价, 金额, 仓位, 辅助单位, 辅助数量, 条码, 类别, "
                             "供应商, 换算比率 from %1 where ID = :id order by 流水号")
                  .arg(s->lineTable));
    q.exec({{"id", billId}});
    while (q.next()) {
        PickedLine l;
        l.no = q.text(0);
        l.name = q.text(1);
        l.spec = q.text(2);
        l.unit = q.text(3);
        l.quantity = numberText(q.value(4));
        l.price = numberText(q.value(5));
        l.amount = numberText(q.value(6));
        l.location = q.text(7);
        l.auxUnit = q.text(8);
        l.auxQuantity = numberText(q.value(9));
        l.barcode = q.text(10);
        l.category = q.text(11);
        l.supplier = q.text(12);
        l.ratio = numberText(q.value(13));
        lines << l;
    }
    return lines;
}

QString supplierCodeForText(const QSqlDatabase &db, const QString &supplierText)
{
    // Cuts at the first dot alone: "7.AB" gives "AB" and "7.A.B" gives "A.B".
    const qsizetype dot = supplierText.indexOf(QLatin1Char('.'));
    const QString name = dot < 0 ? supplierText : supplierText.mid(dot + 1);
    // Where several suppliers share the name, the one with the lowest 流水号 is taken.
    Sql q(db, QStringLiteral("select ID from 往来单位 where 单位名称 = :name order by 流水号"));
    q.exec({{"name", name}});
    return q.next() ? q.text(0) : QString();
}

} // namespace okv::purchasing
