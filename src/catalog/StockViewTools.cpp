#include "StockViewTools.h"

#include "frmCangKu.h"
#include "frmSelectCangku.h"
#include "frmTiaojia.h"

void registerStockViewTools()
{
    stockViewOpeners.advancedQuery = [] { openAdvancedQuery(); };
    stockViewOpeners.priceAdjust = [](QWidget *owner) { openPriceAdjust(owner); };
}
