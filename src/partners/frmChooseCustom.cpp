/*
 * Runs the modal customer search and hands the picked row to the sales form. Typing reruns
 * pickerQuery() into the grid; a pick copies the row into currentCustom, sends a message without
 * row data and accepts the dialog. Keys reach FormKeyDown() from two sides: from the watched
 * children through eventFilter() and from the dialog itself through keyPressEvent(). The customer
 * editors opened here answer with form messages, which event() turns into a full reload.
 */
#include "frmChooseCustom.h"

#include "Customers.h"
#include "PartnerGrid.h"
#include "frmMdfCustomer.h"
#include "frmNewCustomer.h"

#include "FormHelpers.h"
#include "FormMessages.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"
#include "platform/Modal.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace okv::customers;
using okv::partners::PartnerGrid;

namespace {

// Hidden but still loaded: btnModifyClick() reads ColRowKey and pickCurrentRow() reads ColCode
// from the current row, so neither may be dropped from the query.
const QList<int> hiddenColumns{ColCode, ColRowKey, ColRemark};

} // namespace

TfrmChooseCustom::TfrmChooseCustom(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmChooseCustom"));
    setWindowTitle(QStringLiteral("请选择客户"));

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Label1 = new QLabel(QStringLiteral("通过客户信息查询(支持首拼码)"), GroupBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(GroupBox1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // Enter picks; it never presses a button.
    btnNew = okv::makeButton(QStringLiteral("新建"), "btnNew", GroupBox1);
    btnModify = okv::makeButton(QStringLiteral("修改"), "btnModify", GroupBox1);
    okv::showWithPrivilege(customersFlag, {btnNew, btnModify});
    m_grid = new PartnerGrid(this, "DBGrid1");
    DBGrid1 = m_grid->view();

    auto *box = new QHBoxLayout(GroupBox1);
    box->addWidget(Label1);
    box->addWidget(Edit1, 1);
    box->addWidget(btnNew);
    box->addWidget(btnModify);
    auto *main = new QVBoxLayout(this);
    main->addWidget(GroupBox1);
    main->addWidget(DBGrid1, 1);
    resize(760, 460);

    connect(Edit1, &QLineEdit::textChanged, this, &TfrmChooseCustom::Edit1Change);
    connect(btnNew, &QPushButton::clicked, this, &TfrmChooseCustom::btnNewClick);
    connect(btnModify, &QPushButton::clicked, this, &TfrmChooseCustom::btnModifyClick);
    connect(DBGrid1, &QTableView::doubleClicked, this, &TfrmChooseCustom::DBGrid1DblClick);
    // A key press goes to the focused child first, and the table uses arrows and Space itself, so
    // the dialog has to see the key before the child does.
    for (QWidget *w : {static_cast<QWidget *>(Edit1), static_cast<QWidget *>(btnNew),
                       static_cast<QWidget *>(btnModify), static_cast<QWidget *>(DBGrid1), DBGrid1->viewport()})
        w->installEventFilter(this);
    okv::stepRowsOnWheel(DBGrid1, [this](int step) { m_grid->moveCurrent(step); }, okv::WheelRows::Over, {Edit1});
}

void TfrmChooseCustom::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmChooseCustom::FormShow()
{
    showStatusCaption(windowTitle());
    loadAll();
    Edit1->setFocus();
}

// Queries with an empty search text but leaves Edit1 alone, so after an editor's message the grid
// is unfiltered even if Edit1 still holds text.
void TfrmChooseCustom::loadAll()
{
    m_grid->load(this, [] { return pickerQuery(okv::db(), QString()); }, hiddenColumns);
}

void TfrmChooseCustom::Edit1Change()
{
    m_grid->load(this, [this] { return pickerQuery(okv::db(), Edit1->text()); }, hiddenColumns);
}

void TfrmChooseCustom::btnNewClick()
{
    openNewCustomer();
}

void TfrmChooseCustom::btnModifyClick()
{
    const QString key = m_grid->currentText(ColRowKey);
    if (key.isEmpty())
        return;
    // openMdfCustomer() takes no argument; the key of the row to edit has to be in currentFit
    // before the call.
    currentFit.editRowKey = key;
    openMdfCustomer();
}

void TfrmChooseCustom::DBGrid1DblClick()
{
    pickCurrentRow();
}

void TfrmChooseCustom::pickCurrentRow()
{
    const int row = m_grid->currentRow();
    // The row test comes first, so value() is not asked for a negative row. The dialog stays open
    // in both cases.
    if (row < 0 || m_grid->value(row, ColCode).toString().isEmpty())
        return;
    PickedRow picked;
    picked.code = m_grid->value(row, ColCode).toString();
    picked.name = m_grid->value(row, ColName).toString();
    picked.contact = m_grid->value(row, ColContact).toString();
    picked.phone = m_grid->value(row, ColPhone).toString();
    picked.address = m_grid->value(row, ColAddress).toString();
    picked.discount = numberText(m_grid->value(row, ColDiscount));
    // Filled before the message goes out, because the receiver learns only that a pick happened
    // and has to look here for the data.
    currentCustom = handOver(currentCustom, picked);
    // Calling an empty std::function throws, hence the test before the call.
    sendFormMessage(customerPickReceiver ? customerPickReceiver() : nullptr, WM_CUSTOMER_PICKED);
    accept();
}

bool TfrmChooseCustom::event(QEvent *e)
{
    if (isFormMessage(e, WM_CUSTOMER_ADDED) || isFormMessage(e, WM_CUSTOMER_CHANGED)) {
        loadAll();
        return true;
    }
    return QDialog::event(e);
}

// True means the key is used up. Enter picks from each watched widget, the buttons included; Space
// picks only in the grid, so it can still be typed into Edit1 and still presses a focused button.
bool TfrmChooseCustom::FormKeyDown(QObject *watched, QKeyEvent *key)
{
    const int k = key->key();
    if (k == Qt::Key_Escape) {
        reject();
        return true;
    }
    if (okv::isEnterKey(k) || (k == Qt::Key_Space && (watched == DBGrid1 || watched == DBGrid1->viewport()))) {
        pickCurrentRow();
        return true;
    }
    return m_grid->stepByArrow(k, Edit1);
}

bool TfrmChooseCustom::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && FormKeyDown(watched, static_cast<QKeyEvent *>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

// Receives keys that the focused child left unused. The watched object is the dialog here, so
// Space does not pick on this path.
void TfrmChooseCustom::keyPressEvent(QKeyEvent *event)
{
    if (FormKeyDown(this, event))
        return;
    QDialog::keyPressEvent(event);
}

int openCustomerPicker()
{
    return okv::execModal(renewDialog(frmChooseCustom));
}
