/*
 * Tests the firmware-upgrade catalogue: upgrade rows keyed by device type, the factories that
 * build a controller, a client service and an info model from a row, and the query addresses a row
 * gives. Addresses are filtered by a server policy that depends on TAVRO_TEST_DEVELOPER_BUILD. A
 * lookup for a type without an upgrade row gives null or an empty string and logs a debug line. An
 * unknown controller or service kind gives null and logs nothing. The last tests rewrite and
 * reload the application configuration, then reset the catalogue, because that configuration
 * supplies the server hosts.
 */
#include "app/code/SupportDeviceConfig.h"
#include "app/code/controller/upgrade/Fic760xSingleUpgradeController.h"
#include "app/code/controller/upgrade/G9403UpgradeController.h"
#include "app/code/controller/upgrade/OrbiUpgradeController.h"
#include "app/code/controller/upgrade/SonixUpgradeController.h"
#include "app/code/controller/upgrade/V2SingleUpgradeController.h"
#include "app/code/controller/upgrade/ZeffUpgradeController.h"
#include "frameworks/upgrade/base/Fic760xDeviceClientSevice.h"
#include "frameworks/upgrade/base/PostDeviceClientSevice.h"
#include "frameworks/upgrade/base/VXUpgradeInfoModel.h"
#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/model/AppConfig.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <typeinfo>

using tavro::test::LogCapture;

namespace {

// Builds a DeviceType from a raw id, so cases can be written as plain numbers.
constexpr DeviceType upgradeType(int id)
{
    return DeviceType(id);
}

// Offset and variant of the staged controllers; -2 where none applies.
struct ControllerSeen
{
    // The controller's dynamic type; stays null when no controller was built.
    const std::type_info *cls = nullptr;
    // Stays -2 unless the controller is a Fic760xSingle, Zeff or Orbi controller, so a real -1
    // from a row can be told apart.
    int snFlashOffset = -2;
    int variant = -2;
};

// Fills in the class and, for the classes that have them, the offset and variant; Fic760xSingle
// has no variant, so its variant stays -2.
ControllerSeen inspect(BaseDeviceUpgradeController *controller)
{
    ControllerSeen seen;
    if (!controller)
        return seen;
    // typeid on the dereferenced pointer gives the most-derived class, because the base class is
    // polymorphic.
    seen.cls = &typeid(*controller);
    if (auto *c = dynamic_cast<Fic760xSingleUpgradeController *>(controller))
        seen.snFlashOffset = c->snFlashOffset();
    if (auto *c = dynamic_cast<ZeffUpgradeController *>(controller)) {
        seen.snFlashOffset = c->snFlashOffset();
        seen.variant = c->variant();
    }
    if (auto *c = dynamic_cast<OrbiUpgradeController *>(controller)) {
        seen.snFlashOffset = c->snFlashOffset();
        seen.variant = c->variant();
    }
    return seen;
}

// Rows for the kinds that the built-in table does not use, and for kind
// values outside the known ones.
constexpr UpgradeConfig kOddKinds[] = {
    {DeviceType(0x0A01), UpgradeControllerKind::Fic760xSingle, ClientServiceKind::Zeff, 0, 1,
     "https://a.invalid/1", "http://127.0.0.1:8383/1"},
    {DeviceType(0x0A02), UpgradeControllerKind::Fic760xSingle, ClientServiceKind::Orbi, 0, 1,
     "https://a.invalid/2", "http://127.0.0.1:8383/2"},
    {DeviceType(0x0A03), UpgradeControllerKind(7), ClientServiceKind(5), 0, 1,
     "https://a.invalid/3", "http://127.0.0.1:8383/3"},
    {DeviceType(0x0A04), UpgradeControllerKind::G9403, ClientServiceKind::Post, -1, 1,
     "https://a.invalid/4", "http://192.0.2.10:8383/v3/firmware/models/X"},
};

} // namespace

