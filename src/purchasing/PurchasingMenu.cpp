#include "PurchasingMenu.h"

#include "formPuch.h"
#include "formPuchAud.h"

#include "app/formMain.h"

void registerPurchasingMenu(TfrmMain *main)
{
    main->enableItem(main->item(QStringLiteral("WindowCascadeItem")), [] { openPuch(); });
    main->enableItem(main->item(QStringLiteral("WindowTileItem")), [] { openPuchAud(); });
}
