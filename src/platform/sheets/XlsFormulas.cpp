#include "XlsFormulas.h"

#include <QSet>
#include <QStringDecoder>

#include <cmath>
#include <cstring>
#include <optional>

namespace okv::sheet::xls {

namespace {

quint16 u16(const QByteArray &b, qsizetype at)
{
    return quint16(quint8(b.at(at)) | quint8(b.at(at + 1)) << 8);
}

quint32 u32(const QByteArray &b, qsizetype at)
{
    return quint32(u16(b, at)) | quint32(u16(b, at + 2)) << 16;
}

// The compound file that holds the workbook stream: sectors chained through
// an allocation table, small streams in a mini stream of their own.
class CompoundFile {
public:
    explicit CompoundFile(const QByteArray &data) : m_data(data) {}

    bool open()
    {
        if (m_data.size() < 512 || !m_data.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
            return false;
        const int sectorShift = u16(m_data, 0x1E);
        const int miniShift = u16(m_data, 0x20);
        if ((sectorShift != 9 && sectorShift != 12) || miniShift != 6)
            return false;
        m_sectorSize = 1 << sectorShift;
        m_miniSize = 1 << miniShift;
        m_miniCutoff = u32(m_data, 0x38);
        // The counts of the tables' sectors, which a reader may allocate for: within the file.
        for (const int at : {0x2C, 0x40, 0x48})
            if (u32(m_data, at) > quint32(sectorCount()))
                return false;

        // The allocation table's own sectors: 109 in the header, the rest in a chain.
        QList<quint32> fatSectors;
        for (int i = 0; i < 109; ++i) {
            const quint32 s = u32(m_data, 0x4C + 4 * i);
            if (s < kMaxSector)
                fatSectors << s;
        }
        quint32 difat = u32(m_data, 0x44);
        const int perDifat = m_sectorSize / 4 - 1;
        for (qsizetype guard = 0; difat < kMaxSector; ++guard) {
            if (guard > sectorCount())
                return false;
            const qsizetype at = offsetOf(difat);
            if (at < 0)
                return false;
            for (int i = 0; i < perDifat; ++i) {
                const quint32 s = u32(m_data, at + 4 * i);
                if (s < kMaxSector)
                    fatSectors << s;
            }
            difat = u32(m_data, at + 4 * perDifat);
        }
        for (const quint32 s : fatSectors) {
            const qsizetype at = offsetOf(s);
            if (at < 0)
                return false;
            for (int i = 0; i < m_sectorSize / 4; ++i)
                m_fat << u32(m_data, at + 4 * i);
        }

        QByteArray directory;
        if (!chain(u32(m_data, 0x30), -1, &directory))
            return false;
        for (qsizetype at = 0; at + 128 <= directory.size(); at += 128) {
            Entry e;
            const int nameBytes = u16(directory, at + 0x40);
            if (nameBytes >= 2 && nameBytes <= 64)
                e.name = QString::fromUtf16(reinterpret_cast<const char16_t *>(directory.constData() + at),
                                            nameBytes / 2 - 1);
            e.type = quint8(directory.at(at + 0x42));
            e.left = u32(directory, at + 0x44);
            e.right = u32(directory, at + 0x48);
            e.child = u32(directory, at + 0x4C);
            e.start = u32(directory, at + 0x74);
            e.size = u32(directory, at + 0x78);
            m_entries << e;
        }
        if (m_entries.isEmpty() || m_entries.first().type != 5)
            return false;
        // The root's own stream is the mini stream.
        const Entry &root = m_entries.first();
        if (root.size > 0) {
            if (!chain(root.start, root.size, &m_miniStream))
                return false;
            QByteArray miniFat;
            if (!chain(u32(m_data, 0x3C), -1, &miniFat))
                return false;
            for (qsizetype at = 0; at + 4 <= miniFat.size(); at += 4)
                m_miniFat << u32(miniFat, at);
        }
        return true;
    }

    // How many streams anywhere in the file bear one of these names.
    int streamsNamed(const QStringList &names) const
    {
        int count = 0;
        for (const Entry &e : m_entries)
            if (e.type == 2 && names.contains(e.name, Qt::CaseInsensitive))
                ++count;
        return count;
    }

    // The stream of that name at the top of the file.
    std::optional<QByteArray> stream(const QString &name) const
    {
        // The children of a storage form a tree through their left and right links.
        QList<quint32> todo{m_entries.first().child};
        QSet<quint32> seen;
        while (!todo.isEmpty()) {
            const quint32 i = todo.takeLast();
            if (i >= quint32(m_entries.size()) || seen.contains(i))
                continue;
            seen.insert(i);
            const Entry &e = m_entries.at(i);
            if (e.type == 2 && e.name.compare(name, Qt::CaseInsensitive) == 0) {
                QByteArray out;
                const bool ok = e.size < m_miniCutoff ? miniChain(e.start, e.size, &out) : chain(e.start, e.size, &out);
                if (!ok)
                    return std::nullopt;
                return out;
            }
            todo << e.left << e.right;
        }
        return std::nullopt;
    }

private:
    static constexpr quint32 kMaxSector = 0xFFFFFFFA;
    static constexpr quint32 kEndOfChain = 0xFFFFFFFE;

    struct Entry {
        QString name;
        int type = 0;
        quint32 left = 0, right = 0, child = 0, start = 0;
        quint32 size = 0;
    };

    qsizetype sectorCount() const { return m_data.size() / m_sectorSize; }

    qsizetype offsetOf(quint32 sector) const
    {
        const qsizetype at = (qsizetype(sector) + 1) * m_sectorSize;
        return sector < kMaxSector && at + m_sectorSize <= m_data.size() ? at : -1;
    }

    // The sectors chained from `start`, cut to `size` bytes (all of them when negative).
    bool chain(quint32 start, qint64 size, QByteArray *out) const
    {
        out->clear();
        for (quint32 s = start; s != kEndOfChain; s = m_fat.at(s)) {
            const qsizetype at = offsetOf(s);
            if (at < 0 || s >= quint32(m_fat.size()) || out->size() > m_data.size())
                return false;
            out->append(m_data.constData() + at, m_sectorSize);
            if (size >= 0 && out->size() >= size)
                break;
        }
        if (size >= 0) {
            if (out->size() < size)
                return false;
            out->truncate(size);
        }
        return true;
    }

    bool miniChain(quint32 start, qint64 size, QByteArray *out) const
    {
        out->clear();
        for (quint32 s = start; out->size() < size; s = m_miniFat.at(s)) {
            const qsizetype at = qsizetype(s) * m_miniSize;
            if (s >= quint32(m_miniFat.size()) || at + m_miniSize > m_miniStream.size())
                return false;
            out->append(m_miniStream.constData() + at, m_miniSize);
        }
        out->truncate(size);
        return true;
    }

    const QByteArray &m_data;
    int m_sectorSize = 512;
    int m_miniSize = 64;
    quint32 m_miniCutoff = 4096;
    QList<quint32> m_fat;
    QList<quint32> m_miniFat;
    QByteArray m_miniStream;
    QList<Entry> m_entries;
};

// Record types of the workbook stream.
enum : quint16 {
    kFormula = 0x0006,
    kEof = 0x000A,
    kDateMode = 0x0022,
    kDimensions = 0x0200,
    kSst = 0x00FC,
    kContinue = 0x003C,
    kCodePage = 0x0042,
    kBoundSheet = 0x0085,
    kXf = 0x00E0,
    kString = 0x0207,
    kArray = 0x0221,
    kTable = 0x0236,
    kFormat = 0x041E,
    kSharedFormula = 0x04BC,
    kBof = 0x0809,
};

struct Record {
    quint16 type = 0;
    QByteArray body;
};

// Walks the records from an offset of the stream.
class Records {
public:
    Records(const QByteArray &stream, qsizetype from) : m_stream(stream), m_at(from) {}

