/*
 * Finds goods rows by mnemonic code and hands the chosen one on. Showing the dialog loads the list
 * under the shared fitListFilter, and each change of the search text loads it again. Enter, a
 * double click and 确定 all end in pickCurrentRow, which passes the row's key, number and name to
 * pickGoodsRow. Messages from the goods dialogs reload the list while the picker is open, and
 * closing it destroys it.
 */
#include "frmSelectFit.h"

#include "AuditLines.h"
#include "FormHelpers.h"
#include "FormMessages.h"
#include "GoodsPicker.h"
#include "PagedList.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "views/Workspace.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"
#include "platform/Modal.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

using namespace okv::picker;
using okv::makeButton;

TfrmSelectFit::TfrmSelectFit(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmSelectFit"));
    setWindowTitle(QStringLiteral("选择货品"));

    ComboBoxQuery = new QComboBox(this);
    ComboBoxQuery->setObjectName(QStringLiteral("ComboBoxQuery"));
    ComboBoxQuery->addItems({QStringLiteral("显示全部"), QStringLiteral("按照助记码查询")});
    // The item order must follow SearchMode, whose values serve as row indexes here and in
    // search(). The change signal is connected further down, so setting the start mode loads
    // nothing.
    ComboBoxQuery->setCurrentIndex(int(SearchMode::ByMnemonic));
    EditContent = new QLineEdit(this);
    EditContent->setObjectName(QStringLiteral("EditContent"));
    EditContent->setMinimumWidth(EditContent->fontMetrics().horizontalAdvance(QLatin1Char('W')) * 16);
    // Enter is the picker's own key: it picks, it never presses a button.
    btnQuery = makeButton(QStringLiteral("查询"), "btnQuery", this);
    btnNew = makeButton(QStringLiteral("新建"), "btnNew", this);
    btnModify = makeButton(QStringLiteral("修改"), "btnModify", this);
    btnOK = makeButton(QStringLiteral("确定"), "btnOK", this);
    btnCancel = makeButton(QStringLiteral("取消"), "btnCancel", this);
    // The openers are looked at once, at construction: one registered later leaves its button
    // disabled until a new picker is built.
    btnNew->setEnabled(bool(newGoodsDialogOpener));
    btnModify->setEnabled(bool(modifyGoodsDialogOpener));
    okv::showWithPrivilege(goodsFlag, {btnNew, btnModify});

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(TabSheet1, QStringLiteral("待选择的货品"));
    Label1 = new QLabel(QStringLiteral("请按方向键和回车键 选择货品 或者 鼠标双击选择"), TabSheet1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("color: red"));

    m_list = new okv::paged::PagedListModel(okv::db(), this);
    DBGrid1 = okv::makeRowGrid("DBGrid1", m_list, TabSheet1);
    // Painting must not open a message box; report a failed page afterwards.
    connect(m_list, &okv::paged::PagedListModel::loadFailed, this,
            [this](const QString &message) { okv::msg::warn(this, appTitle, message); }, Qt::QueuedConnection);
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);

    auto *top = new QHBoxLayout;
    top->addWidget(ComboBoxQuery);
    top->addWidget(EditContent, 1);
    for (QPushButton *b : {btnQuery, btnNew, btnModify, btnOK, btnCancel})
        top->addWidget(b);
    auto *page = new QVBoxLayout(TabSheet1);
    page->addWidget(Label1);
    page->addWidget(DBGrid1, 1);
    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(PageControl1, 1);
    // Wider than the search field and the five buttons need, so that the list shows its codes and names.
    resize(std::max(640, minimumSizeHint().width()), 460);

    connect(EditContent, &QLineEdit::textChanged, this, &TfrmSelectFit::EditContentChange);
    connect(ComboBoxQuery, &QComboBox::currentIndexChanged, this, &TfrmSelectFit::ComboBoxQueryChange);
    connect(btnQuery, &QPushButton::clicked, this, &TfrmSelectFit::btnQueryClick);
    connect(btnNew, &QPushButton::clicked, this, &TfrmSelectFit::btnNewClick);
    connect(btnModify, &QPushButton::clicked, this, &TfrmSelectFit::btnModifyClick);
    connect(btnOK, &QPushButton::clicked, this, &TfrmSelectFit::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmSelectFit::btnCancelClick);
    connect(DBGrid1, &QTableView::doubleClicked, this, &TfrmSelectFit::DBGrid1DblClick);

    // Key events go to the focused child first, so the filter sits on the controls themselves.
    // Without it the search field would keep the arrow keys and the list would not move while the
    // user types.
    for (QWidget *w : {static_cast<QWidget *>(ComboBoxQuery), static_cast<QWidget *>(EditContent),
                       static_cast<QWidget *>(btnQuery), static_cast<QWidget *>(btnNew),
                       static_cast<QWidget *>(btnModify), static_cast<QWidget *>(btnOK),
                       static_cast<QWidget *>(btnCancel), static_cast<QWidget *>(PageControl1),
                       static_cast<QWidget *>(DBGrid1), DBGrid1->viewport()})
        w->installEventFilter(this);
    okv::stepRowsOnWheel(DBGrid1, [this](int step) { moveCurrentRow(step); }, okv::WheelRows::OverFocused,
                         {EditContent});
}

