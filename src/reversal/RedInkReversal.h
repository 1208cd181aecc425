#pragma once
// Red-ink reversal of a posted bill: its stock movement undone on the goods
// rows, the bill and the ledger headers that posted it flagged 是否红冲, and
// the reversal's own ledger (flagged too; the summary counts it in red ink)
// written so that every goods row's last ledger line still holds its stock. One
// transaction: a refusal or a failure leaves no trace.

#include <QSqlDatabase>
#include <QString>

namespace okv::reversal {

inline const QString reversalDoneText = QStringLiteral("红字反冲完毕");
// The bill was deleted since its list was loaded.
inline const QString reversedBillGoneText = QStringLiteral("该单据已不存在,操作被取消");

// What the dialog hands over.
struct ReversalOrder {
    int reversalKind = 0; // 1 goods receipt … 7 warehouse transfer
    int billKind = 0;     // internal bill kind 1..7, read with reversalKind 3
    QString billId;       // ID of the bill header (currentBillId)
    QString operatorName; // 红冲操作员, as typed
    QString remark;       // replaces the bill's remark column; the ledger headers' 单据备注
    QString date;         // the reversal's ledger 制单日期, "yyyy-MM-dd"
};

// True for the kinds the reversal knows; "确定" does nothing for any other.
bool isReversalKind(int reversalKind, int billKind);

struct ReversalResult {
    bool done = false;
    // reversalDoneText, or the refusal: the kind's text for a bill already
    // reversed (okv::reversal::refusalText), reversedBillGoneText, or a
    // goods row's shortage (okv::stockShortageText). Empty for a kind that
    // is none.
    QString message;
};

// Reverses the bill. Throws DbError on a database failure, with nothing
// written.
ReversalResult reverseBill(const QSqlDatabase &db, const ReversalOrder &order);

} // namespace okv::reversal
