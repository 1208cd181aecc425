#pragma once
// The SMS dialog belongs to administration; the supplier list's (hidden)
// 发送短信 opens it through this hook, which the administration menu fills.
// Until then the button does nothing.

#include <QString>
#include <functional>

// Opens the dialog with the phone number in its phone field.
inline std::function<void(const QString &phone)> smsDialogOpener;
