#pragma once
// The goods-receipt list (采购管理/采购入库单): the posted receipts with the
// 合计 row last and the lines of the current receipt below; search over a date
// range in five modes, delete a header (privilege flag 51), print 入库单,
// export, launch the red-ink reversal. Logic in ReceiptList.h.

#include "BillListWindow.h"
#include "ReceiptList.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;

class TfrmPuchList : public QWidget {
    Q_OBJECT
public:
    explicit TfrmPuchList(QWidget *parent = nullptr);

    QDateEdit *DateTimePicker1 = nullptr; // from date
    QDateEdit *DateTimePicker2 = nullptr; // to date
    QComboBox *ComboBox1 = nullptr;       // search mode
    QLineEdit *EditContent = nullptr;     // search text
    QPushButton *SpeedButton4 = nullptr;  // 查询
    QPushButton *SpeedButton6 = nullptr;  // 导出主表
    QPushButton *SpeedButton5 = nullptr;  // 红字反冲
    QPushButton *SpeedButton1 = nullptr;  // 删除
    QPushButton *SpeedButton2 = nullptr;  // export the lines (picture only)
    QPushButton *SpeedButton3 = nullptr;  // 入库单 (print)
    QTableView *DBGrid1 = nullptr;        // receipts and the 合计 row
    QTabWidget *PageControl1 = nullptr;
    QTableView *DBGrid2 = nullptr;        // lines of the current receipt

    // The receipt whose lines are shown; delete, print and reversal act on it.
    QString selectedBillId;
    qlonglong selectedBillKey = 0; // its 流水号

    okv::purchasing::ReceiptListModel *billList() const { return m_list; }
    okv::purchasing::ReceiptLinesModel *billLines() const { return m_lines; }

    void FormShow();
    void refreshMasterList(); // every posted receipt
    void refreshDetailList(); // the lines of selectedBillId
    void SpeedButton4Click(); // 查询, Enter and each change of the search text
    void ComboBox1Change(int index);
    void SpeedButton1Click(); // 删除
    void SpeedButton5Click(); // 红字反冲
    void SpeedButton3Click(); // print
    void SpeedButton6Click(); // export the receipts
    void SpeedButton2Click(); // export the lines

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool load(const okv::billlist::HeaderFilter &filter);
    void selectFirstBill();
    void selectBill(int row);
    void highlight(int row);
    void takeIfBill(int row);
    void showError(const std::exception &e);

    okv::purchasing::ReceiptListModel *m_list = nullptr;   // ADOQuery17
    okv::purchasing::ReceiptLinesModel *m_lines = nullptr; // ADOQueryRepFit
    okv::billlist::ListWindow m_window;
    bool m_opened = false;
};

inline QPointer<TfrmPuchList> frmPuchList;

// The main menu's opening: the other MDI children closed, the list maximised.
void openPuchList();
