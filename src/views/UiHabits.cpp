#include "UiHabits.h"

#include "PagedList.h"
#include "platform/db/Database.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <cmath>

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

// Qt's line edits keep this margin on each side of their text.
constexpr int lineEditMargin = 2;

bool insideSpinBox(const QWidget *w)
{
    return qobject_cast<const QAbstractSpinBox *>(w->parentWidget()) != nullptr;
}

// Keys sent to a field without the focus (tests, input methods) edit it
// as typing does; the field is not moved back while they arrive.
const char keyInput[] = "okvKeyInput";

int textRoom(const QWidget *field, int width);

// Only a text wider than its field is moved: one that fits shows whole
// wherever the cursor stands, and the cursor stays where typing left it.
bool cutOff(const QLineEdit *edit)
{
    return edit->fontMetrics().horizontalAdvance(edit->displayText()) > textRoom(edit, edit->width());
}

// A selection made by the program (select all, then type) stays.
void showFromStart(QLineEdit *edit)
{
    if (!edit->hasFocus() && !edit->property(keyInput).toBool() && !edit->hasSelectedText()
        && edit->cursorPosition() != 0 && cutOff(edit))
        edit->setCursorPosition(0);
}

void markKeyInput(QLineEdit *edit)
{
    if (edit->hasFocus() || edit->property(keyInput).toBool())
        return;
    edit->setProperty(keyInput, true);
    QTimer::singleShot(0, edit, [edit] { edit->setProperty(keyInput, false); });
}

// From its first show on, the field shows a text that the program writes
// from the start (the line edits of spin boxes keep their own sections).
// Writing a text moves the cursor to its end, also when the text stays the
// same and no change is signalled.
void followProgramTexts(QLineEdit *edit)
{
    static const char followed[] = "okvShowsFromStart";
    if (edit->property(followed).toBool() || insideSpinBox(edit))
        return;
    edit->setProperty(followed, true);
    QObject::connect(edit, &QLineEdit::cursorPositionChanged, edit, [edit] { showFromStart(edit); });
    showFromStart(edit);
}

// The pixels that `field`, `width` wide, has for its text.
int textRoom(const QWidget *field, int width)
{
    const int height = std::max(field->height(), field->sizeHint().height());
    const QRect rect(0, 0, width, height);
    QStyle *style = field->style();
    if (auto *box = qobject_cast<const QComboBox *>(field)) {
        QStyleOptionComboBox opt;
        opt.initFrom(box);
        opt.rect = rect;
        opt.editable = box->isEditable();
        opt.frame = box->hasFrame();
        opt.subControls = QStyle::SC_All;
        const QRect edit = style->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
        // An editable box's line edit has no frame; a fixed box draws its
        // text one pixel in from each side.
        return box->isEditable() ? edit.width() - 2 * lineEditMargin - 1 : edit.width() - 2;
    }
    if (auto *edit = qobject_cast<const QLineEdit *>(field)) {
        QStyleOptionFrame opt;
        opt.initFrom(edit);
        opt.rect = rect;
        opt.lineWidth = edit->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
        opt.midLineWidth = 0;
        opt.state |= QStyle::State_Sunken;
        if (edit->isReadOnly())
            opt.state |= QStyle::State_ReadOnly;
        const QRect contents = style->subElementRect(QStyle::SE_LineEditContents, &opt, edit);
        // The margins on both sides and the cursor after the text.
        return contents.marginsRemoved(edit->textMargins()).width() - 2 * lineEditMargin - 1;
    }
    if (auto *spin = qobject_cast<const QAbstractSpinBox *>(field)) {
        QStyleOptionSpinBox opt;
        opt.initFrom(spin);
        opt.rect = rect;
        opt.frame = spin->hasFrame();
        opt.buttonSymbols = spin->buttonSymbols();
        opt.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxUp
                          | QStyle::SC_SpinBoxDown;
        const QRect edit = style->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxEditField, spin);
        return edit.width() - 2 * lineEditMargin - 1;
    }
    return width;
}

