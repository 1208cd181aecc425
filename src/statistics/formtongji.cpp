/*
 * Shows opening stock, receipts, issues and closing stock in a grid under a second table that
 * serves only as a band of group captions. Opening, searching and the condition builder all go
 * through runSummary and differ in filter and reach. It reads on the run's connection and returns
 * a closure that puts the rows into the window. Export writes the rows held by the model and reads
 * nothing anew.
 */
#include "formtongji.h"

#include "LedgerRun.h"
#include "formSelect.h"

#include "views/FormHelpers.h"
#include "views/WindowHelpers.h"
#include "core/formDataModule.h"
#include "core/gUnitVemtrix.h"
#include "platform/sheets/WorkbookExport.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace okv::stats {

// Texts under captions; the captions are the grid's fixed row.
class SummaryGridModel : public QAbstractTableModel {
public:
    SummaryGridModel(QStringList captions, QObject *parent)
        : QAbstractTableModel(parent), m_captions(std::move(captions))
    {
    }
    // The table is flat, so a valid parent has no children.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_captions.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        // value gives an empty string for a row shorter than the captions, where at would assert;
        // the row itself must exist.
        return m_rows.at(index.row()).value(index.column());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return m_captions.value(section);
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    void setRows(QList<QStringList> rows)
    {
        // The reset brackets the swap because the number of rows may change; views drop their old
        // indexes and selection with it.
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    const QList<QStringList> &rows() const { return m_rows; }

private:
    QStringList m_captions;
    QList<QStringList> m_rows;
};

} // namespace okv::stats

using namespace okv::stats;

