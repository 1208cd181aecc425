/*
 * Lists the operators and adds, changes or deletes them, with the same buttons serving for
 * browsing and entry. m_mode decides what a click means: in Browse, 新建 and 修改 open the entry boxes
 * and turn their own caption to 保存; in New or Modify, the next click on that button gathers the
 * boxes into an OperatorInput and saves it. refused() then decides between staying in entry and
 * going on to backToBrowse(), which reloads the list. A change of the grid's current row runs
 * showCurrentRow(), which fills the read-only fields.
 */
#include "formUser.h"

#include "ChoiceLists.h"
#include "FormSupport.h"
#include "Operators.h"
#include "Privileges.h"

#include "views/FormHelpers.h"
#include "core/formDataModule.h"
#include "views/Workspace.h"
#include "core/gUnitVemtrix.h"
#include "platform/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QShowEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

using okv::admin::OperatorSave;

namespace {


} // namespace

TfrmUser::TfrmUser(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmUser"));
    setWindowTitle(QStringLiteral("用户管理"));
    // Closing deletes the object, and an unfinished entry goes with it unsaved.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(539, 452);

    // The column order must match the Col constants and the order in which loadList() appends its
    // items; 流水号 is the key that currentKey() reads, hidden below.
    m_model = new QStandardItemModel(0, 4, this);
    m_model->setHorizontalHeaderLabels(
        {QStringLiteral("姓名"), QStringLiteral("权限"), QStringLiteral("禁用"), QStringLiteral("流水号")});
    DBGrid1 = okv::makeRowGrid("DBGrid1", m_model, this);
    DBGrid1->setColumnHidden(ColKey, true);
    DBGrid1->setColumnWidth(ColName, 80);
    DBGrid1->setColumnWidth(ColGroup, 80);
    DBGrid1->setColumnWidth(ColDisabled, 50);
    DBGrid1->verticalHeader()->setVisible(false);
    okv::stepRowsOnWheel(DBGrid1, {}, okv::WheelRows::WhileFocused);

    auto display = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(true);
        e->installEventFilter(this);
        return e;
    };
    DBComboBox1 = display("DBComboBox1");
    DBEdit1 = display("DBEdit1");
    // Stays empty, because showCurrentRow() sets no password; it keeps the place that Edit1 takes
    // during entry.
    DBEdit1->setEchoMode(QLineEdit::Password);
    DBComboBox2 = display("DBComboBox2");
    DBCheckBox1 = new QCheckBox(QStringLiteral("禁用"), this);
    DBCheckBox1->setObjectName(QStringLiteral("DBCheckBox1"));
    DBCheckBox1->setEnabled(false);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->installEventFilter(this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEchoMode(QLineEdit::Password);
    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setEditable(true);
    // A typed group name stays text in the edit line and is not added to the choices when Enter is
    // pressed.
    ComboBox2->setInsertPolicy(QComboBox::NoInsert);
    ComboBox2->lineEdit()->setMaxLength(okv::admin::operatorTextLength);
    ComboBox2->installEventFilter(this);
    // Focus may be reported on the box or on its line edit, so both are watched and eventFilter
    // treats them alike.
    ComboBox2->lineEdit()->installEventFilter(this);
    ComboBox1->hide();
    Edit1->hide();
    ComboBox2->hide();

    SpeedButton1 = okv::makeButton(QStringLiteral("新建"), "SpeedButton1", this);
    SpeedButton2 = okv::makeButton(QStringLiteral("修改"), "SpeedButton2", this);
    SpeedButton3 = okv::makeButton(QStringLiteral("删除"), "SpeedButton3", this);
    SpeedButton4 = okv::makeButton(QStringLiteral("关闭"), "SpeedButton4", this);

    auto *fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("姓名："), this), 0, 0);
    // The read-only field and its entry box share one grid cell; setEntry() shows one and hides
    // the other, so they do not appear together.
    fields->addWidget(DBComboBox1, 0, 1);
    fields->addWidget(ComboBox1, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("密码："), this), 1, 0);
    fields->addWidget(DBEdit1, 1, 1);
    fields->addWidget(Edit1, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("权限："), this), 2, 0);
    fields->addWidget(DBComboBox2, 2, 1);
    fields->addWidget(ComboBox2, 2, 1);
    fields->addWidget(DBCheckBox1, 3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(SpeedButton2);
    buttons->addWidget(SpeedButton3);
    buttons->addWidget(SpeedButton4);
    auto *right = new QVBoxLayout;
    right->addLayout(fields);
    right->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(DBGrid1, 1);
    top->addLayout(right, 1);
    auto *main = new QVBoxLayout(this);
    main->addLayout(top, 1);
    main->addLayout(buttons);

    connect(SpeedButton1, &QPushButton::clicked, this, &TfrmUser::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TfrmUser::SpeedButton2Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TfrmUser::SpeedButton3Click);
    connect(SpeedButton4, &QPushButton::clicked, this, &TfrmUser::SpeedButton4Click);
    // Bound to the selection model that belongs to m_model. Giving the grid another model would
    // replace it and lose this connection, so loadList() must go on changing the rows in place.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TfrmUser::showCurrentRow);
}

