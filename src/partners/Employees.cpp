/*
 * Lists, checks, writes and exports the rows of 员工目录, and supplies the staff choices for other
 * forms. The role table drives much of it: its order gives the written role columns, their
 * placeholders and the flags bound to them. Adding and modifying share one column table and one
 * binding function, and neither calls validate, so the caller must do so first. Picks go the other
 * way, from staffItems as "code.name" texts to the field that staffTarget names.
 */
#include "Employees.h"

#include "core/BillLines.h"
#include "core/MasterRows.h"
#include "platform/Gbk.h"

#include <cmath>

namespace okv::staff {

namespace {

// Indexed by Role, so the order must follow that enum, and roleColumns must keep the same order.
// The first text is also the column name in 员工目录; changing it changes the SQL.
const RoleInfo roles[RoleCount] = {
    {"技术员", "CheckBox1"},
    {"仓库管理员", "CheckBox2"},
    {"业务员", "CheckBox3"},
    {"回访员", "CheckBox4"},
    {"结算/出纳", "CheckBox5"},
    {"领料员", "CheckBox7"},
    {"报价员", "CheckBox8"},
    {"开票员", "CheckBox9"},
    {"发货员", "CheckBox10"},
    {"复核员", "CheckBox11"},
    {"送货员", "CheckBox12"},
    {"验收员", "CheckBox13"},
    {"收货员", "CheckBox14"},
    {"销售员", "CheckBox15"},
};

// listQuery selects the columns in this order, so a position here is also the field index in the
// result. 接车员 and 接车提成公式 are shown but not written by the saves.
const char *const listColumns[ListColumnCount] = {
    "流水号", "部门", "工号", "姓名", "籍贯", "性别", "出生年月", "身份证号", "电话", "手机", "住址", "底薪",
    "津贴", "备注", "技术员", "仓库管理员", "业务员", "回访员", "结算/出纳", "接车员", "领料员", "报价员",
    "接车提成公式", "开票员", "发货员", "复核员", "送货员", "验收员", "收货员", "销售员",
};

const int roleColumns[RoleCount] = {
    ColTechnician, ColWarehouseKeeper, ColSalesman, ColVisitor, ColCashier, ColMaterialTaker, ColQuoter,
    ColInvoicer, ColDispatcher, ColChecker, ColDeliverer, ColInspector, ColGoodsReceiver, ColSeller,
};

// A bare slash would be read as a division, so 结算/出纳 becomes "结算/出纳" in double quotes. Names
// without a slash are returned unchanged.
QString quoted(const char *column)
{
    const QString name = QString::fromUtf8(column);
    return name.contains(QLatin1Char('/')) ? QLatin1Char('"') + name + QLatin1Char('"') : name;
}

using okv::lines::storedText;

// The written columns and their placeholders, insert order.
struct Assignment {
    const char *column;
    const char *placeholder;
};
const Assignment textColumns[] = {
    {"部门", "dept"}, {"工号", "code"}, {"姓名", "name"}, {"性别", "sex"}, {"出生年月", "birth"},
    {"籍贯", "native"}, {"身份证号", "idcard"}, {"电话", "phone"}, {"手机", "mobile"},
    {"底薪", "pay"}, {"津贴", "allowance"}, {"住址", "address"}, {"备注", "remark"},
};

// Numbers stand in for the role names because a name such as 结算/出纳 cannot serve as a placeholder.
// That role has index 4 and so gets r4.
QString rolePlaceholder(int r)
{
    return QStringLiteral("r%1").arg(r);
}

// The columns the directory writes: 接车员, 协调员, 照片 and 接车提成公式 are
// left as they are.
const CodedTable &employees()
{
    // The lambda runs once, on the first call. The text columns come first, then one column per
    // role; bindEmployee has to supply a value for each of them.
    static const CodedTable table = [] {
        CodedTable t{QStringLiteral("员工目录"), QStringLiteral("工号"), {}};
        for (const Assignment &a : textColumns)
            t.columns.append({QString::fromUtf8(a.column), QString::fromUtf8(a.placeholder)});
        for (int r = 0; r < RoleCount; ++r)
            t.columns.append({quoted(roles[r].column), rolePlaceholder(r)});
        return t;
    }();
    return table;
}

// Empty amounts are stored as 0. An amount that is not a number would become 0 as well, which is
// why validate has to refuse it beforehand.
void bindEmployee(Sql &q, const Employee &e)
{
    q.bind({{"dept", storedText(e.department)}, {"code", storedText(e.code)}, {"name", storedText(e.name)},
            {"sex", storedText(e.sex)}, {"birth", storedText(e.birth)}, {"native", storedText(e.nativePlace)},
            {"idcard", storedText(e.idCard)}, {"phone", storedText(e.phone)}, {"mobile", storedText(e.mobile)},
            {"pay", moneyValue(e.basePay).value_or(0)}, {"allowance", moneyValue(e.allowance).value_or(0)},
            {"address", storedText(e.address)}, {"remark", storedText(e.remark)}});
    // These go straight to the Qt query, so the colon is added here, while the names given to
    // q.bind above go without it. The placeholder for index r must come from rolePlaceholder, as
    // in employees().
    for (int r = 0; r < RoleCount; ++r)
        q.query().bindValue(QLatin1Char(':') + rolePlaceholder(r), e.roles[size_t(r)] ? 1 : 0);
}

} // namespace

// The role is used directly as an index, so it must be a real role and not RoleCount.
const RoleInfo &roleInfo(Role role)
{
    return roles[role];
}

QString listColumnTitle(int column)
{
    return columnName(listColumns, ListColumnCount, column);
}

int roleListColumn(Role role)
{
    return roleColumns[role];
}

// Takes the whole range from 技术员 to 销售员 and leaves out the one text column inside it, 接车提成公式. 接车员
// lies in that range too, so it counts as a bit although it has no entry in roles.
bool isBitColumn(int column)
{
    return (column >= ColTechnician && column <= ColSeller) && column != ColCarFormula;
}

QSqlQuery listQuery(const QSqlDatabase &db)
{
    QStringList columns;
    for (const char *c : listColumns)
        columns << quoted(c);
    // Scrollable: the grid's model moves back and forth in it.
    Sql q(db, QStringLiteral("select %1 from 员工目录 order by 流水号").arg(columns.join(QLatin1Char(','))), Sql::Scrollable);
    q.exec();
    return std::move(q.query());
}

// An empty text counts as 0 and is valid, unlike a discount in the customer forms. "1200.5" gives
// 1200.5, and "." gives nothing.
std::optional<double> moneyValue(const QString &text)
{
    if (text.isEmpty())
        return 0.0;
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<Refusal> validate(const Employee &e)
{
    const auto over = [](const QString &text, int limit) { return gbk::byteLength(text) > limit; };
    if (e.code.isEmpty())
        return Refusal{Field::Code, QStringLiteral("工号不能为空！")};
    // Tested in this order, and the first text over its limit is reported. Limits are in GBK
    // bytes: an address of 50 common Chinese characters measures 100 and passes, while 51 measure
    // 102 and are refused.
    const struct {
        Field field;
        const QString &text;
        int limit;
        const char *message;
    } limits[] = {
        {Field::Code, e.code, 50, "工号长度不得超过50请重新输入"},
        {Field::Department, e.department, 200, "所在部门不得超过200"},
        {Field::Name, e.name, 200, "员工姓名不得超过200"},
        {Field::Sex, e.sex, 4, "请输入男或者女"},
        {Field::Birth, e.birth, 50, "出生年月日不得超过50 请重新输入"},
        {Field::NativePlace, e.nativePlace, 50, "籍贯不得超过50 请重新输入"},
        {Field::IdCard, e.idCard, 50, "身份证号不得超过50 请重新输入"},
        {Field::Phone, e.phone, 50, "电话不得超过50 请重新输入"},
        {Field::Mobile, e.mobile, 50, "手机不得超过50 请重新输入"},
        {Field::Address, e.address, 100, "住址不得超过100 请重新输入"},
    };
    for (const auto &l : limits)
        if (over(l.text, l.limit))
            return Refusal{l.field, QString::fromUtf8(l.message)};
    // The number fields let a lone point through; it must not reach the statement.
    if (!moneyValue(e.basePay))
        return Refusal{Field::BasePay, QStringLiteral("底薪必须是数字")};
    if (!moneyValue(e.allowance))
        return Refusal{Field::Allowance, QStringLiteral("津贴必须是数字")};
    return std::nullopt;
}

QString duplicateCodeMessage()
{
    return QStringLiteral("工号不能相同！");
}

// The code is handed over apart from the binding, for the duplicate check. Both places apply
// storedText, so the code compared is the code written.
SaveResult addEmployee(const QSqlDatabase &db, const Employee &e, QString *rowKey)
{
    return insertCodedRow(db, employees(), storedText(e.code), [&e](Sql &q) { bindEmployee(q, e); }, rowKey);
}

SaveResult modifyEmployee(const QSqlDatabase &db, const QString &rowKey, const Employee &e)
{
    return updateCodedRow(db, employees(), rowKey, storedText(e.code), [&e](Sql &q) { bindEmployee(q, e); });
}

void deleteEmployee(const QSqlDatabase &db, const QString &rowKey)
{
    deleteByRowKey(db, QStringLiteral("员工目录"), rowKey);
}

// The employee row holds its department as text, so the names alone are enough here.
QStringList departmentNames(const QSqlDatabase &db)
{
    return columnTexts(db, QStringLiteral("select 部门名称 from 部门资料 order by 流水号"));
}

okv::workbook::Table exportTable(const QSqlDatabase &db)
{
    using okv::workbook::CellKind;
    okv::workbook::Table table;
    // One list gives the sheet headings, the cell kinds and the select, which keeps value(i) under
    // heading i. The names go into the SQL unquoted, so a column with a slash, such as 结算/出纳,
    // would have to pass through quoted first.
    const struct {
        const char *column;
        CellKind kind;
    } columns[] = {
        {"部门", CellKind::Text}, {"工号", CellKind::Text}, {"姓名", CellKind::Text},
        {"籍贯", CellKind::Text}, {"性别", CellKind::Text}, {"出生年月", CellKind::Text},
        {"身份证号", CellKind::Text}, {"电话", CellKind::Text}, {"手机", CellKind::Text},
        {"住址", CellKind::Text}, {"底薪", CellKind::Number}, {"津贴", CellKind::Number},
    };
    QStringList names;
    for (const auto &c : columns) {
        // The headings are set before the query runs, so an empty staff table still exports its
        // header row.
        table.columns << okv::workbook::Column{QString::fromUtf8(c.column), c.kind, 0};
        names << QString::fromUtf8(c.column);
    }
    Sql q(db, QStringLiteral("select %1 from 员工目录 order by 流水号").arg(names.join(QLatin1Char(','))));
    q.exec();
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < names.size(); ++i)
            row << q.value(i);
        table.rows << row;
    }
    return table;
}

