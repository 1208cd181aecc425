#pragma once
// Reading a workbook that a person brings, whatever program wrote it: .xlsx
// through our own reader, the older .xls through FreeXL. Both hand out the
// same rows of cells; nothing is started as an outside process.

#include "SheetCells.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

namespace okv::sheet {

// An open workbook of either kind.
class Book {
public:
    virtual ~Book() = default;
    virtual QStringList sheetNames() const = 0;
    // The cells of the sheet at `index` (in workbook order); empty with an
    // error when the sheet cannot be read.
    virtual Rows sheet(int index, QString *error = nullptr) const = 0;
    // The same rows one at a time; nothing with an error when the sheet
    // cannot be read. The stream reads from the book, which must outlive it.
    virtual std::unique_ptr<RowStream> rows(int index, QString *error = nullptr) const = 0;
};

// Rows already read, handed out one at a time.
std::unique_ptr<RowStream> streamOf(Rows rows);

// Opens the workbook at `path`, telling the kind by its content; nothing and
// a sentence saying why when it cannot be read. It may be opened on any
// thread and used on another afterwards; `stop`, set from another thread,
// ends the opening soon with stoppedText().
std::unique_ptr<Book> openBook(const QString &path, QString *error, const std::atomic<bool> *stop = nullptr);

} // namespace okv::sheet
