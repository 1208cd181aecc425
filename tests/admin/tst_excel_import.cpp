// Importing goods, customers and suppliers from a sheet: both workbook kinds
// read alike, the defaults, the column mapping, the checks, dates and codes,
// and all rows or none.

#include "ExcelImport.h"
#include "OddWorkbooks.h"
#include "TestSupport.h"

#include "core/Clock.h"
#include "core/formDataModule.h"
#include "platform/sheets/SheetReader.h"

#include <QtTest>

using okv::admin::ImportRequest;
using okv::admin::ImportResult;
using okv::admin::ImportTarget;
using okv::sheet::Cell;
using okv::sheet::Rows;

// Lets QVariant carry the enum, which QTest::addColumn and QFETCH need for a column of this type.
// The macro specialises a Qt template, so it stands at global scope, ahead of the unnamed
// namespace.
Q_DECLARE_METATYPE(ImportTarget)
using Maker = std::function<QString(const QString &path)>;
// A Maker writes a workbook to the path it is given and returns a text, which
// workbooksHeldToWhatTheyHold compares with an empty one. Any other text fails the row before the
// book is opened.
Q_DECLARE_METATYPE(Maker)

namespace {

// OKV_WORKBOOKS has to be a string literal set by the build, since it is joined to "/" as adjacent
// literals at compile time.
QString fixture(const QString &name)
{
    return QStringLiteral(OKV_WORKBOOKS "/") + name;
}

using okvtest::describeCell;

// Turns each cell into a text that carries both kind and content, such as T:007, N:0.05 or
// D:2025-03-18. Comparing these lists therefore tells the number 5 from the text 5, and a row with
// a cell too many or too few differs in length.
QList<QStringList> describeAll(const Rows &rows)
{
    QList<QStringList> out;
    for (const auto &row : rows) {
        QStringList r;
        for (const Cell &c : row)
            r << describeCell(c);
        out << r;
    }
    return out;
}

// A sheet from texts: "" is an empty cell, "D:…" a date cell, "N:…" a number
// cell, "F:" a formula whose result the file lacks.
Rows sheetOf(const QList<QStringList> &texts)
{
    Rows rows;
    for (const QStringList &r : texts) {
        QList<Cell> row;
        for (const QString &t : r) {
            Cell c;
            // Compared as a whole, unlike the D: and N: prefixes below: a text such as F:1 would
            // become an ordinary text cell.
            if (t == QLatin1String("F:")) {
                c.type = Cell::Uncalculated;
            } else if (t.startsWith(QLatin1String("D:"))) {
                c.type = Cell::Date;
                c.text = t.mid(2);
            } else if (t.startsWith(QLatin1String("N:"))) {
                c.type = Cell::Number;
                c.text = t.mid(2);
                c.number = c.text.toDouble();
            } else if (!t.isEmpty()) {
                c.type = Cell::Text;
                c.text = t;
            }
            row << c;
        }
        rows << row;
    }
    okv::sheet::trimRows(rows);
    return rows;
}

// Reads the first sheet of a fixture. A failure is only logged, and a book that does not open
// gives no rows, because a check macro here could end this helper but not the test. Callers that
// import the result therefore verify first that it is not empty.
Rows readSheet(const QString &file)
{
    QString error;
    const auto book = okv::sheet::openBook(fixture(file), &error);
    if (!book) {
        qWarning() << file << error;
        return {};
    }
    const Rows rows = book->sheet(0, &error);
    if (!error.isEmpty())
        qWarning() << file << error;
    return rows;
}

// The order of the columns is what the field numbers in goodsRow count by: 6 is 警戒库存, 10 助记码, 12
// 库存 and 18 换算比率. Moving a column here shifts the expected rows of the goods tests. Sorting by 流水号
// lets the expectations list the rows in the order of the sheet.
const QString goodsSelect = QStringLiteral(
    "select 编号,名称,规格,类别,单位,警戒库存,进货价,仓位,保修期,助记码,条码,库存,供应商,备注,辅助单位,辅助库存,"
    "出货价,换算比率,盘点库存 from 货品目录 order by 流水号");
// Twenty columns, counted from 1 by customerRow: 9 is the registration date, 16 the 助记码 and 20 the
// discount.
const QString customerSelect = QStringLiteral(
    "select 客户编号,客户名称,联系人,联系电话,传真,Email,地址,邮编,登记时间,税号,帐号,备注,乘车路线,手机号码,生日,"
    "助记码,备用电话,地域,会员编号,客户折扣 from 客户目录 order by 流水号");
// Nineteen columns. ID is the fifteenth, and the four flags after it are expected as 0 for the
// imported rows.
const QString supplierSelect = QStringLiteral(
    "select 单位名称,联系人,联系电话,传真,地址,邮编,Email,网址,税号,帐号,备注,QQ,经营范围,助记码,ID,"
    "采购供应商,三包厂商,保险单位,车管单位 from 往来单位 order by 流水号");

using NumberedRows = QList<std::pair<int, QStringList>>;

// Rows as a file hands them over one at a time, in its order, and what
// stops the reading after them (nothing: the end).
class ScriptedRows final : public okv::sheet::RowStream {
public:
    ScriptedRows(NumberedRows rows, QString failure)
        : m_rows(std::move(rows)), m_failure(std::move(failure))
    {
    }
    // Hands out the next scripted row with the row number it was given, which need not rise: that
    // is how the tests stage gaps and wrong order. sheetOf builds the cells, so the same prefixes
    // work here. The call to first() needs a row to be left after trimming, so a scripted row
    // should hold at least one text.
    bool next(int *row, QList<okv::sheet::Cell> *cells, QString *error) override
    {
        // The end and a failure both return false, and the error text alone tells them apart:
        // empty for a proper end, the scripted failure otherwise. The position stays where it is,
        // so a further call gives the same answer.
        if (m_at == m_rows.size()) {
            *error = m_failure;
            return false;
        }
        *row = m_rows.at(m_at).first;
        *cells = sheetOf({m_rows.at(m_at).second}).first();
        ++m_at;
        return true;
    }
    // The share of the rows handed out, in thousandths: one of three gives 333. The divisor is at
    // least 1, so an empty script gives 0 rather than a division by zero.
    int permille() const override { return int(m_at * 1000 / std::max<qsizetype>(1, m_rows.size())); }

private:
    NumberedRows m_rows;
    QString m_failure;
    qsizetype m_at = 0;
};

QString selectOf(ImportTarget t)
{
    // There is no default branch, so a compiler that warns about unhandled enumerators can point
    // out a new target. The empty text after the switch is for a value outside the three.
    switch (t) {
    case ImportTarget::Goods: return goodsSelect;
    case ImportTarget::Customers: return customerSelect;
    case ImportTarget::Suppliers: return supplierSelect;
    }
    return QString();
}


// A stored row as rowTexts shows it: `count` fields, empty but for `set`.
QString storedRow(int count, const QList<std::pair<int, QString>> &set)
{
    // Fields count from 1 as in the selects, so every number in the set must lie between 1 and the
    // count. For a count of 3 with field 1 set to A the result is A||. Of two entries for one
    // field the later wins, which goodsRow and customerRow build on.
    QStringList f(count);
    for (const auto &[k, v] : set)
        f[k - 1] = v;
    return f.join(QLatin1Char('|'));
}

// A goods row with its numbers at their defaults.
QString goodsRow(const QList<std::pair<int, QString>> &set)
{
    // The six numeric goods fields with the values an empty cell ends up as: 0, save for the
    // conversion ratio in field 18, which is 1. The caller's fields are appended after them, so
    // {6, "5"} replaces the 0 of field 6.
    QList<std::pair<int, QString>> all{{6, "0"}, {7, "0"}, {12, "0"}, {16, "0"}, {17, "0"}, {18, "1"}};
    all += set;
    return storedRow(19, all);
}

QString customerRow(const QList<std::pair<int, QString>> &set)
{
    // The one default is the discount of 1. The registration date is left out on purpose of the
    // default list: a row without a date gets the day of the import, so an expected customer row
    // has to name field 9 itself.
    QList<std::pair<int, QString>> all{{20, "1"}};
    all += set;
    return storedRow(20, all);
}

// The mapping grid as the form fills it for `titles`, then with these rows chosen.
QStringList gridOf(ImportTarget target, const QStringList &titles, const QList<std::pair<int, QString>> &chosen)
{
    // One entry per field. Row k starts with the k-th title, and fields past the last title start
    // empty, which is the blank entry of the form. With the titles 名称, 编号, 进货价 the grid begins 名称,
    // 编号, 进货价, then blanks; the chosen pairs, counted from 1, then overwrite single rows.
    QStringList grid;
    for (int k = 0; k < okv::admin::importFields(target).size(); ++k)
        grid << titles.value(k);
    for (const auto &[k, v] : chosen)
        grid[k - 1] = v;
    return grid;
}

// The last message of a refused import, after the reasons. A sheet with no data gives the text of
// noRows by itself, without this one.
const QString cancelled = QStringLiteral("导入已取消，没有导入任何数据");

// The row counts from 1 as a spreadsheet shows it: 2 when row 1 holds the titles.
QString noRows(int firstRow)
{
    return QStringLiteral("工作表从第%1行起没有要导入的数据（第1列为空的一行是数据的结尾），没有导入任何数据").arg(firstRow);
}

// Rows of the mapping grid changed from the titles: (field from 1, the text chosen).
using Chosen = QList<std::pair<int, QString>>;

// Row and column count from 1 and mean the place in the sheet, not the field: 库存 is goods field
// 12, yet when the mapping takes it from the third column the message names column 3.
QString uncalculated(int row, int column)
{
    return QStringLiteral("导入数据的时候第%1行第%2列是公式，但文件中没有它的计算结果，请在Excel中打开并保存后再导入")
        .arg(row)
        .arg(column);
}

// The offset in an .xls file of the FORMULA record of the cell at (row, column),
// counted from 0; -1 when there is none.
qsizetype formulaRecord(const QByteArray &file, int row, int column)
{
    // Reads two bytes as a little-endian number. The casts to quint8 matter where char is signed:
    // a byte such as 0x90 would otherwise turn negative and spoil the upper bits.
    auto u16 = [&file](qsizetype at) { return int(quint8(file.at(at)) | quint8(file.at(at + 1)) << 8); };
    // Looks for the record type 0x0006 byte by byte through the raw file rather than walking from
    // record to record. The limit of 24 bytes covers the four of the header and the least body
    // accepted below, so the reads stay inside the file.
    for (qsizetype at = file.indexOf(QByteArray("\x06\x00", 2)); at >= 0 && at + 24 <= file.size();
         at = file.indexOf(QByteArray("\x06\x00", 2), at + 1)) {
        // The two type bytes also turn up by chance inside other data, so a hit counts only with a
        // plausible body length and with the wanted row and column, which are the first two fields
        // of the body.
        if (u16(at + 2) >= 20 && u16(at + 2) < 200 && u16(at + 4) == row && u16(at + 6) == column)
            return at;
    }
    return -1;
}

// The clock of every test: 15 December 2026, noon UTC.
const QDateTime fixedNow(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);

} // namespace

