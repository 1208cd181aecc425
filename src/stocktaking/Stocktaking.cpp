#include "Stocktaking.h"

#include "BatchWrites.h"
#include "BillDate.h"
#include "BillLines.h"
#include "BillNumbers.h"
#include "Clock.h"
#include "GoodsStock.h"
#include "Numeric.h"
#include "RecordIds.h"
#include "platform/db/SaveRule.h"
#include "StockLedger.h"
#include "StockNotice.h"
#include "gUnitVemtrix.h"
#include "platform/db/Dialect.h"

#include <QList>
#include <cmath>
#include <optional>

namespace okv::stocktaking {

namespace {

const QString goodsTable = QStringLiteral("货品目录");
const QString countColumn = QStringLiteral("盘点库存");
const QString numberColumn = QStringLiteral("单据编号");
const QString takeWord = QStringLiteral("盘点");
const QString inHouse = QStringLiteral("公司内部");

QString badCountText(const QString &no)
{
    return QStringLiteral("货品编号为") + no + QStringLiteral("实盘数量有问题操作被取消");
}

// The scope's condition on 货品目录 beyond "counted", and its bound pattern.
struct ScopeFilter {
    QString condition;
    QString pattern;
};

ScopeFilter filterOf(const QSqlDatabase &db, const TakeScope &scope)
{
    if (scope.isAll())
        return {};
    return {QStringLiteral(" and ") + dialect::likeClause(db, QStringLiteral("类别"), QStringLiteral(":category")),
            dialect::containsPattern(scope.category)};
}

void bindScope(Sql &q, const ScopeFilter &f)
{
    if (!f.condition.isEmpty())
        q.bind("category", f.pattern);
}

// A counted quantity as a number: digits and points only, one number.
std::optional<double> countOf(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || !Is_Numeric(t))
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// A counted goods row as read, locked.
struct Counted {
    qlonglong rowKey = 0;
    QString no, name, spec, unit, location, mnemonic;
    QString countText;
    double book = 0, auxBook = 0, price = 0, count = 0;
    std::optional<double> ratio; // as stored; NULL stays NULL in the ledger

    // Quantity per auxiliary unit; an empty or 0 ratio counts one-to-one.
    double aux(double quantity) const
    {
        return ratio && *ratio != 0.0 ? quantity / *ratio : quantity;
    }
    // Unrounded like the stock, so that the book stock plus it is the count.
    double difference() const { return addStock(count, -book); }
};

double numberOf(const QVariant &v)
{
    return v.isNull() ? 0.0 : v.toDouble();
}

using okv::lines::storedText;

// A refusal met inside the transaction: it rolls back, then is told.
struct Refusal {
    QString text;
};

// The stocktake as the form holds it: its scope, 负责人 and date (the counts
// wait in the goods rows, and the first press that posted them cleared them).
BillPress pressOf(const TakeInput &in)
{
    return {in.entry, {in.scope.category, in.manager, in.date}, in.billNo};
}

// One counted row of the scope is enough to know that counts wait.
bool countsWait(const QSqlDatabase &db, const TakeScope &scope)
{
    const ScopeFilter f = filterOf(db, scope);
    Sql q(db, QStringLiteral("select 1 from 货品目录 where 盘点库存 <> ''") + f.condition + QStringLiteral(" limit 1"));
    bindScope(q, f);
    q.exec();
    return q.next();
}

// A stocktake's figures follow the notice of an earlier press. Counts entered
// since that press stored its take (the form's content cannot show them) are
// a take of their own.
SaveRule ruleOf(const QSqlDatabase &db, const TakeInput &in)
{
    return {.table = takeTable, .reportKept = true, .waitingSince = [db, &in] { return countsWait(db, in.scope); }};
}

class Posting {
public:
    Posting(const QSqlDatabase &db, const TakeInput &input) : m_db(db), m_input(input) {}

    TakeResult run()
    {
        TakeResult result = saveBill<TakeResult>(m_db, ruleOf(m_db, m_input), pressOf(m_input), [this](BillSave &save) {
            try {
                return post(save);
            } catch (const Refusal &r) {
                return refused(r.text);
            } catch (const okv::lines::Refusal &r) {
                return refused(r.text);
            }
        });
        result.nextNo = nextTakeNumber(m_db);
        return result;
    }

