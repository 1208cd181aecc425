/*
 * Shows the goods list in a grid and lets the user narrow it, step through it, delete, export and
 * open the goods dialogs. The search field, the trees and 低于警戒库存 each produce a GoodsFilter that
 * goes through fillList into m_list. Edits and postings come back as form messages or through
 * stockMoved and end in ReloadGoodsList or rerunAndLocate. An event filter on the child widgets
 * sees keys and the wheel first, so rows can be stepped while typing goes on.
 * currentFit.goodsRowKey carries the row to the modify dialog.
 */
#include "frmCangKu.h"

#include "CategoryTree.h"
#include "FormHelpers.h"
#include "FormMessages.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "views/Workspace.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"
#include "platform/sheets/WorkbookExport.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace okv::stock;

namespace {

// Rows below their alert stock stay red when selected, in a darker red so the
// selection can still be seen.
class AlertRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base call comes first because it fills the option from the model and would overwrite the
    // red brush. A selected row is painted with the palette's highlight instead of
    // backgroundBrush, so both are set.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!index.data(GoodsListModel::BelowAlertRole).toBool())
            return;
        option->backgroundBrush = QColor(Qt::red);
        for (auto group : {QPalette::Active, QPalette::Inactive}) {
            option->palette.setColor(group, QPalette::Highlight, QColor(0xB0, 0x00, 0x00));
            option->palette.setColor(group, QPalette::HighlightedText, Qt::white);
        }
    }
};

// NoFocus leaves the keyboard focus in the search field or the grid when a button is clicked.
// FormMouseWheel depends on that, since it steps rows only while one of those two has the focus.
QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption, bool red = false)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setFocusPolicy(Qt::NoFocus);
    if (red)
        b->setStyleSheet(QStringLiteral("color: red"));
    return b;
}

QTreeWidget *makeTree(QWidget *parent, const char *name)
{
    auto *t = new QTreeWidget(parent);
    t->setObjectName(QLatin1String(name));
    t->setHeaderHidden(true);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return t;
}

const int gridWidths[ColumnCount] = {0, 114, 121, 85, 70, 28, 70, 35, 51, 70, 38, 122, 38, 87, 0};

} // namespace

