/*
 * Shows the customers in a grid window and starts searching, editing, deleting and exporting from
 * there. Each search goes through runQuery(), which keeps mode and text so that the list in force
 * can be fetched again. The editors take the row key from currentFit and answer with form
 * messages: an added customer brings back the whole list, a changed one repeats the query and
 * returns to its row. Rows are loaded once, at the first show, and afterwards only by a search, a
 * deletion or a message.
 */
#include "frmCustom.h"

#include "Customers.h"
#include "PartnerGrid.h"
#include "frmMdfCustomer.h"
#include "frmNewCustomer.h"

#include "FormHelpers.h"
#include "FormMessages.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "views/Workspace.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"
#include "platform/sheets/WorkbookExport.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

using namespace okv::customers;
using okv::makeButton;
using okv::partners::PartnerGrid;

namespace {

// The constructor adds the entries in enum order from 0 to ByRemark, so a combo index is the enum
// value. Anything outside, such as -1 for no selection, lists all.
SearchMode modeAt(int index)
{
    return index >= 0 && index <= int(SearchMode::ByRemark) ? SearchMode(index) : SearchMode::ShowAll;
}

} // namespace

TfrmCustom::TfrmCustom(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmCustom"));
    setWindowTitle(QStringLiteral("客户目录"));

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    for (int m = 0; m <= int(SearchMode::ByRemark); ++m)
        ComboBox1->addItem(searchModeText(SearchMode(m)));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    btnQuery = makeButton(QStringLiteral("查询"), "btnQuery", this);
    btnNew = makeButton(QStringLiteral("新建"), "btnNew", this);
    btnModify = makeButton(QStringLiteral("修改"), "btnModify", this);
    btnDelete = makeButton(QStringLiteral("删除"), "btnDelete", this);
    btnExport = makeButton(QString(), "btnExport", this);
    btnExport->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    btnExport->setToolTip(QStringLiteral("导出到Excel"));
    m_grid = new PartnerGrid(this, "DBGrid1");
    DBGrid1 = m_grid->view();

    auto *top = new QHBoxLayout;
    top->addWidget(ComboBox1);
    top->addWidget(Edit1, 1);
    top->addWidget(btnQuery);
    top->addStretch();
    for (QPushButton *b : {btnNew, btnModify, btnDelete, btnExport})
        top->addWidget(b);
    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(DBGrid1, 1);
    resize(900, 560);

    // Connected after the combo box is filled, because adding its first entry makes index 0
    // current and ComboBox1Change(0) would already run a query.
    connect(Edit1, &QLineEdit::textChanged, this, &TfrmCustom::Edit1Change);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TfrmCustom::ComboBox1Change);
    connect(btnQuery, &QPushButton::clicked, this, &TfrmCustom::btnQueryClick);
    connect(btnNew, &QPushButton::clicked, this, &TfrmCustom::btnNewClick);
    connect(btnModify, &QPushButton::clicked, this, &TfrmCustom::btnModifyClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmCustom::btnDeleteClick);
    connect(btnExport, &QPushButton::clicked, this, &TfrmCustom::btnExportClick);
    connect(DBGrid1, &QTableView::doubleClicked, this, &TfrmCustom::DBGrid1DblClick);
    // Only the search box is watched; the grid and the buttons keep their normal keys.
    Edit1->installEventFilter(this);
    okv::stepRowsOnWheel(DBGrid1, [this](int step) { m_grid->moveCurrent(step); });
}

void TfrmCustom::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TfrmCustom::FormShow()
{
    showStatusCaption(windowTitle());
    // Restoring a minimised list shows it again; it keeps its rows then.
    if (m_loaded)
        return;
    m_loaded = true;
    loadAll();
    Edit1->setFocus();
}

void TfrmCustom::runQuery(int mode, const QString &text)
{
    // Kept as the raw combo index and converted by modeAt() when the query is built. When event()
    // passes m_text back in, text refers to the member itself, and the self-assignment changes
    // nothing.
    m_mode = mode;
    m_text = text;
    // The row key is hidden but has to be in the query: currentRowKey() reads it for editing and
    // deleting.
    m_grid->load(this, [&] { return listQuery(okv::db(), modeAt(mode), text); }, {ColRowKey});
}

