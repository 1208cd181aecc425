#pragma once
// The purchase-return form "采购退货": header fields from lists and pickers,
// goods lines picked, scanned or imported from a posted goods receipt and
// adjusted in the line editor (mode 3), the amounts received back and left on
// account; saved pending audit through saveReturnBill (ReturnBills.h) and
// printed from the grid or with the lines as saved.

#include "PurchaseLineForm.h"
#include "ReturnBills.h"

#include <QPointer>

namespace okv::purchasing {
struct ReturnPrintHeader;
}

class TfrmCaiGouTui : public okv::purchasing::PurchaseLineForm {
    Q_OBJECT
public:
    explicit TfrmCaiGouTui(QWidget *parent = nullptr);

    // Its fields beside those of PurchaseLineForm: 退货单号 and 制单日期; the
    // pickers beside 送货员 and 供应商; 从采购入库单导入(&A); 条码/编号, 合计应收,
    // 实际收款, 挂账金额; hidden: 数量合计, 辅助数量合计; 打印(&P), 退货(&S), 清空(&C).
    QLineEdit *EditNo = m_number, *EditDate = m_date;
    QPushButton *SpeedButton5 = child("SpeedButton5"), *SpeedButton3 = child("SpeedButton3");
    QPushButton *SpeedButton4 = child("SpeedButton4");
    QLineEdit *EditMa = m_barcode, *EditHe = m_amounts.total, *Edit3 = m_amounts.paid, *Edit4 = m_amounts.owed;
    QLabel *LabelQuantity = m_amounts.quantity, *LabelAuxQuantity = m_amounts.auxQuantity;
    QPushButton *SpeedButton13 = child("SpeedButton13"), *SpeedButton9 = child("SpeedButton9");
    QPushButton *SpeedButton12 = child("SpeedButton12");

    void formShow() { showForm(); }
    void SpeedButton4Click() { importBill(); } // import a goods receipt
    void SpeedButton13Click();                 // print from the grid
    void SpeedButton9Click() { saveReturnBill(); }
    void SpeedButton12Click() { clearLines(); } // 清空: the number, the date, 送货员, 发货员 and 复核员 stay
    void EditMaKeyPress() { scanBarcode(); }    // Enter in the barcode field
    void Edit3KeyUp() { paidKeyUp(); }          // a key released in 实际收款
    void saveReturnBill();

    int printSource = 1;  // 1 the grid, 2 the bill just saved
    QString returnBillId; // the ID of the last bill saved

    // The return as it stands in the form.
    okv::purchasing::ReturnInput returnInput() const;

protected:
    void saved(const QString &billId) override;

private:
    okv::purchasing::ReturnPrintHeader returnPrintHeader() const;
};

inline QPointer<TfrmCaiGouTui> frmCaiGouTui;

// The main-menu opening: frees the old form, creates one, status bar, shown
// modally. Returns the modal result.
int openCaiGouTui();
