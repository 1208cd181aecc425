/*
 * Runs the audit of sales orders: a list with its lines beside a panel of fields that are stored
 * one by one. In mode 1 lines can be added, changed or deleted through m_lineActions, and the
 * order approved or cancelled, after which the list starts again from its first order. Handlers
 * take the order from selectedOrderId() and copy it into the shared currentBillId before approving
 * or calling the list form's own handlers.
 */
#include "formSaleQuote.h"

#include "AuditLines.h"
#include "AuditWindow.h"
#include "BillFormParts.h"
#include "BillLines.h"
#include "FormHelpers.h"
#include "GoodsPicker.h"
#include "PostedListForm.h"
#include "SalesPrint.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"
#include "platform/print/ReportRenderer.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <mutex>

using namespace okv::sales;

namespace {

void registerReceivers()
{
    // The constructor comes here for each window, and the flag keeps the registration to one. The
    // lambda reads frmSaleQuote when called and captures no window, so it also serves windows
    // opened later.
    static std::once_flag once;
    std::call_once(once, [] {
        // The goods picker and the line editor tell the sales-order audit (auditKind 2).
        okv::picker::registerAuditForm(2, [] { return static_cast<QObject *>(frmSaleQuote.data()); });
        registerSalesOrderGuard();
    });
}

} // namespace

TfrmSaleQuote::TfrmSaleQuote(QWidget *parent)
    : SalesAuditWindow(
          "frmSaleQuote", salesOrderKind,
          textsOf<TfrmSaleQuote>(
              {QStringLiteral("销售订单审核"), QStringLiteral("销售订单"), QStringLiteral("销售订单明细"), QStringLiteral("销售订单"),
               {0, 0, 140, 90, 200, 100, 100, 80, 80, 80, 80, 80, 160, 60, 80, 80, 80, 80, 160, 0, 80, 160}, SaleOrder}),
          parent)
{
    registerReceivers();

    SpeedButton6 = okv::makeButton(QStringLiteral("新建"), "SpeedButton6", this);
    SpeedButton7 = okv::makeButton(QStringLiteral("修改"), "SpeedButton7", this);
    SpeedButton8 = okv::makeButton(QStringLiteral("删除"), "SpeedButton8", this);
    buildList({SpeedButton6, SpeedButton7, SpeedButton8});
    // The members below alias the list form's widgets, and the numbers differ between the two: the
    // list's SpeedButton6 is SpeedButton10 here, and its SpeedButton1 is SpeedButton2.
    okv::billlist::PostedListForm *list = listForm();
    DateTimePicker1 = list->DateTimePicker1;
    DateTimePicker2 = list->DateTimePicker2;
    SpeedButton10 = named(list->SpeedButton6, "SpeedButton10");
    SpeedButton2 = named(list->SpeedButton1, "SpeedButton2");
    // The reversal button stays hidden: an order is never reversed.
    named(list->SpeedButton5, "SpeedButtonReversal");

    Edit7 = buildSideFields("Panel2", "Edit7");
    Panel2 = sidePanel();
    Edit5 = okv::makeEdit("Edit5", Panel2);
    Edit2->setMaxLength(400);
    for (QLineEdit *e : {Edit3, Edit4, Edit6, Edit5})
        e->setMaxLength(200);
    // Hidden, yet still watched below as the fax field.
    Edit5->hide();
    buildRemark();
    CheckBox1 = new QCheckBox(QStringLiteral("打印销售单"), Panel2);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    buildApproveButtons();
    No = okv::makeEdit("No", Panel2);
    // Hidden; it takes the bill number that an approval returns.
    No->hide();

    auto *grid = new QGridLayout(Panel2);
    // r carries the next free row: the check box takes it, and closeSidePanel gets the one after.
    int r = layFieldRows(grid, {QStringLiteral("合计应收："), QStringLiteral("实际收款："), QStringLiteral("购买单位：")}, 1);
    grid->addWidget(CheckBox1, r++, 1);
    closeSidePanel(grid, r, 1);
    using F = OrderField;
    // Each entry joins a widget, its OrderField as an int and an order column. saveField casts the
    // number from fieldValue back to OrderField, so the ints must come from that enum.
    watchFields({{Edit7, int(F::Receivable), SoReceivable}, {Edit8, int(F::Received), SoReceived},
                 {Edit9, int(F::Owed), SoOwed},             {Edit2, int(F::Customer), SoCustomer},
                 {Edit3, int(F::Contact), SoContact},       {Edit4, int(F::Phone), SoPhone},
                 {Edit6, int(F::Address), SoAddress},       {Edit5, int(F::Fax), SoFax},
                 {Memo1, int(F::Remark), SoRemark}});

    // Kind 2 is the one registered in registerReceivers. The callbacks capture this window, which
    // owns the object. An empty id passed to reloadOn means the first order, while reloadChanged
    // stays on the changed one.
    m_lineActions = std::make_unique<okv::AuditLineActions>(okv::AuditLineActions::Window{
        .widget = this,
        .kind = 2,
        .currentBill = &currentBillId,
        .notPendingText = orderNotPendingText,
        .pending = salesOrderPending,
        .deleteLine = [](const QSqlDatabase &db, const QString &billId,
                         const QString &rowKey) { deleteOrderLine(db, billId, rowKey); },
        .recomputeTotal = [](const QSqlDatabase &db, const QString &billId) { recomputeOrderTotals(db, billId); },
        .reloadFromFirst = [this] { reloadOn(QString()); },
        .reloadChanged = [this](const QString &billId) { reloadOn(billId); },
        .showError = [this](const std::exception &e) { showError(e); }});

    // The window's names of the bar's handlers.
    disconnect(SpeedButton2, nullptr, list, nullptr);
    // If the list's own slots stayed connected, one click would run its action twice: directly,
    // and again through this window's handler, which sets currentBillId first.
    disconnect(SpeedButton4, nullptr, list, nullptr);
    connect(SpeedButton2, &QPushButton::clicked, this, &TfrmSaleQuote::SpeedButton2Click);
    connect(SpeedButton4, &QPushButton::clicked, this, &TfrmSaleQuote::SpeedButton4Click);
    connect(SpeedButton6, &QPushButton::clicked, this, &TfrmSaleQuote::SpeedButton6Click);
    connect(SpeedButton7, &QPushButton::clicked, this, &TfrmSaleQuote::SpeedButton7Click);
    connect(SpeedButton8, &QPushButton::clicked, this, &TfrmSaleQuote::SpeedButton8Click);
    connect(SpeedButton5, &QPushButton::clicked, this, &TfrmSaleQuote::SpeedButton5Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TfrmSaleQuote::SpeedButton3Click);
    m_deleteAsOpened = true;
    enterMode(mode());
}

