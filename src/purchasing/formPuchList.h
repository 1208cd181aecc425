#pragma once
// The goods-receipt list (采购管理/采购入库单): the posted receipts with the
// 合计 row last and the lines of the current receipt below; search over a date
// range in five modes, delete a header (privilege flag 51), print 入库单,
// export, launch the red-ink reversal. Logic in ReceiptList.h.

#include "BillListForm.h"
#include "ReceiptList.h"

#include <QPointer>

class TfrmPuchList : public okv::billlist::ListForm {
    Q_OBJECT
public:
    explicit TfrmPuchList(QWidget *parent = nullptr);

    QPushButton *SpeedButton6 = nullptr; // 导出主表
    QPushButton *SpeedButton5 = nullptr; // 红字反冲
    QPushButton *SpeedButton1 = nullptr; // 删除
    QPushButton *SpeedButton2 = nullptr; // export the lines (picture only)
    QPushButton *SpeedButton3 = nullptr; // 入库单 (print)

    okv::purchasing::ReceiptListModel *billList() const { return m_list; }
    okv::purchasing::ReceiptLinesModel *billLines() const { return m_lines; }

    void SpeedButton1Click(); // 删除
    void SpeedButton5Click(); // 红字反冲
    void SpeedButton3Click(); // print
    void SpeedButton6Click(); // export the receipts
    void SpeedButton2Click(); // export the lines

protected:
    void fillList(const okv::billlist::HeaderFilter &filter) override;
    void fillLines(const QString &billId) override;
    okv::billlist::HeaderFilter searchFilter(int mode, const QString &text, const QDate &from,
                                             const QDate &to) const override;
    void showEvent(QShowEvent *event) override;

private:
    okv::purchasing::ReceiptListModel *m_list = nullptr;   // ADOQuery17
    okv::purchasing::ReceiptLinesModel *m_lines = nullptr; // ADOQueryRepFit
};

inline QPointer<TfrmPuchList> frmPuchList;

// The main menu's opening: the other MDI children closed, the list maximised.
void openPuchList();
