#pragma once
// "用户管理": operators with their password, group and 禁用 flag. The list
// shows no password and no hash; a modify saves the highlighted operator.

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace okv::admin {
enum class OperatorSave;
}

class TfrmUser : public QDialog {
    Q_OBJECT
public:
    explicit TfrmUser(QWidget *parent = nullptr);

    enum class Mode { Browse, New, Modify };
    enum ListColumn { ColName, ColGroup, ColDisabled, ColKey };

    QTableView *DBGrid1 = nullptr;
    // Browse-mode display of the highlighted row.
    QLineEdit *DBComboBox1 = nullptr; // 姓名
    QLineEdit *DBEdit1 = nullptr;     // 密码: never filled
    QLineEdit *DBComboBox2 = nullptr; // 权限
    QCheckBox *DBCheckBox1 = nullptr; // 禁用
    // Entry fields of the new and modify modes.
    QComboBox *ComboBox1 = nullptr; // 姓名, picked from the employees
    QLineEdit *Edit1 = nullptr;     // 密码
    QComboBox *ComboBox2 = nullptr; // 权限
    QPushButton *SpeedButton1 = nullptr; // 新建 / 保存
    QPushButton *SpeedButton2 = nullptr; // 修改 / 保存
    QPushButton *SpeedButton3 = nullptr; // 删除
    QPushButton *SpeedButton4 = nullptr; // 关闭

    Mode mode() const { return m_mode; }

    void FormShow();
    void loadList();
    void ComboBox1Enter();
    void ComboBox2Enter();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showCurrentRow();
    void setEntry(bool entry);
    void backToBrowse();
    // Tells why a save was refused; false when it was not (a modified
    // operator gone meanwhile is no refusal: the list shows what is there).
    bool refused(okv::admin::OperatorSave result);
    qlonglong currentKey() const;
    QString currentText(int column) const;
    bool currentDisabled() const;

    QStandardItemModel *m_model = nullptr;
    Mode m_mode = Mode::Browse;
};

inline QPointer<TfrmUser> frmUser;
