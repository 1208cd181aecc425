#include "StocktakingMenu.h"

#include "formTake.h"
#include "formTakeList.h"

#include "app/formMain.h"

void registerStocktakingMenu(TfrmMain *main)
{
    main->enableItem(main->item(QStringLiteral("N23")), [] { openTake(); });
    main->enableItem(main->item(QStringLiteral("N30")), [] { openTakeList(); });
}
