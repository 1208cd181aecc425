#pragma once
// Reads the cell values of an .xlsx workbook (zip container, XML parts)
// without starting any outside program.

#include "SheetCells.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

namespace okv::xlsx {

// The cells as every workbook reader hands them out. A number cell whose
// style shows it as a date or time (built-in or custom format) is a Date.
using Cell = sheet::Cell;
using Rows = sheet::Rows;
using sheet::cellAt;

class Workbook {
public:
    Workbook();
    ~Workbook();
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    // Reads the container, the sheet list, the shared strings and the cell styles.
    bool open(const QString &path, QString *error = nullptr);
    // The same from the file's bytes, read once; a `stop` set meanwhile (from
    // another thread) ends the reading soon.
    bool open(QByteArray file, QString *error, const std::atomic<bool> *stop = nullptr);
    QStringList sheetNames() const;
    // The cells of the sheet at `index` (in workbook order); empty with an
    // error when the sheet cannot be read.
    Rows sheet(int index, QString *error = nullptr) const;
    // The same rows one at a time, the part inflated as they are read; the
    // stream reads from this workbook, which must outlive it.
    std::unique_ptr<sheet::RowStream> rows(int index, QString *error = nullptr) const;
    // The widths the sheet at `index` gives its columns (column c + 1 at c),
    // in the file's units; 0 where it keeps the default width.
    QList<double> columnWidths(int index, QString *error = nullptr) const;

    struct Private; // what the readers of the parts share

private:
    std::unique_ptr<Private> d;
};

} // namespace okv::xlsx