TEST(UpgradeConfigTable, ControllerFactoryBuildsEachRowsController)
{
    SupportDeviceConfig::initSupportDeviceConfig();
    struct Case
    {
        int id;
        const std::type_info &cls;
        int snFlashOffset;
        int variant;
    };
    // One class can come in variants: 0x00C0 and 0x0116 are both Orbi, with variants 1 and 2, and
    // the two Fic760x rows carry different flash offsets.
    const Case cases[] = {
        {0x00C8, typeid(ZeffUpgradeController), -1, 1},
        {0x00C0, typeid(OrbiUpgradeController), -1, 1},
        {0x0116, typeid(OrbiUpgradeController), -1, 2},
        {0x00E1, typeid(Fic760xSingleUpgradeController), 0x51000, -2},
        {0x0135, typeid(Fic760xSingleUpgradeController), 0x71000, -2},
        {0x00DD, typeid(G9403UpgradeController), -2, -2},
        {0x00FC, typeid(V2SingleUpgradeController), -2, -2},
        {0x0105, typeid(SonixUpgradeController), -2, -2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::number(c.id, 16).toStdString());
        // The factory hands back a raw pointer with no Qt parent, so this unique_ptr is its only
        // owner.
        std::unique_ptr<BaseDeviceUpgradeController> controller(
            SupportDeviceConfig::createUpgController(upgradeType(c.id)));
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->parent(), nullptr);
        const ControllerSeen seen = inspect(controller.get());
        // On a mismatch, prints the class name that was actually built.
        EXPECT_EQ(*seen.cls, c.cls) << seen.cls->name();
        EXPECT_EQ(seen.snFlashOffset, c.snFlashOffset);
        EXPECT_EQ(seen.variant, c.variant);
    }
}

TEST(UpgradeConfigTable, ClientServiceFactoryPassesTypeFlagAndManager)
{
    SupportDeviceConfig::initSupportDeviceConfig();
    QNetworkAccessManager manager;
    struct Case
    {
        int id;
        bool production;
        const std::type_info &cls;
        bool multiGroup;
    };
    // The production flag is passed through unchanged; of the Post services, only 0x00C8 and
    // 0x00C0 are multi-group.
    const Case cases[] = {
        {0x00C8, true, typeid(PostDeviceClientSevice), true},
        {0x00C0, false, typeid(PostDeviceClientSevice), true},
        {0x00DD, true, typeid(PostDeviceClientSevice), false},
        {0x0105, false, typeid(PostDeviceClientSevice), false},
        {0x00E1, true, typeid(Fic760xDeviceClientSevice), false},
        {0x00E9, false, typeid(Fic760xDeviceClientSevice), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::number(c.id, 16).toStdString());
        const std::shared_ptr<VXDeviceClientSevice> service =
            SupportDeviceConfig::genClientService(upgradeType(c.id), c.production, &manager);
        ASSERT_NE(service, nullptr);
        EXPECT_EQ(typeid(*service), c.cls);
        EXPECT_EQ(service->getDeviceType(), upgradeType(c.id));
        EXPECT_EQ(service->isUseProductionServer(), c.production);
        // The service keeps the manager pointer it was given.
        EXPECT_EQ(service->getNetworkManager(), &manager);
        // isMultiGroupVersion exists only on the Post service.
        if (auto *post = dynamic_cast<PostDeviceClientSevice *>(service.get())) {
            EXPECT_EQ(post->isMultiGroupVersion(), c.multiGroup);
        }
    }
}

TEST(UpgradeConfigTable, FactoriesBuildKindsUnusedByTheTableAndNothingForUnknownKinds)
{
    // Loads no device rows and only the four kOddKinds upgrade rows.
    SupportDeviceConfig::initSupportDeviceConfig({}, kOddKinds);
    // A null QPointer, so these services are built with no network manager.
    QPointer<QNetworkAccessManager> noManager;
    // Both rows have the Fic760xSingle controller kind, yet the test expects the service class
    // that matches each row's service kind.
    const auto zeff = SupportDeviceConfig::genClientService(upgradeType(0x0A01), true, noManager);
    const auto orbi = SupportDeviceConfig::genClientService(upgradeType(0x0A02), false, noManager);
    ASSERT_NE(zeff, nullptr);
    ASSERT_NE(orbi, nullptr);
    EXPECT_EQ(typeid(*zeff), typeid(ZeffDeviceClientSevice));
    EXPECT_EQ(typeid(*orbi), typeid(OrbiDeviceClientSevice));
    EXPECT_EQ(orbi->getDeviceType(), upgradeType(0x0A02));
    EXPECT_FALSE(orbi->isUseProductionServer());

    LogCapture log;
    // Kind values 7 and 5 match no known kind, so both factories give null; unlike a missing row,
    // this logs nothing.
    EXPECT_EQ(SupportDeviceConfig::genClientService(upgradeType(0x0A03), true, noManager), nullptr);
    EXPECT_EQ(SupportDeviceConfig::createUpgController(upgradeType(0x0A03)), nullptr);
    EXPECT_TRUE(log.entries().isEmpty());
}

