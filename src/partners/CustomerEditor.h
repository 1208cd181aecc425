#pragma once
// What the new-customer and modify-customer forms share: the eighteen fields,
// their keyboard order, the region box and the discount field.

#include "Customers.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class CustomerEditorForm : public QDialog {
    Q_OBJECT
public:
    QLineEdit *Edit1 = nullptr;  // 客户名称
    QLineEdit *Edit16 = nullptr; // 拼音码 (助记码)
    QLineEdit *Edit15 = nullptr; // 客户编号
    QLineEdit *Edit4 = nullptr;  // 联系电话
    QLineEdit *Edit5 = nullptr;  // 传真
    QLineEdit *Edit2 = nullptr;  // 会员编号
    QLineEdit *Edit7 = nullptr;  // 手机号码
    QLineEdit *Edit9 = nullptr;  // 邮编
    QLineEdit *Edit3 = nullptr;  // 联系人
    QLineEdit *Edit8 = nullptr;  // Email
    QLineEdit *Edit13 = nullptr; // 税号
    QLineEdit *Edit6 = nullptr;  // 备用电话
    QLineEdit *Edit10 = nullptr; // 地址
    QLineEdit *Edit11 = nullptr; // 乘车路线
    QLineEdit *Edit12 = nullptr; // 帐号
    QPlainTextEdit *Memo1 = nullptr; // 备注
    QLineEdit *Edit14 = nullptr;     // 客户折扣
    QComboBox *ComboBox2 = nullptr;  // 地域, chosen from 客户地域 only
    QPushButton *btnSave = nullptr;  // 保存
    QPushButton *btnClose = nullptr; // 关闭

    void Edit1Change();
    // Reloads the region names, keeping the region shown.
    void ComboBox2Enter();
    virtual void btnSaveClick() = 0;

    okv::customers::Customer fieldsAsCustomer() const;
    void showCustomer(const okv::customers::Customer &c);

protected:
    // `order`: objectNames of the fields in the form's keyboard order.
    CustomerEditorForm(const QString &caption, const char *name, const QStringList &order, QWidget *parent);
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Shows a refusal and moves the focus where it says; false.
    bool refuse(const okv::customers::Refusal &r);
    QWidget *fieldWidget(okv::customers::Field f) const;

private:
    bool FieldKeyDown(QWidget *field, QKeyEvent *key);
    QList<QWidget *> m_order;
};
