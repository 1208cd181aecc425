#include "LossAudit.h"

#include "GoodsPicker.h"
#include "InternalBillPrint.h"
#include "Pinyin.h"
#include "StockLedger.h"
#include "gUnitVemtrix.h"
#include "platform/Dialect.h"

#include <QMap>
#include <cmath>
#include <optional>
#include <tuple>

namespace okv::internal {

namespace {

const QString pendingState = QStringLiteral("待审核");
const QString lossWord = QStringLiteral("货品报损");

// Stock columns hold four decimals; a row emptied in steps stays exactly 0.
double round4(double v)
{
    const double r = std::round(v * 10000.0) / 10000.0;
    return r == 0.0 ? 0.0 : r;
}

QString numText(const QVariant &v)
{
    return v.isNull() ? QString() : picker::numberText(v.toDouble());
}

// Texts are stored as read; NULL becomes the empty text.
QString text(const QVariant &v)
{
    return v.isNull() ? QStringLiteral("") : v.toString();
}

QVariant numberOrNull(const std::optional<double> &v)
{
    return v ? QVariant(*v) : QVariant(QMetaType::fromType<double>());
}

std::optional<double> optionalNumber(const QVariant &v)
{
    if (v.isNull())
        return std::nullopt;
    return v.toDouble();
}

const QString reportColumns = QStringLiteral("ID, 单据编号, 日期, 报损部门, 开单员, 金额合计, 部门编号, 复核员, 摘要, 流水号, 财务");

QList<LossReport> readReports(Sql &q)
{
    QList<LossReport> reports;
    while (q.next()) {
        LossReport r;
        r.id = q.text(0);
        r.billNo = q.text(1);
        r.date = q.text(2);
        r.department = q.text(3);
        r.clerk = q.text(4);
        r.total = numText(q.value(5));
        r.deptCode = q.text(6);
        r.checker = q.text(7);
        r.remark = q.text(8);
        r.rowKey = q.text(9);
        r.finance = q.text(10);
        reports << r;
    }
    return reports;
}

class Refusal {
public:
    explicit Refusal(QString message) : text(std::move(message)) {}
    QString text;
};

struct GoodsKey {
    QString no, name, location;
    bool operator<(const GoodsKey &o) const
    {
        return std::tie(no, name, location) < std::tie(o.no, o.name, o.location);
    }
};

// A goods row as the approval holds it while its transaction runs.
struct Goods {
    bool found = false;
    qlonglong rowKey = 0;
    double stock = 0.0;
    double auxStock = 0.0;
    QString mnemonic;
    QString goodsId;
    std::optional<double> ratio;
};

// A stored line with its numbers converted; an empty number counts 0.
struct Line {
    qlonglong rowKey = 0;
    QString no, name, spec, unit, auxUnit, barcode, location, supplier, category;
    double quantity = 0, auxQuantity = 0, price = 0, amount = 0;
    std::optional<double> ratio;
    GoodsKey own() const { return {no.trimmed(), name.trimmed(), location.trimmed()}; }
    GoodsKey loss() const { return {no.trimmed(), name.trimmed(), lossLocation}; }
};

class Approval {
public:
    Approval(const QSqlDatabase &db, const LossApproval &a) : m_db(db), m_in(a) {}

    LossApprovalResult run()
    {
        LossApprovalResult result;
        try {
            Transaction tx(m_db);
            readHeader();
            readLines();
            readGoods();
            checkStock();
            result.outLedgerNo = writeHeader(2, QStringLiteral("出库"), QString());
            postLines();
            result.inLedgerNo = writeHeader(1, QStringLiteral("入库"), m_in.billId);
            markApproved();
            tx.commit();
            result.approved = true;
            result.message = lossApprovedText;
        } catch (const Refusal &r) {
            result = LossApprovalResult{};
            result.message = r.text;
        }
        return result;
    }

private:
    // The report's state is read again under lock: an approval or a cancel
    // from another workstation since the list was loaded wins.
    void readHeader()
    {
        Sql q(m_db, QStringLiteral("select 单据编号, 报损部门, 部门编号, 摘要, 当前状态 from 货品报损单 where ID = :id")
                        + dialect::forUpdate(m_db));
        q.exec({{"id", m_in.billId}});
        if (!q.next() || q.text(4) != pendingState)
            throw Refusal(lossNotPendingText);
        m_billNo = text(q.value(0));
        m_department = text(q.value(1));
        m_deptCode = text(q.value(2));
        m_remark = text(q.value(3));
    }

