// The rows of a pg_dump archive, read from a private copy and copied into the
// database through the protocol.
#include "ArchiveRows.h"

#include "BackupInternal.h"
#include "BackupStop.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStorageInfo>
#include <QSqlError>

#include <libpq-fe.h>
#include <poll.h>

#include <memory>

namespace okv::backup {

using namespace detail;

namespace {

// The message says that the database is unchanged, so this may be thrown only before anything is
// written. Here that is readRows(), which works on files alone. `what` is the finding, set in
// brackets.
Failure notOurs(const QString &what)
{
    return Failure(Failure::Kind::Failed, QStringLiteral("所选文件不是本系统的备份（%1），数据库没有改动").arg(what));
}

// The kinds of entry that pg_dump lists, longest first where one begins another.
const QStringList entryKinds{
    QStringLiteral("TABLE DATA"), QStringLiteral("TABLE ATTACH"), QStringLiteral("TABLE"),
    QStringLiteral("SEQUENCE SET"), QStringLiteral("SEQUENCE OWNED BY"), QStringLiteral("SEQUENCE"),
    QStringLiteral("FK CONSTRAINT"), QStringLiteral("CHECK CONSTRAINT"), QStringLiteral("CONSTRAINT"),
    QStringLiteral("INDEX ATTACH"), QStringLiteral("INDEX"), QStringLiteral("DEFAULT ACL"), QStringLiteral("DEFAULT"),
    QStringLiteral("ACL"), QStringLiteral("COMMENT"), QStringLiteral("SCHEMA"), QStringLiteral("MATERIALIZED VIEW DATA"),
    QStringLiteral("MATERIALIZED VIEW"), QStringLiteral("VIEW"), QStringLiteral("FUNCTION"), QStringLiteral("PROCEDURE"),
    QStringLiteral("TRIGGER"), QStringLiteral("EVENT TRIGGER"), QStringLiteral("RULE"), QStringLiteral("POLICY"),
    QStringLiteral("EXTENSION"), QStringLiteral("TYPE"), QStringLiteral("DOMAIN"), QStringLiteral("AGGREGATE"),
    QStringLiteral("PUBLICATION"), QStringLiteral("SUBSCRIPTION"),
};

// What a restore says of a kind it leaves out.
QString kindName(const QString &kind)
{
    static const QMap<QString, QString> names{
        {QStringLiteral("TABLE"), QStringLiteral("表")},          {QStringLiteral("TABLE DATA"), QStringLiteral("表")},
        {QStringLiteral("VIEW"), QStringLiteral("视图")},         {QStringLiteral("MATERIALIZED VIEW"), QStringLiteral("物化视图")},
        {QStringLiteral("FUNCTION"), QStringLiteral("函数")},     {QStringLiteral("PROCEDURE"), QStringLiteral("过程")},
        {QStringLiteral("SCHEMA"), QStringLiteral("模式")},       {QStringLiteral("INDEX"), QStringLiteral("索引")},
        {QStringLiteral("TRIGGER"), QStringLiteral("触发器")},    {QStringLiteral("SEQUENCE"), QStringLiteral("序列")},
        {QStringLiteral("EXTENSION"), QStringLiteral("扩展")},    {QStringLiteral("TYPE"), QStringLiteral("类型")},
        {QStringLiteral("RULE"), QStringLiteral("规则")},         {QStringLiteral("POLICY"), QStringLiteral("策略")},
        {QStringLiteral("CONSTRAINT"), QStringLiteral("约束")},   {QStringLiteral("FK CONSTRAINT"), QStringLiteral("外键")},
    };
    // A kind without a translation is shown in pg_dump's own word.
    return names.value(kind, kind);
}

// A little-endian integer of pg_dump's archive head: a sign byte, then `size` bytes.
struct HeadReader {
    QByteArray bytes;
    qsizetype at = 0;
    // How many bytes an integer has. The head states it itself, so readHead() sets it before the
    // first integer is read.
    int intSize = 4;
    // Once false it stays so. The reads go on and yield zeros or empty texts, which lets
    // readHead() go through all the fields and ask only once, at the end.
    bool ok = true;
    int byte()
    {
        if (at >= bytes.size()) {
            ok = false;
            return 0;
        }
        // Through unsigned char, so that a byte above 127 does not come out negative.
        return static_cast<unsigned char>(bytes.at(at++));
    }
    // The sign comes first, then the bytes from the lowest up. With four bytes, 0 then 14, 1, 0, 0
    // gives 14 + 1 × 256 = 270.
    qint64 integer()
    {
        const int sign = byte();
        qint64 v = 0;
        for (int i = 0; i < intSize; ++i)
            v |= static_cast<qint64>(byte()) << (8 * i);
        return sign ? -v : v;
    }
    QString text()
    {
        const qint64 n = integer();
        // A length below zero, above 200 or past the bytes read means that the head is not as
        // expected. The check comes before the bytes are taken, and `at` then stays where it is.
        if (n < 0 || n > 200 || at + n > bytes.size()) {
            ok = false;
            return QString();
        }
        const QString s = QString::fromUtf8(bytes.mid(at, n));
        at += n;
        return s;
    }
};

// The archive's format version and the version of the pg_dump that wrote
// it, from its head; empty when the head does not read.
struct ArchiveHead {
    QString format;
    QString dumpVersion;
};

// Reads the head without pg_restore, for the case in which that tool could not read the archive.
// The fields have no fixed places, so each has to be read in turn to reach the next, also those
// whose value is dropped.
ArchiveHead readHead(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    HeadReader r{f.read(4096)};
    // The mark that a custom-format archive begins with. Other files give an empty head, and
    // open() then calls them no backup.
    if (!r.bytes.startsWith("PGDMP"))
        return {};
    r.at = 5;
    const int major = r.byte(), minor = r.byte();
    r.byte(); // revision
    r.intSize = r.byte();
    r.byte(); // offset size
    r.byte(); // format
    ArchiveHead head;
    head.format = QStringLiteral("%1.%2").arg(major).arg(minor);
    // Beyond eight bytes an integer would not fit the 64 bits it is put together in. The format is
    // known by now and is still returned.
    if (r.intSize < 1 || r.intSize > 8)
        return head;
    // From format 1.15 on a single byte stands here, before that a whole integer. The wrong choice
    // would shift every field after it, the version included.
    if (major > 1 || minor >= 15)
        r.byte(); // the compression's algorithm
    else
        r.integer(); // its level
    for (int i = 0; i < 7; ++i)
        r.integer(); // when it was written
    r.text();        // the database's name
    r.text();        // the server's version
    const QString dump = r.text();
    if (r.ok)
        head.dumpVersion = dump;
    return head;
}

// A name as pg_dump writes it at `at` in `line`: quoted when it must be.
// Advances `at`; empty on anything else.
QString identifierAt(const QByteArray &line, qsizetype &at)
{
    // Inside quotes a doubled quote is part of the name and a single one ends it. `at` moves only
    // when the closing quote is found, so a name that is never closed gives an empty text and
    // leaves the position alone.
    if (at < line.size() && line.at(at) == '"') {
        QByteArray name;
        for (qsizetype i = at + 1; i < line.size(); ++i) {
            if (line.at(i) == '"') {
                if (i + 1 < line.size() && line.at(i + 1) == '"') {
                    name += '"';
                    ++i;
                    continue;
                }
                at = i + 1;
                return name.isEmpty() ? QString() : QString::fromUtf8(name);
            }
            name += line.at(i);
        }
        return QString();
    }
    const qsizetype from = at;
    while (at < line.size()) {
        const char c = line.at(at);
        // A digit or $ may not begin a bare name. Anything else ends it, a capital letter too,
        // since such names are written in quotes.
        if ((c >= 'a' && c <= 'z') || c == '_' || (at > from && ((c >= '0' && c <= '9') || c == '$')))
            ++at;
        else
            break;
    }
    return QString::fromUtf8(line.mid(from, at - from));
}

// Moves `at` only on a match, so a caller can try one text and then another at the same place, as
// copyHeader() does after each column.
bool skip(const QByteArray &line, qsizetype &at, const char *text)
{
    const qsizetype n = qstrlen(text);
    if (line.mid(at, n) != QByteArray(text))
        return false;
    at += n;
    return true;
}

// "COPY public."日志" ("流水号", "时间") FROM stdin;": the schema, the table
// and the columns; false for anything else.
bool copyHeader(const QByteArray &line, QString &schema, QString &table, QStringList &columns)
{
    // Walks the line from left to right, each step beginning where the one before it ended. On
    // false the schema, table and columns may be partly filled, so they are to be used only after
    // true.
    qsizetype at = 0;
    if (!skip(line, at, "COPY "))
        return false;
    schema = identifierAt(line, at);
    if (schema.isEmpty() || !skip(line, at, "."))
        return false;
    table = identifierAt(line, at);
    if (table.isEmpty() || !skip(line, at, " ("))
        return false;
    for (;;) {
        const QString column = identifierAt(line, at);
        if (column.isEmpty())
            return false;
        columns << column;
        if (skip(line, at, ", "))
            continue;
        if (!skip(line, at, ") FROM stdin;"))
            return false;
        // Nothing may follow the semicolon, so a line that carries a second statement is no
        // header.
        return at == line.size();
    }
}

// A row of COPY's text format, its fields decoded (\N: null).
QStringList copyFields(const QByteArray &line)
{
    QStringList fields;
    for (const QByteArray &raw : line.split('\t')) {
        // Checked on the raw field, before escapes are undone, so that a text made of a backslash
        // and N is not taken for NULL.
        if (raw == "\\N") {
            fields << QString();
            continue;
        }
        QByteArray f;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            char c = raw.at(i);
            if (c == '\\' && i + 1 < raw.size()) {
                const char n = raw.at(++i);
                c = n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
            }
            f += c;
        }
        // Decoded only after the escapes are undone, when the bytes of the value are complete.
        fields << QString::fromUtf8(f);
    }
    return fields;
}

// Always quotes, whether the name needs it or not, and doubles the quotes inside, so that any name
// can be put into a statement as one identifier.
QString quoted(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

DbError resultError(const QSqlDatabase &session, PGconn *conn, PGresult *r, const QString &statement)
{
    // Without a result, when sending failed or the link broke, the text comes from the connection
    // and the SQLSTATE stays empty.
    const char *state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const QString text = QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(conn)).trimmed();
    return databaseError(session, QSqlError(QString(), text, QSqlError::StatementError, QString::fromLatin1(state ? state : "")),
                         statement);
}

using Result = std::unique_ptr<PGresult, void (*)(PGresult *)>;

// Waits for the server's answers to what was sent, `tick` looked at
// meanwhile; a true from it cancels the statement. The last result, or null
// when the link failed; `stopped` says whether it was cancelled.
Result awaitResult(PGconn *conn, const std::function<bool()> &tick, bool &stopped)
{
    // Owns the newest result. Taking the next one frees the one before, so only the last is left
    // for the caller.
    Result last(nullptr, PQclear);
    stopped = false;
    for (;;) {
        while (PQisBusy(conn)) {
            // The cancel is sent once, and the wait goes on afterwards: the server still answers
            // the cancelled statement, and the connection takes no new one until that answer has
            // been collected.
            if (!stopped && tick && tick()) {
                stopped = true;
                if (PGcancel *c = PQgetCancel(conn)) {
                    char error[256];
                    PQcancel(c, error, sizeof error);
                    PQfreeCancel(c);
                }
            }
            // Waits at most 100 ms at a time, so `tick` is asked about ten times a second even
            // while the server is silent.
            pollfd fd{PQsocket(conn), POLLIN, 0};
            if (::poll(&fd, 1, 100) < 0 || !PQconsumeInput(conn))
                return Result(nullptr, PQclear);
        }
        PGresult *r = PQgetResult(conn);
        // A null from PQgetResult means that the statement has no more results.
        if (!r)
            return last;
        const ExecStatusType status = PQresultStatus(r);
        last.reset(r);
        // While a COPY is open, PQgetResult gives this same status again and again, so waiting for
        // null would never end. The caller has to send or end the rows first.
        if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH)
            return last;
    }
}

} // namespace

