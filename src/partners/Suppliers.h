#pragma once
// Suppliers (往来单位): codes, checks, saves, deletes and the list queries that
// the supplier list, picker and editor share. No widgets here.

#include "PagedList.h"
#include "platform/db/Database.h"

#include <QString>
#include <QUrl>
#include <optional>

namespace okv::suppliers {

struct Supplier {
    QString rowKey;    // 流水号; empty for a supplier not stored yet
    QString id;        // ID, the supplier code
    QString name;      // 单位名称
    QString mnemonic;  // 助记码
    QString contact;   // 联系人
    QString phone;     // 联系电话
    QString fax;       // 传真
    QString postcode;  // 邮编
    QString address;   // 地址
    QString email;     // Email
    QString qq;        // QQ
    QString account;   // 帐号
    QString taxNo;     // 税号
    QString scope;     // 经营范围
    QString website;   // 网址
    QString remark;    // 备注
    bool purchaseSupplier = true; // 采购供应商
    bool warrantyMaker = false;   // 三包厂商
    bool insurer = false;         // 保险单位
    bool vehicleOffice = false;   // 车管单位
};

// The editor's fields, in the order the limits are checked.
enum class Field { Name, Mnemonic, Code, Contact, Phone, Fax, Postcode, Email, QQ, Account, TaxNo, Scope,
                   Website, Address, Remark };

struct Refusal {
    Field field;
    QString message;
};

// The first field that is empty where required or over its GBK byte limit.
std::optional<Refusal> validate(const Supplier &s);

// The code proposed for a new supplier today (UTC): "DW" + yyMMdd + sequence.
QString proposeCode(const QSqlDatabase &db);

// Columns of listQuery(), in the grid's order (the editor reads rows by it).
enum ListColumn { ColRowKey, ColName, ColContact, ColPhone, ColFax, ColPostcode, ColAddress, ColEmail, ColQQ,
                  ColAccount, ColTaxNo, ColScope, ColWebsite, ColRemark, ColPurchase, ColWarranty,
                  ColInsurer, ColVehicle, ColId, ColMnemonic, ListColumnCount };
QString listColumnName(int column);

// Entries of the search-mode boxes; the list offers all but ByMnemonic.
enum class SearchMode { ShowAll, ByName, ByContact, ByPhone, ByFax, ByAddress, ByRemark, ByMnemonic };
QString searchModeText(SearchMode mode);

// All suppliers in the order entered, or those whose column of `mode`
// contains `text` (taken literally, case-insensitive). An empty text or
// ShowAll lists all. The paged list's query, ordered by 流水号.
paged::ListQuery listQuery(const QSqlDatabase &db, SearchMode mode = SearchMode::ShowAll,
                           const QString &text = QString());

std::optional<Supplier> readSupplier(const QSqlDatabase &db, const QString &rowKey);

enum class SaveStatus { Saved, CodeTaken, NotFound };
struct SaveResult {
    SaveStatus status;
    QString code;   // the code stored, or the code refused
    QString rowKey; // 流水号 of the row written
};

// Stores a new supplier. A code already stored is raised by one once; when
// that one is taken too (or cannot be raised) nothing is stored. Check and
// insert run in one transaction; a code that another workstation stores
// between them is raised again (a few times at most), so no two rows share
// a non-empty code.
SaveResult insertSupplier(const QSqlDatabase &db, const Supplier &s);
// Rewrites every column of the row s.rowKey. A changed code must be free; an
// unchanged one is not checked; one stored elsewhere meanwhile is CodeTaken
// too. NotFound when the row is gone.
SaveResult updateSupplier(const QSqlDatabase &db, const Supplier &s);
// Removes the row; false when it was already gone.
bool deleteSupplier(const QSqlDatabase &db, const QString &rowKey);

// What the picker writes into the caller's field: ID + "." + 单位名称.
QString handOverText(const QString &id, const QString &name);

// What the 邮件 and QQ buttons open: a mailto: address, or the messenger's
// link for an all-digit number. Invalid when the stored value cannot make
// one; the value is only ever data inside the URL.
QUrl emailUrl(const QString &email);
QUrl qqUrl(const QString &qq);

} // namespace okv::suppliers
