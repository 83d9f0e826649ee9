#pragma once

// A list model of image parameters: one row per FilterParam with its label,
// key name, value, range and automatic flag. The value and the flag can be
// written; the model itself talks to no camera.

#include "app/code/controller/device/FilterParam.h"

#include <QAbstractListModel>
#include <QList>

class FilterParamsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles {
        LabelRole = Qt::UserRole + 1,
        KeyRole,
        ValueRole,
        MinRole,
        MaxRole,
        IsAutoRole,
    };
    Q_ENUM(Roles)

    explicit FilterParamsModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Writes the value or the automatic flag and signals the one role,
    // whether or not it changed.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QHash<int, QByteArray> roleNames() const override;

    // Replaces every row in one reset.
    void setFilterParams(const QList<FilterParam> &params);
    const QList<FilterParam> &filterParams() const { return m_filterParams; }

private:
    bool isRow(const QModelIndex &index) const;

    QList<FilterParam> m_filterParams;
};
