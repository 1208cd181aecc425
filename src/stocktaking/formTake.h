#pragma once
// "库存盘点": counting goods. Counted quantities are typed into the goods
// grid's 实盘数量 and stored at once in 货品目录.盘点库存, so that counting
// spreads over days and workstations; 确认处理 makes the counted rows of the
// selected category (or of all goods) the book stock. The logic is in
// Stocktaking.h and StocktakeLists.h.

#include "PagedList.h"
#include "SavedBill.h"

#include <QPointer>
#include <QWidget>
#include <exception>
#include <utility>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace okv::stocktaking {
class TakeGoodsModel;
struct TakeScope;
} // namespace okv::stocktaking

class TfrmTake : public QWidget {
    Q_OBJECT
public:
    explicit TfrmTake(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;          // "查询："
    QComboBox *ComboBox1 = nullptr;    // search mode
    QLineEdit *EditContent = nullptr;  // search text
    QPushButton *SpeedButton1 = nullptr; // 查询
    QLabel *Label2 = nullptr;          // "经办人："
    QComboBox *ComboBox2 = nullptr;    // 负责人 of the stocktaking
    QTreeWidget *TreeView1 = nullptr;  // categories
    QTableView *DBGrid1 = nullptr;     // goods
    QPushButton *BitBtn2 = nullptr;    // 盘点初始化
    QPushButton *SpeedButton2 = nullptr; // 导出列表
    QPushButton *BitBtn4 = nullptr;    // 确认处理
    QTextEdit *RichEdit2 = nullptr;    // red guidance
    QTextEdit *RichEdit1 = nullptr;    // the steps
    QLineEdit *EditNo = nullptr;       // hidden: the next stocktaking number

    okv::stocktaking::TakeGoodsModel *goodsList() const { return m_goods; }

    void formShow();
    void TreeView1Change(QTreeWidgetItem *node);
    void BitBtn2Click();  // 盘点初始化
    void DBGrid1Exit();   // the grid lost the focus
    void ComboBox1Change(int index);
    void EditContentChange();
    void SpeedButton1Click();
    void ComboBox2Enter();
    void SpeedButton2Click(); // 导出列表
    void BitBtn4Click();      // 确认处理
    void getTaskNo();
    // `stayOn`: the goods row (流水号) the grid stays on; 0: the first row.
    void reloadStocktakeGrid(qlonglong stayOn = 0);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void search();
    // Lists `query`'s goods, the current row on goods row `stayOn` (or the
    // row now in its place), else on the first. False when they cannot be
    // read, the grid then left empty, or the row to stay on cannot be found,
    // the grid then on its first row; told unless `quietly`.
    bool fillGoods(const okv::paged::ListQuery &query, bool quietly = false, qlonglong stayOn = 0);
    void rowLeft(int row);
    // What became of the counts typed and not stored yet. Every action that
    // reads the grid again or acts on the counts stores them first, the text
    // of a count editor still open included: the current row's as the grid's
    // loss of the focus stores it, the others as typed.
    struct TypedCounts {
        bool stored = false;  // a count was stored
        bool refused = false; // the current row's, for its point: it still waits, shown as typed
        bool failed = false;  // the database failed; told, the count still waits
    };
    TypedCounts storeTyped();
    void commitEditor();
    bool gridHasFocus(const QWidget *w) const;
    okv::stocktaking::TakeScope scope() const;
    // The button takes the focus from the grid first, so that its count is stored.
    void takeFocus(QPushButton *button);
    void showError(const std::exception &e);

    okv::stocktaking::TakeGoodsModel *m_goods = nullptr;
    QTreeWidgetItem *m_currentBeforePress = nullptr;
    bool m_opened = false;
    okv::views::BillEntry m_entry; // renewed after a stocktake
    bool m_leaving = false;
    bool m_pressRefuses = false; // 确认处理 is pressed: it names a refused count itself
    // The refused count last told, so that one press tells it once.
    std::pair<qlonglong, QString> m_refusalTold{0, QString()};
};

inline QPointer<TfrmTake> frmTake;

// 货品盘点: the other MDI children close; the one counting window comes to the front, maximised.
void openTake();