TfrmCangKu::TfrmCangKu(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmCangKu"));
    setWindowTitle(QStringLiteral("货品库存"));

    auto *top = new QHBoxLayout;
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems(searchModeCaptions());
    // search() casts the combo index straight to SearchMode, so searchModeCaptions() has to list
    // the captions in the order of the enum values.
    ComboBox1->setCurrentIndex(int(SearchMode::Mnemonic));
    EditContent = new QLineEdit(this);
    EditContent->setObjectName(QStringLiteral("EditContent"));
    btnQuery = makeButton(this, "btnQuery", QStringLiteral("查询"));
    labelHint = new QLabel(QStringLiteral("用鼠标滚轮滚动或按住上下方向键可以实现多选然后可以删除多个货品"), this);
    labelHint->setObjectName(QStringLiteral("labelHint"));
    labelHint->setStyleSheet(QStringLiteral("color: red"));
    // Two lines where the bar is narrow, so that the search field keeps room to show what is typed.
    labelHint->setWordWrap(true);
    EditContent->setMinimumWidth(EditContent->fontMetrics().horizontalAdvance(QLatin1Char('W')) * 14);
    btnAdvanced = makeButton(this, "btnAdvanced", QStringLiteral("高级查询"));
    btnPrice = makeButton(this, "btnPrice", QStringLiteral("调价"));
    btnBelowAlert = makeButton(this, "btnBelowAlert", QStringLiteral("低于警戒库存"));
    btnDeleteMany = makeButton(this, "btnDeleteMany", QStringLiteral("删除多个货品"));
    btnNew = makeButton(this, "btnNew", QStringLiteral("新建"), true);
    btnModify = makeButton(this, "btnModify", QStringLiteral("修改"), true);
    btnDelete = makeButton(this, "btnDelete", QStringLiteral("删除"), true);
    btnExport = makeButton(this, "btnExport", QStringLiteral("导出"));
    for (QWidget *w : std::initializer_list<QWidget *>{ComboBox1, EditContent, btnQuery, labelHint, btnAdvanced,
                                                       btnPrice, btnBelowAlert, btnDeleteMany, btnNew, btnModify,
                                                       btnDelete, btnExport})
        top->addWidget(w);
    top->addStretch();

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TreeView1 = makeTree(PageControl1, "TreeView1");
    TreeView2 = makeTree(PageControl1, "TreeView2");
    TreeView3 = makeTree(PageControl1, "TreeView3");
    PageControl1->addTab(TreeView1, QStringLiteral("类别"));
    PageControl1->addTab(TreeView2, QStringLiteral("供应商"));
    PageControl1->addTab(TreeView3, QStringLiteral("仓位"));

    m_list = new GoodsListModel(okv::db(), this);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(m_list);
    DBGrid1->setItemDelegate(new AlertRowDelegate(DBGrid1));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DBGrid1->verticalHeader()->setDefaultSectionSize(22);
    DBGrid1->verticalHeader()->hide();
    for (int c = 0; c < ColumnCount; ++c)
        DBGrid1->setColumnWidth(c, gridWidths[c]);
    DBGrid1->setColumnHidden(ColKey, true);
    DBGrid1->setColumnHidden(ColId, true);

    auto *split = new QSplitter(this);
    split->addWidget(PageControl1);
    split->addWidget(DBGrid1);
    split->setStretchFactor(1, 1);
    split->setSizes({200, 800});

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(2, 2, 2, 2);
    main->addLayout(top);
    main->addWidget(split, 1);

    // The openers are tested once, here. One that is registered after the window exists does not
    // enable its button, so registration has to come first.
    btnNew->setEnabled(bool(stockViewOpeners.newGoods));
    btnModify->setEnabled(bool(stockViewOpeners.modifyGoods));
    btnPrice->setEnabled(bool(stockViewOpeners.priceAdjust));
    btnAdvanced->setEnabled(bool(stockViewOpeners.advancedQuery));

    connect(EditContent, &QLineEdit::textChanged, this, [this] { EditContentChange(); });
    connect(ComboBox1, &QComboBox::activated, this, [this](int i) { ComboBox1Change(i); });
    connect(btnQuery, &QPushButton::clicked, this, [this] { btnQueryClick(); });
    connect(btnBelowAlert, &QPushButton::clicked, this, [this] { btnBelowAlertClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnDeleteMany, &QPushButton::clicked, this, [this] { btnDeleteManyClick(); });
    connect(btnNew, &QPushButton::clicked, this, [this] { btnNewClick(); });
    connect(btnModify, &QPushButton::clicked, this, [this] { btnModifyClick(); });
    connect(btnPrice, &QPushButton::clicked, this, [this] { btnPriceClick(); });
    connect(btnAdvanced, &QPushButton::clicked, this, [this] { btnAdvancedClick(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { btnExportClick(); });
    connect(DBGrid1, &QTableView::clicked, this, [this](const QModelIndex &i) { DBGrid1CellClick(i.row()); });
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { DBGrid1DblClick(); });
    for (QTreeWidget *tree : {TreeView1, TreeView2, TreeView3}) {
        connect(tree, &QTreeWidget::currentItemChanged, this, [this, tree](QTreeWidgetItem *now) {
            if (now)
                TreeViewChange(tree, now);
        });
        // A click on the node that is already selected fills the list again;
        // a click that selects another node has filled it through the change.
        connect(tree, &QTreeWidget::itemClicked, this, [this, tree](QTreeWidgetItem *item) {
            if (item && item == m_currentBeforePress)
                TreeViewChange(tree, item);
        });
    }
    // Painting must not open a message box; report a failed page afterwards.
    connect(m_list, &GoodsListModel::loadFailed, this,
            [this](const QString &message) { okv::msg::warn(this, appTitle, message); }, Qt::QueuedConnection);

    // Keys and the wheel reach the window before its controls.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
}

// Only the first show loads data, so the filter and the row survive hiding and showing again. The
// flag is set before FormShow because an error box there runs its own event loop.
void TfrmCangKu::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_opened)
        return;
    m_opened = true;
    FormShow();
}

// Fills the list directly instead of through fillList, because the first row is to be selected
// here and not just made current.
void TfrmCangKu::FormShow()
{
    EditContent->setFocus();
    showStatusCaption(windowTitle());
    buildTrees();
    try {
        m_list->fill(GoodsFilter::all(labelSearch));
    } catch (const okv::DbError &e) {
        showError(e);
        return;
    }
    makeCurrent(0, true);
}

