/*
 * Lists purchase orders awaiting audit, lets the user correct their header fields and goods lines,
 * and approves, cancels or prints one. Choosing a row runs takeOrder, which stores the order's ID,
 * fills the header fields and loads the lines. A header field is written to the database when it
 * loses focus, after which the list is read again with the same order highlighted. Line changes go
 * through AuditLineActions, which calls back into this window and receives its messages through
 * event. Approving or cancelling ends by starting again on the first order. The ID lives in
 * m_orderId and is copied to the shared currentOrderId.
 */
#include "formPuchAud.h"

#include "PurchaseOrderPrint.h"
#include "platform/print/ReportRenderer.h"

#include "AuditLines.h"
#include "BillLines.h"
#include "AuditWindow.h"
#include "CallerFields.h"
#include "ChoiceLists.h"
#include "FormHelpers.h"
#include "FormMessages.h"
#include "GoodsPicker.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "views/Workspace.h"
#include "frmChooseGYS.h"
#include "frmTime.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"
#include "platform/Modal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <mutex>

using namespace okv::purchasing;

namespace {

const QString caption = QStringLiteral("采购审核");

// Runs its body once per process, however many windows are built. The lambdas read frmPuchAud when
// they are called, not when they are registered, so a window opened later is found without
// registering again, and a null pointer comes back while none is open.
void registerReceivers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The goods picker and the line editor tell the purchase-order audit (auditKind 1).
        okv::picker::registerAuditForm(1, [] { return static_cast<QObject *>(frmPuchAud.data()); });
        registerPurchaseOrderGuard();
        okv::partners::registerCallerForm(QStringLiteral("TfrmPuchAud"),
                                          [] { return static_cast<QWidget *>(frmPuchAud.data()); });
    });
}

// The buttons take no focus: a header field being edited stays the focused one.
QPushButton *makeToolButton(const QString &text, const char *name, QWidget *parent)
{
    QPushButton *b = okv::makeButton(text, name, parent);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// The box starts empty and gets its names only when the user enters it, so its width is reserved
// by a character count instead of coming from its entries.
QComboBox *makeChoiceBox(const char *name, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setMinimumContentsLength(12);
    return box;
}

// Fills columns from 0 upwards, so the order of cells has to match the grid's column order. The
// row must already exist; the grid takes ownership of each new item and deletes the one it
// replaces.
void setRow(QTableWidget *grid, int row, const QStringList &cells)
{
    for (int c = 0; c < cells.size(); ++c)
        grid->setItem(row, c, new QTableWidgetItem(cells.at(c)));
}

// Arrow and function keys carry no text, and Backspace, Tab or Escape carry a control character,
// so all of these give false. A letter, a digit and also a space give true.
bool isTypedCharacter(const QKeyEvent *key)
{
    return !key->text().isEmpty() && key->text().at(0).isPrint();
}

} // namespace

