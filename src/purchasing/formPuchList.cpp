#include "formPuchList.h"

#include "BillListWindow.h"
#include "FormHelpers.h"
#include "ReceiptPrint.h"
#include "Reversal.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "formMain.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"
#include "platform/ReportRenderer.h"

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

const int masterWidths[ReceiptListColumnCount] = {0, 0, 140, 90, 100, 200, 80, 80, 80, 160, 80, 80, 80, 80, 100, 0};

} // namespace

TfrmPuchList::TfrmPuchList(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmPuchList"));
    setWindowTitle(QStringLiteral("采购入库单"));

    auto *top = new QHBoxLayout;
    DateTimePicker1 = okv::makeDateEdit("DateTimePicker1", this);
    DateTimePicker2 = okv::makeDateEdit("DateTimePicker2", this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems(receiptSearchCaptions());
    EditContent = okv::makeEdit("EditContent", this);
    SpeedButton4 = okv::makeButton(QStringLiteral("查询"), "SpeedButton4", this);
    SpeedButton6 = okv::makeButton(QStringLiteral("导出主表"), "SpeedButton6", this);
    SpeedButton5 = okv::makeButton(QStringLiteral("红字反冲"), "SpeedButton5", this);
    SpeedButton1 = okv::makeButton(QStringLiteral("删除"), "SpeedButton1", this);
    SpeedButton1->hide();
    SpeedButton2 = okv::makeButton(QString(), "SpeedButton2", this);
    SpeedButton2->setIcon(QIcon::fromTheme(QStringLiteral("x-office-spreadsheet"),
                                           style()->standardIcon(QStyle::SP_FileDialogDetailedView)));
    SpeedButton2->setToolTip(QStringLiteral("导出入库明细"));
    SpeedButton3 = okv::makeButton(QStringLiteral("入库单"), "SpeedButton3", this);
    SpeedButton3->setIcon(QIcon::fromTheme(QStringLiteral("document-print"), style()->standardIcon(QStyle::SP_FileIcon)));
    top->addWidget(new QLabel(QStringLiteral("开单日期："), this));
    top->addWidget(DateTimePicker1);
    top->addWidget(new QLabel(QStringLiteral("----"), this));
    top->addWidget(DateTimePicker2);
    top->addWidget(ComboBox1);
    top->addWidget(EditContent, 1);
    top->addWidget(SpeedButton4);
    top->addStretch();
    // 删除 has a place of its own beside 红字反冲.
    for (QWidget *w : {SpeedButton6, SpeedButton5, SpeedButton1, SpeedButton2, SpeedButton3})
        top->addWidget(w);
    SpeedButton5->setEnabled(bool(reversalDialogOpener));

    m_list = new ReceiptListModel(okv::db(), this);
    m_lines = new ReceiptLinesModel(okv::db(), this);
    connect(m_list, &ReceiptListModel::loadFailed, this,
            [this](const QString &message) { okv::msg::warn(this, appTitle, message); }, Qt::QueuedConnection);

    auto *master = new okv::ArrowRowGrid(this);
    master->setObjectName(QStringLiteral("DBGrid1"));
    master->setModel(m_list);
    master->setSelectionBehavior(QAbstractItemView::SelectRows);
    master->setSelectionMode(QAbstractItemView::SingleSelection);
    master->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1 = master;
    prepareGrid(DBGrid1);
    okv::billlist::showReversedRows(DBGrid1);
    for (int c = 0; c < ReceiptListColumnCount; ++c)
        DBGrid1->setColumnWidth(c, masterWidths[c]);
    for (int c : {RcId, RcKey, RcReversed})
        DBGrid1->setColumnHidden(c, true);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    DBGrid2 = okv::makeRowGrid("DBGrid2", m_lines, PageControl1);
    prepareGrid(DBGrid2);
    okv::billlist::layPostedLines(DBGrid2);
    PageControl1->addTab(DBGrid2, QStringLiteral("入库明细"));

    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(DBGrid1);
    split->addWidget(PageControl1);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(2, 2, 2, 2);
    main->addLayout(top);
    main->addWidget(split, 1);

    connect(EditContent, &QLineEdit::textChanged, this, &TfrmPuchList::SpeedButton4Click);
    connect(EditContent, &QLineEdit::returnPressed, this, &TfrmPuchList::SpeedButton4Click);
    connect(SpeedButton4, &QPushButton::clicked, this, &TfrmPuchList::SpeedButton4Click);
    connect(ComboBox1, &QComboBox::activated, this, &TfrmPuchList::ComboBox1Change);
    connect(SpeedButton1, &QPushButton::clicked, this, &TfrmPuchList::SpeedButton1Click);
    connect(SpeedButton5, &QPushButton::clicked, this, &TfrmPuchList::SpeedButton5Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TfrmPuchList::SpeedButton3Click);
    connect(SpeedButton6, &QPushButton::clicked, this, &TfrmPuchList::SpeedButton6Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TfrmPuchList::SpeedButton2Click);
    // The current receipt follows a click, Up, Down and the wheel; the 合计
    // row is taken only by the wheel, which empties the lines.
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
        DBGrid1->setUpdatesEnabled(false);
        highlight(row);
        DBGrid1->setUpdatesEnabled(true);
        selectBill(row);
    };
    m_window.clearBill = [this] {
        m_lines->close();
        selectedBillId.clear();
        selectedBillKey = 0;
    };
    m_window.showError = [this](const std::exception &e) { showError(e); };
}

