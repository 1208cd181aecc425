/*
 * Decides what becomes of the events in a bill form's fields. previewBillFormEvent lets a key
 * press be taken by the form or pass on to the field, walkKeyTable turns rows of step strings into
 * focus moves and named actions, and handleFormMessage runs the first handler whose message
 * matches. Each returns true for an event that is taken.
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
        // The viewport is a child widget of the table, so its keys are mapped to the table before
        // any test by field.
        QWidget *field = keys.grid && w == keys.grid->viewport() ? keys.grid : w;
        // Asked before navigate, which could otherwise take Alt+Down for a plain Down.
        if (opensDropDown(field, key))
            return false;
        if (keys.navigate && keys.navigate(field, key))
            return true;
        if (keys.pickOnly && keys.pickOnly(field))
            return key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab;
    } else if (entersField(event) && keys.pickOnly && keys.pickOnly(w) && keys.entered) {
        keys.entered(w);
    }
    return false;
}

bool walkKeyTable(std::span<const KeyRow> rows, QWidget *form, QWidget *field, const QKeyEvent *key,
                  const std::function<void(const QString &action)> &act)
{
    const int k = key->key();
    const int step = fieldStep(k);
    if (step == 0 || key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    // The first row with the field's name decides, and a later one of the same name is not
    // reached.
    for (const KeyRow &row : rows) {
        if (field->objectName() != QLatin1String(row.field))
            continue;
        // Enter is tested first, so its own column applies whatever the sign of its step.
        const char *steps = isEnterKey(k) ? row.enter : step > 0 ? row.forward : row.backward;
        if (!steps)
            return false;
        for (const QString &s : QString::fromUtf8(steps).split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
            if (s.startsWith(QLatin1Char('*')))
                act(s.mid(1));
            else if (auto *w = form->findChild<QWidget *>(s))
                w->setFocus();
        }
        return true;
    }
    return false;
}

bool handleFormMessage(QEvent *event, const QList<std::pair<int, std::function<void()>>> &handlers)
{
    for (const auto &[message, handler] : handlers) {
        if (isFormMessage(event, message)) {
            handler();
            return true;
        }
    }
    return false;
}

} // namespace okv
