// Reading what a pg_dump archive holds, once: its listing, then every entry
// as pg_restore writes it out, which tells its tables, their columns, the
// statements a restore would run and the rows asked for. What of it is the
// program's data, and the list of entries that a restore takes.
#include "ArchiveListing.h"

#include "BackupInternal.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>

namespace okv::backup {

using namespace detail;

namespace {

// A name as pg_dump writes it: quoted when it must be.
const QString identifier = QStringLiteral(R"(("(?:[^"]|"")+"|[a-z_][a-z0-9_$]*))");

// Drops the outer quotes and halves the doubled ones inside, so "a""b" in quotes becomes a"b,
// while a bare name comes back as it is. A leading quote is taken to mean that a closing one is
// there too, which the patterns of `identifier` see to.
QString unquoted(const QString &name)
{
    return name.startsWith(QLatin1Char('"')) ? name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""))
                                             : name;
}

// The rows of COPY's text format.
QStringList copyFields(const QString &line)
{
    // Splitting on raw tabs is enough, because a tab inside a value is written as backslash and t
    // and so never cuts a field.
    QStringList fields;
    for (const QString &raw : line.split(QLatin1Char('\t'))) {
        // Compared before any escape is undone: a NULL is exactly \N, while a text of those two
        // characters is written with its backslash doubled and goes through the loop below. The
        // null QString also counts as empty, so callers see NULL as an empty text.
        if (raw == QLatin1String("\\N")) {
            fields << QString();
            continue;
        }
        QString f;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            QChar c = raw.at(i);
            // The backslash takes the next character with it, hence the ++i. Two backslashes give
            // one, and the second is not read again as the start of another escape.
            if (c == QLatin1Char('\\') && i + 1 < raw.size()) {
                const QChar n = raw.at(++i);
                c = n == QLatin1Char('t') ? QChar(u'\t') : n == QLatin1Char('n') ? QChar(u'\n')
                  : n == QLatin1Char('r') ? QChar(u'\r') : n;
            }
            f += c;
        }
        fields << f;
    }
    return fields;
}

// "3397; 0 16423 TABLE DATA public 日志 okowner", "3401; 0 0 ACL public TABLE "日志" okowner",
// "3250; 2606 16395 CONSTRAINT public 日志 日志_pkey okowner": after the three
// numbers the entry's kind, its schema ("-": none), its name and its owner.
struct Entry {
    QString kind;
    QString schema;
    QStringList name; // its words, unquoted
};

// The kinds of entry that pg_dump writes, longest first where one begins another.
const QStringList entryKinds{
    QStringLiteral("TABLE DATA"), QStringLiteral("TABLE ATTACH"), QStringLiteral("TABLE"),
    QStringLiteral("SEQUENCE SET"), QStringLiteral("SEQUENCE OWNED BY"), QStringLiteral("SEQUENCE"),
    QStringLiteral("FK CONSTRAINT"), QStringLiteral("CHECK CONSTRAINT"), QStringLiteral("CONSTRAINT"),
    QStringLiteral("INDEX ATTACH"), QStringLiteral("INDEX"), QStringLiteral("DEFAULT ACL"), QStringLiteral("DEFAULT"),
    QStringLiteral("ACL"), QStringLiteral("COMMENT"), QStringLiteral("SCHEMA"),
};

