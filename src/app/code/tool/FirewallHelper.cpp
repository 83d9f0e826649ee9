/*
 * Decides, from what a FirewallPlatform reports, whether inbound traffic can reach the running
 * executable on each network profile. queryStatus first reads the per-profile enabled flags and
 * the current profile. It then scans the rules whose program path matches the executable, directly
 * or after environment expansion, and ORs the enabled inbound allow and block rules into
 * per-profile flags. Given a local address, it then replaces the current profile with the profile
 * of the adapter that carries that address. queryPerAdapter runs queryStatus without an address
 * and checks those flags against each connected adapter's profile, and FirewallStatus::covers
 * holds the one coverage rule both paths use.
 */
#include "FirewallHelper.h"

#include <QDebug>

namespace {

using namespace vx::firewall;

// Counts the terminating null, so the longest accepted expansion is 259 characters.
constexpr int kExpandBufferChars = 260;
// Rule names longer than this are cut to 40 characters so the matched-rules table keeps its
// columns aligned.
constexpr int kRuleNameColumn = 40;

// Single-letter cells for the Y/N columns of the matched-rules table.
const char *yesNo(bool value)
{
    return value ? "Y" : "N";
}

// The adapter profile map: upper-cased adapter id to profile bit; a later
// network on the same adapter wins.
QHash<QString, qint32> profileMap(const QList<ConnectedNetwork> &networks, bool log)
{
    QHash<QString, qint32> map;
    for (const ConnectedNetwork &network : networks) {
        // A network without an adapter id cannot be joined to the adapter table, so it is dropped.
        if (!network.adapterId)
            continue;
        // Keys are upper-cased here and at every lookup, so the join with adapter names ignores
        // case.
        const QString id = network.adapterId->toUpper();
        const qint32 profile = FirewallHelper::profileForCategory(network.category);
        if (log)
            qInfo("[Firewall] NLA adapter %s profile=0x%lX", qUtf8Printable(id), long(profile));
        // insert overwrites an existing key. For example, a public network followed by a private
        // one on the same adapter leaves kProfilePrivate (2).
        map.insert(id, profile);
    }
    return map;
}

} // namespace

bool FirewallStatus::covers(qint32 mask) const
{
    // An empty mask names no profile, so the answer is false rather than vacuously true.
    if (mask == 0)
        return false;
    // One row per profile lets the three bits share the same test.
    const struct
    {
        qint32 bit;
        bool enabled;
        bool allow;
        bool block;
    } profiles[] = {
        {kProfileDomain, enabledDomain, allowDomain, blockDomain},
        {kProfilePrivate, enabledPrivate, allowPrivate, blockPrivate},
        {kProfilePublic, enabledPublic, allowPublic, blockPublic},
    };
    for (const auto &profile : profiles) {
        // A profile fails only when it is in the mask, its firewall is on, and it lacks an allow
        // without a block, so a profile whose firewall is off passes. Example: mask 6
        // (private|public), with private on, allowed and not blocked, and public off, gives true.
        // A block rule on private would make it false.
        if ((mask & profile.bit) && profile.enabled && !(profile.allow && !profile.block))
            return false;
    }
    return true;
}

bool FirewallStatus::coversCurrentProfile() const
{
    return covers(currentProfile);
}

QString FirewallStatus::formatFirewallStatus() const
{
    // Flags print as 0/1 digits grouped by kind, followed by the profile words and the coverage
    // result, so one log line shows every input of covers().
    const auto flag = [](bool value) { return QString::number(value ? 1 : 0); };
    return QStringLiteral("enabled[domain:%1 private:%2 public:%3]")
               .arg(flag(enabledDomain), flag(enabledPrivate), flag(enabledPublic)) +
           QStringLiteral(" allow[domain:%1 private:%2 public:%3]")
               .arg(flag(allowDomain), flag(allowPrivate), flag(allowPublic)) +
           QStringLiteral(" block[domain:%1 private:%2 public:%3]")
               .arg(flag(blockDomain), flag(blockPrivate), flag(blockPublic)) +
           QStringLiteral(" currentProfile:[%1]").arg(profileMaskText(currentProfile)) +
           QStringLiteral(" coversCurrentProfile:%1").arg(flag(coversCurrentProfile()));
}

