#pragma once
// The in/out summary of the stock ledger over a date range: per goods row
// (编号, 名称, 仓位) its receipts and issues and its stock at the end of the
// day before the range and at the end of its last day, in date order, shown
// once per (规格, 单位) the goods row's lines carry. Two or three statements
// per run, whatever the number of rows.

#include "LedgerTerm.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace okv::stats {

// Where a run's extra condition reaches: a search (a condition on the goods
// row's own 编号, 名称 or 仓位) restricts only which rows show; a built
// condition also restricts the receipt and issue sums. Neither ever
// restricts the opening and closing stock.
enum class FilterReach { RowsOnly, RowsAndSums };

// The six figures of a row, in grid order; 0 where nothing is there (the
// grid shows both alike).
struct SummaryFigures {
    double opening = 0; // the stock at the end of the day before the range
    double receiptQuantity = 0, receiptAmount = 0;
    double issueQuantity = 0, issueAmount = 0;
    double closing = 0; // the stock at the end of its last day
};

struct SummaryRow {
    QString number, name, spec, unit, location;
    SummaryFigures figures;
};

struct MovementSummary {
    QList<SummaryRow> rows; // ordered by 编号, 名称, 仓位, 规格, 单位 (bytewise)
    SummaryFigures totals;  // each goods row added once
};

// The summary of the lines whose header is dated in `range`. Counted on the
// receipt side: lines of type 入库 or 相同 under headers 入库 or 盘点; on the
// issue side: 出库 or 相同 under 出库 or 盘点, a stocktaking loss (出库 under
// 盘点, stored negative) with its sign turned. Red ink: a reversed posting's
// lines count like any others; a reversal's lines (引用类别 红字反冲) count on
// the side of the lines they undo with their sign turned, so that a receipt's
// reversal is a negative receipt. Where both lie in the range they cancel.
// A row shows for a line of a posting not reversed, or for figures that do
// not cancel. The opening is the goods row's stock before its first ledger
// line plus every line dated before the range, each with the sign of its
// side (a stocktaking line with that of its 类型, a reversal's turned), in
// whatever order the bills were posted (a line of older data without
// 原有库存数量 stood at its 结存 less what it moved); the closing is the opening plus the
// range's receipts minus its issues (with a built condition: the movement of
// every line of the range). So every range balances and consecutive ranges
// chain. Every figure, the totals' too, is settled to 8 decimals, the
// closing from the settled others, so that their texts balance. Goods rows whose key texts differ only as NULL
// and '' stay apart. Run it in one LedgerSnapshot where others may post.
//
// The opening is put right from the lines posted out of date order. Most
// goods rows find theirs through the headers dated outside the range and
// posted between the first and the last header holding a goods row's first
// line of the range; one bill posted a year out of place would make that a
// year of headers for every goods row. So the goods rows whose first line's
// header lies more than `farGap` headers beyond the other rows', up to
// `fewRows` at either end, and all goods rows of a run with no more than
// `fewRows`, read their own lines instead. Either way gives the same figures;
// the defaults keep both reads short, tests choose others to take both.
struct OutOfOrderSplit {
    qint64 farGap = 1024;
    int fewRows = 64;
};
MovementSummary movementSummary(const QSqlDatabase &db, const LedgerRange &range, const LedgerTerm &filter = {},
                                FilterReach reach = FilterReach::RowsOnly, const OutOfOrderSplit &split = {});

// The grid texts: columns 编号, 名称, 规格, 单位, 仓位 and the six figures, "0"
// for a figure that is not there; the totals row last.
QList<QStringList> summaryGridRows(const MovementSummary &summary);
// Column 0 of the totals row.
QString summaryTotalsCaption();
// A figure as the grid shows it: the shortest form of up to 15 digits (of a
// settled figure: at most 8 decimals).
QString figureText(double value);

} // namespace okv::stats
