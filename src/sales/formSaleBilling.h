#pragma once
// The sales form in its three modes (saleMode): 销售订货 saves an order
// pending audit, 销售退货 posts a return, 销售开单 posts a direct sale. Header
// fields from pickers and lists; goods lines picked, scanned or (order and
// sale) imported from a 成品入库单, edited in the line editor (mode 6) with
// their discount; the totals follow the lines and the discounts. Saved through
// postSalesBill (SalesBills.h), printed from the grid or as stored.

#include "BillFormKeys.h"
#include "BillFormParts.h"
#include "SalesBills.h"
#include "SavedBill.h"
#include "gUnitVemtrix.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

class TfrmsaleBilling : public QDialog {
    Q_OBJECT
public:
    // The mode is fixed for the form's life; the menu sets saleMode first.
    explicit TfrmsaleBilling(QWidget *parent = nullptr);

    const int mode; // okv::sales::SaleMode

    QLabel *Label1 = nullptr;   // the title: 销售订货 / 销售退货 / 销售开单
    QLabel *Label2 = nullptr;   // 订单编号 / 单据编号
    QLabel *Label3 = nullptr;   // 经办人 / 负责人
    QLabel *Label8 = nullptr;   // 购买单位 / 退回单位, on red
    QLabel *Label24 = nullptr;  // 销售单位, on red
    QLabel *Label9 = nullptr;   // 应收款 / 应退款
    QLabel *Label13 = nullptr;  // 实收款 / 实退款
    QLineEdit *Edit1 = nullptr; // bill number, read-only
    QLineEdit *Edit2 = nullptr; // 制单日期
    QComboBox *ComboBox1 = nullptr; // 经办人 / 负责人
    QComboBox *ComboBox2 = nullptr; // 送货员
    QComboBox *ComboBox3 = nullptr; // 发货员
    QComboBox *ComboBox4 = nullptr; // 复核员
    QComboBox *ComboBox5 = nullptr; // 开票员
    QLineEdit *Edit8 = nullptr;  // 单位编号, read-only
    QLineEdit *Edit3 = nullptr;  // 购买单位 / 退回单位, read-only
    QLineEdit *Edit4 = nullptr;  // 联系人
    QLineEdit *Edit5 = nullptr;  // 联系电话
    QLineEdit *Edit6 = nullptr;  // 地址
    QLineEdit *Edit15 = nullptr; // 客户折扣
    QLineEdit *Edit16 = nullptr; // 销售单位, read-only
    QLineEdit *Edit17 = nullptr; // 部门编号, read-only
    QLineEdit *Edit7 = nullptr;  // 备注
    QPushButton *SpeedButton1 = nullptr; // date dialog
    QPushButton *SpeedButton2 = nullptr; // customer picker
    QPushButton *SpeedButton6 = nullptr; // employee pickers: 经办人,
    QPushButton *SpeedButton3 = nullptr; // 送货员,
    QPushButton *SpeedButton4 = nullptr; // 发货员,
    QPushButton *SpeedButton5 = nullptr; // 复核员,
    QPushButton *SpeedButton7 = nullptr; // 开票员
    QPushButton *SpeedButton8 = nullptr; // department picker
    QPushButton *SpeedButton11 = nullptr; // 从成品入库单导入(&M)
    QPushButton *SpeedButton12 = nullptr; // 增加新的货品
    QPushButton *SpeedButton14 = nullptr; // 修改
    QPushButton *SpeedButton13 = nullptr; // 删除
    QTableWidget *StringGrid1 = nullptr;  // 19 columns (SaleColumn); table row r is grid row r + 1
    QRadioButton *RadioButton1 = nullptr; // 客户折扣 chosen
    QRadioButton *RadioButton2 = nullptr; // 货品折扣 chosen
    QLabel *LabelGoodsDiscount = nullptr; // "货品折扣："
    QLineEdit *Edit18 = nullptr; // 货品折扣
    QLineEdit *Edit14 = nullptr; // 条码/编号
    QLineEdit *Edit9 = nullptr;  // 应收款 / 应退款, read-only
    QLineEdit *Edit10 = nullptr; // 实收款 / 实退款
    QLineEdit *Edit20 = nullptr; // 挂账金额
    QLineEdit *Edit12 = nullptr; // 开票额
    QLineEdit *Edit11 = nullptr; // 开票日期
    QLineEdit *Edit13 = nullptr; // 发票号
    QLineEdit *Edit19 = nullptr; // hidden: sum of 金额
    QLabel *Label22 = nullptr;   // hidden: sum of 数量
    QLabel *Label23 = nullptr;   // hidden: sum of 辅助数量
    QCheckBox *CheckBox1 = nullptr;       // 打印单据
    QPushButton *SpeedButton15 = nullptr; // 打印单据(&P)
    QPushButton *SpeedButton9 = nullptr;  // 售出(&S) / 退货(&S)
    QPushButton *SpeedButton10 = nullptr; // 清空(&C)

    void FormShow();
    void getTaskNo();         // the mode's next number into Edit1
    void showFit();           // WM_GOODS_PICKED
    void showSelectPuchFit(); // WM_BILL_LINE_IMPORTED
    void mdf();               // WM_LINE_EDITED
    void showCustom();        // WM_CUSTOMER_PICKED
    void recalcTotals();
    void SpeedButton11Click(); // import a 成品入库单
    void SpeedButton12Click(); // goods picker
    void SpeedButton14Click(); // edit the current line
    void SpeedButton13Click(); // delete the current line
    void SpeedButton10Click(); // 清空
    void SpeedButton15Click(); // print from the grid
    void SpeedButton9Click();  // save
    void Edit14KeyPress();     // Enter in 条码/编号
    void Edit10KeyUp();        // a key released in 实收款
    void savesuoyou();

    // The bill as the form holds it.
    okv::sales::SaleInput saleInput() const;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QLayout *buildHeader();
    QLayout *buildFooter();
    void setModeControls();
    void pickGoods();
    bool openFieldPicker(QWidget *field);
    bool navigate(QWidget *field, QKeyEvent *key);
    QString newLineDiscount() const;
    int placeSaleLine(const repairFit &fit, const QString &discount);
    void applyDiscount(const QString &factor);
    void customerDiscountEdited();
    void goodsDiscountEdited();
    bool hasCountingLine() const;
    void resetBill();
    void printStored(const QString &billId);
    void showError(const std::exception &e);

    bool m_saving = false;
    okv::views::BillEntry m_entry; // renewed by 清空 and after a save
    QList<QWidget *> m_chain;   // the header fields the keys walk through, in order
    QList<QWidget *> m_amounts; // 条码/编号, the money fields, then where Enter goes after them
    okv::lines::AmountFields m_totals;
    okv::BillFormKeys m_keys;
};

inline QPointer<TfrmsaleBilling> frmSaleBilling;

// The main-menu opening: saleMode := mode, the old form freed, a new one
// created, centred, the status bar written, shown modally. Returns the modal
// result.
int openSaleBilling(int mode);
