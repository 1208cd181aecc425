#include "UiHabits.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace okv {

namespace {

const QString dateFormat = QStringLiteral("yyyy-MM-dd");
// A column is not widened past this for one long text.
const int widestColumn = 360;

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

void showDateAsText(QDateEdit *edit)
{
    if (edit->displayFormat() != dateFormat && !(edit->displayedSections() & QDateTimeEdit::TimeSections_Mask))
        edit->setDisplayFormat(dateFormat);
}

void widenColumns(QTableView *grid)
{
    if (!grid->model())
        return;
    QHeaderView *header = grid->horizontalHeader();
    // The rows in view only: nothing is fetched or read beyond them.
    const int precision = header->resizeContentsPrecision();
    header->setResizeContentsPrecision(0);
    for (int c = 0; c < header->count(); ++c) {
        if (grid->isColumnHidden(c) || header->sectionResizeMode(c) != QHeaderView::Interactive)
            continue;
        const int wanted = std::min(
            std::max(static_cast<const QAbstractItemView *>(grid)->sizeHintForColumn(c), header->sectionSizeHint(c)),
            widestColumn);
        if (wanted > header->sectionSize(c))
            grid->setColumnWidth(c, wanted);
    }
    header->setResizeContentsPrecision(precision);
}

// Widens the grid's columns once its form has filled and laid out a load.
void widenColumnsSoon(QTableView *grid)
{
    static const char pending[] = "okvWidenPending";
    if (grid->property(pending).toBool())
        return;
    grid->setProperty(pending, true);
    QTimer::singleShot(0, grid, [grid] {
        grid->setProperty(pending, false);
        widenColumns(grid);
    });
}

void followLoads(QTableView *grid)
{
    static const char followed[] = "okvColumnsFollowLoads";
    QAbstractItemModel *model = grid->model();
    if (!model || grid->property(followed).value<QObject *>() == model)
        return;
    grid->setProperty(followed, QVariant::fromValue<QObject *>(model));
    const auto soon = [grid] { widenColumnsSoon(grid); };
    QObject::connect(model, &QAbstractItemModel::modelReset, grid, soon);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, grid, soon);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, grid, soon);
    QObject::connect(model, &QAbstractItemModel::dataChanged, grid, soon);
    QObject::connect(model, &QAbstractItemModel::headerDataChanged, grid, soon);
    widenColumnsSoon(grid);
}

class UiHabits : public QObject {
public:
    explicit UiHabits(QApplication *app) : QObject(app)
    {
        setObjectName(QStringLiteral("okvUiHabits"));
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
        switch (event->type()) {
        case QEvent::FocusIn:
            focusIn(watched, static_cast<QFocusEvent *>(event)->reason());
            return false;
        case QEvent::KeyPress:
            return keyPress(watched, static_cast<QKeyEvent *>(event));
        case QEvent::Show:
            shown(watched);
            return false;
        default:
            return false;
        }
    }

private:
    static void shown(QObject *watched)
    {
        if (auto *date = qobject_cast<QDateEdit *>(watched))
            showDateAsText(date);
        else if (auto *grid = qobject_cast<QTableView *>(watched); grid && !insideCalendar(grid))
            followLoads(grid);
    }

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
        if (!w)
            return false;
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        const int k = key->key();
        const bool enter = (k == Qt::Key_Return || k == Qt::Key_Enter) && modifiers == Qt::NoModifier;
        if (!w->hasFocus()) {
            // Enter that the focused button and its form left alone comes up
            // to the parents: pressed here, so that the dialog's default
            // button stays still.
            if (enter && key == m_enterKey && m_enterButton && m_enterButton->hasFocus()) {
                m_enterKey = nullptr;
                m_enterButton->click();
                return true;
            }
            return false;
        }
        m_enterKey = nullptr;
        if (enter && isPressable(w)) {
            if (key->isAutoRepeat())
                return true; // a held key presses once
            // The form's own use of Enter on the button comes first.
            m_enterKey = key;
            m_enterButton = static_cast<QAbstractButton *>(w);
            return false;
        }
        if ((k == Qt::Key_Tab || k == Qt::Key_Backtab) && !(modifiers & (Qt::ControlModifier | Qt::AltModifier))) {
            // Without cell walking the view hands Tab to the focus chain.
            if (auto *grid = qobject_cast<QTableView *>(w); grid && grid->tabKeyNavigation() && !insideCalendar(grid))
                grid->setTabKeyNavigation(false);
        }
        return false;
    }

    QPointer<QWidget> m_entered;
    // Enter on a focused button, while it goes through the button and its form.
    const QKeyEvent *m_enterKey = nullptr;
    QPointer<QAbstractButton> m_enterButton;
};

} // namespace

void installUiHabits(QApplication *app)
{
    if (!app || app->findChild<QObject *>(QStringLiteral("okvUiHabits"), Qt::FindDirectChildrenOnly))
        return;
    new UiHabits(app);
}

} // namespace okv
