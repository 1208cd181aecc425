#include "TransferPosting.h"

#include "BillNumbers.h"

namespace okv::transfers {

QString nextWorkshopTransferNumber(const QSqlDatabase &db)
{
    return nextBillNumber(db, workshopTransferTable, QStringLiteral("单据编号"), QStringLiteral("HPDB-"));
}

QString nextWarehouseTransferNumber(const QSqlDatabase &db)
{
    return nextBillNumber(db, warehouseTransferTable, QStringLiteral("单据编号"), QStringLiteral("CKDB-"));
}

} // namespace okv::transfers
