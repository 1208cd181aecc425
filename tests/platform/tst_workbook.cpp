// Workbook export (the convention every list follows) and the .xlsx reader
// that reads the exports back.

#include "TestSupport.h"
#include "platform/sheets/WorkbookExport.h"
#include "platform/sheets/XlsxReader.h"

#include <QDateTime>
#include <QDir>
#include <QSet>
#include <QWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

#include <cmath>

using okv::workbook::CellKind;
using okv::workbook::Column;
using okv::workbook::Table;
using okv::xlsx::Cell;

namespace {

using okvtest::describeCell;

// The list gets one entry per cell the row holds, so comparing it also checks where the row ends.
// A row number past the last row gives an empty list, the same as a kept row without cells, so
// tests compare rows.size() separately. A negative r is not caught.
QStringList rowOf(const okv::xlsx::Rows &rows, int r)
{
    QStringList out;
    if (r < rows.size())
        for (const Cell &c : rows.at(r))
            out << describeCell(c);
    return out;
}

// Reads the first sheet of a file the export wrote. A failure is logged and comes back as no rows
// or as whatever the reader returned, so the caller's comparison of rows is what fails the test.
okv::xlsx::Rows readBack(const QString &path)
{
    okv::xlsx::Workbook wb;
    QString error;
    if (!wb.open(path, &error)) {
        qWarning() << "open failed:" << error;
        return {};
    }
    // This ties readBack() to a workbook with exactly one sheet called Sheet1. The hand-made
    // packages below use other sheet names and have to be opened directly.
    if (wb.sheetNames() != QStringList{QStringLiteral("Sheet1")}) {
        qWarning() << "sheets:" << wb.sheetNames();
        return {};
    }
    const auto rows = wb.sheet(0, &error);
    if (!error.isEmpty())
        qWarning() << "sheet failed:" << error;
    return rows;
}

// A small zip writer, so that the reader meets packages laid out the way
// other spreadsheet programs write them.
struct ZipBuilder {
    // One file inside the package. The data is kept uncompressed; build() deflates it if asked,
    // and takes the checksum from this plain form.
    struct Part {
        QString name;
        QByteArray data;
        bool deflate;
        qint64 claimed = -1; // the size the archive gives, when not the data's own
        // Any claim from 0 up replaces the true size, and -1 means there is none. With 100 bytes
        // of data and claimed = 95 the archive says 95, while the compressed data still inflates
        // to 100.
        quint64 size() const { return quint64(claimed >= 0 ? claimed : data.size()); }
    };
    // Parts are written in this order, both as entries and in the directory. Tests change or
    // remove them between handMadeWorkbook() and build().
    QList<Part> parts;
    bool streamed = false; // sizes after the data (bit 3) and Zip64 directory records
    // Both damage switches work on the records for all parts at once, so the first part the reader
    // looks at already shows the damage.
    bool badCrc = false;
    bool encrypted = false;

    void add(const QString &name, const QString &xml, bool deflate = true)
    {
        // The fourth member is left out, so claimed keeps its -1 and the part gives its true size.
        parts.append({name, xml.toUtf8(), deflate});
    }

    // Zip numbers are little-endian, low byte first: put32() of 0x04034b50 gives the bytes 50 4B
    // 03 04, which start with "PK". Bits above the low 16 are dropped here, and put32() and
    // put64() build on that by passing the low half first.
    static void put16(QByteArray &b, quint32 v)
    {
        b.append(char(v & 0xFF));
        b.append(char((v >> 8) & 0xFF));
    }
    static void put32(QByteArray &b, quint32 v)
    {
        put16(b, v & 0xFFFF);
        put16(b, v >> 16);
    }
    static void put64(QByteArray &b, quint64 v)
    {
        put32(b, quint32(v));
        put32(b, quint32(v >> 32));
    }

    // Zip entries hold a bare deflate stream. Negative window bits make zlib leave out its own
    // header and trailer, which a zip reader would otherwise take for compressed data.
    static QByteArray rawDeflate(const QByteArray &in)
    {
        z_stream zs{};
        deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        // deflateBound() gives the most the output can need for these settings, so one deflate()
        // call with Z_FINISH completes the stream and no loop is needed. The buffer is cut to
        // total_out afterwards, before deflateEnd() releases the stream.
        QByteArray out(int(deflateBound(&zs, uLong(in.size()))), Qt::Uninitialized);
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
        zs.avail_in = uInt(in.size());
        zs.next_out = reinterpret_cast<Bytef *>(out.data());
        zs.avail_out = uInt(out.size());
        deflate(&zs, Z_FINISH);
        out.resize(qsizetype(zs.total_out));
        deflateEnd(&zs);
        return out;
    }

    // Lays the package out as zip demands: each part's local header, name and data, then the
    // directory of all parts, then the end record that says where the directory starts. The
    // directory is gathered in its own buffer during the loop, because its records need offsets
    // known only once each part's place is fixed.
    QByteArray build() const
    {
        QByteArray zip;
        QByteArray dir;
        for (const Part &p : parts) {
            const QByteArray name = p.name.toUtf8();
            const QByteArray body = p.deflate ? rawDeflate(p.data) : p.data;
            // The checksum covers the plain data, not the deflated body, as zip defines it.
            quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(p.data.constData()), uInt(p.data.size())));
            // One flipped bit goes into the directory and into the header or the record after the
            // data alike. The archive then agrees with itself, and only a checksum over the
            // inflated data shows the fault.
            if (badCrc)
                crc ^= 1;
            // Bit 0 marks the entry as encrypted, bit 3 says that sizes follow the data, and bit
            // 11 (0x0800) that names are UTF-8. For the encrypted case just the mark is set and
            // the data stays as it was, so a reader has to go by the flag.
            const quint16 flags = (streamed ? 0x0008 : 0) | (encrypted ? 0x0001 : 0) | 0x0800;
            const quint16 method = p.deflate ? 8 : 0;
            // Taken before the header is appended, since the directory must point at the header's
            // first byte.
            const quint32 offset = quint32(zip.size());

            put32(zip, 0x04034b50);
            put16(zip, 20);
            put16(zip, flags);
            put16(zip, method);
            put32(zip, 0); // time, date
            // With bit 3 set, the checksum and both sizes are zero here and come after the data. A
            // reader that trusts the local header would see an empty part, so it has to take the
            // sizes from the directory.
            put32(zip, streamed ? 0 : crc);
            put32(zip, streamed ? 0 : quint32(body.size()));
            // The claimed size goes in at each place where the uncompressed size is written, so a
            // false claim is consistent throughout and shows itself only on inflating.
            put32(zip, streamed ? 0 : quint32(p.size()));
            put16(zip, quint32(name.size()));
            put16(zip, 0);
            zip += name;
            zip += body;
            if (streamed) {
                put32(zip, 0x08074b50);
                put32(zip, crc);
                put32(zip, quint32(body.size()));
                put32(zip, quint32(p.size()));
            }

