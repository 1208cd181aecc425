#pragma once
// Every notice, warning and question of the program goes through here, so
// that tests can answer boxes without a modal loop.

#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

namespace okv::msg {

enum class Icon { None, Information, Warning, Question, Critical };
// RetryExit: 重试 (QMessageBox::Retry) and 退出 (QMessageBox::Cancel).
enum class Buttons { Ok, YesNo, OkCancel, RetryExit };

struct Box {
    Icon icon;
    Buttons buttons;
    QString title;
    QString text;
    // A long list behind the text, shown on request in a scrolling field.
    QString detail = {};
};

// A plain box (no icon) with one OK button.
void inform(QWidget *parent, const QString &title, const QString &text);
// An information box with one OK button; `detail`, when given, behind its
// 显示详细信息 button.
void info(QWidget *parent, const QString &title, const QString &text, const QString &detail = {});
// A warning box with one OK button.
void warn(QWidget *parent, const QString &title, const QString &text);
// Yes/No, OK/Cancel or 重试/退出; true when the user answered Yes, OK or 重试.
bool ask(QWidget *parent, const QString &title, const QString &text,
         Buttons buttons = Buttons::YesNo, Icon icon = Icon::Question);

// Runs before every box shown on the GUI thread, so that what must be said
// before anything else (a restore met) is: it may show a box of its own,
// before which it is not run again. Empty: none.
void setBeforeEveryBox(std::function<void()> hook);

// Tests install a responder; it sees each box and returns the button pressed.
using Responder = std::function<QMessageBox::StandardButton(const Box &)>;
void setResponder(Responder responder);

} // namespace okv::msg
