#pragma once
// "高级查询筛选": conditions on ledger header and line fields strung together
// and applied to the ledger window that opened the builder. The opener sets
// movementFilterMode and what applying does; the summary (2) keeps the
// builder open after applying, the detail ledger (1) closes it.

#include "LedgerTerm.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

// The conditions added and not cleared; reset when the builder is shown.
inline int movementConditionCount = 0;
// The combined condition with its bound values; empty when none was added.
inline okv::stats::LedgerTerm movementConditionText;

class TfrmSelect : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelect(QWidget *parent = nullptr);

    // Runs the opener's statements with the combined condition.
    std::function<void(const okv::stats::LedgerTerm &)> apply;

    QComboBox *ComboBox1 = nullptr; // 并且, 或者, 排除
    QComboBox *ComboBox2 = nullptr; // the eleven fields
    QComboBox *ComboBox3 = nullptr; // 等于(=), 包含(like)
    QLineEdit *Edit1 = nullptr;     // the value
    QListWidget *ListBox1 = nullptr;
    QPushButton *SpeedButton2 = nullptr; // 增加条件
    QPushButton *SpeedButton3 = nullptr; // 清空条件
    QPushButton *SpeedButton1 = nullptr; // 按照条件查找
    QPushButton *SpeedButton4 = nullptr; // 取消查找

    void FormShow();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton1Click();
    void SpeedButton4Click();

protected:
    void showEvent(QShowEvent *event) override;
};

inline QPointer<TfrmSelect> frmSelect;

// Frees the builder left from the last opening, creates it centred with
// `apply` and shows it modally; the caller sets movementFilterMode first.
int openSelect(std::function<void(const okv::stats::LedgerTerm &)> apply);
