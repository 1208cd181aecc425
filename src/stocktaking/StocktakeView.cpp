/*
 * Lays the counts a clerk types over the paged goods list, without writing them to the database.
 * setData files each text by 流水号 as both typed and waiting; data and countText then prefer it to
 * the stored count, and stored() ends the waiting but not the showing. A reset drops both, so
 * waiting counts must be stored before the list is filled again.
 */
#include "StocktakeView.h"

#include "MasterRows.h"
#include "StocktakeLists.h"

#include <algorithm>

namespace okv::stocktaking {

TakeGoodsModel::TakeGoodsModel(const QSqlDatabase &db, QObject *parent) : paged::PagedListModel(db, parent)
{
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_typed.clear();
        m_waiting.clear();
    });
}

qlonglong TakeGoodsModel::rowKey(int row) const
{
    return isDataRow(row) ? field(row, TakeGoodsKey).toLongLong() : 0;
}

QString TakeGoodsModel::goodsNo(int row) const
{
    return field(row, TakeGoodsNo).toString();
}

QString TakeGoodsModel::countText(int row) const
{
    // A row outside the data has key 0, which setData never files, so it falls through to the
    // list's own field.
    const auto typed = m_typed.constFind(rowKey(row));
    if (typed != m_typed.constEnd())
        return *typed;
    return field(row, TakeGoodsCount).toString();
}

QList<qlonglong> TakeGoodsModel::waitingKeys() const
{
    QList<qlonglong> keys(m_waiting.cbegin(), m_waiting.cend());
    std::sort(keys.begin(), keys.end());
    return keys;
}

int TakeGoodsModel::rowOfGoods(qlonglong key) const
{
    // The goods lists run in 流水号 order (StocktakeLists.cpp): the first row
    // from the key on is the row itself or the one that followed it.
    const int row = rowWhere({QStringLiteral("流水号 >= :stay"), {{QStringLiteral("stay"), key}}});
    // With no key that high the last row is taken: of three rows 3 - 1 = 2, of none 0 - 1 = -1,
    // the empty list's answer.
    return row >= 0 ? row : dataRowCount() - 1;
}

Qt::ItemFlags TakeGoodsModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = paged::PagedListModel::flags(index);
    if (index.column() == TakeGoodsCount && isDataRow(index.row()))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant TakeGoodsModel::data(const QModelIndex &index, int role) const
{
    // The edit role is answered too, so that an editor opens on the typed text.
    if (index.isValid() && index.column() == TakeGoodsCount && (role == Qt::DisplayRole || role == Qt::EditRole))
        return countText(index.row());
    return paged::PagedListModel::data(index, role);
}

bool TakeGoodsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || index.column() != TakeGoodsCount || !isDataRow(index.row()))
        return false;
    const qlonglong key = rowKey(index.row());
    m_typed.insert(key, value.toString());
    m_waiting.insert(key);
    emit dataChanged(index, index);
    return true;
}

QStringList employeeNames(const QSqlDatabase &db)
{
    return columnTexts(db, QStringLiteral("select 姓名 from 员工目录 order by 流水号"));
}

} // namespace okv::stocktaking
