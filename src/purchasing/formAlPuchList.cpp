/*
 * Runs a window with a list of bills above and the lines of the current bill below, for whichever
 * PurchaseListKind it is given. The constructor makes the buttons and two models, and build lays
 * them out. After that ListForm reaches the models through fillList, fillLines and searchFilter,
 * while the button slots act on the bill ID that the form keeps as selected or highlighted.
 * Delete, print and export pass through okv::billlist helpers, which get the actual work as a
 * lambda or an export description.
 */
#include "formAlPuchList.h"

#include "FormHelpers.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "gUnitVemtrix.h"
#include "platform/print/ReportRenderer.h"

#include <QPushButton>
#include <QStyle>
#include <QTableView>

using namespace okv::purchasing;
using okv::billlist::HeaderFilter;

// kind is kept as a reference, so it must outlive the window; a temporary must not be passed.
PurchaseListForm::PurchaseListForm(const PurchaseListKind &kind, const char *objectName, QWidget *parent)
    : ListForm(objectName, parent), m_kind(kind)
{
    SpeedButton1 = okv::makeButton(QStringLiteral("删除"), "SpeedButton1", this);
    SpeedButton5 = okv::makeButton(QStringLiteral("导出主表"), "SpeedButton5", this);
    SpeedButton2 = okv::makeButton(QStringLiteral("导出明细"), "SpeedButton2", this);
    SpeedButton3 = okv::makeButton(kind.printCaption, "SpeedButton3", this);
    SpeedButton3->setIcon(QIcon::fromTheme(QStringLiteral("document-print"), style()->standardIcon(QStyle::SP_FileIcon)));
    // Both models have to exist before build, since Parts carries pointers to them.
    m_list = new PurchaseListModel(okv::db(), kind, this);
    m_lines = new PurchaseLinesModel(okv::db(), kind, this);

    Parts p;
    p.caption = kind.windowCaption;
    p.dateLabel = QStringLiteral("开单日期");
    p.searchCaptions = listSearchCaptions();
    p.list = m_list;
    p.lines = m_lines;
    p.linesTab = kind.linesTab;
    p.buttons = {SpeedButton1, SpeedButton5, SpeedButton2, SpeedButton3};
    p.deleteButton = SpeedButton1;
    p.billNoColumn = PlBillNo;
    // Widths go by column position, so inserting a column in a model shifts every width after it.
    p.listWidths = {0, 0, 140, 90, 100, 220, 90, 220};
    p.lineWidths = {0, 0, 100, 130, 90, 50, 60, 60, 70, 60, 60, 120, 100, 80, 80, 60};
    build(p);

    connect(SpeedButton1, &QPushButton::clicked, this, &PurchaseListForm::SpeedButton1Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &PurchaseListForm::SpeedButton3Click);
    connect(SpeedButton5, &QPushButton::clicked, this, &PurchaseListForm::SpeedButton5Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &PurchaseListForm::SpeedButton2Click);
}

void PurchaseListForm::fillList(const HeaderFilter &filter)
{
    m_list->fill(filter);
}

void PurchaseListForm::fillLines(const QString &billId)
{
    m_lines->fill(billId);
}

HeaderFilter PurchaseListForm::searchFilter(int mode, const QString &text, const QDate &from, const QDate &to) const
{
    // mode is cast straight to ListSearch, so the search captions and that enum have to keep the
    // same order.
    return listSearchFilter(ListSearch(mode), text, from, to);
}

void PurchaseListForm::SpeedButton1Click()
{
    // The slot is public and can be called without a click, so a hidden delete button has to stop
    // it here too.
    if (SpeedButton1->isHidden() || selectedBillId.isEmpty())
        return;
    okv::billlist::deleteBill(window(), [this] {
        deletePurchaseHeader(okv::db(), m_kind, selectedBillKey, selectedBillId);
    });
}

void PurchaseListForm::SpeedButton3Click()
{
    if (selectedBillId.isEmpty())
        return;
    // A copy, so that the ID stays the same while showOnly changes the list. The lambda holds it
    // by reference and therefore has to run before this method returns.
    const QString printed = selectedBillId;
    okv::billlist::printBill(window(), printed, [this, &printed] {
        // Without a stored bill of this ID nothing is previewed and the list keeps its rows.
        if (std::optional<StoredPurchasePrint> p = buildStoredPurchasePrint(okv::db(), m_kind.print, printed)) {
            // The list shows the printed bill alone while its preview is open.
            showOnly(printed);
            p->report.preview(this);
        }
    });
}

void PurchaseListForm::SpeedButton5Click()
{
    // Export needs an open list and a highlighted bill; the callback passed along moves the
    // highlight to the totals row.
    if (!m_list->isOpen() || highlightedBillId().isEmpty())
        return;
    okv::billlist::exportHeaders(this, purchaseHeadersExport(*m_list), [this] { highlight(m_list->totalsRow()); });
}

void PurchaseListForm::SpeedButton2Click()
{
    if (m_lines->rowCount() == 0)
        return;
    okv::billlist::exportLines(this, DBGrid2, purchaseLinesExport(*m_lines), PnNo);
}

// ---------------------------------------------------------------------------

TfrmAlPuchList::TfrmAlPuchList(QWidget *parent) : PurchaseListForm(orderListKind(), "frmAlPuchList", parent)
{
}

void openAlPuchList()
{
    openMaximizedList(frmAlPuchList);
}
