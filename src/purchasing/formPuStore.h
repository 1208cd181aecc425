#pragma once
// The goods-receipt form "验收入库": header fields from lists and pickers,
// goods lines imported from an audited purchase bill, picked, or scanned and
// adjusted in the line editor (mode 2), the amounts paid and owed, posted
// through postGoodsReceipt (GoodsReceipt.h) and printed from the grid or from
// the receipt as stored.

#include "GoodsReceipt.h"
#include "PurchaseLineForm.h"

#include <QPointer>

class TfrmPuStore : public okv::purchasing::PurchaseLineForm {
    Q_OBJECT
public:
    explicit TfrmPuStore(QWidget *parent = nullptr);

    // Its fields beside those of PurchaseLineForm: 条码/编号, 合计应付, 实际付款,
    // 挂账金额; hidden: 数量合计, 辅助数量合计; 打印(&P), 确定(&S), 清空(&C);
    QLineEdit *Edit3 = m_barcode, *Edit1 = m_amounts.total, *Edit2 = m_amounts.paid, *Edit9 = m_amounts.owed;
    QLabel *Label7 = m_amounts.quantity, *Label12 = m_amounts.auxQuantity;
    QPushButton *SpeedButton17 = child("SpeedButton17"), *SpeedButton12 = child("SpeedButton12");
    QPushButton *SpeedButton13 = child("SpeedButton13");
    // 原始编号, 入库单号 (read-only), 制单日期 and 验收员; the pickers beside 送货员,
    // 验收员 and 供应商; 从采购单导入(&A).
    QLineEdit *Edit8 = child("Edit8"), *EditStoreNo = m_number, *Edit1Date = m_date;
    QComboBox *ComboBox4 = child("ComboBox4");
    QPushButton *SpeedButton4 = child("SpeedButton4"), *SpeedButton5 = child("SpeedButton5");
    QPushButton *SpeedButton9 = child("SpeedButton9"), *SpeedButton3 = child("SpeedButton3");

    void FormShow() { showForm(); }
    void SpeedButton3Click() { importBill(); }  // import a purchase bill
    void SpeedButton17Click();                  // print from the grid
    void SpeedButton12Click() { savesuoyou(); } // save
    void SpeedButton13Click();                  // 清空
    void Edit3KeyPress() { scanBarcode(); }     // Enter in the barcode field
    void Edit2KeyUp() { paidKeyUp(); }          // a key released in 实际付款
    void savesuoyou();

    // The receipt as it stands in the form.
    okv::purchasing::ReceiptInput receiptInput() const;

protected:
    void saved(const QString &receiptId) override;
};

inline QPointer<TfrmPuStore> frmPuStore;

// The main-menu opening: storeMode 1, frees the old form, creates one,
// status bar, shown modally. Returns the modal result.
int openPuStore();
