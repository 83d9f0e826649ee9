#include "BaseDeviceUpgradeController.h"

BaseDeviceUpgradeController::BaseDeviceUpgradeController(QObject *parent)
    : LineTaskObjet(parent)
{
}

BaseDeviceUpgradeController::~BaseDeviceUpgradeController() = default;