            // The Zip64 extra field: id 1, then 24 bytes for three 8-byte values. Their order is
            // fixed as uncompressed size, compressed size, header offset, and each stands in for a
            // directory field holding 0xFFFFFFFF.
            QByteArray extra;
            if (streamed) {
                put16(extra, 0x0001);
                put16(extra, 24);
                put64(extra, p.size());
                put64(extra, quint64(body.size()));
                put64(extra, offset);
            }
            put32(dir, 0x02014b50);
            put16(dir, 45);
            put16(dir, 45);
            put16(dir, flags);
            put16(dir, method);
            put32(dir, 0);
            put32(dir, crc);
            // All ones in a 32-bit field tell the reader to look in the extra field. The parts
            // here are small, so this tests the Zip64 path without a file of 4 GB.
            put32(dir, streamed ? 0xFFFFFFFF : quint32(body.size()));
            put32(dir, streamed ? 0xFFFFFFFF : quint32(p.size()));
            put16(dir, quint32(name.size()));
            put16(dir, quint32(extra.size()));
            put16(dir, 0); // comment
            put16(dir, 0); // disk
            put16(dir, 0); // internal attributes
            put32(dir, 0); // external attributes
            put32(dir, streamed ? 0xFFFFFFFF : offset);
            dir += name;
            dir += extra;
        }
        // Must be read before the directory is appended, as the end records give the place where
        // it begins.
        const quint64 dirOffset = quint64(zip.size());
        zip += dir;
        if (streamed) {
            // The locator written below points back at this record, so its position is noted
            // before the first byte goes in.
            const quint64 rec = quint64(zip.size());
            put32(zip, 0x06064b50);
            // The record's length without its signature and this length field: 2 + 2 + 4 + 4 for
            // versions and disks, and 4 × 8 for counts, size and offset, which makes 44. It has to
            // change if a field is added.
            put64(zip, 44);
            put16(zip, 45);
            put16(zip, 45);
            put32(zip, 0);
            put32(zip, 0);
            put64(zip, quint64(parts.size()));
            put64(zip, quint64(parts.size()));
            put64(zip, quint64(dir.size()));
            put64(zip, dirOffset);
            // The locator stands directly before the ordinary end record. A reader finds the end
            // record from the back of the file, then this, then the Zip64 record.
            put32(zip, 0x07064b50);
            put32(zip, 0);
            put64(zip, rec);
            put32(zip, 1);
        }
        put32(zip, 0x06054b50);
        put16(zip, 0);
        put16(zip, 0);
        put16(zip, streamed ? 0xFFFF : quint32(parts.size()));
        put16(zip, streamed ? 0xFFFF : quint32(parts.size()));
        put32(zip, streamed ? 0xFFFFFFFF : quint32(dir.size()));
        put32(zip, streamed ? 0xFFFFFFFF : quint32(dirOffset));
        // An archive comment of 7 bytes follows the end record, so the record does not sit in the
        // last 22 bytes of the file and the reader has to search backwards for it. The number must
        // match the length of the text appended next.
        put16(zip, 7);
        zip += "comment";
        return zip;
    }
};

// The main namespace of the sheet parts. kRel below serves both as the namespace of r:id and as
// the stem of the relation types, such as kRel + "/worksheet".
const QString kMain = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString kRel = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

// A workbook as a spreadsheet program writes it: sheets listed out of
// relation order, a package-absolute target, rich and phonetic runs, rows and
// cells with gaps or without references, styled empty cells.
ZipBuilder handMadeWorkbook()
{
    // Several tests edit this workbook by searching for exact pieces of its text, such as <v>3</v>
    // or r="AA4". If such a piece is reworded here, their replace() finds nothing and the workbook
    // stays undamaged, so change both together.
    ZipBuilder z;
    z.add(QStringLiteral("[Content_Types].xml"),
          QStringLiteral("<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"),
          false);
    // The target begins with a slash and so counts from the package root, while the targets in
    // xl/_rels/workbook.xml.rels count from the xl folder.
    z.add(QStringLiteral("_rels/.rels"),
          QStringLiteral("<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                         "<Relationship Id=\"rId1\" Type=\"%1/officeDocument\" Target=\"/xl/workbook.xml\"/>"
                         "</Relationships>").arg(kRel));
    // The first sheet listed points to rId2, which is sheet1.xml, and the second to rId1, which is
    // sheet2.xml. A reader that matched sheets by the order of relations or by sheetId would
    // return the empty sheet for index 0.
    z.add(QStringLiteral("xl/workbook.xml"),
          QStringLiteral("<?xml version=\"1.0\"?><workbook xmlns=\"%1\" xmlns:r=\"%2\"><sheets>"
                         "<sheet name=\"数据\" sheetId=\"2\" r:id=\"rId2\"/>"
                         "<sheet name=\"Other\" sheetId=\"1\" r:id=\"rId1\"/>"
                         "</sheets></workbook>").arg(kMain, kRel));
    z.add(QStringLiteral("xl/_rels/workbook.xml.rels"),
          QStringLiteral("<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                         "<Relationship Id=\"rId1\" Type=\"%1/worksheet\" Target=\"worksheets/sheet2.xml\"/>"
                         "<Relationship Id=\"rId2\" Type=\"%1/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                         "<Relationship Id=\"rId3\" Type=\"%1/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                         "<Relationship Id=\"rId9\" Type=\"%1/hyperlink\" Target=\"http://example.invalid/\" TargetMode=\"External\"/>"
                         "</Relationships>").arg(kRel));
    // String 1 joins its two runs, keeps the trailing space and leaves out the phonetic "luo",
    // giving "螺丝 M4 ". In string 3, _x000D_ is a carriage return and _x005F_ an underscore, so the
    // text is a, CR, b and then _x0041_ as plain characters. Unescaping a second time would
    // wrongly make an A of it.
    z.add(QStringLiteral("xl/sharedStrings.xml"),
          QStringLiteral("<?xml version=\"1.0\"?><sst xmlns=\"%1\" count=\"4\" uniqueCount=\"4\">"
                         "<si><t>编号</t></si>"
                         "<si><r><t>螺</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">丝 M4 </t></r>"
                         "<rPh sb=\"0\" eb=\"1\"><t>luo</t></rPh></si>"
                         "<si><t>007</t></si>"
                         "<si><t>a_x000D_b_x005F_x0041_</t></si>"
                         "</sst>").arg(kMain));
    // Row 1 skips B, row 3 is absent, and AA4 is the 27th column, index 26. The row without a
    // number follows row 5 and so is row 6, its cells counting from A. AB4 and A7 carry a style
    // but no value, and B7 has empty text, so row 4 ends at AA and row 7 disappears.
    z.add(QStringLiteral("xl/worksheets/sheet1.xml"),
          QStringLiteral("<?xml version=\"1.0\"?><worksheet xmlns=\"%1\"><dimension ref=\"A1:AA7\"/><sheetData>"
                         "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"inlineStr\"><is><t>价格</t></is></c></row>"
                         "<row r=\"2\"><c r=\"B2\" t=\"s\" s=\"1\"><v>1</v></c><c r=\"C2\"><v>1.5</v></c></row>"
                         "<row r=\"4\"><c r=\"A4\" t=\"s\"><v>2</v></c><c r=\"AA4\" t=\"b\"><v>1</v></c><c r=\"AB4\" s=\"3\"/></row>"
                         "<row r=\"5\"><c r=\"A5\" t=\"s\"><v>3</v></c></row>"
                         "<row><c t=\"str\"><f>A1&amp;\"\"</f><v>x</v></c><c><v>-2E-3</v></c><c t=\"e\"><v>#N/A</v></c></row>"
                         "<row r=\"7\"><c r=\"A7\" s=\"2\"/><c r=\"B7\" t=\"inlineStr\"><is><t></t></is></c></row>"
                         "</sheetData><mergeCells count=\"0\"/></worksheet>").arg(kMain),
          false);
    // A sheet with no rows is valid. The reader must return nothing for it without reporting an
    // error.
    z.add(QStringLiteral("xl/worksheets/sheet2.xml"),
          QStringLiteral("<?xml version=\"1.0\"?><worksheet xmlns=\"%1\"><sheetData/></worksheet>").arg(kMain));
    return z;
}

