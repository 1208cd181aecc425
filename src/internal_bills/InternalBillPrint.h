#pragma once
// Printing an internal bill through the "tongyong" template by the bill print
// convention (BillPrint.h): the header objects and signatures per kind.
// The entry form prints from its fields; the list from the stored bill.

#include "BillPrint.h"
#include "platform/print/ReportRenderer.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace okv::internal {

struct PrintHeader {
    QString title; // after the company name; empty: the kind's own title
    QString billNo, date, partner, remark;
    QString totalQuantity, totalAuxQuantity, totalAmount;
    // Signature people by the entry form's control names (Edit4, ComboBox2,
    // ComboBox4, ComboBox5, ComboBox6 … ComboBox11).
    QHash<QString, QString> people;
};

using okv::billprint::PrintLine;

// The report filled and built; throws ReportError when the template is
// missing or unreadable.
report::Report buildInternalBillReport(int kind, const PrintHeader &header, const QList<PrintLine> &lines);

// The stored lines of a bill, in their stored order; the unit printed is 单位.
QList<PrintLine> storedPrintLines(const QSqlDatabase &db, int kind, const QString &billId);

} // namespace okv::internal
