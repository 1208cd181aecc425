/*
 * Provides the customer entry dialog, whose fields are filled from a Customer and read back into
 * one. The caller names the fields in order, and that one list, held as m_order, drives the
 * layout, the tab order and the keyboard steps between fields. Key presses and focus changes pass
 * through the event filter, which also reloads the regions when their box is entered. A refused
 * entry shows its message and puts the focus on the field concerned.
 */
#include "CustomerEditor.h"

#include "ChoiceLists.h"
#include "FormHelpers.h"
#include "Pinyin.h"
#include "formDataModule.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace okv::customers;
using okv::makeButton;
using okv::makeEdit;

namespace {

struct FieldLabel {
    const char *name;
    const char *label;
};
const FieldLabel fieldLabels[] = {
    {"Edit1", "客户名称："}, {"Edit16", "拼音码："},   {"Edit15", "客户编号："}, {"Edit4", "联系电话："},
    {"Edit5", "传真："},     {"Edit2", "会员编号："},  {"Edit7", "手机号码："},  {"Edit9", "邮编："},
    {"Edit3", "联系人："},   {"Edit8", "Email："},     {"Edit13", "税号："},     {"Edit6", "备用电话："},
    {"Edit10", "地址："},    {"Edit11", "乘车路线："}, {"Edit12", "帐号："},     {"Memo1", "备注："},
    {"Edit14", "客户折扣："}, {"ComboBox2", "地域："},
};

// A name without an entry in the table gives an empty label, so a new field needs its entry there
// too.
QString labelOf(const QString &name)
{
    for (const FieldLabel &f : fieldLabels)
        if (name == QLatin1String(f.name))
            return QString::fromUtf8(f.label);
    return QString();
}

} // namespace

