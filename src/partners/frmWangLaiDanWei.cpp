/*
 * Shows the supplier list in a grid and works on its current row. Queries go through showQuery,
 * which has the grid load them and then sets the column widths. The grid's currentRowChanged
 * signal drives showRows, which keeps the current row's key in m_rowKey and its remark in Memo1;
 * the delete, QQ, mail and export actions do nothing while that key is empty. A WM_SUPPLIER_SAVED
 * message or a delete reloads the full list.
 */
#include "frmWangLaiDanWei.h"

#include "PartnerGrid.h"
#include "Suppliers.h"
#include "frmDanWeiXinXi.h"

#include "FormHelpers.h"
#include "FormMessages.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "views/Workspace.h"
#include "SmsDialog.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"
#include "platform/sheets/WorkbookExport.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace okv::suppliers;
using okv::makeButton;
using okv::partners::PartnerGrid;

namespace {

// Shown columns and their widths; every other column is hidden.
struct ColumnWidth {
    int column;
    int width;
};
const ColumnWidth shownColumns[] = {
    {ColName, 131},  {ColContact, 96}, {ColPhone, 95},  {ColFax, 111},   {ColPostcode, 80},
    {ColAddress, 74}, {ColEmail, 71},  {ColQQ, 69},     {ColAccount, 79}, {ColTaxNo, 70},
    {ColScope, 157}, {ColWebsite, 118}, {ColId, 70},
};

// Hidden columns are still part of the query: showRows reads ColRowKey and ColRemark from the
// grid, so they can be hidden but not dropped.
const QList<int> hiddenColumns{ColRowKey, ColRemark, ColPurchase, ColWarranty, ColInsurer, ColVehicle, ColMnemonic};

// The combo box is filled in this order, and search() turns its index back into a mode through the
// same array. ShowAll has to stay first, because ComboBox1Change takes index 0 to mean the full
// list.
const SearchMode listModes[] = {SearchMode::ShowAll, SearchMode::ByName,    SearchMode::ByContact,
                                SearchMode::ByPhone, SearchMode::ByFax,     SearchMode::ByAddress,
                                SearchMode::ByRemark};

// Holds the replacement link opener in a function-local static. It is returned by reference so
// that the setter can assign to it; while it is empty, openLink uses the desktop.
std::function<void(const QUrl &)> &linkOpener()
{
    static std::function<void(const QUrl &)> opener;
    return opener;
}

} // namespace

TfrmWangLaiDanWei::TfrmWangLaiDanWei(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmWangLaiDanWei"));
    setWindowTitle(QStringLiteral("供应商目录"));

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    for (SearchMode m : listModes)
        ComboBox1->addItem(searchModeText(m));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    btnQuery = makeButton(QStringLiteral("查询"), "btnQuery", this);
    btnNew = makeButton(QStringLiteral("新建"), "btnNew", this);
    btnModify = makeButton(QStringLiteral("修改"), "btnModify", this);
    btnDelete = makeButton(QStringLiteral("删除"), "btnDelete", this);
    btnMail = makeButton(QStringLiteral("邮件"), "btnMail", this);
    btnQQ = makeButton(QStringLiteral("QQ"), "btnQQ", this);
    btnExport = makeButton(QString(), "btnExport", this);
    btnExport->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    btnExport->setToolTip(QStringLiteral("导出到Excel"));
    btnSms = makeButton(QStringLiteral("发送短信"), "btnSms", this);
    // An explicit hide outlasts the showing of the parent, so the button takes no room in the row
    // although it is added to the layout below.
    btnSms->setVisible(false);

    m_grid = new PartnerGrid(this, "DBGrid1");
    DBGrid1 = m_grid->view();
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Created without a parent; addTab below hands it to the tab widget.
    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    PageControl1->addTab(Memo1, QStringLiteral("备注"));
    PageControl1->setMaximumHeight(120);

    auto *top = new QHBoxLayout;
    top->addWidget(ComboBox1);
    top->addWidget(Edit1, 1);
    top->addWidget(btnQuery);
    top->addStretch();
    for (QPushButton *b : {btnNew, btnModify, btnDelete, btnMail, btnQQ, btnExport, btnSms})
        top->addWidget(b);
    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(DBGrid1, 1);
    main->addWidget(PageControl1);
    resize(900, 560);

    // Connected after the combo box is filled: the first addItem moves its index from -1 to 0,
    // which would otherwise call ComboBox1Change(0) and run a query during construction.
    connect(m_grid, &PartnerGrid::currentRowChanged, this, &TfrmWangLaiDanWei::showRows);
    connect(Edit1, &QLineEdit::textChanged, this, &TfrmWangLaiDanWei::Edit1Change);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TfrmWangLaiDanWei::ComboBox1Change);
    connect(btnQuery, &QPushButton::clicked, this, &TfrmWangLaiDanWei::btnQueryClick);
    connect(btnNew, &QPushButton::clicked, this, &TfrmWangLaiDanWei::btnNewClick);
    connect(btnModify, &QPushButton::clicked, this, &TfrmWangLaiDanWei::btnModifyClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmWangLaiDanWei::btnDeleteClick);
    connect(btnMail, &QPushButton::clicked, this, &TfrmWangLaiDanWei::btnMailClick);
    connect(btnQQ, &QPushButton::clicked, this, &TfrmWangLaiDanWei::btnQQClick);
    connect(btnExport, &QPushButton::clicked, this, &TfrmWangLaiDanWei::btnExportClick);
    connect(btnSms, &QPushButton::clicked, this, &TfrmWangLaiDanWei::btnSmsClick);
    connect(DBGrid1, &QTableView::doubleClicked, this, &TfrmWangLaiDanWei::DBGrid1DblClick);
    Edit1->installEventFilter(this);
    okv::stepRowsOnWheel(DBGrid1, [this](int step) { m_grid->moveCurrent(step); });
}

