#include "FormSupport.h"

#include "app/gUnitVemtrix.h"
#include "platform/Database.h"
#include "platform/MessageBox.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWheelEvent>

namespace okv::admin {

ListWheelStepper::ListWheelStepper(QAbstractItemView *list) : QObject(list), m_list(list)
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool ListWheelStepper::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel && m_list && m_list->hasFocus()) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        // Towards the user (or no vertical turn) is down.
        const int key = wheel->angleDelta().y() <= 0 ? Qt::Key_Down : Qt::Key_Up;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(m_list, &press);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool guardDb(QWidget *parent, const std::function<void()> &work)
{
    try {
        work();
        return true;
    } catch (const DbError &e) {
        msg::warn(parent, appTitle, e.message());
    } catch (const std::exception &e) {
        msg::warn(parent, appTitle, QString::fromLocal8Bit(e.what()));
    }
    return false;
}

} // namespace okv::admin
