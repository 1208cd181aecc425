/*
 * Edits custom-format archives in memory: a Reader walks the bytes with a cursor, a Writer builds
 * the new file, and what is not understood is copied as it stands. One function rewrites the
 * entries through a callback and shifts the stored data positions by the change in length; the
 * other replaces only the version details in the head. Integer and offset widths come from the
 * archive's own head, so they must be read before the first integer or text. Both overwrite the
 * given file, and only after everything has been read.
 */
#include "ArchiveToc.h"

#include <QFile>

namespace okvtest {

namespace {

// A read past the end clears ok, which nothing sets again, and yields 0 or a null text. Callers
// can therefore read a run of fields and test ok once afterwards.
struct Reader {
    QByteArray bytes;
    qsizetype at = 0;
    int intSize = 4;
    int offSize = 8;
    bool ok = true;

    int byte()
    {
        if (at >= bytes.size()) {
            ok = false;
            return 0;
        }
        return static_cast<unsigned char>(bytes.at(at++));
    }
    // A sign byte, then intSize bytes of magnitude, lowest first: with a width of 4, 00 2C 01 00
    // 00 is 300 and 01 01 00 00 00 is -1.
    qint64 integer()
    {
        const int sign = byte();
        qint64 v = 0;
        for (int i = 0; i < intSize; ++i)
            v |= static_cast<qint64>(byte()) << (8 * i);
        return sign ? -v : v;
    }
    // A null text reads as a null QByteArray.
    QByteArray text()
    {
        const qint64 n = integer();
        if (n < 0)
            return QByteArray();
        if (at + n > bytes.size()) {
            ok = false;
            return QByteArray();
        }
        QByteArray s = bytes.mid(at, n);
        // An empty text must stay distinct from a null one: null ends a dependency list and is
        // written back as length -1.
        if (s.isNull())
            s = QByteArray("");
        at += n;
        return s;
    }
};

struct Writer {
    QByteArray out;
    int intSize = 4;
    int offSize = 8;
    void integer(qint64 v)
    {
        out += char(v < 0 ? 1 : 0);
        quint64 a = quint64(v < 0 ? -v : v);
        for (int i = 0; i < intSize; ++i) {
            out += char(a & 0xff);
            a >>= 8;
        }
    }
    void text(const QByteArray &s)
    {
        if (s.isNull()) {
            integer(-1);
            return;
        }
        integer(s.size());
        out += s;
    }
};

// The fields of an entry beside those TocEntry names, kept as read.
struct Kept {
    // Paired with the entries by index, so an edit may change an entry's texts but must not add,
    // remove or reorder entries.
    qint64 hadDumper = 0;
    QByteArray tableOid, oid, tablespace, tableam, withOids;
    qint64 section = 0;
    QList<QByteArray> deps;
    int offsetFlag = 0;
    quint64 offset = 0;
};

} // namespace

bool rewriteArchiveToc(const QString &archive, const std::function<void(QList<TocEntry> &)> &edit, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QFile f(archive);
    if (!f.open(QIODevice::ReadOnly))
        return fail(f.errorString());
    Reader r{f.readAll()};
    f.close();
    if (!r.bytes.startsWith("PGDMP"))
        return fail(QStringLiteral("not a custom-format archive"));
    // Five bytes of signature, then one byte each for major, minor, revision, integer width,
    // offset width and format; the integers begin at byte 11.
    r.at = 5;
    const int major = r.byte(), minor = r.byte();
    r.byte();
    r.intSize = r.byte();
    r.offSize = r.byte();
    const int format = r.byte();
    if (major != 1 || minor < 12 || minor > 14 || format != 1)
        return fail(QStringLiteral("archive format %1.%2 (%3) not read here").arg(major).arg(minor).arg(format));
    r.integer(); // compression
    for (int i = 0; i < 7; ++i)
        r.integer();
    r.text();
    r.text();
    r.text();
    // The head stops short of the entry count, which is written anew below.
    const QByteArray head = r.bytes.left(r.at);
    const qint64 count = r.integer();
    QList<TocEntry> entries;
    QList<Kept> kept;
    for (qint64 n = 0; n < count && r.ok; ++n) {
        TocEntry e;
        Kept k;
        e.dumpId = int(r.integer());
        k.hadDumper = r.integer();
        k.tableOid = r.text();
        k.oid = r.text();
        e.tag = r.text();
        e.desc = r.text();
        k.section = r.integer();
        e.defn = r.text();
        e.dropStmt = r.text();
        e.copyStmt = r.text();
        e.nameSpace = r.text();
        k.tablespace = r.text();
        k.tableam = r.text();
        e.owner = r.text();
        k.withOids = r.text();
        // The list has no count; a null text ends it. A failed read also gives null, and ok tells
        // the two apart.
        for (QByteArray dep = r.text(); r.ok && !dep.isNull(); dep = r.text())
            k.deps << dep;
        k.offsetFlag = r.byte();
        for (int i = 0; i < r.offSize; ++i)
            k.offset |= quint64(r.byte()) << (8 * i);
        entries << e;
        kept << k;
    }
    if (!r.ok)
        return fail(QStringLiteral("the table of contents does not read"));
    const qsizetype tocEnd = r.at;
    edit(entries);

    // The widths must be those of the input, because the copied head still declares them.
    Writer w{head, r.intSize, r.offSize};
    w.integer(entries.size());
    QList<qsizetype> offsetAt;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const TocEntry &e = entries.at(i);
        const Kept &k = kept.at(i);
        w.integer(e.dumpId);
        w.integer(k.hadDumper);
        w.text(k.tableOid);
        w.text(k.oid);
        w.text(e.tag);
        w.text(e.desc);
        w.integer(k.section);
        w.text(e.defn);
        w.text(e.dropStmt);
        w.text(e.copyStmt);
        w.text(e.nameSpace);
        w.text(k.tablespace);
        w.text(k.tableam);
        w.text(e.owner);
        w.text(k.withOids);
        for (const QByteArray &dep : k.deps)
            w.text(dep);
        w.text(QByteArray());
        w.out += char(k.offsetFlag);
        // The shift is unknown until the whole table is written, so zeros hold the place. The
        // field's width is fixed, so filling it in later moves nothing.
        offsetAt << w.out.size();
        for (int b = 0; b < r.offSize; ++b)
            w.out += char(0);
    }
    // The data blocks follow the table of contents: where they are moves with its length.
    const qint64 moved = w.out.size() - tocEnd;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        quint64 offset = kept.at(i).offset;
        // If the table grew by 40 bytes, a block at 5000 is now at 5040. With another flag the
        // stored bytes go back as read.
        if (kept.at(i).offsetFlag == 2) // the position is set
            offset = quint64(qint64(offset) + moved);
        for (int b = 0; b < r.offSize; ++b) {
            w.out[offsetAt.at(i) + b] = char(offset & 0xff);
            offset >>= 8;
        }
    }
    w.out += r.bytes.mid(tocEnd);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(w.out) != w.out.size())
        return fail(f.errorString());
    return true;
}

