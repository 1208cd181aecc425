/*
 * Edits privilege groups: a grid of groups, their name and description, and tabs of check boxes
 * for flags 1 to 55. Clicks and row changes lead to displayCurrentRow, which reads the group from
 * the database and ticks the boxes; flagValues collects the ticks again for a save. m_mode gives
 * the new and modify buttons two meanings: the first press opens the entry fields, the second
 * stores them and backToBrowse reloads the list. loadList mutes the row-change signal, so a caller
 * must call displayCurrentRow after it. Database calls run inside guardDb, and a handler returns
 * early when that gives false.
 */
#include "formpPivilegeGrp.h"

#include "FormSupport.h"

#include "views/FormHelpers.h"
#include "core/formDataModule.h"
#include "views/Workspace.h"
#include "core/gUnitVemtrix.h"
#include "platform/MessageBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QShowEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using okv::admin::GroupSave;

namespace {

// flag is the index used for storing and for m_boxes; box only forms the widget's object name. The
// two often differ: flag 44 sits in CheckBox56.
struct FlagBox {
    int flag;
    int box; // CheckBoxN
    const char *caption;
};

// The initializer_list does not own its elements, so pages belong in a static table like the one
// below, not in copies that outlive it.
struct FlagPage {
    const char *name;
    const char *caption;
    std::initializer_list<FlagBox> boxes; // in tab order
};

// Together the pages must hold each flag from 1 to 55 exactly once. flagValues and
// displayCurrentRow walk that whole range and dereference every box without a null check, so a
// dropped entry would crash them.
const FlagPage flagPages[] = {
    {"TabSheet1", "系统维护",
     {{1, 1, "系统初始化"}, {2, 2, "权限设置"}, {3, 3, "用户管理"}, {4, 4, "密码修改"}, {44, 56, "数据备份"},
      {45, 57, "数据恢复"}, {46, 58, "数据导入"}, {50, 17, "系统日志"}, {51, 18, "删除单据"}}},
    {"TabSheet2", "基础信息",
     {{5, 5, "基础数据"}, {6, 6, "客户目录"}, {7, 7, "往来单位"}, {8, 8, "部门资料"}, {9, 9, "人员目录"},
      {49, 16, "类别目录"}}},
    {"TabSheet3", "采购管理",
     {{10, 10, "采购订货"}, {11, 11, "采购审核"}, {12, 12, "验收入库"}, {13, 13, "进货退货"}, {14, 19, "采购订单"},
      {15, 22, "采购单"}, {16, 23, "采购入库单"}, {17, 24, "进货退货单"}, {47, 14, "进货退货审核"}}},
    {"TabSheet4", "仓库管理",
     {{18, 25, "商品库存"}, {19, 26, "车间领用"}, {20, 27, "成品入库"}, {21, 28, "车间调拨"}, {22, 29, "次品返工"},
      {23, 30, "货品报损"}, {24, 31, "货品盘点"}, {25, 37, "车间领用单"}, {26, 38, "成品入库单"},
      {27, 39, "车间调拨单"}, {28, 40, "次品返工单"}, {29, 41, "货品报损单"}, {30, 42, "货品盘点单"},
      {48, 15, "货品报损审核"}, {54, 32, "仓库调拨"}, {55, 33, "仓库调拨单"}}},
    {"TabSheet5", "销售管理",
     {{31, 43, "销售订单"}, {32, 44, "销售审核"}, {33, 45, "销售退货"}, {34, 46, "退货审核"}, {35, 47, "货品赠送"},
      {36, 48, "销售订单单据"}, {37, 49, "销售单"}, {38, 50, "销售退货单"}, {39, 51, "公司赠送单"}}},
    {"TabSheet6", "借入借出管理", {{40, 52, "商品借出"}, {41, 53, "商品归还"}, {42, 54, "商品借出单"}, {43, 55, "商品归还单"}}},
    {"TabSheet7", "统计分析", {{52, 20, "出入库汇总"}, {53, 21, "出入库明细"}}},
};

const QString kUpdated = QStringLiteral("更新完毕请重新启动程序后权限才能生效");

} // namespace

