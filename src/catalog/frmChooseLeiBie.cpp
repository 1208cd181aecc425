/*
 * Shows the goods categories as a tree, from which the user picks one for a goods dialog or, with
 * the privilege, adds, changes and deletes them. TreeView1Click copies the selection into
 * selectedCategoryNode, its level and its serial, and the other handlers work from these. A pick
 * goes through the lookup that setCategoryPickField stored for categoryPickerTarget, so this code
 * need not know the goods dialogs. The tree is read once per instance, so a change has to reach
 * both the database and the nodes.
 */
#include "frmChooseLeiBie.h"

#include "CategoryTree.h"
#include "frmMdfbie.h"
#include "frmNewbie.h"

#include "views/FormHelpers.h"
#include "views/WindowHelpers.h"
#include "core/formDataModule.h"
#include "views/Workspace.h"
#include "core/gUnitVemtrix.h"
#include "platform/MessageBox.h"
#include "platform/Modal.h"

#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace okv::catalog {

namespace {
// A static inside a function is built on first use, so lookups can be registered even during
// static initialisation.
QHash<int, CategoryFieldLookup> &pickFields()
{
    static QHash<int, CategoryFieldLookup> fields;
    return fields;
}
} // namespace

// A second lookup for the same target replaces the first. It is called only at the moment of a
// pick, so it can return the field that exists then.
void setCategoryPickField(int target, CategoryFieldLookup lookup)
{
    pickFields().insert(target, std::move(lookup));
}

} // namespace okv::catalog

// Counts the parents: the root gives 0, its children 1, their children 2. A null item also gives
// 0, so level 0 alone does not prove a selection.
int treeLevel(const QTreeWidgetItem *item)
{
    int level = 0;
    for (const QTreeWidgetItem *p = item ? item->parent() : nullptr; p; p = p->parent())
        ++level;
    return level;
}