void TfrmUser::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Restoring a minimised window is spontaneous and must not reload the list under an open
    // entry.
    if (!event->spontaneous())
        FormShow();
}

void TfrmUser::FormShow()
{
    showStatusCaption(windowTitle());
    loadList();
}

void TfrmUser::loadList()
{
    QList<okv::admin::OperatorListRow> rows;
    // The new rows are fetched before the old ones go, so a failed read leaves the list as it was.
    if (!okv::admin::guardDb(this, [&] { rows = okv::admin::listOperators(okv::db()); }))
        return;
    m_model->removeRows(0, m_model->rowCount());
    for (const auto &r : rows) {
        auto *disabled = new QStandardItem(r.disabled ? QStringLiteral("True") : QStringLiteral("False"));
        // The text is for the grid; the bool under UserRole is what currentDisabled() reads.
        disabled->setData(r.disabled, Qt::UserRole);
        auto *key = new QStandardItem(QString::number(r.key));
        key->setData(r.key, Qt::UserRole);
        m_model->appendRow({new QStandardItem(r.name), new QStandardItem(r.group), disabled, key});
    }
    if (m_model->rowCount() > 0)
        DBGrid1->setCurrentIndex(m_model->index(0, ColName));
    // Matters most for an empty list: no row is made current above, and the fields must lose the
    // last operator's data.
    showCurrentRow();
}

// Gives 0 when no row is current, which the callers take as nothing selected, so a real key must
// not be 0.
qlonglong TfrmUser::currentKey() const
{
    const QModelIndex i = DBGrid1->currentIndex();
    return i.isValid() ? m_model->index(i.row(), ColKey).data(Qt::UserRole).toLongLong() : 0;
}

QString TfrmUser::currentText(int column) const
{
    const QModelIndex i = DBGrid1->currentIndex();
    return i.isValid() ? m_model->index(i.row(), column).data().toString() : QString();
}

bool TfrmUser::currentDisabled() const
{
    const QModelIndex i = DBGrid1->currentIndex();
    return i.isValid() && m_model->index(i.row(), ColDisabled).data(Qt::UserRole).toBool();
}

void TfrmUser::showCurrentRow()
{
    DBComboBox1->setText(currentText(ColName));
    DBComboBox2->setText(currentText(ColGroup));
    // A new operator's 禁用 is the user's own choice, not the highlighted row's.
    if (m_mode != Mode::New)
        DBCheckBox1->setChecked(currentDisabled());
}

// Swaps the three read-only fields for the entry boxes, or back. 禁用 has a single box for both
// uses, so it is enabled or disabled instead of swapped.
void TfrmUser::setEntry(bool entry)
{
    DBComboBox1->setVisible(!entry);
    DBEdit1->setVisible(!entry);
    DBComboBox2->setVisible(!entry);
    ComboBox1->setVisible(entry);
    Edit1->setVisible(entry);
    ComboBox2->setVisible(entry);
    DBCheckBox1->setEnabled(entry);
}

// The mode must change before loadList(): showCurrentRow() skips 禁用 in New mode, and the box would
// keep the tick of the operator just entered.
void TfrmUser::backToBrowse()
{
    m_mode = Mode::Browse;
    setEntry(false);
    SpeedButton1->setText(QStringLiteral("新建"));
    SpeedButton2->setText(QStringLiteral("修改"));
    SpeedButton1->setEnabled(true);
    SpeedButton2->setEnabled(true);
    SpeedButton3->setEnabled(true);
    // Keeps the typed password from lingering in the hidden box.
    Edit1->clear();
    loadList();
}

// Reports the outcome and answers whether entry must go on. True keeps the mode and the typed
// values: DuplicateName, for example, shows its message, focuses the name and leaves 保存 ready for
// another try. Saved and NotFound give false, and the caller then returns to browsing.
bool TfrmUser::refused(OperatorSave result)
{
    switch (result) {
    case OperatorSave::EmptyName:
        okv::msg::inform(this, appTitle, QStringLiteral("请输入用户姓名!"));
        return true;
    case OperatorSave::EmptyGroup:
        okv::msg::inform(this, appTitle, QStringLiteral("请输入权限组!"));
        return true;
    case OperatorSave::EmptyPassword:
        okv::msg::inform(this, appTitle, QStringLiteral("请输密码!"));
        return true;
    case OperatorSave::DuplicateName:
        okv::msg::inform(this, appTitle, QStringLiteral("用户姓名不能相同！"));
        ComboBox1->setFocus();
        return true;
    case OperatorSave::NameTooLong:
        okv::msg::inform(this, appTitle, QStringLiteral("用户姓名不得超过%1个字符").arg(okv::admin::operatorTextLength));
        ComboBox1->setFocus();
        return true;
    case OperatorSave::GroupTooLong:
        okv::msg::inform(this, appTitle, QStringLiteral("权限组不得超过%1个字符").arg(okv::admin::operatorTextLength));
        ComboBox2->setFocus();
        return true;
    case OperatorSave::NotFound:
        // Deleted at another workstation meanwhile; back to the list without it.
        okv::msg::inform(this, appTitle, QStringLiteral("该操作员已不存在，可能已被其他用户删除，修改未保存"));
        break;
    case OperatorSave::Saved:
        break;
    }
    return false;
}

