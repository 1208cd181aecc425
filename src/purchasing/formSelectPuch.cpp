/*
 * Lets the user find a source bill and copies its lines to the bill form that opened the dialog.
 * Searches end in reloadFirst, which fills m_list and takes row 0; moving through the list takes
 * other rows. takeBill sets m_billId and m_supplierText and has loadLines fill m_lines and the
 * lower grid. importBill works from that state, puts one line after another into the shared
 * currentFit and sends each on. billPickerMode must be set before the dialog is built, because the
 * constructor copies it.
 */
#include "formSelectPuch.h"

#include "BillPicker.h"
#include "FormHelpers.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"
#include "platform/Modal.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace okv::purchasing;

TfrmSelectPuch::TfrmSelectPuch(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_mode(billPickerMode)
{
    setObjectName(QStringLiteral("frmSelectPuch"));
    setWindowTitle(QStringLiteral("选择采购单"));
    resize(820, 560);

    Label1 = new QLabel(QStringLiteral("双击选择采购单"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ComboBoxQuery = new QComboBox(this);
    ComboBoxQuery->setObjectName(QStringLiteral("ComboBoxQuery"));
    ComboBoxQuery->addItems({QStringLiteral("显示全部"), QStringLiteral("按单据编号查询"), QStringLiteral("按供应商查询"),
                             QStringLiteral("按经办人查询")});
    EditContent = okv::makeEdit("EditContent", this);
    SpeedButton1 = okv::makeButton(QStringLiteral("查询"), "SpeedButton1", this);
    auto *top = new QHBoxLayout;
    top->addWidget(Label1);
    top->addStretch();
    top->addWidget(ComboBoxQuery);
    top->addWidget(EditContent, 1);
    top->addWidget(SpeedButton1);

    m_list = new PickerBillList(okv::db(), this);
    // Queued, so the modal warning opens from the event loop and not in the middle of the list's
    // own loading.
    connect(m_list, &PickerBillList::loadFailed, this,
            [this](const QString &message) { okv::msg::warn(this, appTitle, message); }, Qt::QueuedConnection);
    DBGrid1 = okv::makeRowGrid("DBGrid1", m_list, this);
    // A reset of the list shows every column again; the grid's own handling runs first.
    connect(m_list, &QAbstractItemModel::modelReset, this, [this] {
        DBGrid1->setColumnHidden(PcId, true);
        DBGrid1->setColumnHidden(PcKey, true);
    });

    DBGrid2 = new QTableWidget(0, LineColumnCount, this);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    DBGrid2->setHorizontalHeaderLabels({QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("规格"),
                                        QStringLiteral("单位"), QStringLiteral("数量"), QStringLiteral("单价"),
                                        QStringLiteral("金额"), QStringLiteral("仓位"), QStringLiteral("辅助数量"),
                                        QStringLiteral("辅助单位"), QStringLiteral("条码"), QStringLiteral("类别"),
                                        QStringLiteral("供应商"), QStringLiteral("换算比率")});
    DBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid2->verticalHeader()->hide();

    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(DBGrid1, 3);
    main->addWidget(DBGrid2, 2);

    connect(EditContent, &QLineEdit::textChanged, this, &TfrmSelectPuch::EditContentChange);
    connect(SpeedButton1, &QPushButton::clicked, this, &TfrmSelectPuch::SpeedButton1Click);
    connect(ComboBoxQuery, &QComboBox::activated, this, &TfrmSelectPuch::ComboBoxQueryChange);
    // Whatever moves the list's cursor (the arrows, a click, PageDown, Ctrl+End)
    // shows that bill's lines, and the import takes that bill.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &now) {
        if (now.isValid() && m_list->isDataRow(now.row()) && m_list->billId(now.row()) != m_billId)
            takeBill(now.row());
    });
    // Clicking the row that is already current emits no currentRowChanged, so the click is handled
    // here as well. After an ordinary click the bill is already taken, and comparing the IDs
    // avoids a second read.
    connect(DBGrid1, &QTableView::clicked, this, [this](const QModelIndex &i) {
        if (m_list->isDataRow(i.row()) && m_list->billId(i.row()) != m_billId)
            takeBill(i.row());
    });
    connect(DBGrid1, &QTableView::doubleClicked, this, [this](const QModelIndex &i) {
        if (m_list->isDataRow(i.row()))
            importBill();
    });
    // A wheel notch over the focused list or search box moves to the next or previous bill.
    okv::stepRowsOnWheel(DBGrid1, [this](int delta) { step(delta); }, okv::WheelRows::OverFocused, {EditContent});

    // Key preview: the picker sees every key of its controls first.
    for (QWidget *w : {static_cast<QWidget *>(ComboBoxQuery), static_cast<QWidget *>(EditContent),
                       static_cast<QWidget *>(SpeedButton1), static_cast<QWidget *>(DBGrid1),
                       static_cast<QWidget *>(DBGrid2)})
        w->installEventFilter(this);
}

void TfrmSelectPuch::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    formShow();
}

