/*
 * Checks, saves, reads, searches and deletes the rows of 客户目录. Both saves take a Customer of typed
 * texts and answer with a SaveResult: the first check that fails fills its refusal and ends the
 * save before the commit. insertCustomer and updateCustomer share overLimit, discountValue and
 * codeTaken but run their checks in different orders. In each, the commit is the last database
 * step. The list and picker queries are built from one column array, so the same column numbers
 * fit both.
 */
#include "Customers.h"

#include "BillNumbers.h"
#include "Clock.h"
#include "MasterRows.h"
#include "platform/Gbk.h"

#include <cmath>

namespace okv::customers {

namespace {

const QString table = QStringLiteral("客户目录");
const QString codeColumn = QStringLiteral("客户编号");

// The order must match ListColumn, because listColumnName uses the enum value as the index here:
// ColCode is 9 and must find 客户编号 at position 9. A column added in only one of the two places
// shifts the ones after it.
const char *const listColumns[ListColumnCount] = {
    "客户名称", "联系人", "联系电话", "地址", "传真", "邮编", "Email", "会员编号", "客户折扣", "客户编号",
    "流水号", "备注"};

// One length rule. The pointer to member lets a single loop read a different text of the Customer
// for each rule. The limit counts GBK bytes, not characters.
struct Limit {
    Field field;
    QString Customer::*value;
    int bytes;
    const char *message;
};

// In the order the editors test them.
const Limit limits[] = {
    {Field::Name, &Customer::name, 200, "客户名称不得大于200"},
    {Field::Mnemonic, &Customer::mnemonic, 200, "助记码不得大于200"},
    {Field::Code, &Customer::code, 100, "客户编号不得超过100"},
    {Field::Phone, &Customer::phone, 200, "联系电话不得超过200"},
    {Field::Fax, &Customer::fax, 200, "传真不得超过200"},
    {Field::MemberNo, &Customer::memberNo, 200, "会员编号不得超过200"},
    {Field::Mobile, &Customer::mobile, 50, "手机号码不得超过50"},
    {Field::Postcode, &Customer::postcode, 100, "邮编不得超过100"},
    {Field::Contact, &Customer::contact, 200, "联系人不得超过200"},
    {Field::Email, &Customer::email, 200, "电子邮箱不得超过200"},
    {Field::TaxNo, &Customer::taxNo, 100, "税号不得超过100"},
    {Field::Phone2, &Customer::phone2, 100, "备用电话不得超过100"},
    {Field::Address, &Customer::address, 100, "地址不得超过100"},
    {Field::Route, &Customer::route, 250, "乘车路线不得超过250"},
    {Field::Account, &Customer::account, 100, "帐号不得超过100"},
    {Field::Remark, &Customer::remark, 3000, "备注不得超过3000"},
};

// Returns the first rule broken, in table order. A common Chinese character takes two bytes in
// GBK, so a name of 100 such characters measures 200 and passes, while 101 measure 202 and are
// refused.
std::optional<Refusal> overLimit(const Customer &c)
{
    for (const Limit &l : limits)
        if (gbk::byteLength(c.*(l.value)) > l.bytes)
            return Refusal{QString::fromUtf8(l.message), l.field};
    return std::nullopt;
}

const QString discountZero = QStringLiteral("请输入客户折扣，此折扣不能为0");
const QString codeEmpty = QStringLiteral("客户编号不能为空，请输入");
const QString codeTakenText = QStringLiteral("客户编号不能相同");

Refusal notANumber(const QString &text)
{
    return Refusal{QStringLiteral("'%1' 不是有效的数值").arg(text), Field::Discount};
}

// Compares row keys instead of asking only whether a row exists, because the customer being edited
// may itself hold the code. A new customer has no key yet; the default -1 then stands for no row
// to leave out.
bool codeTaken(const QSqlDatabase &db, const QString &code, qlonglong exceptRowKey = -1)
{
    Sql q(db, QStringLiteral("select 流水号 from 客户目录 where 客户编号 = :c"));
    q.exec({{"c", code}});
    while (q.next())
        if (q.value(0).toLongLong() != exceptRowKey)
            return true;
    return false;
}

// Gives an empty string for ShowAll, which listQuery turns into no column to search. The switch
// has no default, so a compiler can warn when a new mode is left out.
QString likeColumn(SearchMode mode)
{
    switch (mode) {
    case SearchMode::ByName: return QStringLiteral("客户名称");
    case SearchMode::ByContact: return QStringLiteral("联系人");
    case SearchMode::ByPhone: return QStringLiteral("联系电话");
    case SearchMode::ByAddress: return QStringLiteral("地址");
    case SearchMode::ByFax: return QStringLiteral("传真");
    case SearchMode::ByRemark: return QStringLiteral("备注");
    case SearchMode::ShowAll: break;
    }
    return QString();
}

QString notFoundText()
{
    return QStringLiteral("该客户已不存在，可能已被删除");
}

} // namespace

QString proposeCode(const QSqlDatabase &db)
{
    return nextMasterCode(db, table, codeColumn, QStringLiteral("KH"));
}

std::optional<double> discountValue(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}


SaveResult insertCustomer(const QSqlDatabase &db, const Customer &c)
{
    SaveResult result;
    // Filled in before the first check, so that a refused save still carries a code for the form
    // to show.
    result.code = c.code;
    if (c.name.isEmpty()) {
        result.refusal = Refusal{QStringLiteral("客户名称不能为空，请输入"), std::nullopt};
        return result;
    }
    if (c.discount.isEmpty()) {
        result.refusal = Refusal{QStringLiteral("客户折扣不能为空"), std::nullopt};
        return result;
    }
    // Every customer needs a code: bills name it by this code alone.
    if (c.code.isEmpty()) {
        result.refusal = Refusal{codeEmpty, Field::Code};
        return result;
    }

    Transaction t(db);
    Customer row = c;
    if (codeTaken(db, row.code)) {
        // A taken code gets one attempt at a raised one. If none can be formed, or the raised one
        // is taken too, the save is refused. result.code takes the raised code even when a later
        // check refuses, so the caller sees the code that was tried.
        const QString raised = raiseMasterCode(row.code);
        if (!raised.isEmpty())
            result.code = row.code = raised;
        if (raised.isEmpty() || codeTaken(db, raised)) {
            result.refusal = Refusal{codeTakenText, Field::Code};
            return result;
        }
    }
    // Measured on the copy after the raise, because the raised code is the one that would be
    // stored. The assignment doubles as the test: an empty optional lets the save go on.
    if ((result.refusal = overLimit(row)))
        return result;
    if (row.discount == QLatin1String("0")) {
        result.refusal = Refusal{discountZero, std::nullopt};
        return result;
    }
    const std::optional<double> discount = discountValue(row.discount);
    if (!discount) {
        result.refusal = notANumber(row.discount);
        return result;
    }

    // Columns and placeholders stand in the same order and must be changed together, along with
    // the bind list below. The clause added at the end works with insertUnlessTaken, which gives
    // no key when the code is already held.
    Sql q(db, QStringLiteral("insert into 客户目录(客户编号,客户折扣,客户名称,联系人,联系电话,地址,登记时间,助记码,"
                             "会员编号,地域,传真,备用电话,手机号码,Email,邮编,乘车路线,帐号,税号,备注) "
                             "values (:code,:discount,:name,:contact,:phone,:address,:registered,:mnemonic,"
                             ":member,:region,:fax,:phone2,:mobile,:email,:postcode,:route,:account,:taxno,:remark)")
                  + onTakenNumberSkip(codeColumn));
    // 登记时间 is the calendar day at the workstation: at 23:30 UTC on 1 May, one set to UTC+8 stores
    // 2 May. The code is bound untrimmed, so the stored text is the same one that codeTaken
    // compared.
    q.bind({{"code", row.code}, {"discount", *discount}, {"name", row.name.trimmed()},
            {"contact", row.contact.trimmed()}, {"phone", row.phone.trimmed()},
            {"address", row.address.trimmed()},
            {"registered", utcNow().toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"))},
            {"mnemonic", row.mnemonic}, {"member", row.memberNo.trimmed()}, {"region", row.region.trimmed()},
            {"fax", row.fax.trimmed()}, {"phone2", row.phone2.trimmed()}, {"mobile", row.mobile.trimmed()},
            {"email", row.email.trimmed()}, {"postcode", row.postcode.trimmed()}, {"route", row.route.trimmed()},
            {"account", row.account.trimmed()}, {"taxno", row.taxNo.trimmed()}, {"remark", row.remark.trimmed()}});
    // Another workstation stored the code between the check and the insert.
    const std::optional<qlonglong> key = insertUnlessTaken(q);
    if (!key) {
        result.refusal = Refusal{codeTakenText, Field::Code};
        return result;
    }
    result.rowKey = QString::number(*key);
    t.commit();
    return result;
}

// Checks that need only the typed values come first, so a form error costs no query. The
// transaction then covers the look at the stored row, the code check and the update.
SaveResult updateCustomer(const QSqlDatabase &db, const Customer &c)
{
    SaveResult result;
    result.code = c.code;
    result.rowKey = c.rowKey;
    // Returns a copy of result, which already holds the code and row key, so each refusal made
    // through it is complete in one statement.
    auto refuse = [&result](const QString &message, std::optional<Field> focus) {
        result.refusal = Refusal{message, focus};
        return result;
    };
    if (c.name.isEmpty())
        return refuse(QStringLiteral("客户名称不能为空，请输入"), Field::Name);
    if (c.discount.isEmpty())
        return refuse(QStringLiteral("客户折扣不能为空，请输入"), Field::Discount);
    if (c.code.isEmpty())
        return refuse(codeEmpty, Field::Code);
    if (c.discount == QLatin1String("0"))
        return refuse(discountZero, std::nullopt);
    if (const std::optional<Refusal> r = overLimit(c)) {
        result.refusal = r;
        return result;
    }
    const std::optional<double> discount = discountValue(c.discount);
    if (!discount) {
        result.refusal = notANumber(c.discount);
        return result;
    }
    const std::optional<qlonglong> key = rowKeyValue(c.rowKey);
    if (!key)
        return refuse(notFoundText(), std::nullopt);

    Transaction t(db);
    // Read again here because the row may have been deleted while the form was open; an invalid
    // value means there is no such row.
    const QVariant stored = scalar(db, QStringLiteral("select 客户编号 from 客户目录 where 流水号 = :k"), {{"k", *key}});
    if (!stored.isValid())
        return refuse(notFoundText(), std::nullopt);
    // An unchanged code skips the search, so a customer can still be saved when another row
    // happens to share its code. If row 7 changes "A1" to "A2", codeTaken looks for "A2" in the
    // rows other than 7.
    if (stored.toString() != c.code && codeTaken(db, c.code, *key))
        return refuse(codeTakenText, Field::Code);
    // 登记时间 is not among the columns written, so an edit keeps the stored date.
    const int changed = execute(
        db,
        QStringLiteral("update 客户目录 set 客户名称=:name,会员编号=:member,客户折扣=:discount,地域=:region,"
                       "联系人=:contact,联系电话=:phone,传真=:fax,备用电话=:phone2,手机号码=:mobile,Email=:email,"
                       "邮编=:postcode,地址=:address,乘车路线=:route,帐号=:account,税号=:taxno,备注=:remark,"
                       "助记码=:mnemonic,客户编号=:code where 流水号=:k"),
        {{"name", c.name}, {"member", c.memberNo}, {"discount", *discount}, {"region", c.region},
         {"contact", c.contact}, {"phone", c.phone}, {"fax", c.fax}, {"phone2", c.phone2}, {"mobile", c.mobile},
         {"email", c.email}, {"postcode", c.postcode}, {"address", c.address}, {"route", c.route},
         {"account", c.account}, {"taxno", c.taxNo}, {"remark", c.remark}, {"mnemonic", c.mnemonic},
         {"code", c.code}, {"k", *key}});
    // Without this test, an update that met no row would be reported as saved.
    if (changed == 0)
        return refuse(notFoundText(), std::nullopt);
    t.commit();
    return result;
}

std::optional<Customer> readCustomer(const QSqlDatabase &db, const QString &rowKey)
{
    const std::optional<qlonglong> key = rowKeyValue(rowKey);
    if (!key)
        return std::nullopt;
    Sql q(db, QStringLiteral("select 流水号, 客户编号, 客户名称, 助记码, 客户折扣, 地域, 联系人, 联系电话, 传真, "
                             "备用电话, 手机号码, Email, 邮编, 地址, 乘车路线, 帐号, 税号, 会员编号, 备注, 登记时间 "
                             "from 客户目录 where 流水号 = :k"));
    q.exec({{"k", *key}});
    if (!q.next())
        return std::nullopt;
    // The numbers are positions in the select above, so a column inserted there shifts those after
    // it. The discount goes through numberText because the editors hold it as text, which
    // updateCustomer parses again.
    Customer c;
    c.rowKey = q.text(0);
    c.code = q.text(1);
    c.name = q.text(2);
    c.mnemonic = q.text(3);
    c.discount = numberText(q.value(4));
    c.region = q.text(5);
    c.contact = q.text(6);
    c.phone = q.text(7);
    c.fax = q.text(8);
    c.phone2 = q.text(9);
    c.mobile = q.text(10);
    c.email = q.text(11);
    c.postcode = q.text(12);
    c.address = q.text(13);
    c.route = q.text(14);
    c.account = q.text(15);
    c.taxNo = q.text(16);
    c.memberNo = q.text(17);
    c.remark = q.text(18);
    c.registered = q.text(19);
    return c;
}

bool deleteCustomer(const QSqlDatabase &db, const QString &rowKey)
{
    return deleteByRowKey(db, table, rowKey);
}

QStringList regions(const QSqlDatabase &db)
{
    return columnTexts(db, QStringLiteral("select 地域 from 客户地域 order by 流水号"));
}

QString listColumnName(int column)
{
    return columnName(listColumns, ListColumnCount, column);
}

QString searchModeText(SearchMode mode)
{
    switch (mode) {
    case SearchMode::ShowAll: return QStringLiteral("显示全部");
    case SearchMode::ByName: return QStringLiteral("按照客户名称查询");
    case SearchMode::ByContact: return QStringLiteral("按照联系人查询");
    case SearchMode::ByPhone: return QStringLiteral("按照联系电话查询");
    case SearchMode::ByAddress: return QStringLiteral("按照地址查询");
    case SearchMode::ByFax: return QStringLiteral("按照传真查询");
    case SearchMode::ByRemark: return QStringLiteral("按照备注查询");
    }
    return QString();
}

paged::ListQuery listQuery(const QSqlDatabase &db, SearchMode mode, const QString &text)
{
    const QString column = likeColumn(mode);
    return searchList(db, table, listColumns, ListColumnCount, column.isEmpty() ? QStringList() : QStringList{column},
                      text);
}

paged::ListQuery pickerQuery(const QSqlDatabase &db, const QString &text)
{
    paged::ListQuery q = searchList(db, table, listColumns, ListColumnCount,
                                    {QStringLiteral("客户编号"), QStringLiteral("客户名称"), QStringLiteral("助记码"),
                                     QStringLiteral("地址"), QStringLiteral("联系人"), QStringLiteral("联系电话")},
                                    text);
    // Set after searchList has built the query, so only the picker drops the count and listQuery
    // keeps the setting it gets.
    q.counted = false;
    return q;
}

// The block is taken by value: the caller's own copy stays unchanged until it assigns the result,
// and members not named here pass through as they came.
Custom handOver(Custom block, const PickedRow &row)
{
    block.custNo = row.code;
    block.custName = row.name;
    block.custContact = row.contact;
    block.custPhone = row.phone;
    block.custAddress = row.address;
    block.custDiscount = row.discount;
    return block;
}

} // namespace okv::customers
