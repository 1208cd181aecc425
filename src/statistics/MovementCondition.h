#pragma once
// The condition builder's logic: conditions on ledger header and line fields
// strung together into one flat and/or expression whose values are bound.
// The expression enters the ledgers' statements as one parenthesised term
// (LedgerTerm::andClause), so the join and the date range hold under any
// combination.

#include "LedgerTerm.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace okv::stats {

// The entries of the builder's drop-downs, in list order.
enum class ConditionCombiner { And, Or, Exclude };             // 并且, 或者, 排除
enum class ConditionOperator { Equals, Contains };             // 等于(=), 包含(like)
enum class ConditionField {
    BillNumber, Maker, Reason, BillKind, Party, PartyCode,     // header fields
    GoodsNumber, GoodsName, Location, GoodsCategory,           // line fields
    Department,                                                // header again
};
QStringList conditionCombinerItems();
QStringList conditionOperatorItems();
QStringList conditionFieldItems();
// The column a field tests; the only column names a condition can bring.
QString conditionColumn(ConditionField field);

struct ConditionInput {
    ConditionCombiner combiner = ConditionCombiner::And; // not used by the first condition
    ConditionField field = ConditionField::BillNumber;
    ConditionOperator op = ConditionOperator::Equals;
    QString value; // as typed; empty allowed
};

// Adds one condition to `combined` (empty: it is the first) and returns its
// line for the builder's list. The first contributes its plain predicate
// alone; a later one appends "AND p", "OR p" or, for 排除, "AND NOT p".
// Without parentheses of its own, so AND binds before OR. A negated predicate
// leaves out the lines whose tested column is null, as the plain one does.
// Placeholders are :mc0, :mc1, … in the order of adding.
QString addMovementCondition(const QSqlDatabase &db, LedgerTerm &combined, const ConditionInput &condition);

} // namespace okv::stats
