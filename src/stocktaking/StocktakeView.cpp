#include "StocktakeView.h"

#include "MasterRows.h"
#include "StocktakeLists.h"

namespace okv::stocktaking {

TakeGoodsModel::TakeGoodsModel(const QSqlDatabase &db, QObject *parent) : paged::PagedListModel(db, parent)
{
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_typed.clear();
        m_editedRow = -1;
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
    const auto typed = m_typed.constFind(rowKey(row));
    if (typed != m_typed.constEnd())
        return *typed;
    return field(row, TakeGoodsCount).toString();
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
    if (index.isValid() && index.column() == TakeGoodsCount && (role == Qt::DisplayRole || role == Qt::EditRole))
        return countText(index.row());
    return paged::PagedListModel::data(index, role);
}

bool TakeGoodsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || index.column() != TakeGoodsCount || !isDataRow(index.row()))
        return false;
    const QString text = value.toString();
    if (text == countText(index.row()))
        return true;
    m_typed.insert(rowKey(index.row()), text);
    m_editedRow = index.row();
    emit dataChanged(index, index);
    return true;
}

QStringList employeeNames(const QSqlDatabase &db)
{
    return columnTexts(db, QStringLiteral("select 姓名 from 员工目录 order by 流水号"));
}

} // namespace okv::stocktaking
