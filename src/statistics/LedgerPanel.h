#pragma once
// The top panel both stock ledgers share: the date range, the search field
// and text with 查询, and at the right 高级统计分析 and 导出; and the window
// both are built on, which wires its handlers to the panel.

#include "LedgerTerm.h"

#include <QPalette>
#include <QWidget>
#include <optional>

class QCloseEvent;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QVBoxLayout;

namespace okv::stats {

class LedgerRun;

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

// A ledger window: the panel above what the window adds to `m_layout`, the
// handlers wired to the panel's controls, and the run beside the window.
class LedgerWindow : public QWidget {
    Q_OBJECT
public:
    QDateEdit *DateTimePicker1 = nullptr;
    QDateEdit *DateTimePicker2 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *SpeedButton1 = nullptr; // 查询
    QPushButton *SpeedButton3 = nullptr; // 高级统计分析
    QPushButton *SpeedButton2 = nullptr; // 导出

    LedgerRun *ledgerRun() const { return m_run; }
    // The rows shown are being replaced by a run: greyed, not exported.
    bool rowsMarked() const { return m_rowsMarked; }

    virtual void FormShow() = 0;
    virtual void SpeedButton1Click() = 0; // 查询, every change of the search text, Enter in it
    virtual void ComboBox1Change(int index) = 0;
    virtual void SpeedButton2Click() = 0; // 导出
    virtual void SpeedButton3Click() = 0; // 高级统计分析

protected:
    LedgerWindow(const QString &name, const QString &caption, QWidget *parent);
    void showEvent(QShowEvent *event) override;
    // A run still going is stopped on the server: its result has no window.
    void closeEvent(QCloseEvent *event) override;

    // The rows never stand under dates they were not read for. A run that
    // replaces them marks them until it delivers; stopped or failed, the
    // dates and the search go back to those the rows were read for.
    void rowsRunStarted();
    // The rows now in `m_rowsGrid` were read for `range`.
    void rowsShown(const LedgerRange &range);

    LedgerPanel *m_panel = nullptr;
    LedgerRun *m_run = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_rowsGrid = nullptr; // the grid of the rows, set by the window

private:
    void markRows(bool marked);
    void rowsRunEnded();

    bool m_opened = false;
    bool m_rowsMarked = false;
    std::optional<LedgerRange> m_shownRange;
    // The search field and text of the last run started, and of the rows shown.
    std::pair<int, QString> m_runSearch, m_shownSearch;
    QPalette m_gridPalette;
};

} // namespace okv::stats
