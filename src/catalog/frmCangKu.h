#pragma once
// The stock view "货品库存": every goods row with its stock per location,
// narrowed by search, category, supplier or location; low stock in red;
// delete, export and the ways into the goods dialogs. An MDI child opened by
// openStockView(); the list logic is in StockView.h.

#include "StockView.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QComboBox;
class QEvent;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class QWheelEvent;

class TfrmCangKu : public QWidget {
    Q_OBJECT
public:
    explicit TfrmCangKu(QWidget *parent = nullptr);

    QComboBox *ComboBox1 = nullptr;   // search mode
    QLineEdit *EditContent = nullptr; // search text
    QPushButton *btnQuery = nullptr;       // 查询
    QLabel *labelHint = nullptr;           // the red hint on multiple selection
    QPushButton *btnAdvanced = nullptr;    // 高级查询
    QPushButton *btnPrice = nullptr;       // 调价
    QPushButton *btnBelowAlert = nullptr;  // 低于警戒库存
    QPushButton *btnDeleteMany = nullptr;  // 删除多个货品
    QPushButton *btnNew = nullptr;         // 新建
    QPushButton *btnModify = nullptr;      // 修改
    QPushButton *btnDelete = nullptr;      // 删除
    QPushButton *btnExport = nullptr;      // 导出
    QTabWidget *PageControl1 = nullptr;
    QTreeWidget *TreeView1 = nullptr; // 类别
    QTreeWidget *TreeView2 = nullptr; // 供应商
    QTreeWidget *TreeView3 = nullptr; // 仓位
    QTableView *DBGrid1 = nullptr;

    okv::stock::GoodsListModel *goodsList() const { return m_list; }

    void FormShow();
    // Fills the list for `filter`; the advanced query fills it through here.
    void fillList(const okv::stock::GoodsFilter &filter);
    // All goods, label "合计:".
    void ReloadGoodsList();
    // Window messages.
    void newCangkuData();     // WM_GOODS_ADDED
    void tiaojiaCangkuData(); // WM_PRICES_CHANGED
    void mdfCangkuData();     // WM_GOODS_CHANGED: re-run and locate goodsRowKey
    void stockMoved();        // a posting committed: re-run, stay on the current row

    void EditContentChange();
    void ComboBox1Change(int index);
    void btnQueryClick();
    void btnBelowAlertClick();
    void btnDeleteClick();
    void btnDeleteManyClick();
    void btnNewClick();
    void btnModifyClick();
    void btnPriceClick();
    void btnAdvancedClick();
    void btnExportClick();
    void DBGrid1CellClick(int row);
    void DBGrid1DblClick();
    void TreeViewChange(QTreeWidget *tree, QTreeWidgetItem *node);

    // The current row of the grid (-1 when none) and whether it is a goods row.
    int currentRow() const;
    bool onGoodsRow() const;
    // Rows selected in the grid, ascending.
    QList<int> selectedRows() const;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildTrees();
    void search();
    // 修改, double-click and Enter: hand the row over, open the dialog, then
    // re-run the list and find the row again.
    void modifyCurrentRow(bool modal);
    void rerunAndLocate(qlonglong key);
    void makeCurrent(int row, bool addToSelection);
    void stepRow(int delta);
    bool FormKeyDown(QObject *watched, QKeyEvent *key);
    bool FormKeyUp(QObject *watched, QKeyEvent *key);
    bool FormMouseWheel(QWheelEvent *wheel);
    void showError(const okv::DbError &e);

    okv::stock::GoodsListModel *m_list = nullptr; // ADOQueryMuLu
    QTreeWidgetItem *m_currentBeforePress = nullptr;
    bool m_opened = false;
};

inline QPointer<TfrmCangKu> frmCangKu;

// Opens the stock view from the main menu: closes the other MDI children and
// brings the one stock view to the front, borderless and maximised.
void openStockView();

// The dialogs that the stock view opens come with later work; until an opener
// is set, its button stays disabled (and Enter and double-click do nothing).
// modifyGoods finds the row in currentFit.goodsRowKey; modal false shows the
// dialog beside the stock view and returns at once. priceAdjust gets the stock
// view as owner. Each modal opener returns when its dialog is closed.
struct StockViewOpeners {
    std::function<void()> newGoods;
    std::function<void(bool modal)> modifyGoods;
    std::function<void(QWidget *owner)> priceAdjust;
    std::function<void()> advancedQuery;
};
inline StockViewOpeners stockViewOpeners;
