/*
 * Lets the user tick conditions on the purchase price, choose an operator and give a value, then
 * runs one bulk price change from them. The constructor builds and wires the controls, and
 * request() copies their state into a PriceAdjustment without checking or parsing it. btnOKClick
 * passes that to adjustPrices, shows what came back, and closes the dialog only when the run was
 * done. openPriceAdjust creates the dialog and runs it modally.
 */
#include "frmTiaojia.h"

#include "frmCangKu.h"

#include "views/FormMessages.h"
#include "views/WindowHelpers.h"
#include "core/formDataModule.h"
#include "views/Workspace.h"
#include "core/gUnitVemtrix.h"
#include "platform/MessageBox.h"
#include "platform/Modal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace okv::catalog;

namespace {

// Digits and one decimal point; no sign, so a value cannot be negative.
QLineEdit *makeNumberEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    // The pattern applies while typing: "12.5" can be entered, "-3" and "1.2.3" cannot. It needs
    // no digit, so an empty field matches too, and the text still has to be judged when it is
    // used.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*\\.?\\d*")), e));
    e->setMaximumWidth(80);
    return e;
}

QCheckBox *makeCheck(QWidget *parent, const char *name, const QString &caption)
{
    auto *c = new QCheckBox(caption, parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

} // namespace

TfrmTiaojia::TfrmTiaojia(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmTiaojia"));
    setWindowTitle(QStringLiteral("调价"));
    // Qt deletes the dialog after it closes, so a QPointer to it turns null by itself and no
    // caller may delete it or read its controls afterwards.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *group = new QGroupBox(QStringLiteral("调价公式"), this);
    CheckBox2 = makeCheck(group, "CheckBox2", QStringLiteral("对进货价="));
    CheckBox3 = makeCheck(group, "CheckBox3", QStringLiteral("对进货价<"));
    CheckBox4 = makeCheck(group, "CheckBox4", QStringLiteral("对进货价>"));
    CheckBox1 = makeCheck(group, "CheckBox1", QStringLiteral("对"));
    CheckBox5 = makeCheck(group, "CheckBox5", QStringLiteral("对"));
    CheckBox6 = makeCheck(group, "CheckBox6", QStringLiteral("对所有的货品进行调价"));
    Edit1 = makeNumberEdit(group, "Edit1");
    Edit2 = makeNumberEdit(group, "Edit2");
    Edit3 = makeNumberEdit(group, "Edit3");
    Edit4 = makeNumberEdit(group, "Edit4");
    Edit5 = makeNumberEdit(group, "Edit5");
    Edit6 = makeNumberEdit(group, "Edit6");
    Edit7 = makeNumberEdit(group, "Edit7");
    Edit8 = makeNumberEdit(group, "Edit8");
    ComboBox1 = new QComboBox(group);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItem(QStringLiteral("出货价"));
    ComboBox2 = new QComboBox(group);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    // The captions must stand in the order of PriceOp's values, because request() casts the
    // selected index straight back to a PriceOp.
    ComboBox2->addItems(priceOpCaptions());
    ComboBox2->setCurrentIndex(int(PriceOp::Add));

    auto label = [group](const QString &text) { return new QLabel(text, group); };
    // Lays the widgets out from left to right, adds the closing words unless tail is false, and
    // lets the stretch push everything to the left. The returned layout has no owner until
    // addLayout() takes it.
    auto line = [&](std::initializer_list<QWidget *> widgets, bool tail = true) {
        auto *l = new QHBoxLayout;
        for (QWidget *w : widgets)
            l->addWidget(w);
        if (tail)
            l->addWidget(label(QStringLiteral("的货品进行调价")));
        l->addStretch();
        return l;
    };
    auto *lines = new QVBoxLayout(group);
    // From the top the boxes run 2, 3, 4, 1, 5, 6, not in the order of their numbers. request()
    // fills lines[0] to lines[5] in this same order.
    lines->addLayout(line({CheckBox2, Edit2}));
    lines->addLayout(line({CheckBox3, Edit3}));
    lines->addLayout(line({CheckBox4, Edit4}));
    lines->addLayout(line({CheckBox1, Edit5, label(QStringLiteral("<进货价<")), Edit6}));
    lines->addLayout(line({CheckBox5, Edit7, label(QStringLiteral("=<进货价<=")), Edit8}));
    lines->addLayout(line({CheckBox6}, false));
    lines->addLayout(line({ComboBox1, label(QStringLiteral("=进货价")), ComboBox2, Edit1}, false));

    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // In a QDialog push buttons are auto-default, so Enter in a number field would press one of
    // them. Switching that off keeps Enter from starting a price change by accident.
    for (QPushButton *b : {btnOK, btnCancel})
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto *main = new QVBoxLayout(this);
    main->addWidget(new QLabel(QStringLiteral("调价参数设置："), this));
    main->addWidget(group);
    main->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TfrmTiaojia::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmTiaojia::btnCancelClick);
}

void TfrmTiaojia::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmTiaojia::FormShow()
{
    showStatusCaption(windowTitle());
}

// Each line's position tells which condition it is, so the order here must not change. Unticked
// lines carry their texts as well; only the flag tells them apart. With CheckBox1 ticked and 10
// and 20 entered, lines[3] is {true, "10", "20"}.
PriceAdjustment TfrmTiaojia::request() const
{
    PriceAdjustment r;
    r.lines[0] = {CheckBox2->isChecked(), Edit2->text(), {}};
    r.lines[1] = {CheckBox3->isChecked(), Edit3->text(), {}};
    r.lines[2] = {CheckBox4->isChecked(), Edit4->text(), {}};
    r.lines[3] = {CheckBox1->isChecked(), Edit5->text(), Edit6->text()};
    r.lines[4] = {CheckBox5->isChecked(), Edit7->text(), Edit8->text()};
    r.lines[5] = {CheckBox6->isChecked(), {}, {}};
    r.op = PriceOp(ComboBox2->currentIndex());
    r.value = Edit1->text();
    return r;
}

void TfrmTiaojia::btnOKClick()
{
    const PriceAdjustResult result = adjustPrices(okv::db(), request());
    // Notices are shown whatever the status is, before the outcome itself.
    for (const QString &notice : result.notices)
        okv::msg::inform(this, appTitle, notice);
    switch (result.status) {
    // NoValue and Failed return without closing, so the entries stay in place and the user can
    // correct them and press the button again.
    case PriceAdjustResult::Status::NoValue:
        okv::msg::inform(this, appTitle, QStringLiteral("运算值不能为空"));
        return;
    case PriceAdjustResult::Status::Failed:
        okv::msg::warn(this, appTitle, result.error);
        return;
    case PriceAdjustResult::Status::Done:
        break;
    }
    okv::msg::inform(this, appTitle, QStringLiteral("处理完毕"));
    // Reached only after a completed run. The stock view is told before accept(), which closes
    // this dialog and so leads to its deletion.
    sendFormMessage(frmCangKu, WM_PRICES_CHANGED);
    accept();
}

void TfrmTiaojia::btnCancelClick()
{
    reject();
}

void openPriceAdjust(QWidget *owner)
{
    // The modal result is dropped: the stock view learns of a run through WM_PRICES_CHANGED, so a
    // cancelled dialog causes no reload.
    okv::execModal(renewDialog(frmTiaojia, owner));
}
