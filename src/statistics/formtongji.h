#pragma once
// "出入库汇总帐": per goods row, location, 规格 and 单位 the opening stock,
// receipts, issues and closing stock of a date range, the totals row last.
// Search by goods number, name or location, the condition builder, export.
// The figures come from MovementSummary.h, run beside the window (LedgerRun.h).

#include "LedgerTerm.h"
#include "MovementSummary.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableView;

namespace okv::stats {
class LedgerPanel;
class LedgerRun;
class SummaryGridModel;
} // namespace okv::stats

class Tfrmtongji : public QWidget {
    Q_OBJECT
public:
    explicit Tfrmtongji(QWidget *parent = nullptr);

    QDateEdit *DateTimePicker1 = nullptr;
    QDateEdit *DateTimePicker2 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *SpeedButton1 = nullptr; // 查询
    QPushButton *SpeedButton3 = nullptr; // 高级统计分析
    QPushButton *SpeedButton2 = nullptr; // 导出
    QTableView *StringGrid2 = nullptr;   // the upper caption band
    QTableView *StringGrid1 = nullptr;   // the result: rows, then the totals row

    okv::stats::LedgerRun *ledgerRun() const { return m_run; }

    void FormShow();
    void SpeedButton1Click(); // 查询, every change of the search text, Enter in it
    void ComboBox1Change(int index);
    void SpeedButton2Click(); // 导出
    void SpeedButton3Click(); // 高级统计分析
    void exportLedgerToExcel();
    // A run over the dates shown; its result replaces the grid's rows when in.
    void runSummary(const okv::stats::LedgerTerm &filter, okv::stats::FilterReach reach);

protected:
    void showEvent(QShowEvent *event) override;

private:
    okv::stats::LedgerPanel *m_panel = nullptr;
    okv::stats::SummaryGridModel *m_rows = nullptr;
    okv::stats::LedgerRun *m_run = nullptr;
    bool m_opened = false;
};

inline QPointer<Tfrmtongji> frmtongji;

// 出入库汇总帐: the other MDI children close; the one window comes to the front, maximised.
void openTongji();
