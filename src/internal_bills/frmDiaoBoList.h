#pragma once
// The internal bill list: one MDI child for the posted bills of one kind
// (billKind at opening), the 合计 row last, the lines of the current bill
// below; search over a date range, delete (privilege flag 51), reprint and
// export. The list logic is in InternalBillList.h; the window is the shared
// list window (BillListForm.h).

#include "BillListForm.h"
#include "InternalBillList.h"
#include "Reversal.h"

#include <QPointer>

class TfrmDiaoBoList : public okv::billlist::ListForm {
    Q_OBJECT
public:
    explicit TfrmDiaoBoList(QWidget *parent = nullptr);

    QWidget *Panel1 = nullptr;           // the search bar
    QPushButton *SpeedButton6 = nullptr; // 导出主表
    QPushButton *SpeedButton1 = nullptr; // 删除
    QPushButton *SpeedButton5 = nullptr; // 红字反冲
    QPushButton *SpeedButton2 = nullptr; // 导出 (the lines)
    QPushButton *SpeedButton3 = nullptr; // print; caption per kind
    QWidget *Panel3 = nullptr;           // holds DBGrid1

    int detailLineCount = 0; // lines of the last print

    int kind() const { return m_kind; }
    okv::internal::BillListModel *billList() const { return m_list; }
    okv::internal::BillLinesModel *billLines() const { return m_lines; }

    void FormShow() override;
    // The main menu's opening of kind `kind` on this window.
    void openKind(int kind);

    void SpeedButton1Click(); // 删除
    void SpeedButton5Click(); // 红字反冲
    void SpeedButton3Click(); // print
    void SpeedButton2Click(); // export the lines
    void SpeedButton6Click(); // export the headers
    void exportMasterToExcel();
    void exportDetailToExcel();

protected:
    void fillList(const okv::billlist::HeaderFilter &filter) override;
    void fillLines(const QString &billId) override;
    okv::billlist::HeaderFilter searchFilter(int mode, const QString &text, const QDate &from,
                                             const QDate &to) const override;
    // A bill is taken only in a column that shows a field of the kind; the
    // highlight keeps the column last current.
    bool takesColumn(int column) const override { return m_list->columnHasField(column); }
    int cursorColumn() const override { return m_selectedColumn; }

private:
    void applyKind(int kind);

    okv::internal::BillListModel *m_list = nullptr;   // ADOQuery17
    okv::internal::BillLinesModel *m_lines = nullptr; // ADOQueryRepFit
    int m_kind = 0;
    int m_selectedColumn = okv::internal::LcBillNo;
};

inline QPointer<TfrmDiaoBoList> frmDiaoBoList;

// The main-menu opening of the list for kind 1..7: billKind := kind, the other
// MDI children closed, the list created (maximised) or brought to the front,
// then switched to the kind.
void openDiaoBoList(int kind);
