/*
 * Hands out small functions through which other windows open the goods dialogs or reach their
 * fields, so those windows need not know the dialogs themselves. It has to run before one of these
 * windows calls on them.
 */
#include "GoodsDialogs.h"

#include "SmallCatalogues.h"
#include "frmCangKu.h"
#include "frmChooseLeiBie.h"
#include "frmMdfCang.h"
#include "frmNewCang.h"
#include "frmSelectFit.h"
#include "partners/CallerFields.h"

#include <QLineEdit>

void registerGoodsDialogs()
{
    stockViewOpeners.newGoods = [] { openNewGoodsDialog(); };
    stockViewOpeners.modifyGoods = [](bool modal) { openModifyGoodsDialog(modal); };
    // The picker frees its new-goods dialog as soon as it is closed.
    newGoodsDialogOpener = [] {
        openNewGoodsDialog();
        delete frmNewCang.data();
    };
    // From the picker the dialog is always modal, whereas the stock view passes its own choice.
    modifyGoodsDialogOpener = [] { openModifyGoodsDialog(true); };

    // The dialog pointer is looked up at each call, not when registering, because the dialog comes
    // and goes; null means none is open.
    okv::catalog::setCategoryPickField(12, []() -> QLineEdit * { return frmNewCang ? frmNewCang->EditType : nullptr; });
    okv::catalog::setCategoryPickField(13, []() -> QLineEdit * { return frmMdfCang ? frmMdfCang->EditType : nullptr; });

    okv::smallcat::registerPickReceiver(QStringLiteral("TfrmNewCang"), [] { return frmNewCang.data(); });
    okv::smallcat::registerPickReceiver(QStringLiteral("TfrmMdfCang"), [] { return frmMdfCang.data(); });
    okv::partners::registerCallerForm(QStringLiteral("TfrmNewCang"), [] { return frmNewCang.data(); });
    okv::partners::registerCallerForm(QStringLiteral("TfrmMdfCang"), [] { return frmMdfCang.data(); });
}