    static TakeResult refused(const QString &message)
    {
        TakeResult result;
        result.message = message;
        return result;
    }

private:
    TakeResult post(BillSave &save)
    {
        if (m_input.currentCount.contains(QLatin1Char('.')))
            throw Refusal{badCountText(m_input.currentNo)};
        TakeResult result;
        const QDateTime now = utcNow().toLocalTime();
        // The form gives none: the take is dated the day it is made.
        std::optional<BillDate> day;
        if (m_input.date.trimmed().isEmpty())
            day = BillDate::of(now.date());
        else if (!(day = BillDate::parse(m_input.date)))
            throw Refusal{BillDate::refusalText(QStringLiteral("日期"), m_input.date)};
        const QString date = day->text();
        const QString time = now.toString(QStringLiteral("hh:mm:ss"));

        save.transact([&] {
            result = TakeResult{};
            const QList<Counted> rows = readCounted();
            if (rows.isEmpty())
                throw Refusal{noCountText};
            for (const Counted &c : rows) {
                result.quantityTotal = addStock(result.quantityTotal, c.difference());
                result.amountTotal += round4(c.price * c.difference());
            }
            result.amountTotal = round4(result.amountTotal);
            result.rows = int(rows.size());
            result.billId = newRecordId();
            result.billNo = insertBill(result, date, time);
            result.ledgerNo = writeAll(rows, result, *day);
            noteStockMoved(m_db);
            return result.billId;
        });
        result.message = QStringLiteral("库存盘点完毕盈亏数量为:") + numberText(result.quantityTotal)
                         + QStringLiteral("盈亏金额为") + numberText(result.amountTotal);
        return result;
    }

    // Every counted row of the scope, locked, in 流水号 order. A count that is
    // no number refuses the whole posting before anything is written.
    QList<Counted> readCounted()
    {
        const ScopeFilter f = filterOf(m_db, m_input.scope);
        Sql q(m_db, QStringLiteral("select 流水号, 编号, 名称, 规格, 单位, 仓位, 库存, 辅助库存, 盘点库存, 进货价, "
                                   "换算比率, 助记码 from 货品目录 where 盘点库存 <> ''")
                        + f.condition + QStringLiteral(" order by 流水号") + dialect::forUpdate(m_db));
        bindScope(q, f);
        q.exec();
        QList<Counted> rows;
        while (q.next()) {
            Counted c;
            c.rowKey = q.value(0).toLongLong();
            c.no = storedText(q.value(1));
            c.name = storedText(q.value(2));
            c.spec = storedText(q.value(3));
            c.unit = storedText(q.value(4));
            c.location = storedText(q.value(5));
            c.book = numberOf(q.value(6));
            c.auxBook = numberOf(q.value(7));
            c.countText = storedText(q.value(8));
            c.price = numberOf(q.value(9));
            if (!q.value(10).isNull())
                c.ratio = q.value(10).toDouble();
            c.mnemonic = storedText(q.value(11));
            const std::optional<double> count = countOf(c.countText);
            if (!count)
                throw Refusal{badCountText(c.no)};
            c.count = *count;
            rows << c;
        }
        return rows;
    }

    QString insertBill(const TakeResult &r, const QString &date, const QString &time)
    {
        const QList<std::pair<QString, QVariant>> values{{QStringLiteral("日期"), date},
                                                         {QStringLiteral("负责人"), storedText(m_input.manager)},
                                                         {QStringLiteral("盈亏金额"), r.amountTotal},
                                                         {QStringLiteral("盈亏数量"), r.quantityTotal},
                                                         {QStringLiteral("ID"), r.billId},
                                                         {QStringLiteral("时间"), time}};
        const QString typed = m_input.billNo.trimmed();
        std::optional<QString> stored;
        if (!typed.isEmpty())
            stored = insertNumberedRow(m_db, takeTable, numberColumn, typed, values);
        // An empty number, or a taken one without a sequence to raise, takes the next.
        if (!stored)
            stored = insertNumberedRow(m_db, takeTable, numberColumn, nextTakeNumber(m_db), values);
        return *stored;
    }

