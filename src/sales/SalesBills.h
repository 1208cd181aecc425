#pragma once
// The save of the sales form in its three modes: a sales order (pending
// audit, no stock), a sales return (stock in, "RK-" ledger) or a direct sale
// (stock out, "CK-" ledger). Checks first, then number, lines, goods rows,
// ledger and header in one transaction; a refusal or a failure leaves nothing.

#include "platform/db/Database.h"
#include "platform/db/SaveOutcome.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <utility>

namespace okv {
class BillDate;
struct LedgerHeader;
} // namespace okv

namespace okv::sales {

// The sales form's modes.
enum SaleMode { SaleOrder = 1, SaleReturn = 2, DirectSale = 3 };

// Columns of the sales grid; column 0 holds the line number.
enum SaleColumn {
    SaleLineNo, SaleNo, SaleName, SaleSpec, SaleUnit, SaleDiscount, SaleAuxQuantity, SaleQuantity, SalePrice,
    SaleAmount, SaleNetAmount, SaleBarcode, SaleLocation, SaleSupplier, SaleCategory, SaleGoodsId, SaleAuxUnit,
    SaleCostPrice, SaleRatio,
    SaleColumnCount
};

using SaleRow = std::array<QString, SaleColumnCount>;

// Header and line tables of a mode.
QString saleHeaderTable(int mode);
QString saleLineTable(int mode);

// A bill as the sales form holds it; every value is the field's text.
struct SaleInput {
    int mode = DirectSale;
    QString billNo;        // 订单编号 / 单据编号; a number taken meanwhile is raised, empty takes the next
    QString billId;        // ID of header and lines; made here when empty
    QString entry;         // the form's entry of this bill (okv::BillPress); empty: no form
    QString date;          // 制单日期 as typed; refused unless okv::BillDate reads it
    QString clerk;         // 经办人 (负责人 in a return)
    QString deliverer;     // 送货员
    QString shipper;       // 发货员
    QString checker;       // 复核员
    QString invoicer;      // 开票员; a return stores none
    QString customer;      // 购买单位 (退回单位 in a return)
    QString customerCode;  // 单位编号
    QString contact;       // 联系人
    QString phone;         // 联系电话
    QString address;       // 地址
    QString remark;        // 备注
    QString department;    // 销售单位
    QString departmentCode; // 部门编号
    QString discount;      // 客户折扣; empty stores 1
    QString receivable;    // 应收款 (应退款)
    QString received;      // 实收款 (实退款)
    QString owed;          // 挂账金额; empty stores 0
    QString invoiceAmount; // 开票额; empty stores 0; a return stores none
    QString invoiceDate;   // 开票日期
    QString invoiceNo;     // 发票号
    // The grid's rows top to bottom (grid row 1 first), empty and blanked rows
    // included. A line is posted when its 编号, 数量, 单价 and 金额 are filled;
    // its empty 折扣 counts 1, an empty 折后金额 折扣 × 数量 × 单价, an empty
    // 进货价 its 单价 (the 成本价 stored), an empty 辅助数量 0.
    QList<SaleRow> rows;
};

// The field a refusal is about, for the form to focus.
enum class SaleField { None, Clerk, Receivable, Received, Customer };

// saved, billNo (the number stored, or the one tried) and billId (the ID of
// this attempt, also on a refusal: the form's currentBillId) in the outcome.
struct SaleResult : okv::SaveOutcome {
    // The success notice ("销售单保存成功！" …) or the refusal.
    QString message;
    // True: an information box titled "Quillon仓库管理" (header checks, the
    // notice); false: a plain message box (line checks, stock, numbers).
    bool informationBox = false;
    SaleField focus = SaleField::None;
    QString ledgerNo; // "RK-" / "CK-" number stored; empty for an order
};

// The next number of the mode for today (UTC): "XSDD-", "XSTH-" or "XSCK-".
QString nextSaleNumber(const QSqlDatabase &db, int mode);

// The first complaint about the bill in the order the save checks (lines,
// 经办人, 应收款, 实收款, 购买单位), with its box kind and field; an empty
// message when the bill may be saved. Reads no database.
SaleResult checkSaleBill(const SaleInput &bill);

// The steps that the save of a return or a direct sale shares with the
// approval of an order, inside the caller's transaction.

// The columns of the sales line tables beyond the shared line columns, in
// the order their values are given: 折扣, 折后金额, 成本价.
const QStringList &saleLineColumns();

// A sales posting's ledger header dated `date`: a return's ("RK-", "销售退货")
// or a sale's ("CK-", "货品销售"); the caller fills in the bill's texts.
LedgerHeader saleLedgerHeader(bool isReturn, const BillDate &date);

// Inserts a sales header row of `values` into `table` under `number`, raised
// while another bill holds it; the ledger header `ledgerId` (when not empty)
// then names the number stored. Returns it. Throws okv::lines::Refusal when
// `number` is taken and has no sequence to raise.
QString insertSaleHeader(const QSqlDatabase &db, const QString &table, const QString &number,
                         const QList<std::pair<QString, QVariant>> &values, const QString &ledgerId);

// Saves the bill of its mode. Returns saved with the mode's notice, or the
// refusal with nothing stored; throws DbError on a database failure, with
// nothing stored either.
SaleResult postSalesBill(const QSqlDatabase &db, const SaleInput &bill);

} // namespace okv::sales