void TfrmSelectFit::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmSelectFit::FormShow()
{
    showStatusCaption(windowTitle());
    ReloadPickerList();
    EditContent->setFocus();
}

void TfrmSelectFit::showList(const okv::paged::ListQuery &query)
{
    m_list->fill(query);
    // Hidden columns stay in the model, where currentRowKey still reads ColRowKey.
    DBGrid1->setColumnHidden(ColId, true);
    DBGrid1->setColumnHidden(ColRowKey, true);
    // The list stands on its first row after every load, as a freshly opened query does.
    selectRow(0);
}

// Applies fitListFilter alone and ignores the text in EditContent, so after a reload the list can
// show rows that do not match the typed code.
void TfrmSelectFit::ReloadPickerList()
{
    try {
        showList(listQuery(okv::db(), fitListFilter));
    } catch (const std::exception &e) {
        showError(e);
    }
}

void TfrmSelectFit::search()
{
    const QString text = EditContent->text();
    // An empty text means no search, even in mnemonic mode, so deleting the last character brings
    // the whole list back.
    if (text.isEmpty() || ComboBoxQuery->currentIndex() == int(SearchMode::ShowAll)) {
        ReloadPickerList();
        return;
    }
    try {
        showList(listQuery(okv::db(), fitListFilter, SearchMode::ByMnemonic, text));
    } catch (const std::exception &e) {
        showError(e);
    }
}

void TfrmSelectFit::EditContentChange()
{
    search();
}

void TfrmSelectFit::ComboBoxQueryChange(int index)
{
    // Choosing the mnemonic search waits for the next change of the text.
    if (index == int(SearchMode::ShowAll))
        ReloadPickerList();
}

void TfrmSelectFit::btnQueryClick()
{
    // Repeats the search for an unchanged text, which is needed after switching the box back to
    // the mnemonic mode, as that switch loads nothing itself.
    search();
}

void TfrmSelectFit::btnOKClick()
{
    pickCurrentRow();
}

void TfrmSelectFit::btnCancelClick()
{
    reject();
}

void TfrmSelectFit::btnNewClick()
{
    if (newGoodsDialogOpener)
        newGoodsDialogOpener();
}

void TfrmSelectFit::btnModifyClick()
{
    const QString key = currentRowKey();
    if (key.isEmpty())
        return;
    // Must be set before the opener runs: the modify dialog takes its row from here when shown,
    // and locateRow later uses the same value to return to that row.
    currentFit.goodsRowKey = key;
    if (modifyGoodsDialogOpener)
        modifyGoodsDialogOpener();
}

void TfrmSelectFit::DBGrid1DblClick()
{
    pickCurrentRow();
}

// Gives an empty string when no row is current, which callers treat as nothing to do.
QString TfrmSelectFit::currentRowKey() const
{
    const QModelIndex current = DBGrid1->currentIndex();
    if (!current.isValid())
        return QString();
    return m_list->field(current.row(), ColRowKey).toString().trimmed();
}

// Number and name are read from the same row as the key. The focus returns to the search field
// before the row is handed over, and nothing here closes the dialog.
void TfrmSelectFit::pickCurrentRow()
{
    const QString key = currentRowKey();
    if (key.isEmpty())
        return;
    const int row = DBGrid1->currentIndex().row();
    const QString no = m_list->field(row, ColNo).toString();
    const QString name = m_list->field(row, ColName).toString();
    EditContent->setFocus();
    try {
        pickGoodsRow(okv::db(), key, no, name);
    } catch (const std::exception &e) {
        showError(e);
    }
}

void TfrmSelectFit::selectRow(int row)
{
    okv::selectGridRow(DBGrid1, row, ColNo);
}

void TfrmSelectFit::moveCurrentRow(int delta)
{
    selectRow(okv::steppedRow(DBGrid1, delta));
}

