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
#include "platform/ReportRenderer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <mutex>

using namespace okv::sales;
using okv::billlist::PostedWindow;

namespace {

// The selected order as stored, with its stored lines.
std::optional<okv::report::Report> orderPrint(const QSqlDatabase &db, const QString &billId)
{
    return listedSalePrint(db, SaleOrder, billId);
}

const PostedWindow &windowTexts(int mode)
{
    static const PostedWindow audited{
        .caption = QStringLiteral("销售订单"),
        .linesTab = QStringLiteral("销售订单明细"),
        .printCaption = QStringLiteral("销售订单"),
        .linesExportTip = QStringLiteral("导出明细"),
        .listWidths = {0, 0, 140, 90, 200, 100, 100, 80, 80, 80, 80, 80, 160, 60, 80, 80, 80, 80, 160, 0, 80, 160},
        .print = orderPrint,
        .linesExportCaption = QStringLiteral("导出明细"),
        .deleteQuestion = QStringLiteral("删除后将不能恢复你确定要继续吗?"),
        .deletedNotice = QStringLiteral("删除成功！")};
    // The pending orders: the print alone on the bar.
    static const PostedWindow pending = [] {
        PostedWindow w = audited;
        w.caption = QStringLiteral("销售订单审核");
        w.postedActions = false;
        return w;
    }();
    return mode == 2 ? audited : pending;
}

int modeOf(int auditListMode)
{
    return auditListMode == 2 ? 2 : 1;
}

void registerReceivers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The goods picker and the line editor tell the sales-order audit (auditKind 2).
        okv::picker::registerAuditForm(2, [] { return static_cast<QObject *>(frmSaleQuote.data()); });
        registerSalesOrderGuard();
    });
}

} // namespace

namespace okv::sales {

// The search bar, the orders of the window's mode and the lines of the
// selected one, with the bar of a list of posted bills.
class SalesOrdersPanel : public okv::billlist::PostedListForm {
public:
    SalesOrdersPanel(TfrmSaleQuote *audit, int mode, QLayout *lineButtons)
        : PostedListForm(salesOrderKind(mode), windowTexts(mode), "Panel1", audit, lineButtons), m_audit(audit)
    {
    }

    using ListForm::showError;
    using ListForm::window;
    using PostedListForm::configure;

protected:
    void billTaken(int row) override { m_audit->showOrderHeader(row); }
    void fillLines(const QString &billId) override
    {
        PostedListForm::fillLines(billId);
        m_audit->placeLineCursor();
    }

private:
    TfrmSaleQuote *m_audit;
};

} // namespace okv::sales

