#pragma once
// Reads the cell values of an .xlsx workbook (zip container, XML parts)
// without starting any outside program.

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace okv::xlsx {

struct Cell {
    enum Type { Empty, Text, Number, Bool };
    Type type = Empty;
    QString text;      // Text: the string; Number: up to 15 significant digits; Bool: "TRUE"/"FALSE"
    double number = 0; // Number: the value; Bool: 1 or 0
};

// rows[r][c] is the cell of sheet row r + 1, column c + 1. Cells missing from
// the file, without a value or with an empty text are Empty; each row ends
// with its last non-empty cell and the list with the last row that holds
// one, so rows may differ in length.
using Rows = QList<QList<Cell>>;

// The cell at (row, column), counted from 0; Empty outside the rows read.
const Cell &cellAt(const Rows &rows, qsizetype row, qsizetype column);

class Workbook {
public:
    Workbook();
    ~Workbook();
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    // Reads the container, the sheet list and the shared strings.
    bool open(const QString &path, QString *error = nullptr);
    QStringList sheetNames() const;
    // The cells of the sheet at `index` (in workbook order); empty with an
    // error when the sheet cannot be read.
    Rows sheet(int index, QString *error = nullptr) const;
    // The widths the sheet at `index` gives its columns (column c + 1 at c),
    // in the file's units; 0 where it keeps the default width.
    QList<double> columnWidths(int index, QString *error = nullptr) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace okv::xlsx
