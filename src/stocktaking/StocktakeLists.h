#pragma once
// What the stocktaking windows list, export and print, so that the windows
// only show it: the goods grid of the counting window (by category of the
// tree or by one of its eight searches, paged, 实盘数量 being the stored
// count), and the stocktaking list (盘点单 by its four searches, the lines of
// one bill, the header-only delete, the lines export and the "pandian" print
// of the bill whose lines are shown).

#include "PagedList.h"
#include "platform/print/ReportRenderer.h"
#include "platform/sheets/WorkbookExport.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace okv::stocktaking {

// The goods grid's fields in grid order; 流水号 is hidden, only 实盘数量 editable.
enum TakeGoodsColumn {
    TakeGoodsKey,
    TakeGoodsNo,
    TakeGoodsName,
    TakeGoodsSpec,
    TakeGoodsLocation,
    TakeGoodsUnit,
    TakeGoodsStock,
    TakeGoodsCount,
    TakeGoodsPrice,
};

// The search modes of the counting window's mode list (0 "显示全部" … 7).
QStringList takeGoodsSearchModes();

// The goods of a category of the tree: those whose 类别 contains `category`;
// every goods row for an empty one (the root). In 流水号 order.
paged::ListQuery takeGoodsOfCategory(const QSqlDatabase &db, const QString &category);
// The goods a search finds; every goods row for an empty text, mode 6
// (at or below 警戒库存) ignoring what the text says.
paged::ListQuery takeGoodsSearch(const QSqlDatabase &db, int mode, const QString &text);

// 导出列表: the eight visible fields of every listed row, goods numbers as
// text, closed by the count row.
workbook::Table takeGoodsExport(const paged::PagedListModel &goods);

// The stocktaking list's bill fields in grid order: ID and 流水号 hidden.
enum TakeBillColumn { TakeBillId, TakeBillKey, TakeBillNo, TakeBillDate, TakeBillManager, TakeBillAmount,
                      TakeBillQuantity };
// Its line fields: ID and 流水号 hidden.
enum TakeLineColumn { TakeLineId, TakeLineKey, TakeLineNo, TakeLineName, TakeLineCategory, TakeLineSpec,
                      TakeLineLocation, TakeLineQuantity, TakeLineAmount, TakeLineCount, TakeLinePrice, TakeLineDiff,
                      TakeLineDiffAmount };

// The list's modes: "显示全部", "按照单据编号查询", "按照经办人查询" (负责人) and
// "按照货品编号查询" (the goods number within the lines).
QStringList takeBillSearchModes();
inline constexpr int TakeSearchByGoodsNo = 3;

// The bills a search finds, in entry order; every bill for an empty text. By
// goods number a bill comes once per matching line.
paged::ListQuery takeBills(const QSqlDatabase &db, int mode, const QString &text);
// The lines of bill `billId`; by goods number with a text, only the
// matching ones.
paged::ListQuery takeLines(const QSqlDatabase &db, const QString &billId, int mode, const QString &text);

// Deletes the bill header 流水号 `key`; its lines, the stock and the ledger
// stay. Returns the headers deleted.
int deleteTakeBill(const QSqlDatabase &db, qlonglong key);

// The lines export: 编号 … 盘盈亏金额 of every listed line, closed by the count row.
workbook::Table takeLinesExport(const paged::PagedListModel &lines);

// The bill `billId` printed through "pandian": company name and title, the
// four sums of its lines, 负责人 (`manager`, the bill's own; caption alone
// when printSignature is 1), the print time, the banner, one band per line.
// Throws report::ReportError for a missing template, DbError on a database failure.
report::Report buildTakeReport(const QSqlDatabase &db, const QString &billId, const QString &manager);

} // namespace okv::stocktaking
