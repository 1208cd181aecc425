/*
 * Opens a spreadsheet file and hands out its sheets, choosing the reader by the file's leading
 * bytes, not by its extension. openBook reads the bytes and passes them to one of two Book
 * implementations, each of which gives a sheet either whole or as a stream of rows. For an .xls
 * the cells have two sources that are merged row by row: FreeXL gives the plain values, and a
 * separate pass over the same bytes gives the formula results. Rows already in memory can be
 * wrapped as a stream too, so a consumer needs to know only RowStream.
 */
#include "SheetReader.h"

#include "XlsFormulas.h"
#include "XlsxReader.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QTime>

#include <freexl.h>

#include <algorithm>
#include <cmath>

namespace okv::sheet {

namespace {

// Fits xlsx::Workbook to the Book interface; each call passes straight through, and the file's
// bytes are moved in rather than copied.
class XlsxBook final : public Book {
public:
    bool open(QByteArray file, QString *error, const std::atomic<bool> *stop)
    {
        return m_book.open(std::move(file), error, stop);
    }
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
    // A time alone has no day part: "06:00:00" gives 21600000 / 86400000 = 0.25.
    if (kind == DateKind::Time)
        return QTime::fromString(text, QStringLiteral("hh:mm:ss")).msecsSinceStartOfDay() / 86400000.0;
    const QDate day = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    // Position 11 skips the ten characters of the date and the space after it.
    const QTime clock = kind == DateKind::DateTime ? QTime::fromString(text.mid(11), QStringLiteral("hh:mm:ss"))
                                                   : QTime(0, 0);
    // Counted from 1899-12-30, so "1900-01-01 12:00:00" is 2 days plus 0.5, or 2.5.
    return double(epoch.daysTo(day)) + clock.msecsSinceStartOfDay() / 86400000.0;
}

// FreeXL keeps one sheet active at a time and answers cell by cell; the
// handle lives as long as the book. It hands a formula cell over as empty:
// the results come from our own reading of the workbook stream. It reads a
// private copy of the bytes whose claims were checked.
class XlsBook final : public Book {
public:
    ~XlsBook() override
    {
        if (m_handle)
            freexl_close(m_handle);
    }

    // The checks run before FreeXL sees the bytes, and the formula results are read last from the
    // same bytes. A false return can leave the book partly filled, so it is then only fit to be
    // destroyed.
    bool open(const QByteArray &data, QString *error, const std::atomic<bool> *stop)
    {
        // Before FreeXL allocates anything for what the file claims.
        if (!xls::checkClaims(data, error))
            return false;
        if (stop && stop->load()) {
            *error = stoppedText();
            return false;
        }
        // FreeXL reads a file by its name: our own copy, gone once opened
        // (FreeXL holds what it read), so that nothing else can be read.
        QTemporaryFile copy;
        // The flush matters: FreeXL opens the file by name, so bytes still in Qt's write buffer
        // would be missing for it.
        if (!copy.open() || copy.write(data) != data.size() || !copy.flush()) {
            *error = QStringLiteral("无法读取这个 .xls 文件（%1）").arg(copy.errorString());
            return false;
        }
        const QByteArray name = QFile::encodeName(copy.fileName());
        const void *handle = nullptr;
        const int rc = freexl_open(name.constData(), &handle);
        // FreeXL may answer success and still hand back no workbook.
        if (rc != FREEXL_OK || !handle) {
            // m_handle is not set yet, so the destructor would not close this one.
            if (handle)
                freexl_close(handle);
            *error = xlsUnreadableText();
            return false;
        }
        // From here on the destructor closes the handle, which is why the error returns below do
        // not.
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
            // The position in m_names is FreeXL's worksheet index, and the name is the key under
            // which rows() looks up the sheet's formulas.
            m_names << QString::fromUtf8(sheetName ? sheetName : "");
        }
        // freexl_open is not given the stop flag, so a stop that came during it is noticed here.
        if (stop && stop->load()) {
            *error = stoppedText();
            return false;
        }
        return xls::readFormulaCells(data, &m_formulas, error);
    }

    QStringList sheetNames() const override { return m_names; }

    // A row at a time from FreeXL's cells, with the formulas' results.
    std::unique_ptr<RowStream> rows(int index, QString *error) const override;

