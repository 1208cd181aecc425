#pragma once
// The seven internal bill kinds (billKind 1..7) and everything that differs
// between them: tables, number prefix, stock direction, state written at
// saving, ledger words, and the header columns with the entry-form controls
// that feed them. Everything that works on internal bills reads it from here.

#include "StockLedger.h"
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
    std::optional<LedgerKind> ledgerKind; // none for kind 4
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

} // namespace okv::internal
