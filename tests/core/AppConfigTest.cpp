/*
 * Checks that AppConfig loads appConfig.json from the user configuration folder, falls back to
 * defaults when the file is missing or not a JSON object, and never rewrites the file while
 * reading it. One parameterised test walks a table of file contents; each case writes its file,
 * reloads the singleton and compares every getter with the expected values. Test-only switches are
 * honoured only when ReleaseMode is the boolean false, and values of the wrong type are handled
 * key by key. Other tests check that setters merge into the file and leave a broken one untouched,
 * and that the version text depends on ReleaseMode.
 */
#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/model/AppConfig.h"
#include "app/code/tool/utils/VersionUtils.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>

using tavro::test::LogCapture;

// Each test finds the configuration folder without the file and reads the
// configuration again once it has written its own.

namespace {

QString configFile()
{
    return FileStoreManager::getConfigPath() + "appConfig.json";
}

void writeConfig(const QByteArray &content)
{
    QFile file(configFile());
    // An ASSERT in a void helper leaves only the helper, not the calling test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

QByteArray readConfig()
{
    QFile file(configFile());
    // A missing or unopenable file reads as an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Field defaults are what AppConfig reports for an empty object; each case overrides only the
// fields its file changes.
struct Expected
{
    bool loaded = true; // false: the defaults after a warning
    bool isTestUseWan = true;
    bool isAccountOpen = true;
    bool releaseMode = true;
    bool isUpdateRoot = false;
    bool obsFPSCheck = false;
    bool isForceOpenPowerOnPos = false;
    bool showPaletteGuideRings = false;
    double networkStatusWindowScale = 1.5;
    double latencyStatusWindowScale = 1.5;
    int ffmpegLogLevel = -1;
    double macVideoOpenTimeout = 3.0;
    // Stays empty unless the text names a known level: "WARN" gives 5, while the number 3 and the
    // text "loud" leave it empty.
    std::optional<int> beautyLog = std::nullopt;
    int languageType = -1;
    // True once a file loads, but the four failed loads expect false.
    bool guideFlag = true;
};

struct Case
{
    const char *name;
    std::optional<QByteArray> file; // none: no file at all
    Expected expected;
};

const Case kCases[] = {
    {"NoFile", std::nullopt, {.loaded = false, .guideFlag = false}},
    {"EmptyFile", QByteArray(""), {.loaded = false, .guideFlag = false}},
    {"MalformedFile", QByteArray("{\"ReleaseMode\": false,"), {.loaded = false, .guideFlag = false}},
    {"ArrayFile", QByteArray("[{\"ReleaseMode\": false}]"), {.loaded = false, .guideFlag = false}},
    {"EmptyObject", QByteArray("{}"), {}},
    {"GatedKeysIgnoredInReleaseMode",
     QByteArray(R"({"ReleaseMode": true, "isUpdateRoot": true, "isForceOpenPowerOnPos": true,
                    "showPaletteGuideRings": true})"),
     {}},
    {"TestMode",
     QByteArray(R"({"ReleaseMode": false, "isUpdateRoot": true, "isForceOpenPowerOnPos": true,
                    "showPaletteGuideRings": true, "isTestUseWan": false, "isAccountOpen": false})"),
     {.isTestUseWan = false, .isAccountOpen = false, .releaseMode = false, .isUpdateRoot = true,
      .isForceOpenPowerOnPos = true, .showPaletteGuideRings = true}},
    {"NumericReleaseModeStaysReleased", QByteArray(R"({"ReleaseMode": 0, "isUpdateRoot": true})"), {}},
    {"TextReleaseModeStaysReleased", QByteArray(R"({"ReleaseMode": "false"})"), {}},
    {"ScalesClamped",
     QByteArray(R"({"networkStatusWindowScale": 10, "latencyStatusWindowScale": 0.1})"),
     {.networkStatusWindowScale = 4.0, .latencyStatusWindowScale = 0.5}},
    {"ScaleOfWrongType", QByteArray(R"({"networkStatusWindowScale": "2"})"), {}},
    {"ValuesOfWrongType",
     QByteArray(R"({"obsFPSCheck": "yes", "isAccountOpen": 1, "ffmpegLogLevel": 2.5,
                    "macVideoOpenTimeout": "slow", "LanguageType": "3", "GuideFlag": null})"),
     {.isAccountOpen = false, .ffmpegLogLevel = 0, .macVideoOpenTimeout = 0.0, .languageType = 0,
      .guideFlag = false}},
    {"Values",
     QByteArray(R"({"obsFPSCheck": true, "ffmpegLogLevel": 48, "macVideoOpenTimeout": 5.5,
                    "beautyLog": "WARN", "LanguageType": 2, "GuideFlag": false})"),
     {.obsFPSCheck = true, .ffmpegLogLevel = 48, .macVideoOpenTimeout = 5.5, .beautyLog = 5,
      .languageType = 2, .guideFlag = false}},
    {"UnknownBeautyLevel", QByteArray(R"({"beautyLog": "loud"})"), {}},
    {"NumericBeautyLevel", QByteArray(R"({"beautyLog": 3})"), {}},
};

// gtest prints a failing parameter with PrintTo; printing only the name keeps the byte arrays and
// optional fields out of the message.
void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

