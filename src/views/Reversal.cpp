#include "Reversal.h"

#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"

namespace okv::reversal {

QString refusalText(int reversalKind)
{
    switch (reversalKind) {
    case 1:
        return QStringLiteral("此项采购单据已经红字反冲操作被取消");
    case 2:
        return QStringLiteral("此项退货单据已经红字反冲操作被取消");
    case 3:
    case 6:
    case 7:
        return QStringLiteral("此项单据已经红字反冲操作被取消");
    case 4:
        return QStringLiteral("此项销售单据已经红字反冲操作被取消");
    case 5:
        return QStringLiteral("此项销售退货单据已经红字反冲操作被取消");
    default:
        return {};
    }
}

bool openReversal(QWidget *parent, const Request &r)
{
    if (!reversalDialogOpener || r.billId.isEmpty())
        return false;
    if (r.reversed) {
        okv::msg::inform(parent, appTitle, refusalText(r.reversalKind));
        return false;
    }
    currentBillId = r.billId;
    reversalRemark = r.remark;
    reversalKind = r.reversalKind;
    if (r.billKind != 0)
        billKind = r.billKind;
    reversalDialogOpener();
    return true;
}

} // namespace okv::reversal
