#pragma once
// "请选择客户": the sales form's customer picker. A pick fills currentCustom,
// sends WM_CUSTOMER_PICKED to the sales form and closes.

#include <QDialog>
#include <QPointer>
#include <functional>

class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace okv::partners {
class PartnerGrid;
}

class TfrmChooseCustom : public QDialog {
    Q_OBJECT
public:
    explicit TfrmChooseCustom(QWidget *parent = nullptr);

    QGroupBox *GroupBox1 = nullptr;
    QLabel *Label1 = nullptr;         // "通过客户信息查询(支持首拼码)"
    QLineEdit *Edit1 = nullptr;       // search text
    QPushButton *btnNew = nullptr;    // 新建
    QPushButton *btnModify = nullptr; // 修改
    QTableView *DBGrid1 = nullptr;

    void FormShow();
    void loadAll();
    void Edit1Change();
    void btnNewClick();
    void btnModifyClick();
    void DBGrid1DblClick();
    // The current row into currentCustom, WM_CUSTOMER_PICKED, close; nothing
    // for a row without 客户编号.
    void pickCurrentRow();

    okv::partners::PartnerGrid *grid() const { return m_grid; }

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool FormKeyDown(QObject *watched, QKeyEvent *key);

    okv::partners::PartnerGrid *m_grid = nullptr;
};

inline QPointer<TfrmChooseCustom> frmChooseCustom;

// The form that receives WM_CUSTOMER_PICKED: the sales form sets it once, e.g.
//   customerPickReceiver = [] { return frmsaleBilling.data(); };
// Unset, or returning nullptr while that form is closed: nothing is sent.
inline std::function<QObject *()> customerPickReceiver;

// Frees a picker left from an earlier opening, creates a new one into
// frmChooseCustom, centres it and runs it modally.
int openCustomerPicker();
