/*
 * Delivers a form message from the stack, since sendEvent returns only after handling.
 */
#include "FormMessages.h"

#include <QCoreApplication>

bool sendFormMessage(QObject *target, int message)
{
    if (!target)
        return false;
    FormMessageEvent e(message);
    QCoreApplication::sendEvent(target, &e);
    return true;
}
