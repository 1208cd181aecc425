/*
 * Shows the pending loss reports in an upper grid and the current report's lines in a lower one,
 * and turns the buttons into calls of the functions in LossAudit.h. Each reload and search hands
 * its rows to showReports, which ends in selectBill and then loadLines, so both grids change
 * together. Moving to another row of the upper grid enters the same path at selectBill. Adding,
 * editing and deleting lines is delegated to m_lines, which gets callbacks in the constructor and
 * sees the window's events first. The hidden key columns of the grids tell the handlers which
 * stored record is meant.
 */
#include "frmBaoSunAud.h"

#include "AuditWindow.h"
#include "CallerFields.h"
#include "GoodsPicker.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "views/Workspace.h"
#include "frmYuanGongMuLu.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <mutex>

using namespace okv::internal;

namespace {

const QString caption = QStringLiteral("货品报损审核");
// Used for display and for the dates passed to LossAudit.h, which expects this form. With the year
// first and zero padding, text order equals date order: "2024-02-10" sorts before "2024-11-01".
const QString dateFormat = QStringLiteral("yyyy-MM-dd");

// Runs its registrations once per process, however often the window is built. The lambdas read
// frmBaoSunAud when they are called instead of capturing a window, so they find the one open at
// that moment, or null after it was destroyed, because a QPointer clears itself.
void registerReceivers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The goods picker and the line editor tell the loss-report audit (auditKind 4).
        okv::picker::registerAuditForm(4, [] { return static_cast<QObject *>(frmBaoSunAud.data()); });
        registerLossReportGuard();
        okv::partners::registerCallerForm(QStringLiteral("TfrmBaoSunAud"),
                                          [] { return static_cast<QWidget *>(frmBaoSunAud.data()); });
    });
}

QPushButton *makeButton(const QString &text, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

QDateEdit *makeDate(const char *name, QWidget *parent)
{
    auto *d = new QDateEdit(parent);
    d->setObjectName(QLatin1String(name));
    d->setCalendarPopup(true);
    d->setDisplayFormat(dateFormat);
    return d;
}

QTableWidget *makeGrid(const char *name, const QStringList &titles, QWidget *parent)
{
    auto *g = new QTableWidget(0, int(titles.size()), parent);
    g->setObjectName(QLatin1String(name));
    g->setHorizontalHeaderLabels(titles);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Row height follows the font: a font height of 16 pixels gives rows of 22.
    g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 6);
    return g;
}

// Fills one row from the left. The row must exist already, so callers set the row count first; the
// grid takes ownership of the items.
void setRow(QTableWidget *grid, int row, const QStringList &cells)
{
    for (int c = 0; c < cells.size(); ++c)
        grid->setItem(row, c, new QTableWidgetItem(cells.at(c)));
}

// Text of the current row in this column. An empty string stands both for "no current row" and for
// a cell without an item, so the handlers can test an empty key to see that nothing is selected.
QString cellOf(const QTableWidget *grid, int column)
{
    const int row = grid->currentRow();
    if (row < 0)
        return QString();
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

// One row down (+1) or up (-1), staying inside the grid.
void moveCurrent(QTableWidget *grid, int delta)
{
    // Without a current row currentRow() is -1: a step down gives 0 and selects the first row, a
    // step up gives -2 and is ignored. At either end of the grid the move is dropped as well.
    const int row = grid->currentRow() + delta;
    if (row >= 0 && row < grid->rowCount())
        grid->setCurrentCell(row, std::max(grid->currentColumn(), 0));
}

} // namespace

