/*
 * Tests how FirewallHelper works out whether the executable is let in, through a FakeFirewall that
 * stands in for the Windows services with a policy, environment, networks and adapter table that
 * each test sets. queryStatus reads the policy, expands and matches each rule's path against the
 * executable, and sets per-profile allow and block flags from the matching enabled inbound rules.
 * coversCurrentProfile then weighs those flags against the firewall's enabled state and the
 * current profile mask. A local address found on a connected adapter swaps that mask for its
 * network's category. queryPerAdapter does the same for each connected adapter, and the last test
 * runs the real platform of this system.
 */
#include "app/code/tool/FirewallHelper.h"

#include "support/LogCapture.h"

#include <QHash>

#include <gtest/gtest.h>

using tavro::test::LogCapture;
using namespace vx::firewall;

namespace {

// The platform reports the forward-slash form; the helper logs the backslash form, and a rule must
// use backslashes to match (the ForwardSlashes case below fails).
const QString kExe = QStringLiteral("C:/Program Files/TAVRO/TAVRO STUDIO.exe");
const QString kExeBackslashed = QStringLiteral("C:\\Program Files\\TAVRO\\TAVRO STUDIO.exe");

// A firewall and network list as the Windows services would report them.
class FakeFirewall : public FirewallPlatform
{
public:
    // Returned as is by readPolicy, so tests edit it before calling queryStatus; its rules and
    // per-profile flags are optionals whose reset() stands for a value the service could not read.
    FirewallPolicy policy;
    // Keyed by upper-case names, because the lookup below upper-cases the name it is given.
    QHash<QString, QString> environment;
    QList<ConnectedNetwork> networks;
    // Starts as an empty table rather than none; reset() makes the table unreadable, and then no
    // address matches an adapter.
    std::optional<QList<NetworkAdapter>> table = QList<NetworkAdapter>();

    // Firewall on in all three profiles, private as the current profile, and a rule list that
    // exists but is empty; PROGRAMFILES lets %ProgramFiles% expand.
    FakeFirewall()
    {
        policy.available = true;
        policy.currentProfileTypes = kProfilePrivate;
        for (auto &enabled : policy.firewallEnabled)
            enabled = true;
        policy.rules = QList<FirewallRule>();
        environment.insert(QStringLiteral("PROGRAMFILES"), QStringLiteral("C:\\Program Files"));
    }

    FirewallPolicy readPolicy() override { return policy; }
    QString executablePath() override { return kExe; }
    // Expands with the helper's own routine; a name missing from the map yields nullopt, and the
    // %name% stays in the path, so such a rule cannot match.
    std::optional<QString> expandEnvironmentStrings(const QString &path) override
    {
        return FirewallHelper::expandWindowsEnvironment(path, [this](const QString &name) -> std::optional<QString> {
            const auto it = environment.constFind(name.toUpper());
            return it == environment.constEnd() ? std::nullopt : std::optional<QString>(*it);
        });
    }
    // The flag argument is ignored; every test gets the same list.
    QList<ConnectedNetwork> connectedNetworks(bool) override { return networks; }
    std::optional<QList<NetworkAdapter>> adapterTable() override { return table; }
};

// Direction 1 is inbound and action 1 is allow; the tests below use direction 2 for outbound and
// action 0 for block.
FirewallRule inboundAllow(const QString &path, qint32 profiles = kProfilePrivate)
{
    FirewallRule rule;
    rule.applicationName = path;
    rule.direction = 1;
    rule.action = 1;
    rule.enabled = true;
    rule.profiles = profiles;
    rule.name = QStringLiteral("TAVRO STUDIO");
    return rule;
}

} // namespace

// --- the coverage rule and the texts

struct CoverageCase
{
    const char *name;
    // Each of the three arrays is indexed domain, private, public, in the order the test copies
    // them into the status.
    bool enabled[3];
    bool allow[3];
    bool block[3];
    // Profile bits: domain 1, private 2, public 4, as profileMaskText and the logged masks show.
    qint32 currentProfile;
    bool covers;
};

void PrintTo(const CoverageCase &c, std::ostream *os)
{
    *os << c.name;
}

class FirewallCoverage : public ::testing::TestWithParam<CoverageCase>
{
};

