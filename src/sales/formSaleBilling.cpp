/*
 * Runs the billing form for sales orders, direct sales and returns. Goods lines reach the grid
 * from the goods picker, the scan field or an imported bill, and placeSaleLine lays out each of
 * them. Messages caught in event() start the takeover, with imported lines and picked customers
 * read from the globals currentFit and currentCustom. Changes to lines end in recalcTotals, except
 * a deletion, which takes its line off the totals. A save collects the fields into a SaleInput,
 * posts it and, once stored, prints if asked, clears the form and fetches the next number. The
 * global saleMode must be set before the form is built, because the constructor reads it only
 * once.
 */
#include "formSaleBilling.h"

#include "BillPicker.h"
#include "BillPrint.h"
#include "CallerFields.h"
#include "FormHelpers.h"
#include "FormMessages.h"
#include "GoodsLineGrid.h"
#include "GoodsPicker.h"
#include "LineEditorOpener.h"
#include "Numeric.h"
#include "SalesPrint.h"
#include "ScannedLine.h"
#include "StaffBoxes.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "frmChooseCustom.h"
#include "frmDuty.h"
#include "frmSelectFit.h"
#include "frmYuanGongMuLu.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"
#include "platform/Modal.h"
#include "xuanzeriqi.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QVBoxLayout>
#include <mutex>
#include <optional>

using namespace okv::lines;
using namespace okv::sales;
using okv::amountText;
using okv::numberText;
using okv::staff::StaffBox;

