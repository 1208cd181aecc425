#include "SheetReader.h"

#include "XlsFormulas.h"
#include "XlsxReader.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTime>

#include <freexl.h>

#include <cmath>

namespace okv::sheet {

namespace {

class XlsxBook final : public Book {
public:
    bool open(const QString &path, QString *error) { return m_book.open(path, error); }
    QStringList sheetNames() const override { return m_book.sheetNames(); }
    Rows sheet(int index, QString *error) const override { return m_book.sheet(index, error); }
    std::unique_ptr<RowStream> rows(int index, QString *error) const override { return m_book.rows(index, error); }

private:
    xlsx::Workbook m_book;
};

// The day count of FreeXL's date texts ("YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS", "HH:MM:SS").
double dayCountOf(const QString &text, DateKind kind)
{
    const QDate epoch(1899, 12, 30);
    if (kind == DateKind::Time)
        return QTime::fromString(text, QStringLiteral("hh:mm:ss")).msecsSinceStartOfDay() / 86400000.0;
    const QDate day = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime clock = kind == DateKind::DateTime ? QTime::fromString(text.mid(11), QStringLiteral("hh:mm:ss"))
                                                   : QTime(0, 0);
    return double(epoch.daysTo(day)) + clock.msecsSinceStartOfDay() / 86400000.0;
}

// FreeXL keeps one sheet active at a time and answers cell by cell; the
// handle lives as long as the book. It hands a formula cell over as empty:
// the results come from our own reading of the workbook stream.
class XlsBook final : public Book {
public:
    ~XlsBook() override
    {
        if (m_handle)
            freexl_close(m_handle);
    }

    bool open(const QString &path, QString *error)
    {
        const QByteArray name = QFile::encodeName(path);
        const void *handle = nullptr;
        const int rc = freexl_open(name.constData(), &handle);
        // FreeXL may answer success and still hand back no workbook.
        if (rc != FREEXL_OK || !handle) {
            if (handle)
                freexl_close(handle);
            *error = xlsUnreadableText();
            return false;
        }
        m_handle = handle;
        unsigned int count = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) {
            *error = xlsUnreadableText();
            return false;
        }
        for (unsigned int i = 0; i < count; ++i) {
            const char *sheetName = nullptr;
            if (freexl_get_worksheet_name(m_handle, static_cast<unsigned short>(i), &sheetName) != FREEXL_OK) {
                *error = xlsUnreadableText();
                return false;
            }
            m_names << QString::fromUtf8(sheetName ? sheetName : "");
        }
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("无法打开 %1（%2）").arg(QDir::toNativeSeparators(path), f.errorString());
            return false;
        }
        return xls::readFormulaCells(f.readAll(), &m_formulas, error);
    }

    QStringList sheetNames() const override { return m_names; }

    // An .xls holds at most 65536 rows: read whole.
    std::unique_ptr<RowStream> rows(int index, QString *error) const override
    {
        QString dummy;
        QString &err = error ? *error : dummy;
        Rows all = sheet(index, &err);
        if (!err.isEmpty())
            return nullptr;
        return streamOf(std::move(all));
    }

