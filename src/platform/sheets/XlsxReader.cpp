#include "XlsxReader.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QUrl>
#include <QXmlStreamReader>

#include <atomic>
#include <cstring>
#include <memory>

#include <zlib.h>

#include <limits>
#include <optional>

namespace okv::xlsx {

namespace {

// What a workbook may inflate to: all parts together may not exceed
// kInflatedSize nor kInflatedRatio times the file (below kInflatedFloor the
// ratio does not count). No workbook a person keeps comes near either; a
// crafted archive of a few hundred kilobytes can claim gigabytes.
constexpr quint64 kInflatedSize = quint64(2) * 1024 * 1024 * 1024;
constexpr quint64 kInflatedRatio = 200;
constexpr quint64 kInflatedFloor = quint64(16) * 1024 * 1024;
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

// What is held of it, whatever it inflates to. A cell holds at most the
// characters a spreadsheet program writes into one; the XML reader is never
// handed a text much longer (each character may be written as an entity of
// up to ten bytes), nor a tag longer than any a spreadsheet program writes.
constexpr qsizetype kCellChars = sheet::kCellChars;
constexpr qint64 kRunBytes = qint64(kCellChars) * 10 + 64;
constexpr qint64 kTagBytes = 64 * 1024;
// The shared strings are held for the whole reading: their characters and
// their number are bounded, far beyond any list of goods or partners.
constexpr qsizetype kSharedChars = 32 * 1024 * 1024;
constexpr qsizetype kSharedCount = 4 * 1024 * 1024;
// The cells of one row together (the row is held while it is read).
constexpr qsizetype kRowChars = 1024 * 1024;
// Relationships, sheets, cell styles and number formats of one workbook.
constexpr qsizetype kMaxListed = 65536;

quint16 le16(const char *p)
{
    const auto *u = reinterpret_cast<const uchar *>(p);
    return quint16(u[0] | (u[1] << 8));
}

quint32 le32(const char *p)
{
    return quint32(le16(p)) | (quint32(le16(p + 2)) << 16);
}

quint64 le64(const char *p)
{
    return quint64(le32(p)) | (quint64(le32(p + 4)) << 32);
}

QString partKey(QString name)
{
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    return name.toLower(); // part names do not depend on case
}

QString megabytes(quint64 bytes)
{
    return QString::number((bytes + 1024 * 1024 - 1) / (1024 * 1024));
}

// One part of the archive, inflated as it is read and never beyond the size
// the directory gives it: the directory's sizes are what the bounds were
// checked against. Its checksum is checked at its end.
class PartDevice final : public QIODevice {
public:
    PartDevice(const char *src, quint64 compressedSize, quint64 size, quint32 crc, quint16 method, QString broken)
        : m_src(src), m_compressedSize(compressedSize), m_size(size), m_crc(crc), m_method(method),
          m_broken(std::move(broken))
    {
        if (m_method == 8)
            m_inflating = inflateInit2(&m_zs, -MAX_WBITS) == Z_OK;
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    ~PartDevice() override
    {
        if (m_inflating)
            inflateEnd(&m_zs);
    }
    bool isSequential() const override { return true; }
    // Why the part could not be read to its end; empty while it could.
    const QString &failure() const { return m_failure; }
    // How far through the part's stored bytes, 0 to 1000.
    int permille() const { return m_compressedSize == 0 ? 1000 : int(m_taken * 1000 / m_compressedSize); }
    bool finished() const { return m_finished; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (!m_failure.isEmpty())
            return -1;
        if (m_finished || maxSize <= 0)
            return 0;
        qint64 produced = 0;
        if (m_method == 0) {
            if (m_compressedSize != m_size)
                return fail();
            produced = qint64(std::min<quint64>(quint64(maxSize), m_size - m_produced));
            memcpy(data, m_src + m_produced, size_t(produced));
            m_taken += quint64(produced);
        } else {
            if (!m_inflating)
                return fail();
            // One byte more than the part may still give, so that a longer stream shows.
            const quint64 room = std::min<quint64>({quint64(maxSize), m_size - m_produced + 1,
                                                    std::numeric_limits<uInt>::max()});
            // A block's header may give no bytes yet: on until some come or the stream ends.
            while (produced == 0 && !m_streamEnded) {
                m_zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(m_src + m_taken));
                m_zs.avail_in = uInt(std::min<quint64>(m_compressedSize - m_taken, std::numeric_limits<uInt>::max()));
                m_zs.next_out = reinterpret_cast<Bytef *>(data);
                m_zs.avail_out = uInt(room);
                const uInt inBefore = m_zs.avail_in;
                const int rc = inflate(&m_zs, Z_NO_FLUSH);
                m_taken += inBefore - m_zs.avail_in;
                produced = qint64(room - m_zs.avail_out);
                if (rc == Z_STREAM_END)
                    m_streamEnded = true;
                else if (rc != Z_OK || (produced == 0 && inBefore == m_zs.avail_in))
                    return fail();
            }
        }
        if (m_produced + quint64(produced) > m_size)
            return fail();
        m_crcSoFar = crc32(m_crcSoFar, reinterpret_cast<const Bytef *>(data), uInt(produced));
        m_produced += quint64(produced);
        const bool atEnd = m_method == 0 ? m_produced == m_size : m_streamEnded;
        if (atEnd) {
            if (m_produced != m_size || m_crcSoFar != m_crc)
                return fail();
            m_finished = true;
        }
        return produced;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 fail()
    {
        m_failure = m_broken;
        return -1;
    }

    const char *m_src;
    quint64 m_compressedSize;
    quint64 m_size;
    quint32 m_crc;
    quint16 m_method;
    QString m_broken;
    QString m_failure;
    z_stream m_zs{};
    bool m_inflating = false;
    bool m_streamEnded = false;
    bool m_finished = false;
    quint64 m_taken = 0;
    quint64 m_produced = 0;
    uLong m_crcSoFar = crc32(0L, Z_NULL, 0);
};

class XmlPart;

// The central directory of a zip archive held in memory, and its entries.
class Zip {
public:
    bool open(QByteArray data, QString *error);
    bool contains(const QString &name) const { return m_entries.contains(partKey(name)); }
    // A part's XML, read as it inflates; nothing with an error when it cannot be.
    std::unique_ptr<XmlPart> xml(const QString &name, QString *error, const std::atomic<bool> *stop = nullptr) const;
    // A part to be read as it inflates; nothing with an error when it cannot be.
    std::unique_ptr<PartDevice> stream(const QString &name, QString *error) const;

private:
    struct Entry {
        quint64 localOffset = 0;
        quint64 compressedSize = 0;
        quint64 size = 0;
        quint32 crc = 0;
        quint16 method = 0;
        quint16 flags = 0;
    };
    QByteArray m_data;
    QHash<QString, Entry> m_entries;
};

bool Zip::open(QByteArray data, QString *error)
{
    m_data = std::move(data);
    m_entries.clear();
    const char *base = m_data.constData();
    const quint64 total = quint64(m_data.size());
    auto fail = [&](const QString &why) {
        *error = why;
        return false;
    };
    const QString notZip = QStringLiteral("不是有效的 xlsx 文件");

    // The end record sits in the last 22 bytes plus at most a 64 KiB comment.
    if (total < 22)
        return fail(notZip);
    qint64 eocd = -1;
    const qint64 lowest = std::max<qint64>(0, qint64(total) - 22 - 0xFFFF);
    for (qint64 p = qint64(total) - 22; p >= lowest; --p) {
        if (le32(base + p) == 0x06054b50u && quint64(p) + 22 + le16(base + p + 20) <= total) {
            eocd = p;
            break;
        }
    }
    if (eocd < 0)
        return fail(notZip);

    quint64 count = le16(base + eocd + 10);
    quint64 cdSize = le32(base + eocd + 12);
    quint64 cdOffset = le32(base + eocd + 16);
    if (count == 0xFFFF || cdSize == 0xFFFFFFFFu || cdOffset == 0xFFFFFFFFu) {
        // Zip64: a locator right before the end record points at the 64-bit one.
        if (eocd < 20 || le32(base + eocd - 20) != 0x07064b50u)
            return fail(notZip);
        const quint64 rec = le64(base + eocd - 20 + 8);
        if (rec > total || total - rec < 56 || le32(base + rec) != 0x06064b50u)
            return fail(notZip);
        count = le64(base + rec + 32);
        cdSize = le64(base + rec + 40);
        cdOffset = le64(base + rec + 48);
    }
    if (cdOffset > total || cdSize > total - cdOffset)
        return fail(notZip);

    quint64 p = cdOffset;
    const quint64 end = cdOffset + cdSize;
    // Every entry counts, read or not, and each as often as it is listed.
    quint64 inflated = 0;
    for (quint64 i = 0; i < count; ++i) {
        if (end - p < 46 || le32(base + p) != 0x02014b50u)
            return fail(notZip);
        const char *h = base + p;
        Entry e;
        e.flags = le16(h + 8);
        e.method = le16(h + 10);
        e.crc = le32(h + 16);
        e.compressedSize = le32(h + 20);
        e.size = le32(h + 24);
        const quint16 nameLen = le16(h + 28);
        const quint16 extraLen = le16(h + 30);
        const quint16 commentLen = le16(h + 32);
        e.localOffset = le32(h + 42);
        if (end - p < quint64(46) + nameLen + extraLen + commentLen)
            return fail(notZip);
        const QString name = QString::fromUtf8(h + 46, nameLen);

        // Zip64 extra field: only the values that overflowed are present, in this order.
        const char *x = h + 46 + nameLen;
        const char *xEnd = x + extraLen;
        while (xEnd - x >= 4) {
            const quint16 id = le16(x);
            const quint16 len = le16(x + 2);
            if (xEnd - x - 4 < len)
                break;
            if (id == 0x0001) {
                const char *f = x + 4;
                const char *fEnd = f + len;
                auto take = [&](quint64 &v) {
                    if (v == 0xFFFFFFFFu && fEnd - f >= 8) {
                        v = le64(f);
                        f += 8;
                    }
                };
                take(e.size);
                take(e.compressedSize);
                take(e.localOffset);
            }
            x += 4 + len;
        }
        inflated += std::min(e.size, kInflatedSize + 1);
        if (!name.endsWith(QLatin1Char('/')))
            m_entries.insert(partKey(name), e);
        p += quint64(46) + nameLen + extraLen + commentLen;
    }
    const quint64 allowed = std::min(kInflatedSize, std::max(kInflatedFloor, total * kInflatedRatio));
    if (inflated > allowed)
        return fail(QStringLiteral("这个文件解压后有 %1 MB，超过了允许的 %2 MB（不超过文件本身的%3倍，最多 %4 MB），"
                                   "不像是表格程序保存的工作簿，没有读取")
                        .arg(megabytes(inflated), megabytes(allowed))
                        .arg(kInflatedRatio)
                        .arg(megabytes(kInflatedSize)));
    return true;
}

std::unique_ptr<PartDevice> Zip::stream(const QString &name, QString *error) const
{
    const auto it = m_entries.constFind(partKey(name));
    if (it == m_entries.constEnd()) {
        *error = QStringLiteral("文件中缺少 %1").arg(name);
        return nullptr;
    }
    const Entry &e = *it;
    const QString broken = QStringLiteral("文件已损坏（%1）").arg(name);
    const char *base = m_data.constData();
    const quint64 total = quint64(m_data.size());
    if (e.localOffset > total || total - e.localOffset < 30 || le32(base + e.localOffset) != 0x04034b50u) {
        *error = broken;
        return nullptr;
    }
    const quint64 dataStart = e.localOffset + 30 + le16(base + e.localOffset + 26) + le16(base + e.localOffset + 28);
    if (dataStart > total || e.compressedSize > total - dataStart) {
        *error = broken;
        return nullptr;
    }
    if (e.flags & 0x0001) {
        *error = QStringLiteral("文件已加密，无法读取");
        return nullptr;
    }
    if (e.method != 0 && e.method != 8) {
        *error = QStringLiteral("不支持的压缩方式（%1）").arg(name);
        return nullptr;
    }
    return std::make_unique<PartDevice>(base + dataStart, e.compressedSize, e.size, e.crc, e.method, broken);
}

// A part's XML as it inflates, with no token held beyond a bound: a tag
// (with its attributes) may not pass kTagBytes, no document type may be
// declared (and with it no entity), and a text past kRunBytes
// goes no further than a mark (the processing instruction <?okv-cut?>) at
// the place where it was cut, so that the reader learns that it was cut.
// The rest of the text up to the next tag is dropped.
class XmlPart final : public QIODevice {
public:
    XmlPart(std::unique_ptr<PartDevice> part, QString name, const std::atomic<bool> *stop)
        : m_part(std::move(part)), m_name(std::move(name)), m_stop(stop)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    const QString &failure() const { return m_failure.isEmpty() ? m_part->failure() : m_failure; }
    int permille() const { return m_part->permille(); }
    // Reads what the XML reader left, so that the part's length and checksum are checked.
    bool finish()
    {
        char rest[16384];
        while (failure().isEmpty() && !m_part->finished()) {
            if (m_part->read(rest, sizeof rest) <= 0)
                break;
        }
        if (failure().isEmpty() && !m_part->finished())
            m_failure = QStringLiteral("文件已损坏（%1）").arg(m_name);
        return failure().isEmpty();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        while (m_at == m_out.size()) {
            if (!failure().isEmpty())
                return -1;
            if (m_stop && m_stop->load()) {
                m_failure = sheet::stoppedText();
                return -1;
            }
            char in[16384];
            const qint64 n = m_part->read(in, sizeof in);
            if (n < 0)
                return -1;
            if (n == 0)
                return 0;
            m_out.clear();
            m_at = 0;
            if (!scan(in, n))
                return -1;
        }
        const qint64 n = std::min<qint64>(maxSize, m_out.size() - m_at);
        memcpy(data, m_out.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    bool scan(const char *in, qint64 n)
    {
        // Bytes from `from` on are passed as they are, in one piece.
        qint64 from = 0;
        for (qint64 i = 0; i < n; ++i) {
            const char ch = in[i];
            if (m_inTag) {
                if (++m_tagBytes > kTagBytes) {
                    m_failure = QStringLiteral("文件已损坏（%1 中有一个标记长达 %2 KB 以上）").arg(m_name).arg(kTagBytes / 1024);
                    return false;
                }
                // A document type declaration may declare entities, whose
                // references a few bytes long each stand for thousands of
                // characters; a spreadsheet program writes none.
                if (m_tagBytes == 2) {
                    m_declaration = ch == '!';
                } else if (m_tagBytes == 3 && m_declaration && (ch == 'D' || ch == 'd')) {
                    m_failure = QStringLiteral("文件已损坏（%1 中有文档类型声明，表格程序不会写入）").arg(m_name);
                    return false;
                }
                if (m_quote) {
                    if (ch == m_quote)
                        m_quote = 0;
                } else if (ch == '"' || ch == '\'') {
                    m_quote = ch;
                } else if (ch == '>') {
                    m_inTag = false;
                }
                continue;
            }
            if (ch == '<') {
                if (m_cut)
                    from = i; // the dropped text ends here
                m_inTag = true;
                m_tagBytes = 1;
                m_quote = 0;
                m_runBytes = 0;
                m_cut = false;
                m_inEntity = false;
                continue;
            }
            if (m_cut)
                continue;
            // Never inside a character's bytes, nor inside an entity that ends as one should.
            const bool continuation = (uchar(ch) & 0xC0) == 0x80;
            if (++m_runBytes > kRunBytes && !continuation && (!m_inEntity || m_entityBytes > 16)) {
                m_out.append(in + from, i - from);
                m_out += "<?okv-cut?>";
                m_cut = true;
                continue;
            }
            if (ch == '&') {
                m_inEntity = true;
                m_entityBytes = 0;
            } else if (m_inEntity) {
                if (ch == ';')
                    m_inEntity = false;
                else
                    ++m_entityBytes;
            }
        }
        if (!m_cut)
            m_out.append(in + from, n - from);
        return true;
    }

    std::unique_ptr<PartDevice> m_part;
    QString m_name;
    const std::atomic<bool> *m_stop;
    QString m_failure;
    QByteArray m_out;
    qsizetype m_at = 0;
    bool m_inTag = false;
    bool m_declaration = false;
    char m_quote = 0;
    qint64 m_tagBytes = 0;
    qint64 m_runBytes = 0;
    bool m_cut = false;
    bool m_inEntity = false;
    int m_entityBytes = 0;
};

std::unique_ptr<XmlPart> Zip::xml(const QString &name, QString *error, const std::atomic<bool> *stop) const
{
    std::unique_ptr<PartDevice> part = stream(name, error);
    if (!part)
        return nullptr;
    return std::make_unique<XmlPart>(std::move(part), name, stop);
}

// Why the XML of a part could not be read: the part's own failure first.
QString xmlFailure(const QXmlStreamReader &x, const XmlPart &part, const QString &name);

// Characters that XML cannot carry are written as _xHHHH_; _x005F_ is the underscore itself.
QString unescape(const QString &s)
{
    if (!s.contains(QLatin1String("_x")))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i) == QLatin1Char('_') && i + 6 < s.size() && s.at(i + 1) == QLatin1Char('x')
            && s.at(i + 6) == QLatin1Char('_')) {
            bool ok = false;
            const ushort code = s.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 6;
                continue;
            }
        }
        out += s.at(i);
    }
    return out;
}

// The text of the element the reader stands on, to its end, its escapes
// left as written; nothing when it was cut.
std::optional<QString> readText(QXmlStreamReader &x)
{
    QString text;
    bool cut = false;
    for (int depth = 0; !x.atEnd();) {
        x.readNext();
        if (x.isCharacters()) {
            if (text.size() + x.text().size() <= kRunBytes)
                text += x.text();
            else
                cut = true;
        } else if (x.isProcessingInstruction() && x.processingInstructionTarget() == u"okv-cut") {
            cut = true;
        } else if (x.isStartElement()) {
            ++depth;
        } else if (x.isEndElement() && depth-- == 0) {
            break;
        }
    }
    if (cut)
        return std::nullopt;
    return text;
}

// A cell's text from its written form; nothing when it holds more than a cell may.
std::optional<QString> cellText(const std::optional<QString> &written)
{
    if (!written)
        return std::nullopt;
    QString text = unescape(*written);
    if (text.size() > kCellChars)
        return std::nullopt;
    return text;
}

// The text of an <si> or <is> element, the reader standing on its start: all
// runs, without the phonetic guides; nothing when it holds more than a cell may.
std::optional<QString> readStringItem(QXmlStreamReader &x)
{
    const QString endName = x.name().toString();
    QString out;
    bool tooLong = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == u"rPh") {
                x.skipCurrentElement();
            } else if (x.name() == u"t") {
                // Escapes are undone once the runs are joined.
                const std::optional<QString> run = readText(x);
                if (!run || out.size() + run->size() > kRunBytes)
                    tooLong = true;
                else if (!tooLong)
                    out += *run;
            }
        } else if (x.isEndElement() && x.name() == endName) {
            break;
        }
    }
    if (tooLong)
        return std::nullopt;
    return cellText(out);
}

