#pragma once
// "员工目录": the employee directory (staffPickerTarget 36, from the main menu)
// and the employee picker of the bill forms (every other target), which
// writes 工号.姓名 into the asking field and closes.

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QWidget;

namespace okv::staff {
class StaffListModel;
struct Employee;
}

class TfrmYuanGongMuLu : public QDialog {
    Q_OBJECT
public:
    explicit TfrmYuanGongMuLu(QWidget *parent = nullptr);

    QTableView *DBGrid1 = nullptr;
    QGroupBox *GroupBox1 = nullptr;   // role boxes
    QCheckBox *CheckBox1 = nullptr;   // 技术员
    QCheckBox *CheckBox2 = nullptr;   // 仓库管理员
    QCheckBox *CheckBox3 = nullptr;   // 业务员
    QCheckBox *CheckBox4 = nullptr;   // 回访员, hidden
    QCheckBox *CheckBox5 = nullptr;   // 结算/出纳
    QCheckBox *CheckBox6 = nullptr;   // 接车员, hidden, never loaded or written
    QCheckBox *CheckBox7 = nullptr;   // 领料员
    QCheckBox *CheckBox8 = nullptr;   // 报价员, hidden
    QCheckBox *CheckBox9 = nullptr;   // 开票员
    QCheckBox *CheckBox10 = nullptr;  // 发货员
    QCheckBox *CheckBox11 = nullptr;  // 复核员
    QCheckBox *CheckBox12 = nullptr;  // 送货员
    QCheckBox *CheckBox13 = nullptr;  // 验收员
    QCheckBox *CheckBox14 = nullptr;  // 收货员
    QCheckBox *CheckBox15 = nullptr;  // 销售员
    QPushButton *SpeedButton4 = nullptr; // export (icon only)
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr;     // 基本信息
    QWidget *TabSheet2 = nullptr;     // 接车员提成公式, never shown
    QLineEdit *Edit1 = nullptr;       // 工号
    QComboBox *ComboBox1 = nullptr;   // 所在部门
    QLineEdit *Edit2 = nullptr;       // 姓名
    QLineEdit *Edit3 = nullptr;       // 性别
    QLineEdit *Edit4 = nullptr;       // 出生年月
    QLineEdit *Edit5 = nullptr;       // 籍贯
    QLineEdit *Edit6 = nullptr;       // 身份证号
    QLineEdit *Edit7 = nullptr;       // 电话
    QLineEdit *Edit8 = nullptr;       // 手机
    QLineEdit *Edit9 = nullptr;       // 底薪
    QLineEdit *Edit10 = nullptr;      // 津贴
    QLineEdit *Edit11 = nullptr;      // 住址
    QPlainTextEdit *Memo1 = nullptr;  // 备注
    QPushButton *SpeedButton1 = nullptr; // 新建 / 保存
    QPushButton *SpeedButton2 = nullptr; // 修改 / 保存
    QPushButton *SpeedButton3 = nullptr; // 删除

    void FormShow();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void DBGrid1DblClick();
    void ComboBox1Enter();

    // 流水号 of the row shown in the fields (the key of 删除); empty when none.
    QString selectedRowKey() const { return m_rowKey; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void loadList();
    void showRow(int row);
    void selectRow(int row);
    void locateRow(const QString &rowKey);
    void moveCurrentRow(int delta);
    void pickCurrentRow();
    void browseState();
    void editState(bool clear);
    okv::staff::Employee typedEmployee() const;
    QWidget *fieldWidget(int field) const;
    bool refuse(QWidget *field, const QString &message);
    void showError(const std::exception &e);
    QCheckBox *roleBox(int role) const;

    okv::staff::StaffListModel *m_list = nullptr; // ADOQuery18
    QString m_rowKey;
};

inline QPointer<TfrmYuanGongMuLu> frmYuanGongMuLu;

// Sets staffPickerTarget, frees the instance left from the last opening and
// runs a new one modally. Returns the dialog's result.
int openYuanGongMuLu(int target);
