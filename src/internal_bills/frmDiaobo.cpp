/*
 * Runs the modal entry of one internal bill of kind 1 to 7, where the kind decides the captions,
 * the header rows and the order in which the keys walk through the fields. Goods reach the grid
 * from the picker, an imported bill or a typed code through the shared currentFit, and event()
 * turns the helpers' messages into calls that place the line and sum the totals again. Saving
 * gathers the form into a BillInput, posts it under the entry ID of m_entry, then prints if asked
 * and readies the form for the next bill. The kind must be in billKind before the dialog is built,
 * because the constructor reads it once.
 */
#include "frmDiaobo.h"

#include "CallerFields.h"
#include "BillFormKeys.h"
#include "Employees.h"
#include "FormHelpers.h"
#include "FormMessages.h"
#include "GoodsLineGrid.h"
#include "GoodsPicker.h"
#include "LineEditor.h"
#include "RecordIds.h"
#include "StaffBoxes.h"
#include "UiHabits.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "views/Workspace.h"
#include "frmDuty.h"
#include "frmMdf.h"
#include "frmSelectFit.h"
#include "frmTime.h"
#include "frmYuanGongMuLu.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"
#include "platform/Modal.h"

#include <QCheckBox>
#include <algorithm>
#include <QComboBox>
#include <QDate>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QWheelEvent>
#include <array>
#include <mutex>

using namespace okv::internal;
using okv::picker::numberText;

