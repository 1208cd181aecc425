/*
 * Lays out the search panel, turns its controls into a date range and a search term, and gives the
 * ledger windows a base that passes the controls' signals to virtual handlers. A run that replaces
 * the rows begins with rowsRunStarted, which notes the search and greys the grid. It ends in
 * rowsShown, which takes over the range and that search as the ones shown, or, when stopped or
 * failed, in rowsRunEnded, which puts the controls back to them. rowsShown relies on
 * rowsRunStarted having been called for the same run.
 */
#include "LedgerPanel.h"

#include "LedgerRun.h"

#include "views/FormHelpers.h"
#include "views/Workspace.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QPushButton>
#include <QVBoxLayout>

namespace okv::stats {

LedgerPanel::LedgerPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Panel1"));
    DateTimePicker1 = okv::makeDateEdit("DateTimePicker1", this);
    DateTimePicker2 = okv::makeDateEdit("DateTimePicker2", this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems(searchFieldItems());
    ComboBox1->setCurrentIndex(0);
    Edit1 = okv::makeEdit("Edit1", this);
    SpeedButton1 = okv::makeButton(QStringLiteral("查询"), "SpeedButton1", this);
    SpeedButton3 = okv::makeButton(QStringLiteral("高级统计分析"), "SpeedButton3", this);
    SpeedButton2 = okv::makeButton(QStringLiteral("导出"), "SpeedButton2", this);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->addWidget(new QLabel(QStringLiteral("统计日期："), this));
    row->addWidget(DateTimePicker1);
    row->addWidget(new QLabel(QStringLiteral("至"), this));
    row->addWidget(DateTimePicker2);
    row->addWidget(new QLabel(QStringLiteral("货品信息："), this));
    row->addWidget(ComboBox1);
    row->addWidget(Edit1, 1);
    row->addWidget(SpeedButton1);
    row->addStretch();
    row->addWidget(SpeedButton3);
    row->addWidget(SpeedButton2);
}

void LedgerPanel::setDefaultDates()
{
    // On 17 March this gives 1 to 17 March; on the first of a month both dates are the same day.
    const QDate today = QDate::currentDate();
    DateTimePicker1->setDate(QDate(today.year(), today.month(), 1));
    DateTimePicker2->setDate(today);
}

LedgerRange LedgerPanel::range() const
{
    return {DateTimePicker1->date(), DateTimePicker2->date()};
}

LedgerTerm LedgerPanel::searchFilter(const QSqlDatabase &db) const
{
    // The index is cast straight to the enum, so searchFieldItems() must list its entries in the
    // order of SearchField's values.
    return searchTerm(db, SearchField(ComboBox1->currentIndex()), Edit1->text());
}

bool LedgerPanel::showAllChosen() const
{
    return SearchField(ComboBox1->currentIndex()) == SearchField::ShowAll;
}

LedgerWindow::LedgerWindow(const QString &name, const QString &caption, QWidget *parent) : QWidget(parent)
{
    setObjectName(name);
    setWindowTitle(caption);

    m_panel = new LedgerPanel(this);
    // The same widgets under the window's own names; the panel stays their parent.
    DateTimePicker1 = m_panel->DateTimePicker1;
    DateTimePicker2 = m_panel->DateTimePicker2;
    ComboBox1 = m_panel->ComboBox1;
    Edit1 = m_panel->Edit1;
    SpeedButton1 = m_panel->SpeedButton1;
    SpeedButton3 = m_panel->SpeedButton3;
    SpeedButton2 = m_panel->SpeedButton2;
    m_run = new LedgerRun(this);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_layout->addWidget(m_panel);

    // textChanged also fires when code sets the text, so a change that must not search has to
    // block the signal.
    connect(Edit1, &QLineEdit::textChanged, this, &LedgerWindow::SpeedButton1Click);
    connect(Edit1, &QLineEdit::returnPressed, this, &LedgerWindow::SpeedButton1Click);
    connect(SpeedButton1, &QPushButton::clicked, this, &LedgerWindow::SpeedButton1Click);
    connect(ComboBox1, &QComboBox::activated, this, &LedgerWindow::ComboBox1Change);
    connect(SpeedButton2, &QPushButton::clicked, this, &LedgerWindow::SpeedButton2Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &LedgerWindow::SpeedButton3Click);
    // After a restore the window reads its search afresh from the restored database.
    connect(m_run, &LedgerRun::databaseRenewed, this, &LedgerWindow::SpeedButton1Click);
    // A run dropped by releaseConnection emits neither signal, so the rows stay marked until the
    // search after databaseRenewed.
    connect(m_run, &LedgerRun::stopped, this, &LedgerWindow::rowsRunEnded);
    connect(m_run, &LedgerRun::failed, this, &LedgerWindow::rowsRunEnded);
}

void LedgerWindow::rowsRunStarted()
{
    // Kept apart from the search of the rows shown: with rows for "A" on screen, typing "AB" and
    // then "ABC" overwrites only this one, and a stop goes back to "A".
    m_runSearch = {ComboBox1->currentIndex(), Edit1->text()};
    markRows(true);
}

void LedgerWindow::rowsShown(const LedgerRange &range)
{
    m_shownRange = range;
    m_shownSearch = m_runSearch;
    markRows(false);
}

void LedgerWindow::rowsRunEnded()
{
    // The signals come from any run of m_run; one that did not mark the rows leaves the controls
    // alone.
    if (!m_rowsMarked)
        return;
    markRows(false);
    // Without rows read yet the grid is empty: the dates stay as typed.
    if (m_shownRange) {
        DateTimePicker1->setDate(m_shownRange->from);
        DateTimePicker2->setDate(m_shownRange->to);
        // Put back without starting a run: typing is what starts one.
        const QSignalBlocker quietCombo(ComboBox1);
        const QSignalBlocker quietEdit(Edit1);
        ComboBox1->setCurrentIndex(m_shownSearch.first);
        Edit1->setText(m_shownSearch.second);
    }
}

void LedgerWindow::markRows(bool marked)
{
    // Marking twice must end here: a second pass would save the grey palette as the normal one,
    // and unmarking would leave the grid grey.
    if (marked == m_rowsMarked)
        return;
    m_rowsMarked = marked;
    SpeedButton2->setEnabled(!marked);
    if (!m_rowsGrid)
        return;
    // Greyed in place: the grid keeps the focus and Esc still stops the run.
    if (marked) {
        m_gridPalette = m_rowsGrid->palette();
        QPalette grey = m_gridPalette;
        // The Disabled group already has this colour, so only the other two are changed.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            grey.setColor(group, QPalette::Text, m_gridPalette.color(QPalette::Disabled, QPalette::Text));
        m_rowsGrid->setPalette(grey);
    } else {
        m_rowsGrid->setPalette(m_gridPalette);
    }
}

void LedgerWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    showStatusCaption(windowTitle());
    // Restoring a minimised window shows it again; it keeps its lines then.
    if (m_opened)
        return;
    // Set before FormShow, so that a show event arriving while it runs does not open the window
    // twice.
    m_opened = true;
    FormShow();
}

void LedgerWindow::closeEvent(QCloseEvent *event)
{
    // With a run still awaited, cancel emits stopped at once, so rowsRunEnded has restored the
    // controls before the window closes.
    m_run->cancel();
    QWidget::closeEvent(event);
}

} // namespace okv::stats
