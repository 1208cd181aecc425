/*
 * Ties a search bar, a grid of bill headers and a grid of one bill's lines into a window that
 * concrete lists complete through virtual methods. The constructor makes the widgets, then build()
 * must run once to lay them out, connect them and fill the callbacks in m_window. A search goes
 * through load() to the list's fillList(); when that succeeds, the first row is highlighted and
 * selectBill() copies its id and key and has fillLines() load the lines. The highlight and the
 * current bill are separate states: highlight() moves the cursor, while selectBill() changes
 * selectedBillId.
 */
#include "BillListForm.h"

#include "FormHelpers.h"
#include "Reversal.h"
#include "formDataModule.h"
#include "views/Workspace.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace okv::billlist {

namespace {

void prepareGrid(QTableView *grid)
{
    // Row heights come from the vertical header even while it is hidden, so the fixed mode and the
    // height of 22 apply to every row.
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(22);
    grid->verticalHeader()->hide();
}

} // namespace

ListForm::ListForm(const char *objectName, QWidget *parent) : QWidget(parent)
{
    setObjectName(QLatin1String(objectName));
    DateTimePicker1 = okv::makeDateEdit("DateTimePicker1", this);
    DateTimePicker2 = okv::makeDateEdit("DateTimePicker2", this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    EditContent = okv::makeEdit("EditContent", this);
    SpeedButton4 = okv::makeButton(QStringLiteral("查询"), "SpeedButton4", this);
    // DBGrid1 is declared as a plain QTableView, but build() casts it back to ArrowRowGrid without
    // a check, so it has to be created as one.
    auto *master = new okv::ArrowRowGrid(this);
    master->setObjectName(QStringLiteral("DBGrid1"));
    master->setSelectionBehavior(QAbstractItemView::SelectRows);
    master->setSelectionMode(QAbstractItemView::SingleSelection);
    master->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1 = master;
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    DBGrid2 = okv::makeRowGrid("DBGrid2", nullptr, PageControl1);
}

void ListForm::build(const Parts &parts)
{
    // Stored before any signal is connected, because the slots and the window callbacks read
    // m_parts.
    m_parts = parts;
    setWindowTitle(parts.caption);
    // Filling the mode list moves its index from -1 to 0. The connection further down is not made
    // yet, so this starts no query even with modeOnEveryChange.
    ComboBox1->addItems(parts.searchCaptions);
    // Hidden until showEvent() has looked at the privilege.
    if (parts.deleteButton)
        parts.deleteButton->hide();

    // The layout has no parent yet: it goes to barPanel here when there is one, otherwise to the
    // main layout at the end.
    auto *top = new QHBoxLayout;
    if (parts.barPanel) {
        parts.barPanel->setLayout(top);
        top->setContentsMargins(2, 2, 2, 2);
    }
    top->addWidget(new QLabel(parts.dateLabel, this));
    if (parts.dated) {
        top->addWidget(DateTimePicker1);
        top->addWidget(new QLabel(QStringLiteral("----"), this));
        top->addWidget(DateTimePicker2);
    } else {
        // Without a date range the three widgets still exist, merely hidden, so FormShow() and
        // SpeedButton4Click() can use the date fields without testing for them.
        for (QWidget *w : {static_cast<QWidget *>(DateTimePicker1), static_cast<QWidget *>(DateTimePicker2),
                           static_cast<QWidget *>(SpeedButton4)})
            w->hide();
    }
    top->addWidget(ComboBox1);
    top->addWidget(EditContent, 1);
    if (parts.dated)
        top->addWidget(SpeedButton4);
    top->addStretch();
    for (QPushButton *b : parts.buttons)
        top->addWidget(b);

    HeaderListModel *list = parts.list;
    // The queued connection shows the message once control is back in the event loop, so the modal
    // box does not open inside the model call that reported the failure.
    connect(list, &HeaderListModel::loadFailed, this,
            [this](const QString &message) { okv::msg::warn(this, appTitle, message); }, Qt::QueuedConnection);
    // The model has to be set before the widths, since setColumnWidths() takes the column count
    // from it and would do nothing on a grid without a model.
    DBGrid1->setModel(list);
    prepareGrid(DBGrid1);
    setColumnWidths(DBGrid1, parts.listWidths);
    DBGrid2->setModel(parts.lines);
    prepareGrid(DBGrid2);
    setColumnWidths(DBGrid2, parts.lineWidths);
    if (parts.linesBar) {
        auto *page = new QWidget(PageControl1);
        page->setObjectName(QStringLiteral("TabSheet1"));
        auto *v = new QVBoxLayout(page);
        v->setContentsMargins(0, 0, 0, 0);
        v->addLayout(parts.linesBar);
        v->addWidget(DBGrid2, 1);
        PageControl1->addTab(page, parts.linesTab);
    } else {
        PageControl1->addTab(DBGrid2, parts.linesTab);
    }

    auto *split = new QSplitter(Qt::Vertical, this);
    if (parts.listPanel) {
        auto *v = new QVBoxLayout(parts.listPanel);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(DBGrid1);
        split->addWidget(parts.listPanel);
    } else {
        split->addWidget(DBGrid1);
    }
    split->addWidget(PageControl1);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(2, 2, 2, 2);
    if (parts.barPanel)
        main->addWidget(parts.barPanel);
    else
        main->addLayout(top);
    main->addWidget(split, 1);

    // Every typed character runs the query, as does text set by code. In a list without dates the
    // button is hidden, which leaves typing and Enter as the ways to search by text.
    connect(EditContent, &QLineEdit::textChanged, this, &ListForm::SpeedButton4Click);
    connect(EditContent, &QLineEdit::returnPressed, this, &ListForm::SpeedButton4Click);
    connect(SpeedButton4, &QPushButton::clicked, this, &ListForm::SpeedButton4Click);
    // currentIndexChanged also fires when code changes the item, but not when the same item is
    // picked again. activated fires for a user's choice alone, even of the current item, so
    // picking item 0 again reloads the list.
    if (parts.modeOnEveryChange)
        connect(ComboBox1, &QComboBox::currentIndexChanged, this, &ListForm::ComboBox1Change);
    else
        connect(ComboBox1, &QComboBox::activated, this, &ListForm::ComboBox1Change);
    // The current bill follows a click, Up, Down and the wheel; the 合计 row
    // is taken only by the wheel, which empties the lines.
    connect(DBGrid1, &QTableView::clicked, this, [this](const QModelIndex &i) { takeIfBill(i.row(), i.column()); });
    static_cast<okv::ArrowRowGrid *>(DBGrid1)->arrowMoved = [this] {
        takeIfBill(DBGrid1->currentIndex().row(), DBGrid1->currentIndex().column());
    };
    // The wheel calls selectBill() directly, so unlike a click or an arrow key it asks neither
    // takesColumn() nor whether the row has a bill.
    okv::stepRowsOnWheel(
        DBGrid1,
        [this, list](int step) {
            if (!list->isOpen())
                return;
            const int row = okv::steppedRow(DBGrid1, step);
            highlight(row);
            selectBill(row);
        },
        parts.wheel);
    okv::stepRowsOnWheel(DBGrid2, {}, parts.wheel);

    // The callbacks capture this form or its list model, so they may be called only while the form
    // lives.
    m_window.widget = this;
    // Reloads with the opening filter whatever the search bar holds; the text typed there stays in
    // its field.
    m_window.reloadOpening = [this] { return load(HeaderFilter::opening()); };
    m_window.rowOfId = [list](const QString &id) { return list->rowOfId(id); };
    m_window.highlight = [this](int row) { highlight(row); };
    // No column was clicked here, so takesColumn() is asked about the cursor's own column.
    m_window.takeIfBill = [this](int row) { takeIfBill(row, cursorColumn()); };
    m_window.selectFirstBill = [this] { selectFirstBill(); };
    m_window.showBill = [this](int row) {
        // Painting of the headers is held only while the cursor moves and is on again before the
        // lines are loaded.
        DBGrid1->setUpdatesEnabled(false);
        highlight(row);
        DBGrid1->setUpdatesEnabled(true);
        selectBill(row);
    };
    // Clears the lines, id and key together so that no later action finds half a bill. The
    // highlight stays where it is and billTaken() is not called.
    m_window.clearBill = [this] {
        m_parts.lines->close();
        selectedBillId.clear();
        selectedBillKey = 0;
    };
    m_window.showError = [this](const std::exception &e) { showError(e); };
}

void ListForm::reconfigure(const QString &caption, QPushButton *deleteButton)
{
    // The button of the list shown before would otherwise stay visible beside the new one.
    if (m_parts.deleteButton && m_parts.deleteButton != deleteButton)
        m_parts.deleteButton->hide();
    m_parts.caption = caption;
    m_parts.deleteButton = deleteButton;
    setWindowTitle(caption);
    if (deleteButton)
        deleteButton->setVisible(hasPrivilege(51));
    // A hidden window must not write its caption over that of the window in view; showEvent()
    // writes it when this one appears.
    if (isVisible())
        showStatusCaption(caption);
}

void ListForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_parts.deleteButton)
        m_parts.deleteButton->setVisible(hasPrivilege(51));
    showStatusCaption(m_parts.caption);
    // Restoring a minimised window shows it again; it keeps its rows then.
    if (m_opened)
        return;
    // Set before FormShow(), which can open a modal error box: a show event arriving meanwhile
    // must not start the opening query again.
    m_opened = true;
    FormShow();
}

