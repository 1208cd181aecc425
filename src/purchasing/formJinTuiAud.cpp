/*
 * Lets an auditor work through pending purchase returns: pick one, correct its lines and amounts,
 * then approve, cancel or print it. PendingReturnsPanel supplies the search bar and both grids and
 * calls back into the window when a row is taken or its lines are read. The row taken sets the
 * amount fields and the shared currentBillId, which the goods picker and line editor work with
 * too. Line changes go through m_lineActions, which calls one of two reloads afterwards. The
 * constructor must build models, panel and line actions in that order, since each needs the ones
 * before it.
 */
#include "formJinTuiAud.h"

#include "BillFormParts.h"
#include "BillListForm.h"
#include "CallerFields.h"
#include "FormHelpers.h"
#include "GoodsPicker.h"
#include "PurchaseReturns.h"
#include "ReturnPrint.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "frmYuanGongMuLu.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <mutex>

using namespace okv::purchasing;

namespace {

const QString caption = QStringLiteral("进货退货审核");

void registerReceivers()
{
    // The lambdas read frmJinTuiAud when they are called, so one registration serves every window
    // opened later. The QPointer turns null once a window is destroyed, so a closed window is
    // answered with null rather than a dangling pointer.
    static std::once_flag once;
    std::call_once(once, [] {
        // The goods picker and the line editor tell the purchase-return audit (auditKind 3).
        okv::picker::registerAuditForm(3, [] { return static_cast<QObject *>(frmJinTuiAud.data()); });
        registerPurchaseReturnGuard();
        okv::partners::registerCallerForm(QStringLiteral("TfrmJinTuiAud"),
                                          [] { return static_cast<QWidget *>(frmJinTuiAud.data()); });
    });
}

} // namespace

namespace okv::purchasing {

// The search bar, the pending returns and the lines of the selected one, with
// the selection rules every bill list keeps.
class PendingReturnsPanel : public okv::billlist::ListForm {
public:
    // Reads m_list, m_lines and SpeedButton4 of the audit window, so those must exist before the
    // panel is created.
    PendingReturnsPanel(TfrmJinTuiAud *audit, QLayout *lineButtons) : ListForm("Panel1", audit), m_audit(audit)
    {
        Parts p;
        p.caption = caption;
        p.searchCaptions = pendingReturnSearchCaptions();
        p.list = audit->m_list;
        p.lines = audit->m_lines;
        p.linesTab = QStringLiteral("进货退货明细");
        p.linesBar = lineButtons;
        p.buttons = {audit->SpeedButton4};
        p.billNoColumn = PrBillNo;
        p.listWidths = {0, 0, 140, 90, 200, 80, 80, 90, 80, 80, 80, 80, 80, 160, 80, 80};
        p.lineWidths = {0, 0, 100, 130, 90, 50, 60, 60, 70, 80, 120, 80, 60, 60, 60};
        build(p);
    }

    using ListForm::showError;
    using ListForm::showOnly;
    using ListForm::window;

protected:
    void fillList(const okv::billlist::HeaderFilter &filter) override { m_audit->m_list->fill(filter); }
    void fillLines(const QString &billId) override
    {
        // The cursor is placed only after the fill, because the row of an edited line is looked up
        // by key among the lines just read.
        m_audit->m_lines->fill(billId);
        m_audit->placeLineCursor();
    }
    okv::billlist::HeaderFilter searchFilter(int mode, const QString &text, const QDate &from,
                                             const QDate &to) const override
    {
        // A negative mode, such as the -1 a combo box gives when nothing is chosen, is searched as
        // mode 0, so the cast never gets a negative value.
        return pendingReturnSearchFilter(PendingReturnSearch(std::max(mode, 0)), text, from, to);
    }
    void billTaken(int row) override { m_audit->takeSelectedReturn(row); }

private:
    TfrmJinTuiAud *m_audit;
};

} // namespace okv::purchasing

