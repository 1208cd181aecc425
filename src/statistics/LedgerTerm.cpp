/*
 * Builds the date and search conditions of the ledgers' statements as SQL text with named
 * placeholders, and keeps the values beside the text until bindTo hands them to the statement. The
 * names in sql and in binds have to agree, and a statement that takes in andClause needs bindTo as
 * well.
 */
#include "LedgerTerm.h"

#include "platform/db/Dialect.h"

namespace okv::stats {

QString LedgerTerm::andClause() const
{
    return isEmpty() ? QString() : QStringLiteral(" AND (%1)").arg(sql);
}

void LedgerTerm::bindTo(okv::Sql &statement) const
{
    for (const auto &[name, value] : binds)
        statement.bind(name.constData(), value);
}

LedgerTerm rangeTerm(const QString &column, const LedgerRange &range)
{
    const QString iso = QStringLiteral("yyyy-MM-dd");
    // ISO dates sort as text in date order: 2024-01-01 to 2024-01-31 becomes >= '2024-01-01' AND <
    // '2024-02-01', which takes in '2024-01-31 10:00'.
    return {QStringLiteral("%1 >= :rangeFrom AND %1 < :rangeEnd").arg(column),
            {{"rangeFrom", range.from.toString(iso)}, {"rangeEnd", range.to.addDays(1).toString(iso)}}};
}

QStringList searchFieldItems()
{
    return {QStringLiteral("货品编号"), QStringLiteral("货品名称"), QStringLiteral("货品仓位"),
            QStringLiteral("显示全部")};
}

LedgerTerm searchTerm(const QSqlDatabase &db, SearchField field, const QString &text)
{
    QString column;
    switch (field) {
    case SearchField::GoodsNumber: column = QStringLiteral("出入库明细.编号"); break;
    case SearchField::GoodsName: column = QStringLiteral("出入库明细.名称"); break;
    case SearchField::Location: column = QStringLiteral("出入库明细.仓位"); break;
    case SearchField::ShowAll: return {};
    }
    if (text.isEmpty())
        return {};
    return {okv::dialect::likeClause(db, column, QStringLiteral(":search")),
            {{"search", okv::dialect::containsPattern(text)}}};
}

} // namespace okv::stats
