#pragma once
// What a pg_dump archive gives a restore: rows, and nothing else. The chosen
// file is copied once into the restore's own folder; pg_restore, without a
// server, lists that copy and prints the rows of the tables asked for, and
// this reads them through. The rows go into the database by COPY through the
// protocol, under statements of ours naming tables and columns we know: no
// text of the file is ever sent as a statement.

#include "BackupCommon.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

namespace okv::backup {

// One entry of an archive's table of contents, as its listing names it
// ("3397; 0 16423 TABLE DATA public 日志 okowner").
struct ArchiveEntry {
    QString line;   // as listed
    QString kind;   // "TABLE DATA", "VIEW" …
    QString schema; // empty: none
    QString name;   // the rest of the line but the owner
};

class ArchiveRows {
public:
    // Copies `file` into `folder` and reads its listing. Throws Failure:
    // NotABackup for a file pg_restore cannot list, Failed (naming the
    // version and the package to install) for an archive of a newer pg_dump,
    // or when the copy cannot be made.
    static ArchiveRows open(const QString &file, const QString &folder);

    const QList<ArchiveEntry> &entries() const { return m_entries; }
    // When pg_dump wrote it, by the clock of the machine it ran on; invalid when not told.
    QDateTime created() const { return m_created; }
    // The schemas of the entries holding the rows of `table` (empty: of any table).
    QStringList schemasWithRowsOf(const QString &table) const;
    // What the archive holds beside the tables `own` of `schema` and what a
    // backup holds of them (rows, keys, sequences, indexes `ownIndexes`,
    // rights, comments): one "kind name" each. Rights and settings of the
    // database are not named: the database keeps its own.
    QStringList beside(const QString &schema, const QStringList &own, const QStringList &ownIndexes) const;

    // Prints the rows of `known`'s tables held in `schema` and reads them
    // through, nothing sent anywhere: every block must name a table of
    // `known` with columns among its own, once, and each row must have as
    // many fields as its block names. Anything else refuses the file
    // ("所选文件不是本系统的备份（…），数据库没有改动"). `keepRowsOf`:
    // the tables whose rows are kept for rows(). Throws Failure.
    void readRows(const QString &schema, const QMap<QString, QStringList> &known, const QStringList &keepRowsOf = {});
    // After readRows: the tables found, each with the columns the file gives.
    QMap<QString, QStringList> tables() const;
    // The rows of a table of `keepRowsOf`, each as its fields (NULL as a null QString).
    QList<QStringList> rows(const QString &table) const { return m_kept.value(table); }

    // Into the tables of the same names in public on `session`, inside its
    // transaction: every block's rows by COPY … FROM STDIN through the
    // protocol, but those of `skipped`. `tick` runs between pieces of data and while the server
    // works; true from it stops the copy (Failure, the stopped message).
    // Throws Failure or DbError; the caller's transaction is then to be
    // rolled back.
    void copyInto(const QSqlDatabase &session, const QStringList &skipped, const std::function<bool()> &tick) const;

private:
    struct Block {
        QString table;
        QStringList columns;
        qint64 begin = 0; // the rows' bytes in the stream
        qint64 end = 0;
    };
    QString m_copy;
    QString m_stream;
    QString m_encoding;
    QDateTime m_created;
    QList<ArchiveEntry> m_entries;
    QList<Block> m_blocks;
    QMap<QString, QList<QStringList>> m_kept;
};

// Runs `statement` (ours) on `session`, `tick` looked at while the server
// works on it; true from `tick` cancels it (Failure, the stopped message).
// Throws DbError for what the server refused.
void runWatched(const QSqlDatabase &session, const QString &statement, const std::function<bool()> &tick);

// Reads the archive `file` through (pg_restore without a server, its rows
// printed nowhere): throws Failure (NotABackup) when it does not read whole.
void checkArchiveReads(const QString &file);

} // namespace okv::backup
