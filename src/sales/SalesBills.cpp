#include "SalesBills.h"

#include "BillNumbers.h"

namespace okv::sales {

namespace {

struct ModeTables {
    QString header, lines, prefix;
};

ModeTables tablesOf(int mode)
{
    switch (mode) {
    case SaleOrder:
        return {QStringLiteral("销售订单"), QStringLiteral("销售订单明细"), QStringLiteral("XSDD-")};
    case SaleReturn:
        return {QStringLiteral("销售退货单"), QStringLiteral("销售退货明细"), QStringLiteral("XSTH-")};
    case DirectSale:
        return {QStringLiteral("销售单"), QStringLiteral("销售明细"), QStringLiteral("XSCK-")};
    }
    throw DbError(QStringLiteral("未知的销售单据类型：%1").arg(mode));
}

} // namespace

QString saleHeaderTable(int mode)
{
    return tablesOf(mode).header;
}

QString saleLineTable(int mode)
{
    return tablesOf(mode).lines;
}

QString nextSaleNumber(const QSqlDatabase &db, int mode)
{
    const ModeTables t = tablesOf(mode);
    return nextBillNumber(db, t.header, QStringLiteral("单据编号"), t.prefix);
}

} // namespace okv::sales