namespace {

// A lower bound for the width: applyKind widens the form when captions, fields or the bottom line
// need more. The height is used as it stands, so extra header height would come out of the grid.
constexpr int formWidth = 876;
constexpr int formHeight = 529;
constexpr int rowHeight = 30;
// Header rows start at y 50, 80 and 110, and with three rows the line buttons follow at 140.
// applyKind reserves room for no more than three, so a fourth row would lie under the buttons.
constexpr int firstRowY = 50;

// Field captions that change with the kind; index 0 unused.
const std::array<const char *, 8> clerkCaption = {"", "经办人：", "开单员：", "开单员：", "开单员：",
                                                  "开单员：", "开单员：", "开单员："};
const std::array<const char *, 8> partyCaption = {"", "领用单位:", "相关单位:", "部门信息:", "相关单位:",
                                                  "相关单位:", "归还单位：", "赠送单位："};
const std::array<const char *, 8> codeCaption = {"", "部门编号：", "部门编号：", "部门编号：", "部门编号：",
                                                 "单位编号：", "单位编号：", "单位编号："};
// ComboBox4 stands on the header rows of kinds 5 and 6 alone, so just those two entries are seen;
// the others caption a hidden box but keep the index equal to the kind.
const std::array<const char *, 8> lenderCaption = {"", "销售员：", "销售员：", "销售员：", "销售员：",
                                                   "借出员：", "归还员：", "销售员："};

using okv::staff::StaffBox;

// Employee picker target and role column of each staff box.
constexpr StaffBox staffBoxes[] = {
    {"ComboBox2", 15, ""},        {"ComboBox6", 16, "领料员"}, {"ComboBox7", 17, "发货员"},
    {"ComboBox8", 18, "送货员"},  {"ComboBox9", 19, "结算/出纳"}, {"ComboBox10", 20, "复核员"},
    {"ComboBox4", 21, "销售员"},  {"ComboBox11", 22, "开票员"},
};

// Null means that the widget is no staff box, and the key preview, itemWidth and openFieldPicker
// branch on that. ComboBox5 is not in the table, so these callers test for it separately.
const StaffBox *staffBox(const QWidget *w)
{
    return okv::staff::findStaffBox(staffBoxes, w);
}

// Focus moves per field and kind (index kind - 1). "*grid": the grid, then
// the goods picker opens; "*picker": the goods picker opens; null: no move.
struct Move {
    // Matched against the object name of the field in navigate. A renamed widget loses its moves
    // without an error, both here and where it is a target.
    const char *field;
    // Target for Enter, Down and Right. The index is the kind less one, so kind 5 reads element 4;
    // for ComboBox7 that is ComboBox4.
    std::array<const char *, 7> forward;
    // Target for Left and Up, indexed in the same way.
    std::array<const char *, 7> backward;
};
constexpr const char *no = nullptr;
// The chain follows the header rows that applyKind lays out, so a change to one needs the other.
// Kind 4 goes forward from EditStoreNo to ComboBox2, ComboBox9, Edit1Date, ComboBox5, Edit4,
// Edit8, Edit5 and then the grid with the goods picker, which is its first row followed by its
// second. Fields that a kind does not show mostly have null entries.
const Move moves[] = {
    {"EditStoreNo", {"ComboBox2", "ComboBox2", "ComboBox2", "ComboBox2", "ComboBox2", "ComboBox2", "ComboBox2"},
     {no, no, no, no, no, no, no}},
    {"ComboBox2", {"ComboBox6", "ComboBox8", "ComboBox8", "ComboBox9", "ComboBox7", "ComboBox7", "ComboBox7"},
     {"EditStoreNo", "EditStoreNo", "EditStoreNo", "EditStoreNo", "EditStoreNo", "EditStoreNo", "EditStoreNo"}},
    {"ComboBox6", {"ComboBox7", no, no, no, no, no, no}, {"ComboBox2", no, no, no, no, no, no}},
    {"ComboBox7", {"ComboBox10", no, no, no, "ComboBox4", "ComboBox4", "ComboBox8"},
     {"ComboBox6", "ComboBox6", "ComboBox6", "ComboBox6", "ComboBox2", "ComboBox2", "ComboBox2"}},
    {"ComboBox8", {no, "ComboBox10", "ComboBox10", no, no, no, "ComboBox5"},
     {no, "ComboBox2", "ComboBox2", no, no, no, "ComboBox7"}},
    {"ComboBox9", {no, no, no, "Edit1Date", no, no, no}, {no, no, no, "ComboBox2", no, no, no}},
    {"ComboBox10", {"ComboBox5", "Edit1Date", "Edit1Date", no, "ComboBox11", "ComboBox11", "ComboBox11"},
     {"ComboBox7", "ComboBox8", "ComboBox8", no, "Edit8", "Edit8", "Edit8"}},
    {"ComboBox4", {no, no, no, no, "ComboBox5", "ComboBox5", no}, {no, no, no, no, "ComboBox7", "ComboBox7", no}},
    {"ComboBox11", {no, no, no, no, "Edit1Date", "Edit1Date", "Edit1Date"},
     {no, no, no, no, "ComboBox10", "ComboBox10", "ComboBox10"}},
    {"ComboBox5", {"Edit4", "Edit4", "Edit4", "Edit4", "Edit8", "Edit8", "Edit8"},
     {"ComboBox10", "Edit1Date", "Edit1Date", "Edit1Date", "ComboBox4", "ComboBox4", "ComboBox8"}},
    {"Edit4", {"Edit8", "Edit8", "Edit8", "Edit8", no, no, no}, {"ComboBox5", "ComboBox5", "ComboBox5", "ComboBox5", no, no, no}},
    {"Edit8", {"Edit5", "Edit5", "Edit5", "Edit5", "ComboBox10", "ComboBox10", "ComboBox10"},
     {"Edit4", "Edit4", "Edit4", "Edit4", "ComboBox5", "ComboBox5", "ComboBox5"}},
    {"Edit5", {"Edit1Date", "*grid", "*grid", "*grid", "*grid", "*grid", "*grid"},
     {"Edit8", "Edit8", "Edit8", "Edit8", "Edit1Date", "Edit1Date", "Edit1Date"}},
    {"Edit1Date", {"*grid", "ComboBox5", "ComboBox5", "ComboBox5", "Edit5", "Edit5", "Edit5"},
     {"Edit5", "ComboBox10", "ComboBox10", "ComboBox9", "ComboBox11", "ComboBox11", "ComboBox11"}},
    {"StringGrid1", {"*picker", "*picker", "*picker", "*picker", "*picker", "*picker", "*picker"},
     {"Edit1Date", "Edit5", "Edit5", "Edit5", "Edit5", "Edit5", "Edit5"}},
    {"Edit6", {"Edit1", "Edit1", "Edit1", "Edit1", "Edit1", "Edit1", "Edit1"},
     {"StringGrid1", "StringGrid1", "StringGrid1", "StringGrid1", "StringGrid1", "StringGrid1", "StringGrid1"}},
    {"Edit1", {"CheckBox1", "CheckBox1", "CheckBox1", "CheckBox1", "CheckBox1", "CheckBox1", "CheckBox1"},
     {"Edit6", "Edit6", "Edit6", "Edit6", "Edit6", "Edit6", "Edit6"}},
};

// Qt reports the main Enter key as Key_Return and the one on the keypad as Key_Enter, so both are
// tested.
bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool isForward(int key)
{
    return isEnter(key) || key == Qt::Key_Down || key == Qt::Key_Right;
}

// Left and Right are moves as well, so once navigate gets them they change the field instead of
// shifting the text cursor.
bool isBackward(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Up;
}

// Push buttons inside a QDialog are auto-default in Qt, so Enter could click one of them. The
// buttons of this form are made here so that the setting is switched off for each.
QPushButton *makeButton(const QString &caption, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // Enter moves between fields; it never presses 确定.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

// Registration happens once per process, while the dialog may be built many times. The lambdas
// therefore read frmDiaobo when they are called and capture no form pointer.
void registerReceivers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // 7 is the fitPickerTarget set in openGoodsPickerForLines; the two numbers have to stay
        // equal for the picked goods to come back to this form.
        okv::picker::registerPickerReceiver(7, [] { return static_cast<QObject *>(frmDiaobo.data()); });
        // 4 is the number that showFit, SpeedButton14Click and Edit6KeyPress hand to the line
        // functions, so it has to change together with them.
        okv::lineeditor::registerLineEditedReceiver(4, [] { return static_cast<QObject *>(frmDiaobo.data()); });
        // Received purchase receipts (2) and finished-goods receipts (3).
        for (int mode : {2, 3})
            okv::billpicker::registerLineReceiver(mode, [] { return static_cast<QObject *>(frmDiaobo.data()); });
        okv::partners::registerCallerForm(QStringLiteral("TfrmDiaobo"),
                                          [] { return static_cast<QWidget *>(frmDiaobo.data()); });
    });
}

} // namespace

