/*
 * Fills two stock-view openers and registers a receiver that refreshes the stock view after stock
 * moves, if one exists.
 */
#include "StockViewTools.h"

#include "frmCangKu.h"
#include "frmSelectCangku.h"
#include "frmTiaojia.h"
#include "StockNotice.h"

void registerStockViewTools()
{
    stockViewOpeners.advancedQuery = [] { openAdvancedQuery(); };
    stockViewOpeners.priceAdjust = [](QWidget *owner) { openPriceAdjust(owner); };
    okv::registerStockMovedReceiver([] {
        if (frmCangKu)
            frmCangKu->stockMoved();
    });
}