QPixmap drawnIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QLinearGradient sky(0, 0, 0, s);
    sky.setColorAt(0, QColor(0x2f, 0x5d, 0x8a));
    sky.setColorAt(1, QColor(0x1c, 0x3a, 0x5a));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.18, s * 0.18);
    // Three crates stacked in a store: two below, one above.
    const qreal c = s * 0.3, gap = s * 0.05, floor = s * 0.82;
    const QRectF crates[] = {{s / 2 - gap / 2 - c, floor - c, c, c},
                             {s / 2 + gap / 2, floor - c, c, c},
                             {s / 2 - c / 2, floor - 2 * c - gap, c, c}};
    p.setBrush(QColor(0xf2, 0xc1, 0x4e));
    p.setPen(QPen(QColor(0xff, 0xff, 0xff), std::max(1.0, s / 32)));
    for (const QRectF &r : crates)
        p.drawRect(r);
    return pixmap;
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

// Every row of a list that reads its rows as the grid reaches them, laid
// out at once, so that the grid can go to its last row in one step.
void readToEnd(QAbstractItemView *grid)
{
    QAbstractItemModel *model = grid->model();
    if (!model || !model->canFetchMore(grid->rootIndex()))
        return;
    if (auto *paged = qobject_cast<paged::PagedListModel *>(model))
        paged->fetchToEnd();
    else
        while (model->canFetchMore(grid->rootIndex()))
            model->fetchMore(grid->rootIndex());
    grid->doItemsLayout();
}

// The scroll bar taken to its end (dragged there, or "Bottom") shows the
// last row of the list, not that of the rows read so far.
void scrollBarReachesTheEnd(QAbstractItemView *grid)
{
    static const char followed[] = "okvScrollBarReachesTheEnd";
    if (grid->property(followed).toBool())
        return;
    grid->setProperty(followed, true);
    QScrollBar *bar = grid->verticalScrollBar();
    QObject::connect(bar, &QAbstractSlider::actionTriggered, grid, [grid, bar](int action) {
        const bool dragged = action == QAbstractSlider::SliderMove && bar->isSliderDown();
        if ((!dragged && action != QAbstractSlider::SliderToMaximum) || bar->sliderPosition() < bar->maximum())
            return;
        readToEnd(grid);
        // Taken up by the slider's move once this returns.
        bar->setSliderPosition(bar->maximum());
    });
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
            if (auto *edit = qobject_cast<QLineEdit *>(watched))
                markKeyInput(edit);
            return keyPress(watched, static_cast<QKeyEvent *>(event));
        case QEvent::InputMethod:
            if (auto *edit = qobject_cast<QLineEdit *>(watched))
                markKeyInput(edit);
            return false;
        case QEvent::Show:
            shown(watched);
            return false;
        case QEvent::FocusOut:
            focusOut(watched, static_cast<QFocusEvent *>(event)->reason());
            return false;
        default:
            return false;
        }
    }

