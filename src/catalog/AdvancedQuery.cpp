/*
 * Builds a search condition over 货品目录 one comparison at a time and turns the result into a goods
 * filter for the stock view. The SQL text and its bound values travel together in one
 * StockQueryCondition, which is copied and extended, so the caller's earlier condition stays as it
 * was. The caption lists follow the enum order, because conditionLine indexes them by enum value.
 */
#include "AdvancedQuery.h"

#include "platform/db/Dialect.h"

#include <stdexcept>

namespace okv::catalog {

QStringList joinerCaptions()
{
    return {QStringLiteral("并且"), QStringLiteral("或者"), QStringLiteral("排除")};
}

QStringList operatorCaptions()
{
    return {QStringLiteral("等于(=)"), QStringLiteral("包含(like)")};
}

const QStringList &queryFields()
{
    static const QStringList fields = {
        QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("仓位"),   QStringLiteral("助记码"),
        QStringLiteral("规格"), QStringLiteral("类别"), QStringLiteral("供应商"),
    };
    return fields;
}

StockQueryCondition addCondition(const QSqlDatabase &db, const StockQueryCondition &sofar, QueryJoiner joiner,
                                 const QString &field, QueryOperator op, const QString &value)
{
    // The field name becomes part of the SQL text, where a placeholder cannot stand for a column,
    // so only the listed names are let through.
    if (!queryFields().contains(field))
        throw std::invalid_argument("advanced query: unknown field");

    const bool first = sofar.isEmpty();
    StockQueryCondition out = first ? StockQueryCondition() : sofar;
    // The first condition has nothing to be excluded from, so it is never negated, whatever joiner
    // is passed.
    const bool negate = !first && joiner == QueryJoiner::Exclude;
    const QString column = QStringLiteral("货品目录.") + field;
    // The number comes from the binds already held: with aq1 and aq2 present the next one is aq3.
    // A call adds exactly one bind, which keeps the names distinct.
    const QString name = QStringLiteral("aq%1").arg(out.binds.size() + 1);
    const QString holder = QLatin1Char(':') + name;

    QString simple;
    if (op == QueryOperator::Equals) {
        simple = column + (negate ? QStringLiteral(" <> ") : QStringLiteral(" = ")) + holder;
        // A null text would bind as NULL and match nothing; the empty text is asked for.
        out.binds.insert(name, value.isNull() ? QStringLiteral("") : value);
    } else {
        const QString like = okv::dialect::likeClause(db, column, holder);
        simple = negate ? QStringLiteral("NOT (") + like + QLatin1Char(')') : like;
        out.binds.insert(name, okv::dialect::containsPattern(value));
    }

    if (first)
        out.sql = simple;
    else
        out.sql += (joiner == QueryJoiner::Or ? QStringLiteral(" OR ") : QStringLiteral(" AND ")) + simple;
    return out;
}

QString conditionLine(bool first, QueryJoiner joiner, const QString &field, QueryOperator op, const QString &value)
{
    const QString lead = first ? QString(7, QLatin1Char(' '))
                               : joinerCaptions().value(int(joiner)) + QString(3, QLatin1Char(' '));
    return lead + field + QString(2, QLatin1Char(' ')) + operatorCaptions().value(int(op))
        + QString(3, QLatin1Char(' ')) + value;
}

okv::stock::GoodsFilter queryFilter(const StockQueryCondition &condition)
{
    return okv::stock::GoodsFilter::custom(condition.sql, condition.binds, okv::stock::labelReload);
}

} // namespace okv::catalog
