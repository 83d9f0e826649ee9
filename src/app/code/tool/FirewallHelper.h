#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

// Profile bits of the firewall's network profiles; a mask may hold several.
namespace vx::firewall {
constexpr qint32 kProfileDomain = 1;
constexpr qint32 kProfilePrivate = 2;
constexpr qint32 kProfilePublic = 4;
} // namespace vx::firewall

// The firewall's verdict for the program's executable.
struct FirewallStatus
{
    bool enabledDomain = false;
    bool enabledPrivate = false;
    bool enabledPublic = false;
    bool allowDomain = false;
    bool allowPrivate = false;
    bool allowPublic = false;
    bool blockDomain = false;
    bool blockPrivate = false;
    bool blockPublic = false;
    qint32 currentProfile = 0;

    // Every active profile whose firewall is on has an inbound allow rule
    // for the program and no inbound block rule; false without a profile.
    bool coversCurrentProfile() const;
    // The one-line status text of the start-up log.
    QString formatFirewallStatus() const;

    // The coverage rule applied to another profile mask.
    bool covers(qint32 profileMask) const;
};

struct AdapterFirewallStatus
{
    QString friendlyName;
    QString adapterName;
    QList<QHostAddress> addresses;
    qint32 profile = 0;
    bool allowCovered = false;
    bool blockExists = false;
    bool ok = false;
};

// "domain private public" words of a mask, "mask=0x.." when it has none.
QString profileMaskText(qint32 mask);

// What the system's firewall and network services deliver, as plain values.
struct FirewallRule
{
    bool isRule = true; // false: an element of the collection that is no rule
    std::optional<QString> applicationName;
    std::optional<qint32> direction; // 1 inbound, 2 outbound
    std::optional<qint32> action;    // 0 block, 1 allow
    std::optional<bool> enabled;
    std::optional<qint32> profiles;
    std::optional<QString> name;
};

struct FirewallPolicy
{
    bool available = false; // the policy could be opened
    std::optional<qint32> currentProfileTypes;
    std::optional<bool> firewallEnabled[3]; // domain, private, public
    std::optional<QList<FirewallRule>> rules; // nullopt: the rules cannot be read
};

struct ConnectedNetwork
{
    std::optional<QString> adapterId; // as the adapter table names the adapter
    int category = 0;                 // 0 public, 1 private, 2 domain-authenticated
};

struct NetworkAdapter
{
    QString adapterName;
    QString friendlyName;
    QList<QHostAddress> addresses; // unicast IPv4 and IPv6, without scope
};

class FirewallPlatform
{
public:
    virtual ~FirewallPlatform() = default;

    // The firewall policy; the platform logs its own service lines.
    virtual FirewallPolicy readPolicy() = 0;
    // The running executable's full path.
    virtual QString executablePath() = 0;
    // Environment variables of a rule's program path expanded; nullopt on failure.
    virtual std::optional<QString> expandEnvironmentStrings(const QString &path) = 0;
    // The connected networks with the adapters that carry them, in the
    // order the network list gives them. perAdapter: the per-adapter query
    // asks (it logs its own service lines).
    virtual QList<ConnectedNetwork> connectedNetworks(bool perAdapter) = 0;
    // The adapter table; nullopt when it cannot be read.
    virtual std::optional<QList<NetworkAdapter>> adapterTable() = 0;

    static FirewallPlatform &system();
};

// Answers, without changing anything, whether the firewall lets inbound
// traffic reach the program on the network profile in force.
class FirewallHelper
{
public:
    FirewallHelper() = delete;

    // With a local address, the profile of the adapter that carries it
    // replaces the firewall's own current profile.
    static FirewallStatus queryStatus(const QHostAddress &localAddress);
    static QList<AdapterFirewallStatus> queryPerAdapter();

    static FirewallStatus queryStatus(const QHostAddress &localAddress, FirewallPlatform &platform);
    static QList<AdapterFirewallStatus> queryPerAdapter(FirewallPlatform &platform);

    // The profile bit of a network category.
    static qint32 profileForCategory(int category);
    // %NAME% references replaced from the lookup (names compare without
    // regard to case); nullopt when a result of 260 characters or more would
    // not fit the system's buffer.
    static std::optional<QString> expandWindowsEnvironment(const QString &path,
                                                          const std::function<std::optional<QString>(const QString &)> &lookup);
};