void TfrmCangKu::buildTrees()
{
    TreeView1->clear();
    TreeView2->clear();
    TreeView3->clear();
    // Without the blockers, a current node set while branches are added or expanded would run
    // TreeViewChange and query the list. They are released at the end of the function.
    const QSignalBlocker b1(TreeView1), b2(TreeView2), b3(TreeView3);
    try {
        CreateChildTree(makeCategoryRoot(TreeView1));
        auto *suppliers = new QTreeWidgetItem(TreeView2, {QStringLiteral("全部")});
        for (const QString &name : supplierNames(okv::db()))
            new QTreeWidgetItem(suppliers, {name});
        auto *locations = new QTreeWidgetItem(TreeView3, {QStringLiteral("全部")});
        for (const QString &name : locationNames(okv::db()))
            new QTreeWidgetItem(locations, {name});
    } catch (const okv::DbError &e) {
        showError(e);
    }
    TreeView1->expandAll();
    TreeView2->expandAll();
    TreeView3->expandAll();
}

// Row 0 becomes current but is not selected, so 删除多个货品 does not pick up a row the user never
// chose. If the query fails, the current row is left alone.
void TfrmCangKu::fillList(const GoodsFilter &filter)
{
    try {
        m_list->fill(filter);
    } catch (const okv::DbError &e) {
        showError(e);
        return;
    }
    makeCurrent(0, false);
}

void TfrmCangKu::ReloadGoodsList()
{
    fillList(GoodsFilter::all(labelReload));
}

void TfrmCangKu::newCangkuData()
{
    ReloadGoodsList();
}

void TfrmCangKu::tiaojiaCangkuData()
{
    ReloadGoodsList();
}

// The changed row is named by currentFit and not by the grid, because the modify dialog may stand
// beside the view while the user moves to another row.
void TfrmCangKu::mdfCangkuData()
{
    rerunAndLocate(currentFit.goodsRowKey.toLongLong());
}

// The key is read before the refresh, since row numbers may shift when the list is read again. 0
// stands for no goods row to return to.
void TfrmCangKu::stockMoved()
{
    const int row = currentRow();
    rerunAndLocate(m_list->isGoodsRow(row) ? m_list->rowKey(row) : 0);
}

bool TfrmCangKu::event(QEvent *e)
{
    if (isFormMessage(e, WM_GOODS_ADDED)) {
        newCangkuData();
        return true;
    }
    if (isFormMessage(e, WM_PRICES_CHANGED)) {
        tiaojiaCangkuData();
        return true;
    }
    if (isFormMessage(e, WM_GOODS_CHANGED)) {
        mdfCangkuData();
        return true;
    }
    return QWidget::event(e);
}

void TfrmCangKu::search()
{
    fillList(searchFilter(SearchMode(ComboBox1->currentIndex()), EditContent->text()));
}

void TfrmCangKu::EditContentChange()
{
    search();
}

void TfrmCangKu::ComboBox1Change(int index)
{
    // The other modes wait for the text to change or for 查询.
    if (index == int(SearchMode::ShowAll))
        fillList(GoodsFilter::all(labelSearch));
}

void TfrmCangKu::btnQueryClick()
{
    search();
}

void TfrmCangKu::btnBelowAlertClick()
{
    fillList(GoodsFilter::belowAlert(labelSearch));
}

// isRoot is passed beside the text so that the root 全部 can be told from a child of the same name:
// a child "A" in TreeView2 gives supplierFilter("A", false), the root supplierFilter("全部", true).
void TfrmCangKu::TreeViewChange(QTreeWidget *tree, QTreeWidgetItem *node)
{
    if (!node)
        return;
    const bool isRoot = node->parent() == nullptr;
    const QString text = node->text(0);
    if (tree == TreeView1)
        fillList(categoryFilter(text, isRoot));
    else if (tree == TreeView2)
        fillList(supplierFilter(text, isRoot));
    else if (tree == TreeView3)
        fillList(locationFilter(text, isRoot));
}

int TfrmCangKu::currentRow() const
{
    const QModelIndex i = DBGrid1->currentIndex();
    return i.isValid() ? i.row() : -1;
}

bool TfrmCangKu::onGoodsRow() const
{
    return m_list->isGoodsRow(currentRow());
}

