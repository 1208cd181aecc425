#pragma once
// The bill print convention that every printed bill follows: a template from
// reports/, header objects filled by name, signature objects that carry the
// role caption and, unless printSignature is 1, the person; the banner object
// always printing bannerLine; then the title and header bands, one line band
// per goods line with its line objects filled just before, the totals footer
// and the page footer. Each bill fills a BillPrint with its own content.

#include "platform/ReportRenderer.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

class QTableWidget;
class QWidget;

namespace okv::billprint {

// One goods line as it prints; `discount` only where the template has an
// object for it.
struct PrintLine {
    QString name, spec, auxQuantity, quantity, unit, price, amount, discount = {};
};

struct Signature {
    QString object;  // Memo28 …
    QString caption; // "部门经理:" …
    QString name;    // the person; left out when printSignature is 1
    QString alone;   // what prints then, when not the caption itself ("开票员")
};

struct BillPrint {
    QString templateName;                           // e.g. "tongyong.json"
    QString billNo;                                 // names the print job and a PDF of it
    QString bannerObject = QStringLiteral("Memo4");
    QList<std::pair<QString, QString>> texts;       // header objects, set in this order
    QList<Signature> signatures;
    QStringList headBands = {QStringLiteral("报表标题1"), QStringLiteral("主项头1"), QStringLiteral("主项头3")};
    // Objects of a line band, one per PrintLine field in its order (as many
    // as the template prints).
    QStringList lineObjects = {QStringLiteral("Memo18"), QStringLiteral("Memo19"), QStringLiteral("Memo20"),
                               QStringLiteral("Memo21"), QStringLiteral("Memo22"), QStringLiteral("Memo23"),
                               QStringLiteral("Memo24")};
    QList<PrintLine> lines;
    // Lines of a template with more line objects than PrintLine has fields:
    // per line one text per entry of lineObjects; printed after `lines`.
    QList<QStringList> lineTexts;
};

// Builds a report and shows its preview (nothing when the build gives none);
// a missing template or a database failure is shown as an error over `form`.
void previewPrint(QWidget *form, const std::function<std::optional<report::Report>()> &build);

// The signature text by the printSignature rule: caption alone, or caption
// and name joined without a blank.
QString signatureText(const QString &caption, const QString &name);

// The report filled and its bands output; throws report::ReportError when the
// template is missing or unreadable.
report::Report buildBillReport(const BillPrint &print);

// The header of a bill printed through "tongyong2" (goods receipts, purchase
// returns): who it goes to or comes from, what was paid and what is owed.
struct PartyBillHeader {
    QString title;                                  // Memo1
    QString partyCaption, party;                    // Memo2, Memo3
    QString date, remark, billNo;                   // Memo5, Memo7, Memo9
    QString paidCaption, paid, owed;                // Memo6, Memo8, Memo11
    QString totalAuxQuantity, totalQuantity, total; // Memo25, Memo26, Memo27
    QList<Signature> signatures;                    // Memo28 to Memo31
};

// The "tongyong2" report of `header` with one line band per line; throws
// report::ReportError when the template is missing or unreadable.
report::Report buildPartyBillReport(const PartyBillHeader &header, const QList<PrintLine> &lines);

// The sums of 数量, 辅助数量 and 金额 (or `amountColumn`) over a bill's
// stored lines in `lineTable`, computed by the database; "0" when it has
// none. Throws DbError.
struct LineSums {
    QString quantity, auxQuantity, amount;
};
LineSums storedLineSums(const QSqlDatabase &db, const QString &lineTable, const QString &billId,
                        const QString &amountColumn = QStringLiteral("金额"));

// The stored lines of a bill in `lineTable` (a table named by our code), in
// their stored order; the unit printed is 单位, the amount `amountColumn`,
// the discount 折扣 when `discountColumn`. Throws DbError.
QList<PrintLine> storedPrintLines(const QSqlDatabase &db, const QString &lineTable, const QString &billId,
                                  const QString &amountColumn = QStringLiteral("金额"), bool discountColumn = false);

// The lines of a bill form's goods grid in the standard layout (column 1 编号,
// 2 名称, 3 规格, 5 辅助单位, 6 辅助数量, 7 数量, 8 单价, 9 金额), top to
// bottom, skipping rows without 编号; the unit printed is 辅助单位.
QList<PrintLine> gridPrintLines(const QTableWidget *grid);

} // namespace okv::billprint
