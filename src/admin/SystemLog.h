#pragma once
// The system log (日志): listing, counting, deleting, clearing, and the
// table its export writes.

#include "platform/WorkbookExport.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace okv::admin {

struct LogRow {
    qlonglong key = 0; // 流水号
    QString time;      // 时间
    QString user;      // 用户
    QString event;     // 事件
};

// Newest first by the text of 时间.
QList<LogRow> listLog(const QSqlDatabase &db);
int countLog(const QSqlDatabase &db);
bool deleteLogRow(const QSqlDatabase &db, qlonglong key);
int clearLog(const QSqlDatabase &db);

// Captions 流水号, 时间, 用户, 事件, one row per log row, then the count row.
workbook::Table logExportTable(const QList<LogRow> &rows);

} // namespace okv::admin
