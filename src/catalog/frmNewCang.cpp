/*
 * Enters new goods rows in a repeating cycle. The first show proposes a code, save() checks and
 * inserts the row and notifies the stock view and the goods picker, and enterSaved() locks the
 * fields. The same button then calls startNext(), which unlocks and empties them for another item.
 */
#include "frmNewCang.h"

#include "frmCangKu.h"
#include "frmSelectFit.h"

#include "FormMessages.h"
#include "Pinyin.h"
#include "FormHelpers.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "views/Workspace.h"
#include "gUnitVemtrix.h"
#include "platform/Modal.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace okv::goods;

namespace {

// BitBtn1Click compares the button text with captionNew to choose between saving and starting
// over, so these captions steer the dialog and must stay distinct from it.
const QString captionEntry = QStringLiteral("保存(&S)");
const QString captionNextEntry = QStringLiteral("保存");
const QString captionNew = QStringLiteral("新建");

void paint(QWidget *w, bool editable)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, editable ? QColor(Qt::white) : QColor(0xD4, 0xD0, 0xC8));
    w->setPalette(p);
}

} // namespace

TfrmNewCang::TfrmNewCang(QWidget *parent)
    : GoodsForm(QStringLiteral("新建货品"), QStringLiteral("货品信息编辑"), "frmNewCang",
                Modes{12, 2, 3, 4, 5}, parent)
{
    // These units are preset for the first item only; startNext() empties the drop-downs.
    ComboBox6->setEditText(QStringLiteral("箱"));
    ComboBox2->setEditText(QStringLiteral("件"));
}

void TfrmNewCang::showEvent(QShowEvent *event)
{
    GoodsForm::showEvent(event);
    if (firstShow())
        FormShow();
}

void TfrmNewCang::FormShow()
{
    showStatusCaption(windowTitle());
    proposeCode();
    EditNo->setFocus();
}

void TfrmNewCang::proposeCode()
{
    try {
        EditNo->setText(okv::goods::proposeCode(okv::db()));
    } catch (const okv::DbError &e) {
        showError(e);
    }
}

void TfrmNewCang::BitBtn1Click()
{
    if (BitBtn1->text() == captionNew)
        startNext();
    else
        save();
}

bool TfrmNewCang::save()
{
    NewGoodsCheck check;
    try {
        check = checkNewGoods(okv::db(), EditNo->text(), EditMa->text());
    } catch (const okv::DbError &e) {
        showError(e);
        return false;
    }
    // The check may settle on another number than the one typed. It is written back so that the
    // user sees it and fields() picks it up. Comparing trimmed text leaves \" HP5 \" alone when
    // the check returns \"HP5\".
    if (check.number != EditNo->text().trimmed())
        EditNo->setText(check.number);
    if (refuseTaken(check.numberTaken, check.barcodeTaken))
        return false;
    GoodsFields f = fields();
    if (const auto r = missingField(f)) {
        refuse(*r);
        return false;
    }
    if (const auto r = overLimit(f)) {
        refuse(*r);
        return false;
    }
    // The mnemonic code is derived from the name at every save, replacing whatever Edit1 held.
    Edit1->setText(ChnToPY(f.name));
    SaveResult result;
    try {
        // The entries are read again because f was taken before Edit1 received its code; passing f
        // would insert the earlier text.
        result = insertGoods(okv::db(), fields(), picture());
    } catch (const okv::DbError &e) {
        showError(e);
        return false;
    }
    // Taken meanwhile by another workstation.
    refuseTaken(result.numberTaken, result.barcodeTaken);
    if (!result.saved())
        return false;
    sendFormMessage(frmCangKu, WM_GOODS_ADDED);
    sendFormMessage(frmSelectFit, WM_GOODS_ADDED);
    // Reached only after a successful insert, so a refused entry stays editable and the button
    // keeps saving.
    enterSaved();
    return true;
}

// Text fields become read-only rather than disabled, so their content can still be selected and
// copied, and the background colour shows the lock.
void TfrmNewCang::setFieldsEditable(bool editable)
{
    for (QLineEdit *e : lineFields()) {
        e->setReadOnly(!editable);
        paint(e, editable);
    }
    Memo1->setReadOnly(!editable);
    paint(Memo1, editable);
    for (QComboBox *b : dropDowns())
        b->setEnabled(editable);
    for (QPushButton *b : pickerButtons())
        b->setEnabled(editable);
}

void TfrmNewCang::enterSaved()
{
    m_state = State::Saved;
    BitBtn1->setText(captionNew);
    setFieldsEditable(false);
    btnLoadPicture->setEnabled(true);
    btnDeletePicture->setEnabled(true);
}

void TfrmNewCang::startNext()
{
    m_state = State::NextEntry;
    BitBtn1->setText(captionNextEntry);
    // 类别 can now be typed as well.
    setFieldsEditable(true);
    for (QLineEdit *e : lineFields())
        e->clear();
    for (QComboBox *b : dropDowns())
        b->setEditText(QString());
    // Set after the clearing loops so that they cannot wipe it.
    Edit6->setText(QStringLiteral("1"));
    setPicture(QByteArray());
    btnLoadPicture->setEnabled(false);
    btnDeletePicture->setEnabled(false);
    proposeCode();
    EditNo->setFocus();
}

void openNewGoodsDialog()
{
    if (!okv::mayDo(nullptr, goodsFlag, QStringLiteral("新建货品")))
        return;
    okv::execModal(renewDialog(frmNewCang));
}