TfrmSaleQuote::TfrmSaleQuote(QWidget *parent) : QWidget(parent)
{
    registerReceivers();
    setObjectName(QStringLiteral("frmSaleQuote"));
    m_mode = modeOf(auditListMode);

    SpeedButton6 = okv::makeButton(QStringLiteral("新建"), "SpeedButton6", this);
    SpeedButton7 = okv::makeButton(QStringLiteral("修改"), "SpeedButton7", this);
    SpeedButton8 = okv::makeButton(QStringLiteral("删除"), "SpeedButton8", this);
    auto *lineButtons = new QHBoxLayout;
    lineButtons->addWidget(SpeedButton6);
    lineButtons->addWidget(SpeedButton7);
    lineButtons->addWidget(SpeedButton8);
    lineButtons->addStretch();

    m_panel = new SalesOrdersPanel(this, m_mode, lineButtons);
    DateTimePicker1 = m_panel->DateTimePicker1;
    DateTimePicker2 = m_panel->DateTimePicker2;
    ComboBox1 = m_panel->ComboBox1;
    Edit1 = m_panel->EditContent;
    SpeedButton1 = m_panel->SpeedButton4;
    SpeedButton10 = m_panel->SpeedButton6;
    SpeedButton2 = m_panel->SpeedButton1;
    SpeedButton9 = m_panel->SpeedButton2;
    SpeedButton4 = m_panel->SpeedButton3;
    DBGridsalequote = m_panel->DBGrid1;
    DBGridSaleFit = m_panel->DBGrid2;
    // The names of this window's design, not those of the other lists; the
    // reversal button stays hidden (an order is never reversed).
    const QList<std::pair<QObject *, const char *>> names = {
        {Edit1, "Edit1"},                     {SpeedButton1, "SpeedButton1"},   {SpeedButton10, "SpeedButton10"},
        {SpeedButton2, "SpeedButton2"},       {SpeedButton9, "SpeedButton9"},   {SpeedButton4, "SpeedButton4"},
        {DBGridsalequote, "DBGridsalequote"}, {DBGridSaleFit, "DBGridSaleFit"}, {m_panel->SpeedButton5, "SpeedButtonReversal"}};
    for (const auto &[object, name] : names)
        object->setObjectName(QLatin1String(name));

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Edit7 = okv::lines::makeAmountEdit("Edit7", Panel2);
    Edit7->setReadOnly(true);
    Edit8 = okv::lines::makeAmountEdit("Edit8", Panel2);
    Edit9 = okv::lines::makeAmountEdit("Edit9", Panel2);
    Edit2 = okv::makeEdit("Edit2", Panel2);
    Edit2->setMaxLength(400);
    Edit3 = okv::makeEdit("Edit3", Panel2);
    Edit4 = okv::makeEdit("Edit4", Panel2);
    Edit6 = okv::makeEdit("Edit6", Panel2);
    Edit5 = okv::makeEdit("Edit5", Panel2);
    for (QLineEdit *e : {Edit3, Edit4, Edit6, Edit5})
        e->setMaxLength(200);
    Edit5->hide();
    Memo1 = new QPlainTextEdit(Panel2);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setTabChangesFocus(true);
    Memo1->setFixedHeight(80);
    CheckBox1 = new QCheckBox(QStringLiteral("打印销售单"), Panel2);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    SpeedButton5 = okv::makeButton(QStringLiteral("通过"), "SpeedButton5", Panel2);
    SpeedButton3 = okv::makeButton(QStringLiteral("取消"), "SpeedButton3", Panel2);
    // Pressing them leaves the field being edited as it is: 通过 stores it itself.
    SpeedButton5->setFocusPolicy(Qt::NoFocus);
    SpeedButton3->setFocusPolicy(Qt::NoFocus);
    No = okv::makeEdit("No", Panel2);
    No->hide();

    auto *grid = new QGridLayout(Panel2);
    const QList<std::pair<QString, QWidget *>> rows = {
        {QStringLiteral("合计应收："), Edit7}, {QStringLiteral("实际收款："), Edit8}, {QStringLiteral("挂账金额："), Edit9},
        {QStringLiteral("购买单位："), Edit2}, {QStringLiteral("联系人："), Edit3},   {QStringLiteral("联系电话："), Edit4},
        {QStringLiteral("地址："), Edit6},     {QStringLiteral("备注："), Memo1}};
    int r = 0;
    for (const auto &[label, field] : rows) {
        grid->addWidget(new QLabel(label, Panel2), r, 0, Qt::AlignTop);
        grid->addWidget(field, r++, 1);
    }
    grid->addWidget(CheckBox1, r++, 1);
    auto *divider = new QFrame(Panel2);
    divider->setFrameShape(QFrame::HLine);
    grid->addWidget(divider, r++, 0, 1, 2);
    grid->addWidget(SpeedButton5, r++, 1);
    grid->addWidget(SpeedButton3, r++, 1);
    grid->setRowStretch(r, 1);
    Panel2->setFixedWidth(280);

    auto *main = new QHBoxLayout(this);
    main->setContentsMargins(0, 0, 2, 0);
    main->addWidget(m_panel, 1);
    main->addWidget(Panel2);

    m_fields = {Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Memo1};
    for (QWidget *w : m_fields)
        w->installEventFilter(this);

    okv::AuditLineActions::Window w;
    w.widget = this;
    w.kind = 2;
    w.currentBill = &currentBillId;
    w.notPendingText = orderNotPendingText;
    w.pending = salesOrderPending;
    w.deleteLine = [](const QSqlDatabase &db, const QString &billId, const QString &rowKey) {
        deleteOrderLine(db, billId, rowKey);
    };
    w.recomputeTotal = [](const QSqlDatabase &db, const QString &billId) { recomputeOrderTotals(db, billId); };
    w.reloadFromFirst = [this] { reloadOn(QString()); };
    w.reloadChanged = [this](const QString &billId) { reloadOn(billId); };
    w.showError = [this](const std::exception &e) { showError(e); };
    m_lineActions = std::make_unique<okv::AuditLineActions>(std::move(w));

    // The window's names of the bar's handlers.
    disconnect(SpeedButton2, nullptr, m_panel, nullptr);
    disconnect(SpeedButton4, nullptr, m_panel, nullptr);
    connect(SpeedButton2, &QPushButton::clicked, this, &TfrmSaleQuote::SpeedButton2Click);
    connect(SpeedButton4, &QPushButton::clicked, this, &TfrmSaleQuote::SpeedButton4Click);
    connect(SpeedButton6, &QPushButton::clicked, this, &TfrmSaleQuote::SpeedButton6Click);
    connect(SpeedButton7, &QPushButton::clicked, this, &TfrmSaleQuote::SpeedButton7Click);
    connect(SpeedButton8, &QPushButton::clicked, this, &TfrmSaleQuote::SpeedButton8Click);
    connect(SpeedButton5, &QPushButton::clicked, this, &TfrmSaleQuote::SpeedButton5Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TfrmSaleQuote::SpeedButton3Click);
    enterMode(m_mode);
}

