#include "InternalPosting.h"

#include "BillNumbers.h"
#include "Clock.h"
#include "Pinyin.h"
#include "RecordIds.h"
#include "StockLedger.h"
#include "gUnitVemtrix.h"
#include "platform/Dialect.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <tuple>

namespace okv::internal {

namespace {

const QString numberColumn = QStringLiteral("单据编号");

// Stock columns hold four decimals; rounding every result written back keeps
// a row that is emptied in steps of 0.1 at exactly 0.
double round4(double v)
{
    const double r = std::round(v * 10000.0) / 10000.0;
    return r == 0.0 ? 0.0 : r;
}

// Texts are stored as typed; an empty field is an empty text, never NULL.
QString text(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

QString rowText(int row)
{
    return QStringLiteral("第") + QString::number(row);
}

class Refusal {
public:
    explicit Refusal(QString message) : text(std::move(message)) {}
    QString text;
};

// A cell that must be a number; an empty cell is `empty`.
double number(const QString &cell, int row, const char *what, std::optional<double> empty)
{
    const QString t = cell.trimmed();
    if (t.isEmpty() && empty)
        return *empty;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        throw Refusal(rowText(row) + QStringLiteral("行货品%1不是有效的数值：%2").arg(QString::fromUtf8(what), cell));
    return v;
}

// A grid line with its numbers converted.
struct Line {
    int row;
    const GridRow *cells;
    double quantity;
    double auxQuantity;
    double price;
    double amount;
    std::optional<double> ratio;
    int goods = -1; // index of its goods row in the posting's list
    QString cell(int c) const { return text((*cells)[c]); }
};

struct GoodsKey {
    QString no, name, location;
    bool operator==(const GoodsKey &o) const { return no == o.no && name == o.name && location == o.location; }
    bool operator<(const GoodsKey &o) const
    {
        return std::tie(no, name, location) < std::tie(o.no, o.name, o.location);
    }
};

size_t qHash(const GoodsKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.no, k.name, k.location);
}

GoodsKey keyOf(const Line &l)
{
    return {l.cell(ColNo), l.cell(ColName), l.cell(ColLocation)};
}

// A goods row as the posting holds it while the transaction runs.
struct Goods {
    bool found = false;
    qlonglong rowKey = 0;
    double stock = 0.0;
    double auxStock = 0.0;
    QString mnemonic;
};

QVariant numberOrNull(const std::optional<double> &v)
{
    return v ? QVariant(*v) : QVariant(QMetaType::fromType<double>());
}

QList<Line> convertLines(const QList<GridRow> &rows)
{
    QList<Line> lines;
    for (int i = 0; i < rows.size(); ++i) {
        const GridRow &r = rows.at(i);
        if (!isPostedLine(r))
            continue;
        const int row = i + 1;
        Line l{row, &r, 0, 0, 0, 0, std::nullopt, -1};
        l.quantity = number(r[ColQuantity], row, "数量", std::nullopt);
        l.auxQuantity = number(r[ColAuxQuantity], row, "辅助数量", 0.0);
        l.price = number(r[ColPrice], row, "单价", std::nullopt);
        l.amount = number(r[ColAmount], row, "金额", std::nullopt);
        if (!r[ColRatio].trimmed().isEmpty())
            l.ratio = number(r[ColRatio], row, "换算比率", std::nullopt);
        lines << l;
    }
    return lines;
}

class Posting {
public:
    Posting(const QSqlDatabase &db, const KindInfo &kind, const BillInput &bill)
        : m_db(db), m_kind(kind), m_bill(bill)
    {
    }

    PostingResult run()
    {
        PostingResult result;
        result.billId = m_bill.billId.isEmpty() ? newRecordId() : m_bill.billId;
        m_billId = result.billId;
        try {
            if (const QString complaint = checkLines(m_bill.rows); !complaint.isEmpty())
                throw Refusal(complaint);
            m_lines = convertLines(m_bill.rows);
            const double total = amountTotal();

            Transaction tx(m_db);
            readGoods();
            checkStock();
            result.billNo = insertHeader(total);
            if (m_kind.direction != Direction::None)
                result.ledgerNo = insertLedgerHeader(result.billNo);
            postLines();
            tx.commit();
            result.saved = true;
        } catch (const Refusal &r) {
            result = PostingResult{};
            result.billId = m_billId;
            result.message = r.text;
        }
        return result;
    }

private:
    QString control(const QString &name) const { return text(m_bill.controls.value(name)); }

