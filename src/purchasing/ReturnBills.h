#pragma once
// The save of a purchase return: the row checks, the supplier and the
// amounts, then lines and header in one transaction under a free "CGTH-"
// number, pending audit ("待审核"). No stock moves and no ledger is written;
// the return's approval does that. A refusal or a failure leaves nothing.

#include "BillLines.h"
#include "PurchaseReturns.h"
#include "platform/db/Database.h"
#include "platform/db/SaveOutcome.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace okv::purchasing {

using okv::lines::GridRow;

// A return as the entry form holds it; every value is the field's text.
struct ReturnInput {
    QString billNo;       // 退货单号: a number taken meanwhile is raised; empty takes the next
    QString billId;       // ID of header and lines; made here when empty
    QString entry;        // the form's entry of this bill (okv::BillPress); empty: no form
    QString date;         // 制单日期 as typed; refused unless okv::BillDate reads it
    QString clerk;        // 经办人
    QString supplier;     // 供应商, stored on the header and on every line
    QString supplierCode; // the supplier's ID as last picked
    QString remark;       // 备注
    QString shipper;      // 发货员
    QString checker;      // 复核员
    QString deliverer;    // 送货员
    QString total;        // 合计应收
    QString paid;         // 实际收款
    QString owed;         // 挂账金额; empty counts 0
    bool printTicked = false; // 打印单据: words the supplier's complaint
    // The grid's rows top to bottom (grid row 1 first), empty and blanked rows included.
    QList<GridRow> rows;
};

// Which field a refusal is about.
enum class ReturnField { None, BillNo, Supplier, Total, Paid };

// saved, billNo (the number stored) and billId in the outcome.
struct ReturnResult : okv::SaveOutcome {
    QString message;                        // why not, when refused
    ReturnField focus = ReturnField::None;
    bool untick = false;                    // the refusal clears 打印单据
};

// The next "CGTH-" number of today (UTC).
QString nextReturnNumber(const QSqlDatabase &db);

// The first complaint in the order the save checks ("请输入货品", the row
// checks, the supplier, 合计应收, 实际收款); an empty message when the return
// can be saved.
ReturnResult checkReturnBill(const ReturnInput &bill);

// Saves the return. Returns saved, or the refusal with nothing stored;
// throws DbError on a database failure, with nothing stored either.
ReturnResult saveReturnBill(const QSqlDatabase &db, const ReturnInput &bill);

} // namespace okv::purchasing