    // False at the end of the stream or at a record cut short.
    bool next(Record *r)
    {
        if (m_at < 0 || m_at + 4 > m_stream.size())
            return false;
        r->type = u16(m_stream, m_at);
        const quint16 size = u16(m_stream, m_at + 2);
        if (m_at + 4 + size > m_stream.size())
            return false;
        r->body = m_stream.mid(m_at + 4, size);
        m_at += 4 + size;
        return true;
    }

    // Where the record that next() gives next starts.
    qsizetype at() const { return m_at; }

    // The type of the record that next() gives next; 0 where there is none.
    quint16 peek() const { return m_at >= 0 && m_at + 4 <= m_stream.size() ? u16(m_stream, m_at) : 0; }

private:
    const QByteArray &m_stream;
    qsizetype m_at;
};

class Workbook {
public:
    bool biff8 = true;
    bool date1904 = false;
    std::optional<QStringDecoder> codePage; // the 8-bit texts of an older workbook
    QList<std::optional<DateKind>> xfDates;

    QString bytes(const QByteArray &b)
    {
        if (codePage && codePage->isValid())
            return codePage->decode(b);
        return QString::fromLatin1(b);
    }

    // A text of `count` characters from `at`, with the option byte before it
    // (8-bit or UTF-16 characters) where the workbook has one; continued in
    // the following parts of `parts`, each starting with an option byte of its own.
    std::optional<QString> text(const QList<QByteArray> &parts, qsizetype at, int count)
    {
        if (!biff8) {
            const QByteArray &b = parts.first();
            if (at + count > b.size())
                return std::nullopt;
            return bytes(b.mid(at, count));
        }
        QString out;
        for (qsizetype p = 0; p < parts.size() && out.size() < count; ++p) {
            const QByteArray &b = parts.at(p);
            if (p > 0)
                at = 0;
            if (at >= b.size())
                return std::nullopt;
            const bool wide = quint8(b.at(at)) & 0x01;
            ++at;
            while (out.size() < count && at < b.size()) {
                if (wide) {
                    if (at + 2 > b.size())
                        return std::nullopt;
                    out += QChar(u16(b, at));
                    at += 2;
                } else {
                    out += QChar(quint8(b.at(at)));
                    ++at;
                }
            }
        }
        if (out.size() != count)
            return std::nullopt;
        return out;
    }
};

QString errorText(int code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    case 0x2B: return QStringLiteral("#GETTING_DATA");
    }
    return QString();
}

// The result of one FORMULA record; the records after it give a text result.
Cell resultOf(Workbook &book, const Record &formula, Records &records)
{
    Cell cell;
    cell.type = Cell::Uncalculated;
    const QByteArray &b = formula.body;
    if (b.size() < 14)
        return cell;
    if (u16(b, 12) != 0xFFFF) {
        double n = 0;
        const QByteArray le = b.mid(6, 8);
        quint64 bits = 0;
        for (int i = 7; i >= 0; --i)
            bits = bits << 8 | quint8(le.at(i));
        std::memcpy(&n, &bits, sizeof n);
        if (!std::isfinite(n))
            return cell;
        const int xf = u16(b, 4);
        const std::optional<DateKind> kind = xf < book.xfDates.size() ? book.xfDates.at(xf) : std::nullopt;
        if (kind && n >= 0) {
            cell.type = Cell::Date;
            cell.number = dayCountOfSerial(n, book.date1904);
            cell.text = dateText(cell.number, *kind);
        } else {
            cell.type = Cell::Number;
            cell.number = n;
            cell.text = QString::number(n, 'g', 15);
        }
        return cell;
    }
    switch (quint8(b.at(6))) {
    case 0: {
        // The text follows in a STRING record, after the formula's shared or array parts.
        while (records.peek() == kSharedFormula || records.peek() == kArray || records.peek() == kTable) {
            Record skipped;
            records.next(&skipped);
        }
        if (records.peek() != kString)
            return cell;
        Record string;
        records.next(&string);
        QList<QByteArray> parts{string.body};
        while (records.peek() == kContinue) {
            Record more;
            records.next(&more);
            parts << more.body;
        }
        if (string.body.size() < 2)
            return cell;
        const std::optional<QString> t = book.text(parts, 2, u16(string.body, 0));
        if (!t)
            return cell;
        cell.type = t->isEmpty() ? Cell::Empty : Cell::Text;
        cell.text = *t;
        return cell;
    }
    case 1:
        cell.type = Cell::Bool;
        cell.number = quint8(b.at(8)) ? 1 : 0;
        cell.text = cell.number ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        return cell;
    case 2: {
        const QString t = errorText(quint8(b.at(8)));
        if (!t.isEmpty()) {
            cell.type = Cell::Text;
            cell.text = t;
        }
        return cell;
    }
    case 3:
        cell.type = Cell::Empty;
        return cell;
    }
    return cell;
}

// The workbook stream of the compound file; nothing when there is none, or
// more than one that a reader might take.
std::optional<QByteArray> workbookStream(const QByteArray &file)
{
    CompoundFile cf(file);
    if (!cf.open() || cf.streamsNamed({QStringLiteral("Workbook"), QStringLiteral("Book")}) != 1)
        return std::nullopt;
    std::optional<QByteArray> stream = cf.stream(QStringLiteral("Workbook"));
    if (!stream)
        stream = cf.stream(QStringLiteral("Book"));
    return stream;
}

} // namespace

bool checkClaims(const QByteArray &file, QString *error)
{
    const std::optional<QByteArray> stream = workbookStream(file);
    if (!stream) {
        *error = xlsUnreadableText();
        return false;
    }
    Records records(*stream, 0);
    Record r;
    if (!records.next(&r) || r.type != kBof || r.body.size() < 2) {
        *error = xlsUnreadableText();
        return false;
    }
    const bool biff8 = u16(r.body, 0) == 0x0600;
    Workbook book;
    book.biff8 = biff8;
    // Every record of the stream, in order: the sheets' names and where they
    // start, the shared strings' claimed number against the bytes that hold
    // them, each DIMENSIONS record counted to the sheet it stands in.
    QList<std::pair<QString, quint32>> sheets;
    QList<quint64> claimed;
    quint64 outside = 0;
    quint64 strings = 0;
    qint64 stringBytes = -1; // from the SST record on while CONTINUE records follow
    quint16 previous = kBof;
    while (true) {
        const qsizetype at = records.at();
        if (!records.next(&r))
            break;
        const QByteArray &b = r.body;
        if (r.type == kBoundSheet && b.size() >= 8) {
            const std::optional<QString> name = book.text({b}, 7, quint8(b.at(6)));
            sheets.append({name.value_or(QString()), u32(b, 0)});
            claimed << 0;
        } else if (r.type == kSst && b.size() >= 8) {
            strings = std::max<quint64>(strings, u32(b, 4));
            stringBytes = b.size() - 8;
        } else if (r.type == kContinue && previous == kSst) {
            stringBytes += b.size();
            continue; // still the SST's
        } else if (r.type == kDimensions) {
            quint64 rows = 0, columns = 0;
            if (biff8 && b.size() >= 12) {
                rows = u32(b, 4);
                columns = u16(b, 10);
            } else if (b.size() >= 8) {
                rows = u16(b, 2);
                columns = u16(b, 6);
            }
            // The sheet whose part holds the record; one outside every sheet counts in the total.
            qsizetype sheet = -1;
            for (qsizetype i = 0; i < sheets.size(); ++i)
                if (sheets.at(i).second <= quint64(at) && (sheet < 0 || sheets.at(i).second >= sheets.at(sheet).second))
                    sheet = i;
            if (sheet >= 0)
                claimed[sheet] += rows * columns;
            else
                outside += rows * columns;
        }
        previous = r.type;
    }
    // Each string takes at least three bytes: its length and its flags.
    if (stringBytes >= 0 && strings > quint64(stringBytes) / 3) {
        *error = QStringLiteral("这个 .xls 文件声明了 %1 个共享字符串，文件中却放不下这么多，没有读取").arg(strings);
        return false;
    }
    QStringList refusals;
    quint64 total = outside;
    for (qsizetype i = 0; i < claimed.size(); ++i) {
        total += claimed.at(i);
        if (claimed.at(i) > kSheetCells)
            refusals << QStringLiteral("这个 .xls 文件的工作表“%1”声明了 %2 个单元格，超过 %3 的上限，没有读取")
                            .arg(i < sheets.size() ? sheets.at(i).first : QString())
                            .arg(claimed.at(i))
                            .arg(kSheetCells);
    }
    if (refusals.isEmpty() && total > kBookCells)
        refusals << QStringLiteral("这个 .xls 文件的工作表共声明了 %1 个单元格，超过 %2 的上限，没有读取").arg(total).arg(kBookCells);
    if (!refusals.isEmpty()) {
        *error = refusals.join(QLatin1Char('\n'));
        return false;
    }
    return true;
}

bool readFormulaCells(const QByteArray &file, QHash<QString, QList<FormulaCell>> *out, QString *error)
{
    out->clear();
    const std::optional<QByteArray> stream = workbookStream(file);
    if (!stream) {
        *error = xlsUnreadableText();
        return false;
    }

    // The workbook's globals: the sheets, the cell formats, the date system.
    Workbook book;
    Records records(*stream, 0);
    Record r;
    if (!records.next(&r) || r.type != kBof || r.body.size() < 2) {
        *error = xlsUnreadableText();
        return false;
    }
    book.biff8 = u16(r.body, 0) == 0x0600;
    QList<std::pair<QString, quint32>> sheets;
    QHash<int, QString> formats;
    QList<int> xfFormats;
    while (records.next(&r) && r.type != kEof) {
        const QByteArray &b = r.body;
        if (r.type == kDateMode && b.size() >= 2) {
            book.date1904 = u16(b, 0) == 1;
        } else if (r.type == kCodePage && b.size() >= 2 && !book.biff8) {
            const int cp = u16(b, 0);
            const QByteArray name = cp == 936 ? QByteArray("GBK") : "windows-" + QByteArray::number(cp);
            if (cp != 1200 && cp != 0x8000 && cp != 0x8001)
                book.codePage.emplace(name.constData());
        } else if (r.type == kXf && b.size() >= 4) {
            xfFormats << u16(b, 2);
        } else if (r.type == kFormat && b.size() >= 4) {
            // BIFF8: the format number, then the code as a 16-bit counted text; BIFF5: an 8-bit counted one.
            const std::optional<QString> code =
                book.biff8 ? book.text({b}, 4, u16(b, 2)) : book.text({b}, 3, quint8(b.at(2)));
            if (code)
                formats.insert(u16(b, 0), *code);
        } else if (r.type == kBoundSheet && b.size() >= 8) {
            const std::optional<QString> name = book.text({b}, 7, quint8(b.at(6)));
            if (name)
                sheets.append({*name, u32(b, 0)});
        }
    }
    for (const int f : std::as_const(xfFormats)) {
        const auto it = formats.constFind(f);
        book.xfDates << (it != formats.constEnd() ? dateKindOfFormat(*it) : builtInDateKind(f));
    }

    for (const auto &[name, offset] : std::as_const(sheets)) {
        Records sheet(*stream, offset);
        if (!sheet.next(&r) || r.type != kBof)
            continue;
        QList<FormulaCell> &cells = (*out)[name];
        // A chart inside the sheet brings a BOF and EOF of its own.
        for (int depth = 0; sheet.next(&r) && (r.type != kEof || depth-- > 0);) {
            if (r.type == kBof)
                ++depth;
            if (r.type != kFormula || r.body.size() < 4 || depth > 0)
                continue;
            FormulaCell f;
            f.row = u16(r.body, 0);
            f.column = u16(r.body, 2);
            f.cell = resultOf(book, r, sheet);
            cells << f;
        }
    }
    return true;
}

} // namespace okv::sheet::xls
