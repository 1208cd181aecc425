#pragma once
// The goods-line editor's logic: the modes and grid layouts, the derived
// values (auxiliary quantity, quantity, amount, discounted amount) recomputed
// while a line is typed, the write-back into a bill form's grid line, and the
// stored audit lines (read, update) of the four audits.

#include "LineEditorOpener.h"
#include "platform/db/Database.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace okv::lineeditor {

// Grid columns of a layout; -1 where the layout has none.
struct Columns {
    int no, name, spec, unit, auxUnit, auxQuantity, quantity, price, amount;
    int barcode, location, supplier, category, ratio, discount, discounted;
};
// Every entry form but the sales form.
extern const Columns standardColumns;
// The sales form.
extern const Columns salesColumns;

// The grid modes (1-6, 15): their layout, or nullptr for any other mode.
const Columns *gridColumns(int mode);
// Whether the discount captions and fields show: mode 6, and mode 8 for the
// sales-order audit (auditKind 2).
bool discountShown(int mode, int auditKind);

// The stored lines of the audits, by auditKind.
struct AuditTable {
    int kind;
    QString table;  // detail table
    bool discount;  // has 折扣 and 折后金额
};
// The table of `auditKind` (1 to 4), or nullptr.
const AuditTable *auditTable(int auditKind);

// The goods of a line, shown but not edited.
struct GoodsFields {
    QString no, name, spec, unit, auxUnit, barcode, location, supplier, category, ratio;
};

// The edited values, as the fields hold them (texts).
struct LineValues {
    QString quantity;    // 数量
    QString auxQuantity; // 辅助数量
    QString price;       // 单价
    QString amount;      // 金额
    QString discount;    // 折扣
    QString discounted;  // 折后金额
};

// The 换算比率 of the goods row (编号, 名称, 仓位) as text; nothing when the
// row is missing or its ratio empty.
std::optional<QString> conversionRatio(const QSqlDatabase &db, const QString &no, const QString &name,
                                       const QString &location);

// The derived values. Each rule changes only what it computes; a value that
// it needs and that is empty or not a number leaves its results as they were.
// `ratio` is a non-empty 换算比率 as conversionRatio returns it.
void quantityTyped(LineValues &v, const QString &ratio);    // 数量 typed
void auxQuantityTyped(LineValues &v, const QString &ratio); // 辅助数量 typed
void priceChanged(LineValues &v);                           // 单价 changed or left
void amountEntered(LineValues &v);                          // focus enters 金额
void discountChanged(LineValues &v);                        // 折扣 changed or left

// The values and goods of a grid line by its layout; 折后金额 stays empty.
void readGridLine(const Columns &columns, const GridLine &line, GoodsFields &goods, LineValues &values);

// "确定" in a grid mode: writes 数量, 辅助数量, 单价 and 金额 = 数量 × 单价 (for
// the sales form also 折扣, "1" when empty, and 折后金额 = 折扣 × 金额) into the
// line and into `v`. Throws okv::ConversionError, with nothing
// written, when 数量, 单价 or 折扣 is not a number.
void saveGridLine(int mode, LineValues &v, GridLine &line);

// Reads the stored line of `auditKind` with this 流水号; false when the kind
// is unknown or the line is gone. 折扣 and 折后金额 only for the sales order.
bool readStoredLine(const QSqlDatabase &db, int auditKind, const QString &rowKey, GoodsFields &goods,
                    LineValues &values);

// Writes 单价, 数量, 金额, 辅助数量 (and 折后金额, 折扣 for the sales order) as
// the fields hold them into the stored line; returns the rows changed, 0 for
// a line no longer there (whatever the fields hold). Throws
// AuditBillRefused when the line's bill is no longer pending, else
// okv::ConversionError for a value that is not a number, with nothing
// written, and DbError on a database failure.
int updateStoredLine(const QSqlDatabase &db, int auditKind, const QString &rowKey, const LineValues &v);

} // namespace okv::lineeditor
