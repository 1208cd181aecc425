#pragma once
// The MDI lists of audited purchase orders (TfrmAlPuchList) and of purchase
// bills (TfrmALPuch): one window configured by its PurchaseListKind. The 合计
// row last, the lines of the current bill below; search over a date range,
// delete (privilege flag 51), print and export. Logic in PurchaseLists.h.

#include "BillListWindow.h"
#include "PurchaseLists.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;

class PurchaseListForm : public QWidget {
    Q_OBJECT
public:
    PurchaseListForm(const okv::purchasing::PurchaseListKind &kind, const char *objectName, QWidget *parent);

    QDateEdit *DateTimePicker1 = nullptr; // from date
    QDateEdit *DateTimePicker2 = nullptr; // to date
    QComboBox *ComboBox1 = nullptr;       // search mode
    QLineEdit *EditContent = nullptr;     // search text
    QPushButton *SpeedButton4 = nullptr;  // 查询
    QPushButton *SpeedButton1 = nullptr;  // 删除
    QPushButton *SpeedButton5 = nullptr;  // 导出主表
    QPushButton *SpeedButton2 = nullptr;  // 导出明细
    QPushButton *SpeedButton3 = nullptr;  // print
    QTableView *DBGrid1 = nullptr;        // headers and the 合计 row
    QTabWidget *PageControl1 = nullptr;
    QTableView *DBGrid2 = nullptr;        // lines of the current bill

    // The bill whose lines are shown; delete and print act on it.
    QString selectedBillId;
    qlonglong selectedBillKey = 0; // its 流水号

    const okv::purchasing::PurchaseListKind &kind() const { return m_kind; }
    okv::purchasing::PurchaseListModel *billList() const { return m_list; }
    okv::purchasing::PurchaseLinesModel *billLines() const { return m_lines; }

    void FormShow();
    void SpeedButton4Click(); // 查询, Enter and each change of the search text
    void ComboBox1Change(int index);
    void SpeedButton1Click(); // 删除
    void SpeedButton3Click(); // print
    void SpeedButton5Click(); // export the headers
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

    const okv::purchasing::PurchaseListKind &m_kind;
    okv::purchasing::PurchaseListModel *m_list = nullptr;
    okv::purchasing::PurchaseLinesModel *m_lines = nullptr;
    okv::billlist::ListWindow m_window;
    bool m_opened = false;
};

// 采购管理/采购订单: the audited purchase orders.
class TfrmAlPuchList : public PurchaseListForm {
    Q_OBJECT
public:
    explicit TfrmAlPuchList(QWidget *parent = nullptr);
};

inline QPointer<TfrmAlPuchList> frmAlPuchList;

// The main menu's opening: the other MDI children closed, the list maximised.
void openAlPuchList();