class AppConfigLoad : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override { AppConfig::getInstance(); }
    void TearDown() override
    {
        // Removing the file and reloading returns the singleton to its defaults, so no case passes
        // its settings on to the next test.
        QFile::remove(configFile());
        AppConfig::reloadForTests();
    }
};

} // namespace

TEST_P(AppConfigLoad, ReadsEachSwitchOrKeepsItsDefault)
{
    const Case &c = GetParam();
    if (c.file)
        writeConfig(*c.file);

    // The capture starts before the reload so that it sees the messages logged while loading.
    LogCapture log;
    AppConfig::reloadForTests();
    const AppConfig *config = AppConfig::getInstance();
    const Expected &e = c.expected;

    // Each reload logs the path once, followed by exactly one of the warning and the loaded
    // message.
    EXPECT_EQ(log.count(QtInfoMsg, "AppConfig path:"), 1);
    EXPECT_EQ(log.count(QtWarningMsg, "[AppConfig] failed to load appConfig.json — using defaults"),
              e.loaded ? 0 : 1);
    EXPECT_EQ(log.count(QtInfoMsg, "[AppConfig] loaded"), e.loaded ? 1 : 0);
    EXPECT_EQ(config->isTestUseWan(), e.isTestUseWan);
    EXPECT_EQ(config->isAccountOpen(), e.isAccountOpen);
    EXPECT_EQ(config->ReleaseMode(), e.releaseMode);
    EXPECT_EQ(config->isUpdateRoot(), e.isUpdateRoot);
    EXPECT_EQ(config->obsFPSCheck(), e.obsFPSCheck);
    // No case sets isTestLive or the two window switches, so they stay false throughout.
    EXPECT_FALSE(config->isTestLive());
    EXPECT_EQ(config->isForceOpenPowerOnPos(), e.isForceOpenPowerOnPos);
    EXPECT_FALSE(config->enableLatencyStatusWindow());
    EXPECT_DOUBLE_EQ(config->latencyStatusWindowScale(), e.latencyStatusWindowScale);
    EXPECT_FALSE(config->enableNetworkStatusWindow());
    EXPECT_DOUBLE_EQ(config->networkStatusWindowScale(), e.networkStatusWindowScale);
    EXPECT_EQ(config->showPaletteGuideRings(), e.showPaletteGuideRings);
    EXPECT_EQ(config->ffmpegLogLevel(), e.ffmpegLogLevel);
    EXPECT_DOUBLE_EQ(config->macVideoOpenTimeout(), e.macVideoOpenTimeout);
    EXPECT_EQ(config->beautyLog(), e.beautyLog);
    EXPECT_EQ(config->LanguageType(), e.languageType);
    EXPECT_EQ(config->GuideFlag(), e.guideFlag);
    // Reading never writes: a broken file stays for its author to mend.
    if (c.file) {
        EXPECT_EQ(readConfig(), *c.file);
    }
}

// Naming each instance after its case lets a single row be selected with a gtest filter; the names
// contain only letters.
INSTANTIATE_TEST_SUITE_P(Files, AppConfigLoad, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.name);
                         });

TEST(AppConfig, SettersWriteBackAndLeaveAnUnreadableFileAlone)
{
    AppConfig::reloadForTests();
    AppConfig *config = AppConfig::getInstance();

    // With no file present, the setter creates one that holds only GuideFlag.
    config->setGuideFlag(true);
    EXPECT_EQ(QJsonDocument::fromJson(readConfig()).object(), (QJsonObject{{"GuideFlag", true}}));

    // A setter merges into the existing file: keys written by hand stay and the new key is added.
    writeConfig(R"({"ReleaseMode": false, "GuideFlag": true})");
    config->setLanguageType(3);
    EXPECT_EQ(QJsonDocument::fromJson(readConfig()).object(),
              (QJsonObject{{"ReleaseMode", false}, {"GuideFlag", true}, {"LanguageType", 3}}));
    EXPECT_EQ(config->LanguageType(), 3);

    // The truncated JSON makes the setter change the value in memory only, log "not saving" and
    // leave the file byte for byte.
    const QByteArray broken = R"({"ReleaseMode": false, "isTestLive": tru)";
    writeConfig(broken);
    LogCapture log;
    config->setGuideFlag(false);
    EXPECT_FALSE(config->GuideFlag());
    EXPECT_EQ(readConfig(), broken);
    EXPECT_EQ(log.count(QtWarningMsg, "[AppConfig] not saving"), 1);
}

TEST(AppVersion, ReleasedVersionTextHasNoSuffix)
{
    AppConfig::reloadForTests();
    // With no file the build counts as released, so the version has no suffix.
    EXPECT_EQ(appVersion(), "2.0.4");
    EXPECT_EQ(appVersionWithSuffix(), "V2.0.4");
}

TEST(AppVersion, TestModeVersionTextCarriesThePreReleaseSuffix)
{
    writeConfig(R"({"ReleaseMode": false})");
    AppConfig::reloadForTests();
    EXPECT_EQ(appVersionWithSuffix(), "V2.0.4-Beta.16");
    // A plain TEST has no TearDown, so it removes the file and reloads itself to leave release
    // mode for later tests.
    QFile::remove(configFile());
    AppConfig::reloadForTests();
}
