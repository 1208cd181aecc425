#pragma once
// "销售退货审核" / "销售退货单": one MDI window for the sales returns in two
// modes (auditListMode). Mode 1 lists the pending returns beside the audit
// panel (Panel5): the selected return's header fields are written back as
// the user leaves them, 通过 approves it financially, 取消 cancels it. Mode 2
// lists the audited returns with the "合计：" row, red when reversed, and
// exports, deletes (privilege flag 51) and hands them to the red-ink
// reversal. Both print the selected return. The logic is in
// SalesReturnAudit.h; the list is the shared list of posted bills in two
// configurations.

#include "SalesAuditWindow.h"
#include "SalesReturnAudit.h"

#include <QPointer>
#include <optional>

class QDateEdit;
class QLineEdit;
class QPushButton;

class TfrmTuiAud : public okv::sales::SalesAuditWindow {
    Q_OBJECT
public:
    explicit TfrmTuiAud(QWidget *parent = nullptr);

    // Top bar, beside the parts every audit window has.
    QDateEdit *DateTimePicker2 = nullptr; // from
    QDateEdit *DateTimePicker3 = nullptr; // to
    QPushButton *SpeedButton8 = nullptr;  // 导出主表
    QPushButton *SpeedButton7 = nullptr;  // 红字反冲
    QPushButton *SpeedButton6 = nullptr;  // 删除
    // The audit panel (mode 1): Edit8 实退款, Edit2 退回单位 and the others
    // every audit window has.
    QWidget *Panel5 = nullptr;
    QLineEdit *Edit5 = nullptr;           // 应退款 (read-only)
    QLineEdit *Edit7 = nullptr;           // 审核人
    QPushButton *SpeedButton2 = nullptr;  // beside 审核人; does nothing
    QDateEdit *DateTimePicker1 = nullptr; // 审核日期

    // ID of the selected return, whose lines and panel are shown; empty when none.
    QString selectedReturnId() const { return selectedBillId(); }
    okv::billlist::PostedListModel *returnList() const { return billList(); }
    okv::billlist::PostedLinesModel *returnLines() const { return billLines(); }

    void SpeedButton5Click(); // 通过
    void SpeedButton3Click(); // 取消
    void SpeedButton6Click(); // 删除
    void SpeedButton7Click(); // 红字反冲
    void SpeedButton8Click(); // 导出主表
    void SpeedButton4Click(); // print

protected:
    // Writes the panel field left back into the selected return.
    bool saveField(QWidget *field) override;
    void amountKeyUp(QWidget *field) override;
};

inline QPointer<TfrmTuiAud> frmTuiAud;

// The main menu's 销售退货审核 (mode 1) and 销售退货单 (mode 2).
void openTuiAud(int mode);
