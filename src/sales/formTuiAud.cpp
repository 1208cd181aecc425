#include "formTuiAud.h"

#include "AuditLines.h"
#include "BillFormParts.h"
#include "BillLines.h"
#include "FormHelpers.h"
#include "PostedListForm.h"
#include "SalesPrint.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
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

using namespace okv::sales;
using okv::billlist::PostedWindow;

namespace {

std::optional<okv::report::Report> printReturn(const QSqlDatabase &db, const QString &billId)
{
    return listedSalePrint(db, SaleReturn, billId);
}

const PostedWindow &windowTexts(int mode)
{
    static const QList<int> widths = {0,  0,  140, 90, 200, 100, 100, 80, 80, 80, 80,
                                      80, 160, 60, 80, 80,  80,  0,   80, 80, 160, 0};
    static const PostedWindow pending{
        .caption = QStringLiteral("销售退货审核"),
        .linesTab = QStringLiteral("销售退货明细"),
        .printCaption = QStringLiteral("销售退货单"),
        .linesExportTip = QStringLiteral("导出明细"),
        .listWidths = widths,
        .print = printReturn,
        .linesExportCaption = QStringLiteral("导出明细"),
        .postedActions = false};
    static const PostedWindow audited{
        .caption = QStringLiteral("销售退货单"),
        .linesTab = QStringLiteral("销售退货明细"),
        .printCaption = QStringLiteral("销售退货单"),
        .linesExportTip = QStringLiteral("导出明细"),
        .listWidths = widths,
        .reversalKind = 5,
        .print = printReturn,
        .linesExportCaption = QStringLiteral("导出明细"),
        .deleteQuestion = QStringLiteral("删除后将不能恢复你确定要继续吗?"),
        .deletedNotice = QStringLiteral("删除成功！")};
    return mode == 2 ? audited : pending;
}

int modeOf(int auditListMode)
{
    return auditListMode == 2 ? 2 : 1;
}

} // namespace

namespace okv::sales {

// The search bar, the returns of the window's mode and the lines of the
// selected one, with the bar of a list of posted bills.
class SalesReturnsPanel : public okv::billlist::PostedListForm {
public:
    SalesReturnsPanel(TfrmTuiAud *audit, int mode)
        : PostedListForm(salesReturnKind(mode), windowTexts(mode), "Panel1", audit), m_audit(audit)
    {
    }

    using ListForm::showError;
    using ListForm::window;
    using PostedListForm::configure;

protected:
    void billTaken(int row) override { m_audit->showReturnHeader(row); }

private:
    TfrmTuiAud *m_audit;
};

} // namespace okv::sales

