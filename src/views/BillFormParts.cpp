/*
 * Builds the shared parts of the bill dialogs and gives them their behaviour. buildGoodsBillPage
 * stacks title, header, line buttons, grid and footer on the form, while amountBar and fieldGrid
 * return layouts for the caller to place. AmountFields writes the grid's sums into the amount
 * fields and works out paid from owed or owed from paid. walkBillForm turns Enter and the arrow
 * keys into focus moves and picker calls. watchBillFields belongs after the widgets are built, as
 * it reaches only children that exist by then.
 */
#include "BillFormParts.h"

#include "FormHelpers.h"
#include "GoodsLineGrid.h"
#include "Numeric.h"
#include "UiHabits.h"

#include <QComboBox>
#include <QDialog>
#include <QVBoxLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <optional>

namespace okv::lines {

namespace {

// An amount field's text as a number; nothing for a text that is none (a lone ".").
std::optional<double> amount(const QLineEdit *field)
{
    bool ok = false;
    const double v = field->text().trimmed().toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

} // namespace

QComboBox *makePickOnlyBox(const char *name, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setEditable(false);
    box->setMinimumWidth(120);
    okv::fitField(box, okv::FieldKind::Staff);
    return box;
}

QLineEdit *makeAmountEdit(const char *name, QWidget *parent)
{
    QLineEdit *e = okv::makeEdit(name, parent);
    e->setText(QStringLiteral("0"));
    e->setMaxLength(20);
    // Lets through unfinished entries such as "12." or ".5" but no sign. It checks typing only:
    // setText passes it by, so a computed 100 - 120 can still put a negative number in the field.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), e));
    return e;
}

QPushButton *makePickerButton(const char *name, QWidget *parent)
{
    QPushButton *b = okv::makeButton(QStringLiteral("…"), name, parent);
    // A click leaves the focus where it was and Tab skips the button, which is why
    // connectPickerButtons sets the focus on the field itself.
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedWidth(24);
    return b;
}

QLabel *makeFormTitle(const QString &caption, QWidget *parent)
{
    auto *title = new QLabel(caption, parent);
    title->setObjectName(QStringLiteral("LabelTitle"));
    QFont big = title->font();
    big.setPointSize(18);
    big.setBold(true);
    title->setFont(big);
    return title;
}

QLabel *makeGridHint(QWidget *parent)
{
    auto *hint = new QLabel(QStringLiteral("你可以在下面的空行上直接按 回车键 (Enter)和 方向键 进行选择"), parent);
    hint->setObjectName(QStringLiteral("LabelHint"));
    hint->setStyleSheet(QStringLiteral("color: red"));
    return hint;
}

// The label serves as storage: AmountFields::takeOff reads the sum back from its text, so it
// starts out as a number.
QLabel *makeHiddenSum(const char *name, QWidget *parent)
{
    auto *sum = new QLabel(QStringLiteral("0"), parent);
    sum->setObjectName(QLatin1String(name));
    sum->hide();
    return sum;
}

// Each label is named "lbl" plus its field's objectName, so the fields need their names before
// they come here.
QLayout *amountBar(QWidget *parent, QLineEdit *barcode, const QList<std::pair<const char *, QLineEdit *>> &amounts,
                   const QList<QWidget *> &trailing)
{
    auto *bar = new QHBoxLayout;
    auto *barcodeLabel = new QLabel(QStringLiteral("条码/编号："), parent);
    barcodeLabel->setObjectName(QStringLiteral("lbl") + barcode->objectName());
    barcodeLabel->setStyleSheet(QStringLiteral("color: red"));
    barcodeLabel->setBuddy(barcode);
    okv::fitField(barcode, okv::FieldKind::Barcode);
    bar->addWidget(barcodeLabel);
    bar->addWidget(barcode);
    for (auto [text, field] : amounts) {
        auto *label = new QLabel(QString::fromUtf8(text), parent);
        label->setObjectName(QStringLiteral("lbl") + field->objectName());
        label->setBuddy(field);
        // As wide as a bill's total needs, no wider.
        okv::fitField(field, okv::FieldKind::Amount);
        field->setMaximumWidth(field->minimumWidth());
        bar->addWidget(label);
        bar->addWidget(field);
    }
    for (QWidget *w : trailing)
        bar->addWidget(w);
    return bar;
}

GoodsBillPage buildGoodsBillPage(QDialog *form, const QString &caption, const QString &importCaption,
                                 const char *importName, QLayout *header, QLayout *footer,
                                 const LineButtonNames &names)
{
    GoodsBillPage p;
    // Installs the layout on the form, which must not have one yet. header and footer become its
    // children further down, so they must not belong to another layout.
    auto *page = new QVBoxLayout(form);
    auto *top = new QHBoxLayout;
    top->addWidget(makeFormTitle(caption, form));
    top->addStretch();
    // Without a name the button is not built and p.importButton stays null, so a caller has to
    // test it before connecting it.
    if (importName) {
        p.importButton = okv::makeButton(importCaption, importName, form);
        top->addWidget(p.importButton);
    }
    page->addLayout(top);
    page->addLayout(header);

    auto *lineButtons = new QHBoxLayout;
    p.addButton = okv::makeButton(QStringLiteral("增加新的货品"), names.add, form);
    p.editButton = okv::makeButton(QStringLiteral("修改"), names.edit, form);
    p.deleteButton = okv::makeButton(QStringLiteral("删除"), names.remove, form);
    for (QWidget *w : std::initializer_list<QWidget *>{p.addButton, p.editButton, p.deleteButton, makeGridHint(form)})
        lineButtons->addWidget(w);
    lineButtons->addStretch();
    page->addLayout(lineButtons);

    p.grid = new QTableWidget(form);
    p.grid->setObjectName(QStringLiteral("StringGrid1"));
    setupGoodsGrid(p.grid, false);
    p.grid->setToolTip(QStringLiteral("双击修改货品"));
    // The stretch of 1 gives the grid the spare height when the dialog grows.
    page->addWidget(p.grid, 1);
    page->addLayout(footer);
    return p;
}

void connectPickerButtons(QWidget *form, const QList<std::pair<QPushButton *, QWidget *>> &buttons,
                          const std::function<void(QWidget *field)> &openPicker)
{
    for (auto [button, field] : buttons) {
        // field and openPicker are captured by value, since the loop variables and the caller's
        // function may be gone by the time of a click. With form as context the connection ends
        // when the form does.
        QObject::connect(button, &QPushButton::clicked, form, [field, openPicker] {
            field->setFocus();
            openPicker(field);
        });
    }
}

void watchBillFields(QWidget *form, const QList<QWidget *> &tabOrder)
{
    // setTabOrder links one pair at a time, so the pairs run in order, each starting where the
    // last one ended: for three fields (0,1), then (1,2). A list of none or one links nothing.
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder.at(i - 1), tabOrder.at(i));
    // The search is recursive and so includes the grid's viewport, whose keys previewBillFormEvent
    // maps back to the grid.
    for (QWidget *w : form->findChildren<QWidget *>())
        w->installEventFilter(form);
}

QGridLayout *fieldGrid(QWidget *parent, const QList<FieldCell> &cells, const QWidget *wide)
{
    auto *grid = new QGridLayout;
    int i = 0;
    for (const FieldCell &c : cells) {
        auto *label = new QLabel(QString::fromUtf8(c.label), parent);
        label->setObjectName(QStringLiteral("lbl") + c.field->objectName());
        label->setBuddy(c.field);
        // A cell takes three grid columns: label, field, button. Cell 4 lands in row 1 with its
        // label in column 3, its field in 4 and its button in 5.
        const int row = i / 3;
        const int column = (i % 3) * 3;
        grid->addWidget(label, row, column);
        // A field without a button also covers the button's column. The wide field reaches column
        // 8 from wherever it starts: 8 columns from a label in column 0, 5 from one in column 3.
        // It should therefore be the last cell of its row and have no button.
        grid->addWidget(c.field, row, column + 1, 1, c.field == wide ? 8 - column : (c.button ? 1 : 2));
        if (c.button)
            grid->addWidget(c.button, row, column + 2);
        ++i;
    }
    return grid;
}

// Replaces whatever was typed into paid and owed. Only those two may be null; total and both sums
// are used untested.
void AmountFields::recompute(const QTableWidget *grid) const
{
    const LineTotals t = gridTotals(grid);
    total->setText(amountText(t.amount));
    if (paid)
        paid->setText(amountText(t.amount));
    if (owed)
        owed->setText(QStringLiteral("0"));
    quantity->setText(numberText(t.quantity));
    auxQuantity->setText(numberText(t.auxQuantity));
}

void AmountFields::takeOff(const LineTotals &line) const
{
    // Subtracts from the texts shown without reading the grid, so it does not matter whether the
    // deleted row is still there.
    total->setText(totalLess(total->text(), line.amount));
    if (paid)
        paid->setText(totalLess(paid->text(), line.amount));
    if (owed)
        owed->setText(QStringLiteral("0"));
    quantity->setText(totalLess(quantity->text(), line.quantity));
    auxQuantity->setText(totalLess(auxQuantity->text(), line.auxQuantity));
}

void AmountFields::reset() const
{
    for (QLineEdit *e : {total, paid, owed})
        if (e)
            e->setText(QStringLiteral("0"));
    quantity->setText(QStringLiteral("0"));
    auxQuantity->setText(QStringLiteral("0"));
}

// With a total of 100, typing 30 as paid makes owed 70. Unlike recompute, this needs both paid and
// owed to exist.
void AmountFields::paidKeyUp() const
{
    if (total->text().isEmpty())
        return;
    if (paid->text().isEmpty()) {
        paid->setText(QStringLiteral("0"));
        owed->setText(total->text());
        return;
    }
    const std::optional<double> t = amount(total);
    const std::optional<double> p = amount(paid);
    // A text that is no number yet, such as a lone ".", leaves owed as it was until the next key.
    if (t && p)
        owed->setText(amountText(*t - *p));
}

void AmountFields::owedKeyUp() const
{
    // An emptied field is left empty here, so a new figure can be typed without a "0" in the way.
    // With a total of 100, an owed of 25 makes paid 75.
    if (owed->text().isEmpty())
        return;
    const std::optional<double> t = amount(total);
    const std::optional<double> o = amount(owed);
    if (t && o)
        paid->setText(amountText(*t - *o));
}

} // namespace okv::lines

