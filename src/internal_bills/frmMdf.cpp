/*
 * Edits one goods line in a modal dialog and writes the result to a shared grid line or, in mode
 * 8, to the stored line of a bill under audit. FormShow copies the mode, audit kind and row key
 * from shared variables, so they must be set before the dialog is shown. While the operator types,
 * handlers gather the fields into a LineValues, let a rule function change it and write the
 * results back. 确定 saves, sends a message to the asking form and closes, which also frees the
 * dialog.
 */
#include "frmMdf.h"

#include "AuditLines.h"
#include "FormMessages.h"
#include "GoodsPicker.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "frmSelectFit.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"
#include "platform/Modal.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace okv::lineeditor;

namespace {

// Right and Down count as forward, and Left and Up as backward, so inside a field these keys step
// between fields and do not move the caret.
bool isForward(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down || key == Qt::Key_Right;
}

bool isBackward(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Up;
}

// Keys that leave 辅助数量 rather than change it.
bool isNavigation(int key)
{
    // A key press that moves the focus into 辅助数量 is released there. Enter in 数量, for example,
    // sends its release to 辅助数量, and without this test the ratio rule would run as if the
    // auxiliary quantity had been typed.
    return isForward(key) || isBackward(key) || key == Qt::Key_Tab;
}

QLineEdit *makeEdit(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

QLabel *makeValue(const char *name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setMinimumWidth(140);
    // A long name or supplier takes a second line rather than being cut off.
    l->setWordWrap(true);
    return l;
}

QString errorText(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const okv::DbError *>(&e))
        return db->message();
    if (const auto *conv = dynamic_cast<const okv::ConversionError *>(&e))
        return conv->message();
    if (const auto *refused = dynamic_cast<const AuditBillRefused *>(&e))
        return refused->message();
    return QString::fromUtf8(e.what());
}

} // namespace

