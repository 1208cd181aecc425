#include "frmMdfbie.h"

#include "CategoryTree.h"
#include "frmChooseLeiBie.h"

#include "app/formDataModule.h"
#include "app/formMain.h"
#include "app/gUnitVemtrix.h"
#include "platform/MessageBox.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TfrmMdfbie::TfrmMdfbie(TfrmChooseLeiBie *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint), m_owner(owner)
{
    setObjectName(QStringLiteral("frmMdfbie"));
    setWindowTitle(QStringLiteral("修改类别目录"));

    Label1 = new QLabel(QStringLiteral("类别名称"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Label1->setBuddy(Edit1);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setVisible(false);
    Button1 = new QPushButton(QStringLiteral("保存"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("取消"), this);
    Button2->setObjectName(QStringLiteral("Button2"));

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

    Edit1->installEventFilter(this);
    connect(Button1, &QPushButton::clicked, this, &TfrmMdfbie::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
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

void TfrmMdfbie::setEditing(bool editing)
{
    Edit1->setReadOnly(!editing);
    QPalette p = Edit1->palette();
    p.setColor(QPalette::Base, editing ? QColor(Qt::white) : palette().color(QPalette::Button));
    Edit1->setPalette(p);
    Button1->setText(editing ? QStringLiteral("保存") : QStringLiteral("编辑"));
}

void TfrmMdfbie::Button1Click()
{
    if (!m_owner)
        return;
    QTreeWidget *tree = m_owner->TreeView1;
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
    node->setText(0, okv::catalog::nodeText(serial, name));
    TNodeInfo info = nodeInfo(node);
    info.category = name;
    info.name = name;
    node->setData(0, NodeInfoRole, QVariant::fromValue(info));
    setEditing(false);
    tree->expandAll();
}

bool TfrmMdfbie::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Down:
            focusNextChild();
            return true;
        case Qt::Key_Up:
            focusPreviousChild();
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
