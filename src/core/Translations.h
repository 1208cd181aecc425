#pragma once
// Standard buttons and dialogs (OK, Cancel, the print and file dialogs) speak
// Chinese through Qt's own translation.

class QCoreApplication;

namespace okv {

// Installs Qt's qtbase_zh_CN translation into `app`. Returns false when the
// translation is not installed; the standard texts then stay English.
bool loadQtTranslation(QCoreApplication *app);

} // namespace okv