// Runs each time the name box is entered, so employees added meanwhile appear. When the read
// fails, the present choices stay.
void TfrmUser::ComboBox1Enter()
{
    QStringList entries;
    if (okv::admin::guardDb(this, [&] { entries = okv::admin::employeeEntries(okv::db()); }))
        okv::refillChoices(ComboBox1, entries); // keeps a name that is no employee entry
}

void TfrmUser::ComboBox2Enter()
{
    QStringList names;
    if (okv::admin::guardDb(this, [&] { names = okv::admin::groupNames(okv::db()); }))
        okv::refillChoices(ComboBox2, names);
}

bool TfrmUser::eventFilter(QObject *watched, QEvent *event)
{
    // The event is not consumed here, so the box still handles its own focus after the refill.
    if (okv::entersField(event)) {
        if (watched == ComboBox1)
            ComboBox1Enter();
        else if (watched == ComboBox2 || watched == ComboBox2->lineEdit())
            ComboBox2Enter();
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (okv::isEnterKey(key)) {
            // The chain starts from the read-only fields; for the other watched widgets next is
            // null, and the key goes on to the base class.
            QWidget *next = watched == DBComboBox1 ? static_cast<QWidget *>(DBEdit1)
                          : watched == DBEdit1     ? static_cast<QWidget *>(DBComboBox2)
                          : watched == DBComboBox2 ? static_cast<QWidget *>(DBCheckBox1)
                                                   : nullptr;
            if (next) {
                next->setFocus();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmUser::SpeedButton1Click()
{
    if (m_mode == Mode::Browse) {
        ComboBox1->clear();
        Edit1->clear();
        ComboBox2->clear();
        ComboBox2->setEditText(QString());
        // Clears the tick taken from the highlighted row; once the mode is New, showCurrentRow()
        // leaves this box alone.
        DBCheckBox1->setChecked(false);
        m_mode = Mode::New;
        setEntry(true);
        // With 修改 and 删除 off, this button is the one that finishes the entry; backToBrowse() turns
        // them on again.
        SpeedButton2->setEnabled(false);
        SpeedButton3->setEnabled(false);
        SpeedButton1->setText(QStringLiteral("保存"));
        return;
    }
    if (m_mode != Mode::New)
        return;

    const okv::admin::OperatorInput in{ComboBox1->currentText(), Edit1->text(), ComboBox2->currentText(),
                                       DBCheckBox1->isChecked()};
    // Replaced inside guardDb when the insert returns; if guardDb gives false, entry stays open
    // with everything typed.
    OperatorSave result = OperatorSave::Saved;
    if (!okv::admin::guardDb(this, [&] { result = okv::admin::insertOperator(okv::db(), in); }))
        return;
    if (!refused(result))
        backToBrowse();
}

void TfrmUser::SpeedButton2Click()
{
    const qlonglong key = currentKey();
    if (!key) {
        okv::msg::inform(this, appTitle, QStringLiteral("请选择要修改的权限组"));
        return;
    }
    userRowKey = QString::number(key);

    if (m_mode == Mode::Browse) {
        // ComboBox1 is not editable, so the operator's name must be one of its entries to be
        // shown. It is added alone here, and ComboBox1Enter() brings in the employees later.
        ComboBox1->clear();
        ComboBox1->addItem(currentText(ColName));
        ComboBox1->setCurrentIndex(0);
        // The stored password is a hash and stays unseen; left empty it is kept.
        Edit1->clear();
        ComboBox2->clear();
        // The list of choices is empty at this point, yet an editable box can show text that is
        // not among them.
        ComboBox2->setEditText(currentText(ColGroup));
        m_mode = Mode::Modify;
        setEntry(true);
        SpeedButton1->setEnabled(false);
        SpeedButton3->setEnabled(false);
        SpeedButton2->setText(QStringLiteral("保存"));
        return;
    }
    if (m_mode != Mode::Modify)
        return;

    // The highlighted operator, with the 禁用 state the box shows for it.
    const okv::admin::OperatorInput in{ComboBox1->currentText(), Edit1->text(), ComboBox2->currentText(),
                                       DBCheckBox1->isChecked()};
    OperatorSave result = OperatorSave::Saved;
    if (!okv::admin::guardDb(this, [&] { result = okv::admin::modifyOperator(okv::db(), key, in); }))
        return;
    if (!refused(result))
        backToBrowse();
}

void TfrmUser::SpeedButton3Click()
{
    const qlonglong key = currentKey();
    if (!key)
        return;
    if (!okv::msg::ask(this, QStringLiteral("系统提示"), QStringLiteral("您确实要删除吗?")))
        return;
    // loadList() moves the highlight to the first row, or empties the fields when no operator is
    // left.
    if (okv::admin::guardDb(this, [&] { okv::admin::deleteOperator(okv::db(), key); }))
        loadList();
}

void TfrmUser::SpeedButton4Click()
{
    close();
}