TfrmBaoSunAud::TfrmBaoSunAud(QWidget *parent) : QWidget(parent)
{
    registerReceivers();
    setObjectName(QStringLiteral("frmBaoSunAud"));
    setWindowTitle(caption);

    // What the shared line actions need to know of this window: the bill kind, the functions that
    // work on loss reports, and how to reload. The lambdas capture this, so they must not be
    // called after the window is gone; m_lines belongs to the window.
    okv::AuditLineActions::Window w;
    w.widget = this;
    w.kind = 4;
    w.currentBill = &currentBillId;
    w.notPendingText = lossNotPendingText;
    w.pending = lossReportPending;
    w.deleteLine = deleteLossLine;
    w.recomputeTotal = recomputeLossTotal;
    // The empty ID matches no report, so showReports makes the first row current.
    w.reloadFromFirst = [this] { reloadOrdered(QString()); };
    // Reads in order of entry and stays on the changed report as long as it is still pending.
    w.reloadChanged = [this](const QString &billId) { reloadByEntry(billId); };
    w.showError = [this](const std::exception &e) { showError(e); };
    m_lines = std::make_unique<okv::AuditLineActions>(std::move(w));

    SpeedButton1 = makeButton(QStringLiteral("查询"), "SpeedButton1", this);
    auto *dateLabel = new QLabel(QStringLiteral("开单日期："), this);
    DateTimePicker1 = makeDate("DateTimePicker1", this);
    DateTimePicker2 = makeDate("DateTimePicker2", this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // The order must match LossSearch, because search() casts the index to it: the third item,
    // index 2, is ByDepartment.
    ComboBox1->addItems({QStringLiteral("显示全部"), QStringLiteral("按照单据编号查询"), QStringLiteral("按照报损部门查询"),
                         QStringLiteral("按照开单员查询")});
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    SpeedButton4 = makeButton(QStringLiteral("货品报损单"), "SpeedButton4", this);

    auto *top = new QHBoxLayout;
    top->addWidget(SpeedButton1);
    top->addWidget(dateLabel);
    top->addWidget(DateTimePicker1);
    top->addWidget(new QLabel(QStringLiteral("----"), this));
    top->addWidget(DateTimePicker2);
    top->addWidget(ComboBox1);
    top->addWidget(Edit1, 1);
    top->addStretch();
    top->addWidget(SpeedButton4);

    SpeedButton3 = makeButton(QStringLiteral("取消"), "SpeedButton3", this);
    SpeedButton5 = makeButton(QStringLiteral("通过"), "SpeedButton5", this);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    SpeedButton2 = makeButton(QStringLiteral("..."), "SpeedButton2", this);
    DateTimePicker3 = makeDate("DateTimePicker3", this);
    auto *auditor = new QHBoxLayout;
    auditor->addWidget(Edit2, 1);
    auditor->addWidget(SpeedButton2);
    auto *right = new QVBoxLayout;
    right->addWidget(SpeedButton3);
    right->addWidget(SpeedButton5);
    right->addWidget(new QLabel(QStringLiteral("审核人："), this));
    right->addLayout(auditor);
    right->addWidget(new QLabel(QStringLiteral("审核日期："), this));
    right->addWidget(DateTimePicker3);
    right->addStretch();

    // The titles follow ReportColumn, and showReports fills the cells in the same order. A new
    // column has to be added in all three places.
    DBGridsalequote = makeGrid("DBGridsalequote",
                               {QStringLiteral("ID"), QStringLiteral("单据编号"), QStringLiteral("日期"), QStringLiteral("报损部门"),
                                QStringLiteral("开单员"), QStringLiteral("金额合计"), QStringLiteral("部门编号"),
                                QStringLiteral("复核员"), QStringLiteral("摘要"), QStringLiteral("流水号")},
                               this);
    // Hidden, not left out: the handlers read the ID and the 流水号 of the current report from these
    // cells.
    DBGridsalequote->setColumnHidden(RepId, true);
    DBGridsalequote->setColumnHidden(RepRowKey, true);
    auto *middle = new QHBoxLayout;
    middle->addWidget(DBGridsalequote, 1);
    middle->addLayout(right);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = new QWidget(PageControl1);
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(TabSheet1, QStringLiteral("报损明细"));
    SpeedButton6 = makeButton(QStringLiteral("新建"), "SpeedButton6", TabSheet1);
    SpeedButton7 = makeButton(QStringLiteral("修改"), "SpeedButton7", TabSheet1);
    SpeedButton8 = makeButton(QStringLiteral("删除"), "SpeedButton8", TabSheet1);
    // The titles follow LineColumn, as do the cells set in loadLines. The first two columns are
    // hidden and carry the keys of the line.
    DBGridSaleFit = makeGrid("DBGridSaleFit",
                             {QStringLiteral("ID"), QStringLiteral("流水号"), QStringLiteral("编号"), QStringLiteral("名称"),
                              QStringLiteral("规格"), QStringLiteral("单位"), QStringLiteral("数量"), QStringLiteral("单价"),
                              QStringLiteral("金额"), QStringLiteral("仓位"), QStringLiteral("供应商"), QStringLiteral("类别"),
                              QStringLiteral("辅助数量"), QStringLiteral("辅助单位")},
                             TabSheet1);
    DBGridSaleFit->setColumnHidden(LineId, true);
    DBGridSaleFit->setColumnHidden(LineRowKey, true);
    auto *lineButtons = new QHBoxLayout;
    lineButtons->addWidget(SpeedButton6);
    lineButtons->addWidget(SpeedButton7);
    lineButtons->addWidget(SpeedButton8);
    lineButtons->addStretch();
    auto *tab = new QVBoxLayout(TabSheet1);
    tab->addLayout(lineButtons);
    tab->addWidget(DBGridSaleFit, 1);

    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addLayout(middle, 3);
    main->addWidget(PageControl1, 2);

    connect(SpeedButton1, &QPushButton::clicked, this, &TfrmBaoSunAud::SpeedButton1Click);
    // Each change of the text searches at once; Return and the button repeat the search, for
    // instance after a change of the dates, which are not connected to it.
    connect(Edit1, &QLineEdit::textChanged, this, &TfrmBaoSunAud::Edit1Change);
    connect(Edit1, &QLineEdit::returnPressed, this, &TfrmBaoSunAud::SpeedButton1Click);
    // activated comes only from a choice by the user, so setting the index in code starts no
    // search.
    connect(ComboBox1, &QComboBox::activated, this, &TfrmBaoSunAud::ComboBox1Change);
    connect(SpeedButton6, &QPushButton::clicked, this, &TfrmBaoSunAud::SpeedButton6Click);
    connect(SpeedButton7, &QPushButton::clicked, this, &TfrmBaoSunAud::SpeedButton7Click);
    connect(SpeedButton8, &QPushButton::clicked, this, &TfrmBaoSunAud::SpeedButton8Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TfrmBaoSunAud::SpeedButton3Click);
    connect(SpeedButton5, &QPushButton::clicked, this, &TfrmBaoSunAud::SpeedButton5Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TfrmBaoSunAud::SpeedButton2Click);
    connect(SpeedButton4, &QPushButton::clicked, this, &TfrmBaoSunAud::SpeedButton4Click);
    // A click, the keys and the wheel all move the current row, which selects its report.
    connect(DBGridsalequote, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int previous, int) {
                // A move to another column of the same row keeps the report, so its lines are not
                // read again.
                if (row != previous)
                    selectBill();
            });
    // Wheel events reach the viewport of a scroll area, not the table itself, so the filter has to
    // sit there.
    DBGridsalequote->viewport()->installEventFilter(this);
    DBGridSaleFit->viewport()->installEventFilter(this);
}

