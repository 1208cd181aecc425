#include "ExcelImport.h"

#include "core/BillDate.h"
#include "core/BillNumbers.h"
#include "core/Clock.h"
#include "core/Numeric.h"
#include "core/Pinyin.h"
#include "core/RecordIds.h"
#include "core/StockLedger.h"
#include "core/StockNotice.h"
#include "platform/db/Database.h"

#include <QDate>
#include <QRegularExpression>

#include <memory>
#include <optional>

namespace okv::admin {

namespace {

enum class Kind {
    Text,    // written as read
    Trimmed, // without blanks at both ends
    Number,  // a trimmed number
};

struct FieldSpec {
    const char *column;
    Kind kind;
    int maxLength; // characters the column holds; 0: no limit
    const char *whenEmpty = nullptr; // the value of a number left empty
};

// The fields in mapping order, as the table's columns take them.
const FieldSpec goodsFields[] = {
    {"编号", Kind::Trimmed, 200},   {"名称", Kind::Trimmed, 200},   {"规格", Kind::Trimmed, 200},
    {"类别", Kind::Trimmed, 200},   {"单位", Kind::Trimmed, 200},   {"警戒库存", Kind::Number, 0, "0"},
    {"进货价", Kind::Number, 0, "0"}, {"仓位", Kind::Trimmed, 200},   {"保修期", Kind::Trimmed, 200},
    {"助记码", Kind::Text, 200},    {"条码", Kind::Text, 200},      {"库存", Kind::Number, 0, "0"},
    {"供应商", Kind::Text, 1300},   {"备注", Kind::Text, 3000},     {"辅助单位", Kind::Text, 200},
    {"辅助库存", Kind::Number, 0, "0"}, {"出货价", Kind::Number, 0, "0"}, {"换算比率", Kind::Number, 0, "1"},
    {"盘点库存", Kind::Text, 50},
};

const FieldSpec customerFields[] = {
    {"客户编号", Kind::Trimmed, 100}, {"客户名称", Kind::Trimmed, 200}, {"联系人", Kind::Trimmed, 200},
    {"联系电话", Kind::Trimmed, 200}, {"传真", Kind::Trimmed, 200},     {"Email", Kind::Trimmed, 200},
    {"地址", Kind::Trimmed, 100},     {"邮编", Kind::Trimmed, 100},     {"登记时间", Kind::Trimmed, 10},
    {"税号", Kind::Text, 100},        {"帐号", Kind::Text, 100},        {"备注", Kind::Trimmed, 3000},
    {"乘车路线", Kind::Text, 250},    {"手机号码", Kind::Text, 50},     {"生日", Kind::Text, 0},
    {"助记码", Kind::Trimmed, 200},   {"备用电话", Kind::Trimmed, 100}, {"地域", Kind::Trimmed, 0},
    {"会员编号", Kind::Text, 200},    {"客户折扣", Kind::Number, 0, "1"},
};

const FieldSpec supplierFields[] = {
    {"单位名称", Kind::Trimmed, 1000}, {"联系人", Kind::Trimmed, 500}, {"联系电话", Kind::Trimmed, 500},
    {"传真", Kind::Trimmed, 500},      {"地址", Kind::Trimmed, 3000},  {"邮编", Kind::Trimmed, 500},
    {"Email", Kind::Trimmed, 500},     {"网址", Kind::Trimmed, 500},   {"税号", Kind::Trimmed, 100},
    {"帐号", Kind::Text, 100},         {"备注", Kind::Text, 2000},     {"QQ", Kind::Trimmed, 20},
    {"经营范围", Kind::Text, 3000},    {"助记码", Kind::Text, 3000},
};

constexpr int goodsNameField = 1;
constexpr int goodsLocationField = 7;

struct TargetSpec {
    const char *table;
    const FieldSpec *fields;
    int count;
    int nameField;     // the field whose pinyin fills 助记码 (0-based)
    int mnemonicField; // 助记码
    QString conflict;  // the unique key an insert may meet
    QString completion;
};

const TargetSpec &spec(ImportTarget target)
{
    static const TargetSpec goods{"货品目录", goodsFields, int(std::size(goodsFields)), 1, 9,
                                  QStringLiteral(" ON CONFLICT (编号, 名称, 仓位) DO NOTHING"),
                                  QStringLiteral("货品目录数据导入完成!")};
    static const TargetSpec customers{"客户目录", customerFields, int(std::size(customerFields)), 1, 15,
                                      QStringLiteral(" ON CONFLICT (客户编号) DO NOTHING"),
                                      QStringLiteral("客户目录数据导入完成!")};
    static const TargetSpec suppliers{"往来单位", supplierFields, int(std::size(supplierFields)), 0, 13,
                                      QStringLiteral(" ON CONFLICT (ID) WHERE ID <> '' DO NOTHING"),
                                      QStringLiteral("往来单位数据导入完成!")};
    switch (target) {
    case ImportTarget::Goods: return goods;
    case ImportTarget::Customers: return customers;
    case ImportTarget::Suppliers: return suppliers;
    }
    return goods;
}

constexpr int maxTitles = 200;
// Far beyond the codes of one day; stops a loop that never finds a free one.
constexpr int maxCodeRaises = 100000;

QString cancelledText()
{
    return QStringLiteral("导入已取消，没有导入任何数据");
}

const sheet::Cell &cellOf(const QList<sheet::Cell> &cells, int column)
{
    static const sheet::Cell empty;
    return column >= 0 && column < cells.size() ? cells.at(column) : empty;
}

QString rowText(int sheetRow)
{
    return QStringLiteral("导入数据的时候第%1行").arg(sheetRow);
}

// A refusal: the import stops and nothing stays.
struct Refused {
    QStringList messages;
};

QDate today()
{
    return utcNow().toLocalTime().date();
}

// A date as people type it in a cell ("2025-3-18", "2025/03/18", "2025.3.18",
// "20250318", "2025年3月18日", full-width too), a time after it allowed;
// nothing for any other text. The day itself is read as a bill's date is.
std::optional<QDate> textDate(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\S+)(?:\\s+\\d{1,2}:\\d{2}(?::\\d{2})?)?$"));
    const auto m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const std::optional<BillDate> d = BillDate::parse(m.captured(1));
    if (!d)
        return std::nullopt;
    return d->day();
}

// The numbers of a field: digits and points only, and one number.
std::optional<double> numberValue(const QString &text)
{
    if (!Is_Numeric(text))
        return std::nullopt;
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

// Source defaults: empty cells of these sheet columns read as these values.
QString sourceDefault(ImportTarget target, int column /* 1-based */)
{
    if (target == ImportTarget::Goods) {
        switch (column) {
        case 6: case 7: case 12: case 16: case 17: return QStringLiteral("0");
        case 18: return QStringLiteral("1");
        default: return QString();
        }
    }
    if (target == ImportTarget::Customers) {
        if (column == 9)
            return today().toString(QStringLiteral("yyyy-MM-dd"));
        if (column == 20)
            return QStringLiteral("1");
    }
    return QString();
}

// The sheet column (from 0) each field takes its value from; -1: none.
QList<int> fieldColumns(const ImportRequest &request, const TargetSpec &t)
{
    QList<int> columns;
    for (int k = 0; k < t.count; ++k) {
        if (k >= request.mapping.size()) {
            columns << k;
            continue;
        }
        // The first equal entry names the column; the blank entry stands for
        // the column after the last titled one. A column beyond those read
        // gives nothing.
        const qsizetype p = request.titleList.indexOf(request.mapping.at(k));
        columns << (p < 0 ? k : p < t.count ? int(p) : -1);
    }
    return columns;
}

// The field texts of one data row: the row's cells read with the source
// defaults, then each field from its column.
QStringList mappedTexts(const ImportRequest &request, const TargetSpec &t, const QList<int> &columns,
                        const QList<sheet::Cell> &cells)
{
    QStringList fields;
    for (int k = 0; k < t.count; ++k) {
        const int c = columns.at(k);
        QString text = c >= 0 ? cellOf(cells, c).text : QString();
        if (c >= 0 && text.isEmpty())
            text = sourceDefault(request.target, c + 1);
        fields << text;
    }
    return fields;
}

// The import stopped by its progress's answer.
struct Stopped {};

// Rows between two reports of the progress: a few milliseconds of work even
// where every row is a round trip to a server.
constexpr int progressRows = 25;

class Importer {
public:
    Importer(const QSqlDatabase &db, const ImportRequest &request)
        : m_db(db), m_request(request), m_t(spec(request.target)), m_columns(fieldColumns(request, m_t))
    {
    }

    int run()
    {
        QStringList columns;
        QStringList holders;
        for (int k = 0; k < m_t.count; ++k) {
            columns << QString::fromUtf8(m_t.fields[k].column);
            holders << QStringLiteral(":v%1").arg(k);
        }
        if (m_request.target != ImportTarget::Customers) {
            columns << QStringLiteral("ID");
            holders << QStringLiteral(":id");
        }
        Sql insert(m_db, QStringLiteral("insert into %1 (%2) values (%3)")
                                 .arg(QString::fromUtf8(m_t.table), columns.join(QLatin1Char(',')),
                                      holders.join(QLatin1Char(',')))
                             + m_t.conflict);
        if (m_request.target == ImportTarget::Goods)
            m_ledger.emplace(m_db, QStringLiteral("数据导入"));
        QString error;
        std::unique_ptr<sheet::RowStream> rows =
            m_request.openRows ? m_request.openRows(&error) : sheet::streamOf(m_request.rows);
        if (!rows)
            throw Refused{{error}};
        // The data rows run from the first one to the row before the first
        // whose column 1 is empty (a row the file leaves out is empty).
        int expected = m_request.titleRow ? 1 : 0;
        int last = -1;
        int imported = 0;
        int row = 0;
        QList<sheet::Cell> cells;
        while (rows->next(&row, &cells, &error)) {
            inOrder(row, last);
            last = row;
            if (row < expected)
                continue;
            if (row > expected || cellOf(cells, 0).type == sheet::Cell::Empty)
                break;
            const int sheetRow = row + 1;
            try {
                importRow(insert, cells, sheetRow);
            } catch (const DbError &e) {
                throw DbError(rowText(sheetRow) + QStringLiteral("无法保存：") + e.message(), e.kind(), e.detail());
            }
            ++imported;
            ++expected;
            if (imported % progressRows == 0 && m_request.progress && !m_request.progress(imported, rows->permille()))
                throw Stopped{};
        }
        // The rest is read too, though nothing of it is imported: a file
        // damaged further on, or listing a row again after a later one (the
        // row the data ended at may come later), imports nothing.
        for (int read = 1; error.isEmpty() && rows->next(&row, &cells, &error); ++read) {
            inOrder(row, last);
            last = row;
            if (read % progressRows == 0 && m_request.progress && !m_request.progress(imported, rows->permille()))
                throw Stopped{};
        }
        if (!error.isEmpty())
            throw Refused{{error}};
        if (m_ledger)
            m_ledger->flush();
        if (m_request.target == ImportTarget::Goods && imported > 0)
            noteStockMoved(m_db);
        return imported;
    }

private:
    static void inOrder(int row, int last)
    {
        if (row <= last)
            throw Refused{{QStringLiteral("工作表的第%1行出现在第%2行之后，行的顺序不对，无法导入").arg(row + 1).arg(last + 1)}};
    }

    // A text of the file that no stored text may hold, refused before
    // anything of the row is written: a control character (but tab and line
    // breaks), which would be stored unseen (a NUL a server refuses), or half
    // of a character.
    void refuseUnseenCharacters(const QList<sheet::Cell> &cells, int sheetRow, QStringList &refusals) const
    {
        QList<int> checked;
        for (const int c : m_columns) {
            if (c < 0 || checked.contains(c))
                continue;
            checked << c;
            const QString &text = cellOf(cells, c).text;
            for (qsizetype i = 0; i < text.size(); ++i) {
                const char16_t u = text.at(i).unicode();
                const QString code = QStringLiteral("U+%1").arg(QString::number(u, 16).toUpper().rightJustified(4, u'0'));
                const QString where = rowText(sheetRow) + QStringLiteral("第%1列").arg(c + 1);
                if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') {
                    refusals << where + QStringLiteral("含有看不见的控制字符（%1），请在Excel中删除后再导入").arg(code);
                    break;
                }
                if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
                    ++i;
                } else if (QChar::isSurrogate(u)) {
                    refusals << where + QStringLiteral("含有不完整的字符（%1），请在Excel中删除后再导入").arg(code);
                    break;
                }
            }
        }
    }

