#pragma once
// A goods line as a bill form's grid holds it, for the print tests: 规格
// "规格" + 编号, 辅助单位 箱, location 一号仓.

#include "BillLines.h"

inline okv::lines::GridRow sampleLine(const QString &no, const QString &name, const QString &unit, const QString &aux,
                                      const QString &quantity, const QString &price, const QString &amount)
{
    using namespace okv::lines;
    GridRow r;
    r[ColLineNo] = QStringLiteral("1");
    r[ColNo] = no;
    r[ColName] = name;
    r[ColSpec] = QStringLiteral("规格") + no;
    r[ColUnit] = unit;
    r[ColAuxUnit] = QStringLiteral("箱");
    r[ColAuxQuantity] = aux;
    r[ColQuantity] = quantity;
    r[ColPrice] = price;
    r[ColAmount] = amount;
    r[ColLocation] = QStringLiteral("一号仓");
    return r;
}