// This also becomes the query in force, so a later WM_CUSTOMER_CHANGED repeats the whole list and
// not the search made before it.
void TfrmCustom::loadAll()
{
    runQuery(0, QString());
}

// Passes an empty text on as well, so clearing Edit1 by hand runs the query again, while
// btnQueryClick() stops before it gets here.
void TfrmCustom::search()
{
    runQuery(ComboBox1->currentIndex(), Edit1->text());
}

void TfrmCustom::Edit1Change()
{
    search();
}

// Show-all takes effect at once; the other modes wait for typing or the query button.
void TfrmCustom::ComboBox1Change(int index)
{
    if (index == 0)
        loadAll();
}

void TfrmCustom::btnQueryClick()
{
    // An empty search text runs nothing here, unlike typing.
    if (!Edit1->text().isEmpty())
        search();
}

// Empty without a current row, which the modify and delete handlers take as nothing to do.
QString TfrmCustom::currentRowKey() const
{
    return m_grid->currentText(ColRowKey);
}

void TfrmCustom::btnNewClick()
{
    openNewCustomer();
}

void TfrmCustom::btnModifyClick()
{
    const QString key = currentRowKey();
    if (key.isEmpty())
        return;
    // Needed twice: openMdfCustomer() takes no argument, and event() uses the key to return to the
    // row after the change.
    currentFit.editRowKey = key;
    openMdfCustomer();
}

void TfrmCustom::DBGrid1DblClick()
{
    btnModifyClick();
}

void TfrmCustom::btnDeleteClick()
{
    // Read before the question is asked, so the row deleted is the one that was current when the
    // button was pressed, even if the grid changes meanwhile.
    const QString key = currentRowKey();
    if (key.isEmpty())
        return;
    if (!okv::msg::ask(this, QStringLiteral("系统提示"), QStringLiteral("您确实要删除吗?")))
        return;
    try {
        deleteCustomer(okv::db(), key);
    } catch (const okv::DbError &e) {
        okv::msg::warn(this, appTitle, e.message());
    }
    // Runs after a failed deletion too, so the grid shows what is really stored. A search in force
    // is dropped.
    loadAll();
}

void TfrmCustom::btnExportClick()
{
    // Without a current row the code is empty and no export starts.
    if (m_grid->currentText(ColCode).isEmpty())
        return;
    okv::workbook::Table table;
    // Columns are added in ListColumn order, so table column c matches grid column c and the range
    // given to exportAll() is the same one. Apart from the discount they are text cells, which
    // keep leading zeros: "0571" does not turn into 571.
    for (int c = 0; c < ListColumnCount; ++c)
        table.columns.append({listColumnName(c), c == ColDiscount ? okv::workbook::CellKind::Number
                                                                  : okv::workbook::CellKind::Text});
    m_grid->exportAll(table, 0, ListColumnCount - 1, true);
}

bool TfrmCustom::event(QEvent *e)
{
    if (isFormMessage(e, WM_CUSTOMER_ADDED)) {
        // The whole table; the search bar keeps its mode and text.
        loadAll();
        return true;
    }
    // The reload replaces the rows, so the edited one has to be looked up again by its key.
    // Painting is held back until that is done and must be switched on again.
    if (isFormMessage(e, WM_CUSTOMER_CHANGED)) {
        DBGrid1->setUpdatesEnabled(false);
        runQuery(m_mode, m_text);
        m_grid->locate(currentFit.editRowKey);
        DBGrid1->setUpdatesEnabled(true);
        return true;
    }
    return QWidget::event(e);
}

// Enter in the search box acts as the query button; returning true ends the key's way there.
bool TfrmCustom::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1 && event->type() == QEvent::KeyPress
        && okv::isEnterKey(static_cast<QKeyEvent *>(event)->key())) {
        btnQueryClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void openCustomerList()
{
    openMaximizedList(frmCustom);
}
