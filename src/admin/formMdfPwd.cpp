/*
 * Submits a new password for the name in the read-only first field, which FormShow fills from
 * loginNameShown. The caption of SpeedButton1 holds the dialog's state: 确定 and 保存 both submit
 * through changePassword, while 修改 unlocks the fields for another change. A successful change
 * locks the fields and sets the caption to 修改; a refused one leaves both alone, so the operator
 * can correct the entry and submit again.
 */
#include "formMdfPwd.h"

#include "FormSupport.h"
#include "Operators.h"

#include "views/FormHelpers.h"
#include "core/formDataModule.h"
#include "views/Workspace.h"
#include "core/gUnitVemtrix.h"
#include "platform/MessageBox.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShowEvent>
#include <QPushButton>
#include <QVBoxLayout>

using okv::admin::PasswordChange;

TfrmMdfPwd::TfrmMdfPwd(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmMdfPwd"));
    setWindowTitle(QStringLiteral("修改密码"));
    setFixedSize(249, 204);

    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->installEventFilter(this);
        return e;
    };
    Edit1 = edit("Edit1");
    Edit1->setReadOnly(true);
    Edit2 = edit("Edit2");
    Edit3 = edit("Edit3");
    Edit4 = edit("Edit4");
    for (QLineEdit *e : {Edit2, Edit3, Edit4})
        e->setEchoMode(QLineEdit::Password);

    SpeedButton1 = okv::makeButton(QStringLiteral("确定"), "SpeedButton1", this);
    SpeedButton2 = okv::makeButton(QStringLiteral("关闭"), "SpeedButton2", this);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("用户名："), Edit1);
    form->addRow(QStringLiteral("旧密码："), Edit2);
    form->addRow(QStringLiteral("新密码："), Edit3);
    form->addRow(QStringLiteral("确认密码："), Edit4);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(SpeedButton2);
    auto *main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addStretch();
    main->addLayout(buttons);

    connect(SpeedButton1, &QPushButton::clicked, this, &TfrmMdfPwd::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TfrmMdfPwd::SpeedButton2Click);
}

void TfrmMdfPwd::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Restoring a minimised window is a spontaneous show and leaves the focus where it was.
    if (!event->spontaneous())
        FormShow();
}

void TfrmMdfPwd::FormShow()
{
    showStatusCaption(windowTitle());
    // The name as typed at log-in, which is how the login found the row.
    Edit1->setText(loginNameShown);
    Edit2->setFocus();
}

bool TfrmMdfPwd::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (okv::isEnterKey(key)) {
            if (watched == Edit1)
                Edit2->setFocus();
            else if (watched == Edit2)
                Edit3->setFocus();
            else if (watched == Edit3)
                Edit4->setFocus();
            // Enter in 确认密码 is consumed without moving on, so it neither submits nor reaches
            // QDialog's handling of the default button.
            return watched == Edit1 || watched == Edit2 || watched == Edit3 || watched == Edit4;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmMdfPwd::setPasswordFieldsEditable(bool editable)
{
    for (QLineEdit *e : {Edit2, Edit3, Edit4}) {
        e->setReadOnly(!editable);
        QPalette p = e->palette();
        // Locked fields take the dialog's button colour as background so that they look
        // unavailable; setReadOnly alone still lets them take the focus.
        p.setColor(QPalette::Base, editable ? QColor(Qt::white) : palette().color(QPalette::Button));
        e->setPalette(p);
    }
}

void TfrmMdfPwd::SpeedButton1Click()
{
    // The caption is compared as text, so this literal must match the one set after a successful
    // change. A new dialog starts with 确定 and goes straight to submitting.
    if (SpeedButton1->text() == QStringLiteral("修改")) {
        setPasswordFieldsEditable(true);
        // The fields still hold the entries of the change just made, whose 旧密码 is out of date by
        // now.
        Edit2->clear();
        Edit3->clear();
        Edit4->clear();
        SpeedButton1->setText(QStringLiteral("保存"));
        Edit2->setFocus();
        return;
    }

    PasswordChange result = PasswordChange::Changed;
    // result counts only when guardDb returns true; its starting value must not be taken for
    // success.
    if (!okv::admin::guardDb(this, [&] {
            result = okv::admin::changePassword(okv::db(), Edit1->text(), Edit2->text(), Edit3->text(),
                                                Edit4->text());
        }))
        return;
    // The three refusals return before the locking below, so the typed entries stay and the button
    // still submits.
    switch (result) {
    case PasswordChange::UnknownUser:
        okv::msg::inform(this, appTitle, QStringLiteral("用户名不存在"));
        return;
    case PasswordChange::WrongOldPassword:
        okv::msg::inform(this, appTitle, QStringLiteral("旧密码输入不正确，请重新输入"));
        return;
    case PasswordChange::Mismatch:
        okv::msg::inform(this, appTitle, QStringLiteral("两次输入的密码不相同，请重新输入"));
        return;
    case PasswordChange::Changed:
        break;
    }
    okv::msg::inform(this, appTitle, QStringLiteral("密码修改成功"));
    setPasswordFieldsEditable(false);
    SpeedButton1->setText(QStringLiteral("修改"));
}

void TfrmMdfPwd::SpeedButton2Click()
{
    close();
}
