#pragma once
// The detail ledger: every ledger line of a date range with its header's
// data, the totals row first. Reversed postings are listed but left out of
// the totals, which the database sums. Read page by page.

#include "LedgerTerm.h"

#include "views/BillList.h"
#include "core/PagedList.h"
#include "platform/sheets/WorkbookExport.h"

#include <QList>
#include <QSqlDatabase>
#include <QStringList>

#include <optional>

namespace okv::stats {

// Columns of the list, in grid order; the last two are read but never shown.
enum DetailColumn {
    DcId,          // 出入库单.ID
    DcKey,         // 出入库单.流水号
    DcNumber,      // 编号 (the totals label "合计:" stands here)
    DcName,        // 名称
    DcCategory,    // 类别
    DcSpec,        // 规格
    DcLocation,    // 仓位
    DcUnit,        // 单位
    DcStockBefore, // 原有库存数量
    DcQuantity,    // 数量 (summed)
    DcStockAfter,  // 结存
    DcBillNo,      // 单据编号: the source bill's number (引用单号)
    DcBillKind,    // 单据类别: the source bill's kind (引用类别)
    DcPrice,       // 单价
    DcAmount,      // 金额 (summed)
    DcDate,        // 制单日期
    DcParty,       // 相关单位
    DcPartyCode,   // 单位编号
    DcReversed,    // 是否红冲
    DcLedgerNo,    // the posting's own RK-/CK-/PD- number
    DcDirection,   // 入库, 出库 or 盘点
    DetailColumnCount
};

// Titles of the columns: their field names.
const QStringList &detailColumnNames();
// The columns that hold numbers.
QList<int> detailNumberColumns();
// Grid widths; 0 hides a column.
const QList<int> &detailColumnWidths();

// The lines of `range` whose joined header and line meet `extra` (a search
// filter or a built condition; empty: none), in the order of their headers'
// 流水号, each posting's lines in the order written; the totals row first,
// summing 数量 and 金额 of the lines of unreversed postings.
okv::paged::ListQuery detailLedgerQuery(const QSqlDatabase &db, const LedgerRange &range, const LedgerTerm &extra);

// The list as the grid shows it: numbers in their shortest form, 是否红冲 as
// "True"/"False", every cell of a reversed line red.
class DetailLedgerModel : public okv::billlist::HeaderListModel {
    Q_OBJECT
public:
    explicit DetailLedgerModel(const QSqlDatabase &db, QObject *parent = nullptr);
};

// The export of the list `query` gives, read on `db` (in one LedgerSnapshot):
// the 16 shown fields from 编号 to 单位编号, the totals row first and then
// every line, 编号 as text. With the totals the grid shows, the lines of the
// run that read them (a posting committed since comes after them and stays
// out); without, the totals are read with the lines, and returned to complete
// the grid.
struct DetailExport {
    okv::paged::PagedListModel::Totals totals;
    okv::workbook::Table table;
};
DetailExport readDetailExport(const QSqlDatabase &db, const okv::paged::ListQuery &query,
                              const std::optional<okv::paged::PagedListModel::Totals> &shown);

} // namespace okv::stats
