#include "StockLedger.h"

#include "BillNumbers.h"
#include "Clock.h"
#include "GoodsStock.h"
#include "Numeric.h"
#include "RecordIds.h"
#include "gUnitVemtrix.h"

#include <QStringList>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

struct Param {
    const char *name;
    const char *column;
};

// Parameter names of the header insert and the columns they fill.
constexpr Param headerParams[] = {
    {"jinchuID", "ID"},
    {"jinchuyinyongdanhao", "引用单号"},
    {"jinchuyinyongID", "引用ID"},
    {"jinchuyinyongleibie", "引用类别"},
    {"jinchudanjubianhao", "单据编号"},
    {"jinchuruqi", "制单日期"},
    {"jinchuzhidanren", "制单人"},
    {"zhuangtai", "当前状态"},
    {"yuanyin", "原因"},
    {"danjuleibie", "单据类别"},
    {"beizhu", "单据备注"},
    {"shenheren", "审核人"},
    {"shenheriqi", "审核日期"},
    {"danwei", "相关单位"},
    {"danweibianhao", "单位编号"},
    {"lianxiren", "联系人"},
    {"lianxidianhua", "联系电话"},
    {"shijian", "时间"},
    {"bumen", "相关部门"},
};

enum class Kind { Text, Number, Currency };

struct LineParam {
    const char *name;
    const char *column;
    Kind kind;
};

constexpr LineParam lineParams[] = {
    {"pjNo", "编号", Kind::Text},
    {"pjName", "名称", Kind::Text},
    {"pjGg", "规格", Kind::Text},
    {"pjUnit", "单位", Kind::Text},
    {"pjPrice", "单价", Kind::Currency},
    {"pjAmount", "数量", Kind::Number},
    {"pjMoney", "金额", Kind::Currency},
    {"onlyID", "ID", Kind::Text},
    {"cangwei", "仓位", Kind::Text},
    {"fuzhushuliang", "辅助数量", Kind::Number},
    {"fuzhudanwei", "辅助单位", Kind::Text},
    {"leibie", "类别", Kind::Text},
    {"gongyingshang", "供应商", Kind::Text},
    {"tiaoma", "条码", Kind::Text},
    {"jiecun", "结存", Kind::Number},
    {"yuanyoukucun", "原有库存数量", Kind::Number},
    {"leixing", "类型", Kind::Text},
    {"huansuanbilv", "换算比率", Kind::Number},
    {"fuzhukucunjiecun", "辅助库存结存", Kind::Number},
    {"yuanyoufuzhushuliang", "原有辅助数量", Kind::Number},
    {"pinyinma", "拼音码", Kind::Text},
};
static_assert(std::size(lineParams) == 21, "LedgerLineWriter::m_bound holds one flag per line parameter");


const QString ledgerTable = QStringLiteral("出入库单");
const QString numberColumn = QStringLiteral("单据编号");

// The header insert, one ? per parameter in their order.
QString headerInsert()
{
    QStringList columns;
    QStringList values;
    for (const Param &p : headerParams) {
        columns << QString::fromUtf8(p.column);
        values << QStringLiteral("?");
    }
    return QStringLiteral("insert into %1 (%2) values (%3)")
               .arg(ledgerTable, columns.join(QLatin1Char(',')), values.join(QLatin1Char(',')))
        + okv::onTakenNumberSkip(numberColumn);
}

// The position of a header parameter, -1 for an unknown name.
qsizetype headerParam(const char *name)
{
    const QLatin1String n(name);
    for (size_t i = 0; i < std::size(headerParams); ++i)
        if (n == QLatin1String(headerParams[i].name))
            return qsizetype(i);
    return -1;
}

const QVariant nullText{QMetaType::fromType<QString>()};
const QVariant nullNumber{QMetaType::fromType<double>()};

bool isText(const QVariant &v)
{
    return v.metaType() == QMetaType::fromType<QString>();
}

bool isNull(const QVariant &v)
{
    return v.isNull() || (isText(v) && static_cast<const QString *>(v.constData())->isNull());
}

QVariant textValue(const QVariant &v)
{
    if (isNull(v))
        return nullText;
    return isText(v) ? v : QVariant(v.toString());
}