bool makeArchiveLookNewer(const QString &archive, const QByteArray &dumpVersion, int formatMinor, QString *error)
{
    QFile f(archive);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    Reader r{f.readAll()};
    f.close();
    if (!r.bytes.startsWith("PGDMP") || r.bytes.size() < 11) {
        if (error)
            *error = QStringLiteral("not a custom-format archive");
        return false;
    }
    // Byte 8 holds the integer width; the jump to 11 then passes the offset width and format,
    // which stay in the copied bytes.
    r.at = 8;
    r.intSize = r.byte();
    r.at = 11;
    Writer w{r.bytes.left(11), r.intSize, r.offSize};
    // Index 6 is the minor version, after the signature and the major version.
    w.out[6] = char(formatMinor);
    r.integer(); // the compression's level, which newer formats write as its algorithm, one byte
    w.out += char(1);
    for (int i = 0; i < 7; ++i)
        w.integer(r.integer());
    w.text(r.text());
    w.text(r.text());
    // The third text is read only to move the cursor past it; dumpVersion takes its place, and the
    // copy of the rest starts behind it.
    r.text();
    w.text(dumpVersion);
    w.out += r.bytes.mid(r.at);
    // Tested from left to right: a head that did not read never gets the file opened, and so
    // truncated.
    if (!r.ok || !f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(w.out) != w.out.size()) {
        if (error)
            *error = QStringLiteral("could not rewrite the head");
        return false;
    }
    return true;
}

} // namespace okvtest