TfrmMdf::TfrmMdf(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmMdf"));
    setWindowTitle(QStringLiteral("货品信息"));

    auto *box = new QGroupBox(QStringLiteral("货品信息"), this);
    box->setObjectName(QStringLiteral("GroupBox1"));

    LabelNo = makeValue("LabelNo", box);
    LabelName = makeValue("LabelName", box);
    LabelSpec = makeValue("LabelSpec", box);
    LabelBarcode = makeValue("LabelBarcode", box);
    LabelUnit = makeValue("LabelUnit", box);
    LabelAuxUnit = makeValue("LabelAuxUnit", box);
    LabelLocation = makeValue("LabelLocation", box);
    LabelSupplier = makeValue("LabelSupplier", box);
    LabelCategory = makeValue("LabelCategory", box);
    LabelRatio = makeValue("LabelRatio", box);

    Edit1 = makeEdit("Edit1", box);
    Edit2 = makeEdit("Edit2", box);
    Edit3 = makeEdit("Edit3", box);
    Edit4 = makeEdit("Edit4", box);
    Edit5 = makeEdit("Edit5", box);
    Edit6 = makeEdit("Edit6", box);
    Edit4->setReadOnly(true);
    Edit6->setReadOnly(true);
    // Digits and one decimal point; anything else is dropped as it is typed.
    auto *numeric = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), this);
    // The pattern also matches an empty field and a lone point, so values() can carry text that is
    // no number. It binds typing only: setText from code is not held to it.
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit5})
        e->setValidator(numeric);

    LabelDiscount = new QLabel(QStringLiteral("折扣："), box);
    LabelDiscount->setObjectName(QStringLiteral("LabelDiscount"));
    LabelDiscounted = new QLabel(QStringLiteral("折后金额："), box);
    LabelDiscounted->setObjectName(QStringLiteral("LabelDiscounted"));

    auto *grid = new QGridLayout(box);
    const auto caption = [box](const QString &text) { return new QLabel(text, box); };
    grid->addWidget(caption(QStringLiteral("货品编号：")), 0, 0);
    grid->addWidget(LabelNo, 0, 1);
    grid->addWidget(caption(QStringLiteral("货品名称：")), 0, 2);
    grid->addWidget(LabelName, 0, 3);
    grid->addWidget(caption(QStringLiteral("规格：")), 1, 0);
    grid->addWidget(LabelSpec, 1, 1);
    grid->addWidget(caption(QStringLiteral("条码：")), 1, 2);
    grid->addWidget(LabelBarcode, 1, 3);
    grid->addWidget(caption(QStringLiteral("单位：")), 2, 0);
    grid->addWidget(LabelUnit, 2, 1);
    grid->addWidget(caption(QStringLiteral("辅助单位：")), 2, 2);
    grid->addWidget(LabelAuxUnit, 2, 3);
    grid->addWidget(caption(QStringLiteral("仓位：")), 3, 0);
    grid->addWidget(LabelLocation, 3, 1);
    grid->addWidget(caption(QStringLiteral("供应商：")), 3, 2);
    grid->addWidget(LabelSupplier, 3, 3);
    grid->addWidget(caption(QStringLiteral("类别：")), 4, 0);
    grid->addWidget(LabelCategory, 4, 1);
    grid->addWidget(LabelRatio, 4, 2, 1, 2);
    grid->addWidget(caption(QStringLiteral("数量：")), 5, 0);
    grid->addWidget(Edit1, 5, 1);
    grid->addWidget(caption(QStringLiteral("辅助数量：")), 5, 2);
    grid->addWidget(Edit2, 5, 3);
    grid->addWidget(caption(QStringLiteral("单价：")), 6, 0);
    grid->addWidget(Edit3, 6, 1);
    grid->addWidget(caption(QStringLiteral("金额：")), 6, 2);
    grid->addWidget(Edit4, 6, 3);
    grid->addWidget(LabelDiscount, 7, 0);
    grid->addWidget(Edit5, 7, 1);
    grid->addWidget(LabelDiscounted, 7, 2);
    grid->addWidget(Edit6, 7, 3);

    SpeedButton1 = new QPushButton(QStringLiteral("确定"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton2 = new QPushButton(QStringLiteral("取消"), this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    for (QPushButton *b : {SpeedButton1, SpeedButton2}) {
        // Enter belongs to the fields' own navigation.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(SpeedButton2);
    auto *main = new QVBoxLayout(this);
    main->addWidget(box);
    main->addLayout(buttons);

    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Edit3);
    setTabOrder(Edit3, Edit4);
    setTabOrder(Edit4, Edit5);
    setTabOrder(Edit5, Edit6);
    setTabOrder(Edit6, SpeedButton1);
    setTabOrder(SpeedButton1, SpeedButton2);

    // Connected before any field is filled, so the setText calls in FormShow already run these
    // rules. 数量 and 辅助数量 have no such connection: they react to key releases, which a rule writing
    // into them does not cause.
    connect(Edit3, &QLineEdit::textChanged, this, &TfrmMdf::Edit3Change);
    connect(Edit5, &QLineEdit::textChanged, this, &TfrmMdf::Edit5Change);
    connect(SpeedButton1, &QPushButton::clicked, this, &TfrmMdf::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TfrmMdf::SpeedButton2Click);
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6})
        e->installEventFilter(this);

    setDiscountShown(false);
}

// The line is shared with the caller, not copied: saveGridLine writes through this pointer. Mode 8
// does not use it.
void TfrmMdf::setGridLine(std::shared_ptr<GridLine> line)
{
    m_line = std::move(line);
}

void TfrmMdf::setDiscountShown(bool shown)
{
    for (QWidget *w : {static_cast<QWidget *>(LabelDiscount), static_cast<QWidget *>(LabelDiscounted),
                       static_cast<QWidget *>(Edit5), static_cast<QWidget *>(Edit6)})
        w->setVisible(shown);
}

