#pragma once
// The warehouse-transfer form "仓库调拨": goods moved from one storage
// location (调出库) to another (调入库). The locations come from the location
// list, 负责人 from its list or the employee picker; goods lines from the goods
// picker or the barcode field, adjusted in the line editor (mode 15). The
// transfer is posted through TransferPosting.h and printed through
// TransferPrint.h, from the grid or with the lines as stored.

#include "BillFormKeys.h"
#include "BillFormParts.h"
#include "TransferPosting.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TfrmHuoPinDiao : public QDialog {
    Q_OBJECT
public:
    explicit TfrmHuoPinDiao(QWidget *parent = nullptr);

    QLineEdit *EditStoreNo = nullptr;     // 调拨单号, read-only
    QComboBox *ComboBox2 = nullptr;       // 负责人, from its list or the employee picker only
    QLineEdit *Edit1Date = nullptr;       // 日期
    QComboBox *ComboBox5 = nullptr;       // 调出库, from the location list only
    QComboBox *ComboBoxRen = nullptr;     // 调入库, from the location list only
    QLineEdit *Edit5 = nullptr;           // 备注
    QPushButton *SpeedButton1 = nullptr;  // the employee picker beside 负责人
    QPushButton *SpeedButton5 = nullptr;  // the date dialog
    QPushButton *SpeedButton4 = nullptr;  // the location list for 调出库
    QPushButton *SpeedButton7 = nullptr;  // and for 调入库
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

    QString transferBillId;      // the ID of the last save attempt, for its print
    int transferPrintSource = 0; // 1 the grid, 2 the lines stored by the last save

    void FormShow();
    void getTaskNo();          // the proposed number into EditStoreNo
    void showFit();            // WM_GOODS_PICKED
    void mdf();                // WM_LINE_EDITED
    void wei();                // WM_LOCATION_PICKED: 调出库
    void wei1();               // WM_LOCATION2_PICKED: 调入库
    void proSetTime();         // WM_DATE_PICKED
    void SpeedButton12Click(); // goods picker
    void SpeedButton14Click(); // edit the current line
    void SpeedButton13Click(); // delete the current line
    void SpeedButton8Click();  // print the grid
    void BitBtn1Click();       // save
    void BitBtn2Click();       // 清空
    void Edit2KeyPress();      // Enter in the barcode field

    // The transfer as it stands in the form.
    okv::transfers::WarehouseTransferInput transferInput() const;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QLayout *buildHeader();
    QLayout *buildFooter();
    void openGoodsPickerForLines();
    void openFieldPicker(QWidget *field);
    void act(const QString &action, QWidget *field); // a step of the key table in `field`
    void clearForm();
    void printStored();
    void showError(const std::exception &e);

    bool m_saving = false;
    okv::lines::AmountFields m_amounts; // 合计金额 and the hidden sums
    okv::BillFormKeys m_keys;
};

inline QPointer<TfrmHuoPinDiao> frmHuoPinDiao;

// The main-menu opening: frees the old form, creates one centred, status
// bar, shown modally. Returns the modal result.
int openHuoPinDiao();
