#pragma once
// "修改密码": the logged-in operator changes his own password after proving
// the old one.

#include <QDialog>
#include <QPointer>

class QLineEdit;
class QPushButton;

class TfrmMdfPwd : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMdfPwd(QWidget *parent = nullptr);

    QLineEdit *Edit1 = nullptr; // 用户名, read-only
    QLineEdit *Edit2 = nullptr; // 旧密码
    QLineEdit *Edit3 = nullptr; // 新密码
    QLineEdit *Edit4 = nullptr; // 确认密码
    QPushButton *SpeedButton1 = nullptr; // 确定 / 修改 / 保存
    QPushButton *SpeedButton2 = nullptr; // 关闭

    void FormShow();
    void SpeedButton1Click();
    void SpeedButton2Click();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setPasswordFieldsEditable(bool editable);
};

inline QPointer<TfrmMdfPwd> frmMdfPwd;
