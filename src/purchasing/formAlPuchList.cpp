#include "formAlPuchList.h"

#include "BillListWindow.h"
#include "FormHelpers.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "formMain.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"
#include "platform/ReportRenderer.h"
#include "platform/WorkbookExport.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace okv::purchasing;
using okv::billlist::HeaderFilter;

namespace {

void prepareGrid(QTableView *grid)
{
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(22);
    grid->verticalHeader()->hide();
}

const int masterWidths[PurchaseListColumnCount] = {0, 0, 140, 90, 100, 220, 90, 220};
const int lineWidths[] = {0, 0, 100, 130, 90, 50, 60, 60, 70, 60, 60, 120, 100, 80, 80, 60};

} // namespace

PurchaseListForm::PurchaseListForm(const PurchaseListKind &kind, const char *objectName, QWidget *parent)
    : QWidget(parent), m_kind(kind)
{
    setObjectName(QLatin1String(objectName));
    setWindowTitle(kind.windowCaption);

    auto *top = new QHBoxLayout;
    DateTimePicker1 = okv::makeDateEdit("DateTimePicker1", this);
    DateTimePicker2 = okv::makeDateEdit("DateTimePicker2", this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems(listSearchCaptions());
    EditContent = okv::makeEdit("EditContent", this);
    SpeedButton4 = okv::makeButton(QStringLiteral("查询"), "SpeedButton4", this);
    SpeedButton1 = okv::makeButton(QStringLiteral("删除"), "SpeedButton1", this);
    SpeedButton1->hide();
    SpeedButton5 = okv::makeButton(QStringLiteral("导出主表"), "SpeedButton5", this);
    SpeedButton2 = okv::makeButton(QStringLiteral("导出明细"), "SpeedButton2", this);
    SpeedButton3 = okv::makeButton(kind.printCaption, "SpeedButton3", this);
    SpeedButton3->setIcon(QIcon::fromTheme(QStringLiteral("document-print"), style()->standardIcon(QStyle::SP_FileIcon)));
    top->addWidget(new QLabel(QStringLiteral("开单日期"), this));
    top->addWidget(DateTimePicker1);
    top->addWidget(new QLabel(QStringLiteral("----"), this));
    top->addWidget(DateTimePicker2);
    top->addWidget(ComboBox1);
    top->addWidget(EditContent, 1);
    top->addWidget(SpeedButton4);
    top->addStretch();
    for (QWidget *w : {SpeedButton1, SpeedButton5, SpeedButton2, SpeedButton3})
        top->addWidget(w);

    m_list = new PurchaseListModel(okv::db(), kind, this);
    m_lines = new PurchaseLinesModel(okv::db(), kind, this);
    connect(m_list, &PurchaseListModel::loadFailed, this,
            [this](const QString &message) { okv::msg::warn(this, appTitle, message); }, Qt::QueuedConnection);

    auto *master = new okv::ArrowRowGrid(this);
    master->setObjectName(QStringLiteral("DBGrid1"));
    master->setModel(m_list);
    master->setSelectionBehavior(QAbstractItemView::SelectRows);
    master->setSelectionMode(QAbstractItemView::SingleSelection);
    master->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1 = master;
    prepareGrid(DBGrid1);
    for (int c = 0; c < PurchaseListColumnCount; ++c)
        DBGrid1->setColumnWidth(c, masterWidths[c]);
    DBGrid1->setColumnHidden(PlId, true);
    DBGrid1->setColumnHidden(PlKey, true);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    DBGrid2 = okv::makeRowGrid("DBGrid2", m_lines, PageControl1);
    prepareGrid(DBGrid2);
    for (int c = 0; c < m_lines->columnCount(); ++c)
        DBGrid2->setColumnWidth(c, lineWidths[c]);
    DBGrid2->setColumnHidden(PnKey, true);
    DBGrid2->setColumnHidden(PnId, true);
    PageControl1->addTab(DBGrid2, kind.linesTab);

    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(DBGrid1);
    split->addWidget(PageControl1);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(2, 2, 2, 2);
    main->addLayout(top);
    main->addWidget(split, 1);

    connect(EditContent, &QLineEdit::textChanged, this, &PurchaseListForm::SpeedButton4Click);
    connect(EditContent, &QLineEdit::returnPressed, this, &PurchaseListForm::SpeedButton4Click);
    connect(SpeedButton4, &QPushButton::clicked, this, &PurchaseListForm::SpeedButton4Click);
    connect(ComboBox1, &QComboBox::activated, this, &PurchaseListForm::ComboBox1Change);
    connect(SpeedButton1, &QPushButton::clicked, this, &PurchaseListForm::SpeedButton1Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &PurchaseListForm::SpeedButton3Click);
    connect(SpeedButton5, &QPushButton::clicked, this, &PurchaseListForm::SpeedButton5Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &PurchaseListForm::SpeedButton2Click);
    // The current bill follows a click, Up, Down and the wheel; the 合计 row
    // is taken only by the wheel, which empties the lines.
    connect(DBGrid1, &QTableView::clicked, this, [this](const QModelIndex &i) { takeIfBill(i.row()); });
    master->arrowMoved = [this] { takeIfBill(DBGrid1->currentIndex().row()); };
    okv::stepRowsOnWheel(DBGrid1, [this](int step) {
        if (!m_list->isOpen())
            return;
        const int row = okv::steppedRow(DBGrid1, step);
        highlight(row);
        selectBill(row);
    });
    okv::stepRowsOnWheel(DBGrid2);

    m_window.widget = this;
    m_window.reloadOpening = [this] { return load(HeaderFilter::opening()); };
    m_window.rowOfId = [this](const QString &id) { return m_list->rowOfId(id); };
    m_window.highlight = [this](int row) { highlight(row); };
    m_window.takeIfBill = [this](int row) { takeIfBill(row); };
    m_window.selectFirstBill = [this] { selectFirstBill(); };
    m_window.showBill = [this](int row) {
        highlight(row);
        selectBill(row);
    };
    m_window.clearBill = [this] {
        m_lines->close();
        selectedBillId.clear();
        selectedBillKey = 0;
    };
    m_window.showError = [this](const std::exception &e) { showError(e); };
}

void PurchaseListForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    SpeedButton1->setVisible(hasPrivilege(51));
    showStatusCaption(m_kind.windowCaption);
    // Restoring a minimised window shows it again; it keeps its rows then.
    if (m_opened)
        return;
    m_opened = true;
    FormShow();
}

