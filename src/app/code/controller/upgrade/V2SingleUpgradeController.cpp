#include "V2SingleUpgradeController.h"

V2SingleUpgradeController::V2SingleUpgradeController(QObject *parent)
    : BaseDeviceUpgradeController(parent)
{
}

V2SingleUpgradeController::~V2SingleUpgradeController() = default;
