// There is no Windows firewall here: every profile is off and the network in
// force counts as private, so the program's network checks pass. The
// network interfaces stand in for the adapter table.
#include "FirewallHelper.h"

#include <QCoreApplication>
#include <QNetworkInterface>
#include <QProcessEnvironment>

namespace {

// An interface carries a network only when it is up, running and not loopback.
bool carriesNetwork(const QNetworkInterface &interface)
{
    const QNetworkInterface::InterfaceFlags flags = interface.flags();
    return (flags & QNetworkInterface::IsUp) && (flags & QNetworkInterface::IsRunning) &&
           !(flags & QNetworkInterface::IsLoopBack);
}

class LinuxFirewallPlatform : public FirewallPlatform
{
public:
    FirewallPolicy readPolicy() override
    {
        qInfo("[Firewall] no Windows firewall on this system: every profile off, current profile private");
        FirewallPolicy policy;
        policy.available = true;
        // With every profile off, covers() passes any non-empty mask. The private profile keeps
        // currentProfile non-zero, so coversCurrentProfile() is true.
        policy.currentProfileTypes = vx::firewall::kProfilePrivate;
        for (std::optional<bool> &enabled : policy.firewallEnabled)
            enabled = false;
        // An empty but present list lets queryStatus continue to the local-address step instead of
        // returning early.
        policy.rules = QList<FirewallRule>();
        return policy;
    }

    QString executablePath() override { return QCoreApplication::applicationFilePath(); }

    std::optional<QString> expandEnvironmentStrings(const QString &path) override
    {
        // Rule paths are written for a system whose variable names ignore case.
        const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        return FirewallHelper::expandWindowsEnvironment(path, [&](const QString &name) -> std::optional<QString> {
            // An exact name match is tried first; otherwise the first key in keys() order that
            // matches ignoring case is used.
            if (environment.contains(name))
                return environment.value(name);
            for (const QString &key : environment.keys()) {
                if (key.compare(name, Qt::CaseInsensitive) == 0)
                    return environment.value(key);
            }
            return std::nullopt;
        });
    }

    QList<ConnectedNetwork> connectedNetworks(bool) override
    {
        QList<ConnectedNetwork> networks;
        for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
            if (carriesNetwork(interface))
                networks.append(ConnectedNetwork{interface.name(), 1});
        }
        return networks;
    }

    std::optional<QList<NetworkAdapter>> adapterTable() override
    {
        QList<NetworkAdapter> table;
        // Unlike connectedNetworks, this lists every interface, including loopback and down ones.
        // Callers skip those because profileMap has no entry for them.
        for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
            NetworkAdapter adapter;
            adapter.adapterName = interface.name();
            adapter.friendlyName = interface.humanReadableName();
            for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
                QHostAddress address = entry.ip();
                // Scope ids are cleared so these addresses compare equal to an unscoped local
                // address.
                address.setScopeId(QString());
                adapter.addresses.append(address);
            }
            table.append(adapter);
        }
        return table;
    }
};

} // namespace

FirewallPlatform &FirewallPlatform::system()
{
    // A function-local static, so there is one instance per process, built on first use.
    static LinuxFirewallPlatform platform;
    return platform;
}