namespace {

// editorMode, pickerTarget and billPickerModeFinished are used twice, in registerReceivers and
// where the editor or picker is opened. Both uses must carry the same number, or the answer would
// not find this form.
constexpr int editorMode = 6;
constexpr int pickerTarget = 5;
constexpr int billPickerModeFinished = 3;
constexpr int deptTarget = 5;
const QString noticeTitle = QStringLiteral("Quillon仓库管理");

// Employee picker target and role column of each staff box.
constexpr StaffBox staffBoxes[] = {{"ComboBox1", 27, ""},
                                   {"ComboBox2", 28, "送货员"},
                                   {"ComboBox3", 29, "发货员"},
                                   {"ComboBox4", 30, "复核员"},
                                   {"ComboBox5", 31, "开票员"}};

// Captions and widths in grid column order. placeSaleLine hands over its values in the same order
// from 编号 on, so a column moved here has to move there as well.
const GridHeader saleHeaders[SaleColumnCount] = {
    {"", 15},        {"编号", 120},  {"名称", 120}, {"规格", 60},  {"单位", 60},     {"折扣", 60},   {"辅助数量", 60},
    {"数量", 60},     {"单价", 60},   {"金额", 60},  {"折后金额", 70}, {"条码", 70},  {"仓位", 70},   {"供应商", 70},
    {"类别", 70},     {"ID", 70},     {"辅助单位", 70}, {"进货价", 70}, {"换算比率", 70},
};

QString captionOf(int mode)
{
    // An unknown mode is captioned as a direct sale, in step with the constructor, which turns it
    // into DirectSale.
    switch (mode) {
    case SaleOrder: return QStringLiteral("销售订货");
    case SaleReturn: return QStringLiteral("销售退货");
    default: return QStringLiteral("销售开单");
    }
}

std::optional<double> number(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// 折后金额 = 折扣 × 数量 × 单价 as stored; empty when one of them is no number.
QString discounted(const QString &discount, const QString &quantity, const QString &price)
{
    const std::optional<double> d = number(discount), q = number(quantity), p = number(price);
    // 0.9 × 10 × 5 gives 45; with an empty price the result is empty, not 0.
    return d && q && p ? amountText(*d * *q * *p) : QString();
}

// A line counts once its 编号, 金额, 数量 and 单价 cells hold some text. The text itself isn't tested, so
// a quantity of "0" still counts.
bool countsForPosting(const QTableWidget *g, int row)
{
    for (int c : {SaleNo, SaleAmount, SaleQuantity, SalePrice})
        if (gridCell(g, row, c).isEmpty())
            return false;
    return true;
}

// Finds the label named "lbl" plus the field's name and gives it its final name. The layout with
// the label must be built before this call, and the old name finds nothing afterwards.
QLabel *takeLabel(QWidget *form, const QWidget *field, const char *name)
{
    auto *label = form->findChild<QLabel *>(QStringLiteral("lbl") + field->objectName());
    label->setObjectName(QLatin1String(name));
    return label;
}

void registerReceivers()
{
    static std::once_flag once;
    // Registered once per process. The lambdas look up frmSaleBilling at each call instead of
    // keeping a pointer, so the same registration serves every later instance of the form.
    std::call_once(once, [] {
        const auto form = [] { return static_cast<QObject *>(frmSaleBilling.data()); };
        okv::picker::registerPickerReceiver(pickerTarget, form);
        okv::lineeditor::registerLineEditedReceiver(editorMode, form);
        okv::billpicker::registerLineReceiver(billPickerModeFinished, form);
        okv::partners::registerCallerForm(QStringLiteral("TfrmsaleBilling"),
                                          [] { return static_cast<QWidget *>(frmSaleBilling.data()); });
        customerPickReceiver = form;
    });
}

} // namespace

// Builds the widgets, connects them, adapts them to the mode and then sets up the keyboard walk.
// The order counts: setModeControls and the lists below it use pointers that buildHeader,
// buildFooter and the page set. An unknown saleMode becomes DirectSale, so the rest of the form
// meets only three modes.
TfrmsaleBilling::TfrmsaleBilling(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      mode(saleMode == SaleOrder || saleMode == SaleReturn ? saleMode : DirectSale)
{
    registerReceivers();
    setObjectName(QStringLiteral("frmSaleBilling"));
    resize(1000, 620);

    // Built in a statement of its own, because C++ doesn't fix the order in which call arguments
    // are evaluated. This way the header's widgets exist before the footer's, and Qt's default Tab
    // order follows creation.
    QLayout *header = buildHeader();
    const GoodsBillPage page =
        buildGoodsBillPage(this, captionOf(mode), QStringLiteral("从成品入库单导入(&M)"), "SpeedButton11", header,
                           buildFooter(), {"SpeedButton12", "SpeedButton14", "SpeedButton13"});
    // The page's title label takes the name Label1; setModeControls writes the mode's caption into
    // it.
    Label1 = findChild<QLabel *>(QStringLiteral("LabelTitle"));
    Label1->setObjectName(QStringLiteral("Label1"));
    SpeedButton11 = page.importButton;
    // Stays disabled when no opener is set by the time the form is built; SpeedButton11Click tests
    // the opener again.
    SpeedButton11->setEnabled(bool(selectPuchOpener));
    SpeedButton12 = page.addButton;
    SpeedButton14 = page.editButton;
    SpeedButton13 = page.deleteButton;
    StringGrid1 = page.grid;
    setupLineGrid(StringGrid1, saleHeaders);
    // The goods ID and the conversion ratio are hidden from the user, but placeSaleLine still
    // fills their cells.
    for (int c = 0; c < SaleColumnCount; ++c)
        StringGrid1->setColumnHidden(c, c == SaleGoodsId || c == SaleRatio);

    const QList<std::pair<QPushButton *, QWidget *>> pickerButtons = {
        {SpeedButton1, Edit2},     {SpeedButton2, Edit3},     {SpeedButton6, ComboBox1},
        {SpeedButton3, ComboBox2}, {SpeedButton4, ComboBox3}, {SpeedButton5, ComboBox4},
        {SpeedButton7, ComboBox5}, {SpeedButton8, Edit16}};
    // Buttons and keyboard share openFieldPicker, so a field opens the same dialog either way.
    connectPickerButtons(this, pickerButtons, [this](QWidget *field) { openFieldPicker(field); });
    connect(SpeedButton11, &QPushButton::clicked, this, &TfrmsaleBilling::SpeedButton11Click);
    connect(SpeedButton12, &QPushButton::clicked, this, &TfrmsaleBilling::SpeedButton12Click);
    connect(SpeedButton14, &QPushButton::clicked, this, &TfrmsaleBilling::SpeedButton14Click);
    connect(SpeedButton13, &QPushButton::clicked, this, &TfrmsaleBilling::SpeedButton13Click);
    connect(SpeedButton10, &QPushButton::clicked, this, &TfrmsaleBilling::SpeedButton10Click);
    connect(SpeedButton15, &QPushButton::clicked, this, &TfrmsaleBilling::SpeedButton15Click);
    connect(SpeedButton9, &QPushButton::clicked, this, &TfrmsaleBilling::SpeedButton9Click);
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this] { SpeedButton14Click(); });
    // textEdited comes only from the user's typing, not from setText. So showCustom and resetBill
    // can fill Edit15 without starting a recalculation, and customerDiscountEdited can correct the
    // field without calling itself.
    connect(Edit15, &QLineEdit::textEdited, this, [this] { customerDiscountEdited(); });
    connect(Edit18, &QLineEdit::textEdited, this, [this] { goodsDiscountEdited(); });

    setModeControls();

    // The order in which the keys walk through the header. Edit7 stands last, and navigate treats
    // a step forward from it as the start of goods entry.
    m_chain = {Edit1, Edit2,  ComboBox1, ComboBox2, Edit8,  Edit3,  Edit4,     ComboBox3,
               Edit5, Edit6, Edit15,    ComboBox4, Edit16, Edit17, ComboBox5, Edit7};
    // A return has no invoice: after 挂账金额 Enter goes to the save button.
    m_amounts = mode == SaleReturn ? QList<QWidget *>{Edit14, Edit9, Edit10, Edit20, SpeedButton9}
                                   : QList<QWidget *>{Edit14, Edit9, Edit10, Edit20, Edit12, Edit11, Edit13};
    m_keys = okv::staff::pickOnlyFormKeys(
        this, StringGrid1, staffBoxes, nullptr, [this](QWidget *field, QKeyEvent *key) { return navigate(field, key); },
        [this](const std::exception &e) { showError(e); });
    // The copy of m_chain is extended, so m_chain itself keeps only the header's walk order.
    // Edit10 has to be in the list, as eventFilter looks for its key release.
    watchBillFields(this, QList<QWidget *>(m_chain)
                              << StringGrid1 << RadioButton1 << RadioButton2 << Edit18 << Edit14 << Edit9 << Edit10
                              << Edit20 << Edit12 << Edit11 << Edit13 << CheckBox1);
}

