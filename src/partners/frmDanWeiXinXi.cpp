/*
 * Edits one supplier, new or stored, in a modal dialog. The two open functions set partnerEditMode
 * and then fill the dialog through prepareNew() or loadSupplier(), each of which shows one of two
 * save buttons. That button's caption is the state: 保存 means the fields are open and a press
 * saves, and a successful save turns it into 新建 or 编辑. Saving runs from fieldsAsSupplier() through
 * validate() to the database and then tells the supplier list and the picker. The field list
 * m_order drives layout, tab order, key stepping, clearing and locking.
 */
#include "frmDanWeiXinXi.h"

#include "frmChooseGYS.h"
#include "frmWangLaiDanWei.h"

#include "FormHelpers.h"
#include "FormMessages.h"
#include "Pinyin.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "views/Workspace.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"
#include "platform/Modal.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace okv::suppliers;
using okv::makeButton;
using okv::makeEdit;

namespace {

// The click handlers compare the button's text with these to decide between saving and starting
// over, so a caption set to another text changes what a press does.
const QString captionSave = QStringLiteral("保存");
const QString captionNew = QStringLiteral("新建");
const QString captionEdit = QStringLiteral("编辑");

// These boxes are never shown to the user; they carry the role flags of the loaded supplier from
// loadSupplier() to fieldsAsSupplier().
QCheckBox *makeRoleBox(const QString &caption, const char *name, QWidget *parent)
{
    auto *c = new QCheckBox(caption, parent);
    c->setObjectName(QLatin1String(name));
    c->setVisible(false);
    return c;
}

// The field list mixes line edits with one plain-text edit, which share no setter. Another widget
// type would be skipped silently.
void setText(QWidget *w, const QString &text)
{
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setText(text);
    else if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        m->setPlainText(text);
}

} // namespace