TfrmPrivilege::TfrmPrivilege(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmPrivilege"));
    setWindowTitle(QStringLiteral("权限组"));
    setFixedSize(641, 436);

    m_model = new QStandardItemModel(0, 3, this);
    m_model->setHorizontalHeaderLabels({QStringLiteral("组"), QStringLiteral("描述"), QStringLiteral("流水号")});
    DBGrid1 = okv::makeRowGrid("DBGrid1", m_model, this);
    // Hidden from the user but still in the model, because currentKey reads the group's key from
    // this column.
    DBGrid1->setColumnHidden(ColKey, true);
    DBGrid1->setColumnWidth(ColGroup, 101);
    DBGrid1->setColumnWidth(ColDesc, 218);
    DBGrid1->verticalHeader()->setVisible(false);
    DBGrid1->setFixedWidth(345);
    okv::stepRowsOnWheel(DBGrid1, {}, okv::WheelRows::WhileFocused);

    auto *groupLabel = new QLabel(QStringLiteral("权限组："), this);
    auto *descLabel = new QLabel(QStringLiteral("组描述："), this);
    auto field = [this](const char *name, bool readOnly) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(readOnly);
        return e;
    };
    // The display fields only show; the editor writes through its own statements.
    DBEditGroup = field("DBEditGroup", true);
    DBEditDesc = field("DBEditDesc", true);
    edtGroup = field("edtGroup", false);
    edtDesc = field("edtDesc", false);
    edtGroup->setMaxLength(100); // 权限组.组
    edtDesc->setMaxLength(255);  // 权限组.描述
    edtGroup->hide();
    edtDesc->hide();

    // Enter in a field must not press a button.
    btnNew = okv::makeButton(QStringLiteral("新建"), "btnNew", this);
    btnMdf = okv::makeButton(QStringLiteral("修改"), "btnMdf", this);
    btnDel = okv::makeButton(QStringLiteral("删除"), "btnDel", this);
    btnCancel = okv::makeButton(QStringLiteral("关闭"), "btnCancel", this);

    auto *fields = new QGridLayout;
    fields->addWidget(groupLabel, 0, 0);
    fields->addWidget(DBEditGroup, 0, 1);
    // Shares its cell with DBEditGroup, as edtDesc does with DBEditDesc below; setEntry shows one
    // of each pair and hides the other.
    fields->addWidget(edtGroup, 0, 1);
    fields->addWidget(descLabel, 1, 0);
    fields->addWidget(DBEditDesc, 1, 1);
    fields->addWidget(edtDesc, 1, 1);
    auto *buttons = new QGridLayout;
    buttons->addWidget(btnNew, 0, 0);
    buttons->addWidget(btnMdf, 0, 1);
    buttons->addWidget(btnDel, 1, 0);
    buttons->addWidget(btnCancel, 1, 1);
    auto *right = new QVBoxLayout;
    right->addLayout(fields);
    right->addStretch();
    right->addLayout(buttons);
    auto *top = new QHBoxLayout;
    top->addWidget(DBGrid1);
    top->addLayout(right);

    auto *flagsLabel = new QLabel(QStringLiteral("权限分配"), this);
    // Must exist before buildFlagPages runs, which adds its tabs to it.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    buildFlagPages();

    auto *main = new QVBoxLayout(this);
    main->addLayout(top, 1);
    main->addWidget(flagsLabel);
    main->addWidget(PageControl1, 1);

    connect(btnNew, &QPushButton::clicked, this, &TfrmPrivilege::btnNewClick);
    connect(btnMdf, &QPushButton::clicked, this, &TfrmPrivilege::btnMdfClick);
    connect(btnDel, &QPushButton::clicked, this, &TfrmPrivilege::btnDelClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmPrivilege::btnCancelClick);
    // A click on the row that is already current changes no row and so raises no
    // currentRowChanged; this connection covers that case.
    connect(DBGrid1, &QTableView::clicked, this, &TfrmPrivilege::DBGrid1CellClick);
    // Keyboard and wheel moves display the row too.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        // While loadList refills the model, the current row moves through states nobody should
        // see. Skipping them avoids needless database reads, and loadList's callers display the
        // final row themselves.
        if (!m_loading)
            displayCurrentRow();
    });
}

void TfrmPrivilege::buildFlagPages()
{
    for (const FlagPage &page : flagPages) {
        // Made without a parent; addTab below hands the sheet to the tab widget, which then owns
        // it.
        auto *sheet = new QWidget;
        sheet->setObjectName(QLatin1String(page.name));
        auto *grid = new QGridLayout(sheet);
        int i = 0;
        for (const FlagBox &fb : page.boxes) {
            auto *box = new QCheckBox(QString::fromUtf8(fb.caption), sheet);
            box->setObjectName(QStringLiteral("CheckBox%1").arg(fb.box));
            // Four boxes to a row: the sixth box has i = 5 and lands in row 1, column 1.
            grid->addWidget(box, i / 4, i % 4);
            // Indexed by flag, not by box number. Slot 0 stays null, which is why loops over the
            // boxes start at 1.
            m_boxes[size_t(fb.flag)] = box;
            ++i;
        }
        // The empty row after the last one takes up the spare height, keeping the boxes together
        // at the top.
        grid->setRowStretch(grid->rowCount(), 1);
        PageControl1->addTab(sheet, QString::fromUtf8(page.caption));
    }
    PageControl1->setCurrentIndex(0);
}

