#include "formPuchList.h"

#include "FormHelpers.h"
#include "ReceiptPrint.h"
#include "Reversal.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "gUnitVemtrix.h"
#include "platform/ReportRenderer.h"

#include <QPushButton>
#include <QStyle>
#include <QTableView>

using namespace okv::purchasing;
using okv::billlist::HeaderFilter;

TfrmPuchList::TfrmPuchList(QWidget *parent) : ListForm("frmPuchList", parent)
{
    SpeedButton6 = okv::makeButton(QStringLiteral("导出主表"), "SpeedButton6", this);
    SpeedButton5 = okv::makeButton(QStringLiteral("红字反冲"), "SpeedButton5", this);
    SpeedButton1 = okv::makeButton(QStringLiteral("删除"), "SpeedButton1", this);
    SpeedButton2 = okv::makeButton(QString(), "SpeedButton2", this);
    SpeedButton2->setIcon(QIcon::fromTheme(QStringLiteral("x-office-spreadsheet"),
                                           style()->standardIcon(QStyle::SP_FileDialogDetailedView)));
    SpeedButton2->setToolTip(QStringLiteral("导出入库明细"));
    SpeedButton3 = okv::makeButton(QStringLiteral("入库单"), "SpeedButton3", this);
    SpeedButton3->setIcon(QIcon::fromTheme(QStringLiteral("document-print"), style()->standardIcon(QStyle::SP_FileIcon)));
    SpeedButton5->setEnabled(bool(reversalDialogOpener));
    m_list = new ReceiptListModel(okv::db(), this);
    m_lines = new ReceiptLinesModel(okv::db(), this);

    Parts p;
    p.caption = QStringLiteral("采购入库单");
    p.searchCaptions = receiptSearchCaptions();
    p.list = m_list;
    p.lines = m_lines;
    p.linesTab = QStringLiteral("入库明细");
    // 删除 has a place of its own beside 红字反冲.
    p.buttons = {SpeedButton6, SpeedButton5, SpeedButton1, SpeedButton2, SpeedButton3};
    p.deleteButton = SpeedButton1;
    p.billNoColumn = RcBillNo;
    p.listWidths = {0, 0, 140, 90, 100, 200, 80, 80, 80, 160, 80, 80, 80, 80, 100, 0};
    p.lineWidths = okv::billlist::postedLineWidths();
    build(p);
    okv::billlist::showReversedRows(DBGrid1);

    connect(SpeedButton1, &QPushButton::clicked, this, &TfrmPuchList::SpeedButton1Click);
    connect(SpeedButton5, &QPushButton::clicked, this, &TfrmPuchList::SpeedButton5Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TfrmPuchList::SpeedButton3Click);
    connect(SpeedButton6, &QPushButton::clicked, this, &TfrmPuchList::SpeedButton6Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TfrmPuchList::SpeedButton2Click);
}

void TfrmPuchList::showEvent(QShowEvent *event)
{
    SpeedButton5->setEnabled(bool(reversalDialogOpener));
    ListForm::showEvent(event);
}

void TfrmPuchList::fillList(const HeaderFilter &filter)
{
    m_list->fill(filter);
}

void TfrmPuchList::fillLines(const QString &billId)
{
    m_lines->fill(billId);
}

HeaderFilter TfrmPuchList::searchFilter(int mode, const QString &text, const QDate &from, const QDate &to) const
{
    return receiptSearchFilter(ReceiptSearch(mode), text, from, to);
}

void TfrmPuchList::SpeedButton1Click()
{
    if (SpeedButton1->isHidden() || selectedBillId.isEmpty())
        return;
    okv::billlist::deleteBill(window(), [this] { deleteReceiptHeader(okv::db(), selectedBillKey, selectedBillId); });
}

void TfrmPuchList::SpeedButton5Click()
{
    if (!SpeedButton5->isEnabled() || selectedBillId.isEmpty())
        return;
    // The flag as stored now: the list is not reloaded after a reversal, so
    // its row may still read as not reversed.
    std::optional<ReceiptState> state;
    try {
        state = storedReceiptState(okv::db(), selectedBillKey);
    } catch (const okv::DbError &e) {
        showError(e);
        return;
    }
    if (!state)
        return;
    okv::reversal::openReversal(this, {1, 0, selectedBillId, state->remark, state->reversed,
                                       QStringLiteral("此项采购单据已经红字反冲操作被取消")});
}

void TfrmPuchList::SpeedButton3Click()
{
    if (selectedBillId.isEmpty())
        return;
    const QString printed = selectedBillId;
    okv::billlist::printBill(window(), printed, [this, &printed] {
        if (std::optional<StoredReceiptPrint> p = buildStoredReceiptPrint(okv::db(), printed)) {
            // The list shows the printed receipt alone while its preview is open.
            showOnly(printed);
            p->report.preview(this);
        }
    });
}

void TfrmPuchList::SpeedButton6Click()
{
    if (!m_list->isOpen() || highlightedBillId().isEmpty())
        return;
    okv::billlist::exportHeaders(this, receiptHeadersExport(*m_list), [this] { highlight(m_list->totalsRow()); });
}

void TfrmPuchList::SpeedButton2Click()
{
    if (m_lines->rowCount() == 0)
        return;
    okv::billlist::exportLines(this, DBGrid2, receiptLinesExport(*m_lines), okv::billlist::LnNo);
}

void openPuchList()
{
    openMaximizedList(frmPuchList);
}