    Rows sheet(int index, QString *error) const override
    {
        QString dummy;
        QString &err = error ? *error : dummy;
        if (index < 0 || index >= m_names.size()) {
            err = QStringLiteral("没有第%1个工作表").arg(index + 1);
            return {};
        }
        unsigned int rowCount = 0;
        unsigned short columnCount = 0;
        if (freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(index)) != FREEXL_OK
            || freexl_worksheet_dimensions(m_handle, &rowCount, &columnCount) != FREEXL_OK) {
            err = xlsUnreadableText();
            return {};
        }
        // Only cells that hold something take room: the stated size may be
        // far larger than what the sheet holds.
        Rows rows;
        for (unsigned int r = 0; r < rowCount; ++r) {
            for (unsigned short c = 0; c < columnCount; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(m_handle, r, c, &v) != FREEXL_OK) {
                    err = xlsUnreadableText();
                    return {};
                }
                Cell cell = cellOf(v);
                if (cell.type == Cell::Empty)
                    continue;
                if (rows.size() <= qsizetype(r))
                    rows.resize(qsizetype(r) + 1);
                QList<Cell> &row = rows[r];
                if (row.size() <= c)
                    row.resize(c + 1);
                row[c] = std::move(cell);
            }
        }
        // A sheet we could not find in the stream might hold formulas whose
        // results would be read as nothing.
        const auto formulas = m_formulas.constFind(m_names.at(index));
        if (formulas == m_formulas.constEnd()) {
            err = xlsUnreadableText();
            return {};
        }
        for (const xls::FormulaCell &f : *formulas) {
            if (rows.size() <= f.row)
                rows.resize(f.row + 1);
            QList<Cell> &row = rows[f.row];
            if (row.size() <= f.column)
                row.resize(f.column + 1);
            row[f.column] = f.cell;
        }
        trimRows(rows);
        return rows;
    }

private:
    static Cell cellOf(const FreeXL_CellValue &v)
    {
        Cell cell;
        auto number = [&cell](double n) {
            cell.type = Cell::Number;
            cell.number = n;
            cell.text = QString::number(n, 'g', 15);
        };
        auto date = [&cell](const char *text, DateKind kind) {
            cell.type = Cell::Date;
            cell.number = dayCountOf(QString::fromUtf8(text ? text : ""), kind);
            cell.text = dateText(cell.number, kind);
        };
        switch (v.type) {
        case FREEXL_CELL_INT: number(v.value.int_value); break;
        case FREEXL_CELL_DOUBLE: number(v.value.double_value); break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
            if (v.value.text_value && *v.value.text_value) {
                cell.type = Cell::Text;
                cell.text = QString::fromUtf8(v.value.text_value);
            }
            break;
        case FREEXL_CELL_DATE: date(v.value.text_value, DateKind::Date); break;
        case FREEXL_CELL_DATETIME: date(v.value.text_value, DateKind::DateTime); break;
        case FREEXL_CELL_TIME: date(v.value.text_value, DateKind::Time); break;
        default: break;
        }
        return cell;
    }

    const void *m_handle = nullptr;
    QStringList m_names;
    QHash<QString, QList<xls::FormulaCell>> m_formulas;
};

class HeldRows final : public RowStream {
public:
    explicit HeldRows(Rows rows) : m_rows(std::move(rows)) {}
    bool next(int *row, QList<Cell> *cells, QString *) override
    {
        while (m_at < m_rows.size() && m_rows.at(m_at).isEmpty())
            ++m_at;
        if (m_at >= m_rows.size())
            return false;
        *row = int(m_at);
        *cells = std::exchange(m_rows[m_at], {});
        ++m_at;
        return true;
    }
    int permille() const override { return m_rows.isEmpty() ? 1000 : int(m_at * 1000 / m_rows.size()); }

private:
    Rows m_rows;
    qsizetype m_at = 0;
};

} // namespace

std::unique_ptr<RowStream> streamOf(Rows rows)
{
    return std::make_unique<HeldRows>(std::move(rows));
}

std::unique_ptr<Book> openBook(const QString &path, QString *error)
{
    QString dummy;
    QString &err = error ? *error : dummy;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        err = QStringLiteral("无法打开 %1（%2）").arg(QDir::toNativeSeparators(path), f.errorString());
        return nullptr;
    }
    const QByteArray head = f.read(8);
    f.close();
    if (head.startsWith("PK")) {
        auto book = std::make_unique<XlsxBook>();
        if (!book->open(path, &err))
            return nullptr;
        return book;
    }
    // The compound file that holds an .xls workbook.
    if (head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) {
        auto book = std::make_unique<XlsBook>();
        if (!book->open(path, &err))
            return nullptr;
        return book;
    }
    err = QStringLiteral("%1 不是Excel工作簿").arg(QDir::toNativeSeparators(path));
    return nullptr;
}

} // namespace okv::sheet
