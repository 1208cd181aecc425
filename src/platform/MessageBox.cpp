#include "MessageBox.h"

namespace okv::msg {

namespace {

Responder &responder()
{
    static Responder r;
    return r;
}

QMessageBox::StandardButton show(QWidget *parent, const Box &box)
{
    if (responder())
        return responder()(box);
    QMessageBox mb(parent);
    mb.setWindowTitle(box.title);
    mb.setText(box.text);
    switch (box.icon) {
    case Icon::None: mb.setIcon(QMessageBox::NoIcon); break;
    case Icon::Information: mb.setIcon(QMessageBox::Information); break;
    case Icon::Warning: mb.setIcon(QMessageBox::Warning); break;
    case Icon::Question: mb.setIcon(QMessageBox::Question); break;
    case Icon::Critical: mb.setIcon(QMessageBox::Critical); break;
    }
    switch (box.buttons) {
    case Buttons::Ok: mb.setStandardButtons(QMessageBox::Ok); break;
    case Buttons::YesNo:
        mb.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        mb.setDefaultButton(QMessageBox::Yes);
        break;
    case Buttons::OkCancel:
        mb.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        mb.setDefaultButton(QMessageBox::Ok);
        break;
    }
    return static_cast<QMessageBox::StandardButton>(mb.exec());
}

} // namespace

void inform(QWidget *parent, const QString &title, const QString &text)
{
    show(parent, {Icon::None, Buttons::Ok, title, text});
}

void info(QWidget *parent, const QString &title, const QString &text)
{
    show(parent, {Icon::Information, Buttons::Ok, title, text});
}

void warn(QWidget *parent, const QString &title, const QString &text)
{
    show(parent, {Icon::Warning, Buttons::Ok, title, text});
}

bool ask(QWidget *parent, const QString &title, const QString &text, Buttons buttons, Icon icon)
{
    const auto answer = show(parent, {icon, buttons, title, text});
    return answer == QMessageBox::Yes || answer == QMessageBox::Ok;
}

void setResponder(Responder r)
{
    responder() = std::move(r);
}

} // namespace okv::msg
