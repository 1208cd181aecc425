#pragma once
// The goods-line editor "货品信息": edits one goods line of a bill, either the
// current line of a bill form's goods grid (modes 1-6, 15) or a stored line of
// a pending bill in an audit (mode 8, the line of currentFit.detailRowKey in
// the table of auditKind).
//
// A bill form opens it on one of its grid rows:
//   openLineEditor(4, StringGrid1, StringGrid1->currentRow());
// and learns about the result through WM_LINE_EDITED, delivered to the form
// registered for the mode once at start-up:
//   okv::lineeditor::registerLineEditedReceiver(4, [] { return frmDiaobo.data(); });
// Column k of the grid holds column k of the mode's layout (column 0 is the
// line number). Audits open it through shenhe() (AuditLines.h).

#include "LineEditor.h"

#include <QDialog>
#include <QPointer>
#include <memory>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace okv::lineeditor {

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

} // namespace okv::lineeditor

class TfrmMdf : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMdf(QWidget *parent = nullptr);

    // Display only.
    QLabel *LabelNo = nullptr;        // 货品编号
    QLabel *LabelName = nullptr;      // 货品名称
    QLabel *LabelSpec = nullptr;      // 规格
    QLabel *LabelBarcode = nullptr;   // 条码
    QLabel *LabelUnit = nullptr;      // 单位
    QLabel *LabelAuxUnit = nullptr;   // 辅助单位
    QLabel *LabelLocation = nullptr;  // 仓位
    QLabel *LabelSupplier = nullptr;  // 供应商
    QLabel *LabelCategory = nullptr;  // 类别
    QLabel *LabelRatio = nullptr;     // "辅助单位：=" ratio "单位"
    QLabel *LabelDiscount = nullptr;  // "折扣："
    QLabel *LabelDiscounted = nullptr; // "折后金额："

    QLineEdit *Edit1 = nullptr; // 数量
    QLineEdit *Edit2 = nullptr; // 辅助数量
    QLineEdit *Edit3 = nullptr; // 单价
    QLineEdit *Edit4 = nullptr; // 金额, read-only
    QLineEdit *Edit5 = nullptr; // 折扣
    QLineEdit *Edit6 = nullptr; // 折后金额, read-only
    QPushButton *SpeedButton1 = nullptr; // 确定
    QPushButton *SpeedButton2 = nullptr; // 取消

    // The grid line that modes 1-6 and 15 edit; set before the dialog is shown.
    void setGridLine(std::shared_ptr<okv::lineeditor::GridLine> line);
    // Shows or hides the two discount captions and Edit5, Edit6.
    void setDiscountShown(bool shown);

    void FormShow();
    void edit1cha();       // 数量 typed
    void Edit2KeyUp();     // 辅助数量 typed
    void Edit3Change();    // 单价 changed or left
    void Edit4Enter();     // 金额 entered
    void Edit5Change();    // 折扣 changed or left
    void SpeedButton1Click();
    void SpeedButton2Click();

    // The values in the fields now.
    okv::lineeditor::LineValues values() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    void setValues(const okv::lineeditor::LineValues &v);
    void applyRatioRule(bool quantityTyped);
    bool moveKey(QLineEdit *edit, QKeyEvent *key);
    void forwardFromAmount();

    std::shared_ptr<okv::lineeditor::GridLine> m_line;
    okv::lineeditor::GoodsFields m_goods; // as shown; its row gives the ratio
    int m_mode = 0;
    int m_auditKind = 0;
    QString m_rowKey;
    bool m_shown = false;
};

inline QPointer<TfrmMdf> frmMdf;

// Sets lineEditorMode := mode, frees an old editor, creates a new one into
// frmMdf on row `row` of `grid`, shows the discount fields for mode 6 only,
// centres it and runs it modally; returns its modal result. After 确定 the
// row holds the edited values and WM_LINE_EDITED has gone to the form
// registered for the mode.
int openLineEditor(int mode, QTableWidget *grid, int row);
// The same on any grid line.
int openLineEditor(int mode, std::shared_ptr<okv::lineeditor::GridLine> line);
