#include "AppLifecycle.h"

#include <QCoreApplication>

namespace okv {

void endProgram()
{
    programEnding = true;
    QCoreApplication::exit(0);
}

} // namespace okv
