#pragma once
// What every bill-entry dialog does with its events: the form sees each key
// of its fields first (Esc closes it; F4 and Alt+Down open a drop-down's own
// list; the form's own moves come next; a box that takes its value only from
// its list or picker refuses typing but lets Tab through); entering such a
// box refills its list; and the window messages go to their handlers.

#include <QList>
#include <functional>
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

// Runs the handler of the form message `event` is, if any; true when one ran.
bool handleFormMessage(QEvent *event, const QList<std::pair<int, std::function<void()>>> &handlers);

} // namespace okv