TfrmSaleQuote::~TfrmSaleQuote()
{
    // Fields that lose the focus while the window goes write nothing.
    for (QWidget *w : m_fields)
        w->removeEventFilter(this);
}

okv::billlist::PostedListModel *TfrmSaleQuote::orderList() const
{
    return m_panel->billList();
}

okv::billlist::PostedLinesModel *TfrmSaleQuote::orderLines() const
{
    return m_panel->billLines();
}

QString TfrmSaleQuote::selectedOrderId() const
{
    return m_panel->selectedBillId;
}

void TfrmSaleQuote::enterMode(int mode)
{
    // A header field left by hiding the panel is written to the pending order first.
    Panel2->setVisible(mode == 1);
    for (QPushButton *b : {SpeedButton6, SpeedButton7, SpeedButton8})
        b->setVisible(mode == 1);
    m_mode = mode;
    const PostedWindow &texts = windowTexts(mode);
    m_panel->configure(salesOrderKind(mode), texts);
    setWindowTitle(texts.caption);
}

void TfrmSaleQuote::switchMode(int mode)
{
    mode = modeOf(mode);
    const bool same = mode == m_mode;
    enterMode(mode);
    if (same) {
        refreshMasterList();
        return;
    }
    // An order of the other mode is never acted on from this list.
    const okv::billlist::ListWindow &w = m_panel->window();
    if (w.reloadOpening())
        w.selectFirstBill();
}

void TfrmSaleQuote::showError(const std::exception &e)
{
    m_panel->showError(e);
}

bool TfrmSaleQuote::event(QEvent *e)
{
    // Events arrive while the window is being built.
    if (m_lineActions && m_lineActions->handleMessage(e, selectedOrderId()))
        return true;
    return QWidget::event(e);
}

void TfrmSaleQuote::showOrderHeader(int row)
{
    const okv::billlist::PostedListModel *list = orderList();
    currentBillId = list->billId(row);
    auto number = [list, row](int column) { return okv::billlist::shownNumber(list->field(row, column)); };
    auto text = [list, row](int column) { return list->field(row, column).toString(); };
    Edit7->setText(number(SoReceivable));
    Edit8->setText(number(SoReceived));
    Edit9->setText(number(SoOwed));
    Edit2->setText(text(SoCustomer));
    Edit3->setText(text(SoContact));
    Edit4->setText(text(SoPhone));
    Edit6->setText(text(SoAddress));
    Edit5->setText(text(SoFax));
    Memo1->setPlainText(text(SoRemark));
}

void TfrmSaleQuote::refreshMasterList()
{
    const okv::billlist::ListWindow &w = m_panel->window();
    if (!w.reloadOpening())
        return;
    DBGridsalequote->setUpdatesEnabled(false);
    w.highlight(w.rowOfId(selectedOrderId()));
    DBGridsalequote->setUpdatesEnabled(true);
}

void TfrmSaleQuote::refreshDetailList()
{
    m_panel->refreshDetailList();
}

void TfrmSaleQuote::reloadOn(const QString &billId)
{
    const okv::billlist::ListWindow &w = m_panel->window();
    if (!w.reloadOpening())
        return;
    const int row = w.rowOfId(billId);
    if (row >= 0)
        w.showBill(row);
    else
        w.selectFirstBill();
}

void TfrmSaleQuote::placeLineCursor()
{
    // After a line message the lines grid stands on its first line.
    const okv::billlist::PostedLinesModel *lines = orderLines();
    DBGridSaleFit->setUpdatesEnabled(false);
    okv::selectGridRow(DBGridSaleFit, lines->rowCount() > 0 ? 0 : -1, OlNo);
    DBGridSaleFit->setUpdatesEnabled(true);
}

QString TfrmSaleQuote::lineKey() const
{
    const int row = DBGridSaleFit->currentIndex().row();
    return row >= 0 ? orderLines()->field(row, OlKey).toString() : QString();
}

