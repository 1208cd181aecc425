#pragma once
// Imports goods, customers or suppliers from the rows of one sheet: every
// data row becomes a new row of the target table, all rows in one
// transaction. A grid maps the sheet's columns to the target's fields.

#include "platform/sheets/SheetReader.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace okv::admin {

enum class ImportTarget { Goods, Customers, Suppliers };

// The target's fields in mapping order: field k is row k of the mapping grid.
QStringList importFields(ImportTarget target);

// The titles of sheet row 1 from column 1 up to the first empty cell, at most 200.
QStringList sheetTitles(const sheet::Rows &rows);

struct ImportRequest {
    ImportTarget target = ImportTarget::Goods;
    sheet::Rows rows;
    bool titleRow = true; // the data starts at sheet row 2, else at row 1
    // The title list as the mapping drop-down offers it (the titles, then
    // the blank entry); empty when the mapping was never set up.
    QStringList titleList;
    // For field k the text in row k of the grid's source column; missing rows map nothing.
    QStringList mapping;
};

struct ImportResult {
    bool imported = false;
    int rowCount = 0;
    // Imported: the completion notice. Refused: each refusal, then the notice
    // that nothing was imported.
    QStringList messages;
};

// Runs the import. A refused row (a number that is no number, a value too
// long, a goods row or a customer code already stored) imports nothing; a
// database error throws DbError naming the sheet row, and nothing stays.
ImportResult importSheet(const QSqlDatabase &db, const ImportRequest &request);

} // namespace okv::admin
