#pragma once
// What every bill-entry dialog does with its events: the form sees each key
// of its fields first (Esc closes it; F4 and Alt+Down open a drop-down's own
// list; the form's own moves come next; a box that takes its value only from
// its list or picker refuses typing but lets Tab through); entering such a
// box refills its list; and the window messages go to their handlers.

#include <QList>
#include <QString>
#include <functional>
#include <span>
#include <utility>

class QDialog;
class QEvent;
class QKeyEvent;
class QObject;
class QTableWidget;
class QWidget;

namespace okv {

struct BillFormKeys {
    QDialog *form = nullptr;
    QTableWidget *grid = nullptr; // keys on its viewport count as the grid's
    // The form's own move for a key in a field; true when taken.
    std::function<bool(QWidget *field, QKeyEvent *key)> navigate;
    // The boxes that take no typing.
    std::function<bool(const QWidget *field)> pickOnly;
    // A pick-only box entered: its list is read afresh.
    std::function<void(QWidget *field)> entered;
};

// Run from the form's eventFilter over all its fields; true when the event
// is taken.
bool previewBillFormEvent(const BillFormKeys &keys, QObject *watched, QEvent *event);

// One row of a form's keyboard table: what Enter, the forward arrows (Down,
// Right) and the backward arrows (Left, Up) do in the field of that
// objectName. Each is a list of steps joined by "+", run in order: a field's
// objectName gets the focus, "*name" runs the form's action of that name
// ("*picker+Edit1Date": the field's picker, then the date). An empty list
// takes the key and does nothing; nullptr leaves the key to the field.
struct KeyRow {
    const char *field;
    const char *enter;
    const char *forward;
    const char *backward;
};
// The steps of `rows` for `key` in `field`, run; true when the key is taken.
// `act` runs an action by its name (without the "*").
bool walkKeyTable(std::span<const KeyRow> rows, QWidget *form, QWidget *field, const QKeyEvent *key,
                  const std::function<void(const QString &action)> &act);

// Runs the handler of the form message `event` is, if any; true when one ran.
bool handleFormMessage(QEvent *event, const QList<std::pair<int, std::function<void()>>> &handlers);

} // namespace okv
