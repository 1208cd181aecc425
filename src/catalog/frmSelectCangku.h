#pragma once
// The advanced query "高级查询筛选" of the stock view: conditions added one
// by one, then the stock view's list filled with the goods that meet them.
// Modal; stays open after each search.

#include "AdvancedQuery.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

class TfrmSelectCangku : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelectCangku(QWidget *parent = nullptr);

    QComboBox *ComboBox1 = nullptr; // joiner, hidden until a first condition is added
    QComboBox *ComboBox2 = nullptr; // field
    QComboBox *ComboBox3 = nullptr; // operator
    QLineEdit *Edit1 = nullptr;     // value
    QListWidget *ListBox1 = nullptr;
    QPushButton *btnFind = nullptr;   // 按照条件查找
    QPushButton *btnAdd = nullptr;    // 增加条件
    QPushButton *btnClear = nullptr;  // 清空条件
    QPushButton *btnCancel = nullptr; // 取消查找

    void FormShow();
    void btnFindClick();
    void btnAddClick();
    void btnClearClick();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent *event) override;
};

inline QPointer<TfrmSelectCangku> frmSelectCangku;

// Conditions added since the dialog was last shown or cleared.
inline int stockConditionCount = 0;
// The condition built so far; kept for the whole run, so that reopening the
// dialog can search with it again. 清空条件 empties it.
inline okv::catalog::StockQueryCondition stockQueryCondition;

// The stock view's 高级查询: frees the previous dialog, shows a fresh one
// centred and modal.
void openAdvancedQuery();
