/*
 * Lets the user search suppliers and writes the picked one into a field of the calling form, which
 * the number in supplierPickerTarget selects. Typing, the query button and the reloads all end in
 * runQuery(), which remembers mode and text so that the same list can be fetched again after an
 * edit. The supplier editor opened from here reports back through form messages handled in
 * event(). An instance serves one opening: done() clears frmChooseGYS and schedules the deletion.
 */
#include "frmChooseGYS.h"

#include "CallerFields.h"
#include "PartnerGrid.h"
#include "frmDanWeiXinXi.h"

#include "FormHelpers.h"
#include "FormMessages.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "views/Workspace.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"
#include "platform/Modal.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace okv::suppliers;
using okv::makeButton;
using okv::partners::PartnerGrid;

namespace {

// The combo box is filled in this order and search() turns its index back into a mode through the
// same array. ShowAll has to stay at index 0, which ComboBox1Change() tests, and ByMnemonic at
// startMode.
const SearchMode pickerModes[] = {SearchMode::ShowAll,  SearchMode::ByName,    SearchMode::ByContact,
                                  SearchMode::ByPhone,  SearchMode::ByFax,     SearchMode::ByAddress,
                                  SearchMode::ByRemark, SearchMode::ByMnemonic};
constexpr int startMode = 7; // 按照助记码查询

struct ColumnWidth {
    int column;
    int width;
};
const ColumnWidth shownColumns[] = {
    {ColName, 131},  {ColContact, 96}, {ColPhone, 95},  {ColFax, 111},   {ColPostcode, 80},
    {ColAddress, 74}, {ColEmail, 71},  {ColQQ, 69},     {ColAccount, 79}, {ColTaxNo, 70},
    {ColScope, 157}, {ColWebsite, 118},
};
// Not shown, yet read from the current row: ColRowKey for editing, ColId for the pick, ColRemark
// for Memo1.
const QList<int> hiddenColumns{ColRowKey, ColRemark, ColPurchase, ColWarranty, ColInsurer, ColVehicle, ColId,
                               ColMnemonic};

const SupplierTargetField targetFields[] = {
    {"TfrmPuch", "ComboBox1"},      // 0 purchase order
    {"TfrmCaiGouTui", "ComboBox3"}, // 1 purchase return
    {"TfrmPuStore", "ComboBox3"},   // 2 goods receipt (a hidden field there)
    {"TfrmNewCang", "ComboBox3"},   // 5 new goods
    {"TfrmMdfCang", "ComboBox3"},   // 6 modify goods
    {"TfrmPuchAud", "EditGongMan"}, // 9 purchase-order audit
};
// Matched to targetFields by position, not by value: target 5 stands at index 3 and so gives
// TfrmNewCang. Both arrays need the same length and order, since the loop in supplierTargetField()
// is bounded by this one alone.
const int targetValues[] = {0, 1, 2, 5, 6, 9};

} // namespace

// Points into the static table, so the caller must not free it. A number without an entry, such as
// 3, gives nullptr.
const SupplierTargetField *supplierTargetField(int target)
{
    for (int i = 0; i < int(std::size(targetValues)); ++i)
        if (targetValues[i] == target)
            return &targetFields[i];
    return nullptr;
}

