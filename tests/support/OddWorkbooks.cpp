/*
 * Builds .xls and .xlsx files byte by byte. writeXls lays out BIFF8 records in one stream, which
 * compoundFile wraps in memory. The .xlsx writers all end in writeXlsxPart, where ZipOut pulls
 * each part from its producer and deflates it as it comes, so long generated text is held only a
 * piece at a time. A producer keeps its own progress and can be run through once; once() and
 * chain() join fixed markup with generated text, and an empty piece marks the end.
 */
#include "OddWorkbooks.h"

#include <QFile>

#include <memory>

#include <zlib.h>

namespace okvtest::books {

namespace {

// Low byte first, as BIFF, compound files and zip store their numbers: 0x0809 goes out as 09 08.
// Higher bits are dropped, so lengths and counts passed here must stay below 65,536.
void put16(QByteArray &b, quint32 v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

void put32(QByteArray &b, quint32 v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Type and length put four bytes in front of `body`; writeXls relies on that when it notes where a
// sheet's offset lies. The length field has 16 bits, so a body must stay below 65,536 bytes.
void record(QByteArray &stream, quint16 type, const QByteArray &body)
{
    put16(stream, type);
    put16(stream, quint32(body.size()));
    stream += body;
}

QByteArray bof(quint16 kind)
{
    QByteArray b;
    put16(b, 0x0600); // BIFF8
    put16(b, kind);
    put16(b, 0x0DBB);
    put16(b, 0x07CC);
    put32(b, 0);
    put32(b, 0x06);
    return b;
}

// Two bytes per UTF-16 unit, with neither length nor terminator: BIFF wants a count in front, a
// directory entry two zero bytes behind, and the callers add them.
QByteArray utf16(const QString &s)
{
    QByteArray b;
    for (const QChar ch : s)
        put16(b, ch.unicode());
    return b;
}

// A compound file holding one stream, "Workbook", in sectors of 512 bytes
// (the stream at least 4096 bytes, so that it needs no mini stream).
QByteArray compoundFile(QByteArray stream)
{
    const quint32 end = 0xFFFFFFFE, free = 0xFFFFFFFF;
    const quint32 size = quint32(stream.size());
    // Rounded up to whole sectors, the rest filled with zeros: 4,900 bytes take (4900 + 511) / 512
    // = 10 sectors and 220 bytes of padding.
    const quint32 sectors = (size + 511) / 512;
    stream.append(QByteArray(int(sectors * 512 - size), '\0'));
    // Sector 0 begins right after the 512-byte header, so these numbers must match the order in
    // which the parts are joined at the end: stream, FAT, directory. A stream of 10 sectors takes
    // 0 to 9, the FAT 10 and the directory 11.
    const quint32 fatSector = sectors, dirSector = sectors + 1;
    QByteArray header;
    header += QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header += QByteArray(16, '\0');
    put16(header, 0x003E);
    put16(header, 0x0003);
    put16(header, 0xFFFE);
    put16(header, 9);
    put16(header, 6);
    header += QByteArray(6, '\0');
    put32(header, 0);         // directory sectors (version 3)
    put32(header, 1);         // FAT sectors
    put32(header, dirSector); // first directory sector
    put32(header, 0);
    put32(header, 4096);      // mini stream cutoff
    put32(header, end);       // first mini FAT sector
    put32(header, 0);
    put32(header, end);       // first DIFAT sector
    put32(header, 0);
    put32(header, fatSector);
    // The FAT's sector number, just written, opens the list that fills the header. 80 bytes stand
    // by now, so (512 - 80) / 4 = 108 places are marked free.
    while (header.size() < 512)
        put32(header, free);

    // Entry i names the sector that follows sector i, so a stream of three sectors gives 1, 2,
    // end. The one FAT sector has 128 entries, two of them for itself and the directory, which
    // limits the stream to 126 sectors, 64,512 bytes.
    QByteArray fat;
    for (quint32 i = 0; i < sectors; ++i)
        put32(fat, i + 1 < sectors ? i + 1 : end);
    put32(fat, 0xFFFFFFFD); // the FAT's own sector
    put32(fat, end);        // the directory
    while (fat.size() < 512)
        put32(fat, free);

    // An entry must come to exactly 128 bytes, as readers find entries by index. The name is
    // padded to 64 bytes and its length counts the two zero bytes: "Workbook" gives 8 * 2 + 2 =
    // 18.
    auto entry = [](const QString &name, int type, quint32 child, quint32 start, quint32 bytes) {
        QByteArray e = utf16(name);
        e += QByteArray(2, '\0');
        const int nameBytes = int(e.size());
        e.append(QByteArray(64 - e.size(), '\0'));
        put16(e, quint32(nameBytes));
        e.append(char(type));
        e.append(char(1)); // black
        put32(e, 0xFFFFFFFF);
        put32(e, 0xFFFFFFFF);
        put32(e, child);
        e.append(QByteArray(16 + 4 + 16, '\0'));
        put32(e, start);
        put32(e, bytes);
        put32(e, 0);
        return e;
    };
    // The root's child is 1, the index of the entry added next. That entry starts at sector 0 and
    // states the size before padding, so a reader does not take the filling zeros for records.
    QByteArray dir = entry(QStringLiteral("Root Entry"), 5, 1, 0xFFFFFFFE, 0);
    dir += entry(QStringLiteral("Workbook"), 2, 0xFFFFFFFF, 0, size);
    // Two entries fill 256 of the 512 bytes, so two empty ones follow. Their three links to other
    // entries are set to all ones, meaning none, since zero would point at the root entry.
    while (dir.size() < 512) {
        QByteArray empty(128, '\0');
        for (int at : {0x44, 0x48, 0x4C})
            for (int i = 0; i < 4; ++i)
                empty[at + i] = char(0xFF);
        dir += empty;
    }
    return header + stream + fat + dir;
}

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return f.errorString();
    return QString();
}

// A zip archive written part by part, each deflated as its producer gives it.
class ZipOut {
public:
    explicit ZipOut(const QString &path) : m_file(path) {}

    bool open() { return m_file.open(QIODevice::WriteOnly); }

    // Writes a local header with blank CRC and sizes, then the deflated data, then the real values
    // over the blanks. False means a failed write or an entry too large for 32-bit sizes; such an
    // entry is not listed in the directory.
    bool add(const QString &name, const Producer &produce)
    {
        const QByteArray n = name.toUtf8();
        const quint32 offset = quint32(m_file.pos());
        QByteArray local;
        put32(local, 0x04034b50);
        put16(local, 20);
        put16(local, 0x0800);
        put16(local, 8);
        put32(local, 0);
        put32(local, 0); // crc, sizes: written once known
        put32(local, 0);
        put32(local, 0);
        put16(local, quint32(n.size()));
        put16(local, 0);
        local += n;
        if (m_file.write(local) != local.size())
            return false;

        z_stream zs{};
        // Negative window bits give raw deflate without zlib's own header and checksum, as a zip
        // entry holds it; the CRC is therefore kept up by hand below.
        deflateInit2(&zs, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        uLong crc = crc32(0, Z_NULL, 0);
        quint64 size = 0;
        QByteArray out(1 << 16, Qt::Uninitialized);
        bool ok = true;
        // The empty piece still gets its pass, because Z_FINISH makes deflate give out what it has
        // held back. A failed write ends the loop rather than returning, so that deflateEnd still
        // frees the stream's memory.
        for (bool last = false; ok && !last;) {
            const QByteArray piece = produce();
            last = piece.isEmpty();
            crc = crc32(crc, reinterpret_cast<const Bytef *>(piece.constData()), uInt(piece.size()));
            size += quint64(piece.size());
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.constData()));
            zs.avail_in = uInt(piece.size());
            // A full buffer may mean that more output is waiting, so deflate is called until it
            // leaves room. Only then is `piece` used up and free to go.
            do {
                zs.next_out = reinterpret_cast<Bytef *>(out.data());
                zs.avail_out = uInt(out.size());
                deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
                const qint64 have = out.size() - qint64(zs.avail_out);
                ok = ok && m_file.write(out.constData(), have) == have;
            } while (zs.avail_out == 0);
        }
        const quint64 compressed = zs.total_out;
        deflateEnd(&zs);
        if (!ok || size > 0xFFFFFFFEu || compressed > 0xFFFFFFFEu)
            return false;
        const qint64 after = m_file.pos();
        QByteArray sizes;
        put32(sizes, quint32(crc));
        put32(sizes, quint32(compressed));
        put32(sizes, quint32(size));
        // The CRC field lies behind the signature, three 16-bit fields and one 32-bit field: 4 + 6
        // + 4 = 14 bytes. The second seek goes back to the end, or the next entry would overwrite
        // this one's data.
        if (!m_file.seek(offset + 14) || m_file.write(sizes) != sizes.size() || !m_file.seek(after))
            return false;

        QByteArray central;
        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, 0x0800);
        put16(central, 8);
        put32(central, 0);
        // The directory wants CRC, compressed size and plain size in the same order as the local
        // header, so the same 12 bytes serve both.
        central += sizes;
        put16(central, quint32(n.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central += n;
        m_directory += central;
        ++m_count;
        return true;
    }

    // To be called once, after the last add(): readers find the entries through the directory
    // written here. Its position is taken before the write, as the end record must give where the
    // directory starts.
    bool close()
    {
        const quint32 at = quint32(m_file.pos());
        QByteArray end;
        put32(end, 0x06054b50);
        put16(end, 0);
        put16(end, 0);
        put16(end, m_count);
        put16(end, m_count);
        put32(end, quint32(m_directory.size()));
        put32(end, at);
        put16(end, 0);
        const bool ok = m_file.write(m_directory) == m_directory.size() && m_file.write(end) == end.size();
        m_file.close();
        return ok && m_file.error() == QFile::NoError;
    }

    QString errorString() const { return m_file.errorString(); }

private:
    QFile m_file;
    QByteArray m_directory;
    quint32 m_count = 0;
};

// Gives `bytes` on the first call and an empty piece from then on. The flag lives in the lambda,
// so a copy made before the first call starts afresh.
Producer once(QByteArray bytes)
{
    return [bytes = std::move(bytes), given = false]() mutable {
        if (given)
            return QByteArray();
        given = true;
        return bytes;
    };
}

// Producers one after another.
Producer chain(QList<Producer> parts)
{
    // `at` stays on a part until that part gives an empty piece, then moves on within the same
    // call, so an empty part in the middle does not end the whole.
    return [parts = std::move(parts), at = qsizetype(0)]() mutable {
        while (at < parts.size()) {
            QByteArray piece = parts[at]();
            if (!piece.isEmpty())
                return piece;
            ++at;
        }
        return QByteArray();
    };
}

const QByteArray sheetDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const QByteArray sheetRoot = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
// Built from the two constants above, which must stay defined before it: globals of one source
// file are initialised in order. They are kept apart for writeDeclaredEntity, which puts a DOCTYPE
// between them.
const QByteArray sheetHead = sheetDeclaration + sheetRoot;
const QByteArray sheetTail = "</sheetData></worksheet>";

// A carriage return becomes _x000D_. The halves of a surrogate pair are written one by one, so
// U+1F600 becomes _xD83D__xDE00_.
QString xmlEscaped(const QString &text)
{
    QString out;
    for (const QChar ch : text) {
        if (ch == u'&')
            out += QStringLiteral("&amp;");
        else if (ch == u'<')
            out += QStringLiteral("&lt;");
        else if (ch == u'>')
            out += QStringLiteral("&gt;");
        // What XML cannot carry (or would not keep, a carriage return) a
        // spreadsheet program writes as _xHHHH_.
        else if ((ch.unicode() < 0x20 && ch != u'\t' && ch != u'\n') || ch.isSurrogate())
            out += QStringLiteral("_x") + QString::number(ch.unicode(), 16).rightJustified(4, u'0').toUpper()
                   + QLatin1Char('_');
        else
            out += ch;
    }
    return out;
}

} // namespace

// Takes the whole XML of the sheet, where writeXlsx takes only its rows. Declared here because
// writeXlsx calls it ahead of its definition.
QString writeXlsxPart(const QString &path, const Producer &sheet, const Producer &sharedStrings = {});

QString writeXls(const QString &path, const QList<XlsSheet> &sheets, quint32 sstClaim)
{
    // The globals first, with room for the sheets' offsets, then each sheet.
    QByteArray globals;
    record(globals, 0x0809, bof(0x0005));
    QByteArray cp;
    put16(cp, 1200);
    record(globals, 0x0042, cp);
    // Cell formats, as every workbook holds some; they also give the stream
    // the length that keeps it out of the mini stream.
    for (int i = 0; i < 200; ++i)
        record(globals, 0x00E0, QByteArray(20, '\0'));
    if (sstClaim > 0) {
        QByteArray sst;
        // The claim is written twice, but the record holds the single string "A" whatever
        // `sstClaim` says, so a reader that reserves room by the count does so for strings that
        // are not there.
        put32(sst, sstClaim);
        put32(sst, sstClaim);
        put16(sst, 1);
        sst.append('\0');
        sst.append('A');
        record(globals, 0x00FC, sst);
    }
    QList<qsizetype> offsetsAt;
    for (const XlsSheet &s : sheets) {
        QByteArray b;
        put32(b, 0);
        b.append('\0');
        b.append('\0');
        b.append(char(s.name.size()));
        b.append('\x01');
        b += utf16(s.name);
        // The offset is the first field of the body, behind the record's four bytes of type and
        // length. It is zero for now, as the sheets' positions are known only once the globals are
        // complete.
        offsetsAt << globals.size() + 4;
        record(globals, 0x0085, b);
    }
    record(globals, 0x000A, QByteArray());

    QByteArray stream = globals;
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        // The stream begins as a copy of the globals, so the noted positions hold in it too. An
        // offset of 0x1300 is written over the zeros as 00 13 00 00.
        const quint32 offset = quint32(stream.size());
        for (int k = 0; k < 4; ++k)
            stream[offsetsAt.at(i) + k] = char((offset >> (8 * k)) & 0xFF);
        const XlsSheet &s = sheets.at(i);
        record(stream, 0x0809, bof(0x0010));
        // No cells are written to match: a claim of 65,536 rows by 256 columns costs 18 bytes.
        for (const auto &[rows, columns] : s.claims) {
            QByteArray d;
            put32(d, 0);
            put32(d, rows);
            put16(d, 0);
            put16(d, columns);
            put16(d, 0);
            record(stream, 0x0200, d);
        }
        if (!s.a1.isEmpty()) {
            QByteArray label;
            put16(label, 0);
            put16(label, 0);
            put16(label, 0);
            put16(label, quint32(s.a1.size()));
            label.append('\x01');
            label += utf16(s.a1);
            record(stream, 0x0204, label);
        }
        record(stream, 0x000A, QByteArray());
    }
    return writeFile(path, compoundFile(stream));
}

QString writeXlsx(const QString &path, const Producer &sheetData, const Producer &sharedStrings)
{
    return writeXlsxPart(path, chain({once(sheetHead), sheetData, once(sheetTail)}), sharedStrings);
}

QString writeXlsxPart(const QString &path, const Producer &sheet, const Producer &sharedStrings)
{
    ZipOut zip(path);
    if (!zip.open())
        return zip.errorString();
    const QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
    const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"xl/workbook.xml\"/></Relationships>";
    const QByteArray workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    QByteArray workbookRels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/>";
    // An empty std::function counts as false. The relation and the part itself, added below,
    // depend on the same test, so neither appears without the other.
    if (sharedStrings)
        workbookRels += "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
                        "Target=\"sharedStrings.xml\"/>";
    workbookRels += "</Relationships>";
    const bool ok = zip.add(QStringLiteral("[Content_Types].xml"), once(types))
                    && zip.add(QStringLiteral("_rels/.rels"), once(rels))
                    && zip.add(QStringLiteral("xl/workbook.xml"), once(workbook))
                    && zip.add(QStringLiteral("xl/_rels/workbook.xml.rels"), once(workbookRels))
                    && (!sharedStrings || zip.add(QStringLiteral("xl/sharedStrings.xml"), sharedStrings))
                    && zip.add(QStringLiteral("xl/worksheets/sheet1.xml"), sheet);
    // close() comes first in the test so that it runs even when a part has failed.
    if (!zip.close() || !ok)
        return QStringLiteral("无法写入 %1：%2").arg(path, zip.errorString());
    return QString();
}

// Each run of 511 'x' is followed by one letter from a to p, drawn from a generator with a fixed
// start, so the text is the same on every run; the first such letter is 'm'. `m_at` counts across
// calls, so the size of the pieces does not change the text. 600 characters asked for 512 at a
// time come as 512, 88 and then none.
QByteArray LooseText::next(qint64 most)
{
    QByteArray out;
    const qint64 n = std::min(most, m_left);
    out.reserve(n);
    for (qint64 i = 0; i < n; ++i, ++m_at) {
        if (m_at % 512 == 511) {
            m_seed = m_seed * 1103515245u + 12345u;
            out.append(char('a' + ((m_seed >> 16) & 15)));
        } else {
            out.append('x');
        }
    }
    m_left -= n;
    return out;
}

QString writeLongCell(const QString &path, qint64 chars)
{
    // Shared, because producers are copied on their way through chain() and the archive writer:
    // each copy moves the same text on.
    auto text = std::make_shared<LooseText>(chars);
    return writeXlsx(path, chain({once("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>名称</t></is></c></row>"
                                       "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>"),
                                  [text] { return text->next(); }, once("</t></is></c></row>")}));
}

QString writeSharedText(const QString &path, qint64 count, qint64 chars)
{
    auto left = std::make_shared<qint64>(count);
    auto text = std::make_shared<LooseText>(count * chars);
    // Counts the strings itself, since the tags keep a piece from ever being empty, even with
    // `chars` at 0. A count of 3 gives three pieces and then the end.
    Producer strings = [left, text, chars]() -> QByteArray {
        if (*left <= 0)
            return QByteArray();
        --*left;
        return "<si><t>" + text->next(chars) + "</t></si>";
    };
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"http://schemas.openxmlformats.org/"
                            "spreadsheetml/2006/main\" count=\"" + QByteArray::number(count) + "\" uniqueCount=\""
                            + QByteArray::number(count) + "\">";
    return writeXlsx(path, once("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"),
                     chain({once(head), strings, once("</sst>")}));
}

QString writeDeclaredEntity(const QString &path, int references)
{
    // Each reference takes three bytes in the sheet and stands for 4,000 characters, so 1,000 of
    // them turn 3,000 bytes into 4,000,000 characters.
    const QByteArray declared = "<!DOCTYPE worksheet [<!ENTITY a \"" + QByteArray(4000, 'x') + "\">]>";
    QByteArray cell = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>";
    for (int i = 0; i < references; ++i)
        cell += "&a;";
    cell += "</t></is></c></row>";
    return writeXlsxPart(path, once(sheetDeclaration + declared + sheetRoot + cell + sheetTail));
}

QString writeLongAttribute(const QString &path, qint64 bytes)
{
    // The text holds only letters, so no quote, '<' or '&' in it can end the attribute early or
    // need escaping.
    auto text = std::make_shared<LooseText>(bytes);
    return writeXlsx(path, chain({once("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\" x=\""), [text] { return text->next(); },
                                  once("\"><is><t>名称</t></is></c></row>")}));
}

QString writeWideRow(const QString &path, int cells, qint64 chars)
{
    auto column = std::make_shared<int>(0);
    auto text = std::make_shared<LooseText>(qint64(cells) * chars);
    Producer row = [column, text, cells, chars]() -> QByteArray {
        if (*column >= cells)
            return QByteArray();
        // Index 25 gives Z, 26 gives AA (26 / 26 - 1 = 0, 26 % 26 = 0) and 701 gives ZZ, the last
        // that two letters can name.
        const int c = (*column)++;
        // Columns A to Z, then AA on.
        QByteArray ref = c < 26 ? QByteArray(1, char('A' + c)) : QByteArray(1, char('A' + c / 26 - 1)) + char('A' + c % 26);
        return "<c r=\"" + ref + "1\" t=\"inlineStr\"><is><t>" + text->next(chars) + "</t></is></c>";
    };
    return writeXlsx(path, chain({once("<row r=\"1\">"), row, once("</row>")}));
}

QString writeRows(const QString &path, const QList<std::pair<int, QStringList>> &rows)
{
    QByteArray data;
    for (const auto &[r, texts] : rows) {
        data += "<row r=\"" + QByteArray::number(r) + "\">";
        // An empty text writes no cell, but `c` still counts it, so later texts keep their
        // columns: "a", "", "b" in row 3 become A3 and C3. One letter names the column, which
        // covers 26 texts.
        for (qsizetype c = 0; c < texts.size(); ++c) {
            if (texts.at(c).isEmpty())
                continue;
            const QByteArray ref = QByteArray(1, char('A' + c)) + QByteArray::number(r);
            data += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + xmlEscaped(texts.at(c)).toUtf8() + "</t></is></c>";
        }
        data += "</row>";
    }
    return writeXlsx(path, once(data));
}

} // namespace okvtest::books
