/*
 * Turns a PrintHeader and its line bands into a filled report for the shared tongyong.json
 * template. A table indexed by kind supplies the title, the partner caption and four signature
 * slots, and each slot names the entry-form control whose person is printed there. That is why
 * PrintHeader::people has to be keyed by control names, whether it was filled from the form or
 * from a stored bill.
 */
#include "InternalBillPrint.h"

#include "InternalBills.h"
#include "gUnitVemtrix.h"
#include "platform/db/Database.h"

namespace okv::internal {

namespace {

struct Signature {
    const char *caption;
    const char *control; // nullptr: the template's own text stays
};

struct KindPrint {
    const char *title;
    const char *partnerCaption;
    Signature signatures[4]; // Memo28 … Memo31
};

// The table is ordered by kind, so kind 1 is index 0. The range check has to come before the
// indexing; outside 1..7 it throws DbError, which callers must expect besides ReportError.
const KindPrint &kindPrint(int kind)
{
    static const KindPrint kinds[7] = {
        {"内部领用单", "领用单位:", {{"部门经理:", "Edit4"}, {"领用员:", "ComboBox6"}, {"发货员:", "ComboBox7"}, {"复核员:", "ComboBox10"}}},
        {"成品入库单", "相关单位:", {{"部门经理:", "Edit4"}, {"开单员:", "ComboBox2"}, {"送货员:", "ComboBox8"}, {"复核员:", "ComboBox10"}}},
        {"次品返工单", "返回部门:", {{"部门经理:", "Edit4"}, {"开单员:", "ComboBox2"}, {"送货员:", "ComboBox8"}, {"复核员:", "ComboBox10"}}},
        {"货品报损单", "报损部门:", {{"报损部门:", "ComboBox5"}, {nullptr, nullptr}, {"财务:", "ComboBox9"}, {"负责人:", "ComboBox2"}}},
        {"借出单", "借出单位:", {{"借出员:", "ComboBox4"}, {"发货员:", "ComboBox7"}, {"开票员:", "ComboBox11"}, {"复核员:", "ComboBox10"}}},
        {"归还单", "还回单位:", {{"还回人:", "ComboBox4"}, {"发货员:", "ComboBox7"}, {"开票员:", "ComboBox11"}, {"复核员:", "ComboBox10"}}},
        {"公司赠送单", "赠送单位:", {{"开票员:", "ComboBox11"}, {"发货员:", "ComboBox7"}, {"复核员:", "ComboBox10"}, {"送货员:", "ComboBox8"}}},
    };
    if (kind < 1 || kind > 7)
        throw DbError(QStringLiteral("未知的单据类别 %1").arg(kind));
    return kinds[kind - 1];
}

} // namespace

report::Report buildInternalBillReport(int kind, const PrintHeader &h, const QList<PrintLine> &lines)
{
    const KindPrint &k = kindPrint(kind);
    billprint::BillPrint p;
    p.templateName = QStringLiteral("tongyong.json");
    p.billNo = h.billNo;
    // Memo names are the template's object names, so renaming one there needs the same change
    // here. The title follows companyName directly; h.title replaces the kind's own title when it
    // is not empty.
    p.texts = {{QStringLiteral("Memo9"), h.billNo},
               {QStringLiteral("Memo5"), h.date},
               {QStringLiteral("Memo3"), h.partner},
               {QStringLiteral("Memo7"), h.remark},
               {QStringLiteral("Memo26"), h.totalQuantity},
               {QStringLiteral("Memo25"), h.totalAuxQuantity},
               {QStringLiteral("Memo27"), h.totalAmount},
               {QStringLiteral("Memo1"), companyName + (h.title.isEmpty() ? QString::fromUtf8(k.title) : h.title)},
               {QStringLiteral("Memo2"), QString::fromUtf8(k.partnerCaption)}};
    // Slot i fills object Memo(28 + i), so slot 0 is Memo28 and slot 3 is Memo31. Kind 4 has no
    // caption in slot 1, so Memo29 is skipped. A control absent from people gives an empty name,
    // not an error.
    for (int i = 0; i < 4; ++i) {
        const Signature &s = k.signatures[i];
        if (s.caption)
            p.signatures.append({QStringLiteral("Memo%1").arg(28 + i), QString::fromUtf8(s.caption),
                                 h.people.value(QLatin1String(s.control)), QString()});
    }
    p.lines = lines;
    return billprint::buildBillReport(p);
}

QList<PrintLine> storedPrintLines(const QSqlDatabase &db, int kind, const QString &billId)
{
    const KindInfo *info = kindInfo(kind);
    if (!info)
        throw DbError(QStringLiteral("未知的单据类别 %1").arg(kind));
    return billprint::storedPrintLines(db, info->lineTable, billId);
}

} // namespace okv::internal
