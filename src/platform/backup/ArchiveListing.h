#pragma once
// What a pg_dump archive holds, read through pg_restore's listing.

#include "BackupCommon.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace okv::backup {

// The tables an archive holds, by schema, each with its columns, after
// checking that it reads whole. Throws Failure (NotABackup).
QMap<QString, QMap<QString, QStringList>> archiveSchemas(const QString &archive);
// Those of the schema public.
QMap<QString, QStringList> archiveTables(const QString &archive);

// The rows an archive holds for one table (of `schema`; empty: of any),
// each as its column texts (NULL as an empty text).
QList<QStringList> archiveRows(const QString &archive, const QString &table, const QString &schema = {});

// pg_restore's table of contents of an archive, one entry a line; read from
// the file alone, without a server. Throws Failure (NotABackup).
QString archiveContents(const QString &archive);

} // namespace okv::backup
