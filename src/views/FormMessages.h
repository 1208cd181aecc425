#pragma once
// Window messages between forms: fixed numbers, no data of their own (the
// payload is in the shared state). Delivered synchronously to the one open
// instance of the target; nothing happens when it is not open.

#include <QEvent>
#include <QObject>

enum FormMessage : int {
    WM_CUSTOMER_PICKED = 1169,
    WM_AUDIT_LINE_ADDED = 1217,
    WM_AUDIT_LINE_DELETED = 1218,
    WM_BILL_LINE_IMPORTED = 1224,
    WM_GOODS_PICKED = 1275,
    WM_GOODS_ADDED = 1324,
    WM_DATE_PICKED = 1325,
    WM_PRICES_CHANGED = 1345,
    WM_SUPPLIER_SAVED = 1357,
    WM_CUSTOMER_ADDED = 1547,
    WM_CUSTOMER_CHANGED = 1548,
    WM_UNIT_PICKED = 1725,
    WM_LINE_EDITED = 1824,
    WM_GOODS_CHANGED = 1912,
    WM_LOCATION2_PICKED = 2248,
    WM_LOCATION_PICKED = 2258,
    WM_SUPPLIER_CHANGED = 4367,
    WM_AUDIT_LINE_EDITED = 9357,
};

class FormMessageEvent : public QEvent {
public:
    explicit FormMessageEvent(int message) : QEvent(static_cast<QEvent::Type>(message)) {}
    int message() const { return static_cast<int>(type()); }
};

// True when `event` is the form message `message`.
inline bool isFormMessage(const QEvent *event, int message)
{
    return static_cast<int>(event->type()) == message && dynamic_cast<const FormMessageEvent *>(event);
}

// Sends `message` to `target` when it is open (non-null); returns whether it was delivered.
bool sendFormMessage(QObject *target, int message);
