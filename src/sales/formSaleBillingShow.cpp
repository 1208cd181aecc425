/*
 * Describes the sales-bill list once as static data and hands it with the sales list kind to
 * PostedListForm, which runs the window; opening goes through frmSaleBillingShow.
 */
#include "formSaleBillingShow.h"

#include "WindowHelpers.h"

using namespace okv::sales;

namespace {

const okv::billlist::PostedWindow &saleWindow()
{
    // Keeps the address of saleBillPrinter, not a copy, so the description may be built before the
    // printer is assigned.
    static const okv::billlist::PostedWindow w{
        .caption = QStringLiteral("销售单"),
        .linesTab = QStringLiteral("销售明细"),
        .printCaption = QStringLiteral("销售单"),
        .linesExportTip = QStringLiteral("导出销售明细"),
        .listWidths = {0, 0, 140, 90, 100, 60, 200, 80, 140, 80, 100, 80, 80, 80, 80, 100, 90, 80, 80, 80, 80, 80, 160,
                       0},
        .reversalKind = 4,
        .printer = &saleBillPrinter,
        .dateLabel = QStringLiteral("日期："),
        .linesExportCaption = QStringLiteral("导出明细")};
    return w;
}

} // namespace

TfrmSaleBillingShow::TfrmSaleBillingShow(QWidget *parent)
    : PostedListForm(saleListKind(), saleWindow(), "frmSaleBillingShow", parent)
{
}

void openSaleBillingShow()
{
    openMaximizedList(frmSaleBillingShow);
}
