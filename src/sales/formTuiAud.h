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

#include "SalesReturnAudit.h"

#include <QPointer>
#include <QWidget>
#include <exception>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace okv::billlist {
class PostedLinesModel;
class PostedListModel;
}
namespace okv::sales {
class SalesReturnsPanel;
}

class TfrmTuiAud : public QWidget {
    Q_OBJECT
public:
    explicit TfrmTuiAud(QWidget *parent = nullptr);
    ~TfrmTuiAud() override;

    // Top bar.
    QDateEdit *DateTimePicker2 = nullptr; // from
    QDateEdit *DateTimePicker3 = nullptr; // to
    QComboBox *ComboBox1 = nullptr;       // search mode
    QLineEdit *Edit1 = nullptr;           // search text
    QPushButton *SpeedButton1 = nullptr;  // 查询
    QPushButton *SpeedButton8 = nullptr;  // 导出主表
    QPushButton *SpeedButton7 = nullptr;  // 红字反冲
    QPushButton *SpeedButton6 = nullptr;  // 删除
    QPushButton *SpeedButton9 = nullptr;  // 导出明细
    QPushButton *SpeedButton4 = nullptr;  // 销售退货单 (print)
    // The returns and the selected return's lines.
    QTableView *DBGridsalequote = nullptr;
    QTableView *DBGridSaleFit = nullptr;
    // The audit panel (mode 1).
    QWidget *Panel5 = nullptr;
    QLineEdit *Edit5 = nullptr; // 应退款 (read-only)
    QLineEdit *Edit8 = nullptr; // 实退款
    QLineEdit *Edit9 = nullptr; // 挂账金额
    QLineEdit *Edit2 = nullptr; // 退回单位
    QLineEdit *Edit3 = nullptr; // 联系人
    QLineEdit *Edit4 = nullptr; // 联系电话
    QLineEdit *Edit6 = nullptr; // 地址
    QPlainTextEdit *Memo1 = nullptr; // 备注
    QLineEdit *Edit7 = nullptr;      // 审核人
    QPushButton *SpeedButton2 = nullptr;  // beside 审核人; does nothing
    QDateEdit *DateTimePicker1 = nullptr; // 审核日期
    QPushButton *SpeedButton5 = nullptr;  // 通过
    QPushButton *SpeedButton3 = nullptr;  // 取消

    int mode() const { return m_mode; }
    // The menu's choice while the window is open: the list of the mode again.
    // Another mode starts from its first return; the same mode keeps the
    // selected one.
    void switchMode(int mode);

    // ID of the selected return, whose lines and panel are shown; empty when none.
    QString selectedReturnId() const;
    okv::billlist::PostedListModel *returnList() const;
    okv::billlist::PostedLinesModel *returnLines() const;

    // Every return of the mode, the selected one highlighted again; the lines
    // and the panel stay.
    void refreshMasterList();

    void SpeedButton5Click(); // 通过
    void SpeedButton3Click(); // 取消
    void SpeedButton6Click(); // 删除
    void SpeedButton7Click(); // 红字反冲
    void SpeedButton8Click(); // 导出主表
    void SpeedButton9Click(); // 导出明细
    void SpeedButton4Click(); // print

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class okv::sales::SalesReturnsPanel;
    void enterMode(int mode);
    // The panel from the list's row, as its return becomes selected.
    void showReturnHeader(int row);
    // Writes the panel field left back into the selected return.
    void saveReturnField(QWidget *field);
    // The panel field that has the focus with its text, if any.
    std::optional<std::pair<okv::sales::ReturnField, QString>> fieldBeingEdited() const;
    std::pair<okv::sales::ReturnField, QString> fieldValue(QWidget *field) const;
    // Every return of the mode, `billId` selected again, else the first.
    void reloadOn(const QString &billId);
    void showError(const std::exception &e);

    okv::sales::SalesReturnsPanel *m_panel = nullptr;
    QList<QWidget *> m_fields; // the ten fields written back when left
    int m_mode = 1;
};

inline QPointer<TfrmTuiAud> frmTuiAud;

// The main menu's 销售退货审核 (mode 1) and 销售退货单 (mode 2): sets
// auditListMode, closes the other MDI children and shows the window
// maximised, switching an open one to the mode.
void openTuiAud(int mode);