// Day 0 of the day counts that Date cells carry.
QDate epoch()
{
    return QDate(1899, 12, 30);
}

QString xmlError(const QXmlStreamReader &x, const QString &part)
{
    return QStringLiteral("文件已损坏（%1 第%2行：%3）").arg(part).arg(x.lineNumber()).arg(x.errorString());
}

QString xmlFailure(const QXmlStreamReader &x, const XmlPart &part, const QString &name)
{
    return part.failure().isEmpty() ? xmlError(x, name) : part.failure();
}

QString tooManyText(const QString &part)
{
    return QStringLiteral("文件已损坏（%1 中的条目超过 %2 个）").arg(part).arg(kMaxListed);
}

struct Relationship {
    QString id;
    QString type;
    QString target; // part name, resolved
};

QString relsPathOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

QString resolveTarget(const QString &fromPart, const QString &target)
{
    const QString t = QUrl::fromPercentEncoding(target.toUtf8());
    if (t.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(t.mid(1));
    const qsizetype slash = fromPart.lastIndexOf(QLatin1Char('/'));
    return QDir::cleanPath(fromPart.left(slash + 1) + t);
}

bool readRelationships(const Zip &zip, const QString &part, QList<Relationship> *rels, QString *error,
                       const std::atomic<bool> *stop)
{
    const QString path = relsPathOf(part);
    const std::unique_ptr<XmlPart> xml = zip.xml(path, error, stop);
    if (!xml)
        return false;
    QXmlStreamReader x(xml.get());
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement() || x.name() != u"Relationship")
            continue;
        if (rels->size() >= kMaxListed) {
            *error = tooManyText(path);
            return false;
        }
        const auto a = x.attributes();
        if (a.value(QLatin1String("TargetMode")) == u"External")
            continue;
        rels->append({a.value(QLatin1String("Id")).toString(), a.value(QLatin1String("Type")).toString(),
                      resolveTarget(part, a.value(QLatin1String("Target")).toString())});
    }
    if (x.hasError() || !xml->finish()) {
        *error = xmlFailure(x, *xml, path);
        return false;
    }
    return true;
}