okv::admin::FlagSet TfrmPrivilege::flagValues() const
{
    okv::admin::FlagSet flags{};
    // Reads what is ticked now, saved or not. Index 0 keeps its initial value because flags count
    // from 1.
    for (int k = 1; k <= 55; ++k)
        flags[size_t(k)] = m_boxes[size_t(k)]->isChecked();
    return flags;
}

void TfrmPrivilege::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored. Reloading then would discard ticks not yet saved.
    if (!event->spontaneous())
        FormShow();
}

void TfrmPrivilege::FormShow()
{
    showStatusCaption(windowTitle());
    loadList();
    // Off until the row has been read: if the read in displayCurrentRow fails, it returns before
    // it could enable them.
    btnMdf->setEnabled(false);
    btnDel->setEnabled(false);
    displayCurrentRow();
}

void TfrmPrivilege::loadList()
{
    // The rows are fetched before the model is touched, so a failed query leaves the old list
    // standing.
    QList<okv::admin::GroupListRow> rows;
    if (!okv::admin::guardDb(this, [&] { rows = okv::admin::listGroups(okv::db()); }))
        return;
    m_loading = true;
    m_model->removeRows(0, m_model->rowCount());
    for (const auto &r : rows) {
        auto *key = new QStandardItem(QString::number(r.key));
        // The number itself goes under UserRole; currentKey takes it from there and does not parse
        // the displayed text.
        key->setData(r.key, Qt::UserRole);
        // The order of the items must match ListColumn. The model takes ownership of them.
        m_model->appendRow({new QStandardItem(r.name), new QStandardItem(r.description), key});
    }
    // Each reload puts the highlight on the first group, whichever was current before. An empty
    // list leaves no current index, so currentKey gives 0.
    if (m_model->rowCount() > 0)
        DBGrid1->setCurrentIndex(m_model->index(0, ColGroup));
    m_loading = false;
}

// Callers take 0 to mean that no row is highlighted, so a stored key must not be 0.
qlonglong TfrmPrivilege::currentKey() const
{
    const QModelIndex i = DBGrid1->currentIndex();
    return i.isValid() ? m_model->index(i.row(), ColKey).data(Qt::UserRole).toLongLong() : 0;
}

// Gives the name as it was when the list was last loaded, without asking the database.
QString TfrmPrivilege::currentName() const
{
    const QModelIndex i = DBGrid1->currentIndex();
    return i.isValid() ? m_model->index(i.row(), ColGroup).data().toString() : QString();
}

QString TfrmPrivilege::currentDesc() const
{
    const QModelIndex i = DBGrid1->currentIndex();
    return i.isValid() ? m_model->index(i.row(), ColDesc).data().toString() : QString();
}

void TfrmPrivilege::displayCurrentRow()
{
    const qlonglong key = currentKey();
    // privGroupKey is shared outside this class and follows the highlight; with no row it becomes
    // empty, not "0".
    privGroupKey = key ? QString::number(key) : QString();
    // Stays empty when there is no current row; every box is then unticked below.
    std::optional<okv::admin::GroupRow> row;
    if (key && !okv::admin::guardDb(this, [&] { row = okv::admin::readGroup(okv::db(), key); }))
        return;

    // In the entry modes the buttons belong to the entry.
    if (m_mode == Mode::Browse) {
        // With no row both buttons are enabled too; their click handlers turn away key 0
        // themselves.
        const bool isProtected = row && row->name == okv::admin::protectedGroupName;
        btnMdf->setEnabled(!isProtected);
        btnDel->setEnabled(!isProtected);
    }
    DBEditGroup->setText(currentName());
    DBEditDesc->setText(currentDesc());
    // Only the stored text True ticks a box; any other text unticks it.
    for (int k = 1; k <= 55; ++k)
        m_boxes[size_t(k)]->setChecked(row && row->flags[size_t(k)] == QLatin1String("True"));
}

void TfrmPrivilege::DBGrid1CellClick()
{
    // Reads the group again even if the row was already current, so the stored flags replace ticks
    // not yet saved.
    displayCurrentRow();
}

