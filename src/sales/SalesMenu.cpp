#include "SalesMenu.h"

#include "formSaleBillingShow.h"

#include "app/formMain.h"

void registerSalesMenu(TfrmMain *main)
{
    main->enableItem(main->item(QStringLiteral("N39")), [] { openSaleBillingShow(); });
}