    void readLines()
    {
        Sql q(m_db, QStringLiteral("select 流水号, 编号, 名称, 规格, 单位, 辅助单位, 辅助数量, 数量, 单价, 金额, 条码, 仓位, "
                                   "供应商, 类别, 换算比率 from 货品报损明细 where ID = :id order by 流水号"));
        q.exec({{"id", m_in.billId}});
        while (q.next()) {
            Line l;
            l.rowKey = q.value(0).toLongLong();
            l.no = text(q.value(1));
            l.name = text(q.value(2));
            l.spec = text(q.value(3));
            l.unit = text(q.value(4));
            l.auxUnit = text(q.value(5));
            l.auxQuantity = q.value(6).toDouble();
            l.quantity = q.value(7).toDouble();
            l.price = q.value(8).toDouble();
            l.amount = q.value(9).toDouble();
            l.barcode = text(q.value(10));
            l.location = text(q.value(11));
            l.supplier = text(q.value(12));
            l.category = text(q.value(13));
            l.ratio = optionalNumber(q.value(14));
            m_lines << l;
        }
        if (m_lines.isEmpty())
            throw Refusal(lossNoLinesText);
    }

    // Every goods row the approval may touch, locked in key order so that two
    // approvals seldom wait on each other in a circle (the server ends one of
    // them when they do, and it stores nothing).
    void readGoods()
    {
        for (const Line &l : std::as_const(m_lines)) {
            m_goods.insert(l.own(), Goods{});
            m_goods.insert(l.loss(), Goods{});
        }
        for (auto it = m_goods.begin(); it != m_goods.end(); ++it)
            it.value() = readGoodsRow(it.key());
    }

    Goods readGoodsRow(const GoodsKey &k)
    {
        const bool blank = k.location.isEmpty();
        std::optional<Sql> &q = blank ? m_selectBlank : m_select;
        if (!q) {
            // A line without a location takes the goods row stored without one.
            const QString where = blank ? QStringLiteral("(仓位 is null or 仓位 = '')") : QStringLiteral("仓位 = :loc");
            q.emplace(m_db, QStringLiteral("select 流水号, 库存, 辅助库存, 助记码, ID, 换算比率 from 货品目录 "
                                           "where 编号 = :no and 名称 = :name and %1 order by 流水号")
                                    .arg(where)
                                + dialect::forUpdate(m_db));
        }
        q->bind({{"no", k.no}, {"name", k.name}});
        if (!blank)
            q->bind("loc", k.location);
        q->exec();
        Goods g;
        if (q->next()) {
            g.found = true;
            g.rowKey = q->value(0).toLongLong();
            g.stock = q->value(1).toDouble();
            g.auxStock = q->value(2).toDouble();
            g.mnemonic = text(q->value(3));
            g.goodsId = text(q->value(4));
            g.ratio = optionalNumber(q->value(5));
        }
        q->query().finish();
        return g;
    }

    // All lines that take from one goods row together, against its stock; a
    // missing row has none.
    void checkStock() const
    {
        QMap<GoodsKey, double> taken;
        for (const Line &l : m_lines)
            taken[l.own()] += l.quantity;
        for (const Line &l : m_lines) {
            const Goods &g = m_goods.value(l.own());
            const double stock = g.found ? g.stock : 0.0;
            if (round4(stock - taken.value(l.own())) < 0)
                throw Refusal(lossShortageText(l.no.trimmed(), l.name.trimmed()));
        }
    }

    QString writeHeader(int kind, const QString &category, const QString &id)
    {
        ::ledgerKind = kind;
        LedgerHeaderWriter header(m_db);
        header.insert(kind);
        if (!id.isEmpty())
            header.bind("jinchuID", id);
        else
            m_outLedgerId = header.id();
        header.bind({{"jinchuyinyongdanhao", m_billNo},
                     {"jinchuyinyongID", m_in.billId},
                     {"jinchuyinyongleibie", lossWord},
                     {"yuanyin", lossWord},
                     {"danjuleibie", category},
                     {"jinchuruqi", m_in.date},
                     {"shenheriqi", m_in.date},
                     {"jinchuzhidanren", m_in.auditor},
                     {"shenheren", m_in.auditor},
                     {"beizhu", m_remark},
                     {"danwei", m_department},
                     {"danweibianhao", m_deptCode},
                     {"lianxiren", QStringLiteral("")},
                     {"lianxidianhua", QStringLiteral("")}});
        header.exec();
        return header.billNo();
    }