// Each active profile whose firewall is on needs an allow and no block; profiles with the firewall
// off need nothing.
TEST_P(FirewallCoverage, FollowsTheActiveProfilesWhoseFirewallIsOn)
{
    const CoverageCase &c = GetParam();
    FirewallStatus status;
    status.enabledDomain = c.enabled[0];
    status.enabledPrivate = c.enabled[1];
    status.enabledPublic = c.enabled[2];
    status.allowDomain = c.allow[0];
    status.allowPrivate = c.allow[1];
    status.allowPublic = c.allow[2];
    status.blockDomain = c.block[0];
    status.blockPrivate = c.block[1];
    status.blockPublic = c.block[2];
    status.currentProfile = c.currentProfile;
    // For example, mask 3 is domain and private, so with both firewalls on one allow is not
    // enough. With the domain firewall off, allowing private alone suffices.
    EXPECT_EQ(status.coversCurrentProfile(), c.covers);
    // The status line always closes with the same verdict as 0 or 1.
    EXPECT_TRUE(status.formatFirewallStatus().endsWith(QStringLiteral(" coversCurrentProfile:%1").arg(c.covers ? 1 : 0)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirewallCoverage,
    ::testing::Values(
        CoverageCase{"NoRuleFirewallOn", {true, true, true}, {}, {}, kProfilePrivate, false},
        CoverageCase{"FirewallOffEverywhere", {false, false, false}, {}, {true, true, true}, kProfilePublic, true},
        CoverageCase{"NoProfile", {false, false, false}, {true, true, true}, {}, 0, false},
        CoverageCase{"TwoProfilesOneAllowed", {true, true, false}, {false, true, false}, {}, 3, false},
        CoverageCase{"TwoProfilesBothAllowed", {true, true, false}, {true, true, false}, {}, 3, true},
        CoverageCase{"UncoveredProfileWithFirewallOff", {false, true, false}, {false, true, false}, {}, 3, true},
        CoverageCase{"BlockBeatsAllow", {true, true, true}, {false, true, false}, {false, true, false}, kProfilePrivate,
                     false},
        CoverageCase{"UnknownBitOnly", {true, true, true}, {}, {}, 8, true}),
    [](const ::testing::TestParamInfo<CoverageCase> &info) { return std::string(info.param.name); });

// No profile bit known prints the raw mask, as mask=0x0 or mask=0x18.
TEST(FirewallText, StatusLineAndProfileWords)
{
    FirewallStatus status;
    status.enabledDomain = status.enabledPrivate = status.enabledPublic = true;
    status.allowPrivate = true;
    status.currentProfile = kProfilePrivate;
    EXPECT_EQ(status.formatFirewallStatus(),
              QStringLiteral("enabled[domain:1 private:1 public:1] allow[domain:0 private:1 public:0] "
                             "block[domain:0 private:0 public:0] currentProfile:[private] coversCurrentProfile:1"));

    EXPECT_TRUE(FirewallStatus().formatFirewallStatus().endsWith(
        QStringLiteral("currentProfile:[mask=0x0] coversCurrentProfile:0")));
    EXPECT_EQ(profileMaskText(7), QStringLiteral("domain private public"));
    EXPECT_EQ(profileMaskText(3), QStringLiteral("domain private"));
    EXPECT_EQ(profileMaskText(0x18), QStringLiteral("mask=0x18"));
    // Category 1 maps to private and 2 to domain; any other value, 0 or 7 alike, falls to public.
    EXPECT_EQ(FirewallHelper::profileForCategory(1), kProfilePrivate);
    EXPECT_EQ(FirewallHelper::profileForCategory(2), kProfileDomain);
    EXPECT_EQ(FirewallHelper::profileForCategory(0), kProfilePublic);
    EXPECT_EQ(FirewallHelper::profileForCategory(7), kProfilePublic);
}

// --- matching a rule to the executable

struct PathCase
{
    const char *name;
    const char *rulePath;
    bool matches;
};

void PrintTo(const PathCase &c, std::ostream *os)
{
    *os << c.name;
}

class FirewallRulePath : public ::testing::TestWithParam<PathCase>
{
};

TEST_P(FirewallRulePath, MatchesTheExecutable)
{
    FakeFirewall firewall;
    // The rule list is an optional, so appending goes through ->.
    firewall.policy.rules->append(inboundAllow(QString::fromUtf8(GetParam().rulePath)));
    // A null address skips the adapter lookup, so the policy's private profile stays.
    const FirewallStatus status = FirewallHelper::queryStatus(QHostAddress(), firewall);
    EXPECT_EQ(status.allowPrivate, GetParam().matches);
    EXPECT_EQ(status.coversCurrentProfile(), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirewallRulePath,
    ::testing::Values(PathCase{"Same", "C:\\Program Files\\TAVRO\\TAVRO STUDIO.exe", true},
                      PathCase{"OtherCase", "c:\\PROGRAM FILES\\tavro\\tavro studio.EXE", true},
                      PathCase{"EnvironmentVariable", "%ProgramFiles%\\TAVRO\\TAVRO STUDIO.exe", true},
                      PathCase{"UnknownVariable", "%NoSuchPlace%\\TAVRO\\TAVRO STUDIO.exe", false},
                      PathCase{"ForwardSlashes", "C:/Program Files/TAVRO/TAVRO STUDIO.exe", false},
                      PathCase{"OtherProgram", "C:\\Program Files\\TAVRO\\other.exe", false},
                      PathCase{"Empty", "", false}),
    [](const ::testing::TestParamInfo<PathCase> &info) { return std::string(info.param.name); });

TEST(FirewallEnvironment, ExpandsLikeTheSystem)
{
    const auto lookup = [](const QString &name) -> std::optional<QString> {
        if (name.compare(QStringLiteral("A"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("x");
        return std::nullopt;
    };
    // Names match case-insensitively because the lookup does; an unknown %B% and a lone trailing %
    // are kept as written.
    EXPECT_EQ(FirewallHelper::expandWindowsEnvironment(QStringLiteral("%a%\\%B%\\100%"), lookup),
              QStringLiteral("x\\%B%\\100%"));
    // The first % finds no closing name and stays; %a% then expands, giving %x.
    EXPECT_EQ(FirewallHelper::expandWindowsEnvironment(QStringLiteral("%%a%"), lookup), QStringLiteral("%x"));
    // The result and its terminating null must fit 260 characters.
    EXPECT_TRUE(FirewallHelper::expandWindowsEnvironment(QString(259, QLatin1Char('p')), lookup).has_value());
    // 259 characters plus the null fit in 260; one more expanded character does not, and the
    // result is none.
    EXPECT_FALSE(FirewallHelper::expandWindowsEnvironment(QString(259, QLatin1Char('p')) + QStringLiteral("%a%"), lookup)
                     .has_value());
}

// --- which rules count, and the rule table in the log

TEST(FirewallRules, OnlyEnabledInboundAllowAndBlockRulesSetFlags)
{
    FakeFirewall firewall;
    QList<FirewallRule> &rules = *firewall.policy.rules;
    // The outbound, disabled and other-action rules all name the domain profile; allowDomain and
    // blockDomain staying false shows none of them counts.
    FirewallRule outbound = inboundAllow(kExeBackslashed, kProfileDomain);
    outbound.direction = 2;
    FirewallRule disabled = inboundAllow(kExeBackslashed, kProfileDomain);
    disabled.enabled = false;
    FirewallRule otherAction = inboundAllow(kExeBackslashed, kProfileDomain);
    otherAction.action = 5;
    FirewallRule unreadable; // every property fails
    unreadable.applicationName = kExeBackslashed;
    FirewallRule block = inboundAllow(kExeBackslashed, kProfilePublic);
    block.action = 0;
    block.name = QString(50, QLatin1Char('n'));
    FirewallRule notARule;
    notARule.isRule = false;
    FirewallRule otherProgram = inboundAllow(QStringLiteral("C:\\x.exe"), 7);
    // Eight rules, six naming the executable: notARule and otherProgram do not match.
    rules = {outbound, disabled, otherAction, unreadable, block, inboundAllow(kExeBackslashed), notARule, otherProgram};

    LogCapture log;
    const FirewallStatus status = FirewallHelper::queryStatus(QHostAddress(), firewall);
    EXPECT_FALSE(status.allowDomain);
    EXPECT_FALSE(status.blockDomain);
    EXPECT_TRUE(status.allowPrivate);
    EXPECT_TRUE(status.blockPublic);
    EXPECT_FALSE(status.allowPublic);

    // The forward-slash path is logged in backslash form.
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[Firewall] exePath=") + kExeBackslashed), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("------- matched rules -------")), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[Firewall] #    name ")), 1);
    // Six rows: every matching rule, whatever it does.
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[Firewall] 6    ")), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[Firewall] 7    ")), 0);
    // The unreadable rule has no name and shows (null).
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("(null)")), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QString(40, QLatin1Char('n')) + QStringLiteral("  BLOCK ")), 1);
    // Action 5 and the unreadable rule's action both print as OTHER.
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("  OTHER ")), 2);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[Firewall] --------------------------------")), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[Firewall] total=8 matched=6 | enabled[")), 1);
}

