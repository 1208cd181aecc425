#include "SystemLog.h"

#include "platform/db/Database.h"

namespace okv::admin {

paged::ListQuery logListQuery(const QSqlDatabase &db)
{
    paged::ListQuery q;
    q.table = QStringLiteral("日志");
    q.columns = {{QStringLiteral("流水号"), QStringLiteral("流水号")},
                 {QStringLiteral("时间"), QStringLiteral("时间")},
                 {QStringLiteral("用户"), QStringLiteral("用户")},
                 {QStringLiteral("事件"), QStringLiteral("事件")}};
    // By the plain text of 时间 on both engines, whatever the server's
    // locale; 流水号 only settles rows of the same moment, so that the list
    // and its export agree.
    const QString time = driverOf(db) == Driver::PostgreSQL ? QStringLiteral("时间 collate \"C\"")
                                                             : QStringLiteral("时间");
    q.order = {{time, true, false}, {QStringLiteral("流水号"), true, false}};
    q.totals.shown = false;
    return q;
}

bool deleteLogRow(const QSqlDatabase &db, qlonglong key)
{
    return executeWrite(db, QStringLiteral("delete from 日志 where 流水号 = :k"), {{"k", key}}) > 0;
}

int clearLog(const QSqlDatabase &db)
{
    return executeWrite(db, QStringLiteral("delete from 日志"));
}

workbook::ReadTable logExportTable(const QSqlDatabase &db, const paged::ListQuery &list)
{
    using workbook::CellKind;
    return paged::readTable(db, list,
                            {{QStringLiteral("流水号"), CellKind::Number},
                             {QStringLiteral("时间"), CellKind::Text},
                             {QStringLiteral("用户"), CellKind::Text},
                             {QStringLiteral("事件"), CellKind::Text}},
                            0, 3, true);
}

} // namespace okv::admin
