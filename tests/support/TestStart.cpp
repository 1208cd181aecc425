// Linked as an object into every test program (never left out by the
// linker, as an unreferenced member of a static library may be): widget
// tests meet the keyboard as the program does, and a write of the program
// outside a Transaction fails its test here, not only in an office.
#include "UiHabits.h"
#include "platform/db/Database.h"

#include <QApplication>

namespace {

void startAsTheProgram()
{
    okv::installUiHabits(qobject_cast<QApplication *>(QCoreApplication::instance()));
    okv::refuseLoneWritesForTesting(true);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startAsTheProgram)
