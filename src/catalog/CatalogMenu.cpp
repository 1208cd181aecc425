#include "CatalogMenu.h"

#include "formMain.h"
#include "frmCangKu.h"
#include "frmChooseLeiBie.h"

void registerCatalogMenu(TfrmMain *main)
{
    main->enableItem(main->item(QStringLiteral("HelpAboutItem")), [] { openStockView(); });
    main->enableItem(main->item(QStringLiteral("N9")), [] { openCategoryDialog(); });
}