// A one-cell workbook whose cell A1 holds `value` (a number, or with `type`
// its type attribute) in a style of number format `numFmtId`, defined by
// `formatCode` when that is not empty.
ZipBuilder styledWorkbook(int numFmtId, const QString &formatCode, const QString &value, bool date1904,
                          const QString &type = QString())
{
    // This package has neither [Content_Types].xml nor _rels/.rels, and the tests expect it to
    // open all the same. Cell B1 repeats the value of A1 in the plain style, as a check that the
    // format is looked up for each cell.
    ZipBuilder z;
    z.add(QStringLiteral("xl/workbook.xml"),
          QStringLiteral("<?xml version=\"1.0\"?><workbook xmlns=\"%1\" xmlns:r=\"%2\"><workbookPr date1904=\"%3\"/>"
                         "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>")
              .arg(kMain, kRel, date1904 ? QStringLiteral("true") : QStringLiteral("false")));
    z.add(QStringLiteral("xl/_rels/workbook.xml.rels"),
          QStringLiteral("<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                         "<Relationship Id=\"rId1\" Type=\"%1/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                         "<Relationship Id=\"rId2\" Type=\"%1/styles\" Target=\"styles.xml\"/>"
                         "</Relationships>").arg(kRel));
    // The code goes into an XML attribute, so its quotes and ampersands must be escaped: 0" days"
    // becomes 0&quot; days&quot;.
    QString code = formatCode.toHtmlEscaped();
    code.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    // Without a format code no definition is written, and numFmtId has to be one that is built
    // into the file format, such as 14 for a date.
    const QString numFmts = formatCode.isEmpty()
        ? QString()
        : QStringLiteral("<numFmts count=\"1\"><numFmt numFmtId=\"%1\" formatCode=\"%2\"/></numFmts>").arg(numFmtId).arg(code);
    // Style 0 is plain; the cell uses style 1. The cell style records must not count.
    z.add(QStringLiteral("xl/styles.xml"),
          QStringLiteral("<?xml version=\"1.0\"?><styleSheet xmlns=\"%1\">%2"
                         "<cellStyleXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellStyleXfs>"
                         "<cellXfs count=\"2\"><xf numFmtId=\"0\" xfId=\"0\"/><xf numFmtId=\"%3\" xfId=\"0\"/></cellXfs>"
                         "</styleSheet>").arg(kMain, numFmts).arg(numFmtId));
    // Only A1 gets the type attribute. With type "d" B1 holds the same ISO text without a type, so
    // the test asks no more of B1 than that it is not a date.
    const QString t = type.isEmpty() ? QString() : QStringLiteral(" t=\"%1\"").arg(type);
    z.add(QStringLiteral("xl/worksheets/sheet1.xml"),
          QStringLiteral("<?xml version=\"1.0\"?><worksheet xmlns=\"%1\"><sheetData><row r=\"1\">"
                         "<c r=\"A1\" s=\"1\"%2><v>%3</v></c><c r=\"B1\" s=\"0\"><v>%3</v></c></row></sheetData></worksheet>")
              .arg(kMain, t, value));
    return z;
}

// Returns an empty string on success and a message otherwise, so that QCOMPARE with QString()
// prints the path when it fails. An existing file is replaced, which lets the data rows of a test
// share one name.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QStringLiteral("cannot write %1").arg(path);
    return {};
}

} // namespace

// The export is steered by two hooks: a folder set once for the class, and an opener set by each
// test that needs to see which file would be opened. The openers capture locals of the test by
// reference, so a test puts an empty one back before it returns. Qt Test runs the slots in the
// order they are declared, and init() before each data row.
class TestWorkbook : public QObject {
    Q_OBJECT

    QTemporaryDir m_work;
    // Kept apart from m_work itself, where the tests put their hand-made files, so that
    // exportedFiles() sees nothing but what an export left.
    QString m_exportDir;

    QStringList exportedFiles() const
    {
        // A folder that does not exist yet gives an empty list, so "no file was written" can be
        // checked before any export has created it.
        return QDir(m_exportDir).entryList(QDir::Files);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        // Exports land in the user's documents; point them at a folder of
        // our own, which the first export creates.
        m_exportDir = m_work.filePath(QStringLiteral("exports"));
        okv::workbook::setFolderForTesting(m_exportDir);
    }

    void cleanupTestCase()
    {
        // A failed check returns from its test at once and can skip the reset there, leaving an
        // opener that refers to locals already gone.
        okv::workbook::setOpenerForTesting({});
    }

    // With the folder emptied before each data row, the tests can compare its whole content
    // instead of looking for what is new.
    void init()
    {
        QDir dir(m_exportDir);
        for (const QString &f : dir.entryList(QDir::Files))
            dir.remove(f);
    }

