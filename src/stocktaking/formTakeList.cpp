/*
 * Shows stocktaking bills in an upper grid and the lines of the selected bill in a lower one, each
 * fed by its own paged model. A search, a click, an arrow key or the wheel ends in selectBill,
 * which remembers the bill's id, key and manager and then loads its lines. Delete, export and
 * print work from those remembered fields, not from the grid's current row, so moving the
 * highlight alone does not change what they act on. The first show fills the list; later shows
 * keep what is there.
 */
#include "formTakeList.h"

#include "BillListWindow.h"
#include "FormHelpers.h"
#include "StocktakeLists.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "views/Workspace.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"
#include "platform/print/ReportRenderer.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace okv::stocktaking;
using okv::paged::PagedListModel;

namespace {

// billWidths is applied to the bill grid and lineWidths to the line grid, each after a successful
// fill.
const QList<int> billWidths = {0, 0, 120, 120, 100, 100, 100};
const QList<int> lineWidths = {0, 0, 100, 150, 50, 40, 40, 40, 50, 60, 60, 70, 70};

// Fixed mode gives every row the same 22 pixels whatever its content and keeps the user from
// resizing rows. The hidden vertical header still governs the row heights.
void prepareGrid(QTableView *grid)
{
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(22);
    grid->verticalHeader()->hide();
}

} // namespace

TfrmTakeList::TfrmTakeList(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmTakeList"));
    setWindowTitle(QStringLiteral("盘点单"));

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // The box is editable, but NoInsert keeps typed text out of the list. This matters because an
    // entry's index is the search mode handed to takeBills: an added entry would be a mode of its
    // own.
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->addItems(takeBillSearchModes());
    ComboBox1->setCurrentIndex(0);
    ComboBox1->setMinimumWidth(150);
    Edit1 = okv::makeEdit("Edit1", this);
    SpeedButton3 = okv::makeButton(QStringLiteral("查询"), "SpeedButton3", this);
    SpeedButton3->setFlat(true);
    SpeedButton1 = okv::makeButton(QStringLiteral("删除"), "SpeedButton1", this);
    SpeedButton1->setFlat(true);
    // Stays hidden until showEvent has looked at the privilege.
    SpeedButton1->hide();
    SpeedButton4 = okv::makeButton(QStringLiteral("盘点单"), "SpeedButton4", this);
    SpeedButton4->setFlat(true);
    SpeedButton4->setIcon(QIcon::fromTheme(QStringLiteral("document-print"), style()->standardIcon(QStyle::SP_FileIcon)));
    SpeedButton2 = okv::makeButton(QString(), "SpeedButton2", this);
    SpeedButton2->setFlat(true);
    SpeedButton2->setIcon(QIcon::fromTheme(QStringLiteral("x-office-spreadsheet"),
                                           style()->standardIcon(QStyle::SP_FileDialogDetailedView)));
    SpeedButton2->setToolTip(QStringLiteral("导出明细"));

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("查询："), this));
    top->addWidget(ComboBox1);
    top->addWidget(Edit1, 1);
    top->addWidget(SpeedButton3);
    top->addStretch();
    top->addWidget(SpeedButton1);
    top->addWidget(SpeedButton4);
    top->addWidget(SpeedButton2);

    m_bills = new PagedListModel(okv::db(), this);
    m_lines = new PagedListModel(okv::db(), this);
    auto *master = new okv::ArrowRowGrid(this);
    master->setObjectName(QStringLiteral("DBGrid1"));
    master->setModel(m_bills);
    master->setSelectionBehavior(QAbstractItemView::SelectRows);
    master->setSelectionMode(QAbstractItemView::SingleSelection);
    master->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1 = master;
    prepareGrid(DBGrid1);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    DBGrid2 = okv::makeRowGrid("DBGrid2", m_lines, PageControl1);
    prepareGrid(DBGrid2);
    PageControl1->addTab(DBGrid2, QStringLiteral("盘点明细"));

    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(DBGrid1);
    split->addWidget(PageControl1);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(2, 2, 2, 2);
    main->addLayout(top);
    main->addWidget(split, 1);

    // Each change of the text runs the search at once; Enter and the button repeat it with the
    // text unchanged.
    connect(Edit1, &QLineEdit::textChanged, this, &TfrmTakeList::SpeedButton3Click);
    connect(Edit1, &QLineEdit::returnPressed, this, &TfrmTakeList::SpeedButton3Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TfrmTakeList::SpeedButton3Click);
    // activated comes only from a choice by the user, also when the same entry is picked again, so
    // setCurrentIndex in code never reloads the list.
    connect(ComboBox1, &QComboBox::activated, this, &TfrmTakeList::ComboBox1Change);
    connect(SpeedButton1, &QPushButton::clicked, this, &TfrmTakeList::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TfrmTakeList::SpeedButton2Click);
    connect(SpeedButton4, &QPushButton::clicked, this, &TfrmTakeList::SpeedButton4Click);
    // The selected bill follows a click, Up, Down and the wheel; page keys,
    // Home and End move the cursor only.
    connect(DBGrid1, &QTableView::clicked, this, [this](const QModelIndex &i) { takeIfBill(i.row()); });
    master->arrowMoved = [this] { takeIfBill(DBGrid1->currentIndex().row()); };
    okv::stepRowsOnWheel(
        DBGrid1,
        [this](int step) {
            if (!m_bills->isOpen())
                return;
            const int row = okv::steppedRow(DBGrid1, step);
            highlight(row);
            takeIfBill(row);
        },
        okv::WheelRows::WhileFocused);
    okv::stepRowsOnWheel(DBGrid2, {}, okv::WheelRows::WhileFocused);
    // Queued, so the model returns from the call that emitted loadFailed before the modal message
    // box starts its own event loop.
    for (PagedListModel *m : {m_bills, m_lines})
        connect(m, &PagedListModel::loadFailed, this,
                [this](const QString &message) { okv::msg::warn(this, appTitle, message); }, Qt::QueuedConnection);
}

