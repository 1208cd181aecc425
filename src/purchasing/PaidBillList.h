#pragma once
// The posted-bill list of a purchasing bill that carries a total, what was
// paid on it and what is left owed (goods receipts, purchase returns): the
// same ten columns first, the bill's own staff columns after 备注, 是否红冲
// last; searched by 单据编号, 供应商, the clerk and the reversal's operator.

#include "PostedList.h"

namespace okv::purchasing {

// Master grid columns both lists share, in grid order.
enum PaidBillColumn { PbId, PbKey, PbBillNo, PbDate, PbClerk, PbSupplier, PbTotal, PbPaid, PbOwed, PbRemark, PbStaff };

struct PaidBillList {
    QString headerTable, lineTable;
    QStringList lineColumns = {};     // empty: those of every bill that moved stock
    QString state;                    // of the listed bills
    QString date, clerk, total, paid; // the column names that differ
    QStringList staff;                // after 备注, exported in this order
    QString totalsLabel;
};

billlist::PostedListKind paidBillListKind(const PaidBillList &list);

} // namespace okv::purchasing