// 0-based column and row of a reference like "C7".
bool parseReference(QStringView ref, int *row, int *column)
{
    qsizetype i = 0;
    int col = 0;
    while (i < ref.size() && ref.at(i).isLetter() && ref.at(i).unicode() < 128) {
        col = col * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
        if (col > kMaxColumns)
            return false;
        ++i;
    }
    if (col == 0 || i == ref.size())
        return false;
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    if (!ok || r < 1 || r > kMaxRows)
        return false;
    *row = r - 1;
    *column = col - 1;
    return true;
}


// The date kind of each cell style of the styles part.
bool readStyleDates(const Zip &zip, const QString &part, QList<std::optional<sheet::DateKind>> *out, QString *error,
                    const std::atomic<bool> *stop)
{
    const std::unique_ptr<XmlPart> xml = zip.xml(part, error, stop);
    if (!xml)
        return false;
    QHash<int, QString> custom;
    QXmlStreamReader x(xml.get());
    bool inCellXfs = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isEndElement() && x.name() == u"cellXfs")
            inCellXfs = false;
        if (!x.isStartElement())
            continue;
        if (custom.size() >= kMaxListed || out->size() >= kMaxListed) {
            *error = tooManyText(part);
            return false;
        }
        if (x.name() == u"numFmt") {
            custom.insert(x.attributes().value(QLatin1String("numFmtId")).toInt(),
                          x.attributes().value(QLatin1String("formatCode")).toString());
        } else if (x.name() == u"cellXfs") {
            inCellXfs = true;
        } else if (inCellXfs && x.name() == u"xf") {
            const int id = x.attributes().value(QLatin1String("numFmtId")).toInt();
            const auto it = custom.constFind(id);
            out->append(it != custom.constEnd() ? sheet::dateKindOfFormat(*it) : sheet::builtInDateKind(id));
            x.skipCurrentElement();
        }
    }
    if (x.hasError() || !xml->finish()) {
        *error = xmlFailure(x, *xml, part);
        return false;
    }
    return true;
}

} // namespace

