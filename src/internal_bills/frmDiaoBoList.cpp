#include "frmDiaoBoList.h"

#include "BillListWindow.h"
#include "FormHelpers.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "formMain.h"
#include "InternalBills.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"
#include "platform/ReportRenderer.h"
#include "platform/WorkbookExport.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace okv::internal;

namespace {

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setFlat(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

okv::ArrowRowGrid *makeGrid(QWidget *parent, const char *name)
{
    auto *g = new okv::ArrowRowGrid(parent);
    g->setObjectName(QLatin1String(name));
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    g->verticalHeader()->setDefaultSectionSize(22);
    g->verticalHeader()->hide();
    return g;
}

const int masterWidths[ListColumnCount] = {0, 0, 130, 80, 90, 160, 80, 80, 160, 80, 80, 80, 80, 80, 80, 80, 80, 0};

} // namespace

TfrmDiaoBoList::TfrmDiaoBoList(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmDiaoBoList"));

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *top = new QHBoxLayout(Panel1);
    top->setContentsMargins(2, 2, 2, 2);
    DateTimePicker1 = okv::makeDateEdit("DateTimePicker1", Panel1);
    DateTimePicker2 = okv::makeDateEdit("DateTimePicker2", Panel1);
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems(searchModeCaptions());
    ComboBox1->setCurrentIndex(int(SearchMode::ShowAll));
    EditContent = new QLineEdit(Panel1);
    EditContent->setObjectName(QStringLiteral("EditContent"));
    EditContent->setFrame(false);
    SpeedButton4 = makeButton(Panel1, "SpeedButton4", QStringLiteral("查询"));
    SpeedButton6 = makeButton(Panel1, "SpeedButton6", QStringLiteral("导出主表"));
    SpeedButton1 = makeButton(Panel1, "SpeedButton1", QStringLiteral("删除"));
    SpeedButton5 = makeButton(Panel1, "SpeedButton5", QStringLiteral("红字反冲"));
    SpeedButton2 = makeButton(Panel1, "SpeedButton2", QStringLiteral("导出"));
    SpeedButton2->setIcon(QIcon::fromTheme(QStringLiteral("x-office-spreadsheet"),
                                           style()->standardIcon(QStyle::SP_FileDialogDetailedView)));
    SpeedButton3 = makeButton(Panel1, "SpeedButton3", QString());
    SpeedButton3->setIcon(QIcon::fromTheme(QStringLiteral("document-print"),
                                           style()->standardIcon(QStyle::SP_FileIcon)));
    top->addWidget(new QLabel(QStringLiteral("开单日期："), Panel1));
    top->addWidget(DateTimePicker1);
    top->addWidget(new QLabel(QStringLiteral("----"), Panel1));
    top->addWidget(DateTimePicker2);
    top->addWidget(ComboBox1);
    top->addWidget(EditContent, 1);
    top->addWidget(SpeedButton4);
    top->addStretch();
    for (QWidget *w : {SpeedButton6, SpeedButton1, SpeedButton5, SpeedButton2, SpeedButton3})
        top->addWidget(w);
    SpeedButton5->setEnabled(bool(reversalDialogOpener));

    m_list = new BillListModel(okv::db(), this);
    m_lines = new BillLinesModel(okv::db(), this);
    connect(m_list, &BillListModel::loadFailed, this,
            [this](const QString &message) { okv::msg::warn(this, appTitle, message); }, Qt::QueuedConnection);

    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto *master = makeGrid(Panel3, "DBGrid1");
    DBGrid1 = master;
    DBGrid1->setModel(m_list);
    okv::billlist::showReversedRows(DBGrid1);
    for (int c = 0; c < ListColumnCount; ++c)
        DBGrid1->setColumnWidth(c, masterWidths[c]);
    for (int c : {LcId, LcKey, LcReversed})
        DBGrid1->setColumnHidden(c, true);
    auto *panel3Layout = new QVBoxLayout(Panel3);
    panel3Layout->setContentsMargins(0, 0, 0, 0);
    panel3Layout->addWidget(DBGrid1);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    DBGrid2 = makeGrid(PageControl1, "DBGrid2");
    DBGrid2->setModel(m_lines);
    okv::billlist::setColumnWidths(DBGrid2, okv::billlist::postedLineWidths());
    PageControl1->addTab(DBGrid2, QStringLiteral("明细"));

    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(Panel3);
    split->addWidget(PageControl1);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(2, 2, 2, 2);
    main->addWidget(Panel1);
    main->addWidget(split, 1);

    connect(EditContent, &QLineEdit::textChanged, this, [this] { EditContentChange(); });
    connect(EditContent, &QLineEdit::returnPressed, this, [this] { EditContentKeyPress(); });
    connect(SpeedButton4, &QPushButton::clicked, this, [this] { SpeedButton4Click(); });
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this](int i) { ComboBox1Change(i); });
    connect(DBGrid1, &QTableView::clicked, this,
            [this](const QModelIndex &i) { DBGrid1CellClick(i.row(), i.column()); });
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &now) {
                if (now.isValid())
                    m_selectedColumn = now.column();
            });
    master->arrowMoved = [this] { DBGrid1ArrowMoved(); };
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(SpeedButton5, &QPushButton::clicked, this, [this] { SpeedButton5Click(); });
    connect(SpeedButton3, &QPushButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(SpeedButton6, &QPushButton::clicked, this, [this] { SpeedButton6Click(); });

    // The wheel reaches the window before its controls.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);

    m_window.widget = this;
    m_window.reloadOpening = [this] { return runHeaderQuery(HeaderFilter::opening()); };
    m_window.rowOfId = [this](const QString &id) { return m_list->rowOfId(id); };
    m_window.highlight = [this](int row) { highlight(row); };
    m_window.takeIfBill = [this](int row) {
        if (!m_list->billId(row).isEmpty() && m_list->columnHasField(m_selectedColumn))
            selectBill(row);
    };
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

void TfrmDiaoBoList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applyDeletePrivilege();
    if (m_opened)
        return;
    m_opened = true;
    FormShow();
}

