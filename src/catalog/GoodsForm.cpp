/*
 * Builds the entry dialog for one goods row and moves data between its widgets and a GoodsFields
 * value; saving is left to the subclass through BitBtn1Click. The texts live in the widgets, while
 * the picture is held as raw bytes in m_picture and merely displayed by Image1. Keys and focus
 * changes pass through eventFilter, which steps along m_order, opens pickers and refreshes
 * drop-down lists. A unit or location picker is opened after a mode value has been set; its answer
 * comes back as a form message, and event() then copies currentFit.fitLocation into the box
 * concerned.
 */
#include "GoodsForm.h"

#include "SmallCatalogues.h"
#include "frmCamgWei.h"
#include "frmChooseLeiBie.h"
#include "frmSelectDan.h"
#include "partners/frmChooseGYS.h"

#include "ChoiceLists.h"
#include "FormHelpers.h"
#include "FormMessages.h"
#include "Pinyin.h"
#include "UiHabits.h"
#include "formDataModule.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedLayout>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace okv::goods;

using okv::isEnterKey;
using okv::makeButton;
using okv::makeEdit;

namespace {

// The drop-downs take no typing: their text comes from the list or a picker.
// Editable all the same, so that a text that is not (or no longer) in the
// list can be shown.
QComboBox *makeDropDown(const char *name, QWidget *parent)
{
    auto *b = new QComboBox(parent);
    b->setObjectName(QLatin1String(name));
    b->setEditable(true);
    b->lineEdit()->setReadOnly(true);
    // With another insert policy, Enter in the line edit could add a text that was merely shown by
    // setEditText to the list itself.
    b->setInsertPolicy(QComboBox::NoInsert);
    return b;
}

// Returned by reference so that the setter can assign through it. One chooser serves all forms of
// the process; while it is empty, btnLoadPictureClick falls back to Qt's file dialog.
GoodsForm::PictureChooser &pictureChooser()
{
    static GoodsForm::PictureChooser chooser;
    return chooser;
}

} // namespace

