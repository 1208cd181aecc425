#pragma once
// The system log (日志): listing, deleting, clearing, and the table its
// export writes.

#include "core/PagedList.h"
#include "platform/sheets/WorkbookExport.h"

#include <QSqlDatabase>

namespace okv::admin {

// The paged list of every log row, newest first by the text of 时间.
paged::ListQuery logListQuery(const QSqlDatabase &db);
bool deleteLogRow(const QSqlDatabase &db, qlonglong key);
int clearLog(const QSqlDatabase &db);

// Captions 流水号, 时间, 用户, 事件, every row of the list `list` (read afresh,
// in one statement, while the file is written), then the count row.
workbook::ReadTable logExportTable(const QSqlDatabase &db, const paged::ListQuery &list);

} // namespace okv::admin
