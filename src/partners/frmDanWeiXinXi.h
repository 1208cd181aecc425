#pragma once
// "供应商信息": creates (partnerEditMode 1) and modifies (2) suppliers. Opened
// by the supplier list and the supplier picker, which it tells to reload.

#include "Suppliers.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TfrmDanWeiXinXi : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDanWeiXinXi(QWidget *parent = nullptr);

    QLineEdit *Edit1 = nullptr;  // 单位名称
    QLineEdit *Edit14 = nullptr; // 拼音码 (助记码)
    QLineEdit *Edit13 = nullptr; // 单位编号 (ID)
    QLineEdit *Edit2 = nullptr;  // 联系人
    QLineEdit *Edit3 = nullptr;  // 联系电话
    QLineEdit *Edit4 = nullptr;  // 传真
    QLineEdit *Edit5 = nullptr;  // 邮编
    QLineEdit *Edit7 = nullptr;  // Email
    QLineEdit *Edit8 = nullptr;  // QQ
    QLineEdit *Edit9 = nullptr;  // 帐号
    QLineEdit *Edit10 = nullptr; // 税号
    QLineEdit *Edit11 = nullptr; // 经营范围
    QLineEdit *Edit12 = nullptr; // 网址
    QLineEdit *Edit6 = nullptr;  // 地址
    QPlainTextEdit *Memo1 = nullptr; // 备注
    QLabel *Label15 = nullptr;   // 流水号 of the row modified (hidden)
    // The role bits, never shown: they carry the stored values through a save.
    QCheckBox *CheckBox1 = nullptr; // 采购供应商
    QCheckBox *CheckBox2 = nullptr; // 三包厂商
    QCheckBox *CheckBox3 = nullptr; // 保险公司 (保险单位)
    QCheckBox *CheckBox4 = nullptr; // 车管单位
    QPushButton *SpeedButton1 = nullptr; // new supplier: 保存 / 新建
    QPushButton *SpeedButton3 = nullptr; // modification: 保存 / 编辑
    QPushButton *SpeedButton2 = nullptr; // 关闭

    void FormShow();
    // Proposes the next free code of today into Edit13.
    void getTaskNo();
    void SpeedButton1Click();
    void SpeedButton3Click();
    void SpeedButton2Click();
    void Edit1Change();

    // Fills the form for a new supplier or with a stored one.
    void prepareNew();
    void loadSupplier(const okv::suppliers::Supplier &s);
    okv::suppliers::Supplier fieldsAsSupplier() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool saveNew();
    bool saveModification();
    void setEditable(bool editable);
    void clearFields();
    bool refuse(const okv::suppliers::Refusal &r);
    QWidget *fieldWidget(okv::suppliers::Field f) const;
    void pressShownButton();
    bool FieldKeyDown(QWidget *field, QKeyEvent *key);

    QList<QWidget *> m_order; // keyboard order of the fields
};

inline QPointer<TfrmDanWeiXinXi> frmDanWeiXinXi;

// The two openings of the editor; each frees the instance left from the last
// one and runs a new one modally. The modification reads the row of
// `rowKey` from 往来单位 and does nothing for an empty key.
void openNewSupplierEditor();
void openSupplierEditor(const QString &rowKey);