struct Workbook::Private {
    Zip zip;
    // The shared strings end to end in one text, each from its start: a
    // string apiece would cost several times its characters. One longer
    // than a cell holds is kept as nothing but its number, refused where a
    // cell takes it.
    struct SharedStrings {
        QString text;
        QList<quint32> starts;
        QSet<qsizetype> tooLong;
        qsizetype size() const { return starts.size(); }
        QString at(qsizetype i) const
        {
            const qsizetype end = i + 1 < starts.size() ? starts.at(i + 1) : text.size();
            return text.mid(starts.at(i), end - starts.at(i));
        }
        // False when the strings would pass what is held of them.
        bool append(const std::optional<QString> &s)
        {
            if (starts.size() >= kSharedCount || text.size() + (s ? s->size() : 0) > kSharedChars)
                return false;
            if (!s)
                tooLong.insert(starts.size());
            starts << quint32(text.size());
            if (s)
                text += *s;
            return true;
        }
    } sharedStrings;
    QStringList names;
    QStringList parts;
    // Per cell style (cellXfs position): how a number of that style shows as a date.
    QList<std::optional<sheet::DateKind>> styleDates;
    bool date1904 = false;
};

Workbook::Workbook() : d(std::make_unique<Private>()) {}
Workbook::~Workbook() = default;