// Takes one line of the listing apart. "3397; 0 16423 TABLE DATA public 日志 okowner" gives kind
// TABLE DATA, schema public and name 日志. Lines without the three numbers, such as the head's
// comments, give nothing, and both callers rely on that to tell them from entries.
std::optional<Entry> entryOf(const QString &line)
{
    static const QRegularExpression entry(QStringLiteral(R"(^\s*\d+;\s+\d+\s+\d+\s+(.+)$)"));
    const QRegularExpressionMatch m = entry.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    const QString rest = m.captured(1).trimmed();
    Entry e;
    // The first match wins, so the order of `entryKinds` counts: with TABLE tried before TABLE
    // DATA, the word DATA would be read as the schema. The added space keeps a kind from matching
    // the beginning of a longer word.
    for (const QString &k : entryKinds) {
        if (rest.startsWith(k + QLatin1Char(' '))) {
            e.kind = k;
            break;
        }
    }
    QStringList words = rest.mid(e.kind.isEmpty() ? 0 : e.kind.size() + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (e.kind.isEmpty())
        e.kind = words.value(0);
    // Schema, name and owner make at least three words. What lies between the first and the last
    // is the name, which may be several words: "- SCHEMA public okowner" leaves the two words
    // SCHEMA and public, with the schema "-".
    if (words.size() >= 3) {
        e.schema = words.takeFirst();
        words.removeLast(); // the owner
    }
    for (const QString &w : std::as_const(words))
        e.name << unquoted(w);
    return e;
}

// What the statements of an archive make of the program's tables, and what
// else they hold.
struct Statements {
    // Filled from the identity statements. The listing names a sequence without its table, so
    // beyond() and restoreList() look it up here.
    QMap<QString, QString> sequenceTables; // a key's sequence, its table
    // An index's name to its table, for the same reason. Only indexes that passed the check are
    // entered, so one that is missing here is not the program's.
    QMap<QString, QString> indexTables;
    // One line for each statement, or table definition, that was not recognised.
    QStringList beyond;
};

bool callsAFunction(const QString &expression)
{
    // A name followed by "(": COALESCE alone is of the schema's; a type's
    // length ("character varying(10)") and a condition's words are no call.
    static const QRegularExpression call(QStringLiteral(R"(([A-Za-z_][A-Za-z0-9_$."]*)\s*\()"));
    static const QSet<QString> noCall{QStringLiteral("coalesce"), QStringLiteral("varying"), QStringLiteral("numeric"),
                                      QStringLiteral("where"), QStringLiteral("and"), QStringLiteral("or"),
                                      QStringLiteral("not")};
    // Text constants go first, so that a bracket inside a default such as 'a(b)' is not read as a
    // call. What is left of a cast, as in ::character varying(10), yields the word "varying",
    // which `noCall` lets pass.
    QString bare = expression;
    bare.remove(QRegularExpression(QStringLiteral("'(?:[^']|'')*'")));
    for (auto it = call.globalMatch(bare); it.hasNext();) {
        // A schema-qualified name is captured whole, so pg_catalog.lower( is compared as
        // "pg_catalog.lower" and counts as a call. One name outside the set is enough.
        if (!noCall.contains(it.next().captured(1).toLower()))
            return true;
    }
    return false;
}

// Holds every statement against a list of allowed shapes. A branch that accepts its statement ends
// in `continue`. One that matches the shape but finds a foreign table, index or setting does not,
// and so drops to the last line of the loop, which reports it. A new branch must keep to this:
// without `continue` the statement is refused.
Statements readStatements(const QStringList &statements, const OwnTables &own)
{
    Statements out;
    // The name goes into patterns, so it is escaped. For a schema other than public the quoted
    // spelling is built here, with inner quotes doubled, and the bare one is allowed beside it
    // below.
    const QString schema = QRegularExpression::escape(own.schema == QLatin1String("public")
                                                          ? own.schema
                                                          : QStringLiteral("\"%1\"").arg(QString(own.schema).replace(QLatin1Char('"'), QStringLiteral("\"\""))));
    // pg_dump quotes a name only when it must; the schema as it writes it.
    const QString ownSchema = QStringLiteral("(?:%1|%2)").arg(schema, QRegularExpression::escape(own.schema));
    const QString name = identifier;
    const QString qualified = QStringLiteral("%1\\.%2").arg(ownSchema, name);
    // A table is the program's when it is a key of `indexes`, even when its list of indexes is
    // empty.
    auto ownTable = [&own](const QString &t) { return own.indexes.contains(unquoted(t)); };
    // The dot has to match line breaks too, since a table's columns and an identity's options run
    // over several lines of one statement.
    auto re = [](const QString &pattern) {
        return QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption);
    };
    // These pass with whatever value the pattern below lets through: word characters, quotes and
    // hyphens. The two default_table settings are not among them, as they pass with one value
    // each.
    static const QSet<QString> sessionSettings{
        QStringLiteral("statement_timeout"), QStringLiteral("lock_timeout"), QStringLiteral("idle_in_transaction_session_timeout"),
        QStringLiteral("transaction_timeout"), QStringLiteral("client_encoding"), QStringLiteral("standard_conforming_strings"),
        QStringLiteral("check_function_bodies"), QStringLiteral("xmloption"), QStringLiteral("client_min_messages"),
        QStringLiteral("row_security"), QStringLiteral("default_with_oids")};
    // The patterns are anchored at both ends, so a statement with anything added before or after
    // the known shape does not match. `identifier` brings one capture group with it wherever it is
    // inserted, and the capture numbers used in the loop count on that.
    const QRegularExpression set = re(QStringLiteral(R"(^SET (\w+) = ([\w'-]+);$)"));
    const QRegularExpression createTable = re(QStringLiteral(R"(^CREATE TABLE %1 \(\n(.*)\n\);$)").arg(qualified));
    // "名称" character varying(200) COLLATE pg_catalog."C" DEFAULT ''::character varying NOT NULL
    const QString type = QStringLiteral(
        R"((?:integer|smallint|bigint|text|bytea|double precision|real|boolean|numeric(?:\(\d+(?:,\d+)?\))?|character varying(?:\(\d+\))?|character(?:\(\d+\))?))");
    // A quoted text or a number, each with an optional cast, as in ''::character varying or
    // (0)::numeric. A default such as nextval(…) or now() does not fit, so its column line is
    // refused.
    const QString constant = QStringLiteral(R"((?:'(?:[^'\n]|'')*'(?:::%1)?|\(?-?\d+(?:\.\d+)?\)?(?:::%1)?))").arg(type);
    // Matches one line of a definition, from its four spaces to its optional comma. A CONSTRAINT
    // line fails, because a bare name must be in lower case, and so does a generated column,
    // because of the words left over after the type.
    const QRegularExpression column(QStringLiteral(R"(^    %1 %2(?: COLLATE pg_catalog\."C")?(?: DEFAULT %3)?(?: NOT NULL)?,?$)")
                                        .arg(name, type, constant));
    const QRegularExpression owner = re(QStringLiteral(R"(^ALTER (?:TABLE(?: ONLY)? %1|SCHEMA %2) OWNER TO %3;$)").arg(qualified, ownSchema, name));
    // The options are spelled out one by one instead of being skipped with a wildcard, so nothing
    // else can stand between the brackets. Captures: 1 is the table, 2 its column, 3 the sequence.
    const QRegularExpression identity = re(
        QStringLiteral(R"(^ALTER TABLE %1 ALTER COLUMN %2 ADD GENERATED (?:BY DEFAULT|ALWAYS) AS IDENTITY \(\s+SEQUENCE NAME %3\.%2(?:\s+(?:START WITH -?\d+|INCREMENT BY -?\d+|NO MINVALUE|MINVALUE -?\d+|NO MAXVALUE|MAXVALUE -?\d+|CACHE \d+|NO CYCLE|CYCLE|AS (?:integer|bigint|smallint)))*\s+\);$)")
            .arg(qualified, name, ownSchema));
    const QRegularExpression primaryKey = re(
        QStringLiteral(R"(^ALTER TABLE ONLY %1\s+ADD CONSTRAINT %2 PRIMARY KEY \(%2(?:, %2)*\);$)").arg(qualified, name));
    // Captures: 1 is the index, 2 its table, 3 what stands in the brackets, which is checked for
    // calls further down.
    const QRegularExpression index = re(
        QStringLiteral(R"(^CREATE (?:UNIQUE )?INDEX %1 ON %2 USING btree \((.*)\);$)").arg(name, qualified));
    const QRegularExpression grant = re(
        QStringLiteral(R"x(^(?:GRANT|REVOKE) [A-Z, ()"\w]+ ON (TABLE|SEQUENCE) %1\s+(?:TO|FROM) %2(?: WITH GRANT OPTION)?;$)x")
            .arg(qualified, name));
    const QRegularExpression setval = re(
        QStringLiteral(R"(^SELECT pg_catalog\.setval\('%1', -?\d+, (?:true|false)\);$)").arg(qualified));
    const QRegularExpression copy = re(QStringLiteral(R"(^COPY %1 \(.*\) FROM stdin;$)").arg(qualified));
    // A table's comment is text: a restore begun and never finished leaves its
    // mark in the version table's, which every later backup then carries.
    const QRegularExpression tableComment = re(QStringLiteral(R"(^COMMENT ON TABLE %1 IS '(?:[^']|'')*';$)").arg(qualified));
    // What a backup holds beside the data and leaves to the database: the
    // schema public's comment and rights, default rights (README's grants).
    const QRegularExpression publicSchema = re(
        QStringLiteral(R"(^(?:COMMENT ON SCHEMA public IS '(?:[^']|'')*'|(?:GRANT|REVOKE) [A-Z, ]+ ON SCHEMA (?:public|%2)\s+(?:TO|FROM) %1|ALTER DEFAULT PRIVILEGES FOR ROLE %1 (?:IN SCHEMA %1 )?(?:GRANT|REVOKE) [A-Z, ]+ ON (?:TABLES|SEQUENCES)\s+(?:TO|FROM) %1);$)")
            .arg(name, ownSchema));
    for (const QString &s : statements) {
        QRegularExpressionMatch m;
        if ((m = set.match(s)).hasMatch()) {
            const QString setting = m.captured(1), value = m.captured(2);
            // Any other setting or value finds no `continue` here and is reported at the end of
            // the loop.
            if (sessionSettings.contains(setting)
                || (setting == QLatin1String("default_tablespace") && value == QLatin1String("''"))
                || (setting == QLatin1String("default_table_access_method") && value == QLatin1String("heap")))
                continue;
        } else if (s == QLatin1String("SELECT pg_catalog.set_config('search_path', '', false);")) {
            continue;
        } else if ((m = createTable.match(s)).hasMatch()) {
            if (ownTable(m.captured(1))) {
                const QStringList lines = m.captured(2).split(QLatin1Char('\n'));
                // Finds the first line that is not a plain column. The function check runs as well
                // as the pattern, so a line has to pass both.
                const auto odd = std::find_if(lines.cbegin(), lines.cend(), [&](const QString &l) {
                    return !column.match(l).hasMatch() || callsAFunction(l);
                });
                if (odd == lines.cend())
                    continue;
                // The table is reported with the offending line instead of its CREATE TABLE line,
                // so that the reader sees what differs. The `continue` after it keeps the
                // statement from being reported a second time.
                out.beyond << QStringLiteral("表 %1 的定义：%2").arg(unquoted(m.captured(1)), odd->trimmed().left(120));
                continue;
            }
        } else if ((m = owner.match(s)).hasMatch()) {
            // Passes for any table of the schema, not only the program's. A foreign one is still
            // reported, by its CREATE TABLE here and by its entry in beyond().
            continue;
        } else if ((m = identity.match(s)).hasMatch()) {
            if (ownTable(m.captured(1))) {
                out.sequenceTables.insert(unquoted(m.captured(3)), unquoted(m.captured(1)));
                continue;
            }
        } else if ((m = primaryKey.match(s)).hasMatch()) {
            if (ownTable(m.captured(1)))
                continue;
        } else if ((m = index.match(s)).hasMatch()) {
            const QString table = unquoted(m.captured(2));
            // The index must be one the program makes on this very table. The same name on another
            // table is refused, and so is a known name whose columns call a function.
            if (own.indexes.value(table).contains(unquoted(m.captured(1))) && !callsAFunction(m.captured(3))) {
                out.indexTables.insert(unquoted(m.captured(1)), table);
                continue;
            }
        } else if ((m = grant.match(s)).hasMatch() || (m = setval.match(s)).hasMatch()) {
            // Of a table or a key's sequence of ours: told by the listing.
            continue;
        } else if ((m = copy.match(s)).hasMatch()) {
            if (ownTable(m.captured(1)))
                continue;
        } else if ((m = tableComment.match(s)).hasMatch()) {
            if (ownTable(m.captured(1)))
                continue;
        } else if (own.schema != QLatin1String("public")
                   && QRegularExpression(QStringLiteral("^CREATE SCHEMA %1;$").arg(ownSchema)).match(s).hasMatch()) {
            continue;
        } else if (publicSchema.match(s).hasMatch()) {
            continue;
        }
        // Reached by all that was not accepted above. The first line, cut to 120 characters, is
        // enough to recognise a statement.
        out.beyond << s.section(QLatin1Char('\n'), 0, 0).left(120);
    }
    return out;
}

} // namespace

