/*
 * Edits the company's details and clears chosen groups of business data, both through one button.
 * The constructor makes a check box for each shown entry of clearGroups() and puts a null in
 * groupBoxes for the others, so an index there is the group number that selectedGroups() hands on.
 * FormShow loads the stored row and its key; btnInitClick passes the edited row, that key and the
 * selected groups to okv::admin::initialise. The company globals follow after a successful save.
 */
#include "formInit.h"

#include "FormSupport.h"
#include "SystemInit.h"

#include "views/FormHelpers.h"
#include "core/formDataModule.h"
#include "views/Workspace.h"
#include "core/gUnitVemtrix.h"
#include "platform/MessageBox.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using okv::admin::clearGroups;

namespace {

// The shown boxes in the order Enter walks them; the last leads back to
// 初始化货品类别.
const char *const enterOrder[] = {"初始化采购业务", "初始化销售业务", "初始化货品库存", "初始化客户信息", "初始化员工信息",
                                  "初始化供应商",   "初始化借出归还", "初始化仓位目录", "初始化部门信息", "出入库信息",
                                  "仓库调拨业务",   "初始化货品类别", "初始化客户地域", "初始化常用单位", "初始化系统日志"};

} // namespace

TfrmInit::TfrmInit(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmInit"));
    setWindowTitle(QStringLiteral("初始化数据"));

    auto edit = [this](const char *name) {
        QLineEdit *e = okv::makeEdit(name, this);
        e->installEventFilter(this);
        return e;
    };
    EditName = edit("EditName");
    EditPhone = edit("EditPhone");
    EditFax = edit("EditFax");
    EditAddress = edit("EditAddress");
    EditPostcode = edit("EditPostcode");
    EditShortName = edit("EditShortName");
    EditUsers = edit("EditUsers");
    // Hidden, yet filled by FormShow and read back by btnInitClick, so the stored value goes out
    // again with the row.
    EditUsers->hide();
    MemoBusiness = new QPlainTextEdit(this);
    MemoBusiness->setObjectName(QStringLiteral("MemoBusiness"));
    CheckSignature = new QCheckBox(QStringLiteral("打印单据签字"), this);
    CheckSignature->setObjectName(QStringLiteral("CheckSignature"));
    // In force at once, saved or not, until the program ends.
    connect(CheckSignature, &QCheckBox::toggled, this, [](bool on) { printSignature = on ? 1 : 0; });

    auto *info = new QGroupBox(QStringLiteral("您的信息"), this);
    auto *infoForm = new QFormLayout(info);
    infoForm->addRow(QStringLiteral("公司名称："), EditName);
    infoForm->addRow(QStringLiteral("电话："), EditPhone);
    infoForm->addRow(QStringLiteral("传真："), EditFax);
    infoForm->addRow(QStringLiteral(" 公司地址："), EditAddress);
    infoForm->addRow(QStringLiteral("邮编："), EditPostcode);
    infoForm->addRow(QStringLiteral("公司简称："), EditShortName);
    infoForm->addRow(QStringLiteral("主营业务："), MemoBusiness);
    infoForm->addRow(QString(), CheckSignature);

    auto *data = new QGroupBox(QStringLiteral("数据信息"), this);
    auto *dataGrid = new QGridLayout(data);
    // An unshown group still gets its null entry; leaving it out would shift the later indexes
    // away from clearGroups(), and selectedGroups() would name other groups than the ticked ones.
    for (const okv::admin::ClearGroup &g : clearGroups()) {
        QCheckBox *box = nullptr;
        if (g.shown) {
            box = new QCheckBox(g.caption, data);
            box->setObjectName(g.caption);
            box->installEventFilter(this);
            // Counts the boxes already placed, so unshown groups leave no gap: the fifth shown box
            // gets at = 4, which is row 1, column 1.
            const int at = dataGrid->count();
            dataGrid->addWidget(box, at / 3, at % 3);
            // Unticking one shown box drops the unshown groups too. Ticking it again does not
            // bring them back; that takes 全选.
            connect(box, &QCheckBox::toggled, this, [this](bool on) {
                if (!on)
                    m_hiddenSelected = false;
            });
        }
        groupBoxes << box;
    }
    auto *note = new QLabel(QStringLiteral("注:初始化数据后将清空数据库里面的信息，请慎重操作"), this);
    note->setObjectName(QStringLiteral("LabelNote"));
    note->setStyleSheet(QStringLiteral("color: red"));

    btnAll = okv::makeButton(QStringLiteral("全选"), "btnAll", this);
    btnNone = okv::makeButton(QStringLiteral("全不选"), "btnNone", this);
    btnInit = okv::makeButton(QStringLiteral("初始化"), "btnInit", this);
    btnClose = okv::makeButton(QStringLiteral("关闭"), "btnClose", this);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {btnAll, btnNone})
        buttons->addWidget(b);
    buttons->addStretch();
    for (QPushButton *b : {btnInit, btnClose})
        buttons->addWidget(b);

    auto *main = new QVBoxLayout(this);
    main->addWidget(info);
    main->addWidget(data);
    main->addWidget(note);
    main->addLayout(buttons);

    // Six edits come first, then the fifteen captions of enterOrder. Each caption must equal that
    // of a shown box, because eventFilter calls setFocus on the entry it finds without testing for
    // null.
    m_enterChain = {EditName, EditPhone, EditFax, EditAddress, EditPostcode, EditShortName};
    for (const char *caption : enterOrder)
        m_enterChain << groupBox(caption);

    connect(btnAll, &QPushButton::clicked, this, &TfrmInit::btnAllClick);
    connect(btnNone, &QPushButton::clicked, this, &TfrmInit::btnNoneClick);
    connect(btnInit, &QPushButton::clicked, this, &TfrmInit::btnInitClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
}

