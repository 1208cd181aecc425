/*
 * Connects the main-menu items of sales to the windows they open. Each item's handler passes a
 * fixed mode or number to its opener and runs only when the item is chosen, so registering opens
 * no window.
 */
#include "SalesMenu.h"

#include "formSaleBilling.h"
#include "formSaleBillingShow.h"
#include "SalesPrint.h"
#include "formTuiAud.h"
#include "formSaleQuote.h"

#include "views/Workspace.h"

void registerSalesMenu(okv::Workspace *main)
{
    // The sales-bill list prints its bills as stored.
    saleBillPrinter = [](const QSqlDatabase &db, const QString &billId) {
        // The hook is handed only a database and a bill ID, so the mode is fixed here: the bill is
        // looked up as a direct sale.
        return okv::sales::listedSalePrint(db, okv::sales::DirectSale, billId);
    };
    main->enableItem(main->item(QStringLiteral("N39")), [] { openSaleBillingShow(); });
    main->enableItem(main->item(QStringLiteral("N32")), [] { openSaleBilling(okv::sales::SaleOrder); });
    main->enableItem(main->item(QStringLiteral("N34")), [] { openSaleBilling(okv::sales::SaleReturn); });
    main->enableItem(main->item(QStringLiteral("N54")), [] { openSaleBilling(okv::sales::DirectSale); });
    main->enableItem(main->item(QStringLiteral("N35")), [] { openTuiAud(1); });
    main->enableItem(main->item(QStringLiteral("N40")), [] { openTuiAud(2); });
    main->enableItem(main->item(QStringLiteral("N33")), [] { openSaleQuote(1); });
    main->enableItem(main->item(QStringLiteral("N38")), [] { openSaleQuote(2); });
}