// Grid cells arrive as text; a blank cell is 0. Other text that is no number is
// refused: SQLite would keep it as text, PostgreSQL would fail on it.
QVariant numberValue(const char *name, const QVariant &v, bool currency)
{
    if (isNull(v))
        return nullNumber;
    double d = 0.0;
    if (v.metaType() == QMetaType::fromType<QString>()) {
        const QString t = v.toString().trimmed();
        bool ok = t.isEmpty();
        if (!ok)
            d = t.toDouble(&ok);
        if (!ok)
            throw okv::DbError(QStringLiteral("出入库明细的%1不是数字：%2").arg(QLatin1String(name), t));
    } else {
        bool ok = false;
        d = v.toDouble(&ok);
        if (!ok)
            throw okv::DbError(QStringLiteral("出入库明细的%1不是数字").arg(QLatin1String(name)));
    }
    if (!std::isfinite(d))
        throw okv::DbError(QStringLiteral("出入库明细的%1不是数字").arg(QLatin1String(name)));
    return currency ? okv::round4(d) : d;
}

QString unknownParam(const char *name)
{
    return QStringLiteral("出入库记录没有参数 :%1").arg(QLatin1String(name));
}

} // namespace

namespace okv {

QString ledgerPrefix(int kind)
{
    switch (kind) {
    case 1: return QStringLiteral("RK-");
    case 2: return QStringLiteral("CK-");
    case 3: return QStringLiteral("PD-");
    case 4: return QStringLiteral("TZ-");
    default: throw DbError(QStringLiteral("未知的出入库类别：%1").arg(kind));
    }
}

// Through BulkSql: on PostgreSQL one round trip instead of a prepare, an
// execution and a release.
LedgerHeaderWriter::LedgerHeaderWriter(const QSqlDatabase &db)
    : m_db(db), m_sql(db, headerInsert()), m_values(qsizetype(std::size(headerParams)), nullText)
{
}

void LedgerHeaderWriter::insert(int kind)
{
    m_ready = false;
    m_billNo = getTaskNo(m_db, kind);
    m_id = getDbIDField();
    m_values.fill(nullText);
    m_values[headerParam("jinchuID")] = m_id;
    m_values[headerParam("jinchudanjubianhao")] = m_billNo;
    m_values[headerParam("zhuangtai")] = QStringLiteral("已审核");
    m_values[headerParam("shijian")] = utcNow().toLocalTime().toString(QStringLiteral("hh:mm:ss"));
    m_ready = true;
}

LedgerHeaderWriter &LedgerHeaderWriter::bind(const char *name, const QVariant &value)
{
    // The number belongs to insert() and exec(), which may have to raise it.
    if (QLatin1String(name) == QLatin1String("jinchudanjubianhao"))
        throw DbError(QStringLiteral("出入库单的单据编号由系统编排"));
    const qsizetype at = headerParam(name);
    if (at < 0)
        throw DbError(unknownParam(name));
    m_values[at] = textValue(value);
    return *this;
}

LedgerHeaderWriter &LedgerHeaderWriter::bind(Binds binds)
{
    for (const auto &b : binds)
        bind(b.first, b.second);
    return *this;
}

void LedgerHeaderWriter::exec()
{
    if (!m_ready)
        throw DbError(QStringLiteral("出入库单未准备好（缺少 insert）"));
    m_billNo = insertWithFreeNumber(m_billNo, [this](const QString &number) {
        m_values[headerParam("jinchudanjubianhao")] = number;
        m_sql.exec(m_values);
        return m_sql.rowsAffected() > 0;
    });
    ledgerBillNo = m_billNo;
    m_ready = false;
}

static QStringList lineColumnNames()
{
    QStringList columns;
    for (const LineParam &p : lineParams)
        columns << QString::fromUtf8(p.column);
    return columns;
}

LedgerLineWriter::LedgerLineWriter(const QSqlDatabase &db)
    : m_rows(db, QStringLiteral("出入库明细"), lineColumnNames()), m_values(std::size(lineParams))
{
}

void LedgerLineWriter::insertintoming()
{
    m_bound.fill(false);
    m_ready = true;
}

// Values stand in lineParams order: a posting binds 21 values per line and
// this runs for every one of them. Callers bind in a fixed order, so the
// search starts after the parameter bound last.
LedgerLineWriter &LedgerLineWriter::bind(const char *name, const QVariant &value)
{
    constexpr size_t count = std::size(lineParams);
    for (size_t n = 0; n < count; ++n) {
        const size_t i = (m_nextParam + n) % count;
        const LineParam &p = lineParams[i];
        if (std::strcmp(name, p.name) == 0) {
            m_values[i] = p.kind == Kind::Text ? textValue(value) : numberValue(name, value, p.kind == Kind::Currency);
            m_bound[i] = true;
            m_nextParam = i + 1;
            return *this;
        }
    }
    throw DbError(unknownParam(name));
}

LedgerLineWriter &LedgerLineWriter::bind(Binds binds)
{
    for (const auto &b : binds)
        bind(b.first, b.second);
    return *this;
}

void LedgerLineWriter::exec()
{
    if (!m_ready)
        throw DbError(QStringLiteral("出入库明细未准备好（缺少 insertintoming）"));
    m_ready = false;
    for (size_t i = 0; i < std::size(lineParams); ++i)
        if (!m_bound[i])
            m_values[i] = lineParams[i].kind == Kind::Text ? nullText : nullNumber;
    m_rows.add(m_values);
}

QString adjustmentColumns()
{
    return QStringLiteral("编号, 名称, 仓位, 规格, 单位, 辅助单位, 类别, 供应商, 条码, 助记码, 换算比率, 进货价, 库存, 辅助库存");
}

StockAdjustment stockHeld(const Sql &q, int first)
{
    const auto text = [&](int i) { return q.value(first + i).isNull() ? QStringLiteral("") : q.text(first + i); };
    const auto number = [&](int i) { return q.value(first + i).isNull() ? 0.0 : q.value(first + i).toDouble(); };
    StockAdjustment a;
    a.no = text(0);
    a.name = text(1);
    a.location = text(2);
    a.spec = text(3);
    a.unit = text(4);
    a.auxUnit = text(5);
    a.category = text(6);
    a.supplier = text(7);
    a.barcode = text(8);
    a.mnemonic = text(9);
    if (!q.value(first + 10).isNull())
        a.ratio = q.value(first + 10).toDouble();
    a.price = number(11);
    a.before = a.after = number(12);
    a.auxBefore = a.auxAfter = number(13);
    return a;
}

namespace {
constexpr int adjustmentLedgerKind = 4;
const QString inHouse = QStringLiteral("公司内部");
} // namespace

StockAdjustmentWriter::StockAdjustmentWriter(const QSqlDatabase &db, const QString &cause)
    : m_db(db), m_cause(cause), m_lines(db)
{
}

void StockAdjustmentWriter::add(const StockAdjustment &a)
{
    if (!a.moves())
        return;
    if (m_id.isEmpty()) {
        const QString today = utcNow().toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
        LedgerHeaderWriter header(m_db);
        header.insert(adjustmentLedgerKind);
        header.bind({{"jinchuyinyongleibie", m_cause},
                     {"yuanyin", m_cause},
                     {"danjuleibie", QStringLiteral("盘点")},
                     {"jinchuruqi", today},
                     {"shenheriqi", today},
                     {"jinchuzhidanren", currentUser},
                     {"shenheren", currentUser},
                     {"beizhu", QStringLiteral("")},
                     {"danwei", inHouse},
                     {"danweibianhao", inHouse},
                     {"lianxiren", QStringLiteral("")},
                     {"lianxidianhua", QStringLiteral("")}});
        header.exec();
        m_id = header.id();
        m_billNo = header.billNo();
    }
    const double quantity = addStock(a.after, -a.before);
    m_lines.insertintoming();
    m_lines.bind({{"pjNo", a.no},
                  {"pjName", a.name},
                  {"pjGg", a.spec},
                  {"pjUnit", a.unit},
                  {"pjPrice", a.price},
                  {"pjAmount", quantity},
                  {"pjMoney", a.price * quantity},
                  {"onlyID", m_id},
                  {"cangwei", a.location},
                  {"fuzhushuliang", addStock(a.auxAfter, -a.auxBefore)},
                  {"fuzhudanwei", a.auxUnit},
                  {"leibie", a.category},
                  {"gongyingshang", a.supplier},
                  {"tiaoma", a.barcode},
                  {"jiecun", a.after},
                  {"yuanyoukucun", a.before},
                  {"leixing", quantity > 0   ? QStringLiteral("入库")
                              : quantity < 0 ? QStringLiteral("出库")
                                             : QStringLiteral("相同")},
                  {"huansuanbilv", numberOrNull(a.ratio)},
                  {"fuzhukucunjiecun", a.auxAfter},
                  {"yuanyoufuzhushuliang", a.auxBefore},
                  {"pinyinma", a.mnemonic}});
    m_lines.exec();
}

} // namespace okv

QString getTaskNo(const QSqlDatabase &db, int kind)
{
    ledgerBillNo = okv::nextBillNumber(db, ledgerTable, numberColumn, okv::ledgerPrefix(kind));
    return ledgerBillNo;
}
