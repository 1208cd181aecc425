#pragma once
// A goods row as the catalogue's new-goods entry stores it, for the ledger
// tests that enter goods with stock between bills.

#include "GoodsEditing.h"

#include <QString>

namespace okvtest {

inline okv::goods::GoodsFields enteredGoods(const QString &no, const QString &name, const QString &location,
                                           const QString &stock, const QString &auxStock)
{
    okv::goods::GoodsFields f;
    f.no = no;
    f.name = name;
    f.location = location;
    f.spec = QStringLiteral("M8");
    f.unit = QStringLiteral("个");
    f.auxUnit = QStringLiteral("盒");
    f.conversionRate = QStringLiteral("10");
    f.purchasePrice = QStringLiteral("1");
    f.salePrice = QStringLiteral("2");
    f.alertStock = QStringLiteral("0");
    f.stock = stock;
    f.auxStock = auxStock;
    return f;
}

} // namespace okvtest
