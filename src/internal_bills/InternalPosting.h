#pragma once
// The save of an internal bill: line checks, stock checks, bill number,
// header and lines, stock changes of the goods rows and the stock ledger, in
// one transaction. A refusal or a failure leaves nothing behind.

#include "BillLines.h"
#include "InternalBills.h"
#include "platform/db/Database.h"
#include "platform/db/SaveOutcome.h"

#include <QHash>
#include <QList>
#include <QString>

namespace okv::internal {

// The entry form's goods grid in the layout every bill form shares.
using okv::lines::GridColumn;
using okv::lines::GridRow;
using enum okv::lines::GridColumn;

// A bill as the entry form holds it.
struct BillInput {
    int kind = 0;
    QString billNo;  // EditStoreNo; a number taken meanwhile is raised
    QString billId;  // ID of header and lines; made here when empty
    QString entry;   // the form's entry of this bill (okv::BillPress); empty: no form
    QString date;    // Edit1Date (制单日期) as typed; refused unless okv::BillDate reads it
    QString total;   // Edit1
    QString remark;  // Edit5
    // Texts of the header controls by objectName (ComboBox2, ComboBox5, Edit8 …);
    // a control the kind does not use is not read.
    QHash<QString, QString> controls;
    // The grid's rows below the header, top to bottom (grid row 1 first),
    // including empty and blanked rows.
    QList<GridRow> rows;
};

// saved, billNo (the number stored) and billId in the outcome.
struct PostingResult : okv::SaveOutcome {
    QString message;  // why not, when refused
    QString ledgerNo; // stock ledger number; empty for the loss report
};

// True when a grid row is a line to post: 编号, 数量, 单价 and 金额 all filled.
using okv::lines::isPostedLine;

// The first complaint about incomplete lines ("请输入货品", "第2行货品数量不能为空" …),
// or an empty text when the lines can be saved.
QString checkLines(const QList<GridRow> &rows);

// Saves the bill. Returns saved, or the refusal with nothing stored; throws
// DbError on a database failure, with nothing stored either.
PostingResult postInternalBill(const QSqlDatabase &db, const BillInput &bill);

} // namespace okv::internal