namespace {

// Words come out in the fixed order domain, private, public. Bits outside these three are ignored,
// so mask 8 gives an empty string.
QString profileWords(qint32 mask)
{
    QString words;
    if (mask & kProfileDomain)
        words += QStringLiteral("domain ");
    if (mask & kProfilePrivate)
        words += QStringLiteral("private ");
    if (mask & kProfilePublic)
        words += QStringLiteral("public ");
    // Drops the separator left after the last word.
    if (words.endsWith(QLatin1Char(' ')))
        words.chop(1);
    return words;
}

} // namespace

QString profileMaskText(qint32 mask)
{
    const QString words = profileWords(mask);
    if (!words.isEmpty())
        return words;
    // Reached only when no known bit is set: 0 gives "mask=0x0" and 8 gives "mask=0x8". The
    // quint32 cast keeps a negative mask from printing with a minus sign.
    return QStringLiteral("mask=0x%1").arg(quint32(mask), 0, 16);
}

qint32 FirewallHelper::profileForCategory(int category)
{
    // Follows the ConnectedNetwork categories: 1 is private and 2 is domain, while 0 and any
    // unknown value fall to public.
    switch (category) {
    case 1:
        return kProfilePrivate;
    case 2:
        return kProfileDomain;
    default:
        return kProfilePublic;
    }
}

std::optional<QString> FirewallHelper::expandWindowsEnvironment(
    const QString &path, const std::function<std::optional<QString>(const QString &)> &lookup)
{
    QString out;
    qsizetype at = 0;
    while (at < path.size()) {
        // Each pass copies the text before the next %...% pair, then either replaces the pair or
        // keeps it.
        const qsizetype open = path.indexOf(QLatin1Char('%'), at);
        if (open < 0) {
            out += path.mid(at);
            break;
        }
        const qsizetype close = path.indexOf(QLatin1Char('%'), open + 1);
        // A lone % with no closing mark is copied through with the rest of the path.
        if (close < 0) {
            out += path.mid(at);
            break;
        }
        out += path.mid(at, open - at);
        const QString name = path.mid(open + 1, close - open - 1);
        // An empty name (%%) never reaches lookup and is handled like an unknown name. Trace of
        // "%X%%HOME%\a" with X unknown: "%X" is copied and scanning resumes at the second %. The
        // "%%" pair is empty, so "%" is copied and scanning resumes at the third %. Finally %HOME%
        // is replaced.
        const std::optional<QString> value = name.isEmpty() ? std::nullopt : lookup(name);
        if (value) {
            out += *value;
            // The closing mark belonged to the replaced reference, so scanning skips past it.
            at = close + 1;
        } else {
            // An unknown name stays as written; its closing mark may open the next one.
            out += path.mid(open, close - open);
            at = close;
        }
    }
    // The result and its terminating null must fit the system's buffer.
    if (out.size() + 1 > kExpandBufferChars)
        return std::nullopt;
    return out;
}

FirewallStatus FirewallHelper::queryStatus(const QHostAddress &localAddress)
{
    // The overloads without a platform run against the process-wide FirewallPlatform::system().
    return queryStatus(localAddress, FirewallPlatform::system());
}

QList<AdapterFirewallStatus> FirewallHelper::queryPerAdapter()
{
    return queryPerAdapter(FirewallPlatform::system());
}

