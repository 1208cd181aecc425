/*
 * Lists the employees, edits them in place and serves as a picker for other forms. loadList fills
 * the grid and showRow copies a row into the fields, with its key in m_rowKey. The dialog is in
 * browse or edit state: browseState and editState switch the fields, while the captions of
 * SpeedButton1 and SpeedButton2 tell whether a click starts an edit or saves it. A successful save
 * reloads the list before returning to browse state. A pick writes to the field named by
 * staffPickerTarget, which openYuanGongMuLu sets before the dialog runs.
 */
#include "frmYuanGongMuLu.h"

#include "CallerFields.h"
#include "ChoiceLists.h"
#include "Employees.h"

#include "views/FormHelpers.h"
#include "views/WindowHelpers.h"
#include "core/formDataModule.h"
#include "views/Workspace.h"
#include "core/gUnitVemtrix.h"
#include "platform/MessageBox.h"
#include "platform/Modal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSqlQueryModel>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace okv::staff;
using okv::makeButton;
using okv::makeEdit;

namespace okv::staff {

// The grid's data set; bit columns read "True"/"False" as they are shown.
class StaffListModel : public QSqlQueryModel {
public:
    using QSqlQueryModel::QSqlQueryModel;
    // Changes the display role of bit columns and passes everything else through. A stored 1 shows
    // as "True", while 0 and NULL both show as "False". Code that needs the stored value calls
    // QSqlQueryModel::data by its qualified name to get past this override.
    QVariant data(const QModelIndex &index, int role) const override
    {
        const QVariant v = QSqlQueryModel::data(index, role);
        if (role == Qt::DisplayRole && isBitColumn(index.column()))
            return isSet(v) ? QStringLiteral("True") : QStringLiteral("False");
        return v;
    }
    // The null test comes first, so a NULL bit counts as not set. showRow uses the same test for
    // the check boxes, which keeps them in agreement with the grid.
    static bool isSet(const QVariant &v) { return !v.isNull() && v.toInt() != 0; }
};

} // namespace okv::staff

namespace {

// Pairs of column and width in pixels, applied by loadList after each load.
const int columnWidths[][2] = {
    {ColDepartment, 85}, {ColCode, 60}, {ColName, 75}, {ColNativePlace, 63}, {ColSex, 74},
    {ColBirth, 74}, {ColIdCard, 142}, {ColPhone, 71}, {ColMobile, 91}, {ColAddress, 97},
    {ColBasePay, 72}, {ColAllowance, 94}, {ColSeller, 60},
};

// Read-only fields wear the button face, editable ones the window colour.
void setEditable(QWidget *w, bool editable)
{
    // A combo box matches neither cast, so it gets just the colour change here; browseState and
    // editState enable or disable it themselves.
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setReadOnly(!editable);
    else if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        m->setReadOnly(!editable);
    // Works on a copy of the widget's own palette and replaces the Base colour alone, so its other
    // colours stay as they were.
    QPalette p = w->palette();
    p.setColor(QPalette::Base, editable ? w->style()->standardPalette().color(QPalette::Base)
                                        : w->style()->standardPalette().color(QPalette::Button));
    w->setPalette(p);
}

} // namespace

