/*
 * Connects the forms that own goods lines with the line editor without either knowing the other.
 * The opener and the receivers by mode are stored here at start-up; openLineEditor wraps a table
 * row as a GridLine, records the mode in lineEditorMode and calls the stored opener.
 */
#include "LineEditorOpener.h"

#include "gUnitVemtrix.h"

#include <QDialog>
#include <QHash>
#include <QTableWidget>

namespace okv::lineeditor {

namespace {

// A local static is built on first use, so registering works however early it happens.
QHash<int, FormVariable> &receivers()
{
    static QHash<int, FormVariable> r;
    return r;
}

Opener &opener()
{
    static Opener o;
    return o;
}

} // namespace

TableWidgetLine::TableWidgetLine(QTableWidget *grid, int row) : m_grid(grid), m_row(row) {}

QString TableWidgetLine::cell(int column) const
{
    // The QPointer turns null when the grid is destroyed, so a line that outlives its form reads
    // empty and ignores writes.
    if (!m_grid)
        return QString();
    const QTableWidgetItem *item = m_grid->item(m_row, column);
    return item ? item->text() : QString();
}

void TableWidgetLine::setCell(int column, const QString &text)
{
    // A cell outside the grid would take the new item and drop it.
    if (!m_grid || m_row < 0 || m_row >= m_grid->rowCount() || column < 0 || column >= m_grid->columnCount())
        return;
    if (QTableWidgetItem *item = m_grid->item(m_row, column))
        item->setText(text);
    else
        m_grid->setItem(m_row, column, new QTableWidgetItem(text));
}

bool isGridMode(int mode)
{
    return (mode >= 1 && mode <= 6) || mode == 15;
}

void registerLineEditedReceiver(int mode, FormVariable variable)
{
    // Other modes are ignored; registering a mode again replaces its receiver.
    if (isGridMode(mode))
        receivers().insert(mode, std::move(variable));
}

QObject *lineEditedReceiver(int mode)
{
    const auto it = receivers().constFind(mode);
    return it != receivers().constEnd() && *it ? (*it)() : nullptr;
}

void setLineEditorOpener(Opener o)
{
    opener() = std::move(o);
}

} // namespace okv::lineeditor

int openLineEditor(int mode, QTableWidget *grid, int row)
{
    return openLineEditor(mode, std::make_shared<okv::lineeditor::TableWidgetLine>(grid, row));
}

int openLineEditor(int mode, std::shared_ptr<okv::lineeditor::GridLine> line)
{
    // Set before the opener is checked, so the mode changes even when Rejected is returned.
    lineEditorMode = mode;
    if (!okv::lineeditor::opener())
        return QDialog::Rejected;
    return okv::lineeditor::opener()(mode, std::move(line));
}
