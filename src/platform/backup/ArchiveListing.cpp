// Reading what a pg_dump archive holds through pg_restore's listing: its
// tables with their columns in each schema, and one table's rows.
#include "ArchiveListing.h"

#include "BackupInternal.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace okv::backup {

using namespace detail;

QMap<QString, QMap<QString, QStringList>> archiveSchemas(const QString &archive)
{
    if (!QFileInfo(archive).isFile())
        throw Failure(Failure::Kind::NotABackup, notABackupMessage());
    const ToolResult schema = runTool(QStringLiteral("pg_restore"),
                                      {QStringLiteral("--schema-only"), QStringLiteral("--file=-"), archive},
                                      toolEnvironment(nullptr), true);
    if (!schema.ok)
        throw Failure(Failure::Kind::NotABackup, notABackupMessage(), schema.errors);
    // A damaged or cut archive may still show its table of contents: every
    // entry is read once, into nothing.
    const ToolResult whole = runTool(QStringLiteral("pg_restore"), {QStringLiteral("--file=-"), archive},
                                     toolEnvironment(nullptr), false);
    if (!whole.ok)
        throw Failure(Failure::Kind::NotABackup, notABackupMessage(), whole.errors);
    // CREATE TABLE public."货品目录" (
    //     "流水号" integer NOT NULL,
    //     CONSTRAINT … CHECK (…)
    // );
    static const QString identifier = QStringLiteral(R"(("(?:[^"]|"")+"|[^\s."(]+))");
    static const QRegularExpression create(
        QStringLiteral(R"(^CREATE (?:UNLOGGED )?TABLE %1\.%1 \($)").arg(identifier));
    static const QRegularExpression column(QStringLiteral(R"(^\s+%1\s)").arg(identifier));
    auto unquoted = [](const QString &name) {
        return name.startsWith(QLatin1Char('"')) ? name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""))
                                                 : name;
    };
    QMap<QString, QMap<QString, QStringList>> schemas;
    QStringList *current = nullptr;
    for (const QString &line : QString::fromUtf8(schema.output).split(QLatin1Char('\n'))) {
        if (!current) {
            const QRegularExpressionMatch m = create.match(line);
            if (m.hasMatch())
                current = &schemas[unquoted(m.captured(1))][unquoted(m.captured(2))];
            continue;
        }
        if (line.startsWith(QLatin1Char(')'))) {
            current = nullptr;
            continue;
        }
        const QRegularExpressionMatch m = column.match(line);
        if (m.hasMatch() && m.captured(1) != QLatin1String("CONSTRAINT"))
            *current << unquoted(m.captured(1));
    }
    return schemas;
}

QMap<QString, QStringList> archiveTables(const QString &archive)
{
    return archiveSchemas(archive).value(QStringLiteral("public"));
}

QString archiveContents(const QString &archive)
{
    const ToolResult r =
        runTool(QStringLiteral("pg_restore"), {QStringLiteral("--list"), archive}, toolEnvironment(nullptr), true);
    if (!r.ok)
        throw Failure(Failure::Kind::NotABackup, notABackupMessage(), r.errors);
    return QString::fromUtf8(r.output);
}

QList<QStringList> archiveRows(const QString &archive, const QString &table, const QString &schema)
{
    QStringList arguments{QStringLiteral("--data-only"), QStringLiteral("--table=") + table};
    if (!schema.isEmpty())
        arguments << QStringLiteral("--schema=") + schema;
    const ToolResult r = runTool(QStringLiteral("pg_restore"), arguments << QStringLiteral("--file=-") << archive,
                                 toolEnvironment(nullptr), true);
    if (!r.ok)
        throw Failure(Failure::Kind::NotABackup, notABackupMessage(), r.errors);
    // The rows of a COPY … FROM stdin block in COPY's text format.
    QList<QStringList> rows;
    bool inData = false;
    for (const QString &line : QString::fromUtf8(r.output).split(QLatin1Char('\n'))) {
        if (!inData) {
            inData = line.startsWith(QLatin1String("COPY ")) && line.endsWith(QLatin1String("FROM stdin;"));
            continue;
        }
        if (line == QLatin1String("\\."))
            break;
        QStringList fields;
        for (const QString &raw : line.split(QLatin1Char('\t'))) {
            if (raw == QLatin1String("\\N")) {
                fields << QString();
                continue;
            }
            QString f;
            for (qsizetype i = 0; i < raw.size(); ++i) {
                QChar c = raw.at(i);
                if (c == QLatin1Char('\\') && i + 1 < raw.size()) {
                    const QChar n = raw.at(++i);
                    c = n == QLatin1Char('t') ? QChar(u'\t') : n == QLatin1Char('n') ? QChar(u'\n')
                      : n == QLatin1Char('r') ? QChar(u'\r') : n;
                }
                f += c;
            }
            fields << f;
        }
        rows << fields;
    }
    return rows;
}

} // namespace okv::backup
