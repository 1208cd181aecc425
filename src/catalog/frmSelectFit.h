#pragma once
// The goods picker "选择货品": every bill form and audit adds goods lines
// through it. The opener sets fitPickerTarget, fitPriceBasis, fitListFilter,
// fitHandover and fitListLayout first, then calls openGoodsPicker(). Each pick
// hands one line over (GoodsPicker.h) and the picker stays open.

#include <QDialog>
#include <QPointer>
#include <functional>

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;

namespace okv::paged {
class PagedListModel;
struct ListQuery;
}

class TfrmSelectFit : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelectFit(QWidget *parent = nullptr);

    QComboBox *ComboBoxQuery = nullptr; // "显示全部", "按照助记码查询"
    QLineEdit *EditContent = nullptr;
    QPushButton *btnQuery = nullptr;    // 查询
    QPushButton *btnNew = nullptr;      // 新建
    QPushButton *btnModify = nullptr;   // 修改
    QPushButton *btnOK = nullptr;       // 确定
    QPushButton *btnCancel = nullptr;   // 取消
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr;       // "待选择的货品"
    QLabel *Label1 = nullptr;           // the red hint line
    QTableView *DBGrid1 = nullptr;

    void FormShow();
    // The whole list of the current filter; the search text is not applied.
    void ReloadPickerList();
    void EditContentChange();
    void ComboBoxQueryChange(int index);
    void btnQueryClick();
    void btnOKClick();
    void btnCancelClick();
    void btnNewClick();
    void btnModifyClick();
    void DBGrid1DblClick();
    // Keys seen before the controls; true when handled.
    bool FormKeyDown(QObject *watched, QKeyEvent *key);

    // 流水号 of the list's current row; empty when there is none.
    QString currentRowKey() const;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void done(int result) override;

private:
    void search();
    void showList(const okv::paged::ListQuery &query);
    void moveCurrentRow(int delta);
    void selectRow(int row);
    void locateRow(const QString &rowKey);
    void pickCurrentRow();
    void showError(const std::exception &e);

    okv::paged::PagedListModel *m_list = nullptr; // ADOQuery2
};

inline QPointer<TfrmSelectFit> frmSelectFit;

// The new-goods and modify-goods dialogs open through these once they exist;
// until then 新建 and 修改 stay disabled. The modify opener finds the row in
// goodsRowKey. Each runs its dialog modally and returns when it is closed.
inline std::function<void()> newGoodsDialogOpener;
inline std::function<void()> modifyGoodsDialogOpener;

// Frees a picker left from an earlier opening, creates a new one into
// frmSelectFit, centres it and runs it modally; returns its modal result.
int openGoodsPicker();

namespace okv::picker {
// The goods picker for a bill form's grid: its `target`, prices at 进货价.
void openPurchaseGoodsPicker(int target);

// Gives the audits' line loop (AuditLines.h) this picker: shenhexinjian opens
// it, and each line it inserts into an audited bill opens the line editor
// through shenhe. Called once at start-up.
void registerAuditPicking();
} // namespace okv::picker