TfrmChooseGYS::TfrmChooseGYS(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmChooseGYS"));
    setWindowTitle(QStringLiteral("选择供应商"));

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    for (SearchMode m : pickerModes)
        ComboBox1->addItem(searchModeText(m));
    ComboBox1->setCurrentIndex(startMode);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // Enter picks; it never presses a button.
    SpeedButton8 = makeButton(QStringLiteral("查询"), "SpeedButton8", this);
    btnNew = makeButton(QStringLiteral("新建"), "btnNew", this);
    btnModify = makeButton(QStringLiteral("修改"), "btnModify", this);
    okv::showWithPrivilege(suppliersFlag, {btnNew, btnModify});

    m_grid = new PartnerGrid(this, "DBGrid1");
    DBGrid1 = m_grid->view();
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Created without a parent; addTab() below hands it to the tab widget, which then owns it.
    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    PageControl1->addTab(Memo1, QStringLiteral("备注"));
    PageControl1->setMaximumHeight(110);

    auto *top = new QHBoxLayout;
    top->addWidget(ComboBox1);
    top->addWidget(Edit1, 1);
    top->addWidget(SpeedButton8);
    top->addStretch();
    top->addWidget(btnNew);
    top->addWidget(btnModify);
    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(DBGrid1, 1);
    main->addWidget(PageControl1);
    resize(760, 480);

    // Connected after the combo box is filled: its first entry makes index 0 current, and
    // ComboBox1Change(0) would run a query while the dialog is still being built.
    connect(m_grid, &PartnerGrid::currentRowChanged, this, &TfrmChooseGYS::showRow);
    connect(Edit1, &QLineEdit::textChanged, this, &TfrmChooseGYS::Edit1Change);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TfrmChooseGYS::ComboBox1Change);
    connect(SpeedButton8, &QPushButton::clicked, this, &TfrmChooseGYS::SpeedButton8Click);
    connect(btnNew, &QPushButton::clicked, this, &TfrmChooseGYS::btnNewClick);
    connect(btnModify, &QPushButton::clicked, this, &TfrmChooseGYS::btnModifyClick);
    connect(DBGrid1, &QTableView::doubleClicked, this, &TfrmChooseGYS::DBGrid1DblClick);

    for (QWidget *w : {static_cast<QWidget *>(ComboBox1), static_cast<QWidget *>(Edit1),
                       static_cast<QWidget *>(SpeedButton8), static_cast<QWidget *>(btnNew),
                       static_cast<QWidget *>(btnModify), static_cast<QWidget *>(DBGrid1),
                       DBGrid1->viewport(), static_cast<QWidget *>(Memo1)})
        w->installEventFilter(this);
    okv::stepRowsOnWheel(DBGrid1, [this](int step) { m_grid->moveCurrent(step); }, okv::WheelRows::OverFocused,
                         {Edit1}, Edit1);
}

void TfrmChooseGYS::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// The first list shows all suppliers although the combo box stands on the mnemonic search; that
// mode takes effect with the first text typed.
void TfrmChooseGYS::FormShow()
{
    showStatusCaption(windowTitle());
    loadAll();
    Edit1->setFocus();
}

// A negative row means that no row is current, and the remark is emptied so that it does not show
// the previous supplier's.
void TfrmChooseGYS::showRow(int row)
{
    Memo1->setPlainText(row < 0 ? QString() : m_grid->value(row, ColRemark).toString());
}

void TfrmChooseGYS::runQuery(SearchMode mode, const QString &text)
{
    // Stored before the load, so a later WM_SUPPLIER_CHANGED repeats this query even if the load
    // failed. On that path text refers to m_text itself, and the self-assignment does no harm.
    m_mode = mode;
    m_text = text;
    // The column widths are set again after each load that succeeded; otherwise the view keeps
    // what it has.
    if (!m_grid->load(this, [&] { return listQuery(okv::db(), mode, text); }, hiddenColumns))
        return;
    for (const ColumnWidth &c : shownColumns)
        DBGrid1->setColumnWidth(c.column, c.width);
}

void TfrmChooseGYS::loadAll()
{
    runQuery(SearchMode::ShowAll, QString());
}

// An index outside the array, such as -1 for no selection, falls back to ShowAll, and so does an
// empty text. With index 7 and "ab" the list holds suppliers whose mnemonic contains "ab"; once
// Edit1 is cleared it holds all of them.
void TfrmChooseGYS::search()
{
    const int index = ComboBox1->currentIndex();
    const SearchMode mode = index >= 0 && index < int(std::size(pickerModes)) ? pickerModes[index] : SearchMode::ShowAll;
    runQuery(Edit1->text().isEmpty() ? SearchMode::ShowAll : mode, Edit1->text());
}

void TfrmChooseGYS::Edit1Change()
{
    search();
}