TfrmJinTuiAud::TfrmJinTuiAud(QWidget *parent) : QWidget(parent)
{
    registerReceivers();
    setObjectName(QStringLiteral("frmJinTuiAud"));
    setWindowTitle(caption);

    // Both models come first: the panel's constructor puts them into its two grids.
    m_list = new PendingReturnList(okv::db(), this);
    m_lines = new ReturnLinesModel(okv::db(), this);

    SpeedButton4 = okv::makeButton(QStringLiteral("进货退货单"), "SpeedButton4", this);
    SpeedButton6 = okv::makeButton(QStringLiteral("新建"), "SpeedButton6", this);
    SpeedButton7 = okv::makeButton(QStringLiteral("修改"), "SpeedButton7", this);
    SpeedButton8 = okv::makeButton(QStringLiteral("删除"), "SpeedButton8", this);
    auto *lineButtons = new QHBoxLayout;
    lineButtons->addWidget(SpeedButton6);
    lineButtons->addWidget(SpeedButton7);
    lineButtons->addWidget(SpeedButton8);
    lineButtons->addStretch();

    // The panel creates the search fields and grids; the assignments below publish them as members
    // of this window. They stay children of the panel, so it decides how long they live.
    m_panel = new PendingReturnsPanel(this, lineButtons);
    DateTimePicker1 = m_panel->DateTimePicker1;
    DateTimePicker2 = m_panel->DateTimePicker2;
    ComboBox1 = m_panel->ComboBox1;
    Edit1 = m_panel->EditContent;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // The panel calls its search button SpeedButton4, a name this window uses for the print
    // button. Renaming the object keeps a lookup by object name from finding the wrong one.
    SpeedButton1 = m_panel->SpeedButton4;
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    DBGridsalequote = m_panel->DBGrid1;
    DBGridsalequote->setObjectName(QStringLiteral("DBGridsalequote"));
    DBGridSaleFit = m_panel->DBGrid2;
    DBGridSaleFit->setObjectName(QStringLiteral("DBGridSaleFit"));

    Edit5 = okv::lines::makeAmountEdit("Edit5", this);
    Edit5->setReadOnly(true);
    Edit3 = okv::lines::makeAmountEdit("Edit3", this);
    Edit4 = okv::lines::makeAmountEdit("Edit4", this);
    // Edit2 is left out: it is the last stop of the Enter walk in eventFilter, so Enter there is
    // handled as in an ordinary field.
    for (QLineEdit *e : {Edit5, Edit3, Edit4})
        e->installEventFilter(this);
    Edit2 = okv::makeEdit("Edit2", this);
    SpeedButton2 = okv::makeButton(QString(), "SpeedButton2", this);
    SpeedButton2->setFixedWidth(SpeedButton2->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 16);
    SpeedButton2->setText(QStringLiteral("..."));
    DateTimePicker3 = okv::makeDateEdit("DateTimePicker3", this);
    DateTimePicker3->setDate(QDate::currentDate());
    SpeedButton5 = okv::makeButton(QStringLiteral("通过"), "SpeedButton5", this);
    SpeedButton3 = okv::makeButton(QStringLiteral("取消"), "SpeedButton3", this);

    auto *right = new QGridLayout;
    right->addWidget(new QLabel(QStringLiteral("合计应收："), this), 0, 0);
    right->addWidget(Edit5, 0, 1, 1, 2);
    right->addWidget(new QLabel(QStringLiteral("实际收款："), this), 1, 0);
    right->addWidget(Edit3, 1, 1, 1, 2);
    right->addWidget(new QLabel(QStringLiteral("挂账金额："), this), 2, 0);
    right->addWidget(Edit4, 2, 1, 1, 2);
    right->addWidget(new QLabel(QStringLiteral("审核人："), this), 3, 0);
    right->addWidget(Edit2, 3, 1);
    right->addWidget(SpeedButton2, 3, 2);
    right->addWidget(new QLabel(QStringLiteral("审核日期："), this), 4, 0);
    right->addWidget(DateTimePicker3, 4, 1, 1, 2);
    right->addWidget(SpeedButton5, 5, 1, 1, 2);
    right->addWidget(SpeedButton3, 6, 1, 1, 2);
    right->setRowStretch(7, 1);
    auto *main = new QHBoxLayout(this);
    main->setContentsMargins(0, 0, 2, 0);
    main->addWidget(m_panel, 1);
    main->addLayout(right);

    okv::AuditLineActions::Window w;
    w.widget = this;
    w.kind = 3;
    // The address is passed rather than the ID, so the line actions work on the same shared
    // variable that takeSelectedReturn and the button handlers set.
    w.currentBill = &currentBillId;
    w.notPendingText = returnNotPendingText;
    w.pending = returnPending;
    w.deleteLine = [](const QSqlDatabase &db, const QString &billId, const QString &rowKey) {
        deleteReturnLine(db, billId, rowKey);
    };
    w.recomputeTotal = [](const QSqlDatabase &db, const QString &billId) { recomputeReturnTotals(db, billId); };
    // The two reloads differ in what stays selected: this one goes back to the first return, while
    // reloadChanged keeps the changed return selected if it is still listed.
    w.reloadFromFirst = [this] { reloadFromFirst(); };
    w.reloadChanged = [this](const QString &billId) { reloadByEntry(billId); };
    w.showError = [this](const std::exception &e) { showError(e); };
    // Created last, once the panel exists. event() takes a null m_lineActions as the sign that the
    // window is still under construction.
    m_lineActions = std::make_unique<okv::AuditLineActions>(std::move(w));

    connect(SpeedButton4, &QPushButton::clicked, this, &TfrmJinTuiAud::SpeedButton4Click);
    connect(SpeedButton6, &QPushButton::clicked, this, &TfrmJinTuiAud::SpeedButton6Click);
    connect(SpeedButton7, &QPushButton::clicked, this, &TfrmJinTuiAud::SpeedButton7Click);
    connect(SpeedButton8, &QPushButton::clicked, this, &TfrmJinTuiAud::SpeedButton8Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TfrmJinTuiAud::SpeedButton2Click);
    connect(SpeedButton5, &QPushButton::clicked, this, &TfrmJinTuiAud::SpeedButton5Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TfrmJinTuiAud::SpeedButton3Click);
}

