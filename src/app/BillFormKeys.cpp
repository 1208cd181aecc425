/*
 * Two independent helpers for a dialog's event handling: one filters key presses and focus
 * entries, the other matches window messages. In both, true means the event is consumed.
 */
#include "BillFormKeys.h"

#include "ChoiceLists.h"
#include "FormHelpers.h"
#include "FormMessages.h"

#include <QDialog>
#include <QKeyEvent>
#include <QTableWidget>

namespace okv {

bool previewBillFormEvent(const BillFormKeys &keys, QObject *watched, QEvent *event)
{
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w)
        return false;
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape) {
            keys.form->reject();
            return true;
        }
        // A table's key events can arrive at its viewport, a separate widget; the callbacks then
        // get the grid itself.
        QWidget *field = keys.grid && w == keys.grid->viewport() ? keys.grid : w;
        if (opensDropDown(field, key))
            return false;
        if (keys.navigate && keys.navigate(field, key))
            return true;
        // Returning false for Tab and Backtab leaves them to move the focus.
        if (keys.pickOnly && keys.pickOnly(field))
            return key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab;
    } else if (entersField(event) && keys.pickOnly && keys.pickOnly(w) && keys.entered) {
        keys.entered(w);
    }
    return false;
}

bool handleFormMessage(QEvent *event, const QList<std::pair<int, std::function<void()>>> &handlers)
{
    // The first match wins; a later entry for the same message does not run.
    for (const auto &[message, handler] : handlers) {
        if (isFormMessage(event, message)) {
            handler();
            return true;
        }
    }
    return false;
}

} // namespace okv
