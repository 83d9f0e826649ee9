#include "app/code/view_model/AppUpgrade/AppUpgradeCache.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using tavro::test::TempDir;

namespace {

struct StartCase
{
    const char *name;
    const char *cache;  // null: no "upgrade.json"
    bool removed;       // the installers are gone
    bool rewritten;     // "startupgrade" is false afterwards, other keys kept
};

void PrintTo(const StartCase &c, std::ostream *os)
{
    *os << c.name;
}

class AppUpgradeStart : public ::testing::TestWithParam<StartCase>
{
};

} // namespace

TEST_P(AppUpgradeStart, EvaluatesTheStartedInstallation)
{
    const StartCase &c = GetParam();
    TempDir dir;
    dir.write(QStringLiteral("TAVRO_STUDIO_2.0.5.exe"), "installer");
    dir.write(QStringLiteral("old.EXE.part"), "partial");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.exe")));
    if (c.cache)
        dir.write(QStringLiteral("upgrade.json"), c.cache);

    AppUpgradeCache::evaluateAtStart(dir.path(), QStringLiteral("2.0.4"));

    EXPECT_EQ(QFile::exists(dir.filePath(QStringLiteral("TAVRO_STUDIO_2.0.5.exe"))), !c.removed);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("old.EXE.part"))));
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("folder.exe"))).exists()) << "only files are removed";
    if (!c.cache) {
        EXPECT_FALSE(QFile::exists(AppUpgradeCache::filePath(dir.path())));
        return;
    }
    const QByteArray after = dir.read(QStringLiteral("upgrade.json"));
    if (!c.rewritten) {
        EXPECT_EQ(after, QByteArray(c.cache));
        return;
    }
    const QJsonObject state = QJsonDocument::fromJson(after).object();
    EXPECT_EQ(state.value(QStringLiteral("startupgrade")), QJsonValue(false));
    EXPECT_EQ(state.value(QStringLiteral("target_version")),
              QJsonDocument::fromJson(c.cache).object().value(QStringLiteral("target_version")));
    EXPECT_EQ(state.value(QStringLiteral("extra")), QJsonValue(7));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppUpgradeStart,
    ::testing::Values(
        StartCase{"TargetReached", "{\"startupgrade\":true,\"target_version\":\"2.0.4\",\"extra\":7}", true, true},
        StartCase{"BetaTargetReached", "{\"startupgrade\":true,\"target_version\":\"2.0.4-Beta.16\",\"extra\":7}",
                  true, true},
        StartCase{"OtherBetaTarget", "{\"startupgrade\":true,\"target_version\":\"2.0.4-Beta.17\",\"extra\":7}",
                  false, true},
        StartCase{"OtherTarget", "{\"startupgrade\":true,\"target_version\":\"2.0.5\",\"extra\":7}", false, true},
        StartCase{"EmptyTarget", "{\"startupgrade\":true,\"extra\":7}", false, true},
        StartCase{"NotStarted", "{\"startupgrade\":false,\"target_version\":\"2.0.4\"}", false, false},
        StartCase{"NotJson", "startupgrade", false, false},
        StartCase{"NoFile", nullptr, false, false}),
    [](const ::testing::TestParamInfo<StartCase> &info) { return std::string(info.param.name); });

TEST(AppUpgradeStartFile, AnUnreadableFileIsLeftAlone)
{
    TempDir dir;
    dir.write(QStringLiteral("TAVRO_STUDIO_2.0.5.exe"), "installer");
    const QString path =
        dir.write(QStringLiteral("upgrade.json"), "{\"startupgrade\":true,\"target_version\":\"2.0.4\"}");
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
    QFile probe(path);
    if (probe.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "running with rights that read any file";

    AppUpgradeCache::evaluateAtStart(dir.path(), QStringLiteral("2.0.4"));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("TAVRO_STUDIO_2.0.5.exe"))));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_TRUE(QJsonDocument::fromJson(dir.read(QStringLiteral("upgrade.json")))
                    .object()
                    .value(QStringLiteral("startupgrade"))
                    .toBool());
}

TEST(AppUpgradeStartFile, MarkStartedWritesTheTargetCompactly)
{
    TempDir dir;
    dir.write(QStringLiteral("upgrade.json"), "{\"extra\":7}");
    ASSERT_TRUE(AppUpgradeCache::markStarted(dir.path(), QStringLiteral("2.1.0-Beta.3")));
    EXPECT_EQ(dir.read(QStringLiteral("upgrade.json")),
              QByteArray("{\"startupgrade\":true,\"target_version\":\"2.1.0-Beta.3\"}"));
}