private:
    // Runs `move` (which may change the grid's current row), then gives the
    // cursor back its column and the grid its horizontal scroll.
    static void keepColumns(QTableView *grid, const std::function<void()> &move)
    {
        const QModelIndex before = grid->currentIndex();
        int column = before.isValid() ? before.column() : -1;
        for (int visual = 0; column < 0 && visual < grid->horizontalHeader()->count(); ++visual)
            if (!grid->isColumnHidden(grid->horizontalHeader()->logicalIndex(visual)))
                column = grid->horizontalHeader()->logicalIndex(visual);
        const int scrolled = grid->horizontalScrollBar()->value();
        move();
        const QModelIndex after = grid->currentIndex();
        if (after.isValid() && column >= 0 && after.column() != column)
            grid->selectionModel()->setCurrentIndex(after.siblingAtColumn(column), QItemSelectionModel::NoUpdate);
        grid->horizontalScrollBar()->setValue(scrolled);
    }

    static void shown(QObject *watched)
    {
        if (auto *date = qobject_cast<QDateEdit *>(watched))
            showDateAsText(date);
        else if (auto *grid = qobject_cast<QTableView *>(watched); grid && !insideCalendar(grid)) {
            followLoads(grid);
            scrollBarReachesTheEnd(grid);
        }
        else if (auto *edit = qobject_cast<QLineEdit *>(watched))
            followProgramTexts(edit);
    }

    // Leaving a field for another one; a window losing the focus to a box
    // or a list keeps the field as it was.
    static void focusOut(QObject *watched, Qt::FocusReason reason)
    {
        auto *edit = qobject_cast<QLineEdit *>(watched);
        if (!edit || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || insideSpinBox(edit)
            || !cutOff(edit))
            return;
        edit->setCursorPosition(0);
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
        if (key->matches(QKeySequence::MoveToEndOfDocument)) {
            // The view then moves to the list's last row, not to the last one read so far.
            if (auto *grid = qobject_cast<QAbstractItemView *>(w))
                readToEnd(grid);
            auto *rows = qobject_cast<QTableView *>(w);
            if (!rows || !rows->selectionModel() || rows->selectionBehavior() != QAbstractItemView::SelectRows
                || m_endKey == key)
                return false;
            // A grid of whole rows goes down only: the view's own move would
            // also take it to the last column and scroll the names out of view.
            m_endKey = key;
            keepColumns(rows, [rows, key] { QCoreApplication::sendEvent(rows, key); });
            m_endKey = nullptr;
            return true;
        }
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
    const QKeyEvent *m_endKey = nullptr; // Ctrl+End handed on to its grid
    QPointer<QAbstractButton> m_enterButton;
};

} // namespace

void installUiHabits(QApplication *app)
{
    if (!app || app->findChild<QObject *>(QStringLiteral("okvUiHabits"), Qt::FindDirectChildrenOnly))
        return;
    new UiHabits(app);
    // Any window that runs a transaction shows the busy cursor while it waits.
    okv::setTransactionBusyHook([](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
    // Every window without an icon of its own, MDI children included, shows this one.
    QApplication::setWindowIcon(programIcon());
}

QIcon programIcon()
{
    static const QIcon icon = [] {
        QIcon i;
        for (int size : {16, 24, 32, 48, 64, 128, 256})
            i.addPixmap(drawnIcon(size));
        return i;
    }();
    return icon;
}

QString fieldSample(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Staff: return QStringLiteral("E001.欧阳晓明");
    case FieldKind::Partner: return QStringLiteral("DW261231001.上海紧固");
    case FieldKind::GoodsName: return QStringLiteral("不锈钢六角螺栓M8×30");
    case FieldKind::Date: return QStringLiteral("2026-12-31");
    case FieldKind::Amount: return QStringLiteral("99999999.9999");
    case FieldKind::Price: return QStringLiteral("9999999.999999");
    case FieldKind::Barcode: return QStringLiteral("6901234567892");
    }
    return {};
}

int widthShowing(const QWidget *field, const QString &text)
{
    // The room grows pixel for pixel with the width.
    const int probe = 400;
    return field->fontMetrics().horizontalAdvance(text) + probe - textRoom(field, probe);
}

void fitField(QWidget *field, FieldKind kind)
{
    const int needed = widthShowing(field, fieldSample(kind));
    if (field->minimumWidth() < needed)
        field->setMinimumWidth(needed);
    if (field->maximumWidth() < needed)
        field->setMaximumWidth(needed);
}

void fitColumn(QTableView *grid, int column, FieldKind kind)
{
    // A cell keeps a margin on each side of its text, and the grid line.
    const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    const int needed = int(std::ceil(QFontMetricsF(grid->font()).horizontalAdvance(fieldSample(kind)))) + 2 * margin + 1;
    if (grid->columnWidth(column) < needed)
        grid->setColumnWidth(column, needed);
}

} // namespace okv
