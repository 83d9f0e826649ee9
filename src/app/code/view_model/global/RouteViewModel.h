#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>

class QAbstractItemModel;

// The visible rows of a route model (`RouteModel`'s roles) as plain page
// descriptions for QML. Access rules of the routes are left to the caller.
class RouteViewModel : public QObject
{
    Q_OBJECT
public:
    // The model is read, not owned.
    RouteViewModel(QAbstractItemModel *model, QObject *parent = nullptr);

    // One map per route that is not hidden, in row order, with "path",
    // "title", "icon" and "componentName" as the model gives them.
    Q_INVOKABLE QVariantList getRoutes() const;

private:
    QPointer<QAbstractItemModel> m_model;
};
