#pragma once
// "修改类别目录": gives the category dialog's selected node a new name. Only
// that row changes; children keep the old name as their 父项.

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class TfrmChooseLeiBie;

class TfrmMdfbie : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMdfbie(TfrmChooseLeiBie *owner);

    QLabel *Label1 = nullptr;
    QLineEdit *Edit1 = nullptr; // name
    QLineEdit *Edit2 = nullptr; // serial, hidden
    QPushButton *Button1 = nullptr; // 保存 / 编辑
    QPushButton *Button2 = nullptr; // 取消

    void FormShow();
    void Button1Click();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setEditing(bool editing);
    QPointer<TfrmChooseLeiBie> m_owner;
};

inline QPointer<TfrmMdfbie> frmMdfbie;
