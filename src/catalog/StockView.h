#pragma once
// The stock view's logic: the goods list with its totals row, read page by
// page so that 100,000 goods rows never have to be read to show one screen;
// the filters of its search modes and trees; deletes; the export table.

#include "Numeric.h"
#include "core/PagedList.h"
#include "platform/db/Database.h"
#include "platform/sheets/WorkbookExport.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace okv::stock {

// Grid columns, in grid order; 流水号 and ID are hidden.
enum Column {
    ColKey,       // 流水号
    ColCode,      // 编号 (the totals label stands here)
    ColName,      // 名称
    ColSpec,      // 规格
    ColAuxUnit,   // 辅助单位
    ColUnit,      // 单位
    ColAuxStock,  // 辅助库存
    ColStock,     // 库存
    ColAlert,     // 警戒库存
    ColBuyPrice,  // 进货价
    ColSellPrice, // 出货价
    ColSupplier,  // 供应商
    ColLocation,  // 仓位
    ColBarcode,   // 条码
    ColId,        // ID
    ColumnCount
};

// Column names of 货品目录 in grid order; also the grid's titles.
const QStringList &columnNames();

// Items of ComboBox1, in this order.
enum class SearchMode {
    Mnemonic = 0,   // 按照货品拼音首字母查询
    Code = 1,       // 按照编号查询
    Name = 2,       // 按照名称查询
    Spec = 3,       // 按照规格查询
    Location = 4,   // 按照仓位查询
    Barcode = 5,    // 按照条码查询
    BelowAlert = 6, // 低于警戒库存查询
    Remark = 7,     // 按照备注查询
    ShowAll = 8,    // 显示全部
};
QStringList searchModeCaptions();

// Label of the totals row: the searches write the full-width colon, the trees
// and the reloads the ASCII one.
inline const QString labelSearch = QStringLiteral("合计：");
inline const QString labelReload = QStringLiteral("合计:");

// The condition a list was filled with. Typed and node texts are bound as
// escaped LIKE patterns, so a quote or % is searched for literally.
struct GoodsFilter {
    enum class Kind { All, Contains, BelowAlert, Custom };
    Kind kind = Kind::All;
    QString column;          // Contains: a column of 货品目录 named by our code
    QString text;            // Contains: the text to find anywhere in it
    QString customCondition; // Custom: SQL over 货品目录's columns with :placeholders
    QVariantMap customBinds; // Custom: placeholder names without the colon
    QString label = labelSearch;

    static GoodsFilter all(const QString &label);
    static GoodsFilter contains(const QString &column, const QString &text, const QString &label);
    static GoodsFilter belowAlert(const QString &label);
    static GoodsFilter custom(const QString &condition, const QVariantMap &binds, const QString &label);
};

// The list for a search: empty text lists all goods; 低于警戒库存查询 ignores
// the text itself; 显示全部 lists all.
GoodsFilter searchFilter(SearchMode mode, const QString &text);
// The lists for the tree nodes; the root lists all goods. A category node
// matches by the name after the first "\" of its text.
GoodsFilter categoryFilter(const QString &nodeText, bool isRoot);
GoodsFilter supplierFilter(const QString &nodeText, bool isRoot);
GoodsFilter locationFilter(const QString &nodeText, bool isRoot);

// Red rows: stock rounded to the nearest whole number (halves to even) below
// the alert stock rounded alike; a missing value counts as 0.
bool isBelowAlert(const QVariant &stock, const QVariant &alert);

// Numbers as the list shows them: general format, at most 15 significant digits.
using okv::numberText;

// The goods list: every goods row of the filter in 流水号 order, then the
// totals row (the filter's label, the sums of 库存 and 辅助库存): a paged
// list whose first reading brings the count and the sums with the first page.
class GoodsListModel : public paged::PagedListModel {
    Q_OBJECT
public:
    enum Role { BelowAlertRole = Qt::UserRole + 1, GoodsRowRole };

    explicit GoodsListModel(const QSqlDatabase &db, QObject *parent = nullptr);

    // Fills the list for `filter` (resets the model). Throws DbError and
    // leaves the list as it was.
    void fill(const GoodsFilter &filter);
    // Runs the filter again (PagedListModel::refresh); a list never filled
    // is filled. Throws DbError.
    void refresh();

    const GoodsFilter &filter() const { return m_filter; }
    qlonglong goodsRowCount() const { return dataRowCount(); }
    bool isGoodsRow(int row) const { return isDataRow(row); }

    qlonglong rowKey(int row) const; // 流水号, 0 for the totals row
    // 流水号 of goods rows among `rows` (the totals row adds nothing), loading
    // pages, not rows, one query each.
    QList<qlonglong> keysOfRows(const QList<int> &rows) const;
    // Row of the goods row with this 流水号 / ID in the current list, or -1.
    int rowOfKey(qlonglong key) const;
    int rowOfId(const QString &id) const;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    GoodsFilter m_filter;
};

// Deletes the goods rows with these 流水号 in one transaction; bills, ledger
// lines and the other locations' rows of the same goods stay. A row that
// held stock leaves a "删除货品" ledger line down to 0. Returns the number of
// rows deleted. Throws DbError (and deletes nothing).
int deleteGoodsRows(const QSqlDatabase &db, const QList<qlonglong> &keys);

// Names for the trees, in table order: purchase suppliers (采购供应商 = 1)
// and storage locations.
QStringList supplierNames(const QSqlDatabase &db);
QStringList locationNames(const QSqlDatabase &db);

// The export of the list: captions 编号 … ID, one row per goods row and the
// totals row, codes and names as text, quantities and prices as numbers, and
// the closing row "满足条件记录的总数为：" + goods rows + "条, 仓库中总的库存金额: "
// + sum of 库存 × 进货价.
okv::workbook::Table exportTable(const QSqlDatabase &db, const GoodsFilter &filter);

} // namespace okv::stock
