/*
 * Edits one existing goods row. The first show copies the row key from currentFit and loads that
 * row's fields and picture; save() then checks the entries, updates the row under the copied key,
 * notifies the stock view and the goods picker, and closes the dialog. A refusal or database error
 * leaves it open with the entries intact.
 */
#include "frmMdfCang.h"

#include "frmCangKu.h"
#include "frmSelectFit.h"

#include "FormMessages.h"
#include "FormHelpers.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "views/Workspace.h"
#include "gUnitVemtrix.h"
#include "platform/Modal.h"

#include <QComboBox>
#include <QLineEdit>

using namespace okv::goods;

TfrmMdfCang::TfrmMdfCang(QWidget *parent)
    : GoodsForm(QStringLiteral("修改货品"), QStringLiteral("修改货品"), "frmMdfCang", Modes{13, 9, 10, 11, 6},
                parent)
{
}

void TfrmMdfCang::showEvent(QShowEvent *event)
{
    GoodsForm::showEvent(event);
    if (firstShow())
        FormShow();
}

void TfrmMdfCang::FormShow()
{
    showStatusCaption(windowTitle());
    m_rowKey = currentFit.goodsRowKey;
    try {
        // If the row is already gone, the fields simply stay unfilled; a save then ends at the
        // notFound message.
        if (const std::optional<StoredGoods> g = readGoods(okv::db(), m_rowKey)) {
            showFields(g->fields);
            setPicture(g->picture);
        }
    } catch (const okv::DbError &e) {
        showError(e);
    }
    EditNo->setFocus();
}

void TfrmMdfCang::BitBtn1Click()
{
    save();
}

// Limits are tested before the database is asked, and taken numbers are reported before missing
// fields. The update reports taken values once more, because another workstation may have claimed
// them after the check.
bool TfrmMdfCang::save()
{
    const GoodsFields f = fields();
    if (const auto r = overLimit(f)) {
        refuse(*r);
        return false;
    }
    ModifyCheck check;
    try {
        check = checkModifiedGoods(okv::db(), m_rowKey, f.no, f.barcode);
    } catch (const okv::DbError &e) {
        showError(e);
        return false;
    }
    if (refuseTaken(check.numberTaken, check.barcodeTaken))
        return false;
    if (const auto r = missingField(f)) {
        refuse(*r, !check.numberTested && !check.barcodeTested);
        return false;
    }
    SaveResult result;
    try {
        result = updateGoods(okv::db(), m_rowKey, f, picture());
    } catch (const okv::DbError &e) {
        showError(e);
        return false;
    }
    if (result.notFound) {
        inform(QStringLiteral("该货品已不存在，修改未保存"));
        return false;
    }
    refuseTaken(result.numberTaken, result.barcodeTaken);
    // Moving a row to another 仓位 can collide with a row the goods already has there, so the focus
    // goes to the location box.
    if (result.keyTaken) {
        inform(QStringLiteral("该货品在仓位“%1”已有一行，不能移到该仓位，修改未保存").arg(f.location.trimmed()));
        ComboBox4->setFocus();
    }
    // One exit serves the taken number, barcode and location cases, each already reported above.
    if (!result.saved())
        return false;
    // The receivers find the row by goodsRowKey; it may have been set for
    // another row since this dialog opened.
    currentFit.goodsRowKey = m_rowKey;
    sendFormMessage(frmCangKu, WM_GOODS_CHANGED);
    sendFormMessage(frmSelectFit, WM_GOODS_CHANGED);
    inform(QStringLiteral("货品修改成功"));
    accept();
    return true;
}

void openModifyGoodsDialog(bool modal)
{
    if (!okv::mayDo(nullptr, goodsFlag, QStringLiteral("修改货品")))
        return;
    TfrmMdfCang *dialog = renewDialog(frmMdfCang, okv::workspaceWindow());
    if (modal)
        okv::execModal(dialog);
    else
        dialog->show();
}
