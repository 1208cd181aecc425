#pragma once
// Drop-down lists that forms read afresh from the database each time the
// user enters the field: what the field shows stays, and a list is never
// reloaded while the user is choosing from it.

#include <QStringList>

class QComboBox;
class QEvent;

namespace okv {

// True for a FocusIn that brings the user into a field from elsewhere; false
// for every other event, and for the focus coming back from a drop-down's
// own list, which is when a choice made there is about to be taken: a
// reload then would throw it away.
bool entersField(const QEvent *event);

// Replaces the box's list and keeps the text it shows, that entry chosen
// when the list has it. A box that cannot show a text of its own keeps the
// text as an extra entry at the end of the list.
void refillChoices(QComboBox *box, const QStringList &items);

} // namespace okv
