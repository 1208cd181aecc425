#include "PurchasingMenu.h"

#include "formPuch.h"

#include "app/formMain.h"

void registerPurchasingMenu(TfrmMain *main)
{
    main->enableItem(main->item(QStringLiteral("WindowCascadeItem")), [] { openPuch(); });
}