// The order of the body matters: the buttons of buildHeader are enabled and connected further
// down, the event filter goes on children that already exist, and applyKind comes last because it
// needs the captions, the picker buttons, the grid and m_minimumWidth.
TfrmDiaobo::TfrmDiaobo(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_kind(billKind)
{
    registerReceivers();
    setObjectName(QStringLiteral("frmDiaobo"));
    // Provisional, like the fixed size after it: applyKind sets both again for the kind.
    setWindowTitle(QStringLiteral("部门领用"));
    setFixedSize(formWidth, formHeight);

    buildHeader();

    SpeedButton12 = makeButton(QStringLiteral("增加新的货品"), "SpeedButton12", this);
    SpeedButton14 = makeButton(QStringLiteral("修改"), "SpeedButton14", this);
    SpeedButton13 = makeButton(QStringLiteral("删除"), "SpeedButton13", this);
    auto *hint = new QLabel(QStringLiteral("你可以在下面的空行上直接按 回车键 (Enter)和 方向键 进行选择"), this);
    hint->setObjectName(QStringLiteral("LabelHint"));
    hint->setStyleSheet(QStringLiteral("color: red"));

    StringGrid1 = new QTableWidget(this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    okv::lines::setupGoodsGrid(StringGrid1, false);

    auto *barcodeLabel = new QLabel(QStringLiteral("条码/编号："), this);
    barcodeLabel->setObjectName(QStringLiteral("lblEdit6"));
    Edit6 = new QLineEdit(this);
    Edit6->setObjectName(QStringLiteral("Edit6"));
    barcodeLabel->setBuddy(Edit6);
    auto *totalLabel = new QLabel(QStringLiteral("金额合计："), this);
    totalLabel->setObjectName(QStringLiteral("lblEdit1"));
    // Starts at 0 because the text itself is the stored total: SpeedButton13Click subtracts from
    // it and billInput sends it as the bill's total.
    Edit1 = new QLineEdit(QStringLiteral("0"), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setReadOnly(true);
    totalLabel->setBuddy(Edit1);
    // Label9 and Label10 stay hidden and hold the sums of quantity and auxiliary quantity as text.
    // recomputeTotals writes them and SpeedButton13Click lowers them by the removed line.
    Label9 = new QLabel(this);
    Label9->setObjectName(QStringLiteral("Label9"));
    Label9->hide();
    Label10 = new QLabel(this);
    Label10->setObjectName(QStringLiteral("Label10"));
    Label10->hide();
    CheckBox1 = new QCheckBox(QStringLiteral("打印单据"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox3 = new QCheckBox(QStringLiteral("是否审核"), this);
    CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
    CheckBox3->hide();
    SpeedButton18 = makeButton(QStringLiteral("单据打印(&P)"), "SpeedButton18", this);
    BitBtn1 = makeButton(QStringLiteral("确定(&S)"), "BitBtn1", this);
    BitBtn4 = makeButton(QStringLiteral("清空(&C)"), "BitBtn4", this);

    // The total as wide as a bill's total needs; what follows it moves along.
    const int bottomY = formHeight - 40;
    // If the sample amount needs 140 pixels, shift is 30: CheckBox1 moves from 430 to 460, BitBtn4
    // from 760 to 790, and m_minimumWidth becomes 905, which makes applyKind widen the form from
    // 876. With no shift the minimum is 875 and the usual width is enough.
    const int totalWidth = std::max(110, okv::widthShowing(Edit1, okv::fieldSample(okv::FieldKind::Amount)));
    const int shift = totalWidth - 110;
    barcodeLabel->setGeometry(10, bottomY, 70, 24);
    Edit6->setGeometry(80, bottomY, 140, 24);
    totalLabel->setGeometry(235, bottomY, 70, 24);
    Edit1->setGeometry(305, bottomY, totalWidth, 24);
    CheckBox1->setGeometry(430 + shift, bottomY, 90, 24);
    SpeedButton18->setGeometry(525 + shift, bottomY, 110, 26);
    BitBtn1->setGeometry(645 + shift, bottomY, 105, 26);
    BitBtn4->setGeometry(760 + shift, bottomY, 105, 26);
    m_minimumWidth = 760 + shift + 105 + 10;

    // The printer and import hooks are looked at here once. One that is installed after the dialog
    // was built leaves its buttons disabled in this instance.
    const bool printer = bool(diaoboPrinter);
    SpeedButton18->setEnabled(printer);
    CheckBox1->setEnabled(printer);
    BitBtn2->setEnabled(bool(selectPuchOpener));
    BitBtn3->setEnabled(bool(selectPuchOpener));

    connect(SpeedButton12, &QPushButton::clicked, this, &TfrmDiaobo::SpeedButton12Click);
    connect(SpeedButton14, &QPushButton::clicked, this, &TfrmDiaobo::SpeedButton14Click);
    connect(SpeedButton13, &QPushButton::clicked, this, &TfrmDiaobo::SpeedButton13Click);
    connect(SpeedButton18, &QPushButton::clicked, this, &TfrmDiaobo::SpeedButton18Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmDiaobo::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmDiaobo::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TfrmDiaobo::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TfrmDiaobo::BitBtn4Click);
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this] { SpeedButton14Click(); });

    // Keyboard preview: the form sees every key of its fields first.
    m_navigable = {EditStoreNo, ComboBox2, ComboBox6, ComboBox7, ComboBox8, ComboBox9, ComboBox10, ComboBox4,
                   ComboBox11, ComboBox5, Edit4, Edit8, Edit5, Edit1Date, StringGrid1, Edit6, Edit1};
    // The navigation callback answers false for widgets outside m_navigable, such as the buttons
    // and CheckBox1, so navigate is not asked about them. The last callback may be handed a field
    // that is no staff box as far as reloadStaff is concerned, since that checks the table again.
    m_keys = {this, StringGrid1,
              [this](QWidget *field, QKeyEvent *key) { return m_navigable.contains(field) && navigate(field, key); },
              // Staff and partner boxes take a value only from their list or picker.
              [this](const QWidget *field) { return staffBox(field) || field == ComboBox5; },
              [this](QWidget *field) { reloadStaff(static_cast<QComboBox *>(field)); }};
    // Reaches just the widgets that exist at this moment. A field created later would need its own
    // installEventFilter call to take part in the key handling.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    // Wheel events over the rows are delivered to the viewport and not to the table itself, and
    // eventFilter compares against it for the one-row step.
    StringGrid1->viewport()->installEventFilter(this);

    applyKind();
}

// Creates the header fields, captions and picker buttons without placing most of them; their
// geometry and visibility come from applyKind and placeRow, because they differ by kind.
void TfrmDiaobo::buildHeader()
{
    LabelTitle = new QLabel(this);
    LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
    QFont big = LabelTitle->font();
    big.setPointSize(18);
    big.setBold(true);
    LabelTitle->setFont(big);
    LabelTitle->setGeometry(10, 6, 500, 36);

    BitBtn2 = makeButton(QStringLiteral("从采购进货单导入(&N)"), "BitBtn2", this);
    BitBtn3 = makeButton(QStringLiteral("从成品入库单导入(&M)"), "BitBtn3", this);

    auto line = [this](const char *name, bool readOnly) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(readOnly);
        return e;
    };
    auto combo = [this](const char *name) {
        auto *c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        c->setEditable(false);
        return c;
    };
    EditStoreNo = line("EditStoreNo", true);
    ComboBox2 = combo("ComboBox2");
    ComboBox6 = combo("ComboBox6");
    ComboBox7 = combo("ComboBox7");
    ComboBox8 = combo("ComboBox8");
    ComboBox9 = combo("ComboBox9");
    ComboBox10 = combo("ComboBox10");
    ComboBox4 = combo("ComboBox4");
    ComboBox11 = combo("ComboBox11");
    ComboBox5 = combo("ComboBox5");
    Edit4 = line("Edit4", true);
    Edit8 = line("Edit8", true);
    Edit5 = line("Edit5", false);
    Edit1Date = line("Edit1Date", false);
    Edit1Date->setMaxLength(10); // yyyy-MM-dd

    const std::pair<QWidget *, const char *> captions[] = {
        {EditStoreNo, "单据编号："}, {ComboBox2, "开单员："}, {ComboBox6, "领用员："}, {ComboBox7, "发货员："},
        {ComboBox8, "送货员："},     {ComboBox9, "财务："},   {ComboBox10, "复核员："}, {ComboBox4, "销售员："},
        {ComboBox11, "开票员："},    {ComboBox5, "相关单位:"}, {Edit4, "部门经理："}, {Edit8, "部门编号："},
        {Edit5, "备注："},           {Edit1Date, "制单日期："},
    };
    for (const auto &[field, text] : captions) {
        auto *label = new QLabel(QString::fromUtf8(text), this);
        // The prefixes lbl and btn in front of the field's object name are the only link between a
        // field and its caption or picker button. applyKind and itemParts find them by that name,
        // so a field put on a header row must have a caption here.
        label->setObjectName(QStringLiteral("lbl") + field->objectName());
        label->setBuddy(field);
    }
    // The picker button beside each field that has one.
    for (QWidget *field : {static_cast<QWidget *>(ComboBox2), static_cast<QWidget *>(ComboBox6),
                           static_cast<QWidget *>(ComboBox7), static_cast<QWidget *>(ComboBox8),
                           static_cast<QWidget *>(ComboBox9), static_cast<QWidget *>(ComboBox10),
                           static_cast<QWidget *>(ComboBox4), static_cast<QWidget *>(ComboBox11),
                           static_cast<QWidget *>(ComboBox5), static_cast<QWidget *>(Edit1Date)}) {
        QPushButton *b = makeButton(QStringLiteral("…"), "", this);
        b->setObjectName(QStringLiteral("btn") + field->objectName());
        // The button takes no focus when clicked; the handler gives it to the field first, so the
        // field is current when its picker opens.
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, this, [this, field] {
            field->setFocus();
            openFieldPicker(field);
        });
    }
}

// Empty when kindInfo has no entry for the kind.
QString TfrmDiaobo::caption() const
{
    const KindInfo *k = kindInfo(m_kind);
    return k ? k->caption : QString();
}

// Row layout per kind: what shows where; a field on no row is hidden with its
// caption and picker button.
void TfrmDiaobo::applyKind()
{
    // Layout and captions fall back to kind 1 for a value outside 1 to 7, which keeps the array
    // indexes valid. m_kind itself is not changed, so caption(), getTaskNo and billInput go on
    // using the original value.
    const int k = (m_kind >= 1 && m_kind <= 7) ? m_kind : 1;
    setWindowTitle(caption());
    LabelTitle->setText(caption());
    // The result is used without a null check, so this may be asked only for fields that have a
    // caption from buildHeader.
    auto label = [this](QWidget *field) { return findChild<QLabel *>(QStringLiteral("lbl") + field->objectName()); };
    label(ComboBox2)->setText(QString::fromUtf8(clerkCaption[k]));
    label(ComboBox5)->setText(QString::fromUtf8(partyCaption[k]));
    label(Edit8)->setText(QString::fromUtf8(codeCaption[k]));
    label(ComboBox4)->setText(QString::fromUtf8(lenderCaption[k]));
    CheckBox3->setChecked(m_kind == 4);
    BitBtn2->setVisible(k == 1);
    BitBtn3->setVisible(k == 1);

    using Row = QList<std::pair<QWidget *, int>>;
    QList<std::pair<Row, int>> rows; // items with their widths, and the row's width in units
    // The spans of a row may add up to less than its units, as in the third row of kind 1, where
    // the date takes 3 of 11 and the rest stays blank. A larger sum would push the last field past
    // the right edge.
    switch (k) {
    case 1:
        rows = {{{{EditStoreNo, 3}, {ComboBox2, 2}, {ComboBox6, 2}, {ComboBox7, 2}, {ComboBox10, 2}}, 11},
                {{{ComboBox5, 3}, {Edit4, 2}, {Edit8, 2}, {Edit5, 4}}, 11},
                {{{Edit1Date, 3}}, 11}};
        break;
    case 2:
    case 3:
        rows = {{{{EditStoreNo, 3}, {ComboBox2, 2}, {ComboBox8, 2}, {ComboBox10, 2}, {Edit1Date, 2}}, 11},
                {{{ComboBox5, 3}, {Edit4, 2}, {Edit8, 2}, {Edit5, 4}}, 11}};
        break;
    case 4:
        rows = {{{{EditStoreNo, 1}, {ComboBox2, 1}, {ComboBox9, 1}, {Edit1Date, 1}}, 4},
                {{{ComboBox5, 3}, {Edit4, 2}, {Edit8, 2}, {Edit5, 5}}, 12}};
        break;
    case 5:
    case 6:
        rows = {{{{EditStoreNo, 1}, {ComboBox2, 1}, {ComboBox7, 1}, {ComboBox4, 1}}, 4},
                {{{ComboBox5, 1}, {Edit8, 1}, {ComboBox10, 1}, {ComboBox11, 1}}, 4},
                {{{Edit1Date, 1}, {Edit5, 3}}, 4}};
        break;
    default:
        rows = {{{{EditStoreNo, 1}, {ComboBox2, 1}, {ComboBox7, 1}, {ComboBox8, 1}}, 4},
                {{{ComboBox5, 1}, {Edit8, 1}, {ComboBox10, 1}, {ComboBox11, 1}}, 4},
                {{{Edit1Date, 1}, {Edit5, 3}}, 4}};
        break;
    }

    // Lists the fields that are missing from the rows of at least one kind; placeRow shows again
    // those that the current kind uses. The fields left out stand on a row in each kind. A new
    // field that some kinds lack has to be added here, or it would stay visible without a place.
    for (QWidget *field : {static_cast<QWidget *>(ComboBox6), static_cast<QWidget *>(ComboBox7),
                           static_cast<QWidget *>(ComboBox8), static_cast<QWidget *>(ComboBox9),
                           static_cast<QWidget *>(ComboBox10), static_cast<QWidget *>(ComboBox4),
                           static_cast<QWidget *>(ComboBox11), static_cast<QWidget *>(Edit4)}) {
        field->hide();
        label(field)->hide();
        // Edit4 has no picker button, so the search can come back empty.
        if (auto *b = findChild<QPushButton *>(QStringLiteral("btn") + field->objectName()))
            b->hide();
    }
    // A unit wide enough for every item of every row; the form grows past
    // its usual width when the captions and fields need it.
    int inner = formWidth - 20;
    // Each item's need is divided by its span and rounded up, and the largest result sets the
    // unit. An item of 200 pixels over 3 units asks for 67 and one of 170 over 2 asks for 85; with
    // 11 units the row then needs 935, so inner rises from 856 to 935 and the form becomes at
    // least 955 wide.
    for (const auto &[items, units] : rows) {
        int unit = 0;
        for (const auto &[field, span] : items)
            unit = std::max(unit, (itemWidth(field) + span - 1) / span);
        inner = std::max(inner, unit * units);
    }
    const int width = std::max({formWidth, inner + 20, m_minimumWidth});
    // Has to come before the placeRow calls, which take their unit from the current width().
    setFixedSize(width, formHeight);
    BitBtn2->setGeometry(width - 310, 12, 145, 26);
    BitBtn3->setGeometry(width - 155, 12, 145, 26);
    int y = firstRowY;
    for (const auto &[items, units] : rows) {
        placeRow(y, items, units);
        y += rowHeight;
    }
    // Without a third header row the buttons and the grid move up.
    const int buttonsY = firstRowY + 3 * rowHeight - (rows.size() < 3 ? rowHeight : 0);
    SpeedButton12->setGeometry(10, buttonsY, 110, 26);
    SpeedButton14->setGeometry(125, buttonsY, 70, 26);
    SpeedButton13->setGeometry(200, buttonsY, 70, 26);
    findChild<QLabel *>(QStringLiteral("LabelHint"))->setGeometry(285, buttonsY, 560, 26);
    // With three header rows the grid starts at 172 and is 307 high, with two it starts at 142 and
    // is 337 high. Both end at 479, ten pixels above the bottom line of fields.
    const int gridY = buttonsY + 32;
    StringGrid1->setGeometry(10, gridY, width - 20, formHeight - 50 - gridY);
}

// Caption, field and picker button of a header item.
struct ItemParts {
    QLabel *label;
    // Null for a field without a picker, such as Edit8; buttonWidth is then 0 and the field takes
    // that space.
    QPushButton *button;
    int labelWidth, buttonWidth;
};

// Used for measuring in itemWidth and for placing in placeRow, so both work with the same caption
// and button widths. The label is dereferenced unchecked, hence a caption must exist for the
// field.
static ItemParts itemParts(const QWidget *form, const QWidget *field)
{
    auto *label = form->findChild<QLabel *>(QStringLiteral("lbl") + field->objectName());
    auto *button = form->findChild<QPushButton *>(QStringLiteral("btn") + field->objectName());
    return {label, button, std::max(66, label->sizeHint().width()), button ? 22 : 0};
}

int TfrmDiaobo::itemWidth(const QWidget *field) const
{
    const ItemParts parts = itemParts(this, field);
    // Stays 0 for Edit8 and Edit5, which claim no width for their content and get whatever their
    // span leaves beside the caption.
    int shows = 0;
    if (field == EditStoreNo)
        shows = okv::widthShowing(field, QStringLiteral("NBLY-261231-001"));
    else if (field == Edit1Date)
        shows = okv::widthShowing(field, okv::fieldSample(okv::FieldKind::Date));
    else if (staffBox(field) || field == ComboBox5 || field == Edit4)
        shows = okv::widthShowing(field, okv::fieldSample(okv::FieldKind::Staff));
    // The 6 is the gap after the item, which placeRow subtracts again.
    return parts.labelWidth + shows + parts.buttonWidth + 6;
}

// Lays one row from x 10 in whole units. At width 876 with 11 units a unit is 856 / 11 = 77, so
// EditStoreNo with span 3 gets 231 pixels: 66 for a short caption, 159 for the field and 6 as gap,
// and the next item starts at 241. The 9 pixels lost in the division stay free at the right.
void TfrmDiaobo::placeRow(int y, const QList<std::pair<QWidget *, int>> &items, int units)
{
    const int unit = (width() - 20) / units;
    int x = 10;
    for (const auto &[field, span] : items) {
        const int width = unit * span;
        const auto [label, button, labelWidth, buttonWidth] = itemParts(this, field);
        label->setGeometry(x, y, labelWidth, 24);
        field->setGeometry(x + labelWidth, y, width - labelWidth - buttonWidth - 6, 24);
        if (button)
            button->setGeometry(x + width - buttonWidth - 6, y, buttonWidth, 24);
        label->show();
        field->show();
        if (button)
            button->show();
        x += width;
    }
}

void TfrmDiaobo::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Called from showEvent, once the base class has handled the event. It takes a bill number, sets
// today's date and restarts the line counter of currentFit, but leaves the lines and the other
// fields as they are; emptying those is the work of clearForm.
void TfrmDiaobo::FormShow()
{
    showStatusCaption(caption());
    getTaskNo();
    currentFit.fitLineCount = 0;
    Edit1Date->setText(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    ComboBox2->setFocus();
}

// When nextBillNumber throws, the error is shown and EditStoreNo keeps its previous text.
void TfrmDiaobo::getTaskNo()
{
    try {
        EditStoreNo->setText(nextBillNumber(okv::db(), m_kind));
    } catch (const std::exception &e) {
        showError(e);
    }
}

QString TfrmDiaobo::cell(int row, int column) const
{
    return okv::lines::gridCell(StringGrid1, row, column);
}

void TfrmDiaobo::selectRow(int row)
{
    okv::lines::selectGridLine(StringGrid1, row);
}

int TfrmDiaobo::shifoucunzai() const
{
    return okv::lines::findGoodsLine(StringGrid1, currentFit);
}

// After an import the selection goes one row below the placed line: a line put in row 2 leaves row
// 3 selected. Otherwise the placed line itself is selected.
void TfrmDiaobo::placeFitLine(bool importing)
{
    const int row = okv::lines::placeFitLine(StringGrid1, currentFit);
    selectRow(importing ? row + 1 : row);
}

// Answers WM_GOODS_PICKED. When takeGoodsLine returns false, focus and totals stay as they were.
void TfrmDiaobo::showFit()
{
    // A goods already on the bill reopens its line for the quantity.
    if (!okv::lines::takeGoodsLine(StringGrid1, 4))
        return;
    StringGrid1->setFocus();
    recomputeTotals();
}

// Answers WM_BILL_LINE_IMPORTED. The line goes in through placeFitLine, without the takeGoodsLine
// step of picked goods, and the totals are summed after each message, so they are right whichever
// line comes last.
void TfrmDiaobo::showSelectPuchFit()
{
    placeFitLine(true);
    StringGrid1->setFocus();
    recomputeTotals();
}

// Answers WM_LINE_EDITED. The totals are read from the grid, so the edited values must already
// stand there when the message arrives.
void TfrmDiaobo::mdf()
{
    recomputeTotals();
}

void TfrmDiaobo::proSetTime()
{
    // The date alone: a blank after it would drop the day out of date ranges.
    Edit1Date->setText(pickedDate.pickedDateText);
}

// Sums the whole grid instead of adding a difference, so calling it twice does no harm.
void TfrmDiaobo::recomputeTotals()
{
    const okv::lines::LineTotals t = okv::lines::gridTotals(StringGrid1);
    Edit1->setText(okv::amountText(t.amount));
    Label9->setText(numberText(t.quantity));
    Label10->setText(numberText(t.auxQuantity));
}

// The settings are written before the picker opens, so that none of them keeps a value from an
// earlier opening. The picked goods come back as WM_GOODS_PICKED.
void TfrmDiaobo::openGoodsPickerForLines()
{
    fitListLayout = 2;
    fitPickerTarget = 7;
    fitPriceBasis = 2;
    fitHandover = 1;
    fitListFilter = 1;
    openGoodsPicker();
}

void TfrmDiaobo::SpeedButton12Click()
{
    openGoodsPickerForLines();
}

void TfrmDiaobo::SpeedButton14Click()
{
    okv::lines::editCurrentLine(StringGrid1, 4);
}

// removeGoodsLine returns the figures of the removed line, or nothing when no line was removed,
// and then the totals stay. Otherwise they are lowered by that line without summing the grid: 150
// less a line of 30 leaves 120. This relies on the three texts being current beforehand.
void TfrmDiaobo::SpeedButton13Click()
{
    const std::optional<okv::lines::LineTotals> line =
        okv::lines::removeGoodsLine(this, StringGrid1, StringGrid1->currentRow());
    if (!line)
        return;
    Edit1->setText(okv::lines::totalLess(Edit1->text(), line->amount));
    Label9->setText(okv::lines::totalLess(Label9->text(), line->quantity));
    Label10->setText(okv::lines::totalLess(Label10->text(), line->auxQuantity));
    EditStoreNo->setFocus();
}

void TfrmDiaobo::SpeedButton18Click()
{
    if (!diaoboPrinter)
        return;
    // Set before the printer runs: 1 stands for this button and savesuoyou sets 2, so the printer
    // can tell the two calls apart.
    printSource = 1;
    diaoboPrinter(this);
}

void TfrmDiaobo::BitBtn1Click()
{
    savesuoyou();
}

// The mode is also the number under which registerReceivers registered this form for imported
// lines, so a new mode has to be added there too. The lines come back as WM_BILL_LINE_IMPORTED.
void TfrmDiaobo::importBill(int mode, const QString &caption, const QString &prompt)
{
    if (!selectPuchOpener)
        return;
    billPickerMode = mode;
    selectPuchOpener(caption, prompt);
}

void TfrmDiaobo::BitBtn2Click()
{
    importBill(2, QStringLiteral("选择采购入库单"), QStringLiteral("双击选择采购入库单"));
}

void TfrmDiaobo::BitBtn3Click()
{
    importBill(3, QStringLiteral("选择成品入库单"), QStringLiteral("双击选择成品入库单"));
}

// Renewing m_entry makes the next save count as another bill, because billInput sends its ID.
// ComboBox2, ComboBox4, ComboBox11 and the date keep their values for the next bill, and the
// number is left to getTaskNo.
void TfrmDiaobo::clearForm()
{
    m_entry.renew();
    Edit1->setText(QStringLiteral("0"));
    for (QLineEdit *e : {Edit4, Edit5, Edit6, Edit8})
        e->clear();
    for (QComboBox *c : {ComboBox5, ComboBox6, ComboBox7, ComboBox8, ComboBox9, ComboBox10})
        c->setCurrentIndex(-1);
    CheckBox1->setChecked(false);
    CheckBox3->setChecked(m_kind == 4);
    okv::lines::clearGoodsGrid(StringGrid1);
    currentFit.fitLineCount = 0;
}

void TfrmDiaobo::BitBtn4Click()
{
    clearForm();
}

// Called by navigate on Enter in Edit6. A database error leaves the typed code in place, an
// unknown code is reported and cleared, and a found one is cleared only after takeGoodsLine has
// accepted the line.
void TfrmDiaobo::Edit6KeyPress()
{
    std::optional<repairFit> fit;
    try {
        fit = okv::picker::goodsByCode(okv::db(), Edit6->text(), currentFit);
    } catch (const std::exception &e) {
        showError(e);
        return;
    }
    if (!fit) {
        okv::msg::inform(this, appTitle, QStringLiteral("没有此货品"));
        Edit6->clear();
        return;
    }
    currentFit = *fit;
    // The counter is raised after the copy, because the assignment replaces the whole of
    // currentFit, counter included.
    ++currentFit.fitLineCount;
    if (!okv::lines::takeGoodsLine(StringGrid1, 4))
        return;
    recomputeTotals();
    Edit6->clear();
}

// Copies the form as text and converts nothing. savedBillId must already hold the ID for this
// save, which savesuoyou sees to just before the call.
okv::internal::BillInput TfrmDiaobo::billInput() const
{
    BillInput b;
    b.kind = m_kind;
    b.entry = m_entry.id();
    b.billNo = EditStoreNo->text();
    b.billId = savedBillId;
    b.date = Edit1Date->text();
    b.total = Edit1->text();
    b.remark = Edit5->text();
    // The values are keyed by object name, so renaming one of these boxes changes what the posting
    // receives. Boxes hidden for the current kind are sent too, with whatever text they hold.
    for (const QComboBox *c : {ComboBox2, ComboBox4, ComboBox5, ComboBox6, ComboBox7, ComboBox8, ComboBox9,
                               ComboBox10, ComboBox11})
        b.controls.insert(c->objectName(), c->currentText());
    b.controls.insert(Edit4->objectName(), Edit4->text());
    b.controls.insert(Edit8->objectName(), Edit8->text());
    b.rows = okv::lines::gridRows(StringGrid1);
    return b;
}

void TfrmDiaobo::savesuoyou()
{
    printSource = 2;
    // Each press makes a new record ID, while the entry ID in m_entry stays the same until
    // clearForm renews it. A second press after an uncertain save can thus be matched to the first
    // one.
    savedBillId = okv::newRecordId();
    PostingResult r;
    try {
        r = postInternalBill(okv::db(), billInput());
    } catch (const std::exception &e) {
        // Not stored, or not known whether: the lines stay for the operator.
        showError(e);
        okv::views::showUnknownSave(m_entry, EditStoreNo);
        return;
    }
    // A refusal leaves the lines and the entry ID untouched, so the operator can correct the bill
    // and press again.
    if (!r.saved) {
        okv::msg::inform(this, appTitle, r.message);
        return;
    }
    // The print reads the stored bill by its ID: the first press's, when it stored it.
    savedBillId = r.billId;
    okv::views::settleOnSave(m_entry, r,
                             {EditStoreNo, QStringLiteral("仓库内部管理成功"),
                              [this](const QString &text) { okv::msg::inform(this, appTitle, text); },
                              [this] {
                                  // Printing comes before clearing, because the printer is handed
                                  // this form and clearForm empties the lines and unticks
                                  // CheckBox1. Both branches end with an empty form and a newly
                                  // requested number.
                                  if (CheckBox1->isChecked() && diaoboPrinter) {
                                      diaoboPrinter(this);
                                      getTaskNo();
                                      clearForm();
                                  } else {
                                      clearForm();
                                      getTaskNo();
                                  }
                              }});
}

// Does nothing for a box that is not in staffBoxes.
void TfrmDiaobo::reloadStaff(QComboBox *box)
{
    if (const StaffBox *b = staffBox(box))
        okv::staff::reloadStaffBox(box, *b, [this](const std::exception &e) { showError(e); });
}

// The picker of a field: employee picker, department picker or date dialog.
bool TfrmDiaobo::openFieldPicker(QWidget *field)
{
    // The target number tells the employee picker which box asked: ComboBox2 passes 15, ComboBox6
    // passes 16.
    if (const StaffBox *b = staffBox(field)) {
        openYuanGongMuLu(b->target);
        return true;
    }
    if (field == ComboBox5) {
        openDuty(2);
        return true;
    }
    if (field == Edit1Date) {
        // The date does not come back from this call: WM_DATE_PICKED brings it, and proSetTime
        // writes it into the field.
        okv::execModal(renewDialog(frmTime, this));
        return true;
    }
    return false;
}

// Names that start with an asterisk are commands and the rest are object names. A name that no
// child bears leaves the focus where it is.
void TfrmDiaobo::moveTo(const QString &target)
{
    if (target == QLatin1String("*grid")) {
        StringGrid1->setFocus();
        openGoodsPickerForLines();
        return;
    }
    if (target == QLatin1String("*picker")) {
        openGoodsPickerForLines();
        return;
    }
    if (auto *w = findChild<QWidget *>(target))
        w->setFocus();
}

// A forward key first opens the field's own picker, if it has one, and then moves on: with kind 1,
// Enter on ComboBox2 opens the employee picker and afterwards ComboBox6 gets the focus. A backward
// key opens nothing for the field it leaves.
bool TfrmDiaobo::navigate(QWidget *field, QKeyEvent *key)
{
    const int k = key->key();
    const bool forward = isForward(k);
    if (!forward && !isBackward(k))
        return false;
    // Tested before the table, where Edit6 also has an entry; otherwise Enter would move on to
    // Edit1 without looking up the code. Down and Right still take that move.
    if (field == Edit6 && isEnter(k)) {
        Edit6KeyPress();
        return true;
    }
    const int kindIndex = (m_kind >= 1 && m_kind <= 7) ? m_kind - 1 : 0;
    for (const Move &m : moves) {
        if (field->objectName() != QLatin1String(m.field))
            continue;
        if (forward)
            openFieldPicker(field);
        const char *target = forward ? m.forward[kindIndex] : m.backward[kindIndex];
        if (target)
            moveTo(QString::fromUtf8(target));
        // The key counts as handled even when the target is null, so it does not reach the field.
        return true;
    }
    return false;
}

// The shared key preview goes first, and what it consumes reaches neither the wheel step nor the
// base class.
bool TfrmDiaobo::eventFilter(QObject *watched, QEvent *event)
{
    if (okv::previewBillFormEvent(m_keys, watched, event))
        return true;
    if (event->type() == QEvent::Wheel && watched == StringGrid1->viewport()) {
        // One row per wheel step.
        const int delta = static_cast<QWheelEvent *>(event)->angleDelta().y();
        // A negative delta goes one row down and a positive one up, however large it is; zero
        // keeps the row. In a grid of 10 rows a step down from row 9 gives 10, which the clamp
        // brings back to 9. The clamp needs at least one row in the grid.
        const int row = StringGrid1->currentRow() + (delta < 0 ? 1 : delta > 0 ? -1 : 0);
        selectRow(std::clamp(row, 0, StringGrid1->rowCount() - 1));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The helper windows report here by message. Whatever handleFormMessage does not take goes on to
// QDialog::event, which the dialog needs for its normal work.
bool TfrmDiaobo::event(QEvent *e)
{
    return okv::handleFormMessage(e, {{WM_GOODS_PICKED, [this] { showFit(); }},
                                      {WM_BILL_LINE_IMPORTED, [this] { showSelectPuchFit(); }},
                                      {WM_LINE_EDITED, [this] { mdf(); }},
                                      {WM_DATE_PICKED, [this] { proSetTime(); }}})
        || QDialog::event(e);
}

void TfrmDiaobo::showError(const std::exception &e)
{
    okv::msg::warn(this, appTitle, okv::errorText(e));
}

// billKind has to be set first, because the constructor copies it into m_kind when the dialog is
// created.
int openDiaobo(int kind)
{
    billKind = kind;
    return execBillForm(frmDiaobo);
}
