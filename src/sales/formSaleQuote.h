#pragma once
// "销售订单审核" / "销售订单": one MDI window for the sales orders in two
// modes (auditListMode). Mode 1 lists the pending orders beside the order
// panel: the selected order's header fields are written back as the user
// leaves them, its lines are added, edited and deleted (goods picker and
// line editor, which tell this window through WM_AUDIT_LINE_ADDED/DELETED/
// EDITED), 通过 approves it and 取消 cancels it. Mode 2 lists the audited
// orders with the "合计：" row, exports them and deletes one with its lines
// (privilege flag 51, read when the window opens; a window that has shown
// the pending orders shows no 删除 until it is opened anew). Both print the selected order. Every action works on
// the selected order, the one whose lines are shown. The logic is in
// SalesOrderAudit.h; the list is the shared list of posted bills in two
// configurations.

#include "SalesAuditWindow.h"
#include "SalesOrderAudit.h"

#include <QPointer>
#include <memory>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace okv {
class AuditLineActions;
}

class TfrmSaleQuote : public okv::sales::SalesAuditWindow {
    Q_OBJECT
public:
    explicit TfrmSaleQuote(QWidget *parent = nullptr);
    ~TfrmSaleQuote() override;

    // Top bar, beside the parts every audit window has.
    QDateEdit *DateTimePicker1 = nullptr; // from
    QDateEdit *DateTimePicker2 = nullptr; // to
    QPushButton *SpeedButton2 = nullptr;  // 删除 (mode 2, flag 51)
    QPushButton *SpeedButton10 = nullptr; // 导出主表 (mode 2)
    // The line buttons (mode 1).
    QPushButton *SpeedButton6 = nullptr; // 新建
    QPushButton *SpeedButton7 = nullptr; // 修改
    QPushButton *SpeedButton8 = nullptr; // 删除
    // The order panel (mode 1): Edit8 实际收款, Edit2 购买单位 and the others
    // every audit window has.
    QWidget *Panel2 = nullptr;
    QLineEdit *Edit7 = nullptr;     // 合计应收 (read-only)
    QLineEdit *Edit5 = nullptr;     // 传真 (hidden)
    QCheckBox *CheckBox1 = nullptr; // 打印销售单
    QLineEdit *No = nullptr;        // the new sales bill's number (hidden)

    // ID of the selected order, whose lines and header are shown; empty when none.
    QString selectedOrderId() const { return selectedBillId(); }
    okv::billlist::PostedListModel *orderList() const { return billList(); }
    okv::billlist::PostedLinesModel *orderLines() const { return billLines(); }

    void refreshDetailList();

    void SpeedButton6Click();  // 新建
    void SpeedButton7Click();  // 修改
    void SpeedButton8Click();  // 删除 of a line
    void SpeedButton5Click();  // 通过
    void SpeedButton3Click();  // 取消
    void SpeedButton2Click();  // 删除 of an audited order
    void SpeedButton10Click(); // 导出主表
    void SpeedButton4Click();  // print

protected:
    bool event(QEvent *e) override;
    // Writes the header field left back into the selected order; false when
    // that was refused (said so).
    bool saveField(QWidget *field) override;
    void amountKeyUp(QWidget *field) override;
    // Sets the lines grid's current line after its lines were read.
    void linesShown() override;

private:
    // The sales bill an approval has just stored, previewed.
    void printSalesBill(const QString &billId);
    QString lineKey() const;

    std::unique_ptr<okv::AuditLineActions> m_lineActions;
};

inline QPointer<TfrmSaleQuote> frmSaleQuote;

// The main menu's 销售订单审核 (mode 1) and 销售订单 (mode 2).
void openSaleQuote(int mode);