    void importRow(Sql &insert, const QList<sheet::Cell> &cells, int sheetRow)
    {
        QStringList v = mappedTexts(m_request, m_t, m_columns, cells);
        for (int k = 0; k < m_t.count; ++k)
            if (m_t.fields[k].kind != Kind::Text)
                v[k] = v[k].trimmed();

        // The target's own defaults.
        for (int k = 0; k < m_t.count; ++k)
            if (v[k].isEmpty() && m_t.fields[k].whenEmpty)
                v[k] = QString::fromUtf8(m_t.fields[k].whenEmpty);
        if (v[m_t.mnemonicField].isEmpty())
            v[m_t.mnemonicField] = ChnToPY(v[m_t.nameField].trimmed());
        if (m_request.target == ImportTarget::Customers) {
            const std::optional<QDate> registered = textDate(v[8]);
            v[8] = (registered ? *registered : today()).toString(QStringLiteral("yyyy-MM-dd"));
        }

        QStringList refusals;
        refuseUnseenCharacters(cells, sheetRow, refusals);
        QList<QVariant> values;
        for (int k = 0; k < m_t.count; ++k) {
            const FieldSpec &f = m_t.fields[k];
            // Read as empty it would be stored as 0 or as nothing.
            const int c = m_columns.at(k);
            if (c >= 0 && cellOf(cells, c).type == sheet::Cell::Uncalculated) {
                const QString refusal =
                    rowText(sheetRow) + QStringLiteral("第%1列是公式，但文件中没有它的计算结果，请在Excel中打开并保存后再导入").arg(c + 1);
                if (!refusals.contains(refusal))
                    refusals << refusal;
                values << QVariant();
                continue;
            }
            if (f.kind == Kind::Number) {
                const std::optional<double> n = numberValue(v[k]);
                if (!n)
                    refusals << rowText(sheetRow) + QStringLiteral("第%1列数据格式不正确").arg(k + 1);
                values << (n ? QVariant(*n) : QVariant());
            } else {
                if (f.maxLength > 0 && v[k].size() > f.maxLength)
                    refusals << rowText(sheetRow)
                                    + QStringLiteral("第%1列数据过长（最多%2个字）").arg(k + 1).arg(f.maxLength);
                // A null text would be stored as NULL.
                values << (v[k].isNull() ? QVariant(QStringLiteral("")) : QVariant(v[k]));
            }
        }
        if (m_request.target == ImportTarget::Goods)
            refuseWithoutName(cells, sheetRow, v, refusals);
        if (!refusals.isEmpty())
            throw Refused{refusals};

        for (int k = 0; k < m_t.count; ++k)
            insert.query().bindValue(QStringLiteral(":v%1").arg(k), values.at(k));

        switch (m_request.target) {
        case ImportTarget::Goods: {
            const QString no = v[0].isEmpty() ? freeGoodsCode() : v[0];
            insert.bind("v0", no);
            insert.bind("id", newRecordId());
            if (insert.exec().rowsAffected() == 0)
                throw Refused{{rowText(sheetRow) + QStringLiteral("的货品已经存在（编号、名称、仓位都相同）")}};
            m_ledger->add(enteredStock(no, values));
            break;
        }
        case ImportTarget::Customers: {
            if (!v[0].isEmpty()) {
                if (insert.exec().rowsAffected() == 0)
                    throw Refused{{rowText(sheetRow) + QStringLiteral("的客户编号已经存在：") + v[0]}};
            } else {
                insertUnderFreeCode(insert, "v0", QStringLiteral("客户目录"), QStringLiteral("客户编号"),
                                    QStringLiteral("KH"));
            }
            break;
        }
        case ImportTarget::Suppliers:
            insertUnderFreeCode(insert, "id", QStringLiteral("往来单位"), QStringLiteral("ID"), QStringLiteral("DW"));
            break;
        }
    }

