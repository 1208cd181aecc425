#include "TransfersMenu.h"

#include "formHongFan.h"
#include "formHuoDiao.h"
#include "formHuoPinDiao.h"

#include "app/Reversal.h"
#include "app/formMain.h"

void registerTransfersMenu(TfrmMain *main)
{
    reversalDialogOpener = [] { openHongFan(); };
    main->enableItem(main->item(QStringLiteral("N20")), [] { openHuoDiao(); });
    main->enableItem(main->item(QStringLiteral("N55")), [] { openHuoPinDiao(); });
}