    // The ledger header, then per row the stock, the 盘点明细 line and the
    // ledger line, a batch a statement. Returns the ledger number.
    QString writeAll(const QList<Counted> &rows, const TakeResult &r, const BillDate &date)
    {
        LedgerWriter ledger(m_db);
        const WrittenLedger header = ledger.writeHeader({.kind = LedgerKind::Stocktaking,
                                                         .date = date,
                                                         .cause = takeWord,
                                                         .billNo = r.billNo,
                                                         .billId = r.billId,
                                                         .madeBy = storedText(m_input.manager),
                                                         .auditor = QStringLiteral(""),
                                                         .remark = QStringLiteral(""),
                                                         .party = inHouse,
                                                         .partyCode = inHouse,
                                                         .contact = QStringLiteral(""),
                                                         .phone = QStringLiteral("")});

        RowUpdater stock(m_db, goodsTable, QStringLiteral("流水号"),
                         {{QStringLiteral("库存"), QStringLiteral("double precision")},
                          {QStringLiteral("辅助库存"), QStringLiteral("double precision")},
                          {countColumn, QStringLiteral("text")}});
        RowInserter lines(m_db, takeLineTable,
                          {QStringLiteral("ID"), QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("规格"),
                           QStringLiteral("仓位"), QStringLiteral("单位"), QStringLiteral("数量"), QStringLiteral("单价"),
                           QStringLiteral("金额"), QStringLiteral("实盘数量"), QStringLiteral("盘盈盘亏"),
                           QStringLiteral("盘盈亏金额"), QStringLiteral("辅助数量")});
        for (const Counted &c : rows) {
            const double diff = c.difference();
            const double auxAfter = addStock(0.0, c.aux(c.count));
            const double auxBook = c.aux(c.book);
            stock.add(c.rowKey, {c.count, auxAfter, QStringLiteral("")});
            lines.add({r.billId, c.no, c.name, c.spec, c.location, c.unit, c.book, round4(c.price),
                       round4(c.price * c.book), c.count, diff, round4(c.price * diff), auxBook});
            // 辅助数量 is the book's, as the 盘点明细 line has it.
            ledger.add(header, {.goods = {c.no, c.name, c.location},
                                .spec = c.spec,
                                .unit = c.unit,
                                .auxUnit = QStringLiteral(""),
                                .category = QStringLiteral(""),
                                .supplier = QStringLiteral(""),
                                .barcode = QStringLiteral(""),
                                .mnemonic = c.mnemonic,
                                .quantity = diff,
                                .auxQuantity = auxBook,
                                .price = c.price,
                                .amount = c.price * diff,
                                .stock = {c.book, c.count, c.auxBook, auxAfter},
                                .ratio = c.ratio});
        }
        stock.flush();
        lines.flush();
        ledger.flush();
        return header.billNo;
    }

    QSqlDatabase m_db;
    const TakeInput &m_input;
};

} // namespace

TakeResult checkStocktake(const QSqlDatabase &db, const TakeInput &input)
{
    TakeResult result = saveBill<TakeResult>(db, ruleOf(db, input), pressOf(input), [&](BillSave &) {
        TakeResult checked;
        if (input.currentCount.contains(QLatin1Char('.')))
            checked.message = badCountText(input.currentNo);
        else if (!countsWait(db, input.scope))
            checked.message = noCountText;
        return checked;
    });
    // Stored by an earlier press: the form shows the next number.
    if (result.saved)
        result.nextNo = nextTakeNumber(db);
    return result;
}

TakeResult postStocktake(const QSqlDatabase &db, const TakeInput &input)
{
    return Posting(db, input).run();
}

QString nextTakeNumber(const QSqlDatabase &db)
{
    return nextBillNumber(db, takeTable, numberColumn, QStringLiteral("PD-"));
}

CountStoreResult storeCount(const QSqlDatabase &db, qlonglong rowKey, const QString &count, CountStore how)
{
    CountStoreResult result;
    if (how == CountStore::GridLeft) {
        if (count.isEmpty())
            return result;
        if (count.contains(QLatin1Char('.'))) {
            result.message = QStringLiteral("货品实盘数量有问题");
            return result;
        }
    }
    try {
        executeWrite(db, QStringLiteral("update 货品目录 set 盘点库存 = :count where 流水号 = :key"),
                     {{"count", storedText(count)}, {"key", rowKey}});
    } catch (const DbError &e) {
        // The clerk typed a count, not a change of the catalogue.
        throw e.toldAs(QStringLiteral("保存实盘数量"));
    }
    result.stored = true;
    return result;
}

int clearCounts(const QSqlDatabase &db, const TakeScope &scope)
{
    // Rows not counted are left as they are: '' and NULL both mean not counted.
    const ScopeFilter f = filterOf(db, scope);
    // Run like a posting, with the rows locked first in the order every
    // posting locks goods rows (by key), so that neither waits for the other
    // in a circle; when the server ends it for a deadlock all the same, it
    // runs again.
    return transact(db, [&] {
        if (const QString lock = dialect::forUpdate(db); !lock.isEmpty()) {
            Sql locked(db, QStringLiteral("select count(*) from (select 1 from 货品目录 where 盘点库存 <> ''") + f.condition
                               + QStringLiteral(" order by 编号, 名称, 仓位") + lock + QStringLiteral(") as locked"));
            bindScope(locked, f);
            locked.exec();
        }
        Sql q(db, QStringLiteral("update 货品目录 set 盘点库存 = '' where 盘点库存 <> ''") + f.condition);
        bindScope(q, f);
        q.exec();
        return q.rowsAffected();
    });
}

} // namespace okv::stocktaking