// Sets only the path and the listing. The statements, tables and rows stay empty until readWhole()
// has run, so beyond() and restoreList() need that call first: without statements no sequence or
// index can be matched to its table.
Archive Archive::listed(const QString &file)
{
    if (!QFileInfo(file).isFile())
        throw Failure(Failure::Kind::NotABackup, notABackupMessage());
    const ToolResult r =
        runTool(QStringLiteral("pg_restore"), {QStringLiteral("--list"), file}, toolEnvironment(nullptr), true);
    if (!r.ok)
        throw Failure(Failure::Kind::NotABackup, notABackupMessage(), r.errors);
    Archive a;
    a.m_path = file;
    a.m_listing = QString::fromUtf8(r.output);
    return a;
}

// Works in two passes. While pg_restore writes, the output is cut into lines and the lines are
// gathered into statements, with the rows of each COPY kept or dropped. Once the run has
// succeeded, the tables and columns are read from the gathered CREATE TABLE statements. Only the
// rows asked for stay in memory, so a large archive can be read without holding its data.
void Archive::readWhole(const QStringList &rowsOf)
{
    // Every entry is read once, as a restore reads it: a damaged or cut
    // archive that still shows its table of contents fails here. Its rows
    // pass by, but for those asked for.
    QByteArray pending;
    // The lines of the statement not yet closed. They live outside the lambda, since a statement
    // may be spread over several chunks.
    QStringList statement;
    bool inCopy = false;
    // Where the rows of the current COPY go, or null when they are not wanted. It points into
    // `m_rows`, whose values may move when another table is added, so it is dropped at the end of
    // each COPY and taken anew for the next.
    QList<QStringList> *keptRows = nullptr;
    static const QRegularExpression copyInto(QStringLiteral(R"(^COPY %1\.%1 )").arg(identifier));
    auto line = [&](QByteArrayView bytes) {
        if (inCopy) {
            // Only the end mark can look like this, as a backslash within a value is written
            // doubled.
            if (bytes == QByteArrayView("\\.")) {
                inCopy = false;
                keptRows = nullptr;
            } else if (keptRows) {
                *keptRows << copyFields(QString::fromUtf8(bytes));
            }
            return;
        }
        const QString text = QString::fromUtf8(bytes);
        // Comments, and the text output's own guard against what follows it.
        if ((statement.isEmpty() && (text.trimmed().isEmpty() || text.startsWith(QLatin1String("--"))))
            || text.startsWith(QLatin1String("\\restrict ")) || text.startsWith(QLatin1String("\\unrestrict ")))
            return;
        statement << text;
        // A statement is closed by a line that ends in a semicolon; until then the lines gather.
        if (!text.endsWith(QLatin1Char(';')))
            return;
        const QString s = statement.join(QLatin1Char('\n'));
        statement.clear();
        m_statements << s;
        // From the next line on come rows, not SQL. Without the switch they would be gathered as
        // statements. The table's name alone decides whether they are kept, whatever its schema,
        // and the key "schema.table" keeps two tables of the same name apart.
        if (s.startsWith(QLatin1String("COPY ")) && s.endsWith(QLatin1String(" FROM stdin;"))) {
            inCopy = true;
            const QRegularExpressionMatch m = copyInto.match(s);
            if (m.hasMatch() && rowsOf.contains(unquoted(m.captured(2))))
                keptRows = &m_rows[unquoted(m.captured(1)) + QLatin1Char('.') + unquoted(m.captured(2))];
        }
    };
    // A second call starts afresh instead of adding to what the first one read.
    m_statements.clear();
    m_rows.clear();
    const ToolResult whole = runTool(QStringLiteral("pg_restore"), {QStringLiteral("--file=-"), m_path},
                                     toolEnvironment(nullptr), true, {}, [&](const QByteArray &chunk) {
                                         // A chunk may end anywhere, even inside a character. Only
                                         // whole lines are handed on and decoded, and the rest
                                         // waits: after "ab", a line break and "cd", the line "ab"
                                         // is read and "cd" stays in `pending`.
                                         pending += chunk;
                                         qsizetype from = 0;
                                         for (qsizetype at; (at = pending.indexOf('\n', from)) >= 0; from = at + 1)
                                             line(QByteArrayView(pending).sliced(from, at - from));
                                         pending.remove(0, from);
                                     });
    if (!whole.ok)
        throw Failure(Failure::Kind::NotABackup, notABackupMessage(), whole.errors);
    // The last line may lack its line break and would otherwise be lost.
    if (!pending.isEmpty())
        line(pending);
    // A statement that was never closed is kept as well, so that readStatements() gets to judge
    // it.
    if (!statement.isEmpty())
        m_statements << statement.join(QLatin1Char('\n'));
    // CREATE TABLE public."货品目录" (
    //     "流水号" integer NOT NULL,
    //     CONSTRAINT … CHECK (…)
    // );
    static const QRegularExpression create(
        QStringLiteral(R"(^CREATE (?:UNLOGGED )?TABLE %1\.%1 \($)").arg(QStringLiteral(R"(("(?:[^"]|"")+"|[^\s."(]+))")));
    // Like the pattern for the table, this takes more names than `identifier` does: a bare name
    // may hold anything but a space, dot, quote or bracket. The closing line of a definition is
    // not indented and so gives no column.
    static const QRegularExpression column(QStringLiteral(R"(^\s+("(?:[^"]|"")+"|[^\s."(]+)\s)"));
    m_tables.clear();
    for (const QString &s : std::as_const(m_statements)) {
        const QStringList lines = s.split(QLatin1Char('\n'));
        const QRegularExpressionMatch m = create.match(lines.first());
        if (!m.hasMatch())
            continue;
        // The lookup creates the entry, so a table without columns is listed too.
        QStringList &columns = m_tables[unquoted(m.captured(1))][unquoted(m.captured(2))];
        for (const QString &l : lines.mid(1)) {
            const QRegularExpressionMatch c = column.match(l);
            // CONSTRAINT without quotes begins a table constraint. A column of that name would be
            // quoted, as it is in capitals, and so would differ here.
            if (c.hasMatch() && c.captured(1) != QLatin1String("CONSTRAINT"))
                columns << unquoted(c.captured(1));
        }
    }
}

// Empty for a table without rows as well as for one that was not named to readWhole(); the two
// cannot be told apart here.
QList<QStringList> Archive::rows(const QString &table, const QString &schema) const
{
    return m_rows.value(schema + QLatin1Char('.') + table);
}

// Looks at the archive from two sides, its statements and its listing, and each can add to the
// result. The listing also needs what the statements told, namely which sequence or index belongs
// to which table.
QStringList Archive::beyond(const OwnTables &own) const
{
    const Statements made = readStatements(m_statements, own);
    QStringList beyond = made.beyond;
    for (const QString &line : m_listing.split(QLatin1Char('\n'))) {
        const std::optional<Entry> e = entryOf(line);
        if (!e)
            continue;
        const QString name = e->name.join(QLatin1Char(' '));
        // The entry of a constraint reads "日志 日志_pkey", so its first word is the table. For rights
        // and comments the first word is the kind of thing they are of.
        const QString first = e->name.value(0);
        bool ours = false;
        // Nothing counts as the program's until a branch says so. A kind that has no branch, such
        // as FK CONSTRAINT, is therefore reported even when it is on one of the program's tables.
        if (e->schema == own.schema) {
            if (e->kind == QLatin1String("TABLE") || e->kind == QLatin1String("TABLE DATA"))
                ours = own.indexes.contains(name);
            else if (e->kind == QLatin1String("SEQUENCE") || e->kind == QLatin1String("SEQUENCE SET"))
                ours = made.sequenceTables.contains(name);
            else if (e->kind == QLatin1String("CONSTRAINT"))
                ours = own.indexes.contains(first);
            else if (e->kind == QLatin1String("INDEX"))
                ours = made.indexTables.contains(name);
            else if (e->kind == QLatin1String("COMMENT") && e->name.size() == 2 && first == QLatin1String("TABLE"))
                ours = own.indexes.contains(e->name.at(1));
            else if (e->kind == QLatin1String("ACL") && e->name.size() == 2)
                ours = first == QLatin1String("TABLE") ? own.indexes.contains(e->name.at(1))
                     : first == QLatin1String("SEQUENCE") && made.sequenceTables.contains(e->name.at(1));
        }
        // These entries belong to no single table, and the listing gives "-" as the schema of a
        // schema's own entry, so they are judged apart from the check above.
        if (e->kind == QLatin1String("SCHEMA"))
            ours = name == own.schema || name == QLatin1String("public");
        else if ((e->kind == QLatin1String("COMMENT") || e->kind == QLatin1String("ACL")) && e->schema == QLatin1String("-"))
            ours = name == QLatin1String("SCHEMA public") || (e->kind == QLatin1String("ACL") && name == QLatin1String("SCHEMA ") + own.schema);
        else if (e->kind == QLatin1String("DEFAULT ACL"))
            ours = true;
        if (!ours)
            beyond << QStringLiteral("%1 %2 %3").arg(e->kind, e->schema, name);
    }
    // Two statements that begin with the same 120 characters give the same line; it is shown once.
    beyond.removeDuplicates();
    return beyond;
}

// Filters the listing and leaves the kept lines exactly as pg_restore wrote them, in their order,
// so that it can take them back as a list. It does not refuse anything: entries it does not know
// are silently left out, and naming them is the work of beyond().
QString Archive::restoreList(const OwnTables &own) const
{
    const Statements made = readStatements(m_statements, own);
    // A kept table is the program's, yet it is left out together with all that hangs on it, since
    // sequences, constraints, indexes and rights are all judged by their table.
    const auto taken = [&](const QString &table) { return own.indexes.contains(table) && !own.kept.contains(table); };
    QStringList list;
    for (const QString &line : m_listing.split(QLatin1Char('\n'))) {
        const std::optional<Entry> e = entryOf(line);
        if (!e) {
            list << line; // the head's comments
            continue;
        }
        const QString name = e->name.join(QLatin1Char(' '));
        bool take = false;
        if (e->schema == own.schema) {
            if (e->kind == QLatin1String("TABLE") || e->kind == QLatin1String("TABLE DATA"))
                take = taken(name);
            else if (e->kind == QLatin1String("SEQUENCE") || e->kind == QLatin1String("SEQUENCE SET"))
                take = taken(made.sequenceTables.value(name));
            else if (e->kind == QLatin1String("CONSTRAINT"))
                take = taken(e->name.value(0));
            else if (e->kind == QLatin1String("INDEX"))
                take = taken(made.indexTables.value(name));
            else if (e->kind == QLatin1String("ACL") && e->name.size() == 2)
                take = e->name.at(0) == QLatin1String("TABLE") ? taken(e->name.at(1))
                     : e->name.at(0) == QLatin1String("SEQUENCE") && taken(made.sequenceTables.value(e->name.at(1)));
        } else if (e->kind == QLatin1String("SCHEMA") && own.schema != QLatin1String("public")) {
            // The schema itself is created by the restore only when it is not public. Its entry
            // has "-" as schema, so it cannot be caught by the branch above.
            take = name == own.schema;
        }
        if (take)
            list << line;
    }
    return list.join(QLatin1Char('\n'));
}

Failure beyondOwnData(const QStringList &beyond)
{
    // At most ten lines are shown, then one with the total: of 25 findings the reader sees ten and
    // a line that says 25.
    QStringList shown = beyond.mid(0, 10);
    if (beyond.size() > shown.size())
        shown << QStringLiteral("…… 共 %1 项").arg(beyond.size());
    return Failure(Failure::Kind::Failed,
                   QStringLiteral("所选文件中除了本系统的数据，还有其他内容（例如函数、触发器、视图或改动过的表定义），"
                                  "恢复它可能在数据库服务器上执行文件中的程序，恢复被取消，数据库没有改动"),
                   shown.join(QLatin1Char('\n')));
}

QMap<QString, QMap<QString, QStringList>> archiveSchemas(const QString &archive)
{
    // The order is fixed: listed() gives the path that readWhole() reads from, and tables() is
    // empty before that.
    Archive a = Archive::listed(archive);
    a.readWhole();
    return a.tables();
}

QMap<QString, QStringList> archiveTables(const QString &archive)
{
    // An archive without a schema public gives an empty map, not a failure.
    return archiveSchemas(archive).value(QStringLiteral("public"));
}

} // namespace okv::backup
