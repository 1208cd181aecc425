/*
 * Describes the goods-receipt list to PostedListForm through fixed texts, column numbers and a
 * print builder, and opens that list from the menu.
 */
#include "formPuchList.h"

#include "ReceiptPrint.h"
#include "WindowHelpers.h"

using namespace okv::purchasing;

namespace {

const okv::billlist::PostedWindow &receiptWindow()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const okv::billlist::PostedWindow w{
        QStringLiteral("采购入库单"),
        QStringLiteral("入库明细"),
        QStringLiteral("入库单"),
        QStringLiteral("导出入库明细"),
        {0, 0, 140, 90, 100, 200, 80, 80, 80, 160, 80, 80, 80, 80, 100, 0},
        1,
        [](const QSqlDatabase &db, const QString &id) -> std::optional<okv::report::Report> {
            // Moves the report out of the stored print; an empty result is passed on as nullopt.
            if (std::optional<StoredReceiptPrint> p = buildStoredReceiptPrint(db, id))
                return std::move(p->report);
            return std::nullopt;
        }};
    return w;
}

} // namespace

TfrmPuchList::TfrmPuchList(QWidget *parent)
    : PostedListForm(receiptListKind(), receiptWindow(), "frmPuchList", parent)
{
}

void openPuchList()
{
    openMaximizedList(frmPuchList);
}
