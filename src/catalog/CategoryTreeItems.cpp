// The widget side of CategoryTree.h: turns the assembled tree into items.
#include "CategoryTree.h"

#include "core/formDataModule.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>

using namespace okv::catalog;

namespace {

// Creating an item with a parent appends it there and gives the parent ownership, so siblings
// appear in list order. The text is for display, while the full record goes into the item's data
// for nodeInfo to read back.
void addItems(QTreeWidgetItem *parent, const std::vector<CategoryNode> &nodes)
{
    for (const CategoryNode &node : nodes) {
        auto *item = new QTreeWidgetItem(parent);
        item->setText(0, nodeText(node.info.serial, node.info.category));
        item->setData(0, NodeInfoRole, QVariant::fromValue(node.info));
        addItems(item, node.children);
    }
}

} // namespace

TNodeInfo nodeInfo(const QTreeWidgetItem *item)
{
    if (!item)
        return {};
    return item->data(0, NodeInfoRole).value<TNodeInfo>();
}

QTreeWidgetItem *makeCategoryRoot(QTreeWidget *tree)
{
    const TNodeInfo info = rootNodeInfo();
    auto *root = new QTreeWidgetItem(tree);
    root->setText(0, nodeText(info.serial, info.category));
    root->setData(0, NodeInfoRole, QVariant::fromValue(info));
    return root;
}

void CreateChildTree(QTreeWidgetItem *node)
{
    if (!node)
        return;
    // The search starts from the stored record, not from the visible text. New items are appended
    // to those already below the node, so a caller that refreshes has to remove the old children
    // first.
    const TNodeInfo info = nodeInfo(node);
    addItems(node, childrenOf(readCategoryRows(okv::db()), info.category, info.level));
}