QString pickText(const QString &code, const QString &name)
{
    return code + QLatin1Char('.') + name;
}

namespace {
// The numbers have a gap: 35 and 36 have no entry. staffTarget therefore compares the number
// instead of using it as an index, and returns nullptr for those two.
const StaffTarget targets[] = {
    {1, "TfrmPuch", "ComboBox2"},        {2, "TfrmPuch", "ComboBox3"},
    {3, "TfrmPuch", "ComboBox4"},        {4, "TfrmPuStore", "ComboBox2"},
    {5, "TfrmPuStore", "ComboBox1"},     {6, "TfrmPuStore", "ComboBox4"},
    {7, "TfrmPuStore", "ComboBox6"},     {8, "TfrmPuStore", "ComboBox7"},
    {9, "TfrmCaiGouTui", "ComboBox2"},   {10, "TfrmCaiGouTui", "ComboBox1"},
    {11, "TfrmCaiGouTui", "ComboBox6"},  {12, "TfrmCaiGouTui", "ComboBox7"},
    {13, "TfrmPuStore", "ComboBox8"},    {14, "TfrmPuStore", "ComboBox9"},
    {15, "TfrmDiaobo", "ComboBox2"},     {16, "TfrmDiaobo", "ComboBox6"},
    {17, "TfrmDiaobo", "ComboBox7"},     {18, "TfrmDiaobo", "ComboBox8"},
    {19, "TfrmDiaobo", "ComboBox9"},     {20, "TfrmDiaobo", "ComboBox10"},
    {21, "TfrmDiaobo", "ComboBox4"},     {22, "TfrmDiaobo", "ComboBox11"},
    {23, "TfrmHuoDiao", "ComboBox2"},    {24, "TfrmHuoDiao", "ComboBox1"},
    {25, "TfrmHuoDiao", "ComboBox4"},    {26, "TfrmHuoDiao", "ComboBox3"},
    {27, "TfrmsaleBilling", "ComboBox1"}, {28, "TfrmsaleBilling", "ComboBox2"},
    {29, "TfrmsaleBilling", "ComboBox3"}, {30, "TfrmsaleBilling", "ComboBox4"},
    {31, "TfrmsaleBilling", "ComboBox5"}, {32, "TfrmJinTuiAud", "Edit2"},
    {33, "TfrmBaoSunAud", "Edit2"},      {34, "TfrmHongFan", "ComboBox1"},
    {37, "TfrmHuoPinDiao", "ComboBox2"},
};
} // namespace

const StaffTarget *staffTarget(int target)
{
    for (const StaffTarget &t : targets)
        if (t.target == target)
            return &t;
    return nullptr;
}

QStringList staffItems(const QSqlDatabase &db, const QString &role)
{
    // Role names come from this code only; "结算/出纳" needs its quotes.
    QString sql = QStringLiteral("select 工号, 姓名 from 员工目录");
    // A column name cannot be bound as a value, so the role becomes part of the statement text and
    // must be an existing column. For 业务员 the condition reads "业务员" = :on, which keeps the
    // employees with that flag set. An empty role lists all employees.
    if (!role.isEmpty())
        sql += QStringLiteral(" where \"%1\" = :on").arg(role);
    sql += QStringLiteral(" order by 流水号");
    Sql q(db, sql);
    // Bound under the same condition as above, because without a role the statement has no :on.
    if (!role.isEmpty())
        q.bind("on", 1);
    q.exec();
    QStringList items;
    while (q.next())
        items << pickText(q.text(0), q.text(1));
    return items;
}

} // namespace okv::staff