    double amountTotal() const
    {
        const QString t = m_bill.total.trimmed();
        if (t.isEmpty())
            return 0.0;
        bool ok = false;
        const double v = t.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            throw Refusal(QStringLiteral("金额合计不是有效的数值：%1").arg(m_bill.total));
        return round4(v);
    }

    // Every goods row the lines name, read once and, where stock moves, locked.
    // Locks are taken in key order, so two postings seldom wait on each other
    // in a circle; when they do, the server ends one of them with an error and
    // it stores nothing. A few dozen rows a statement: one statement per line
    // costs nearly as much as the writes.
    void readGoods()
    {
        QHash<GoodsKey, int> index;
        QList<GoodsKey> keys;
        for (Line &l : m_lines) {
            const GoodsKey k = keyOf(l);
            auto it = index.find(k);
            if (it == index.end()) {
                it = index.insert(k, int(keys.size()));
                keys << k;
            }
            l.goods = *it;
        }
        m_goods.resize(keys.size());
        QList<int> order(keys.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&keys](int a, int b) { return keys.at(a) < keys.at(b); });

        constexpr int batch = 64;
        std::optional<Sql> full;
        for (qsizetype first = 0; first < order.size(); first += batch) {
            const int n = int(std::min<qsizetype>(batch, order.size() - first));
            std::optional<Sql> rest;
            Sql *q = nullptr;
            if (n == batch) {
                if (!full)
                    full.emplace(m_db, goodsSelect(n));
                q = &*full;
            } else {
                rest.emplace(m_db, goodsSelect(n));
                q = &*rest;
            }
            for (int i = 0; i < n; ++i) {
                const GoodsKey &k = keys.at(order.at(first + i));
                q->query().bindValue(QStringLiteral(":n%1").arg(i), k.no);
                q->query().bindValue(QStringLiteral(":m%1").arg(i), k.name);
                q->query().bindValue(QStringLiteral(":l%1").arg(i), k.location);
            }
            q->exec();
            while (q->next()) {
                // Only a row that matches a line exactly, character for character.
                const int at = index.value(GoodsKey{q->text(1), q->text(2), q->text(3)}, -1);
                if (at < 0 || m_goods[at].found)
                    continue;
                Goods &g = m_goods[at];
                g.found = true;
                g.rowKey = q->value(0).toLongLong();
                g.stock = q->value(4).toDouble();
                g.auxStock = q->value(5).toDouble();
                g.mnemonic = q->text(6);
            }
            q->query().finish();
        }
    }

    QString goodsSelect(int keys) const
    {
        QStringList terms;
        for (int i = 0; i < keys; ++i)
            terms << QStringLiteral("(编号 = :n%1 and 名称 = :m%1 and 仓位 = :l%1)").arg(i);
        const QString lock = m_kind.direction == Direction::None ? QString() : dialect::forUpdate(m_db);
        return QStringLiteral("select 流水号, 编号, 名称, 仓位, 库存, 辅助库存, 助记码 from 货品目录 where ")
            + terms.join(QStringLiteral(" or ")) + QStringLiteral(" order by 编号, 名称, 仓位") + lock;
    }

    Goods readOne(Sql &q, const GoodsKey &k)
    {
        q.exec({{"no", k.no}, {"name", k.name}, {"loc", k.location}});
        Goods g;
        if (q.next()) {
            g.found = true;
            g.rowKey = q.value(0).toLongLong();
            g.stock = q.value(1).toDouble();
            g.auxStock = q.value(2).toDouble();
            g.mnemonic = q.text(3);
        }
        q.query().finish();
        return g;
    }

    // Each line on its own first, then lines of one goods row added up.
    void checkStock() const
    {
        if (m_kind.direction == Direction::In)
            return;
        for (const Line &l : m_lines) {
            const Goods &g = m_goods.at(l.goods);
            if (!g.found)
                throw Refusal(rowText(l.row) + QStringLiteral("行货品在此仓位不存在操作被取消"));
            if (round4(g.stock - l.quantity) < 0)
                throw Refusal(rowText(l.row) + stockShortText);
        }
        QList<double> taken(m_goods.size(), 0.0);
        for (const Line &l : m_lines) {
            taken[l.goods] += l.quantity;
            if (round4(m_goods.at(l.goods).stock - taken.at(l.goods)) < 0)
                throw Refusal(rowText(l.row) + m_kind.shortageText);
        }
    }

