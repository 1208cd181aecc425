#pragma once
// The cells every workbook reader hands out, and what the readers share in
// making them: the date cells' texts and day counts, the number formats that
// show dates, the sentence for an .xls that cannot be read.

#include <QList>
#include <QString>
#include <optional>

namespace okv::sheet {

struct Cell {
    // Uncalculated: a formula whose result the file does not hold (a
    // workbook written by a script that never calculated it) or holds in a
    // form we cannot make out; no text.
    enum Type { Empty, Text, Number, Bool, Date, Uncalculated };
    Type type = Empty;
    // Text: the string; Number: up to 15 significant digits; Bool: "TRUE"/"FALSE";
    // Date: "yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss" or, for a time of day alone, "hh:mm:ss".
    QString text;
    // Number: the value; Bool: 1 or 0; Date: the spreadsheet's day count
    // (days since 1899-12-30, the time of day as the fraction).
    double number = 0;
};

// rows[r][c] is the cell of sheet row r + 1, column c + 1. Cells missing from
// the file, without a value (a formula then is Uncalculated) or with an empty
// text are Empty; each row ends with its last non-empty cell and the list
// with the last row that holds one, so rows may differ in length. A formula
// cell holds its stored result as the sheet shows it (an error value as its text).
using Rows = QList<QList<Cell>>;

// The cell at (row, column), counted from 0; Empty outside the rows read.
const Cell &cellAt(const Rows &rows, qsizetype row, qsizetype column);

// The rows of one sheet one at a time, in the order the file holds them, so
// that a sheet is never held whole. Only rows that hold a cell come, each
// ending with its last non-empty cell.
class RowStream {
public:
    virtual ~RowStream() = default;
    // The next row: its index (sheet row - 1) and its cells. False at the end,
    // or with `error` set when the rest cannot be read.
    virtual bool next(int *row, QList<Cell> *cells, QString *error) = 0;
    // How far through the sheet, 0 to 1000.
    virtual int permille() const = 0;
};

// Drops the empty cells at the ends of the rows and the empty rows at the end.
void trimRows(Rows &rows);

// The text of a date cell for a day count (days since 1899-12-30 with the
// time as fraction): date alone, date and time, or the time alone.
enum class DateKind { Date, DateTime, Time };
QString dateText(double dayCount, DateKind kind);

// How a number format code shows a number (only its first section counts):
// as a date, a time of day, both, or nothing of the kind.
std::optional<DateKind> dateKindOfFormat(QString code);
// The same for a built-in number format (those from 27 on are East Asian dates).
std::optional<DateKind> builtInDateKind(int id);
// The day count (days since 1899-12-30) of a stored date serial: the 1904
// system counts from 1904-01-01, the 1900 system counts a 29 February 1900
// that never was.
double dayCountOfSerial(double serial, bool date1904);

// The most characters a spreadsheet program writes into one cell; a cell
// holding more is refused, naming its row and column.
constexpr qsizetype kCellChars = 32767;
QString cellTooLongText(int row, int column); // both from 0

// What a reading stopped by the person says.
QString stoppedText();

// What the user is told when an .xls cannot be read (a damaged file or one
// FreeXL does not understand).
QString xlsUnreadableText();

} // namespace okv::sheet
