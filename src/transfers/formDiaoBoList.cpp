/*
 * Builds the list window of the workshop transfers on the shared transfer list and adds two tabs
 * for the bills stored under the same ID. Each tab pairs a header model with a line model, both
 * filled by the ID of the selected transfer. A new selection refills both tabs, while turning to a
 * tab refills that one alone. A database error is shown and the window stays open.
 */
#include "formDiaoBoList.h"

#include "TransferLists.h"

#include "views/BillListWindow.h"
#include "views/FormHelpers.h"
#include "views/PostedListForm.h"
#include "views/WindowHelpers.h"
#include "core/formDataModule.h"

#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace okv::billlist;
using namespace okv::transfers;

namespace {

// Built on the first call and kept for the program's life, so the returned reference stays valid.
const PostedWindow &diaoWindow()
{
    static const PostedWindow w =
        transferListTexts(TransferKind::Workshop, QStringLiteral("调拨单"), {0, 0, 100, 80, 90, 90, 60, 100, 60, 60, 60, 70, 0});
    return w;
}

// A tab of a bill saved under the transfer's ID: its header above, its lines below.
QWidget *linkedBillPage(const char *name, StoredLinesModel *header, const char *headerGrid,
                        QTableView **headerView, StoredLinesModel *lines, const char *linesGrid, QTableView **linesView)
{
    auto *page = new QWidget;
    page->setObjectName(QLatin1String(name));
    *headerView = okv::makeRowGrid(headerGrid, header, page);
    // The widths come from the model's own fields, so the model must be created before its page.
    setColumnWidths(*headerView, lineWidths(header->fields()));
    *linesView = okv::makeRowGrid(linesGrid, lines, page);
    setColumnWidths(*linesView, postedLineWidths());
    for (QTableView *grid : {*headerView, *linesView})
        okv::stepRowsOnWheel(grid);
    auto *split = new QSplitter(Qt::Vertical, page);
    split->addWidget(*headerView);
    split->addWidget(*linesView);
    // Index 1 is the lines grid; extra height goes to it, as the header grid is given no stretch.
    split->setStretchFactor(1, 3);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);
    return page;
}

} // namespace

TfrmDiao::TfrmDiao(QWidget *parent)
    : TransferListWindow(workshopTransferListKind(), diaoWindow(), "frmDiao", parent)
{
    lineTabs->setObjectName(QStringLiteral("ming"));
    // The window owns the four models as their Qt parent. They carry fields but no rows until a
    // transfer is selected or a tab is shown.
    m_receipt = new StoredLinesModel(okv::db(), lineFields(linkedReceipt().headerColumns), this);
    m_receiptLines = new StoredLinesModel(okv::db(), postedLineFields(), this);
    m_issue = new StoredLinesModel(okv::db(), lineFields(linkedIssue().headerColumns), this);
    m_issueLines = new StoredLinesModel(okv::db(), postedLineFields(), this);
    TabSheet2 = linkedBillPage("TabSheet2", m_receipt, "DBGrid5", &DBGrid5, m_receiptLines, "DBGrid3", &DBGrid3);
    TabSheet3 = linkedBillPage("TabSheet3", m_issue, "DBGrid6", &DBGrid6, m_issueLines, "DBGrid4", &DBGrid4);
    lineTabs->addTab(TabSheet2, QStringLiteral("成品入库明细"));
    lineTabs->addTab(TabSheet3, QStringLiteral("车间领用明细"));
    // Showing a side tab reads it afresh.
    connect(lineTabs, &QTabWidget::currentChanged, this, [this](int index) {
        // Pages are compared by pointer, so the tab order does not matter; any other tab reads
        // nothing here.
        if (lineTabs->widget(index) == TabSheet2)
            showLinkedReceipt();
        else if (lineTabs->widget(index) == TabSheet3)
            showLinkedIssue();
    });
}

// Refills both tabs whichever is in front, since a tab already showing gets no currentChanged
// signal when the selection moves.
void TfrmDiao::transferSelected()
{
    showLinkedReceipt();
    showLinkedIssue();
}

// Header and lines share one try block: when the header read throws, the line read is skipped.
void TfrmDiao::showLinkedReceipt()
{
    try {
        m_receipt->fillFrom(linkedReceipt().headerTable, selectedTransferId());
        m_receiptLines->fillFrom(linkedReceipt().lineTable, selectedTransferId());
    } catch (const std::exception &e) {
        showError(e);
    }
}

void TfrmDiao::showLinkedIssue()
{
    try {
        m_issue->fillFrom(linkedIssue().headerTable, selectedTransferId());
        m_issueLines->fillFrom(linkedIssue().lineTable, selectedTransferId());
    } catch (const std::exception &e) {
        showError(e);
    }
}

void openDiao()
{
    openMaximizedList(frmDiao);
}
