#pragma once
// The save of a purchase order: row checks, supplier, then header and lines
// in one transaction under a free "CGDH-" number. A refusal or a failure
// leaves nothing behind. The order is saved pending ("待审核"); nothing
// touches stock.

#include "BillLines.h"
#include "gUnitVemtrix.h"
#include "platform/Database.h"

#include <QList>
#include <QString>
#include <optional>

namespace okv::purchasing {

using okv::lines::GridRow;

inline const QString orderTable = QStringLiteral("采购订单");
inline const QString orderLineTable = QStringLiteral("采购订单明细");
inline const QString purchaseBillTable = QStringLiteral("采购单");
inline const QString purchaseBillLineTable = QStringLiteral("采购明细");
inline const QString orderPrefix = QStringLiteral("CGDH-");
inline const QString pendingState = QStringLiteral("待审核");

// The next order number for today (UTC): "CGDH-" + yyMMdd + "-" + sequence.
QString nextOrderNumber(const QSqlDatabase &db);

// An order as the entry form holds it.
struct OrderInput {
    QString orderNo;   // 订单号; a number taken meanwhile is raised
    QString orderId;   // ID of header and lines; made here when empty
    QString date;      // 制单日期, as typed
    QString manager;   // 负责人
    QString applicant; // 申请人
    QString supplier;  // 供应商, stored on the header and on every line
    QString clerk;     // 开票员
    QString remark;    // 备注
    QString total;     // 金额合计 as shown
    bool printTicked = false; // 打印单据: the row checks word their first complaint by it
    // The grid's rows top to bottom (grid row 1 first), empty and blanked rows included.
    QList<GridRow> rows;
};

struct SaveResult {
    bool saved = false;
    QString message;              // why not, when refused
    bool supplierMissing = false; // the refusal is about 供应商
    QString orderNo;              // number stored
    QString orderId;
};

// The first complaint about the lines ("请输入货品", "第2行数量不能为空" …), or
// an empty text when they can be saved.
QString checkOrderLines(const QList<GridRow> &rows, bool printTicked);

// Writes the lines of a bill in `lineTable` (a table named by our code) in
// batches: the goods columns of the grid, the bill's ID, `supplier` on every
// line (without one, each line's own 供应商), then `extraColumns` with
// extras[i] the values of line i. Inside the caller's transaction.
void insertGoodsLines(const QSqlDatabase &db, const QString &lineTable, const QList<okv::lines::PostedLine> &lines,
                      const QString &billId, const std::optional<QString> &supplier,
                      const QStringList &extraColumns = {}, const QList<QList<QVariant>> &extras = {});

// Saves the order. Returns saved, or the refusal with nothing stored; throws
// DbError on a database failure, with nothing stored either.
SaveResult saveOrder(const QSqlDatabase &db, const OrderInput &order);

// The barcode field's line: the goods row whose 条码 or 编号 is `code`, one
// unit at its price of `priceBasis` (2 进货价, 1 出货价) on top of `fit`;
// 辅助数量 1 when its 换算比率 is empty, 0 or no number. Nothing when there is
// no such goods.
std::optional<repairFit> scannedLine(const QSqlDatabase &db, const QString &code, const repairFit &fit,
                                     int priceBasis = 2);

} // namespace okv::purchasing
