#pragma once
// "选择供应商": picks a supplier for the form that opened it. The opener sets
// supplierPickerTarget, then calls openSupplierPicker(). A pick leaves the
// code in currentCustom.partnerCode, writes ID + "." + 单位名称 into the
// target's field and closes; nothing is sent to the caller.

#include "Suppliers.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QKeyEvent;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;

namespace okv::partners {
class PartnerGrid;
}

class TfrmChooseGYS : public QDialog {
    Q_OBJECT
public:
    explicit TfrmChooseGYS(QWidget *parent = nullptr);

    QComboBox *ComboBox1 = nullptr;      // search mode, "按照助记码查询" at start
    QLineEdit *Edit1 = nullptr;          // search text
    QPushButton *SpeedButton8 = nullptr; // 查询
    QPushButton *btnNew = nullptr;       // 新建
    QPushButton *btnModify = nullptr;    // 修改
    QTableView *DBGrid1 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;     // 备注 of the selected supplier

    void FormShow();
    void loadAll();
    void Edit1Change();
    void ComboBox1Change(int index);
    void SpeedButton8Click();
    void btnNewClick();
    void btnModifyClick();
    void DBGrid1DblClick();
    // The pick: the selected row into the target's field, then close.
    void pickCurrentRow();

    QString currentRowKey() const;
    okv::partners::PartnerGrid *grid() const { return m_grid; }

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void search();
    void runQuery(okv::suppliers::SearchMode mode, const QString &text);
    void showRow(int row);
    bool FormKeyDown(QObject *watched, QKeyEvent *key);

    okv::partners::PartnerGrid *m_grid = nullptr;
    // The statement in force, run again on WM_SUPPLIER_CHANGED.
    okv::suppliers::SearchMode m_mode = okv::suppliers::SearchMode::ShowAll;
    QString m_text;
};

inline QPointer<TfrmChooseGYS> frmChooseGYS;

// The caller's field for a supplierPickerTarget (0, 1, 2, 5, 6, 9): the form
// class and the field's objectName, found through okv::partners::callerField.
struct SupplierTargetField {
    const char *formClass;
    const char *field;
};
const SupplierTargetField *supplierTargetField(int target);

// Creates the picker into frmChooseGYS, centres it and runs it modally; it
// frees itself when it closes. Returns the modal result.
int openSupplierPicker();
