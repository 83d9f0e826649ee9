#include "Fic760xSingleUpgradeController.h"

Fic760xSingleUpgradeController::Fic760xSingleUpgradeController(QObject *parent, int snFlashOffset)
    : BaseDeviceUpgradeController(parent)
    , snFlashOffset_(snFlashOffset)
{
}

Fic760xSingleUpgradeController::~Fic760xSingleUpgradeController() = default;
