#pragma once
// The seven internal bill kinds (billKind 1..7) and everything that differs
// between them: tables, number prefix, stock direction, state written at
// saving, ledger words, and the header columns with the entry-form controls
// that feed them. Everything that works on internal bills reads it from here.

#include "gUnitVemtrix.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

namespace okv::internal {

enum class Direction {
    None, // saved pending; the loss-report audit moves the stock later
    Out,  // saving takes each line's quantity from its goods row
    In,   // saving adds it, creating the goods row when missing
};

// A header column and the objectName of the entry-form control that feeds it.
struct HeaderColumn {
    QString column;
    QString control;
};

struct KindInfo {
    int kind;
    QString caption;        // entry form and menu: "车间领用" … "公司赠送"
    QString headerTable;
    QString lineTable;
    QString prefix;         // bill number prefix, five characters
    Direction direction;
    QString state;          // 当前状态 written at saving
    QString ledgerWord;     // 引用类别 and 原因 of the ledger header; empty for kind 4
    QString ledgerCategory; // 单据类别: "出库" or "入库"; empty for kind 4
    int ledgerKind;         // 2 "CK-", 1 "RK-", 0 none
    QString shortageText;   // refusal after "第" + row when lines together ask more than the stock
    // The columns between 当前状态 and 金额合计, in the order of the header insert.
    QList<HeaderColumn> partyColumns;
    QString clerkColumn;    // 经办人 or 开单员, fed by ComboBox2
};

// The kind, or nullptr outside 1..7.
const KindInfo *kindInfo(int kind);

// Pre-check refusal after "第" + row, for every kind that checks stock.
inline const QString stockShortText = QStringLiteral("行库存不足操作被取消");

// Columns of every line table in the order of the posting's insert.
const QStringList &lineColumns();

// The next bill number of the kind for today (UTC): prefix + yyMMdd + "-" + sequence.
QString nextBillNumber(const QSqlDatabase &db, int kind);

// The entry form's staff lists: 工号 + "." + 姓名 of every employee whose
// `role` column (e.g. 发货员) is set, or of every employee when `role` is
// empty; in the order the employees were entered.
QStringList staffItems(const QSqlDatabase &db, const QString &role);

// The barcode field's look-up: the goods row whose 条码 or 编号 is `code`
// (the first entered when several), handed over as the goods picker does it
// (数量 "1", 单价 the purchase price) on top of `fit`; nothing when none.
std::optional<repairFit> goodsByCode(const QSqlDatabase &db, const QString &code, const repairFit &fit);

} // namespace okv::internal