TEST(UpgradeConfigTable, InfoModelCompletesAtTheRowsFileCount)
{
    SupportDeviceConfig::initSupportDeviceConfig();
    const struct
    {
        int id;
        int files;
    } cases[] = {{0x00DD, 10}, {0x00C0, 7}, {0x00E1, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::number(c.id, 16).toStdString());
        // The model completes after the row's file count of distinct files: 10, 7 and 1 for these
        // three types.
        const std::shared_ptr<VXUpgradeInfoModel> model =
            SupportDeviceConfig::createUpglnfoModel(upgradeType(c.id));
        ASSERT_NE(model, nullptr);
        // No Qt parent, so the shared_ptr alone decides the model's lifetime.
        EXPECT_EQ(model->parent(), nullptr);
        QSignalSpy complete(model.get(), &VXUpgradeInfoModel::sigFileDownloadComplete);
        // Each name is added twice to show repeats do not count; for 0x00DD, nine distinct names
        // go in and no signal is sent yet.
        for (int i = 0; i < c.files - 1; ++i) {
            model->addDownloadedFile(QStringLiteral("/fw/part%1.bin").arg(i));
            model->addDownloadedFile(QStringLiteral("/fw/part%1.bin").arg(i));
        }
        EXPECT_EQ(complete.count(), 0);
        // The last distinct file reaches the count and sends the signal once, carrying the device
        // type.
        model->addDownloadedFile(QStringLiteral("/fw/last.bin"));
        ASSERT_EQ(complete.count(), 1);
        EXPECT_EQ(complete.first().first().value<DeviceType>(), upgradeType(c.id));
        // Repeating a file, or adding one past the count, sends nothing more.
        model->addDownloadedFile(QStringLiteral("/fw/last.bin"));
        model->addDownloadedFile(QStringLiteral("/fw/extra.bin"));
        EXPECT_EQ(complete.count(), 1);
    }
}

TEST(UpgradeConfigTable, TypesWithoutARowGiveEmptyResults)
{
    SupportDeviceConfig::initSupportDeviceConfig();
    QNetworkAccessManager manager;
    // 0x00C6 has its upgrade flag set in the supported-device table, yet no
    // upgrade row.
    for (const int id : {0x0102, 0x0129, 0x00C6, 0x1234}) {
        SCOPED_TRACE(QString::number(id, 16).toStdString());
        // A fresh capture for each id keeps the counts from adding up across ids.
        LogCapture log;
        EXPECT_EQ(SupportDeviceConfig::findUpgradeConfig(upgradeType(id)), nullptr);
        EXPECT_EQ(SupportDeviceConfig::createUpgController(upgradeType(id)), nullptr);
        EXPECT_EQ(SupportDeviceConfig::createUpglnfoModel(upgradeType(id)), nullptr);
        EXPECT_EQ(SupportDeviceConfig::genClientService(upgradeType(id), true, &manager), nullptr);
        EXPECT_TRUE(SupportDeviceConfig::getConfigUrlWithType(upgradeType(id), true).isEmpty());
        EXPECT_TRUE(SupportDeviceConfig::getConfigUrlWithType(upgradeType(id), false).isEmpty());
        const QString expected =
            QStringLiteral("Device type not found in upgrade config map: ") + QString::number(id, 16);
        // Six calls, five debug lines, each with the id in lowercase hex.
        EXPECT_EQ(log.count(QtDebugMsg, expected), 5);
    }
}

TEST(UpgradeConfigTable, EveryRowIsASupportedUpgradableDevice)
{
    SupportDeviceConfig::initSupportDeviceConfig();
    const std::span<const UpgradeConfig> table = SupportDeviceConfig::builtInUpgradeConfigTable();
    // 33 rows, the same number that a second load warns about.
    ASSERT_EQ(table.size(), 33u);
    for (const UpgradeConfig &row : table) {
        SCOPED_TRACE(QString::number(row.deviceType, 16).toStdString());
        const UsbSupportDevice *device = SupportDeviceConfig::findSupportDevice(row.deviceType);
        ASSERT_NE(device, nullptr);
        // Each upgrade row's type has a Normal device record with supportUpgrade set.
        EXPECT_EQ(device->kind, UsbSupportKind::Normal);
        EXPECT_TRUE(device->supportUpgrade);
        // The flash fallback belongs to the camera-chip controllers only.
        if (row.controllerKind > UpgradeControllerKind::OrbiVariant2) {
            EXPECT_EQ(row.snFlashOffset, -1);
        }
    }
}

