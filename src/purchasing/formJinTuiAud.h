#pragma once
// "进货退货审核": the MDI list of pending purchase returns. The auditor picks a
// return, corrects its lines (goods picker and line editor, which tell this
// window through WM_AUDIT_LINE_ADDED/DELETED/EDITED), sets 审核人, 审核日期 and
// the amounts, then approves it (stock out), cancels it or prints it. Every
// action works on the selected return, the one whose lines are shown. The
// list's logic is in ReturnAudit.h, the approval in PurchaseReturns.h.

#include "ReturnAudit.h"

#include "AuditWindow.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableView;

namespace okv::purchasing {
class PendingReturnsPanel;
}

class TfrmJinTuiAud : public QWidget {
    Q_OBJECT
public:
    explicit TfrmJinTuiAud(QWidget *parent = nullptr);
    ~TfrmJinTuiAud() override;

    // Top bar.
    QDateEdit *DateTimePicker1 = nullptr; // from
    QDateEdit *DateTimePicker2 = nullptr; // to
    QComboBox *ComboBox1 = nullptr;       // search mode
    QLineEdit *Edit1 = nullptr;           // search text
    QPushButton *SpeedButton1 = nullptr;  // 查询
    QPushButton *SpeedButton4 = nullptr;  // 进货退货单 (print)
    // Pending returns and the selected return's lines.
    QTableView *DBGridsalequote = nullptr;
    QPushButton *SpeedButton6 = nullptr; // 新建
    QPushButton *SpeedButton7 = nullptr; // 修改
    QPushButton *SpeedButton8 = nullptr; // 删除
    QTableView *DBGridSaleFit = nullptr;
    // Right-hand panel.
    QLineEdit *Edit5 = nullptr;           // 合计应收 (read-only)
    QLineEdit *Edit3 = nullptr;           // 实际收款
    QLineEdit *Edit4 = nullptr;           // 挂账金额
    QLineEdit *Edit2 = nullptr;           // 审核人
    QPushButton *SpeedButton2 = nullptr;  // employee picker
    QDateEdit *DateTimePicker3 = nullptr; // 审核日期
    QPushButton *SpeedButton5 = nullptr;  // 通过
    QPushButton *SpeedButton3 = nullptr;  // 取消

    okv::purchasing::PendingReturnList *returnList() const { return m_list; }
    okv::purchasing::ReturnLinesModel *returnLines() const { return m_lines; }
    // ID of the selected return, whose lines are shown; empty when none.
    QString selectedReturnId() const;

    void SpeedButton6Click(); // 新建
    void SpeedButton7Click(); // 修改
    void SpeedButton8Click(); // 删除
    void SpeedButton2Click(); // 审核人 picker
    void SpeedButton5Click(); // 通过
    void SpeedButton3Click(); // 取消
    void SpeedButton4Click(); // print

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class okv::purchasing::PendingReturnsPanel;
    // The amounts of the list's row and currentBillId, as the row's return becomes selected.
    void takeSelectedReturn(int row);
    // Every pending return from the first row, newest first.
    void reloadFromFirst();
    // Every pending return in the order entered, `billId` still selected.
    void reloadByEntry(const QString &billId);
    // Sets the line grid's current line after its lines were read.
    void placeLineCursor();
    QString lineKey() const;
    void showError(const std::exception &e);

    okv::purchasing::PendingReturnsPanel *m_panel = nullptr;
    okv::purchasing::PendingReturnList *m_list = nullptr;
    okv::purchasing::ReturnLinesModel *m_lines = nullptr;
    std::unique_ptr<okv::AuditLineActions> m_lineActions;
};

inline QPointer<TfrmJinTuiAud> frmJinTuiAud;

// The main menu's 进货退货审核: closes the other MDI children and shows the audit maximised.
void openJinTuiAud();
