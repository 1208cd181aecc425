/*
 * Modal dialogs run through the installed hook, or through exec() while none is set.
 */
#include "Modal.h"

#include <QDialog>

namespace okv {

namespace {
ModalHook &hook()
{
    static ModalHook h;
    return h;
}
} // namespace

int execModal(QDialog *dialog)
{
    if (hook())
        return hook()(dialog);
    return dialog->exec();
}

void setModalHook(ModalHook h)
{
    hook() = std::move(h);
}

} // namespace okv
