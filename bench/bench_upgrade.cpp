// Times the upgrade of a database whose clerks typed dates their own way for
// ten years: the ledger's headers (制单日期 and 审核日期) and the bills' own
// dates and approval dates spelled yyyy-M-d, yyyy/M/d or yyyy年M月d日 on
// every third day (some thousands of distinct spellings a column, a fifth of
// the rows; --odd-every 1: every day, two thirds of the rows), a few not
// dates at all. --size one-kind instead: 1,500,000 销售单 and as many ledger
// headers, no ledger lines, over 140 days, every date odd (three spellings a
// day, some 420 a column). The database is made at this version, its version
// set back to the one before the rewrite of dates, and the upgrade run once
// as the set-up tool runs it; prints its time, when its first progress line
// came, the longest silence between two of its progress lines after that
// (and after the last), and the statements it sent.
//
//   bench_upgrade [--driver sqlite|postgresql] [--server host:port] [--user u]
//                 [--size ten-years|one-kind]
//                 [--headers 1000000] [--lines-per-header 10] [--bills 1000000]
//                 [--odd-every 3]

#include "BenchRun.h"
#include "DbSetup.h"
#include "formDataModule.h"
#include "platform/db/BulkSql.h"

#include <QCoreApplication>
#include <QCommandLineParser>
#include <QDate>
#include <QElapsedTimer>
#include <QSqlQuery>

#include <algorithm>

using namespace okv;
using okv::bench::out;

