#include "WindowHelpers.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

int execBillForm(QDialog *form, const QString &caption)
{
    form->setAttribute(Qt::WA_DeleteOnClose);
    showStatusCaption(caption);
    const int result = okv::execModal(form);
    if (okv::Workspace *w = okv::workspace())
        w->showFrontCaption();
    return result;
}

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
