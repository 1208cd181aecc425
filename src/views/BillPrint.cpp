/*
 * Turns a bill into a report built from a template and shows its preview. Callers describe the
 * bill in a BillPrint, with its texts, signatures, bands and lines, and buildBillReport() sets the
 * texts and outputs the bands from top to bottom. The lines come either from the database through
 * the stored... functions or from an entry grid through gridPrintLines(). previewPrint() wraps
 * building and showing, so errors from both end in a message box.
 */
#include "BillPrint.h"

#include "Numeric.h"
#include "Reports.h"
#include "gUnitVemtrix.h"
#include "platform/db/Database.h"
#include "platform/MessageBox.h"

#include <QTableWidget>

namespace okv::billprint {

// Gives a starting point with the company's texts and the head bands in printing order; the caller
// still adds its lines and signatures.
BillPrint letterheadPrint(const QString &billNo)
{
    BillPrint p;
    p.templateName = QStringLiteral("tongyong1.json");
    p.bannerObject = QStringLiteral("Memo11");
    p.billNo = billNo;
    p.texts = {{QStringLiteral("Memo6"), QStringLiteral("地址：") + companyAddress + QStringLiteral("  电话：") + companyPhone
                                             + QStringLiteral("   传真:") + companyFax},
               {QStringLiteral("Memo8"), mainBusiness}};
    p.headBands = {QStringLiteral("报表标题1"), QStringLiteral("主项头1"), QStringLiteral("主项头2"),
                   QStringLiteral("主项头3")};
    return p;
}

void previewPrint(QWidget *form, const std::function<std::optional<report::Report>()> &build)
{
    // Building runs inside the try as well, so a template that fails to load is reported too. When
    // build() returns nothing, neither a preview nor a message appears.
    try {
        if (std::optional<report::Report> r = build())
            r->preview(form);
    } catch (const report::ReportError &e) {
        okv::msg::warn(form, appTitle, e.message());
    } catch (const std::exception &e) {
        okv::msg::warn(form, appTitle, okv::errorText(e));
    }
}

QString signatureText(const QString &caption, const QString &name)
{
    // With printSignature at 1 the name is left off and the caption stands alone.
    return printSignature == 1 ? caption : caption + name;
}

report::Report buildBillReport(const BillPrint &p)
{
    report::Report r(report::Template::load(reportPath(p.templateName)));
    r.setDocumentName(p.billNo);
    for (const auto &[object, text] : p.texts)
        r.setText(object, text);
    // Signatures are set after the plain texts, so they win where both name the same object. The
    // text in alone replaces the caption only when printSignature is 1 and alone is not empty.
    for (const Signature &s : p.signatures)
        r.setText(s.object, printSignature == 1 && !s.alone.isEmpty() ? s.alone : signatureText(s.caption, s.name));
    // The banner always prints the program's own line.
    if (r.text(p.bannerObject) != bannerLine)
        r.setText(p.bannerObject, bannerLine);

    // Texts have to be set before this point, because a band is output with what its objects hold
    // at that moment. The line loops below rely on this when they refill the same objects for each
    // row.
    for (const QString &band : p.headBands)
        r.outputBand(band);
    for (const PrintLine &l : p.lines) {
        // The order here is a contract with lineObjects, which are matched by position: three
        // objects receive the name, the specification and the auxiliary quantity, and the other
        // values are not printed.
        const QString values[] = {l.name, l.spec, l.auxQuantity, l.quantity, l.unit, l.price, l.amount, l.discount};
        for (int i = 0; i < p.lineObjects.size() && i < int(std::size(values)); ++i)
            r.setText(p.lineObjects.at(i), values[i]);
        r.outputBand(QStringLiteral("主项数据1"));
    }
    // These rows are already in the order of lineObjects and print after p.lines. Give each row a
    // text for every object, since the loop sets only those present.
    for (const QStringList &texts : p.lineTexts) {
        for (int i = 0; i < p.lineObjects.size() && i < texts.size(); ++i)
            r.setText(p.lineObjects.at(i), texts.at(i));
        r.outputBand(QStringLiteral("主项数据1"));
    }
    r.outputBand(QStringLiteral("主项脚1"));
    r.outputBand(QStringLiteral("页脚1"));
    return r;
}

QList<Signature> partySignatures(const QStringList &captions, const QStringList &names)
{
    QList<Signature> signatures;
    // Four captions fill Memo28 to Memo31. A missing name becomes an empty text, because value()
    // accepts an index past the end.
    for (int i = 0; i < captions.size(); ++i)
        signatures.append({QStringLiteral("Memo%1").arg(28 + i), captions.at(i), names.value(i), {}});
    return signatures;
}

QList<Signature> returnSignatures(const QStringList &names, const QString &colon)
{
    QStringList captions;
    // The names have to arrive in this same order of roles, as they are paired by position.
    for (const QString &role : {QStringLiteral("负责人"), QStringLiteral("发货员"), QStringLiteral("复核员"), QStringLiteral("送货员")})
        captions << role + colon;
    return partySignatures(captions, names);
}

report::Report buildPartyBillReport(const PartyBillHeader &h, const QList<PrintLine> &lines)
{
    // The head bands and line objects are not set here, so those of a default BillPrint apply.
    BillPrint p;
    p.templateName = QStringLiteral("tongyong2.json");
    p.billNo = h.billNo;
    p.texts = {{QStringLiteral("Memo1"), h.title},        {QStringLiteral("Memo2"), h.partyCaption},
               {QStringLiteral("Memo3"), h.party},        {QStringLiteral("Memo5"), h.date},
               {QStringLiteral("Memo6"), h.paidCaption},  {QStringLiteral("Memo7"), h.remark},
               {QStringLiteral("Memo8"), h.paid},         {QStringLiteral("Memo9"), h.billNo},
               {QStringLiteral("Memo11"), h.owed},        {QStringLiteral("Memo25"), h.totalAuxQuantity},
               {QStringLiteral("Memo26"), h.totalQuantity}, {QStringLiteral("Memo27"), h.total}};
    p.signatures = h.signatures;
    p.lines = lines;
    return buildBillReport(p);
}

bool readStoredHeader(const QSqlDatabase &db, const QString &table, const QString &billId, const StoredColumns &texts,
                      const StoredColumns &numbers)
{
    // Names are separated by spaces, so "编号 备注" becomes "编号, 备注" in the select. Table and column
    // names become part of the statement text, while the bill id is bound. Only the first row by
    // 流水号 is read, and without one the values stay untouched.
    const QStringList names = texts.names.split(u' ', Qt::SkipEmptyParts)
                              + numbers.names.split(u' ', Qt::SkipEmptyParts);
    Sql q(db, QStringLiteral("select %2 from %1 where ID = :id order by 流水号").arg(table, names.join(QStringLiteral(", "))));
    q.exec({{"id", billId}});
    if (!q.next())
        return false;
    // The index runs on from the texts into the numbers, so each list needs exactly as many
    // pointers as it has names, or later values land in the wrong place.
    int c = 0;
    for (QString *value : texts.values)
        *value = q.text(c++);
    for (QString *value : numbers.values)
        *value = numberText(q.value(c++));
    return true;
}

LineSums storedLineSums(const QSqlDatabase &db, const QString &lineTable, const QString &billId, PrintedHeader &header,
                        const QString &amountColumn)
{
    // Stores both quantities in the header, but the amount is only returned and the caller has to
    // place it.
    LineSums sums = storedLineSums(db, lineTable, billId, amountColumn);
    header.totalQuantity = sums.quantity;
    header.totalAuxQuantity = sums.auxQuantity;
    return sums;
}

LineSums storedLineSums(const QSqlDatabase &db, const QString &lineTable, const QString &billId,
                        const QString &amountColumn)
{
    Sql q(db, QStringLiteral("select sum(数量), sum(辅助数量), sum(%2) from %1 where ID = :id").arg(lineTable, amountColumn));
    q.exec({{"id", billId}});
    const bool any = q.next();
    const auto sum = [&](int c) { return numberText(any ? q.value(c).toDouble() : 0.0); };
    return {sum(0), sum(1), sum(2)};
}

QList<PrintLine> storedPrintLines(const QSqlDatabase &db, const QString &lineTable, const QString &billId,
                                  const QString &amountColumn, bool discountColumn)
{
    QList<PrintLine> lines;
    // Without a discount column a null is selected in its place, so the statement keeps eight
    // columns, and the printed discount is left empty.
    Sql q(db, QStringLiteral("select 名称, 规格, 辅助数量, 数量, 单位, 单价, %2, %3 from %1 where ID = :id order by 流水号")
                  .arg(lineTable, amountColumn, discountColumn ? QStringLiteral("折扣") : QStringLiteral("null")));
    q.exec({{"id", billId}});
    while (q.next())
        lines.append({q.text(0), q.text(1), numberText(q.value(2)), numberText(q.value(3)), q.text(4),
                      numberText(q.value(5)), numberText(q.value(6)), discountColumn ? numberText(q.value(7)) : QString()});
    return lines;
}

QList<PrintLine> gridPrintLines(const QTableWidget *grid)
{
    // Positions of the columns in the entry grid; they have to follow any change to its layout.
    // The printed unit is taken from the auxiliary unit column.
    enum { No = 1, Name = 2, Spec = 3, AuxUnit = 5, AuxQuantity = 6, Quantity = 7, Price = 8, Amount = 9 };
    auto cell = [grid](int row, int col) {
        // A QTableWidget returns null for a cell that never got an item, which counts as empty
        // here.
        const QTableWidgetItem *it = grid->item(row, col);
        return it ? it->text() : QString();
    };
    QList<PrintLine> lines;
    for (int r = 0; r < grid->rowCount(); ++r) {
        // A row without a number in column 1 is treated as unused and skipped, even between filled
        // rows.
        if (cell(r, No).isEmpty())
            continue;
        lines.append({cell(r, Name), cell(r, Spec), cell(r, AuxQuantity), cell(r, Quantity), cell(r, AuxUnit),
                      cell(r, Price), cell(r, Amount), {}});
    }
    return lines;
}

} // namespace okv::billprint
