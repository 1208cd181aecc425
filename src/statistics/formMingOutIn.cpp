/*
 * Shows the ledger lines of a date range, filled in two steps by one background run: the first
 * page is delivered early, the sums follow. Opening, searching, 显示全部 and the condition builder all
 * end in runLedger and differ only in the term they pass. m_totalsPending joins the steps: it is
 * set when a first page is shown and cleared when sums arrive, whether from that run or from an
 * export that superseded it.
 */
#include "formMingOutIn.h"

#include "DetailLedger.h"
#include "LedgerRun.h"
#include "formSelect.h"

#include "views/BillListWindow.h"
#include "views/FormHelpers.h"
#include "views/WindowHelpers.h"
#include "core/formDataModule.h"
#include "core/gUnitVemtrix.h"
#include "platform/MessageBox.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

using namespace okv::stats;

TfrmMingOutIn::TfrmMingOutIn(QWidget *parent)
    : LedgerWindow(QStringLiteral("frmMingOutIn"), QStringLiteral("出入库明细帐"), parent)
{
    m_model = new DetailLedgerModel(okv::db(), this);
    DBGrid1 = okv::makeRowGrid("DBGrid1", m_model, this);
    m_rowsGrid = DBGrid1;
    DBGrid1->setToolTip(QStringLiteral("红色表示已经做过红冲 累计数量不计"));
    DBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DBGrid1->verticalHeader()->setDefaultSectionSize(22);
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    okv::billlist::showReversedRows(DBGrid1);
    okv::billlist::setColumnWidths(DBGrid1, detailColumnWidths());
    m_layout->addWidget(DBGrid1, 1);

    // Queued, so the warning opens from the event loop after the model code that emitted
    // loadFailed has returned.
    connect(m_model, &DetailLedgerModel::loadFailed, this,
            [this](const QString &message) { okv::msg::warn(this, appTitle, message); }, Qt::QueuedConnection);
    okv::stepRowsOnWheel(DBGrid1, {}, okv::WheelRows::WhileFocused);
}

void TfrmMingOutIn::FormShow()
{
    // The dates come first, because loadLedgerLines reads its range from the panel.
    m_panel->setDefaultDates();
    loadLedgerLines();
    Edit1->setFocus();
}

void TfrmMingOutIn::runLedger(const LedgerTerm &extra)
{
    using okv::paged::PagedListModel;
    // Range and query are fixed here and captured by value, so the run does not touch the panel
    // and later edits of the dates do not reach it.
    const LedgerRange range = m_panel->range();
    const okv::paged::ListQuery query = detailLedgerQuery(okv::db(), range, extra);
    // A failed run leaves the lines of the last good one.
    rowsRunStarted();
    m_run->start([this, query, range](const QSqlDatabase &db, const EarlyDelivery &early) -> std::function<void()> {
        // The sums of a range of years take seconds; its first page does not.
        const LedgerSnapshot snapshot(db);
        auto first = std::make_shared<PagedListModel::Opening>(PagedListModel::readFirstPage(db, query));
        early([this, first, range] {
            m_model->take(std::move(*first));
            rowsShown(range);
            m_totalsPending = true;
            okv::billlist::setColumnWidths(DBGrid1, detailColumnWidths());
        });
        // Read under the same snapshot as the first page, so the sums fit the lines already shown.
        // The shared_ptr lets the non-mutable lambda move them out.
        auto totals = std::make_shared<PagedListModel::Totals>(PagedListModel::readTotals(db, query));
        return [this, totals] { completeTotals(std::move(*totals)); };
    });
}

void TfrmMingOutIn::completeTotals(okv::paged::PagedListModel::Totals totals)
{
    // Sums can arrive when the row is already filled, as after an export that was given the totals
    // on screen; they are dropped then.
    if (!m_totalsPending)
        return;
    m_totalsPending = false;
    m_model->takeTotals(std::move(totals));
}

void TfrmMingOutIn::loadLedgerLines()
{
    runLedger({});
}

void TfrmMingOutIn::SpeedButton1Click()
{
    runLedger(m_panel->searchFilter(okv::db()));
}

void TfrmMingOutIn::ComboBox1Change(int)
{
    // The other fields wait for the text to change, Enter or 查询.
    if (m_panel->showAllChosen())
        loadLedgerLines();
}

void TfrmMingOutIn::SpeedButton2Click()
{
    const QModelIndex current = DBGrid1->currentIndex();
    if (!current.isValid() || m_model->index(current.row(), DcNumber).data().toString().isEmpty())
        return;
    exportLedgerToExcel();
}

void TfrmMingOutIn::exportLedgerToExcel()
{
    if (!m_model->isOpen() || rowsMarked() || !okv::workbook::confirmExport(this))
        return;
    using Totals = okv::paged::PagedListModel::Totals;
    // Taken from the model, not the panel, so the export follows the lines shown even if dates or
    // search text were changed since.
    const okv::paged::ListQuery query = m_model->query();
    // Starting it supersedes a run still summing the lines shown: the sums read
    // here fill their totals row instead.
    std::optional<Totals> shown;
    if (!m_totalsPending)
        shown = Totals{m_model->dataRowCount(), m_model->totalsFields()};
    m_run->start([this, query, shown](const QSqlDatabase &db) -> std::function<void()> {
        const LedgerSnapshot snapshot(db);
        auto read = std::make_shared<DetailExport>(readDetailExport(db, query, shown));
        return [this, read] {
            completeTotals(read->totals);
            okv::workbook::exportConfirmed(this, read->table);
        };
    });
}

void TfrmMingOutIn::SpeedButton3Click()
{
    movementFilterMode = 1;
    openSelect([this](const LedgerTerm &condition) { runLedger(condition); });
}

void openMingOutIn()
{
    openMaximizedList(frmMingOutIn);
}
