/*
 * Builds the route maps for QML afresh on each call; nothing is cached, so every call reflects the
 * model as it is now.
 */
#include "RouteViewModel.h"

#include "app/code/model/RouteModel.h"

#include <QAbstractItemModel>
#include <QVariantMap>

RouteViewModel::RouteViewModel(QAbstractItemModel *model, QObject *parent)
    : QObject(parent)
    , m_model(model)
{
}

QVariantList RouteViewModel::getRoutes() const
{
    QVariantList routes;
    // The QPointer reads null once the model is destroyed, which gives an empty list.
    if (!m_model)
        return routes;
    // Only top-level rows are read, each through column 0.
    const int rows = m_model->rowCount(QModelIndex());
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = m_model->index(row, 0);
        if (m_model->data(index, RouteModel::HiddenRole).toBool())
            continue;
        routes.append(QVariantMap{
            {QStringLiteral("path"), m_model->data(index, RouteModel::PathRole)},
            {QStringLiteral("title"), m_model->data(index, RouteModel::TitleRole)},
            {QStringLiteral("icon"), m_model->data(index, RouteModel::IconRole)},
            {QStringLiteral("componentName"), m_model->data(index, RouteModel::ComponentNameRole)},
        });
    }
    return routes;
}
