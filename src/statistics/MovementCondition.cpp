/*
 * Strings the builder's conditions into one LedgerTerm, a call at a time, growing its SQL text and
 * its bound values together and returning the line to display. The fixed lists supply both the
 * wording and the column names, so what the user types reaches the statement only as a bound
 * value.
 */
#include "MovementCondition.h"

#include "platform/db/Dialect.h"

namespace okv::stats {

QStringList conditionCombinerItems()
{
    // Looked up by the enum's number in addMovementCondition, so the order here has to stay that
    // of ConditionCombiner.
    return {QStringLiteral("并且"), QStringLiteral("或者"), QStringLiteral("排除")};
}

QStringList conditionOperatorItems()
{
    return {QStringLiteral("等于(=)"), QStringLiteral("包含(like)")};
}

QStringList conditionFieldItems()
{
    // Same order as ConditionField, whose number picks the text; an entry moved here alone would
    // show one field while conditionColumn tests another.
    return {QStringLiteral("单据编号"), QStringLiteral("制单人"),   QStringLiteral("原因"),
            QStringLiteral("单据类别"), QStringLiteral("相关单位"), QStringLiteral("单位编号"),
            QStringLiteral("货品编号"), QStringLiteral("货品名称"), QStringLiteral("货品仓位"),
            QStringLiteral("货品类别"), QStringLiteral("相关部门")};
}

QString conditionColumn(ConditionField field)
{
    switch (field) {
    // 单据编号 and 单据类别 are the source bill's, as the detail ledger shows them.
    case ConditionField::BillNumber: return QStringLiteral("出入库单.引用单号");
    case ConditionField::Maker: return QStringLiteral("出入库单.制单人");
    case ConditionField::Reason: return QStringLiteral("出入库单.原因");
    case ConditionField::BillKind: return QStringLiteral("出入库单.引用类别");
    case ConditionField::Party: return QStringLiteral("出入库单.相关单位");
    case ConditionField::PartyCode: return QStringLiteral("出入库单.单位编号");
    case ConditionField::GoodsNumber: return QStringLiteral("出入库明细.编号");
    case ConditionField::GoodsName: return QStringLiteral("出入库明细.名称");
    case ConditionField::Location: return QStringLiteral("出入库明细.仓位");
    case ConditionField::GoodsCategory: return QStringLiteral("出入库明细.类别");
    case ConditionField::Department: return QStringLiteral("出入库单.相关部门");
    }
    return {};
}

QString addMovementCondition(const QSqlDatabase &db, LedgerTerm &combined, const ConditionInput &c)
{
    const QString column = conditionColumn(c.field);
    // Each condition adds exactly one bind, so the count gives the next free number: with two
    // binds held, the third condition gets mc2. Taking a bind out of the middle would make a later
    // name repeat one still in use.
    const QByteArray name = "mc" + QByteArray::number(combined.binds.size());
    const QString placeholder = QLatin1Char(':') + QString::fromLatin1(name);
    const bool contains = c.op == ConditionOperator::Contains;
    const QString predicate = contains ? dialect::likeClause(db, column, placeholder)
                                       : QStringLiteral("%1 = %2").arg(column, placeholder);
    combined.binds.append({name, contains ? dialect::containsPattern(c.value) : c.value});

    const QString fieldText = conditionFieldItems().at(int(c.field));
    const QString opText = conditionOperatorItems().at(int(c.op));
    const QString tail = fieldText + QStringLiteral("  ") + opText + QStringLiteral("   ") + c.value;
    // The first condition ignores its combiner, even 排除, and its display line has blanks where
    // later ones show the combiner.
    if (combined.sql.isEmpty()) {
        combined.sql = predicate;
        return QStringLiteral("       ") + tail;
    }
    // Text is only ever appended, so precedence decides the grouping: p, then 或者 q, then 排除 r
    // reads p OR q AND NOT r, which excludes r from q's lines but not from p's.
    switch (c.combiner) {
    case ConditionCombiner::And: combined.sql += QStringLiteral(" AND ") + predicate; break;
    case ConditionCombiner::Or: combined.sql += QStringLiteral(" OR ") + predicate; break;
    // NOT of a null comparison is null: a line with the column null stays out.
    case ConditionCombiner::Exclude:
        combined.sql += contains ? QStringLiteral(" AND NOT (%1)").arg(predicate)
                                 : QStringLiteral(" AND %1 <> %2").arg(column, placeholder);
        break;
    }
    return conditionCombinerItems().at(int(c.combiner)) + QStringLiteral("   ") + tail;
}

} // namespace okv::stats
