// Currency rounding, which the ledger writer, the goods picker and the forms
// share: four decimals, halves away from zero, never a stored -0. And the
// reading of a typed number that the picker and the line editor share.

#include "Numeric.h"

#include <QTest>
#include <cmath>

// Qt Test calls each test slot once per row of the slot with the same name plus _data, so a case
// is added as a row there and needs no new code.
class TestNumeric : public QObject {
    Q_OBJECT

private slots:
    void round4_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        // Scaled by ten thousand this is 12.5, which goes up to 13; the next row gives -12.5 and
        // must go to -13, not up to -12.
        QTest::newRow("half up") << 0.00125 << 0.0013;
        QTest::newRow("negative half") << -0.00125 << -0.0013;
        QTest::newRow("half over a whole") << 2.00005 << 2.0001;
        QTest::newRow("below a half") << 1.23444 << 1.2344;
        QTest::newRow("large") << 123456.78905 << 123456.7891;
        // Rounding -0.4 of a unit gives zero but would keep the minus sign; the result must be a
        // plain 0.0.
        QTest::newRow("tiny negative") << -0.00004 << 0.0;
        QTest::newRow("negative zero") << -0.0 << 0.0;
    }
    void round4()
    {
        QFETCH(double, value);
        QFETCH(double, expected);
        const double r = okv::round4(value);
        QCOMPARE(r, expected);
        // QCOMPARE takes 0.0 and -0.0 as equal, so the sign needs a check of its own.
        QCOMPARE(std::signbit(r), std::signbit(expected));
    }

    void toNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<double>("expected");
        QTest::newRow("blanks around") << QStringLiteral(" 1.5\t") << true << 1.5;
        QTest::newRow("negative, exponent") << QStringLiteral("-2e3") << true << -2000.0;
        // Text without a number has to give no value rather than 0; the 0.0 in such rows only
        // fills the column and is not compared.
        QTest::newRow("empty") << QString() << false << 0.0;
        QTest::newRow("blanks only") << QStringLiteral("  ") << false << 0.0;
        QTest::newRow("decimal comma") << QStringLiteral("1,5") << false << 0.0;
        QTest::newRow("text after") << QStringLiteral("3个") << false << 0.0;
        QTest::newRow("inf") << QStringLiteral("inf") << false << 0.0;
        QTest::newRow("nan") << QStringLiteral("nan") << false << 0.0;
        QTest::newRow("overflow") << QStringLiteral("1e999") << false << 0.0;
    }
    void toNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, isNumber);
        QFETCH(double, expected);
        const std::optional<double> v = okv::toNumber(text);
        QCOMPARE(v.has_value(), isNumber);
        if (isNumber)
            QCOMPARE(*v, expected);
    }
};

QTEST_MAIN(TestNumeric)
#include "tst_numeric.moc"