void PurchaseListForm::FormShow()
{
    SpeedButton1->setVisible(hasPrivilege(51));
    const QDate today = QDate::currentDate();
    DateTimePicker1->setDate(QDate(today.year(), today.month(), 1));
    DateTimePicker2->setDate(today);
    if (load(HeaderFilter::opening()))
        selectFirstBill();
    EditContent->setFocus();
}

bool PurchaseListForm::load(const HeaderFilter &filter)
{
    try {
        m_list->fill(filter);
    } catch (const okv::DbError &e) {
        showError(e);
        return false;
    }
    return true;
}

void PurchaseListForm::highlight(int row)
{
    okv::selectGridRow(DBGrid1, row, PlBillNo);
}

void PurchaseListForm::selectBill(int row)
{
    selectedBillId = m_list->billId(row);
    selectedBillKey = m_list->billKey(row);
    try {
        m_lines->fill(selectedBillId);
    } catch (const okv::DbError &e) {
        showError(e);
    }
}

void PurchaseListForm::takeIfBill(int row)
{
    if (!m_list->billId(row).isEmpty())
        selectBill(row);
}

void PurchaseListForm::selectFirstBill()
{
    highlight(0);
    selectBill(0);
}

void PurchaseListForm::SpeedButton4Click()
{
    const HeaderFilter filter = listSearchFilter(ListSearch(ComboBox1->currentIndex()), EditContent->text(),
                                                 DateTimePicker1->date(), DateTimePicker2->date());
    if (load(filter))
        selectFirstBill();
}

void PurchaseListForm::ComboBox1Change(int index)
{
    // The other modes wait for the text to change or for 查询.
    if (index != int(ListSearch::All))
        return;
    if (load(HeaderFilter::dates(DateTimePicker1->date(), DateTimePicker2->date())))
        selectFirstBill();
}

void PurchaseListForm::SpeedButton1Click()
{
    if (SpeedButton1->isHidden() || selectedBillId.isEmpty())
        return;
    okv::billlist::deleteBill(m_window, [this] {
        deletePurchaseHeader(okv::db(), m_kind, selectedBillKey, selectedBillId);
    });
}

void PurchaseListForm::SpeedButton3Click()
{
    if (selectedBillId.isEmpty())
        return;
    const QString printed = selectedBillId;
    okv::billlist::printBill(m_window, printed, [this, &printed] {
        if (std::optional<StoredPurchasePrint> p = buildStoredPurchasePrint(okv::db(), m_kind.print, printed)) {
            // The list shows the printed bill alone while its preview is open.
            m_list->fillOne(printed);
            highlight(0);
            p->report.preview(this);
        }
    });
}

void PurchaseListForm::SpeedButton5Click()
{
    if (!m_list->isOpen() || m_list->billId(DBGrid1->currentIndex().row()).isEmpty())
        return;
    okv::billlist::exportHeaders(this, purchaseHeadersExport(*m_list), [this] { highlight(m_list->totalsRow()); });
}

void PurchaseListForm::SpeedButton2Click()
{
    if (m_lines->rowCount() == 0)
        return;
    okv::billlist::exportLines(this, DBGrid2, purchaseLinesExport(*m_lines), PnNo);
}

void PurchaseListForm::showError(const std::exception &e)
{
    const auto *db = dynamic_cast<const okv::DbError *>(&e);
    okv::msg::warn(this, appTitle, db ? db->message() : QString::fromLocal8Bit(e.what()));
}

// ---------------------------------------------------------------------------

TfrmAlPuchList::TfrmAlPuchList(QWidget *parent) : PurchaseListForm(orderListKind(), "frmAlPuchList", parent)
{
}

void openAlPuchList()
{
    openMaximizedList(frmAlPuchList);
}
