#pragma once
// Runs modal dialogs; tests replace the runner so that nothing blocks.

#include <functional>

class QDialog;

namespace okv {

int execModal(QDialog *dialog);

using ModalHook = std::function<int(QDialog *)>;
void setModalHook(ModalHook hook);

} // namespace okv