// Builds the widgets and connects them but reads no orders; the first load waits for FormShow.
TfrmPuchAud::TfrmPuchAud(QWidget *parent) : QWidget(parent)
{
    registerReceivers();
    setObjectName(QStringLiteral("frmPuchAud"));
    setWindowTitle(caption);

    ComboBoxQuery = new QComboBox(this);
    ComboBoxQuery->setObjectName(QStringLiteral("ComboBoxQuery"));
    // The entries must stand in the order of OrderSearch, because search() casts the index of the
    // box straight to that type. Inserting an entry here without changing the enum would run the
    // wrong search.
    ComboBoxQuery->addItems({QStringLiteral("显示全部"), QStringLiteral("按单据编号查询"), QStringLiteral("按供应商查询"),
                             QStringLiteral("按负责人查询")});
    EditContent = okv::makeEdit("EditContent", this);
    SpeedButton4 = makeToolButton(QStringLiteral("查询"), "SpeedButton4", this);
    SpeedButton3 = makeToolButton(QString(), "SpeedButton3", this);
    SpeedButton3->setIcon(QIcon::fromTheme(QStringLiteral("document-print"), style()->standardIcon(QStyle::SP_FileIcon)));
    auto *top = new QHBoxLayout;
    top->addWidget(ComboBoxQuery);
    top->addWidget(EditContent, 1);
    top->addWidget(SpeedButton4);
    top->addStretch();
    top->addWidget(SpeedButton3);

    okv::AuditLineActions::Window w;
    w.widget = this;
    w.kind = 1;
    // Passes the address, not a copy, so whoever reads it sees the order that takeOrder stored
    // last.
    w.currentBill = &currentOrderId;
    w.notPendingText = orderNotPendingText;
    w.pending = orderPending;
    w.deleteLine = deleteOrderLine;
    w.recomputeTotal = recomputeOrderTotal;
    w.reloadFromFirst = [this] { reloadFirst(); };
    // The ID passed in is ignored, as the window refreshes its own current order. reloadOnCurrent
    // only refreshes the list and the highlight, so the lines have to be loaded separately.
    w.reloadChanged = [this](const QString &) {
        reloadOnCurrent();
        loadLines();
    };
    w.showError = [this](const std::exception &e) { showError(e); };
    m_lines = std::make_unique<okv::AuditLineActions>(std::move(w));

    m_list = new PendingOrderList(okv::db(), this);
    // Queued, so the warning box opens after the list has finished its loading call; shown
    // directly, its event loop would run in the middle of that call.
    connect(m_list, &PendingOrderList::loadFailed, this,
            [this](const QString &message) { okv::msg::warn(this, appTitle, message); }, Qt::QueuedConnection);
    auto *orders = new okv::ArrowRowGrid(this);
    orders->setObjectName(QStringLiteral("DBGrid1"));
    orders->setModel(m_list);
    orders->setSelectionBehavior(QAbstractItemView::SelectRows);
    orders->setSelectionMode(QAbstractItemView::SingleSelection);
    orders->setEditTriggers(QAbstractItemView::NoEditTriggers);
    orders->verticalHeader()->hide();
    // Row height follows the font: a text height of 16 pixels gives rows of 22.
    orders->verticalHeader()->setDefaultSectionSize(orders->fontMetrics().height() + 6);
    DBGrid1 = orders;
    // A reset of the list shows every column again; the grid's own handling runs first.
    connect(m_list, &QAbstractItemModel::modelReset, this, [this] {
        DBGrid1->setColumnHidden(OcId, true);
        DBGrid1->setColumnHidden(OcKey, true);
    });

    EditGongMan = okv::makeEdit("EditGongMan", this);
    SpeedButton2 = makeToolButton(QStringLiteral("..."), "SpeedButton2", this);
    EditDate = okv::makeEdit("EditDate", this);
    SpeedButton1 = makeToolButton(QStringLiteral("..."), "SpeedButton1", this);
    for (QPushButton *b : {SpeedButton1, SpeedButton2})
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 16);
    ComboBoxman = makeChoiceBox("ComboBoxman", this);
    EditMemo = okv::makeEdit("EditMemo", this);
    ComboBox1 = makeChoiceBox("ComboBox1", this);
    CheckBox1 = new QCheckBox(QStringLiteral("打印采购单"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    SpeedButton5 = makeToolButton(QStringLiteral("通过"), "SpeedButton5", this);
    SpeedButton6 = makeToolButton(QStringLiteral("取消"), "SpeedButton6", this);
    // Never visible; SpeedButton5Click puts the bill number returned by the approval here.
    EditNo = okv::makeEdit("EditNo", this);
    EditNo->hide();
    auto *header = new QGridLayout;
    header->addWidget(new QLabel(QStringLiteral("供应商："), this), 0, 0);
    header->addWidget(EditGongMan, 0, 1);
    header->addWidget(SpeedButton2, 0, 2);
    header->addWidget(new QLabel(QStringLiteral("日期："), this), 1, 0);
    header->addWidget(EditDate, 1, 1);
    header->addWidget(SpeedButton1, 1, 2);
    header->addWidget(new QLabel(QStringLiteral("负责人："), this), 2, 0);
    header->addWidget(ComboBoxman, 2, 1, 1, 2);
    header->addWidget(new QLabel(QStringLiteral("备注："), this), 3, 0);
    header->addWidget(EditMemo, 3, 1, 1, 2);
    header->addWidget(new QLabel(QStringLiteral("审核人："), this), 4, 0);
    header->addWidget(ComboBox1, 4, 1, 1, 2);
    header->addWidget(CheckBox1, 5, 1, 1, 2);
    header->addWidget(SpeedButton5, 6, 1, 1, 2);
    header->addWidget(SpeedButton6, 7, 1, 1, 2);
    header->setRowStretch(8, 1);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = new QWidget(PageControl1);
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(TabSheet1, QStringLiteral("采购订单明细"));
    SpeedButtonnew = makeToolButton(QStringLiteral("新建"), "SpeedButtonnew", TabSheet1);
    SpeedButtonMdf = makeToolButton(QStringLiteral("修改"), "SpeedButtonMdf", TabSheet1);
    SpeedButtonDel = makeToolButton(QStringLiteral("删除"), "SpeedButtonDel", TabSheet1);
    DBGrid2 = new QTableWidget(0, LineColumnCount, TabSheet1);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    // These twelve labels follow the column order of the line grid, and loadLines passes its
    // twelve values in the same order. A new column has to be added in both places.
    DBGrid2->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("流水号"), QStringLiteral("编号"),
                                        QStringLiteral("名称"), QStringLiteral("规格"), QStringLiteral("单位"),
                                        QStringLiteral("数量"), QStringLiteral("单价"), QStringLiteral("金额"),
                                        QStringLiteral("仓位"), QStringLiteral("辅助数量"), QStringLiteral("换算比率")});
    DBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid2->verticalHeader()->hide();
    DBGrid2->verticalHeader()->setDefaultSectionSize(DBGrid2->fontMetrics().height() + 6);
    // Hidden columns still hold their items. The key in LnKey is what the click handler and
    // lineCell read to identify a line.
    DBGrid2->setColumnHidden(LnId, true);
    DBGrid2->setColumnHidden(LnKey, true);
    auto *lineButtons = new QHBoxLayout;
    lineButtons->addWidget(SpeedButtonnew);
    lineButtons->addWidget(SpeedButtonMdf);
    lineButtons->addWidget(SpeedButtonDel);
    lineButtons->addStretch();
    auto *tab = new QVBoxLayout(TabSheet1);
    tab->addLayout(lineButtons);
    tab->addWidget(DBGrid2, 1);

    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(DBGrid1);
    split->addWidget(PageControl1);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    auto *middle = new QHBoxLayout;
    middle->addWidget(split, 1);
    middle->addLayout(header);
    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addLayout(middle, 1);

    // Each change of the text searches at once; Enter and the button repeat the search with the
    // same text.
    connect(EditContent, &QLineEdit::textChanged, this, &TfrmPuchAud::EditContentChange);
    connect(EditContent, &QLineEdit::returnPressed, this, &TfrmPuchAud::SpeedButton4Click);
    connect(SpeedButton4, &QPushButton::clicked, this, &TfrmPuchAud::SpeedButton4Click);
    // The activated signal comes only from the user's choice and also when the same entry is
    // chosen again, so picking 显示全部 twice reloads the list twice.
    connect(ComboBoxQuery, &QComboBox::activated, this, &TfrmPuchAud::ComboBoxQueryChange);
    connect(SpeedButton1, &QPushButton::clicked, this, &TfrmPuchAud::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TfrmPuchAud::SpeedButton2Click);
    connect(SpeedButton5, &QPushButton::clicked, this, &TfrmPuchAud::SpeedButton5Click);
    connect(SpeedButton6, &QPushButton::clicked, this, &TfrmPuchAud::SpeedButton6Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TfrmPuchAud::SpeedButton3Click);
    connect(SpeedButtonnew, &QPushButton::clicked, this, &TfrmPuchAud::SpeedButtonnewClick);
    connect(SpeedButtonMdf, &QPushButton::clicked, this, &TfrmPuchAud::SpeedButtonMdfClick);
    connect(SpeedButtonDel, &QPushButton::clicked, this, &TfrmPuchAud::SpeedButtonDelClick);
    // The current order follows a click, Up, Down and the wheel; other moves
    // of the highlight leave it.
    connect(DBGrid1, &QTableView::clicked, this, [this](const QModelIndex &i) {
        // A row without an ID leaves the current order, its header and its lines as they are.
        if (!m_list->orderId(i.row()).isEmpty())
            takeOrder(i.row());
    });
    orders->arrowMoved = [this] {
        const int row = DBGrid1->currentIndex().row();
        if (!m_list->orderId(row).isEmpty())
            takeOrder(row);
    };
    okv::stepRowsOnWheel(DBGrid1, [this](int step) {
        // Moving the highlight from code does not select an order by itself, so the wheel has to
        // do both steps.
        const int row = okv::steppedRow(DBGrid1, step);
        highlight(row);
        takeOrder(row);
    });
    okv::stepRowsOnWheel(DBGrid2);
    connect(DBGrid2, &QTableWidget::cellClicked, this, [this](int row, int) {
        // Remembers the clicked line in the shared currentFit; loadLines compares against this key
        // when it has to return to the edited line.
        if (const QTableWidgetItem *key = DBGrid2->item(row, LnKey))
            currentFit.detailRowKey = key->text();
    });

    // The filter drives three things: writing a field back on leaving it, refilling the two name
    // boxes on entering them, and blocking typed characters there.
    for (QWidget *w : {static_cast<QWidget *>(EditGongMan), static_cast<QWidget *>(EditDate),
                       static_cast<QWidget *>(ComboBoxman), static_cast<QWidget *>(EditMemo),
                       static_cast<QWidget *>(ComboBox1)})
        w->installEventFilter(this);
}