namespace {

const QDate firstDay(2016, 1, 1);
int days = 3652;
constexpr int rowsPerInsert = 1000;
// Every how many days clerks typed the date their own way.
int oddEvery = 3;
// Every date typed its own way, none as yyyy-MM-dd.
bool allOdd = false;

// The date of row k of n as a clerk typed it.
QString typedDate(qint64 k, qint64 n)
{
    if (k % 2000 == 17)
        return QStringLiteral("上月");
    if (k % 7919 == 3)
        return QStringLiteral("2023-02-30");
    const int d = int(k * days / std::max<qint64>(n, 1));
    const QDate day = firstDay.addDays(d);
    // Where it fits the columns of ten characters, as a server holds them.
    if (const QString written = QStringLiteral("%1年%2月%3日").arg(day.year()).arg(day.month()).arg(day.day());
        k % 1000 == 5 && written.size() <= 10)
        return written;
    if (allOdd) {
        switch (k % 3) {
        case 0: return day.toString(QStringLiteral("yyyy/M/d"));
        case 1: return day.toString(QStringLiteral("yyyy.M.d"));
        default: return day.toString(QStringLiteral("yyyy/MM/dd"));
        }
    }
    if (d % oddEvery != 0)
        return day.toString(QStringLiteral("yyyy-MM-dd"));
    switch (k % 3) {
    case 0: return day.toString(QStringLiteral("yyyy-M-d"));
    case 1: return day.toString(QStringLiteral("yyyy/M/d"));
    default: return day.toString(QStringLiteral("yyyy-MM-dd"));
    }
}

// Rows of `columns` values each, `rowsPerInsert` a statement.
class Filler {
public:
    Filler(const QSqlDatabase &db, const QString &table, const QStringList &columns)
        : m_db(db), m_head(QStringLiteral("insert into %1 (%2) values ").arg(table, columns.join(QLatin1Char(',')))),
          m_row(QStringLiteral("(%1)").arg(QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')))),
          m_columns(int(columns.size()))
    {
    }
    void add(const QList<QVariant> &row)
    {
        m_values += row;
        if (m_values.size() >= rowsPerInsert * m_columns)
            flush();
    }
    void flush()
    {
        if (m_values.isEmpty())
            return;
        const qsizetype rows = m_values.size() / m_columns;
        if (rows != m_lastRows) {
            m_sql = std::make_unique<BulkSql>(m_db, m_head + QStringList(rows, m_row).join(QLatin1Char(',')));
            m_lastRows = rows;
        }
        m_sql->exec(m_values);
        m_values.clear();
    }

private:
    QSqlDatabase m_db;
    QString m_head;
    QString m_row;
    int m_columns;
    QList<QVariant> m_values;
    std::unique_ptr<BulkSql> m_sql;
    qsizetype m_lastRows = -1;
};

struct BillTable {
    const char *table;
    const char *dateColumn;
    bool approval; // with 审核日期
    int share;     // in 100
};

const QList<BillTable> tenYearsTables = {
    {"销售单", "日期", false, 40},      {"采购入库单", "开单日期", false, 25}, {"车间领用", "日期", false, 15},
    {"采购退货单", "日期", true, 10},   {"销售退货单", "日期", true, 10},
};
const QList<BillTable> oneKindTables = {{"销售单", "日期", false, 100}};
QList<BillTable> billTables = tenYearsTables;

void fill(const QSqlDatabase &db, qint64 headers, int linesPerHeader, qint64 bills)
{
    Transaction tx(db);
    // Bill k (of all tables together) has the ID Bk; its date is spelled as
    // the ledger header k that posted it copies it.
    qint64 k = 0;
    for (const BillTable &t : billTables) {
        const qint64 count = bills * t.share / 100;
        QStringList columns{QStringLiteral("ID"), QStringLiteral("单据编号"), QString::fromUtf8(t.dateColumn)};
        if (t.approval)
            columns << QStringLiteral("审核日期");
        Filler f(db, QString::fromUtf8(t.table), columns);
        for (qint64 i = 0; i < count; ++i, ++k) {
            const QString date = typedDate(k, bills);
            QList<QVariant> row{QStringLiteral("B%1").arg(k), QStringLiteral("%1-%2").arg(QString::fromUtf8(t.table)).arg(i), date};
            if (t.approval)
                row << typedDate(k + 1, bills);
            f.add(row);
        }
        f.flush();
    }
    {
        Filler f(db, QStringLiteral("出入库单"),
                 {QStringLiteral("ID"), QStringLiteral("引用ID"), QStringLiteral("单据编号"), QStringLiteral("制单日期"),
                  QStringLiteral("审核日期"), QStringLiteral("单据类别")});
        for (qint64 h = 0; h < headers; ++h) {
            const QVariant ref = h < k ? QVariant(QStringLiteral("B%1").arg(h)) : QVariant();
            const QString date = h < k ? typedDate(h, bills) : typedDate(h, headers);
            f.add({QStringLiteral("L%1").arg(h), ref, QStringLiteral("CK-%1").arg(h), date, date, QStringLiteral("出库")});
        }
        f.flush();
    }
    if (linesPerHeader > 0) {
        Filler n(db, QStringLiteral("okv_bench_n"), {QStringLiteral("i")});
        QSqlQuery(db).exec(QStringLiteral("create table okv_bench_n (i integer)"));
        for (int i = 0; i < linesPerHeader; ++i)
            n.add({i});
        n.flush();
        execute(db, QStringLiteral("insert into 出入库明细 (ID, 编号, 名称, 仓位, 数量, 结存, 原有库存数量, 类型) "
                                   "select h.ID, 'G' || n.i, '货品', '一号仓', 1, 1, 0, '出库' from 出入库单 h cross join okv_bench_n n"));
        QSqlQuery(db).exec(QStringLiteral("drop table okv_bench_n"));
    }
    execute(db, QStringLiteral("update 数据库版本 set 版本 = 12"));
    tx.commit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    okv::bench::addDatabaseOptions(p);
    p.addOption({"size", "ten-years, or one-kind: 1,500,000 销售单 and ledger headers, every date odd", "name", "ten-years"});
    p.addOption({"headers", "ledger headers", "n", "1000000"});
    p.addOption({"lines-per-header", "ledger lines of each header", "n", "10"});
    p.addOption({"bills", "bill headers, over five tables", "n", "1000000"});
    p.addOption({"odd-every", "every how many days dates are typed oddly", "n", "3"});
    p.process(app);
    const bool oneKind = p.value("size") == QLatin1String("one-kind");
    if (!oneKind && p.value("size") != QLatin1String("ten-years")) {
        out() << "--size is ten-years or one-kind" << Qt::endl;
        return 2;
    }
    // The one kind's figures, unless given.
    const auto option = [&](const char *name, qint64 oneKindValue) {
        return oneKind && !p.isSet(QString::fromLatin1(name)) ? oneKindValue : p.value(QString::fromLatin1(name)).toLongLong();
    };
    try {
        okv::bench::BenchDatabase bench(p);
        const qint64 headers = option("headers", 1500000);
        const qint64 bills = option("bills", 1500000);
        const int lines = int(option("lines-per-header", 0));
        oddEvery = std::max(1, p.value("odd-every").toInt());
        if (oneKind) {
            billTables = oneKindTables;
            days = 140;
            allOdd = true;
        }
        QElapsedTimer t;
        t.start();
        fill(okv::db(), headers, lines, bills);
        out() << QStringLiteral("filled %1 ledger headers, %2 lines, %3 bills in %4 s")
                     .arg(headers)
                     .arg(headers * lines)
                     .arg(bills)
                     .arg(t.elapsed() / 1000.0, 0, 'f', 1)
              << Qt::endl;
        out() << QStringLiteral("出入库单 rows not yyyy-MM-dd: %1")
                     .arg(scalar(okv::db(), QStringLiteral("select count(*) from 出入库单 where 制单日期 not like '____-__-__'")).toLongLong())
              << Qt::endl;
        for (const char *column : {"制单日期", "审核日期"})
            out() << QStringLiteral("出入库单 %1: %2 distinct spellings not yyyy-MM-dd")
                         .arg(QString::fromUtf8(column))
                         .arg(scalar(okv::db(), QStringLiteral("select count(distinct %1) from 出入库单 where %1 not like '____-__-__'")
                                                    .arg(QString::fromUtf8(column)))
                                  .toLongLong())
                  << Qt::endl;
        resetStatementCounts();
        // The silence before the first line is the set-up's; from the first
        // line on, a person waits for the next.
        qint64 firstLine = -1, longestSilence = 0, silenceAt = 0;
        QElapsedTimer silence;
        t.restart();
        silence.start();
        const QStringList done = okv::setup::upgradeDatabase(okv::db(), okv::setup::schemaStatements(bench.driver()),
                                                             [&](const QString &line) {
                                                                 const qint64 gap = silence.restart();
                                                                 if (firstLine < 0) {
                                                                     firstLine = t.elapsed();
                                                                 } else if (gap > longestSilence) {
                                                                     longestSilence = gap;
                                                                     silenceAt = t.elapsed();
                                                                 }
                                                                 out() << QStringLiteral("  [%1 s] ").arg(t.elapsed() / 1000.0, 0, 'f', 1)
                                                                       << line << Qt::endl;
                                                             });
        const qint64 ms = t.elapsed();
        if (silence.elapsed() > longestSilence) {
            longestSilence = silence.elapsed();
            silenceAt = ms;
        }
        const StatementCounts c = statementCounts();
        const auto named = done.filter(QStringLiteral("不是有效的日期")).size();
        out() << QStringLiteral("upgrade (%1): %2 s; first line at %3 s; longest silence after it %4 s (ending at %5 s); "
                                "%6 statements + %7 prepares; %8 bills named")
                     .arg(bench.driver() == Driver::SQLite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL"))
                     .arg(ms / 1000.0, 0, 'f', 1)
                     .arg(firstLine / 1000.0, 0, 'f', 1)
                     .arg(longestSilence / 1000.0, 0, 'f', 1)
                     .arg(silenceAt / 1000.0, 0, 'f', 1)
                     .arg(c.executed)
                     .arg(c.prepared)
                     .arg(named)
              << Qt::endl;
        const qint64 left = scalar(okv::db(), QStringLiteral("select count(*) from 出入库单 where 制单日期 not like '____-__-__'")).toLongLong();
        out() << QStringLiteral("出入库单 制单日期 left not yyyy-MM-dd: %1").arg(left) << Qt::endl;
    } catch (const DbError &e) {
        out() << "database error: " << e.message() << " " << e.detail() << Qt::endl;
        return 1;
    }
    return 0;
}
