#pragma once
// Workbooks as a careless clerk or a crafted file brings them, made on the
// spot rather than stored: an .xls whose sheets claim more cells than they
// hold, .xlsx files whose text inflates to hundreds of megabytes from a few,
// rows listed out of order. The large texts are written as they are
// compressed, never held. Each returns an empty string, or why it failed.
// bench/bench_import_bounds builds this file too.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace okvtest::books {

// One sheet of an .xls: its name, the cells its DIMENSIONS records claim
// (rows, columns; one record per pair) and a text in cell A1 (none when empty).
struct XlsSheet {
    QString name;
    QList<std::pair<quint32, quint16>> claims;
    QString a1;
};
// `sstClaim`: the number of shared strings an SST record claims (none: no SST).
QString writeXls(const QString &path, const QList<XlsSheet> &sheets, quint32 sstClaim = 0);

// Parts of an .xlsx, each written by its producer a piece at a time (an
// empty piece ends it); the workbook's relations and the one sheet "Sheet1"
// at xl/worksheets/sheet1.xml are added, and xl/sharedStrings.xml when given.
using Producer = std::function<QByteArray()>;
QString writeXlsx(const QString &path, const Producer &sheetData, const Producer &sharedStrings = {});

// Text that compresses about 130 times, as a long but not repetitive text does.
class LooseText {
public:
    explicit LooseText(qint64 chars) : m_left(chars) {}
    // Up to `most` more characters; empty at the end.
    QByteArray next(qint64 most = 1 << 20);

private:
    qint64 m_left;
    quint32 m_seed = 7;
    qint64 m_at = 0;
};

// The .xlsx of one cell, A2 under the title "名称" in A1, holding `chars`
// characters as an inline string.
QString writeLongCell(const QString &path, qint64 chars);

// An .xlsx whose shared strings are `count` strings of `chars` characters
// each, cell A1 taking the first.
QString writeSharedText(const QString &path, qint64 count, qint64 chars);

// An .xlsx whose sheet declares an entity of 4,000 characters and whose
// cell A1 refers to it `references` times.
QString writeDeclaredEntity(const QString &path, int references);

// An .xlsx whose cell A1 carries an attribute of `bytes` bytes.
QString writeLongAttribute(const QString &path, qint64 bytes);

// An .xlsx of one row of `cells` cells, each of `chars` characters.
QString writeWideRow(const QString &path, int cells, qint64 chars);

// An .xlsx of rows in the order given: (sheet row from 1, the texts of its
// cells from column A, inline strings written as a spreadsheet program
// escapes them).
QString writeRows(const QString &path, const QList<std::pair<int, QStringList>> &rows);

} // namespace okvtest::books