    void postLines()
    {
        Sql stock(m_db, QStringLiteral("update 货品目录 set 库存 = :stock, 辅助库存 = :aux where 流水号 = :k"));
        Sql lineStock(m_db, QStringLiteral("update 货品报损明细 set 结存 = :after, 原有库存数量 = :before, 辅助库存结存 = :auxAfter, "
                                           "原有辅助数量 = :auxBefore, 拼音码 = :py where 流水号 = :k"));
        LedgerLineWriter ledger(m_db);

        for (const Line &l : std::as_const(m_lines)) {
            Goods &g = m_goods[l.own()];
            // Nothing to take from an empty row (a line of quantity 0 there passed the check).
            if (!g.found || round4(g.stock) <= 0)
                continue;
            const double before = g.stock;
            const double auxBefore = g.auxStock;
            g.stock = round4(before - l.quantity);
            g.auxStock = round4(auxBefore - l.auxQuantity);
            stock.exec({{"stock", g.stock}, {"aux", g.auxStock}, {"k", g.rowKey}});
            lineStock.exec({{"after", g.stock},
                            {"before", before},
                            {"auxAfter", g.auxStock},
                            {"auxBefore", auxBefore},
                            {"py", g.mnemonic},
                            {"k", l.rowKey}});
            writeLedgerLine(ledger, l, l.location, QStringLiteral("出库"), m_outLedgerId, g.stock, before, g.auxStock,
                            auxBefore, g.mnemonic, l.ratio);

            Goods &loss = m_goods[l.loss()];
            double lossBefore = 0.0;
            double lossAuxBefore = 0.0;
            if (loss.found || !createLossRow(l, g, loss)) {
                lossBefore = loss.stock;
                lossAuxBefore = loss.auxStock;
                loss.stock = round4(lossBefore + l.quantity);
                loss.auxStock = round4(lossAuxBefore + l.auxQuantity);
                stock.exec({{"stock", loss.stock}, {"aux", loss.auxStock}, {"k", loss.rowKey}});
            }
            writeLedgerLine(ledger, l, lossLocation, QStringLiteral("入库"), m_in.billId, loss.stock, lossBefore,
                            loss.auxStock, lossAuxBefore, loss.mnemonic, loss.ratio);
        }
    }

    // The goods' first loss: a goods row at 报损仓 holding the line's
    // quantities, which `loss` then holds. False when another workstation created it meanwhile; `loss`
    // then holds that row, locked, for the caller to add to.
    bool createLossRow(const Line &l, const Goods &source, Goods &loss)
    {
        // Without an auxiliary quantity there is no ratio to derive; the
        // line's own, or its goods row's, stands.
        std::optional<double> ratio = l.ratio ? l.ratio : source.ratio;
        if (l.auxQuantity != 0.0)
            ratio = QString::number(l.quantity / l.auxQuantity, 'g', 15).toDouble();
        const QString mnemonic = ChnToPY(l.name.trimmed());
        const double quantity = round4(l.quantity);
        const double auxQuantity = round4(l.auxQuantity);
        if (!m_insertGoods) {
            m_insertGoods.emplace(m_db, QStringLiteral("insert into 货品目录 (编号, 名称, 规格, 单位, 辅助单位, 辅助库存, 库存, "
                                                       "进货价, 出货价, ID, 条码, 仓位, 供应商, 类别, 换算比率, 警戒库存, 助记码) "
                                                       "values (:no, :name, :spec, :unit, :auxUnit, :aux, :stock, :price, "
                                                       ":price2, :id, :barcode, :loc, :supplier, :category, :ratio, :alert, "
                                                       ":py) ON CONFLICT (编号, 名称, 仓位) DO NOTHING"));
        }
        Sql &q = *m_insertGoods;
        q.exec({{"no", l.no.trimmed()},
                {"name", l.name.trimmed()},
                {"spec", l.spec},
                {"unit", l.unit},
                {"auxUnit", l.auxUnit},
                {"aux", auxQuantity},
                {"stock", quantity},
                {"price", round4(l.price)},
                {"price2", round4(l.price)},
                {"id", source.goodsId},
                {"barcode", l.barcode},
                {"loc", lossLocation},
                {"supplier", l.supplier},
                {"category", l.category},
                {"ratio", numberOrNull(ratio)},
                {"alert", l.quantity},
                {"py", mnemonic}});
        if (q.rowsAffected() == 0) {
            loss = readGoodsRow(l.loss());
            if (!loss.found)
                throw DbError(QStringLiteral("货品目录中找不到报损仓的货品：%1").arg(l.no));
            return false;
        }
        loss.found = true;
        loss.rowKey = lastInsertKey(q);
        loss.stock = quantity;
        loss.auxStock = auxQuantity;
        loss.mnemonic = mnemonic;
        loss.goodsId = source.goodsId;
        loss.ratio = ratio;
        return true;
    }

