#pragma once
// The purchase-return form "采购退货": header fields from lists and pickers,
// goods lines picked, scanned or imported from a posted goods receipt and
// adjusted in the line editor (mode 3), the amounts received back and left on
// account; saved pending audit through saveReturnBill (ReturnBills.h) and
// printed from the grid or with the lines as saved.

#include "BillFormKeys.h"
#include "BillFormParts.h"
#include "ReturnBills.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TfrmCaiGouTui : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCaiGouTui(QWidget *parent = nullptr);

    QLineEdit *EditNo = nullptr;          // 退货单号
    QComboBox *ComboBox2 = nullptr;       // 经办人
    QLineEdit *EditDate = nullptr;        // 制单日期
    QComboBox *ComboBox1 = nullptr;       // 送货员
    QComboBox *ComboBox3 = nullptr;       // 供应商, from the supplier picker or an import only
    QComboBox *ComboBox6 = nullptr;       // 发货员
    QComboBox *ComboBox7 = nullptr;       // 复核员
    QLineEdit *EditMemo = nullptr;        // 备注
    QPushButton *SpeedButton1 = nullptr;  // the date dialog
    QPushButton *SpeedButton2 = nullptr;  // the pickers beside 经办人,
    QPushButton *SpeedButton5 = nullptr;  // 送货员,
    QPushButton *SpeedButton3 = nullptr;  // 供应商,
    QPushButton *SpeedButton10 = nullptr; // 发货员
    QPushButton *SpeedButton11 = nullptr; // and 复核员
    QPushButton *SpeedButton4 = nullptr;  // 从采购入库单导入(&A)
    QPushButton *SpeedButton6 = nullptr;  // 增加新的货品
    QPushButton *SpeedButton7 = nullptr;  // 修改
    QPushButton *SpeedButton8 = nullptr;  // 删除
    QTableWidget *StringGrid1 = nullptr;  // goods lines; table row r is grid row r + 1
    QLineEdit *EditMa = nullptr;          // 条码/编号
    QLineEdit *EditHe = nullptr;          // 合计应收
    QLineEdit *Edit3 = nullptr;           // 实际收款
    QLineEdit *Edit4 = nullptr;           // 挂账金额
    QCheckBox *CheckBox2 = nullptr;       // 打印单据
    QLabel *LabelQuantity = nullptr;      // hidden: 数量合计
    QLabel *LabelAuxQuantity = nullptr;   // hidden: 辅助数量合计
    QPushButton *SpeedButton13 = nullptr; // 打印(&P)
    QPushButton *SpeedButton9 = nullptr;  // 退货(&S)
    QPushButton *SpeedButton12 = nullptr; // 清空(&C)

    int printSource = 1;  // 1 the grid, 2 the bill just saved
    QString returnBillId; // the ID of the last bill saved

    void formShow();
    void getTaskNo();          // the next return number into EditNo
    void showFit();            // WM_GOODS_PICKED
    void showSelectPuchFit();  // WM_BILL_LINE_IMPORTED
    void mdf();                // WM_LINE_EDITED
    void proSetTime();         // WM_DATE_PICKED
    void SpeedButton4Click();  // import a goods receipt
    void SpeedButton6Click();  // goods picker
    void SpeedButton7Click();  // edit the current line
    void SpeedButton8Click();  // delete the current line
    void SpeedButton13Click(); // print from the grid
    void SpeedButton9Click();  // save
    void SpeedButton12Click(); // 清空
    void EditMaKeyPress();     // Enter in the barcode field
    void Edit3KeyUp();         // a key released in 实际收款
    void saveReturnBill();

    // The return as it stands in the form.
    okv::purchasing::ReturnInput returnInput() const;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QLayout *buildHeader();
    QLayout *buildFooter();
    void openGoodsPickerForLines();
    bool openFieldPicker(QWidget *field);
    bool navigate(QWidget *field, QKeyEvent *key);
    void recomputeReturnTotals();
    void clearLines();
    void clearAfterSave();
    void printSaved();
    void showError(const std::exception &e);

    bool m_saving = false;
    QList<QWidget *> m_chain; // the header fields the keys walk through, in order
    okv::lines::AmountFields m_amounts;
    okv::BillFormKeys m_keys;
};

inline QPointer<TfrmCaiGouTui> frmCaiGouTui;

// The main-menu opening: frees the old form, creates one, status bar, shown
// modally. Returns the modal result.
int openCaiGouTui();
