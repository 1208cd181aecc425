#pragma once
// The stock view's advanced query: simple conditions on a fixed set of goods
// columns, joined in the order they were added. Values are bound, never
// written into the statement.

#include "StockView.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace okv::catalog {

// Items of the dialog's combo boxes, in this order.
enum class QueryJoiner { And = 0, Or = 1, Exclude = 2 }; // 并且, 或者, 排除
enum class QueryOperator { Equals = 0, Contains = 1 };   // 等于(=), 包含(like)

QStringList joinerCaptions();
QStringList operatorCaptions();
// The columns of 货品目录 a condition may name; also the field list's items.
const QStringList &queryFields();

// A condition over 货品目录 with :placeholders and their values.
struct StockQueryCondition {
    QString sql;
    QVariantMap binds; // placeholder names without the colon
    bool isEmpty() const { return sql.isEmpty(); }
};

// `sofar` extended by one simple condition: joined by and / or, or by and
// with the negated form for 排除. An empty `sofar` is replaced and the joiner
// not used. Contains matches the value literally (%, _ and quotes included)
// anywhere in the column. Throws std::invalid_argument for a field outside
// queryFields().
StockQueryCondition addCondition(const QSqlDatabase &db, const StockQueryCondition &sofar, QueryJoiner joiner,
                                 const QString &field, QueryOperator op, const QString &value);

// The line the dialog lists for a condition: the first one indented by seven
// blanks, later ones led by their joiner.
QString conditionLine(bool first, QueryJoiner joiner, const QString &field, QueryOperator op, const QString &value);

// The stock view's list for a condition, totals labelled "合计:".
okv::stock::GoodsFilter queryFilter(const StockQueryCondition &condition);

} // namespace okv::catalog