void TfrmMdf::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show fills the fields. A later show event, after the dialog was hidden for
    // instance, would otherwise overwrite what the operator typed.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmMdf::FormShow()
{
    // These copies fix the target for the life of the dialog, so the save goes to the line that
    // was loaded even if the shared variables change meanwhile.
    m_mode = lineEditorMode;
    m_auditKind = auditKind;
    m_rowKey = currentFit.detailRowKey;

    GoodsFields goods;
    LineValues v;
    // Modes other than 8 need both a column map and a grid line. If either is lacking nothing is
    // read, and 确定 later returns without saving or closing.
    if (m_mode == 8) {
        try {
            readStoredLine(okv::db(), m_auditKind, m_rowKey, goods, v);
        } catch (const std::exception &e) {
            okv::msg::warn(this, appTitle, errorText(e));
        }
    } else if (const Columns *columns = gridColumns(m_mode); columns && m_line) {
        readGridLine(*columns, *m_line, goods, v);
    }
    m_goods = goods;

    LabelNo->setText(goods.no);
    LabelName->setText(goods.name);
    LabelSpec->setText(goods.spec);
    LabelUnit->setText(goods.unit);
    LabelAuxUnit->setText(goods.auxUnit);
    LabelBarcode->setText(goods.barcode);
    LabelLocation->setText(goods.location);
    LabelSupplier->setText(goods.supplier);
    LabelCategory->setText(goods.category);
    LabelRatio->setText(QStringLiteral("辅助单位：=") + goods.ratio + QStringLiteral("单位"));
    // In this order: the change rules of 单价 and 折扣 see the fields set before them.
    Edit3->setText(v.price);
    Edit1->setText(v.quantity);
    Edit2->setText(v.auxQuantity);
    Edit4->setText(v.amount);
    Edit5->setText(v.discount);
    if (m_mode == 8)
        Edit6->setText(v.discounted);
    // Sized to what the goods show, which is known only now.
    adjustSize();
    centreOnDesktop(this);
    Edit1->setFocus();
    Edit1->selectAll();
}

LineValues TfrmMdf::values() const
{
    // Filled by position, so the order here must match the members of LineValues: quantity,
    // auxiliary quantity, price, amount, discount, discounted amount.
    return LineValues{Edit1->text(), Edit2->text(), Edit3->text(), Edit4->text(), Edit5->text(), Edit6->text()};
}

void TfrmMdf::setValues(const LineValues &v)
{
    // Only what a rule changed, so that no change handler runs needlessly.
    const auto put = [](QLineEdit *e, const QString &text) {
        // setText also moves the caret to the end, so skipping an unchanged field leaves the caret
        // where the operator is typing.
        if (e->text() != text)
            e->setText(text);
    };
    put(Edit1, v.quantity);
    put(Edit2, v.auxQuantity);
    put(Edit4, v.amount);
    put(Edit6, v.discounted);
}

// Applies the goods' conversion ratio after one of the two quantities was typed; the flag tells
// which one is the source. The database is asked each time, and a failed lookup is reported and
// leaves the fields alone, as does a missing ratio.
void TfrmMdf::applyRatioRule(bool quantityTyped)
{
    std::optional<QString> ratio;
    try {
        ratio = conversionRatio(okv::db(), m_goods.no, m_goods.name, m_goods.location);
    } catch (const std::exception &e) {
        okv::msg::warn(this, appTitle, errorText(e));
        return;
    }
    if (!ratio)
        return;
    LineValues v = values();
    // The parameter hides the rule function of the same name, so the call has to be qualified.
    if (quantityTyped)
        okv::lineeditor::quantityTyped(v, *ratio);
    else
        okv::lineeditor::auxQuantityTyped(v, *ratio);
    setValues(v);
}

void TfrmMdf::edit1cha()
{
    applyRatioRule(true);
}

void TfrmMdf::Edit2KeyUp()
{
    applyRatioRule(false);
}

void TfrmMdf::Edit3Change()
{
    LineValues v = values();
    priceChanged(v);
    setValues(v);
}

// 金额 is read-only but still takes focus, and the arrival of the focus is what runs this rule.
void TfrmMdf::Edit4Enter()
{
    LineValues v = values();
    amountEntered(v);
    setValues(v);
}

void TfrmMdf::Edit5Change()
{
    LineValues v = values();
    discountChanged(v);
    setValues(v);
}

