/*
 * Expands the few names in which the paid-bill lists differ into the complete description a
 * posted-bill list is built from; columns are addressed by PaidBillColumn, so the column list here
 * and that enum must keep the same order.
 */
#include "PaidBillList.h"

namespace okv::purchasing {

billlist::PostedListKind paidBillListKind(const PaidBillList &list)
{
    billlist::PostedListKind k;
    k.headerTable = list.headerTable;
    k.lineTable = list.lineTable;
    k.state = list.state;
    k.dateColumn = list.date;
    k.columns = QStringList{QStringLiteral("ID"), QStringLiteral("流水号"), QStringLiteral("单据编号"), list.date,
                            list.clerk, QStringLiteral("供应商"), list.total, list.paid, QStringLiteral("挂账金额"),
                            QStringLiteral("备注")}
        + list.staff + QStringList{QStringLiteral("是否红冲")};
    k.numberColumns = {PbTotal, PbPaid, PbOwed};
    // 是否红冲 is appended after the staff columns, so its index depends on how many there are: with
    // two of them the list has 13 columns and this is 12.
    k.reversedColumn = int(k.columns.size()) - 1;
    k.billNoColumn = PbBillNo;
    k.totalsLabel = list.totalsLabel;
    k.summedColumns = k.numberColumns;
    k.searchCaptions = {QStringLiteral("显示全部"), QStringLiteral("按单据编号查询"), QStringLiteral("按照供应商查询"),
                        QStringLiteral("按照%1查询").arg(list.clerk), QStringLiteral("按照红冲操作员查询")};
    // Paired by position with the captions above; the empty name belongs to 显示全部, which filters on
    // no column.
    k.searchColumns = {QString(), QStringLiteral("单据编号"), QStringLiteral("供应商"), list.clerk,
                       QStringLiteral("红冲操作员")};
    k.lineColumns = list.lineColumns;
    if (k.lineColumns.isEmpty()) {
        for (const billlist::LineField &f : billlist::postedLineFields())
            k.lineColumns << f.name;
    }
    k.headerExport = {{PbBillNo, false, 15}, {PbDate, false, 15}, {PbClerk},      {PbSupplier, false, 15},
                      {PbTotal, true},       {PbPaid, true},      {PbOwed, true}, {PbRemark, false, 20}};
    // The staff columns fill the indexes from PbStaff up to 是否红冲, which is not exported.
    for (int c = PbStaff; c < k.reversedColumn; ++c)
        k.headerExport.append(billlist::ExportColumn{c});
    return k;
}

} // namespace okv::purchasing
