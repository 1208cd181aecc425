#pragma once
// How every window of the program meets the keyboard and shows its fields,
// installed once on the application so that each form inherits it:
// - a text field that the keyboard or the program moves into (Tab, Backtab,
//   a shortcut, a form's Enter chain through setFocus) selects its whole
//   text, so that typing replaces the value; a mouse click places the cursor
//   as usual, and a window getting the focus back keeps its selection;
// - Tab and Shift+Tab leave a grid for the next or previous control instead
//   of walking its cells;
// - Return or Enter on a focused push button presses it, exactly once (the
//   dialog's default button does not fire as well), unless the form itself
//   takes Enter there; a button that the keyboard or the program focuses
//   shows its focus frame;
// - a date field shows yyyy-MM-dd;
// - a grid column whose title or shown rows do not fit is widened to them
//   (never narrowed) after each load; only the rows in view are measured, so
//   a paged list is never read further for it;
// - Ctrl+End in a grid, and its scroll bar taken to the end, reach the last
//   row of the list, also of a list that reads its rows page by page as the
//   grid reaches them; in a grid of whole rows (the pickers, the lists) the
//   key keeps the cursor's column and the columns in view;
// - a text field that the program fills, or that the focus leaves for another
//   field, shows its text from the start: a total too long for its field
//   never loses its leading digits;
// - every window shows the program's icon.

#include <QString>

class QApplication;
class QIcon;
class QTableView;
class QWidget;

namespace okv {

// Idempotent; the habits last as long as the application.
void installUiHabits(QApplication *app);

// The program's icon, drawn here so that no file has to travel with it.
QIcon programIcon();

// What a field is made to show whole. The widths that forms give their
// fields were made for another font; a field of a kind is kept at least as
// wide as that kind's sample needs in the field's own font and style.
enum class FieldKind {
    Staff,     // a code with a name of up to four characters, "E001.欧阳晓明"
    Partner,   // a supplier's or customer's code as the program makes them, with a four-character name
    GoodsName, // a typical goods name
    Date,      // yyyy-MM-dd
    Amount,    // a bill total of eight digits and four decimals
    Price,     // a unit price as stored, to six decimals
    Barcode,   // a thirteen-digit barcode, as scanned or typed into a bill's barcode field
};
QString fieldSample(FieldKind kind);
// The width at which `field` (a line edit, a drop-down or a spin box) shows
// `text` whole.
int widthShowing(const QWidget *field, const QString &text);
// Makes `field` at least as wide as its kind needs: its minimum width, which
// layouts and setGeometry keep to.
void fitField(QWidget *field, FieldKind kind);
// The same for a grid's column, whose rows out of view are never measured
// when the grid widens to what it shows: never narrowed.
void fitColumn(QTableView *grid, int column, FieldKind kind);

} // namespace okv
