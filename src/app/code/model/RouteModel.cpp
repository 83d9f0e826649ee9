/*
 * Serves a fixed list of three routes to QML. The constructor fills the list once, rowCount
 * reports its size for the root only, and data maps each role to one field of the chosen row.
 */
#include "RouteModel.h"

RouteModel::RouteModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // The first route has an empty path and no required roles. Each of the other two requires
    // exactly the one role named in its last field. No route here is hidden or requires
    // authentication.
    m_routes = {
        {QString(), QStringLiteral("首页"), QStringLiteral("home"), QStringLiteral("HomePage"), false, false, {}},
        {QStringLiteral("/profile"), QStringLiteral("个人中心"), QStringLiteral("user"),
         QStringLiteral("ProfilePage"), false, false, {QStringLiteral("user")}},
        {QStringLiteral("/admin"), QStringLiteral("管理后台"), QStringLiteral("admin"),
         QStringLiteral("AdminPage"), false, false, {QStringLiteral("admin")}},
    };
}

int RouteModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has no children, so any valid parent gets zero rows.
    return parent.isValid() ? 0 : int(m_routes.size());
}

QVariant RouteModel::data(const QModelIndex &index, int role) const
{
    // An invalid index or a row past the end gives an empty QVariant rather than a route.
    if (!index.isValid() || index.row() >= m_routes.size())
        return {};
    const Route &route = m_routes.at(index.row());
    switch (role) {
    case PathRole: return route.path;
    case TitleRole: return route.title;
    case IconRole: return route.icon;
    case ComponentNameRole: return route.componentName;
    case HiddenRole: return route.hidden;
    case RequireAuthRole: return route.requireAuth;
    // QML receives one string; a route without roles gives an empty one, and "user" alone stays
    // "user".
    case RequiredRolesRole: return route.requiredRoles.join(QLatin1Char(','));
    default: return {};
    }
}

QHash<int, QByteArray> RouteModel::roleNames() const
{
    return {
        {PathRole, "path"},
        {TitleRole, "title"},
        {IconRole, "icon"},
        {ComponentNameRole, "componentName"},
        {HiddenRole, "hidden"},
        {RequireAuthRole, "requireAuth"},
        {RequiredRolesRole, "requiredRoles"},
    };
}
