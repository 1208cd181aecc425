#include "BillPicker.h"

#include "FormMessages.h"

#include <QHash>
#include <QList>

namespace okv::billpicker {

namespace {

QHash<int, QList<FormVariable>> &receivers()
{
    static QHash<int, QList<FormVariable>> r;
    return r;
}

} // namespace

void registerLineReceiver(int mode, FormVariable variable)
{
    if (variable)
        receivers()[mode].append(std::move(variable));
}

int sendImportedLine(int mode)
{
    int delivered = 0;
    // A copy: a receiver may register another while it handles the line.
    const QList<FormVariable> list = receivers().value(mode);
    for (const FormVariable &v : list)
        delivered += sendFormMessage(v(), WM_BILL_LINE_IMPORTED);
    return delivered;
}

} // namespace okv::billpicker