TEST(UpgradeConfigTable, QueryAddressesFollowTheServerChoice)
{
    SupportDeviceConfig::initSupportDeviceConfig();
    struct Case
    {
        int id;
        QString productionPath;
        int testPort;
        QString testPath;
    };
    // Production addresses use https with the default port; test addresses use plain http with a
    // per-row port and a path that differs from the production path.
    const Case cases[] = {
        {0x00C8, QStringLiteral("/api/v3/firmware/models/Zeff"), 8383,
         QStringLiteral("/v3/firmware/models/Zeff")},
        {0x0126, QStringLiteral("/api/v3/firmware/models/ORBI-Wireless"), 8383,
         QStringLiteral("/v3/firmware/models/ORBI-Wireless")},
        {0x00E1, QStringLiteral("/device_software/TAVRO_STUDIO/z27t4k_dual/device_upgrade_z27t4k_dual.json"),
         8080, QStringLiteral("/z27t4k_dual/device_upgrade_z27t4k_dual.json")},
        {0x00E9, QStringLiteral("/device_software/Z27T/device_upgrade_Z915_2K_FIC7606_NEW.json"), 8080,
         QStringLiteral("/TavroLink_device_json_3_0/device_upgrade_Z915_2K_FIC7606_NEW.json")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::number(c.id, 16).toStdString());
        const QUrl production(SupportDeviceConfig::getConfigUrlWithType(upgradeType(c.id), true));
        EXPECT_EQ(production.scheme(), QStringLiteral("https"));
        EXPECT_FALSE(production.host().isEmpty());
        // -1 means the URL names no explicit port.
        EXPECT_EQ(production.port(), -1);
        EXPECT_EQ(production.path(), c.productionPath);

        const QString testText = SupportDeviceConfig::getConfigUrlWithType(upgradeType(c.id), false);
        // An empty test address means the build's policy refused it.
        if (testText.isEmpty()) {
            // Only a build that names a test server off this machine and is
            // not a developer build refuses the test address.
            EXPECT_FALSE(TAVRO_TEST_DEVELOPER_BUILD);
            continue;
        }
        const QUrl test(testText);
        EXPECT_EQ(test.scheme(), QStringLiteral("http"));
        EXPECT_EQ(test.port(), c.testPort);
        EXPECT_EQ(test.path(), c.testPath);
    }
}

TEST(UpgradeConfigTable, PlainHttpTestServersOnlyInADeveloperBuild)
{
    const struct
    {
        const char *url;
        bool allowedInRelease;
        bool allowedInDeveloper;
    } cases[] = {
        {"https://firmware.invalid/api/v3/firmware/models/Zeff", true, true},
        {"HTTPS://firmware.invalid/x", true, true},
        {"http://127.0.0.1:8383/v3/firmware/models/Zeff", true, true},
        {"http://127.1.2.3:8080/a.json", true, true},
        {"http://localhost:8080/a.json", true, true},
        {"http://[::1]:8383/v3/firmware/models/Zeff", true, true},
        {"http://192.0.2.10:8383/v3/firmware/models/Zeff", false, true},
        {"http://firmware-test.lan:8080/a.json", false, true},
        {"http://localhost.evil.invalid/a.json", false, true},
        {"ftp://127.0.0.1/a.json", false, false},
        {"http://:8383/v3", false, false},
        {"not a url", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        // The second argument selects developer rules. Release rules allow https with the scheme
        // in any case, and plain http only to 127.x addresses, [::1] or the exact name localhost.
        // Developer rules also allow plain http to any host, but still refuse other schemes, an
        // empty host and text that is not a URL.
        EXPECT_EQ(UpgradeServerPolicy::isAddressAllowed(QString::fromUtf8(c.url), false), c.allowedInRelease);
        EXPECT_EQ(UpgradeServerPolicy::isAddressAllowed(QString::fromUtf8(c.url), true), c.allowedInDeveloper);
    }

    // The catalogue applies the rule of this build.
    SupportDeviceConfig::initSupportDeviceConfig({}, kOddKinds);
    LogCapture log;
    const QString lan = SupportDeviceConfig::getConfigUrlWithType(upgradeType(0x0A04), false);
    if (TAVRO_TEST_DEVELOPER_BUILD) {
        EXPECT_EQ(lan, QStringLiteral("http://192.0.2.10:8383/v3/firmware/models/X"));
    } else {
        EXPECT_TRUE(lan.isEmpty());
        // In a release build the refusal is logged once, as a warning that contains the refused
        // address up to its port.
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("http://192.0.2.10:8383")), 1);
    }
    // A loopback test address passes in either build.
    EXPECT_EQ(SupportDeviceConfig::getConfigUrlWithType(upgradeType(0x0A01), false),
              QStringLiteral("http://127.0.0.1:8383/1"));
}

