#pragma once
// "出入库明细帐": every ledger line of a date range with its source bill, the
// totals row first; lines of reversed postings red and out of the totals.
// Search by goods number, name or location, the condition builder, export.
// The data is in DetailLedger.h.

#include "LedgerTerm.h"

#include "app/PagedList.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableView;

namespace okv::stats {
class DetailLedgerModel;
class LedgerPanel;
class LedgerRun;
} // namespace okv::stats

class TfrmMingOutIn : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMingOutIn(QWidget *parent = nullptr);

    QDateEdit *DateTimePicker1 = nullptr;
    QDateEdit *DateTimePicker2 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *SpeedButton1 = nullptr; // 查询
    QPushButton *SpeedButton3 = nullptr; // 高级统计分析
    QPushButton *SpeedButton2 = nullptr; // 导出
    QTableView *DBGrid1 = nullptr;

    okv::stats::DetailLedgerModel *ledger() const { return m_model; }
    okv::stats::LedgerRun *ledgerRun() const { return m_run; }

    void FormShow();
    void loadLedgerLines();   // the range without a filter
    void SpeedButton1Click(); // 查询, every change of the search text, Enter in it
    void ComboBox1Change(int index);
    void SpeedButton2Click(); // 导出
    void SpeedButton3Click(); // 高级统计分析
    // Asks first, then reads every line on the run's connection and writes
    // the workbook; a newer run or closing the window cancels it.
    void exportLedgerToExcel();
    // The lines of the dates shown that also meet `extra`, read on the run's
    // own connection while the window keeps painting: the first page shows
    // as soon as it is read, the totals row and the rows beyond it when the
    // sums arrive. A newer run supersedes both.
    void runLedger(const okv::stats::LedgerTerm &extra);
    // The totals row of the lines shown is still to come.
    bool totalsPending() const { return m_totalsPending; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void completeTotals(okv::paged::PagedListModel::Totals totals);

    okv::stats::LedgerPanel *m_panel = nullptr;
    okv::stats::DetailLedgerModel *m_model = nullptr;
    okv::stats::LedgerRun *m_run = nullptr;
    bool m_opened = false;
    bool m_totalsPending = false;
};

inline QPointer<TfrmMingOutIn> frmMingOutIn;

// 出入库明细帐: the other MDI children close; the one window comes to the front, maximised.
void openMingOutIn();