TfrmChooseLeiBie::TfrmChooseLeiBie(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmChooseLeiBie"));
    setWindowTitle(QStringLiteral("货品的类别"));

    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setColumnCount(1);
    TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    // A double click picks a category here, so it must not also fold the branch.
    TreeView1->setExpandsOnDoubleClick(false);
    TreeView1->installEventFilter(this);

    SpeedButton1 = new QPushButton(QStringLiteral("新建"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton2 = new QPushButton(QStringLiteral("修改"), this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton3 = new QPushButton(QStringLiteral("删除"), this);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    for (QPushButton *b : {SpeedButton1, SpeedButton2, SpeedButton3})
        b->setAutoDefault(false);
    // The goods dialogs open this tree to pick a category from.
    okv::showWithPrivilege(categoriesFlag, {SpeedButton1, SpeedButton2, SpeedButton3});

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(SpeedButton2);
    buttons->addWidget(SpeedButton3);
    buttons->addStretch();
    auto *main = new QVBoxLayout(this);
    main->addLayout(buttons);
    main->addWidget(TreeView1, 1);
    resize(300, 420);

    connect(TreeView1, &QTreeWidget::itemSelectionChanged, this, &TfrmChooseLeiBie::TreeView1Click);
    connect(TreeView1, &QTreeWidget::itemClicked, this, &TfrmChooseLeiBie::TreeView1Click);
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, &TfrmChooseLeiBie::TreeView1DblClick);
    connect(SpeedButton1, &QPushButton::clicked, this, &TfrmChooseLeiBie::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TfrmChooseLeiBie::SpeedButton2Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TfrmChooseLeiBie::SpeedButton3Click);
}

void TfrmChooseLeiBie::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmChooseLeiBie::FormShow()
{
    showStatusCaption(windowTitle());
    // The tree is built once per instance and then kept in step by hand.
    if (m_built)
        return;
    // Set before the query, so after a failed read this instance keeps what it has and does not
    // try again.
    m_built = true;
    QTreeWidgetItem *root = makeCategoryRoot(TreeView1);
    try {
        CreateChildTree(root);
    } catch (const okv::DbError &e) {
        okv::msg::warn(this, appTitle, e.message());
    }
    TreeView1->expandAll();
    TreeView1Click();
}

QString TfrmChooseLeiBie::selectedCategoryName() const
{
    return selectedCategoryNode ? okv::catalog::nodeName(selectedCategoryNode->text(0)) : QString();
}

void TfrmChooseLeiBie::TreeView1Click()
{
    const QList<QTreeWidgetItem *> selected = TreeView1->selectedItems();
    selectedCategoryNode = selected.isEmpty() ? nullptr : selected.first();
    selectedCategoryLevel = treeLevel(selectedCategoryNode);
    selectedCategorySerial =
        selectedCategoryNode ? okv::catalog::nodeSerial(selectedCategoryNode->text(0)) : QString();
}

// Only targets 12 and 13 accept a pick; with others a double click or Enter does nothing. An
// unregistered target yields an empty lookup, which is tested before the call and leaves the field
// null.
void TfrmChooseLeiBie::TreeView1DblClick()
{
    if (!selectedCategoryNode)
        return;
    if (categoryPickerTarget != 12 && categoryPickerTarget != 13)
        return;
    const okv::catalog::CategoryFieldLookup lookup =
        okv::catalog::pickFields().value(categoryPickerTarget);
    QLineEdit *field = lookup ? lookup() : nullptr;
    // The goods dialog is gone: nothing to write into, so the dialog stays.
    if (!field)
        return;
    field->setText(selectedCategoryName());
    accept();
}

bool TfrmChooseLeiBie::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == TreeView1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter counts as a double click; returning true stops it before the tree or the dialog's
        // default handling can act on it.
        if (okv::isEnterKey(key)) {
            TreeView1DblClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmChooseLeiBie::SpeedButton1Click()
{
    if (!okv::mayDo(this, categoriesFlag, QStringLiteral("新建类别")))
        return;
    if (!selectedCategoryNode)
        return;
    // Set before renewDialog builds the new dialog, so the mode is in place when it starts.
    catalogPickerMode = 7;
    okv::execModal(renewDialog(frmNewbie, this));
}

void TfrmChooseLeiBie::SpeedButton2Click()
{
    if (!okv::mayDo(this, categoriesFlag, QStringLiteral("修改类别")))
        return;
    if (!selectedCategoryNode)
        return;
    catalogPickerMode = 8;
    okv::execModal(renewDialog(frmMdfbie, this));
}

void TfrmChooseLeiBie::SpeedButton3Click()
{
    if (!okv::mayDo(this, categoriesFlag, QStringLiteral("删除类别")))
        return;
    QTreeWidgetItem *node = selectedCategoryNode;
    if (!node)
        return;
    const bool hasChildren = node->childCount() > 0;
    const QString question = hasChildren ? QStringLiteral("该节点下还 有子节点一并删除?")
                                         : QStringLiteral("该节点删除吗?");
    if (!okv::msg::ask(this, QStringLiteral("删除多条记录"), question, okv::msg::Buttons::YesNo,
                       okv::msg::Icon::Information))
        return;
    // The database goes first: on an error the node stays in the tree. hasChildren chose the
    // question and also goes to deleteCategory: for a node with two children the user is asked
    // about the subtree and true is passed.
    try {
        okv::catalog::deleteCategory(okv::db(), selectedCategoryName(), selectedCategoryLevel,
                                     selectedCategorySerial, hasChildren);
    } catch (const okv::DbError &e) {
        okv::msg::warn(this, appTitle, e.message());
        return;
    }
    delete node; // takes its subtree along; the selection moves on by itself
    // Reads the selection again so that selectedCategoryNode cannot keep pointing at the freed
    // node.
    TreeView1Click();
    TreeView1->expandAll();
}

void openCategoryDialog()
{
    okv::execModal(renewDialog(frmChooseLeiBie));
}