TfrmDanWeiXinXi::TfrmDanWeiXinXi(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmDanWeiXinXi"));
    setWindowTitle(QStringLiteral("供应商信息"));

    Edit1 = makeEdit("Edit1", this);
    Edit14 = makeEdit("Edit14", this);
    Edit13 = makeEdit("Edit13", this);
    Edit2 = makeEdit("Edit2", this);
    Edit3 = makeEdit("Edit3", this);
    Edit4 = makeEdit("Edit4", this);
    Edit5 = makeEdit("Edit5", this);
    Edit7 = makeEdit("Edit7", this);
    Edit8 = makeEdit("Edit8", this);
    Edit9 = makeEdit("Edit9", this);
    Edit10 = makeEdit("Edit10", this);
    Edit11 = makeEdit("Edit11", this);
    Edit12 = makeEdit("Edit12", this);
    Edit6 = makeEdit("Edit6", this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Without this a Tab would be typed into the remark instead of leaving it.
    Memo1->setTabChangesFocus(true);
    // Holds the row key and is not shown. It is empty for a new supplier; updateSupplier() finds
    // its row by it.
    Label15 = new QLabel(this);
    Label15->setObjectName(QStringLiteral("Label15"));
    Label15->setVisible(false);
    CheckBox1 = makeRoleBox(QStringLiteral("采购供应商"), "CheckBox1", this);
    CheckBox2 = makeRoleBox(QStringLiteral("三包厂商"), "CheckBox2", this);
    CheckBox3 = makeRoleBox(QStringLiteral("保险公司"), "CheckBox3", this);
    CheckBox4 = makeRoleBox(QStringLiteral("车管单位"), "CheckBox4", this);
    CheckBox1->setChecked(true);
    SpeedButton1 = makeButton(captionSave, "SpeedButton1", this);
    SpeedButton3 = makeButton(captionSave, "SpeedButton3", this);
    SpeedButton2 = makeButton(QStringLiteral("关闭"), "SpeedButton2", this);

    // The labels below are matched by position, so both lists must change together. Address and
    // remark have to stay last, at 13 and 14, because the layout tests for i >= 13.
    m_order = {Edit1, Edit14, Edit13, Edit2, Edit3, Edit4, Edit5, Edit7, Edit8, Edit9, Edit10, Edit11, Edit12,
               Edit6, Memo1};
    const char *const labels[] = {"单位名称：", "拼音码：", "单位编号：", "联系人：", "联系电话：", "传真：",
                                  "邮编：", "Email：", "QQ：", "帐号：", "税号：", "经营范围：", "网址：",
                                  "地址：", "备注："};

    // Two columns of label and field; address and remark take the full width.
    auto *grid = new QGridLayout;
    for (int i = 0; i < m_order.size(); ++i) {
        auto *label = new QLabel(QString::fromUtf8(labels[i]), this);
        label->setBuddy(m_order[i]);
        if (i >= 13) {
            // Fields 0 to 12 fill rows 0 to 6 in pairs (12 / 2 = 6), so the wide ones start at row
            // 7: address in row 7, remark in row 8.
            const int row = 7 + (i - 13);
            grid->addWidget(label, row, 0, Qt::AlignRight | Qt::AlignTop);
            grid->addWidget(m_order[i], row, 1, 1, 3);
        } else {
            // Even positions go to the left pair of columns, odd ones to the right. Fax, at 5,
            // lands in row 2 with its label in column 2 and its field in column 3.
            grid->addWidget(label, i / 2, (i % 2) * 2, Qt::AlignRight);
            grid->addWidget(m_order[i], i / 2, (i % 2) * 2 + 1);
        }
    }
    Memo1->setFixedHeight(80);
    QPalette grey = Edit13->palette();
    grey.setColor(QPalette::Base, palette().color(QPalette::Button));
    Edit13->setPalette(grey);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(SpeedButton3);
    buttons->addWidget(SpeedButton2);
    auto *main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addLayout(buttons);
    // Hidden widgets take no room in a layout, so these do not enlarge the dialog.
    for (QWidget *w : {static_cast<QWidget *>(Label15), static_cast<QWidget *>(CheckBox1),
                       static_cast<QWidget *>(CheckBox2), static_cast<QWidget *>(CheckBox3),
                       static_cast<QWidget *>(CheckBox4)})
        main->addWidget(w);
    // A single-border dialog: its size follows the layout, the user cannot change it.
    main->setSizeConstraint(QLayout::SetFixedSize);

    for (int i = 0; i + 1 < m_order.size(); ++i)
        setTabOrder(m_order[i], m_order[i + 1]);
    // Just the entry fields are watched; the buttons handle their own keys.
    for (QWidget *w : m_order)
        w->installEventFilter(this);

    connect(Edit1, &QLineEdit::textChanged, this, &TfrmDanWeiXinXi::Edit1Change);
    connect(SpeedButton1, &QPushButton::clicked, this, &TfrmDanWeiXinXi::SpeedButton1Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TfrmDanWeiXinXi::SpeedButton3Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TfrmDanWeiXinXi::SpeedButton2Click);
}

void TfrmDanWeiXinXi::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Fills nothing: prepareNew() or loadSupplier() has already run when the dialog appears.
void TfrmDanWeiXinXi::FormShow()
{
    showStatusCaption(windowTitle());
    Edit1->setFocus();
}

// Runs for each change of the name, from code as well as from typing, so initials typed by hand
// are replaced when the name changes after them.
void TfrmDanWeiXinXi::Edit1Change()
{
    Edit14->setText(ChnToPY(Edit1->text()));
}

// The code is a proposal and reserves nothing; insertSupplier() may still store a raised one. On a
// database error Edit13 keeps its content, which is empty when prepareNew() calls this.
void TfrmDanWeiXinXi::getTaskNo()
{
    try {
        Edit13->setText(proposeCode(okv::db()));
    } catch (const okv::DbError &e) {
        okv::msg::warn(this, appTitle, e.message());
    }
}

void TfrmDanWeiXinXi::clearFields()
{
    for (QWidget *w : m_order)
        setText(w, QString());
    // The row key goes too, so the next supplier is not tied to the row shown before.
    Label15->clear();
}

// Serves the first opening and also each later press of 新建, so it has to undo what saveNew() left
// behind: locked fields, old texts and the changed caption.
void TfrmDanWeiXinXi::prepareNew()
{
    CheckBox1->setChecked(true);
    CheckBox2->setChecked(false);
    CheckBox3->setChecked(false);
    CheckBox4->setChecked(false);
    setEditable(true);
    clearFields();
    // Has to follow clearFields(), which would wipe the proposed code again.
    getTaskNo();
    SpeedButton3->setVisible(false);
    SpeedButton1->setVisible(true);
    SpeedButton1->setText(captionSave);
}

void TfrmDanWeiXinXi::loadSupplier(const Supplier &s)
{
    Label15->setText(s.rowKey);
    Edit1->setText(s.name); // sets Edit14 from the name first …
    Edit2->setText(s.contact);
    Edit3->setText(s.phone);
    Edit4->setText(s.fax);
    Edit5->setText(s.postcode);
    Edit6->setText(s.address);
    Edit7->setText(s.email);
    Edit8->setText(s.qq);
    Edit9->setText(s.account);
    Edit10->setText(s.taxNo);
    Edit11->setText(s.scope);
    Edit12->setText(s.website);
    Edit13->setText(s.id);
    Memo1->setPlainText(s.remark);
    Edit14->setText(s.mnemonic); // … then the stored initials, which may have been typed
    // The stored role bits go through a modification unchanged.
    CheckBox1->setChecked(s.purchaseSupplier);
    CheckBox2->setChecked(s.warrantyMaker);
    CheckBox3->setChecked(s.insurer);
    CheckBox4->setChecked(s.vehicleOffice);
    setEditable(true);
    // The visible button has to agree with partnerEditMode, since pressShownButton() goes by the
    // mode and does not ask which button is shown.
    SpeedButton1->setVisible(false);
    SpeedButton3->setVisible(true);
    SpeedButton3->setText(captionSave);
}

// The counterpart of loadSupplier(). A modification rewrites every column, so a field handled in
// only one of the two would lose its stored value on save. Texts are taken as typed, without
// trimming.
Supplier TfrmDanWeiXinXi::fieldsAsSupplier() const
{
    Supplier s;
    s.rowKey = Label15->text();
    s.name = Edit1->text();
    s.mnemonic = Edit14->text();
    s.id = Edit13->text();
    s.contact = Edit2->text();
    s.phone = Edit3->text();
    s.fax = Edit4->text();
    s.postcode = Edit5->text();
    s.email = Edit7->text();
    s.qq = Edit8->text();
    s.account = Edit9->text();
    s.taxNo = Edit10->text();
    s.scope = Edit11->text();
    s.website = Edit12->text();
    s.address = Edit6->text();
    s.remark = Memo1->toPlainText();
    s.purchaseSupplier = CheckBox1->isChecked();
    s.warrantyMaker = CheckBox2->isChecked();
    s.insurer = CheckBox3->isChecked();
    s.vehicleOffice = CheckBox4->isChecked();
    return s;
}

void TfrmDanWeiXinXi::setEditable(bool editable)
{
    const QColor base = editable ? palette().color(QPalette::Base) : palette().color(QPalette::Button);
    for (QWidget *w : m_order) {
        // Comes before the colour and before the skip below, so Edit13 is unlocked with the others
        // although its colour is left as it is.
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->setReadOnly(!editable);
        else if (auto *m = qobject_cast<QPlainTextEdit *>(w))
            m->setReadOnly(!editable);
        if (w == Edit13 && editable)
            continue; // stays grey, still editable
        QPalette p = w->palette();
        p.setColor(QPalette::Base, base);
        w->setPalette(p);
    }
}

// The switch names each Field value and has no default, so a compiler can warn when a new one is
// forgotten. The return after it serves values outside the enum.
QWidget *TfrmDanWeiXinXi::fieldWidget(Field f) const
{
    switch (f) {
    case Field::Name: return Edit1;
    case Field::Mnemonic: return Edit14;
    case Field::Code: return Edit13;
    case Field::Contact: return Edit2;
    case Field::Phone: return Edit3;
    case Field::Fax: return Edit4;
    case Field::Postcode: return Edit5;
    case Field::Email: return Edit7;
    case Field::QQ: return Edit8;
    case Field::Account: return Edit9;
    case Field::TaxNo: return Edit10;
    case Field::Scope: return Edit11;
    case Field::Website: return Edit12;
    case Field::Address: return Edit6;
    case Field::Remark: return Memo1;
    }
    return Edit1;
}

// Returns false in every case, so a save can report, move the focus and fail in one statement. The
// focus is set after the message, leaving the user in the field to correct.
bool TfrmDanWeiXinXi::refuse(const Refusal &r)
{
    okv::msg::inform(this, appTitle, r.message);
    fieldWidget(r.field)->setFocus();
    return false;
}

// True only when the supplier was stored. On each failure the caption stays 保存 and the fields stay
// open, so the next press tries again.
bool TfrmDanWeiXinXi::saveNew()
{
    const Supplier s = fieldsAsSupplier();
    if (const std::optional<Refusal> r = validate(s))
        return refuse(*r);
    SaveResult result;
    try {
        result = insertSupplier(okv::db(), s);
    } catch (const okv::DbError &e) {
        okv::msg::warn(this, appTitle, e.message());
        return false;
    }
    // Comes before the status test because the code may have been raised: a proposal ending in 4
    // is stored as one ending in 5 if 4 is taken. After CodeTaken the field shows the code that
    // was refused.
    Edit13->setText(result.code);
    if (result.status == SaveStatus::CodeTaken)
        return refuse({Field::Code, QStringLiteral("单位编号不能相同")});
    // From here a press starts the next supplier, so the same one cannot be stored twice by
    // pressing again.
    SpeedButton1->setText(captionNew);
    setEditable(false);
    if (partnerEditMode == 1) {
        sendFormMessage(frmWangLaiDanWei.data(), WM_SUPPLIER_SAVED);
        sendFormMessage(frmChooseGYS.data(), WM_SUPPLIER_SAVED);
    }
    return true;
}

// Same course as saveNew(), but a taken code is not raised here: it is refused and the typed code
// stays in the field.
bool TfrmDanWeiXinXi::saveModification()
{
    const Supplier s = fieldsAsSupplier();
    if (const std::optional<Refusal> r = validate(s))
        return refuse(*r);
    SaveResult result;
    try {
        result = updateSupplier(okv::db(), s);
    } catch (const okv::DbError &e) {
        okv::msg::warn(this, appTitle, e.message());
        return false;
    }
    if (result.status == SaveStatus::CodeTaken)
        return refuse({Field::Code, QStringLiteral("单位编号不能相同")});
    // The row was removed while it was being edited. The fields stay open and no window is told,
    // since nothing was written.
    if (result.status == SaveStatus::NotFound) {
        okv::msg::inform(this, appTitle, QStringLiteral("该供应商已不存在，可能已被删除"));
        return false;
    }
    setEditable(false);
    SpeedButton3->setText(captionEdit);
    // The two windows get different messages: on WM_SUPPLIER_CHANGED the picker repeats its search
    // and returns to the edited row, while WM_SUPPLIER_SAVED would make it list everything.
    sendFormMessage(frmWangLaiDanWei.data(), WM_SUPPLIER_SAVED);
    sendFormMessage(frmChooseGYS.data(), WM_SUPPLIER_CHANGED);
    return true;
}

void TfrmDanWeiXinXi::SpeedButton1Click()
{
    // A caption other than 新建 counts as save. The result is not needed, because saveNew() changes
    // the caption itself when it succeeds.
    if (SpeedButton1->text() != captionNew) {
        saveNew();
        return;
    }
    prepareNew();
    Edit1->setFocus();
}

void TfrmDanWeiXinXi::SpeedButton3Click()
{
    if (SpeedButton3->text() != captionEdit) {
        saveModification();
        return;
    }
    // Opens the same record again. Label15 still holds its row key, so the next save updates the
    // same row.
    setEditable(true);
    Edit1->setFocus();
    SpeedButton3->setText(captionSave);
}

void TfrmDanWeiXinXi::SpeedButton2Click()
{
    reject();
}

// Relies on partnerEditMode being set by the open function: 2 stands for a modification, and other
// values go to the button for new suppliers.
void TfrmDanWeiXinXi::pressShownButton()
{
    if (partnerEditMode == 2)
        SpeedButton3Click();
    else
        SpeedButton1Click();
}

bool TfrmDanWeiXinXi::FieldKeyDown(QWidget *field, QKeyEvent *key)
{
    const int k = key->key();
    if (!m_order.contains(field))
        return false;
    const int step = okv::fieldStep(k);
    // Memo1 is the last field, so a forward step has nowhere to go and presses the save button
    // instead. A backward step falls through to the focus change below.
    if (field == Memo1 && step > 0) {
        QPushButton *shown = partnerEditMode == 2 ? SpeedButton3 : SpeedButton1;
        // Comparing captions tells whether the save succeeded. For a new supplier it goes from 保存
        // to 新建, and the second press clears the form for the next one; after a refused save it is
        // still 保存 and no second press follows.
        const QString before = shown->text();
        pressShownButton();
        // Enter arrives as a key and as a character: a save that went through
        // is followed by the second press (next supplier, or editable again).
        if (okv::isEnterKey(k) && shown->text() != before)
            pressShownButton();
        return true;
    }
    if (step != 0) {
        okv::focusField(m_order, field, step);
        return true;
    }
    return false;
}

bool TfrmDanWeiXinXi::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Combinations with Ctrl or Alt are left to the field, so its shortcuts keep working and
        // do not move the focus or save.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return QDialog::eventFilter(watched, event);
        if (auto *w = qobject_cast<QWidget *>(watched); w && FieldKeyDown(w, key))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void openNewSupplierEditor()
{
    // Asked before the mode is set or a dialog is created, so a refusal changes nothing.
    if (!okv::mayDo(nullptr, suppliersFlag, QStringLiteral("新建供应商")))
        return;
    // Has to be 1 before the user can press anything: pressShownButton() reads it, and saveNew()
    // notifies the list and the picker only in this mode.
    partnerEditMode = 1;
    TfrmDanWeiXinXi *editor = renewDialog(frmDanWeiXinXi);
    // Filled before execModal(), which does not return until the dialog is closed.
    editor->prepareNew();
    okv::execModal(editor);
}

void openSupplierEditor(const QString &rowKey)
{
    if (rowKey.trimmed().isEmpty())
        return;
    if (!okv::mayDo(nullptr, suppliersFlag, QStringLiteral("修改供应商")))
        return;
    // Read afresh from the database instead of taken from the caller's grid, so the editor starts
    // from the stored values and a row deleted meanwhile is noticed before a dialog opens.
    std::optional<Supplier> s;
    try {
        s = readSupplier(okv::db(), rowKey);
    } catch (const okv::DbError &e) {
        okv::msg::warn(nullptr, appTitle, e.message());
        return;
    }
    if (!s) {
        okv::msg::inform(nullptr, appTitle, QStringLiteral("该供应商已不存在，可能已被删除"));
        return;
    }
    // Set only once the record is in hand; the early returns above leave the mode and an earlier
    // dialog as they were.
    partnerEditMode = 2;
    TfrmDanWeiXinXi *editor = renewDialog(frmDanWeiXinXi);
    editor->loadSupplier(*s);
    okv::execModal(editor);
}
