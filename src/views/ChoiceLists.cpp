/*
 * Refills a drop-down from a fresh list while preserving its text, and picks out the focus events
 * that should trigger this.
 */
#include "ChoiceLists.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QSignalBlocker>

namespace okv {

bool entersField(const QEvent *event)
{
    return event->type() == QEvent::FocusIn
           && static_cast<const QFocusEvent *>(event)->reason() != Qt::PopupFocusReason;
}

void refillChoices(QComboBox *box, const QStringList &items)
{
    const QString shown = box->currentText();
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(items);
    int index = shown.isEmpty() ? -1 : box->findText(shown, Qt::MatchExactly);
    if (index < 0 && !shown.isEmpty() && !box->isEditable()) {
        box->addItem(shown);
        index = box->count() - 1;
    }
    // Index -1 empties an editable box's text, so the saved text has to go back in afterwards.
    box->setCurrentIndex(index);
    if (box->isEditable())
        box->setEditText(shown);
}

} // namespace okv