// Saves first, then tells the asking form, then closes. A failed save returns early, so no message
// is sent and the dialog stays open with the typed values.
void TfrmMdf::SpeedButton1Click()
{
    LineValues v = values();
    try {
        if (m_mode == 8) {
            updateStoredLine(okv::db(), m_auditKind, m_rowKey, v);
        } else {
            if (!gridColumns(m_mode) || !m_line)
                return;
            saveGridLine(m_mode, v, *m_line);
            Edit4->setText(v.amount);
        }
    } catch (const std::exception &e) {
        // Nothing was written; the operator corrects the field.
        okv::msg::warn(this, appTitle, errorText(e));
        return;
    }
    if (m_mode == 8)
        sendFormMessage(okv::picker::auditForm(m_auditKind), WM_AUDIT_LINE_EDITED);
    else
        sendFormMessage(lineEditedReceiver(m_mode), WM_LINE_EDITED);
    accept();
}

void TfrmMdf::SpeedButton2Click()
{
    reject();
}

// Mode 6 goes on to 折扣; the other modes, 8 included, save here. Pressing Enter from 数量 therefore
// moves to 辅助数量, 单价 and 金额, and the fourth press saves; in mode 6 the fourth reaches 折扣, the fifth
// 折后金额 and the sixth saves.
void TfrmMdf::forwardFromAmount()
{
    if (m_mode == 6) {
        // Enabled and shown before setFocus, because a hidden or disabled widget cannot take the
        // focus.
        Edit5->setEnabled(true);
        Edit5->setVisible(true);
        Edit5->setFocus();
    } else {
        SpeedButton1Click();
    }
}

// Returns true for every direction key, even where there is no field to go to, such as Left in 数量,
// so the line edit and QDialog do not act on these presses.
bool TfrmMdf::moveKey(QLineEdit *edit, QKeyEvent *key)
{
    const int k = key->key();
    if (isForward(k)) {
        if (edit == Edit1)
            Edit2->setFocus();
        else if (edit == Edit2)
            Edit3->setFocus();
        else if (edit == Edit3)
            Edit4->setFocus();
        else if (edit == Edit4)
            forwardFromAmount();
        else if (edit == Edit5)
            Edit6->setFocus();
        else if (edit == Edit6)
            SpeedButton1Click();
        return true;
    }
    if (isBackward(k)) {
        if (edit == Edit2)
            Edit1->setFocus();
        else if (edit == Edit3)
            Edit2->setFocus();
        else if (edit == Edit4)
            Edit3->setFocus();
        else if (edit == Edit5 && m_mode == 6)
            Edit4->setFocus();
        else if (edit == Edit6)
            Edit5->setFocus();
        return true;
    }
    return false;
}

bool TfrmMdf::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (!edit)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        if (moveKey(edit, static_cast<QKeyEvent *>(event)))
            return true;
        break;
    // The ratio rules hang on the release because by then the line edit has taken in the typed
    // character, which at the press it has not.
    case QEvent::KeyRelease: {
        const int k = static_cast<QKeyEvent *>(event)->key();
        if (edit == Edit1)
            edit1cha();
        else if (edit == Edit2 && !isNavigation(k))
            Edit2KeyUp();
        break;
    }
    case QEvent::FocusIn:
        if (edit == Edit4)
            Edit4Enter();
        break;
    case QEvent::FocusOut:
        if (edit == Edit3)
            Edit3Change();
        else if (edit == Edit5)
            Edit5Change();
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// accept, reject and the window's close button all end here. The check leaves frmMdf alone when it
// already points to a newer editor.
void TfrmMdf::done(int result)
{
    // Closing frees the editor, so nothing reaches it afterwards.
    if (frmMdf == this)
        frmMdf = nullptr;
    QDialog::done(result);
    // Deferred, since the button's click handler and execModal are still using this object when
    // done runs.
    deleteLater();
}

void registerLineEditor()
{
    setLineEditorOpener([](int mode, std::shared_ptr<GridLine> line) {
        TfrmMdf *editor = renewDialog(frmMdf);
        editor->setGridLine(std::move(line));
        // The mode passed in decides only the discount fields; FormShow takes its own from
        // lineEditorMode, so the two have to agree. The line must be set before execModal, whose
        // show event runs FormShow.
        editor->setDiscountShown(discountShown(mode, auditKind));
        // Centred at the size it has without or with the discount fields.
        editor->adjustSize();
        centreOnDesktop(editor);
        return okv::execModal(editor);
    });
}

void registerAuditLineHelpers()
{
    registerLineEditor();
    okv::picker::registerAuditPicking();
}
