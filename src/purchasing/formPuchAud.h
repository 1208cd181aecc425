#pragma once
// "采购审核": the MDI list of pending purchase orders. The auditor corrects
// the current order's header (written back when a field is left) and its
// lines (goods picker and line editor, which tell this form through
// WM_AUDIT_LINE_ADDED/DELETED/EDITED), then approves it into a purchase bill
// or cancels it. The work itself is in PurchaseAudit.h.

#include "PurchaseAudit.h"
#include "PurchaseOrderPrint.h"

#include "AuditWindow.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTableWidget;

class TfrmPuchAud : public QWidget {
    Q_OBJECT
public:
    explicit TfrmPuchAud(QWidget *parent = nullptr);

    // Top bar.
    QComboBox *ComboBoxQuery = nullptr; // search mode
    QLineEdit *EditContent = nullptr;   // search text
    QPushButton *SpeedButton4 = nullptr; // 查询
    QPushButton *SpeedButton3 = nullptr; // print
    // Pending orders and the current order's lines.
    QTableView *DBGrid1 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr;          // 采购订单明细
    QPushButton *SpeedButtonnew = nullptr; // 新建
    QPushButton *SpeedButtonMdf = nullptr; // 修改
    QPushButton *SpeedButtonDel = nullptr; // 删除
    QTableWidget *DBGrid2 = nullptr;
    // Right panel: the current order's header.
    QLineEdit *EditGongMan = nullptr;    // 供应商
    QPushButton *SpeedButton2 = nullptr; // supplier picker
    QLineEdit *EditDate = nullptr;       // 日期
    QPushButton *SpeedButton1 = nullptr; // date dialog
    QComboBox *ComboBoxman = nullptr;    // 负责人
    QLineEdit *EditMemo = nullptr;       // 备注
    QComboBox *ComboBox1 = nullptr;      // 审核人
    QCheckBox *CheckBox1 = nullptr;      // 打印采购单
    QPushButton *SpeedButton5 = nullptr; // 通过
    QPushButton *SpeedButton6 = nullptr; // 取消
    QLineEdit *EditNo = nullptr;         // hidden: the new purchase bill's number

    enum LineColumn { LnId, LnKey, LnNo, LnName, LnSpec, LnUnit, LnQuantity, LnPrice, LnAmount, LnLocation,
                      LnAuxQuantity, LnRatio, LineColumnCount };

    okv::purchasing::PendingOrderList *orderList() const { return m_list; }
    // ID of the current order; empty when there is none.
    QString currentOrder() const { return m_orderId; }

    void FormShow();
    void SpeedButton4Click(); // 查询
    void EditContentChange();
    void ComboBoxQueryChange(int index);
    void SpeedButton1Click(); // date dialog
    void SpeedButton2Click(); // supplier picker
    void SpeedButton5Click(); // 通过
    void SpeedButton6Click(); // 取消
    void SpeedButton3Click(); // print the current order
    void SpeedButtonnewClick();
    void SpeedButtonMdfClick();
    void SpeedButtonDelClick();

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void search();
    // Loads the list and takes its first row as the current order.
    void reloadFirst(okv::purchasing::OrderSearch mode = okv::purchasing::OrderSearch::All,
                     const QString &text = QString());
    // Loads the whole pending list again, its highlight on the current order,
    // which stays current.
    void reloadOnCurrent();
    // Takes the order of the list's row as the current one (none outside the rows).
    void takeOrder(int row);
    void highlight(int row);
    void loadLines();
    void writeBack(QWidget *field);
    QString lineCell(int column) const;
    void showError(const std::exception &e);
    // The stored order or bill in the preview; false when it could not be printed (shown).
    bool printStored(okv::purchasing::PurchasePrint kind, const QString &id);

    okv::purchasing::PendingOrderList *m_list = nullptr;
    QString m_orderId;
    std::unique_ptr<okv::AuditLineActions> m_lines;
    bool m_loaded = false;
};

inline QPointer<TfrmPuchAud> frmPuchAud;

// The main menu's 采购审核: closes the other MDI children and shows the audit maximised.
void openPuchAud();