TfrmTuiAud::TfrmTuiAud(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmTuiAud"));
    m_mode = modeOf(auditListMode);
    m_panel = new SalesReturnsPanel(this, m_mode);

    DateTimePicker2 = m_panel->DateTimePicker1;
    DateTimePicker3 = m_panel->DateTimePicker2;
    ComboBox1 = m_panel->ComboBox1;
    Edit1 = m_panel->EditContent;
    SpeedButton1 = m_panel->SpeedButton4;
    SpeedButton8 = m_panel->SpeedButton6;
    SpeedButton7 = m_panel->SpeedButton5;
    SpeedButton6 = m_panel->SpeedButton1;
    SpeedButton9 = m_panel->SpeedButton2;
    SpeedButton4 = m_panel->SpeedButton3;
    DBGridsalequote = m_panel->DBGrid1;
    DBGridSaleFit = m_panel->DBGrid2;
    // The names of this window's design, not those of the other lists.
    const QList<std::pair<QObject *, const char *>> names = {
        {DateTimePicker2, "DateTimePicker2"}, {DateTimePicker3, "DateTimePicker3"}, {Edit1, "Edit1"},
        {SpeedButton1, "SpeedButton1"},       {SpeedButton8, "SpeedButton8"},       {SpeedButton7, "SpeedButton7"},
        {SpeedButton6, "SpeedButton6"},       {SpeedButton9, "SpeedButton9"},       {SpeedButton4, "SpeedButton4"},
        {DBGridsalequote, "DBGridsalequote"}, {DBGridSaleFit, "DBGridSaleFit"}};
    for (const auto &[object, name] : names)
        object->setObjectName(QLatin1String(name));

    Panel5 = new QWidget(this);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    Edit5 = okv::lines::makeAmountEdit("Edit5", Panel5);
    Edit5->setReadOnly(true);
    Edit8 = okv::lines::makeAmountEdit("Edit8", Panel5);
    Edit9 = okv::lines::makeAmountEdit("Edit9", Panel5);
    for (QLineEdit *e : {Edit5, Edit8, Edit9})
        e->clear();
    Edit2 = okv::makeEdit("Edit2", Panel5);
    Edit3 = okv::makeEdit("Edit3", Panel5);
    Edit4 = okv::makeEdit("Edit4", Panel5);
    Edit6 = okv::makeEdit("Edit6", Panel5);
    Memo1 = new QPlainTextEdit(Panel5);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setTabChangesFocus(true);
    Memo1->setFixedHeight(80);
    Edit7 = okv::makeEdit("Edit7", Panel5);
    SpeedButton2 = okv::lines::makePickerButton("SpeedButton2", Panel5);
    DateTimePicker1 = okv::makeDateEdit("DateTimePicker1", Panel5);
    DateTimePicker1->setDate(QDate::currentDate());
    SpeedButton5 = okv::makeButton(QStringLiteral("通过"), "SpeedButton5", Panel5);
    SpeedButton3 = okv::makeButton(QStringLiteral("取消"), "SpeedButton3", Panel5);
    // Pressing them leaves the field being edited as it is: 通过 stores it itself.
    SpeedButton5->setFocusPolicy(Qt::NoFocus);
    SpeedButton3->setFocusPolicy(Qt::NoFocus);

    auto *grid = new QGridLayout(Panel5);
    const QList<std::pair<QString, QWidget *>> rows = {
        {QStringLiteral("应退款："), Edit5},   {QStringLiteral("实退款："), Edit8}, {QStringLiteral("挂账金额："), Edit9},
        {QStringLiteral("退回单位："), Edit2}, {QStringLiteral("联系人："), Edit3}, {QStringLiteral("联系电话："), Edit4},
        {QStringLiteral("地址："), Edit6},     {QStringLiteral("备注："), Memo1}};
    int r = 0;
    for (const auto &[label, field] : rows) {
        grid->addWidget(new QLabel(label, Panel5), r, 0, Qt::AlignTop);
        grid->addWidget(field, r++, 1, 1, 2);
    }
    grid->addWidget(new QLabel(QStringLiteral("审核人："), Panel5), r, 0);
    grid->addWidget(Edit7, r, 1);
    grid->addWidget(SpeedButton2, r++, 2);
    grid->addWidget(new QLabel(QStringLiteral("审核日期："), Panel5), r, 0);
    grid->addWidget(DateTimePicker1, r++, 1, 1, 2);
    auto *divider = new QFrame(Panel5);
    divider->setFrameShape(QFrame::HLine);
    grid->addWidget(divider, r++, 0, 1, 3);
    grid->addWidget(SpeedButton5, r++, 1, 1, 2);
    grid->addWidget(SpeedButton3, r++, 1, 1, 2);
    grid->setRowStretch(r, 1);
    Panel5->setFixedWidth(280);

    auto *main = new QHBoxLayout(this);
    main->setContentsMargins(0, 0, 2, 0);
    main->addWidget(m_panel, 1);
    main->addWidget(Panel5);

    m_fields = {Edit5, Edit8, Edit9, Edit2, Edit3, Edit4, Edit6, Memo1, Edit7, DateTimePicker1};
    for (QWidget *w : m_fields)
        w->installEventFilter(this);

    // The panel's buttons and the window's names of the bar's handlers.
    connect(SpeedButton5, &QPushButton::clicked, this, &TfrmTuiAud::SpeedButton5Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TfrmTuiAud::SpeedButton3Click);
    enterMode(m_mode);
}