    // A goods row needs a name, as the goods dialog asks; neither its name nor
    // its location may be a formula's error value, which no person typed.
    void refuseWithoutName(const QList<sheet::Cell> &cells, int sheetRow, const QStringList &v,
                           QStringList &refusals) const
    {
        static const QStringList errorValues = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?",
                                                "#NUM!",  "#N/A",    "#GETTING_DATA", "#SPILL!", "#CALC!"};
        for (const int k : {goodsNameField, goodsLocationField}) {
            const QString field = QString::fromUtf8(goodsFields[k].column);
            const int c = m_columns.at(k);
            if (c < 0) {
                if (k == goodsNameField)
                    refusals << rowText(sheetRow) + QStringLiteral("没有名称：名称没有对应的列，货品名称不能为空");
                continue;
            }
            const sheet::Cell &cell = cellOf(cells, c);
            if (cell.type == sheet::Cell::Uncalculated)
                continue; // refused above
            const QString where = rowText(sheetRow) + QStringLiteral("第%1列（%2）").arg(c + 1).arg(field);
            if (errorValues.contains(v[k].trimmed())) {
                refusals << where + QStringLiteral("是公式的错误值“%1”，不能作为货品%2").arg(v[k].trimmed(), field);
            } else if (k == goodsNameField && v[k].isEmpty()) {
                refusals << where
                                + (cell.text.isEmpty() ? QStringLiteral("是空的") : QStringLiteral("只有空格"))
                                + QStringLiteral("，货品名称不能为空");
            }
        }
    }

    // A goods row as imported (its values as bound), from no stock to the
    // stock it holds.
    static StockAdjustment enteredStock(const QString &no, const QList<QVariant> &values)
    {
        StockAdjustment a;
        a.no = no;
        a.name = values[1].toString();
        a.spec = values[2].toString();
        a.category = values[3].toString();
        a.unit = values[4].toString();
        a.price = values[6].toDouble();
        a.location = values[7].toString();
        a.mnemonic = values[9].toString();
        a.barcode = values[10].toString();
        a.after = values[11].toDouble();
        a.supplier = values[12].toString();
        a.auxUnit = values[14].toString();
        a.auxAfter = values[15].toDouble();
        a.ratio = values[17].toDouble();
        return a;
    }

    // The code to try next: the first one asked of the table, then each one
    // after the last code made, so that the table is asked once per import.
    QString nextCode(const QString &table, const QString &column, const QString &prefix)
    {
        return m_lastCode.isEmpty() ? nextMasterCode(m_db, table, column, prefix) : raiseMasterCode(m_lastCode);
    }

    // A made code is raised until the insert finds it free; another
    // workstation or a code of the sheet may hold one.
    void insertUnderFreeCode(Sql &insert, const char *holder, const QString &table, const QString &column,
                             const QString &prefix)
    {
        QString code = nextCode(table, column, prefix);
        for (int raises = 0; raises <= maxCodeRaises && !code.isEmpty(); ++raises) {
            insert.bind(holder, code);
            if (insert.exec().rowsAffected() > 0) {
                m_lastCode = code;
                return;
            }
            code = raiseMasterCode(code);
        }
        throw DbError(QStringLiteral("无法取得未被占用的编号"));
    }

    // The next goods code, raised while a goods row holds it.
    QString freeGoodsCode()
    {
        QString code = nextCode(QStringLiteral("货品目录"), QStringLiteral("编号"), QStringLiteral("HP"));
        if (!m_codeTaken)
            m_codeTaken = std::make_unique<Sql>(m_db, QStringLiteral("select 1 from 货品目录 where 编号 = :n"));
        for (int raises = 0; raises <= maxCodeRaises && !code.isEmpty(); ++raises) {
            if (!m_codeTaken->exec({{"n", code}}).next()) {
                m_lastCode = code;
                return code;
            }
            code = raiseMasterCode(code);
        }
        throw DbError(QStringLiteral("无法取得未被占用的货品编号"));
    }

    QSqlDatabase m_db;
    const ImportRequest &m_request;
    const TargetSpec &m_t;
    const QList<int> m_columns;
    QString m_lastCode;
    std::unique_ptr<Sql> m_codeTaken;
    std::optional<StockAdjustmentWriter> m_ledger; // goods only
};

} // namespace

