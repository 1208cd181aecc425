#pragma once
// The internal bill list: one MDI child for the posted bills of one kind
// (billKind at opening), the 合计 row last, the lines of the current bill
// below; search over a date range, delete (privilege flag 51), reprint and
// export. The list logic is in InternalBillList.h.

#include "BillListWindow.h"
#include "InternalBillList.h"
#include "Reversal.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QComboBox;
class QDateEdit;
class QEvent;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;

class TfrmDiaoBoList : public QWidget {
    Q_OBJECT
public:
    explicit TfrmDiaoBoList(QWidget *parent = nullptr);

    QWidget *Panel1 = nullptr;
    QDateEdit *DateTimePicker1 = nullptr; // from date
    QDateEdit *DateTimePicker2 = nullptr; // to date
    QComboBox *ComboBox1 = nullptr;       // search mode
    QLineEdit *EditContent = nullptr;     // search text
    QPushButton *SpeedButton4 = nullptr;  // 查询
    QPushButton *SpeedButton6 = nullptr;  // 导出主表
    QPushButton *SpeedButton1 = nullptr;  // 删除
    QPushButton *SpeedButton5 = nullptr;  // 红字反冲
    QPushButton *SpeedButton2 = nullptr;  // 导出 (the lines)
    QPushButton *SpeedButton3 = nullptr;  // print; caption per kind
    QWidget *Panel3 = nullptr;
    QTableView *DBGrid1 = nullptr;        // headers and the 合计 row
    QTabWidget *PageControl1 = nullptr;
    QTableView *DBGrid2 = nullptr;        // lines of the current bill

    // The bill whose lines are shown; delete, print and reversal act on it.
    QString selectedBillId;
    qlonglong selectedBillKey = 0; // its 流水号
    int detailLineCount = 0;       // lines of the last print

    int kind() const { return m_kind; }
    okv::internal::BillListModel *billList() const { return m_list; }
    okv::internal::BillLinesModel *billLines() const { return m_lines; }

    void FormShow();
    // The main menu's opening of kind `kind` on this window.
    void openKind(int kind);
    void refreshMasterList(); // the opening query
    void refreshDetailList(); // the lines of selectedBillId

    void EditContentChange();
    void EditContentKeyPress(); // Enter
    void SpeedButton4Click();   // 查询
    void ComboBox1Change(int index);
    void DBGrid1CellClick(int row, int column);
    void DBGrid1ArrowMoved();   // Down or Up moved the highlight
    void SpeedButton1Click();   // 删除
    void SpeedButton5Click();   // 红字反冲
    void SpeedButton3Click();   // print
    void SpeedButton2Click();   // export the lines
    void SpeedButton6Click();   // export the headers
    void exportMasterToExcel();
    void exportDetailToExcel();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyKind(int kind);
    void applyDeletePrivilege();
    void search();
    bool runHeaderQuery(const okv::internal::HeaderFilter &filter);
    void selectFirstBill();
    void selectBill(int row);
    void highlight(int row);
    bool ApplicationEvents1Message(QEvent *event); // the wheel over the grids
    void showError(const std::exception &e);

    okv::internal::BillListModel *m_list = nullptr;   // ADOQuery17
    okv::internal::BillLinesModel *m_lines = nullptr; // ADOQueryRepFit
    okv::billlist::ListWindow m_window;
    int m_kind = 0;
    int m_selectedColumn = okv::internal::LcBillNo;   // the grid's selected column
    bool m_opened = false;
};

inline QPointer<TfrmDiaoBoList> frmDiaoBoList;

// The main-menu opening of the list for kind 1..7: billKind := kind, the other
// MDI children closed, the list created (maximised) or brought to the front,
// then switched to the kind.
void openDiaoBoList(int kind);
