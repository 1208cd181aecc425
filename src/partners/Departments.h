#pragma once
// The department table 部门资料: its list, the checks and writes of the
// department dialog, and the fields that a pick fills for each
// deptPickerTarget.

#include "core/MasterRows.h"
#include "platform/db/Database.h"

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <optional>

namespace okv::dept {

struct Department {
    QString code;     // 部门编号
    QString name;     // 部门名称
    QString phone;    // 联系电话
    QString function; // 职能
    QString manager;  // 部门经理
    QString remark;   // 备注
};

// Columns of the dialog's list, in grid order.
enum ListColumn { ColRowKey, ColCode, ColName, ColPhone, ColFunction, ColRemark, ColManager, ListColumnCount };
QString listColumnTitle(int column);

// Every department, in insertion order, columns as ListColumn; executed.
QSqlQuery listQuery(const QSqlDatabase &db);

// The dialog's fields in the order their checks run.
enum class Field { Code, Name, Phone, Function, Manager, Remark };

struct Refusal {
    Field field;
    QString message;
};

// Empty code or name, then the byte limits (GBK); the first failure or nothing.
std::optional<Refusal> validate(const Department &d);

// The text that refuses a code already held by another department.
QString duplicateCodeMessage();

// True when a department other than the one with `exceptRowKey` holds `code`.
bool codeTaken(const QSqlDatabase &db, const QString &code, const QString &exceptRowKey = QString());

using SaveResult = okv::CodedSave;

// Inserts a validated department with the pinyin initials of its name;
// DuplicateCode (nothing stored) when its code is taken.
SaveResult addDepartment(const QSqlDatabase &db, const Department &d, QString *rowKey = nullptr);
// Rewrites the department with this 流水号, its initials following the name.
// A changed code must be free; NotFound when the row is gone.
SaveResult modifyDepartment(const QSqlDatabase &db, const QString &rowKey, const Department &d);
void deleteDepartment(const QSqlDatabase &db, const QString &rowKey);

// The text of a pick: 部门编号 + "." + 部门名称.
QString pickText(const QString &code, const QString &name);

// A bill form's department list: the pick text of every department, in the
// order they were entered.
QStringList departmentItems(const QSqlDatabase &db);

// deptPickerTarget of the dialog opened from the main menu.
inline constexpr int maintenanceTarget = 6;

// The fields that a pick for a deptPickerTarget fills; a null field is not written.
struct DeptTarget {
    int target;
    const char *form;         // class of the asking form
    const char *displayField; // := 部门编号.部门名称
    const char *codeField;    // := 部门编号
    const char *managerField; // := 部门经理
};
// The receiving fields of `target`, or nullptr (6 and unknown values).
const DeptTarget *deptTarget(int target);

} // namespace okv::dept
