/*
 * Adds categories below the node selected in the category dialog. One press of Button1 unlocks an
 * empty name field, the next saves the name and hangs a new item in the tree; the dialog then
 * stays open for another round.
 */
#include "frmNewbie.h"

#include "CategoryTree.h"
#include "frmChooseLeiBie.h"

#include "core/formDataModule.h"
#include "views/Workspace.h"
#include "core/gUnitVemtrix.h"
#include "platform/MessageBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TfrmNewbie::TfrmNewbie(TfrmChooseLeiBie *owner)
    : CategoryNameDialog(owner, "frmNewbie", QStringLiteral("新建类别"), QStringLiteral("请输入货品类别："),
                         QStringLiteral("新建"))
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *main = new QVBoxLayout(this);
    main->addWidget(Label1);
    main->addWidget(Edit1);
    main->addLayout(buttons);
    resize(280, 120);
}

void TfrmNewbie::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmNewbie::FormShow()
{
    // The serial is taken when the category is saved, not here: another
    // workstation may add one in between.
    Edit1->setFocus();
    showStatusCaption(windowTitle());
}

void TfrmNewbie::Button1Click()
{
    if (!m_owner)
        return;
    QTreeWidget *tree = m_owner->TreeView1;
    // The caption tells the two presses apart: 新建 prepares the field and returns, and only another
    // caption reaches the save.
    if (Button1->text() == QStringLiteral("新建")) {
        setEditing(true);
        Edit1->clear();
        Edit1->setFocus();
        tree->expandAll();
        return;
    }
    // The parent is read at save time, so the category goes under whatever node is selected then,
    // not the one selected at opening.
    QTreeWidgetItem *parent = m_owner->selectedCategoryNode;
    if (!parent)
        return;

    const QString name = Edit1->text();
    okv::catalog::AddResult result;
    try {
        result = okv::catalog::addCategory(okv::db(), name, m_owner->selectedCategoryName(),
                                           treeLevel(parent));
    } catch (const okv::DbError &e) {
        okv::msg::warn(this, appTitle, e.message());
        return;
    }
    // Duplicate and Empty return before setEditing(false), so the user can try another name at
    // once. A duplicate is cleared from the field.
    switch (result.status) {
    case okv::catalog::AddResult::Duplicate:
        okv::msg::inform(this, appTitle, QStringLiteral("存在这样的类别操作被取消！"));
        Edit1->clear();
        tree->expandAll();
        return;
    case okv::catalog::AddResult::Empty:
        okv::msg::inform(this, appTitle, QStringLiteral("不能为空"));
        return;
    case okv::catalog::AddResult::Added:
        break;
    }

    // The item is created only once the row is stored, because its text needs the serial that
    // addCategory returned.
    auto *item = new QTreeWidgetItem(parent);
    item->setText(0, okv::catalog::nodeText(result.serial, name));
    // The level is the parent's plus one, kept as text: under the root, level 0, the new node gets
    // \"1\". Later code reads this record through NodeInfoRole.
    item->setData(0, NodeInfoRole,
                  QVariant::fromValue(TNodeInfo{name, result.serial, name, QStringLiteral("\\"),
                                                QString::number(treeLevel(parent) + 1)}));
    setEditing(false);
    tree->expandAll();
}