FirewallStatus FirewallHelper::queryStatus(const QHostAddress &localAddress, FirewallPlatform &platform)
{
    FirewallStatus status;
    const FirewallPolicy policy = platform.readPolicy();
    // Without a readable policy every flag stays false and currentProfile stays 0, so covers()
    // answers false.
    if (!policy.available)
        return status;

    // With no current profile in the policy, currentProfile stays 0 unless the adapter step below
    // replaces it.
    if (policy.currentProfileTypes) {
        status.currentProfile = *policy.currentProfileTypes;
        qInfo("[Firewall] currentProfile: %s (mask=0x%lX)", qUtf8Printable(profileWords(status.currentProfile)),
              long(quint32(status.currentProfile)));
    }
    // A missing per-profile value counts as firewall off, which lets that profile pass covers().
    status.enabledDomain = policy.firewallEnabled[0].value_or(false);
    status.enabledPrivate = policy.firewallEnabled[1].value_or(false);
    status.enabledPublic = policy.firewallEnabled[2].value_or(false);
    qInfo("[Firewall] firewallEnabled domain:%d private:%d public:%d", int(status.enabledDomain),
          int(status.enabledPrivate), int(status.enabledPublic));

    // Without a rule list, allow and block stay false and the local-address step is skipped as
    // well.
    if (!policy.rules)
        return status;

    QString exePath = platform.executablePath();
    // Rule paths use backslashes, so the executable path is converted before the case-insensitive
    // comparison.
    exePath.replace(QLatin1Char('/'), QLatin1Char('\\'));
    qInfo("[Firewall] exePath=%s", qUtf8Printable(exePath));

    int total = 0;
    int matched = 0;
    for (const FirewallRule &rule : *policy.rules) {
        ++total;
        // Entries that are not rules, or that name no program, count toward total only.
        if (!rule.isRule || !rule.applicationName || rule.applicationName->isEmpty())
            continue;
        const QString &path = *rule.applicationName;
        bool matches = path.compare(exePath, Qt::CaseInsensitive) == 0;
        if (!matches) {
            // The rule path is expanded only on a direct mismatch. An empty or failed expansion
            // never matches.
            const std::optional<QString> expanded = platform.expandEnvironmentStrings(path);
            matches = expanded && !expanded->isEmpty() && expanded->compare(exePath, Qt::CaseInsensitive) == 0;
        }
        if (!matches)
            continue;

        ++matched;
        // Missing fields get values that no check below accepts: direction 3 is never inbound, and
        // action 2 is neither allow nor block (shown as OTHER). With enabled false and profiles 0
        // as well, such a rule is logged but changes no flag.
        const qint32 direction = rule.direction.value_or(3);
        const qint32 action = rule.action.value_or(2);
        const bool enabled = rule.enabled.value_or(false);
        const qint32 profiles = rule.profiles.value_or(0);
        const QString name = rule.name.value_or(QStringLiteral("(null)"));

        // The table header is printed once, before the first matching rule.
        if (matched == 1) {
            qInfo("[Firewall] ------- matched rules -------");
            qInfo("[Firewall] %-3s  %-40s  %-6s  %-8s  %-8s  %-9s  %-8s", "#", "name", "action", "enabled", "domain",
                  "private", "public");
        }
        const char *actionText = action == 1 ? "ALLOW" : action == 0 ? "BLOCK" : "OTHER";
        qInfo("[Firewall] %-3d  %-40s  %-6s  %-8s  %-8s  %-9s  %-8s", matched,
              qUtf8Printable(name.left(kRuleNameColumn)), actionText, yesNo(enabled),
              yesNo(profiles & kProfileDomain), yesNo(profiles & kProfilePrivate), yesNo(profiles & kProfilePublic));

        // Every matched rule is logged, but only enabled inbound rules feed the flags.
        if (direction != 1 || !enabled)
            continue;
        // Flags are ORed over all rules. One allow rule for a profile is enough, and a block from
        // any other rule for that profile still stands.
        if (action == 1) {
            status.allowDomain |= bool(profiles & kProfileDomain);
            status.allowPrivate |= bool(profiles & kProfilePrivate);
            status.allowPublic |= bool(profiles & kProfilePublic);
        } else if (action == 0) {
            status.blockDomain |= bool(profiles & kProfileDomain);
            status.blockPrivate |= bool(profiles & kProfilePrivate);
            status.blockPublic |= bool(profiles & kProfilePublic);
        }
    }
    if (matched > 0)
        qInfo("[Firewall] --------------------------------");
    qInfo("[Firewall] total=%d matched=%d | %s", total, matched, qUtf8Printable(status.formatFirewallStatus()));

    // A null address keeps the policy's own current profile, and queryPerAdapter relies on this.
    if (localAddress.isNull())
        return status;

    const QHash<QString, qint32> map = profileMap(platform.connectedNetworks(false), false);
    // The first adapter in table order that has a network profile and carries the address decides.
    // Adapters without a network are skipped before their addresses are checked.
    if (const std::optional<QList<NetworkAdapter>> table = platform.adapterTable()) {
        for (const NetworkAdapter &adapter : *table) {
            const auto profile = map.constFind(adapter.adapterName.toUpper());
            if (profile == map.constEnd())
                continue;
            for (const QHostAddress &address : adapter.addresses) {
                if (address != localAddress)
                    continue;
                // The adapter's network profile replaces the policy's. For example, a policy
                // profile of public (4) becomes 2 when the address sits on a private network's
                // adapter.
                status.currentProfile = *profile;
                qInfo("[Firewall] queryStatus localIp=%s matched adapter=%s override currentProfile=0x%lX "
                      "coversCurrentProfile:%d",
                      qUtf8Printable(localAddress.toString()), qUtf8Printable(adapter.friendlyName),
                      long(quint32(status.currentProfile)), int(status.coversCurrentProfile()));
                return status;
            }
        }
    }
    qInfo("[Firewall] queryStatus localIp=%s not matched any adapter, keep currentProfile=0x%lX",
          qUtf8Printable(localAddress.toString()), long(quint32(status.currentProfile)));
    return status;
}

