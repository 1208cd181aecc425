#pragma once
// Imports goods, customers or suppliers from the rows of one sheet: every
// data row becomes a new row of the target table, all rows in one
// transaction. A grid maps the sheet's columns to the target's fields.

#include "platform/sheets/SheetReader.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace okv::admin {

enum class ImportTarget { Goods, Customers, Suppliers };

// The target's fields in mapping order: field k is row k of the mapping grid.
QStringList importFields(ImportTarget target);

// The titles of sheet row 1 from column 1 up to the first empty cell, at most 200.
QStringList sheetTitles(const sheet::Rows &rows);

struct ImportRequest {
    ImportTarget target = ImportTarget::Goods;
    sheet::Rows rows; // the sheet, unless openRows is given
    // Opens the sheet's rows afresh for each attempt of the import, which
    // then holds one row at a time, never the whole sheet.
    std::function<std::unique_ptr<sheet::RowStream>(QString *error)> openRows;
    // Told every so many rows how many are imported so far and how far
    // through the sheet (0 to 1000); answering false stops the import, and
    // nothing of it stays.
    std::function<bool(int imported, int permille)> progress;
    bool titleRow = true; // the data starts at sheet row 2, else at row 1
    // The title list as the mapping drop-down offers it (the titles, then
    // the blank entry); empty when the mapping was never set up.
    QStringList titleList;
    // For field k the text in row k of the grid's source column; missing rows map nothing.
    QStringList mapping;
};

struct ImportResult {
    bool imported = false;
    bool stopped = false; // by the progress's answer
    int rowCount = 0;
    // Imported: the completion notice. Refused: each refusal, then the notice
    // that nothing was imported.
    QStringList messages;
};

// Runs the import. A sheet that cannot be read to its last row, a row listed
// after a later one anywhere in it, or a refused row (a number that is no
// number, a value too long, a control character, a goods row or a customer
// code already stored) imports nothing; a database error throws DbError
// naming the sheet row, and nothing stays. A sheet without data rows imports
// nothing and says so.
ImportResult importSheet(const QSqlDatabase &db, const ImportRequest &request);

} // namespace okv::admin
