#pragma once
// "部门设置": the department catalogue (deptPickerTarget 6, from the main
// menu) and the department picker of the bill forms (targets 2 to 5), which
// writes 部门编号.部门名称 and the code into the asking form and closes.

#include <QDialog>
#include <QPointer>

class QKeyEvent;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSqlQueryModel;
class QTableView;

class TfrmDuty : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDuty(QWidget *parent = nullptr);

    QTableView *DBGrid1 = nullptr;
    QLineEdit *Edit1 = nullptr;       // 部门编号
    QLineEdit *Edit2 = nullptr;       // 部门名称
    QLineEdit *Edit3 = nullptr;       // 联系电话
    QLineEdit *Edit4 = nullptr;       // 职能
    QLineEdit *Edit5 = nullptr;       // 部门经理
    QPlainTextEdit *Memo1 = nullptr;  // 备注
    QPushButton *SpeedButton1 = nullptr; // 新建 / 保存
    QPushButton *SpeedButton2 = nullptr; // 修改 / 保存
    QPushButton *SpeedButton3 = nullptr; // 删除

    void FormShow();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void DBGrid1DblClick();
    // True when no department holds the code typed in Edit1; else says so.
    bool cansave();

    // 流水号 of the row shown in the fields; empty when none.
    QString shownRowKey() const { return m_rowKey; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void done(int result) override;

private:
    void loadList();
    void showRow(int row);
    void selectRow(int row);
    void locateRow(const QString &rowKey);
    void moveCurrentRow(int delta);
    QString cell(int row, int column) const;
    int currentRow() const;
    void pickCurrentRow();
    void setFieldsEditable(bool editable);
    void browseState();
    bool refuse(QWidget *field, const QString &message);
    QWidget *fieldWidget(int field) const;
    void showError(const std::exception &e);

    QSqlQueryModel *m_list = nullptr;
    QString m_rowKey;
};

inline QPointer<TfrmDuty> frmDuty;

// Sets deptPickerTarget, frees a dialog left open and runs a new one
// modally; the dialog frees itself when it closes. Returns its result.
int openDuty(int target);