TfrmTuiAud::~TfrmTuiAud()
{
    // Fields that lose the focus while the window goes write nothing.
    for (QWidget *w : m_fields)
        w->removeEventFilter(this);
}

okv::billlist::PostedListModel *TfrmTuiAud::returnList() const
{
    return m_panel->billList();
}

okv::billlist::PostedLinesModel *TfrmTuiAud::returnLines() const
{
    return m_panel->billLines();
}

QString TfrmTuiAud::selectedReturnId() const
{
    return m_panel->selectedBillId;
}

void TfrmTuiAud::enterMode(int mode)
{
    // A panel field left by hiding the panel is written to the pending return first.
    Panel5->setVisible(mode == 1);
    m_mode = mode;
    const PostedWindow &texts = windowTexts(mode);
    m_panel->configure(salesReturnKind(mode), texts);
    setWindowTitle(texts.caption);
}

void TfrmTuiAud::switchMode(int mode)
{
    mode = modeOf(mode);
    const bool same = mode == m_mode;
    enterMode(mode);
    if (same) {
        refreshMasterList();
        return;
    }
    // A return of the other mode is never acted on from this list.
    const okv::billlist::ListWindow &w = m_panel->window();
    if (w.reloadOpening())
        w.selectFirstBill();
}

void TfrmTuiAud::showError(const std::exception &e)
{
    m_panel->showError(e);
}

void TfrmTuiAud::showReturnHeader(int row)
{
    const okv::billlist::PostedListModel *list = returnList();
    currentBillId = list->billId(row);
    auto number = [list, row](int column) { return okv::billlist::shownNumber(list->field(row, column)); };
    auto text = [list, row](int column) { return list->field(row, column).toString(); };
    Edit5->setText(number(SrDue));
    Edit8->setText(number(SrRefunded));
    Edit9->setText(number(SrOwed));
    Edit2->setText(text(SrParty));
    Edit3->setText(text(SrContact));
    Edit4->setText(text(SrPhone));
    Edit6->setText(text(SrAddress));
    Memo1->setPlainText(text(SrRemark));
}

void TfrmTuiAud::refreshMasterList()
{
    const okv::billlist::ListWindow &w = m_panel->window();
    if (!w.reloadOpening())
        return;
    DBGridsalequote->setUpdatesEnabled(false);
    w.highlight(w.rowOfId(selectedReturnId()));
    DBGridsalequote->setUpdatesEnabled(true);
}

void TfrmTuiAud::reloadOn(const QString &billId)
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