    void writeLedgerLine(LedgerLineWriter &ledger, const Line &l, const QString &location, const QString &type,
                         const QString &id, double after, double before, double auxAfter, double auxBefore,
                         const QString &mnemonic, const std::optional<double> &ratio)
    {
        ledger.insertintoming();
        ledger.bind({{"pjNo", l.no},
                     {"pjName", l.name},
                     {"pjGg", l.spec},
                     {"pjUnit", l.unit},
                     {"pjPrice", l.price},
                     {"pjAmount", l.quantity},
                     {"pjMoney", l.amount},
                     {"onlyID", id},
                     {"cangwei", location},
                     {"fuzhushuliang", l.auxQuantity},
                     {"fuzhudanwei", l.auxUnit},
                     {"leibie", l.category},
                     {"gongyingshang", l.supplier},
                     {"tiaoma", l.barcode},
                     {"jiecun", after},
                     {"yuanyoukucun", before},
                     {"leixing", type},
                     {"huansuanbilv", numberOrNull(ratio)},
                     {"fuzhukucunjiecun", auxAfter},
                     {"yuanyoufuzhushuliang", auxBefore},
                     {"pinyinma", mnemonic}});
        ledger.exec();
    }

    void markApproved()
    {
        const int changed = execute(m_db,
                                    QStringLiteral("update 货品报损单 set 审核人 = :auditor, 审核日期 = :date, 当前状态 = '已审核' "
                                                   "where ID = :id and 当前状态 = :pending"),
                                    {{"auditor", m_in.auditor}, {"date", m_in.date}, {"id", m_in.billId},
                                     {"pending", pendingState}});
        if (changed == 0)
            throw Refusal(lossNotPendingText);
    }