void ListForm::FormShow()
{
    if (m_parts.deleteButton)
        m_parts.deleteButton->setVisible(hasPrivilege(51));
    const QDate today = QDate::currentDate();
    // On 17 May the range becomes 1 May to 17 May. It serves later searches, as the opening query
    // is given no dates, and changing a date starts no search by itself.
    DateTimePicker1->setDate(QDate(today.year(), today.month(), 1));
    DateTimePicker2->setDate(today);
    refreshMasterList();
    selectFirstBill();
    EditContent->setFocus();
}

// Turns a DbError into a message and false, which tells the caller not to take a row. Other
// exceptions pass through.
bool ListForm::load(const HeaderFilter &filter)
{
    try {
        fillList(filter);
    } catch (const okv::DbError &e) {
        showError(e);
        return false;
    }
    return true;
}

void ListForm::refreshMasterList()
{
    load(HeaderFilter::opening());
}

// An empty selectedBillId is passed on as it is, so each fillLines() has to accept it and show no
// lines.
void ListForm::refreshDetailList()
{
    try {
        fillLines(selectedBillId);
    } catch (const okv::DbError &e) {
        showError(e);
    }
}

void ListForm::highlight(int row)
{
    okv::selectGridRow(DBGrid1, row, cursorColumn());
}

