#pragma once
// The goods-line editor "货品信息": edits one goods line of a bill, either the
// current line of a bill form's goods grid (modes 1-6, 15) or a stored line of
// a pending bill in an audit (mode 8, the line of currentFit.detailRowKey in
// the table of auditKind).
//
// Forms open it through openLineEditor (LineEditorOpener.h) and audits through
// shenhe (AuditLines.h); registerLineEditor gives both this editor.

#include "LineEditor.h"

#include <QDialog>
#include <QPointer>
#include <memory>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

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

// Makes this editor the one that openLineEditor and shenhe run: an old
// editor is freed, a new one created into frmMdf on the line, the discount
// fields shown for mode 6 and for the sales-order audit, centred and run
// modally.
void registerLineEditor();

// The audits' line loop at start-up: this editor, and the goods picker that
// inserts a picked line into an audited bill and then opens the editor on it.
void registerAuditLineHelpers();