TfrmJinTuiAud::~TfrmJinTuiAud() = default;

QString TfrmJinTuiAud::selectedReturnId() const
{
    return m_panel->selectedBillId;
}

// Gives the line actions first sight of each event, together with the selected return; what they
// don't handle goes to QWidget. The null test also guards selectedReturnId(), which reads m_panel:
// the panel is set before m_lineActions, so a non-null m_lineActions means it is there.
bool TfrmJinTuiAud::event(QEvent *e)
{
    // Events arrive while the window is being built.
    if (m_lineActions && m_lineActions->handleMessage(e, selectedReturnId()))
        return true;
    return QWidget::event(e);
}

bool TfrmJinTuiAud::eventFilter(QObject *watched, QEvent *event)
{
    // Acts on the release because the field holds the new text by then; on the press it would
    // still hold the old one. The event is passed on afterwards, not swallowed.
    if (event->type() == QEvent::KeyRelease && watched == Edit3)
        okv::lines::AmountFields{Edit5, Edit3, Edit4}.paidKeyUp();
    if (event->type() == QEvent::KeyPress && okv::isEnterKey(static_cast<QKeyEvent *>(event)->key())) {
        // Enter walks the amounts down to 审核人.
        const QList<QWidget *> order = {Edit5, Edit3, Edit4, Edit2};
        // When focusField returns false the key is not consumed and goes on to the field as usual.
        if (okv::focusField(order, static_cast<QWidget *>(watched), 1))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmJinTuiAud::showError(const std::exception &e)
{
    m_panel->showError(e);
}

// Called by the panel when a row becomes the selected return. It overwrites the three amount
// fields, so anything typed for the return selected before is replaced by the figures of the new
// row.
void TfrmJinTuiAud::takeSelectedReturn(int row)
{
    currentBillId = m_list->billId(row);
    Edit5->setText(okv::billlist::shownNumber(m_list->field(row, PrTotal)));
    Edit3->setText(okv::billlist::shownNumber(m_list->field(row, PrPaid)));
    Edit4->setText(okv::billlist::shownNumber(m_list->field(row, PrOwed)));
}

// Chooses the current line after a fill: the first line, or none (-1) when the return has no
// lines. After an edit the edited line is preferred, found by its key. If that key sits in row 3,
// row 3 is chosen; if it is no longer among the lines, row 0 stays.
void TfrmJinTuiAud::placeLineCursor()
{
    int row = m_lines->rowCount() > 0 ? 0 : -1;
    if (m_lineActions->positionOnEdited()) {
        const int edited = m_lines->rowOfKey(currentFit.detailRowKey);
        if (edited >= 0)
            row = edited;
    }
    // Painting is held back while the selection moves, so the grid is redrawn once in its final
    // state.
    DBGridSaleFit->setUpdatesEnabled(false);
    okv::selectGridRow(DBGridSaleFit, row, RlNo);
    DBGridSaleFit->setUpdatesEnabled(true);
}

// Returns an empty key when the grid has no current line, as for a return without lines; the edit
// and delete handlers pass it on as it is.
QString TfrmJinTuiAud::lineKey() const
{
    const int row = DBGridSaleFit->currentIndex().row();
    return row >= 0 ? m_lines->data(m_lines->index(row, RlKey)).toString() : QString();
}

// The selection is moved only when reloadOpening reports success; after a failed load it is left
// alone.
void TfrmJinTuiAud::reloadFromFirst()
{
    const okv::billlist::ListWindow &w = m_panel->window();
    if (w.reloadOpening())
        w.selectFirstBill();
}

// Refills the list in entry order and selects the given return again. If it is not in the list any
// more, the first one is selected instead. A database error is shown and ends the reload before
// the selection is touched.
void TfrmJinTuiAud::reloadByEntry(const QString &billId)
{
    try {
        m_list->fillByEntry();
    } catch (const okv::DbError &e) {
        showError(e);
        return;
    }
    const okv::billlist::ListWindow &w = m_panel->window();
    const int row = m_list->rowOfId(billId);
    if (row >= 0)
        w.showBill(row);
    else
        w.selectFirstBill();
}

void TfrmJinTuiAud::SpeedButton6Click()
{
    m_lineActions->addLines(selectedReturnId());
}

void TfrmJinTuiAud::SpeedButton7Click()
{
    m_lineActions->editLine(selectedReturnId(), lineKey());
}

void TfrmJinTuiAud::SpeedButton8Click()
{
    m_lineActions->deleteLine(selectedReturnId(), lineKey());
}

void TfrmJinTuiAud::SpeedButton2Click()
{
    openYuanGongMuLu(32);
}

void TfrmJinTuiAud::SpeedButton5Click()
{
    // With no return selected the button does nothing, not even a message.
    const QString id = selectedReturnId();
    if (id.isEmpty())
        return;
    // The selected return, whatever another window left in currentBillId.
    currentBillId = id;
    // The amounts are handed over as typed, not converted here; approveReturn judges whether they
    // are numbers and answers with a message if not.
    ReturnApproval a;
    a.billId = id;
    a.auditor = Edit2->text();
    a.date = DateTimePicker3->date().toString(QStringLiteral("yyyy-MM-dd"));
    a.received = Edit3->text();
    a.owed = Edit4->text();
    ReturnApprovalResult result;
    try {
        result = approveReturn(okv::db(), a);
    } catch (const okv::DbError &e) {
        // The lines are read again after the error, so the grid shows what the database holds now.
        showError(e); // nothing was stored
        m_panel->refreshDetailList();
        return;
    }
    // Shown for approval and refusal alike. The test below tells one refusal from the others by
    // its text, so approveReturn must hand back exactly returnNotPendingText for a return that is
    // no longer pending.
    okv::msg::inform(this, appTitle, result.message);
    // Short of stock or amounts that are no numbers: the return stays selected.
    if (!result.approved && result.message != returnNotPendingText) {
        m_panel->refreshDetailList();
        return;
    }
    // Reached when the return was approved or turned out not to be pending any more. Either way it
    // no longer belongs in this list, so the list is read again and the first return selected.
    reloadFromFirst();
}

void TfrmJinTuiAud::SpeedButton3Click()
{
    // The list is reloaded only if the return was really cancelled. The empty ID asks for no
    // return to be kept, since the selected one has just left the pending list.
    if (m_lineActions->cancelBill(selectedReturnId(), cancelReturn))
        reloadByEntry(QString());
}

void TfrmJinTuiAud::SpeedButton4Click()
{
    // Kept in a local so that the report and the narrowed list refer to the same return, whatever
    // happens to the selection meanwhile.
    const QString printed = selectedReturnId();
    if (printed.isEmpty())
        return;
    currentBillId = printed;
    // When no stored print can be built for the ID, no preview opens and the list is not narrowed.
    okv::billlist::printBill(m_panel->window(), printed, [this, &printed] {
        if (std::optional<StoredReturnPrint> p = buildStoredReturnPrint(okv::db(), printed)) {
            // The list shows the printed return alone while its preview is open.
            m_panel->showOnly(printed);
            p->report.preview(this);
        }
    });
}

void openJinTuiAud()
{
    openMaximizedList(frmJinTuiAud);
}
