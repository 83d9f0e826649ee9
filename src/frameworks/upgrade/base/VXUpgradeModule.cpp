/*
 * Holds the three injected functions in one function-local static and forwards each create or
 * lookup call to the matching function. A call returns an empty result when its function was never
 * injected. injectFactories overwrites all three together, so a later injection replaces every
 * earlier one, including with empty functions.
 */
#include "VXUpgradeModule.h"

#include <QDebug>

#include <utility>

namespace {

struct Factories
{
    VXUpgradeModule::ClientServiceFactory clientService;
    VXUpgradeModule::UpgradeInfoModelFactory upgradeInfoModel;
    VXUpgradeModule::ConfigUrlProvider configUrl;
};

Factories &factories()
{
    // A function-local static is built on first use, so an injection made during start-up never
    // runs before the storage exists.
    static Factories instance;
    return instance;
}

} // namespace

void VXUpgradeModule::injectFactories(ClientServiceFactory clientServiceFactory,
                                      UpgradeInfoModelFactory upgradeInfoModelFactory,
                                      ConfigUrlProvider configUrlProvider)
{
    Factories &held = factories();
    held.clientService = std::move(clientServiceFactory);
    held.upgradeInfoModel = std::move(upgradeInfoModelFactory);
    held.configUrl = std::move(configUrlProvider);
}

std::shared_ptr<VXDeviceClientSevice>
VXUpgradeModule::createClientService(DeviceType type, bool useProductionServer,
                                     QPointer<QNetworkAccessManager> manager)
{
    const Factories &held = factories();
    // An empty std::function would throw when called, so its absence is checked first and reported
    // as a null service.
    if (!held.clientService)
        return {};
    return held.clientService(type, useProductionServer, std::move(manager));
}

std::shared_ptr<VXUpgradeInfoModel> VXUpgradeModule::createUpgradeInfoModel(DeviceType type)
{
    const Factories &held = factories();
    if (!held.upgradeInfoModel)
        return {};
    return held.upgradeInfoModel(type);
}

QString VXUpgradeModule::getConfigUrl(DeviceType type, bool useProductionServer)
{
    const Factories &held = factories();
    if (!held.configUrl) {
        qCritical() << "ConfigUrlProvider not injected!";
        return {};
    }
    return held.configUrl(type, useProductionServer);
}
