/*
 * Builds one filter from several conditions in a modal dialog and hands it to the opener through a
 * callback. Adding a condition extends the list, the shared term and the shared count together,
 * and clearing empties all three, so the count equals the number of list rows. Term and count
 * outlive the dialog; showing it resets them, while the list starts empty because openSelect
 * creates a new dialog each time.
 */
#include "formSelect.h"

#include "MovementCondition.h"

#include "views/FormHelpers.h"
#include "views/WindowHelpers.h"
#include "core/formDataModule.h"
#include "core/gUnitVemtrix.h"
#include "platform/MessageBox.h"
#include "platform/Modal.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace okv::stats;

namespace {

QComboBox *makeList(const char *name, const QStringList &items, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->addItems(items);
    box->setCurrentIndex(0);
    return box;
}

} // namespace

TfrmSelect::TfrmSelect(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmSelect"));
    setWindowTitle(QStringLiteral("高级查询筛选"));

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    ComboBox1 = makeList("ComboBox1", conditionCombinerItems(), panel);
    ComboBox1->setMinimumWidth(70);
    // A first condition has nothing to be joined to; SpeedButton2Click shows the combiner once one
    // is in the list.
    ComboBox1->hide();
    ComboBox2 = makeList("ComboBox2", conditionFieldItems(), panel);
    ComboBox3 = makeList("ComboBox3", conditionOperatorItems(), panel);
    Edit1 = okv::makeEdit("Edit1", panel);
    ListBox1 = new QListWidget(panel);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    SpeedButton2 = okv::makeButton(QStringLiteral("增加条件"), "SpeedButton2", panel);
    SpeedButton3 = okv::makeButton(QStringLiteral("清空条件"), "SpeedButton3", panel);
    SpeedButton1 = okv::makeButton(QStringLiteral("按照条件查找"), "SpeedButton1", panel);
    SpeedButton4 = okv::makeButton(QStringLiteral("取消查找"), "SpeedButton4", panel);

    auto *inputs = new QHBoxLayout;
    // The combiner keeps its place while hidden, so the other inputs stay put.
    QSizePolicy keep = ComboBox1->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    ComboBox1->setSizePolicy(keep);
    inputs->addWidget(ComboBox1);
    inputs->addWidget(ComboBox2);
    inputs->addWidget(ComboBox3);
    inputs->addWidget(Edit1, 1);
    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {SpeedButton2, SpeedButton3, SpeedButton1, SpeedButton4})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *grid = new QGridLayout(panel);
    grid->addLayout(inputs, 0, 0);
    grid->addWidget(ListBox1, 1, 0);
    grid->addLayout(buttons, 0, 1, 2, 1);
    grid->setRowStretch(1, 1);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->addWidget(panel);
    setFixedSize(560, 253);

    connect(SpeedButton2, &QPushButton::clicked, this, &TfrmSelect::SpeedButton2Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TfrmSelect::SpeedButton3Click);
    connect(SpeedButton1, &QPushButton::clicked, this, &TfrmSelect::SpeedButton1Click);
    connect(SpeedButton4, &QPushButton::clicked, this, &TfrmSelect::SpeedButton4Click);
}

void TfrmSelect::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as on restoring a minimised
    // window; resetting then would drop the term while its conditions are still listed.
    if (!event->spontaneous())
        FormShow();
}

void TfrmSelect::FormShow()
{
    movementConditionCount = 0;
    movementConditionText = {};
}

void TfrmSelect::SpeedButton2Click()
{
    ConditionInput c;
    // The list positions are cast straight to the enums, so the item lists must keep the order of
    // the enumerators.
    c.combiner = ConditionCombiner(ComboBox1->currentIndex());
    c.field = ConditionField(ComboBox2->currentIndex());
    c.op = ConditionOperator(ComboBox3->currentIndex());
    c.value = Edit1->text();
    if (movementConditionCount == 0)
        movementConditionText = {};
    // The call extends the shared term and returns the text listed for the condition.
    ListBox1->addItem(addMovementCondition(okv::db(), movementConditionText, c));
    ComboBox1->show();
    ++movementConditionCount;
}

void TfrmSelect::SpeedButton3Click()
{
    while (ListBox1->count() > 0) {
        // takeItem hands ownership of the item to the caller, hence the delete.
        delete ListBox1->takeItem(ListBox1->count() - 1);
        // With three conditions the count runs 2, 1, 0, and the combiner is hidden at 0, ready for
        // a new first condition.
        if (--movementConditionCount == 0)
            ComboBox1->hide();
    }
    movementConditionText = {};
}

void TfrmSelect::SpeedButton1Click()
{
    if (movementConditionText.isEmpty()) {
        okv::msg::inform(this, appTitle, QStringLiteral("请增加选择条件"));
        return;
    }
    // A copy, so the callback's argument does not change with the shared term.
    const okv::stats::LedgerTerm condition = movementConditionText;
    if (apply)
        apply(condition);
    // The summary stays open for further conditions; the detail ledger closes it.
    if (movementFilterMode == 1)
        accept();
}

void TfrmSelect::SpeedButton4Click()
{
    reject();
}

int openSelect(std::function<void(const okv::stats::LedgerTerm &)> apply)
{
    TfrmSelect *dialog = renewDialog(frmSelect);
    // Set before execModal, which returns only after the dialog has closed.
    dialog->apply = std::move(apply);
    return okv::execModal(dialog);
}
