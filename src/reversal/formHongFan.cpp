/*
 * Runs the modal dialog that collects operator and remark and passes them with the chosen bill to
 * reverseBill. The bill comes from shared globals (reversalKind, billKind, currentBillId,
 * reversalRemark), so a caller sets them before openHongFan. Showing the window fills the fields,
 * and 确定 builds a ReversalOrder from fields and globals. Only a completed reversal ends in
 * accept(); the cancel button and Esc go through reject().
 */
#include "formHongFan.h"

#include "RedInkReversal.h"

#include "CallerFields.h"
#include "GoodsPicker.h"
#include "frmYuanGongMuLu.h"

#include "views/BillFormParts.h"
#include "core/Clock.h"
#include "views/FormHelpers.h"
#include "views/WindowHelpers.h"
#include "core/formDataModule.h"
#include "views/Workspace.h"
#include "core/gUnitVemtrix.h"
#include "platform/MessageBox.h"
#include "platform/Modal.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <mutex>

namespace {

const QString caption = QStringLiteral("红字反冲");
// The employee picker writes its pick into ComboBox1.
constexpr int operatorPickerTarget = 34;

void registerReceiver()
{
    // The constructor runs at every opening, but the receiver is registered once per process. Its
    // lambda reads frmHongFan when called, not when registered, so it finds the current dialog, or
    // null once that has been destroyed.
    static std::once_flag once;
    std::call_once(once, [] {
        okv::partners::registerCallerForm(QStringLiteral("TfrmHongFan"),
                                          [] { return static_cast<QWidget *>(frmHongFan.data()); });
    });
}

} // namespace

TfrmHongFan::TfrmHongFan(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    registerReceiver();
    setObjectName(QStringLiteral("frmHongFan"));
    setWindowTitle(caption);

    Label1 = new QLabel(QStringLiteral("红字反冲操作员："), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    // Typed texts stay texts; they never become items of the box.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setMinimumWidth(200);
    Label1->setBuddy(ComboBox1);
    SpeedButton2 = okv::lines::makePickerButton("SpeedButton2", this);
    SpeedButton2->setToolTip(QStringLiteral("从员工目录选择"));

    Label2 = new QLabel(QStringLiteral("备注："), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Tab leaves the remark for the buttons; Enter starts a new line of it.
    Memo1->setTabChangesFocus(true);
    Label2->setBuddy(Memo1);

    SpeedButton1 = okv::makeButton(QStringLiteral("确定"), "SpeedButton1", this);
    // Raised, not flat: with no picture on them, flat ones read as labels.
    SpeedButton3 = okv::makeButton(QStringLiteral("取消"), "SpeedButton3", this);

    auto *operatorRow = new QHBoxLayout;
    operatorRow->addWidget(Label1);
    operatorRow->addWidget(ComboBox1, 1);
    operatorRow->addWidget(SpeedButton2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(SpeedButton3);
    auto *main = new QVBoxLayout(this);
    main->addLayout(operatorRow);
    main->addWidget(Label2);
    main->addWidget(Memo1, 1);
    main->addLayout(buttons);
    setFixedSize(400, 240);

    okv::lines::watchBillFields(this, {ComboBox1, Memo1, SpeedButton1, SpeedButton3});
    okv::lines::connectPickerButtons(this, {{SpeedButton2, ComboBox1}}, [this](QWidget *) { SpeedButton2Click(); });
    connect(SpeedButton1, &QPushButton::clicked, this, &TfrmHongFan::SpeedButton1Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TfrmHongFan::SpeedButton3Click);
}

void TfrmHongFan::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Filling the fields on those too would overwrite what the user has typed.
    if (!event->spontaneous())
        FormShow();
}

void TfrmHongFan::FormShow()
{
    showStatusCaption(caption);
    ComboBox1->setEditText(currentUser);
    Memo1->setPlainText(reversalRemark);
    ComboBox1->setFocus();
}

void TfrmHongFan::SpeedButton2Click()
{
    openYuanGongMuLu(operatorPickerTarget);
}

void TfrmHongFan::SpeedButton1Click()
{
    // An unknown kind ends here silently, with the dialog still open and the database untouched.
    if (!okv::reversal::isReversalKind(reversalKind, billKind))
        return;
    okv::reversal::ReversalOrder order;
    order.reversalKind = reversalKind;
    order.billKind = billKind;
    order.billId = currentBillId;
    order.operatorName = ComboBox1->currentText();
    order.remark = Memo1->toPlainText();
    // The ledger takes the local calendar day, not the UTC one: 20:00 UTC is already 04:00 of the
    // next day at UTC+8.
    order.date = okv::utcNow().toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    okv::reversal::ReversalResult result;
    // reverseBill reports refusals in its result and database failures by throwing. After an
    // exception nothing has been written, and returning without accept() keeps the typed operator
    // and remark for another try.
    try {
        result = okv::reversal::reverseBill(okv::db(), order);
    } catch (const std::exception &e) {
        okv::msg::warn(this, appTitle, okv::errorText(e));
        return;
    }
    // A refusal carries its reason in message; an empty one means the kind was not known, and no
    // box is shown.
    if (!result.done) {
        if (!result.message.isEmpty())
            okv::msg::inform(this, appTitle, result.message);
        return;
    }
    okv::msg::inform(this, appTitle, okv::reversal::reversalDoneText);
    accept();
}

void TfrmHongFan::SpeedButton3Click()
{
    reject();
}

// True tells eventFilter to swallow the key, so the focused field never sees Esc; other keys go on
// to it.
bool TfrmHongFan::FormKeyDown(QKeyEvent *key)
{
    if (key->key() != Qt::Key_Escape)
        return false;
    reject();
    return true;
}

bool TfrmHongFan::eventFilter(QObject *watched, QEvent *event)
{
    // The type test has to come first: only then is the cast to QKeyEvent valid.
    if (event->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent *>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

int openHongFan()
{
    // frmHongFan must point to the new dialog before the modal loop starts, because the receiver
    // registered for the employee picker looks the form up through it.
    TfrmHongFan *dialog = renewDialog(frmHongFan);
    return okv::execModal(dialog);
}