CustomerEditorForm::CustomerEditorForm(const QString &caption, const char *name, const QStringList &order,
                                       QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QLatin1String(name));
    setWindowTitle(caption);

    Edit1 = makeEdit("Edit1", this);
    Edit16 = makeEdit("Edit16", this);
    Edit15 = makeEdit("Edit15", this);
    Edit4 = makeEdit("Edit4", this);
    Edit5 = makeEdit("Edit5", this);
    Edit2 = makeEdit("Edit2", this);
    Edit7 = makeEdit("Edit7", this);
    Edit9 = makeEdit("Edit9", this);
    Edit3 = makeEdit("Edit3", this);
    Edit8 = makeEdit("Edit8", this);
    Edit13 = makeEdit("Edit13", this);
    Edit6 = makeEdit("Edit6", this);
    Edit10 = makeEdit("Edit10", this);
    Edit11 = makeEdit("Edit11", this);
    Edit12 = makeEdit("Edit12", this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setTabChangesFocus(true);
    Memo1->setFixedHeight(70);
    Edit14 = makeEdit("Edit14", this);
    // Digits and one decimal point.
    Edit14->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")),
                                                         Edit14));
    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    // Editable only so that it can show a stored region that is no longer in
    // the list; its text is never typed.
    ComboBox2->setEditable(true);
    ComboBox2->lineEdit()->setReadOnly(true);
    ComboBox2->setInsertPolicy(QComboBox::NoInsert);
    btnSave = makeButton(QStringLiteral("保存"), "btnSave", this);
    btnClose = makeButton(QStringLiteral("关闭"), "btnClose", this);

    // Has to follow the creation of the fields, because findChild looks for the objectName given
    // to each. A name that matches no widget is skipped.
    for (const QString &n : order)
        if (QWidget *w = findChild<QWidget *>(n))
            m_order << w;

    // The fields in reading order, two to a row, so that the keyboard order
    // is the order on the screen; the remark takes the last row.
    auto *grid = new QGridLayout;
    // Counts the fields placed so far, two to a row. Cell 5, for example, goes to row 5 / 2 = 2,
    // with its label in column (5 % 2) * 2 = 2 and the field in column 3.
    int cell = 0;
    for (QWidget *w : m_order) {
        auto *label = new QLabel(labelOf(w->objectName()), this);
        label->setBuddy(w);
        if (w == Memo1) {
            // Half the count rounded up is the first row without a field so far: after 16 fields
            // (16 + 1) / 2 = 8, after 17 it is 9.
            const int row = (cell + 1) / 2;
            grid->addWidget(label, row, 0, Qt::AlignRight | Qt::AlignTop);
            grid->addWidget(w, row, 1, 1, 3);
            continue;
        }
        grid->addWidget(label, cell / 2, (cell % 2) * 2, Qt::AlignRight);
        grid->addWidget(w, cell / 2, (cell % 2) * 2 + 1);
        ++cell;
    }
    auto *hint = new QLabel(QStringLiteral("客户折扣（请输入0~1之间的数 0为免费 1为不打折 0.8为打八折）"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    auto *main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addWidget(hint);
    main->addLayout(buttons);
    resize(620, 460);

    for (int i = 0; i + 1 < m_order.size(); ++i)
        setTabOrder(m_order[i], m_order[i + 1]);
    for (QWidget *w : m_order)
        w->installEventFilter(this);
    // The editable box contains a line edit that can receive events of its own; eventFilter treats
    // its key presses as those of ComboBox2.
    ComboBox2->lineEdit()->installEventFilter(this);

    connect(Edit1, &QLineEdit::textChanged, this, &CustomerEditorForm::Edit1Change);
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

// Runs at each change of the name, so initials typed by hand last only until the name changes
// again.
void CustomerEditorForm::Edit1Change()
{
    Edit16->setText(ChnToPY(Edit1->text()));
}

// Reads the regions anew at each entry into the box. If the read fails, the choices stay as they
// were.
void CustomerEditorForm::ComboBox2Enter()
{
    QStringList names;
    try {
        names = regions(okv::db());
    } catch (const okv::DbError &e) {
        okv::msg::warn(this, appTitle, e.message());
        return;
    }
    okv::refillChoices(ComboBox2, names);
}

// Takes the texts as they stand, neither trimmed nor checked; the discount stays text as well. A
// field added here also belongs in showCustomer and fieldWidget.
Customer CustomerEditorForm::fieldsAsCustomer() const
{
    Customer c;
    c.name = Edit1->text();
    c.mnemonic = Edit16->text();
    c.code = Edit15->text();
    c.phone = Edit4->text();
    c.fax = Edit5->text();
    c.memberNo = Edit2->text();
    c.mobile = Edit7->text();
    c.postcode = Edit9->text();
    c.contact = Edit3->text();
    c.email = Edit8->text();
    c.taxNo = Edit13->text();
    c.phone2 = Edit6->text();
    c.address = Edit10->text();
    c.route = Edit11->text();
    c.account = Edit12->text();
    c.remark = Memo1->toPlainText();
    c.discount = Edit14->text();
    c.region = ComboBox2->currentText();
    return c;
}

void CustomerEditorForm::showCustomer(const Customer &c)
{
    Edit1->setText(c.name);
    Edit16->setText(c.mnemonic); // the stored initials, after the name has set its own
    Edit15->setText(c.code);
    Edit4->setText(c.phone);
    Edit5->setText(c.fax);
    Edit2->setText(c.memberNo);
    Edit7->setText(c.mobile);
    Edit9->setText(c.postcode);
    Edit3->setText(c.contact);
    Edit8->setText(c.email);
    Edit13->setText(c.taxNo);
    Edit6->setText(c.phone2);
    Edit10->setText(c.address);
    Edit11->setText(c.route);
    Edit12->setText(c.account);
    Memo1->setPlainText(c.remark);
    Edit14->setText(c.discount);
    ComboBox2->setEditText(c.region);
}

QWidget *CustomerEditorForm::fieldWidget(Field f) const
{
    switch (f) {
    case Field::Name: return Edit1;
    case Field::Mnemonic: return Edit16;
    case Field::Code: return Edit15;
    case Field::Phone: return Edit4;
    case Field::Fax: return Edit5;
    case Field::MemberNo: return Edit2;
    case Field::Mobile: return Edit7;
    case Field::Postcode: return Edit9;
    case Field::Contact: return Edit3;
    case Field::Email: return Edit8;
    case Field::TaxNo: return Edit13;
    case Field::Phone2: return Edit6;
    case Field::Address: return Edit10;
    case Field::Route: return Edit11;
    case Field::Account: return Edit12;
    case Field::Remark: return Memo1;
    case Field::Discount: return Edit14;
    case Field::Region: return ComboBox2;
    }
    // Reached only by a value outside the cases above. It returns a widget rather than null
    // because refuse() calls setFocus on the result without a test.
    return Edit1;
}

// The message comes first, so the field has the focus once the box is closed; a refusal without a
// field leaves the focus alone. The result is always false, which lets a caller report the failure
// by returning this call.
bool CustomerEditorForm::refuse(const Refusal &r)
{
    okv::msg::inform(this, appTitle, r.message);
    if (r.focus)
        fieldWidget(*r.focus)->setFocus();
    return false;
}

// Returns true when the key is used up here. In the region box that covers keys that produce text,
// but Escape, Tab and Backtab are let through so that the dialog can still be closed and the field
// left.
bool CustomerEditorForm::FieldKeyDown(QWidget *field, QKeyEvent *key)
{
    const int k = key->key();
    if (!m_order.contains(field))
        return false;
    const int step = okv::fieldStep(k);
    // A forward key in the remark saves instead of moving on, so such a key adds no line break
    // there.
    if (step > 0 && field == Memo1) {
        btnSaveClick();
        return true;
    }
    if (step != 0) {
        okv::focusField(m_order, field, step);
        return true;
    }
    // A region is only chosen from the list: typed characters go nowhere.
    if (field == ComboBox2 && !key->text().isEmpty() && k != Qt::Key_Escape && k != Qt::Key_Tab
        && k != Qt::Key_Backtab)
        return true;
    return false;
}

bool CustomerEditorForm::eventFilter(QObject *watched, QEvent *event)
{
    QWidget *field = qobject_cast<QWidget *>(watched);
    if (watched == ComboBox2->lineEdit())
        field = ComboBox2;
    if (event->type() == QEvent::KeyPress && field) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Combinations with Ctrl or Alt pass by, which keeps shortcuts such as Ctrl+C working in
        // the fields.
        if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && FieldKeyDown(field, key))
            return true;
    }
    // Only the box itself counts, not its inner line edit, so one entry does not load the regions
    // twice.
    if (okv::entersField(event) && field == ComboBox2 && watched == ComboBox2)
        ComboBox2Enter();
    return QDialog::eventFilter(watched, event);
}