void TfrmDiaoBoList::applyDeletePrivilege()
{
    SpeedButton1->setVisible(hasPrivilege(51));
}

void TfrmDiaoBoList::applyKind(int kind)
{
    m_kind = kind;
    const ListKind *k = listKind(kind);
    const QString caption = k ? k->windowCaption : QString();
    setWindowTitle(caption);
    showStatusCaption(caption);
    SpeedButton3->setText(k ? k->printCaption : QString());
}

void TfrmDiaoBoList::FormShow()
{
    applyDeletePrivilege();
    const QDate today = QDate::currentDate();
    DateTimePicker1->setDate(QDate(today.year(), today.month(), 1));
    DateTimePicker2->setDate(today);
    m_kind = billKind;
    refreshMasterList();
    selectFirstBill();
    EditContent->setFocus();
    applyKind(billKind);
}

void TfrmDiaoBoList::openKind(int kind)
{
    applyKind(kind);
    refreshMasterList();
    listMasterId = m_list->billId(0);
    selectFirstBill();
}

bool TfrmDiaoBoList::runHeaderQuery(const HeaderFilter &filter)
{
    try {
        m_list->fill(m_kind, filter);
    } catch (const okv::DbError &e) {
        showError(e);
        return false;
    }
    return true;
}

void TfrmDiaoBoList::refreshMasterList()
{
    runHeaderQuery(HeaderFilter::opening());
}

void TfrmDiaoBoList::refreshDetailList()
{
    try {
        m_lines->fill(m_kind, selectedBillId);
    } catch (const okv::DbError &e) {
        showError(e);
    }
}

void TfrmDiaoBoList::highlight(int row)
{
    if (row < 0 || row >= m_list->rowCount())
        return;
    const QModelIndex i = m_list->index(row, m_selectedColumn);
    DBGrid1->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    DBGrid1->scrollTo(i);
}

void TfrmDiaoBoList::selectBill(int row)
{
    selectedBillId = m_list->billId(row);
    selectedBillKey = m_list->billKey(row);
    refreshDetailList();
}

void TfrmDiaoBoList::selectFirstBill()
{
    if (!m_list->isOpen())
        return;
    highlight(0);
    selectBill(0);
}

void TfrmDiaoBoList::search()
{
    const HeaderFilter filter = searchFilter(m_kind, SearchMode(ComboBox1->currentIndex()), EditContent->text(),
                                             DateTimePicker1->date(), DateTimePicker2->date());
    if (runHeaderQuery(filter))
        selectFirstBill();
}

void TfrmDiaoBoList::EditContentChange()
{
    search();
}

void TfrmDiaoBoList::EditContentKeyPress()
{
    search();
}

void TfrmDiaoBoList::SpeedButton4Click()
{
    search();
}

void TfrmDiaoBoList::ComboBox1Change(int index)
{
    // The other modes wait for the text to change or for 查询.
    if (index != int(SearchMode::ShowAll))
        return;
    if (runHeaderQuery(HeaderFilter::dates(DateTimePicker1->date(), DateTimePicker2->date())))
        selectFirstBill();
}