namespace okv {

// header and amounts must not be empty, as last() is called on both, and amounts needs a second
// entry for the step forward from the barcode field.
bool walkBillForm(const BillFormWalk &w, QWidget *field, QKeyEvent *key)
{
    const int k = key->key();
    const int step = fieldStep(k);
    if (step == 0)
        return false;
    // Tested ahead of the amounts because that list holds the barcode field as well, and there
    // Enter would move on instead of scanning.
    if (field == w.barcode) {
        if (isEnterKey(k))
            w.scan();
        else if (step > 0)
            w.amounts.value(1)->setFocus();
        else
            (w.beforeBarcode ? w.beforeBarcode : w.grid)->setFocus();
        return true;
    }
    // The last entry is only a place to move to. Its own keys are not handled here and fall
    // through to the header test.
    if (field != w.amounts.last() && w.amounts.contains(field)) {
        focusField(w.amounts, field, step);
        return true;
    }
    if (field == w.grid) {
        if (step < 0) {
            if (!w.gridBackToHeader)
                return false; // moves within the grid
            w.header.last()->setFocus();
            return true;
        }
        // Down and Right open the picker too, so of the walking keys only Left and Up can reach
        // the grid itself.
        w.pickGoods();
        return true;
    }
    if (!w.header.contains(field))
        return false;
    if (step < 0) {
        focusField(w.header, field, -1);
        return true;
    }
    // The picker is opened before the focus moves. Enter then goes to the grid, while Down and
    // Right stay in the field unless remarkForwardToGrid is set.
    if (field == w.header.last()) {
        w.pickGoods();
        if (isEnterKey(k) || w.remarkForwardToGrid)
            w.grid->setFocus();
        return true;
    }
    // The result is not needed: a field without a picker simply moves on to the next one.
    w.pickField(field);
    focusField(w.header, field, 1);
    return true;
}

} // namespace okv