    QString insertHeader(double total)
    {
        QStringList columns{numberColumn, QStringLiteral("日期"), m_kind.clerkColumn, QStringLiteral("ID"),
                            QStringLiteral("当前状态")};
        QList<QVariant> values{QVariant(), text(m_bill.date), control(QStringLiteral("ComboBox2")), m_billId,
                               m_kind.state};
        for (const HeaderColumn &c : m_kind.partyColumns) {
            columns << c.column;
            values << control(c.control);
        }
        columns << QStringLiteral("金额合计") << QStringLiteral("摘要") << QStringLiteral("时间");
        values << total << text(m_bill.remark) << utcNow().toLocalTime().toString(QStringLiteral("hh:mm:ss"));

        QStringList holders;
        for (int i = 0; i < columns.size(); ++i)
            holders << QStringLiteral(":v%1").arg(i);
        Sql q(m_db, QStringLiteral("insert into %1 (%2) values (%3)")
                            .arg(m_kind.headerTable, columns.join(QLatin1Char(',')), holders.join(QLatin1Char(',')))
                        + onTakenNumberSkip(numberColumn));
        for (int i = 1; i < values.size(); ++i)
            q.query().bindValue(holders.at(i), values.at(i));

        QString number = m_bill.billNo.trimmed();
        if (number.isEmpty())
            number = nextBillNumber(m_db, m_kind.kind);
        return insertWithFreeNumber(number, [&q](const QString &n) {
            q.query().bindValue(QStringLiteral(":v0"), n);
            q.exec();
            return q.rowsAffected() > 0;
        });
    }

    QString insertLedgerHeader(const QString &billNo)
    {
        ::ledgerKind = m_kind.ledgerKind;
        LedgerHeaderWriter header(m_db);
        header.insert(m_kind.ledgerKind);
        header.bind({{"jinchuyinyongleibie", m_kind.ledgerWord},
                     {"yuanyin", m_kind.ledgerWord},
                     {"danjuleibie", m_kind.ledgerCategory},
                     {"jinchuyinyongdanhao", billNo},
                     {"jinchuyinyongID", m_billId},
                     {"jinchuruqi", text(m_bill.date)},
                     {"jinchuzhidanren", control(QStringLiteral("ComboBox2"))},
                     {"beizhu", text(m_bill.remark)},
                     {"shenheren", text(QString())},
                     {"shenheriqi", text(m_bill.date)},
                     {"danwei", control(QStringLiteral("ComboBox5"))},
                     {"danweibianhao", control(QStringLiteral("Edit8"))},
                     {"lianxiren", control(QStringLiteral("Edit4"))},
                     {"lianxidianhua", text(QString())}});
        header.exec();
        m_ledgerId = header.id();
        return header.billNo();
    }

    void postLines()
    {
        if (m_kind.direction == Direction::None) {
            postPendingLines();
            return;
        }
        const QStringList &columns = lineColumns();
        m_lineHolders.clear();
        for (int i = 0; i < columns.size(); ++i)
            m_lineHolders << QStringLiteral(":c%1").arg(i);
        Sql lineRow(m_db, QStringLiteral("insert into %1 (%2) values (%3)")
                              .arg(m_kind.lineTable, columns.join(QLatin1Char(',')), m_lineHolders.join(QLatin1Char(','))));
        Sql update(m_db, QStringLiteral("update 货品目录 set 库存 = :stock, 辅助库存 = :aux where 流水号 = :k"));
        const QString stockHolder = QStringLiteral(":stock");
        const QString auxHolder = QStringLiteral(":aux");
        const QString keyHolder = QStringLiteral(":k");
        LedgerLineWriter ledgerLine(m_db);
        const QString type = m_kind.direction == Direction::Out ? QStringLiteral("出库") : QStringLiteral("入库");

        for (const Line &l : std::as_const(m_lines)) {
            Goods &g = m_goods[l.goods];
            std::optional<double> ratio = l.ratio;
            double before = 0.0;
            double auxBefore = 0.0;
            QString mnemonic;
            if (!g.found) {
                // Only an in kind gets here: the goods is new at this location.
                // Without an auxiliary quantity the line's own ratio stands.
                if (l.auxQuantity != 0.0)
                    ratio = QString::number(l.quantity / l.auxQuantity, 'g', 15).toDouble();
                if (createGoods(l, ratio, g)) {
                    g.stock = round4(l.quantity);
                    g.auxStock = round4(l.auxQuantity);
                    mnemonic = g.mnemonic;
                    writeLine(lineRow, ledgerLine, l, type, ratio, g.stock, 0.0, g.auxStock, 0.0, mnemonic);
                    continue;
                }
                // Created meanwhile at another workstation: g now holds it, locked.
                ratio = l.ratio;
            }
            before = g.stock;
            auxBefore = g.auxStock;
            mnemonic = g.mnemonic;
            const double sign = m_kind.direction == Direction::Out ? -1.0 : 1.0;
            g.stock = round4(before + sign * l.quantity);
            g.auxStock = round4(auxBefore + sign * l.auxQuantity);
            update.query().bindValue(stockHolder, g.stock);
            update.query().bindValue(auxHolder, g.auxStock);
            update.query().bindValue(keyHolder, g.rowKey);
            update.exec();
            writeLine(lineRow, ledgerLine, l, type, ratio, g.stock, before, g.auxStock, auxBefore, mnemonic);
        }
    }