// A row can lie in more than one selection range: 2-4 and 3-5 give 2,3,4,3,4,5, which is reduced
// to 2,3,4,5. unique removes only neighbouring duplicates, so the sort has to come first.
QList<int> TfrmCangKu::selectedRows() const
{
    QList<int> rows;
    for (const QItemSelectionRange &r : DBGrid1->selectionModel()->selection())
        for (int row = r.top(); row <= r.bottom(); ++row)
            rows << row;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Rows out of range are ignored, so callers may ask for row 0 of an empty list. With
// addToSelection the row joins those already selected, which is how repeated steps build a
// multiple selection. The index uses ColCode because ColKey and ColId are hidden.
void TfrmCangKu::makeCurrent(int row, bool addToSelection)
{
    if (row < 0 || row >= m_list->rowCount())
        return;
    const QModelIndex i = m_list->index(row, ColCode);
    DBGrid1->selectionModel()->setCurrentIndex(
        i, addToSelection ? QItemSelectionModel::Select | QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate);
    DBGrid1->scrollTo(i);
}

// A found row becomes current; if the key is gone, the current row stays, or row 0 takes over when
// there is none. The found row is selected only when nothing is, so an existing multiple selection
// does not grow.
void TfrmCangKu::rerunAndLocate(qlonglong key)
{
    int row = -1;
    try {
        m_list->refresh();
        row = m_list->rowOfKey(key);
    } catch (const okv::DbError &e) {
        showError(e);
        return;
    }
    if (row < 0) {
        if (currentRow() < 0)
            makeCurrent(0, false);
        return;
    }
    makeCurrent(row, !DBGrid1->selectionModel()->hasSelection());
}

// ID and key are read before the refresh, as afterwards the row number may belong to other goods.
// The key serves where the ID is empty.
void TfrmCangKu::DBGrid1CellClick(int row)
{
    if (!m_list->isGoodsRow(row))
        return;
    // Show the database's latest values of the list, then find the row again by its ID.
    const QString id = m_list->field(row, ColId).toString();
    const qlonglong key = m_list->rowKey(row);
    int found = -1;
    try {
        m_list->refresh();
        found = id.isEmpty() ? m_list->rowOfKey(key) : m_list->rowOfId(id);
    } catch (const okv::DbError &e) {
        showError(e);
        return;
    }
    if (found >= 0)
        makeCurrent(found, !DBGrid1->selectionModel()->hasSelection());
}

// The opener finds the row through currentFit.goodsRowKey, so it is set before the call. A modal
// dialog runs an event loop in which this window can be destroyed, hence the QPointer test before
// members are touched. With modal false the opener returns at once, and a later save is shown
// through WM_GOODS_CHANGED.
void TfrmCangKu::modifyCurrentRow(bool modal)
{
    if (!onGoodsRow() || !stockViewOpeners.modifyGoods)
        return;
    currentFit.goodsRowKey = QString::number(m_list->rowKey(currentRow()));
    QPointer<TfrmCangKu> self(this);
    stockViewOpeners.modifyGoods(modal);
    if (self)
        rerunAndLocate(currentFit.goodsRowKey.toLongLong());
}

void TfrmCangKu::btnModifyClick()
{
    modifyCurrentRow(false);
}

void TfrmCangKu::DBGrid1DblClick()
{
    modifyCurrentRow(true);
}

void TfrmCangKu::btnNewClick()
{
    // The dialog reports a save with WM_GOODS_ADDED.
    if (stockViewOpeners.newGoods)
        stockViewOpeners.newGoods();
}

void TfrmCangKu::btnPriceClick()
{
    if (onGoodsRow() && stockViewOpeners.priceAdjust)
        stockViewOpeners.priceAdjust(this);
}

void TfrmCangKu::btnAdvancedClick()
{
    if (stockViewOpeners.advancedQuery)
        stockViewOpeners.advancedQuery();
}

void TfrmCangKu::btnDeleteClick()
{
    if (!onGoodsRow())
        return;
    // The key is taken before the question: while the box is open, a message or a posting can
    // refill the list and move the current row.
    const qlonglong key = m_list->rowKey(currentRow());
    if (!okv::msg::ask(this, QStringLiteral("系统提示"), QStringLiteral("您确实要删除吗?")))
        return;
    int deleted = 0;
    try {
        deleted = deleteGoodsRows(okv::db(), {key});
    } catch (const okv::DbError &e) {
        showError(e);
        return;
    }
    ReloadGoodsList();
    // Another workstation may have deleted the row meanwhile.
    okv::msg::inform(this, appTitle,
                     deleted ? QStringLiteral("删除成功") : QStringLiteral("该货品已不存在，可能已被其他用户删除"));
}

void TfrmCangKu::btnDeleteManyClick()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) {
        okv::msg::inform(this, appTitle, QStringLiteral("按住Ctrl键进行选择"));
        return;
    }
    if (!okv::msg::ask(this, QStringLiteral("删除多条记录"), QStringLiteral("真的要删除这些记录吗?"),
                       okv::msg::Buttons::YesNo, okv::msg::Icon::Information))
        return;
    // Painting is off while rows leave the model. Both the error path and the normal one have to
    // turn it on again, or the grid stays frozen.
    DBGrid1->setUpdatesEnabled(false);
    try {
        // The database goes first: if it throws, the rows stay in the model. On success there is
        // no ReloadGoodsList, so the filter stays as it was.
        deleteGoodsRows(okv::db(), m_list->keysOfRows(rows));
        m_list->removeDeletedRows(rows);
    } catch (const okv::DbError &e) {
        DBGrid1->setUpdatesEnabled(true);
        showError(e);
        return;
    }
    DBGrid1->setUpdatesEnabled(true);
}

