#include "TransfersMenu.h"

#include "formHuoDiao.h"

#include "app/formMain.h"

void registerTransfersMenu(TfrmMain *main)
{
    main->enableItem(main->item(QStringLiteral("N20")), [] { openHuoDiao(); });
}