bool Workbook::open(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        d = std::make_unique<Private>();
        if (error)
            *error = QStringLiteral("无法打开 %1（%2）").arg(QDir::toNativeSeparators(path), f.errorString());
        return false;
    }
    return open(f.readAll(), error);
}

bool Workbook::open(QByteArray file, QString *error, const std::atomic<bool> *stop)
{
    d = std::make_unique<Private>();
    QString dummy;
    QString &err = error ? *error : dummy;
    auto fail = [&](const QString &why) {
        err = why;
        d = std::make_unique<Private>();
        return false;
    };

    if (!d->zip.open(std::move(file), &err))
        return fail(err);

    // The package relations name the workbook part; nearly always xl/workbook.xml.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    QList<Relationship> packageRels;
    QString ignored;
    if (d->zip.contains(QStringLiteral("_rels/.rels"))
        && readRelationships(d->zip, QString(), &packageRels, &ignored, stop)) {
        for (const auto &r : std::as_const(packageRels)) {
            if (r.type.endsWith(QLatin1String("/officeDocument"))) {
                workbookPart = r.target;
                break;
            }
        }
    }

    QList<Relationship> rels;
    if (stop && stop->load())
        return fail(sheet::stoppedText());
    if (!readRelationships(d->zip, workbookPart, &rels, &err, stop))
        return fail(err);
    QHash<QString, QString> targetById;
    QString sharedStringsPart;
    QString stylesPart;
    for (const auto &r : std::as_const(rels)) {
        targetById.insert(r.id, r.target);
        if (r.type.endsWith(QLatin1String("/sharedStrings")))
            sharedStringsPart = r.target;
        else if (r.type.endsWith(QLatin1String("/styles")))
            stylesPart = r.target;
    }

    {
        const std::unique_ptr<XmlPart> xml = d->zip.xml(workbookPart, &err, stop);
        if (!xml)
            return fail(err);
        QXmlStreamReader x(xml.get());
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"workbookPr") {
                const auto v = x.attributes().value(QLatin1String("date1904"));
                d->date1904 = v == u"1" || v.compare(u"true", Qt::CaseInsensitive) == 0;
                continue;
            }
            if (!x.isStartElement() || x.name() != u"sheet")
                continue;
            if (d->names.size() >= kMaxListed)
                return fail(tooManyText(workbookPart));
            QString id;
            for (const auto &a : x.attributes()) {
                if (a.name() == u"id" && !a.namespaceUri().isEmpty())
                    id = a.value().toString();
            }
            const QString target = targetById.value(id);
            if (target.isEmpty())
                return fail(QStringLiteral("文件已损坏（工作表 %1 没有对应的部件）")
                                .arg(x.attributes().value(QLatin1String("name"))));
            d->names << x.attributes().value(QLatin1String("name")).toString();
            d->parts << target;
        }
        if (x.hasError() || !xml->finish())
            return fail(xmlFailure(x, *xml, workbookPart));
    }

    if (!sharedStringsPart.isEmpty()) {
        // Read as it inflates: only the strings are held, never the part's text too.
        const std::unique_ptr<XmlPart> part = d->zip.xml(sharedStringsPart, &err, stop);
        if (!part)
            return fail(err);
        QXmlStreamReader x(part.get());
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"si" && !d->sharedStrings.append(readStringItem(x)))
                return fail(QStringLiteral("这个文件的共享字符串超过 %1 个，或共超过 %2 个字符，没有读取")
                                .arg(kSharedCount)
                                .arg(kSharedChars));
        }
        if (x.hasError() || !part->finish())
            return fail(xmlFailure(x, *part, sharedStringsPart));
        d->sharedStrings.text.squeeze();
        d->sharedStrings.starts.squeeze();
    }
    // Without styles no number shows as a date.
    if (!stylesPart.isEmpty() && d->zip.contains(stylesPart)
        && !readStyleDates(d->zip, stylesPart, &d->styleDates, &err, stop))
        return fail(err);
    return true;
}

