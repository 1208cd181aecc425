#include "SystemLog.h"

#include "platform/Database.h"

namespace okv::admin {

QList<LogRow> listLog(const QSqlDatabase &db)
{
    QList<LogRow> rows;
    // By the plain text of 时间 on both engines, whatever the server's
    // locale; 流水号 only settles rows of the same moment, so that the list
    // and its export agree.
    const QString time = driverOf(db) == Driver::PostgreSQL ? QStringLiteral("时间 collate \"C\"")
                                                             : QStringLiteral("时间");
    Sql q(db, QStringLiteral("select 流水号, 时间, 用户, 事件 from 日志 order by %1 desc, 流水号 desc").arg(time));
    q.exec();
    while (q.next())
        rows.append({q.value(0).toLongLong(), q.text(1), q.text(2), q.text(3)});
    return rows;
}

int countLog(const QSqlDatabase &db)
{
    return scalar(db, QStringLiteral("select count(*) from 日志")).toInt();
}

bool deleteLogRow(const QSqlDatabase &db, qlonglong key)
{
    return execute(db, QStringLiteral("delete from 日志 where 流水号 = :k"), {{"k", key}}) > 0;
}

int clearLog(const QSqlDatabase &db)
{
    return execute(db, QStringLiteral("delete from 日志"));
}

workbook::Table logExportTable(const QList<LogRow> &rows)
{
    using workbook::CellKind;
    workbook::Table t;
    t.columns = {{QStringLiteral("流水号"), CellKind::Number},
                 {QStringLiteral("时间"), CellKind::Text},
                 {QStringLiteral("用户"), CellKind::Text},
                 {QStringLiteral("事件"), CellKind::Text}};
    t.rows.reserve(rows.size());
    for (const LogRow &r : rows)
        t.rows.append({r.key, r.time, r.user, r.event});
    t.closingRow = workbook::countRow(rows.size());
    return t;
}

} // namespace okv::admin
