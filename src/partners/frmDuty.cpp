/*
 * Shows the departments in a grid beside fields for the highlighted row, and lets the user add,
 * modify, delete or pick one. loadList fills the grid and showRow copies one row into the fields
 * and m_rowKey, the key that saving and deleting work on. The captions of SpeedButton1 and
 * SpeedButton2 hold the editing state: a first press opens the fields and turns the caption to 保存,
 * a second validates and stores, and browseState resets both. Picking instead writes into the form
 * selected by deptPickerTarget, which openDuty sets before the dialog runs.
 */
#include "frmDuty.h"

#include "CallerFields.h"
#include "Departments.h"

#include "views/FormHelpers.h"
#include "views/WindowHelpers.h"
#include "core/formDataModule.h"
#include "views/Workspace.h"
#include "core/gUnitVemtrix.h"
#include "platform/MessageBox.h"
#include "platform/Modal.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

using namespace okv::dept;
using okv::makeButton;
using okv::makeEdit;

TfrmDuty::TfrmDuty(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmDuty"));
    setWindowTitle(QStringLiteral("部门设置"));

    m_list = new QSqlQueryModel(this);
    DBGrid1 = okv::makeRowGrid("DBGrid1", m_list, this);
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);

    Edit1 = makeEdit("Edit1", this);
    Edit2 = makeEdit("Edit2", this);
    Edit3 = makeEdit("Edit3", this);
    Edit4 = makeEdit("Edit4", this);
    Edit5 = makeEdit("Edit5", this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Tab moves on to the next widget instead of typing a tab character into the remark.
    Memo1->setTabChangesFocus(true);
    // Enter in the grid picks; it never presses a button.
    SpeedButton1 = makeButton(QStringLiteral("新建"), "SpeedButton1", this);
    SpeedButton2 = makeButton(QStringLiteral("修改"), "SpeedButton2", this);
    SpeedButton3 = makeButton(QStringLiteral("删除"), "SpeedButton3", this);
    // Bill forms open this dialog to pick a department from.
    okv::showWithPrivilege(departmentsFlag, {SpeedButton1, SpeedButton2, SpeedButton3});

    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("部门编号："), Edit1);
    fields->addRow(QStringLiteral("部门名称："), Edit2);
    fields->addRow(QStringLiteral("联系电话："), Edit3);
    fields->addRow(QStringLiteral("职能："), Edit4);
    fields->addRow(QStringLiteral("部门经理："), Edit5);
    fields->addRow(QStringLiteral("备注："), Memo1);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {SpeedButton1, SpeedButton2, SpeedButton3})
        buttons->addWidget(b);
    auto *side = new QVBoxLayout;
    side->addLayout(fields, 1);
    side->addLayout(buttons);
    auto *main = new QHBoxLayout(this);
    main->addWidget(DBGrid1, 1);
    main->addLayout(side);
    resize(820, 420);

    connect(SpeedButton1, &QPushButton::clicked, this, &TfrmDuty::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TfrmDuty::SpeedButton2Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TfrmDuty::SpeedButton3Click);
    connect(DBGrid1, &QTableView::doubleClicked, this, &TfrmDuty::DBGrid1DblClick);
    // A click on the row that is already current raises no currentRowChanged, so this connection
    // is what refills the fields in that case.
    connect(DBGrid1, &QTableView::clicked, this, [this](const QModelIndex &index) { showRow(index.row()); });
    // The shown row follows every move of the highlight, so that 修改 and
    // 删除 always act on the department the user sees highlighted.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // An invalid index means that no row is current. The fields are left alone here,
                // since loadList clears them itself through showRow(-1).
                if (current.isValid())
                    showRow(current.row());
            });
    // The filter sees a key before the grid does, which lets eventFilter turn Enter into a pick.
    DBGrid1->installEventFilter(this);
    okv::stepRowsOnWheel(DBGrid1, [this](int step) { moveCurrentRow(step); });
    browseState();
}

void TfrmDuty::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Reloading then would overwrite whatever is being typed.
    if (!event->spontaneous())
        FormShow();
}

