#include "WindowHelpers.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void centreOnDesktop(QWidget *w)
{
    // A window not yet shown gets its size only at show time; take it now.
    if (!w->testAttribute(Qt::WA_Resized))
        w->adjustSize();
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect r = w->frameGeometry();
    r.moveCenter(screen->availableGeometry().center());
    w->move(r.topLeft());
}