    void writeLine(Sql &lineRow, LedgerLineWriter &ledgerLine, const Line &l, const QString &type,
                   const std::optional<double> &ratio, double after, double before, double auxAfter,
                   double auxBefore, const QString &mnemonic)
    {
        const QVariant values[] = {
            l.cell(ColNo), l.cell(ColName), l.cell(ColSpec), l.cell(ColUnit), l.cell(ColAuxUnit),
            l.auxQuantity, l.quantity, round4(l.price), round4(l.amount), m_billId,
            l.cell(ColBarcode), l.cell(ColLocation), l.cell(ColSupplier), l.cell(ColCategory),
            after, before, numberOrNull(ratio), auxAfter, auxBefore, text(mnemonic),
        };
        for (int i = 0; i < int(std::size(values)); ++i)
            lineRow.query().bindValue(m_lineHolders.at(i), values[i]);
        lineRow.exec();

        ledgerLine.insertintoming();
        ledgerLine.bind({{"pjNo", l.cell(ColNo)},
                         {"pjName", l.cell(ColName)},
                         {"pjGg", l.cell(ColSpec)},
                         {"pjUnit", l.cell(ColUnit)},
                         {"pjPrice", l.price},
                         {"pjAmount", l.quantity},
                         {"pjMoney", l.amount},
                         {"cangwei", l.cell(ColLocation)},
                         {"fuzhushuliang", l.auxQuantity},
                         {"fuzhudanwei", l.cell(ColAuxUnit)},
                         {"leibie", l.cell(ColCategory)},
                         {"gongyingshang", l.cell(ColSupplier)},
                         {"tiaoma", l.cell(ColBarcode)},
                         {"jiecun", after},
                         {"yuanyoukucun", before},
                         {"fuzhukucunjiecun", auxAfter},
                         {"yuanyoufuzhushuliang", auxBefore},
                         {"pinyinma", text(mnemonic)},
                         {"onlyID", m_ledgerId},
                         {"huansuanbilv", numberOrNull(ratio)},
                         {"leixing", type}});
        ledgerLine.exec();
    }

    // Inserts the goods row of an in-kind line; false when another posting
    // created it since it was read, and then `g` holds that row, locked.
    bool createGoods(const Line &l, const std::optional<double> &ratio, Goods &g)
    {
        if (!m_insertGoods) {
            QString columns = QStringLiteral("编号, 名称, 规格, 单位, 辅助单位, 辅助库存, 库存, 进货价, 出货价, ID, "
                                             "条码, 仓位, 供应商, 类别, 换算比率");
            QString values = QStringLiteral(":no, :name, :spec, :unit, :auxUnit, :aux, :stock, :price, :price2, :id, "
                                            ":barcode, :loc, :supplier, :category, :ratio");
            // A return also sets the alert stock to the quantity returned.
            if (m_kind.kind == 6) {
                columns += QStringLiteral(", 警戒库存");
                values += QStringLiteral(", :alert");
            }
            columns += QStringLiteral(", 助记码");
            values += QStringLiteral(", :mnemonic");
            m_insertGoods.emplace(m_db, QStringLiteral("insert into 货品目录 (%1) values (%2) "
                                                       "ON CONFLICT (编号, 名称, 仓位) DO NOTHING")
                                            .arg(columns, values));
        }
        Sql &q = *m_insertGoods;
        const QString mnemonic = ChnToPY(l.cell(ColName));
        q.bind({{"no", l.cell(ColNo)},
                {"name", l.cell(ColName)},
                {"spec", l.cell(ColSpec)},
                {"unit", l.cell(ColUnit)},
                {"auxUnit", l.cell(ColAuxUnit)},
                {"aux", round4(l.auxQuantity)},
                {"stock", round4(l.quantity)},
                {"price", round4(l.price)},
                {"price2", round4(l.price)},
                {"id", newRecordId()},
                {"barcode", l.cell(ColBarcode)},
                {"loc", l.cell(ColLocation)},
                {"supplier", l.cell(ColSupplier)},
                {"category", l.cell(ColCategory)},
                {"ratio", numberOrNull(ratio)},
                {"mnemonic", mnemonic}});
        if (m_kind.kind == 6)
            q.bind("alert", l.quantity);
        q.exec();
        if (q.rowsAffected() > 0) {
            g.found = true;
            g.rowKey = lastInsertKey(q);
            g.mnemonic = mnemonic;
            return true;
        }
        Sql again(m_db, QStringLiteral("select 流水号, 库存, 辅助库存, 助记码 from 货品目录 "
                                       "where 编号 = :no and 名称 = :name and 仓位 = :loc")
                            + dialect::forUpdate(m_db));
        g = readOne(again, keyOf(l));
        if (!g.found)
            throw DbError(QStringLiteral("货品目录中找不到刚建立的货品：%1").arg(l.cell(ColNo)));
        return false;
    }