    QSqlDatabase m_db;
    const LossApproval &m_in;
    QString m_billNo, m_department, m_deptCode, m_remark;
    QString m_outLedgerId;
    QList<Line> m_lines;
    QMap<GoodsKey, Goods> m_goods;
    std::optional<Sql> m_select;
    std::optional<Sql> m_selectBlank;
    std::optional<Sql> m_insertGoods;
};

QString sumText(const QSqlDatabase &db, const char *column, const QString &billId)
{
    const QVariant v = scalar(db, QStringLiteral("select sum(%1) from 货品报损明细 where ID = :id").arg(QString::fromUtf8(column)),
                              {{"id", billId}});
    return picker::numberText(v.isNull() ? 0.0 : v.toDouble());
}

} // namespace

QString lossShortageText(const QString &no, const QString &name)
{
    return QStringLiteral("货品编号:") + no + QStringLiteral("名称:") + name + QStringLiteral("库存不足,操作被取消");
}

QList<LossReport> pendingLossReports(const QSqlDatabase &db)
{
    Sql q(db, QStringLiteral("select %1 from 货品报损单 where 当前状态 = :state order by 日期 desc, 流水号 desc").arg(reportColumns));
    q.exec({{"state", pendingState}});
    return readReports(q);
}

QList<LossReport> pendingLossReportsByEntry(const QSqlDatabase &db)
{
    Sql q(db, QStringLiteral("select %1 from 货品报损单 where 当前状态 = :state order by 流水号").arg(reportColumns));
    q.exec({{"state", pendingState}});
    return readReports(q);
}

QList<LossReport> searchLossReports(const QSqlDatabase &db, LossSearch mode, const QString &text,
                                    const QString &from, const QString &to)
{
    QString column;
    switch (mode) {
    case LossSearch::ByBillNo: column = QStringLiteral("单据编号"); break;
    case LossSearch::ByDepartment: column = QStringLiteral("报损部门"); break;
    case LossSearch::ByClerk: column = QStringLiteral("开单员"); break;
    case LossSearch::All: break;
    }
    const bool filtered = !column.isEmpty() && !text.isEmpty();
    QString statement = QStringLiteral("select %1 from 货品报损单 where 当前状态 = :state").arg(reportColumns);
    if (filtered)
        statement += QStringLiteral(" and ") + dialect::likeClause(db, column, QStringLiteral(":text"));
    statement += QStringLiteral(" and 日期 between :d1 and :d2 order by 日期 desc, 流水号 desc");
    Sql q(db, statement);
    q.bind({{"state", pendingState}, {"d1", from}, {"d2", to}});
    if (filtered)
        q.bind("text", dialect::containsPattern(text));
    q.exec();
    return readReports(q);
}

QList<LossLine> lossLines(const QSqlDatabase &db, const QString &billId)
{
    Sql q(db, QStringLiteral("select ID, 流水号, 编号, 名称, 规格, 单位, 数量, 单价, 金额, 仓位, 供应商, 类别, 辅助数量, 辅助单位 "
                             "from 货品报损明细 where ID = :id order by 流水号"));
    q.exec({{"id", billId}});
    QList<LossLine> lines;
    while (q.next()) {
        LossLine l;
        l.id = q.text(0);
        l.rowKey = q.text(1);
        l.no = q.text(2);
        l.name = q.text(3);
        l.spec = q.text(4);
        l.unit = q.text(5);
        l.quantity = numText(q.value(6));
        l.price = numText(q.value(7));
        l.amount = numText(q.value(8));
        l.location = q.text(9);
        l.supplier = q.text(10);
        l.category = q.text(11);
        l.auxQuantity = numText(q.value(12));
        l.auxUnit = q.text(13);
        lines << l;
    }
    return lines;
}

double recomputeLossTotal(const QSqlDatabase &db, const QString &billId)
{
    Transaction tx(db);
    const QVariant sum = scalar(db, QStringLiteral("select sum(金额) from 货品报损明细 where ID = :id"), {{"id", billId}});
    const double total = round4(sum.isNull() ? 0.0 : sum.toDouble());
    execute(db, QStringLiteral("update 货品报损单 set 金额合计 = :total where ID = :id"), {{"total", total}, {"id", billId}});
    tx.commit();
    return total;
}

int deleteLossLine(const QSqlDatabase &db, const QString &rowKey)
{
    return execute(db, QStringLiteral("delete from 货品报损明细 where 流水号 = :k"), {{"k", rowKey.toLongLong()}});
}

bool cancelLossReport(const QSqlDatabase &db, const QString &rowKey)
{
    return execute(db, QStringLiteral("update 货品报损单 set 当前状态 = '取消' where 流水号 = :k and 当前状态 = :pending"),
                   {{"k", rowKey.toLongLong()}, {"pending", pendingState}})
        > 0;
}

LossApprovalResult approveLossReport(const QSqlDatabase &db, const LossApproval &approval)
{
    return Approval(db, approval).run();
}

report::Report lossReportPrint(const QSqlDatabase &db, const QString &billId)
{
    PrintHeader h;
    {
        Sql q(db, QStringLiteral("select 单据编号, 日期, 报损部门, 摘要, 财务, 开单员 from 货品报损单 where ID = :id"));
        q.exec({{"id", billId}});
        if (!q.next())
            throw DbError(QStringLiteral("找不到报损单：%1").arg(billId));
        h.billNo = q.text(0);
        h.date = q.text(1);
        h.partner = q.text(2);
        h.remark = q.text(3);
        // The signature lines: 报损部门, 财务 and, as 负责人, the clerk.
        h.people.insert(QStringLiteral("ComboBox5"), q.text(2));
        h.people.insert(QStringLiteral("ComboBox9"), q.text(4));
        h.people.insert(QStringLiteral("ComboBox2"), q.text(5));
    }
    h.totalAmount = sumText(db, "金额", billId);
    h.totalQuantity = sumText(db, "数量", billId);
    h.totalAuxQuantity = sumText(db, "辅助数量", billId);
    const QList<PrintLine> lines = storedPrintLines(db, 4, billId);
    return buildInternalBillReport(4, h, lines);
}

} // namespace okv::internal
