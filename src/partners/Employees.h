#pragma once
// The employee table 员工目录: its list, the checks and writes of the
// directory, the export, and the table of fields that the staff picker
// fills for each staffPickerTarget.

#include "core/MasterRows.h"
#include "platform/db/Database.h"
#include "platform/sheets/WorkbookExport.h"

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace okv::staff {

// Roles the directory writes, in the column order of its insert.
enum Role {
    Technician,      // 技术员
    WarehouseKeeper, // 仓库管理员
    Salesman,        // 业务员
    Visitor,         // 回访员 (hidden box)
    Cashier,         // 结算/出纳
    MaterialTaker,   // 领料员
    Quoter,          // 报价员 (hidden box)
    Invoicer,        // 开票员
    Dispatcher,      // 发货员
    Checker,         // 复核员
    Deliverer,       // 送货员
    Inspector,       // 验收员
    GoodsReceiver,   // 收货员
    Seller,          // 销售员
    RoleCount
};

struct RoleInfo {
    const char *column; // column of 员工目录
    const char *box;    // objectName of the directory's check box
};
const RoleInfo &roleInfo(Role role);

// One employee as the directory edits it; numbers as typed.
struct Employee {
    QString department;  // 部门
    QString code;        // 工号
    QString name;        // 姓名
    QString sex;         // 性别
    QString birth;       // 出生年月
    QString nativePlace; // 籍贯
    QString idCard;      // 身份证号
    QString phone;       // 电话
    QString mobile;      // 手机
    QString basePay;     // 底薪
    QString allowance;   // 津贴
    QString address;     // 住址
    QString remark;      // 备注
    std::array<bool, RoleCount> roles{};
};

// Columns of the directory's list, in grid order.
enum ListColumn {
    ColRowKey, ColDepartment, ColCode, ColName, ColNativePlace, ColSex, ColBirth, ColIdCard,
    ColPhone, ColMobile, ColAddress, ColBasePay, ColAllowance, ColRemark,
    ColTechnician, ColWarehouseKeeper, ColSalesman, ColVisitor, ColCashier, ColCarReceiver,
    ColMaterialTaker, ColQuoter, ColCarFormula, ColInvoicer, ColDispatcher, ColChecker,
    ColDeliverer, ColInspector, ColGoodsReceiver, ColSeller,
    ListColumnCount
};
// Column name shown as the title of each list column.
QString listColumnTitle(int column);
// The list column of a role.
int roleListColumn(Role role);
// True for the bit columns of the list (shown as "True"/"False").
bool isBitColumn(int column);

// Every employee, in insertion order, columns as ListColumn; executed.
QSqlQuery listQuery(const QSqlDatabase &db);

// Fields of the directory in the order their limits are checked.
enum class Field { Code, Department, Name, Sex, Birth, NativePlace, IdCard, Phone, Mobile, Address, BasePay, Allowance };

struct Refusal {
    Field field;
    QString message;
};

// The first limit the employee breaks, or nothing. Lengths count GBK bytes.
std::optional<Refusal> validate(const Employee &e);

// 底薪 or 津贴 as stored: 0 for an empty text, nothing when not a number.
std::optional<double> moneyValue(const QString &text);

using SaveResult = okv::CodedSave;

// The text that refuses a code already held by another employee.
QString duplicateCodeMessage();

// Inserts a validated employee; DuplicateCode (nothing stored) when its 工号
// is taken. Returns the new row's 流水号 through `rowKey` when saved.
SaveResult addEmployee(const QSqlDatabase &db, const Employee &e, QString *rowKey = nullptr);
// Rewrites the employee with this 流水号, leaving 接车员, 协调员, 照片 and
// 接车提成公式 alone; DuplicateCode when another employee holds its 工号,
// NotFound when the row is gone.
SaveResult modifyEmployee(const QSqlDatabase &db, const QString &rowKey, const Employee &e);
void deleteEmployee(const QSqlDatabase &db, const QString &rowKey);

// 部门名称 of every department, in insertion order (the department box).
QStringList departmentNames(const QSqlDatabase &db);

// The directory's export: every stored employee, read afresh, 12 columns.
okv::workbook::Table exportTable(const QSqlDatabase &db);

// The staff text of a pick: 工号 + "." + 姓名.
QString pickText(const QString &code, const QString &name);

// A bill form's staff list: the pick text of every employee whose `role`
// column (e.g. 发货员) is set, or of every employee when `role` is empty; in
// the order the employees were entered.
QStringList staffItems(const QSqlDatabase &db, const QString &role);

// staffPickerTarget of the directory opened from the main menu.
inline constexpr int directoryTarget = 36;

// The field that a pick for a staffPickerTarget fills.
struct StaffTarget {
    int target;
    const char *form;  // class of the asking form
    const char *field; // objectName of its field
};
// The receiving field of `target`, or nullptr (36 and unknown values).
const StaffTarget *staffTarget(int target);

} // namespace okv::staff