void TfrmDiaoBoList::DBGrid1CellClick(int row, int column)
{
    if (!m_list->isOpen() || m_list->billId(row).isEmpty() || !m_list->columnHasField(column))
        return;
    selectBill(row);
}

void TfrmDiaoBoList::DBGrid1ArrowMoved()
{
    const int row = DBGrid1->currentIndex().row();
    if (!m_list->isOpen() || m_list->billId(row).isEmpty() || !m_list->columnHasField(m_selectedColumn))
        return;
    selectBill(row);
}

bool TfrmDiaoBoList::ApplicationEvents1Message(QEvent *event)
{
    auto *wheel = static_cast<QWheelEvent *>(event);
    const int step = wheel->angleDelta().y() < 0 ? +1 : -1;
    if (DBGrid1->hasFocus()) {
        if (!m_list->isOpen())
            return true;
        const int row = qBound(0, DBGrid1->currentIndex().row() + step, m_list->rowCount() - 1);
        highlight(row);
        // Unlike a click, the wheel makes even the 合计 row current.
        selectBill(row);
        return true;
    }
    if (DBGrid2->hasFocus()) {
        if (m_lines->rowCount() > 0) {
            const int row = qBound(0, DBGrid2->currentIndex().row() + step, m_lines->rowCount() - 1);
            DBGrid2->setCurrentIndex(m_lines->index(row, LnNo));
        }
        return true;
    }
    return false;
}

bool TfrmDiaoBoList::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel && ApplicationEvents1Message(event))
        return true;
    return QWidget::eventFilter(watched, event);
}

void TfrmDiaoBoList::SpeedButton1Click()
{
    if (SpeedButton1->isHidden() || !m_list->isOpen() || selectedBillId.isEmpty())
        return;
    okv::billlist::deleteBill(m_window, [this] { deleteBillHeader(okv::db(), m_kind, selectedBillKey, selectedBillId); });
}

void TfrmDiaoBoList::SpeedButton5Click()
{
    if (!m_list->isOpen() || selectedBillId.isEmpty())
        return;
    std::optional<okv::billlist::StoredBillState> state;
    try {
        state = okv::billlist::storedBillState(okv::db(), okv::internal::kindInfo(m_kind)->headerTable,
                                               QStringLiteral("摘要"), selectedBillKey);
    } catch (const okv::DbError &e) {
        showError(e);
        return;
    }
    if (!state)
        return;
    okv::reversal::openReversal(this, {3, m_kind, selectedBillId, state->remark, state->reversed});
}

void TfrmDiaoBoList::SpeedButton3Click()
{
    if (!m_list->isOpen() || selectedBillId.isEmpty())
        return;
    const QString printed = selectedBillId;
    okv::billlist::printBill(m_window, printed, [this, &printed] {
        if (std::optional<ListPrint> p = buildListPrint(okv::db(), m_kind, printed)) {
            detailLineCount = p->lineCount;
            p->report.preview(this);
        }
    });
}

void TfrmDiaoBoList::SpeedButton2Click()
{
    exportDetailToExcel();
}

void TfrmDiaoBoList::SpeedButton6Click()
{
    exportMasterToExcel();
}

void TfrmDiaoBoList::exportMasterToExcel()
{
    const int row = DBGrid1->currentIndex().row();
    if (!m_list->isOpen() || m_list->billId(row).isEmpty() || !m_list->columnHasField(m_selectedColumn))
        return;
    okv::billlist::exportHeaders(this, headersExportTable(*m_list), [this] { highlight(m_list->totalsRow()); });
}

void TfrmDiaoBoList::exportDetailToExcel()
{
    if (!m_list->isOpen() || m_lines->rowCount() == 0)
        return;
    okv::billlist::exportLines(this, DBGrid2, linesExportTable(*m_lines), LnNo);
}

void TfrmDiaoBoList::showError(const std::exception &e)
{
    if (auto *db = dynamic_cast<const okv::DbError *>(&e)) {
        okv::msg::warn(this, appTitle, db->message());
        return;
    }
    okv::msg::warn(this, appTitle, QString::fromLocal8Bit(e.what()));
}

void openDiaoBoList(int kind)
{
    billKind = kind;
    CloseOtherChildren<TfrmDiaoBoList>();
    const bool wasOpen = frmDiaoBoList;
    TfrmDiaoBoList *list = ShowChildForm(frmDiaoBoList);
    if (!list)
        return;
    if (!wasOpen)
        if (auto *sub = qobject_cast<QMdiSubWindow *>(list->parentWidget()))
            sub->showMaximized();
    list->openKind(kind);
}
