#pragma once
// Customers (客户目录): codes, the checks and saves of the two editors, the
// list and picker queries and the hand-over into currentCustom. No widgets.

#include "Numeric.h"
#include "PagedList.h"
#include "gUnitVemtrix.h"
#include "platform/db/Database.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace okv::customers {

// One customer as the editors hold it; the discount as typed.
struct Customer {
    QString rowKey;     // 流水号; empty for a customer not stored yet
    QString code;       // 客户编号
    QString name;       // 客户名称
    QString mnemonic;   // 助记码
    QString discount;   // 客户折扣
    QString region;     // 地域
    QString contact;    // 联系人
    QString phone;      // 联系电话
    QString fax;        // 传真
    QString phone2;     // 备用电话
    QString mobile;     // 手机号码
    QString email;      // Email
    QString postcode;   // 邮编
    QString address;    // 地址
    QString route;      // 乘车路线
    QString account;    // 帐号
    QString taxNo;      // 税号
    QString memberNo;   // 会员编号
    QString remark;     // 备注
    QString registered; // 登记时间, read only
};

// The editors' fields.
enum class Field { Name, Mnemonic, Code, Phone, Fax, MemberNo, Mobile, Postcode, Contact, Email, TaxNo, Phone2,
                   Address, Route, Account, Remark, Discount, Region };

// A refused save: the message, and the field that gets the focus (none for
// the new-customer form's empty-name and empty-discount messages).
struct Refusal {
    QString message;
    std::optional<Field> focus;
};

// The code proposed for a new customer today (UTC): "KH" + yyMMdd + sequence.
QString proposeCode(const QSqlDatabase &db);

// A discount text as a number; nothing when it is not one.
std::optional<double> discountValue(const QString &text);
// A stored number as the forms show it ("0.8", "1").
using okv::numberText;

struct SaveResult {
    std::optional<Refusal> refusal; // set when nothing was written
    QString code;                   // the code after de-duplication (shown in the code field)
    QString rowKey;                 // 流水号 of the row written
    bool saved() const { return !refusal; }
};

// The new-customer save: checks in the form's order, raises a taken code once,
// then inserts with the texts trimmed (not the code, discount and initials)
// and today's local date as 登记时间. Check and insert are one transaction.
SaveResult insertCustomer(const QSqlDatabase &db, const Customer &c);
// The modify save of row c.rowKey: checks in that form's order, a changed code
// must be free, values are written as typed; refused as not found when the
// row is gone.
SaveResult updateCustomer(const QSqlDatabase &db, const Customer &c);

std::optional<Customer> readCustomer(const QSqlDatabase &db, const QString &rowKey);
// Removes the row; false when it was already gone.
bool deleteCustomer(const QSqlDatabase &db, const QString &rowKey);

// Region names of 客户地域, in the order entered.
QStringList regions(const QSqlDatabase &db);

// Columns of the list and picker queries, in grid order.
enum ListColumn { ColName, ColContact, ColPhone, ColAddress, ColFax, ColPostcode, ColEmail, ColMemberNo,
                  ColDiscount, ColCode, ColRowKey, ColRemark, ListColumnCount };
QString listColumnName(int column);

// Modes of the customer list's search box, in its order.
enum class SearchMode { ShowAll, ByName, ByContact, ByPhone, ByAddress, ByFax, ByRemark };
QString searchModeText(SearchMode mode);

// All customers in the order entered, or those whose column of `mode`
// contains `text` (taken literally, case-insensitive); ShowAll or an empty
// text lists all. The paged list's query, ordered by 流水号.
paged::ListQuery listQuery(const QSqlDatabase &db, SearchMode mode = SearchMode::ShowAll,
                           const QString &text = QString());
// The picker's search: customers in which 客户编号, 客户名称, 助记码, 地址,
// 联系人 or 联系电话 contains `text`; an empty text lists all. The picker
// shows no count, so the list is not counted up front.
paged::ListQuery pickerQuery(const QSqlDatabase &db, const QString &text);

// The block a pick hands to the sales form: every customer field of `block`
// replaced, partnerCode kept.
struct PickedRow {
    QString code, name, contact, phone, address, discount;
};
Custom handOver(Custom block, const PickedRow &row);

} // namespace okv::customers
