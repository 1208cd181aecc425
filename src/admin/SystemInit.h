#pragma once
// The company information of 基本信息 and the clearing of business tables by
// groups: one routine, one transaction, so a failure clears nothing and
// saves nothing.

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace okv::admin {

// The company row as the dialog shows and saves it; `key` is its 流水号,
// empty when 基本信息 has no row.
struct CompanyRow {
    QString key;
    QString name, phone, fax, address, postcode, users, shortName, mainBusiness;
    bool printSignature = false;
};

// The row the program uses: the one with the lowest 流水号. Throws DbError.
CompanyRow readCompanyRow(const QSqlDatabase &db);

// A clearing group: its check box caption, whether the dialog shows it, and
// the tables it empties, in order.
struct ClearGroup {
    QString caption;
    bool shown = true;
    QStringList tables;
};
// The twenty groups in the order they are cleared.
const QList<ClearGroup> &clearGroups();

struct InitResult {
    bool done = false;
    QString message; // "初始化完毕", or why nothing was done
    QString key;     // the saved row's 流水号
};

// Empties the tables of the groups ticked in `selected` (indexes into
// clearGroups()) in the groups' order, then inserts the company row (with
// today's 初始化日期) or updates the row of `row.key`. Goods rows cleared
// while 出入库信息 stays leave an "初始化货品库存" ledger line for each stock
// they held. Refused, writing
// nothing, for an operator without privilege flag 1. Throws DbError, after
// which nothing is changed.
InitResult initialise(const QSqlDatabase &db, const CompanyRow &row, const QList<int> &selected);

} // namespace okv::admin