    // A loss report keeps its lines without stock columns until its audit.
    void postPendingLines()
    {
        Sql q(m_db, QStringLiteral("insert into %1 (编号, 名称, 规格, 单位, 辅助单位, 辅助数量, 数量, 单价, 金额, ID, "
                                   "条码, 仓位, 供应商, 类别, 换算比率) values (:no, :name, :spec, :unit, :auxUnit, "
                                   ":aux, :qty, :price, :amount, :id, :barcode, :loc, :supplier, :category, :ratio)")
                        .arg(m_kind.lineTable));
        for (const Line &l : std::as_const(m_lines)) {
            q.exec({{"no", l.cell(ColNo)},
                    {"name", l.cell(ColName)},
                    {"spec", l.cell(ColSpec)},
                    {"unit", l.cell(ColUnit)},
                    {"auxUnit", l.cell(ColAuxUnit)},
                    {"aux", l.auxQuantity},
                    {"qty", l.quantity},
                    {"price", round4(l.price)},
                    {"amount", round4(l.amount)},
                    {"id", m_billId},
                    {"barcode", l.cell(ColBarcode)},
                    {"loc", l.cell(ColLocation)},
                    {"supplier", l.cell(ColSupplier)},
                    {"category", l.cell(ColCategory)},
                    {"ratio", numberOrNull(l.ratio)}});
        }
    }

    QSqlDatabase m_db;
    const KindInfo &m_kind;
    const BillInput &m_bill;
    QString m_billId;
    QString m_ledgerId;
    QList<Line> m_lines;
    QStringList m_lineHolders;
    QList<Goods> m_goods;
    std::optional<Sql> m_insertGoods;
};

} // namespace

bool isPostedLine(const GridRow &row)
{
    return !row[ColNo].isEmpty() && !row[ColAmount].isEmpty() && !row[ColQuantity].isEmpty()
        && !row[ColPrice].isEmpty();
}

QString checkLines(const QList<GridRow> &rows)
{
    const bool anyGoods = std::any_of(rows.begin(), rows.end(),
                                      [](const GridRow &r) { return !r[ColNo].trimmed().isEmpty(); });
    if (!anyGoods)
        return QStringLiteral("请输入货品");

    struct Pass {
        int required;  // column that must be filled
        int when;      // … when this one is
        const char *text;
    };
    static const Pass passes[] = {
        {ColNo, ColName, "行货品编号不能为空"},
        {ColName, ColNo, "行货品名称不能为空"},
        {ColQuantity, ColName, "行货品数量不能为空"},
        {ColPrice, ColName, "行货品单价不能为空"},
        {ColAmount, ColName, "行货品金额不能为空"},
    };
    for (const Pass &p : passes)
        for (int i = 0; i < rows.size(); ++i)
            if (!rows.at(i)[p.when].isEmpty() && rows.at(i)[p.required].isEmpty())
                return rowText(i + 1) + QString::fromUtf8(p.text);
    return QString();
}

PostingResult postInternalBill(const QSqlDatabase &db, const BillInput &bill)
{
    const KindInfo *kind = kindInfo(bill.kind);
    if (!kind)
        throw DbError(QStringLiteral("未知的单据类别：%1").arg(bill.kind));
    return Posting(db, *kind, bill).run();
}

} // namespace okv::internal
