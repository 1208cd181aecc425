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
    // A notice that counts only once read (notice()); `action` names its
    // button beside 确定, if any.
    bool mustRead = false;
    QString action = {};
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

// A notice that counts only once its reader closed it: over `parent`, as high
// as the screen allows at most (its text scrolls). It takes a key only once
// the keyboard has rested on it for a moment, since it opened and since the
// last key: keys typed ahead for another field neither close it nor press a
// button, they only make it wait again. `action`, when given, runs from a
// button named `actionText` while the notice stays open, over the notice.
// True when the person closed it (确定, Esc, the window's close button);
// false when it went otherwise. A responder answers Ok for read, Apply for
// the action (then it is asked again), anything else for not read.
bool notice(QWidget *parent, const QString &title, const QString &text, const QString &actionText = {},
            const std::function<void(QWidget *over)> &action = {});
// How long the keyboard rests on a notice before it takes a key.
inline constexpr int noticeRestMs = 700;

// Runs before every box shown on the GUI thread, so that what must be said
// before anything else (a restore met) is: it may show a box of its own,
// before which it is not run again. Empty: none.
void setBeforeEveryBox(std::function<void()> hook);

// Tests install a responder; it sees each box and returns the button pressed.
using Responder = std::function<QMessageBox::StandardButton(const Box &)>;
void setResponder(Responder responder);

} // namespace okv::msg