// Compares the visible text, so a caption changed in clearGroups() must change in enterOrder and
// eventFilter too. Unshown groups are passed over, and an unknown caption gives null.
QCheckBox *TfrmInit::groupBox(const char *caption) const
{
    const QString text = QString::fromUtf8(caption);
    for (QCheckBox *box : groupBoxes)
        if (box && box->text() == text)
            return box;
    return nullptr;
}

void TfrmInit::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window;
    // reloading then would overwrite unsaved typing.
    if (!event->spontaneous())
        FormShow();
}

void TfrmInit::FormShow()
{
    showStatusCaption(windowTitle());
    okv::admin::CompanyRow row;
    // On failure the fields and companyInfoKey keep what they held.
    if (!okv::admin::guardDb(this, [&] { row = okv::admin::readCompanyRow(okv::db()); }))
        return;
    companyInfoKey = row.key;
    EditName->setText(row.name);
    EditPhone->setText(row.phone);
    EditFax->setText(row.fax);
    EditAddress->setText(row.address);
    EditPostcode->setText(row.postcode);
    EditUsers->setText(row.users);
    EditShortName->setText(row.shortName);
    MemoBusiness->setPlainText(row.mainBusiness);
    // Opens as stored, so a save without touching it keeps the setting.
    const QSignalBlocker quiet(CheckSignature);
    // With signals blocked, this load does not run the toggled lambda, which would change
    // printSignature merely because the dialog was opened.
    CheckSignature->setChecked(row.printSignature);
}

bool TfrmInit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && okv::isEnterKey(static_cast<QKeyEvent *>(event)->key())) {
        const qsizetype at = m_enterChain.indexOf(static_cast<QWidget *>(watched));
        if (at >= 0) {
            // From 公司简称 at index 5 Enter goes to index 6, the first clearing box. The last entry,
            // index 20, leads to 初始化货品类别 at index 17, so Enter then circles through 17 to 20.
            QWidget *next = at + 1 < m_enterChain.size() ? m_enterChain.at(at + 1) : groupBox("初始化货品类别");
            next->setFocus();
            // Consumed here, so the key does not reach QDialog, which would click a default button
            // on Enter.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmInit::btnAllClick()
{
    for (QCheckBox *box : groupBoxes)
        if (box)
            box->setChecked(true);
    m_hiddenSelected = true;
}

void TfrmInit::btnNoneClick()
{
    for (QCheckBox *box : groupBoxes)
        if (box)
            box->setChecked(false);
    m_hiddenSelected = false;
}

QList<int> TfrmInit::selectedGroups() const
{
    QList<int> selected;
    // A group without a box counts as selected when m_hiddenSelected is set; if every shown box
    // was ticked by hand, such groups stay out.
    for (int g = 0; g < groupBoxes.size(); ++g)
        if (groupBoxes.at(g) ? groupBoxes.at(g)->isChecked() : m_hiddenSelected)
            selected << g;
    return selected;
}

void TfrmInit::btnInitClick()
{
    const QList<int> selected = selectedGroups();
    // With nothing ticked the question is skipped, and the company row is still saved below, with
    // no group to clear.
    if (!selected.isEmpty()
        && !okv::msg::ask(this, QStringLiteral("系统提示"),
                          QStringLiteral("一旦选择以上的选项将执行删除清空数据，您确定要清除吗?")))
        return;
    printSignature = CheckSignature->isChecked() ? 1 : 0;
    okv::admin::CompanyRow row;
    row.key = companyInfoKey;
    row.name = EditName->text();
    row.phone = EditPhone->text();
    row.fax = EditFax->text();
    row.address = EditAddress->text();
    row.postcode = EditPostcode->text();
    row.users = EditUsers->text();
    row.shortName = EditShortName->text();
    row.mainBusiness = MemoBusiness->toPlainText();
    row.printSignature = CheckSignature->isChecked();
    okv::admin::InitResult result;
    if (!okv::admin::guardDb(this, [&] { result = okv::admin::initialise(okv::db(), row, selected); }))
        return;
    // The call ran but was turned down: its message is shown, and the key and the company globals
    // keep their former values.
    if (!result.done) {
        okv::msg::warn(this, appTitle, result.message);
        return;
    }
    // Later saves in this opening update the row just written.
    companyInfoKey = result.key;
    okv::msg::inform(this, appTitle, result.message);
    // Copied after the save has succeeded, so these globals do not run ahead of the stored row.
    companyName = row.name;
    companyAddress = row.address;
    companyPhone = row.phone;
    companyFax = row.fax;
    mainBusiness = row.mainBusiness;
}
