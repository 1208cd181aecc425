#pragma once
// Opening windows from the main menu: MDI children keep one instance per
// class inside the main window's child area; modal dialogs start from a fresh instance.

#include "views/Workspace.h"
#include "platform/Modal.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <typeinfo>
#include <utility>

class QWidget;

// Moves a top-level window to the middle of the desktop, at the size it will be shown with.
void centreOnDesktop(QWidget *w);

namespace okv::detail {
template <class T>
bool isExactly(const QWidget *w)
{
    return w && typeid(*w) == typeid(T);
}
} // namespace okv::detail

// Brings the open instance of T to the front (restoring it when minimised) or
// creates one. The variable is set before the child is shown, so its show
// handler already finds itself there; a constructor must not rely on it.
// The child deletes itself when closed, which clears the variable.
template <class T>
T *ShowChildForm(QPointer<T> &var)
{
    okv::Workspace *main = okv::workspace();
    if (!main)
        return nullptr;
    QMdiArea *area = main->mdiArea;
    for (QMdiSubWindow *sub : area->subWindowList()) {
        QWidget *w = sub->widget();
        if (!okv::detail::isExactly<T>(w))
            continue;
        if (sub->isMinimized())
            sub->showNormal();
        else if (sub->isHidden())
            sub->show();
        area->setActiveSubWindow(sub);
        sub->raise();
        w->setFocus();
        var = static_cast<T *>(w);
        return var;
    }
    T *form = new T();
    form->setAttribute(Qt::WA_DeleteOnClose);
    var = form;
    QMdiSubWindow *sub = area->addSubWindow(form);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // A child that closes itself would leave an empty frame behind; queued,
    // because the frame may itself be going when the child goes.
    QObject::connect(form, &QObject::destroyed, sub, &QMdiSubWindow::close, Qt::QueuedConnection);
    sub->show();
    return form;
}

// Closes every MDI child whose class is not TKeep; each runs its own close handling.
template <class TKeep>
void CloseOtherChildren()
{
    okv::Workspace *main = okv::workspace();
    if (!main)
        return;
    for (QMdiSubWindow *sub : main->mdiArea->subWindowList())
        if (!okv::detail::isExactly<TKeep>(sub->widget()))
            sub->close();
}

// Opens a list that the main menu shows alone: the other children close and
// a list opened anew is maximised; one already open keeps its state. Returns
// the list (nullptr without a main window).
template <class T>
T *openMaximizedList(QPointer<T> &var)
{
    CloseOtherChildren<T>();
    const bool wasOpen = var;
    T *list = ShowChildForm(var);
    if (list && !wasOpen)
        if (auto *sub = qobject_cast<QMdiSubWindow *>(list->parentWidget()))
            sub->showMaximized();
    return list;
}

// Frees the instance left from the last opening, creates a new one owned by
// the application into `var` and centres it; the caller runs it with
// okv::execModal.
template <class T, class... Args>
T *renewDialog(QPointer<T> &var, Args &&...args)
{
    delete var.data();
    T *dialog = new T(std::forward<Args>(args)...);
    var = dialog;
    centreOnDesktop(dialog);
    return dialog;
}

// Runs a bill form made by renewDialog modally; it frees itself when it
// closes, and `caption` stands in the status bar meanwhile.
int execBillForm(QDialog *form, const QString &caption);

// The same with the form's own title as the caption.
template <class T>
int execBillForm(QPointer<T> &var)
{
    T *form = renewDialog(var);
    return execBillForm(form, form->windowTitle());
}