QStringList Workbook::sheetNames() const
{
    return d->names;
}

namespace {

// The rows of one sheet part, read as it inflates.
class SheetRows final : public sheet::RowStream {
public:
    SheetRows(const Workbook::Private &book, QString part, std::unique_ptr<XmlPart> device)
        : d(book), m_part(std::move(part)), m_device(std::move(device)), m_x(m_device.get())
    {
    }

    int permille() const override { return m_device->permille(); }

    bool next(int *rowOut, QList<Cell> *cellsOut, QString *error) override
    {
        QString dummy;
        QString &err = error ? *error : dummy;
        err.clear();
        while (!m_done) {
            int r = 0, c = 0;
            Cell cell;
            const Step step = nextCell(&r, &c, &cell, err);
            if (step == Step::Failed) {
                m_done = true;
                m_pending.clear();
                return false;
            }
            if (step == Step::End) {
                m_done = true;
                break;
            }
            // Cells of one row follow each other; another row's cell ends it.
            if (!m_pending.isEmpty() && r != m_pendingRow) {
                *rowOut = m_pendingRow;
                *cellsOut = std::exchange(m_pending, {});
                m_pendingChars = 0;
                put(r, c, std::move(cell));
                return true;
            }
            // The row is held while it is read: its text is bounded.
            if (r == m_pendingRow && m_pendingChars + cell.text.size() > kRowChars) {
                err = QStringLiteral("工作表第%1行的文字共超过 %2 个字符，没有读取").arg(r + 1).arg(kRowChars);
                m_done = true;
                m_pending.clear();
                return false;
            }
            put(r, c, std::move(cell));
        }
        if (m_pending.isEmpty())
            return false;
        *rowOut = m_pendingRow;
        *cellsOut = std::exchange(m_pending, {});
        return true;
    }

private:
    enum class Step { Cell, End, Failed };

    void put(int r, int c, Cell cell)
    {
        m_pendingChars += cell.text.size();
        m_pendingRow = r;
        if (m_pending.size() <= c)
            m_pending.resize(c + 1);
        m_pending[c] = std::move(cell);
    }