QLayout *TfrmsaleBilling::buildHeader()
{
    // Fields are editable unless asked otherwise. The read-only ones get their text from code:
    // Edit1 from getTaskNo, Edit3 and Edit8 from showCustom.
    const auto edit = [this](const char *name, int maxLength, bool readOnly = false) {
        QLineEdit *e = okv::makeEdit(name, this);
        e->setMaxLength(maxLength);
        e->setReadOnly(readOnly);
        return e;
    };
    Edit1 = edit("Edit1", 50, true);
    Edit2 = edit("Edit2", 20);
    ComboBox1 = makePickOnlyBox("ComboBox1", this);
    ComboBox2 = makePickOnlyBox("ComboBox2", this);
    ComboBox3 = makePickOnlyBox("ComboBox3", this);
    ComboBox4 = makePickOnlyBox("ComboBox4", this);
    ComboBox5 = makePickOnlyBox("ComboBox5", this);
    Edit8 = edit("Edit8", 100, true);
    Edit3 = edit("Edit3", 400, true);
    Edit4 = edit("Edit4", 200);
    Edit5 = edit("Edit5", 200);
    Edit6 = edit("Edit6", 200);
    Edit15 = makeAmountEdit("Edit15", this);
    // Factor 1 is the full price, so lines entered before a customer is picked have a 折后金额 equal
    // to quantity × price.
    Edit15->setText(QStringLiteral("1"));
    Edit16 = edit("Edit16", 500, true);
    Edit17 = edit("Edit17", 200, true);
    Edit7 = edit("Edit7", 500);
    SpeedButton1 = makePickerButton("SpeedButton1", this);
    SpeedButton2 = makePickerButton("SpeedButton2", this);
    SpeedButton6 = makePickerButton("SpeedButton6", this);
    SpeedButton3 = makePickerButton("SpeedButton3", this);
    SpeedButton4 = makePickerButton("SpeedButton4", this);
    SpeedButton5 = makePickerButton("SpeedButton5", this);
    SpeedButton7 = makePickerButton("SpeedButton7", this);
    SpeedButton8 = makePickerButton("SpeedButton8", this);
    QLayout *grid = fieldGrid(this,
                              {{"订单编号：", Edit1},
                               {"制单日期：", Edit2, SpeedButton1},
                               {"经办人：", ComboBox1, SpeedButton6},
                               {"送货员：", ComboBox2, SpeedButton3},
                               {"单位编号：", Edit8},
                               {"购买单位：", Edit3, SpeedButton2},
                               {"联系人：", Edit4},
                               {"发货员：", ComboBox3, SpeedButton4},
                               {"联系电话：", Edit5},
                               {"地址：", Edit6},
                               {"客户折扣：", Edit15},
                               {"复核员：", ComboBox4, SpeedButton5},
                               {"销售单位：", Edit16, SpeedButton8},
                               {"部门编号：", Edit17},
                               {"开票员：", ComboBox5, SpeedButton7},
                               {"备注：", Edit7}},
                              Edit7);
    // Must follow fieldGrid. The labels are kept as members because setModeControls changes their
    // captions by mode.
    Label2 = takeLabel(this, Edit1, "Label2");
    Label3 = takeLabel(this, ComboBox1, "Label3");
    Label8 = takeLabel(this, Edit3, "Label8");
    Label24 = takeLabel(this, Edit16, "Label24");
    for (QLabel *red : {Label8, Label24}) {
        red->setAutoFillBackground(true);
        red->setStyleSheet(QStringLiteral("background-color: red"));
    }
    return grid;
}

