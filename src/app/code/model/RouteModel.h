#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>

// The pages of the user interface as a read-only list for QML: route path,
// title, icon, the component that shows the page, whether navigation hides
// it, whether it needs a logged-in user and which user roles may open it.
class RouteModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        PathRole = Qt::UserRole + 1,
        TitleRole,
        IconRole,
        ComponentNameRole,
        HiddenRole,
        RequireAuthRole,
        // The roles joined with ",".
        RequiredRolesRole,
    };

    struct Route
    {
        QString path;
        QString title;
        QString icon;
        QString componentName;
        bool hidden = false;
        bool requireAuth = false;
        QStringList requiredRoles;
    };

    // Holds the three built-in routes.
    explicit RouteModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Route> m_routes;
};