// The privilege and the caption are refreshed on every show, the list is filled on the first only.
// m_opened is set before formShow, so a show event arriving during the fill cannot start a second
// one.
void TfrmTakeList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    SpeedButton1->setVisible(hasPrivilege(51));
    showStatusCaption(windowTitle());
    if (m_opened)
        return;
    m_opened = true;
    formShow();
}

void TfrmTakeList::formShow()
{
    refreshMasterList();
    takeIfBill(0);
    highlight(0);
    Edit1->setFocus();
}

// False means the read failed and the user has been told; callers then stop and leave the
// remembered bill as it was.
bool TfrmTakeList::fillBills(int mode, const QString &text)
{
    try {
        m_bills->fill(takeBills(okv::db(), mode, text));
    } catch (const okv::DbError &e) {
        showError(e);
        return false;
    }
    okv::billlist::setColumnWidths(DBGrid1, billWidths);
    return true;
}

void TfrmTakeList::refreshMasterList()
{
    fillBills(0, QString());
}

void TfrmTakeList::highlight(int row)
{
    okv::selectGridRow(DBGrid1, row, TakeBillNo);
}

// Does not check the row, unlike takeIfBill. A field without a value reads as an empty string or
// 0, which is how a search without results clears the selection: id "" and key 0 are what the
// export and delete handlers test for. The mode and text go on to takeLines, so the search also
// reaches the lines query.
void TfrmTakeList::selectBill(int row, int mode, const QString &text)
{
    selectedBillId = m_bills->field(row, TakeBillId).toString();
    selectedBillKey = m_bills->field(row, TakeBillKey).toLongLong();
    selectedManager = m_bills->field(row, TakeBillManager).toString();
    try {
        m_lines->fill(takeLines(okv::db(), selectedBillId, mode, text));
    } catch (const okv::DbError &e) {
        showError(e);
        return;
    }
    okv::billlist::setColumnWidths(DBGrid2, lineWidths);
}

// A row that holds no bill leaves the remembered bill and its lines untouched.
void TfrmTakeList::takeIfBill(int row)
{
    if (m_bills->isDataRow(row) && !m_bills->field(row, TakeBillId).toString().isEmpty())
        selectBill(row);
}

void TfrmTakeList::SpeedButton3Click()
{
    // A mode typed into the box that is none of its entries searches nothing.
    const int mode = ComboBox1->findText(ComboBox1->currentText(), Qt::MatchExactly);
    if (mode < 0)
        return;
    const QString text = Edit1->text();
    if (!fillBills(mode, text))
        return;
    highlight(0);
    // No bill found: none selected, no lines.
    selectBill(0, mode, text);
}

// Only entry 0 acts at once, and it lists with an empty text whatever Edit1 holds. For any other
// index the condition is already true, so fillBills is not called.
void TfrmTakeList::ComboBox1Change(int index)
{
    // The other modes wait for the text to change or for 查询.
    if (index != 0 || !fillBills(0, QString()))
        return;
    highlight(0);
    takeIfBill(0);
}

void TfrmTakeList::SpeedButton1Click()
{
    // isHidden reports the button's own state, set from the privilege in showEvent, and not
    // whether the window is on screen.
    if (SpeedButton1->isHidden() || selectedBillKey == 0)
        return;
    // Copied, because the callbacks below can change or zero selectedBillKey while the deletion is
    // under way; the lambda must keep the key of the bill chosen at the start.
    const qlonglong key = selectedBillKey;
    okv::billlist::ListWindow w;
    w.widget = this;
    w.reloadOpening = [this] { return fillBills(0, QString()); };
    w.highlight = [this](int row) { highlight(row); };
    w.takeIfBill = [this](int row) { takeIfBill(row); };
    // Resets all three fields together with the lines, so that a further delete or export finds no
    // bill selected.
    w.clearBill = [this] {
        m_lines->close();
        selectedBillId.clear();
        selectedBillKey = 0;
        selectedManager.clear();
    };
    w.showError = [this](const std::exception &e) { showError(e); };
    okv::billlist::deleteBill(w, [key] { deleteTakeBill(okv::db(), key); });
}

void TfrmTakeList::SpeedButton2Click()
{
    if (selectedBillId.isEmpty() || m_lines->dataRowCount() == 0)
        return;
    // The table is built completely before exportLines is called, so a database error ends the
    // export before it begins.
    okv::workbook::Table table;
    try {
        table = takeLinesExport(*m_lines);
    } catch (const okv::DbError &e) {
        showError(e);
        return;
    }
    okv::billlist::exportLines(this, DBGrid2, table, TakeLineNo);
}

void TfrmTakeList::SpeedButton4Click()
{
    try {
        buildTakeReport(okv::db(), selectedBillId, selectedManager).preview(this);
    } catch (const okv::report::ReportError &e) {
        okv::msg::warn(this, appTitle, e.message());
    } catch (const okv::DbError &e) {
        showError(e);
    }
}

void TfrmTakeList::showError(const std::exception &e)
{
    // The pointer form of dynamic_cast yields null for other exceptions instead of throwing. Those
    // carry only what(), whose bytes are read in the local 8-bit encoding.
    const auto *db = dynamic_cast<const okv::DbError *>(&e);
    okv::msg::warn(this, appTitle, db ? db->message() : QString::fromLocal8Bit(e.what()));
}

void openTakeList()
{
    openMaximizedList(frmTakeList);
}
