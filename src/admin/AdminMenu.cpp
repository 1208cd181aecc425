#include "AdminMenu.h"

#include "formInit.h"
#include "formMdfPwd.h"
#include "formRecord.h"
#include "formUser.h"
#include "formpPivilegeGrp.h"

#include "app/WindowHelpers.h"
#include "app/formMain.h"
#include "platform/Modal.h"

namespace {

// The instance left from the last opening is closed before it is freed.
template <class T>
void openFresh(QPointer<T> &var)
{
    if (var)
        var->close();
    okv::execModal(renewDialog(var));
}

} // namespace

void registerAdminMenu(TfrmMain *main)
{
    main->enableItem(main->item(QStringLiteral("N4")), [] { openFresh(frmPrivilege); });
    main->enableItem(main->item(QStringLiteral("N5")), [] { openFresh(frmUser); });
    main->enableItem(main->item(QStringLiteral("FileNewItem")), [] { openFresh(frmInit); });
    main->setPasswordDialog([] { openFresh(frmMdfPwd); });
    main->enableItem(main->item(QStringLiteral("N50")), [] {
        // Not centred: the log keeps its own place.
        if (frmRecord)
            frmRecord->close();
        delete frmRecord.data();
        frmRecord = new TfrmRecord;
        okv::execModal(frmRecord);
    });
}
