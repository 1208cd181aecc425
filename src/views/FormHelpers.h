#pragma once
// Small pieces that many forms share: controls made with their objectName,
// the Enter key, and a grid's current row moved by steps, lookups and the
// mouse wheel.

#include <QList>
#include <QString>
#include <QTableView>
#include <functional>

class QAbstractItemModel;
class QAbstractItemView;
class QDateEdit;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QTableView;
class QWheelEvent;
class QWidget;

namespace okv {

// Return or the keypad's Enter.
bool isEnterKey(int key);

// F4, Alt+Down or Alt+Up on a drop-down: the keys that open its own list,
// which a form's key preview lets through to it.
bool opensDropDown(const QWidget *field, const QKeyEvent *key);

// Keys that move between entry fields: +1 for Enter, Down and Right, -1 for
// Up and Left, 0 for any other key.
int fieldStep(int key);
// Gives the focus to the field `step` places from `field` in `order`; false,
// and the focus stays, when that is past either end.
bool focusField(const QList<QWidget *> &order, QWidget *field, int step);

// A button that Enter pressed in another control never presses.
QPushButton *makeButton(const QString &caption, const char *name, QWidget *parent);
QLineEdit *makeEdit(const char *name, QWidget *parent);
// A date field showing yyyy-MM-dd with its calendar drop-down.
QDateEdit *makeDateEdit(const char *name, QWidget *parent);
// A read-only grid over `model` that selects one whole row at a time.
QTableView *makeRowGrid(const char *name, QAbstractItemModel *model, QWidget *parent);

// A grid that tells when Down or Up has moved its current row; other moves
// (page keys, Home, End, the scroll bar) are not reported.
class ArrowRowGrid : public QTableView {
public:
    using QTableView::QTableView;
    std::function<void()> arrowMoved;

protected:
    void keyPressEvent(QKeyEvent *e) override;
};

// Makes `row` current and selected, the cursor in `column`, and scrolls to
// it; a row outside the model changes nothing.
void selectGridRow(QTableView *grid, int row, int column);
// The row `delta` rows from the current one (the first row when none is
// current), kept inside the rows; a step past the last row read lets the
// model read its next rows first. -1 when the model has no rows.
int steppedRow(const QAbstractItemView *grid, int delta);
// The first row whose `column` reads `value`, reading further rows of the
// model as the search goes; -1 when there is none.
int findRow(QAbstractItemModel *model, int column, const QString &value);

// +1 for a wheel turned towards the user, -1 away from the user, 0 for a
// message without a vertical turn.
int wheelRowStep(const QWheelEvent *wheel);

// Which wheel messages move a grid's row.
enum class WheelRows {
    OverFocused,  // over the grid or another source while that one has the focus
    Over,         // over the grid or another source, focused or not
    WhileFocused, // anywhere in the program while the grid has the focus
};

// From now on every wheel message that `when` takes moves the grid's current
// row instead of scrolling: step(+1) for a turn towards the user, step(-1)
// away; the message is consumed. One without a vertical turn is consumed
// without a step, except with WhileFocused, where it counts as towards the
// user. An empty `step` sends the grid Down or Up, as the arrow keys do.
// `alsoOver`: sources besides the grid (a search box); `focusAfter` gets the
// focus after every message taken. Lasts as long as the grid.
void stepRowsOnWheel(QAbstractItemView *grid, std::function<void(int)> step = {},
                     WheelRows when = WheelRows::OverFocused, const QList<QWidget *> &alsoOver = {},
                     QWidget *focusAfter = nullptr);

// The operator's group grants privilege flag `flag`; otherwise the operator
// is told, naming the flag and `action` ("新建货品"), and false is returned.
// Every handler of an action a flag owns asks this before it acts, whichever
// window offers the action.
bool mayDo(QWidget *parent, int flag, const QString &action);
// Shows `buttons` exactly when the group grants `flag`.
void showWithPrivilege(int flag, const QList<QWidget *> &buttons);

} // namespace okv
