#pragma once
// "出入库汇总帐": per goods row, location, 规格 and 单位 the opening stock,
// receipts, issues and closing stock of a date range, the totals row last.
// Search by goods number, name or location, the condition builder, export.
// The figures come from MovementSummary.h, run beside the window (LedgerRun.h).

#include "LedgerPanel.h"
#include "MovementSummary.h"

#include <QPointer>

class QTableView;

namespace okv::stats {
class SummaryGridModel;
} // namespace okv::stats

class Tfrmtongji : public okv::stats::LedgerWindow {
    Q_OBJECT
public:
    explicit Tfrmtongji(QWidget *parent = nullptr);

    QTableView *StringGrid2 = nullptr; // the upper caption band
    QTableView *StringGrid1 = nullptr; // the result: rows, then the totals row

    void FormShow() override;
    void SpeedButton1Click() override;
    void ComboBox1Change(int index) override;
    void SpeedButton2Click() override;
    void SpeedButton3Click() override;
    void exportLedgerToExcel();
    // A run over the dates shown; its result replaces the grid's rows when in.
    void runSummary(const okv::stats::LedgerTerm &filter, okv::stats::FilterReach reach);

private:
    okv::stats::SummaryGridModel *m_rows = nullptr;
};

inline QPointer<Tfrmtongji> frmtongji;

// 出入库汇总帐: the other MDI children close; the one window comes to the front, maximised.
void openTongji();
