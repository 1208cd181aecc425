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
//   a paged list is never read further for it.

class QApplication;

namespace okv {

// Idempotent; the habits last as long as the application.
void installUiHabits(QApplication *app);

} // namespace okv