void TfrmPrivilege::setEntry(bool entry)
{
    DBEditGroup->setVisible(!entry);
    DBEditDesc->setVisible(!entry);
    edtGroup->setVisible(entry);
    edtDesc->setVisible(entry);
}

void TfrmPrivilege::backToBrowse(bool saved)
{
    // Has to come before displayCurrentRow, which sets the modify and delete buttons only in
    // Browse mode.
    m_mode = Mode::Browse;
    setEntry(false);
    btnNew->setText(QStringLiteral("新建"));
    btnMdf->setText(QStringLiteral("修改"));
    // Modify mode had switched this button off, and displayCurrentRow does not touch it.
    btnNew->setEnabled(true);
    loadList();
    displayCurrentRow();
    if (saved)
        okv::msg::inform(this, appTitle, kUpdated);
}

// On true the caller returns with its mode unchanged, so the entry fields stay open for another
// try. A duplicate name is cleared; an empty one only gets the focus.
bool TfrmPrivilege::refusedName(GroupSave result)
{
    switch (result) {
    case GroupSave::DuplicateName:
        okv::msg::inform(this, appTitle, QStringLiteral("组名不能相同！"));
        edtGroup->clear();
        return true;
    case GroupSave::EmptyName:
        okv::msg::inform(this, appTitle, QStringLiteral("权限组名称不能为空!"));
        edtGroup->setFocus();
        return true;
    default:
        return false;
    }
}

void TfrmPrivilege::btnNewClick()
{
    if (m_mode == Mode::Browse) {
        // The boxes keep the flags shown: they are where the new group starts.
        edtGroup->clear();
        edtDesc->clear();
        setEntry(true);
        btnMdf->setEnabled(false);
        btnDel->setEnabled(false);
        btnNew->setText(QStringLiteral("保存"));
        m_mode = Mode::New;
        edtGroup->setFocus();
        return;
    }
    // Modify mode disables this button, so a click normally arrives here only in New mode.
    if (m_mode != Mode::New)
        return;

    // Only a placeholder: it is looked at after guardDb succeeds, when insertGroup's answer has
    // replaced it.
    GroupSave result = GroupSave::Saved;
    if (!okv::admin::guardDb(this, [&] {
            result = okv::admin::insertGroup(okv::db(), edtGroup->text(), edtDesc->text(), flagValues());
        }))
        return;
    if (!refusedName(result))
        backToBrowse(true);
}

void TfrmPrivilege::btnMdfClick()
{
    const qlonglong key = currentKey();
    // Checked on both presses, since the highlight may have moved between opening the entry and
    // saving it. Having no row at all gives the same message.
    if (!key || currentName() == okv::admin::protectedGroupName) {
        okv::msg::inform(this, appTitle, QStringLiteral("超级管理员组不能修改"));
        return;
    }
    privGroupKey = QString::number(key);

    if (m_mode == Mode::Browse) {
        edtGroup->setText(currentName());
        edtDesc->setText(currentDesc());
        setEntry(true);
        // The modify button itself stays enabled, as it now saves the entry.
        btnNew->setEnabled(false);
        btnDel->setEnabled(false);
        btnMdf->setText(QStringLiteral("保存"));
        m_mode = Mode::Modify;
        edtGroup->setFocus();
        return;
    }
    if (m_mode != Mode::Modify)
        return;

    // The highlighted group, with the flags the boxes show for it.
    GroupSave result = GroupSave::Saved;
    if (!okv::admin::guardDb(this, [&] {
            result = okv::admin::modifyGroup(okv::db(), key, edtGroup->text(), edtDesc->text(), flagValues());
        }))
        return;
    if (refusedName(result))
        return;
    // The name in the list passed the check above, yet modifyGroup can still refuse the group; the
    // entry then stays open.
    if (result == GroupSave::Protected) {
        okv::msg::inform(this, appTitle, QStringLiteral("超级管理员组不能修改"));
        return;
    }
    // Deleted elsewhere meanwhile: show what is there now, claim nothing.
    backToBrowse(result != GroupSave::NotFound);
}

void TfrmPrivilege::btnDelClick()
{
    const qlonglong key = currentKey();
    if (!key || currentName() == okv::admin::protectedGroupName) {
        okv::msg::inform(this, appTitle, QStringLiteral("超级管理员不能删除"));
        return;
    }
    if (!okv::admin::guardDb(this, [&] { okv::admin::deleteGroup(okv::db(), key); }))
        return;
    // The reload highlights the first remaining group without displaying it, so the fields and
    // boxes would still show the deleted one without the next call.
    loadList();
    displayCurrentRow();
}

void TfrmPrivilege::btnCancelClick()
{
    close();
}
