/*
 * Lists FilterParam rows for QML under the names from roleNames. Only the value and isAuto roles
 * can be written, and every write goes straight into the stored copy. setFilterParams replaces all
 * rows at once.
 */
#include "FilterParamsModel.h"

FilterParamsModel::FilterParamsModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int FilterParamsModel::rowCount(const QModelIndex &) const
{
    return int(m_filterParams.size());
}

bool FilterParamsModel::isRow(const QModelIndex &index) const
{
    // Rejects invalid and out-of-range indexes, so data and setData return an empty QVariant or
    // false instead of touching the list.
    return index.isValid() && index.row() >= 0 && index.row() < m_filterParams.size();
}

QVariant FilterParamsModel::data(const QModelIndex &index, int role) const
{
    if (!isRow(index))
        return QVariant();
    const FilterParam &param = m_filterParams.at(index.row());
    switch (role) {
    case LabelRole:
        return param.label;
    case KeyRole:
        // The key is given to QML as its name from filterParamKeyName, not as the raw key.
        return filterParamKeyName(param.key);
    case ValueRole:
        return param.getVal();
    case MinRole:
        return param.getMin();
    case MaxRole:
        return param.getMax();
    case IsAutoRole:
        return param.getIsAuto();
    default:
        return QVariant();
    }
}

bool FilterParamsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!isRow(index))
        return false;
    FilterParam &param = m_filterParams[index.row()];
    switch (role) {
    case ValueRole:
        // The value field is 32 bits wide: a larger number keeps its low bits.
        param.setValue(static_cast<int>(value.toLongLong()));
        break;
    case IsAutoRole:
        param.setIsAuto(value.toBool());
        break;
    default:
        // Label, key, min and max are read-only: writing them returns false and emits nothing.
        return false;
    }
    emit dataChanged(index, index, {role});
    return true;
}

QHash<int, QByteArray> FilterParamsModel::roleNames() const
{
    return {
        {LabelRole, "label"}, {KeyRole, "key"}, {ValueRole, "value"},
        {MinRole, "min"},     {MaxRole, "max"}, {IsAutoRole, "isAuto"},
    };
}

void FilterParamsModel::setFilterParams(const QList<FilterParam> &params)
{
    // A reset tells attached views to drop and re-read every row, since the row count may change.
    beginResetModel();
    m_filterParams = params;
    endResetModel();
}
