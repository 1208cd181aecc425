#pragma once
// The goods-receipt form "验收入库": header fields from lists and pickers,
// goods lines imported from an audited purchase bill, picked, or scanned and
// adjusted in the line editor (mode 2), the amounts paid and owed, posted
// through postGoodsReceipt (GoodsReceipt.h) and printed from the grid or from
// the receipt as stored.

#include "BillFormKeys.h"
#include "BillFormParts.h"
#include "GoodsReceipt.h"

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

class TfrmPuStore : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPuStore(QWidget *parent = nullptr);

    QLineEdit *Edit8 = nullptr;           // 原始编号
    QLineEdit *EditStoreNo = nullptr;     // 入库单号, read-only
    QComboBox *ComboBox2 = nullptr;       // 经办人
    QLineEdit *Edit1Date = nullptr;       // 制单日期
    QComboBox *ComboBox1 = nullptr;       // 送货员
    QComboBox *ComboBox4 = nullptr;       // 验收员
    QComboBox *ComboBox3 = nullptr;       // 供应商, from the supplier picker or an import only
    QComboBox *ComboBox6 = nullptr;       // 收货员
    QComboBox *ComboBox7 = nullptr;       // 复核员
    QLineEdit *EditMemo = nullptr;        // 备注
    QPushButton *SpeedButton1 = nullptr;  // the date dialog
    QPushButton *SpeedButton2 = nullptr;  // the pickers beside 经办人,
    QPushButton *SpeedButton4 = nullptr;  // 送货员,
    QPushButton *SpeedButton5 = nullptr;  // 验收员,
    QPushButton *SpeedButton9 = nullptr;  // 供应商,
    QPushButton *SpeedButton10 = nullptr; // 收货员
    QPushButton *SpeedButton11 = nullptr; // and 复核员
    QPushButton *SpeedButton3 = nullptr;  // 从采购单导入(&A)
    QPushButton *SpeedButton6 = nullptr;  // 增加新的货品
    QPushButton *SpeedButton7 = nullptr;  // 修改
    QPushButton *SpeedButton8 = nullptr;  // 删除
    QTableWidget *StringGrid1 = nullptr;  // goods lines; table row r is grid row r + 1
    QLineEdit *Edit3 = nullptr;           // 条码/编号
    QLineEdit *Edit1 = nullptr;           // 合计应付
    QLineEdit *Edit2 = nullptr;           // 实际付款
    QLineEdit *Edit9 = nullptr;           // 挂账金额
    QCheckBox *CheckBox2 = nullptr;       // 打印单据
    QLabel *Label7 = nullptr;             // hidden: 数量合计
    QLabel *Label12 = nullptr;            // hidden: 辅助数量合计
    QPushButton *SpeedButton17 = nullptr; // 打印(&P)
    QPushButton *SpeedButton12 = nullptr; // 确定(&S)
    QPushButton *SpeedButton13 = nullptr; // 清空(&C)

    void FormShow();
    void getTaskNo();           // next receipt number into EditStoreNo
    void showFit();             // WM_GOODS_PICKED
    void showSelectPuchFit();   // WM_BILL_LINE_IMPORTED
    void mdf();                 // WM_LINE_EDITED
    void proSetTime();          // WM_DATE_PICKED
    void SpeedButton3Click();   // import a purchase bill
    void SpeedButton6Click();   // goods picker
    void SpeedButton7Click();   // edit the current line
    void SpeedButton8Click();   // delete the current line
    void SpeedButton17Click();  // print from the grid
    void SpeedButton12Click();  // save
    void SpeedButton13Click();  // 清空
    void Edit3KeyPress();       // Enter in the barcode field
    void Edit2KeyUp();          // a key released in 实际付款
    void savesuoyou();

    // The receipt as it stands in the form.
    okv::purchasing::ReceiptInput receiptInput() const;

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
    void recomputeTotals();
    void clearAmounts();
    void clearAfterSave();
    void printStored(const QString &receiptId);
    void showError(const std::exception &e);

    bool m_saving = false;
    QList<QWidget *> m_chain; // the header fields the keys walk through, in order
    okv::lines::AmountFields m_amounts;
    okv::BillFormKeys m_keys;
};

inline QPointer<TfrmPuStore> frmPuStore;

// The main-menu opening: storeMode 1, frees the old form, creates one,
// status bar, shown modally. Returns the modal result.
int openPuStore();