TfrmYuanGongMuLu::TfrmYuanGongMuLu(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                          | Qt::WindowMaximizeButtonHint)
{
    setObjectName(QStringLiteral("frmYuanGongMuLu"));
    setWindowTitle(QStringLiteral("员工目录"));
    setSizeGripEnabled(true);

    m_list = new StaffListModel(this);
    DBGrid1 = okv::makeRowGrid("DBGrid1", m_list, this);
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *roleGrid = new QGridLayout(GroupBox1);
    // Each entry points to the member that receives its box. The object names matter as well:
    // roleBox looks the boxes up by the names that roleInfo gives, so a rename has to be made in
    // both places.
    const struct {
        QCheckBox **box;
        const char *name;
        const char *caption;
        bool visible;
    } boxes[] = {
        {&CheckBox1, "CheckBox1", "技术员", true},     {&CheckBox2, "CheckBox2", "仓库管理员", true},
        {&CheckBox3, "CheckBox3", "业务员", true},     {&CheckBox4, "CheckBox4", "", false},
        {&CheckBox5, "CheckBox5", "结算/出纳", true},  {&CheckBox6, "CheckBox6", "接车员", false},
        {&CheckBox7, "CheckBox7", "领料员", true},     {&CheckBox8, "CheckBox8", "报价员", false},
        {&CheckBox9, "CheckBox9", "开票员", true},     {&CheckBox10, "CheckBox10", "发货员", true},
        {&CheckBox11, "CheckBox11", "复核员", true},   {&CheckBox12, "CheckBox12", "送货员", true},
        {&CheckBox13, "CheckBox13", "验收员", true},   {&CheckBox14, "CheckBox14", "收货员", true},
        {&CheckBox15, "CheckBox15", "销售员", true},
    };
    int placed = 0;
    for (const auto &b : boxes) {
        *b.box = new QCheckBox(QString::fromUtf8(b.caption), GroupBox1);
        (*b.box)->setObjectName(QLatin1String(b.name));
        if (!b.visible) {
            (*b.box)->setVisible(false);
            // A hidden box is created and named like the others but takes no grid cell, so it
            // leaves no gap between the visible ones.
            continue;
        }
        // Six boxes to a row, counting the visible ones. CheckBox5 follows the hidden CheckBox4
        // and gets placed = 3, so row 0, column 3; CheckBox10 gets placed = 6, so row 1, column 0.
        roleGrid->addWidget(*b.box, placed / 6, placed % 6);
        ++placed;
    }

    // Enter belongs to the grid (pick) and the fields (next field), never to a button.
    SpeedButton4 = makeButton(QString(), "SpeedButton4", this);
    SpeedButton4->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    SpeedButton4->setToolTip(QStringLiteral("导出Excel"));

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(TabSheet1, QStringLiteral("基本信息"));
    PageControl1->addTab(TabSheet2, QStringLiteral("接车员提成公式"));
    // Index 1 is TabSheet2, so this depends on the order of the two addTab calls.
    PageControl1->setTabVisible(1, false);

    Edit1 = makeEdit("Edit1", TabSheet1);
    ComboBox1 = new QComboBox(TabSheet1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // A department is chosen from the list; typing is refused.
    ComboBox1->setEditable(true);
    // The combo box is made editable because setEditText works on an editable one alone; showRow
    // needs it to display a stored department that is not among the loaded items. The read-only
    // line edit is what keeps the user from typing, and it stays read-only in edit state.
    ComboBox1->lineEdit()->setReadOnly(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    Edit2 = makeEdit("Edit2", TabSheet1);
    Edit3 = makeEdit("Edit3", TabSheet1);
    Edit4 = makeEdit("Edit4", TabSheet1);
    Edit5 = makeEdit("Edit5", TabSheet1);
    Edit6 = makeEdit("Edit6", TabSheet1);
    Edit7 = makeEdit("Edit7", TabSheet1);
    Edit8 = makeEdit("Edit8", TabSheet1);
    Edit9 = makeEdit("Edit9", TabSheet1);
    Edit10 = makeEdit("Edit10", TabSheet1);
    Edit11 = makeEdit("Edit11", TabSheet1);
    Memo1 = new QPlainTextEdit(TabSheet1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setTabChangesFocus(true);
    // Digits and one decimal point.
    const QRegularExpression money(QStringLiteral("^[0-9]*\\.?[0-9]*$"));
    // The pattern also matches an empty text and a lone point, so a pay field may be left blank.
    // "12.5" passes; a minus sign or a second point cannot be typed.
    Edit9->setValidator(new QRegularExpressionValidator(money, Edit9));
    Edit10->setValidator(new QRegularExpressionValidator(money, Edit10));

    SpeedButton1 = makeButton(QStringLiteral("新建"), "SpeedButton1", TabSheet1);
    SpeedButton2 = makeButton(QStringLiteral("修改"), "SpeedButton2", TabSheet1);
    SpeedButton3 = makeButton(QStringLiteral("删除"), "SpeedButton3", TabSheet1);
    // Bill forms open this dialog to pick a clerk from.
    okv::showWithPrivilege(employeesFlag, {SpeedButton1, SpeedButton2, SpeedButton3});

    auto *form = new QGridLayout;
    const struct {
        const char *label;
        QWidget *field;
    } rows[] = {
        {"工号：", Edit1}, {"所在部门：", ComboBox1}, {"姓名：", Edit2},  {"性别：", Edit3},
        {"出生年月：", Edit4}, {"籍贯：", Edit5}, {"身份证号：", Edit6}, {"电话：", Edit7},
        {"手机：", Edit8}, {"底薪：", Edit9}, {"津贴：", Edit10}, {"住址：", Edit11},
    };
    int i = 0;
    for (const auto &r : rows) {
        auto *label = new QLabel(QString::fromUtf8(r.label), TabSheet1);
        label->setBuddy(r.field);
        // Three label and field pairs to a row, each pair taking two columns. The phone field has
        // i = 7: row 7 / 3 = 2, label in column (7 % 3) * 2 = 2 and field in column 3.
        form->addWidget(label, i / 3, (i % 3) * 2);
        form->addWidget(r.field, i / 3, (i % 3) * 2 + 1);
        ++i;
    }
    auto *remarkLabel = new QLabel(QStringLiteral("备注："), TabSheet1);
    // The twelve fields above fill rows 0 to 3, so the remark starts at row 4 and its memo spans
    // the remaining five columns. Another row of fields would have to move it down.
    form->addWidget(remarkLabel, 4, 0, Qt::AlignTop);
    form->addWidget(Memo1, 4, 1, 1, 5);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton *b : {SpeedButton1, SpeedButton2, SpeedButton3})
        buttons->addWidget(b);
    auto *page = new QVBoxLayout(TabSheet1);
    page->addLayout(form);
    page->addLayout(buttons);

    auto *roleRow = new QHBoxLayout;
    roleRow->addWidget(GroupBox1, 1);
    roleRow->addWidget(SpeedButton4, 0, Qt::AlignTop);
    auto *main = new QVBoxLayout(this);
    main->addWidget(DBGrid1, 1);
    main->addLayout(roleRow);
    main->addWidget(PageControl1);
    resize(900, 640);

    connect(SpeedButton1, &QPushButton::clicked, this, &TfrmYuanGongMuLu::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TfrmYuanGongMuLu::SpeedButton2Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TfrmYuanGongMuLu::SpeedButton3Click);
    connect(SpeedButton4, &QPushButton::clicked, this, &TfrmYuanGongMuLu::SpeedButton4Click);
    connect(DBGrid1, &QTableView::doubleClicked, this, &TfrmYuanGongMuLu::DBGrid1DblClick);
    // A click shows its row even when it is already current (the fields may
    // have been cleared for a new employee).
    connect(DBGrid1, &QTableView::clicked, this, [this](const QModelIndex &index) { showRow(index.row()); });
    // Follows moves made by keyboard, wheel or code. The connection belongs to the view's present
    // selection model; setting another model on the view would replace that object and lose it.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { showRow(current.isValid() ? current.row() : -1); });

    // The combo box and its inner line edit are separate objects that can each receive key events,
    // so both are watched.
    for (QObject *o : {static_cast<QObject *>(DBGrid1), static_cast<QObject *>(ComboBox1),
                       static_cast<QObject *>(ComboBox1->lineEdit()), static_cast<QObject *>(Edit9),
                       static_cast<QObject *>(Edit10)})
        o->installEventFilter(this);
    okv::stepRowsOnWheel(DBGrid1, [this](int step) { moveCurrentRow(step); });
    browseState();
}

// A spontaneous show event comes from the window system, for instance when a minimised window is
// restored. FormShow is skipped then, since its reload and browseState would throw away an edit in
// progress.
void TfrmYuanGongMuLu::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfrmYuanGongMuLu::FormShow()
{
    showStatusCaption(windowTitle());
    loadList();
    browseState();
    DBGrid1->setFocus();
}

void TfrmYuanGongMuLu::loadList()
{
    try {
        // A failed query leaves an empty model, so the code below finds no rows and showRow(-1)
        // blanks the fields and the remembered key.
        m_list->setQuery(listQuery(okv::db()));
    } catch (const std::exception &e) {
        m_list->clear();
        showError(e);
    }
    // Hides the key column and the columns after ColAllowance. ColSeller is shown again after the
    // loop, whatever the loop decided for it.
    for (int c = 0; c < ListColumnCount; ++c) {
        m_list->setHeaderData(c, Qt::Horizontal, listColumnTitle(c));
        DBGrid1->setColumnHidden(c, c == ColRowKey || c > ColAllowance);
    }
    DBGrid1->setColumnHidden(ColSeller, false);
    for (const auto &w : columnWidths)
        DBGrid1->setColumnWidth(w[0], w[1]);
    if (m_list->rowCount() > 0)
        selectRow(0);
    // Called even though selectRow may already have caused it through currentRowChanged: a model
    // reset clears the current row without that signal, so an empty list would otherwise keep the
    // previous employee in the fields.
    showRow(m_list->rowCount() > 0 ? 0 : -1);
}

// Finds the box by object name, using the name roleInfo holds for the role. showRow and
// typedEmployee both go through here, so loading and saving use the same box for a role.
QCheckBox *TfrmYuanGongMuLu::roleBox(int role) const
{
    return findChild<QCheckBox *>(QLatin1String(roleInfo(Role(role)).box));
}

// Fills the fields from a row, or blanks them for a row outside the list. All boxes are unchecked
// first, which also covers the boxes that no role refers to and the early return for an invalid
// row. Key and fields change together, so a later save or delete acts on the employee on display.
void TfrmYuanGongMuLu::showRow(int row)
{
    for (QCheckBox *b : findChildren<QCheckBox *>())
        b->setChecked(false);
    const bool valid = row >= 0 && row < m_list->rowCount();
    auto text = [&](int column) {
        return valid ? m_list->QSqlQueryModel::data(m_list->index(row, column)).toString() : QString();
    };
    m_rowKey = text(ColRowKey);
    Edit1->setText(text(ColCode));
    ComboBox1->setEditText(text(ColDepartment));
    Edit2->setText(text(ColName));
    Edit3->setText(text(ColSex));
    Edit4->setText(text(ColBirth));
    Edit5->setText(text(ColNativePlace));
    Edit6->setText(text(ColIdCard));
    Edit7->setText(text(ColPhone));
    Edit8->setText(text(ColMobile));
    Edit9->setText(text(ColBasePay));
    Edit10->setText(text(ColAllowance));
    Edit11->setText(text(ColAddress));
    Memo1->setPlainText(text(ColRemark));
    if (!valid)
        return;
    for (int r = 0; r < RoleCount; ++r) {
        // Reads the stored bit, not the "True"/"False" text of the grid, because isSet converts
        // the value with toInt and both words would give 0.
        const QVariant v = m_list->QSqlQueryModel::data(m_list->index(row, roleListColumn(Role(r))));
        roleBox(r)->setChecked(StaffListModel::isSet(v));
    }
}

void TfrmYuanGongMuLu::selectRow(int row)
{
    okv::selectGridRow(DBGrid1, row, ColCode);
}

// Makes the row with this key current again after a reload. Painting is held off meanwhile, so the
// jump from the first row is not drawn. If the key is no longer in the list, the row chosen by
// loadList stays current.
void TfrmYuanGongMuLu::locateRow(const QString &rowKey)
{
    DBGrid1->setUpdatesEnabled(false);
    // The key column is no bit column: the grid's text is the stored one.
    const int row = okv::findRow(m_list, ColRowKey, rowKey);
    if (row >= 0) {
        selectRow(row);
        showRow(row);
    }
    DBGrid1->setUpdatesEnabled(true);
}

// The wheel changes the current row; the fields follow through currentRowChanged.
void TfrmYuanGongMuLu::moveCurrentRow(int delta)
{
    selectRow(okv::steppedRow(DBGrid1, delta));
}

// Locks the fields and restores the captions 新建 and 修改. The click handlers compare against exactly
// these texts to tell starting from saving, so a caption changed here has to be changed there too.
// Disabling GroupBox1 disables the role boxes inside it.
void TfrmYuanGongMuLu::browseState()
{
    for (QWidget *w : {static_cast<QWidget *>(Edit1), static_cast<QWidget *>(Edit2),
                       static_cast<QWidget *>(Edit3), static_cast<QWidget *>(Edit4),
                       static_cast<QWidget *>(Edit5), static_cast<QWidget *>(Edit6),
                       static_cast<QWidget *>(Edit7), static_cast<QWidget *>(Edit8),
                       static_cast<QWidget *>(Edit9), static_cast<QWidget *>(Edit10),
                       static_cast<QWidget *>(Edit11), static_cast<QWidget *>(Memo1),
                       static_cast<QWidget *>(ComboBox1)})
        setEditable(w, false);
    ComboBox1->setEnabled(false);
    GroupBox1->setEnabled(false);
    SpeedButton1->setText(QStringLiteral("新建"));
    SpeedButton2->setText(QStringLiteral("修改"));
    SpeedButton1->setEnabled(true);
    SpeedButton2->setEnabled(true);
    SpeedButton3->setEnabled(true);
}

// Unlocks the fields, blanking them first-hand for a new employee when clear is true; with false
// they keep the values of the row being modified. The buttons are left to the caller, which
// changes its own caption to 保存 and disables the others.
void TfrmYuanGongMuLu::editState(bool clear)
{
    GroupBox1->setEnabled(true);
    ComboBox1->setEnabled(true);
    for (QWidget *w : {static_cast<QWidget *>(Edit1), static_cast<QWidget *>(Edit2),
                       static_cast<QWidget *>(Edit3), static_cast<QWidget *>(Edit4),
                       static_cast<QWidget *>(Edit5), static_cast<QWidget *>(Edit6),
                       static_cast<QWidget *>(Edit7), static_cast<QWidget *>(Edit8),
                       static_cast<QWidget *>(Edit9), static_cast<QWidget *>(Edit10),
                       static_cast<QWidget *>(Edit11), static_cast<QWidget *>(Memo1),
                       static_cast<QWidget *>(ComboBox1)}) {
        setEditable(w, true);
        if (!clear)
            continue;
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->clear();
    }
    if (clear) {
        // The loop above clears line edits alone, so the department and the remark are emptied
        // here.
        ComboBox1->setEditText(QString());
        Memo1->clear();
        for (QCheckBox *b : findChildren<QCheckBox *>())
            b->setChecked(false);
    }
}

// Takes the texts as typed, the two pay fields included; nothing is converted or checked here.
// Both save paths pass the result to validate before it reaches the database.
Employee TfrmYuanGongMuLu::typedEmployee() const
{
    Employee e;
    e.department = ComboBox1->currentText();
    e.code = Edit1->text();
    e.name = Edit2->text();
    e.sex = Edit3->text();
    e.birth = Edit4->text();
    e.nativePlace = Edit5->text();
    e.idCard = Edit6->text();
    e.phone = Edit7->text();
    e.mobile = Edit8->text();
    e.basePay = Edit9->text();
    e.allowance = Edit10->text();
    e.address = Edit11->text();
    e.remark = Memo1->toPlainText();
    for (int r = 0; r < RoleCount; ++r)
        e.roles[size_t(r)] = roleBox(r)->isChecked();
    return e;
}

// Maps the field named by a failed validation to its widget, so that refuse can put the focus
// there. A value outside the enumeration falls back to Edit1.
QWidget *TfrmYuanGongMuLu::fieldWidget(int field) const
{
    switch (Field(field)) {
    case Field::Code: return Edit1;
    case Field::Department: return ComboBox1;
    case Field::Name: return Edit2;
    case Field::Sex: return Edit3;
    case Field::Birth: return Edit4;
    case Field::NativePlace: return Edit5;
    case Field::IdCard: return Edit6;
    case Field::Phone: return Edit7;
    case Field::Mobile: return Edit8;
    case Field::Address: return Edit11;
    case Field::BasePay: return Edit9;
    case Field::Allowance: return Edit10;
    }
    return Edit1;
}

bool TfrmYuanGongMuLu::refuse(QWidget *field, const QString &message)
{
    okv::msg::inform(this, appTitle, message);
    field->setFocus();
    return false;
}

// One button, two steps: with the caption 新建 a click opens blank fields, and the next click saves
// them. The privilege is checked on both clicks. Each failure returns before loadList and
// browseState, so the typed values, the edit state and the 保存 caption remain for another try.
void TfrmYuanGongMuLu::SpeedButton1Click()
{
    if (!okv::mayDo(this, employeesFlag, QStringLiteral("新建员工")))
        return;
    if (SpeedButton1->text() == QStringLiteral("新建")) {
        editState(true);
        SpeedButton1->setText(QStringLiteral("保存"));
        // The other two buttons stay off until browseState, so a modify or delete cannot start in
        // the middle of a new entry.
        SpeedButton2->setEnabled(false);
        SpeedButton3->setEnabled(false);
        Edit1->setFocus();
        return;
    }
    const Employee e = typedEmployee();
    if (const auto r = validate(e)) {
        refuse(fieldWidget(int(r->field)), r->message);
        return;
    }
    try {
        if (addEmployee(okv::db(), e) == SaveResult::DuplicateCode) {
            refuse(Edit1, duplicateCodeMessage());
            return;
        }
    } catch (const std::exception &ex) {
        showError(ex);
        return;
    }
    // The reload makes the first row current, which need not be the employee just added.
    loadList();
    browseState();
}

void TfrmYuanGongMuLu::SpeedButton2Click()
{
    if (!okv::mayDo(this, employeesFlag, QStringLiteral("修改员工")))
        return;
    if (SpeedButton2->text() == QStringLiteral("修改")) {
        // Without a selected employee there is nothing to modify, so the dialog stays in browse
        // state.
        if (m_rowKey.isEmpty())
            return;
        editState(false);
        SpeedButton2->setText(QStringLiteral("保存"));
        SpeedButton1->setEnabled(false);
        SpeedButton3->setEnabled(false);
        return;
    }
    const Employee e = typedEmployee();
    if (const auto r = validate(e)) {
        refuse(fieldWidget(int(r->field)), r->message);
        return;
    }
    // Copied because loadList below resets m_rowKey to the first row; locateRow still needs the
    // key of the employee that was modified.
    const QString key = m_rowKey;
    try {
        switch (modifyEmployee(okv::db(), key, e)) {
        case SaveResult::DuplicateCode:
            refuse(Edit1, duplicateCodeMessage());
            return;
        case SaveResult::NotFound:
            // Deleted meanwhile, e.g. at another workstation: nothing was saved.
            okv::msg::inform(this, appTitle, QStringLiteral("该员工已不存在，修改未保存"));
            // The reload drops the vanished employee from the grid, and the typed changes go with
            // it.
            loadList();
            browseState();
            return;
        case SaveResult::Saved:
            break;
        }
    } catch (const std::exception &ex) {
        showError(ex);
        return;
    }
    loadList();
    // Has to follow loadList, which has just moved to the first row, to bring the modified
    // employee back into the fields.
    locateRow(key);
    browseState();
}

// Needs no browseState afterwards: this button is disabled during an edit, so the dialog is
// already in browse state. After a failure the list and selection stay as they were.
void TfrmYuanGongMuLu::SpeedButton3Click()
{
    if (!okv::mayDo(this, employeesFlag, QStringLiteral("删除员工")))
        return;
    if (m_rowKey.isEmpty())
        return;
    if (!okv::msg::ask(this, QStringLiteral("系统提示"), QStringLiteral("确认要删除?")))
        return;
    try {
        deleteEmployee(okv::db(), m_rowKey);
    } catch (const std::exception &e) {
        showError(e);
        return;
    }
    loadList();
}

void TfrmYuanGongMuLu::SpeedButton4Click()
{
    const QModelIndex current = DBGrid1->currentIndex();
    // A current row with a key is required, so an empty list exports nothing. The exported table
    // is read from the database by its own call rather than from the grid.
    if (!current.isValid() || m_list->QSqlQueryModel::data(m_list->index(current.row(), ColRowKey)).toString().isEmpty())
        return;
    try {
        okv::workbook::exportTable(this, exportTable(okv::db()));
    } catch (const std::exception &e) {
        showError(e);
    }
}

void TfrmYuanGongMuLu::DBGrid1DblClick()
{
    pickCurrentRow();
}

// Handles a double click or Enter in the grid. With no row or no key the dialog is cancelled. For
// directoryTarget it stays open, since there is no form to fill; otherwise code and name are
// combined by pickText, written to the caller's field, and the dialog is accepted.
void TfrmYuanGongMuLu::pickCurrentRow()
{
    const QModelIndex current = DBGrid1->currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    auto text = [&](int column) {
        return row >= 0 ? m_list->QSqlQueryModel::data(m_list->index(row, column)).toString() : QString();
    };
    if (text(ColRowKey).isEmpty()) {
        reject();
        return;
    }
    if (staffPickerTarget == directoryTarget)
        return;
    // A target without an entry gives null: nothing is written, but the dialog is still accepted.
    if (const StaffTarget *t = staffTarget(staffPickerTarget))
        okv::partners::writeField(okv::partners::callerField(QLatin1String(t->form), QLatin1String(t->field)),
                                  pickText(text(ColCode), text(ColName)));
    accept();
}

void TfrmYuanGongMuLu::ComboBox1Enter()
{
    // The list is read afresh on every visit; the chosen text stays.
    try {
        // If the department names cannot be read, the error is shown and the dialog carries on.
        okv::refillChoices(ComboBox1, departmentNames(okv::db()));
    } catch (const std::exception &e) {
        showError(e);
    }
}

// Escape closes the dialog from any watched widget, during an edit as well. Enter picks in the
// grid and moves the focus on from the department and the two pay fields. Handled keys return
// true, so the widget itself does not see them; everything else goes to QDialog.
bool TfrmYuanGongMuLu::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        if (watched == ComboBox1 && okv::entersField(event))
            ComboBox1Enter();
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape) {
            reject();
            return true;
        }
        if (!okv::isEnterKey(key))
            break;
        if (watched == DBGrid1) {
            pickCurrentRow();
            return true;
        }
        // The line edit is tested too because Enter may arrive at either object of the editable
        // combo box.
        if (watched == ComboBox1 || watched == ComboBox1->lineEdit()) {
            Edit2->setFocus();
            return true;
        }
        if (watched == Edit9) {
            Edit10->setFocus();
            return true;
        }
        if (watched == Edit10) {
            Edit11->setFocus();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// Receives the keys that the focused widget left unhandled. Stopping Enter here keeps QDialog from
// clicking a default button; Escape goes on to QDialog, which rejects the dialog.
void TfrmYuanGongMuLu::keyPressEvent(QKeyEvent *event)
{
    // Enter presses no button here.
    if (okv::isEnterKey(event->key()))
        return;
    QDialog::keyPressEvent(event);
}

// The handlers catch std::exception, so the type is looked up here: a DbError supplies its own
// message, while the text of another exception is taken as UTF-8.
void TfrmYuanGongMuLu::showError(const std::exception &e)
{
    const auto *db = dynamic_cast<const okv::DbError *>(&e);
    okv::msg::warn(this, appTitle, db ? db->message() : QString::fromUtf8(e.what()));
}

// The target is stored before the dialog runs because pickCurrentRow reads it at the moment of the
// pick. It keeps its value after closing, so each opening has to pass its own.
int openYuanGongMuLu(int target)
{
    staffPickerTarget = target;
    TfrmYuanGongMuLu *dialog = renewDialog(frmYuanGongMuLu);
    return okv::execModal(dialog);
}