QLayout *TfrmsaleBilling::buildFooter()
{
    auto *footer = new QVBoxLayout;

    auto *discounts = new QHBoxLayout;
    RadioButton1 = new QRadioButton(QStringLiteral("客户折扣"), this);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    // The customer's factor is the choice at the start; resetBill doesn't bring it back, so a
    // later choice lasts over several bills.
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton(QStringLiteral("货品折扣"), this);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    auto *choice = new QButtonGroup(this);
    choice->addButton(RadioButton1);
    choice->addButton(RadioButton2);
    Edit18 = makeAmountEdit("Edit18", this);
    // Left empty, not 0: newLineDiscount takes an empty text as no factor, while "0" would be used
    // as one.
    Edit18->clear();
    Edit18->setMaximumWidth(90);
    LabelGoodsDiscount = new QLabel(QStringLiteral("货品折扣："), this);
    LabelGoodsDiscount->setObjectName(QStringLiteral("LabelGoodsDiscount"));
    LabelGoodsDiscount->setBuddy(Edit18);
    for (QWidget *w : std::initializer_list<QWidget *>{RadioButton1, RadioButton2, LabelGoodsDiscount, Edit18})
        discounts->addWidget(w);
    discounts->addStretch();
    footer->addLayout(discounts);

    Edit14 = okv::makeEdit("Edit14", this);
    Edit14->setMaxLength(200);
    Edit9 = makeAmountEdit("Edit9", this);
    // Not for typing: its value comes from recalcTotals and m_totals.
    Edit9->setReadOnly(true);
    Edit10 = makeAmountEdit("Edit10", this);
    Edit20 = makeAmountEdit("Edit20", this);
    footer->addLayout(amountBar(this, Edit14, {{"应收款：", Edit9}, {"实收款：", Edit10}, {"挂账金额：", Edit20}}, {}));
    Label9 = takeLabel(this, Edit9, "Label9");
    Label13 = takeLabel(this, Edit10, "Label13");

    Edit12 = makeAmountEdit("Edit12", this);
    Edit11 = okv::makeEdit("Edit11", this);
    Edit11->setMaxLength(20);
    Edit13 = okv::makeEdit("Edit13", this);
    Edit13->setMaxLength(100);
    CheckBox1 = new QCheckBox(QStringLiteral("打印单据"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    SpeedButton15 = okv::makeButton(QStringLiteral("打印单据(&P)"), "SpeedButton15", this);
    SpeedButton9 = okv::makeButton(QStringLiteral("售出(&S)"), "SpeedButton9", this);
    SpeedButton10 = okv::makeButton(QStringLiteral("清空(&C)"), "SpeedButton10", this);
    auto *invoice = new QHBoxLayout;
    // The labels are named "lbl" plus the field's name, by which setModeControls finds them to
    // hide them in a return.
    for (auto [text, field] : {std::pair{"开票额：", Edit12}, std::pair{"开票日期：", Edit11}, std::pair{"发票号：", Edit13}}) {
        auto *label = new QLabel(QString::fromUtf8(text), this);
        label->setObjectName(QStringLiteral("lbl") + field->objectName());
        label->setBuddy(field);
        invoice->addWidget(label);
        invoice->addWidget(field);
    }
    invoice->addStretch();
    for (QWidget *w : std::initializer_list<QWidget *>{CheckBox1, SpeedButton15, SpeedButton9, SpeedButton10})
        invoice->addWidget(w);
    footer->addLayout(invoice);

    // Hidden, and in no layout: it holds the sum of 金额 before discount. recalcTotals sets it and
    // SpeedButton13Click lowers it.
    Edit19 = okv::makeEdit("Edit19", this);
    Edit19->setText(QStringLiteral("0"));
    Edit19->hide();
    Label22 = makeHiddenSum("Label22", this);
    Label23 = makeHiddenSum("Label23", this);
    // The fields go in by position: receivable, received, owed, quantity, auxiliary quantity. From
    // here on takeOff, reset and paidKeyUp work through them, so all five must exist by now.
    m_totals = {Edit9, Edit10, Edit20, Label22, Label23};
    return footer;
}

// The captions and the controls a mode shows; a return has no discount
// choice, no invoice and no import.
void TfrmsaleBilling::setModeControls()
{
    const bool isReturn = mode == SaleReturn;
    setWindowTitle(captionOf(mode));
    Label1->setText(captionOf(mode));
    Label2->setText(mode == SaleOrder ? QStringLiteral("订单编号：") : QStringLiteral("单据编号："));
    Label8->setText(isReturn ? QStringLiteral("退回单位：") : QStringLiteral("购买单位："));
    Label3->setText(isReturn ? QStringLiteral("负责人：") : QStringLiteral("经办人："));
    Label9->setText(isReturn ? QStringLiteral("应退款：") : QStringLiteral("应收款："));
    Label13->setText(isReturn ? QStringLiteral("实退款：") : QStringLiteral("实收款："));
    SpeedButton9->setText(isReturn ? QStringLiteral("退货(&S)") : QStringLiteral("售出(&S)"));
    // These controls are only hidden: they still exist in a return, and saleInput reads the
    // invoice fields in every mode.
    QList<QWidget *> forSales = {SpeedButton11, RadioButton1, RadioButton2, LabelGoodsDiscount, Edit18,
                                 Edit12,        Edit11,       Edit13};
    for (QLineEdit *e : {Edit12, Edit11, Edit13})
        forSales << findChild<QLabel *>(QStringLiteral("lbl") + e->objectName());
    for (QWidget *w : forSales)
        w->setVisible(!isReturn);
}

void TfrmsaleBilling::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmsaleBilling::FormShow()
{
    getTaskNo();
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    Edit2->setText(today);
    Edit11->setText(today);
    ComboBox1->setFocus();
    // placeSaleLine passes this count on to placeGridLine, so it has to start at 0 along with the
    // empty grid.
    currentFit.fitLineCount = 0;
}

void TfrmsaleBilling::getTaskNo()
{
    // A failure is shown and Edit1 keeps the text it had; the form stays open.
    try {
        Edit1->setText(nextSaleNumber(okv::db(), mode));
    } catch (const std::exception &e) {
        showError(e);
    }
}

// Rule of a new line's discount: the chosen factor, else the other, else 1.
QString TfrmsaleBilling::newLineDiscount() const
{
    const QString customer = Edit15->text(), goods = Edit18->text();
    const QString first = RadioButton2->isChecked() ? goods : customer;
    const QString second = RadioButton2->isChecked() ? customer : goods;
    // With 货品折扣 chosen, goods "0.8" and customer "0.95" give 0.8; with the goods field empty they
    // give 0.95; with both empty the result is 1.
    return !first.isEmpty() ? first : !second.isEmpty() ? second : QStringLiteral("1");
}

int TfrmsaleBilling::placeSaleLine(const repairFit &f, const QString &discount)
{
    // The values run from 编号 to 换算比率, without the blank first column. 金额 is taken as handed over,
    // while 折后金额 is worked out here: factor 0.9, quantity 10 and price 5 give 45 beside a 金额 of
    // 50.
    return placeGridLine(StringGrid1, f.fitLineCount,
                         {f.fitNo, f.fitName, f.fitSpec, f.fitUnit, discount, f.fitAuxQuantity, f.fitQuantity,
                          f.fitUnitPrice, f.fitAmount, discounted(discount, f.fitQuantity, f.fitUnitPrice),
                          f.fitBarcode, f.fitLocation, f.fitSupplier, f.fitCategory, f.fitGoodsId, f.fitAuxUnit,
                          f.fitPurchasePrice, f.fitConversionRate});
}

void TfrmsaleBilling::showFit()
{
    // A return's picked goods go back at their full price.
    const QString discount = mode == SaleReturn ? QStringLiteral("1") : newLineDiscount();
    // The factor is fixed before the call and captured by value. When no line is taken, focus and
    // totals stay as they are.
    if (!takeGoodsLine(StringGrid1, editorMode,
                       [this, discount](QTableWidget *, const repairFit &f) { return placeSaleLine(f, discount); }))
        return;
    StringGrid1->setFocus();
    recalcTotals();
}

// A line of a 成品入库单: appended as it comes, without goods ID or purchase
// price (its cost becomes its price), never merged nor edited.
void TfrmsaleBilling::showSelectPuchFit()
{
    // Works on a copy, so clearing the two fields leaves the shared currentFit as it was.
    repairFit f = currentFit;
    f.fitGoodsId.clear();
    f.fitPurchasePrice.clear();
    const int row = placeSaleLine(f, newLineDiscount());
    // Selects the row below the new line, not the line itself.
    selectGridLine(StringGrid1, row + 1);
    StringGrid1->setFocus();
    recalcTotals();
}

// Reached through WM_LINE_EDITED after a line was edited. Only the sums are made anew, so 折后金额
// counts as it stands in the cell.
void TfrmsaleBilling::mdf()
{
    recalcTotals();
}

void TfrmsaleBilling::showCustom()
{
    Edit15->setText(currentCustom.custDiscount);
    // Edit3 joins number and name with a point, as in "C01.名称"; Edit8 below keeps the number
    // alone.
    Edit3->setText(currentCustom.custNo + QStringLiteral(".") + currentCustom.custName);
    Edit4->setText(currentCustom.custContact);
    Edit5->setText(currentCustom.custPhone);
    Edit6->setText(currentCustom.custAddress);
    Edit8->setText(currentCustom.custNo);
    // The customer's discount goes to every line, whichever discount is chosen.
    if (Edit15->text().isEmpty())
        Edit15->setText(QStringLiteral("1"));
    applyDiscount(Edit15->text());
}

bool TfrmsaleBilling::hasCountingLine() const
{
    for (int r = 0; r < StringGrid1->rowCount(); ++r)
        if (countsForPosting(StringGrid1, r))
            return true;
    return false;
}

// 折扣 := factor and 折后金额 anew on every line that counts, then the
// totals; a factor that is no number changes nothing.
void TfrmsaleBilling::applyDiscount(const QString &factor)
{
    // The factor's text goes into the cell as typed. Factor "0.8" on quantity 5 at price 20 makes
    // 折后金额 80. Lines that don't count yet keep their old factor.
    if (number(factor)) {
        for (int r = 0; r < StringGrid1->rowCount(); ++r) {
            if (!countsForPosting(StringGrid1, r))
                continue;
            setGridCell(StringGrid1, r, SaleDiscount, factor);
            setGridCell(StringGrid1, r, SaleNetAmount,
                        discounted(factor, gridCell(StringGrid1, r, SaleQuantity), gridCell(StringGrid1, r, SalePrice)));
        }
    }
    recalcTotals();
}

void TfrmsaleBilling::customerDiscountEdited()
{
    // Does nothing while 货品折扣 is chosen or no line counts. The typed factor isn't lost:
    // newLineDiscount reads it when the next line comes.
    if (!RadioButton1->isChecked() || !hasCountingLine())
        return;
    // No line goes for nothing: an emptied or zero factor is none.
    if (Edit15->text().isEmpty() || Edit15->text() == QLatin1String("0"))
        Edit15->setText(QStringLiteral("1"));
    applyDiscount(Edit15->text());
}

void TfrmsaleBilling::goodsDiscountEdited()
{
    // The mirror of customerDiscountEdited: the goods factor changes existing lines only while its
    // own button is chosen.
    if (!RadioButton2->isChecked() || !hasCountingLine())
        return;
    // An emptied factor falls back as for a new line.
    applyDiscount(newLineDiscount());
}

void TfrmsaleBilling::recalcTotals()
{
    double net = 0, amount = 0, quantity = 0, auxQuantity = 0;
    bool any = false;
    // A cell that is no number adds 0, so one bad cell doesn't stop the sums.
    const auto value = [this](int r, int c) { return number(gridCell(StringGrid1, r, c)).value_or(0.0); };
    for (int r = 0; r < StringGrid1->rowCount(); ++r) {
        if (!countsForPosting(StringGrid1, r))
            continue;
        any = true;
        net += value(r, SaleNetAmount);
        amount += value(r, SaleAmount);
        quantity += value(r, SaleQuantity);
        auxQuantity += value(r, SaleAuxQuantity);
    }
    // Without a counting line the fields keep their values. An emptied bill is therefore zeroed by
    // other means: m_totals.reset in resetBill, takeOff when a line is deleted.
    if (!any)
        return;
    // A return is paid back at 金额, a sale is charged at 折后金额: a line of 100 at factor 0.9 counts
    // 100 in a return and 90 in a sale.
    const QString total = amountText(mode == SaleReturn ? amount : net);
    Edit9->setText(total);
    // 实收款 follows 应收款 and 挂账金额 goes back to 0, so a received amount typed earlier is replaced
    // whenever the totals are made anew.
    Edit10->setText(total);
    Edit19->setText(amountText(amount));
    Edit20->setText(QStringLiteral("0"));
    Label22->setText(numberText(quantity));
    Label23->setText(numberText(auxQuantity));
}

void TfrmsaleBilling::pickGoods()
{
    // These settings are globals, so all five are set before each opening; otherwise values left
    // from an earlier use would apply. The target is the number registered in registerReceivers.
    fitPickerTarget = pickerTarget;
    fitPriceBasis = 1;
    fitListFilter = 1;
    fitHandover = 1;
    fitListLayout = 2;
    ::openGoodsPicker();
}

void TfrmsaleBilling::SpeedButton11Click()
{
    // The button is hidden in a return and disabled without an opener; the test repeats both
    // conditions for any other way in.
    if (!selectPuchOpener || mode == SaleReturn)
        return;
    // Must be set before the opener runs, and to the number under which this form is registered
    // for imported lines.
    billPickerMode = billPickerModeFinished;
    selectPuchOpener(QStringLiteral("选择成品入库单"), QStringLiteral("双击选择成品入库单"));
}

void TfrmsaleBilling::SpeedButton12Click()
{
    pickGoods();
}

void TfrmsaleBilling::SpeedButton14Click()
{
    editCurrentLine(StringGrid1, editorMode);
}

void TfrmsaleBilling::SpeedButton13Click()
{
    const int row = StringGrid1->currentRow();
    // Read before the removal, because afterwards the row is gone or holds another line.
    const double net = number(gridCell(StringGrid1, row, SaleNetAmount)).value_or(0.0);
    std::optional<LineTotals> line = removeGoodsLine(this, StringGrid1, row);
    if (!line)
        return;
    // Comes before line->amount is replaced, since Edit19 sums 金额 before discount. For a sale line
    // of 100 with a 折后金额 of 90, Edit19 loses 100 and the totals below lose 90. recalcTotals
    // couldn't do this for the last line, as it changes nothing when no line counts.
    Edit19->setText(totalLess(Edit19->text(), line->amount));
    // 应收款 and 实收款 lose what the line counted in them.
    if (mode != SaleReturn)
        line->amount = net;
    m_totals.takeOff(*line);
    Edit1->setFocus();
}

void TfrmsaleBilling::SpeedButton10Click()
{
    resetBill();
}

// Back to an empty bill; the number stays, and so do 条码/编号, 货品折扣 and
// the discount choice.
void TfrmsaleBilling::resetBill()
{
    // The entry's ID goes into SaleInput with each save, so the next bill needs one of its own.
    m_entry.renew();
    // QComboBox::clear removes the items as well as the text shown.
    for (QComboBox *c : {ComboBox1, ComboBox2, ComboBox3, ComboBox4, ComboBox5})
        c->clear();
    for (QLineEdit *e : {Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit13, Edit16, Edit17})
        e->clear();
    // The hidden sums go with the lines, or a print of the empty grid would show them.
    m_totals.reset();
    Edit19->setText(QStringLiteral("0"));
    CheckBox1->setChecked(false);
    Edit12->setText(QStringLiteral("0"));
    Edit15->setText(QStringLiteral("1"));
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    Edit2->setText(today);
    Edit11->setText(today);
    // The grid and the line count go back together; a count left over would put the next line at
    // the wrong place.
    clearGoodsGrid(StringGrid1);
    currentFit.fitLineCount = 0;
}

namespace {

// Takes the texts as they stand on the form, whether the bill is saved or not. The two quantity
// sums come from the hidden labels that recalcTotals fills.
SalePrintHeader formPrintHeader(const TfrmsaleBilling *f)
{
    SalePrintHeader h;
    h.mode = f->mode;
    h.billNo = f->Edit1->text();
    h.date = f->Edit2->text();
    h.remark = f->Edit7->text();
    h.customer = f->Edit3->text();
    h.department = f->Edit16->text();
    h.receivable = f->Edit9->text();
    h.received = f->Edit10->text();
    h.owed = f->Edit20->text();
    h.clerk = f->ComboBox1->currentText();
    h.deliverer = f->ComboBox2->currentText();
    h.shipper = f->ComboBox3->currentText();
    h.checker = f->ComboBox4->currentText();
    h.invoicer = f->ComboBox5->currentText();
    h.totalQuantity = f->Label22->text();
    h.totalAuxQuantity = f->Label23->text();
    return h;
}

} // namespace

void TfrmsaleBilling::SpeedButton15Click()
{
    // Prints the form's present content without saving it; printStored prints what the database
    // holds.
    okv::billprint::previewPrint(this, [this] {
        return buildSaleReport(formPrintHeader(this), gridSaleLines(gridRowsOf<SaleColumnCount>(StringGrid1)));
    });
}

void TfrmsaleBilling::printStored(const QString &billId)
{
    // The ID is captured by value, so the builder doesn't depend on the caller's string. With no
    // style given, the stored header's own total is printed, not the sum of the lines. A bill that
    // isn't found gives no report.
    okv::billprint::previewPrint(this, [this, billId]() -> std::optional<okv::report::Report> {
        std::optional<StoredSalePrint> p = buildStoredSalePrint(okv::db(), mode, billId);
        if (!p)
            return std::nullopt;
        return std::move(p->report);
    });
}

void TfrmsaleBilling::SpeedButton9Click()
{
    savesuoyou();
}

// Hands everything over as text, the amounts included; nothing is converted or checked here. The
// hidden sum in Edit19 isn't part of it.
SaleInput TfrmsaleBilling::saleInput() const
{
    SaleInput in;
    in.mode = mode;
    in.entry = m_entry.id();
    in.billNo = Edit1->text();
    in.date = Edit2->text();
    in.clerk = ComboBox1->currentText();
    in.deliverer = ComboBox2->currentText();
    in.shipper = ComboBox3->currentText();
    in.checker = ComboBox4->currentText();
    in.invoicer = ComboBox5->currentText();
    in.customer = Edit3->text();
    in.customerCode = Edit8->text();
    in.contact = Edit4->text();
    in.phone = Edit5->text();
    in.address = Edit6->text();
    in.remark = Edit7->text();
    in.department = Edit16->text();
    in.departmentCode = Edit17->text();
    in.discount = Edit15->text();
    in.receivable = Edit9->text();
    in.received = Edit10->text();
    in.owed = Edit20->text();
    in.invoiceAmount = Edit12->text();
    in.invoiceDate = Edit11->text();
    in.invoiceNo = Edit13->text();
    in.rows = gridRowsOf<SaleColumnCount>(StringGrid1);
    return in;
}

void TfrmsaleBilling::savesuoyou()
{
    // A press while a save still shows its notice or print saves nothing.
    if (m_saving)
        return;
    m_saving = true;
    // The guard clears the flag on every way out, early returns and exceptions included; a flag
    // left set would block all later saves of this form.
    const auto done = qScopeGuard([this] { m_saving = false; });
    SaleResult r;
    try {
        r = postSalesBill(okv::db(), saleInput());
    } catch (const std::exception &e) {
        // Not stored, or not known whether: the bill stays for the operator.
        showError(e);
        okv::views::showUnknownSave(m_entry, Edit1);
        return;
    }
    currentBillId = r.billId;
    const auto notify = [this, &r](const QString &text) {
        if (r.informationBox)
            okv::msg::info(this, noticeTitle, text);
        else
            okv::msg::inform(this, appTitle, text);
    };
    // A refused save keeps the bill on the form. A number that came back with the refusal replaces
    // the one in Edit1, so the next try uses it. The focus is set after the notice, so the user
    // lands on the field concerned once the box is closed.
    if (!r.saved) {
        if (!r.billNo.isEmpty())
            Edit1->setText(r.billNo);
        notify(r.message);
        switch (r.focus) {
        case SaleField::Clerk: ComboBox1->setFocus(); break;
        case SaleField::Receivable: Edit9->setFocus(); break;
        case SaleField::Received: Edit10->setFocus(); break;
        case SaleField::Customer: Edit3->setFocus(); break;
        case SaleField::None: break;
        }
        return;
    }
    okv::views::settleOnSave(m_entry, r,
                             {Edit1, r.message, notify, [this, &r] {
                                  // The form is cleared even when its print fails.
                                  if (CheckBox1->isChecked())
                                      printStored(r.billId);
                                  // Has to follow the test of CheckBox1, which it unticks. It
                                  // leaves the number alone, so getTaskNo comes next to fetch a
                                  // new one.
                                  resetBill();
                                  getTaskNo();
                                  ComboBox1->setFocus();
                              }});
}

void TfrmsaleBilling::Edit14KeyPress()
{
    // Unlike showFit, the factor is read at the moment the line is placed. The totals are made
    // anew only when a line was entered.
    if (okv::picker::enterScannedLine(
            this, StringGrid1, Edit14, editorMode, true, 1,
            [this](QTableWidget *, const repairFit &f) { return placeSaleLine(f, newLineDiscount()); }))
        recalcTotals();
}

// Called on key release, when Edit10 already holds the typed character, so m_totals works with the
// new amount.
void TfrmsaleBilling::Edit10KeyUp()
{
    m_totals.paidKeyUp();
}

// Returns true when the field has a picker and it was opened, false for any other field, so the
// keyboard walk can tell the two apart. The global datePickerMode is set before the date dialog is
// made.
bool TfrmsaleBilling::openFieldPicker(QWidget *field)
{
    if (const StaffBox *b = okv::staff::findStaffBox(staffBoxes, field)) {
        openYuanGongMuLu(b->target);
        return true;
    }
    if (field == Edit2) {
        datePickerMode = 2;
        okv::execModal(renewDialog(xuanzeriqi, Edit2, ComboBox2, this));
        return true;
    }
    if (field == Edit3) {
        openCustomerPicker();
        return true;
    }
    if (field == Edit16) {
        openDuty(deptTarget);
        return true;
    }
    return false;
}

bool TfrmsaleBilling::navigate(QWidget *field, QKeyEvent *key)
{
    // The sign gives the direction, above 0 forward and below 0 back; 0 means the key is no step
    // and isn't handled here.
    const int step = okv::fieldStep(key->key());
    if (step == 0)
        return false;
    // A step forward from the last header field leads straight into picking goods; a step back
    // falls through to the general walk.
    if (field == Edit7 && step > 0) {
        StringGrid1->setFocus();
        pickGoods();
        return true;
    }
    // Edit18 is in neither m_chain nor m_amounts, so its neighbours are named here: the scan field
    // ahead, the grid behind.
    if (field == Edit18) {
        (step > 0 ? static_cast<QWidget *>(Edit14) : StringGrid1)->setFocus();
        return true;
    }
    // The last field of a sale: a step forward saves the bill. A return hides this field, and its
    // list of amounts ends at the save button instead.
    if (field == Edit13) {
        if (step > 0)
            savesuoyou();
        else
            Edit11->setFocus();
        return true;
    }
    okv::BillFormWalk walk;
    walk.header = m_chain;
    walk.grid = StringGrid1;
    walk.barcode = Edit14;
    // The goods factor is hidden in a return, so the walk gets no stop there.
    walk.beforeBarcode = mode == SaleReturn ? nullptr : Edit18;
    walk.amounts = m_amounts;
    walk.gridBackToHeader = true;
    walk.pickGoods = [this] { pickGoods(); };
    walk.pickField = [this](QWidget *f) { return openFieldPicker(f); };
    walk.scan = [this] { Edit14KeyPress(); };
    return okv::walkBillForm(walk, field, key);
}

bool TfrmsaleBilling::eventFilter(QObject *watched, QEvent *event)
{
    // Updates the amounts but doesn't consume the event, which still goes through the normal
    // handling below.
    if (event->type() == QEvent::KeyRelease && watched == Edit10)
        Edit10KeyUp();
    return okv::previewBillFormEvent(m_keys, watched, event) || QDialog::eventFilter(watched, event);
}

bool TfrmsaleBilling::event(QEvent *e)
{
    // Each message leads to the method that takes over the result; everything else goes on to
    // QDialog.
    return okv::handleFormMessage(e, {{WM_GOODS_PICKED, [this] { showFit(); }},
                                      {WM_BILL_LINE_IMPORTED, [this] { showSelectPuchFit(); }},
                                      {WM_LINE_EDITED, [this] { mdf(); }},
                                      {WM_CUSTOMER_PICKED, [this] { showCustom(); }}})
        || QDialog::event(e);
}

void TfrmsaleBilling::showError(const std::exception &e)
{
    okv::msg::warn(this, appTitle, okv::errorText(e));
}

int openSaleBilling(int mode)
{
    // Set before renewDialog, since the constructor copies saleMode into mode.
    saleMode = mode;
    TfrmsaleBilling *form = renewDialog(frmSaleBilling);
    // The caption comes from the form's mode, not the argument, so an unknown mode is captioned as
    // the direct sale it has become.
    return execBillForm(form, captionOf(form->mode));
}
