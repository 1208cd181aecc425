#include "InternalBillPrint.h"

#include "InternalBills.h"
#include "Numeric.h"
#include "Reports.h"
#include "gUnitVemtrix.h"
#include "platform/Database.h"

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
    report::Report r(report::Template::load(reportPath(QStringLiteral("tongyong.json"))));
    r.setText(QStringLiteral("Memo9"), h.billNo);
    r.setText(QStringLiteral("Memo5"), h.date);
    r.setText(QStringLiteral("Memo3"), h.partner);
    r.setText(QStringLiteral("Memo7"), h.remark);
    r.setText(QStringLiteral("Memo26"), h.totalQuantity);
    r.setText(QStringLiteral("Memo25"), h.totalAuxQuantity);
    r.setText(QStringLiteral("Memo27"), h.totalAmount);
    r.setText(QStringLiteral("Memo1"), companyName + (h.title.isEmpty() ? QString::fromUtf8(k.title) : h.title));
    r.setText(QStringLiteral("Memo2"), QString::fromUtf8(k.partnerCaption));
    for (int i = 0; i < 4; ++i) {
        const Signature &s = k.signatures[i];
        if (!s.caption)
            continue;
        QString text = QString::fromUtf8(s.caption);
        if (printSignature != 1)
            text += h.people.value(QLatin1String(s.control));
        r.setText(QStringLiteral("Memo%1").arg(28 + i), text);
    }
    // The banner always prints the program's own line.
    if (r.text(QStringLiteral("Memo4")) != bannerLine)
        r.setText(QStringLiteral("Memo4"), bannerLine);

    r.outputBand(QStringLiteral("报表标题1"));
    r.outputBand(QStringLiteral("主项头1"));
    r.outputBand(QStringLiteral("主项头3"));
    for (const PrintLine &l : lines) {
        r.setText(QStringLiteral("Memo18"), l.name);
        r.setText(QStringLiteral("Memo19"), l.spec);
        r.setText(QStringLiteral("Memo20"), l.auxQuantity);
        r.setText(QStringLiteral("Memo21"), l.quantity);
        r.setText(QStringLiteral("Memo22"), l.unit);
        r.setText(QStringLiteral("Memo23"), l.price);
        r.setText(QStringLiteral("Memo24"), l.amount);
        r.outputBand(QStringLiteral("主项数据1"));
    }
    r.outputBand(QStringLiteral("主项脚1"));
    r.outputBand(QStringLiteral("页脚1"));
    return r;
}

QList<PrintLine> storedPrintLines(const QSqlDatabase &db, int kind, const QString &billId)
{
    const KindInfo *info = kindInfo(kind);
    if (!info)
        throw DbError(QStringLiteral("未知的单据类别 %1").arg(kind));
    QList<PrintLine> lines;
    Sql q(db, QStringLiteral("select 名称, 规格, 辅助数量, 数量, 单位, 单价, 金额 from %1 where ID = :id order by 流水号")
                  .arg(info->lineTable));
    q.exec({{"id", billId}});
    while (q.next())
        lines.append({q.text(0), q.text(1), numberText(q.value(2)), numberText(q.value(3)), q.text(4),
                      numberText(q.value(5)), numberText(q.value(6))});
    return lines;
}

} // namespace okv::internal
