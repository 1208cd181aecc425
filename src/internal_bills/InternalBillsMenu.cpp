#include "InternalBillsMenu.h"

#include "DiaoboPrinting.h"
#include "frmDiaobo.h"

#include "app/formMain.h"

void registerInternalBillsMenu(TfrmMain *main)
{
    registerDiaoboPrinter();
    // Menu item and the billKind it opens the entry form with.
    const std::pair<const char *, int> entryItems[] = {
        {"N18", 1}, {"N19", 2}, {"N21", 3}, {"N22", 4}, {"N43", 5}, {"N44", 6}, {"N36", 7},
    };
    for (const auto &[name, kind] : entryItems)
        main->enableItem(main->item(QLatin1String(name)), [kind] { openDiaobo(kind); });
}
