#pragma once
// The bulk price adjustment "调价": selling prices recomputed from purchase
// prices for the rows the ticked lines select. Opened modally by the stock
// view, which it tells to reload after a run; frees itself when closed.

#include "PriceAdjust.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class TfrmTiaojia : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTiaojia(QWidget *owner = nullptr);

    QCheckBox *CheckBox2 = nullptr; // 进货价 = Edit2
    QCheckBox *CheckBox3 = nullptr; // 进货价 < Edit3
    QCheckBox *CheckBox4 = nullptr; // 进货价 > Edit4
    QCheckBox *CheckBox1 = nullptr; // Edit5 < 进货价 < Edit6
    QCheckBox *CheckBox5 = nullptr; // Edit7 <= 进货价 <= Edit8
    QCheckBox *CheckBox6 = nullptr; // every row
    QLineEdit *Edit1 = nullptr;     // v
    QLineEdit *Edit2 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QLineEdit *Edit4 = nullptr;
    QLineEdit *Edit5 = nullptr;
    QLineEdit *Edit6 = nullptr;
    QLineEdit *Edit7 = nullptr;
    QLineEdit *Edit8 = nullptr;
    QComboBox *ComboBox1 = nullptr; // 出货价
    QComboBox *ComboBox2 = nullptr; // +, *, -, /
    QPushButton *btnOK = nullptr;     // 确定
    QPushButton *btnCancel = nullptr; // 取消

    // What the controls ask for.
    okv::catalog::PriceAdjustment request() const;

    void FormShow();
    void btnOKClick();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent *event) override;
};

inline QPointer<TfrmTiaojia> frmTiaojia;

// The stock view's 调价: frees an open instance, shows a fresh one owned by
// `owner`, centred and modal.
void openPriceAdjust(QWidget *owner);
