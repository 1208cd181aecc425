#include "BillNumbers.h"

#include "Clock.h"
#include "platform/db/BulkSql.h"
#include "platform/db/Database.h"

#include <QStringList>

namespace {

bool isSequence(const QString &tail)
{
    if (tail.isEmpty())
        return false;
    for (const QChar c : tail)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

QString formatSequence(qlonglong n)
{
    return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
}

// Guards against a tryInsert that never succeeds; far beyond any day's numbers.
constexpr int maxNumberRaises = 100000;

// Two letters and yyMMdd: what a master-data code keeps when it is raised.
constexpr qsizetype masterCodeBaseLength = 8;

} // namespace

namespace okv {

namespace {

// The next number after `base` (prefix and day) in table.column.
QString nextInDay(const QSqlDatabase &db, const QString &table, const QString &column, const QString &base)
{
    // A range on the indexed column rather than LIKE, which PostgreSQL cannot
    // serve from a plain index. The upper bound is made of digits so that it
    // holds under any collation; rows it lets through are checked below.
    // Longer sequences are higher: "1000" follows "999".
    Sql q(db, QStringLiteral("select %1 from %2 where %1 >= :lo and %1 <= :hi "
                             "order by length(%1) desc, %1 desc")
                  .arg(column, table));
    q.exec({{"lo", base}, {"hi", base + QString(18, QLatin1Char('9'))}});
    while (q.next()) {
        const QString number = q.text(0);
        if (!number.startsWith(base))
            continue;
        const QString tail = number.mid(base.size());
        bool ok = false;
        const qlonglong n = tail.toLongLong(&ok);
        if (isSequence(tail) && ok)
            return base + formatSequence(n + 1);
    }
    return base + formatSequence(1);
}

} // namespace

QString nextBillNumber(const QSqlDatabase &db, const QString &table, const QString &column,
                       const QString &prefix)
{
    return nextInDay(db, table, column,
                     prefix + utcNow().date().toString(QStringLiteral("yyMMdd")) + QLatin1Char('-'));
}

QString nextMasterCode(const QSqlDatabase &db, const QString &table, const QString &column,
                       const QString &prefix)
{
    return nextInDay(db, table, column, prefix + utcNow().date().toString(QStringLiteral("yyMMdd")));
}

QString raiseMasterCode(const QString &code)
{
    const QString tail = code.mid(masterCodeBaseLength);
    bool ok = false;
    const qlonglong n = tail.toLongLong(&ok);
    // Only a sequence of three digits or more can come from the numbering.
    if (tail.size() < 3 || !isSequence(tail) || !ok)
        return QString();
    return code.left(masterCodeBaseLength) + formatSequence(n + 1);
}

QString insertWithFreeNumber(QString number, const std::function<bool(const QString &)> &tryInsert)
{
    for (int raises = 0; raises <= maxNumberRaises; ++raises) {
        if (tryInsert(number))
            return number;
        number = sanhao(number);
    }
    throw DbError(QStringLiteral("无法取得未被占用的单据编号：%1").arg(number));
}

std::optional<QString> insertNumberedRow(const QSqlDatabase &db, const QString &table, const QString &numberColumn,
                                         const QString &number, const QList<std::pair<QString, QVariant>> &values)
{
    QStringList columns{numberColumn};
    QStringList holders{QStringLiteral("?")};
    QList<QVariant> row{QVariant()};
    for (const auto &[column, value] : values) {
        columns << column;
        holders << QStringLiteral("?");
        row << value;
    }
    // On PostgreSQL one round trip a try instead of a prepare, an execution and a release.
    BulkSql q(db, QStringLiteral("insert into %1 (%2) values (%3)")
                      .arg(table, columns.join(QLatin1Char(',')), holders.join(QLatin1Char(',')))
                  + onTakenNumberSkip(numberColumn));
    const auto tryInsert = [&](const QString &n) {
        row[0] = n;
        q.exec(row);
        return q.rowsAffected() > 0;
    };
    const qsizetype dash = number.lastIndexOf(QLatin1Char('-'));
    std::optional<QString> stored;
    if (!isSequence(number.mid(dash + 1))) {
        stored = tryInsert(number) ? std::optional<QString>(number) : std::nullopt;
    } else {
        stored = insertWithFreeNumber(number, tryInsert);
    }
    if (stored)
        nameTransactionBill(db, *stored);
    return stored;
}

QString onTakenNumberSkip(const QString &column)
{
    return QStringLiteral(" ON CONFLICT (%1) DO NOTHING").arg(column);
}

} // namespace okv

QString sanhao(const QString &number)
{
    const qsizetype dash = number.lastIndexOf(QLatin1Char('-'));
    const QString tail = number.mid(dash + 1);
    bool ok = false;
    const qlonglong n = tail.toLongLong(&ok);
    if (!isSequence(tail) || !ok)
        throw okv::DbError(QStringLiteral("单据编号没有数字序号：%1").arg(number));
    return number.left(dash + 1) + formatSequence(n + 1);
}
