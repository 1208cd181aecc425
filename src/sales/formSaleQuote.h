#pragma once
// "销售订单审核" / "销售订单": one MDI window for the sales orders in two
// modes (auditListMode). Mode 1 lists the pending orders beside the order
// panel: the selected order's header fields are written back as the user
// leaves them, its lines are added, edited and deleted (goods picker and
// line editor, which tell this window through WM_AUDIT_LINE_ADDED/DELETED/
// EDITED), 通过 approves it and 取消 cancels it. Mode 2 lists the audited
// orders with the "合计：" row, exports them and deletes one with its lines
// (privilege flag 51). Both print the selected order. Every action works on
// the selected order, the one whose lines are shown. The logic is in
// SalesOrderAudit.h; the list is the shared list of posted bills in two
// configurations.

#include "SalesOrderAudit.h"

#include <QPointer>
#include <QWidget>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace okv {
class AuditLineActions;
}
namespace okv::billlist {
class PostedLinesModel;
class PostedListModel;
}
namespace okv::sales {
class SalesOrdersPanel;
}

class TfrmSaleQuote : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSaleQuote(QWidget *parent = nullptr);
    ~TfrmSaleQuote() override;

    // Top bar.
    QDateEdit *DateTimePicker1 = nullptr; // from
    QDateEdit *DateTimePicker2 = nullptr; // to
    QComboBox *ComboBox1 = nullptr;       // search mode
    QLineEdit *Edit1 = nullptr;           // search text
    QPushButton *SpeedButton1 = nullptr;  // 查询
    QPushButton *SpeedButton4 = nullptr;  // 销售订单 (print)
    QPushButton *SpeedButton2 = nullptr;  // 删除 (mode 2, flag 51)
    QPushButton *SpeedButton9 = nullptr;  // 导出明细 (mode 2)
    QPushButton *SpeedButton10 = nullptr; // 导出主表 (mode 2)
    // The orders and the selected order's lines, with the line buttons (mode 1).
    QTableView *DBGridsalequote = nullptr;
    QPushButton *SpeedButton6 = nullptr; // 新建
    QPushButton *SpeedButton7 = nullptr; // 修改
    QPushButton *SpeedButton8 = nullptr; // 删除
    QTableView *DBGridSaleFit = nullptr;
    // The order panel (mode 1).
    QWidget *Panel2 = nullptr;
    QLineEdit *Edit7 = nullptr;      // 合计应收 (read-only)
    QLineEdit *Edit8 = nullptr;      // 实际收款
    QLineEdit *Edit9 = nullptr;      // 挂账金额
    QLineEdit *Edit2 = nullptr;      // 购买单位
    QLineEdit *Edit3 = nullptr;      // 联系人
    QLineEdit *Edit4 = nullptr;      // 联系电话
    QLineEdit *Edit6 = nullptr;      // 地址
    QLineEdit *Edit5 = nullptr;      // 传真 (hidden)
    QPlainTextEdit *Memo1 = nullptr; // 备注
    QCheckBox *CheckBox1 = nullptr;  // 打印销售单
    QPushButton *SpeedButton5 = nullptr; // 通过
    QPushButton *SpeedButton3 = nullptr; // 取消
    QLineEdit *No = nullptr;             // the new sales bill's number (hidden)

    int mode() const { return m_mode; }
    // The menu's choice while the window is open: the list of the mode again.
    // Another mode starts from its first order; the same mode keeps the
    // selected one.
    void switchMode(int mode);

    // ID of the selected order, whose lines and header are shown; empty when none.
    QString selectedOrderId() const;
    okv::billlist::PostedListModel *orderList() const;
    okv::billlist::PostedLinesModel *orderLines() const;

    // Every order of the mode, the selected one highlighted again; the lines
    // and the header stay.
    void refreshMasterList();
    void refreshDetailList();

    void SpeedButton6Click();  // 新建
    void SpeedButton7Click();  // 修改
    void SpeedButton8Click();  // 删除 of a line
    void SpeedButton5Click();  // 通过
    void SpeedButton3Click();  // 取消
    void SpeedButton2Click();  // 删除 of an audited order
    void SpeedButton9Click();  // 导出明细
    void SpeedButton10Click(); // 导出主表
    void SpeedButton4Click();  // print

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class okv::sales::SalesOrdersPanel;
    void enterMode(int mode);
    // The header from the list's row, as its order becomes selected.
    void showOrderHeader(int row);
    // Writes the header field left back into the selected order; false when
    // that was refused (said so).
    bool saveHeaderField(QWidget *field);
    // The sales bill an approval has just stored, previewed.
    void printSalesBill(const QString &billId);
    std::pair<okv::sales::OrderField, QString> fieldValue(QWidget *field) const;
    // Every order of the mode, `billId` selected again, else the first.
    void reloadOn(const QString &billId);
    // Sets the lines grid's current line after its lines were read.
    void placeLineCursor();
    QString lineKey() const;
    void showError(const std::exception &e);

    okv::sales::SalesOrdersPanel *m_panel = nullptr;
    std::unique_ptr<okv::AuditLineActions> m_lineActions;
    QList<QWidget *> m_fields; // the nine fields written back when left
    int m_mode = 1;
};

inline QPointer<TfrmSaleQuote> frmSaleQuote;

// The main menu's 销售订单审核 (mode 1) and 销售订单 (mode 2): sets
// auditListMode, closes the other MDI children and shows the window
// maximised, switching an open one to the mode.
void openSaleQuote(int mode);
