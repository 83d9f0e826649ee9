#pragma once

#include "app/code/DeviceType.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class VXDeviceClientSevice;
class VXUpgradeInfoModel;

// Keeps the upgrade framework apart from the device catalogue: start-up
// injects three functions once, and the framework makes its client services,
// info models and firmware-query addresses through them without knowing the
// upgrade-configuration table. Filled before the application object exists
// and only read afterwards.
class VXUpgradeModule
{
public:
    using ClientServiceFactory = std::function<std::shared_ptr<VXDeviceClientSevice>(
        DeviceType, bool useProductionServer, QPointer<QNetworkAccessManager>)>;
    using UpgradeInfoModelFactory = std::function<std::shared_ptr<VXUpgradeInfoModel>(DeviceType)>;
    using ConfigUrlProvider = std::function<QString(DeviceType, bool useProductionServer)>;

    VXUpgradeModule() = delete;

    // Replaces all three functions.
    static void injectFactories(ClientServiceFactory clientServiceFactory,
                                UpgradeInfoModelFactory upgradeInfoModelFactory,
                                ConfigUrlProvider configUrlProvider);

    // Null when nothing was injected or the factory makes nothing for the type.
    static std::shared_ptr<VXDeviceClientSevice>
    createClientService(DeviceType type, bool useProductionServer, QPointer<QNetworkAccessManager> manager);
    static std::shared_ptr<VXUpgradeInfoModel> createUpgradeInfoModel(DeviceType type);
    // Empty, with a critical log line, when no provider was injected.
    static QString getConfigUrl(DeviceType type, bool useProductionServer);
};
