#include "KeyboardHabits.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

namespace okv {

namespace {

bool byKeyboardOrProgram(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason
        || reason == Qt::OtherFocusReason;
}

// Selects the text of a field that shows one; false for anything else.
bool selectWholeText(QWidget *w)
{
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        edit->selectAll();
        return true;
    }
    if (auto *box = qobject_cast<QComboBox *>(w)) {
        if (!box->lineEdit())
            return false;
        box->lineEdit()->selectAll();
        return true;
    }
    // A date field selects its first section by itself, and typing replaces that.
    if (qobject_cast<QDateTimeEdit *>(w))
        return false;
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(w)) {
        spin->selectAll();
        return true;
    }
    return false;
}

bool isPressable(QWidget *w)
{
    return qobject_cast<QPushButton *>(w) || qobject_cast<QToolButton *>(w);
}

bool insideCalendar(QWidget *w)
{
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<QCalendarWidget *>(p))
            return true;
    return false;
}

class KeyboardHabits : public QObject {
public:
    explicit KeyboardHabits(QApplication *app) : QObject(app)
    {
        setObjectName(QStringLiteral("okvKeyboardHabits"));
        // Emitted once every focus-in handler has run, also those that
        // refill a drop-down's list and so drop its selection.
        connect(app, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
            QWidget *entered = m_entered;
            m_entered = nullptr;
            if (entered && entered == now)
                selectWholeText(entered);
        });
        app->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn) {
            focusIn(watched, static_cast<QFocusEvent *>(event)->reason());
            return false;
        }
        if (event->type() == QEvent::KeyPress)
            return keyPress(watched, static_cast<QKeyEvent *>(event));
        return false;
    }

private:
    void focusIn(QObject *watched, Qt::FocusReason reason)
    {
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w || !byKeyboardOrProgram(reason))
            return;
        if (isPressable(w)) {
            // The styles draw a button's focus only after a keyboard move.
            w->window()->setAttribute(Qt::WA_KeyboardFocusChange);
            w->update();
            return;
        }
        m_entered = w;
    }

    bool keyPress(QObject *watched, QKeyEvent *key)
    {
        auto *w = qobject_cast<QWidget *>(watched);
        // Only where the key arrives first, not again in the parents it goes on to.
        if (!w || !w->hasFocus())
            return false;
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        const int k = key->key();
        if ((k == Qt::Key_Return || k == Qt::Key_Enter) && modifiers == Qt::NoModifier && isPressable(w)) {
            // Taken here, so that the dialog's default button stays still.
            if (!key->isAutoRepeat())
                static_cast<QAbstractButton *>(w)->click();
            return true;
        }
        if ((k == Qt::Key_Tab || k == Qt::Key_Backtab) && !(modifiers & (Qt::ControlModifier | Qt::AltModifier))) {
            // Without cell walking the view hands Tab to the focus chain.
            if (auto *grid = qobject_cast<QTableView *>(w); grid && grid->tabKeyNavigation() && !insideCalendar(grid))
                grid->setTabKeyNavigation(false);
        }
        return false;
    }

    QPointer<QWidget> m_entered;
};

} // namespace

void installKeyboardHabits(QApplication *app)
{
    if (!app || app->findChild<QObject *>(QStringLiteral("okvKeyboardHabits"), Qt::FindDirectChildrenOnly))
        return;
    new KeyboardHabits(app);
}

} // namespace okv
