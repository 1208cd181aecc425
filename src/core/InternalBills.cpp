/*
 * Holds the fixed facts of the internal bill kinds in one table built on first use, and hands them
 * out by kind number. kindInfo() checks the number and returns a pointer into that table;
 * nextBillNumber() goes through it to learn which header table and prefix to count in. The line
 * columns are a separate list, because the kinds share one set. Nothing here changes after it is
 * built, so callers may keep the pointers and references they get.
 */
#include "InternalBills.h"

#include "BillNumbers.h"
#include "platform/db/Database.h"

#include <QStringList>

namespace okv::internal {

namespace {

HeaderColumn col(const char *column, const char *control)
{
    return {QString::fromUtf8(column), QString::fromUtf8(control)};
}

// A row's position is its lookup key: kindInfo() takes kind - 1 as the index and does not compare
// the `kind` field, so rows must stay in ascending order without gaps. The values fill KindInfo by
// position too, so a new field there has to be added at the same place in every row. Direction and
// ledger kind go together: Out with Out, In with In, and None with no ledger kind and an empty
// ledger word. Receiving kinds have an empty shortage text. Words that look alike are not
// interchangeable: kind 7 is captioned 公司赠送 but its ledger word is 货品赠送.
const QList<KindInfo> &kinds()
{
    static const QList<KindInfo> table = {
        {1, QStringLiteral("车间领用"), QStringLiteral("车间领用"), QStringLiteral("车间领用明细"),
         QStringLiteral("NBLY-"), Direction::Out, QStringLiteral("已审核"), QStringLiteral("车间领用"),
         okv::LedgerKind::Out, QStringLiteral("行库存不足不能进行车间领用操作"),
         {col("领用部门", "ComboBox5"), col("部门编号", "Edit8"), col("部门经理", "Edit4"),
          col("领用员", "ComboBox6"), col("发货员", "ComboBox7"), col("复核员", "ComboBox10")},
         QStringLiteral("经办人")},
        {2, QStringLiteral("成品入库"), QStringLiteral("成品入库单"), QStringLiteral("成品入库明细"),
         QStringLiteral("CPRK-"), Direction::In, QStringLiteral("已审核"), QStringLiteral("成品入库"),
         okv::LedgerKind::In, QString(),
         {col("相关单位", "ComboBox5"), col("单位编号", "Edit8"), col("部门经理", "Edit4"),
          col("送货员", "ComboBox8"), col("复核员", "ComboBox10")},
         QStringLiteral("开单员")},
        {3, QStringLiteral("次品返工"), QStringLiteral("次品返工单"), QStringLiteral("次品返工明细"),
         QStringLiteral("CPFG-"), Direction::Out, QStringLiteral("已审核"), QStringLiteral("次品返工"),
         okv::LedgerKind::Out, QStringLiteral("行库存不足不能进行次品返工操作"),
         {col("相关单位", "ComboBox5"), col("单位编号", "Edit8"), col("部门经理", "Edit4"),
          col("送货员", "ComboBox8"), col("复核员", "ComboBox10")},
         QStringLiteral("开单员")},
        {4, QStringLiteral("货品报损"), QStringLiteral("货品报损单"), QStringLiteral("货品报损明细"),
         QStringLiteral("HPBS-"), Direction::None, QStringLiteral("待审核"), QString(), std::nullopt,
         stockShortText,
         {col("报损部门", "ComboBox5"), col("部门编号", "Edit8"), col("部门经理", "Edit4"),
          col("财务", "ComboBox9")},
         QStringLiteral("开单员")},
        {5, QStringLiteral("货品借出"), QStringLiteral("借出单"), QStringLiteral("借出单明细"),
         QStringLiteral("HPJC-"), Direction::Out, QStringLiteral("已审核"), QStringLiteral("货品借出"),
         okv::LedgerKind::Out, QStringLiteral("行库存不足不能进行借出操作"),
         {col("借出单位", "ComboBox5"), col("单位编号", "Edit8"), col("借出员", "ComboBox4"),
          col("发货员", "ComboBox7"), col("开票员", "ComboBox11"), col("复核员", "ComboBox10")},
         QStringLiteral("开单员")},
        {6, QStringLiteral("货品归还"), QStringLiteral("归还单"), QStringLiteral("归还单明细"),
         QStringLiteral("HPGH-"), Direction::In, QStringLiteral("已审核"), QStringLiteral("货品归还"),
         okv::LedgerKind::In, QString(),
         {col("归还单位", "ComboBox5"), col("单位编号", "Edit8"), col("归还员", "ComboBox4"),
          col("发货员", "ComboBox7"), col("开票员", "ComboBox11"), col("复核员", "ComboBox10")},
         QStringLiteral("开单员")},
        {7, QStringLiteral("公司赠送"), QStringLiteral("赠送单"), QStringLiteral("赠送明细"),
         QStringLiteral("HPZS-"), Direction::Out, QStringLiteral("已审核"), QStringLiteral("货品赠送"),
         okv::LedgerKind::Out, QStringLiteral("行库存不足不能进行赠送操作"),
         {col("赠送单位", "ComboBox5"), col("单位编号", "Edit8"), col("送货员", "ComboBox8"),
          col("发货员", "ComboBox7"), col("开票员", "ComboBox11"), col("复核员", "ComboBox10")},
         QStringLiteral("开单员")},
    };
    return table;
}

} // namespace

const KindInfo *kindInfo(int kind)
{
    // Kind 3 reads index 2, 次品返工; kinds 0 and 8 give nullptr, which callers must test for.
    if (kind < 1 || kind > kinds().size())
        return nullptr;
    return &kinds().at(kind - 1);
}

// Order matters, as the posting's insert follows it: 辅助数量 comes before 数量, and each balance (结存,
// 辅助库存结存) before its earlier stock.
const QStringList &lineColumns()
{
    static const QStringList columns = {
        QStringLiteral("编号"),     QStringLiteral("名称"),         QStringLiteral("规格"),
        QStringLiteral("单位"),     QStringLiteral("辅助单位"),     QStringLiteral("辅助数量"),
        QStringLiteral("数量"),     QStringLiteral("单价"),         QStringLiteral("金额"),
        QStringLiteral("ID"),       QStringLiteral("条码"),         QStringLiteral("仓位"),
        QStringLiteral("供应商"),   QStringLiteral("类别"),         QStringLiteral("结存"),
        QStringLiteral("原有库存数量"), QStringLiteral("换算比率"), QStringLiteral("辅助库存结存"),
        QStringLiteral("原有辅助数量"), QStringLiteral("拼音码"),
    };
    return columns;
}

QString nextBillNumber(const QSqlDatabase &db, int kind)
{
    // An unknown kind gives an empty number without touching the database.
    const KindInfo *k = kindInfo(kind);
    if (!k)
        return QString();
    // The okv:: is needed: inside this namespace the plain name finds only the two-argument
    // function.
    return okv::nextBillNumber(db, k->headerTable, QStringLiteral("单据编号"), k->prefix);
}

} // namespace okv::internal
