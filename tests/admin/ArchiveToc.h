#pragma once
// A small rewriter of a pg_dump archive's table of contents (the custom
// format as pg_dump 12 to 15 write it): what someone who hands an
// administrator a doctored file would do to a genuine backup.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace okvtest {

// One entry of the table of contents, its texts as stored.
struct TocEntry {
    int dumpId = 0;
    QByteArray tag, desc, defn, dropStmt, copyStmt, nameSpace, owner;
};

// Reads `archive`, lets `edit` change the entries' texts, and writes the
// archive again with the data blocks' offsets moved along. False, with
// `error` set, for a file it does not read.
bool rewriteArchiveToc(const QString &archive, const std::function<void(QList<TocEntry> &)> &edit,
                       QString *error = nullptr);

// Makes `archive`'s head say that a pg_dump of version `dumpVersion` wrote it
// in archive format 1.`formatMinor` (what a newer pg_dump writes), the rest
// left as it was. False, with `error` set, for a file it does not read.
bool makeArchiveLookNewer(const QString &archive, const QByteArray &dumpVersion, int formatMinor, QString *error = nullptr);

} // namespace okvtest
