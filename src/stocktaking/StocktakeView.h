#pragma once
// What the counting window adds to the stocktaking logic: its goods grid,
// whose 实盘数量 is typed in place, and the names its 经办人 box offers.

#include "PagedList.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace okv::stocktaking {

// The goods grid (StocktakeLists.h's fields, read page by page) with the
// count editable in place. A typed count shows in its row until the list is
// filled again, and waits to be stored until the window stores it.
class TakeGoodsModel : public paged::PagedListModel {
    Q_OBJECT
public:
    explicit TakeGoodsModel(const QSqlDatabase &db, QObject *parent = nullptr);

    // 流水号 of a listed row; 0 outside the rows.
    qlonglong rowKey(int row) const;
    QString goodsNo(int row) const;
    // 实盘数量 as the grid shows it: typed, else stored.
    QString countText(int row) const;
    // The goods rows (流水号) whose count was typed and is not stored yet, in
    // key order, and the count typed for one of them.
    QList<qlonglong> waitingKeys() const;
    QString typedCount(qlonglong key) const { return m_typed.value(key); }
    bool waits(int row) const { return m_waiting.contains(rowKey(row)); }
    // The typed count of goods row `key` was stored: it no longer waits, and
    // keeps showing what was typed.
    void stored(qlonglong key) { m_waiting.remove(key); }

    // The row of goods row `key` (流水号) after the list was read again; one
    // that has left the list gives the row now in its place, the next goods
    // row, else the last. -1 for an empty list. Throws DbError.
    int rowOfGoods(qlonglong key) const;

    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // A count set here was typed: it waits to be stored, also when the text
    // equals the one shown (its editor sets only what a key changed).
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    QHash<qlonglong, QString> m_typed; // by 流水号, until the next fill
    QSet<qlonglong> m_waiting;
};

// 姓名 of every employee, in the order they were entered.
QStringList employeeNames(const QSqlDatabase &db);

} // namespace okv::stocktaking
