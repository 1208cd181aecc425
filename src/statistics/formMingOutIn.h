#pragma once
// "出入库明细帐": every ledger line of a date range with its source bill, the
// totals row first; lines of reversed postings red and out of the totals.
// Search by goods number, name or location, the condition builder, export.
// The data is in DetailLedger.h.

#include "DetailLedger.h"
#include "LedgerPanel.h"

#include "core/PagedList.h"

#include <QPointer>

class QTableView;

class TfrmMingOutIn : public okv::stats::LedgerWindow {
    Q_OBJECT
public:
    explicit TfrmMingOutIn(QWidget *parent = nullptr);

    QTableView *DBGrid1 = nullptr;

    okv::stats::DetailLedgerModel *ledger() const { return m_model; }

    void FormShow() override;
    void loadLedgerLines(); // the range without a filter
    void SpeedButton1Click() override;
    void ComboBox1Change(int index) override;
    void SpeedButton2Click() override;
    void SpeedButton3Click() override;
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

private:
    void completeTotals(okv::paged::PagedListModel::Totals totals);

    okv::stats::DetailLedgerModel *m_model = nullptr;
    bool m_totalsPending = false;
};

inline QPointer<TfrmMingOutIn> frmMingOutIn;

// 出入库明细帐: the other MDI children close; the one window comes to the front, maximised.
void openMingOutIn();
