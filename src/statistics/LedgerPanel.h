#pragma once
// The top panel both stock ledgers share: the date range, the search field
// and text with 查询, and at the right 高级统计分析 and 导出. The window
// connects its own handlers to the controls.

#include "LedgerTerm.h"

#include <QWidget>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace okv::stats {

class LedgerPanel : public QWidget {
    Q_OBJECT
public:
    explicit LedgerPanel(QWidget *parent = nullptr);

    QDateEdit *DateTimePicker1 = nullptr; // from
    QDateEdit *DateTimePicker2 = nullptr; // to
    QComboBox *ComboBox1 = nullptr;       // 货品编号, 货品名称, 货品仓位, 显示全部
    QLineEdit *Edit1 = nullptr;           // search text
    QPushButton *SpeedButton1 = nullptr;  // 查询
    QPushButton *SpeedButton3 = nullptr;  // 高级统计分析
    QPushButton *SpeedButton2 = nullptr;  // 导出

    // The first day of this month and today.
    void setDefaultDates();
    LedgerRange range() const;
    // The search filter of the chosen field and the text; none for an empty
    // text or 显示全部.
    LedgerTerm searchFilter(const QSqlDatabase &db) const;
    bool showAllChosen() const;
};

} // namespace okv::stats