QList<AdapterFirewallStatus> FirewallHelper::queryPerAdapter(FirewallPlatform &platform)
{
    QList<AdapterFirewallStatus> list;
    // With a null address only the enabled, allow and block flags matter here; the policy's
    // current profile is never overridden.
    const FirewallStatus status = queryStatus(QHostAddress(), platform);
    // true asks the platform for its per-adapter service logging, and profileMap logs each adapter
    // it maps.
    const QHash<QString, qint32> map = profileMap(platform.connectedNetworks(true), true);
    const std::optional<QList<NetworkAdapter>> table = platform.adapterTable();
    // An unreadable adapter table gives an empty list even though the status was already computed.
    if (!table)
        return list;
    for (const NetworkAdapter &adapter : *table) {
        const QString name = adapter.adapterName.toUpper();
        const auto profile = map.constFind(name);
        // Adapters that carry no connected network are left out of the result.
        if (profile == map.constEnd())
            continue;
        AdapterFirewallStatus entry;
        entry.friendlyName = adapter.friendlyName;
        entry.adapterName = name;
        for (const QHostAddress &address : adapter.addresses) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol || address.protocol() == QAbstractSocket::IPv6Protocol)
                entry.addresses.append(address);
        }
        entry.profile = *profile;
        const qint32 mask = entry.profile;
        // allowCovered needs an allow flag for every profile bit in the mask, whether or not that
        // profile's firewall is on. For example, mask 2 with allowPrivate set gives true.
        entry.allowCovered = mask != 0 && (!(mask & kProfileDomain) || status.allowDomain) &&
                             (!(mask & kProfilePrivate) || status.allowPrivate) &&
                             (!(mask & kProfilePublic) || status.allowPublic);
        // blockExists is true when any profile in the mask has a block flag.
        entry.blockExists = ((mask & kProfileDomain) && status.blockDomain) ||
                            ((mask & kProfilePrivate) && status.blockPrivate) ||
                            ((mask & kProfilePublic) && status.blockPublic);
        // ok uses covers(), which, unlike allowCovered, passes profiles whose firewall is off and
        // fails any profile with a block.
        entry.ok = status.covers(mask);
        qInfo("[Firewall] adapter=%s profile=0x%lX allowCovered=%d blockExists=%d ok=%d",
              qUtf8Printable(entry.friendlyName), long(quint32(entry.profile)), int(entry.allowCovered),
              int(entry.blockExists), int(entry.ok));
        list.append(entry);
    }
    return list;
}
