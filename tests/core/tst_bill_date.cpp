// What a typed bill date reads as: the spellings of a real day, each stored
// as yyyy-MM-dd, and every other text refused with the field and the text named.

#include "BillDate.h"
#include "BillLines.h"

#include <QtTest>

using okv::BillDate;

// Both entries are run on the same table: BillDate::parse gives no value for a refused text,
// BillDate::read throws a Refusal, and the two must agree row by row.
class TestBillDate : public QObject {
    Q_OBJECT

private slots:
    void reads_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // empty: refused
        // Qt Test decodes a char literal streamed into a QString column as UTF-8, so the Chinese
        // and full-width rows need this source stored as UTF-8.
        QTest::newRow("as stored") << "2024-03-01" << "2024-03-01";
        QTest::newRow("short month and day") << "2024-3-1" << "2024-03-01";
        QTest::newRow("slashes") << "2024/3/1" << "2024-03-01";
        QTest::newRow("points") << "2024.03.01" << "2024-03-01";
        QTest::newRow("eight digits") << "20240301" << "2024-03-01";
        QTest::newRow("blanks around") << "  2024-3-1\t" << "2024-03-01";
        QTest::newRow("leap day") << "2024-02-29" << "2024-02-29";
        QTest::newRow("first year") << "1900-01-01" << "1900-01-01";
        QTest::newRow("last year") << "9999-12-31" << "9999-12-31";
        QTest::newRow("a word") << "昨天" << "";
        QTest::newRow("no such day") << "2024-02-30" << "";
        // 2024 has a 29 February and 2023 has none, so a fixed limit of 29 days for the month
        // would fail here.
        QTest::newRow("no leap day") << "2023-02-29" << "";
        QTest::newRow("month 13") << "2024-13-01" << "";
        QTest::newRow("day 0") << "2024-03-00" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("blanks") << "   " << "";
        QTest::newRow("before 1900") << "1899-12-31" << "";
        QTest::newRow("past 9999") << "10000-01-01" << "";
        // Slashes and dashes are each accepted above, but the two separators of one date must be
        // the same.
        QTest::newRow("mixed separators") << "2024-3/1" << "";
        QTest::newRow("mixed points and dashes") << "2024.03-01" << "";
        QTest::newRow("other separator") << "2024 03 01" << "";
        QTest::newRow("two-digit year") << "24-3-1" << "";
        QTest::newRow("day first") << "01-03-2024" << "";
        // 2024031 could be cut as month 03, day 1 or as month 0, day 31, so seven digits without
        // separators are refused.
        QTest::newRow("seven digits") << "2024031" << "";
        QTest::newRow("with a time") << "2024-03-01 08:00" << "";
        QTest::newRow("written out") << "2024年3月1日" << "2024-03-01";
        QTest::newRow("written out without 日") << "2024年3月1" << "2024-03-01";
        QTest::newRow("written out, two digits") << "2024年03月01日" << "2024-03-01";
        QTest::newRow("written out, no such day") << "2024年2月30日" << "";
        QTest::newRow("written out, no day") << "2024年3月" << "";
        QTest::newRow("written out, 日 twice") << "2024年3月1日日" << "";
        QTest::newRow("full-width dashes") << "２０２４－３－１" << "2024-03-01";
        QTest::newRow("full-width slashes") << "２０２４／３／１" << "2024-03-01";
        QTest::newRow("full-width points") << "２０２４．３．１" << "2024-03-01";
        QTest::newRow("full-width written out") << "２０２４年３月１日" << "2024-03-01";
        // Full-width digits may go with ASCII separators: width alone makes no spelling mixed.
        QTest::newRow("full-width digits, ASCII dashes") << "２０２４-０３-０１" << "2024-03-01";
        QTest::newRow("full-width eight digits") << "２０２４０３０１" << "2024-03-01";
        QTest::newRow("ideographic blanks around") << "　2024年3月1日　" << "2024-03-01";
        QTest::newRow("full-width mixed separators") << "２０２４－３／１" << "";
        QTest::newRow("full-width no such day") << "２０２４－２－３０" << "";
        // Unicode counts these as decimal digits, so a check by QChar::isDigit alone would let
        // them through.
        QTest::newRow("another script's digits") << "٢٠٢٤-٠٣-٠١" << "";
    }
    void reads()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        const std::optional<BillDate> d = BillDate::parse(typed);
        // A refused text gives a null QString here, which compares equal to the empty string in
        // the column.
        QCOMPARE(d ? d->text() : QString(), stored);
        if (stored.isEmpty()) {
            try {
                BillDate::read(typed, QStringLiteral("制单日期"));
                QFAIL("read took it");
            } catch (const okv::lines::Refusal &r) {
                // The message quotes the text as typed, not trimmed: the row of three blanks must
                // show all three between the quotation marks.
                QCOMPARE(r.text, QStringLiteral("制单日期“%1”不是有效的日期，请按 2024-03-01 的格式输入。").arg(typed));
            }
        } else {
            QCOMPARE(BillDate::read(typed, QStringLiteral("制单日期")).text(), stored);
            QCOMPARE(BillDate::read(typed, QStringLiteral("制单日期")).day(), QDate::fromString(stored, Qt::ISODate));
        }
    }

    // A day the program chose holds only days the reading would take.
    void ofADay()
    {
        QCOMPARE(BillDate::of(QDate(2024, 3, 1)).text(), QStringLiteral("2024-03-01"));
        // A default QDate is invalid, and 1899-12-31 is one day before the first accepted day, so
        // both bounds of the reading's rule hold here too.
        QVERIFY_THROWS_EXCEPTION(okv::lines::Refusal, BillDate::of(QDate()));
        QVERIFY_THROWS_EXCEPTION(okv::lines::Refusal, BillDate::of(QDate(1899, 12, 31)));
        QVERIFY(BillDate::of(QDate(2024, 3, 1)) < BillDate::of(QDate(2024, 3, 2)));
    }
};

QTEST_MAIN(TestBillDate)
#include "tst_bill_date.moc"
