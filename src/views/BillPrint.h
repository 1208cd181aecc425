#pragma once
// The bill print convention that every printed bill follows: a template from
// reports/, header objects filled by name, signature objects that carry the
// role caption and, unless printSignature is 1, the person; the banner object
// always printing bannerLine; then the title and header bands, one line band
// per goods line with its line objects filled just before, the totals footer
// and the page footer. Each bill fills a BillPrint with its own content.

#include "platform/print/ReportRenderer.h"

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

// A bill through "tongyong1" under the company's letterhead: the address
// line in Memo6, spaced alike on every bill and from the form or the list,
// and the main business in Memo8, the banner in Memo11, the band 主项头2
// among the head bands. The bill adds its texts after these.
BillPrint letterheadPrint(const QString &billNo);

// Builds a report and shows its preview (nothing when the build gives none);
// a missing template or a database failure is shown as an error over `form`.
void previewPrint(QWidget *form, const std::function<std::optional<report::Report>()> &build);

// The signature text by the printSignature rule: caption alone, or caption
// and name joined without a blank.
QString signatureText(const QString &caption, const QString &name);

// The report filled and its bands output; throws report::ReportError when the
// template is missing or unreadable.
report::Report buildBillReport(const BillPrint &print);

// What the header of every bill that is paid for prints under these names;
// each value is the text shown.
struct PrintedHeader {
    QString billNo, date, remark;
    QString owed; // 挂账金额
    QString totalQuantity, totalAuxQuantity;
};

// The header of a bill printed through "tongyong2" (goods receipts, purchase
// and sales returns): who it goes to or comes from, what was paid and what
// is owed. Memo9, Memo5, Memo7, Memo11, Memo26 and Memo25 print the
// PrintedHeader's values in its order.
struct PartyBillHeader : PrintedHeader {
    QString title;               // Memo1
    QString partyCaption, party; // Memo2, Memo3
    QString paidCaption, paid;   // Memo6, Memo8
    QString total;               // Memo27
    QList<Signature> signatures; // Memo28 to Memo31
};

// The signatures Memo28 to Memo31: each caption with the person at its place.
QList<Signature> partySignatures(const QStringList &captions, const QStringList &names);
// Those of a returned-goods bill: 负责人, 发货员, 复核员 and 送货员, each
// caption ending in `colon`.
QList<Signature> returnSignatures(const QStringList &names, const QString &colon = QStringLiteral(":"));

// The "tongyong2" report of `header` with one line band per line; throws
// report::ReportError when the template is missing or unreadable.
report::Report buildPartyBillReport(const PartyBillHeader &header, const QList<PrintLine> &lines);

// Header columns of a stored bill, their names separated by blanks, and the
// values they print into, in the same order.
struct StoredColumns {
    QString names;
    QList<QString *> values;
};

// Reads the header with this ID in `table` (a table named by our code) into
// the values: `texts` as stored, `numbers` by numberText. False, nothing
// read, when no header has the ID. Throws DbError.
bool readStoredHeader(const QSqlDatabase &db, const QString &table, const QString &billId, const StoredColumns &texts,
                      const StoredColumns &numbers = {});

// The sums of 数量, 辅助数量 and 金额 (or `amountColumn`) over a bill's
// stored lines in `lineTable`, computed by the database; "0" when it has
// none. Throws DbError.
struct LineSums {
    QString quantity, auxQuantity, amount;
};
LineSums storedLineSums(const QSqlDatabase &db, const QString &lineTable, const QString &billId,
                        const QString &amountColumn = QStringLiteral("金额"));
// The same sums, 数量 and 辅助数量 written into `header`'s totals.
LineSums storedLineSums(const QSqlDatabase &db, const QString &lineTable, const QString &billId,
                        PrintedHeader &header, const QString &amountColumn = QStringLiteral("金额"));

// A stored bill's printout and how many lines it prints.
struct StoredPrint {
    report::Report report;
    int lineCount = 0;
};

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
