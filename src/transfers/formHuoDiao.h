#pragma once
// The workshop transfer form "车间调拨": goods handed from one department
// (调出单位) to another (调入单位). Staff and departments come from their
// lists or pickers, goods lines from the goods picker or the barcode field
// and are adjusted in the line editor (mode 5); the save posts a 调拨单 with
// a 成品入库单 and a 车间领用 under one ID (TransferPosting.h) and prints it
// when ticked; 打印单据(&P) prints the grid as it stands (TransferPrint.h).

#include "TransferForm.h"

#include <QPointer>

class TfrmHuoDiao : public okv::transfers::TransferForm {
    Q_OBJECT
public:
    explicit TfrmHuoDiao(QWidget *parent = nullptr);

    QLineEdit *EditStoreNo1 = nullptr;   // hidden: the 成品入库单's number "CPRK-"
    QLineEdit *EditStoreNo2 = nullptr;   // hidden: the 车间领用's number "NBLY-"
    QComboBox *ComboBox1 = nullptr;      // 发货员
    QComboBox *ComboBox4 = nullptr;      // 收货员
    QComboBox *ComboBox3 = nullptr;      // 复核员
    QLineEdit *Edit3 = nullptr;          // 调出单位编号, read-only
    QLineEdit *Edit4 = nullptr;          // 调入单位编号, read-only
    QPushButton *SpeedButton2 = nullptr; // pickers: 发货员,
    QPushButton *SpeedButton3 = nullptr; // 收货员,
    QPushButton *SpeedButton6 = nullptr; // 复核员

    void getTaskNo() override; // the three next numbers

    // The transfer as it stands in the form.
    okv::transfers::WorkshopTransferInput transferInput() const;

protected:
    okv::transfers::TransferResult post() override;
    void showStoredNumbers(const okv::transfers::TransferResult &r) override;
    void clearParties() override;
    void addPrintNames(okv::transfers::TransferPrintHeader &h) const override;
    void openFieldPicker(QWidget *field) override;
    bool pickOnly(const QWidget *field) const override;
    void refill(QWidget *field) override;
};

inline QPointer<TfrmHuoDiao> frmHuoDiao;

int openHuoDiao(); // from the main menu, modal
