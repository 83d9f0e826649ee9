/*
 * Covers the upgrade info model and the module's factory injection. The model counts distinct
 * downloaded paths and signals once when that count reaches the needed number. It finds a file by
 * a case-insensitive part of its file name, copies the local info, and keeps only a pointer to the
 * remote answer. The module returns nothing until factories are injected, and a later injection
 * replaces all three functions at once. The start-up step wires these functions to the
 * supported-device configuration, so services, models and URLs follow each device type.
 */
#include "app/code/LifecycleSteps.h"
#include "app/code/SupportDeviceConfig.h"
#include "frameworks/upgrade/base/Fic760xDeviceClientSevice.h"
#include "frameworks/upgrade/base/PostDeviceClientSevice.h"
#include "frameworks/upgrade/base/VXUpgradeInfoModel.h"
#include "frameworks/upgrade/base/VXUpgradeModule.h"
#include "support/LogCapture.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

using tavro::test::LogCapture;

TEST(UpgradeInfoModel, SignalsOnceWhenTheDistinctFilesReachTheNeededCount)
{
    const struct
    {
        const char *what;
        int needFileCount;
        QStringList paths;
        // These are the cumulative signal counts after each add: with two needed, a repeated a.bin
        // counts once, b.bin reaches two and fires, and c.bin goes past the count without firing
        // again; with zero needed the signal never fires.
        QList<int> signalsAfterEach;
    } cases[] = {
        {"one file, then again", 1, {"/fw/a.bin", "/fw/a.bin"}, {1, 1}},
        {"none needed", 0, {"/fw/a.bin", "/fw/b.bin"}, {0, 0}},
        {"duplicate, then more than needed", 2, {"/fw/a.bin", "/fw/a.bin", "/fw/b.bin", "/fw/c.bin"}, {0, 0, 1, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        VXUpgradeInfoModel model(DeviceType(0x00C0), c.needFileCount);
        QSignalSpy complete(&model, &VXUpgradeInfoModel::sigFileDownloadComplete);
        for (qsizetype i = 0; i < c.paths.size(); ++i) {
            model.addDownloadedFile(c.paths[i]);
            EXPECT_EQ(complete.count(), c.signalsAfterEach[i]) << c.paths[i].toStdString();
        }
        if (!complete.isEmpty()) {
            // The signal carries the model's device type as its first argument.
            EXPECT_EQ(complete.first().first().value<DeviceType>(), DeviceType(0x00C0));
        }
    }
}

TEST(UpgradeInfoModel, FindsFilesByPartOfTheirNameOnly)
{
    VXUpgradeInfoModel model(DeviceType(0x00C0), 3);
    // Only the file name is searched, so folder names such as CSK_pkg or firmware never produce a
    // match.
    model.addDownloadedFile("/cache/CSK_pkg/app.bin");
    model.addDownloadedFile("/cache/firmware/Motor_V1.HEX");
    model.addDownloadedFile("/cache/firmware/fic7606.img");

    const struct
    {
        const char *part;
        const char *path;
    } cases[] = {
        {"motor", "/cache/firmware/Motor_V1.HEX"},
        {"MOTOR_v1.hex", "/cache/firmware/Motor_V1.HEX"},
        {"FIC7606", "/cache/firmware/fic7606.img"},
        {"app", "/cache/CSK_pkg/app.bin"},
        {"csk", ""},      // only a folder holds it
        {"firmware", ""}, // likewise
        {"uart", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.part);
        EXPECT_EQ(model.findFilePath(c.part), c.path);
    }

    // After clearing, even a part that matched before returns an empty path.
    model.clearDownloadedFiles();
    EXPECT_TRUE(model.findFilePath("motor").isEmpty());
}

TEST(UpgradeInfoModel, KeepsACopyOfTheLocalInfoAndThePointerToTheAnswer)
{
    VXUpgradeInfoModel model(DeviceType(0x00C0), 1);
    EXPECT_EQ(model.getRemoteInfo(), nullptr);
    EXPECT_TRUE(model.getLocalInfo().version.isEmpty());

    VXDeviceLocalInfo local;
    local.version = "1.0.2";
    local.displayVersion = "1.0.2/3.1.0";
    local.sn = "SN123";
    model.setLocalInfo(local);
    // Changed after setLocalInfo to show that the model holds its own copy.
    local.version = "changed";
    VXDeviceRemoteInfo remote;
    model.setRemoteInfo(&remote);

    EXPECT_EQ(model.getLocalInfo().version, "1.0.2");
    EXPECT_EQ(model.getLocalInfo().displayVersion, "1.0.2/3.1.0");
    EXPECT_EQ(model.getLocalInfo().sn, "SN123");
    // The remote info is kept by address, so the caller's object must stay alive for as long as
    // the model hands it out.
    EXPECT_EQ(model.getRemoteInfo(), &remote);
}

TEST(UpgradeModule, GivesNothingBeforeInjection)
{
    // Expects no injection yet in this process; the critical message is counted right after the
    // URL lookup and must appear once.
    LogCapture log;
    EXPECT_TRUE(VXUpgradeModule::getConfigUrl(DeviceType(0x00C8), true).isEmpty());
    EXPECT_EQ(log.count(QtCriticalMsg, "ConfigUrlProvider not injected!"), 1);
    EXPECT_EQ(VXUpgradeModule::createClientService(DeviceType(0x00C8), true, nullptr), nullptr);
    EXPECT_EQ(VXUpgradeModule::createUpgradeInfoModel(DeviceType(0x00C8)), nullptr);
}

TEST(UpgradeModule, InjectingAgainReplacesAllThree)
{
    // Held by the first functions only; released when they are replaced.
    auto firstToken = std::make_shared<int>(0);
    VXUpgradeModule::injectFactories(
        [firstToken](DeviceType type, bool production, QPointer<QNetworkAccessManager> manager) {
            return std::make_shared<PostDeviceClientSevice>(type, production, manager, false);
        },
        [firstToken](DeviceType type) { return std::make_shared<VXUpgradeInfoModel>(type, 1); },
        [firstToken](DeviceType, bool) { return QStringLiteral("https://first.invalid/"); });
    EXPECT_EQ(VXUpgradeModule::getConfigUrl(DeviceType(1), true), "https://first.invalid/");
    // Four owners: the local token plus one copy in each of the three injected lambdas, so all
    // three functions are stored.
    EXPECT_EQ(firstToken.use_count(), 4);

    VXUpgradeModule::injectFactories(
        [](DeviceType type, bool production, QPointer<QNetworkAccessManager> manager) {
            return std::make_shared<Fic760xDeviceClientSevice>(type, production, manager);
        },
        [](DeviceType) { return std::shared_ptr<VXUpgradeInfoModel>(); },
        [](DeviceType type, bool production) {
            return QStringLiteral("https://second.invalid/%1/%2").arg(int(type)).arg(production);
        });
    // Back to one owner: the second injection dropped every first function, not only the ones it
    // used.
    EXPECT_EQ(firstToken.use_count(), 1);

    QNetworkAccessManager manager;
    const auto service = VXUpgradeModule::createClientService(DeviceType(7), false, &manager);
    ASSERT_NE(service, nullptr);
    // typeid on the dereferenced pointer gives the dynamic type, so this confirms that the second
    // service factory was the one called.
    EXPECT_EQ(typeid(*service), typeid(Fic760xDeviceClientSevice));
    EXPECT_EQ(service->getDeviceType(), DeviceType(7));
    EXPECT_FALSE(service->isUseProductionServer());
    EXPECT_EQ(service->getNetworkManager(), &manager);
    // The second model factory returns an empty pointer, and that null result passes through
    // unchanged.
    EXPECT_EQ(VXUpgradeModule::createUpgradeInfoModel(DeviceType(7)), nullptr);
    // The format fills in 7 for the type and 0 for the false production flag.
    EXPECT_EQ(VXUpgradeModule::getConfigUrl(DeviceType(7), false), "https://second.invalid/7/0");
}

TEST(UpgradeModule, StartUpStepConnectsTheCatalogue)
{
    SupportDeviceConfig::initSupportDeviceConfig();
    // Both set-up calls run before any lookup; each case below then compares the installed
    // functions with SupportDeviceConfig.
    lifecycle::installUpgradeModuleFactories();

    QNetworkAccessManager manager;
    const struct
    {
        int type;
        const std::type_info &service;
    } cases[] = {
        {0x00C8, typeid(PostDeviceClientSevice)},
        {0x00E1, typeid(Fic760xDeviceClientSevice)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        const DeviceType type(static_cast<DeviceType>(c.type));
        const auto service = VXUpgradeModule::createClientService(type, true, &manager);
        ASSERT_NE(service, nullptr);
        // Each device type gets its own service class from its configuration row.
        EXPECT_EQ(typeid(*service), c.service);
        EXPECT_EQ(service->getNetworkManager(), &manager);

        const auto model = VXUpgradeModule::createUpgradeInfoModel(type);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->getDeviceType(), type);

        const QString url = VXUpgradeModule::getConfigUrl(type, true);
        EXPECT_FALSE(url.isEmpty());
        // The URL must be nonempty and must equal the configuration's own answer, for the
        // production server and for the other server alike.
        EXPECT_EQ(url, SupportDeviceConfig::getConfigUrlWithType(type, true));
        EXPECT_EQ(VXUpgradeModule::getConfigUrl(type, false), SupportDeviceConfig::getConfigUrlWithType(type, false));
    }

    // A type without an upgrade row.
    EXPECT_EQ(VXUpgradeModule::createClientService(DeviceType(0x1234), true, &manager), nullptr);
    // Type 0x1234 has no row, so the service and model are null and the URL is empty.
    EXPECT_EQ(VXUpgradeModule::createUpgradeInfoModel(DeviceType(0x1234)), nullptr);
    EXPECT_TRUE(VXUpgradeModule::getConfigUrl(DeviceType(0x1234), true).isEmpty());
}