void TfrmBaoSunAud::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TfrmBaoSunAud::FormShow()
{
    showStatusCaption(caption);
    // Restoring a minimised window shows it again; it keeps its rows then.
    if (m_loaded)
        return;
    // Set before the first read, so a later show does not reload even if that read failed.
    m_loaded = true;
    const QDate today = QDate::currentDate();
    // Opened on 17 May, the range runs from 1 May to 17 May. It limits only search(): the first
    // list below shows pending reports of any date.
    DateTimePicker1->setDate(QDate(today.year(), today.month(), 1));
    DateTimePicker2->setDate(today);
    DateTimePicker3->setDate(today);
    reloadOrdered(QString());
    Edit1->setFocus();
}

bool TfrmBaoSunAud::event(QEvent *e)
{
    if (m_lines->handleMessage(e, m_billId))
        return true;
    return QWidget::event(e);
}

// Makes the wheel step through rows instead of scrolling. Each event moves one row whatever its
// size: an angle of -120 or -240 goes one row down, a positive one goes one row up. In the upper
// grid the move also selects the report through currentCellChanged.
bool TfrmBaoSunAud::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        QTableWidget *grid = watched == DBGridsalequote->viewport() ? DBGridsalequote
                           : watched == DBGridSaleFit->viewport()  ? DBGridSaleFit
                                                                    : nullptr;
        if (grid) {
            const int dy = static_cast<QWheelEvent *>(event)->angleDelta().y();
            if (dy != 0)
                moveCurrent(grid, dy < 0 ? 1 : -1);
            // Consumed even when nothing moved, so the grid does not scroll at its first or last
            // row.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// DbError and ReportError carry their own QString message, which is shown as it is; for other
// exceptions what() is decoded as text in the local 8-bit encoding.
void TfrmBaoSunAud::showError(const std::exception &e)
{
    QString text;
    if (const auto *db = dynamic_cast<const okv::DbError *>(&e))
        text = db->message();
    else if (const auto *r = dynamic_cast<const okv::report::ReportError *>(&e))
        text = r->message();
    else
        text = QString::fromLocal8Bit(e.what());
    okv::msg::warn(this, appTitle, text);
}

QString TfrmBaoSunAud::reportCell(int column) const
{
    return cellOf(DBGridsalequote, column);
}

QString TfrmBaoSunAud::lineCell(int column) const
{
    return cellOf(DBGridSaleFit, column);
}

void TfrmBaoSunAud::showReports(const QList<LossReport> &reports, const QString &billId)
{
    m_reports = reports;
    int current = reports.isEmpty() ? -1 : 0;
    {
        // Resizing the grid and setting the current cell would emit currentCellChanged and load
        // lines while the grid is half filled. The blocker silences these signals inside this
        // block only; the model is a separate object and still updates the view.
        const QSignalBlocker quiet(DBGridsalequote);
        DBGridsalequote->clearContents();
        DBGridsalequote->setRowCount(int(reports.size()));
        for (int r = 0; r < reports.size(); ++r) {
            const LossReport &p = reports.at(r);
            setRow(DBGridsalequote, r,
                   {p.id, p.billNo, p.date, p.department, p.clerk, p.total, p.deptCode, p.checker, p.remark, p.rowKey});
            if (!billId.isEmpty() && p.id == billId)
                current = r;
        }
        if (current >= 0)
            DBGridsalequote->setCurrentCell(current, RepBillNo);
    }
    // Called by hand because the signal was blocked. It also runs for an empty list, where it
    // clears m_billId and the lines.
    selectBill();
}

// The rows are read completely before the grid is touched, so after a failed read the old list and
// its selection stay.
void TfrmBaoSunAud::reloadOrdered(const QString &billId)
{
    try {
        showReports(pendingLossReports(okv::db()), billId);
    } catch (const okv::DbError &e) {
        showError(e);
    }
}

void TfrmBaoSunAud::reloadByEntry(const QString &billId)
{
    try {
        showReports(pendingLossReportsByEntry(okv::db()), billId);
    } catch (const okv::DbError &e) {
        showError(e);
    }
}

// m_billId follows the grid and becomes empty without a current row. currentBillId, to which
// m_lines holds a pointer, keeps the last report in that case.
void TfrmBaoSunAud::selectBill()
{
    m_billId = reportCell(RepId);
    if (!m_billId.isEmpty())
        currentBillId = m_billId;
    loadLines();
}

// After a failed read the list is still empty, so the grid is cleared and does not show another
// report's lines under this one.
void TfrmBaoSunAud::loadLines()
{
    QList<LossLine> lines;
    try {
        if (!m_billId.isEmpty())
            lines = lossLines(okv::db(), m_billId);
    } catch (const okv::DbError &e) {
        showError(e);
    }
    m_lineCount = int(lines.size());
    int current = lines.isEmpty() ? -1 : 0;
    const QSignalBlocker quiet(DBGridSaleFit);
    DBGridSaleFit->clearContents();
    DBGridSaleFit->setRowCount(m_lineCount);
    for (int r = 0; r < lines.size(); ++r) {
        const LossLine &l = lines.at(r);
        setRow(DBGridSaleFit, r,
               {l.id, l.rowKey, l.no, l.name, l.spec, l.unit, l.quantity, l.price, l.amount, l.location, l.supplier,
                l.category, l.auxQuantity, l.auxUnit});
        // After an edit the line is found again by its 流水号, as its row number may have changed.
        // When no line matches, the first one stays current.
        if (m_lines->positionOnEdited() && l.rowKey == currentFit.detailRowKey)
            current = r;
    }
    if (current >= 0)
        DBGridSaleFit->setCurrentCell(current, LineNo);
}

void TfrmBaoSunAud::search()
{
    const QString from = DateTimePicker1->date().toString(dateFormat);
    const QString to = DateTimePicker2->date().toString(dateFormat);
    try {
        // currentIndex() is -1 when nothing is chosen; the maximum turns that into 0, which is
        // All. No ID is passed, so the first hit becomes current.
        showReports(searchLossReports(okv::db(), static_cast<LossSearch>(std::max(ComboBox1->currentIndex(), 0)),
                                      Edit1->text(), from, to));
    } catch (const okv::DbError &e) {
        showError(e);
    }
}

void TfrmBaoSunAud::SpeedButton1Click()
{
    search();
}

void TfrmBaoSunAud::Edit1Change()
{
    search();
}

void TfrmBaoSunAud::ComboBox1Change(int index)
{
    // Another mode waits for the next search.
    if (index == int(LossSearch::All))
        search();
}

void TfrmBaoSunAud::SpeedButton6Click()
{
    m_lines->addLines(reportCell(RepId));
}

void TfrmBaoSunAud::SpeedButton7Click()
{
    // The line is named by its stored key and not by its row, so its position in the grid does not
    // matter.
    m_lines->editLine(m_billId, lineCell(LineRowKey));
}

void TfrmBaoSunAud::SpeedButton8Click()
{
    m_lines->deleteLine(m_billId, lineCell(LineRowKey));
}

void TfrmBaoSunAud::SpeedButton3Click()
{
    const QString rowKey = reportCell(RepRowKey);
    if (rowKey.isEmpty())
        return;
    if (!okv::msg::ask(this, QStringLiteral("系统提示"), QStringLiteral("您确定要取消吗?")))
        return;
    try {
        // Approved or cancelled meanwhile at another workstation: it stays as it is.
        if (!cancelLossReport(okv::db(), rowKey))
            okv::msg::inform(this, appTitle, lossNotPendingText);
    } catch (const okv::DbError &e) {
        showError(e);
    }
    // Runs after success, refusal and database error alike, so a report that is no longer pending
    // leaves the list. The first row becomes current.
    reloadByEntry(QString());
}

// Sends the current report with the auditor and date from the right bar, then refreshes only as
// much as the outcome requires. A database error or a refusal that leaves the report pending
// rereads just its lines, and the selection stays.
void TfrmBaoSunAud::SpeedButton5Click()
{
    const QString id = reportCell(RepId);
    if (id.isEmpty())
        return;
    LossApproval approval;
    approval.billId = id;
    approval.auditor = Edit2->text();
    approval.date = DateTimePicker3->date().toString(dateFormat);
    LossApprovalResult result;
    try {
        result = approveLossReport(okv::db(), approval);
    } catch (const okv::DbError &e) {
        showError(e); // nothing was stored
        loadLines();
        return;
    }
    okv::msg::inform(this, appTitle, result.message);
    // Too little stock or a report without lines leaves it pending, so it stays in the list. An
    // approved report, or one already handled elsewhere, has to disappear, which needs the full
    // reload below. The cases are told apart by the message text, so the approval must return
    // exactly lossNotPendingText for that refusal.
    if (!result.approved && result.message != lossNotPendingText) {
        loadLines();
        return;
    }
    // The approved report is no longer found under this ID, so the first row becomes current.
    reloadOrdered(id);
}

void TfrmBaoSunAud::SpeedButton2Click()
{
    openYuanGongMuLu(33);
}

void TfrmBaoSunAud::SpeedButton4Click()
{
    const QString id = reportCell(RepId);
    if (id.isEmpty())
        return;
    try {
        lossReportPrint(okv::db(), id).preview(this);
    } catch (const okv::report::ReportError &e) {
        showError(e);
    } catch (const okv::DbError &e) {
        showError(e);
    }
    // Reached after a failed print too. The printed report stays current if it is still pending.
    reloadOrdered(id);
}

void openBaoSunAud()
{
    openMaximizedList(frmBaoSunAud);
}