QStringList importFields(ImportTarget target)
{
    const TargetSpec &t = spec(target);
    QStringList out;
    for (int k = 0; k < t.count; ++k)
        out << QString::fromUtf8(t.fields[k].column);
    return out;
}

QStringList sheetTitles(const sheet::Rows &rows)
{
    QStringList titles;
    for (int c = 0; c < maxTitles; ++c) {
        const sheet::Cell &cell = sheet::cellAt(rows, 0, c);
        if (cell.type == sheet::Cell::Empty || cell.type == sheet::Cell::Uncalculated)
            break;
        titles << cell.text;
    }
    return titles;
}

ImportResult importSheet(const QSqlDatabase &db, const ImportRequest &request)
{
    ImportResult result;
    try {
        result.rowCount = transact(db, [&] { return Importer(db, request).run(); });
    } catch (const Refused &r) {
        result.messages = r.messages;
        result.messages << cancelledText();
        return result;
    } catch (const Stopped &) {
        result.stopped = true;
        result.messages << QStringLiteral("导入已停止，没有导入任何数据");
        return result;
    }
    if (result.rowCount == 0) {
        result.messages << QStringLiteral("工作表从第%1行起没有要导入的数据（第1列为空的一行是数据的结尾），没有导入任何数据")
                               .arg(request.titleRow ? 2 : 1);
        return result;
    }
    result.imported = true;
    result.messages << spec(request.target).completion;
    return result;
}

} // namespace okv::admin
