#pragma once
// The save of a purchase order: row checks, supplier, then header and lines
// in one transaction under a free "CGDH-" number. A refusal or a failure
// leaves nothing behind. The order is saved pending ("待审核"); nothing
// touches stock.

#include "BillLines.h"
#include "gUnitVemtrix.h"
#include "platform/db/Database.h"
#include "platform/db/SaveOutcome.h"

#include <QList>
#include <QString>
#include <optional>

namespace okv::purchasing {

using okv::lines::GridRow;

inline const QString orderTable = QStringLiteral("采购订单");
inline const QString orderLineTable = QStringLiteral("采购订单明细");
inline const QString purchaseBillTable = QStringLiteral("采购单");
inline const QString purchaseBillLineTable = QStringLiteral("采购明细");
inline const QString orderPrefix = QStringLiteral("CGDH-");
inline const QString pendingState = QStringLiteral("待审核");

// The next order number for today (UTC): "CGDH-" + yyMMdd + "-" + sequence.
QString nextOrderNumber(const QSqlDatabase &db);

// An order as the entry form holds it.
struct OrderInput {
    QString orderNo;   // 订单号; a number taken meanwhile is raised
    QString orderId;   // ID of header and lines; made here when empty
    QString entry;     // the form's entry of this bill (okv::BillPress); empty: no form
    QString date;      // 制单日期 as typed; refused unless okv::BillDate reads it
    QString manager;   // 负责人
    QString applicant; // 申请人
    QString supplier;  // 供应商, stored on the header and on every line
    QString clerk;     // 开票员
    QString remark;    // 备注
    QString total;     // 金额合计 as shown
    bool printTicked = false; // 打印单据: the row checks word their first complaint by it
    // The grid's rows top to bottom (grid row 1 first), empty and blanked rows included.
    QList<GridRow> rows;
};

// saved, billNo (the order number stored) and billId in the outcome.
struct SaveResult : okv::SaveOutcome {
    QString message;              // why not, when refused
    bool supplierMissing = false; // the refusal is about 供应商
};

// The first complaint about the lines ("请输入货品", "第2行数量不能为空" …), or
// an empty text when they can be saved.
QString checkOrderLines(const QList<GridRow> &rows, bool printTicked);

// Saves the order. Returns saved, or the refusal with nothing stored; throws
// DbError on a database failure, with nothing stored either.
SaveResult saveOrder(const QSqlDatabase &db, const OrderInput &order);

} // namespace okv::purchasing