    // Collects the stream into a list in which the index is the sheet row. Success is judged by
    // the error text being empty, so the caller's string must be empty on entry.
    Rows sheet(int index, QString *error) const override
    {
        QString dummy;
        QString &err = error ? *error : dummy;
        const std::unique_ptr<RowStream> stream = rows(index, &err);
        Rows rows;
        int r = 0;
        QList<Cell> cells;
        while (stream && stream->next(&r, &cells, &err)) {
            // The stream leaves out empty rows; resizing puts them back as empty lists. If rows 0
            // and 3 arrive, the list has four entries and 1 and 2 are empty.
            if (rows.size() <= r)
                rows.resize(r + 1);
            rows[r] = std::move(cells);
        }
        // An error midway discards the rows already collected, so a partial sheet is not taken for
        // a whole one.
        if (!err.isEmpty())
            return {};
        return rows;
    }

    static Cell cellOf(const FreeXL_CellValue &v)
    {
        Cell cell;
        auto number = [&cell](double n) {
            cell.type = Cell::Number;
            cell.number = n;
            // Fifteen significant digits hide binary rounding: 0.1 + 0.2 is shown as "0.3", while
            // cell.number keeps the full value.
            cell.text = QString::number(n, 'g', 15);
        };
        auto date = [&cell](const char *text, DateKind kind) {
            cell.type = Cell::Date;
            cell.number = dayCountOf(QString::fromUtf8(text ? text : ""), kind);
            // The text is rebuilt from the day count, so the two always agree.
            cell.text = dateText(cell.number, kind);
        };
        switch (v.type) {
        case FREEXL_CELL_INT: number(v.value.int_value); break;
        case FREEXL_CELL_DOUBLE: number(v.value.double_value); break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
            // A null or empty text leaves the cell Empty, as Rows promises.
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

// Merges FreeXL's cells with the formula results in one forward pass. m_r is the next sheet row
// and m_f the next formula; both keep their place between calls and never go back.
class XlsRows final : public RowStream {
public:
    XlsRows(const XlsBook &book, int index, unsigned rowCount, unsigned short columnCount,
            QList<xls::FormulaCell> formulas)
        : m_book(book), m_index(index), m_rowCount(rowCount), m_columnCount(columnCount),
          m_formulas(std::move(formulas))
    {
        // Row order lets m_f advance together with m_r. The stable sort keeps entries of one row
        // in their given order, so if two name the same cell, the later one wins.
        std::stable_sort(m_formulas.begin(), m_formulas.end(),
                         [](const xls::FormulaCell &a, const xls::FormulaCell &b) { return a.row < b.row; });
        // Formulas may lie below the rows FreeXL reports: with 10 rows and a last formula at row
        // index 14, the end is 15.
        m_end = m_formulas.isEmpty() ? qint64(m_rowCount) : std::max<qint64>(m_rowCount, m_formulas.constLast().row + 1);
    }

    bool next(int *row, QList<Cell> *cells, QString *error) override
    {
        // The active sheet belongs to the handle, which all streams of the book share, so another
        // stream may have changed it since the last call.
        if (freexl_select_active_worksheet(m_book.m_handle, static_cast<unsigned short>(m_index)) != FREEXL_OK) {
            *error = xlsUnreadableText();
            return false;
        }
        for (; m_r < m_end; ++m_r) {
            QList<Cell> out;
            // Past FreeXL's own row count the loop does not run, and only formula results fill the
            // row.
            for (unsigned short c = 0; m_r < qint64(m_rowCount) && c < m_columnCount; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(m_book.m_handle, unsigned(m_r), c, &v) != FREEXL_OK) {
                    *error = xlsUnreadableText();
                    return false;
                }
                Cell cell = XlsBook::cellOf(v);
                // Skipped cells do not lengthen the row; a gap before a later value is filled with
                // Empty cells by the resize.
                if (cell.type == Cell::Empty)
                    continue;
                if (out.size() <= c)
                    out.resize(c + 1);
                out[c] = std::move(cell);
            }
            for (; m_f < m_formulas.size() && m_formulas.at(m_f).row <= m_r; ++m_f) {
                const xls::FormulaCell &f = m_formulas.at(m_f);
                if (f.row < m_r)
                    continue;
                if (out.size() <= f.column)
                    out.resize(f.column + 1);
                // A formula's result replaces whatever FreeXL gave for the cell.
                out[f.column] = f.cell;
            }
            // A formula result can itself be Empty, so the end of the row is trimmed after the
            // merge.
            while (!out.isEmpty() && out.constLast().type == Cell::Empty)
                out.removeLast();
            // The row number is advanced here because returning bypasses the loop's own increment;
            // without it the next call would visit the same row again.
            if (!out.isEmpty()) {
                *row = int(m_r++);
                *cells = std::move(out);
                return true;
            }
        }
        return false;
    }
    // With no rows the sheet counts as finished, which also avoids dividing by zero. Five rows
    // passed out of 20 give 250.
    int permille() const override { return m_end == 0 ? 1000 : int(m_r * 1000 / m_end); }

private:
    // Only a reference, so the book must outlive its streams.
    const XlsBook &m_book;
    int m_index;
    unsigned m_rowCount;
    unsigned short m_columnCount;
    QList<xls::FormulaCell> m_formulas;
    qint64 m_end = 0;
    qint64 m_r = 0;
    qsizetype m_f = 0;
};

std::unique_ptr<RowStream> XlsBook::rows(int index, QString *error) const
{
    QString dummy;
    QString &err = error ? *error : dummy;
    if (index < 0 || index >= m_names.size()) {
        err = QStringLiteral("没有第%1个工作表").arg(index + 1);
        return nullptr;
    }
    unsigned int rowCount = 0;
    unsigned short columnCount = 0;
    // The dimensions are those of the active sheet, so the selection has to come first.
    if (freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(index)) != FREEXL_OK
        || freexl_worksheet_dimensions(m_handle, &rowCount, &columnCount) != FREEXL_OK) {
        err = xlsUnreadableText();
        return nullptr;
    }
    // A sheet we could not find in the stream might hold formulas whose
    // results would be read as nothing.
    const auto formulas = m_formulas.constFind(m_names.at(index));
    if (formulas == m_formulas.constEnd()) {
        err = xlsUnreadableText();
        return nullptr;
    }
    // The stream gets its own list of formulas to sort; the book's list stays as it was read.
    return std::make_unique<XlsRows>(*this, index, rowCount, columnCount, *formulas);
}

// Streams rows held in memory. Each row is moved out as it is delivered, so the stream can be run
// through only once.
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

// The rows should already be trimmed: a row without cells is skipped, but one holding nothing but
// Empty cells would be delivered as it is.
std::unique_ptr<RowStream> streamOf(Rows rows)
{
    return std::make_unique<HeldRows>(std::move(rows));
}

// Returns null with the error set when the file cannot be read, is of neither kind, or the stop
// flag is raised. A null stop means that reading cannot be interrupted.
std::unique_ptr<Book> openBook(const QString &path, QString *error, const std::atomic<bool> *stop)
{
    QString dummy;
    QString &err = error ? *error : dummy;
    auto stopped = [&] { return stop && stop->load(); };
    // Read once, a piece at a time so that a stop is heard; the readers
    // take their bytes from here, never from the file again.
    QFile f(path);
    if (stopped()) {
        err = stoppedText();
        return nullptr;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        err = QStringLiteral("无法打开 %1（%2）").arg(QDir::toNativeSeparators(path), f.errorString());
        return nullptr;
    }
    QByteArray data;
    while (!stopped()) {
        // Pieces of up to 1 MiB. An empty piece means either the end or a failed read; f.error()
        // tells them apart below.
        const QByteArray piece = f.read(1 << 20);
        if (piece.isEmpty())
            break;
        data += piece;
    }
    // Checked before the data is used, since a stop ends the loop with only part of the file read.
    if (stopped()) {
        err = stoppedText();
        return nullptr;
    }
    if (f.error() != QFile::NoError) {
        err = QStringLiteral("无法读取 %1（%2）").arg(QDir::toNativeSeparators(path), f.errorString());
        return nullptr;
    }
    f.close();
    // Any zip archive can begin like this; whether it holds a workbook is left to the .xlsx
    // reader.
    if (data.startsWith("PK")) {
        auto book = std::make_unique<XlsxBook>();
        if (!book->open(std::move(data), &err, stop))
            return nullptr;
        return book;
    }
    // The compound file that holds an .xls workbook.
    if (data.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))) {
        auto book = std::make_unique<XlsBook>();
        if (!book->open(data, &err, stop))
            return nullptr;
        return book;
    }
    err = QStringLiteral("%1 不是Excel工作簿").arg(QDir::toNativeSeparators(path));
    return nullptr;
}

} // namespace okv::sheet
