/*
 * Validates, stores, reads and deletes the suppliers kept in 往来单位, and turns their mail and QQ
 * fields into URLs. Callers run validate first, because the two save functions do not test the
 * limits themselves. Both saves look for a taken code inside a transaction and still count on the
 * unique index for a code stored in between. An insert then moves on to a raised code, while an
 * update keeps the code and reports CodeTaken.
 */
#include "Suppliers.h"

#include "BillNumbers.h"
#include "MasterRows.h"
#include "platform/Gbk.h"

#include <QUrlQuery>

namespace okv::suppliers {

namespace {

const QString table = QStringLiteral("往来单位");
const QString codeColumn = QStringLiteral("ID");

// Column names of the list, in ListColumn order.
const char *const listColumns[ListColumnCount] = {
    "流水号", "单位名称", "联系人", "联系电话", "传真", "邮编", "地址", "Email", "QQ", "帐号", "税号",
    "经营范围", "网址", "备注", "采购供应商", "三包厂商", "保险单位", "车管单位", "ID", "助记码"};

// Keeps the columns in ListColumn order, which is what lets readSupplier fetch each value by its
// enum position.
QString listSelect()
{
    return selectFrom(listColumns, ListColumnCount, table);
}

// The member pointer lets validate test every limited field in one loop; a text of exactly `bytes`
// GBK bytes still passes.
struct Limit {
    Field field;
    QString Supplier::*value;
    int bytes;
    const char *message;
};

// The order matters: when several fields are too long, the refusal names the one listed first, so
// an over-long name hides an over-long phone.
const Limit limits[] = {
    {Field::Name, &Supplier::name, 1000, "供应商单位名称不得超过1000"},
    {Field::Mnemonic, &Supplier::mnemonic, 3000, "助记码不得超过3000"},
    {Field::Code, &Supplier::id, 200, "单位编号不得超过200"},
    {Field::Contact, &Supplier::contact, 500, "联系人不得超过500"},
    {Field::Phone, &Supplier::phone, 500, "联系电话不得超过500"},
    {Field::Fax, &Supplier::fax, 500, "传真不得超过500"},
    {Field::Postcode, &Supplier::postcode, 500, "邮编不得超过500"},
    {Field::Email, &Supplier::email, 500, "邮箱不得超过500"},
    {Field::QQ, &Supplier::qq, 20, "qq不得超过20"},
    {Field::Account, &Supplier::account, 100, "帐号不得超过100"},
    {Field::TaxNo, &Supplier::taxNo, 100, "税号不得超过100"},
    {Field::Scope, &Supplier::scope, 3000, "经营范围不得超过3000"},
    {Field::Website, &Supplier::website, 500, "网址不得超过500"},
    {Field::Address, &Supplier::address, 3000, "地址不得超过3000"},
    {Field::Remark, &Supplier::remark, 2000, "备注不得超过2000"},
};

// Codes raised at most this often when the index keeps refusing them.
constexpr int maxCodeRaises = 20;

// Goes through all rows with this code, because the excepted row may come back first and another
// holder after it. Without exceptRowKey every holder counts, which is what an insert needs.
bool codeTaken(const QSqlDatabase &db, const QString &code, const QString &exceptRowKey = QString())
{
    Sql q(db, QStringLiteral("select 流水号 from 往来单位 where ID = :id"));
    q.exec({{"id", code}});
    while (q.next())
        if (q.text(0) != exceptRowKey)
            return true;
    return false;
}

// Values of every written column, bound by the same names in insert and update.
void bindColumns(Sql &q, const Supplier &s)
{
    q.bind({{"name", s.name}, {"contact", s.contact}, {"phone", s.phone}, {"fax", s.fax},
            {"postcode", s.postcode}, {"address", s.address}, {"email", s.email}, {"qq", s.qq},
            {"account", s.account}, {"taxno", s.taxNo}, {"scope", s.scope}, {"website", s.website},
            {"remark", s.remark}, {"purchase", int(s.purchaseSupplier)}, {"warranty", int(s.warrantyMaker)},
            {"insurer", int(s.insurer)}, {"vehicle", int(s.vehicleOffice)}, {"mnemonic", s.mnemonic},
            {"id", s.id}});
}

// ShowAll gives an empty name, which listQuery turns into an empty list of search columns.
QString likeColumn(SearchMode mode)
{
    switch (mode) {
    case SearchMode::ByName: return QStringLiteral("单位名称");
    case SearchMode::ByContact: return QStringLiteral("联系人");
    case SearchMode::ByPhone: return QStringLiteral("联系电话");
    case SearchMode::ByFax: return QStringLiteral("传真");
    case SearchMode::ByAddress: return QStringLiteral("地址");
    case SearchMode::ByRemark: return QStringLiteral("备注");
    case SearchMode::ByMnemonic: return QStringLiteral("助记码");
    case SearchMode::ShowAll: break;
    }
    return QString();
}

bool bit(const QVariant &v)
{
    return !v.isNull() && v.toInt() != 0;
}

} // namespace

// Stops at the first broken rule, with the empty name tested before any length. Common Chinese
// characters take two bytes in GBK, so a name of 500 of them is 1000 bytes and passes, while 501
// make 1002 and are refused.
std::optional<Refusal> validate(const Supplier &s)
{
    if (s.name.isEmpty())
        return Refusal{Field::Name, QStringLiteral("单位名称不能为空！")};
    for (const Limit &l : limits)
        if (gbk::byteLength(s.*(l.value)) > l.bytes)
            return Refusal{l.field, QString::fromUtf8(l.message)};
    return std::nullopt;
}

// The code is checked again when the supplier is saved, and insertSupplier may store a raised one
// in its place.
QString proposeCode(const QSqlDatabase &db)
{
    return nextMasterCode(db, table, codeColumn, QStringLiteral("DW"));
}

QString listColumnName(int column)
{
    return columnName(listColumns, ListColumnCount, column);
}

QString searchModeText(SearchMode mode)
{
    switch (mode) {
    case SearchMode::ShowAll: return QStringLiteral("显示全部");
    case SearchMode::ByName: return QStringLiteral("按照名称查询");
    case SearchMode::ByContact: return QStringLiteral("按照联系人查询");
    case SearchMode::ByPhone: return QStringLiteral("按照联系电话查询");
    case SearchMode::ByFax: return QStringLiteral("按照传真查询");
    case SearchMode::ByAddress: return QStringLiteral("按照地址查询");
    case SearchMode::ByRemark: return QStringLiteral("按照备注查询");
    case SearchMode::ByMnemonic: return QStringLiteral("按照助记码查询");
    }
    return QString();
}

paged::ListQuery listQuery(const QSqlDatabase &db, SearchMode mode, const QString &text)
{
    const QString column = likeColumn(mode);
    return searchList(db, table, listColumns, ListColumnCount, column.isEmpty() ? QStringList() : QStringList{column},
                      text);
}

// Gives nothing both for a key text that is no row key and for a row that no longer exists, so a
// caller cannot tell the two apart.
std::optional<Supplier> readSupplier(const QSqlDatabase &db, const QString &rowKey)
{
    const std::optional<qlonglong> key = rowKeyValue(rowKey);
    if (!key)
        return std::nullopt;
    Sql q(db, listSelect() + QStringLiteral(" where 流水号 = :k"));
    q.exec({{"k", *key}});
    if (!q.next())
        return std::nullopt;
    Supplier s;
    // Values are taken by position, so a new column has to be added to ListColumn, listColumns and
    // this block together.
    s.rowKey = q.text(ColRowKey);
    s.name = q.text(ColName);
    s.contact = q.text(ColContact);
    s.phone = q.text(ColPhone);
    s.fax = q.text(ColFax);
    s.postcode = q.text(ColPostcode);
    s.address = q.text(ColAddress);
    s.email = q.text(ColEmail);
    s.qq = q.text(ColQQ);
    s.account = q.text(ColAccount);
    s.taxNo = q.text(ColTaxNo);
    s.scope = q.text(ColScope);
    s.website = q.text(ColWebsite);
    s.remark = q.text(ColRemark);
    s.purchaseSupplier = bit(q.value(ColPurchase));
    s.warrantyMaker = bit(q.value(ColWarranty));
    s.insurer = bit(q.value(ColInsurer));
    s.vehicleOffice = bit(q.value(ColVehicle));
    s.id = q.text(ColId);
    s.mnemonic = q.text(ColMnemonic);
    return s;
}

// A code already held is raised once before the insert; if the raised code is held too, the save
// is refused and the result carries that code. The stored code can differ from s.id, so callers
// must take it from the result. The conflict clause repeats the condition ID <> '' because the
// database needs it to match the partial unique index.
SaveResult insertSupplier(const QSqlDatabase &db, const Supplier &s)
{
    Transaction t(db);
    Supplier row = s;
    if (codeTaken(db, row.id)) {
        const QString raised = raiseMasterCode(row.id);
        if (raised.isEmpty() || codeTaken(db, raised))
            return {SaveStatus::CodeTaken, raised.isEmpty() ? row.id : raised, QString()};
        row.id = raised;
    }
    // The unique index on a non-empty ID turns away a code that another
    // workstation stored after the check; that code is raised and tried again.
    Sql q(db, QStringLiteral("insert into 往来单位(单位名称,联系人,联系电话,传真,邮编,地址,Email,QQ,帐号,税号,"
                             "经营范围,网址,备注,采购供应商,三包厂商,保险单位,车管单位,助记码,ID) "
                             "values (:name,:contact,:phone,:fax,:postcode,:address,:email,:qq,:account,:taxno,"
                             ":scope,:website,:remark,:purchase,:warranty,:insurer,:vehicle,:mnemonic,:id) "
                             "ON CONFLICT (ID) WHERE ID <> '' DO NOTHING"));
    // The loop makes at most 21 attempts: the first with raises at 0, then one after each of 20
    // raises. A refusal with raises at 20 returns CodeTaken.
    for (int raises = 0;; ++raises) {
        bindColumns(q, row);
        // A conflict stores nothing but is no error, so the transaction stays usable and the next
        // code can be tried in it.
        if (const std::optional<qlonglong> key = insertUnlessTaken(q)) {
            t.commit();
            return {SaveStatus::Saved, row.id, QString::number(*key)};
        }
        const QString raised = raiseMasterCode(row.id);
        if (raised.isEmpty() || raises == maxCodeRaises)
            return {SaveStatus::CodeTaken, row.id, QString()};
        row.id = raised;
    }
}

namespace {

// Reads the stored code first, which also shows whether the row still exists. An unchanged code
// skips the search for other holders, so a supplier whose empty code is shared with others can
// still have its remaining fields saved.
SaveResult updateRow(const QSqlDatabase &db, const Supplier &s, qlonglong key)
{
    // Prepared before the transaction, so that a refused update is freed
    // after the rollback, not inside the aborted transaction.
    Sql q(db, QStringLiteral("update 往来单位 set 单位名称=:name,联系人=:contact,联系电话=:phone,传真=:fax,"
                             "邮编=:postcode,地址=:address,Email=:email,QQ=:qq,帐号=:account,税号=:taxno,"
                             "经营范围=:scope,网址=:website,备注=:remark,采购供应商=:purchase,三包厂商=:warranty,"
                             "保险单位=:insurer,车管单位=:vehicle,助记码=:mnemonic,ID=:id where 流水号=:k"));
    Transaction t(db);
    const QVariant stored = scalar(db, QStringLiteral("select ID from 往来单位 where 流水号 = :k"), {{"k", key}});
    if (!stored.isValid())
        return {SaveStatus::NotFound, s.id, s.rowKey};
    // The row's own key is excepted, so only another supplier can block the new code.
    if (stored.toString() != s.id && codeTaken(db, s.id, QString::number(key)))
        return {SaveStatus::CodeTaken, s.id, s.rowKey};
    bindColumns(q, s);
    // Bound separately because the insert shares bindColumns and has no :k.
    q.bind("k", key);
    q.exec();
    t.commit();
    return {SaveStatus::Saved, s.id, QString::number(key)};
}

} // namespace

SaveResult updateSupplier(const QSqlDatabase &db, const Supplier &s)
{
    const std::optional<qlonglong> key = rowKeyValue(s.rowKey);
    if (!key)
        return {SaveStatus::NotFound, s.id, s.rowKey};
    // updateRow's transaction has ended by the time the handler runs, so codeTaken can query
    // again. The error becomes CodeTaken only if another row now holds the code; otherwise it is
    // passed on. An empty code is left out because the index does not cover it.
    try {
        return updateRow(db, s, *key);
    } catch (const DbError &) {
        // Rolled back; the unique index refused a code that another
        // workstation stored after the check.
        if (!s.id.isEmpty() && codeTaken(db, s.id, QString::number(*key)))
            return {SaveStatus::CodeTaken, s.id, s.rowKey};
        throw;
    }
}

bool deleteSupplier(const QSqlDatabase &db, const QString &rowKey)
{
    return deleteByRowKey(db, table, rowKey);
}

// For id DW5 and name ABC the text is DW5.ABC; an empty id leaves the leading dot.
QString handOverText(const QString &id, const QString &name)
{
    return id + QLatin1Char('.') + name;
}

QUrl emailUrl(const QString &email)
{
    const QString address = email.trimmed();
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    // Needs text on both sides of the first @: in "a@b" it sits at 1 of 3 characters and passes,
    // while "@b" (0) and "a@" (1, the last position) give an empty URL.
    if (at <= 0 || at == address.size() - 1)
        return QUrl();
    for (const QChar c : address)
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return QUrl();
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // Decoded mode: "?" or "&" in the address stay part of it, never a header.
    url.setPath(address, QUrl::DecodedMode);
    return url;
}

QUrl qqUrl(const QString &qq)
{
    const QString number = qq.trimmed();
    if (number.isEmpty())
        return QUrl();
    // Compares with the ASCII digits directly, so full-width digits, signs and inner spaces all
    // give an empty URL.
    for (const QChar c : number)
        if (c < u'0' || c > u'9')
            return QUrl();
    QUrl url;
    url.setScheme(QStringLiteral("tencent"));
    url.setHost(QStringLiteral("message"));
    url.setPath(QStringLiteral("/"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("uin"), number);
    url.setQuery(query);
    return url;
}

} // namespace okv::suppliers
