#pragma once
// The saves of the two transfer forms. A workshop transfer is stored as three
// bills under one ID (调拨单, a 成品入库单 and a 车间领用, all "已审核"): each
// line's quantity goes into its goods row and out again at the line's own
// location, with an "RK-" and a "CK-" ledger header. A warehouse transfer
// (货品调拨单) takes each line's quantity off the goods row at 调出库 and puts
// it on the row of the same goods at 调入库, creating that row when missing,
// with a "CK-" and an "RK-" ledger header. Checks first, then everything in
// one transaction on locked goods rows: a refusal or a failure leaves nothing.

#include "BillLines.h"
#include "platform/db/SaveOutcome.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace okv::transfers {

// The entry forms' goods grid in the layout every bill form shares.
using okv::lines::GridColumn;
using okv::lines::GridRow;

inline const QString workshopTransferTable = QStringLiteral("调拨单");
inline const QString workshopTransferLineTable = QStringLiteral("调拨明细");
inline const QString warehouseTransferTable = QStringLiteral("货品调拨单");
inline const QString warehouseTransferLineTable = QStringLiteral("货品调拨明细");

inline const QString transferSavedText = QStringLiteral("货品调拨成功");

// A workshop transfer as its form (TfrmHuoDiao) holds it; every value is the
// field's text.
struct WorkshopTransferInput {
    QString billNo;        // EditStoreNo, "HPDB-"
    QString receiptNo;     // EditStoreNo1, "CPRK-" (the 成品入库单's)
    QString requisitionNo; // EditStoreNo2, "NBLY-" (the 车间领用's)
    // For each of the three numbers: one taken meanwhile is raised, an empty
    // one takes the next of its table.
    QString billId;        // ID of the three bills and their lines; made here when empty
    QString entry;         // the form's entry of this bill (okv::BillPress); empty: no form
    QString manager;       // 负责人 (ComboBox2)
    QString shipper;       // 发货员 (ComboBox1)
    QString receiver;      // 收货员 (ComboBox4)
    QString checker;       // 复核员 (ComboBox3)
    QString fromDept;      // 调出单位 (ComboBox5)
    QString toDept;        // 调入单位 (ComboBoxRen)
    QString fromDeptCode;  // 调出单位编号 (Edit3)
    QString toDeptCode;    // 调入单位编号 (Edit4)
    QString date;          // 日期 (Edit1Date) as typed; refused unless okv::BillDate reads it
    QString remark;        // 备注 (Edit5)
    QString total;         // 合计金额 (Edit1); empty stores 0
    // The grid's rows below the title row, top to bottom (grid row 1 first),
    // empty and blanked rows included. A line is posted when its 编号, 数量,
    // 单价 and 金额 are filled; an empty 辅助数量 counts 0.
    QList<GridRow> rows;
};

// A warehouse transfer as its form (TfrmHuoPinDiao) holds it.
struct WarehouseTransferInput {
    QString billNo;       // EditStoreNo, "CKDB-"; raised when taken, empty takes the next
    QString billId;       // ID of the bill and its lines; made here when empty
    QString entry;        // the form's entry of this bill (okv::BillPress); empty: no form
    QString manager;      // 负责人 (ComboBox2)
    // Both stored, and their goods rows found, without blanks around them.
    QString fromLocation; // 调出库 (ComboBox5)
    QString toLocation;   // 调入库 (ComboBoxRen)
    QString date;         // 日期 (Edit1Date) as typed; refused unless okv::BillDate reads it
    QString remark;       // 备注 (Edit5)
    QString total;        // 合计金额 (Edit1); empty stores 0
    // As in WorkshopTransferInput; a line's own 仓位 is kept on its stored
    // line, the stock moves between the two locations above.
    QList<GridRow> rows;
};

// The field a refusal is about, for the form to focus.
enum class TransferField {
    None,
    FromDept,     // 调出单位 (ComboBox5)
    ToDept,       // 调入单位 (ComboBoxRen)
    FromLocation, // 调出库 (ComboBox5)
    ToLocation,   // 调入库 (ComboBoxRen)
    Lines,        // the grid (the message names the line)
};

// In the outcome: saved; billId, the ID of this attempt, also on a refusal
// (transferBillId), by which the print after a save reads the stored lines;
// billNo, the number stored (raised when taken meanwhile; after a refusal
// the one given), which the print shows.
struct TransferResult : okv::SaveOutcome {
    // transferSavedText, or the refusal as the form shows it.
    QString message;
    TransferField focus = TransferField::None;
    // The other numbers stored, as billNo.
    QString receiptNo;     // workshop transfer: the 成品入库单's
    QString requisitionNo; // workshop transfer: the 车间领用's
    QString inLedgerNo;    // "RK-" ledger header
    QString outLedgerNo;   // "CK-" ledger header
};

// The next numbers for today (UTC): "HPDB-" of 调拨单 and "CKDB-" of 货品调拨单.
// The workshop form's receipt and requisition numbers are the internal
// bills' (okv::internal::nextBillNumber, kinds 2 and 1).
QString nextWorkshopTransferNumber(const QSqlDatabase &db);
QString nextWarehouseTransferNumber(const QSqlDatabase &db);

// Saves the transfer. Returns saved with transferSavedText, or the refusal
// with nothing stored; throws DbError on a database failure, with nothing
// stored either. Open stock views are told after the commit.
TransferResult postWorkshopTransfer(const QSqlDatabase &db, const WorkshopTransferInput &transfer);
TransferResult postWarehouseTransfer(const QSqlDatabase &db, const WarehouseTransferInput &transfer);

} // namespace okv::transfers