// Expects the key as decimal text: \" 57 \" is trimmed and looked up as 57. Empty or non-numeric
// text returns early and leaves the selection where the reload put it, on the first row.
void TfrmSelectFit::locateRow(const QString &rowKey)
{
    bool ok = false;
    const qlonglong key = rowKey.trimmed().toLongLong(&ok);
    if (!ok)
        return;
    int row = -1;
    try {
        row = m_list->rowOfKeys({key});
    } catch (const std::exception &e) {
        showError(e);
        return;
    }
    // Painting is held back while the selection jumps. Both early returns lie above this line, so
    // neither can leave the grid with updates switched off.
    DBGrid1->setUpdatesEnabled(false);
    selectRow(row);
    DBGrid1->setUpdatesEnabled(true);
}

bool TfrmSelectFit::event(QEvent *e)
{
    if (isFormMessage(e, WM_GOODS_ADDED)) {
        ReloadPickerList();
        return true;
    }
    // The reload puts the selection on the first row, so the changed row is located afterwards.
    // Its key comes from currentFit, which the modify dialog sets before it sends this message.
    if (isFormMessage(e, WM_GOODS_CHANGED)) {
        ReloadPickerList();
        locateRow(currentFit.goodsRowKey);
        return true;
    }
    if (isFormMessage(e, WM_LINE_EDITED))
        return true;
    return QDialog::event(e);
}

// Shared by eventFilter, for keys aimed at the controls, and keyPressEvent, for keys that reach
// the dialog itself. Returning true ends the handling of the key; false lets the control or
// QDialog have it.
bool TfrmSelectFit::FormKeyDown(QObject *watched, QKeyEvent *key)
{
    if (key->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    if (okv::isEnterKey(key->key())) {
        // With a current row, pickCurrentRow moves the focus on to the search field; in an empty
        // list it stays in the grid.
        DBGrid1->setFocus();
        pickCurrentRow();
        return true;
    }
    // Arrows move the list's row while the cursor stays in the search field, so typing and
    // choosing need no change of focus.
    if (watched == EditContent && key->key() == Qt::Key_Down) {
        moveCurrentRow(1);
        return true;
    }
    if (watched == EditContent && key->key() == Qt::Key_Up) {
        moveCurrentRow(-1);
        return true;
    }
    return false;
}

bool TfrmSelectFit::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (FormKeyDown(watched, static_cast<QKeyEvent *>(event)))
            return true;
        break;
    case QEvent::KeyRelease:
        // The press has already moved the row up by one; releasing the key then hands the focus to
        // the grid, where further arrows act directly.
        if (watched == EditContent && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Up) {
            DBGrid1->setFocus();
            return true;
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmSelectFit::keyPressEvent(QKeyEvent *event)
{
    if (FormKeyDown(this, event))
        return;
    QDialog::keyPressEvent(event);
}

void TfrmSelectFit::done(int result)
{
    // Closing frees the picker, so messages sent to it afterwards go nowhere.
    if (frmSelectFit == this)
        frmSelectFit = nullptr;
    QDialog::done(result);
    // QDialog sends accept(), reject() and the close button through done(), often from one of this
    // object's own handlers. Deletion therefore waits for the event loop instead of happening
    // while those handlers still run.
    deleteLater();
}

// The project's exception types carry their text in message(), so each is tried before falling
// back to what(), read as UTF-8. The parameter must remain a reference: a copy would lose the
// derived type and every cast would fail.
void TfrmSelectFit::showError(const std::exception &e)
{
    QString text;
    if (const auto *db = dynamic_cast<const okv::DbError *>(&e))
        text = db->message();
    else if (const auto *conv = dynamic_cast<const okv::ConversionError *>(&e))
        text = conv->message();
    else if (const auto *refused = dynamic_cast<const AuditBillRefused *>(&e))
        text = refused->message();
    else
        text = QString::fromUtf8(e.what());
    okv::msg::warn(this, appTitle, text);
}

int openGoodsPicker()
{
    TfrmSelectFit *picker = renewDialog(frmSelectFit);
    return okv::execModal(picker);
}

void okv::picker::openPurchaseGoodsPicker(int target)
{
    // These shared values must be in place before the dialog opens, because FormShow already loads
    // the list with fitListFilter.
    fitPickerTarget = target;
    fitPriceBasis = 2;
    fitListFilter = 1;
    fitHandover = 1;
    fitListLayout = 2;
    openGoodsPicker();
}

void okv::picker::registerAuditPicking()
{
    // The picker is created inside the callback, not at registration, so every audit pick runs a
    // fresh dialog and returns its modal result.
    setAuditGoodsPicker([] {
        TfrmSelectFit *picker = renewDialog(frmSelectFit);
        // The picker's single tab has no caption to show here; the list stays.
        picker->PageControl1->setTabBarAutoHide(true);
        return okv::execModal(picker);
    });
    setAuditLineEditor([] { shenhe(); });
}
