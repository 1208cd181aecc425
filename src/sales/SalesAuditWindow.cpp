/*
 * Runs one window over a list of sales bills that are either pending (mode 1) or audited (mode 2).
 * The list comes first through buildList, then the side panel builders, then enterMode, which
 * hands the list the kind and texts of its mode. Selecting a bill calls back through
 * SalesAuditPanel to showHeader, which fills the side fields, and to linesShown. In the other
 * direction, eventFilter sees a watched field lose the focus and calls saveField, and storeField
 * runs a write and lists the bills again. m_mode, m_fields and m_list are the state these paths
 * share.
 */
#include "SalesAuditWindow.h"

#include "AuditLines.h"
#include "BillFormParts.h"
#include "BillLines.h"
#include "FormHelpers.h"
#include "SalesPrint.h"
#include "platform/MessageBox.h"

#include <QApplication>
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

namespace okv::sales {

using billlist::ListWindow;

namespace {

// Anything but 2 counts as mode 1, so 0 gives 1 and 2 stays 2. This keeps mode - 1 a valid index
// into the two entries of m_texts.
int modeOf(int auditListMode)
{
    return auditListMode == 2 ? 2 : 1;
}

} // namespace

// The search bar, the bills of the window's mode and the lines of the
// selected one, with the bar of a list of posted bills.
class SalesAuditPanel : public billlist::PostedListForm {
public:
    SalesAuditPanel(SalesAuditWindow *audit, int mode, QLayout *linesBar)
        : PostedListForm(audit->m_kind(mode), audit->m_texts.at(mode - 1), "Panel1", audit, linesBar), m_audit(audit)
    {
    }