// The order of the steps matters: the fields must exist before m_order is filled, and m_order
// before the tab order and the event filters are set from it. The signals are connected last, so
// nothing done while building runs a handler.
GoodsForm::GoodsForm(const QString &caption, const QString &tabCaption, const char *name, const Modes &modes,
                     QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint), m_modes(modes)
{
    setObjectName(QLatin1String(name));
    setWindowTitle(caption);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(TabSheet1, tabCaption);
    QWidget *p = TabSheet1;

    EditNo = makeEdit("EditNo", p);
    EditName = makeEdit("EditName", p);
    Edit1 = makeEdit("Edit1", p);
    EditType = makeEdit("EditType", p);
    EditType->setReadOnly(true);
    EditSpic = makeEdit("EditSpic", p);
    EditJin = makeEdit("EditJin", p);
    ComboBox6 = makeDropDown("ComboBox6", p);
    ComboBox2 = makeDropDown("ComboBox2", p);
    Edit6 = makeEdit("Edit6", p);
    Edit4 = makeEdit("Edit4", p);
    Edit3 = makeEdit("Edit3", p);
    EditJing = makeEdit("EditJing", p);
    ComboBox1 = makeDropDown("ComboBox1", p);
    ComboBox1->addItems(warrantyChoices());
    // Adding items to an empty combo box selects the first one; clearing the text keeps a warranty
    // from being entered without a choice.
    ComboBox1->setEditText(QString());
    ComboBox4 = makeDropDown("ComboBox4", p);
    ComboBox3 = makeDropDown("ComboBox3", p);
    okv::fitField(ComboBox3, okv::FieldKind::Partner);
    EditMa = makeEdit("EditMa", p);
    Edit5 = makeEdit("Edit5", p);
    Memo1 = new QPlainTextEdit(p);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Tab would otherwise insert a tab character and the keyboard could not go on to the save
    // button with it.
    Memo1->setTabChangesFocus(true);
    Memo1->setFixedHeight(60);

    // Digits and one decimal point.
    const QRegularExpression numberText(QStringLiteral("^[0-9]*\\.?[0-9]*$"));
    // The pattern has no sign, so negative numbers cannot be typed, but it does accept an empty
    // text, "5." and a lone ".". A validator checks typing, not setText(), so texts set by
    // showFields are not filtered.
    for (QLineEdit *e : {EditJin, Edit6, Edit4, Edit3, EditJing, Edit5})
        e->setValidator(new QRegularExpressionValidator(numberText, e));

    SpeedButton1 = makeButton(QStringLiteral("..."), "SpeedButton1", p);
    SpeedButton2 = makeButton(QStringLiteral("..."), "SpeedButton2", p);
    SpeedButton3 = makeButton(QStringLiteral("..."), "SpeedButton3", p);
    SpeedButton4 = makeButton(QStringLiteral("..."), "SpeedButton4", p);
    SpeedButton5 = makeButton(QStringLiteral("..."), "SpeedButton5", p);
    for (QPushButton *b : pickerButtons()) {
        b->setFixedWidth(28);
        // Keeps the pickers out of the Tab order, and a mouse click on one leaves the focus in the
        // field. From the keyboard they are reached with Enter in the field, see FieldKeyDown.
        b->setFocusPolicy(Qt::NoFocus);
    }

    Panel1 = new QFrame(p);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    Panel1->setFixedSize(180, 180);
    m_pictureStack = new QStackedLayout(Panel1);
    auto *noPicture = new QLabel(QStringLiteral("无图片"), Panel1);
    noPicture->setAlignment(Qt::AlignCenter);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setScaledContents(true);
    // Must be added first: showPicture selects this label by index 0.
    m_pictureStack->addWidget(noPicture);
    m_pictureStack->addWidget(Image1);
    btnLoadPicture = makeButton(QStringLiteral("导入"), "btnLoadPicture", p);
    btnDeletePicture = makeButton(QStringLiteral("删除"), "btnDeletePicture", p);
    auto *note = new QLabel(QStringLiteral("*图片是与编号相匹配的，如果修改编号，请注意保存图片"), p);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: red"));
    note->setFixedWidth(180);

    BitBtn1 = makeButton(QStringLiteral("保存(&S)"), "BitBtn1", this);
    BitBtn2 = makeButton(QStringLiteral("关闭(&C)"), "BitBtn2", this);

    // The one keyboard order of the form: Tab, the Enter and arrow steps and the event filters all
    // use it. A field left out here would get no key handling and, for a drop-down, no reload of
    // its list.
    m_order = {EditNo, EditName, Edit1, EditType, EditSpic, EditJin, ComboBox6, ComboBox2, Edit6,
               Edit4, Edit3, EditJing, ComboBox1, ComboBox4, ComboBox3, EditMa, Edit5, Memo1};

    // Two fields to a row in the keyboard order; a picker button right of its field.
    auto *grid = new QGridLayout;
    // Puts the field and its button into one container, so that the pair fills a single grid cell.
    // The layout makes the container their parent; the field takes the spare width.
    const auto withButton = [p](QWidget *field, QPushButton *button) {
        auto *box = new QWidget(p);
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(2);
        h->addWidget(field, 1);
        h->addWidget(button);
        return box;
    };
    auto *ratio = new QWidget(p);
    {
        auto *h = new QHBoxLayout(ratio);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(Edit6, 1);
        h->addWidget(new QLabel(QStringLiteral("单位"), ratio));
    }
    const struct {
        const char *label;
        QWidget *cell;
    } cells[] = {
        {"编号：", EditNo},
        {"名称：", EditName},
        {"拼音码：", Edit1},
        {"类别：", withButton(EditType, SpeedButton1)},
        {"规格：", EditSpic},
        {"进货价：", EditJin},
        {"辅助单位：", withButton(ComboBox6, SpeedButton2)},
        {"单位：", withButton(ComboBox2, SpeedButton3)},
        {"1辅助单位=", ratio},
        {"辅助库存：", Edit4},
        {"库存：", Edit3},
        {"警戒库存：", EditJing},
        {"保修期：", ComboBox1},
        {"仓位：", withButton(ComboBox4, SpeedButton4)},
        {"供应商：", withButton(ComboBox3, SpeedButton5)},
        {"条码：", EditMa},
        {"出货价：", Edit5},
    };
    // Each cell takes a label column and a field column, two cells to a row. EditJin is cell 5:
    // row 5 / 2 = 2, label in column (5 % 2) * 2 = 2, field in column 3.
    int at = 0;
    for (const auto &c : cells) {
        grid->addWidget(new QLabel(QString::fromUtf8(c.label), p), at / 2, (at % 2) * 2, Qt::AlignRight);
        grid->addWidget(c.cell, at / 2, (at % 2) * 2 + 1);
        ++at;
    }
    // Rounded up, so that the memo gets a row of its own. After 17 cells it is (17 + 1) / 2 = 9,
    // whereas 17 / 2 = 8 is the row Edit5 already uses. The memo spans the three columns beside
    // its label.
    const int memoRow = (at + 1) / 2;
    grid->addWidget(new QLabel(QStringLiteral("备注："), p), memoRow, 0, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(Memo1, memoRow, 1, 1, 3);

    auto *pictureButtons = new QHBoxLayout;
    pictureButtons->addWidget(btnLoadPicture);
    pictureButtons->addWidget(btnDeletePicture);
    auto *pictureSide = new QVBoxLayout;
    pictureSide->addWidget(Panel1);
    pictureSide->addLayout(pictureButtons);
    pictureSide->addWidget(note);
    pictureSide->addStretch();
    auto *page = new QHBoxLayout(TabSheet1);
    page->addLayout(grid, 1);
    page->addLayout(pictureSide);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto *main = new QVBoxLayout(this);
    main->addWidget(PageControl1, 1);
    main->addLayout(buttons);
    resize(760, 440);

    // Links neighbours pairwise; the bound i + 1 keeps the last step inside the list. Memo1, the
    // last entry, is linked to the save button separately because that button is not in m_order.
    for (int i = 0; i + 1 < m_order.size(); ++i)
        setTabOrder(m_order[i], m_order[i + 1]);
    setTabOrder(Memo1, BitBtn1);
    for (QWidget *w : m_order)
        w->installEventFilter(this);
    // Key presses may arrive at the inner line edit instead of the combo box, so both are watched;
    // eventFilter maps the one to the other.
    for (QComboBox *b : dropDowns())
        b->lineEdit()->installEventFilter(this);
    BitBtn1->installEventFilter(this);

    // textChanged is also sent for setText(), not just for typing, which is why showFields must
    // set the mnemonic after the name.
    connect(EditName, &QLineEdit::textChanged, this, &GoodsForm::EditNameChange);
    connect(SpeedButton1, &QPushButton::clicked, this, &GoodsForm::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &GoodsForm::SpeedButton2Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &GoodsForm::SpeedButton3Click);
    connect(SpeedButton4, &QPushButton::clicked, this, &GoodsForm::SpeedButton4Click);
    connect(SpeedButton5, &QPushButton::clicked, this, &GoodsForm::SpeedButton5Click);
    connect(btnLoadPicture, &QPushButton::clicked, this, &GoodsForm::btnLoadPictureClick);
    connect(btnDeletePicture, &QPushButton::clicked, this, &GoodsForm::btnDeletePictureClick);
    // BitBtn1Click is pure virtual here, so the click runs the save of the concrete dialog.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

QList<QPushButton *> GoodsForm::pickerButtons() const
{
    return {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5};
}

// Used both to install the filter on the inner line edits and to map them back in eventFilter; a
// new drop-down has to be added here as well as to m_order.
QList<QComboBox *> GoodsForm::dropDowns() const
{
    return {ComboBox6, ComboBox2, ComboBox1, ComboBox4, ComboBox3};
}

QList<QLineEdit *> GoodsForm::lineFields() const
{
    return {EditNo, EditName, Edit1, EditType, EditSpic, EditJin, Edit6, Edit4, Edit3, EditJing, EditMa, Edit5};
}

// Hands over the texts exactly as shown, neither trimmed nor converted. The picture is not part of
// it and is read through picture().
GoodsFields GoodsForm::fields() const
{
    GoodsFields f;
    f.no = EditNo->text();
    f.name = EditName->text();
    f.mnemonic = Edit1->text();
    f.category = EditType->text();
    f.spec = EditSpic->text();
    f.purchasePrice = EditJin->text();
    f.auxUnit = ComboBox6->currentText();
    f.unit = ComboBox2->currentText();
    f.conversionRate = Edit6->text();
    f.auxStock = Edit4->text();
    f.stock = Edit3->text();
    f.alertStock = EditJing->text();
    f.warranty = ComboBox1->currentText();
    f.location = ComboBox4->currentText();
    f.supplier = ComboBox3->currentText();
    f.barcode = EditMa->text();
    f.salePrice = Edit5->text();
    f.remark = Memo1->toPlainText();
    return f;
}

// The counterpart of fields(). setEditText shows a stored unit, location or supplier even when the
// list does not contain it. The picture is left as it is; setPicture sets that.
void GoodsForm::showFields(const GoodsFields &f)
{
    EditNo->setText(f.no);
    EditName->setText(f.name);
    Edit1->setText(f.mnemonic); // after the name has set its own
    EditType->setText(f.category);
    EditSpic->setText(f.spec);
    EditJin->setText(f.purchasePrice);
    ComboBox6->setEditText(f.auxUnit);
    ComboBox2->setEditText(f.unit);
    Edit6->setText(f.conversionRate);
    Edit4->setText(f.auxStock);
    Edit3->setText(f.stock);
    EditJing->setText(f.alertStock);
    ComboBox1->setEditText(f.warranty);
    ComboBox4->setEditText(f.location);
    ComboBox3->setEditText(f.supplier);
    EditMa->setText(f.barcode);
    Edit5->setText(f.salePrice);
    Memo1->setPlainText(f.remark);
}

QWidget *GoodsForm::fieldWidget(Field field) const
{
    switch (field) {
    case Field::No: return EditNo;
    case Field::Name: return EditName;
    case Field::Mnemonic: return Edit1;
    case Field::Category: return EditType;
    case Field::Spec: return EditSpic;
    case Field::PurchasePrice: return EditJin;
    case Field::AuxUnit: return ComboBox6;
    case Field::Unit: return ComboBox2;
    case Field::ConversionRate: return Edit6;
    case Field::AuxStock: return Edit4;
    case Field::Stock: return Edit3;
    case Field::AlertStock: return EditJing;
    case Field::Warranty: return ComboBox1;
    case Field::Location: return ComboBox4;
    case Field::Supplier: return ComboBox3;
    case Field::Barcode: return EditMa;
    case Field::SalePrice: return Edit5;
    case Field::Remark: return Memo1;
    }
    // Reached just for a value outside the enum. The switch has no default, so a compiler can warn
    // when a new Field is not handled.
    return EditNo;
}

void GoodsForm::inform(const QString &text)
{
    okv::msg::inform(this, appTitle, text);
}

void GoodsForm::showError(const okv::DbError &e)
{
    okv::msg::warn(this, appTitle, e.message());
}

void GoodsForm::refuse(const Refusal &r, bool focus)
{
    inform(r.message);
    if (focus)
        fieldWidget(r.field)->setFocus();
}

void GoodsForm::refuseNumber()
{
    inform(QStringLiteral("编号不能相同！"));
    EditNo->clear();
    EditNo->setFocus();
}

void GoodsForm::refuseBarcode()
{
    inform(QStringLiteral("条码不能相同！"));
    EditMa->clear();
    EditMa->setFocus();
}

// When both are taken, both fields are cleared and the focus ends in the barcode field, since that
// refusal runs last.
bool GoodsForm::refuseTaken(bool numberTaken, bool barcodeTaken)
{
    if (numberTaken)
        refuseNumber();
    if (barcodeTaken)
        refuseBarcode();
    return numberTaken || barcodeTaken;
}

// The first call uses up the answer, so a second call during the same show would already return
// false.
bool GoodsForm::firstShow()
{
    if (m_shown)
        return false;
    m_shown = true;
    return true;
}

// Replaces the whole mnemonic on each change of the name, including one typed by hand; a mnemonic
// of one's own has to be entered after the name.
void GoodsForm::EditNameChange()
{
    Edit1->setText(ChnToPY(EditName->text()));
}

void GoodsForm::Edit6Exit()
{
    if (Edit6->isReadOnly() || Edit6->text().isEmpty())
        return;
    bool ok = false;
    const double ratio = Edit6->text().toDouble(&ok);
    // A warning only: the value stays and may be saved.
    if (!ok || ratio <= 0)
        inform(QStringLiteral("换算比率大于0的整数"));
}

// Runs when a drop-down gets the focus, so that units, locations or suppliers added meanwhile are
// offered. The names are collected before the box is touched: after a database error it keeps its
// old list. ComboBox1 falls through to the plain return, as its fixed list was filled in the
// constructor.
void GoodsForm::loadChoices(QComboBox *box)
{
    QStringList items;
    try {
        if (box == ComboBox6 || box == ComboBox2)
            items = okv::smallcat::names(okv::db(), okv::smallcat::Kind::Units);
        else if (box == ComboBox4)
            items = okv::smallcat::names(okv::db(), okv::smallcat::Kind::Locations);
        else if (box == ComboBox3)
            items = supplierChoices(okv::db());
        else
            return;
    } catch (const okv::DbError &e) {
        showError(e);
        return;
    }
    okv::refillChoices(box, items);
}

void GoodsForm::SpeedButton1Click()
{
    categoryPickerTarget = m_modes.category;
    openCategoryDialog();
}

void GoodsForm::SpeedButton2Click()
{
    // Both unit buttons open the same list; this value is what later tells newDAN which of the two
    // boxes gets the unit.
    catalogPickerMode = m_modes.auxUnit;
    openUnitList();
}

void GoodsForm::SpeedButton3Click()
{
    catalogPickerMode = m_modes.unit;
    openUnitList();
}

void GoodsForm::SpeedButton4Click()
{
    catalogPickerMode = m_modes.location;
    openLocationList();
}

void GoodsForm::SpeedButton5Click()
{
    supplierPickerTarget = m_modes.supplier;
    openSupplierPicker();
}

// Relies on catalogPickerMode still holding the value set by the button when the message arrives.
// With a mode other than this form's two unit modes, neither box changes.
void GoodsForm::newDAN()
{
    if (catalogPickerMode == m_modes.auxUnit)
        ComboBox6->setEditText(currentFit.fitLocation);
    else if (catalogPickerMode == m_modes.unit)
        ComboBox2->setEditText(currentFit.fitLocation);
}

// Needs no look at the mode, as a location has a single target.
void GoodsForm::newWEI()
{
    ComboBox4->setEditText(currentFit.fitLocation);
}

bool GoodsForm::pictureShown() const
{
    return m_pictureStack->currentWidget() == Image1;
}

// Derives the display from m_picture and never changes those bytes, so a picture that cannot be
// decoded is still returned by picture() and not lost on saving.
void GoodsForm::showPicture()
{
    QPixmap pixmap;
    if (!m_picture.isEmpty() && pixmap.loadFromData(m_picture)) {
        Image1->setPixmap(pixmap);
        m_pictureStack->setCurrentWidget(Image1);
        return;
    }
    // Drops the previous pixmap too, so that no old picture stays behind in the hidden label.
    Image1->clear();
    m_pictureStack->setCurrentIndex(0);
}

void GoodsForm::setPicture(const QByteArray &bytes)
{
    m_picture = bytes;
    showPicture();
}

// A file that cannot be opened leaves the bytes empty, so it gets the same message as an empty or
// undecodable one. On failure the picture held so far stays.
bool GoodsForm::loadPicture(const QString &path)
{
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // Stored as the file is, in its own format; it must be one Qt can show.
    if (bytes.isEmpty() || QImage::fromData(bytes).isNull()) {
        inform(QStringLiteral("无法识别的图片文件：%1").arg(path));
        return false;
    }
    setPicture(bytes);
    return true;
}

void GoodsForm::btnLoadPictureClick()
{
    const PictureChooser &chooser = pictureChooser();
    // An empty path means the choice was cancelled; the current picture is then kept.
    const QString path = chooser ? chooser(this) : QFileDialog::getOpenFileName(this);
    if (!path.isEmpty())
        loadPicture(path);
}

void GoodsForm::btnDeletePictureClick()
{
    // A null array, which the save functions take as "no picture". The stored row is not touched
    // until the dialog is saved.
    setPicture(QByteArray());
}

// Applies to all GoodsForm objects until replaced; an empty function brings back Qt's file dialog.
void GoodsForm::setPictureChooserForTesting(PictureChooser chooser)
{
    pictureChooser() = std::move(chooser);
}

QPushButton *GoodsForm::pickerButtonOf(QWidget *field) const
{
    if (field == EditType)
        return SpeedButton1;
    if (field == ComboBox6)
        return SpeedButton2;
    if (field == ComboBox2)
        return SpeedButton3;
    if (field == ComboBox4)
        return SpeedButton4;
    if (field == ComboBox3)
        return SpeedButton5;
    return nullptr;
}

// Returns true when the key has been used up. Widgets outside m_order, such as the save button,
// get false and keep their normal key handling.
bool GoodsForm::FieldKeyDown(QWidget *field, int key)
{
    if (!m_order.contains(field))
        return false;
    const int step = okv::fieldStep(key);
    if (step > 0) {
        // Enter opens the picker before moving on; other keys that step forward just move, so a
        // field can be passed without its picker.
        QPushButton *picker = isEnterKey(key) ? pickerButtonOf(field) : nullptr;
        if (picker && picker->isEnabled())
            picker->click();
        // The save button is the stop after the last field. It is not in m_order, so focusField
        // cannot reach it by itself.
        if (!okv::focusField(m_order, field, 1))
            BitBtn1->setFocus();
        return true;
    }
    if (step < 0) {
        // The result is ignored: a backward key counts as used even if there is no field to go
        // back to.
        okv::focusField(m_order, field, -1);
        return true;
    }
    return false;
}

// The picked text is read from currentFit while the message is handled, so it must be in place
// before the message is delivered.
bool GoodsForm::event(QEvent *e)
{
    if (isFormMessage(e, WM_UNIT_PICKED)) {
        newDAN();
        return true;
    }
    if (isFormMessage(e, WM_LOCATION_PICKED)) {
        newWEI();
        return true;
    }
    return QDialog::event(e);
}

bool GoodsForm::eventFilter(QObject *watched, QEvent *event)
{
    // Stays null if the watched object is no widget; FieldKeyDown then does not find it in m_order
    // and leaves the key alone.
    QWidget *field = qobject_cast<QWidget *>(watched);
    // A drop-down's own line edit stands for the drop-down.
    for (QComboBox *b : dropDowns())
        if (watched == b->lineEdit())
            field = b;
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *keyEvent = static_cast<QKeyEvent *>(event);
        const int key = keyEvent->key();
        // Enter is turned into a click here and consumed, so that the dialog's own handling of
        // Enter cannot act on the same key press.
        if (watched == BitBtn1 && isEnterKey(key)) {
            BitBtn1->click();
            return true;
        }
        // Alt+Down and Alt+Up open a drop-down's list; they move nowhere.
        if (!(keyEvent->modifiers() & Qt::AltModifier) && FieldKeyDown(field, key))
            return true;
        break;
    }
    // field may be the combo box although its line edit got the event. Comparing watched with box
    // ignores that second event, so one entry into the field does not query the database twice.
    case QEvent::FocusIn:
        if (auto *box = qobject_cast<QComboBox *>(field); box && watched == box && okv::entersField(event))
            loadChoices(box);
        break;
    case QEvent::FocusOut: {
        // Not when a message box or a drop-down list takes the focus for a while.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (watched == Edit6 && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            Edit6Exit();
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}
