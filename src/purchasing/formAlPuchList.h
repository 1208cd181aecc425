#pragma once
// The MDI lists of audited purchase orders (TfrmAlPuchList) and of purchase
// bills (TfrmALPuch): one window configured by its PurchaseListKind. The 合计
// row last, the lines of the current bill below; search over a date range,
// delete (privilege flag 51), print and export. Logic in PurchaseLists.h.

#include "BillListForm.h"
#include "PurchaseLists.h"

#include <QPointer>

class PurchaseListForm : public okv::billlist::ListForm {
    Q_OBJECT
public:
    PurchaseListForm(const okv::purchasing::PurchaseListKind &kind, const char *objectName, QWidget *parent);

    QPushButton *SpeedButton1 = nullptr; // 删除
    QPushButton *SpeedButton5 = nullptr; // 导出主表
    QPushButton *SpeedButton2 = nullptr; // 导出明细
    QPushButton *SpeedButton3 = nullptr; // print

    const okv::purchasing::PurchaseListKind &kind() const { return m_kind; }
    okv::purchasing::PurchaseListModel *billList() const { return m_list; }
    okv::purchasing::PurchaseLinesModel *billLines() const { return m_lines; }

    void SpeedButton1Click(); // 删除
    void SpeedButton3Click(); // print
    void SpeedButton5Click(); // export the headers
    void SpeedButton2Click(); // export the lines

protected:
    void fillList(const okv::billlist::HeaderFilter &filter) override;
    void fillLines(const QString &billId) override;
    okv::billlist::HeaderFilter searchFilter(int mode, const QString &text, const QDate &from,
                                             const QDate &to) const override;

private:
    const okv::purchasing::PurchaseListKind &m_kind;
    okv::purchasing::PurchaseListModel *m_list = nullptr;
    okv::purchasing::PurchaseLinesModel *m_lines = nullptr;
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