namespace {

// The word between the given numbers of blanks.
QString padded(int before, const QString &word, int after)
{
    return QString(before, QLatin1Char(' ')) + word + QString(after, QLatin1Char(' '));
}

// One width per entry of gridCaptions, in pixels; a run's result puts the columns back to these.
const QList<int> gridWidths = {80, 80, 80, 80, 78, 178, 90, 88, 90, 88, 150};
// The grid's columns that each band caption names: 货品属性 0 to 4, 上期结存
// 5, 本期入库 6 and 7, 本期出库 8 and 9, 期末存量 10.
const QList<std::pair<int, int>> bandSpans = {{0, 4}, {5, 5}, {6, 7}, {8, 9}, {10, 10}};

QStringList bandCaptions()
{
    // Header texts are left-aligned, so the leading blanks decide where each word stands in its
    // band.
    return {padded(52, QStringLiteral("货品属性"), 0), padded(13, QStringLiteral("上期结存"), 17),
            padded(13, QStringLiteral("本期入库"), 17), padded(13, QStringLiteral("本期出库"), 17),
            padded(1, QStringLiteral("期末存量"), 15)};
}

QStringList gridCaptions()
{
    const QString amount = QStringLiteral("金额"), quantity = QStringLiteral("数量");
    // Order follows bandSpans: five goods properties, the opening quantity, quantity and amount
    // received, quantity and amount issued, the closing quantity. 数量 and 金额 repeat, and only the
    // band above tells them apart.
    return {padded(8, QStringLiteral("编号"), 5), padded(8, QStringLiteral("名称"), 5),
            padded(8, QStringLiteral("规格"), 5), padded(8, QStringLiteral("单位"), 5),
            padded(8, QStringLiteral("仓位"), 5), padded(14, quantity, 17),
            padded(8, quantity, 6),                padded(8, amount, 6),
            padded(8, quantity, 6),                padded(8, amount, 6),
            padded(6, quantity, 18)};
}

void setWidths(QTableView *grid, const QList<int> &widths)
{
    for (int c = 0; c < widths.size(); ++c)
        grid->setColumnWidth(c, widths[c]);
}

// Each band caption as wide as the columns it names, and scrolled with them.
void alignBand(QTableView *band, const QTableView *grid)
{
    // At the widths in gridWidths the bands come to 80 + 80 + 80 + 80 + 78 = 398, then 178, 90 +
    // 88 = 178, again 178, and 150.
    for (int b = 0; b < bandSpans.size(); ++b) {
        int width = 0;
        for (int c = bandSpans[b].first; c <= bandSpans[b].second; ++c)
            width += grid->columnWidth(c);
        band->setColumnWidth(b, width);
    }
    // Only the header needs the offset, since the band has no rows.
    band->horizontalHeader()->setOffset(grid->horizontalHeader()->offset());
}

QTableView *makeGrid(const char *name, QAbstractItemModel *model, const QList<int> &widths, QWidget *parent)
{
    auto *grid = new QTableView(parent);
    grid->setObjectName(QLatin1String(name));
    grid->setModel(model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(22);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->horizontalHeader()->setMinimumSectionSize(20);
    // Last, because the columns exist only once the model is set.
    setWidths(grid, widths);
    return grid;
}

} // namespace

Tfrmtongji::Tfrmtongji(QWidget *parent)
    : LedgerWindow(QStringLiteral("frmtongji"), QStringLiteral("出入库汇总帐"), parent)
{
    auto *band = new SummaryGridModel(bandCaptions(), this);
    // No widths here; alignBand derives them from the grid.
    StringGrid2 = makeGrid("StringGrid2", band, {}, this);
    StringGrid2->setFocusPolicy(Qt::NoFocus);
    StringGrid2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Just the header and the frame above and below it, as the band never has rows.
    StringGrid2->setFixedHeight(StringGrid2->horizontalHeader()->sizeHint().height() + 2 * StringGrid2->frameWidth());
    m_rows = new SummaryGridModel(gridCaptions(), this);
    StringGrid1 = makeGrid("StringGrid1", m_rows, gridWidths, this);
    m_rowsGrid = StringGrid1;
    // The band follows the grid's columns as they are resized and scrolled.
    const auto align = [this] { alignBand(StringGrid2, StringGrid1); };
    connect(StringGrid1->horizontalHeader(), &QHeaderView::sectionResized, this, align);
    connect(StringGrid1->horizontalScrollBar(), &QScrollBar::valueChanged, this, align);
    // makeGrid set the widths before the signals were connected, so the first alignment is made by
    // hand.
    align();

    m_layout->setSpacing(0);
    m_layout->addWidget(StringGrid2);
    m_layout->addWidget(StringGrid1, 1);
    okv::stepRowsOnWheel(StringGrid1, {}, okv::WheelRows::WhileFocused);
}

void Tfrmtongji::FormShow()
{
    m_panel->setDefaultDates();
    runSummary({}, FilterReach::RowsOnly);
}

void Tfrmtongji::runSummary(const LedgerTerm &filter, FilterReach reach)
{
    const LedgerRange range = m_panel->range();
    rowsRunStarted();
    m_run->start([this, range, filter, reach](const QSqlDatabase &db) -> std::function<void()> {
        // Declared outside the block so the snapshot ends before the rows are handed over.
        QList<QStringList> rows;
        {
            // Its two statements read one state of the ledger.
            const LedgerSnapshot snapshot(db);
            rows = summaryGridRows(movementSummary(db, range, filter, reach));
        }
        // mutable allows the captured rows to be moved into the model instead of copied.
        return [this, range, rows = std::move(rows)]() mutable {
            m_rows->setRows(std::move(rows));
            rowsShown(range);
            // A new model state lays the columns out afresh.
            setWidths(StringGrid1, gridWidths);
        };
    });
}

void Tfrmtongji::SpeedButton1Click()
{
    // An empty text or 显示全部 gives no filter.
    runSummary(m_panel->searchFilter(okv::db()), FilterReach::RowsOnly);
}

void Tfrmtongji::ComboBox1Change(int)
{
    // Another field waits for the text to change, Enter or 查询.
    if (Edit1->text().isEmpty() || m_panel->showAllChosen())
        runSummary({}, FilterReach::RowsOnly);
}

void Tfrmtongji::SpeedButton2Click()
{
    exportLedgerToExcel();
}

void Tfrmtongji::SpeedButton3Click()
{
    movementFilterMode = 2;
    // The builder stays open after applying in mode 2 and keeps the callback; the QPointer turns
    // null if this window is destroyed meanwhile, and applying then does nothing.
    QPointer<Tfrmtongji> self(this);
    openSelect([self](const LedgerTerm &condition) {
        if (self)
            self->runSummary(condition, FilterReach::RowsAndSums);
    });
}

void Tfrmtongji::exportLedgerToExcel()
{
    // The totals row alone: nothing to export; rows being replaced are not exported.
    if (m_rows->rowCount() <= 1 || rowsMarked())
        return;
    using okv::workbook::CellKind;
    okv::workbook::Table table;
    // The sheet has no band, so 入库 and 出库 are written into the captions that the grid shows as
    // plain 数量 and 金额.
    const QStringList captions = {QStringLiteral("编号"),     QStringLiteral("名称"),     QStringLiteral("规格"),
                                  QStringLiteral("单位"),     QStringLiteral("仓位"),     QStringLiteral("上期结存"),
                                  QStringLiteral("入库数量"), QStringLiteral("入库金额"), QStringLiteral("出库数量"),
                                  QStringLiteral("出库金额"), QStringLiteral("期末结存")};
    // Columns 0 to 4 are text, 5 to 10 numbers: 仓位 is the last text column, 上期结存 the first number.
    for (int c = 0; c < captions.size(); ++c)
        table.columns << okv::workbook::Column{captions[c], c < 5 ? CellKind::Text : CellKind::Number};
    for (const QStringList &row : m_rows->rows()) {
        // A row without 编号 leaves its sheet row empty.
        QVariantList values;
        // One null per cell keeps the row's place, so later rows do not move up.
        for (const QString &text : row)
            values << (row.value(0).isEmpty() ? QVariant() : QVariant(text));
        table.rows << values;
    }
    okv::workbook::exportTable(this, table);
}

void openTongji()
{
    openMaximizedList(frmtongji);
}
