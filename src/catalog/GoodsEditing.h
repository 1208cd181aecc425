#pragma once
// Creating and modifying goods rows (货品目录): the proposed "HP" code, the
// required fields and byte limits of the goods dialogs, the number and
// barcode checks, and the writes with the picture. No widgets here.

#include "platform/db/Database.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace okv::goods {

// The columns the goods dialogs write, as their fields hold them (numbers as text).
struct GoodsFields {
    QString no;             // 编号
    QString name;           // 名称
    QString mnemonic;       // 助记码
    QString category;       // 类别
    QString spec;           // 规格
    QString purchasePrice;  // 进货价
    QString auxUnit;        // 辅助单位
    QString unit;           // 单位
    QString conversionRate; // 换算比率
    QString auxStock;       // 辅助库存
    QString stock;          // 库存
    QString alertStock;     // 警戒库存
    QString warranty;       // 保修期
    QString location;       // 仓位
    QString supplier;       // 供应商
    QString barcode;        // 条码
    QString salePrice;      // 出货价
    QString remark;         // 备注
};

enum class Field { No, Name, Mnemonic, Category, Spec, PurchasePrice, AuxUnit, Unit, ConversionRate, AuxStock,
                   Stock, AlertStock, Warranty, Location, Supplier, Barcode, SalePrice, Remark };

struct Refusal {
    Field field;
    QString message;
};

// The first required field that is empty, in the dialogs' order. A number
// field whose text is no number (a lone ".") counts as empty.
std::optional<Refusal> missingField(const GoodsFields &f);
// The first field over its GBK byte limit, in the dialogs' order.
std::optional<Refusal> overLimit(const GoodsFields &f);

// Offered by the 保修期 box.
QStringList warrantyChoices();
// Offered by the 供应商 box: ID + "." + 单位名称 of every purchase supplier.
QStringList supplierChoices(const QSqlDatabase &db);

// The code proposed today (UTC): "HP" + yyMMdd + the next sequence.
QString proposeCode(const QSqlDatabase &db);

// One indexed look-up each; an empty barcode is never taken.
bool numberTaken(const QSqlDatabase &db, const QString &no);
bool barcodeTaken(const QSqlDatabase &db, const QString &barcode);

// The new-goods dialog's checks before it saves: the number is trimmed, and a
// number already stored is raised by one once (kept when it has no numeric
// sequence); then the number and a non-empty barcode are looked up.
struct NewGoodsCheck {
    QString number;
    bool numberTaken = false;
    bool barcodeTaken = false;
};
NewGoodsCheck checkNewGoods(const QSqlDatabase &db, const QString &number, const QString &barcode);

// The modify-goods dialog's checks: only a number or a non-empty barcode that
// differs from what the row holds is looked up, against every row.
struct ModifyCheck {
    bool numberTested = false;
    bool numberTaken = false;
    bool barcodeTested = false;
    bool barcodeTaken = false;
};
ModifyCheck checkModifiedGoods(const QSqlDatabase &db, const QString &rowKey, const QString &number,
                               const QString &barcode);

struct SaveResult {
    bool numberTaken = false;
    bool barcodeTaken = false;
    bool notFound = false;
    bool keyTaken = false; // another row of the same goods at that location
    QString rowKey; // 流水号 of the row written
    bool saved() const { return !numberTaken && !barcodeTaken && !notFound && !keyTaken; }
};

// Both writes store 编号, 名称 and 仓位 without blanks around them.

// Inserts a goods row with a new record ID, the trimmed number, 助记码 made
// from the name and the picture bytes as loaded (null: no picture). The
// number and barcode are checked again inside the same transaction, so a
// save from another workstation in between is refused, not duplicated.
// A stock other than 0 is a "新建货品" ledger line in the same transaction.
// Numbers must have passed missingField().
SaveResult insertGoods(const QSqlDatabase &db, const GoodsFields &f, const QByteArray &picture);

// A goods row as the modify-goods dialog shows it: numbers in general format,
// the number trimmed, the picture bytes (null when there is none).
struct StoredGoods {
    QString rowKey;
    QString id;
    GoodsFields fields;
    QByteArray picture;
};
std::optional<StoredGoods> readGoods(const QSqlDatabase &db, const QString &rowKey);

// Rewrites every column of the row except 流水号, ID and 盘点库存, the
// picture included (null clears it); 助记码 as given. A changed number or
// barcode is checked again inside the transaction; a key that another row
// holds (the same goods at the location chosen) is refused (keyTaken). A
// changed stock is a "修改货品" ledger line in the same transaction; a
// changed key empties the old key's stock in the ledger and enters it under
// the new one.
SaveResult updateGoods(const QSqlDatabase &db, const QString &rowKey, const GoodsFields &f,
                       const QByteArray &picture);

} // namespace okv::goods