    void exportAsksWritesReportsThenOpens()
    {
        Table t;
        // Text such as 007 must keep its zeros in a text column, while "1.50" in a number column
        // becomes the number 1.5. In the same number columns "abc" stays text and an empty
        // QVariant leaves the cell empty.
        t.columns = {{QStringLiteral("编号"), CellKind::Text},
                     {QStringLiteral("名称"), CellKind::Text, 25},
                     {QStringLiteral("库存"), CellKind::Number},
                     {QStringLiteral("进货价"), CellKind::Number, 12},
                     {QStringLiteral("条码"), CellKind::Text}};
        t.rows = {{QStringLiteral("007"), QStringLiteral("螺丝 M4"), 2, QStringLiteral("1.50"), QStringLiteral("0012345")},
                  {QStringLiteral("A-2"), QStringLiteral("垫片"), QStringLiteral("abc"), QVariant(), QStringLiteral("69")},
                  {QStringLiteral("合计"), QString(), 3.5, QString(), QString()}};
        // The count passed in is 3 and includes the total row, as that is an ordinary row of the
        // table.
        t.closingRow = okv::workbook::countRow(t.rows.size(), QStringLiteral(", 仓库中总的库存金额: 3"));

        okvtest::BoxRecorder boxes;
        QStringList opened;
        QStringList boxesBeforeOpen;
        // Copies the box texts at the moment of opening. If the file were opened before the
        // notice, the copy would hold just the question and differ from the full list compared
        // below.
        okv::workbook::setOpenerForTesting([&](const QString &path) {
            opened << path;
            boxesBeforeOpen = boxes.texts();
        });
        // No answer has been queued in the recorder, and the test relies on the question then
        // counting as confirmed. cancelWritesAndOpensNothing() queues one.
        QVERIFY(okv::workbook::exportTable(nullptr, t));
        okv::workbook::setOpenerForTesting({});

        QCOMPARE(boxes.boxes.size(), 2);
        const okv::msg::Box &question = boxes.boxes.at(0);
        QCOMPARE(question.text, QStringLiteral("确认导出excel表吗？"));
        QCOMPARE(question.title, QStringLiteral("提示"));
        QCOMPARE(question.buttons, okv::msg::Buttons::OkCancel);
        QCOMPARE(question.icon, okv::msg::Icon::Information);
        QCOMPARE(opened.size(), 1);
        const QFileInfo file(opened.first());
        QCOMPARE(file.absolutePath(), QFileInfo(m_exportDir).absoluteFilePath());
        QCOMPARE(file.suffix(), QStringLiteral("xlsx"));
        QCOMPARE(exportedFiles(), QStringList{file.fileName()});
        // Finished, and where the file is, on the line beneath.
        const okv::msg::Box &done = boxes.boxes.at(1);
        QCOMPARE(done.text, QStringLiteral("数据导出完成!\n") + QDir::toNativeSeparators(file.absoluteFilePath()));
        QCOMPARE(done.title, QStringLiteral("提示"));
        QCOMPARE(done.icon, okv::msg::Icon::Information);
        // The file opens only after the user has seen that it is finished.
        QCOMPARE(boxesBeforeOpen, boxes.texts());

        const auto rows = readBack(file.filePath());
        // The title row, three rows of the table and the closing row.
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rowOf(rows, 0), (QStringList{"T:编号", "T:名称", "T:库存", "T:进货价", "T:条码"}));
        QCOMPARE(rowOf(rows, 1), (QStringList{"T:007", "T:螺丝 M4", "N:2", "N:1.5", "T:0012345"}));
        QCOMPARE(rowOf(rows, 2), (QStringList{"T:A-2", "T:垫片", "T:abc", "", "T:69"}));
        // Empty cells at the end of a row are not read back, so five columns shrink to three
        // entries. The empty name in the middle stays as "" and holds the place of the cell after
        // it.
        QCOMPARE(rowOf(rows, 3), (QStringList{"T:合计", "", "N:3.5"}));
        QCOMPARE(rowOf(rows, 4), QStringList{"T:满足条件记录的总数为：3条, 仓库中总的库存金额: 3"});
        // describeCell() gives text, so the stored number is compared once directly as well.
        QCOMPARE(okv::xlsx::cellAt(rows, 1, 3).number, 1.5);
    }

    // The file is named after the list's window and the time, without the
    // characters file systems refuse; a window without a title of its own
    // lends its surroundings' title.
    void fileNamedAfterTheList_data()
    {
        QTest::addColumn<QString>("windowTitle");
        QTest::addColumn<bool>("fromInnerWidget");
        QTest::addColumn<QString>("expectedName");
        QTest::newRow("list window") << QStringLiteral("出入库汇总帐") << false << QStringLiteral("出入库汇总帐");
        QTest::newRow("widget inside the list") << QStringLiteral("员工目录") << true << QStringLiteral("员工目录");
        // Traced: the outer spaces go, the slash and the colon each become an underscore, and the
        // space after the colon stays. The quote before 甲 becomes an underscore, and the seven
        // refused characters between 甲 and 乙 become a single one.
        QTest::newRow("characters refused in file names") << QStringLiteral(" 入库/出库: \"甲\"?*<>|\\乙 ") << false
                                                         << QStringLiteral("入库_出库_ _甲_乙");
        QTest::newRow("hidden-file dot") << QStringLiteral("..汇总") << false << QStringLiteral("汇总");
        QTest::newRow("no title") << QString() << false << QStringLiteral("导出");
        QTest::newRow("nothing but refused characters") << QStringLiteral("/") << false << QStringLiteral("_");
    }
    void fileNamedAfterTheList()
    {
        QFETCH(QString, windowTitle);
        QFETCH(bool, fromInnerWidget);
        QFETCH(QString, expectedName);
        QWidget window;
        window.setWindowTitle(windowTitle);
        // The inner widget has no title of its own and belongs to the window, which deletes it.
        QWidget *inner = new QWidget(&window);
        okvtest::BoxRecorder boxes;
        QString opened;
        okv::workbook::setOpenerForTesting([&](const QString &path) { opened = path; });
        Table t;
        t.columns = {{QStringLiteral("编号")}};
        t.rows = {{QStringLiteral("1")}};
        const QDateTime before = QDateTime::currentDateTime();
        QVERIFY(okv::workbook::exportTable(fromInnerWidget ? inner : &window, t));
        const QDateTime after = QDateTime::currentDateTime();
        okv::workbook::setOpenerForTesting({});

        const QString name = QFileInfo(opened).completeBaseName();
        // The stamp is cut off from the back by its fixed length of 16 characters, since a title
        // could itself contain a hyphen. The stamp text then starts one character after the cut,
        // past its leading hyphen.
        const qsizetype cut = name.size() - QStringLiteral("-yyyyMMdd-hhmmss").size();
        QCOMPARE(name.left(cut), expectedName);
        const QDateTime stamp = QDateTime::fromString(name.mid(cut + 1), QStringLiteral("yyyyMMdd-hhmmss"));
        QVERIFY2(stamp.isValid(), qPrintable(name));
        // The name holds whole seconds. An export begun at 12:00:05.700 is stamped 12:00:05, which
        // would lie before the start time unless its milliseconds were taken off first.
        QVERIFY(stamp >= before.addMSecs(-before.time().msec()) && stamp <= after);
        // value(1) gives an empty string when there is no second box, so the comparison fails
        // instead of the access going out of range.
        QCOMPARE(boxes.texts().value(1), okvtest::exportDone(opened));
    }

    // A large workbook is written while the event loop goes on, and the
    // notice comes when the file holds every row.
    void windowKeepsRunningWhileWriting()
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("客户目录"));
        okvtest::BoxRecorder boxes;
        QString opened;
        // A timer of interval 0 fires on each pass of the event loop. It is started right before
        // exportTable() and stopped by the opener, so a count above zero means that events were
        // handled inside the call.
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        okv::workbook::setOpenerForTesting([&](const QString &path) {
            opened = path;
            timer.stop();
        });
        Table t;
        t.columns = {{QStringLiteral("编号")}, {QStringLiteral("名称")}, {QStringLiteral("数量"), CellKind::Number}};
        // Row 50000 gets the code KH050000, the number being padded to six digits. There is no
        // closing row, so the file has 50001 rows with the titles, and index 50000 is the last.
        for (int i = 1; i <= 50000; ++i)
            t.rows << QVariantList{QStringLiteral("KH%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("客户%1").arg(i), i};
        timer.start(0);
        QVERIFY(okv::workbook::exportTable(&window, t));
        okv::workbook::setOpenerForTesting({});
        QVERIFY(ticks > 0);
        QCOMPARE(boxes.texts(), (QStringList{QStringLiteral("确认导出excel表吗？"), okvtest::exportDone(opened)}));
        const okv::xlsx::Rows rows = okvtest::readWorkbook(opened);
        QCOMPARE(rows.size(), 50001);
        QCOMPARE(okvtest::sheetRow(rows, 50000, 3), (QStringList{"KH050000", "客户50000", "50000"}));
    }

    // Exports of one list within one second each get a file of their own,
    // and every file stays where the notice said.
    void exportsKeepTheirFiles()
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("销售单"));
        okvtest::BoxRecorder boxes;
        QStringList opened;
        okv::workbook::setOpenerForTesting([&](const QString &path) { opened << path; });
        Table t;
        t.columns = {{QStringLiteral("编号")}};
        for (int i = 1; i <= 3; ++i) {
            t.rows = {{QString::number(i)}};
            QVERIFY(okv::workbook::exportTable(&window, t));
        }
        okv::workbook::setOpenerForTesting({});

        QCOMPARE(opened.size(), 3);
        // A set drops duplicates, so its size of 3 shows that no path was handed out twice.
        QCOMPARE(QSet<QString>(opened.cbegin(), opened.cend()).size(), 3);
        QCOMPARE(boxes.texts(), (QStringList{QStringLiteral("确认导出excel表吗？"), okvtest::exportDone(opened[0]),
                                             QStringLiteral("确认导出excel表吗？"), okvtest::exportDone(opened[1]),
                                             QStringLiteral("确认导出excel表吗？"), okvtest::exportDone(opened[2])}));
        // Read back after the last export, so that a later one overwriting or moving an earlier
        // file would show. Each file must still hold its own number.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(QFileInfo(opened[i]).absolutePath(), QFileInfo(m_exportDir).absoluteFilePath());
            QCOMPARE(rowOf(readBack(opened[i]), 1), QStringList{QStringLiteral("T:%1").arg(i + 1)});
        }
    }

    // A table read while it is written: read on the writer's thread, its
    // closing row counting what was read. A read without rows leaves no file
    // and says nothing; a failed read comes out of the call and leaves no file.
    void tableReadWhileWritten_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("fails");
        QTest::newRow("three rows") << 3 << false;
        QTest::newRow("no row") << 0 << false;
        QTest::newRow("read fails after a row") << 1 << true;
    }
    void tableReadWhileWritten()
    {
        QFETCH(int, rows);
        QFETCH(bool, fails);
        okvtest::BoxRecorder boxes;
        QString opened;
        okv::workbook::setOpenerForTesting([&](const QString &path) { opened = path; });
        // Written on the writer's thread and read here after the call. The test therefore relies
        // on exportConfirmed() not returning before the read has ended.
        QThread *readOn = nullptr;
        okv::workbook::ReadTable t;
        t.columns = {{QStringLiteral("编号")}, {QStringLiteral("数量"), CellKind::Number}};
        t.read = [&](const std::function<void(const QVariantList &)> &write) {
            readOn = QThread::currentThread();
            for (int i = 1; i <= rows; ++i)
                write({QStringLiteral("KH%1").arg(i), i});
            // Thrown on the writer's thread after the rows were handed over, yet expected in the
            // catch around exportConfirmed() on the calling thread. An exception does not cross
            // threads by itself, so the export has to carry it over.
            if (fails)
                throw okv::DbError(QStringLiteral("读取失败"));
        };
        // The closing row is a function here because the number of rows is known only when the
        // read is over.
        t.closingRow = [](qsizetype n) { return okv::workbook::countRow(n); };
        bool written = false;
        QString failure;
        try {
            // exportConfirmed() does not ask first. On success the one box is the notice that the
            // export is done, where exportTable() yields two.
            written = okv::workbook::exportConfirmed(nullptr, t);
        } catch (const okv::DbError &e) {
            failure = e.message();
        }
        okv::workbook::setOpenerForTesting({});
        // Holds for the case without rows too: the read has to run before it can be known that
        // there is nothing to write.
        QVERIFY(readOn && readOn != QThread::currentThread());
        QCOMPARE(failure, fails ? QStringLiteral("读取失败") : QString());
        QCOMPARE(written, rows > 0 && !fails);
        if (!written) {
            QVERIFY(boxes.boxes.isEmpty());
            QVERIFY(exportedFiles().isEmpty());
            return;
        }
        QCOMPARE(boxes.texts(), QStringList{okvtest::exportDone(opened)});
        const auto back = readBack(opened);
        QCOMPARE(back.size(), rows + 2);
        QCOMPARE(rowOf(back, 1), (QStringList{"T:KH1", "N:1"}));
        // KH3 and the 3 in the closing text are fixed, and fit because the three-row case is the
        // only one that gets past the return above. Another case that writes a file needs these
        // derived from rows.
        QCOMPARE(rowOf(back, rows), (QStringList{"T:KH3", "N:3"}));
        QCOMPARE(rowOf(back, rows + 1), QStringList{"T:满足条件记录的总数为：3条"});
    }

    void exportWithoutRowsDoesNothing()
    {
        okvtest::BoxRecorder boxes;
        int opened = 0;
        okv::workbook::setOpenerForTesting([&](const QString &) { ++opened; });
        Table t;
        t.columns = {{QStringLiteral("编号")}};
        // A closing row by itself does not make a table worth exporting. The user is not even
        // asked.
        t.closingRow = okv::workbook::countRow(0);
        QVERIFY(!okv::workbook::exportTable(nullptr, t));
        okv::workbook::setOpenerForTesting({});
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(opened, 0);
        QVERIFY(exportedFiles().isEmpty());
    }

    void cancelWritesAndOpensNothing()
    {
        okvtest::BoxRecorder boxes;
        // The queued answer is given to the question. What follows must be no file, no opening and
        // no second box.
        boxes.answers << QMessageBox::Cancel;
        int opened = 0;
        okv::workbook::setOpenerForTesting([&](const QString &) { ++opened; });
        Table t;
        t.columns = {{QStringLiteral("编号")}};
        t.rows = {{QStringLiteral("1")}};
        QVERIFY(!okv::workbook::exportTable(nullptr, t));
        okv::workbook::setOpenerForTesting({});
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("确认导出excel表吗？")});
        QCOMPARE(opened, 0);
        QVERIFY(exportedFiles().isEmpty());
    }

    void failedExportIsNeverReportedAsDone_data()
    {
        QTest::addColumn<bool>("folderUnusable");
        QTest::addColumn<QString>("value");
        QTest::newRow("export folder cannot be made") << true << "1";
        // A worksheet cell holds at most 32767 characters, so 40000 cannot be written.
        QTest::newRow("cell longer than a sheet allows") << false << QString(40000, QLatin1Char('x'));
    }
    void failedExportIsNeverReportedAsDone()
    {
        QFETCH(bool, folderUnusable);
        QFETCH(QString, value);
        okvtest::BoxRecorder boxes;
        int opened = 0;
        okv::workbook::setOpenerForTesting([&](const QString &) { ++opened; });
        Table t;
        t.columns = {{QStringLiteral("编号")}};
        // A good row comes first, so the overlong cell fails an export that already had something
        // to write.
        t.rows = {{QStringLiteral("1")}, {value}};
        // A folder below a plain file can never be made.
        const QString plainFile = m_work.filePath(QStringLiteral("plain"));
        // Lies in m_work and not in the export folder, so it does not show up in exportedFiles().
        QCOMPARE(writeFile(plainFile, "x"), QString());
        if (folderUnusable)
            okv::workbook::setFolderForTesting(QDir(plainFile).filePath(QStringLiteral("exports")));
        // The result is kept in a variable so that the folder and the opener are put back before
        // any check can return. Otherwise a failure here would leave later tests with a folder
        // that cannot be made.
        const bool ok = okv::workbook::exportTable(nullptr, t);
        okv::workbook::setFolderForTesting(m_exportDir);
        okv::workbook::setOpenerForTesting({});

        QVERIFY(!ok);
        QCOMPARE(opened, 0);
        QVERIFY(exportedFiles().isEmpty());
        // The question and then the warning. A failure is shown to the user as well as returned as
        // false.
        QCOMPARE(boxes.boxes.size(), 2);
        QCOMPARE(boxes.boxes.at(1).icon, okv::msg::Icon::Warning);
        QVERIFY2(boxes.boxes.at(1).text.startsWith(QStringLiteral("数据导出失败：")), qPrintable(boxes.boxes.at(1).text));
        QVERIFY(!boxes.texts().join(QLatin1Char('|')).contains(QStringLiteral("数据导出完成!")));
    }

    void writeFailuresLeaveNoFile_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("value");
        QTest::newRow("cell longer than a sheet allows") << "long.xlsx" << QString(40000, QLatin1Char('x'));
        QTest::newRow("folder missing") << "no/such/folder/x.xlsx" << "1";
    }
    // Calls the writer without the dialogs around it. The error text is its return value, and
    // empty means success. Unlike the export, it is expected to fail when the folder is missing.
    void writeFailuresLeaveNoFile()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, value);
        Table t;
        t.columns = {{QStringLiteral("备注")}};
        t.rows = {{QStringLiteral("ok")}, {value}};
        const QString path = m_work.filePath(fileName);
        const QString error = okv::workbook::writeXlsx(t, path);
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFile::exists(path));
    }

    // The kind travels as int because a test data column needs a type known to Qt's meta-type
    // system, and cellKinds() casts it back.
    void cellKinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("cell");
        const int text = int(CellKind::Text);
        const int number = int(CellKind::Number);
        QTest::newRow("number: int") << number << QVariant(42) << "N:42";
        QTest::newRow("number: double") << number << QVariant(2.5) << "N:2.5";
        QTest::newRow("number: negative text") << number << QVariant(QStringLiteral("-0.25")) << "N:-0.25";
        QTest::newRow("number: padded text") << number << QVariant(QStringLiteral(" 7 ")) << "N:7";
        QTest::newRow("number: leading zeros") << number << QVariant(QStringLiteral("007")) << "N:7";
        QTest::newRow("number: exponent") << number << QVariant(QStringLiteral("1e3")) << "N:1000";
        QTest::newRow("number: 15 digits") << number << QVariant(QStringLiteral("123456789012.345")) << "N:123456789012.345";
        QTest::newRow("number: trailing letters") << number << QVariant(QStringLiteral("12abc")) << "T:12abc";
        QTest::newRow("number: comma") << number << QVariant(QStringLiteral("1,5")) << "T:1,5";
        // Qt's text-to-number conversion accepts "inf" and "nan", but a sheet has no number for
        // them. The writer has to check that the result is finite and otherwise keep the text.
        QTest::newRow("number: inf text") << number << QVariant(QStringLiteral("inf")) << "T:inf";
        QTest::newRow("number: nan text") << number << QVariant(QStringLiteral("nan")) << "T:nan";
        QTest::newRow("number: infinite double") << number << QVariant(qInf()) << "T:inf";
        QTest::newRow("number: null") << number << QVariant() << "";
        // Such a QVariant has the type double and no value, and converting it gives 0. Null must
        // be tested before the conversion, or missing values would be exported as zeros.
        QTest::newRow("number: null of a typed column") << number << QVariant(QMetaType::fromType<double>()) << "";
        QTest::newRow("text: null of a typed column") << text << QVariant(QMetaType::fromType<double>()) << "";
        QTest::newRow("number: empty") << number << QVariant(QString()) << "";
        QTest::newRow("text: leading zeros") << text << QVariant(QStringLiteral("007")) << "T:007";
        QTest::newRow("text: int") << text << QVariant(42) << "T:42";
        QTest::newRow("text: exponent") << text << QVariant(QStringLiteral("1e3")) << "T:1e3";
        QTest::newRow("text: phone") << text << QVariant(QStringLiteral("013800138000")) << "T:013800138000";
        QTest::newRow("text: date") << text << QVariant(QDate(2024, 5, 1)) << "T:2024-05-01";
        QTest::newRow("text: markup") << text << QVariant(QStringLiteral("<a href=\"x\">&amp;'</a>")) << "T:<a href=\"x\">&amp;'</a>";
        // XML parsers turn a raw CR LF into a single LF, so the carriage return survives only if
        // the writer escapes it.
        QTest::newRow("text: line breaks") << text << QVariant(QStringLiteral("一\r\n二\t三")) << "T:一\r\n二\t三";
        QTest::newRow("text: wide character") << text << QVariant(QStringLiteral("𠀀仓")) << "T:𠀀仓";
        QTest::newRow("text: null") << text << QVariant() << "";
        // XML 1.0 does not allow this character even as a reference, so it needs the _xHHHH_ form.
        // In the C++ literal the escape ends at the z; a letter from a to f in its place would be
        // read as part of the code.
        QTest::newRow("text: control character") << text << QVariant(QStringLiteral("a\x01z")) << "T:a\x01z";
        // Text that looks like an escape must not become one. Unless the writer escapes the
        // underscore itself, _x0041_ would read back as A.
        QTest::newRow("text: escape lookalike") << text << QVariant(QStringLiteral("_x0041_ A_x005F_")) << "T:_x0041_ A_x005F_";
    }
    void cellKinds()
    {
        QFETCH(int, kind);
        QFETCH(QVariant, value);
        QFETCH(QString, cell);
        Table t;
        // The second column keeps the row alive when the value is empty. The first cell then shows
        // as "" in front of "T:end" instead of being dropped as a trailing empty cell.
        t.columns = {{QStringLiteral("列"), CellKind(kind)}, {QStringLiteral("尾"), CellKind::Text}};
        t.rows = {{value, QStringLiteral("end")}};
        const QString path = m_work.filePath(QStringLiteral("kinds.xlsx"));
        // Each data row writes to the same path, so the writer has to replace a file that already
        // exists.
        QCOMPARE(okv::workbook::writeXlsx(t, path), QString());
        const auto rows = readBack(path);
        QCOMPARE(rowOf(rows, 1), (QStringList{cell, "T:end"}));
    }

    void readerHandlesGapsAndPackageVariants_data()
    {
        QTest::addColumn<bool>("streamed");
        QTest::newRow("sizes in the directory") << false;
        QTest::newRow("sizes after the data, zip64 directory") << true;
    }
    void readerHandlesGapsAndPackageVariants()
    {
        QFETCH(bool, streamed);
        ZipBuilder z = handMadeWorkbook();
        // The same parts are packed in both layouts, and the expected cells below do not depend on
        // which one was used.
        z.streamed = streamed;
        const QString path = m_work.filePath(QStringLiteral("hand.xlsx"));
        QCOMPARE(writeFile(path, z.build()), QString());

        okv::xlsx::Workbook wb;
        QString error;
        QVERIFY2(wb.open(path, &error), qPrintable(error));
        QCOMPARE(wb.sheetNames(), (QStringList{"数据", "Other"}));
        const auto rows = wb.sheet(0, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        QCOMPARE(rows.size(), 6); // the styled, empty row 7 is not kept
        QCOMPARE(rowOf(rows, 0), (QStringList{"T:编号", "", "T:价格"}));
        QCOMPARE(rowOf(rows, 1), (QStringList{"", "T:螺丝 M4 ", "N:1.5"}));
        // Row 3 is absent from the file but keeps its place as an empty row, so that an index is
        // still the row number less one.
        QCOMPARE(rowOf(rows, 2), QStringList{});
        QStringList row4(27);
        row4[0] = QStringLiteral("T:007");
        row4[26] = QStringLiteral("B:TRUE");
        QCOMPARE(rowOf(rows, 3), row4);
        QCOMPARE(rowOf(rows, 4), QStringList{"T:a\rb_x0041_"});
        QCOMPARE(rowOf(rows, 5), (QStringList{"T:x", "N:-0.002", "T:#N/A"}));
        QCOMPARE(okv::xlsx::cellAt(rows, 5, 1).number, -0.002);
        QCOMPARE(okv::xlsx::cellAt(rows, 3, 26).number, 1.0);
        // Asking for a cell in a gap or far outside the sheet gives an empty cell and no error.
        QCOMPARE(okv::xlsx::cellAt(rows, 2, 0).type, Cell::Empty);
        QCOMPARE(okv::xlsx::cellAt(rows, 99, 99).type, Cell::Empty);

        // The second sheet is empty without an error, while index 2 is past the last sheet and
        // must set one. Both return no rows, so the error text is what tells them apart.
        QVERIFY(wb.sheet(1, &error).isEmpty());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(wb.sheet(2, &error).isEmpty());
        QVERIFY(!error.isEmpty());
    }

    // A formula whose result the file lacks (a workbook a script wrote
    // without calculating it) is told apart from an empty cell.
    void readerTellsFormulasWithoutResult_data()
    {
        QTest::addColumn<QString>("cell"); // cell A5
        QTest::addColumn<QString>("expected");
        QTest::newRow("no value") << "<c r=\"A5\"><f>B5*2</f></c>" << "F:";
        QTest::newRow("empty value") << "<c r=\"A5\"><f>SUM(B1:B4)</f><v></v></c>" << "F:";
        QTest::newRow("text result missing") << "<c r=\"A5\" t=\"str\"><f>B5&amp;\"\"</f></c>" << "F:";
        QTest::newRow("logical result missing") << "<c r=\"A5\" t=\"b\"><f>B5&gt;1</f><v/></c>" << "F:";
        QTest::newRow("shared formula") << "<c r=\"A5\"><f t=\"shared\" si=\"0\"/></c>" << "F:";
        // For a text result an empty <v> is a real value, the empty string, and the cell is simply
        // empty. The case above without any <v> has no result. For numbers and logical values an
        // empty <v> counts as missing.
        QTest::newRow("empty text result") << "<c r=\"A5\" t=\"str\"><f>\"\"</f><v></v></c>" << "";
        QTest::newRow("number result") << "<c r=\"A5\"><f>1+1</f><v>2</v></c>" << "N:2";
        QTest::newRow("logical result") << "<c r=\"A5\" t=\"b\"><f>TRUE()</f><v>1</v></c>" << "B:TRUE";
    }
    void readerTellsFormulasWithoutResult()
    {
        QFETCH(QString, cell);
        QFETCH(QString, expected);
        ZipBuilder z = handMadeWorkbook();
        // Swaps cell A5 for the one under test. If the searched text were not found, A5 would
        // still be shared string 3, which none of the cases expects.
        for (auto &p : z.parts)
            if (p.name == u"xl/worksheets/sheet1.xml")
                p.data.replace("<c r=\"A5\" t=\"s\"><v>3</v></c>", cell.toUtf8());
        const QString path = m_work.filePath(QStringLiteral("formulas.xlsx"));
        QCOMPARE(writeFile(path, z.build()), QString());
        okv::xlsx::Workbook wb;
        QString error;
        QVERIFY2(wb.open(path, &error), qPrintable(error));
        const auto rows = wb.sheet(0, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(describeCell(okv::xlsx::cellAt(rows, 4, 0)), expected);
        // The row after the changed cell must read as before, so that an unfinished formula does
        // not disturb what follows.
        QCOMPARE(rowOf(rows, 5), (QStringList{"T:x", "N:-0.002", "T:#N/A"}));
    }

    void readerLearnsDateFormats_data()
    {
        QTest::addColumn<int>("numFmtId");
        QTest::addColumn<QString>("formatCode");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("date1904");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("expected");
        QTest::newRow("built-in date") << 14 << QString() << "45734" << false << QString() << "D:2025-03-18";
        QTest::newRow("built-in date and time") << 22 << QString() << "45734.75" << false << QString()
                                                << "D:2025-03-18 18:00:00";
        // 0.5000058 of a day is 43200.5 seconds, slightly more, so it rounds up to 12:00:01.
        // Cutting off the fraction would give 12:00:00. A value below 1 has no date part and reads
        // as a time alone.
        QTest::newRow("built-in time") << 21 << QString() << "0.5000058" << false << QString() << "D:12:00:01";
        QTest::newRow("built-in East Asian date") << 31 << QString() << "36526" << false << QString()
                                                  << "D:2000-01-01";
        QTest::newRow("built-in number") << 2 << QString() << "45734" << false << QString() << "N:45734";
        QTest::newRow("custom, escaped dashes") << 165 << "yyyy\\-mm\\-dd" << "45734" << false << QString()
                                                << "D:2025-03-18";
        QTest::newRow("custom, quoted words, locale")
            << 166 << "[$-804]yyyy\"年\"m\"月\"d\"日\"" << "45734" << false << QString() << "D:2025-03-18";
        QTest::newRow("custom date with minutes") << 167 << "yyyy/m/d h:mm" << "45734.25" << false << QString()
                                                  << "D:2025-03-18 06:00:00";
        // Brackets mostly hold a colour or a locale and are to be skipped, but [h] is a time field
        // counting hours past 24.
        QTest::newRow("custom elapsed hours") << 168 << "[h]:mm:ss" << "0.25" << false << QString()
                                              << "D:06:00:00";
        QTest::newRow("General is no date") << 169 << "General" << "45734" << false << QString() << "N:45734";
        // The E of the exponent must not be taken for a date letter, and neither must the d, y and
        // s inside the quoted word of the next case.
        QTest::newRow("scientific is no date") << 170 << "0.00E+00" << "45734" << false << QString() << "N:45734";
        QTest::newRow("a quoted d is no date") << 171 << "0\" days\"" << "12" << false << QString() << "N:12";
        QTest::newRow("colour and AM/PM") << 172 << "[Red]h:mm AM/PM" << "0.75" << false << QString()
                                          << "D:18:00:00";
        // The 1904 system starts 1462 days later: 44272 + 1462 = 45734, the serial of the first
        // case, so both name the same day.
        QTest::newRow("1904 system") << 14 << QString() << "44272" << true << QString() << "D:2025-03-18";
        // The 1900 system counts a 29 February 1900 that never was, as serial 60. Counting days
        // from 1899-12-30 is right from 61 on, but gives 27 February for 59, so serials below 60
        // need one day more.
        QTest::newRow("1900 system before its 29 February") << 14 << QString() << "59" << false << QString()
                                                            << "D:1900-02-28";
        QTest::newRow("1900 system after it") << 14 << QString() << "61" << false << QString() << "D:1900-03-01";
        QTest::newRow("negative number stays a number") << 14 << QString() << "-3" << false << QString() << "N:-3";
        // The cell type "d" holds ISO text, not a serial. The style here is the plain format 0, so
        // the type alone makes it a date, and a time of midnight is left out.
        QTest::newRow("ISO date cell") << 0 << QString() << "2025-03-18T00:00:00" << false << "d" << "D:2025-03-18";
        QTest::newRow("ISO date and time cell") << 0 << QString() << "2025-03-18T09:30:00" << false << "d"
                                                << "D:2025-03-18 09:30:00";
    }
    void readerLearnsDateFormats()
    {
        QFETCH(int, numFmtId);
        QFETCH(QString, formatCode);
        QFETCH(QString, value);
        QFETCH(bool, date1904);
        QFETCH(QString, type);
        QFETCH(QString, expected);
        const QString path = m_work.filePath(QStringLiteral("dated.xlsx"));
        QCOMPARE(writeFile(path, styledWorkbook(numFmtId, formatCode, value, date1904, type).build()), QString());
        okv::xlsx::Workbook wb;
        QString error;
        QVERIFY2(wb.open(path, &error), qPrintable(error));
        const auto rows = wb.sheet(0, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(describeCell(okv::xlsx::cellAt(rows, 0, 0)), expected);
        // The same value in the plain style next to it is no date.
        QVERIFY(okv::xlsx::cellAt(rows, 0, 1).type != Cell::Date);
    }

    // What a workbook may inflate to is bounded, in all and against the
    // file's own size, and told before anything is inflated; no part is
    // inflated beyond the size the archive gives it.
    void inflationIsBounded_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("openError"); // empty: it opens
        QTest::addColumn<QString>("sheetError"); // empty: the rows are read
        // Makes a sheet that inflates to about the given number of spaces, plus a part that stays
        // large when stored. Spaces deflate roughly a thousand to one, so the two numbers set the
        // inflated size and the file size almost separately.
        const auto padded = [](qint64 spaces, qint64 storedBytes) {
            ZipBuilder z = handMadeWorkbook();
            for (auto &p : z.parts)
                if (p.name == u"xl/worksheets/sheet1.xml") {
                    p.data.replace("<sheetData>", "<sheetData>" + QByteArray(spaces, ' '));
                    // The sheet is stored uncompressed in the hand-made workbook. Without this the
                    // file would be as large as its content and nothing would be inflated.
                    p.deflate = true;
                }
            // Bytes that do not compress, as a picture's.
            QByteArray noise(storedBytes, Qt::Uninitialized);
            // A fixed seed gives the same bytes on each run. The top byte of each step is used
            // because the low bits of such a generator repeat after short cycles.
            quint32 seed = 7;
            for (char &c : noise)
                c = char((seed = seed * 1103515245u + 12345u) >> 24);
            if (storedBytes > 0)
                z.parts.append({QStringLiteral("xl/media/image1.png"), noise, false});
            return z;
        };
        const QString tooLarge = QStringLiteral("解压后有");
        // 24 MB of spaces deflate to some 24 KB, and 200 times that is under 5 MB, so the bound of
        // 16 MB is the one that applies.
        QTest::newRow("a few kilobytes inflating past 16 MB") << padded(24 << 20, 0).build() << tooLarge << QString();
        // The 200 KB of noise and some 64 KB of deflated spaces allow about 52 MB at 200 times the
        // file size, and 64 MB is above it. The 30 MB case below passes although it is over 16 MB,
        // as the noise alone allows about 39 MB.
        QTest::newRow("200 KB inflating past 200 times itself") << padded(64 << 20, 200 << 10).build() << tooLarge
                                                                << QString();
        QTest::newRow("within the bound") << padded(12 << 20, 0).build() << QString() << QString();
        QTest::newRow("200 KB within 200 times itself") << padded(30 << 20, 200 << 10).build() << QString() << QString();
        const QString broken = QStringLiteral("文件已损坏（xl/worksheets/sheet1.xml）");
        // With -5 the archive claims five bytes fewer than the sheet holds, with 5 five more. The
        // checksum is right in both cases, so the length alone gives the fault away, and it is
        // reported when the sheet is read, not on opening.
        for (const qint64 by : {-5, 5}) {
            ZipBuilder z = handMadeWorkbook();
            for (auto &p : z.parts)
                if (p.name == u"xl/worksheets/sheet1.xml") {
                    p.claimed = p.data.size() + by;
                    p.deflate = true;
                }
            QTest::newRow(by < 0 ? "a sheet holding more than it claims" : "a sheet holding less than it claims")
                << z.build() << QString() << broken;
        }
    }
    void inflationIsBounded()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, openError);
        QFETCH(QString, sheetError);
        const QString path = m_work.filePath(QStringLiteral("inflating.xlsx"));
        QCOMPARE(writeFile(path, bytes), QString());
        okv::xlsx::Workbook wb;
        QString error;
        QCOMPARE(wb.open(path, &error), openError.isEmpty());
        if (!openError.isEmpty()) {
            // The opening error is matched in part because its full text is not fixed here, while
            // the sheet error below is compared whole.
            QVERIFY2(error.contains(openError), qPrintable(error));
            return;
        }
        const auto rows = wb.sheet(0, &error);
        if (!sheetError.isEmpty()) {
            QCOMPARE(error, sheetError);
            return;
        }
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The last row comes after the padding, so reading it shows that the sheet was inflated to
        // its end.
        QCOMPARE(rowOf(rows, 5), (QStringList{"T:x", "N:-0.002", "T:#N/A"}));
    }

    void readerRefusesDamagedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("opens"); // damage found only when the sheet is read
        // Begins with the signature of a local header, so looking at the first four bytes is not
        // enough to accept a file.
        QTest::newRow("not a zip") << QByteArray("PK\x03\x04 this is no archive") << false;
        QTest::newRow("empty file") << QByteArray() << false;
        const QByteArray good = handMadeWorkbook().build();
        QTest::newRow("cut in half") << good.left(good.size() / 2) << false;
        // Ten bytes are the 7 of the archive comment and the last 3 of the 22-byte end record. The
        // record's signature is still there, so the reader must also check that the whole record
        // fits in the file.
        QTest::newRow("end record cut off") << good.left(good.size() - 10) << false;
        {
            ZipBuilder z = handMadeWorkbook();
            z.badCrc = true;
            QTest::newRow("checksum wrong") << z.build() << false;
        }
        {
            ZipBuilder z = handMadeWorkbook();
            z.encrypted = true;
            QTest::newRow("encrypted") << z.build() << false;
        }
        {
            ZipBuilder z = handMadeWorkbook();
            z.parts.removeIf([](const ZipBuilder::Part &p) { return p.name == u"xl/_rels/workbook.xml.rels"; });
            QTest::newRow("workbook relations missing") << z.build() << false;
        }
        {
            // The workbook and its relations are intact, so the sheet is still listed by name. The
            // gap shows when its part is asked for.
            ZipBuilder z = handMadeWorkbook();
            z.parts.removeIf([](const ZipBuilder::Part &p) { return p.name == u"xl/worksheets/sheet1.xml"; });
            QTest::newRow("sheet part missing") << z.build() << true;
        }
        {
            ZipBuilder z = handMadeWorkbook();
            // The workbook has four shared strings with indexes 0 to 3, so 4 is the first one out
            // of range.
            for (auto &p : z.parts)
                if (p.name == u"xl/worksheets/sheet1.xml")
                    p.data.replace("<v>3</v>", "<v>4</v>");
            QTest::newRow("shared string out of range") << z.build() << true;
        }
        {
            ZipBuilder z = handMadeWorkbook();
            for (auto &p : z.parts)
                if (p.name == u"xl/worksheets/sheet1.xml")
                    p.data.replace("r=\"AA4\"", "r=\"4AA\"");
            QTest::newRow("bad cell reference") << z.build() << true;
        }
        {
            ZipBuilder z = handMadeWorkbook();
            // The last 20 bytes are the 12 of </worksheet> and 8 from the tag before it. The rows
            // are complete by then, so the error comes after the last of them has been read.
            for (auto &p : z.parts)
                if (p.name == u"xl/worksheets/sheet1.xml")
                    p.data.chop(20);
            QTest::newRow("sheet XML cut short") << z.build() << true;
        }
    }
    void readerRefusesDamagedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, opens);
        const QString path = m_work.filePath(QStringLiteral("damaged.xlsx"));
        QCOMPARE(writeFile(path, bytes), QString());
        okv::xlsx::Workbook wb;
        QString error;
        // A file that cannot be opened must leave an error and no sheet names behind. One that
        // opens must do so without an error, so that the error checked at the end can only come
        // from reading the sheet.
        QCOMPARE(wb.open(path, &error), opens);
        if (!opens) {
            QVERIFY(!error.isEmpty());
            QVERIFY(wb.sheetNames().isEmpty());
            return;
        }
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // A damaged sheet gives no rows at all, even where the damage comes after good ones, so a
        // caller cannot mistake part of a sheet for the whole.
        QVERIFY(wb.sheet(0, &error).isEmpty());
        QVERIFY(!error.isEmpty());
    }
};

// Supplies main() with the application object that the widgets, timers and event loop in these
// tests need. The moc output is included after it because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(TestWorkbook)
#include "tst_workbook.moc"
