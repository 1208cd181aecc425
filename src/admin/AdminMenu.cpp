/*
 * Connects the administration entries of the main menu to their windows. Registration only stores
 * callbacks; a window is built when its entry is chosen, then run modally. The windows are held in
 * shared QPointer variables, so each opening first disposes of the instance the last one left.
 */
#include "AdminMenu.h"

#include "DatabaseBackup.h"

#include "formDuanXinCon.h"
#include "formExcelInto.h"
#include "formInit.h"
#include "formMdfPwd.h"
#include "formRecord.h"
#include "formUser.h"
#include "formpPivilegeGrp.h"

#include "views/SmsDialog.h"
#include "views/WindowHelpers.h"
#include "views/Workspace.h"
#include "platform/Modal.h"

namespace {

// The instance left from the last opening is closed before it is freed.
template <class T>
void openFresh(QPointer<T> &var)
{
    // A QPointer becomes null once its window is destroyed, so this skips both a first opening and
    // a window already gone.
    if (var)
        var->close();
    okv::execModal(renewDialog(var));
}

} // namespace

void registerAdminMenu(okv::Workspace *main)
{
    main->enableItem(main->item(QStringLiteral("N4")), [] { openFresh(frmPrivilege); });
    main->enableItem(main->item(QStringLiteral("N5")), [] { openFresh(frmUser); });
    main->enableItem(main->item(QStringLiteral("FileNewItem")), [] { openFresh(frmInit); });
    // The callback keeps the bare pointer and asks for the main window at each click, so `main`
    // must outlive the menu item.
    main->enableItem(main->item(QStringLiteral("FileOpenItem")), [main] { FileOpenItemClick(main->mainWindow()); });
    main->enableItem(main->item(QStringLiteral("FileCloseItem")), [main] { FileCloseItemClick(main->mainWindow()); });
    smsDialogOpener = openSmsDialog;
    main->setPasswordDialog([] { openFresh(frmMdfPwd); });
    main->enableItem(main->item(QStringLiteral("FileSaveItem")), [] { openFresh(frmExcelInto); });
    main->enableItem(main->item(QStringLiteral("N50")), [] {
        // Not centred: the log keeps its own place.
        if (frmRecord)
            frmRecord->close();
        // Deleting null does nothing, so the first opening needs no test here.
        delete frmRecord.data();
        frmRecord = new TfrmRecord;
        okv::execModal(frmRecord);
    });
}