    bool failed(QString &err, const QString &why)
    {
        err = m_device->failure().isEmpty() ? why : m_device->failure();
        return false;
    }

    // The next cell that holds something, with its place.
    Step nextCell(int *rOut, int *cOut, Cell *out, QString &err)
    {
        const QString badRef = QStringLiteral("文件已损坏（%1 中的单元格引用 %2）");
        QXmlStreamReader &x = m_x;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isEndElement() && x.name() == u"sheetData")
                m_inData = false;
            if (!x.isStartElement())
                continue;
            if (x.name() == u"sheetData") {
                m_inData = true;
                continue;
            }
            if (!m_inData)
                continue;
            if (x.name() == u"row") {
                // Rows and cells without a reference follow the previous one.
                const auto r = x.attributes().value(QLatin1String("r"));
                if (r.isEmpty()) {
                    ++m_row;
                } else {
                    bool ok = false;
                    m_row = r.toInt(&ok) - 1;
                    if (!ok || m_row < 0 || m_row >= kMaxRows) {
                        failed(err, badRef.arg(m_part, r.toString()));
                        return Step::Failed;
                    }
                }
                m_nextColumn = 0;
                continue;
            }
            if (x.name() != u"c")
                continue;

            const auto attrs = x.attributes();
            const QString ref = attrs.value(QLatin1String("r")).toString();
            const QString type = attrs.value(QLatin1String("t")).toString();
            const int style = attrs.value(QLatin1String("s")).toInt();
            int r = std::max(m_row, 0);
            int c = m_nextColumn;
            if ((!ref.isEmpty() && !parseReference(ref, &r, &c)) || c >= kMaxColumns) {
                failed(err, badRef.arg(m_part, ref));
                return Step::Failed;
            }
            m_nextColumn = c + 1;

            QString value;
            bool hasValue = false;
            QString inlineText;
            bool hasInline = false;
            bool hasFormula = false;
            bool tooLong = false;
            while (!x.atEnd()) {
                x.readNext();
                if (x.isEndElement() && x.name() == u"c")
                    break;
                if (!x.isStartElement())
                    continue;
                if (x.name() == u"v") {
                    const std::optional<QString> v = readText(x);
                    tooLong = tooLong || !v;
                    value = v.value_or(QString());
                    hasValue = true;
                } else if (x.name() == u"is") {
                    const std::optional<QString> t = readStringItem(x);
                    tooLong = tooLong || !t;
                    inlineText = t.value_or(QString());
                    hasInline = true;
                } else {
                    hasFormula = hasFormula || x.name() == u"f";
                    x.skipCurrentElement();
                }
            }
            if (x.hasError())
                break;
            if (tooLong) {
                failed(err, sheet::cellTooLongText(r, c));
                return Step::Failed;
            }

            Cell cell;
            *rOut = r;
            *cOut = c;
            // A formula without its result; an empty result is a text only where
            // the cell says its result is one.
            if (hasFormula && (!hasValue || (value.isEmpty() && type != u"str"))) {
                cell.type = Cell::Uncalculated;
                *out = std::move(cell);
                return Step::Cell;
            }
            if (type == u"s") {
                if (!hasValue)
                    continue;
                bool ok = false;
                const int i = value.trimmed().toInt(&ok);
                if (!ok || i < 0 || i >= d.sharedStrings.size()) {
                    failed(err, QStringLiteral("文件已损坏（%1 引用了不存在的共享字符串 %2）").arg(m_part, value.left(20)));
                    return Step::Failed;
                }
                if (d.sharedStrings.tooLong.contains(i)) {
                    failed(err, sheet::cellTooLongText(r, c));
                    return Step::Failed;
                }
                cell.type = Cell::Text;
                cell.text = d.sharedStrings.at(i);
            } else if (type == u"inlineStr") {
                cell.type = Cell::Text;
                if (hasInline) {
                    cell.text = inlineText;
                } else if (const std::optional<QString> t = cellText(value)) {
                    cell.text = *t;
                } else {
                    failed(err, sheet::cellTooLongText(r, c));
                    return Step::Failed;
                }
            } else if (type == u"b") {
                if (!hasValue)
                    continue;
                cell.type = Cell::Bool;
                cell.number = value.trimmed() == u"1" || value.trimmed().compare(u"true", Qt::CaseInsensitive) == 0;
                cell.text = cell.number ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else if (type == u"d") {
                // An ISO 8601 date and time, written by some programs instead of a day count.
                const QString iso = value.trimmed();
                const QDateTime at = QDateTime::fromString(iso, Qt::ISODateWithMs);
                const QDate day = QDate::fromString(iso, Qt::ISODate);
                const QTime clock = QTime::fromString(iso, Qt::ISODateWithMs);
                cell.type = Cell::Date;
                if (at.isValid()) {
                    const bool midnight = at.time() == QTime(0, 0);
                    cell.number = epoch().daysTo(at.date()) + at.time().msecsSinceStartOfDay() / 86400000.0;
                    cell.text = sheet::dateText(cell.number, midnight ? sheet::DateKind::Date : sheet::DateKind::DateTime);
                } else if (day.isValid()) {
                    cell.number = double(epoch().daysTo(day));
                    cell.text = sheet::dateText(cell.number, sheet::DateKind::Date);
                } else if (clock.isValid()) {
                    cell.number = clock.msecsSinceStartOfDay() / 86400000.0;
                    cell.text = sheet::dateText(cell.number, sheet::DateKind::Time);
                } else {
                    cell.type = Cell::Text;
                    cell.text = value;
                }
            } else if (type == u"str" || type == u"e") {
                // A formula's text result or an error value such as #N/A.
                const std::optional<QString> t = cellText(value);
                if (!t) {
                    failed(err, sheet::cellTooLongText(r, c));
                    return Step::Failed;
                }
                cell.type = Cell::Text;
                cell.text = *t;
            } else {
                if (!hasValue)
                    continue;
                bool ok = false;
                const double n = value.trimmed().toDouble(&ok);
                const std::optional<sheet::DateKind> kind =
                    style >= 0 && style < d.styleDates.size() ? d.styleDates.at(style) : std::nullopt;
                if (ok && kind && n >= 0) {
                    cell.type = Cell::Date;
                    cell.number = sheet::dayCountOfSerial(n, d.date1904);
                    cell.text = sheet::dateText(cell.number, *kind);
                } else if (ok) {
                    cell.type = Cell::Number;
                    cell.number = n;
                    cell.text = QString::number(n, 'g', 15);
                } else {
                    cell.type = Cell::Text;
                    cell.text = value;
                }
            }
            if (cell.type == Cell::Text && cell.text.isEmpty())
                continue;
            *out = std::move(cell);
            return Step::Cell;
        }
        if (x.hasError() || !m_device->failure().isEmpty()) {
            failed(err, xmlFailure(x, *m_device, m_part));
            return Step::Failed;
        }
        return Step::End;
    }

