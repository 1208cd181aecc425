#pragma once
// The extra conditions of the two stock ledgers' statements: each one SQL term
// over 出入库单 and 出入库明细 whose values are bound by name, never pasted.

#include "platform/db/Database.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <utility>

namespace okv::stats {

struct LedgerTerm {
    QString sql;                                   // empty: no condition
    QList<std::pair<QByteArray, QVariant>> binds;  // placeholder names without ':'

    bool isEmpty() const { return sql.isEmpty(); }
    // " AND (sql)", or nothing for an empty term: the term enters a statement
    // as one parenthesised whole, whatever and/or it holds.
    QString andClause() const;
    void bindTo(okv::Sql &statement) const;
};

// A run's date range. 制单日期 is text: from <= date < the day after `to`, so
// the whole last day counts also for a stored date with a trailing blank or a
// time; a from date after the to date selects nothing.
struct LedgerRange {
    QDate from;
    QDate to;
};
// The range over `column` with the placeholders :rangeFrom and :rangeEnd.
LedgerTerm rangeTerm(const QString &column, const LedgerRange &range);

// The entries of both ledgers' ComboBox1, in list order.
enum class SearchField { GoodsNumber, GoodsName, Location, ShowAll };
QStringList searchFieldItems();
// The search filter: the text anywhere in the field's line column (a quote, %
// or _ finds itself); no condition for ShowAll or an empty text.
LedgerTerm searchTerm(const QSqlDatabase &db, SearchField field, const QString &text);

} // namespace okv::stats