// Exports what the list's filter matches, read from the database, and not just the selected rows.
// The current row only decides whether the export starts.
void TfrmCangKu::btnExportClick()
{
    if (!onGoodsRow())
        return;
    okv::workbook::Table table;
    try {
        table = exportTable(okv::db(), m_list->filter());
    } catch (const okv::DbError &e) {
        showError(e);
        return;
    }
    okv::workbook::exportTable(this, table);
}

// The target is clamped to the list: in 10 rows, +1 from row 9 gives 10 and is cut back to 9. A
// current row without a code is no starting point for a step.
void TfrmCangKu::stepRow(int delta)
{
    const int row = currentRow();
    if (row < 0 || m_list->field(row, ColCode).toString().isEmpty())
        return;
    makeCurrent(qBound(0, row + delta, m_list->rowCount() - 1), true);
}

// Enter in the search field runs the search, which makes row 0 current, and then opens that row
// for modifying; elsewhere it opens the current row. Up and Down visit the grid and return to the
// search field, so typing can go on. Returning true keeps the grid from moving its row a second
// time.
bool TfrmCangKu::FormKeyDown(QObject *watched, QKeyEvent *key)
{
    if (okv::isEnterKey(key->key())) {
        if (watched == EditContent)
            search();
        DBGrid1->setFocus();
        modifyCurrentRow(true);
        return true;
    }
    switch (key->key()) {
    case Qt::Key_Down:
        DBGrid1->setFocus();
        stepRow(+1);
        EditContent->setFocus();
        return true;
    case Qt::Key_Up:
        DBGrid1->setFocus();
        stepRow(-1);
        EditContent->setFocus();
        return true;
    default:
        return false;
    }
}

bool TfrmCangKu::FormKeyUp(QObject *, QKeyEvent *key)
{
    if (key->key() != Qt::Key_Up)
        return false;
    DBGrid1->setFocus();
    const int row = currentRow();
    if (row >= 0 && !m_list->field(row, ColCode).toString().isEmpty())
        makeCurrent(row, true);
    return true;
}

// Returns false when the focus is elsewhere or the step is 0, so the event goes on to the control
// under the pointer and a tree can scroll as usual.
bool TfrmCangKu::FormMouseWheel(QWheelEvent *wheel)
{
    // The wheel acts on the control that has the focus, as the hint says.
    QWidget *focus = QApplication::focusWidget();
    if (focus != EditContent && focus != DBGrid1)
        return false;
    const int step = okv::wheelRowStep(wheel);
    if (step == 0)
        return false;
    stepRow(step);
    return true;
}

bool TfrmCangKu::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (FormKeyDown(watched, static_cast<QKeyEvent *>(event)))
            return true;
        break;
    case QEvent::KeyRelease:
        if (FormKeyUp(watched, static_cast<QKeyEvent *>(event)))
            return true;
        break;
    case QEvent::Wheel:
        if (FormMouseWheel(static_cast<QWheelEvent *>(event)))
            return true;
        break;
    // Mouse presses go to a tree's viewport, not to the tree. The filter runs before the tree
    // handles the press, so this is still the old current node, with which itemClicked compares
    // later. The pointer is only compared, never followed.
    case QEvent::MouseButtonPress:
        for (QTreeWidget *tree : {TreeView1, TreeView2, TreeView3})
            if (watched == tree->viewport())
                m_currentBeforePress = tree->currentItem();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmCangKu::showError(const okv::DbError &e)
{
    okv::msg::warn(this, appTitle, e.message());
}

void openStockView()
{
    CloseOtherChildren<TfrmCangKu>();
    TfrmCangKu *form = ShowChildForm(frmCangKu);
    if (!form)
        return;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget())) {
        // setWindowFlags hides a window, so it is called only while the frame is still there, and
        // showMaximized afterwards makes the window visible again.
        if (!(sub->windowFlags() & Qt::FramelessWindowHint))
            sub->setWindowFlags(sub->windowFlags() | Qt::FramelessWindowHint);
        sub->showMaximized();
    }
}
