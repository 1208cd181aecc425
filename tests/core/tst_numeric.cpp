// Currency rounding, which the ledger writer, the goods picker and the forms
// share: four decimals, halves away from zero, never a stored -0.

#include "Numeric.h"

#include <QTest>
#include <cmath>

class TestNumeric : public QObject {
    Q_OBJECT

private slots:
    void round4_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("half up") << 0.00125 << 0.0013;
        QTest::newRow("negative half") << -0.00125 << -0.0013;
        QTest::newRow("half over a whole") << 2.00005 << 2.0001;
        QTest::newRow("below a half") << 1.23444 << 1.2344;
        QTest::newRow("large") << 123456.78905 << 123456.7891;
        QTest::newRow("tiny negative") << -0.00004 << 0.0;
        QTest::newRow("negative zero") << -0.0 << 0.0;
    }
    void round4()
    {
        QFETCH(double, value);
        QFETCH(double, expected);
        const double r = okv::round4(value);
        QCOMPARE(r, expected);
        QCOMPARE(std::signbit(r), std::signbit(expected));
    }
};

QTEST_MAIN(TestNumeric)
#include "tst_numeric.moc"