// The list is loaded before the focus goes to the grid, so Enter can pick the first department
// straight away.
void TfrmDuty::FormShow()
{
    showStatusCaption(windowTitle());
    loadList();
    browseState();
    DBGrid1->setFocus();
}

void TfrmDuty::loadList()
{
    try {
        m_list->setQuery(listQuery(okv::db()));
    } catch (const std::exception &e) {
        // A failed query ends as an empty list: rowCount is 0, so the code below reaches
        // showRow(-1), which empties the fields and m_rowKey.
        m_list->clear();
        showError(e);
    }
    // The titles are set after every load because the model rejects a header for a column it does
    // not have yet, as before the first query.
    for (int c = 0; c < ListColumnCount; ++c)
        m_list->setHeaderData(c, Qt::Horizontal, listColumnTitle(c));
    DBGrid1->setColumnHidden(ColRowKey, true);
    if (m_list->rowCount() > 0)
        selectRow(0);
    // Called directly, so the fields are right whether or not selectRow raised a change of row.
    showRow(m_list->rowCount() > 0 ? 0 : -1);
}

// Any row outside the list gives an empty string. Callers therefore pass currentRow() unchecked
// and test the key: with nothing highlighted, cell(-1, ColRowKey) is empty.
QString TfrmDuty::cell(int row, int column) const
{
    if (row < 0 || row >= m_list->rowCount())
        return QString();
    return m_list->data(m_list->index(row, column)).toString();
}

