#pragma once
// Bill numbers: prefix + UTC yyMMdd + "-" + sequence ("RK-240301-001").
// The sequence follows the highest number of that prefix and day and has at
// least three digits; after 999 it goes on with more ("1000"). Numbers are
// unique per table (unique index); an insert that meets a taken number raises
// it and tries again.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QList>
#include <QVariant>
#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

namespace okv {

// The next number of `prefix` for today (UTC) in table.column. One indexed
// query; stored numbers whose sequence is not all digits are passed over.
QString nextBillNumber(const QSqlDatabase &db, const QString &table, const QString &column,
                       const QString &prefix);

// A master-data code: prefix + UTC yyMMdd + sequence without a dash
// ("DW240301001"), the sequence made as for bill numbers.
QString nextMasterCode(const QSqlDatabase &db, const QString &table, const QString &column,
                       const QString &prefix);

// The code with its sequence (what follows the two letters and yyMMdd) raised
// by one, at least three digits wide; empty when it has no sequence of three
// or more digits there.
QString raiseMasterCode(const QString &code);

// Stores a row under `number`, raising the number (sanhao) for as long as
// `tryInsert` reports it taken; returns the number stored. `tryInsert` must
// return false only when the number is taken, which an insert written with
// onTakenNumberSkip() reports as no row changed. Meant to run inside the
// caller's transaction.
QString insertWithFreeNumber(QString number, const std::function<bool(const QString &)> &tryInsert);

// Inserts one row of `values` (by column) into `table` under `number` in
// `numberColumn`, raised for as long as it is taken (insertWithFreeNumber);
// returns the number stored, or nothing when `number` is taken and has no
// numeric sequence to raise. Meant to run inside the caller's transaction.
std::optional<QString> insertNumberedRow(const QSqlDatabase &db, const QString &table, const QString &numberColumn,
                                         const QString &number, const QList<std::pair<QString, QVariant>> &values);

// A bill as entered for a BillPress: its header fields, then the
// cells of its rows that hold anything (empty grid rows are no content).
template <class Rows>
QStringList billContent(QStringList header, const Rows &rows)
{
    for (const auto &row : rows) {
        if (std::all_of(row.cbegin(), row.cend(), [](const QString &c) { return c.trimmed().isEmpty(); }))
            continue;
        header << QString::number(row.size());
        for (const QString &cell : row)
            header << cell;
    }
    return header;
}

// " ON CONFLICT (column) DO NOTHING": lets an insert meet a taken number
// without aborting the transaction (PostgreSQL aborts on a failed statement).
QString onTakenNumberSkip(const QString &column);

} // namespace okv

// The number with its sequence (the digits after the last "-") raised by one,
// kept at least three digits wide: "CK-240301-005" -> "CK-240301-006", "-999" -> "-1000".
// Throws DbError when the number has no numeric sequence.
QString sanhao(const QString &number);
