#include "InternalBillsMenu.h"

#include "DiaoboPrinting.h"
#include "frmBaoSunAud.h"
#include "frmDiaobo.h"
#include "frmDiaoBoList.h"
#include "frmMdf.h"

#include "views/Workspace.h"

void registerInternalBillsMenu(okv::Workspace *main)
{
    registerDiaoboPrinter();
    registerLineEditor();
    // Menu item and the billKind it opens the entry form with.
    const std::pair<const char *, int> entryItems[] = {
        {"N18", 1}, {"N19", 2}, {"N21", 3}, {"N22", 4}, {"N43", 5}, {"N44", 6}, {"N36", 7},
    };
    for (const auto &[name, kind] : entryItems)
        main->enableItem(main->item(QLatin1String(name)), [kind] { openDiaobo(kind); });
    // Menu item and the billKind it opens the bill list with.
    const std::pair<const char *, int> listItems[] = {
        {"N25", 1}, {"N26", 2}, {"N28", 3}, {"N29", 4}, {"N46", 5}, {"N47", 6}, {"N41", 7},
    };
    for (const auto &[name, kind] : listItems)
        main->enableItem(main->item(QLatin1String(name)), [kind] { openDiaoBoList(kind); });
    main->enableItem(main->item(QStringLiteral("N49")), [] { openBaoSunAud(); });
}