// Each slot ending in _data supplies the rows for the slot of the same name. Qt Test runs the
// _data slot before init, so m_db is not ready there: such slots may only describe what is to be
// done, as SQL text, bytes or a Maker, and the test slot carries it out once the database and its
// directory exist.
class TestExcelImport : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

    // The local date, 2026-12-15 as long as noon UTC falls on that day where the test runs, which
    // holds for offsets from UTC−12 up to, but not including, UTC+12. The expected codes, such as
    // KH261215001 and TZ-261215-001, have the same day written out.
    QString today() const { return fixedNow.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd")); }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips all tests of the class, so a machine without the server
        // reports a skip instead of a row of failures.
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        // Fixes the date behind made codes, default registration dates and the ledger header.
        // Without it the texts expected below would match on one day only.
        okv::setClockForTesting([] { return fixedNow; });
    }
    void cleanupTestCase() { okv::setClockForTesting({}); }
    // Runs before each data row, not just each slot, so every row begins with a new database. That
    // is why made codes can be expected to start at 001 and the counts after a refusal at 0.
    void init() { m_db = std::make_unique<okvtest::TestDatabase>(); }
    // Qt Test calls this after a failed row too, so the database goes even when a check has left
    // the test slot early.
    void cleanup() { m_db.reset(); }

    // The same sheet saved as .xls and as .xlsx reads as the same cells.
    void bothKindsReadAlike_data()
    {
        // The name has no extension: the test adds .xls and .xlsx itself. The sheets are listed in
        // workbook order, because their positions serve as the index to read by.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("sheets");
        QTest::newRow("goods") << "goods" << QStringList{"货品", "说明"};
        QTest::newRow("goods, bad row") << "goods-bad-row" << QStringList{"货品"};
        QTest::newRow("customers") << "customers" << QStringList{"客户"};
        QTest::newRow("suppliers") << "suppliers" << QStringList{"往来单位"};
        // Formula results: texts (one of 5,000 characters), numbers, a date,
        // booleans, errors and empty texts.
        QTest::newRow("formula results") << "goods-formula-results" << QStringList{"货品", "长文本"};
    }
    void bothKindsReadAlike()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, sheets);
        QString error;
        const auto xls = okv::sheet::openBook(fixture(name + QStringLiteral(".xls")), &error);
        QVERIFY2(xls, qPrintable(error));
        const auto xlsx = okv::sheet::openBook(fixture(name + QStringLiteral(".xlsx")), &error);
        QVERIFY2(xlsx, qPrintable(error));
        QCOMPARE(xls->sheetNames(), sheets);
        QCOMPARE(xlsx->sheetNames(), sheets);
        for (int i = 0; i < sheets.size(); ++i) {
            const Rows a = xls->sheet(i, &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            const Rows b = xlsx->sheet(i, &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            // Two readers that both returned nothing would compare equal, so an empty sheet is
            // ruled out first.
            QVERIFY(!a.isEmpty());
            // Compared as described texts, which covers the kind of each cell as well as its
            // content.
            QCOMPARE(describeAll(a), describeAll(b));
        }
    }

    // Text stays text, numbers are numbers, a date cell is a date.
    void cellKindsOfTheFixtures()
    {
        for (const QString &ext : {QStringLiteral(".xls"), QStringLiteral(".xlsx")}) {
            const Rows goods = readSheet(QStringLiteral("goods") + ext);
            // cellAt counts rows and columns from 0, and row 0 holds the titles, so this is cell
            // A3. As a text it keeps its leading zeros, which a number would lose; the 0690 on the
            // next line is the same case for a bar code.
            QCOMPARE(describeCell(okv::sheet::cellAt(goods, 2, 0)), QStringLiteral("T:007"));
            QCOMPARE(describeCell(okv::sheet::cellAt(goods, 2, 10)), QStringLiteral("T:0690"));
            QCOMPARE(describeCell(okv::sheet::cellAt(goods, 1, 6)), QStringLiteral("N:0.05"));
            // The reader hands the blanks around a text on untouched. Trimming codes and names is
            // left to the import, and a remark is stored with its blanks, as importsTheFixtures
            // expects.
            QCOMPARE(describeCell(okv::sheet::cellAt(goods, 3, 13)), QStringLiteral("T:  前后有空格  "));
            const Rows customers = readSheet(QStringLiteral("customers") + ext);
            QCOMPARE(describeCell(okv::sheet::cellAt(customers, 1, 8)), QStringLiteral("D:2025-03-18"));
            // The kind belongs to the cell, not the column: the registration date is a date cell
            // in one row and a plain text in the next. The birthday below looks like a date but
            // was saved as text and stays so.
            QCOMPARE(describeCell(okv::sheet::cellAt(customers, 2, 8)), QStringLiteral("T:不是日期"));
            QCOMPARE(describeCell(okv::sheet::cellAt(customers, 1, 14)), QStringLiteral("T:1980-05-01"));
            // Each formula as the sheet shows its result.
            const Rows formulas = readSheet(QStringLiteral("goods-formula-results") + ext);
            // mid(1) drops the title row. An error result reads as the text the sheet shows and a
            // formula giving an empty text reads as an empty cell. The second row lists 18 cells
            // to the first one's 19: its empty last cell is not there at all.
            QCOMPARE(describeAll(formulas).mid(1),
                     (QList<QStringList>{
                         {"T:HP101", "T:公式名称", "T:0805", "T:0002\\五金", "T:个", "N:100", "N:2.5", "T:一号仓",
                          "T:12个月", "T:GSMC", "T:0690", "N:6", "", "T:#DIV/0!", "T:箱", "N:1.5", "N:3", "N:4", "N:3"},
                         {"T:HP102", "T:长长长", "T:#N/A", "T:0002\\五金", "T:张", "N:0", "N:350.5", "T:二号仓", "",
                          "T:CC", "", "N:12", "T:顺发", "B:TRUE", "", "N:0", "N:420", "N:1"}}));
            // Opened again because readSheet reads the first sheet only, and the long text is on
            // the second.
            QString error;
            const auto book = okv::sheet::openBook(fixture(QStringLiteral("goods-formula-results") + ext), &error);
            QVERIFY2(book, qPrintable(error));
            const Rows second = book->sheet(1, &error);
            // The 5,000 characters lie outside Latin-1 and so take two bytes each in an .xls,
            // 10,000 bytes in all. A record there holds at most 8,224, so the result has to be put
            // together from more than one record.
            QCOMPARE(describeAll(second),
                     (QList<QStringList>{{"T:" + QString(5000, QChar(0x8D27)), "D:2025-03-18", "B:FALSE"}}));
        }
    }

    // A formula result that cannot be made out is refused, naming its cell,
    // never stored as nothing.
    void unreadableFormulaResultsAreRefused_data()
    {
        QTest::addColumn<int>("column"); // of the first row under the titles, from 0
        // In a FORMULA record the four bytes of the header and two each for row, column and format
        // come first, so the eight bytes of the result start at 10. An offset below 0 means the
        // type field of the record that follows.
        QTest::addColumn<int>("offset"); // into the record, from its type
        QTest::addColumn<QByteArray>("bytes");
        // When the last two of the eight bytes are FF FF the result is no number and the first
        // byte tells its kind. Changing that byte alone makes the kind unknown. This works because
        // the fixture's 名称 is a text result.
        QTest::newRow("名称: a result of an unknown kind") << 1 << 10 << QByteArray("\x05", 1);
        // Eight bytes of a little-endian double whose upper end is 7F F8, a NaN. The length is
        // passed along because the bytes begin with zeros, at which a plain C string would end.
        QTest::newRow("库存: not a number") << 11 << 10 << QByteArray("\0\0\0\0\0\0\xF8\x7F", 8);
        QTest::newRow("进货价: an error code Excel has not") << 6 << 10 << QByteArray("\x02\0\x63\0\0\0\xFF\xFF", 8);
        // The STRING record after the formula becomes one that says nothing.
        QTest::newRow("编号: its text missing") << 0 << -1 << QByteArray("\x51\x00", 2);
    }
    void unreadableFormulaResultsAreRefused()
    {
        QFETCH(int, column);
        QFETCH(int, offset);
        QFETCH(QByteArray, bytes);
        QFile in(fixture(QStringLiteral("goods-formula-results.xls")));
        QVERIFY(in.open(QIODevice::ReadOnly));
        QByteArray file = in.readAll();
        // Row 1 is the first under the titles. The search runs over a copy in memory, so the
        // fixture on disk is left as it is.
        qsizetype at = formulaRecord(file, 1, column);
        QVERIFY(at > 0);
        if (offset < 0) {
            // Steps over the header of four bytes and the body, whose length stands in bytes 2 and
            // 3: a body of 30 bytes puts the next record 34 bytes on. The check after it makes
            // sure that this is the STRING record with the formula's text, so the test cannot
            // damage something else and pass for the wrong reason.
            at += 4 + (quint8(file.at(at + 2)) | quint8(file.at(at + 3)) << 8);
            QCOMPARE(file.mid(at, 2), QByteArray("\x07\x02", 2));
            offset = 0;
        }
        // Replaces as many bytes as it puts in. The file keeps its length, so every offset in it
        // still holds and the one result is all that is wrong.
        file.replace(at + offset, bytes.size(), bytes);
        const QString path = m_db->dir() + QStringLiteral("/damaged.xls");
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
        // Closed by hand because the file object lives to the end of the slot, while openBook
        // needs the bytes on disk now.
        out.close();

        QString error;
        const auto book = okv::sheet::openBook(path, &error);
        QVERIFY2(book, qPrintable(error));
        ImportRequest r;
        r.target = ImportTarget::Goods;
        r.rows = book->sheet(0, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Reading the sheet succeeds, and the damaged result arrives as a cell without a result,
        // the same as a formula that was never calculated. The refusal is the work of importSheet,
        // which names row 2 and the column counted from 1.
        QCOMPARE(describeCell(okv::sheet::cellAt(r.rows, 1, column)), QStringLiteral("F:"));
        const ImportResult result = okv::admin::importSheet(okv::db(), r);
        QCOMPARE(result.messages, (QStringList{uncalculated(2, column + 1), cancelled}));
        QVERIFY(!result.imported);
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 货品目录")), 0);
    }

    // A file that cannot be read is refused with a sentence, never a crash.
    void unreadableFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty: the fixture that FreeXL opens without a workbook
        QTest::addColumn<QString>("expected"); // what the error starts with
        QTest::newRow("FreeXL hands back no workbook") << QByteArray() << okv::sheet::xlsUnreadableText();
        QFile f(fixture(QStringLiteral("goods.xls")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray xls = f.readAll();
        // The first 1,024 bytes keep the signature of an .xls, so the file is still taken for one
        // but has lost its contents. The bytes travel in the row since there is no directory to
        // write them to yet.
        QTest::newRow("an .xls cut short") << xls.left(1024) << okv::sheet::xlsUnreadableText();
        // Every text starts with the empty text, so this row asks for some error without fixing
        // its wording.
        QTest::newRow("no workbook at all") << QByteArray("编号,名称\n1,2\n") << QString();
    }
    void unreadableFilesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QString path = fixture(QStringLiteral("goods-empty-text-cells.xls"));
        if (!bytes.isEmpty()) {
            path = m_db->dir() + QStringLiteral("/broken.xls");
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            // The file object ends with this block, which flushes and closes it before openBook
            // reads the path.
            out.write(bytes);
        }
        QString error;
        QVERIFY(!okv::sheet::openBook(path, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY2(error.startsWith(expected), qPrintable(error));
    }

    // Each fixture, in either kind, gives the same stored rows.
    void importsTheFixtures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<ImportTarget>("target");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("stored");
        const QStringList goods{
            "HP001|电阻10K|0805|00010001\\电子元件|个|100|0.05|一号仓|12个月|DZ10K|6901234567890|5000|"
            "DW261201001.华强电子||盘|10|0.08|500|",
            "007|螺丝M3×8|M3|0002\\五金|个|0|1.5|二号仓||LSM38|0690|0||含'引号%_||0|0|1|",
            "HP003|不锈钢板 1.2mm|1220×2440|0002\\五金|张|5|350.5|一号仓||BXGB 1.2mm||12|DW261201002.顺发钢材|"
            "  前后有空格  |吨|0.3|420|40|",
            "HP004|胶水（强力）|500ml|0003\\辅料|瓶|20|12|二号仓||JS||48.5|||箱|4|18|12|"};
        // Rows 3 and 4 have no code in column 1, which ends the data.
        const QStringList customers{
            "KH0001|北京恒通商贸有限公司|王经理|010-62345678||wang@example.com|北京市海淀区中关村大街1号|100080|"
            "2025-03-18|91110108MA00001|6222020200000000||地铁4号线|13800138000|1980-05-01|BJHTSMYXGS||华北|M001|0.95"};
        // The sheet has no codes for suppliers, so ID is made: 261215 is the day of the fixed
        // clock and 001 and 002 count the rows. The quote in the second name has to come through
        // the SQL unharmed, in the name and in its 助记码 alike.
        const QStringList suppliers{
            "华强电子|张工|0755-83000000|0755-83000001|深圳市福田区华强北路|518000|sales@example.com|www.example.com|"
            "91440300X|4000020009200000000||12345678|电子元器件|HQDZ|DW261215001|0|0|0|0",
            "顺发'钢材|刘总|0512-66000000||苏州市工业园区||||||含引号||钢材|SF'GC|DW261215002|0|0|0|0"};
        // Both extensions share one list of expected rows, so a difference between the two readers
        // shows up as a wrong stored row as well.
        for (const QString &ext : {QStringLiteral(".xls"), QStringLiteral(".xlsx")}) {
            QTest::addRow("goods%s", qPrintable(ext)) << "goods" + ext << ImportTarget::Goods
                                                     << QStringList{"货品目录数据导入完成!"} << goods;
            QTest::addRow("customers%s", qPrintable(ext)) << "customers" + ext << ImportTarget::Customers
                                                         << QStringList{"客户目录数据导入完成!"} << customers;
            QTest::addRow("suppliers%s", qPrintable(ext)) << "suppliers" + ext << ImportTarget::Suppliers
                                                         << QStringList{"往来单位数据导入完成!"} << suppliers;
            // An empty list of stored rows also says that the import was refused; the test derives
            // the expected value of imported from it.
            QTest::addRow("goods, bad row%s", qPrintable(ext))
                << "goods-bad-row" + ext << ImportTarget::Goods
                << QStringList{"导入数据的时候第3行第7列数据格式不正确", cancelled} << QStringList{};
        }
        // Written by LibreOffice: every column a formula with its result.
        const QStringList formulaResults{
            "HP101|公式名称|0805|0002\\五金|个|100|2.5|一号仓|12个月|GSMC|0690|6||#DIV/0!|箱|1.5|3|4|3",
            "HP102|长长长|#N/A|0002\\五金|张|0|350.5|二号仓||CC||12|顺发|TRUE||0|420|1|"};
        // The boolean is stored as the text TRUE and #DIV/0! is kept as a remark. An error value
        // is refused only where goodsWithoutANameAreRefused shows it, in the name and the
        // location.
        for (const QString &ext : {QStringLiteral(".xls"), QStringLiteral(".xlsx")})
            QTest::addRow("goods, formula results%s", qPrintable(ext))
                << "goods-formula-results" + ext << ImportTarget::Goods << QStringList{"货品目录数据导入完成!"}
                << formulaResults;
        // Written by a script: row 2's formulas hold their results, row 3's
        // name and stock were never calculated.
        QTest::newRow("goods, formulas without results.xlsx")
            << "goods-formulas.xlsx" << ImportTarget::Goods
            << QStringList{uncalculated(3, 2), uncalculated(3, 12), cancelled} << QStringList{};
    }
    void importsTheFixtures()
    {
        QFETCH(QString, file);
        QFETCH(ImportTarget, target);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, stored);
        ImportRequest r;
        r.target = target;
        // No titleRow and no mapping are set, so these imports run on the defaults of the request:
        // row 1 is taken as titles and each field reads the column at its own position.
        r.rows = readSheet(file);
        QVERIFY(!r.rows.isEmpty());
        const ImportResult result = okv::admin::importSheet(okv::db(), r);
        QCOMPARE(result.messages, messages);
        QCOMPARE(result.imported, !stored.isEmpty());
        QCOMPARE(okvtest::rowTexts(okv::db(), selectOf(target)), stored);
        // Counting distinct IDs of 24 characters catches a repeated, missing or short one, since
        // each makes the count fall below the number of rows. After a refused import both sides
        // are 0.
        if (target == ImportTarget::Goods) {
            // Every goods row has a Record ID of its own.
            QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(distinct ID) from 货品目录 "
                                                               "where length(ID) = 24")),
                     stored.size());
        }
    }

    // Sheet rows per target: defaults, the mapping, the title row, the checks,
    // dates and made codes.
    void importsSheetRows_data()
    {
        QTest::addColumn<ImportTarget>("target");
        QTest::addColumn<bool>("titleRow");
        QTest::addColumn<QList<QStringList>>("sheet");
        // Entry k names the title whose column fills field k. With an empty list the test leaves
        // both mapping and titleList unset, so the fields go by position.
        QTest::addColumn<QStringList>("grid"); // the mapping grid's source column; empty: never set up
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("stored");
        const QString goodsDone = QStringLiteral("货品目录数据导入完成!");
        const QString customersDone = QStringLiteral("客户目录数据导入完成!");
        const QString today = fixedNow.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));

        // The row with an empty first cell ends the data, so A3 after it is not imported although
        // it is complete. LM is the 助记码 made from the name, the pinyin initials of 螺母. The other
        // numbers come from the defaults in goodsRow.
        QTest::newRow("goods: defaults, the data ends at an empty first cell")
            << ImportTarget::Goods << true
            << QList<QStringList>{{"编号", "名称"}, {"A1", "螺母"}, {"", "不导入"}, {"A3", "不导入"}} << QStringList{}
            << QStringList{goodsDone} << QStringList{goodsRow({{1, "A1"}, {2, "螺母"}, {10, "LM"}})};
        // The blanks around the code, the name and the number go: " 7 " is stored as 7. Stock as
        // the text 7 and as the number cell 5 are both accepted.
        QTest::newRow("goods: title row off imports row 1")
            << ImportTarget::Goods << false
            << QList<QStringList>{{"B1", "垫片", "", "", "", "N:5"}, {" B2 ", " 弹簧 ", "", "", "", " 7 "}}
            << QStringList{} << QStringList{goodsDone}
            << QStringList{goodsRow({{1, "B1"}, {2, "垫片"}, {6, "5"}, {10, "DP"}}),
                           goodsRow({{1, "B2"}, {2, "弹簧"}, {6, "7"}, {10, "DH"}})};
        // The data ends before it begins. That is told as a sheet without data rather than as a
        // cancelled import, so the message stands alone.
        QTest::newRow("goods: first data row without a first cell imports nothing, and says so")
            << ImportTarget::Goods << true << QList<QStringList>{{"编号", "名称"}, {"", "螺母"}, {"A2", "垫片"}}
            << QStringList{} << QStringList{noRows(2)} << QStringList{};
        QTest::newRow("suppliers: a sheet of its title row alone")
            << ImportTarget::Suppliers << true << QList<QStringList>{{"单位名称"}} << QStringList{}
            << QStringList{noRows(2)} << QStringList{};
        {
            // Rows left as filled hold the titles in order, then the blank
            // entry: the untitled column after the titles, empty here.
            const QStringList titles{"名称", "编号", "进货价"};
            // Traced: field 1 takes 编号, the second column, giving C1; field 2 takes 名称, the first,
            // giving 螺栓; field 7 takes 进货价, giving 2.5. Field 3 started out with the third title
            // and is set blank, or 2.5 would land in 规格 too. Field 11 names no title and falls
            // back on its own column, which is empty here.
            QTest::newRow("goods: columns chosen in the grid")
                << ImportTarget::Goods << true << QList<QStringList>{titles, {"螺栓", "C1", "2.5"}}
                << gridOf(ImportTarget::Goods, titles, {{1, "编号"}, {2, "名称"}, {3, ""}, {7, "进货价"}, {11, "无此列"}})
                << QStringList{goodsDone} << QStringList{goodsRow({{1, "C1"}, {2, "螺栓"}, {7, "2.5"}, {10, "LS"}})};
        }
        {
            // A text no entry equals keeps the field's own column.
            const QStringList titles{"编号", "名称"};
            // Three entries and sixteen more make nineteen, as many as goodsSelect lists. With two
            // titles the blank entry is column 3, so field 3 gets M5.
            QStringList grid = QStringList{"编号", "名称", ""} + QStringList(16, QStringLiteral("无此列"));
            QTest::newRow("goods: the blank entry takes the untitled column after the titles")
                << ImportTarget::Goods << true << QList<QStringList>{titles, {"D1", "销钉", "M5"}} << grid
                << QStringList{goodsDone} << QStringList{goodsRow({{1, "D1"}, {2, "销钉"}, {3, "M5"}, {10, "XD"}})};
        }
        {
            // Twenty titled columns: the blank entry stands for column 21,
            // which lies beyond the columns read, so the field stays empty.
            QStringList titles;
            for (int c = 1; c <= 20; ++c)
                titles << QStringLiteral("列%1").arg(c);
            // Three texts, seventeen empty cells and one more put the last text in column 21,
            // exactly where the blank entry after twenty titles points. That it is not stored
            // shows the limit on the columns read.
            QStringList row = QStringList{"D1", "销钉", "M5"} + QStringList(17) + QStringList{"第21列"};
            QTest::newRow("goods: the blank entry beyond the columns read")
                << ImportTarget::Goods << true << QList<QStringList>{titles, row}
                << gridOf(ImportTarget::Goods, titles, {{3, ""}}) << QStringList{goodsDone}
                << QStringList{goodsRow({{1, "D1"}, {2, "销钉"}, {10, "XD"}})};
        }
        {
            // An empty cell reads as its column's default before the mapping takes it.
            const QStringList titles{"编号", "名称", "规格", "类别", "单位", "警戒库存"};
            // The empty cell under 警戒库存 reads as 0, the default of that column, and the mapping
            // carries the 0 into 规格, field 3, although an empty 规格 would by itself stay empty.
            QTest::newRow("goods: a source default follows its column into the mapped field")
                << ImportTarget::Goods << true << QList<QStringList>{titles, {"E0", "卡簧"}}
                << QStringList{"编号", "名称", "警戒库存"} + QStringList(16, QStringLiteral("无此列"))
                << QStringList{goodsDone}
                << QStringList{goodsRow({{1, "E0"}, {2, "卡簧"}, {3, "0"}, {10, "KH"}})};
        }
        // All six bad numbers of the row are reported, not just the first. Besides letters and a
        // second point, a negative stock and a comma as decimal sign are refused.
        QTest::newRow("goods: every number checked, in column order")
            << ImportTarget::Goods << true
            << QList<QStringList>{{"编号"},
                                  {"E1", "件", "", "", "", "a", "1.2.3", "", "", "", "", "-1", "", "", "", "1,5", "x",
                                   "abc"}}
            << QStringList{}
            << QStringList{"导入数据的时候第2行第6列数据格式不正确", "导入数据的时候第2行第7列数据格式不正确",
                           "导入数据的时候第2行第12列数据格式不正确", "导入数据的时候第2行第16列数据格式不正确",
                           "导入数据的时候第2行第17列数据格式不正确", "导入数据的时候第2行第18列数据格式不正确",
                           cancelled}
            << QStringList{};
        // The three good rows come before the bad one, so this shows that nothing of them remains.
        // Row 5 is the fourth data row, counted with the titles.
        QTest::newRow("goods: a bad last row leaves nothing imported")
            << ImportTarget::Goods << true
            << QList<QStringList>{{"编号"},
                                  {"F1", "甲"},
                                  {"F2", "乙"},
                                  {"F3", "丙"},
                                  {"F4", "丁", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "1..2"}}
            << QStringList{} << QStringList{"导入数据的时候第5行第18列数据格式不正确", cancelled} << QStringList{};
        QTest::newRow("goods: formulas without results, each named")
            << ImportTarget::Goods << true
            << QList<QStringList>{{"编号"}, {"H1", "F:", "", "", "", "N:5", "", "", "", "", "", "F:"}, {"H2", "螺母"}}
            << QStringList{} << QStringList{uncalculated(2, 2), uncalculated(2, 12), cancelled} << QStringList{};
        {
            // Where the mapping takes a column from, there the formula counts.
            const QStringList titles{"名称", "编号", "库存"};
            QTest::newRow("goods: a formula in a mapped column")
                << ImportTarget::Goods << true << QList<QStringList>{titles, {"螺栓", "C1", "F:"}}
                << gridOf(ImportTarget::Goods, titles, {{1, "编号"}, {2, "名称"}, {3, ""}, {12, "库存"}})
                << QStringList{uncalculated(2, 3), cancelled} << QStringList{};
        }
        // Two cells, seventeen empty ones and the formula put it in column 20, one beyond the
        // nineteen goods columns. A missing result does no harm where no field reads it.
        QTest::newRow("goods: a formula in a column no field takes")
            << ImportTarget::Goods << true
            << QList<QStringList>{{"编号"}, QStringList{"H3", "垫圈"} + QStringList(17) + QStringList{"F:"}}
            << QStringList{} << QStringList{goodsDone} << QStringList{goodsRow({{1, "H3"}, {2, "垫圈"}, {10, "DQ"}})};
        // The cell has no text, yet it is not empty: taking it for the end would drop the row in
        // silence, so the import is refused at row 3, column 1.
        QTest::newRow("customers: a first cell without its result is no end of the data")
            << ImportTarget::Customers << true << QList<QStringList>{{"客户编号"}, {"K1", "甲"}, {"F:", "乙"}}
            << QStringList{} << QStringList{uncalculated(3, 1), cancelled} << QStringList{};
        // One character over the limit of 200 the message names. The value is refused, not
        // shortened.
        QTest::newRow("goods: a value longer than its column")
            << ImportTarget::Goods << true << QList<QStringList>{{"编号"}, {"G1", "销钉", QString(201, u'x')}}
            << QStringList{} << QStringList{"导入数据的时候第2行第3列数据过长（最多200个字）", cancelled}
            << QStringList{};
        // Year first with one kind of separator is accepted, with or without padding, with
        // full-width digits, a missing 日 or a time behind it, which is dropped. Mixed separators
        // as in K10, an impossible day as in K5 and the year 1899 in K8 give today instead of a
        // refusal. K6 holds 45734, the serial number of 2025-03-18, but a plain number cell is not
        // taken as a date.
        QTest::newRow("customers: dates as cells and as texts, read as a bill's date, else today")
            << ImportTarget::Customers << true
            << QList<QStringList>{{"客户编号"},
                                  {"K1", "甲", "", "", "", "", "", "", "D:2025-03-18"},
                                  {"K2", "乙", "", "", "", "", "", "", "2025/3/8"},
                                  {"K3", "丙", "", "", "", "", "", "", " 2024年2月29日 "},
                                  {"K4", "丁", "", "", "", "", "", "", "不是日期"},
                                  {"K5", "戊", "", "", "", "", "", "", "2025-02-30"},
                                  {"K6", "己", "", "", "", "", "", "", "N:45734"},
                                  {"K7", "庚", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "N:0.85"},
                                  {"K8", "辛", "", "", "", "", "", "", "1899-12-31"},
                                  {"K9", "壬", "", "", "", "", "", "", "20250318 10:30"},
                                  {"K10", "癸", "", "", "", "", "", "", "2025-3/18"},
                                  {"K11", "子", "", "", "", "", "", "", "２０２５年３月８日"},
                                  {"K12", "丑", "", "", "", "", "", "", "2025年3月9 08:15"}}
            << QStringList{} << QStringList{customersDone}
            << QStringList{customerRow({{1, "K1"}, {2, "甲"}, {9, "2025-03-18"}, {16, "J"}}),
                           customerRow({{1, "K2"}, {2, "乙"}, {9, "2025-03-08"}, {16, "Y"}}),
                           customerRow({{1, "K3"}, {2, "丙"}, {9, "2024-02-29"}, {16, "B"}}),
                           customerRow({{1, "K4"}, {2, "丁"}, {9, today}, {16, "D"}}),
                           customerRow({{1, "K5"}, {2, "戊"}, {9, today}, {16, "W"}}),
                           customerRow({{1, "K6"}, {2, "己"}, {9, today}, {16, "J"}}),
                           customerRow({{1, "K7"}, {2, "庚"}, {9, today}, {16, "G"}, {20, "0.85"}}),
                           customerRow({{1, "K8"}, {2, "辛"}, {9, today}, {16, "X"}}),
                           customerRow({{1, "K9"}, {2, "壬"}, {9, "2025-03-18"}, {16, "R"}}),
                           customerRow({{1, "K10"}, {2, "癸"}, {9, today}, {16, "G"}}),
                           customerRow({{1, "K11"}, {2, "子"}, {9, "2025-03-08"}, {16, "Z"}}),
                           customerRow({{1, "K12"}, {2, "丑"}, {9, "2025-03-09"}, {16, "C"}})};
        {
            const QStringList titles{"名称", "编号"};
            // The first row gets 001. The second brings 002 itself, so the third has to pass over
            // it to 003, and the fourth gets 004. The blank codes do not end the data, since the
            // end is judged by the first column of the sheet, which holds the names here.
            QTest::newRow("customers: codes made across rows, past a code of the sheet")
                << ImportTarget::Customers << true
                << QList<QStringList>{titles, {"甲公司", ""}, {"乙公司", "KH261215002"}, {"丙公司", ""}, {"丁公司", ""}}
                << gridOf(ImportTarget::Customers, titles, {{1, "编号"}, {2, "名称"}}) << QStringList{customersDone}
                << QStringList{customerRow({{1, "KH261215001"}, {2, "甲公司"}, {9, today}, {16, "JGS"}}),
                               customerRow({{1, "KH261215002"}, {2, "乙公司"}, {9, today}, {16, "YGS"}}),
                               customerRow({{1, "KH261215003"}, {2, "丙公司"}, {9, today}, {16, "BGS"}}),
                               customerRow({{1, "KH261215004"}, {2, "丁公司"}, {9, today}, {16, "DGS"}})};
        }
        QTest::newRow("customers: the discount checked")
            << ImportTarget::Customers << true
            << QList<QStringList>{{"客户编号"},
                                  {"K1", "甲"},
                                  {"K2", "乙", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "0.9.1"}}
            << QStringList{} << QStringList{"导入数据的时候第3行第20列数据格式不正确", cancelled} << QStringList{};
    }
    void importsSheetRows()
    {
        QFETCH(ImportTarget, target);
        QFETCH(bool, titleRow);
        QFETCH(QList<QStringList>, sheet);
        QFETCH(QStringList, grid);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, stored);
        ImportRequest r;
        r.target = target;
        r.rows = sheetOf(sheet);
        r.titleRow = titleRow;
        if (!grid.isEmpty()) {
            // The empty text at the end is the blank entry. It stands one place past the last
            // title, and so an empty grid row means the column after the titled ones.
            r.titleList = okv::admin::sheetTitles(r.rows) << QString();
            r.mapping = grid;
        }
        const ImportResult result = okv::admin::importSheet(okv::db(), r);
        QCOMPARE(result.messages, messages);
        QCOMPARE(okvtest::rowTexts(okv::db(), selectOf(target)), stored);
    }

    // A goods row needs a name, as the goods dialog asks, and neither its name
    // nor its location may be a formula's error value: the refusal names the
    // sheet row and column and what the cell holds, and nothing is imported.
    void goodsWithoutANameAreRefused_data()
    {
        QTest::addColumn<QString>("file"); // empty: the sheet below
        QTest::addColumn<QList<QStringList>>("sheet");
        QTest::addColumn<Chosen>("chosen"); // grid rows changed from the titles
        QTest::addColumn<QString>("refusal");
        const QList<QStringList> titles{{"编号", "名称", "规格", "类别", "单位", "警戒库存", "进货价", "仓位"}};
        // The message gives the place in the sheet and, in brackets, the field the cell was meant
        // for. The good row A1 before it is not kept either.
        QTest::newRow("empty name") << QString() << titles + QList<QStringList>{{"A1", "螺母"}, {"A2", "", "M6"}}
                                    << Chosen{}
                                    << "导入数据的时候第3行第2列（名称）是空的，货品名称不能为空";
        // A name of blanks gets a wording of its own, since a cell that looks empty would
        // otherwise be reported as something the user cannot see.
        QTest::newRow("blanks for a name") << QString() << titles + QList<QStringList>{{"A1", "   ", "M6"}}
                                           << Chosen{}
                                           << "导入数据的时候第2行第2列（名称）只有空格，货品名称不能为空";
        // sheetOf makes this an ordinary text cell, as errors in a workbook are read too, so the
        // refusal goes by the text itself.
        QTest::newRow("an error value for the location")
            << QString() << titles + QList<QStringList>{{"A1", "螺母", "", "", "", "", "", "#REF!"}}
            << Chosen{} << "导入数据的时候第2行第8列（仓位）是公式的错误值“#REF!”，不能作为货品仓位";
        // A spreadsheet program's workbook: its 备注 column holds =1/0 in
        // row 2, its 规格 column =NA() in row 3.
        for (const QString &ext : {QStringLiteral(".xls"), QStringLiteral(".xlsx")}) {
            // Field 2 is taken from 备注, so the message names column 14, where the error stands,
            // together with 名称, the field it would have filled.
            QTest::addRow("a name from a #DIV/0! cell%s", qPrintable(ext))
                << "goods-formula-results" + ext << QList<QStringList>{}
                << Chosen{{2, "备注"}}
                << "导入数据的时候第2行第14列（名称）是公式的错误值“#DIV/0!”，不能作为货品名称";
            // Row 2 has the harmless 0805 in 规格 and passes, so the first refusal is for row 3,
            // where the same column holds #N/A.
            QTest::addRow("a location from a #N/A cell%s", qPrintable(ext))
                << "goods-formula-results" + ext << QList<QStringList>{}
                << Chosen{{8, "规格"}}
                << "导入数据的时候第3行第3列（仓位）是公式的错误值“#N/A”，不能作为货品仓位";
        }
    }
    void goodsWithoutANameAreRefused()
    {
        QFETCH(QString, file);
        QFETCH(QList<QStringList>, sheet);
        QFETCH(Chosen, chosen);
        QFETCH(QString, refusal);
        // The target is not set: these rows rely on goods being the default of the request.
        ImportRequest r;
        r.rows = file.isEmpty() ? sheetOf(sheet) : readSheet(file);
        QVERIFY(!r.rows.isEmpty());
        const QStringList titles = okv::admin::sheetTitles(r.rows);
        if (!chosen.isEmpty()) {
            r.titleList = titles + QStringList{QString()};
            r.mapping = gridOf(ImportTarget::Goods, titles, chosen);
        }
        const ImportResult result = okv::admin::importSheet(okv::db(), r);
        QCOMPARE(result.messages, (QStringList{refusal, cancelled}));
        QVERIFY(!result.imported);
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 货品目录")), 0);
    }

    // Rows already stored: a goods row or a customer code the sheet repeats
    // is refused naming the sheet row; a made code passes over stored ones.
    void storedRowsMeetTheImport_data()
    {
        QTest::addColumn<ImportTarget>("target");
        // Kept as SQL text, as the database it goes into does not exist while the rows are being
        // described.
        QTest::addColumn<QString>("setup"); // a stored row, inserted first
        QTest::addColumn<QList<QStringList>>("sheet");
        QTest::addColumn<QStringList>("grid");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("codes"); // the codes stored afterwards, in row order
        const QString goodsKey = QStringLiteral("insert into 货品目录 (编号, 名称, 仓位, ID) values ('A1', '螺母', '一号仓', 'x')");
        // The keys are compared after trimming, so " A1 " and "螺母 " meet the stored A1 and 螺母. The
        // one code left is the row stored beforehand; A0, though good, is gone with the refusal.
        QTest::newRow("goods row stored, blanks around the key")
            << ImportTarget::Goods << goodsKey
            << QList<QStringList>{{"编号"}, {"A0", "垫片"}, {" A1 ", "螺母 ", "", "", "", "", "", "一号仓"}} << QStringList{}
            << QStringList{"导入数据的时候第3行的货品已经存在（编号、名称、仓位都相同）", cancelled}
            << QStringList{"A1"};
        // Nothing is stored beforehand, so the clash is with a row of the same import. The later
        // of the two is named, and two empty locations count as the same.
        QTest::newRow("goods row twice in the sheet")
            << ImportTarget::Goods << QString()
            << QList<QStringList>{{"编号"}, {"A5", "垫片"}, {"A6", "螺母"}, {"A5", "垫片"}} << QStringList{}
            << QStringList{"导入数据的时候第4行的货品已经存在（编号、名称、仓位都相同）", cancelled} << QStringList{};
        // Code, name and location together make the key, so the same goods at a second location
        // are a new row and the code is then stored twice.
        QTest::newRow("same goods at another location")
            << ImportTarget::Goods << goodsKey
            << QList<QStringList>{{"编号"}, {"A1", "螺母", "", "", "", "", "", "二号仓"}} << QStringList{}
            << QStringList{"货品目录数据导入完成!"} << QStringList{"A1", "A1"};
        // The sheet has one title, so the blank entry for field 1 points at column 2, which is
        // empty, and both rows need a code. The numbering carries on after the stored 001 of the
        // same day.
        QTest::newRow("goods without a code after a stored one of today")
            << ImportTarget::Goods
            << QStringLiteral("insert into 货品目录 (编号, 名称, 仓位, ID) values ('HP261215001', '旧', '', 'x')")
            << QList<QStringList>{{"名称"}, {"甲"}, {"乙"}}
            << gridOf(ImportTarget::Goods, {"名称"}, {{1, ""}, {2, "名称"}}) << QStringList{"货品目录数据导入完成!"}
            << QStringList{"HP261215001", "HP261215002", "HP261215003"};
        // For customers the code alone decides: the names differ, and the row is refused all the
        // same.
        QTest::newRow("customer code stored")
            << ImportTarget::Customers
            << QStringLiteral("insert into 客户目录 (客户编号, 客户名称) values ('KH0009', '旧客户')")
            << QList<QStringList>{{"客户编号"}, {"KH0008", "甲"}, {" KH0009 ", "乙"}} << QStringList{}
            << QStringList{"导入数据的时候第3行的客户编号已经存在：KH0009", cancelled} << QStringList{"KH0009"};
        QTest::newRow("supplier codes after a stored one of today")
            << ImportTarget::Suppliers
            << QStringLiteral("insert into 往来单位 (ID, 单位名称) values ('DW261215001', '旧单位')")
            << QList<QStringList>{{"单位名称"}, {"甲厂"}, {"乙厂"}} << QStringList{} << QStringList{"往来单位数据导入完成!"}
            << QStringList{"DW261215001", "DW261215002", "DW261215003"};
    }
    void storedRowsMeetTheImport()
    {
        QFETCH(ImportTarget, target);
        QFETCH(QString, setup);
        QFETCH(QList<QStringList>, sheet);
        QFETCH(QStringList, grid);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, codes);
        if (!setup.isEmpty())
            okv::execute(m_db->fixture(), setup);
        ImportRequest r;
        r.target = target;
        r.rows = sheetOf(sheet);
        if (!grid.isEmpty()) {
            r.titleList = okv::admin::sheetTitles(r.rows) << QString();
            r.mapping = grid;
        }
        QCOMPARE(okv::admin::importSheet(okv::db(), r).messages, messages);
        // Names of columns and tables cannot be bound as parameters, so they are picked here from
        // fixed texts and set into the query. Suppliers keep their code in ID.
        const QString codeColumn = target == ImportTarget::Goods       ? QStringLiteral("编号")
                                   : target == ImportTarget::Customers ? QStringLiteral("客户编号")
                                                                       : QStringLiteral("ID");
        const QString table = target == ImportTarget::Goods       ? QStringLiteral("货品目录")
                              : target == ImportTarget::Customers ? QStringLiteral("客户目录")
                                                                  : QStringLiteral("往来单位");
        QCOMPARE(okvtest::rowTexts(okv::db(), QStringLiteral("select %1 from %2 order by 流水号").arg(codeColumn, table)),
                 codes);
    }

    // Goods rows imported holding stock are ledger lines from nothing, under
    // one header of the day of the import; a refused import leaves none.
    void importedStockIsLedgered()
    {
        const QStringList titles = okv::admin::importFields(ImportTarget::Goods);
        ImportRequest r;
        r.target = ImportTarget::Goods;
        // Four cases: A1 has stock and auxiliary stock, A2 has neither and so gets no ledger line,
        // A3 has stock from a number cell, and A4 has auxiliary stock alone. Using importFields as
        // the title row keeps the cells in field order.
        r.rows = sheetOf({titles,
                          {"A1", "螺母", "M8", "五金", "个", "", "2", "一号仓", "", "", "690", "10", "DW1.甲厂", "", "盒", "1", "", "10"},
                          {"A2", "垫片", "", "", "", "", "3", "一号仓"},
                          {"A3", "弹簧", "", "", "", "", "", "二号仓", "", "", "", "N:0.5"},
                          {"A4", "卡簧", "", "", "", "", "", "二号仓", "", "", "", "", "", "", "", "2"}});
        QCOMPARE(okv::admin::importSheet(okv::db(), r).messages, QStringList{"货品目录数据导入完成!"});
        // The join brings the header's fields into every line, so a line without a header would be
        // missing from the result.
        const QString lines = QStringLiteral(
            "select 出入库单.引用类别, 出入库单.单据类别, 出入库单.制单日期, 出入库单.单据编号, 出入库明细.编号, 出入库明细.名称, "
            "出入库明细.仓位, 出入库明细.规格, 出入库明细.单位, 出入库明细.类别, 出入库明细.类型, 出入库明细.原有库存数量, "
            "出入库明细.数量, 出入库明细.结存, 出入库明细.原有辅助数量, 出入库明细.辅助数量, 出入库明细.辅助库存结存, "
            "出入库明细.单价, 出入库明细.金额, 出入库明细.换算比率, 出入库明细.条码, 出入库明细.供应商 "
            "from 出入库明细 join 出入库单 on 出入库单.ID = 出入库明细.ID order by 出入库明细.流水号");
        const QString header = QStringLiteral("数据导入|盘点|%1|TZ-261215-001|").arg(today());
        // For A1 the stock goes from 0 by 10 to 10 and the amount is 10 × 2 = 20. A4 moves no main
        // stock, so its type is 相同 rather than 入库, while its auxiliary stock goes from 0 to 2. All
        // three share the number TZ-261215-001.
        const QStringList expected{
            header + "A1|螺母|一号仓|M8|个|五金|入库|0|10|10|0|1|1|2|20|10|690|DW1.甲厂",
            header + "A3|弹簧|二号仓||||入库|0|0.5|0.5|0|0|0|0|0|1||",
            header + "A4|卡簧|二号仓||||相同|0|0|0|0|2|2|0|0|1||",
        };
        QCOMPARE(okvtest::rowTexts(okv::db(), lines), expected);
        // Refused at its second row: neither row nor ledger line stays.
        r.rows = sheetOf({titles, {"A5", "螺钉", "", "", "", "", "", "", "", "", "", "7"}, {"A1", "螺母", "", "", "", "", "", "一号仓"}});
        QCOMPARE(okv::admin::importSheet(okv::db(), r).messages,
                 (QStringList{"导入数据的时候第3行的货品已经存在（编号、名称、仓位都相同）", cancelled}));
        QCOMPARE(okvtest::rowTexts(okv::db(), lines), expected);
    }

    // A sheet read as it is imported: a row the file gives out of order, or
    // a file damaged after the rows imported (beyond the data's end too),
    // leaves nothing.
    void streamedSheetsImportAllOrNothing_data()
    {
        // The numbers count from 0 here, while the messages count from 1: a row given as 2 after 3
        // is reported as row 3 after row 4.
        QTest::addColumn<NumberedRows>("rows");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("stored");
        const QString cancelled = QStringLiteral("导入已取消，没有导入任何数据");
        const QString broken = QStringLiteral("文件已损坏（xl/worksheets/sheet1.xml）");
        const NumberedRows two{{0, {"单位名称"}}, {1, {"甲厂"}}, {2, {"乙厂"}}};
        // Number 3 is never handed over. A file may leave out an empty row, so the gap counts as
        // an empty first cell and ends the data, and row 4 is not imported.
        QTest::newRow("whole, the data ending at a row left out")
            << (NumberedRows(two) << std::pair{4, QStringList{"不导入"}}) << QString()
            << QStringList{"往来单位数据导入完成!"} << 2;
        // The data has ended at the gap when number 2 turns up late. That the import is still
        // refused shows that the stream is read on past the end of the data; stopping there would
        // import one row and lose 丙厂 unnoticed.
        QTest::newRow("out of order after a gap, the data ending at the gap")
            << NumberedRows{{0, {"单位名称"}}, {1, {"甲厂"}}, {3, {"乙厂"}}, {2, {"丙厂"}}} << QString()
            << QStringList{"工作表的第3行出现在第4行之后，行的顺序不对，无法导入", cancelled} << 0;
        QTest::newRow("a row again after a later one")
            << (NumberedRows(two) << std::pair{1, QStringList{"丙厂"}}) << QString()
            << QStringList{"工作表的第2行出现在第3行之后，行的顺序不对，无法导入", cancelled} << 0;
        QTest::newRow("damaged after the rows imported") << two << broken << QStringList{broken, cancelled} << 0;
        // Two good rows and a proper end of the data, then the failure when the stream runs out.
        // The rows may be kept only once the stream has ended without an error.
        QTest::newRow("damaged beyond the data's end")
            << (NumberedRows(two) << std::pair{4, QStringList{"不导入"}}) << broken
            << QStringList{broken, cancelled} << 0;
    }
    void streamedSheetsImportAllOrNothing()
    {
        QFETCH(NumberedRows, rows);
        QFETCH(QString, failure);
        QFETCH(QStringList, messages);
        QFETCH(int, stored);
        ImportRequest r;
        r.target = ImportTarget::Suppliers;
        // Each call makes a new stream that starts at the first row. The lambda refers to the
        // fetched rows and failure, which outlive the import since both are locals of this slot.
        r.openRows = [&](QString *) -> std::unique_ptr<okv::sheet::RowStream> {
            return std::make_unique<ScriptedRows>(rows, failure);
        };
        const ImportResult result = okv::admin::importSheet(okv::db(), r);
        QCOMPARE(result.messages, messages);
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 往来单位")), stored);
    }

    // What a workbook claims bounds nothing: an .xls whose sheets claim more
    // cells than they hold, a cell or shared strings inflating to hundreds of
    // megabytes from a small file, are refused by what would be held, naming
    // the sheet or the cell; what lies within the bounds is read.
    void workbooksHeldToWhatTheyHold_data()
    {
        using okvtest::books::XlsSheet;
        QTest::addColumn<QString>("file");
        QTest::addColumn<Maker>("make");
        QTest::addColumn<QString>("openError"); // empty: it opens
        // Errors on opening and on reading rows are kept apart, because some limits are checked
        // before a book is handed out and others only as its rows are streamed.
        QTest::addColumn<QString>("rowError");  // empty: the first sheet's rows are read to the end
        // Of the rows read before any error; the row before a refused cell
        // may not come, as the stream ends there.
        QTest::addColumn<QStringList>("columnA");
        const auto claimed = [](const QString &sheet, quint64 cells, quint64 bound = 2000000) {
            return QStringLiteral("这个 .xls 文件的工作表“%1”声明了 %2 个单元格，超过 %3 的上限，没有读取").arg(sheet).arg(cells).arg(bound);
        };
        QList<XlsSheet> six;
        QStringList sixRefused;
        for (int i = 1; i <= 6; ++i) {
            // Each sheet claims 65536 × 256 = 16,777,216 cells but holds one text. The expected
            // error has a line for each of the six, so the check does not stop at the first.
            six << XlsSheet{QStringLiteral("表%1").arg(i), {{65536, 256}}, QStringLiteral("名称")};
            sixRefused << claimed(QStringLiteral("表%1").arg(i), 65536ull * 256);
        }
        QTest::newRow("an .xls of six sheets claiming 65536 × 256 cells each")
            << "claims.xls" << Maker([six](const QString &p) { return okvtest::books::writeXls(p, six); })
            << sixRefused.join(QLatin1Char('\n')) << QString() << QStringList{};
        // 20,000 × 100 is exactly 2,000,000, so the bound itself is still allowed and the sheet is
        // read.
        QTest::newRow("an .xls sheet claiming its bound")
            << "bound.xls" << Maker([](const QString &p) {
                   return okvtest::books::writeXls(p, {{QStringLiteral("货品"), {{20000, 100}}, QStringLiteral("名称")},
                                                       {QStringLiteral("说明"), {{10, 10}}, QString()}});
               })
            << QString() << QString() << QStringList{"T:名称"};
        // Two claims of 1,500,000 each are within the bound but add up to 3,000,000 for the one
        // sheet, so the claims of a sheet have to be summed.
        QTest::newRow("an .xls sheet claiming twice, beyond its bound together")
            << "twice.xls" << Maker([](const QString &p) {
                   return okvtest::books::writeXls(p, {{QStringLiteral("说明"), {{10, 10}}, QString()},
                                                       {QStringLiteral("货品"), {{15000, 100}, {15000, 100}}, QStringLiteral("名称")}});
               })
            << claimed(QStringLiteral("货品"), 3000000) << QString() << QStringList{};
        // No sheet is over its own bound: 2,000,000 twice and 10,000 make 4,010,000, just past the
        // 4,000,000 for a workbook.
        QTest::newRow("an .xls of sheets within their bound, beyond the workbook's together")
            << "together.xls" << Maker([](const QString &p) {
                   return okvtest::books::writeXls(p, {{QStringLiteral("一"), {{20000, 100}}, QString()},
                                                       {QStringLiteral("二"), {{20000, 100}}, QString()},
                                                       {QStringLiteral("三"), {{1000, 10}}, QString()}});
               })
            << QStringLiteral("这个 .xls 文件的工作表共声明了 4010000 个单元格，超过 4000000 的上限，没有读取") << QString()
            << QStringList{};
        QTest::newRow("an .xls claiming more shared strings than it could hold")
            << "strings.xls" << Maker([](const QString &p) {
                   return okvtest::books::writeXls(p, {{QStringLiteral("货品"), {{1, 1}}, QStringLiteral("名称")}}, 50000000);
               })
            << QStringLiteral("这个 .xls 文件声明了 50000000 个共享字符串，文件中却放不下这么多，没有读取") << QString()
            << QStringList{};
        // Counted from 0, so row 1 and column 0 mean cell A2. The cell above it holds the title
        // that the accepted row below lists first.
        const QString cellTooLong = okv::sheet::cellTooLongText(1, 0);
        QTest::newRow("an .xlsx of one cell of 100 MB")
            << "cell.xlsx" << Maker([](const QString &p) { return okvtest::books::writeLongCell(p, 100 << 20); })
            << QString() << cellTooLong << QStringList{};
        // 32,767 characters are the most a spreadsheet cell holds. This row and the next sit on
        // either side of that limit.
        QTest::newRow("an .xlsx cell one character beyond a spreadsheet's")
            << "cell.xlsx" << Maker([](const QString &p) { return okvtest::books::writeLongCell(p, 32768); })
            << QString() << cellTooLong << QStringList{};
        QTest::newRow("an .xlsx cell as long as a spreadsheet's")
            << "cell.xlsx" << Maker([](const QString &p) { return okvtest::books::writeLongCell(p, 32767); })
            << QString() << QString() << QStringList{"T:名称", "T:32767"};
        // 100,000 × 4,000 would expand to 400,000,000 characters. The document type declaration is
        // itself the ground for refusal, so no expansion has to be counted.
        QTest::newRow("an .xlsx cell of 100,000 references to an entity of 4,000 characters")
            << "entity.xlsx" << Maker([](const QString &p) { return okvtest::books::writeDeclaredEntity(p, 100000); })
            << QString() << QStringLiteral("文件已损坏（xl/worksheets/sheet1.xml 中有文档类型声明，表格程序不会写入）")
            << QStringList{};
        QTest::newRow("an .xlsx tag of 100 MB")
            << "tag.xlsx" << Maker([](const QString &p) { return okvtest::books::writeLongAttribute(p, 100 << 20); })
            << QString() << QStringLiteral("文件已损坏（xl/worksheets/sheet1.xml 中有一个标记长达 64 KB 以上）")
            << QStringList{};
        // Each cell is within its own limit, but 40 × 32,767 = 1,310,680 is over the 1,048,576 for
        // a row. The 30 cells of the next row make 983,010 and pass.
        QTest::newRow("an .xlsx row of 40 cells as long as a spreadsheet's")
            << "row.xlsx" << Maker([](const QString &p) { return okvtest::books::writeWideRow(p, 40, 32767); })
            << QString() << QStringLiteral("工作表第1行的文字共超过 1048576 个字符，没有读取") << QStringList{};
        QTest::newRow("an .xlsx row of 30 cells as long as a spreadsheet's")
            << "row.xlsx" << Maker([](const QString &p) { return okvtest::books::writeWideRow(p, 30, 32767); })
            << QString() << QString() << QStringList{"T:32767"};
        // 16,384 strings are well under the limit on their number; it is their 16,384 × 25,600 =
        // 419,430,400 characters together that go over the 33,554,432.
        QTest::newRow("an .xlsx of 400 MB of shared strings, each within a cell")
            << "shared.xlsx" << Maker([](const QString &p) { return okvtest::books::writeSharedText(p, 16384, 25600); })
            << QStringLiteral("这个文件的共享字符串超过 4194304 个，或共超过 33554432 个字符，没有读取") << QString()
            << QStringList{};
        // Two strings of 40,000 characters stay within the total, so the book opens. The limit of
        // a cell applies once a cell takes the string, and the error names the first cell.
        QTest::newRow("an .xlsx shared string beyond a cell, taken by a cell")
            << "shared.xlsx" << Maker([](const QString &p) { return okvtest::books::writeSharedText(p, 2, 40000); })
            << QString() << okv::sheet::cellTooLongText(0, 0) << QStringList{};
    }
    void workbooksHeldToWhatTheyHold()
    {
        QFETCH(QString, file);
        QFETCH(Maker, make);
        QFETCH(QString, openError);
        QFETCH(QString, rowError);
        QFETCH(QStringList, columnA);
        const QString path = m_db->dir() + QLatin1Char('/') + file;
        QCOMPARE(make(path), QString());
        // Shows that the file on disk is small, under 8 MB, so a refusal answers to what the
        // contents would grow to and not to the size of the file.
        QVERIFY(QFileInfo(path).size() < 8 * 1024 * 1024);
        QString error;
        const auto book = okv::sheet::openBook(path, &error);
        QCOMPARE(error, openError);
        QCOMPARE(!book, !openError.isEmpty());
        if (!book)
            return;
        const auto rows = book->rows(0, &error);
        QVERIFY2(rows, qPrintable(error));
        QStringList read;
        int row = 0;
        QList<Cell> cells;
        // False ends the loop at the end of the rows and at an error alike, so the error text is
        // compared afterwards, an empty one standing for a full read.
        while (rows->next(&row, &cells, &error)) {
            // value gives a default cell when the row has none, where at or first would stop the
            // program.
            const Cell a = cells.value(0);
            // A long text as its length.
            read << (a.text.size() > 100 ? QStringLiteral("T:%1").arg(a.text.size()) : describeCell(a));
        }
        QCOMPARE(error, rowError);
        QCOMPARE(read, columnA);
    }

    // Rows of a workbook as a careless clerk saves them: listed out of order,
    // holding a character no stored text may hold, or none at all under the
    // titles. Refused or told, nothing imported; tabs and line breaks are text.
    void oddRowsOfAWorkbookImportNothing_data()
    {
        using Rows = QList<std::pair<int, QStringList>>;
        // These rows count from 1, unlike NumberedRows in the streamed test. The alias hides the
        // sheet's own Rows inside this slot, and the test slot repeats it so that the type fetched
        // is the type added.
        QTest::addColumn<Rows>("rows"); // sheet row from 1, texts from column A
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("stored");
        const QStringList titles{"编号", "名称"};
        const auto where = [](int row, int column) { return QStringLiteral("导入数据的时候第%1行第%2列").arg(row).arg(column); };
        QTest::newRow("rows 2, 4, 3")
            << Rows{{1, titles}, {2, {"A1", "螺母"}}, {4, {"A3", "垫片"}}, {3, {"A2", "弹簧"}}}
            << QStringList{"工作表的第3行出现在第4行之后，行的顺序不对，无法导入", cancelled} << QStringList{};
        // QString can hold a NUL, but a PostgreSQL text cannot, so the value has to be caught
        // before it is sent. Row 3 is named, and the good row above it is dropped too.
        QTest::newRow("a NUL in a name")
            << Rows{{1, titles}, {2, {"A1", "螺母"}}, {3, {"A2", QStringLiteral("A") + QChar(0) + QStringLiteral("B")}}}
            << QStringList{where(3, 2) + "含有看不见的控制字符（U+0000），请在Excel中删除后再导入", cancelled}
            << QStringList{};
        QTest::newRow("a bell in a code")
            << Rows{{1, titles}, {2, {QStringLiteral("A\u0007"), "螺母"}}}
            << QStringList{where(2, 1) + "含有看不见的控制字符（U+0007），请在Excel中删除后再导入", cancelled}
            << QStringList{};
        // The first half of a surrogate pair without its second has no valid UTF-8 form and could
        // not be stored as it stands.
        QTest::newRow("half of a character")
            << Rows{{1, titles}, {2, {"A1", QStringLiteral("螺") + QChar(0xD83D)}}}
            << QStringList{where(2, 2) + "含有不完整的字符（U+D83D），请在Excel中删除后再导入", cancelled}
            << QStringList{};
        // The four bytes decode to one character that takes two halves in a QString. Together they
        // are whole, so the check has to look at pairs and not at single halves. Tab and line
        // breaks are stored unchanged.
        QTest::newRow("tab, line breaks and a whole character are text")
            << Rows{{1, titles}, {2, {"A1", QStringLiteral("螺\t母\r\n") + QString::fromUtf8("\xF0\x9F\x94\xA9")}}}
            << QStringList{"货品目录数据导入完成!"}
            << QStringList{QStringLiteral("A1|螺\t母\r\n") + QString::fromUtf8("\xF0\x9F\x94\xA9")};
        QTest::newRow("titles alone") << Rows{{1, titles}} << QStringList{noRows(2)} << QStringList{};
    }
    void oddRowsOfAWorkbookImportNothing()
    {
        using Rows = QList<std::pair<int, QStringList>>;
        QFETCH(Rows, rows);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, stored);
        const QString path = m_db->dir() + QStringLiteral("/odd.xlsx");
        QCOMPARE(okvtest::books::writeRows(path, rows), QString());
        QString error;
        const auto book = okv::sheet::openBook(path, &error);
        QVERIFY2(book, qPrintable(error));
        ImportRequest r;
        r.target = ImportTarget::Goods;
        // Opens the first sheet as a stream from the book, which must live until the import is
        // over; it does, as a local of this slot.
        r.openRows = [&book](QString *why) { return book->rows(0, why); };
        const ImportResult result = okv::admin::importSheet(okv::db(), r);
        QCOMPARE(result.messages, messages);
        QCOMPARE(result.imported, !stored.isEmpty());
        QCOMPARE(okvtest::rowTexts(okv::db(), QStringLiteral("select 编号, 名称 from 货品目录 order by 流水号")), stored);
        // No ledger header appears in the accepted case either, because none of these goods hold
        // stock.
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 出入库单")), 0);
    }

    // A database failure at the last row throws, naming that row, and leaves nothing.
    void databaseFailureLeavesNothing()
    {
        // Makes the database itself refuse the insert of 丙厂, the last row. The import meets the
        // failure after two rows have gone in, which no check of the sheet could bring about.
        okvtest::InjectedFailure failure(m_db->fixture(), QStringLiteral("往来单位"), QStringLiteral("insert"),
                                         QStringLiteral("new.单位名称 = '丙厂'"));
        ImportRequest r;
        r.target = ImportTarget::Suppliers;
        r.rows = sheetOf({{"单位名称"}, {"甲厂"}, {"乙厂"}, {"丙厂"}});
        try {
            okv::admin::importSheet(okv::db(), r);
            // Marks the test as failed if nothing was thrown. A failing database is reported by an
            // exception and not through the messages of the result.
            QFAIL("the import went through");
        } catch (const okv::DbError &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("导入数据的时候第4行无法保存")), qPrintable(e.message()));
        }
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 往来单位")), 0);
    }

    // Two workstations importing customers without codes at once get distinct codes.
    void twoWorkstationsGetDistinctCodes()
    {
        const QStringList titles{"名称", "编号"};
        auto request = [&](const QString &name) {
            ImportRequest r;
            r.target = ImportTarget::Customers;
            // The code column is blank, so either workstation has to make a code, and both want
            // the first number of the day.
            r.rows = sheetOf({titles, {name, ""}});
            r.titleList = QStringList(titles) << QString();
            r.mapping = gridOf(ImportTarget::Customers, titles, {{1, "编号"}, {2, "名称"}});
            return r;
        };
        ImportResult other;
        {
            // The outer transaction keeps the first import uncommitted, and with it the locks it
            // took, while the second workstation starts.
            okv::Transaction t(okv::db());
            QCOMPARE(okv::admin::importSheet(okv::db(), request(QStringLiteral("甲"))).imported, true);
            okvtest::SecondWorkstation second(m_db->settings(), [&](const QSqlDatabase &db) {
                other = okv::admin::importSheet(db, request(QStringLiteral("乙")));
            });
            second.go();
            // Waits until the second import is really blocked on a lock. Without this the commit
            // could come first, and the two imports would merely run one after the other.
            QVERIFY(okvtest::waitForLockWaiter(okv::db()));
            t.commit();
            // The thread writes to other, so it has to finish before that result is read. The
            // commit just before is what lets it go on; joining first would wait forever on a lock
            // held here.
            second.join();
            QCOMPARE(second.error(), QString());
        }
        QCOMPARE(other.imported, true);
        // The second import takes its number after the first is committed, so it finds 001 in use
        // and gets 002. Two equal codes would mean that both had numbered from the same state.
        QCOMPARE(okvtest::rowTexts(okv::db(), QStringLiteral("select 客户编号, 客户名称 from 客户目录 order by 客户编号")),
                 (QStringList{"KH261215001|甲", "KH261215002|乙"}));
    }

};

// Builds main with the application object and runs the slots. The class with Q_OBJECT is defined
// in a .cpp file, so the generated moc file has to be included below it; without that the program
// does not link.
QTEST_MAIN(TestExcelImport)
#include "tst_excel_import.moc"
