#include "DateRewrite.h"

#include "platform/DayText.h"
#include "platform/db/BulkSql.h"

#include <QDate>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <optional>

namespace okv::setup {

namespace {

std::atomic<int> stretchMs{1000};

// A date column of a bill or of the ledger's headers. `reversible`: a bill
// that 红字反冲 takes back, so that it can be entered again with a date
// that reads. `approval`: an approval date, empty on a bill still pending.
struct BillDateColumn {
    const char *table;
    const char *column;
    bool reversible;
    bool approval;
};

// Bills that share one ID (a workshop transfer with the requisition and the
// receipt it saved) are named by the first of their tables here.
const BillDateColumn billDateColumns[] = {
    {"调拨单", "日期", true, false},          {"货品报损单", "日期", true, false},
    {"货品报损单", "审核日期", true, true},   {"车间领用", "日期", true, false},
    {"成品入库单", "日期", true, false},      {"次品返工单", "日期", true, false},
    {"借出单", "日期", true, false},          {"归还单", "日期", true, false},
    {"赠送单", "日期", true, false},          {"采购订单", "日期", false, false},
    {"采购订单", "审核日期", false, true},    {"采购单", "日期", false, false},
    {"采购入库单", "开单日期", true, false},  {"采购退货单", "日期", true, false},
    {"采购退货单", "审核日期", true, true},   {"销售订单", "日期", false, false},
    {"销售单", "日期", true, false},          {"销售退货单", "日期", true, false},
    {"销售退货单", "审核日期", true, true},   {"货品调拨单", "日期", true, false},
    {"盘点单", "日期", false, false},         {"出入库单", "制单日期", false, false},
    {"出入库单", "审核日期", false, true},
};

// The 引用类别 that each posting writes into its ledger headers, with the
// table whose 单据编号 its 引用单号 is: a header that lost its 引用ID is
// still that bill's.
const std::pair<const char *, const char *> ledgerWords[] = {
    {"车间领用", "车间领用"},   {"成品入库", "成品入库单"}, {"次品返工", "次品返工单"}, {"货品报损", "货品报损单"},
    {"货品借出", "借出单"},     {"货品归还", "归还单"},     {"货品赠送", "赠送单"},     {"采购进货", "采购入库单"},
    {"采购退货", "采购退货单"}, {"货品销售", "销售单"},     {"销售退货", "销售退货单"}, {"货品调拨", "货品调拨单"},
    {"盘点", "盘点单"},
};

const QString ledgerTable = QStringLiteral("出入库单");
const QString stocktakeTable = QStringLiteral("盘点单");
// The first stretch of a column, and the fewest keys a stretch takes.
constexpr qint64 firstStretchKeys = 1000;
constexpr qint64 fewestStretchKeys = 100;
// Old and new spellings sent a statement.
constexpr int spellingsPerInsert = 400;

// The days that the two stock ledgers' date boxes offer (QDateEdit's own
// bounds): a header that no range of them counts is counted nowhere. (A
// range that ends on the last has an end, 10000-01-01, that sorts before
// the years 2000 to 9999 and counts none of them.)
const QDate firstOfferedDay(1752, 9, 14);
const QDate lastOfferedDay(9999, 12, 31);

QString isoText(const QDate &day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// The keys of the next stretch: as many as the last one's pace does in the
// time a stretch aims at, growing at most fourfold and shrinking at most to
// an eighth, so that one stretch that went unusually fast or slow does not
// throw the next far off.
qint64 nextStretchKeys(qint64 keys, qint64 tookNs, qint64 aimNs)
{
    const double wanted = double(keys) * double(aimNs) / double(std::max<qint64>(tookNs, 1000));
    const double bounded = std::clamp(wanted, double(keys) / 8, double(keys) * 4);
    return std::max(fewestStretchKeys, qint64(bounded));
}

// The date texts of a bill that the upgrade could not read.
struct UnreadBill {
    QString id;
    QString table;
    QString number;
    bool reversible = false;
    bool reversed = false;      // 是否红冲 on its header: taken back already
    QStringList dates;          // 日期“昨天”
    QList<qlonglong> ledger;    // keys of its ledger headers folded in by number
    QString figures;            // a stocktake's: what its date means for the ledgers
};

QString shownText(const QVariant &v)
{
    return v.toString().trimmed().isEmpty() ? QStringLiteral("（空）") : v.toString();
}

QString unreadLine(const UnreadBill &b)
{
    const QString what = QStringLiteral("%1 %2 的%3不是有效的日期，未改动")
                             .arg(b.table, b.number, b.dates.join(QStringLiteral("、")));
    if (b.table == ledgerTable)
        return what + QStringLiteral("：这条出入库记录不属于任何单据，请核对");
    if (b.table == stocktakeTable)
        return what + QStringLiteral("：盘点单不能红字反冲，也不能修改；货品的库存已按盘点改好，与日期无关。") + b.figures;
    if (!b.reversible)
        return what + QStringLiteral("，请核对该单据");
    if (b.reversed)
        return what + QStringLiteral("：该单据已红字反冲，不必再冲；需要时请以有效的日期重新录入");
    return what + QStringLiteral("：单据的日期不能直接修改，请在%1的列表中红字反冲该单据，再重新录入").arg(b.table);
}

class DateRewrite {
public:
    DateRewrite(const QSqlDatabase &db, const ProgressFn &progress)
        : m_db(db), m_driver(driverOf(db)), m_progress(progress), m_aimNs(qint64(stretchMs.load()) * 1000000)
    {
    }

    QStringList all()
    {
        m_sinceSaid.start();
        runStatement(m_db, m_driver == Driver::PostgreSQL
                               ? QStringLiteral("CREATE TEMP TABLE okv_day_map (old text PRIMARY KEY, new text) ON COMMIT DROP")
                               : QStringLiteral("CREATE TEMP TABLE okv_day_map (old TEXT PRIMARY KEY, new TEXT)"));
        QStringList done;
        for (const BillDateColumn &c : billDateColumns)
            if (const QString line = rewrite(c); !line.isEmpty())
                done << line;
        foldLedger();
        runStatement(m_db, QStringLiteral("DROP TABLE okv_day_map"));
        if (m_bills.isEmpty())
            return done;
        for (UnreadBill &b : m_bills)
            if (b.table == stocktakeTable)
                b.figures = stocktakeFigures(b);
        QList<const UnreadBill *> named;
        for (const UnreadBill &b : std::as_const(m_bills))
            named << &b;
        std::sort(named.begin(), named.end(), [](const UnreadBill *a, const UnreadBill *b) {
            return std::pair(a->table, a->number) < std::pair(b->table, b->number);
        });
        // The list can run long: how long comes first.
        done << QStringLiteral("以下 %1 张单据的日期无法识别，已原样保留：").arg(named.size());
        for (const UnreadBill *b : std::as_const(named))
            done << unreadLine(*b);
        return done;
    }

private:
    void say(const QString &line)
    {
        if (m_progress)
            m_progress(line);
        m_sinceSaid.start();
    }

    void fillMap(const QList<std::pair<QString, QVariant>> &rows)
    {
        execute(m_db, QStringLiteral("delete from okv_day_map"));
        for (qsizetype at = 0; at < rows.size(); at += spellingsPerInsert) {
            const qsizetype n = std::min<qsizetype>(spellingsPerInsert, rows.size() - at);
            QList<QVariant> values;
            for (qsizetype i = at; i < at + n; ++i)
                values << rows[i].first << rows[i].second;
            BulkSql(m_db, QStringLiteral("insert into okv_day_map (old, new) values ")
                              + QStringList(n, QStringLiteral("(?,?)")).join(QLatin1Char(',')))
                .exec(values);
        }
    }

    // One column in one pass: its spellings read once, those that do not read
    // named with their bills, those that read rewritten through the map by a
    // statement per stretch of keys, with the column's indexes dropped meanwhile.
    QString rewrite(const BillDateColumn &c)
    {
        const QString table = QString::fromUtf8(c.table);
        const QString column = QString::fromUtf8(c.column);
        say(QStringLiteral("正在检查表 %1 的%2……").arg(table, column));
        QList<std::pair<QString, QVariant>> spellings; // old, new; new null: unread
        bool unreadNull = false;
        qint64 rows = 0, toRewrite = 0, readable = 0, unread = 0;
        {
            Sql q(m_db, QStringLiteral("select %1, count(*) from %2 group by %1").arg(column, table));
            q.exec();
            while (q.next()) {
                const QVariant v = q.value(0);
                const qint64 n = q.value(1).toLongLong();
                rows += n;
                const QString text = v.toString();
                const bool blank = v.isNull() || text.trimmed().isEmpty();
                const std::optional<QDate> day = blank ? std::nullopt : readDayText(text);
                if (day) {
                    const QString canonical = isoText(*day);
                    if (canonical != text) {
                        spellings.append({text, canonical});
                        toRewrite += n;
                        ++readable;
                    }
                } else if (!(c.approval && blank)) {
                    unread += n;
                    if (v.isNull())
                        unreadNull = true;
                    else
                        spellings.append({text, QVariant()});
                }
            }
        }
        if (spellings.isEmpty() && !unreadNull) {
            say(QStringLiteral("表 %1 的%2：%3 行，无需改写").arg(table, column).arg(rows));
            return {};
        }
        fillMap(spellings);
        nameUnread(c, table, column, unreadNull);
        if (toRewrite == 0) {
            say(QStringLiteral("表 %1 的%2：%3 行，无需改写；其中 %4 行的日期无法识别，原样保留，升级结束时逐张列出")
                    .arg(table, column)
                    .arg(rows)
                    .arg(unread));
            return {};
        }
        say(QStringLiteral("正在改写表 %1 的%2：%3 行中的 %4 行（%5 种写法）……")
                .arg(table, column)
                .arg(rows)
                .arg(toRewrite)
                .arg(readable));
        // Every index that holds the column would take a new entry per row
        // rewritten: made again from the schema once the column is done.
        const QList<SchemaIndex> indexes = schemaIndexesNaming(table, column, m_driver);
        for (const SchemaIndex &ix : indexes)
            runStatement(m_db, QStringLiteral("DROP INDEX IF EXISTS %1").arg(ix.name));
        const qint64 rewritten = rewriteInStretches(table, column, toRewrite);
        for (const SchemaIndex &ix : indexes) {
            say(QStringLiteral("正在重建表 %1 的索引 %2……").arg(table, ix.name));
            runStatement(m_db, ix.statement);
        }
        return QStringLiteral("表 %1 的%2改写为 yyyy-MM-dd 格式：%3 行").arg(table, column).arg(rewritten);
    }

    // The rows whose date reads, a stretch of keys a statement, each stretch
    // sized by how long the one before took.
    qint64 rewriteInStretches(const QString &table, const QString &column, qint64 toRewrite)
    {
        qlonglong low = 0, high = 0;
        {
            Sql q(m_db, QStringLiteral("select min(流水号), max(流水号) from %1").arg(table));
            q.exec();
            if (q.next()) {
                low = q.value(0).toLongLong();
                high = q.value(1).toLongLong();
            }
        }
        Sql update(m_db, QStringLiteral("update %1 set %2 = okv_day_map.new from okv_day_map "
                                        "where %1.%2 = okv_day_map.old and okv_day_map.new is not null "
                                        "and %1.流水号 > :from and %1.流水号 <= :to")
                             .arg(table, column));
        qint64 rewritten = 0;
        qint64 keys = firstStretchKeys;
        for (qlonglong from = low - 1; from < high;) {
            const qlonglong to = std::min<qlonglong>(high, from + keys);
            QElapsedTimer stretch;
            stretch.start();
            update.exec({{"from", from}, {"to", to}});
            rewritten += update.rowsAffected();
            from = to;
            keys = nextStretchKeys(keys, stretch.nsecsElapsed(), m_aimNs);
            // Half a stretch's time since the last line: the first stretches,
            // small while their pace is learnt, do not each say one.
            if (m_sinceSaid.nsecsElapsed() >= m_aimNs / 2)
                say(QStringLiteral("表 %1 的%2：已改写 %3/%4 行").arg(table, column).arg(rewritten).arg(toRewrite));
        }
        return rewritten;
    }

    // The rows whose date the map holds no day for (or that have none).
    void nameUnread(const BillDateColumn &c, const QString &table, const QString &column, bool unreadNull)
    {
        const bool ledger = table == ledgerTable;
        const QString references = ledger ? QStringLiteral("%1.引用ID, %1.引用单号, %1.引用类别").arg(table)
                                          : QStringLiteral("'', '', ''");
        const QString reversed = reversedColumn(c);
        QString sql = QStringLiteral("select %1.ID, %1.单据编号, %1.%2, %1.流水号, %3, %4 from %1 "
                                     "join okv_day_map on %1.%2 = okv_day_map.old where okv_day_map.new is null")
                          .arg(table, column, references, reversed);
        if (unreadNull)
            sql += QStringLiteral(" union all select ID, 单据编号, %2, 流水号, %3, %4 from %1 where %2 is null")
                       .arg(table, column, references, reversed);
        Sql q(m_db, sql);
        q.exec();
        while (q.next()) {
            const QString date = QStringLiteral("%1“%2”").arg(column, shownText(q.value(2)));
            if (ledger) {
                m_ledger.append({q.value(3).toLongLong(), q.text(0), q.text(1), q.text(4), q.text(5), q.text(6), date});
                continue;
            }
            addDate(q.text(0), table, q.text(1), c.reversible, q.value(7).toInt() != 0, date);
        }
    }

    // The column that says whether a bill of `c`'s table was red-reversed
    // (是否红冲, which only bills that can be reversed have), in a select of
    // that table.
    static QString reversedColumn(const BillDateColumn &c)
    {
        return c.reversible && QString::fromUtf8(c.table) != ledgerTable
                   ? QStringLiteral("%1.是否红冲").arg(QString::fromUtf8(c.table))
                   : QStringLiteral("0");
    }

    UnreadBill &addDate(const QString &id, const QString &table, const QString &number, bool reversible, bool reversed,
                        const QString &date)
    {
        auto it = m_byId.constFind(id);
        if (it == m_byId.cend() || id.isEmpty()) {
            m_bills.append({id, table, number, reversible, false, {}, {}, {}});
            it = m_byId.insert(id.isEmpty() ? QStringLiteral("\n%1").arg(m_bills.size()) : id, m_bills.size() - 1);
        }
        UnreadBill &b = m_bills[*it];
        // Parts saved under one ID are reversed together.
        b.reversed = b.reversed || reversed;
        if (!b.dates.contains(date))
            b.dates << date;
        return b;
    }

    // The IDs of the bills that headers without an 引用ID name by their
    // 引用单号 and 引用类别, by table and number.
    QHash<QString, QString> idsByNumber()
    {
        QHash<QString, QSet<QString>> numbers; // table: numbers
        for (const LedgerDate &l : std::as_const(m_ledger)) {
            if (!l.reference.isEmpty() || l.referenceNo.isEmpty())
                continue;
            for (const auto &[word, table] : ledgerWords)
                if (l.referenceWord == QString::fromUtf8(word))
                    numbers[QString::fromUtf8(table)].insert(l.referenceNo);
        }
        QHash<QString, QString> ids; // table \n number: ID
        for (auto it = numbers.cbegin(); it != numbers.cend(); ++it) {
            QList<std::pair<QString, QVariant>> rows;
            for (const QString &n : it.value())
                rows.append({n, QVariant()});
            fillMap(rows);
            Sql q(m_db, QStringLiteral("select %1.ID, %1.单据编号 from %1 join okv_day_map on %1.单据编号 = okv_day_map.old")
                            .arg(it.key()));
            q.exec();
            while (q.next())
                if (!q.text(0).isEmpty())
                    ids.insert(it.key() + QLatin1Char('\n') + q.text(1), q.text(0));
        }
        return ids;
    }

    // A ledger header is named by the bill it posted, as the bill's lists
    // show it: by its 引用ID, or else by its 引用单号 and 引用类别; only a
    // header of no bill by its own number.
    void foldLedger()
    {
        if (m_ledger.isEmpty())
            return;
        const QHash<QString, QString> byNumber = idsByNumber();
        for (LedgerDate &l : m_ledger) {
            if (!l.reference.isEmpty())
                continue;
            for (const auto &[word, table] : ledgerWords)
                if (l.referenceWord == QString::fromUtf8(word))
                    l.reference = byNumber.value(QString::fromUtf8(table) + QLatin1Char('\n') + l.referenceNo);
            l.byNumber = !l.reference.isEmpty();
        }
        QStringList unknown;
        for (const LedgerDate &l : std::as_const(m_ledger))
            if (!l.reference.isEmpty() && !m_byId.contains(l.reference) && !unknown.contains(l.reference))
                unknown << l.reference;
        struct DatedBill {
            QString number;
            const BillDateColumn *column; // the first of its table
            bool reversed;
        };
        QHash<QString, DatedBill> bills; // by ID
        if (!unknown.isEmpty()) {
            QList<std::pair<QString, QVariant>> ids;
            for (const QString &id : std::as_const(unknown))
                ids.append({id, QVariant()});
            fillMap(ids);
            QSet<QString> asked;
            for (const BillDateColumn &c : billDateColumns) {
                const QString table = QString::fromUtf8(c.table);
                if (table == ledgerTable || asked.contains(table))
                    continue;
                asked.insert(table);
                Sql q(m_db, QStringLiteral("select %1.ID, %1.单据编号, %2 from %1 join okv_day_map on %1.ID = okv_day_map.old")
                                .arg(table, reversedColumn(c)));
                q.exec();
                while (q.next())
                    if (!bills.contains(q.text(0)))
                        bills.insert(q.text(0), {q.text(1), &c, q.value(2).toInt() != 0});
            }
        }
        for (const LedgerDate &l : std::as_const(m_ledger)) {
            const QString date = l.date.startsWith(QStringLiteral("制单日期"))
                                     ? QStringLiteral("出入库日期") + l.date.mid(4)
                                     : l.date;
            UnreadBill *into = nullptr;
            if (const auto it = m_byId.constFind(l.reference); !l.reference.isEmpty() && it != m_byId.cend()) {
                into = &m_bills[*it];
                // The header's copy of a date the bill is named for already.
                const QString copied = l.date.mid(l.date.indexOf(u'“'));
                if (!std::any_of(into->dates.cbegin(), into->dates.cend(), [&](const QString &d) { return d.endsWith(copied); }))
                    into->dates << date;
            } else if (const auto bill = bills.constFind(l.reference); !l.reference.isEmpty() && bill != bills.cend()) {
                into = &addDate(l.reference, QString::fromUtf8(bill->column->table), bill->number, bill->column->reversible,
                                bill->reversed, date);
            } else {
                addDate(l.id + QStringLiteral("\n出入库单"), ledgerTable, l.number, false, false, l.date);
                continue;
            }
            if (l.byNumber && !into->ledger.contains(l.key))
                into->ledger << l.key;
        }
    }

    // Where the two stock ledgers count a ledger header: in the ranges whose
    // first day's text is at most its 制单日期 and the day after whose last
    // day's text is above it, compared as the column compares (the date
    // need not be a day at all). That is every range holding the last
    // offered day whose text is at most the date; none when the date lies
    // before the first offered day or at or after the last.
    std::optional<QDate> countedOn(qlonglong key)
    {
        Sql atOrAfter(m_db, QStringLiteral("select count(*) from 出入库单 where 流水号 = :k and 制单日期 >= :d"));
        const auto from = [&](const QDate &day) {
            atOrAfter.exec({{"k", key}, {"d", isoText(day)}});
            return atOrAfter.next() && atOrAfter.value(0).toLongLong() > 0;
        };
        if (!from(firstOfferedDay) || from(lastOfferedDay))
            return std::nullopt;
        qint64 low = firstOfferedDay.toJulianDay(), high = lastOfferedDay.toJulianDay() - 1;
        while (low < high) {
            const qint64 mid = low + (high - low + 1) / 2;
            if (from(QDate::fromJulianDay(mid)))
                low = mid;
            else
                high = mid - 1;
        }
        return QDate::fromJulianDay(low);
    }

    // A stocktake cannot be taken back: what its date means for 出入库汇总帐
    // and 出入库明细帐, which count its ledger headers by their 制单日期.
    QString stocktakeFigures(const UnreadBill &b)
    {
        QList<qlonglong> keys = b.ledger;
        if (!b.id.isEmpty()) {
            Sql q(m_db, QStringLiteral("select 流水号 from 出入库单 where 引用ID = :id"));
            q.exec({{"id", b.id}});
            while (q.next())
                if (!keys.contains(q.value(0).toLongLong()))
                    keys << q.value(0).toLongLong();
        }
        QStringList days;
        bool nowhere = false;
        for (const qlonglong key : std::as_const(keys)) {
            if (const std::optional<QDate> day = countedOn(key)) {
                if (!days.contains(isoText(*day)))
                    days << isoText(*day);
            } else {
                nowhere = true;
            }
        }
        days.sort();
        if (days.isEmpty())
            return QStringLiteral("出入库汇总帐和明细帐在任何日期范围内都不计入它的盈亏，需要时请按这张盘点单的盈亏数量另行计入");
        return QStringLiteral("出入库汇总帐和明细帐把它的盈亏算在 %1 这一天%2，若盘点不在这一天，查看统计时请留意")
            .arg(days.join(QStringLiteral("、")),
                 nowhere ? QStringLiteral("（它的另一些出入库记录不计入任何日期范围）") : QString());
    }

    struct LedgerDate {
        qlonglong key = 0;
        QString id;
        QString number;
        QString reference;     // 引用ID, or the ID its 引用单号 and 引用类别 name
        QString referenceNo;   // 引用单号
        QString referenceWord; // 引用类别
        QString date;
        bool byNumber = false;
    };

    QSqlDatabase m_db;
    Driver m_driver;
    ProgressFn m_progress;
    qint64 m_aimNs;
    QElapsedTimer m_sinceSaid;
    QList<UnreadBill> m_bills;
    QHash<QString, qsizetype> m_byId;
    QList<LedgerDate> m_ledger;
};

} // namespace

// Schema 13: bills were stored with their date as typed, and lists compare
// that text. Every date that reads as a day is rewritten as yyyy-MM-dd; a
// bill whose date does not read is named once and kept as it is.
QStringList rewriteBillDates(const QSqlDatabase &db, const ProgressFn &progress)
{
    return DateRewrite(db, progress).all();
}

void setRewriteStretchMs(int ms)
{
    stretchMs = std::max(0, ms);
}

} // namespace okv::setup