// Only the show-all entry acts at once. Another mode waits for the next typed character or the
// query button, and the grid keeps its rows until then.
void TfrmChooseGYS::ComboBox1Change(int index)
{
    if (index == 0)
        loadAll();
}

void TfrmChooseGYS::SpeedButton8Click()
{
    search();
}

QString TfrmChooseGYS::currentRowKey() const
{
    return m_grid->currentText(ColRowKey);
}

void TfrmChooseGYS::btnNewClick()
{
    openNewSupplierEditor();
}

void TfrmChooseGYS::btnModifyClick()
{
    const QString key = currentRowKey();
    if (key.isEmpty())
        return;
    // The editor gets the key as an argument; this copy is for event(), which uses it to find the
    // row again after the change.
    currentFit.editRowKey = key;
    openSupplierEditor(key);
}

void TfrmChooseGYS::DBGrid1DblClick()
{
    pickCurrentRow();
}

void TfrmChooseGYS::pickCurrentRow()
{
    const QString id = m_grid->currentText(ColId);
    const QString name = m_grid->currentText(ColName);
    // Set whatever the target is. Without a table entry for supplierPickerTarget no field is
    // written and the code here is the whole result.
    currentCustom.partnerCode = id;
    if (const SupplierTargetField *target = supplierTargetField(supplierPickerTarget))
        okv::partners::writeField(
            okv::partners::callerField(QLatin1String(target->formClass), QLatin1String(target->field)),
            handOverText(id, name));
    accept();
}

bool TfrmChooseGYS::event(QEvent *e)
{
    if (isFormMessage(e, WM_SUPPLIER_SAVED)) {
        loadAll();
        return true;
    }
    // The query in force is repeated, then the edited row is looked up by its key, because the
    // reload replaces the rows. Painting is off in between so that the grid does not show the
    // jump, and it must be switched on again before returning.
    if (isFormMessage(e, WM_SUPPLIER_CHANGED)) {
        DBGrid1->setUpdatesEnabled(false);
        runQuery(m_mode, m_text);
        m_grid->locate(currentFit.editRowKey);
        DBGrid1->setUpdatesEnabled(true);
        return true;
    }
    return QDialog::event(e);
}

// Escape and Enter work from each watched widget, Memo1 and the buttons included. Arrows step the
// grid only from Edit1 or the grid, so the combo box and Memo1 keep them for their own use.
bool TfrmChooseGYS::FormKeyDown(QObject *watched, QKeyEvent *key)
{
    const int k = key->key();
    if (k == Qt::Key_Escape) {
        reject();
        return true;
    }
    if (okv::isEnterKey(k)) {
        DBGrid1->setFocus();
        pickCurrentRow();
        return true;
    }
    const bool inSearchOrGrid = watched == Edit1 || watched == DBGrid1 || watched == DBGrid1->viewport();
    return inSearchOrGrid && m_grid->stepByArrow(k, Edit1);
}

bool TfrmChooseGYS::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && FormKeyDown(watched, static_cast<QKeyEvent *>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TfrmChooseGYS::keyPressEvent(QKeyEvent *event)
{
    if (FormKeyDown(this, event))
        return;
    QDialog::keyPressEvent(event);
}

// accept(), reject() and the window's close button all end here, which makes it the one place for
// the cleanup. The pointer is cleared only if it still refers to this instance.
void TfrmChooseGYS::done(int result)
{
    // Closing frees the picker; the editor's messages go nowhere afterwards.
    if (frmChooseGYS == this)
        frmChooseGYS = nullptr;
    QDialog::done(result);
    // Not a plain delete: done() is reached from the picker's own key and click handlers, which
    // still have to return.
    deleteLater();
}

int openSupplierPicker()
{
    // No older instance is left: the picker frees itself when it closes.
    auto *picker = new TfrmChooseGYS();
    // Set before the modal run, because the supplier editor finds the picker through this pointer
    // while it is open. After execModal() the picker may be gone, so only the result is passed on.
    frmChooseGYS = picker;
    centreOnDesktop(picker);
    return okv::execModal(picker);
}
