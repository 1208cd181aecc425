/*
 * Checks, reads and writes single goods rows in 货品目录 and keeps the stock ledger in step with them.
 * The field checks, missingField and overLimit, work on the typed text alone, while the code and
 * barcode checks ask the database. insertGoods and updateGoods repeat those database checks inside
 * their own transaction, so an earlier check by a dialog is only a preview. Both write the goods
 * row first and its ledger lines second, then commit the two together.
 */
#include "GoodsEditing.h"

#include "BillNumbers.h"
#include "Pinyin.h"
#include "RecordIds.h"
#include "StockLedger.h"
#include "StockView.h"
#include "platform/db/Dialect.h"
#include "platform/Gbk.h"

namespace okv::goods {

namespace {

// One mandatory field. The member pointer lets missingField walk the table instead of naming the
// fields one by one; number marks those whose text must also parse as a number.
struct Required {
    Field field;
    QString GoodsFields::*value;
    bool number;
    const char *message;
};
// The order matters: the first entry that fails is the one reported, so a form lacking both name
// and unit is told about the name.
const Required requiredFields[] = {
    {Field::No, &GoodsFields::no, false, "货品编号不能为空"},
    {Field::Name, &GoodsFields::name, false, "请输入货品名称"},
    {Field::Category, &GoodsFields::category, false, "请输入货品类别"},
    {Field::PurchasePrice, &GoodsFields::purchasePrice, true, "请输入进货价"},
    {Field::ConversionRate, &GoodsFields::conversionRate, true, "请输入换算比率"},
    {Field::AuxUnit, &GoodsFields::auxUnit, false, "请输入货品辅助单位"},
    {Field::Unit, &GoodsFields::unit, false, "请输入货品单位"},
    {Field::AuxStock, &GoodsFields::auxStock, true, "请输入辅助库存"},
    {Field::Stock, &GoodsFields::stock, true, "请输入库存"},
    {Field::AlertStock, &GoodsFields::alertStock, true, "请输入警戒库存"},
    {Field::SalePrice, &GoodsFields::salePrice, true, "请输入出货价"},
};

// One length limit. It counts bytes of the GBK encoding, not characters: a Chinese character takes
// two bytes there, so 200 bytes hold 100 of them.
struct Limit {
    Field field;
    QString GoodsFields::*value;
    int bytes;
    const char *message;
};
const Limit limits[] = {
    {Field::No, &GoodsFields::no, 200, "货品编号不得超过200"},
    {Field::Name, &GoodsFields::name, 200, "货品名称不得超过200"},
    {Field::Mnemonic, &GoodsFields::mnemonic, 200, "拼音码不得超过200"},
    {Field::Category, &GoodsFields::category, 200, "货品类别不得超过200"},
    {Field::Spec, &GoodsFields::spec, 200, "货品规格不得超过200"},
    {Field::AuxUnit, &GoodsFields::auxUnit, 200, "货品辅助单位不得超过200"},
    {Field::Unit, &GoodsFields::unit, 200, "货品单位不得超过200"},
    {Field::Warranty, &GoodsFields::warranty, 200, "货品保修期不得超过200"},
    {Field::Location, &GoodsFields::location, 200, "货品仓位不得超过200"},
    {Field::Supplier, &GoodsFields::supplier, 1300, "货品供应商不得超过1300"},
    {Field::Barcode, &GoodsFields::barcode, 200, "货品条码不得超过200"},
    {Field::Remark, &GoodsFields::remark, 3000, "备注不得超过3000"},
};

const QString table = QStringLiteral("货品目录");

// Blanks around the number are ignored, so " 12.5 " gives 12.5. Empty text and text such as "12,5"
// give no value, which callers can tell apart from a real 0.
std::optional<double> toNumber(const QString &text)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

// Text that is not a number becomes a null typed as double, so the column is stored as NULL and
// not as 0.
QVariant number(const QString &text)
{
    const std::optional<double> d = toNumber(text);
    return d ? QVariant(*d) : QVariant(QMetaType::fromType<double>());
}

// An empty picture is stored as NULL, not as a blob of length zero.
QVariant pictureValue(const QByteArray &picture)
{
    return picture.isEmpty() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(picture);
}

// The columns both writes bind, by the same placeholder names.
void bindColumns(Sql &q, const GoodsFields &f)
{
    // Both statements must contain all of these placeholders. The values that are not common to
    // both, or are handled separately, such as the number, the picture and the row key, are bound
    // by the caller in a second call.
    q.bind({{"name", f.name},
            {"spec", f.spec},
            {"category", f.category},
            {"unit", f.unit},
            {"alert", number(f.alertStock)},
            {"buy", number(f.purchasePrice)},
            {"location", f.location},
            {"warranty", f.warranty},
            {"remark", f.remark},
            {"barcode", f.barcode},
            {"supplier", f.supplier},
            {"mnemonic", f.mnemonic},
            {"stock", number(f.stock)},
            {"auxunit", f.auxUnit},
            {"auxstock", number(f.auxStock)},
            {"sell", number(f.salePrice)},
            {"ratio", number(f.conversionRate)}});
}

struct StoredCodes {
    bool found = false;
    QString no;
    QString barcode;
    StockAdjustment held; // read only when locked
};

// Reads the codes a row holds now. With lock it also reads the ledger columns and adds the
// dialect's locking clause, which is of use only inside the caller's transaction. Without lock,
// held keeps its defaults and must not be used.
StoredCodes storedCodes(const QSqlDatabase &db, qlonglong key, bool lock)
{
    Sql q(db, QStringLiteral("select 编号, 条码%1 from 货品目录 where 流水号 = :k")
                      .arg(lock ? QStringLiteral(", ") + adjustmentColumns() : QString())
                  + (lock ? dialect::forUpdate(db) : QString()));
    q.exec({{"k", key}});
    StoredCodes s;
    if (q.next()) {
        s.found = true;
        s.no = q.text(0);
        s.barcode = q.text(1);
        // The adjustment columns follow 编号 and 条码 in the select list, hence the start at index 2.
        if (lock)
            s.held = stockHeld(q, 2);
    }
    return s;
}

// The ledger line of a goods row as the dialogs write it, from nothing.
StockAdjustment enteredStock(const GoodsFields &row)
{
    StockAdjustment a;
    a.no = row.no;
    a.name = row.name;
    a.location = row.location;
    a.spec = row.spec;
    a.unit = row.unit;
    a.auxUnit = row.auxUnit;
    a.category = row.category;
    a.supplier = row.supplier;
    a.barcode = row.barcode;
    a.mnemonic = row.mnemonic;
    // An unreadable ratio stays without a value, whereas price and stocks fall back to 0. The
    // before values are not set here; updateGoods fills them in when the row keeps its key.
    a.ratio = toNumber(row.conversionRate);
    a.price = toNumber(row.purchasePrice).value_or(0.0);
    a.after = toNumber(row.stock).value_or(0.0);
    a.auxAfter = toNumber(row.auxStock).value_or(0.0);
    return a;
}

// The goods key (编号, 名称, 仓位) is stored without blanks around it, so
// that every lookup by the trimmed key finds the row.
GoodsFields withTrimmedKey(const GoodsFields &f)
{
    GoodsFields row = f;
    row.no = f.no.trimmed();
    row.name = f.name.trimmed();
    row.location = f.location.trimmed();
    return row;
}

// Another row holds this key (one row per goods and location).
bool keyTaken(const QSqlDatabase &db, const GoodsFields &row, qlonglong exceptKey)
{
    Sql q(db, QStringLiteral("select 流水号 from 货品目录 where 编号 = :no and 名称 = :name and 仓位 = :location "
                             "and 流水号 <> :k"));
    // The row being saved is left out by its own key, as it would otherwise collide with itself.
    q.exec({{"no", row.no}, {"name", row.name}, {"location", row.location}, {"k", exceptKey}});
    return q.next();
}

// Unchanged values are not looked up: other locations' rows of the same
// goods share them.
ModifyCheck compare(const QSqlDatabase &db, const StoredCodes &stored, const QString &number, const QString &barcode)
{
    ModifyCheck c;
    // With a default StoredCodes, as for a row that was not found, a non-empty number differs from
    // the stored one and is therefore looked up.
    if (number != stored.no) {
        c.numberTested = true;
        c.numberTaken = numberTaken(db, number);
    }
    // An empty barcode is never tested, so clearing it is always accepted here.
    if (!barcode.isEmpty() && barcode != stored.barcode) {
        c.barcodeTested = true;
        c.barcodeTaken = barcodeTaken(db, barcode);
    }
    return c;
}

qlonglong keyOf(const QString &rowKey, bool *ok)
{
    return rowKey.trimmed().toLongLong(ok);
}

} // namespace

std::optional<Refusal> missingField(const GoodsFields &f)
{
    for (const Required &r : requiredFields) {
        const QString &text = f.*(r.value);
        // The number is judged after trimming because it is stored trimmed; blanks alone would end
        // up as an empty number.
        const bool empty = r.field == Field::No ? text.trimmed().isEmpty() : text.isEmpty();
        // For a numeric field, unreadable text such as "abc" gets the same refusal as an empty
        // one.
        if (empty || (r.number && !toNumber(text)))
            return Refusal{r.field, QString::fromUtf8(r.message)};
    }
    return std::nullopt;
}

std::optional<Refusal> overLimit(const GoodsFields &f)
{
    // Like the mandatory fields, the limits are tried in table order and only the first excess is
    // reported. A text of exactly the limit passes.
    for (const Limit &l : limits)
        if (gbk::byteLength(f.*(l.value)) > l.bytes)
            return Refusal{l.field, QString::fromUtf8(l.message)};
    return std::nullopt;
}

QStringList warrantyChoices()
{
    return {QStringLiteral("无保修"), QStringLiteral("一个月"), QStringLiteral("三个月"), QStringLiteral("六个月"),
            QStringLiteral("一年"),   QStringLiteral("两年"),   QStringLiteral("三年"),   QStringLiteral("终身"),
            QStringLiteral("四年"),   QStringLiteral("五年"),   QStringLiteral("六年")};
}

QStringList supplierChoices(const QSqlDatabase &db)
{
    Sql q(db, QStringLiteral("select ID, 单位名称 from 往来单位 where 采购供应商 = :p order by 流水号"));
    q.exec({{"p", 1}});
    QStringList out;
    // An entry joins ID and name with a dot: ID 7 and name A give "7.A".
    while (q.next())
        out << q.text(0) + QLatin1Char('.') + q.text(1);
    return out;
}

QString proposeCode(const QSqlDatabase &db)
{
    return nextMasterCode(db, table, QStringLiteral("编号"), QStringLiteral("HP"));
}

bool numberTaken(const QSqlDatabase &db, const QString &no)
{
    Sql q(db, QStringLiteral("select 流水号 from 货品目录 where 编号 = :n"));
    q.exec({{"n", no}});
    return q.next();
}

bool barcodeTaken(const QSqlDatabase &db, const QString &barcode)
{
    // Goods without a barcode do not count as duplicates of one another.
    if (barcode.isEmpty())
        return false;
    Sql q(db, QStringLiteral("select 流水号 from 货品目录 where 条码 = :b"));
    q.exec({{"b", barcode}});
    return q.next();
}

NewGoodsCheck checkNewGoods(const QSqlDatabase &db, const QString &number, const QString &barcode)
{
    NewGoodsCheck c;
    c.number = number.trimmed();
    // A free number is returned as typed, only trimmed. A taken one is raised once, not until a
    // free one turns up, and numberTaken then speaks of the raised number. If it cannot be raised,
    // the typed number stays and is reported as taken.
    if (numberTaken(db, c.number)) {
        const QString raised = raiseMasterCode(c.number);
        if (!raised.isEmpty())
            c.number = raised;
        c.numberTaken = raised.isEmpty() || numberTaken(db, raised);
    }
    c.barcodeTaken = barcodeTaken(db, barcode);
    return c;
}

ModifyCheck checkModifiedGoods(const QSqlDatabase &db, const QString &rowKey, const QString &number,
                               const QString &barcode)
{
    bool ok = false;
    const qlonglong key = keyOf(rowKey, &ok);
    // A key that is not a number is treated like a row without stored codes. The read takes no
    // lock, so the answer can be out of date by the time the row is saved; updateGoods compares
    // again.
    return compare(db, ok ? storedCodes(db, key, false) : StoredCodes(), number.trimmed(), barcode);
}

SaveResult insertGoods(const QSqlDatabase &db, const GoodsFields &f, const QByteArray &picture)
{
    GoodsFields row = withTrimmedKey(f);
    // The mnemonic is derived from the trimmed name here and replaces whatever the caller passed,
    // unlike in updateGoods, which stores the caller's text.
    row.mnemonic = ChnToPY(row.name);
    Transaction t(db);
    SaveResult r;
    r.numberTaken = numberTaken(db, row.no);
    r.barcodeTaken = barcodeTaken(db, row.barcode);
    // Leaving here skips the commit, and nothing has been written yet. The result's flags tell the
    // caller which code was in the way.
    if (!r.saved())
        return r;
    Sql q(db, QStringLiteral("insert into 货品目录(编号,名称,规格,类别,单位,警戒库存,进货价,仓位,保修期,备注,条码,"
                             "供应商,助记码,ID,库存,辅助单位,辅助库存,出货价,换算比率,图片) values (:no,:name,:spec,"
                             ":category,:unit,:alert,:buy,:location,:warranty,:remark,:barcode,:supplier,:mnemonic,"
                             ":id,:stock,:auxunit,:auxstock,:sell,:ratio,:picture)"));
    bindColumns(q, row);
    q.bind({{"no", row.no}, {"id", newRecordId()}, {"picture", pictureValue(picture)}});
    q.exec();
    // The new key has to be fetched before the ledger runs inserts of its own.
    r.rowKey = QString::number(lastInsertKey(q));
    StockAdjustmentWriter ledger(db, QStringLiteral("新建货品"));
    ledger.add(enteredStock(row));
    ledger.flush();
    t.commit();
    return r;
}

std::optional<StoredGoods> readGoods(const QSqlDatabase &db, const QString &rowKey)
{
    bool ok = false;
    const qlonglong key = keyOf(rowKey, &ok);
    if (!ok)
        return std::nullopt;
    // The values are read by position, so this column list and the indexes 0 to 20 below have to
    // be changed together.
    Sql q(db, QStringLiteral("select 流水号,ID,编号,名称,类别,规格,单位,辅助单位,进货价,辅助库存,库存,出货价,换算比率,"
                             "警戒库存,条码,助记码,保修期,仓位,供应商,备注,图片 from 货品目录 where 流水号 = :k"));
    q.exec({{"k", key}});
    if (!q.next())
        return std::nullopt;
    const auto num = [&q](int i) { return okv::stock::numberText(q.value(i)); };
    StoredGoods g;
    g.rowKey = QString::number(q.value(0).toLongLong());
    g.id = q.text(1);
    GoodsFields &f = g.fields;
    f.no = q.text(2).trimmed();
    f.name = q.text(3);
    f.category = q.text(4);
    f.spec = q.text(5);
    f.unit = q.text(6);
    f.auxUnit = q.text(7);
    f.purchasePrice = num(8);
    f.auxStock = num(9);
    f.stock = num(10);
    f.salePrice = num(11);
    f.conversionRate = num(12);
    f.alertStock = num(13);
    f.barcode = q.text(14);
    f.mnemonic = q.text(15);
    f.warranty = q.text(16);
    f.location = q.text(17);
    f.supplier = q.text(18);
    f.remark = q.text(19);
    g.picture = q.value(20).toByteArray();
    return g;
}

SaveResult updateGoods(const QSqlDatabase &db, const QString &rowKey, const GoodsFields &f,
                       const QByteArray &picture)
{
    SaveResult r;
    r.rowKey = rowKey;
    bool ok = false;
    const qlonglong key = keyOf(rowKey, &ok);
    if (!ok) {
        r.notFound = true;
        return r;
    }
    const GoodsFields row = withTrimmedKey(f);
    Transaction t(db);
    // The old row is read before the update, since its previous stock and key are needed for the
    // ledger and would be gone afterwards. Asking for the lock keeps others from changing the row
    // in between, where the dialect offers one.
    const StoredCodes stored = storedCodes(db, key, true);
    if (!stored.found) {
        r.notFound = true;
        return r;
    }
    const ModifyCheck c = compare(db, stored, row.no, row.barcode);
    r.numberTaken = c.numberTaken;
    r.barcodeTaken = c.barcodeTaken;
    if (!r.saved())
        return r;
    // Checked separately from the number: a row that keeps its number can still run into another
    // row through a new name or location.
    r.keyTaken = keyTaken(db, row, key);
    if (r.keyTaken)
        return r;
    Sql q(db, QStringLiteral("update 货品目录 set 编号=:no,名称=:name,规格=:spec,类别=:category,单位=:unit,"
                             "警戒库存=:alert,进货价=:buy,仓位=:location,保修期=:warranty,备注=:remark,条码=:barcode,"
                             "供应商=:supplier,助记码=:mnemonic,辅助单位=:auxunit,辅助库存=:auxstock,库存=:stock,"
                             "出货价=:sell,换算比率=:ratio,图片=:picture where 流水号=:k"));
    bindColumns(q, row);
    q.bind({{"no", row.no}, {"picture", pictureValue(picture)}, {"k", key}});
    q.exec();
    // A changed stock is a ledger line of the row. The ledger keeps goods
    // rows by their key: a row given another key empties the old one and
    // brings its stock to the new one.
    StockAdjustmentWriter ledger(db, QStringLiteral("修改货品"));
    // If the key stays and the stock goes from 10 to 8, one line is written with 10 before and 8
    // after. If the location also changes, there are two: the old key goes from 10 to 0, and the
    // new key starts from nothing and ends at 8.
    StockAdjustment now = enteredStock(row);
    const StockAdjustment &was = stored.held;
    if (was.no == row.no && was.name == row.name && was.location == row.location) {
        now.before = was.before;
        now.auxBefore = was.auxBefore;
    } else {
        // The copy keeps the old key and its before values; only the two after values are set to
        // zero.
        StockAdjustment emptied = was;
        emptied.after = emptied.auxAfter = 0.0;
        ledger.add(emptied);
    }
    ledger.add(now);
    ledger.flush();
    // Row and ledger become valid together. If a statement above throws, the commit is not reached
    // and neither is kept.
    t.commit();
    return r;
}

} // namespace okv::goods
