// A process that changes one store of the program and ends as the program
// ends: the quit's first step, then the process's end without destructors.
//   <store> posted    the change's write request has not reached the store's
//                     debouncer yet
//   <store> pending   it has, and waits there for its quiet interval
//   none              only the quit step; exits with the number of stores
//                     that exist after it
// The stores are the names of the table below; a store that needs a record
// to change finds it in the file it reads as it is made.
#include "app/code/AppMain.h"
#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/LifecycleSteps.h"
#include "app/code/SupportDeviceConfig.h"
#include "app/code/analytics/AnalyticsManager.h"
#include "app/code/av_support/AvDeviceManager.h"
#include "app/code/controller/device/VXDeviceViewController.h"
#include "app/code/model/HotkeyManager.h"
#include "app/code/model/device/AvDeviceInfo.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/model/setting/GlobalSettingManage.h"
#include "app/code/view_model/output/Audio/AudioVM.h"
#include "app/code/view_model/output/BeautyFilter/BeautyFilter.h"
#include "app/code/view_model/output/BeautyFilter/BeautyFilterManager.h"
#include "app/code/view_model/output/Preview/PreviewVM.h"
#include "frameworks/qt/device/net_device/NetDeviceManager.h"
#include "support/NetDeviceFixture.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

void writeConfigFile(const char *name, const QJsonDocument &document)
{
    QFile file(FileStoreManager::getConfigPath() + QLatin1String(name));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(document.toJson());
}

// A camera the device list and the preview settings remember.
const QString kCamera = QStringLiteral("192_13199_PROBE");

struct Store
{
    const char *name;
    std::function<void()> change;
};

const Store kStores[] = {
    {"global-settings", [] { GlobalSettingManage::getInstance()->updateRecordFps(VideoFps::Fps60, true); }},
    {"device-list",
     [] {
         VideoDeviceInfo camera;
         camera.setDeviceKey(kCamera);
         camera.setDeviceType(DeviceType(0x00C0));
         camera.setConnectedType(ConnectedType::USB_CONNECTED);
         writeConfigFile("wiressDeviceListConfig.json", QJsonDocument(QJsonObject{{kCamera, camera.toJson()}}));
         VideoDeviceManage::getInstance()->updateCustomDeviceName(kCamera, QStringLiteral("Desk"));
     }},
    {"audio-choices", [] { AudioVM::getInstance()->setOutputSoundValue(37); }},
    {"preview-settings",
     [] {
         QJsonObject stored{{QStringLiteral("deviceKey"), kCamera},
                            {QStringLiteral("resolution_w"), 1920},
                            {QStringLiteral("resolution_h"), 1080},
                            {QStringLiteral("fps"), 30}};
         writeConfigFile("Preview.json",
                         QJsonDocument(QJsonObject{{QStringLiteral("AvDeviceInfoList"), QJsonArray{stored}}}));
         PreviewVM *preview = PreviewVM::getInstance();
         AvDeviceManager *avDevices = AvDeviceManager::getInstance();
         constexpr uint kCameraIndex = 1;
         avDevices->AvDeviceInfoAdd(kCameraIndex, kCamera);
         const std::shared_ptr<AvDeviceInfo> live = avDevices->getAvDeviceInfo(kCameraIndex);
         live->setResolution(QSize(1280, 720));
         live->setFps(60);
         preview->onAvDeviceInfoChanged();
     }},
    {"beauty-values", [] { BeautyFilterManager::getInstance()->beautyFilter()->setBeautySmooth(12); }},
    {"scenes", [] { VXDeviceViewController::getInstance()->saveVideoConfig(); }},
    {"hotkeys", [] { HotkeyManager::getInstance()->setHotkey(QStringLiteral("hotKeyAi"), QStringLiteral("Y")); }},
    {"usage-events", [] { AnalyticsManager::getInstance()->track(QStringLiteral("probe_event"), QJsonObject()); }},
};

int storesMade()
{
    const bool made[] = {
        GlobalSettingManage::existingInstance() != nullptr, VideoDeviceManage::existingInstance() != nullptr,
        AudioVM::existingInstance() != nullptr,             PreviewVM::existingInstance() != nullptr,
        BeautyFilterManager::existingInstance() != nullptr, VXDeviceViewController::existingInstance() != nullptr,
        HotkeyManager::existingInstance() != nullptr,       AnalyticsManager::existingInstance() != nullptr,
    };
    int count = 0;
    for (bool one : made)
        count += one ? 1 : 0;
    return count;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "none") == 0) {
        lifecycle::flushPendingWrites();
        endProcess(storesMade());
    }
    if (argc != 3)
        return 3;
    SupportDeviceConfig::initSupportDeviceConfig();
    // A registry's start asks for a network scan: it stays on loopback.
    NetDeviceManager::getInstance()->setDiscoveryConfig(
        tavro::test::loopbackDiscovery(tavro::test::freeUdpPort()));
    for (const Store &store : kStores) {
        if (std::strcmp(argv[1], store.name) != 0)
            continue;
        store.change();
        if (std::strcmp(argv[2], "pending") == 0)
            QCoreApplication::sendPostedEvents();
        lifecycle::flushPendingWrites();
        endProcess(0);
    }
    std::fprintf(stderr, "no store named %s\n", argv[1]);
    return 3;
}
