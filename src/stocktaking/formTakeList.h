#pragma once
// "盘点单": the posted stocktaking bills, newest last, with the lines of the
// selected one; its four searches, the lines export, the "pandian" print and
// the delete of a header (privilege flag 51). No date range, no totals row
// and no reversal: a stocktaking cannot be undone. The data is in
// StocktakeLists.h.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;

namespace okv::paged {
class PagedListModel;
}

class TfrmTakeList : public QWidget {
    Q_OBJECT
public:
    explicit TfrmTakeList(QWidget *parent = nullptr);

    QComboBox *ComboBox1 = nullptr;      // search mode, editable
    QLineEdit *Edit1 = nullptr;          // search text
    QPushButton *SpeedButton3 = nullptr; // 查询
    QPushButton *SpeedButton1 = nullptr; // 删除
    QPushButton *SpeedButton4 = nullptr; // 盘点单: the print
    QPushButton *SpeedButton2 = nullptr; // the lines export (picture only)
    QTableView *DBGrid1 = nullptr;       // bills
    QTabWidget *PageControl1 = nullptr;
    QTableView *DBGrid2 = nullptr;       // lines of the selected bill

    okv::paged::PagedListModel *billList() const { return m_bills; }
    okv::paged::PagedListModel *billLines() const { return m_lines; }

    // The bill whose lines are shown; print, export and delete act on it.
    QString selectedBillId;
    qlonglong selectedBillKey = 0; // its 流水号
    QString selectedManager;       // its 负责人

    void formShow();
    void refreshMasterList(); // every bill
    void ComboBox1Change(int index);
    void SpeedButton3Click(); // 查询, Enter and each change of the search text
    void SpeedButton1Click(); // 删除
    void SpeedButton2Click(); // export the lines
    void SpeedButton4Click(); // print

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool fillBills(int mode, const QString &text);
    // The bill of `row` becomes the selected one and its lines are shown
    // (with mode 3 and a text, only the matching ones).
    void selectBill(int row, int mode = 0, const QString &text = QString());
    void takeIfBill(int row);
    void highlight(int row);
    void showError(const std::exception &e);

    okv::paged::PagedListModel *m_bills = nullptr;
    okv::paged::PagedListModel *m_lines = nullptr;
    bool m_opened = false;
};

inline QPointer<TfrmTakeList> frmTakeList;

// 货品盘点单: the other MDI children close; the one list comes to the front, maximised.
void openTakeList();
