#pragma once
// The purchase-order entry form "采购订货": header fields from lists and
// pickers, goods lines from the goods picker or the barcode field, edited in
// the grid (数量, 单价) or the line editor (mode 1), saved pending through
// saveOrder (PurchaseOrders.h) and printed from the grid or the stored lines.

#include "PurchaseOrders.h"
#include "SavedBill.h"

#include "BillFormKeys.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TfrmPuch : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPuch(QWidget *parent = nullptr);

    QLineEdit *EditNo = nullptr;          // 订单号, read-only
    QComboBox *ComboBox2 = nullptr;       // 负责人
    QPushButton *SpeedButton7 = nullptr;  // its employee picker
    QLineEdit *EditDate = nullptr;        // 制单日期
    QPushButton *SpeedButton1 = nullptr;  // date dialog
    QComboBox *ComboBox3 = nullptr;       // 申请人
    QPushButton *SpeedButton8 = nullptr;
    QComboBox *ComboBox1 = nullptr;       // 供应商, from the supplier picker only
    QPushButton *SpeedButton3 = nullptr;
    QComboBox *ComboBox4 = nullptr;       // 开票员
    QPushButton *SpeedButton9 = nullptr;
    QLineEdit *EditMemo = nullptr;        // 备注
    QLineEdit *Edit2 = nullptr;           // 原始编号, hidden and never filled
    QPushButton *SpeedButton4 = nullptr;  // 增加新的货品
    QPushButton *SpeedButton5 = nullptr;  // 根据警戒库存查询(&A)
    QPushButton *SpeedButton10 = nullptr; // 修改
    QPushButton *SpeedButton11 = nullptr; // 删除
    QTableWidget *StringGrid1 = nullptr;  // goods lines; table row r is grid row r + 1
    QLineEdit *Edit1 = nullptr;           // 条码/编号
    QLabel *Label4 = nullptr;             // 金额合计
    QLabel *Label7 = nullptr;             // hidden: 数量合计
    QLabel *Label12 = nullptr;            // hidden: 辅助数量合计
    QCheckBox *CheckBox1 = nullptr;       // 打印单据
    QPushButton *SpeedButton12 = nullptr; // 打印(&P)
    QPushButton *BitBtn1 = nullptr;       // 确定(&S)
    QPushButton *BitBtn2 = nullptr;       // 清空(&C)

    void FormShow();
    void getTaskNo();          // next order number into EditNo
    void showFit();            // WM_GOODS_PICKED
    void mdf();                // WM_LINE_EDITED
    void proSetTime();         // WM_DATE_PICKED
    void SpeedButton1Click();  // date dialog
    void SpeedButton4Click();  // goods picker, all goods
    void SpeedButton5Click();  // goods picker, below the alert stock
    void SpeedButton10Click(); // edit the current line
    void SpeedButton11Click(); // delete the current line
    void SpeedButton12Click(); // print from the grid
    void BitBtn1Click();       // save
    void BitBtn2Click();       // 清空
    void Edit1KeyPress();      // Enter in the barcode field
    void savesuoyou();

    // Table row of the first line holding currentFit's goods (编号, 名称, 仓位), or -1.
    int shifoucunzai() const;
    // The order as it stands in the form.
    okv::purchasing::OrderInput orderInput() const;
    // What prints: the grid (1, 打印(&P)) or the stored lines of the last save (2).
    int printSource() const { return m_printSource; }

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    friend class PuchCellDelegate;
    void buildHeader();
    QString cell(int row, int column) const;
    void placeFitLine();
    void openGoodsPickerForLines(int listFilter);
    void recomputeTotals();
    void cellTextEdited(int row, int column, const QString &text);
    void clearForm();
    void printOrder();
    void reloadStaff(QComboBox *box);
    bool openFieldPicker(QWidget *field);
    bool navigate(QWidget *field, QKeyEvent *key);
    void showError(const std::exception &e);

    int m_printSource = 0;
    QString m_savedOrderId; // the ID of the last save, for its printout
    okv::views::BillEntry m_entry; // renewed by 清空 and after a save
    QList<QWidget *> m_chain; // the fields the keys walk through, in order
    okv::BillFormKeys m_keys;
};

inline QPointer<TfrmPuch> frmPuch;

// The main-menu opening: frees the old form, creates one centred, status bar,
// shown modally. Returns the modal result.
int openPuch();
