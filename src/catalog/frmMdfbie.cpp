/*
 * Renames the node selected in the category dialog. The constructor copies its name and serial,
 * one press of Button1 opens the name for editing, and the next writes it to the database and then
 * to the tree node.
 */
#include "frmMdfbie.h"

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

TfrmMdfbie::TfrmMdfbie(TfrmChooseLeiBie *owner)
    : CategoryNameDialog(owner, "frmMdfbie", QStringLiteral("修改类别目录"), QStringLiteral("类别名称"),
                         QStringLiteral("编辑"))
{
    // Carries the serial from construction to the save, where renameCategory uses it to find the
    // row.
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setVisible(false);

    auto *row = new QHBoxLayout;
    row->addWidget(Label1);
    row->addWidget(Edit1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *main = new QVBoxLayout(this);
    main->addLayout(row);
    main->addLayout(buttons);
    resize(280, 100);

    if (owner && owner->selectedCategoryNode) {
        Edit1->setText(owner->selectedCategoryName());
        Edit2->setText(owner->selectedCategorySerial);
    }
}

void TfrmMdfbie::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmMdfbie::FormShow()
{
    showStatusCaption(windowTitle());
}

void TfrmMdfbie::Button1Click()
{
    if (!m_owner)
        return;
    QTreeWidget *tree = m_owner->TreeView1;
    // The button's caption is the mode switch: 编辑 only unlocks the name, while another caption
    // falls through to the save.
    if (Button1->text() == QStringLiteral("编辑")) {
        setEditing(true);
        Edit1->setFocus();
        tree->expandAll();
        return;
    }
    QTreeWidgetItem *node = m_owner->selectedCategoryNode;
    if (!node)
        return;

    const QString serial = Edit2->text();
    const QString name = Edit1->text();
    try {
        okv::catalog::renameCategory(okv::db(), serial, name);
    } catch (const okv::DbError &e) {
        okv::msg::warn(this, appTitle, e.message());
        return;
    }
    // The tree is touched only after the database accepted the name, so a failed rename leaves the
    // old text showing.
    node->setText(0, okv::catalog::nodeText(serial, name));
    // nodeInfo gives a copy, so the changed record must be stored back; its other values carry
    // over unchanged.
    TNodeInfo info = nodeInfo(node);
    info.category = name;
    info.name = name;
    node->setData(0, NodeInfoRole, QVariant::fromValue(info));
    setEditing(false);
    tree->expandAll();
}
