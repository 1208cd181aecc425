#pragma once
// The save of a goods receipt: line and amount checks, the receipt under a
// free "CGJH-" number, the "RK-" stock ledger, and per line the goods row's
// stock, moving-average 进货价 and supplier (or a new goods row), in one
// transaction. A refusal or a failure leaves nothing behind.

#include "BillLines.h"
#include "platform/db/Database.h"
#include "platform/db/SaveOutcome.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace okv::purchasing {

using okv::lines::GridRow;

inline const QString receiptTable = QStringLiteral("采购入库单");
inline const QString receiptLineTable = QStringLiteral("采购入库明细");

// A receipt as the receipt form holds it; every value is the field's text.
struct ReceiptInput {
    QString billNo;       // 入库单号; a number taken meanwhile is raised, empty takes the next
    QString billId;       // ID of header and lines; made here when empty
    QString entry;        // the form's entry of this bill (okv::BillPress); empty: no form
    QString date;         // 制单日期 as typed; refused unless okv::BillDate reads it
    QString clerk;        // 经办人
    QString supplier;     // 供应商
    QString supplierCode; // the supplier's ID as last picked; not stored without a 供应商
    QString remark;       // 备注
    QString deliverer;    // 送货员
    QString inspector;    // 验收员
    QString receiver;     // 收货员
    QString checker;      // 复核员
    QString originalNo;   // 原始编号
    QString payable;      // 合计应付
    QString paid;         // 实际付款
    QString owed;         // 挂账金额; empty counts 0
    // The grid's rows below the header, top to bottom (grid row 1 first),
    // including empty rows. Column 13 (the line's own 供应商) is not posted.
    QList<GridRow> rows;
};

// saved, billNo (the number stored) and billId in the outcome.
struct ReceiptResult : okv::SaveOutcome {
    QString message;  // why not, when refused
    QString focus;    // the field a refusal is about: "合计应付" or "实际付款", else empty
    QString ledgerNo; // "RK-" number stored
};

// The next "CGJH-" number of today (UTC) for the receipt form's 入库单号.
QString nextReceiptNumber(const QSqlDatabase &db);

// The first complaint about the lines and the amounts, in the order the save
// checks them ("请输入货品", "第2行货品单价不能为空", "合计应付金额不能为空" …);
// an empty message when the receipt can be saved.
ReceiptResult checkReceipt(const ReceiptInput &receipt);

// Saves the receipt. Returns saved, or the refusal with nothing stored;
// throws DbError on a database failure, with nothing stored either.
ReceiptResult postGoodsReceipt(const QSqlDatabase &db, const ReceiptInput &receipt);

} // namespace okv::purchasing
