/*
 * Passes each imported bill line to the open forms that registered for a picker mode. Forms
 * register functions that return their current window, so one may be registered before it exists
 * and is looked up afresh for every line. sendImportedLine() collects the open forms, sorts them
 * by the order set for the mode and sends the message to each in turn.
 */
#include "BillPicker.h"

#include "FormMessages.h"

#include <QHash>
#include <QList>
#include <QPointer>

#include <algorithm>

namespace okv::billpicker {

namespace {

// Being local to the function, the map is created on first use, so registering works even during
// static initialisation in another source file.
QHash<int, QList<FormVariable>> &receivers()
{
    static QHash<int, QList<FormVariable>> r;
    return r;
}

QHash<int, QStringList> &orders()
{
    static QHash<int, QStringList> o;
    return o;
}

} // namespace

void setReceiverOrder(int mode, const QStringList &objectNames)
{
    orders()[mode] = objectNames;
}

void registerLineReceiver(int mode, FormVariable variable)
{
    // An empty function is dropped here because sendImportedLine() calls each stored one without
    // testing it.
    if (variable)
        receivers()[mode].append(std::move(variable));
}

int sendImportedLine(int mode)
{
    // Read before sending: a receiver may register another while it handles the line.
    QList<QPointer<QObject>> open;
    for (const FormVariable &v : receivers().value(mode))
        if (QObject *o = v())
            open << o;
    const QStringList order = orders().value(mode);
    // Names missing from the order share the last place, and the stable sort keeps them as
    // registered. With order B, A and open forms A, C, B the places are 1, 2, 0, so the line goes
    // to B, A, C.
    const auto place = [&](const QPointer<QObject> &o) {
        const qsizetype i = order.indexOf(o->objectName());
        return i < 0 ? order.size() : i;
    };
    std::stable_sort(open.begin(), open.end(),
                     [&](const QPointer<QObject> &a, const QPointer<QObject> &b) { return place(a) < place(b); });
    int delivered = 0;
    for (const QPointer<QObject> &o : std::as_const(open))
        delivered += sendFormMessage(o.data(), WM_BILL_LINE_IMPORTED);
    return delivered;
}

} // namespace okv::billpicker
