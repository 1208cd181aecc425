#include "TransfersMenu.h"

#include "formDiaoBoList.h"
#include "formHongFan.h"
#include "formHuoDiao.h"
#include "formHuoPinDiao.h"
#include "formHuoPinDiaoBoList.h"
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
    main->enableItem(main->item(QStringLiteral("N27")), [] { openDiao(); });
    main->enableItem(main->item(QStringLiteral("N60")), [] { openHuoPinDiaoBoList(); });
}