namespace {
// The application configuration of this process, read again, and the
// catalogue, whose server hosts come from it.
void writeAppConfig(const QJsonObject &object)
{
    // The catalogue is reset after the reload, so the next load resolves its hosts from the new
    // file.
    ASSERT_TRUE(FileStoreManager::writeJsonDocumentToFile(FileStoreManager::getConfigPath() + "appConfig.json",
                                                          QJsonDocument(object)));
    AppConfig::reloadForTests();
    SupportDeviceConfig::resetForTests();
}

// The hosts each test names are resolved for it alone.
class FirmwareServerHosts : public ::testing::Test
{
protected:
    // Removes the written file, then reloads and resets, so later tests see the build's own hosts
    // again.
    void TearDown() override
    {
        QFile::remove(FileStoreManager::getConfigPath() + "appConfig.json");
        AppConfig::reloadForTests();
        SupportDeviceConfig::resetForTests();
    }
};
} // namespace

TEST_F(FirmwareServerHosts, HostNamesAndAddressesOnly)
{
    // A bare name, an IPv4 address or a bracketed IPv6 address counts as a host; a scheme, path,
    // port, space, bracketed name, user part, query or empty text does not.
    for (const char *host : {"fw.example.test", "10.0.0.1", "[::1]", "[2001:db8::2]", "localhost"})
        EXPECT_TRUE(UpgradeServerPolicy::isHostText(QString::fromLatin1(host))) << host;
    for (const char *text : {"", "https://fw.example.test", "fw.example.test/x", "fw.example.test:8080", "a b",
                             "[fw.example.test]", "user@fw.example.test", "fw.example.test?x"})
        EXPECT_FALSE(UpgradeServerPolicy::isHostText(QString::fromLatin1(text))) << text;
}

TEST_F(FirmwareServerHosts, TheApplicationConfigurationNamesOtherHosts)
{
    // A usable API host, a web host given as a full URL, which is rejected, and a loopback test
    // host.
    writeAppConfig({{"firmwareApiHost", "fw.example.test"},
                    {"firmwareWebHost", "https://elsewhere.example.test/x"},
                    {"firmwareTestHost", "[::1]"}});
    LogCapture log;
    SupportDeviceConfig::initSupportDeviceConfig();
    using UpgradeServerPolicy::FirmwareServer;

    // The configured API host replaces the production host, and the row's path is kept.
    EXPECT_EQ(SupportDeviceConfig::getConfigUrlWithType(upgradeType(0x00C8), true),
              QStringLiteral("https://fw.example.test/api/v3/firmware/models/Zeff"));
    // The test host takes the row's port 8383; it passes the http rule because it is loopback.
    EXPECT_EQ(SupportDeviceConfig::getConfigUrlWithType(upgradeType(0x00C8), false),
              QStringLiteral("http://[::1]:8383/v3/firmware/models/Zeff"));
    // Not a host: the build's stays.
    const QString web = UpgradeServerPolicy::firmwareServerHost(FirmwareServer::Web);
    EXPECT_FALSE(web.contains(QStringLiteral("elsewhere")));
    EXPECT_EQ(QUrl(SupportDeviceConfig::getConfigUrlWithType(upgradeType(0x00E1), true)).host(), web);
    // The warning names the key and says that the build's host stays.
    EXPECT_EQ(log.count(QtWarningMsg, "[AppConfig] firmwareWebHost is no host name, the build's is kept:"), 1);
    // Resolved once.
    UpgradeServerPolicy::firmwareServerHost(FirmwareServer::Web);
    // A second query adds no warning, so the count stays at 1 until the next reset.
    EXPECT_EQ(log.count(QtWarningMsg, "firmwareWebHost"), 1);
}

TEST_F(FirmwareServerHosts, APlainHttpTestHostOffThisMachineIsRefusedAsEver)
{
    // A test host from the configuration is checked against the same plain-http rule as a built-in
    // one.
    writeAppConfig({{"firmwareTestHost", "192.0.2.10"}});
    SupportDeviceConfig::initSupportDeviceConfig();
    const QString test = SupportDeviceConfig::getConfigUrlWithType(upgradeType(0x00C8), false);
    if (TAVRO_TEST_DEVELOPER_BUILD)
        EXPECT_EQ(test, QStringLiteral("http://192.0.2.10:8383/v3/firmware/models/Zeff"));
    else
        EXPECT_TRUE(test.isEmpty());
}