    const Workbook::Private &d;
    const QString m_part;
    const std::unique_ptr<XmlPart> m_device;
    QXmlStreamReader m_x;
    bool m_inData = false;
    bool m_done = false;
    int m_row = -1;
    int m_nextColumn = 0;
    int m_pendingRow = -1;
    qsizetype m_pendingChars = 0;
    QList<Cell> m_pending;
};

} // namespace

std::unique_ptr<sheet::RowStream> Workbook::rows(int index, QString *error) const
{
    QString dummy;
    QString &err = error ? *error : dummy;
    if (index < 0 || index >= d->parts.size()) {
        err = QStringLiteral("没有第%1个工作表").arg(index + 1);
        return nullptr;
    }
    std::unique_ptr<XmlPart> device = d->zip.xml(d->parts.at(index), &err);
    if (!device)
        return nullptr;
    return std::make_unique<SheetRows>(*d, d->parts.at(index), std::move(device));
}

Rows Workbook::sheet(int index, QString *error) const
{
    QString dummy;
    QString &err = error ? *error : dummy;
    const std::unique_ptr<sheet::RowStream> stream = rows(index, &err);
    if (!stream)
        return {};
    Rows rows;
    int r = 0;
    QList<Cell> cells;
    while (stream->next(&r, &cells, &err)) {
        if (rows.size() <= r)
            rows.resize(r + 1);
        // A row the file gives twice keeps the cells of both.
        QList<Cell> &row = rows[r];
        if (row.size() < cells.size())
            row.resize(cells.size());
        for (qsizetype c = 0; c < cells.size(); ++c)
            if (cells.at(c).type != Cell::Empty)
                row[c] = std::move(cells[c]);
    }
    if (!err.isEmpty())
        return {};
    return rows;
}

QList<double> Workbook::columnWidths(int index, QString *error) const
{
    QString dummy;
    QString &err = error ? *error : dummy;
    if (index < 0 || index >= d->parts.size()) {
        err = QStringLiteral("没有第%1个工作表").arg(index + 1);
        return {};
    }
    // The widths come before the rows: the part is read no further.
    const std::unique_ptr<XmlPart> part = d->zip.xml(d->parts.at(index), &err);
    if (!part)
        return {};
    QList<double> widths;
    QXmlStreamReader x(part.get());
    while (!x.atEnd()) {
        x.readNext();
        if (x.isEndElement() && x.name() == u"cols")
            break;
        if (!x.isStartElement() || x.name() != u"col")
            continue;
        const auto attrs = x.attributes();
        bool minOk = false, maxOk = false;
        const int first = attrs.value(QLatin1String("min")).toInt(&minOk);
        const int last = attrs.value(QLatin1String("max")).toInt(&maxOk);
        const double width = attrs.value(QLatin1String("width")).toDouble();
        if (!minOk || !maxOk || first < 1 || last < first || last > kMaxColumns) {
            err = QStringLiteral("文件已损坏（%1 中的列宽）").arg(d->parts.at(index));
            return {};
        }
        if (widths.size() < last)
            widths.resize(last);
        for (int c = first; c <= last; ++c)
            widths[c - 1] = width;
    }
    if (!part->failure().isEmpty() || x.hasError()) {
        err = part->failure().isEmpty() ? xmlError(x, d->parts.at(index)) : part->failure();
        return {};
    }
    return widths;
}

} // namespace okv::xlsx
