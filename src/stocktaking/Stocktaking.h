#pragma once
// Stocktaking. While goods are being counted, the counted quantity of a goods
// row waits in its 货品目录.盘点库存 (text; '' or NULL = not counted), so that
// counting can be spread over days and workstations. Posting a scope (every
// goods row, or those whose 类别 contains a category name) turns each counted
// row of it into stock: 库存 := count, 辅助库存 := count ÷ 换算比率 (one-to-one
// when the ratio is empty or 0), 盘点库存 cleared; it records the differences
// in a 盘点单 with its 盘点明细 lines and in the stock ledger (one "PD-"
// header, one line per row). All in one transaction over the counted rows
// read once, locked, in 流水号 order: a refusal or a failure leaves nothing.

#include "platform/db/SaveOutcome.h"

#include <QSqlDatabase>
#include <QString>

namespace okv::stocktaking {

inline const QString takeTable = QStringLiteral("盘点单");
inline const QString takeLineTable = QStringLiteral("盘点明细");

// What a stocktaking posts and 盘点初始化 clears: every goods row, or those
// whose 类别 contains `category` (a substring, as the tree's filter matches).
struct TakeScope {
    QString category; // empty: every goods row (the tree's root)
    bool isAll() const { return category.isEmpty(); }
};

// The stocktaking form's state when 确认处理 is pressed.
struct TakeInput {
    TakeScope scope;
    // The grid's current row: its 编号 and the 实盘数量 text in its cell. A
    // text with "." refuses the posting (the count store refuses it too).
    QString currentNo;
    QString currentCount;
    QString manager; // 负责人 (ComboBox2): 盘点单.负责人 and the ledger's 制单人
    QString billNo;  // EditNo; a number taken meanwhile is raised, an empty one takes the next
    QString entry;   // the form's entry of this bill (okv::BillPress); empty: no form
    QString date;    // as okv::BillDate reads it, else refused; empty: today (local)
};

// saved, billNo (盘点单.单据编号 stored) and billId (of the 盘点单 and its
// lines) in the outcome.
struct TakeResult : okv::SaveOutcome {
    // The refusal, or after the commit "库存盘点完毕盈亏数量为:" … "盈亏金额为" …
    QString message;
    int rows = 0;              // goods rows posted
    double quantityTotal = 0;  // Σ (count − book)
    double amountTotal = 0;    // Σ 进货价 × (count − book)
    QString ledgerNo;          // the ledger header's "PD-" number
    QString nextNo;            // the next number for EditNo, also after a refusal
};

inline const QString takeQuestion = QStringLiteral("将根据盘点库存调整为当前库存,确实要继续吗?");
inline const QString noCountText = QStringLiteral("请输入实际盘点数量");

// The checks before the question, in order: the current row's count with
// "." ("货品编号为" 编号 "实盘数量有问题操作被取消"), then a scope without a
// counted row ("请输入实际盘点数量"). Empty when the form may ask
// takeQuestion. Reads only. First of all, when an earlier press of the
// form's entry whose answer was lost stored this stocktake, returns that
// outcome (byFirstPress; saved unless the take was deleted in its list
// since) with its notice: nothing is to be asked.
TakeResult checkStocktake(const QSqlDatabase &db, const TakeInput &input);

// Posts the stocktaking (the checks again, then everything in one
// transaction). A counted text that is no number refuses the whole posting
// with "货品编号为" 编号 "实盘数量有问题操作被取消"; when no counted row is left
// in scope (another workstation posted them), "请输入实际盘点数量"; a stocktake
// an earlier press of the entry stored is answered as checkStocktake does. Open
// stock views are told after the commit. Throws DbError on a database
// failure, with nothing stored.
TakeResult postStocktake(const QSqlDatabase &db, const TakeInput &input);

// The next stocktaking number "PD-" yyMMdd "-" sequence (UTC day), for EditNo.
QString nextTakeNumber(const QSqlDatabase &db);

// How a count is stored: when the cursor leaves an edited grid row, the text
// is stored as typed (an empty text clears the count); when the grid loses
// the focus, an empty text stores nothing and one with "." is refused.
enum class CountStore { RowLeft, GridLeft };

struct CountStoreResult {
    bool stored = false;
    QString message; // "货品实盘数量有问题" when refused
};

// Stores `count` as the counted quantity of the goods row `rowKey` (流水号).
// Throws DbError, a failure told as "保存实盘数量失败：…".
CountStoreResult storeCount(const QSqlDatabase &db, qlonglong rowKey, const QString &count, CountStore how);

// 盘点初始化: clears the counted quantities of the scope; returns the rows cleared.
int clearCounts(const QSqlDatabase &db, const TakeScope &scope);

} // namespace okv::stocktaking