TEST(FirewallRules, NoMatchLogsOnlyTheTotal)
{
    // The rule names another program, so nothing matches.
    FakeFirewall firewall;
    firewall.policy.rules->append(inboundAllow(QStringLiteral("C:\\x.exe")));
    LogCapture log;
    const FirewallStatus status = FirewallHelper::queryStatus(QHostAddress(), firewall);
    EXPECT_FALSE(status.coversCurrentProfile());
    // Without a match neither the table's heading nor its closing line is logged, but the totals,
    // the profile and the firewall states still are.
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("matched rules")), 0);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("--------------------------------")), 0);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[Firewall] total=1 matched=0 | ")), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[Firewall] currentProfile: private (mask=0x2)")), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[Firewall] firewallEnabled domain:1 private:1 public:1")), 1);
}

TEST(FirewallRules, ServiceFailures)
{
    FakeFirewall unreadableRules;
    // Rules, the private firewall's state and the current profile types all fail to read.
    unreadableRules.policy.rules.reset();
    unreadableRules.policy.firewallEnabled[1].reset();
    unreadableRules.policy.currentProfileTypes.reset();
    LogCapture log;
    const FirewallStatus partial = FirewallHelper::queryStatus(QHostAddress(QStringLiteral("10.0.0.2")), unreadableRules);
    EXPECT_TRUE(partial.enabledDomain);
    // A firewall state that cannot be read counts as off.
    EXPECT_FALSE(partial.enabledPrivate);
    EXPECT_EQ(partial.currentProfile, 0);
    // With the profile unknown, neither the totals line nor the address lookup is logged, even
    // though an address is given.
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("currentProfile:")), 0);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("total=")), 0);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("localIp=")), 0);

    FakeFirewall noPolicy;
    // Without a policy every profile is off and the mask is 0.
    noPolicy.policy.available = false;
    const FirewallStatus empty = FirewallHelper::queryStatus(QHostAddress(), noPolicy);
    EXPECT_FALSE(empty.enabledDomain || empty.enabledPrivate || empty.enabledPublic);
    EXPECT_EQ(empty.currentProfile, 0);
}