void TfrmWangLaiDanWei::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TfrmWangLaiDanWei::FormShow()
{
    showStatusCaption(windowTitle());
    // Restoring a minimised list shows it again; it keeps its rows then.
    if (m_loaded)
        return;
    // Set before the load, so a load that fails is not repeated by the next show event.
    m_loaded = true;
    loadAll();
    Edit1->setFocus();
}

// A negative row means that no row is current: key and remark are then emptied, which also turns
// off the actions that test m_rowKey.
void TfrmWangLaiDanWei::showRows(int row)
{
    m_rowKey = row < 0 ? QString() : m_grid->value(row, ColRowKey).toString();
    Memo1->setPlainText(row < 0 ? QString() : m_grid->value(row, ColRemark).toString());
}

// Takes a function rather than a finished query, so that reaching the database and building the
// query happen inside the grid's load. If load returns false, the widths are left as they are.
void TfrmWangLaiDanWei::showQuery(const std::function<okv::paged::ListQuery()> &query)
{
    if (!m_grid->load(this, query, hiddenColumns))
        return;
    for (const ColumnWidth &c : shownColumns)
        DBGrid1->setColumnWidth(c.column, c.width);
}

// Ignores the search mode and text, so the full list comes back even while Edit1 still holds a
// search.
void TfrmWangLaiDanWei::loadAll()
{
    showQuery([] { return listQuery(okv::db()); });
}

void TfrmWangLaiDanWei::search()
{
    const QString text = Edit1->text();
    const int index = ComboBox1->currentIndex();
    // The index is -1 when the combo box has no current item; that and an index past the array
    // fall back to ShowAll.
    const SearchMode mode = index >= 0 && index < int(std::size(listModes)) ? listModes[index] : SearchMode::ShowAll;
    // The lambda refers to the locals above, so the query has to be built before showQuery
    // returns.
    showQuery([&] { return listQuery(okv::db(), mode, text); });
}

void TfrmWangLaiDanWei::Edit1Change()
{
    search();
}

void TfrmWangLaiDanWei::ComboBox1Change(int index)
{
    // Another mode waits for the text, Enter or 查询.
    if (index == 0)
        loadAll();
}

void TfrmWangLaiDanWei::btnQueryClick()
{
    search();
}

void TfrmWangLaiDanWei::btnNewClick()
{
    openNewSupplierEditor();
}

void TfrmWangLaiDanWei::btnModifyClick()
{
    openSupplierEditor(m_rowKey);
}

void TfrmWangLaiDanWei::DBGrid1DblClick()
{
    btnModifyClick();
}

void TfrmWangLaiDanWei::btnDeleteClick()
{
    if (m_rowKey.isEmpty())
        return;
    if (!okv::msg::ask(this, QStringLiteral("系统提示"), QStringLiteral("确认要删除?")))
        return;
    try {
        deleteSupplier(okv::db(), m_rowKey);
    } catch (const okv::DbError &e) {
        okv::msg::warn(this, appTitle, e.message());
    }
    // Reached after a failed delete too, so the list is read again in either case.
    loadAll();
}

void TfrmWangLaiDanWei::openLink(const QUrl &url)
{
    if (!url.isValid())
        return;
    if (linkOpener())
        linkOpener()(url);
    else
        QDesktopServices::openUrl(url);
}

void TfrmWangLaiDanWei::btnQQClick()
{
    if (m_rowKey.isEmpty())
        return;
    const QString qq = m_grid->currentText(ColQQ);
    if (qq.isEmpty()) {
        okv::msg::inform(this, appTitle, QStringLiteral("该单位没有QQ信息！"));
        return;
    }
    okv::msg::inform(this, appTitle, QStringLiteral("QQ号码：") + qq);
    openLink(qqUrl(qq));
}

void TfrmWangLaiDanWei::btnSmsClick()
{
    if (smsDialogOpener)
        smsDialogOpener(m_grid->currentText(ColPhone));
}

void TfrmWangLaiDanWei::btnMailClick()
{
    if (m_rowKey.isEmpty())
        return;
    const QString email = m_grid->currentText(ColEmail);
    if (email.isEmpty()) {
        okv::msg::inform(this, appTitle, QStringLiteral("该单位没有电子邮件地址信息！"));
        return;
    }
    okv::msg::inform(this, appTitle, QStringLiteral("电子邮件地址：") + email);
    openLink(emailUrl(email));
}

void TfrmWangLaiDanWei::btnExportClick()
{
    if (m_rowKey.isEmpty())
        return;
    okv::workbook::Table table;
    // The headings cover the same column range that is passed to exportAll, which keeps them in
    // line with the cells. A change to one bound has to be made in both places.
    for (int c = ColName; c <= ColRemark; ++c)
        table.columns.append({listColumnName(c)});
    m_grid->exportAll(table, ColName, ColRemark, false);
}

bool TfrmWangLaiDanWei::event(QEvent *e)
{
    if (isFormMessage(e, WM_SUPPLIER_SAVED)) {
        loadAll();
        return true;
    }
    return QWidget::event(e);
}

bool TfrmWangLaiDanWei::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1 && event->type() == QEvent::KeyPress
        && okv::isEnterKey(static_cast<QKeyEvent *>(event)->key())) {
        search();
        // Enter is consumed here, so it goes no further than the search it starts.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void openSupplierList()
{
    openMaximizedList(frmWangLaiDanWei);
}

void setSupplierLinkOpenerForTesting(std::function<void(const QUrl &)> opener)
{
    linkOpener() = std::move(opener);
}