void TfrmPuchList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    SpeedButton1->setVisible(hasPrivilege(51));
    SpeedButton5->setEnabled(bool(reversalDialogOpener));
    showStatusCaption(windowTitle());
    // Restoring a minimised window shows it again; it keeps its rows then.
    if (m_opened)
        return;
    m_opened = true;
    FormShow();
}

void TfrmPuchList::FormShow()
{
    SpeedButton1->setVisible(hasPrivilege(51));
    const QDate today = QDate::currentDate();
    DateTimePicker1->setDate(QDate(today.year(), today.month(), 1));
    DateTimePicker2->setDate(today);
    refreshMasterList();
    selectFirstBill();
    EditContent->setFocus();
}

bool TfrmPuchList::load(const HeaderFilter &filter)
{
    try {
        m_list->fill(filter);
    } catch (const okv::DbError &e) {
        showError(e);
        return false;
    }
    return true;
}

void TfrmPuchList::refreshMasterList()
{
    load(HeaderFilter::opening());
}

void TfrmPuchList::refreshDetailList()
{
    try {
        m_lines->fill(selectedBillId);
    } catch (const okv::DbError &e) {
        showError(e);
    }
}

void TfrmPuchList::highlight(int row)
{
    okv::selectGridRow(DBGrid1, row, RcBillNo);
}

void TfrmPuchList::selectBill(int row)
{
    selectedBillId = m_list->billId(row);
    selectedBillKey = m_list->billKey(row);
    refreshDetailList();
}

void TfrmPuchList::takeIfBill(int row)
{
    if (!m_list->billId(row).isEmpty())
        selectBill(row);
}

void TfrmPuchList::selectFirstBill()
{
    if (!m_list->isOpen())
        return;
    highlight(0);
    selectBill(0);
}

void TfrmPuchList::SpeedButton4Click()
{
    const HeaderFilter filter = receiptSearchFilter(ReceiptSearch(ComboBox1->currentIndex()), EditContent->text(),
                                                    DateTimePicker1->date(), DateTimePicker2->date());
    if (load(filter))
        selectFirstBill();
}

void TfrmPuchList::ComboBox1Change(int index)
{
    // The other modes wait for the text to change or for 查询.
    if (index != int(ReceiptSearch::All))
        return;
    if (load(HeaderFilter::dates(DateTimePicker1->date(), DateTimePicker2->date())))
        selectFirstBill();
}

void TfrmPuchList::SpeedButton1Click()
{
    if (SpeedButton1->isHidden() || selectedBillId.isEmpty())
        return;
    okv::billlist::deleteBill(m_window, [this] { deleteReceiptHeader(okv::db(), selectedBillKey, selectedBillId); });
}

void TfrmPuchList::SpeedButton5Click()
{
    if (!SpeedButton5->isEnabled() || selectedBillId.isEmpty())
        return;
    // The flag as stored now: the list is not reloaded after a reversal, so
    // its row may still read as not reversed.
    std::optional<ReceiptState> state;
    try {
        state = storedReceiptState(okv::db(), selectedBillKey);
    } catch (const okv::DbError &e) {
        showError(e);
        return;
    }
    if (!state)
        return;
    okv::reversal::openReversal(this, {1, 0, selectedBillId, state->remark, state->reversed,
                                       QStringLiteral("此项采购单据已经红字反冲操作被取消")});
}

void TfrmPuchList::SpeedButton3Click()
{
    if (selectedBillId.isEmpty())
        return;
    const QString printed = selectedBillId;
    okv::billlist::printBill(m_window, printed, [this, &printed] {
        if (std::optional<StoredReceiptPrint> p = buildStoredReceiptPrint(okv::db(), printed)) {
            // The list shows the printed receipt alone while its preview is open.
            m_list->fillOne(printed);
            highlight(0);
            p->report.preview(this);
        }
    });
}

void TfrmPuchList::SpeedButton6Click()
{
    if (!m_list->isOpen() || m_list->billId(DBGrid1->currentIndex().row()).isEmpty())
        return;
    okv::billlist::exportHeaders(this, receiptHeadersExport(*m_list), [this] { highlight(m_list->totalsRow()); });
}

void TfrmPuchList::SpeedButton2Click()
{
    if (m_lines->rowCount() == 0)
        return;
    okv::billlist::exportLines(this, DBGrid2, receiptLinesExport(*m_lines), okv::billlist::LnNo);
}

void TfrmPuchList::showError(const std::exception &e)
{
    const auto *db = dynamic_cast<const okv::DbError *>(&e);
    okv::msg::warn(this, appTitle, db ? db->message() : QString::fromLocal8Bit(e.what()));
}

void openPuchList()
{
    openMaximizedList(frmPuchList);
}
