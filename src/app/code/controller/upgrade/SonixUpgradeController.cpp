#include "SonixUpgradeController.h"

SonixUpgradeController::SonixUpgradeController(QObject *parent)
    : BaseDeviceUpgradeController(parent)
{
}

SonixUpgradeController::~SonixUpgradeController() = default;
