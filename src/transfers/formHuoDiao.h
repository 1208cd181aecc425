#pragma once
// The workshop transfer form "车间调拨": goods handed from one department
// (调出单位) to another (调入单位). Staff and departments come from their
// lists or pickers, goods lines from the goods picker or the barcode field
// and are adjusted in the line editor (mode 5); the save posts a 调拨单 with
// a 成品入库单 and a 车间领用 under one ID (TransferPosting.h) and prints it
// when ticked; 打印单据(&P) prints the grid as it stands (TransferPrint.h).

#include "BillFormKeys.h"
#include "BillFormParts.h"
#include "TransferPosting.h"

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

class TfrmHuoDiao : public QDialog {
    Q_OBJECT
public:
    explicit TfrmHuoDiao(QWidget *parent = nullptr);

    QLineEdit *EditStoreNo = nullptr;    // 调拨单号 "HPDB-", read-only
    QLineEdit *EditStoreNo1 = nullptr;   // hidden: the 成品入库单's number "CPRK-"
    QLineEdit *EditStoreNo2 = nullptr;   // hidden: the 车间领用's number "NBLY-"
    QComboBox *ComboBox2 = nullptr;      // 负责人
    QComboBox *ComboBox1 = nullptr;      // 发货员
    QComboBox *ComboBox4 = nullptr;      // 收货员
    QComboBox *ComboBox5 = nullptr;      // 调出单位
    QComboBox *ComboBoxRen = nullptr;    // 调入单位
    QLineEdit *Edit1Date = nullptr;      // 日期
    QComboBox *ComboBox3 = nullptr;      // 复核员
    QLineEdit *Edit3 = nullptr;          // 调出单位编号, read-only
    QLineEdit *Edit4 = nullptr;          // 调入单位编号, read-only
    QLineEdit *Edit5 = nullptr;          // 备注
    QPushButton *SpeedButton1 = nullptr; // pickers: 负责人,
    QPushButton *SpeedButton2 = nullptr; // 发货员,
    QPushButton *SpeedButton3 = nullptr; // 收货员,
    QPushButton *SpeedButton6 = nullptr; // 复核员,
    QPushButton *SpeedButton4 = nullptr; // 调出单位,
    QPushButton *SpeedButton7 = nullptr; // 调入单位
    QPushButton *SpeedButton5 = nullptr; // and the date dialog
    QPushButton *SpeedButton12 = nullptr; // 增加新的货品
    QPushButton *SpeedButton14 = nullptr; // 修改
    QPushButton *SpeedButton13 = nullptr; // 删除
    QTableWidget *StringGrid1 = nullptr;  // goods lines; table row r is grid row r + 1
    QLineEdit *Edit2 = nullptr;           // 条码/编号
    QLineEdit *Edit1 = nullptr;           // 合计金额, read-only
    QLabel *Label9 = nullptr;             // hidden: total of 数量
    QLabel *Label10 = nullptr;            // hidden: total of 辅助数量
    QCheckBox *CheckBox2 = nullptr;       // 打印单据
    QPushButton *SpeedButton8 = nullptr;  // 打印单据(&P)
    QPushButton *BitBtn1 = nullptr;       // 确定(&S)
    QPushButton *BitBtn2 = nullptr;       // 清空(&C)

    QString transferBillId;      // the ID of the last save attempt
    int transferPrintSource = 1; // 1 the grid, 2 the lines of the last save

    void FormShow();
    void getTaskNo();          // the three next numbers
    void showFit();            // WM_GOODS_PICKED
    void mdf();                // WM_LINE_EDITED
    void proSetTime();         // WM_DATE_PICKED
    void SpeedButton12Click(); // goods picker
    void SpeedButton14Click(); // edit the current line
    void SpeedButton13Click(); // delete the current line
    void SpeedButton8Click();  // print the grid
    void BitBtn1Click();       // save
    void BitBtn2Click();       // 清空
    void Edit2KeyPress();      // Enter in the barcode field

    // The transfer as it stands in the form.
    okv::transfers::WorkshopTransferInput transferInput() const;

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
    void refill(QWidget *field);
    void clearForm();
    void printSaved();
    void showError(const std::exception &e);

    bool m_saving = false;
    QList<QWidget *> m_chain; // the header fields the keys walk through, in order
    okv::lines::AmountFields m_amounts;
    okv::BillFormKeys m_keys;
};

inline QPointer<TfrmHuoDiao> frmHuoDiao;

// The main-menu opening: frees the old form, creates one centred, status
// bar, shown modally. Returns the modal result.
int openHuoDiao();
