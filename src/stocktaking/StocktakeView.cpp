#include "StocktakeView.h"

#include "MasterRows.h"
#include "StocktakeLists.h"

#include <algorithm>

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

int TakeGoodsModel::rowOfGoods(qlonglong key) const
{
    // The goods lists run in 流水号 order (StocktakeLists.cpp): the first row
    // from the key on is the row itself or the one that followed it.
    const int row = rowWhere({QStringLiteral("流水号 >= :stay"), {{QStringLiteral("stay"), key}}});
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
    if (index.isValid() && index.column() == TakeGoodsCount && (role == Qt::DisplayRole || role == Qt::EditRole))
        return countText(index.row());
    return paged::PagedListModel::data(index, role);
}

bool TakeGoodsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || index.column() != TakeGoodsCount || !isDataRow(index.row()))
        return false;
    m_typed.insert(rowKey(index.row()), value.toString());
    m_editedRow = index.row();
    emit dataChanged(index, index);
    return true;
}

bool TakeGoodsModel::countsShownStored() const
{
    QHash<qlonglong, QString> shown;
    for (const int row : rowsHeld()) {
        const QString count = countText(row);
        if (row != m_editedRow && !count.isEmpty())
            shown.insert(rowKey(row), count);
    }
    // A batch of keys a statement, so that a grid scrolled far costs a few.
    constexpr int batch = 500;
    const QList<qlonglong> keys = shown.keys();
    for (qsizetype first = 0; first < keys.size(); first += batch) {
        const qsizetype n = std::min<qsizetype>(batch, keys.size() - first);
        QStringList marks;
        for (qsizetype i = 0; i < n; ++i)
            marks << QStringLiteral(":k%1").arg(i);
        Sql q(database(), QStringLiteral("select 流水号, 盘点库存 from 货品目录 where 流水号 in (%1)")
                              .arg(marks.join(QLatin1Char(','))));
        for (qsizetype i = 0; i < n; ++i)
            q.bind(QByteArray("k" + QByteArray::number(i)).constData(), keys.at(first + i));
        q.exec();
        qsizetype same = 0;
        while (q.next())
            if (shown.value(q.value(0).toLongLong()) == q.value(1).toString())
                ++same;
        // A goods row deleted meanwhile holds no count either.
        if (same != n)
            return false;
    }
    return true;
}

QStringList employeeNames(const QSqlDatabase &db)
{
    return columnTexts(db, QStringLiteral("select 姓名 from 员工目录 order by 流水号"));
}

} // namespace okv::stocktaking
