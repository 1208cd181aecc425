#pragma once
// "新建类别": adds categories under the category dialog's selected node; stays
// open for more under the same parent.

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class TfrmChooseLeiBie;

class TfrmNewbie : public QDialog {
    Q_OBJECT
public:
    explicit TfrmNewbie(TfrmChooseLeiBie *owner);

    QLabel *Label1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *Button1 = nullptr; // 保存 / 新建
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

inline QPointer<TfrmNewbie> frmNewbie;