// --- the network of a local address

class FirewallAdapters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The rule below covers domain and private but not public.
        firewall.policy.currentProfileTypes = kProfileDomain | kProfilePrivate;
        firewall.policy.rules->append(inboundAllow(kExeBackslashed, kProfileDomain | kProfilePrivate));
        // Network ids match adapter names regardless of case, and the category maps 1 to private,
        // 0 to public and 2 to domain. The later {bbbb-2} at 0 makes Wi-Fi public.
        firewall.networks = {
            ConnectedNetwork{QStringLiteral("{aaaa-1}"), 1},
            ConnectedNetwork{QStringLiteral("{BBBB-2}"), 1},
            ConnectedNetwork{QStringLiteral("{bbbb-2}"), 0}, // the later network of the adapter wins
            ConnectedNetwork{std::nullopt, 2},
        };
        // {CCCC-3} has no connected network, so it neither matches an address nor appears in the
        // per-adapter list.
        firewall.table = QList<NetworkAdapter>{
            {QStringLiteral("{CCCC-3}"), QStringLiteral("Unconnected"), {QHostAddress(QStringLiteral("10.0.3.1"))}},
            {QStringLiteral("{BBBB-2}"), QStringLiteral("Wi-Fi"),
             {QHostAddress(QStringLiteral("fe80::1")), QHostAddress(QStringLiteral("192.168.1.20"))}},
            {QStringLiteral("{AAAA-1}"), QStringLiteral("Ethernet"), {QHostAddress(QStringLiteral("10.0.0.2"))}},
        };
    }

    FakeFirewall firewall;
};