int TfrmDuty::currentRow() const
{
    const QModelIndex current = DBGrid1->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// Key and fields are taken from the same row in one go, so m_rowKey names the department whose
// stored values were last put into the fields.
void TfrmDuty::showRow(int row)
{
    // With no row left the fields and the key are cleared, so that nothing
    // acts on a department that is gone.
    m_rowKey = cell(row, ColRowKey);
    Edit1->setText(cell(row, ColCode));
    Edit2->setText(cell(row, ColName));
    Edit3->setText(cell(row, ColPhone));
    Edit4->setText(cell(row, ColFunction));
    Edit5->setText(cell(row, ColManager));
    Memo1->setPlainText(cell(row, ColRemark));
}

void TfrmDuty::selectRow(int row)
{
    okv::selectGridRow(DBGrid1, row, ColCode);
}

// Finds a department by key after a reload, when its row number may have changed. If the key is
// gone, the highlight stays on the first row, where loadList put it.
void TfrmDuty::locateRow(const QString &rowKey)
{
    const int row = okv::findRow(m_list, ColRowKey, rowKey);
    if (row < 0)
        return;
    selectRow(row);
    showRow(row);
}

// Only the highlight is moved here; the fields follow through currentRowChanged.
void TfrmDuty::moveCurrentRow(int delta)
{
    selectRow(okv::steppedRow(DBGrid1, delta));
}

// The casts give the list one element type. Memo1 is the only entry that is not a QLineEdit, so
// the else branch can name it directly.
void TfrmDuty::setFieldsEditable(bool editable)
{
    for (QWidget *w : {static_cast<QWidget *>(Edit1), static_cast<QWidget *>(Edit2),
                       static_cast<QWidget *>(Edit3), static_cast<QWidget *>(Edit4),
                       static_cast<QWidget *>(Edit5), static_cast<QWidget *>(Memo1)}) {
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->setReadOnly(!editable);
        else
            Memo1->setReadOnly(!editable);
        // The background shows the state: white while editable, the button colour of the standard
        // palette while read-only.
        QPalette p = w->palette();
        p.setColor(QPalette::Base, editable ? QColor(Qt::white) : style()->standardPalette().color(QPalette::Button));
        w->setPalette(p);
    }
}

// Has to run after each finished edit: the captions decide what the next press does, and the edit
// has disabled the other two buttons. The field texts are not touched.
void TfrmDuty::browseState()
{
    setFieldsEditable(false);
    SpeedButton1->setText(QStringLiteral("新建"));
    SpeedButton2->setText(QStringLiteral("修改"));
    SpeedButton1->setEnabled(true);
    SpeedButton2->setEnabled(true);
    SpeedButton3->setEnabled(true);
}

// Takes an int because the header does not know the Field type. A value outside the enumeration
// falls back to Edit1.
QWidget *TfrmDuty::fieldWidget(int field) const
{
    switch (Field(field)) {
    case Field::Code: return Edit1;
    case Field::Name: return Edit2;
    case Field::Phone: return Edit3;
    case Field::Function: return Edit4;
    case Field::Manager: return Edit5;
    case Field::Remark: return Memo1;
    }
    return Edit1;
}

// Returns false in every case so that a check can report and fail in one statement, as cansave
// does. The focus is set after the message, ready for the correction.
bool TfrmDuty::refuse(QWidget *field, const QString &message)
{
    okv::msg::inform(this, appTitle, message);
    field->setFocus();
    return false;
}

// A database error counts as a no, because the code could not be checked. Only a new department is
// tested this way: one being modified normally still holds its own code, which would be found as
// taken.
bool TfrmDuty::cansave()
{
    try {
        if (!codeTaken(okv::db(), Edit1->text()))
            return true;
    } catch (const std::exception &e) {
        showError(e);
        return false;
    }
    return refuse(Edit1, duplicateCodeMessage());
}

namespace {
// The members are filled by position, so the order here must stay that of the declaration of
// Department. The texts go in exactly as typed.
Department typed(const TfrmDuty *d)
{
    return Department{d->Edit1->text(), d->Edit2->text(), d->Edit3->text(),
                      d->Edit4->text(), d->Edit5->text(), d->Memo1->toPlainText()};
}
} // namespace

// The privilege is asked for on both presses, before opening the fields and again before storing.
// A refusal or an error returns without browseState, so the typed text and the 保存 caption remain
// for another try.
void TfrmDuty::SpeedButton1Click()
{
    if (!okv::mayDo(this, departmentsFlag, QStringLiteral("新建部门")))
        return;
    if (SpeedButton1->text() == QStringLiteral("新建")) {
        setFieldsEditable(true);
        for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit4, Edit5})
            e->clear();
        Memo1->clear();
        SpeedButton1->setText(QStringLiteral("保存"));
        SpeedButton2->setEnabled(false);
        SpeedButton3->setEnabled(false);
        Edit1->setFocus();
        return;
    }
    if (!cansave())
        return;
    const Department d = typed(this);
    if (const auto r = validate(d)) {
        refuse(fieldWidget(int(r->field)), r->message);
        return;
    }
    try {
        // cansave has already looked for the code, but another workstation can take it between
        // that check and this insert, so the result is tested again.
        if (addDepartment(okv::db(), d) == SaveResult::DuplicateCode) {
            refuse(Edit1, duplicateCodeMessage());
            return;
        }
    } catch (const std::exception &e) {
        showError(e);
        return;
    }
    loadList();
    browseState();
}

void TfrmDuty::SpeedButton2Click()
{
    if (!okv::mayDo(this, departmentsFlag, QStringLiteral("修改部门")))
        return;
    if (SpeedButton2->text() == QStringLiteral("修改")) {
        const int row = currentRow();
        // Covers an empty list too: currentRow() is -1 and both cells come back empty, so the
        // fields stay read-only.
        if (cell(row, ColRowKey).isEmpty() || cell(row, ColCode).isEmpty())
            return;
        setFieldsEditable(true);
        SpeedButton2->setText(QStringLiteral("保存"));
        SpeedButton1->setEnabled(false);
        SpeedButton3->setEnabled(false);
        return;
    }
    const Department d = typed(this);
    if (const auto r = validate(d)) {
        refuse(fieldWidget(int(r->field)), r->message);
        return;
    }
    // The copy is needed because loadList runs showRow, which replaces m_rowKey with the key of
    // the first row before locateRow looks for the saved one.
    const QString key = m_rowKey;
    try {
        switch (modifyDepartment(okv::db(), key, d)) {
        case SaveResult::DuplicateCode:
            refuse(Edit1, duplicateCodeMessage());
            return;
        case SaveResult::NotFound:
            // Deleted meanwhile, e.g. at another workstation: nothing was saved.
            okv::msg::inform(this, appTitle, QStringLiteral("该部门已不存在，修改未保存"));
            loadList();
            browseState();
            return;
        case SaveResult::Saved:
            break;
        }
    } catch (const std::exception &e) {
        showError(e);
        return;
    }
    loadList();
    // Brings the highlight back from the first row, where loadList leaves it, to the department
    // just saved, even if a changed code has moved it in the list.
    locateRow(key);
    browseState();
}

