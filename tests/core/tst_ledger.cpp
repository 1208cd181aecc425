// Record IDs, bill numbers and the stock-ledger writers.

#include "BillNumbers.h"
#include "Clock.h"
#include "RecordIds.h"
#include "StockLedger.h"
#include "TestSupport.h"
#include "gUnitVemtrix.h"

#include <QSet>
#include <QtTest>
#include <limits>
#include <optional>
#include <time.h>

using namespace okv;

namespace {

// Builds the instant in UTC explicitly, so the time zone set in initTestCase() does not shift it.
QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// Freezes the clock: the lambda holds its own copy of `at` and returns that same instant on every
// call, until the next setClock().
void setClock(const QDateTime &at)
{
    setClockForTesting([at] { return at; });
}

// Inserts a bare bill row, bypassing LedgerWriter, so a test can put any number in the table, even
// a malformed one such as RK-240301-abc. Just the ID and the number are filled in.
void storeNumber(const QSqlDatabase &db, const QString &number)
{
    execute(db, QStringLiteral("insert into 出入库单 (ID, 单据编号) values (:id, :no)"),
            {{"id", newRecordId()}, {"no", number}});
}

int rowsWithNumber(const QSqlDatabase &db, const QString &number)
{
    return scalar(db, QStringLiteral("select count(*) from 出入库单 where 单据编号 = :no"), {{"no", number}}).toInt();
}

// A table name cannot be a bound parameter, so it is concatenated into the statement; pass fixed
// names here.
int rowCount(const QSqlDatabase &db, const QString &table)
{
    return okvtest::count(db, QStringLiteral("select count(*) from ") + table);
}

// Column values of the one row that `where` finds, by column name.
QVariantMap readRow(const QSqlDatabase &db, const QString &table, const QStringList &columns,
                    const QString &keyColumn, const QVariant &key)
{
    // The names go into the SQL text, while the key is bound as a parameter. The three-argument
    // arg() substitutes in one pass, so a percent sign in one name is not taken for a placeholder.
    Sql q(db, QStringLiteral("select %1 from %2 where %3 = :k").arg(columns.join(QLatin1Char(',')), table, keyColumn));
    q.exec({{"k", key}});
    QVariantMap row;
    // With no matching row the map stays empty, and value() then gives an invalid QVariant that
    // also counts as null. Compare a known text as well as checking for nulls, or a missing row
    // can look like a row of NULLs.
    if (q.next())
        for (int i = 0; i < columns.size(); ++i)
            row.insert(columns[i], q.value(i));
    return row;
}

} // namespace

// Qt Test runs the private slots in order of declaration, calling init() before each test function
// and again before each of its data rows. One database serves the whole run, so tests stay
// independent because init() empties both tables and resets the clock. The code under test works
// through db(); fixture() clears the tables and stores the rows a test starts from.
class TestLedger : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    QSqlDatabase db() const { return m_db->db(); }
    QSqlDatabase fixture() const { return m_db->fixture(); }