void TfrmSelectPuch::formShow()
{
    if (m_loaded)
        return;
    m_loaded = true;
    reloadFirst();
    // Typing searches at once; Up, Down and Enter work from there as well.
    EditContent->setFocus();
}

void TfrmSelectPuch::keyPressEvent(QKeyEvent *event)
{
    // Reached when no filtered control used the key. The source is then the dialog itself, so
    // Enter imports and never searches.
    if (!previewKey(this, event))
        QDialog::keyPressEvent(event);
}

bool TfrmSelectPuch::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps the key from the control: Up and Down do not change the search mode in
    // the combo box, and Enter on the focused button imports.
    if (event->type() == QEvent::KeyPress && previewKey(static_cast<QWidget *>(watched), static_cast<QKeyEvent *>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

bool TfrmSelectPuch::previewKey(QWidget *source, QKeyEvent *key)
{
    // The numeric pad's Enter carries KeypadModifier, which is dropped so that it works like
    // Return. Combinations such as Ctrl+End go on to the control.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_Up:
        step(-1);
        return true;
    case Qt::Key_Down:
        step(1);
        return true;
    // Passed on, Esc would reach QDialog, which closes on it.
    case Qt::Key_Escape:
        return true; // the picker closes only by its close button or an import
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With no bill taken, Enter in the search box searches and moves to the list, so a second
        // Enter can import. With one taken, typing has already searched, and Enter imports at
        // once.
        if (source == EditContent && m_billId.isEmpty()) {
            search();
            DBGrid1->setFocus();
        } else {
            importBill();
        }
        return true;
    default:
        return false;
    }
}

void TfrmSelectPuch::showError(const std::exception &e)
{
    const auto *db = dynamic_cast<const okv::DbError *>(&e);
    okv::msg::warn(this, appTitle, db ? db->message() : QString::fromLocal8Bit(e.what()));
}

void TfrmSelectPuch::reloadFirst(BillSearch kind, const QString &text)
{
    try {
        m_list->search(m_mode, kind, text);
    } catch (const okv::DbError &e) {
        showError(e);
    }
    // Also runs after a failed search, on whatever the list then holds. takeBill is called
    // outright because selecting row 0 signals nothing when it is already current.
    okv::selectGridRow(DBGrid1, 0, PcBillNo);
    takeBill(0);
}

void TfrmSelectPuch::step(int delta)
{
    const int row = okv::steppedRow(DBGrid1, delta);
    if (!m_list->isDataRow(row))
        return;
    okv::selectGridRow(DBGrid1, row, PcBillNo);
    // Selecting the row normally takes the bill through currentRowChanged; this catches the case
    // where it did not.
    if (m_list->billId(row) != m_billId)
        takeBill(row);
}

void TfrmSelectPuch::takeBill(int row)
{
    // Set before the lines are read: if that fails, the bill stays selected with an empty grid,
    // and importBill reads its lines again.
    m_billId = m_list->billId(row);
    m_supplierText = m_list->supplierText(row);
    try {
        loadLines();
    } catch (const okv::DbError &e) {
        showError(e);
    }
}

void TfrmSelectPuch::loadLines()
{
    // Cleared before the query, so a failed read leaves no lines of the previous bill behind.
    m_lines.clear();
    const QSignalBlocker quiet(DBGrid2);
    DBGrid2->setRowCount(0);
    m_lines = pickerBillLines(okv::db(), m_mode, m_billId);
    DBGrid2->setRowCount(int(m_lines.size()));
    for (int r = 0; r < m_lines.size(); ++r) {
        const PickedLine &l = m_lines.at(r);
        // The order must match LineColumn and the header labels: l.no goes to column 0 (LnNo),
        // l.ratio to column 13 (LnRatio).
        const QStringList cells = {l.no, l.name, l.spec, l.unit, l.quantity, l.price, l.amount,
                                   l.location, l.auxQuantity, l.auxUnit, l.barcode, l.category, l.supplier, l.ratio};
        for (int c = 0; c < cells.size(); ++c)
            DBGrid2->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }
}

void TfrmSelectPuch::search()
{
    // The combo index is cast straight to BillSearch, so the entries must keep the enum's order.
    // An index of -1, nothing chosen, becomes 0.
    reloadFirst(BillSearch(std::max(ComboBoxQuery->currentIndex(), 0)), EditContent->text());
}

void TfrmSelectPuch::SpeedButton1Click()
{
    search();
}

void TfrmSelectPuch::EditContentChange()
{
    search();
}

void TfrmSelectPuch::ComboBoxQueryChange(int index)
{
    // Another kind waits for the next search.
    if (index == int(BillSearch::All))
        reloadFirst();
}

void TfrmSelectPuch::importBill()
{
    if (m_billId.isEmpty())
        return;
    // Both reads come before the first line is sent, so a database error leaves the picker open
    // with nothing handed over.
    try {
        currentCustom.partnerCode = supplierCodeForText(okv::db(), m_supplierText);
        // The lines as stored now, shown as they go.
        loadLines();
    } catch (const okv::DbError &e) {
        showError(e);
        return;
    }
    // currentFit holds a single line, so each one is sent before the next overwrites it.
    for (const PickedLine &l : std::as_const(m_lines)) {
        currentFit.fitNo = l.no;
        currentFit.fitName = l.name;
        currentFit.fitSpec = l.spec;
        currentFit.fitAuxUnit = l.auxUnit;
        currentFit.fitUnit = l.unit;
        currentFit.fitAuxQuantity = l.auxQuantity;
        currentFit.fitQuantity = l.quantity;
        currentFit.fitUnitPrice = l.price;
        currentFit.fitAmount = l.amount;
        currentFit.fitCategory = l.category;
        currentFit.fitSupplier = l.supplier;
        currentFit.fitBarcode = l.barcode;
        currentFit.fitLocation = l.location;
        currentFit.fitConversionRate = l.ratio;
        // An ID left from an earlier pick would name another goods row.
        currentFit.fitGoodsId.clear();
        // Goes up by one per line and is not reset here: three lines sent take a count of 5 to 8.
        ++currentFit.fitLineCount;
        okv::billpicker::sendImportedLine(m_mode);
    }
    close();
}

int openSelectPuch(const QString &caption, const QString &prompt)
{
    // The dialog cannot be reused for another mode: m_mode is fixed at construction, and m_loaded
    // lets formShow load only once.
    TfrmSelectPuch *picker = renewDialog(frmSelectPuch);
    picker->setWindowTitle(caption);
    picker->Label1->setText(prompt);
    return okv::execModal(picker);
}
