#pragma once
// The system log (日志): listing, deleting, clearing, and the table its
// export writes.

#include "app/PagedList.h"
#include "platform/WorkbookExport.h"

#include <QSqlDatabase>

namespace okv::admin {

// The paged list of every log row, newest first by the text of 时间.
paged::ListQuery logListQuery(const QSqlDatabase &db);
bool deleteLogRow(const QSqlDatabase &db, qlonglong key);
int clearLog(const QSqlDatabase &db);

// Captions 流水号, 时间, 用户, 事件, every row of the list (read afresh, in
// one statement), then the count row. Throws DbError.
workbook::Table logExportTable(const paged::PagedListModel &list);

} // namespace okv::admin
