/*
 * Describes the purchase-return list to PostedListForm through fixed texts, column numbers and a
 * print builder, and opens that list from the menu.
 */
#include "formTuiList.h"

#include "ReturnPrint.h"
#include "WindowHelpers.h"

using namespace okv::purchasing;

namespace {

const okv::billlist::PostedWindow &returnWindow()
{
    // One shared instance, built on first use, whose reference stays valid after the call.
    static const okv::billlist::PostedWindow w{
        QStringLiteral("采购退货单"),
        QStringLiteral("退货明细"),
        QStringLiteral("采购退货单"),
        QStringLiteral("导出退货明细"),
        {0, 0, 140, 90, 100, 200, 80, 80, 80, 160, 80, 80, 80, 0},
        2,
        [](const QSqlDatabase &db, const QString &id) -> std::optional<okv::report::Report> {
            // Asks for the List style of the stored return; without a print the caller gets
            // nullopt.
            if (std::optional<StoredReturnPrint> p = buildStoredReturnPrint(db, id, StoredReturnStyle::List))
                return std::move(p->report);
            return std::nullopt;
        }};
    return w;
}

} // namespace

TfrmTuiList::TfrmTuiList(QWidget *parent) : PostedListForm(returnListKind(), returnWindow(), "frmTuiList", parent)
{
}

void openTuiList()
{
    openMaximizedList(frmTuiList);
}