bool TfrmTuiAud::eventFilter(QObject *watched, QEvent *event)
{
    auto *field = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::FocusOut: {
        // Leaving the field for another control of the window, not its own
        // calendar, a message box or another window.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            saveReturnField(field);
        break;
    }
    case QEvent::KeyPress:
        // Enter walks the money fields down to 退回单位.
        if ((field == Edit5 || field == Edit8 || field == Edit9)
            && okv::isEnterKey(static_cast<QKeyEvent *>(event)->key())
            && okv::focusField({Edit5, Edit8, Edit9, Edit2}, field, 1))
            return true;
        break;
    case QEvent::KeyRelease:
        if (field == Edit8 && !Edit8->text().isEmpty()) {
            const QString owed = remainingAmount(Edit5->text(), Edit8->text());
            if (!owed.isEmpty())
                Edit9->setText(owed);
        } else if (field == Edit9 && !Edit9->text().isEmpty()) {
            const QString refunded = remainingAmount(Edit5->text(), Edit9->text());
            if (!refunded.isEmpty())
                Edit8->setText(refunded);
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

std::pair<ReturnField, QString> TfrmTuiAud::fieldValue(QWidget *field) const
{
    if (field == Edit5)
        return {ReturnField::Due, Edit5->text()};
    if (field == Edit8)
        return {ReturnField::Refunded, Edit8->text()};
    if (field == Edit9)
        return {ReturnField::Owed, Edit9->text()};
    if (field == Edit2)
        return {ReturnField::Party, Edit2->text()};
    if (field == Edit3)
        return {ReturnField::Contact, Edit3->text()};
    if (field == Edit4)
        return {ReturnField::Phone, Edit4->text()};
    if (field == Edit6)
        return {ReturnField::Address, Edit6->text()};
    if (field == Memo1)
        return {ReturnField::Remark, Memo1->toPlainText()};
    if (field == Edit7)
        return {ReturnField::Auditor, Edit7->text()};
    return {ReturnField::AuditDate, DateTimePicker1->date().toString(QStringLiteral("yyyy-MM-dd"))};
}

std::optional<std::pair<ReturnField, QString>> TfrmTuiAud::fieldBeingEdited() const
{
    QWidget *focus = QApplication::focusWidget();
    if (!m_fields.contains(focus))
        return std::nullopt;
    return fieldValue(focus);
}

void TfrmTuiAud::saveReturnField(QWidget *field)
{
    if (m_mode != 1)
        return;
    for (QLineEdit *e : {Edit5, Edit8, Edit9})
        if (e->text().isEmpty())
            e->setText(QStringLiteral("0"));
    const auto [which, text] = fieldValue(field);
    try {
        okv::sales::saveReturnField(okv::db(), selectedReturnId(), which, text);
    } catch (const AuditBillRefused &e) {
        // Approved, cancelled or deleted at another workstation.
        okv::msg::inform(this, appTitle, e.message());
        reloadOn(QString());
        return;
    } catch (const okv::lines::Refusal &e) {
        okv::msg::warn(this, appTitle, e.text);
        return;
    } catch (const okv::DbError &e) {
        showError(e);
        return;
    }
    refreshMasterList();
}

void TfrmTuiAud::SpeedButton5Click()
{
    const QString id = selectedReturnId();
    if (m_mode != 1 || id.isEmpty())
        return;
    if (Edit8->text().isEmpty())
        Edit8->setText(Edit5->text());
    if (Edit9->text().isEmpty())
        Edit9->setText(QStringLiteral("0"));
    // The selected return, whatever another window left in currentBillId.
    currentBillId = id;
    SalesReturnApproval a;
    a.billId = id;
    a.refunded = Edit8->text();
    a.owed = Edit9->text();
    a.editing = fieldBeingEdited();
    bool approved = false;
    try {
        approved = approveSalesReturn(okv::db(), a);
    } catch (const okv::lines::Refusal &e) {
        okv::msg::warn(this, appTitle, e.text);
        return;
    } catch (const okv::DbError &e) {
        showError(e); // nothing was stored
        return;
    }
    okv::msg::inform(this, appTitle, approved ? salesReturnApprovedText : salesReturnNotPendingText);
    reloadOn(id);
}

void TfrmTuiAud::SpeedButton3Click()
{
    const QString id = selectedReturnId();
    if (m_mode != 1 || id.isEmpty())
        return;
    if (!okv::msg::ask(this, QStringLiteral("系统提示"), QStringLiteral("您确定要取消吗?")))
        return;
    currentBillId = id;
    try {
        // Approved or cancelled meanwhile at another workstation: it stays as it is.
        if (!cancelSalesReturn(okv::db(), id))
            okv::msg::inform(this, appTitle, salesReturnNotPendingText);
    } catch (const okv::DbError &e) {
        showError(e);
    }
    reloadOn(QString());
}

void TfrmTuiAud::SpeedButton6Click()
{
    m_panel->SpeedButton1Click();
}

void TfrmTuiAud::SpeedButton7Click()
{
    m_panel->SpeedButton5Click();
}

void TfrmTuiAud::SpeedButton8Click()
{
    m_panel->SpeedButton6Click();
}

void TfrmTuiAud::SpeedButton9Click()
{
    m_panel->SpeedButton2Click();
}

void TfrmTuiAud::SpeedButton4Click()
{
    m_panel->SpeedButton3Click();
}

void openTuiAud(int mode)
{
    auditListMode = mode;
    const bool wasOpen = frmTuiAud;
    openMaximizedList(frmTuiAud);
    if (wasOpen && frmTuiAud)
        frmTuiAud->switchMode(mode);
}