    using ListForm::showError;
    using ListForm::window;
    using PostedListForm::configure;

protected:
    void billTaken(int row) override { m_audit->showHeader(row); }
    void fillLines(const QString &billId) override
    {
        // The base class reads the lines first, so that linesShown finds those of the new bill.
        PostedListForm::fillLines(billId);
        m_audit->linesShown();
    }

private:
    SalesAuditWindow *m_audit;
};

SalesAuditWindow::SalesAuditWindow(const char *objectName, ListKind kind, const ModeTexts &texts, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_texts(texts), m_mode(modeOf(auditListMode))
{
    setObjectName(QLatin1String(objectName));
}

// The derived window is already destroyed here, while the child widgets go only later, in
// QWidget's destructor. A focus loss reaching eventFilter in between would call saveField, which
// is pure virtual in this class, so the filters come off first.
SalesAuditWindow::~SalesAuditWindow()
{
    // Fields that lose the focus while the window goes write nothing.
    for (const SideField &f : std::as_const(m_fields))
        f.widget->removeEventFilter(this);
}

void SalesAuditWindow::buildList(const QList<QPushButton *> &lineButtons)
{
    m_lineButtons = lineButtons;
    QHBoxLayout *linesBar = nullptr;
    if (!lineButtons.isEmpty()) {
        linesBar = new QHBoxLayout;
        for (QPushButton *b : lineButtons)
            linesBar->addWidget(b);
        linesBar->addStretch();
    }
    auto *list = new SalesAuditPanel(this, m_mode, linesBar);
    // Must be set before panel(), listForm() or the inline getters of the selected bill are used,
    // as they dereference m_list unchecked. The members below are further pointers to the list's
    // own widgets.
    m_list = list;
    ComboBox1 = list->ComboBox1;
    Edit1 = named(list->EditContent, "Edit1");
    SpeedButton1 = named(list->SpeedButton4, "SpeedButton1");
    SpeedButton9 = named(list->SpeedButton2, "SpeedButton9");
    SpeedButton4 = named(list->SpeedButton3, "SpeedButton4");
    DBGridsalequote = named(list->DBGrid1, "DBGridsalequote");
    DBGridSaleFit = named(list->DBGrid2, "DBGridSaleFit");
}

SalesAuditWindow::ModeTexts SalesAuditWindow::modeTexts(const Texts &t)
{
    // The print function captures saleMode by value, because textsOf keeps the result in a static
    // that outlives the Texts passed in.
    billlist::PostedWindow audited{
        .caption = t.auditedCaption,
        .linesTab = t.linesTab,
        .printCaption = t.printCaption,
        .linesExportTip = QStringLiteral("导出明细"),
        .listWidths = t.listWidths,
        .reversalKind = t.reversalKind,
        .print = [mode = t.saleMode](const QSqlDatabase &db,
                                     const QString &billId) { return listedSalePrint(db, mode, billId); },
        .linesExportCaption = QStringLiteral("导出明细"),
        .deleteQuestion = QStringLiteral("删除后将不能恢复你确定要继续吗?"),
        .deletedNotice = QStringLiteral("删除成功！")};
    // Starts as a copy of the audited texts, so a text added above holds for both modes unless it
    // is changed here. The pending entry comes first in the array, to match mode - 1.
    billlist::PostedWindow pending = audited;
    pending.caption = t.pendingCaption;
    pending.reversalKind = 0;
    pending.postedActions = false;
    return {pending, audited};
}

SalesAuditPanel *SalesAuditWindow::panel() const
{
    // The cast holds because buildList alone assigns m_list, and with a SalesAuditPanel.
    return static_cast<SalesAuditPanel *>(m_list);
}

QLineEdit *SalesAuditWindow::buildSideFields(const char *panelName, const char *dueName)
{
    m_side = new QWidget(this);
    m_side->setObjectName(QLatin1String(panelName));
    m_due = okv::lines::makeAmountEdit(dueName, m_side);
    m_due->setReadOnly(true);
    Edit8 = okv::lines::makeAmountEdit("Edit8", m_side);
    Edit9 = okv::lines::makeAmountEdit("Edit9", m_side);
    Edit2 = okv::makeEdit("Edit2", m_side);
    Edit3 = okv::makeEdit("Edit3", m_side);
    Edit4 = okv::makeEdit("Edit4", m_side);
    Edit6 = okv::makeEdit("Edit6", m_side);
    return m_due;
}

void SalesAuditWindow::buildRemark()
{
    Memo1 = new QPlainTextEdit(m_side);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setTabChangesFocus(true);
    Memo1->setFixedHeight(80);
}

void SalesAuditWindow::buildApproveButtons()
{
    SpeedButton5 = okv::makeButton(QStringLiteral("通过"), "SpeedButton5", m_side);
    SpeedButton3 = okv::makeButton(QStringLiteral("取消"), "SpeedButton3", m_side);
    // Without a focus policy a click takes no focus from the side field, so no FocusOut arrives
    // and eventFilter does not call saveField before the button's own action.
    SpeedButton5->setFocusPolicy(Qt::NoFocus);
    SpeedButton3->setFocusPolicy(Qt::NoFocus);
}

int SalesAuditWindow::layFieldRows(QGridLayout *grid, const SideWords &words, int span)
{
    // Needs buildSideFields and buildRemark to have run, since the widgets are placed as they are.
    // The eight rows take grid rows 0 to 7, so 8 is returned as the next free one.
    const QList<std::pair<QString, QWidget *>> rows = {
        {words.due, m_due},                  {words.paid, Edit8},                   {QStringLiteral("挂账金额："), Edit9},
        {words.party, Edit2},                {QStringLiteral("联系人："), Edit3},   {QStringLiteral("联系电话："), Edit4},
        {QStringLiteral("地址："), Edit6},   {QStringLiteral("备注："), Memo1}};
    int r = 0;
    for (const auto &[label, field] : rows) {
        grid->addWidget(new QLabel(label, m_side), r, 0, Qt::AlignTop);
        grid->addWidget(field, r++, 1, 1, span);
    }
    return r;
}

void SalesAuditWindow::closeSidePanel(QGridLayout *grid, int row, int span)
{
    auto *divider = new QFrame(m_side);
    divider->setFrameShape(QFrame::HLine);
    // The divider covers the caption column as well, hence span + 1. With row 8 it lies in row 8,
    // the buttons in 9 and 10, and row 11 takes the spare height so that the fields stay at the
    // top.
    grid->addWidget(divider, row++, 0, 1, span + 1);
    grid->addWidget(SpeedButton5, row++, 1, 1, span);
    grid->addWidget(SpeedButton3, row++, 1, 1, span);
    grid->setRowStretch(row, 1);
    m_side->setFixedWidth(280);

    auto *main = new QHBoxLayout(this);
    main->setContentsMargins(0, 0, 2, 0);
    main->addWidget(m_list, 1);
    main->addWidget(m_side);
}

void SalesAuditWindow::watchFields(const QList<SideField> &fields)
{
    m_fields = fields;
    for (const SideField &f : fields)
        f.widget->installEventFilter(this);
}

// Looks the widget up among the watched fields and gives -1 with an empty text for any other. A
// watched widget must be a QPlainTextEdit, a QDateEdit or a QLineEdit, as the last case casts
// without a check.
std::pair<int, QString> SalesAuditWindow::fieldValue(QWidget *field) const
{
    for (const SideField &f : m_fields) {
        if (f.widget != field)
            continue;
        if (auto *memo = qobject_cast<QPlainTextEdit *>(field))
            return {f.field, memo->toPlainText()};
        if (auto *date = qobject_cast<QDateEdit *>(field))
            return {f.field, date->date().toString(QStringLiteral("yyyy-MM-dd"))};
        return {f.field, static_cast<QLineEdit *>(field)->text()};
    }
    return {-1, QString()};
}

QWidget *SalesAuditWindow::fieldBeingEdited() const
{
    QWidget *focus = QApplication::focusWidget();
    for (const SideField &f : m_fields)
        if (f.widget == focus)
            return focus;
    return nullptr;
}

void SalesAuditWindow::enterMode(int mode)
{
    // A side field left by hiding the panel is written to the pending bill first.
    m_side->setVisible(mode == 1);
    for (QPushButton *w : std::as_const(m_lineButtons))
        w->setVisible(mode == 1);
    // Changed only after the panel was hidden, so a saveField set off by the hiding still sees the
    // mode it was edited in.
    m_mode = mode;
    // Stays true once mode 1 was entered. With m_deleteAsOpened set, configure then gets false as
    // its last argument in both modes; without it, always true.
    m_pendingEntered = m_pendingEntered || mode == 1;
    const billlist::PostedWindow &texts = m_texts.at(mode - 1);
    panel()->configure(m_kind(mode), texts, !(m_deleteAsOpened && m_pendingEntered));
    setWindowTitle(texts.caption);
}

void SalesAuditWindow::switchMode(int mode)
{
    mode = modeOf(mode);
    // Compared before enterMode overwrites m_mode.
    const bool same = mode == m_mode;
    enterMode(mode);
    if (same) {
        refreshMasterList();
        return;
    }
    // A bill of the other mode is never acted on from this list.
    const ListWindow &w = panel()->window();
    if (w.reloadOpening())
        w.selectFirstBill();
}

void SalesAuditWindow::showError(const std::exception &e)
{
    panel()->showError(e);
}

// Fields with column -1 keep their content. A field with a column must be a QPlainTextEdit or a
// QLineEdit, because the other branches cast to QLineEdit. The three amounts go through
// shownNumber, the rest are shown as stored.
void SalesAuditWindow::showHeader(int row)
{
    const billlist::PostedListModel *list = billList();
    currentBillId = list->billId(row);
    for (const SideField &f : std::as_const(m_fields)) {
        if (f.column < 0)
            continue;
        const QVariant value = list->field(row, f.column);
        if (auto *memo = qobject_cast<QPlainTextEdit *>(f.widget))
            memo->setPlainText(value.toString());
        else if (f.widget == m_due || f.widget == Edit8 || f.widget == Edit9)
            static_cast<QLineEdit *>(f.widget)->setText(billlist::shownNumber(value));
        else
            static_cast<QLineEdit *>(f.widget)->setText(value.toString());
    }
}

void SalesAuditWindow::refreshMasterList()
{
    const ListWindow &w = panel()->window();
    if (!w.reloadOpening())
        return;
    // Switched off only after the reload succeeded, so the early return cannot leave the grid
    // without updates.
    DBGridsalequote->setUpdatesEnabled(false);
    w.highlight(w.rowOfId(selectedBillId()));
    DBGridsalequote->setUpdatesEnabled(true);
}

void SalesAuditWindow::reloadOn(const QString &billId)
{
    const ListWindow &w = panel()->window();
    if (!w.reloadOpening())
        return;
    const int row = w.rowOfId(billId);
    // A negative row means the bill is no longer listed, for instance after it was approved.
    if (row >= 0)
        w.showBill(row);
    else
        w.selectFirstBill();
}

// The kind of failure decides what happens to the list: AuditBillRefused reloads it, while a
// Refusal or a DbError leaves list and field as they are, so the user can correct the entry. After
// success refreshMasterList is used and not reloadOn, which would refill the side fields.
bool SalesAuditWindow::storeField(const std::function<void()> &save)
{
    try {
        save();
    } catch (const AuditBillRefused &e) {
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

bool SalesAuditWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Holds because watchFields installs the filter on widgets only.
    auto *field = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::FocusOut: {
        // Leaving the field for another control of the window, not its own
        // calendar, a message box or another window.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            saveField(field);
        break;
    }
    case QEvent::KeyPress:
        // Enter walks the amounts down to the customer.
        if ((field == m_due || field == Edit8 || field == Edit9)
            && okv::isEnterKey(static_cast<QKeyEvent *>(event)->key())
            && okv::focusField({m_due, Edit8, Edit9, Edit2}, field, 1))
            return true;
        break;
    case QEvent::KeyRelease:
        // Called for whichever watched field had the key, not just the amounts, so an override has
        // to look at the field it gets.
        amountKeyUp(field);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void SalesAuditWindow::SpeedButton9Click()
{
    panel()->SpeedButton2Click();
}

} // namespace okv::sales
