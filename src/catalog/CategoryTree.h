#pragma once
// The category tree of 类别目录. Children name their parent by 类别 and sit
// one 级别 below it; the tree is read with one query and assembled here.

#include <QMetaType>
#include <QSqlDatabase>
#include <QString>
#include <Qt>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

// What a tree node stands for. Stored on each item as
// item->data(0, NodeInfoRole) = QVariant::fromValue(TNodeInfo); read it with nodeInfo().
struct TNodeInfo {
    QString category;  // 类别
    QString serial;    // 流水号
    QString name;      // 类别 again
    QString separator; // "\"
    QString level;     // 级别, "0" for the root
};
Q_DECLARE_METATYPE(TNodeInfo)

inline constexpr int NodeInfoRole = Qt::UserRole;

// The record stored on `item`; all-empty for null or an item without one.
TNodeInfo nodeInfo(const QTreeWidgetItem *item);

// Adds the root "0000\全部" (级别 "0") as the tree's only top-level item and returns it.
QTreeWidgetItem *makeCategoryRoot(QTreeWidget *tree);

// Adds the whole subtree of `node` below it (texts "流水号\类别", rows in
// 流水号 order), from one query on okv::db(). Throws okv::DbError.
void CreateChildTree(QTreeWidgetItem *node);

namespace okv::catalog {

// One row of 类别目录.
struct CategoryRow {
    QString serial; // 流水号
    QString name;   // 类别
    QString parent; // 父项
    QString level;  // 级别
};

// A category with everything found below it.
struct CategoryNode {
    TNodeInfo info;
    std::vector<CategoryNode> children;
};

// The root's record: 全部, 0000, 全部, "\", "0".
TNodeInfo rootNodeInfo();

// Every row of 类别目录 in one query, ordered by 流水号.
std::vector<CategoryRow> readCategoryRows(const QSqlDatabase &db);

// The subtree below a node named `parentName` at `parentLevel`: children are
// the rows whose 父项 is that name and whose 级别 is one more, recursively.
std::vector<CategoryNode> childrenOf(const std::vector<CategoryRow> &rows,
                                     const QString &parentName, const QString &parentLevel);

// Node text "流水号\类别"; the name is what follows the first backslash, the
// serial what precedes it.
QString nodeText(const QString &serial, const QString &name);
QString nodeName(const QString &text);
QString nodeSerial(const QString &text);

// Serial of the next category: the last serial (text order) + 1, padded to
// four digits; "0001" for an empty table; empty after "9999".
QString NextCategorySerial(const QSqlDatabase &db);
QString NextCategorySerial();

// Outcome of adding a category under a parent.
struct AddResult {
    enum Status { Added, Duplicate, Empty } status = Added;
    QString serial; // the serial the new row got
};

// Adds `name` (kept as typed) under the parent named `parentName` whose tree
// level is `parentLevel`. Refuses a name that the parent already has
// (Duplicate, checked first) and a blank name (Empty). The serial is taken
// inside the same transaction, so two workstations cannot get the same one.
AddResult addCategory(const QSqlDatabase &db, const QString &name, const QString &parentName,
                      int parentLevel);

// Renames the row with this serial; children keep the old name in 父项.
void renameCategory(const QSqlDatabase &db, const QString &serial, const QString &newName);

// Deletes the category row (by name, level and serial) and, when
// `withChildren`, the rows one level below that name it as parent; both in one
// transaction. Rows deeper down stay.
void deleteCategory(const QSqlDatabase &db, const QString &name, int level, const QString &serial,
                    bool withChildren);

} // namespace okv::catalog
