/*
 * Ties two main-menu items to the functions that open the counting window and the stocktaking
 * list.
 */
#include "StocktakingMenu.h"

#include "formTake.h"
#include "formTakeList.h"

#include "views/Workspace.h"

void registerStocktakingMenu(okv::Workspace *main)
{
    main->enableItem(main->item(QStringLiteral("N23")), [] { openTake(); });
    main->enableItem(main->item(QStringLiteral("N30")), [] { openTakeList(); });
}
