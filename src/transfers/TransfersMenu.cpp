#include "TransfersMenu.h"

#include "formHongFan.h"
#include "formHuoDiao.h"
#include "formHuoPinDiao.h"
#include "formTake.h"
#include "formTakeList.h"

#include "app/Reversal.h"
#include "app/formMain.h"

void registerTransfersMenu(TfrmMain *main)
{
    reversalDialogOpener = [] { openHongFan(); };
    main->enableItem(main->item(QStringLiteral("N20")), [] { openHuoDiao(); });
    main->enableItem(main->item(QStringLiteral("N55")), [] { openHuoPinDiao(); });
    main->enableItem(main->item(QStringLiteral("N23")), [] { openTake(); });
    main->enableItem(main->item(QStringLiteral("N30")), [] { openTakeList(); });
}
