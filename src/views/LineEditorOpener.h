#pragma once
// The goods-line editor "货品信息" is opened by the bill forms and audits of
// several subsystems. The subsystem that owns the editor gives its opener at
// start-up; a bill form opens it on one of its grid rows:
//   openLineEditor(4, StringGrid1, StringGrid1->currentRow());
// and learns about the result through WM_LINE_EDITED, delivered to the form
// registered for the mode once at start-up:
//   okv::lineeditor::registerLineEditedReceiver(4, [] { return frmDiaobo.data(); });

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QTableWidget;

namespace okv::lineeditor {

// One line of the asking form's grid, cells addressed by layout column.
class GridLine {
public:
    virtual ~GridLine() = default;
    virtual QString cell(int column) const = 0;
    virtual void setCell(int column, const QString &text) = 0;
};

// A row of a QTableWidget whose column k is layout column k.
class TableWidgetLine : public GridLine {
public:
    TableWidgetLine(QTableWidget *grid, int row);
    QString cell(int column) const override;
    void setCell(int column, const QString &text) override;

private:
    QPointer<QTableWidget> m_grid;
    int m_row;
};

// The grid modes: 1 TfrmPuch, 2 TfrmPuStore, 3 TfrmCaiGouTui, 4 TfrmDiaobo,
// 5 TfrmHuoDiao, 6 TfrmsaleBilling, 15 TfrmHuoPinDiao.
bool isGridMode(int mode);

// Receivers of WM_LINE_EDITED by grid mode.
using FormVariable = std::function<QObject *()>;
void registerLineEditedReceiver(int mode, FormVariable variable);
// The open form for the mode, or nullptr.
QObject *lineEditedReceiver(int mode);

// Runs the editor modally for `mode` on `line` (none for the stored audit
// line of mode 8) and returns its modal result.
using Opener = std::function<int(int mode, std::shared_ptr<GridLine> line)>;
void setLineEditorOpener(Opener opener);

} // namespace okv::lineeditor

// Sets lineEditorMode := mode and runs the editor on row `row` of `grid`;
// returns its modal result (QDialog::Rejected when no editor is given). After
// 确定 the row holds the edited values and WM_LINE_EDITED has gone to the form
// registered for the mode.
int openLineEditor(int mode, QTableWidget *grid, int row);
// The same on any grid line; mode 8 takes no line.
int openLineEditor(int mode, std::shared_ptr<okv::lineeditor::GridLine> line);