TEST_F(FirewallAdapters, AddressOnAPublicNetworkReplacesTheProfile)
{
    LogCapture log;
    const FirewallStatus status = FirewallHelper::queryStatus(QHostAddress(QStringLiteral("192.168.1.20")), firewall);
    EXPECT_EQ(status.currentProfile, kProfilePublic);
    EXPECT_FALSE(status.coversCurrentProfile());
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[Firewall] queryStatus localIp=192.168.1.20 matched adapter=Wi-Fi "
                                                  "override currentProfile=0x4 coversCurrentProfile:0")),
              1);

    const FirewallStatus onPrivate = FirewallHelper::queryStatus(QHostAddress(QStringLiteral("10.0.0.2")), firewall);
    EXPECT_EQ(onPrivate.currentProfile, kProfilePrivate);
    EXPECT_TRUE(onPrivate.coversCurrentProfile());
}

TEST_F(FirewallAdapters, UnknownOrNullAddressKeepsTheFirewallsProfile)
{
    LogCapture log;
    // The address belongs to an adapter without a connected network, so the firewall's mask 0x3
    // stays.
    const FirewallStatus unknown = FirewallHelper::queryStatus(QHostAddress(QStringLiteral("10.0.3.1")), firewall);
    EXPECT_EQ(unknown.currentProfile, kProfileDomain | kProfilePrivate);
    EXPECT_EQ(log.count(QtInfoMsg,
                        QStringLiteral("[Firewall] queryStatus localIp=10.0.3.1 not matched any adapter, keep currentProfile=0x3")),
              1);

    // An unreadable table leaves even a known address unmatched.
    firewall.table.reset();
    FirewallHelper::queryStatus(QHostAddress(QStringLiteral("10.0.0.2")), firewall);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("localIp=10.0.0.2 not matched any adapter")), 1);

    log.clear();
    FirewallHelper::queryStatus(QHostAddress(), firewall);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("localIp=")), 0);
}

TEST_F(FirewallAdapters, PerAdapterListsConnectedAdaptersInTableOrder)
{
    LogCapture log;
    // Only connected adapters, in table order: Wi-Fi, then Ethernet.
    const QList<AdapterFirewallStatus> adapters = FirewallHelper::queryPerAdapter(firewall);
    ASSERT_EQ(adapters.size(), 2);
    EXPECT_EQ(adapters[0].friendlyName, QStringLiteral("Wi-Fi"));
    EXPECT_EQ(adapters[0].adapterName, QStringLiteral("{BBBB-2}"));
    EXPECT_EQ(adapters[0].addresses.size(), 2);
    EXPECT_EQ(adapters[0].profile, kProfilePublic);
    EXPECT_FALSE(adapters[0].allowCovered);
    // ok is false for Wi-Fi, since its public profile has no allow.
    EXPECT_FALSE(adapters[0].ok);
    EXPECT_EQ(adapters[1].friendlyName, QStringLiteral("Ethernet"));
    EXPECT_EQ(adapters[1].profile, kProfilePrivate);
    EXPECT_TRUE(adapters[1].allowCovered);
    EXPECT_FALSE(adapters[1].blockExists);
    EXPECT_TRUE(adapters[1].ok);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[Firewall] NLA adapter {BBBB-2} profile=0x4")), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[Firewall] adapter=Ethernet profile=0x2 allowCovered=1 blockExists=0 ok=1")),
              1);
}

// --- this system

TEST(FirewallLinux, NoWindowsFirewallLetsTheChecksPass)
{
    // Without a Windows firewall every profile is off and the profile is private, so coverage
    // holds.
    const FirewallStatus status = FirewallHelper::queryStatus(QHostAddress());
    EXPECT_FALSE(status.enabledDomain || status.enabledPrivate || status.enabledPublic);
    EXPECT_EQ(status.currentProfile, kProfilePrivate);
    EXPECT_TRUE(status.coversCurrentProfile());
    // Loopback carries no network: its address keeps the private profile.
    EXPECT_TRUE(FirewallHelper::queryStatus(QHostAddress(QHostAddress::LocalHost)).coversCurrentProfile());
    // Every adapter this system reports must come out private and ok.
    for (const AdapterFirewallStatus &adapter : FirewallHelper::queryPerAdapter()) {
        EXPECT_EQ(adapter.profile, kProfilePrivate);
        EXPECT_TRUE(adapter.ok);
    }
}
