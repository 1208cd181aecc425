/*
 * Runs a window's database work and turns any std::exception into a warning box over that window,
 * so the caller need only test the result.
 */
#include "FormSupport.h"

#include "core/gUnitVemtrix.h"
#include "platform/db/Database.h"
#include "platform/MessageBox.h"

namespace okv::admin {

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