void TfrmDuty::SpeedButton3Click()
{
    if (!okv::mayDo(this, departmentsFlag, QStringLiteral("删除部门")))
        return;
    // The highlighted row and the key shown in the fields must both exist; the deletion itself
    // goes by m_rowKey.
    if (cell(currentRow(), ColRowKey).isEmpty() || m_rowKey.isEmpty())
        return;
    if (!okv::msg::ask(this, QStringLiteral("系统提示"), QStringLiteral("确认要删除?")))
        return;
    try {
        deleteDepartment(okv::db(), m_rowKey);
    } catch (const std::exception &e) {
        showError(e);
        return;
    }
    // The fields move to the first remaining department, or are cleared after the last one is
    // deleted. browseState is not needed, since this button is disabled during an edit.
    loadList();
}

void TfrmDuty::DBGrid1DblClick()
{
    pickCurrentRow();
}

// With no department under the highlight the dialog closes as rejected and the asking form keeps
// its values.
void TfrmDuty::pickCurrentRow()
{
    const int row = currentRow();
    if (cell(row, ColRowKey).isEmpty()) {
        reject();
        return;
    }
    const DeptTarget *t = deptTarget(deptPickerTarget);
    // Without an entry for deptPickerTarget there is nowhere to write to, so the dialog just stays
    // open.
    if (!t)
        return;
    const QString form = QLatin1String(t->form);
    const QString code = cell(row, ColCode);
    using okv::partners::callerField;
    using okv::partners::writeField;
    writeField(callerField(form, QLatin1String(t->displayField)), pickText(code, cell(row, ColName)));
    writeField(callerField(form, QLatin1String(t->codeField)), code);
    // The manager is passed on only where the target names a field for it.
    if (t->managerField)
        writeField(callerField(form, QLatin1String(t->managerField)), cell(row, ColManager));
    accept();
}

bool TfrmDuty::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Returning true consumes the key, so neither the grid nor keyPressEvent gets it after the
        // pick.
        if (watched == DBGrid1 && okv::isEnterKey(key)) {
            pickCurrentRow();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// QDialog would click its default button on Enter, so the key must not reach the base class. This
// catches an Enter that a line edit passes on to the dialog.
void TfrmDuty::keyPressEvent(QKeyEvent *event)
{
    // Enter presses no button here; Esc closes as in every dialog.
    if (okv::isEnterKey(event->key()))
        return;
    QDialog::keyPressEvent(event);
}

// accept() and reject() both end here. The pointer is cleared only if it still names this dialog,
// and deletion is deferred because the handler that closed the dialog and the modal run in
// openDuty are still using it.
void TfrmDuty::done(int result)
{
    // The dialog frees itself when it closes.
    if (frmDuty == this)
        frmDuty = nullptr;
    QDialog::done(result);
    deleteLater();
}

// A DbError carries its own message text; for other exceptions the cast gives null and what() is
// read as UTF-8.
void TfrmDuty::showError(const std::exception &e)
{
    const auto *db = dynamic_cast<const okv::DbError *>(&e);
    okv::msg::warn(this, appTitle, db ? db->message() : QString::fromUtf8(e.what()));
}

// The target is set first because pickCurrentRow reads it at the moment of the pick, not when the
// dialog is built.
int openDuty(int target)
{
    deptPickerTarget = target;
    TfrmDuty *dialog = renewDialog(frmDuty);
    return okv::execModal(dialog);
}
