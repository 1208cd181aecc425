/*
 * Builds a stock query from conditions added one at a time and fills the stock view's list with
 * the result. Each add extends the shared stockQueryCondition and writes a line to the list box;
 * searching turns that condition into a filter for frmCangKu. The condition outlives the dialog,
 * while the count of added lines starts again at every show.
 */
#include "frmSelectCangku.h"

#include "frmCangKu.h"

#include "views/FormHelpers.h"
#include "views/WindowHelpers.h"
#include "core/formDataModule.h"
#include "views/Workspace.h"
#include "core/gUnitVemtrix.h"
#include "platform/MessageBox.h"
#include "platform/Modal.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace okv::catalog;

using okv::makeButton;

namespace {

QComboBox *makeCombo(QWidget *parent, const char *name, const QStringList &items)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->addItems(items);
    c->setCurrentIndex(0);
    return c;
}

} // namespace

TfrmSelectCangku::TfrmSelectCangku(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmSelectCangku"));
    setWindowTitle(QStringLiteral("高级查询筛选"));

    // The rows of the joiner and operator boxes must stand in the order of their enums, because
    // btnAddClick casts the row index straight to QueryJoiner or QueryOperator.
    ComboBox1 = makeCombo(this, "ComboBox1", joinerCaptions());
    ComboBox1->setVisible(false);
    ComboBox2 = makeCombo(this, "ComboBox2", queryFields());
    ComboBox3 = makeCombo(this, "ComboBox3", operatorCaptions());
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    btnFind = makeButton(QStringLiteral("按照条件查找"), "btnFind", this);
    btnAdd = makeButton(QStringLiteral("增加条件"), "btnAdd", this);
    btnClear = makeButton(QStringLiteral("清空条件"), "btnClear", this);
    btnCancel = makeButton(QStringLiteral("取消查找"), "btnCancel", this);

    auto *row = new QHBoxLayout;
    row->addWidget(ComboBox1);
    row->addWidget(ComboBox2);
    row->addWidget(ComboBox3);
    row->addWidget(Edit1, 1);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {btnFind, btnAdd, btnClear, btnCancel})
        buttons->addWidget(b);
    auto *main = new QVBoxLayout(this);
    main->addLayout(row);
    main->addWidget(ListBox1, 1);
    main->addLayout(buttons);
    resize(520, 300);

    connect(btnFind, &QPushButton::clicked, this, &TfrmSelectCangku::btnFindClick);
    connect(btnAdd, &QPushButton::clicked, this, &TfrmSelectCangku::btnAddClick);
    connect(btnClear, &QPushButton::clicked, this, &TfrmSelectCangku::btnClearClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmSelectCangku::btnCancelClick);
}

void TfrmSelectCangku::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmSelectCangku::FormShow()
{
    // Only the count is reset. A condition kept from an earlier opening can still be searched with
    // until the first new one replaces it.
    stockConditionCount = 0;
    showStatusCaption(windowTitle());
}

void TfrmSelectCangku::btnAddClick()
{
    // The count, not the stored condition, decides what counts as first. Adding A and then B
    // starts from an empty condition, gives A, and then joins B to it. After reopening the count
    // is 0 again, so adding C discards the kept A and B.
    const bool first = stockConditionCount == 0;
    const auto joiner = QueryJoiner(ComboBox1->currentIndex());
    const QString field = ComboBox2->currentText();
    const auto op = QueryOperator(ComboBox3->currentIndex());
    const QString value = Edit1->text();
    stockQueryCondition =
        addCondition(okv::db(), first ? StockQueryCondition() : stockQueryCondition, joiner, field, op, value);
    // From the second condition on a joiner is needed, so its box appears once one condition
    // exists.
    ComboBox1->setVisible(true);
    ListBox1->addItem(conditionLine(first, joiner, field, op, value));
    ++stockConditionCount;
}

void TfrmSelectCangku::btnFindClick()
{
    if (stockQueryCondition.isEmpty()) {
        okv::msg::inform(this, appTitle, QStringLiteral("请增加选择条件"));
        return;
    }
    // With the stock view gone there is no list to fill, and the search does nothing.
    if (frmCangKu)
        frmCangKu->fillList(queryFilter(stockQueryCondition));
}

void TfrmSelectCangku::btnClearClick()
{
    ListBox1->clear();
    // Count, list box and joiner box go back together, so the next add counts as a first condition
    // again.
    stockConditionCount = 0;
    ComboBox1->setVisible(false);
    // Cleared conditions are not searched for again.
    stockQueryCondition = StockQueryCondition();
}

void TfrmSelectCangku::btnCancelClick()
{
    reject();
}

void openAdvancedQuery()
{
    okv::execModal(renewDialog(frmSelectCangku, frmCangKu.data()));
}
