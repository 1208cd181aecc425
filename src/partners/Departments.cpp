/*
 * Lists, checks and writes the rows of 部门资料, and maps a picker target to the form fields that
 * receive the pick. Adding and modifying share one column table and one binding function, so both
 * write the same set of columns. Neither of them calls validate; the caller does that first and
 * shows the refusal.
 */
#include "Departments.h"

#include "core/BillLines.h"
#include "core/MasterRows.h"
#include "core/Pinyin.h"
#include "platform/Gbk.h"

namespace okv::dept {

namespace {

const char *const listColumns[ListColumnCount] = {
    "流水号", "部门编号", "部门名称", "联系电话", "职能", "备注", "部门经理",
};

using okv::lines::storedText;

// The columns the dialog writes; 助记码 follows the name, as it is made from it.
const CodedTable &departments()
{
    // Each pair is a column and its placeholder. Every placeholder needs a value in
    // bindDepartment, so a new column must be added in both places. The table is built on the
    // first call and then reused.
    static const CodedTable table{QStringLiteral("部门资料"),
                                  QStringLiteral("部门编号"),
                                  {{QStringLiteral("部门编号"), QStringLiteral("code")},
                                   {QStringLiteral("部门名称"), QStringLiteral("name")},
                                   {QStringLiteral("联系电话"), QStringLiteral("phone")},
                                   {QStringLiteral("职能"), QStringLiteral("function")},
                                   {QStringLiteral("备注"), QStringLiteral("remark")},
                                   {QStringLiteral("助记码"), QStringLiteral("initials")},
                                   {QStringLiteral("部门经理"), QStringLiteral("manager")}}};
    return table;
}

// The initials are worked out from the name at each save, so a renamed department cannot keep old
// ones.
void bindDepartment(Sql &q, const Department &d)
{
    q.bind({{"code", storedText(d.code)}, {"name", storedText(d.name)}, {"phone", storedText(d.phone)},
            {"function", storedText(d.function)}, {"remark", storedText(d.remark)}, {"initials", storedText(ChnToPY(d.name))},
            {"manager", storedText(d.manager)}});
}

} // namespace

QString listColumnTitle(int column)
{
    return columnName(listColumns, ListColumnCount, column);
}

QSqlQuery listQuery(const QSqlDatabase &db)
{
    QStringList columns;
    for (const char *c : listColumns)
        columns << QString::fromUtf8(c);
    // Scrollable: the grid's model moves back and forth in it.
    Sql q(db, QStringLiteral("select %1 from 部门资料 order by 流水号").arg(columns.join(QLatin1Char(','))), Sql::Scrollable);
    q.exec();
    // The query is moved out of the local wrapper, so the rows stay readable after this function
    // returns.
    return std::move(q.query());
}

std::optional<Refusal> validate(const Department &d)
{
    if (d.code.isEmpty())
        return Refusal{Field::Code, QStringLiteral("部门编号不能为空")};
    if (d.name.isEmpty())
        return Refusal{Field::Name, QStringLiteral("部门名称不能为空")};
    // The entries refer to the texts of d without copying them, which is fine as the array lives
    // only for this call. The first failure in this order wins: a phone text of 201 ASCII
    // characters is 201 bytes and is refused.
    const struct {
        Field field;
        const QString &text;
        int limit;
        const char *message;
    } limits[] = {
        {Field::Code, d.code, 200, "部门编号不得超过200"},
        {Field::Name, d.name, 200, "部门名称不得超过200"},
        {Field::Phone, d.phone, 200, "联系电话不得超过200"},
        {Field::Function, d.function, 200, "职能不得超过200"},
        {Field::Manager, d.manager, 200, "部门经理不得超过200"},
        {Field::Remark, d.remark, 3000, "备注不得超过3000"},
    };
    for (const auto &l : limits)
        if (gbk::byteLength(l.text) > l.limit)
            return Refusal{l.field, QString::fromUtf8(l.message)};
    return std::nullopt;
}

QString duplicateCodeMessage()
{
    return QStringLiteral("部门编号不能相同");
}

// The code is compared in its storedText form because that is the form the saves write. With no
// usable row key, -1 leaves no department out.
bool codeTaken(const QSqlDatabase &db, const QString &code, const QString &exceptRowKey)
{
    return codeHeld(db, departments(), storedText(code), rowKeyValue(exceptRowKey).value_or(-1));
}

SaveResult addDepartment(const QSqlDatabase &db, const Department &d, QString *rowKey)
{
    return insertCodedRow(db, departments(), storedText(d.code), [&d](Sql &q) { bindDepartment(q, d); }, rowKey);
}

SaveResult modifyDepartment(const QSqlDatabase &db, const QString &rowKey, const Department &d)
{
    return updateCodedRow(db, departments(), rowKey, storedText(d.code), [&d](Sql &q) { bindDepartment(q, d); });
}

void deleteDepartment(const QSqlDatabase &db, const QString &rowKey)
{
    // The result is dropped, so a row that was already gone counts as deleted.
    deleteByRowKey(db, QStringLiteral("部门资料"), rowKey);
}

QString pickText(const QString &code, const QString &name)
{
    return code + QLatin1Char('.') + name;
}

QStringList departmentItems(const QSqlDatabase &db)
{
    Sql q(db, QStringLiteral("select 部门编号, 部门名称 from 部门资料 order by 流水号"));
    q.exec();
    QStringList items;
    while (q.next())
        items << pickText(q.text(0), q.text(1));
    return items;
}

namespace {
// The number selects a set of fields, not just a form: 3 and 4 both belong to TfrmHuoDiao but fill
// different boxes.
const DeptTarget targets[] = {
    {2, "TfrmDiaobo", "ComboBox5", "Edit8", "Edit4"},
    {3, "TfrmHuoDiao", "ComboBox5", "Edit3", nullptr},
    {4, "TfrmHuoDiao", "ComboBoxRen", "Edit4", nullptr},
    {5, "TfrmsaleBilling", "Edit16", "Edit17", nullptr},
};
} // namespace

// The pointer leads into the constant table above, so it stays valid and must not be freed.
const DeptTarget *deptTarget(int target)
{
    for (const DeptTarget &t : targets)
        if (t.target == target)
            return &t;
    return nullptr;
}

} // namespace okv::dept
