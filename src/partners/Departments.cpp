#include "Departments.h"

#include "core/BillLines.h"
#include "core/BillNumbers.h"
#include "core/MasterRows.h"
#include "core/Pinyin.h"
#include "platform/Gbk.h"

#include <QSqlError>

namespace okv::dept {

namespace {

const char *const listColumns[ListColumnCount] = {
    "流水号", "部门编号", "部门名称", "联系电话", "职能", "备注", "部门经理",
};

using okv::lines::storedText;

bool taken(const QSqlDatabase &db, const QString &code, qlonglong exceptKey)
{
    return scalar(db, QStringLiteral("select 1 from 部门资料 where 部门编号 = :code and 流水号 <> :key"),
                  {{"code", storedText(code)}, {"key", exceptKey}})
        .isValid();
}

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
    return std::move(q.query());
}

std::optional<Refusal> validate(const Department &d)
{
    if (d.code.isEmpty())
        return Refusal{Field::Code, QStringLiteral("部门编号不能为空")};
    if (d.name.isEmpty())
        return Refusal{Field::Name, QStringLiteral("部门名称不能为空")};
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

bool codeTaken(const QSqlDatabase &db, const QString &code, const QString &exceptRowKey)
{
    return taken(db, code, rowKeyValue(exceptRowKey).value_or(-1));
}

SaveResult addDepartment(const QSqlDatabase &db, const Department &d, QString *rowKey)
{
    Transaction t(db);
    if (taken(db, d.code, -1))
        return SaveResult::DuplicateCode;
    // A code taken meanwhile by another workstation meets the unique index.
    Sql q(db, QStringLiteral("insert into 部门资料 (部门编号,部门名称,联系电话,职能,备注,助记码,部门经理) "
                             "values (:code,:name,:phone,:function,:remark,:initials,:manager)")
              + onTakenNumberSkip(QStringLiteral("部门编号")));
    bindDepartment(q, d);
    const std::optional<qlonglong> key = insertUnlessTaken(q);
    if (!key)
        return SaveResult::DuplicateCode;
    t.commit();
    if (rowKey)
        *rowKey = QString::number(*key);
    return SaveResult::Saved;
}

SaveResult modifyDepartment(const QSqlDatabase &db, const QString &rowKey, const Department &d)
{
    const std::optional<qlonglong> parsed = rowKeyValue(rowKey);
    if (!parsed)
        return SaveResult::NotFound;
    const qlonglong key = *parsed;
    try {
        Transaction t(db);
        const QVariant stored = scalar(db, QStringLiteral("select 部门编号 from 部门资料 where 流水号 = :key"),
                                       {{"key", key}});
        if (!stored.isValid())
            return SaveResult::NotFound;
        if (stored.toString() != d.code && taken(db, d.code, key))
            return SaveResult::DuplicateCode;
        // The initials follow a renamed department, as they were made from its name.
        Sql q(db, QStringLiteral("update 部门资料 set 部门编号 = :code, 部门名称 = :name, 联系电话 = :phone, "
                                 "职能 = :function, 备注 = :remark, 助记码 = :initials, 部门经理 = :manager "
                                 "where 流水号 = :key"));
        bindDepartment(q, d);
        q.bind("key", key);
        q.exec();
        if (q.rowsAffected() != 1)
            return SaveResult::NotFound;
        t.commit();
        return SaveResult::Saved;
    } catch (const DbError &) {
        // Another workstation took the code between the check and the update.
        if (taken(db, d.code, key))
            return SaveResult::DuplicateCode;
        throw;
    }
}

void deleteDepartment(const QSqlDatabase &db, const QString &rowKey)
{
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
const DeptTarget targets[] = {
    {2, "TfrmDiaobo", "ComboBox5", "Edit8", "Edit4"},
    {3, "TfrmHuoDiao", "ComboBox5", "Edit3", nullptr},
    {4, "TfrmHuoDiao", "ComboBoxRen", "Edit4", nullptr},
    {5, "TfrmsaleBilling", "Edit16", "Edit17", nullptr},
};
} // namespace

const DeptTarget *deptTarget(int target)
{
    for (const DeptTarget &t : targets)
        if (t.target == target)
            return &t;
    return nullptr;
}

} // namespace okv::dept
