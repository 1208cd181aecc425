/*
 * Describes the two transfer lists and two linked bills as data: tables, columns, searches, sums
 * and export layout. transferListKind sets what both lists share, and each list function then adds
 * its own columns and the settings that point into them by position. Each description is built on
 * the first call and returned by reference from then on.
 */
#include "TransferLists.h"

#include "TransferPosting.h"

namespace okv::transfers {

namespace {

// The result is incomplete: the caller must still set the columns and whatever refers to them by
// position.
billlist::PostedListKind transferListKind(const QString &headerTable, const QString &lineTable)
{
    billlist::PostedListKind k;
    k.headerTable = headerTable;
    k.lineTable = lineTable;
    k.state = QStringLiteral("已审核");
    k.dateColumn = QStringLiteral("日期");
    k.dated = false;
    // Counted from 0, so both column lists must keep 单据编号 third, after ID and 流水号.
    k.billNoColumn = 2;
    k.totalsLabel = QStringLiteral("合计：");
    k.searchCaptions = {QStringLiteral("显示全部"), QStringLiteral("按单据编号查询"), QStringLiteral("按负责人查询"),
                        QString()};
    // Pairs with searchCaptions by position: entry 1 searches 单据编号, entry 2 负责人. A change to one
    // list needs the same change in the other.
    k.searchColumns = {QString(), QStringLiteral("单据编号"), QStringLiteral("负责人"), QString()};
    for (const billlist::LineField &f : billlist::postedLineFields())
        k.lineColumns << f.name;
    k.remarkColumn = QStringLiteral("摘要");
    return k;
}

} // namespace

const billlist::PostedListKind &workshopTransferListKind()
{
    // A function static lives until the program ends, which meets the window's demand that its
    // kind outlive it.
    static const billlist::PostedListKind kind = [] {
        billlist::PostedListKind k = transferListKind(workshopTransferTable, workshopTransferLineTable);
        // The order must agree with the Wl constants used below: counted from 0, 金额合计 is 11 and
        // 是否红冲 is 12.
        k.columns = {QStringLiteral("ID"),     QStringLiteral("流水号"),   QStringLiteral("单据编号"),
                     QStringLiteral("日期"),   QStringLiteral("调出车间"), QStringLiteral("调入车间"),
                     QStringLiteral("负责人"), QStringLiteral("摘要"),     QStringLiteral("发货员"),
                     QStringLiteral("收货员"), QStringLiteral("复核员"),   QStringLiteral("金额合计"),
                     QStringLiteral("是否红冲")};
        k.numberColumns = {WlTotal};
        k.reversedColumn = WlReversed;
        k.summedColumns = {WlTotal};
        // Ten of the thirteen columns are exported; ID, 流水号 and 是否红冲 stay out.
        k.headerExport = {{WlBillNo, false, 15}, {WlDate, false, 15}, {WlFromDept}, {WlToDept, false, 15},
                          {WlManager},           {WlRemark, false, 20}, {WlShipper}, {WlReceiver},
                          {WlChecker},           {WlTotal, true}};
        return k;
    }();
    return kind;
}

const billlist::PostedListKind &warehouseTransferListKind()
{
    static const billlist::PostedListKind kind = [] {
        billlist::PostedListKind k = transferListKind(warehouseTransferTable, warehouseTransferLineTable);
        k.columns = {QStringLiteral("ID"),       QStringLiteral("流水号"),   QStringLiteral("单据编号"),
                     QStringLiteral("日期"),     QStringLiteral("调出仓位"), QStringLiteral("调入仓位"),
                     QStringLiteral("负责人"),   QStringLiteral("摘要"),     QStringLiteral("金额合计"),
                     QStringLiteral("是否红冲")};
        // Must follow the assignment of columns, since it copies them. Only the two headings
        // change to 仓库; the column names used for the data keep 仓位.
        k.titles = k.columns;
        k.titles[HlFromLocation] = QStringLiteral("调出仓库");
        k.titles[HlToLocation] = QStringLiteral("调入仓库");
        k.numberColumns = {HlTotal};
        k.reversedColumn = HlReversed;
        k.summedColumns = {HlTotal};
        k.headerExport = {{HlBillNo, false, 15}, {HlDate, false, 15}, {HlFromLocation}, {HlToLocation, false, 15},
                          {HlManager},           {HlRemark, false, 20}, {HlTotal, true}};
        return k;
    }();
    return kind;
}

// Lists its eleven columns in the same positions as linkedIssue; only positions 5 to 8, the other
// party and the first two people, have different names.
const LinkedBill &linkedReceipt()
{
    static const LinkedBill bill{
        QStringLiteral("成品入库单"), QStringLiteral("成品入库明细"),
        {QStringLiteral("ID"), QStringLiteral("流水号"), QStringLiteral("单据编号"), QStringLiteral("日期"),
         QStringLiteral("摘要"), QStringLiteral("相关单位"), QStringLiteral("单位编号"), QStringLiteral("开单员"),
         QStringLiteral("送货员"), QStringLiteral("复核员"), QStringLiteral("金额合计")}};
    return bill;
}

const LinkedBill &linkedIssue()
{
    static const LinkedBill bill{
        QStringLiteral("车间领用"), QStringLiteral("车间领用明细"),
        {QStringLiteral("ID"), QStringLiteral("流水号"), QStringLiteral("单据编号"), QStringLiteral("日期"),
         QStringLiteral("摘要"), QStringLiteral("领用部门"), QStringLiteral("部门编号"), QStringLiteral("领用员"),
         QStringLiteral("发货员"), QStringLiteral("复核员"), QStringLiteral("金额合计")}};
    return bill;
}

} // namespace okv::transfers
