#pragma once
// "初始化数据": the company information and the clearing of business tables
// by groups, after one question.

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TfrmInit : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInit(QWidget *parent = nullptr);

    QLineEdit *EditName = nullptr;      // 公司名称
    QLineEdit *EditPhone = nullptr;     // 电话
    QLineEdit *EditFax = nullptr;       // 传真
    QLineEdit *EditAddress = nullptr;   // 公司地址
    QLineEdit *EditPostcode = nullptr;  // 邮编
    QLineEdit *EditShortName = nullptr; // 公司简称
    QLineEdit *EditUsers = nullptr;     // 用户数, never shown
    QPlainTextEdit *MemoBusiness = nullptr;
    QCheckBox *CheckSignature = nullptr; // 打印单据签字
    // The shown clearing boxes by group (index into okv::admin::clearGroups());
    // null for the five groups that are not shown.
    QList<QCheckBox *> groupBoxes;
    QPushButton *btnAll = nullptr;   // 全选
    QPushButton *btnNone = nullptr;  // 全不选
    QPushButton *btnInit = nullptr;  // 初始化
    QPushButton *btnClose = nullptr; // 关闭

    void FormShow();
    void btnAllClick();
    void btnNoneClick();
    void btnInitClick();

    // The groups "初始化" would clear now.
    QList<int> selectedGroups() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCheckBox *groupBox(const char *caption) const;

    // The unshown groups, chosen by 全选 alone; they stay chosen only while
    // every shown box is ticked.
    bool m_hiddenSelected = false;
    QList<QWidget *> m_enterChain;
};

inline QPointer<TfrmInit> frmInit;