TfrmSaleQuote::~TfrmSaleQuote() = default;

// Offers every event to m_lineActions first, along with the selected order; one it handles goes no
// further.
bool TfrmSaleQuote::event(QEvent *e)
{
    // Events arrive while the window is being built.
    if (m_lineActions && m_lineActions->handleMessage(e, selectedOrderId()))
        return true;
    return QWidget::event(e);
}

void TfrmSaleQuote::refreshDetailList()
{
    listForm()->refreshDetailList();
}

void TfrmSaleQuote::linesShown()
{
    // After a line message the lines grid stands on its first line.
    const okv::billlist::PostedLinesModel *lines = orderLines();
    // An order without lines passes row -1 instead of 0. Repainting is off during the move, so no
    // intermediate selection is drawn.
    DBGridSaleFit->setUpdatesEnabled(false);
    okv::selectGridRow(DBGridSaleFit, lines->rowCount() > 0 ? 0 : -1, OlNo);
    DBGridSaleFit->setUpdatesEnabled(true);
}

// Key of the current line, or an empty string when the grid has no current row.
QString TfrmSaleQuote::lineKey() const
{
    const int row = DBGridSaleFit->currentIndex().row();
    return row >= 0 ? orderLines()->field(row, OlKey).toString() : QString();
}

// The three edits must be given in the order receivable, received, owed. A key released in another
// field changes nothing here.
void TfrmSaleQuote::amountKeyUp(QWidget *field)
{
    if (field == Edit8)
        okv::lines::AmountFields{Edit7, Edit8, Edit9}.paidKeyUp();
    else if (field == Edit9)
        okv::lines::AmountFields{Edit7, Edit8, Edit9}.owedKeyUp();
}