private slots:
    // A skip here keeps the test functions from running at all, so they may rely on m_db being
    // set.
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        // A workstation east of UTC, so that local and UTC dates differ.
        qputenv("TZ", "CST-8");
        // POSIX counts the offset westwards, so CST-8 means eight hours ahead of UTC. tzset()
        // makes the C library read the variable just set.
        tzset();
        m_db = std::make_unique<okvtest::TestDatabase>();
    }

    // Tests that do not set the clock themselves run at 10:00 UTC on 1 March 2024, which is why
    // their expected numbers contain 240301.
    void init()
    {
        execute(fixture(), QStringLiteral("delete from 出入库明细"));
        execute(fixture(), QStringLiteral("delete from 出入库单"));
        setClock(utc(2024, 3, 1, 10, 0));
    }

    void cleanupTestCase()
    {
        setClockForTesting({});
        m_db.reset();
    }

    // The expected number is the prefix, the UTC date as yyMMdd, a dash and a sequence padded to
    // three digits. The sequence is one above the highest numeric tail stored with the same prefix
    // and date, or 001 if there is none.
    void nextNumber_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("expected");

        const QDateTime day = utc(2024, 3, 1, 10, 0);
        QTest::newRow("first of the day") << day << QStringList{} << "RK-" << "RK-240301-001";
        QTest::newRow("next of the day") << day << QStringList{"RK-240301-001"} << "RK-" << "RK-240301-002";
        // 005 was stored before 003, so going by the latest row would give 004; the highest tail
        // gives 006.
        QTest::newRow("highest, not last stored")
            << day << QStringList{"RK-240301-005", "RK-240301-003"} << "RK-" << "RK-240301-006";
        // For RK- on 1 March none of these counts: one is a day early, one a day late and two have
        // other prefixes. For CK- the stored 005 counts and leads to 006.
        const QStringList others{"RK-240229-007", "CK-240301-005", "PD-240301-009", "RK-240302-004"};
        QTest::newRow("other days and kinds apart") << day << others << "RK-" << "RK-240301-001";
        QTest::newRow("own sequence per prefix") << day << others << "CK-" << "CK-240301-006";
        // Three digits are a minimum width, so the sequence grows to four digits after 999 instead
        // of wrapping.
        QTest::newRow("past 999") << day << QStringList{"RK-240301-998", "RK-240301-999"} << "RK-" << "RK-240301-1000";
        // Tails must be compared as numbers. As text "999" sorts above "1000", and the next number
        // would come out as 1000 again, a duplicate.
        QTest::newRow("1000 above 999")
            << day << QStringList{"RK-240301-1000", "RK-240301-999"} << "RK-" << "RK-240301-1001";
        // A tail counts if it is made of digits alone: 00x, abc, the empty tail and 1.5 are
        // ignored, which leaves 007 and gives 008.
        QTest::newRow("non-numeric tails passed over")
            << day << QStringList{"RK-240301-007", "RK-240301-00x", "RK-240301-abc", "RK-240301-", "RK-240301-1.5"}
            << "RK-" << "RK-240301-008";
        QTest::newRow("only a non-numeric tail") << day << QStringList{"RK-240301-x1"} << "RK-" << "RK-240301-001";
        // In an SQL LIKE pattern the underscore matches any character, so an unescaped "A_" would
        // also find AB240301-004 and A%240301-007 and give 008. Taken literally, it finds just 002
        // and gives 003.
        QTest::newRow("wildcards in prefix are plain")
            << day << QStringList{"AB240301-004", "A%240301-007", "A_240301-002"} << "A_" << "A_240301-003";
        // 01:00 on 2 March at UTC+8 is 17:00 on 1 March in UTC. The date part is therefore 240301,
        // and 004 leads to 005 while the 009 of 2 March is ignored.
        QTest::newRow("01:00 at UTC+8 is the previous UTC day")
            << QDateTime(QDate(2024, 3, 2), QTime(1, 0), Qt::OffsetFromUTC, 8 * 3600)
            << QStringList{"RK-240301-004", "RK-240302-009"} << "RK-" << "RK-240301-005";
        // On the UTC+8 workstation it is already 07:59:59 on 2 March, yet the number still belongs
        // to 1 March.
        QTest::newRow("last second of the UTC day")
            << utc(2024, 3, 1, 23, 59, 59) << QStringList{"RK-240301-004"} << "RK-" << "RK-240301-005";
    }

    void nextNumber()
    {
        QFETCH(QDateTime, now);
        QFETCH(QStringList, stored);
        QFETCH(QString, prefix);
        QFETCH(QString, expected);
        for (const QString &n : stored)
            storeNumber(fixture(), n);
        // Replaces the instant init() set, and has to come before the call because the date part
        // of the number is read from the clock.
        setClock(now);
        QCOMPARE(nextBillNumber(db(), QStringLiteral("出入库单"), QStringLiteral("单据编号"), prefix), expected);
    }

    // Each kind has its own prefix and its own sequence: the stored CK- number moves Out on to
    // 006, while the other three start at 001.
    void taskNumberPerKind()
    {
        storeNumber(fixture(), QStringLiteral("CK-240301-005"));
        QCOMPARE(getTaskNo(db(), LedgerKind::Out), QStringLiteral("CK-240301-006"));
        QCOMPARE(getTaskNo(db(), LedgerKind::In), QStringLiteral("RK-240301-001"));
        QCOMPARE(getTaskNo(db(), LedgerKind::Stocktaking), QStringLiteral("PD-240301-001"));
        // Stock changed outside a bill.
        QCOMPARE(getTaskNo(db(), LedgerKind::Adjustment), QStringLiteral("TZ-240301-001"));
        // The values 5 and 0 match no ledger kind, so there is no prefix to use and the call must
        // throw rather than make up a number.
        QVERIFY_THROWS_EXCEPTION(DbError, getTaskNo(db(), LedgerKind(5)));
        QVERIFY_THROWS_EXCEPTION(DbError, getTaskNo(db(), LedgerKind(0)));
    }

    // sanhao() works on the text alone, without database or clock: it adds one to the digits after
    // the last dash and keeps what stands before them. An empty `raised` marks input that must be
    // refused.
    void raiseNumber_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("raised");
        QTest::newRow("005") << "CK-240301-005" << "CK-240301-006";
        QTest::newRow("carry") << "RK-240301-099" << "RK-240301-100";
        QTest::newRow("999") << "RK-240301-999" << "RK-240301-1000";
        QTest::newRow("1000") << "RK-240301-1000" << "RK-240301-1001";
        // The prefix may contain dashes itself, so the sequence has to be split off at the last
        // dash, not the first.
        QTest::newRow("dashes in prefix") << "A-B-240301-041" << "A-B-240301-042";
        QTest::newRow("no sequence") << "RK-240301-" << "";
        QTest::newRow("letters") << "RK-240301-0a1" << "";
    }

    void raiseNumber()
    {
        QFETCH(QString, number);
        QFETCH(QString, raised);
        if (raised.isEmpty())
            QVERIFY_THROWS_EXCEPTION(DbError, sanhao(number));
        else
            QCOMPARE(sanhao(number), raised);
    }

    // The stamp is the UTC date followed by the UTC hour plus 8, the minutes and the seconds. The
    // hour is not carried into the next day, so it runs from 08 to 31: 16:00 UTC reads 24 and
    // 23:30 reads 31, both with the date unchanged.
    void recordId_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("stamp");
        QTest::newRow("midnight UTC") << utc(2024, 3, 1, 0, 0, 0) << "20240301080000";
        QTest::newRow("16:00 UTC reads 24") << utc(2024, 3, 1, 16, 0, 7) << "20240301240007";
        QTest::newRow("23:30 UTC reads 31, same date") << utc(2024, 12, 31, 23, 30, 59) << "20241231313059";
        // 01:05:09 on 2 March at UTC+8 is 17:05:09 on 1 March in UTC, and 17 + 8 gives the hour
        // 25.
        QTest::newRow("01:05 at UTC+8 is 17:05 UTC")
            << QDateTime(QDate(2024, 3, 2), QTime(1, 5, 9), Qt::OffsetFromUTC, 8 * 3600) << "20240301250509";
    }

    // A record ID has 24 characters, the 14 of the stamp and a ten-digit tail below 2100000000. A
    // getBillID() value has 18, with a four-digit tail below 2100.
    void recordId()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, stamp);
        setClock(now);

        QSet<QString> ids;
        for (int i = 0; i < 50; ++i) {
            const QString id = getDbIDField();
            QCOMPARE(id.size(), 24);
            QCOMPARE(id.left(14), stamp);
            bool ok = false;
            // The `ok` flag matters because a failed conversion returns 0, which would pass the
            // range check. The 64-bit type holds any ten-digit tail, so one that is too large
            // fails on its range.
            const qlonglong r = id.mid(14).toLongLong(&ok);
            QVERIFY2(ok && r >= 0 && r < 2100000000, qPrintable(id));
            ids.insert(id);
        }
        // With the clock frozen all 50 IDs share one stamp, so just the tails can tell them apart.
        // At least 46 must differ, which leaves room for a few chance repeats.
        QVERIFY2(ids.size() > 45, "record IDs repeat");

        const QString saleId = getBillID();
        QCOMPARE(saleId.size(), 18);
        QCOMPARE(saleId.left(14), stamp);
        bool ok = false;
        const int r = saleId.mid(14).toInt(&ok);
        QVERIFY2(ok && r >= 0 && r < 2100, qPrintable(saleId));
    }

    // Writes one full and one sparse line under a header, commits, and reads the columns back by
    // name, so a value bound to the wrong column shows up.
    void headerAndLinesReadBack()
    {
        // 02:03:04 UTC is 10:03:04 at UTC+8, the value expected in 时间 below.
        setClock(utc(2024, 3, 1, 2, 3, 4));
        Transaction t(db());
        LedgerWriter ledger(db());
        // The header has to be written first: the result carries the ID that ties the lines to it,
        // and add() takes that result.
        const WrittenLedger header =
            ledger.writeHeader({.kind = LedgerKind::In,
                                .date = BillDate::read(QStringLiteral("2024-03-01"), QStringLiteral("制单日期")),
                                .cause = QStringLiteral("采购进货"),
                                .billNo = QStringLiteral("CGRK-240301-003"),
                                .billId = QStringLiteral("202403011003040000000017"),
                                .madeBy = QStringLiteral("张三"),
                                .auditor = QStringLiteral("李四"),
                                .remark = QStringLiteral("it's \"quoted\"; -- not SQL"),
                                .party = QStringLiteral("DW240301001.东方五金"),
                                .partyCode = QStringLiteral("DW240301001"),
                                .contact = QStringLiteral(""),
                                .phone = QStringLiteral("0571-1234567")});
        // The entry gets a number of its own from the RK- sequence. The billNo passed in belongs
        // to the bill behind it and is stored as 引用单号.
        QCOMPARE(header.billNo, QStringLiteral("RK-240301-001"));
        QCOMPARE(header.id.size(), 24);

        // The four stock figures are the quantity before and after, then the auxiliary quantity
        // before and after. They are stored as given, not worked out from the line: 10.5 plus 3
        // would be 13.5, but 13 is written and read back.
        ledger.add(header, {.goods = {QStringLiteral("HP240301001"), QStringLiteral("六角螺栓"), QStringLiteral("一号库")},
                            .spec = QStringLiteral("M8*30"),
                            .unit = QStringLiteral("个"),
                            .auxUnit = QStringLiteral("盒"),
                            .category = QStringLiteral("紧固件"),
                            .supplier = QStringLiteral("东方五金"),
                            .barcode = QStringLiteral("6901234567890"),
                            .mnemonic = QStringLiteral("LJLS"),
                            .quantity = 3,
                            .auxQuantity = 0,
                            .price = 12.345678,
                            .amount = 37.037034,
                            .stock = {10.5, 13, 0.105, 0.13},
                            .ratio = 100});
        // Fields a line leaves unset: texts NULL, numbers 0, no 换算比率.
        ledger.add(header, {.goods = {QStringLiteral("HP240301002"), QStringLiteral("垫片"), QString()}, .quantity = 2});
        // flush() comes before commit(), so that the added lines are in the table when the
        // transaction ends.
        ledger.flush();
        t.commit();

        const QStringList headerColumns{"ID", "引用单号", "引用ID", "引用类别", "单据编号", "制单日期", "制单人",
                                        "当前状态", "原因", "单据类别", "单据备注", "审核人", "审核日期", "相关单位",
                                        "单位编号", "联系人", "联系电话", "时间", "相关部门", "是否红冲", "红冲操作员"};
        const QVariantMap h = readRow(db(), QStringLiteral("出入库单"), headerColumns, QStringLiteral("单据编号"),
                                      QStringLiteral("RK-240301-001"));
        QCOMPARE(h.value("ID").toString(), header.id);
        // Several columns are derived rather than passed in: `cause` fills both 引用类别 and 原因,
        // `date` fills both 制单日期 and 审核日期, the kind gives 单据类别, and 当前状态 is set to 已审核.
        const QList<std::pair<QString, QString>> texts{
            {"引用单号", "CGRK-240301-003"}, {"引用ID", "202403011003040000000017"}, {"引用类别", "采购进货"},
            {"单据编号", "RK-240301-001"}, {"制单日期", "2024-03-01"}, {"制单人", "张三"},
            {"当前状态", "已审核"}, {"原因", "采购进货"}, {"单据类别", "入库"},
            {"单据备注", "it's \"quoted\"; -- not SQL"}, {"审核人", "李四"}, {"审核日期", "2024-03-01"},
            {"相关单位", "DW240301001.东方五金"}, {"单位编号", "DW240301001"}, {"联系人", ""},
            {"联系电话", "0571-1234567"}, {"时间", "10:03:04"}};
        for (const auto &[column, value] : texts)
            QCOMPARE(h.value(column).toString(), value);
        // toString() turns NULL into an empty string too, so the loop above cannot tell the two
        // apart; this check does.
        QVERIFY(!h.value("联系人").isNull());
        QVERIFY(h.value("相关部门").isNull());
        QCOMPARE(h.value("是否红冲").toInt(), 0);
        QVERIFY(h.value("红冲操作员").isNull());

        const QStringList lineColumns{"编号", "名称", "规格", "单位", "单价", "数量", "金额", "ID", "仓位", "辅助数量",
                                      "辅助单位", "类别", "供应商", "条码", "结存", "原有库存数量", "类型",
                                      "换算比率", "辅助库存结存", "原有辅助数量", "拼音码"};
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库明细")), 2);
        const QVariantMap l1 = readRow(db(), QStringLiteral("出入库明细"), lineColumns, QStringLiteral("编号"),
                                       QStringLiteral("HP240301001"));
        const QList<std::pair<QString, QString>> lineTexts{
            {"编号", "HP240301001"}, {"名称", "六角螺栓"}, {"规格", "M8*30"}, {"单位", "个"},
            {"仓位", "一号库"}, {"辅助单位", "盒"}, {"类别", "紧固件"}, {"供应商", "东方五金"},
            {"条码", "6901234567890"}, {"类型", "入库"}, {"拼音码", "LJLS"}};
        for (const auto &[column, value] : lineTexts)
            QCOMPARE(l1.value(column).toString(), value);
        QCOMPARE(l1.value("ID").toString(), header.id);
        // Price and amount come back with four decimals: 12.345678 as 12.3457 and 37.037034 as
        // 37.037.
        const QList<std::pair<QString, double>> numbers{
            {"单价", 12.3457}, {"数量", 3.0}, {"金额", 37.037}, {"辅助数量", 0.0}, {"结存", 13.0},
            {"原有库存数量", 10.5}, {"换算比率", 100.0}, {"辅助库存结存", 0.13}, {"原有辅助数量", 0.105}};
        for (const auto &[column, value] : numbers) {
            QVERIFY2(!l1.value(column).isNull(), qPrintable(column));
            QCOMPARE(l1.value(column).toDouble(), value);
        }

        const QVariantMap l2 = readRow(db(), QStringLiteral("出入库明细"), lineColumns, QStringLiteral("编号"),
                                       QStringLiteral("HP240301002"));
        QCOMPARE(l2.value("ID").toString(), header.id);
        QCOMPARE(l2.value("数量").toDouble(), 2.0);
        QCOMPARE(l2.value("类型").toString(), QStringLiteral("入库"));
        const QStringList zero{"单价", "金额", "辅助数量", "结存", "原有库存数量", "辅助库存结存", "原有辅助数量"};
        // Columns that are neither skipped nor listed in `zero` must be NULL. A numeric column
        // added to lineColumns that defaults to 0 therefore has to go into `zero` as well.
        for (const QString &column : lineColumns) {
            if (column == "编号" || column == "名称" || column == "ID" || column == "数量" || column == "类型")
                continue;
            if (zero.contains(column)) {
                QVERIFY2(!l2.value(column).isNull(), qPrintable(column));
                QCOMPARE(l2.value(column).toDouble(), 0.0);
            } else {
                QVERIFY2(l2.value(column).isNull(), qPrintable(column));
            }
        }
    }

    // Another workstation stores the number this posting was about to use.
    void takenNumberIsRaised()
    {
        // Committed beforehand, so that both workstations start from 004 and take 005 to be the
        // next number.
        storeNumber(fixture(), QStringLiteral("CK-240301-004"));
        Transaction mine(db());
        LedgerWriter ledger(db());
        QCOMPARE(ledger.writeHeader(outHeader()).billNo, QStringLiteral("CK-240301-005"));
        // The other workstation reads 005 as the next number while this
        // posting has not committed it; on PostgreSQL its insert then waits
        // for this one, on SQLite its transaction waits for the write lock.
        WrittenLedger theirs{};
        // `theirs` is filled in by the other workstation, so it must outlive that work and is not
        // read until join() has returned.
        okvtest::SecondWorkstation other(m_db->settings(), [&theirs](const QSqlDatabase &db) {
            transact(db, [&] {
                LedgerWriter ledger(db);
                theirs = ledger.writeHeader(outHeader());
                // The posting goes on in the same transaction after meeting the taken number.
                ledger.add(theirs, {.goods = {QStringLiteral("HP1"), QString(), QString()}, .quantity = 1});
                ledger.flush();
            });
        });
        other.go();
        // Waits until the other posting is really blocked. Otherwise it might not start until
        // after the commit, read the numbers already stored and never meet a taken one.
        QVERIFY(okvtest::waitForLockWaiter(db()));
        // Stored inside the still open transaction, so 005 and 006 become taken together at the
        // commit. A single step up from 005 is then not enough, and the other posting has to reach
        // 007.
        storeNumber(db(), QStringLiteral("CK-240301-006"));
        // The commit must come before join(): the other posting is waiting for this transaction,
        // and joining first would leave each waiting for the other.
        mine.commit();
        other.join();
        // A failure on the other workstation shows up here as its error text, before its results
        // are looked at.
        QCOMPARE(other.error(), QString());

        QCOMPARE(theirs.billNo, QStringLiteral("CK-240301-007"));
        QCOMPARE(rowsWithNumber(db(), QStringLiteral("CK-240301-005")), 1);
        QCOMPARE(rowsWithNumber(db(), QStringLiteral("CK-240301-006")), 1);
        QCOMPARE(scalar(db(), QStringLiteral("select ID from 出入库单 where 单据编号 = :n"), {{"n", "CK-240301-007"}})
                     .toString(),
                 theirs.id);
        QCOMPARE(scalar(db(), QStringLiteral("select 单据类别 from 出入库单 where 单据编号 = :n"),
                        {{"n", "CK-240301-007"}}).toString(),
                 QStringLiteral("出库"));
        // This posting added no lines, so the one row in the table is the other's and must carry
        // the ID of the header that got 007.
        QCOMPARE(scalar(db(), QStringLiteral("select ID from 出入库明细")).toString(), theirs.id);
    }

    // The inner block ends without commit(), so destroying the Transaction rolls everything back.
    // The count inside the block proves that the lines had reached the table, so the zeros
    // afterwards come from the rollback.
    void rolledBackPostingLeavesNothing()
    {
        {
            Transaction t(db());
            LedgerWriter ledger(db());
            const WrittenLedger header = ledger.writeHeader(inHeader());
            for (const char *no : {"HP1", "HP2"})
                ledger.add(header, {.goods = {QString::fromLatin1(no), QString(), QString()}, .quantity = 1});
            ledger.flush();
            QCOMPARE(rowCount(db(), QStringLiteral("出入库明细")), 2);
        }
        QCOMPARE(rowCount(db(), QStringLiteral("出入库单")), 0);
        QCOMPARE(rowCount(db(), QStringLiteral("出入库明细")), 0);
    }

    // The second header sees the first one's number although it is not committed, because both use
    // the same connection: 001 is followed by 002. A second LedgerWriter can join the same
    // transaction, and its CK- sequence starts separately at 001.
    void twoHeadersInOneTransaction()
    {
        Transaction t(db());
        LedgerWriter ledger(db());
        const WrittenLedger first = ledger.writeHeader(inHeader());
        const WrittenLedger second = ledger.writeHeader(inHeader());
        const WrittenLedger out = LedgerWriter(db()).writeHeader(outHeader());
        t.commit();

        QCOMPARE(first.billNo, QStringLiteral("RK-240301-001"));
        QCOMPARE(second.billNo, QStringLiteral("RK-240301-002"));
        QCOMPARE(out.billNo, QStringLiteral("CK-240301-001"));
        // Both headers are written at the same frozen instant, so their IDs can differ in the tail
        // alone.
        QVERIFY(second.id != first.id);
        QCOMPARE(scalar(db(), QStringLiteral("select ID from 出入库单 where 单据编号 = 'CK-240301-001'")).toString(),
                 out.id);
        QCOMPARE(rowCount(db(), QStringLiteral("出入库单")), 3);
        QCOMPARE(scalar(db(), QStringLiteral("select count(distinct ID) from 出入库单")).toInt(), 3);
    }

    // A header may take the ID of its bill (the loss audit's receiving side).
    void headerTakesGivenId()
    {
        // An ID set in the header is used as it stands, both in the result and in the table,
        // instead of a newly generated one.
        LedgerHeader h = inHeader();
        h.id = QStringLiteral("202403011003040000000017");
        const WrittenLedger written = transact(db(), [&] { return LedgerWriter(db()).writeHeader(h); });
        QCOMPARE(written.id, h.id);
        QCOMPARE(scalar(db(), QStringLiteral("select ID from 出入库单")).toString(), h.id);
    }

    // The kind alone gives 单据类别 and, with the sign of 数量, each line's 类型.
    void kindGivesCategoryAndType_data()
    {
        QTest::addColumn<LedgerKind>("kind");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QStringList>("types"); // of 数量 3, -3, 0
        // For In and Out the sign is ignored, so even -3 keeps the type of its kind. For the two
        // kinds below a positive quantity gives 入库, a negative one 出库 and zero 相同.
        QTest::newRow("in") << LedgerKind::In << "RK-" << "入库" << QStringList{"入库", "入库", "入库"};
        QTest::newRow("out") << LedgerKind::Out << "CK-" << "出库" << QStringList{"出库", "出库", "出库"};
        QTest::newRow("stocktaking") << LedgerKind::Stocktaking << "PD-" << "盘点"
                                     << QStringList{"入库", "出库", "相同"};
        // Shares the category 盘点 with stocktaking; the TZ- prefix is what tells the two apart.
        QTest::newRow("outside a bill") << LedgerKind::Adjustment << "TZ-" << "盘点"
                                        << QStringList{"入库", "出库", "相同"};
    }

    void kindGivesCategoryAndType()
    {
        QFETCH(LedgerKind, kind);
        QFETCH(QString, prefix);
        QFETCH(QString, category);
        QFETCH(QStringList, types);
        LedgerHeader h = inHeader();
        h.kind = kind;
        Transaction t(db());
        LedgerWriter ledger(db());
        const WrittenLedger header = ledger.writeHeader(h);
        QCOMPARE(header.billNo, prefix + QStringLiteral("240301-001"));
        // The order 3, -3, 0 must match the order of the entries in `types`, since the two lists
        // are compared position by position.
        for (const double quantity : {3.0, -3.0, 0.0})
            ledger.add(header, {.goods = {QStringLiteral("HP1"), QString(), QString()}, .quantity = quantity});
        ledger.flush();
        t.commit();
        QCOMPARE(scalar(db(), QStringLiteral("select 单据类别 from 出入库单")).toString(), category);
        // Without an ORDER BY the database may return rows in any order; 流水号 is relied on to
        // follow the order in which the lines were added.
        Sql q(db(), QStringLiteral("select 类型 from 出入库明细 order by 流水号"));
        q.exec();
        QStringList stored;
        while (q.next())
            stored << q.value(0).toString();
        QCOMPARE(stored, types);
    }

    // Mistakes of a posting surface as errors before anything wrong is stored.
    void misuseIsRefused()
    {
        Transaction t(db());
        LedgerWriter ledger(db());
        LedgerHeader unknown = inHeader();
        unknown.kind = LedgerKind(5);
        // The refusal must leave the transaction usable, as the next header is written in it. On
        // PostgreSQL a failed statement would block everything up to a rollback, so the kind has
        // to be rejected before such a statement is sent.
        QVERIFY_THROWS_EXCEPTION(DbError, ledger.writeHeader(unknown));
        const WrittenLedger header = ledger.writeHeader(inHeader());
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Each of these four lines has one non-finite value and defaults elsewhere, so the
        // exception can be traced to that field. Quantity, amount, stock figures and ratio are
        // covered, with NaN and both infinities.
        QVERIFY_THROWS_EXCEPTION(DbError, ledger.add(header, {.quantity = nan}));
        QVERIFY_THROWS_EXCEPTION(DbError, ledger.add(header, {.amount = inf}));
        QVERIFY_THROWS_EXCEPTION(DbError, ledger.add(header, {.stock = {0.0, nan, 0.0, 0.0}}));
        QVERIFY_THROWS_EXCEPTION(DbError, ledger.add(header, {.ratio = -inf}));
        // A valid line after the refused ones shows that the writer still works and kept nothing
        // of them: the flush must store exactly one line, as counted below.
        ledger.add(header, {.goods = {QStringLiteral("HP1"), QString(), QString()}, .quantity = 3});
        ledger.flush();
        t.commit();

        QCOMPARE(rowCount(db(), QStringLiteral("出入库单")), 1);
        QCOMPARE(rowCount(db(), QStringLiteral("出入库明细")), 1);
    }

private:
    // The smallest header the tests use: kind and date, with the other fields left at their
    // defaults. Being static, it and outHeader() can be called from the second workstation's
    // lambda, which does not capture `this`.
    static LedgerHeader inHeader()
    {
        return {.kind = LedgerKind::In, .date = BillDate::read(QStringLiteral("2024-03-01"), QStringLiteral("日期"))};
    }

    static LedgerHeader outHeader()
    {
        LedgerHeader h = inHeader();
        h.kind = LedgerKind::Out;
        return h;
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file is included below
// because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(TestLedger)
#include "tst_ledger.moc"