bool TfrmSaleQuote::eventFilter(QObject *watched, QEvent *event)
{
    auto *field = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::FocusOut: {
        // Leaving the field for another control of the window, not a message
        // box or another window.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            saveHeaderField(field);
        break;
    }
    case QEvent::KeyPress:
        // Enter walks the amounts down to 购买单位.
        if ((field == Edit7 || field == Edit8 || field == Edit9)
            && okv::isEnterKey(static_cast<QKeyEvent *>(event)->key())
            && okv::focusField({Edit7, Edit8, Edit9, Edit2}, field, 1))
            return true;
        break;
    case QEvent::KeyRelease:
        if (field == Edit8)
            okv::lines::AmountFields{Edit7, Edit8, Edit9}.paidKeyUp();
        else if (field == Edit9)
            okv::lines::AmountFields{Edit7, Edit8, Edit9}.owedKeyUp();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

std::pair<OrderField, QString> TfrmSaleQuote::fieldValue(QWidget *field) const
{
    if (field == Memo1)
        return {OrderField::Remark, Memo1->toPlainText()};
    const QList<std::pair<QLineEdit *, OrderField>> edits = {
        {Edit2, OrderField::Customer}, {Edit3, OrderField::Contact},    {Edit4, OrderField::Phone},
        {Edit5, OrderField::Fax},      {Edit6, OrderField::Address},    {Edit7, OrderField::Receivable},
        {Edit8, OrderField::Received}, {Edit9, OrderField::Owed}};
    for (const auto &[edit, which] : edits)
        if (edit == field)
            return {which, edit->text()};
    return {OrderField::Remark, Memo1->toPlainText()};
}

bool TfrmSaleQuote::saveHeaderField(QWidget *field)
{
    if (m_mode != 1 || selectedOrderId().isEmpty())
        return true;
    // An emptied amount is stored as 0 and shows so.
    for (QLineEdit *e : {Edit7, Edit8, Edit9})
        if (e == field && e->text().isEmpty())
            e->setText(QStringLiteral("0"));
    const auto [which, text] = fieldValue(field);
    try {
        saveOrderField(okv::db(), selectedOrderId(), which, text);
    } catch (const AuditBillRefused &e) {
        // Approved, cancelled or deleted at another workstation.
        okv::msg::inform(this, appTitle, e.message());
        reloadOn(QString());
        return false;
    } catch (const okv::lines::Refusal &e) {
        okv::msg::warn(this, appTitle, e.text);
        return false;
    } catch (const okv::DbError &e) {
        showError(e);
        return false;
    }
    refreshMasterList();
    return true;
}

void TfrmSaleQuote::SpeedButton6Click()
{
    if (m_mode == 1)
        m_lineActions->addLines(selectedOrderId());
}

void TfrmSaleQuote::SpeedButton7Click()
{
    if (m_mode == 1)
        m_lineActions->editLine(selectedOrderId(), lineKey());
}

void TfrmSaleQuote::SpeedButton8Click()
{
    if (m_mode == 1)
        m_lineActions->deleteLine(selectedOrderId(), lineKey());
}

void TfrmSaleQuote::SpeedButton5Click()
{
    const QString id = selectedOrderId();
    if (m_mode != 1 || id.isEmpty())
        return;
    // The field being edited is stored first: the order approved carries what the window shows.
    QWidget *editing = QApplication::focusWidget();
    if (m_fields.contains(editing) && !saveHeaderField(editing))
        return;
    // The selected order, whatever another window left in currentBillId.
    currentBillId = id;
    OrderApprovalResult result;
    try {
        result = approveSalesOrder(okv::db(), {id, Edit9->text()});
    } catch (const okv::DbError &e) {
        showError(e); // nothing was stored
        refreshDetailList();
        return;
    }
    No->setText(result.billNo);
    okv::msg::inform(this, appTitle, result.message);
    if (!result.approved) {
        // Short of stock or an amount that is no number: the order stays selected.
        if (result.message == orderNotPendingText)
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
    if (m_mode == 1 && m_lineActions->cancelBill(selectedOrderId(), cancelSalesOrder))
        reloadOn(QString());
}

void TfrmSaleQuote::SpeedButton2Click()
{
    if (m_mode != 2 || selectedOrderId().isEmpty())
        return;
    currentBillId = selectedOrderId();
    m_panel->SpeedButton1Click();
}

void TfrmSaleQuote::SpeedButton9Click()
{
    m_panel->SpeedButton2Click();
}

void TfrmSaleQuote::SpeedButton10Click()
{
    m_panel->SpeedButton6Click();
}

void TfrmSaleQuote::SpeedButton4Click()
{
    if (selectedOrderId().isEmpty())
        return;
    currentBillId = selectedOrderId();
    m_panel->SpeedButton3Click();
}

void openSaleQuote(int mode)
{
    auditListMode = mode;
    const bool wasOpen = frmSaleQuote;
    openMaximizedList(frmSaleQuote);
    if (wasOpen && frmSaleQuote)
        frmSaleQuote->switchMode(mode);
}
