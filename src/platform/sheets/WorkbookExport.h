#pragma once
// Export of a list to a new .xlsx workbook that the desktop opens for the
// user. The file stays in an export folder in his documents, named after the
// list and the time, and the notice names it. Every list of the program goes
// through exportTable(); only the table it builds differs.

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

class QWidget;

namespace okv::workbook {

enum class CellKind {
    Text,   // always a string cell, so codes, phones and barcodes keep leading zeros
    Number, // a numeric cell when the value reads as a number, else a string
};

struct Column {
    QString caption;
    CellKind kind = CellKind::Text;
    double width = 0; // 0: the sheet's default width
};

struct Table {
    QList<Column> columns;
    QList<QVariantList> rows; // values in column order; null or empty leaves the cell blank
    QString closingRow;       // written into column 1 after the last row when not empty
};

// A table whose rows are read while the workbook is written, on the thread
// that writes it, so that the window goes on while a long list is read: `read`
// hands each row, values in column order, to the function it is given and may
// throw (a failed read). `closingRow`, when set, is given the number of rows.
struct ReadTable {
    QList<Column> columns;
    std::function<void(const std::function<void(const QVariantList &)> &write)> read;
    std::function<QString(qsizetype rows)> closingRow;
};

// "满足条件记录的总数为：" + count + "条" + tail, the closing row of the lists that count.
QString countRow(qsizetype count, const QString &tail = QString());

// Writes the table to a new workbook at `path` (sheet "Sheet1": captions in
// row 1, data from row 2, then the closing row). Returns an empty string on
// success, else what went wrong; a failed write leaves no partial file.
QString writeXlsx(const Table &table, const QString &path);

// Asks, writes the table to a new file in the export folder (named after the
// title of `parent`, the list's window), reports where it is, then opens the
// file. Nothing happens for a table without rows. True when the file was
// written.
bool exportTable(QWidget *parent, const Table &table);
// exportTable() in two steps, for a list that reads its rows only once the
// user has said yes: the question, then the rest without asking again.
bool confirmExport(QWidget *parent);
bool exportConfirmed(QWidget *parent, const Table &table);
// The same for a table read while it is written. What the reader throws comes
// out of this call once the writing has stopped, and leaves no file; a read
// without rows leaves none either and says nothing.
bool exportConfirmed(QWidget *parent, const ReadTable &table);

// Puts the exports into `folder` instead of the documents (tests); an empty
// text restores the documents.
void setFolderForTesting(const QString &folder);
// Replaces the opening step (tests); an empty function restores the desktop's.
void setOpenerForTesting(std::function<void(const QString &path)> opener);

} // namespace okv::workbook