void TfrmPuchAud::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FormShow();
}

// Called for every show event. The status caption is set each time, the rows are loaded only the
// first time.
void TfrmPuchAud::FormShow()
{
    showStatusCaption(caption);
    // Restoring a minimised window shows it again; it keeps its rows then.
    if (m_loaded)
        return;
    // Set before loading, so a show event that arrives while an error box is open cannot start a
    // second load. A failed first load is therefore not repeated by showing the window again.
    m_loaded = true;
    reloadFirst();
    EditContent->setFocus();
}

// A picked date is only put into EditDate here; SpeedButton1Click notices the change and writes it
// to the order. Messages about goods lines go to m_lines together with the current order, and
// whatever it does not take reaches QWidget.
bool TfrmPuchAud::event(QEvent *e)
{
    if (isFormMessage(e, WM_DATE_PICKED)) {
        EditDate->setText(pickedDate.pickedDateText);
        return true;
    }
    if (m_lines->handleMessage(e, m_orderId))
        return true;
    return QWidget::event(e);
}

bool TfrmPuchAud::eventFilter(QObject *watched, QEvent *event)
{
    auto *field = static_cast<QWidget *>(watched);
    // ComboBox1, the 审核人, is left out because it is not one of the header fields writeBack stores;
    // its text is read only on approval.
    if (event->type() == QEvent::FocusOut && field != ComboBox1) {
        // Leaving the field for another control of the window, not its own
        // drop-down list, a dialog or another window.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            writeBack(field);
    } else if ((field == ComboBoxman || field == ComboBox1) && okv::entersField(event)) {
        try {
            // The names are read again on entering the box, so changes made elsewhere in the
            // meantime appear. If the read fails, the user sees the error and the event still goes
            // on to the box.
            okv::refillChoices(static_cast<QComboBox *>(field), warehouseKeeperNames(okv::db()));
        } catch (const okv::DbError &e) {
            showError(e);
        }
    } else if ((field == ComboBoxman || field == ComboBox1) && event->type() == QEvent::KeyPress) {
        // Both are chosen from their lists; Enter in 负责人 moves on to 备注.
        auto *key = static_cast<QKeyEvent *>(event);
        if (field == ComboBoxman && okv::isEnterKey(key->key())) {
            // Moving the focus makes ComboBoxman lose it with the Tab reason, which passes the
            // test above, so the manager is written back before Enter is swallowed.
            EditMemo->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (isTypedCharacter(key))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// A DbError carries its own message text; for other exceptions what() is taken as text in the
// local 8-bit encoding.
void TfrmPuchAud::showError(const std::exception &e)
{
    const auto *db = dynamic_cast<const okv::DbError *>(&e);
    okv::msg::warn(this, appTitle, db ? db->message() : QString::fromLocal8Bit(e.what()));
}

// Moves the highlight only and leaves m_orderId alone. The row may be -1, when reloadOnCurrent has
// no row to return to.
void TfrmPuchAud::highlight(int row)
{
    okv::selectGridRow(DBGrid1, row, OcBillNo);
}

// Row 0 is taken even after a failed search, so the header, the lines and m_orderId follow
// whatever the list holds at that point instead of staying on the earlier order.
void TfrmPuchAud::reloadFirst(OrderSearch mode, const QString &text)
{
    try {
        m_list->search(mode, text);
    } catch (const okv::DbError &e) {
        showError(e);
    }
    highlight(0);
    takeOrder(0);
}

// Finds the order again by ID, since its row number may have changed. Header fields and lines are
// not refilled, so text in the fields stays. If the search throws, the row stays -1, while
// m_orderId keeps its value.
void TfrmPuchAud::reloadOnCurrent()
{
    int row = -1;
    try {
        m_list->search();
        row = m_list->rowOfId(m_orderId);
    } catch (const okv::DbError &e) {
        showError(e);
    }
    highlight(row);
}

void TfrmPuchAud::takeOrder(int row)
{
    // A clicked row gets here after the field being edited has lost focus, so writeBack has
    // already stored that text under the old ID. Changing m_orderId any earlier would write it to
    // the wrong order.
    m_orderId = m_list->orderId(row);
    currentOrderId = m_orderId;
    // Filled from the row, not written back: only leaving a field writes it.
    EditDate->setText(m_list->field(row, OcDate).toString());
    okv::partners::writeField(ComboBoxman, m_list->field(row, OcManager).toString());
    EditGongMan->setText(m_list->field(row, OcSupplier).toString());
    EditMemo->setText(m_list->field(row, OcRemark).toString());
    loadLines();
}

// Rebuilds the whole grid. If the read fails, the list of lines is empty and the grid is cleared,
// so the lines of another order never stay under this header.
void TfrmPuchAud::loadLines()
{
    QList<OrderLine> lines;
    try {
        lines = orderLines(okv::db(), m_orderId);
    } catch (const okv::DbError &e) {
        showError(e);
    }
    // Starts on the first line, or on none for an empty order. With three lines and a match on the
    // second key, the loop below changes this from 0 to 1.
    int current = lines.isEmpty() ? -1 : 0;
    // Silences the grid's own signals while rows are replaced and the current cell is set; the
    // view itself still updates, because its model is not blocked.
    const QSignalBlocker quiet(DBGrid2);
    DBGrid2->clearContents();
    DBGrid2->setRowCount(int(lines.size()));
    for (int r = 0; r < lines.size(); ++r) {
        const OrderLine &l = lines.at(r);
        setRow(DBGrid2, r, {l.id, l.rowKey, l.no, l.name, l.spec, l.unit, l.quantity, l.price, l.amount, l.location,
                            l.auxQuantity, l.ratio});
        // The edited line is recognised by its key, ignoring case, because its row number may
        // differ after a reload.
        if (m_lines->positionOnEdited() && l.rowKey.compare(currentFit.detailRowKey, Qt::CaseInsensitive) == 0)
            current = r;
    }
    // LnNo is a visible column; the two before it, ID and key, are hidden.
    if (current >= 0)
        DBGrid2->setCurrentCell(current, LnNo);
}

// Gives an empty string when no line is current or the cell has no item, so the line buttons can
// pass the result on without a test of their own.
QString TfrmPuchAud::lineCell(int column) const
{
    const int row = DBGrid2->currentRow();
    const QTableWidgetItem *item = row >= 0 ? DBGrid2->item(row, column) : nullptr;
    return item ? item->text() : QString();
}

// A box without a selection has index -1, which is raised to 0, the first mode; index 2, 按供应商查询,
// becomes OrderSearch(2). The reload moves to the first hit, so searching also changes the current
// order.
void TfrmPuchAud::search()
{
    reloadFirst(OrderSearch(std::max(ComboBoxQuery->currentIndex(), 0)), EditContent->text());
}

void TfrmPuchAud::SpeedButton4Click()
{
    search();
}

void TfrmPuchAud::EditContentChange()
{
    search();
}

// Choosing 显示全部 takes effect at once and does not use the text in EditContent, which stays in
// place.
void TfrmPuchAud::ComboBoxQueryChange(int index)
{
    // Another mode waits for the next search.
    if (index == int(OrderSearch::All))
        reloadFirst();
}

// Stores the text of one header field in the current order, whether or not it was changed. When
// the write succeeds, the list is read again so that its row shows the new value; after a refusal
// or a database error the list is left alone.
void TfrmPuchAud::writeBack(QWidget *field)
{
    // Has no starting value: each branch below either sets it or returns, and a new branch must do
    // the same.
    HeaderField f;
    QString text;
    if (field == ComboBoxman) {
        f = HeaderField::Manager;
        text = ComboBoxman->currentText();
    } else if (field == EditDate) {
        f = HeaderField::Date;
        text = EditDate->text();
    } else if (field == EditGongMan) {
        f = HeaderField::Supplier;
        text = EditGongMan->text();
    } else if (field == EditMemo) {
        f = HeaderField::Remark;
        text = EditMemo->text();
    } else {
        return;
    }
    // Without a current order there is nothing to write to, for example when the list came back
    // empty.
    if (m_orderId.isEmpty())
        return;
    try {
        writeOrderHeader(okv::db(), m_orderId, f, text);
    } catch (const AuditBillRefused &) {
        m_lines->billGone();
        return;
    } catch (const okv::lines::Refusal &r) {
        // The field keeps what was typed, the order what it had.
        okv::msg::warn(this, appTitle, r.text);
        return;
    } catch (const okv::DbError &e) {
        showError(e);
        return;
    }
    reloadOnCurrent();
}

void TfrmPuchAud::SpeedButton1Click()
{
    // The picker's answer arrives through event(), which changes EditDate. Comparing the text
    // before and after the dialog tells a new date from a cancelled or repeated one, so an
    // unchanged date causes no write.
    const QString before = EditDate->text();
    okv::execModal(renewDialog(frmTime, this));
    // The dialog took the window's activation: the field may never see a
    // focus loss of its own, so a pick is written at once.
    if (EditDate->text() != before)
        writeBack(EditDate);
    EditDate->setFocus(Qt::OtherFocusReason);
}

// The target must be set before the picker opens. As with the date, only a changed supplier text
// is written back, so closing the picker without a choice leaves the order untouched.
void TfrmPuchAud::SpeedButton2Click()
{
    const QString before = EditGongMan->text();
    supplierPickerTarget = 9;
    openSupplierPicker();
    if (EditGongMan->text() != before)
        writeBack(EditGongMan);
    EditGongMan->setFocus(Qt::OtherFocusReason);
}

// Approves the current order with the header as it stands in the fields, including text that has
// not been written back yet. The approval call gets all values together with the field being
// edited, so no separate writeBack is needed first.
void TfrmPuchAud::SpeedButton5Click()
{
    const QModelIndex current = DBGrid1->currentIndex();
    // Needs a current order and a highlighted row that carries a key; otherwise the button does
    // nothing.
    if (m_orderId.isEmpty() || !current.isValid() || m_list->field(current.row(), OcKey).isNull())
        return;
    OrderApproval a;
    // The copied ID also serves the printout further down, so both steps concern the same order
    // whatever m_orderId holds by then.
    a.orderId = m_orderId;
    a.auditor = ComboBox1->currentText();
    a.approvalDate = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    a.manager = ComboBoxman->currentText();
    a.date = EditDate->text();
    a.supplier = EditGongMan->text();
    a.remark = EditMemo->text();
    // The buttons take no focus: the field in hand is the one being edited.
    if (ComboBoxman->hasFocus())
        a.editing = HeaderField::Manager;
    else if (EditDate->hasFocus())
        a.editing = HeaderField::Date;
    else if (EditGongMan->hasFocus())
        a.editing = HeaderField::Supplier;
    else if (EditMemo->hasFocus())
        a.editing = HeaderField::Remark;
    OrderApprovalResult result;
    try {
        result = approvePurchaseOrder(okv::db(), a);
    } catch (const okv::lines::Refusal &r) {
        okv::msg::warn(this, appTitle, r.text); // nothing was stored
        return;
    } catch (const okv::DbError &e) {
        showError(e); // nothing was stored
        return;
    }
    // Set even when the order was not approved, using whatever number the result holds.
    EditNo->setText(result.billNo);
    // The approval is committed whatever becomes of its printout.
    if (result.approved && CheckBox1->isChecked())
        printStored(okv::purchasing::PurchasePrint::Approval, a.orderId);
    // Approved, cancelled or deleted meanwhile: the list again, without a word.
    reloadFirst();
    // The list has been reloaded by now, so the message appears over the remaining orders and no
    // longer over the approved one.
    if (result.approved)
        okv::msg::inform(this, appTitle, orderApprovedText);
}

void TfrmPuchAud::SpeedButton3Click()
{
    const QModelIndex current = DBGrid1->currentIndex();
    if (!current.isValid() || m_list->field(current.row(), OcKey).isNull())
        return;
    // The window may be destroyed while the preview is open. The guarded pointer then becomes
    // null, and the members are not touched after the call returns.
    QPointer<TfrmPuchAud> self(this);
    printStored(okv::purchasing::PurchasePrint::AuditOrder, m_orderId);
    // Fills the fields again from the highlighted row, which replaces any text there that was not
    // written back.
    if (self)
        takeOrder(DBGrid1->currentIndex().row());
}

// True means that no error occurred, not that something was shown: when no printout can be built
// for the ID, the method returns true without a message. Both kinds of error are reported here, so
// callers need not handle them.
bool TfrmPuchAud::printStored(okv::purchasing::PurchasePrint kind, const QString &id)
{
    try {
        if (std::optional<okv::purchasing::StoredPurchasePrint> p =
                okv::purchasing::buildStoredPurchasePrint(okv::db(), kind, id))
            p->report.preview(this);
    } catch (const okv::report::ReportError &e) {
        okv::msg::warn(this, appTitle, e.message());
        return false;
    } catch (const okv::DbError &e) {
        showError(e);
        return false;
    }
    return true;
}

void TfrmPuchAud::SpeedButton6Click()
{
    const QModelIndex current = DBGrid1->currentIndex();
    // Tested before the question, so the user is not asked to confirm when there is no order to
    // cancel.
    if (m_orderId.isEmpty() || !current.isValid() || m_list->field(current.row(), OcKey).isNull())
        return;
    if (!okv::msg::ask(this, QStringLiteral("系统提示"), QStringLiteral("您确定要取消吗?")))
        return;
    try {
        // The current order, whose header and lines are shown; one no longer
        // pending stays as it is.
        cancelPurchaseOrder(okv::db(), m_orderId);
    } catch (const okv::DbError &e) {
        showError(e);
        // After a database error the current order and the highlight stay where they were.
        return;
    }
    reloadFirst();
}

// Hands over only the order's ID; the outcome comes back through event() and the reload callbacks
// set in the constructor.
void TfrmPuchAud::SpeedButtonnewClick()
{
    m_lines->addLines(m_orderId);
}

// The line is named by its key, not by its grid row, so it stays identified even if the grid is
// reloaded meanwhile. Without a current line the key is empty.
void TfrmPuchAud::SpeedButtonMdfClick()
{
    m_lines->editLine(m_orderId, lineCell(LnKey));
}

void TfrmPuchAud::SpeedButtonDelClick()
{
    m_lines->deleteLine(m_orderId, lineCell(LnKey));
}

// Uses the same frmPuchAud that registerReceivers looks up, which is how the pickers and the line
// editor find this window.
void openPuchAud()
{
    openMaximizedList(frmPuchAud);
}
