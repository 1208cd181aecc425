#pragma once
// What a pg_dump archive holds, read through pg_restore's listing.

#include "BackupCommon.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace okv::backup {

// The tables an archive holds, by schema, each with its columns, after
// checking that it reads whole (Archive). Throws Failure (NotABackup).
QMap<QString, QMap<QString, QStringList>> archiveSchemas(const QString &archive);
// Those of the schema public.
QMap<QString, QStringList> archiveTables(const QString &archive);

// What of an archive is the program's: its tables (as the server names
// them) in `schema`, each with the names of the indexes the program makes on
// it; `kept`: those of them that a restore leaves as the database has them.
struct OwnTables {
    QString schema = QStringLiteral("public");
    QMap<QString, QStringList> indexes;
    QStringList kept;
};

// An archive read once, for the checks of a restore and the list of what it
// restores: its listing first, without a server; then every entry read as a
// restore reads it, nothing of it run anywhere, the statements kept (never
// the rows but those asked for).
class Archive {
public:
    // Throws Failure (NotABackup).
    static Archive listed(const QString &file);
    // Throws Failure (NotABackup) for a file that does not read whole.
    // `rowsOf`: the tables (of any schema) whose rows are kept.
    void readWhole(const QStringList &rowsOf = {});

    const QString &path() const { return m_path; }
    const QString &listing() const { return m_listing; }
    // The tables of each schema, with their columns.
    const QMap<QString, QMap<QString, QStringList>> &tables() const { return m_tables; }
    // The rows of a table of `rowsOf`, each as its column texts (NULL as an empty text).
    QList<QStringList> rows(const QString &table, const QString &schema) const;

    // What the archive holds beyond the tables of `own` and what a backup
    // of them holds (their rows, sequences, primary keys, indexes, rights):
    // one line each, empty when nothing. A table whose definition could run
    // anything (a CHECK, a DEFAULT or an index that calls a function, a
    // generated column) is named too.
    QStringList beyond(const OwnTables &own) const;
    // The listing given to pg_restore: the entries of `own`'s tables but the
    // kept ones. What else a backup holds harmlessly (the schema public's
    // comment and rights, default rights) stays as the database has it.
    QString restoreList(const OwnTables &own) const;

private:
    QString m_path;
    QString m_listing;
    QStringList m_statements;
    QMap<QString, QMap<QString, QStringList>> m_tables;
    QHash<QString, QList<QStringList>> m_rows; // by "schema.table"
};

// The refusal of an archive that holds more than `own`'s data, `beyond` (Archive::beyond) its detail.
Failure beyondOwnData(const QStringList &beyond);

} // namespace okv::backup
