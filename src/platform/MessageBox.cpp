#include "MessageBox.h"

#include <QApplication>
#include <QAbstractButton>
#include <QGridLayout>
#include <QSpacerItem>
#include <memory>

namespace okv::msg {

namespace {

Responder &responder()
{
    static Responder r;
    return r;
}

// What a title bar takes besides the title: the window's icon and up to
// three buttons, in heights of the title bar.
constexpr int titleBarParts = 5;

// The box that the calls below show: at least as wide as its title, which
// the window's title bar shows beside its icon and buttons.
std::unique_ptr<QMessageBox> makeBox(QWidget *parent, const Box &box)
{
    auto mb = std::make_unique<QMessageBox>(parent);
    mb->setWindowTitle(box.title);
    mb->setText(box.text);
    if (!box.detail.isEmpty())
        mb->setDetailedText(box.detail);
    switch (box.icon) {
    case Icon::None: mb->setIcon(QMessageBox::NoIcon); break;
    case Icon::Information: mb->setIcon(QMessageBox::Information); break;
    case Icon::Warning: mb->setIcon(QMessageBox::Warning); break;
    case Icon::Question: mb->setIcon(QMessageBox::Question); break;
    case Icon::Critical: mb->setIcon(QMessageBox::Critical); break;
    }
    switch (box.buttons) {
    case Buttons::Ok: mb->setStandardButtons(QMessageBox::Ok); break;
    case Buttons::YesNo:
        mb->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        mb->setDefaultButton(QMessageBox::Yes);
        break;
    case Buttons::OkCancel:
        mb->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        mb->setDefaultButton(QMessageBox::Ok);
        break;
    case Buttons::RetryExit:
        mb->setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        mb->button(QMessageBox::Cancel)->setText(QStringLiteral("退出"));
        mb->setDefaultButton(QMessageBox::Retry);
        break;
    }
    // A message box sizes itself to its text and buttons only; a spacer
    // across its grid keeps it as wide as its title.
    const QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    QFont bold = titleFont;
    bold.setBold(true); // the widest that title bars draw it
    const QFontMetrics metrics(bold);
    const int titleWidth = metrics.horizontalAdvance(box.title) + titleBarParts * (metrics.height() + 8);
    if (auto *grid = qobject_cast<QGridLayout *>(mb->layout()))
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0,
                      1, grid->columnCount());
    return mb;
}

std::function<void()> &beforeEveryBox()
{
    static std::function<void()> hook;
    return hook;
}

QMessageBox::StandardButton show(QWidget *parent, const Box &box)
{
    // What must be said first (a box of its own) is said before this one,
    // and not again from inside it.
    static bool saying = false;
    if (beforeEveryBox() && !saying) {
        saying = true;
        try {
            beforeEveryBox()();
        } catch (...) {
            saying = false;
            throw;
        }
        saying = false;
    }
    if (responder())
        return responder()(box);
    return static_cast<QMessageBox::StandardButton>(makeBox(parent, box)->exec());
}

} // namespace

void inform(QWidget *parent, const QString &title, const QString &text)
{
    show(parent, {Icon::None, Buttons::Ok, title, text});
}

void info(QWidget *parent, const QString &title, const QString &text, const QString &detail)
{
    show(parent, {Icon::Information, Buttons::Ok, title, text, detail});
}

void warn(QWidget *parent, const QString &title, const QString &text)
{
    show(parent, {Icon::Warning, Buttons::Ok, title, text});
}

bool ask(QWidget *parent, const QString &title, const QString &text, Buttons buttons, Icon icon)
{
    const auto answer = show(parent, {icon, buttons, title, text});
    return answer == QMessageBox::Yes || answer == QMessageBox::Ok || answer == QMessageBox::Retry;
}

void setResponder(Responder r)
{
    responder() = std::move(r);
}

void setBeforeEveryBox(std::function<void()> hook)
{
    beforeEveryBox() = std::move(hook);
}

} // namespace okv::msg
