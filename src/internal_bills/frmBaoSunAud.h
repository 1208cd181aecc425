#pragma once
// "货品报损审核": the MDI list of pending loss reports. The auditor edits a
// report's lines (goods picker and line editor, which tell this form through
// WM_AUDIT_LINE_ADDED/DELETED/EDITED), cancels, prints or approves it; the
// work itself is in LossAudit.h.

#include "LossAudit.h"

#include "AuditWindow.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

class TfrmBaoSunAud : public QWidget {
    Q_OBJECT
public:
    explicit TfrmBaoSunAud(QWidget *parent = nullptr);

    // Top bar.
    QPushButton *SpeedButton1 = nullptr; // 查询
    QDateEdit *DateTimePicker1 = nullptr;
    QDateEdit *DateTimePicker2 = nullptr;
    QComboBox *ComboBox1 = nullptr;      // search mode
    QLineEdit *Edit1 = nullptr;          // search text
    QPushButton *SpeedButton4 = nullptr; // 货品报损单 (print)
    // Right bar.
    QPushButton *SpeedButton3 = nullptr; // 取消
    QPushButton *SpeedButton5 = nullptr; // 通过
    QLineEdit *Edit2 = nullptr;          // 审核人
    QPushButton *SpeedButton2 = nullptr; // employee picker
    QDateEdit *DateTimePicker3 = nullptr; // 审核日期
    // Pending reports and the selected report's lines.
    QTableWidget *DBGridsalequote = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr;        // 报损明细
    QPushButton *SpeedButton6 = nullptr; // 新建
    QPushButton *SpeedButton7 = nullptr; // 修改
    QPushButton *SpeedButton8 = nullptr; // 删除
    QTableWidget *DBGridSaleFit = nullptr;

    // Columns of the two grids.
    enum ReportColumn { RepId, RepBillNo, RepDate, RepDepartment, RepClerk, RepTotal, RepDeptCode, RepChecker,
                        RepRemark, RepRowKey, ReportColumnCount };
    enum LineColumn { LineId, LineRowKey, LineNo, LineName, LineSpec, LineUnit, LineQuantity, LinePrice, LineAmount,
                      LineLocation, LineSupplier, LineCategory, LineAuxQuantity, LineAuxUnit, LineColumnCount };

    void FormShow();
    void SpeedButton1Click();  // search
    void Edit1Change();
    void ComboBox1Change(int index);
    void SpeedButton6Click();  // 新建
    void SpeedButton7Click();  // 修改
    void SpeedButton8Click();  // 删除
    void SpeedButton3Click();  // 取消
    void SpeedButton5Click();  // 通过
    void SpeedButton2Click();  // 审核人 picker
    void SpeedButton4Click();  // print

    // ID of the report whose lines are shown; empty when none.
    QString selectedBillId() const { return m_billId; }
    int lineCount() const { return m_lineCount; }

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void search();
    // Fills the pending grid and makes the row of `billId` current (the first
    // row when it is not there), then selects that report.
    void showReports(const QList<okv::internal::LossReport> &reports, const QString &billId = QString());
    void reloadOrdered(const QString &billId);
    void reloadByEntry(const QString &billId);
    // Shows the lines of the pending grid's current row.
    void selectBill();
    void loadLines();
    QString reportCell(int column) const;
    QString lineCell(int column) const;
    void showError(const std::exception &e);

    QList<okv::internal::LossReport> m_reports;
    QString m_billId;
    int m_lineCount = 0;
    std::unique_ptr<okv::AuditLineActions> m_lines;
    bool m_loaded = false;
};

inline QPointer<TfrmBaoSunAud> frmBaoSunAud;

// The main menu's 货品报损审核: closes the other MDI children and shows the audit maximised.
void openBaoSunAud();