// Returns true when there is nothing to store, outside mode 1 or with no order selected, because
// SpeedButton5Click takes false as a failed save and stops the approval.
bool TfrmSaleQuote::saveField(QWidget *field)
{
    if (mode() != 1 || selectedOrderId().isEmpty())
        return true;
    // An emptied amount is stored as 0 and shows so.
    for (QLineEdit *e : {Edit7, Edit8, Edit9})
        if (e == field && e->text().isEmpty())
            e->setText(QStringLiteral("0"));
    // Read after the fill-in above, so clearing Edit8 stores "0" and not an empty text.
    const std::pair<int, QString> value = fieldValue(field);
    return storeField([&] { saveOrderField(okv::db(), selectedOrderId(), OrderField(value.first), value.second); });
}

void TfrmSaleQuote::SpeedButton6Click()
{
    if (mode() == 1)
        m_lineActions->addLines(selectedOrderId());
}

void TfrmSaleQuote::SpeedButton7Click()
{
    if (mode() == 1)
        m_lineActions->editLine(selectedOrderId(), lineKey());
}

void TfrmSaleQuote::SpeedButton8Click()
{
    if (mode() == 1)
        m_lineActions->deleteLine(selectedOrderId(), lineKey());
}

// Stores the open field, approves, shows the message, prints if asked and reloads, in that order.
// Each early return skips the later steps, so an order that was not approved is never printed.
void TfrmSaleQuote::SpeedButton5Click()
{
    // Read once, so approval and printing concern the same order even if the selection changes in
    // between.
    const QString id = selectedOrderId();
    if (mode() != 1 || id.isEmpty())
        return;
    // The field being edited is stored first: the order approved carries what the window shows.
    QWidget *editing = fieldBeingEdited();
    if (editing && !saveField(editing))
        return;
    // The selected order, whatever another window left in currentBillId.
    currentBillId = id;
    OrderApprovalResult result;
    try {
        // If Edit9 was being edited and left empty, saveField has already put "0" in it.
        result = approveSalesOrder(okv::db(), {id, Edit9->text()});
    } catch (const okv::DbError &e) {
        showError(e); // nothing was stored
        refreshDetailList();
        return;
    }
    // Set before approved is tested, so a refusal also replaces the number left by an earlier
    // approval.
    No->setText(result.billNo);
    okv::msg::inform(this, appTitle, result.message);
    // Refusals are told apart by their text, so approveSalesOrder must return these very constants
    // for an order that is gone or no longer pending.
    if (!result.approved) {
        // Short of stock or an amount that is no number: the order stays selected.
        if (result.message == orderNotPendingText || result.message == orderGoneText)
            reloadOn(QString());
        else
            refreshDetailList();
        return;
    }
    if (CheckBox1->isChecked())
        printSalesBill(id);
    // The approved order has left the list: its first order is selected.
    reloadOn(QString());
}

// Shows a preview if listedSalePrint yields a report and does nothing otherwise. Report and
// database errors are shown here and not passed on, so the caller still reloads the list after a
// failed printout.
void TfrmSaleQuote::printSalesBill(const QString &billId)
{
    try {
        if (std::optional<okv::report::Report> p = listedSalePrint(okv::db(), DirectSale, billId))
            p->preview(this);
    } catch (const okv::report::ReportError &e) {
        okv::msg::warn(this, appTitle, e.message());
    } catch (const okv::DbError &e) {
        showError(e);
    }
}

void TfrmSaleQuote::SpeedButton3Click()
{
    // The mode is tested first, so cancelBill is not called outside mode 1; the list is reloaded
    // only when it returns true.
    if (mode() == 1 && m_lineActions->cancelBill(selectedOrderId(), cancelSalesOrder))
        reloadOn(QString());
}

void TfrmSaleQuote::SpeedButton2Click()
{
    if (mode() != 2 || selectedOrderId().isEmpty())
        return;
    // Must precede the list's handler, as another window may have left a different order in the
    // shared id.
    currentBillId = selectedOrderId();
    listForm()->SpeedButton1Click();
}

void TfrmSaleQuote::SpeedButton10Click()
{
    listForm()->SpeedButton6Click();
}

// Needs a selected order but, unlike SpeedButton2Click, no particular mode.
void TfrmSaleQuote::SpeedButton4Click()
{
    if (selectedOrderId().isEmpty())
        return;
    currentBillId = selectedOrderId();
    listForm()->SpeedButton3Click();
}

void openSaleQuote(int mode)
{
    // The window is kept in frmSaleQuote, the pointer that the registered lambda reads to find the
    // receiver of picker and editor messages.
    okv::sales::openAuditWindow(frmSaleQuote, mode);
}