// Copies the file first and then works on the copy alone, so what is listed here is also what
// readRows() reads later, even if the chosen file changes meanwhile. The listing is then cut into
// entries, from which the other methods choose.
ArchiveRows ArchiveRows::open(const QString &file, const QString &folder)
{
    ArchiveRows a;
    const QFileInfo chosen(file);
    if (!chosen.isFile() || !chosen.isReadable())
        throw Failure(Failure::Kind::NotABackup, notABackupMessage(), QStringLiteral("文件无法读取"));
    const qint64 free = QStorageInfo(folder).bytesAvailable();
    // A negative number means that Qt could not tell the free space; the copy is then tried all
    // the same. The needed size is rounded up for the message: 5.5 MB is shown as 6.
    if (free >= 0 && free < chosen.size())
        throw Failure(Failure::Kind::Failed,
                      QStringLiteral("临时文件夹 %1 所在的磁盘空间不够复制备份文件（需要 %2 MB，只有 %3 MB），数据库没有改动")
                          .arg(folder)
                          .arg(chosen.size() / 1048576 + 1)
                          .arg(free / 1048576));
    a.m_copy = QDir(folder).filePath(QStringLiteral("backup.data"));
    {
        QFile from(file);
        if (!from.copy(a.m_copy))
            throw Failure(Failure::Kind::Failed, QStringLiteral("无法把备份文件复制到临时文件夹，数据库没有改动"),
                          from.errorString());
    }
    afterStep(QStringLiteral("archive copied"));
    const ToolResult r = runTool(QStringLiteral("pg_restore"), {QStringLiteral("--list"), a.m_copy},
                                 toolEnvironment(nullptr), true);
    if (!r.ok) {
        // Told by the versions, not by the tool's words, which follow its language.
        const ArchiveHead head = readHead(a.m_copy);
        // "16.3" gives "16". When the head could not be read this is empty and counts as 0 in the
        // comparison below.
        const QString major = head.dumpVersion.section(QLatin1Char('.'), 0, 0);
        // Only a newer pg_dump is explained by its version, and the message names the package to
        // install. In all other cases the file is reported as no backup.
        if (!head.format.isEmpty() && major.toInt() > installedMajor(QStringLiteral("pg_restore")))
            throw Failure(Failure::Kind::Failed,
                          QStringLiteral("这个备份由 PostgreSQL %1 版的 pg_dump 写出（存档格式 %2），本机的 pg_restore 较旧，不能读取它，"
                                         "数据库没有改动。请安装 postgresql-client-%3 后再恢复")
                              .arg(head.dumpVersion, head.format, major),
                          r.errors);
        throw Failure(Failure::Kind::NotABackup, notABackupMessage(), r.errors);
    }
    static const QRegularExpression created(QStringLiteral(R"(^;\s*Archive created at (\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}))"));
    static const QRegularExpression entry(QStringLiteral(R"(^\d+;\s+\d+\s+\d+\s+(.+)$)"));
    for (const QString &line : QString::fromUtf8(r.output).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch c = created.match(line);
        if (c.hasMatch())
            a.m_created = QDateTime::fromString(c.captured(1), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        const QRegularExpressionMatch m = entry.match(line);
        if (!m.hasMatch())
            continue;
        ArchiveEntry e;
        // The line is kept as it was written, because readRows() hands it back to pg_restore as a
        // list of entries.
        e.line = line;
        QString rest = m.captured(1).trimmed();
        // The first match wins, so "TABLE DATA public 日志 okowner" is tried as TABLE DATA before
        // TABLE.
        for (const QString &k : entryKinds) {
            if (rest.startsWith(k + QLatin1Char(' '))) {
                e.kind = k;
                break;
            }
        }
        if (e.kind.isEmpty())
            e.kind = rest.section(QLatin1Char(' '), 0, 0);
        QStringList words = rest.mid(e.kind.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // From "public 日志 okowner" the first word is the schema and the last the owner, which
        // leaves 日志. With fewer than three words nothing is taken off.
        if (words.size() >= 3) {
            e.schema = words.takeFirst();
            // An entry that belongs to no schema has an empty one from here on, and beside() asks
            // for that.
            if (e.schema == QLatin1String("-"))
                e.schema.clear();
            words.removeLast(); // the owner
        }
        e.name = words.join(QLatin1Char(' '));
        a.m_entries << e;
    }
    return a;
}

// Goes by the entries for rows, not by those for tables. With an empty `table` it tells every
// schema that has rows of anything. Each is named once, in the order of the listing.
QStringList ArchiveRows::schemasWithRowsOf(const QString &table) const
{
    QStringList schemas;
    for (const ArchiveEntry &e : m_entries)
        if (e.kind == QLatin1String("TABLE DATA") && (table.isEmpty() || e.name == table) && !schemas.contains(e.schema))
            schemas << e.schema;
    return schemas;
}

// Tells what a restore of the rows alone will not bring along, one line for each thing, ready to
// be shown. It only reports; nothing is refused here. An entry is skipped when it belongs to the
// program's tables, to the database as a whole or to something that has an entry of its own.
QStringList ArchiveRows::beside(const QString &schema, const QStringList &own, const QStringList &ownIndexes) const
{
    // What a backup of the program's tables holds of them, and of the
    // database, which the database keeps as it has them.
    static const QSet<QString> ofTheTables{
        QStringLiteral("TABLE"), QStringLiteral("TABLE DATA"), QStringLiteral("SEQUENCE"), QStringLiteral("SEQUENCE SET"),
        QStringLiteral("SEQUENCE OWNED BY"), QStringLiteral("DEFAULT"), QStringLiteral("CONSTRAINT"),
        QStringLiteral("COMMENT"), QStringLiteral("ACL")};
    static const QSet<QString> ofTheDatabase{
        QStringLiteral("ENCODING"), QStringLiteral("STDSTRINGS"), QStringLiteral("SEARCHPATH"), QStringLiteral("DATABASE"),
        QStringLiteral("DATABASE PROPERTIES"), QStringLiteral("ACL"), QStringLiteral("DEFAULT ACL"), QStringLiteral("COMMENT")};
    QStringList named;
    for (const ArchiveEntry &e : m_entries) {
        const QString first = e.name.section(QLatin1Char(' '), 0, 0);
        // The schemas the tables may be in are not worth a line; any other schema is.
        if (e.kind == QLatin1String("SCHEMA") && (e.name == schema || e.name == QLatin1String("public")))
            continue;
        if (e.schema.isEmpty() && ofTheDatabase.contains(e.kind))
            continue;
        if (e.schema == schema || e.schema == QLatin1String("public")) {
            // "TABLE 日志", "SEQUENCE 日志_流水号_seq", "日志 日志_pkey", "COLUMN 日志.x".
            const bool ofOwn = own.contains(first) || own.contains(e.name.section(QLatin1Char(' '), 1, 1))
                               || own.contains(e.name.section(QLatin1Char('.'), 0, 0).section(QLatin1Char(' '), -1))
                               || std::any_of(own.cbegin(), own.cend(), [&e](const QString &t) {
                                      // Sequences carry the name of their table in front:
                                      // 日志_流水号_seq begins with 日志 and an underscore.
                                      return e.name.startsWith(t + QLatin1Char('_'));
                                  });
            // Indexes are known by their full name, not by their table, since their entry does not
            // name it.
            if (e.kind == QLatin1String("INDEX") && ownIndexes.contains(e.name))
                continue;
            if (ofTheTables.contains(e.kind) && ofOwn)
                continue;
            if (e.kind == QLatin1String("ACL") || e.kind == QLatin1String("COMMENT") || e.kind == QLatin1String("DEFAULT ACL")) {
                if (e.name.startsWith(QLatin1String("SCHEMA ")))
                    continue;
            }
        }
        // Rights and comments go with what they are of.
        if (e.kind == QLatin1String("ACL") || e.kind == QLatin1String("DEFAULT ACL") || e.kind == QLatin1String("COMMENT")
            || e.kind == QLatin1String("TABLE DATA") || e.kind == QLatin1String("SEQUENCE SET")
            || e.kind == QLatin1String("SEQUENCE OWNED BY") || e.kind == QLatin1String("MATERIALIZED VIEW DATA"))
            continue;
        // Kind and name, with the schema in front only when it is not public: 视图 x, but 视图
        // other.x.
        const QString line = QStringLiteral("%1 %2").arg(kindName(e.kind),
                                                          e.schema.isEmpty() || e.schema == QLatin1String("public")
                                                              ? e.name
                                                              : e.schema + QLatin1Char('.') + e.name);
        if (!named.contains(line))
            named << line;
    }
    return named;
}

// Lets pg_restore write the wanted rows to a file and then checks that file from end to end,
// noting where each table's rows begin and end. Nothing is sent to the database, so any fault in
// the rows' form is found before copyInto() begins. open() must have come first, for the copy and
// the entries.
void ArchiveRows::readRows(const QString &schema, const QMap<QString, QStringList> &known, const QStringList &keepRowsOf)
{
    // A second call replaces the blocks and kept rows of the first.
    m_blocks.clear();
    m_kept.clear();
    const QString folder = QFileInfo(m_copy).absolutePath();
    const QString list = QDir(folder).filePath(QStringLiteral("rows.list"));
    {
        QFile f(list);
        if (!f.open(QIODevice::WriteOnly))
            throw Failure(Failure::Kind::Failed, QStringLiteral("无法写入恢复所需的临时文件，数据库没有改动"), f.errorString());
        // Only rows of known tables in the one schema get into the list, so pg_restore does not
        // write out anything else.
        for (const ArchiveEntry &e : std::as_const(m_entries))
            if (e.kind == QLatin1String("TABLE DATA") && e.schema == schema && known.contains(e.name))
                f.write(e.line.toUtf8() + '\n');
        // Writes are buffered, so a full disk may show only here. The file is closed at the end of
        // the block, before pg_restore reads it.
        if (!f.flush())
            throw Failure(Failure::Kind::Failed, QStringLiteral("无法写入恢复所需的临时文件，数据库没有改动"), f.errorString());
    }
    // Kept as a member: the blocks are positions in this file, and copyInto() opens it again. It
    // has to stay in place until then.
    m_stream = QDir(folder).filePath(QStringLiteral("rows.copy"));
    const ToolResult r = runTool(QStringLiteral("pg_restore"),
                                 {QStringLiteral("--data-only"), QStringLiteral("--use-list"), list, QStringLiteral("--file"),
                                  m_stream, m_copy},
                                 toolEnvironment(nullptr), false);
    if (!r.ok)
        throw Failure(Failure::Kind::NotABackup, notABackupMessage(), r.errors);
    QFile in(m_stream);
    if (!in.open(QIODevice::ReadOnly))
        throw Failure(Failure::Kind::Failed, QStringLiteral("无法读取恢复所需的临时文件，数据库没有改动"), in.errorString());
    QSet<QString> seen;
    qint64 lineNo = 0;
    // The outer loop sees only the lines between the tables' rows; the inner one uses up the rows,
    // so no row is ever judged as a statement.
    while (!in.atEnd()) {
        if (stopRequested())
            throw Failure(Failure::Kind::Failed, stoppedMessage());
        QByteArray line = in.readLine();
        ++lineNo;
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith("--") || line.startsWith("SELECT pg_catalog.set_config(")
            || line.startsWith("\\restrict ") || line.startsWith("\\unrestrict "))
            continue;
        if (line.startsWith("SET ") && line.endsWith(";")) {
            static const QByteArray encoding("SET client_encoding = '");
            // From SET client_encoding = 'UTF8'; the 23 characters up to the first quote and the
            // two at the end are cut, which leaves UTF8. copyInto() needs it, as the rows are sent
            // in this encoding. Other settings are passed over.
            if (line.startsWith(encoding))
                m_encoding = QString::fromLatin1(line.mid(encoding.size(), line.size() - encoding.size() - 2));
            continue;
        }
        Block b;
        QString inSchema;
        // Whatever is not a comment, a setting or an empty line has to be the header of a COPY;
        // any other statement ends the reading.
        if (!copyHeader(line, inSchema, b.table, b.columns))
            throw notOurs(QStringLiteral("数据之间有其他内容：%1").arg(QString::fromUtf8(line.left(120))));
        if (inSchema != schema || !known.contains(b.table))
            throw notOurs(QStringLiteral("数据属于未知的表 %1.%2").arg(inSchema, b.table));
        // tables() and the kept rows go by the table's name, so a second block of the same table
        // could not be told from the first.
        if (seen.contains(b.table))
            throw notOurs(QStringLiteral("表 %1 的数据出现不只一次").arg(b.table));
        seen.insert(b.table);
        const QStringList &columns = known.value(b.table);
        QSet<QString> named;
        for (const QString &c : std::as_const(b.columns)) {
            // Each column must be known and named once. The other way round is not asked: a known
            // column may be missing, and since the COPY names its columns, the database fills such
            // a one with its default.
            if (!columns.contains(c))
                throw notOurs(QStringLiteral("表 %1 有本系统没有的列 %2").arg(b.table, c));
            if (named.contains(c))
                throw notOurs(QStringLiteral("表 %1 的列 %2 出现不只一次").arg(b.table, c));
            named.insert(c);
        }
        const bool keep = keepRowsOf.contains(b.table);
        // The position just after the header, which is the first byte of the first row.
        b.begin = in.pos();
        qint64 row = 0;
        for (;;) {
            if (in.atEnd())
                throw Failure(Failure::Kind::NotABackup, notABackupMessage(), QStringLiteral("表 %1 的数据不完整").arg(b.table));
            // Noted before the line is read, so that when the line proves to be the end mark,
            // `end` lies before it and the mark is not sent with the rows.
            const qint64 at = in.pos();
            QByteArray data = in.readLine();
            if (data == "\\.\n" || data == "\\.") {
                b.end = at;
                break;
            }
            ++row;
            // A last line without its line break means that the file was cut off inside a row.
            if (!data.endsWith('\n'))
                throw Failure(Failure::Kind::NotABackup, notABackupMessage(), QStringLiteral("表 %1 的数据不完整").arg(b.table));
            data.chop(1);
            // Tabs inside values are escaped, so counting the raw ones is enough: two tabs make
            // three values. This finds a short or long row here, with its number, and not halfway
            // through the copy.
            if (data.count('\t') + 1 != b.columns.size())
                throw notOurs(QStringLiteral("表 %1 的第 %2 行有 %3 个值，应为 %4 个")
                                  .arg(b.table)
                                  .arg(row)
                                  .arg(data.count('\t') + 1)
                                  .arg(b.columns.size()));
            if (keep)
                m_kept[b.table] << copyFields(data);
            // Asked once in 65536 rows, so the check costs next to nothing in the loop.
            if ((row & 0xffff) == 0 && stopRequested())
                throw Failure(Failure::Kind::Failed, stoppedMessage());
        }
        // Added only once its end mark was found, so each block covers complete rows.
        m_blocks << b;
    }
}

// Knows only tables whose rows readRows() found, with the columns named in the archive, not all
// that the program has. Before that call it is empty.
QMap<QString, QStringList> ArchiveRows::tables() const
{
    QMap<QString, QStringList> out;
    for (const Block &b : m_blocks)
        out.insert(b.table, b.columns);
    return out;
}

// Sends the statement without waiting and then watches for the answer, so that `tick` can stop a
// long one. A result with rows counts as success too, but the rows are dropped.
void runWatched(const QSqlDatabase &session, const QString &statement, const std::function<bool()> &tick)
{
    PGconn *conn = nativeHandle<PGconn>(session, "pg_conn*");
    if (!conn)
        throw DbError(QStringLiteral("与数据库的连接已断开"));
    if (!PQsendQuery(conn, statement.toUtf8().constData()))
        throw resultError(session, conn, nullptr, statement);
    bool stopped = false;
    Result r = awaitResult(conn, tick, stopped);
    // Asked before the result is looked at: a cancelled statement comes back as an error, which
    // would otherwise be reported as a fault of the database.
    if (stopped)
        throw Failure(Failure::Kind::Failed, stoppedMessage());
    if (!r || (PQresultStatus(r.get()) != PGRES_COMMAND_OK && PQresultStatus(r.get()) != PGRES_TUPLES_OK))
        throw resultError(session, conn, r.get(), statement);
}

// Sends the blocks found by readRows() in their order, each with a COPY of its own into the schema
// public, whatever schema they had in the archive. Nothing is rolled back here: after a failure
// the tables already copied are left for the caller's transaction to undo.
void ArchiveRows::copyInto(const QSqlDatabase &session, const QStringList &skipped, const std::function<bool()> &tick) const
{
    PGconn *conn = nativeHandle<PGconn>(session, "pg_conn*");
    if (!conn)
        throw DbError(QStringLiteral("与数据库的连接已断开"));
    // The rows go out as the bytes of the file, without being converted here, so the server has to
    // be told their encoding. The setting is made for the current transaction only, so the caller
    // must have one open.
    const bool otherEncoding = !m_encoding.isEmpty() && m_encoding.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) != 0;
    if (otherEncoding)
        scalar(session, QStringLiteral("select set_config('client_encoding', :e, true)"), {{"e", m_encoding}});
    QFile in(m_stream);
    if (!in.open(QIODevice::ReadOnly))
        throw Failure(Failure::Kind::Failed, QStringLiteral("无法读取恢复所需的临时文件，数据库没有改动"), in.errorString());
    for (const Block &b : m_blocks) {
        if (skipped.contains(b.table))
            continue;
        QStringList columns;
        for (const QString &c : b.columns)
            columns << quoted(c);
        // The columns are named in the archive's order, which need not be that of the table. Both
        // names are quoted, since they come from the file.
        const QString statement = QStringLiteral("COPY public.%1 (%2) FROM STDIN").arg(quoted(b.table), columns.join(QStringLiteral(", ")));
        if (!PQsendQuery(conn, statement.toUtf8().constData()))
            throw resultError(session, conn, nullptr, statement);
        bool stopped = false;
        Result start = awaitResult(conn, tick, stopped);
        if (stopped) {
            // Stopped as the copy began: the server waits for its rows.
            if (start && PQresultStatus(start.get()) == PGRES_COPY_IN) {
                // Ending the copy with a message makes the server drop it as failed. The answer is
                // then collected without `tick`, so that the connection is free again for what the
                // caller does next.
                PQputCopyEnd(conn, "stopped");
                awaitResult(conn, {}, stopped);
            }
            throw Failure(Failure::Kind::Failed, stoppedMessage());
        }
        if (!start || PQresultStatus(start.get()) != PGRES_COPY_IN)
            throw resultError(session, conn, start.get(), statement);
        in.seek(b.begin);
        qint64 left = b.end - b.begin;
        QByteArray piece;
        while (left > 0) {
            // Pieces of at most 1 MiB: 2,500,000 bytes go as two of 1,048,576 and one of 402,848.
            // A piece may end inside a row, as the server puts the stream together again. The
            // limit also keeps the size within an int.
            piece = in.read(std::min<qint64>(left, 1 << 20));
            // Bytes are still due, so an empty piece means that the file could not be read. The
            // copy is ended as failed, as a normal end would let the server take the part already
            // sent.
            if (piece.isEmpty()) {
                PQputCopyEnd(conn, "read failed");
                awaitResult(conn, {}, stopped);
                throw Failure(Failure::Kind::Failed, QStringLiteral("无法读取恢复所需的临时文件，数据库没有改动"), in.errorString());
            }
            left -= piece.size();
            if (PQputCopyData(conn, piece.constData(), static_cast<int>(piece.size())) != 1)
                break; // the link failed: said by the answer below
            if (tick && tick()) {
                PQputCopyEnd(conn, "stopped");
                awaitResult(conn, {}, stopped);
                throw Failure(Failure::Kind::Failed, stoppedMessage());
            }
        }
        // Without a message the copy ends normally. Only the answer to this tells whether the
        // server took the rows, so a value it refuses may come to light here and not while
        // sending.
        PQputCopyEnd(conn, nullptr);
        Result done = awaitResult(conn, tick, stopped);
        if (stopped)
            throw Failure(Failure::Kind::Failed, stoppedMessage());
        if (!done || PQresultStatus(done.get()) != PGRES_COMMAND_OK)
            throw resultError(session, conn, done.get(), statement);
    }
    // Statements that follow in the same transaction are sent as UTF-8 again.
    if (otherEncoding)
        scalar(session, QStringLiteral("select set_config('client_encoding', 'UTF8', true)"));
}

// Has pg_restore write the whole archive out to nowhere, which makes it read and unpack every
// entry. This shows that the file is complete and readable, and says nothing about what is in it.
void checkArchiveReads(const QString &file)
{
    const ToolResult r = runTool(QStringLiteral("pg_restore"),
                                 {QStringLiteral("--file"), QStringLiteral("/dev/null"), file}, toolEnvironment(nullptr), false);
    if (!r.ok)
        throw Failure(Failure::Kind::NotABackup, notABackupMessage(), r.errors);
}

} // namespace okv::backup
