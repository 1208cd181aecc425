/*
 * Gathers the keyboard, grid and mouse wheel behaviour that forms have in common, along with
 * control factories and privilege checks. Most of it is stateless functions; the wheel handling
 * instead installs an event filter object that stays with its grid. The filter turns a wheel
 * message into a step of +1 or -1 and either calls the form's own function or sends the grid an
 * arrow key, which the grid handles like a typed one.
 */
#include "FormHelpers.h"

#include "PrivilegeColumns.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"

#include <QComboBox>
#include <QDateEdit>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QWidget>
#include <QWheelEvent>

namespace okv {

bool isEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool opensDropDown(const QWidget *field, const QKeyEvent *key)
{
    const int k = key->key();
    // The cast gives null for a field that is no combo box, and for a null field, so both answer
    // false. Other modifiers held along with Alt make no difference.
    return qobject_cast<const QComboBox *>(field)
        && (k == Qt::Key_F4 || ((k == Qt::Key_Down || k == Qt::Key_Up) && (key->modifiers() & Qt::AltModifier)));
}

int fieldStep(int key)
{
    if (isEnterKey(key) || key == Qt::Key_Down || key == Qt::Key_Right)
        return 1;
    if (key == Qt::Key_Up || key == Qt::Key_Left)
        return -1;
    return 0;
}

bool focusField(const QList<QWidget *> &order, QWidget *field, int step)
{
    const qsizetype at = order.indexOf(field);
    // A field missing from the list gives -1; without the first test, a step of +1 would land on
    // index 0 and focus the first field.
    if (at < 0 || at + step < 0 || at + step >= order.size())
        return false;
    order[at + step]->setFocus();
    return true;
}

QPushButton *makeButton(const QString &caption, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // Inside a dialog, push buttons are auto-default unless told otherwise, and Enter in an edit
    // field could then click one.
    b->setAutoDefault(false);
    return b;
}

QLineEdit *makeEdit(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

QDateEdit *makeDateEdit(const char *name, QWidget *parent)
{
    auto *d = new QDateEdit(parent);
    d->setObjectName(QLatin1String(name));
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
    return d;
}

QTableView *makeRowGrid(const char *name, QAbstractItemModel *model, QWidget *parent)
{
    auto *grid = new QTableView(parent);
    grid->setObjectName(QLatin1String(name));
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return grid;
}

void ArrowRowGrid::keyPressEvent(QKeyEvent *e)
{
    // The row is compared across the base class's handling, so Down on the last row or Up on the
    // first reports nothing.
    const int before = currentIndex().row();
    QTableView::keyPressEvent(e);
    if ((e->key() == Qt::Key_Down || e->key() == Qt::Key_Up) && currentIndex().row() != before && arrowMoved)
        arrowMoved();
}

void selectGridRow(QTableView *grid, int row, int column)
{
    QAbstractItemModel *model = grid->model();
    if (row < 0 || row >= model->rowCount())
        return;
    const QModelIndex index = model->index(row, column);
    grid->setCurrentIndex(index);
    grid->selectRow(row);
    grid->scrollTo(index);
}

// Only computes the row; moving there is left to the caller. With 100 rows read, row 99 current
// and delta 1, the target 100 triggers one fetch: if rows arrive the result is 100, otherwise it
// is clamped to 99. A larger delta still fetches only once and is clamped to what is then there.
int steppedRow(const QAbstractItemView *grid, int delta)
{
    QAbstractItemModel *model = grid->model();
    const QModelIndex current = grid->currentIndex();
    const int row = current.isValid() ? current.row() + delta : 0;
    if (row >= model->rowCount() && model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    if (model->rowCount() == 0)
        return -1;
    return qBound(0, row, model->rowCount() - 1);
}

int findRow(QAbstractItemModel *model, int column, const QString &value)
{
    for (int row = 0;; ++row) {
        if (row >= model->rowCount()) {
            if (!model->canFetchMore(QModelIndex()))
                return -1;
            model->fetchMore(QModelIndex());
            // A model may promise more rows and deliver none; without this second test the search
            // would read a row that does not exist.
            if (row >= model->rowCount())
                return -1;
        }
        if (model->data(model->index(row, column)).toString() == value)
            return row;
    }
}

int wheelRowStep(const QWheelEvent *wheel)
{
    // Qt reports a turn towards the user as negative, so -120 gives 1. The size of the turn is
    // dropped: a message moves one row however large its delta.
    const int dy = wheel->angleDelta().y();
    return dy < 0 ? 1 : dy > 0 ? -1 : 0;
}

namespace {

// The event filter behind stepRowsOnWheel. As a child of the grid it is deleted with it. For
// WhileFocused it watches the whole application, since the mouse may be over any widget; otherwise
// it watches the grid's viewport, where a scroll area receives its wheel messages, and the extra
// sources.
class WheelRowStepper : public QObject {
public:
    WheelRowStepper(QAbstractItemView *grid, std::function<void(int)> step, WheelRows when,
                    const QList<QWidget *> &alsoOver, QWidget *focusAfter)
        : QObject(grid), m_grid(grid), m_step(std::move(step)), m_when(when), m_focusAfter(focusAfter)
    {
        if (when == WheelRows::WhileFocused) {
            QCoreApplication::instance()->installEventFilter(this);
            return;
        }
        grid->viewport()->installEventFilter(this);
        for (QWidget *w : alsoOver) {
            m_alsoOver.append(w);
            w->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The grid pointer is null once the grid is being destroyed, and events may still pass
        // through the filter then.
        if (event->type() != QEvent::Wheel || !m_grid || !takes(watched))
            return QObject::eventFilter(watched, event);
        int step = wheelRowStep(static_cast<QWheelEvent *>(event));
        if (step == 0 && m_when == WheelRows::WhileFocused)
            step = 1;
        if (step != 0)
            m_step ? m_step(step) : pressArrow(step);
        if (m_focusAfter)
            m_focusAfter->setFocus();
        return true;
    }

private:
    bool takes(QObject *watched) const
    {
        if (m_when == WheelRows::WhileFocused)
            return m_grid->hasFocus();
        // For OverFocused the source under the mouse must itself have the focus: a wheel over the
        // search box is not taken while the grid is focused.
        const bool focused = m_when == WheelRows::OverFocused;
        if (watched == m_grid->viewport())
            return !focused || m_grid->hasFocus();
        for (const QPointer<QWidget> &w : m_alsoOver)
            if (w && watched == w)
                return !focused || w->hasFocus();
        return false;
    }

    // Goes through the grid's own key handling, so an ArrowRowGrid also calls its arrowMoved for a
    // wheel step.
    void pressArrow(int step)
    {
        QKeyEvent press(QEvent::KeyPress, step > 0 ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
        QCoreApplication::sendEvent(m_grid, &press);
    }

    QPointer<QAbstractItemView> m_grid;
    std::function<void(int)> m_step;
    WheelRows m_when;
    // These widgets are not owned here and may be deleted before the grid, hence the guarded
    // pointers.
    QList<QPointer<QWidget>> m_alsoOver;
    QPointer<QWidget> m_focusAfter;
};

} // namespace

void stepRowsOnWheel(QAbstractItemView *grid, std::function<void(int)> step, WheelRows when,
                     const QList<QWidget *> &alsoOver, QWidget *focusAfter)
{
    new WheelRowStepper(grid, std::move(step), when, alsoOver, focusAfter);
}

bool mayDo(QWidget *parent, int flag, const QString &action)
{
    if (hasPrivilege(flag))
        return true;
    // Flags count from 1 but the column list from 0, so flag 3 is named by entry 2.
    msg::warn(parent, appTitle,
              QStringLiteral("此用户没有“%1”权限，不能%2。").arg(privilegeFlagColumns().value(flag - 1), action));
    return false;
}

void showWithPrivilege(int flag, const QList<QWidget *> &buttons)
{
    for (QWidget *b : buttons)
        b->setVisible(hasPrivilege(flag));
}

} // namespace okv
