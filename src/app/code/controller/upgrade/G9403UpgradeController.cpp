#include "G9403UpgradeController.h"

G9403UpgradeController::G9403UpgradeController(QObject *parent)
    : BaseDeviceUpgradeController(parent)
{
}

G9403UpgradeController::~G9403UpgradeController() = default;