// This can differ from selectedBillId, for example after Page Down. Without a current index the
// row is -1, which billId() has to accept.
QString ListForm::highlightedBillId() const
{
    return m_parts.list->billId(DBGrid1->currentIndex().row());
}

// Leaves selectedBillId and the lines alone, and catches nothing: an exception from the query
// reaches the caller.
void ListForm::showOnly(const QString &billId)
{
    m_parts.list->fillOne(billId);
    highlight(0);
}

// The id and key are set first so that an override of billTaken() already sees the new bill, and
// the lines come last because they are loaded by that id. A row without a bill gives an empty id,
// which empties the lines.
void ListForm::selectBill(int row)
{
    selectedBillId = m_parts.list->billId(row);
    selectedBillKey = m_parts.list->billKey(row);
    billTaken(row);
    refreshDetailList();
}

void ListForm::takeIfBill(int row, int column)
{
    if (!m_parts.list->billId(row).isEmpty() && takesColumn(column))
        selectBill(row);
}

// A failed load leaves the list closed, and then nothing is taken. If the query found no bills,
// row 0 has no id and selectBill() ends with no current bill.
void ListForm::selectFirstBill()
{
    if (!m_parts.list->isOpen())
        return;
    highlight(0);
    selectBill(0);
}

void ListForm::SpeedButton4Click()
{
    // An empty item of the mode list searches nothing.
    if (ComboBox1->currentText().isEmpty())
        return;
    if (load(searchFilter(ComboBox1->currentIndex(), EditContent->text(), DateTimePicker1->date(),
                          DateTimePicker2->date())))
        selectFirstBill();
}

// Item 0 lists everything in the date range, or the opening list when there are no dates, and
// ignores the search text.
void ListForm::ComboBox1Change(int index)
{
    // The other modes wait for the text to change or for 查询.
    if (index != 0)
        return;
    const HeaderFilter all =
        m_parts.dated ? HeaderFilter::dates(DateTimePicker1->date(), DateTimePicker2->date()) : HeaderFilter::opening();
    if (load(all))
        selectFirstBill();
}

void ListForm::showError(const std::exception &e)
{
    // A DbError carries its text as a QString; what() of other exceptions is bytes, decoded here
    // in the local 8-bit encoding.
    const auto *db = dynamic_cast<const okv::DbError *>(&e);
    okv::msg::warn(this, appTitle, db ? db->message() : QString::fromLocal8Bit(e.what()));
}

void ListForm::handOverReversal(const QString &headerTable, const QString &remarkColumn, int reversalKind,
                                int billKind)
{
    std::optional<StoredBillState> state;
    try {
        // The remark and the reversed flag are read from the table at this moment, since the row
        // in the list may be older than the stored bill. Without a result no reversal opens.
        state = storedBillState(okv::db(), headerTable, remarkColumn, selectedBillKey);
    } catch (const okv::DbError &e) {
        showError(e);
        return;
    }
    if (state)
        okv::reversal::openReversal(this, {reversalKind, billKind, selectedBillId, state->remark, state->reversed});
}

} // namespace okv::billlist
