#include "OrbiUpgradeController.h"

OrbiUpgradeController::OrbiUpgradeController(QObject *parent, int snFlashOffset, int variant)
    : BaseDeviceUpgradeController(parent)
    , snFlashOffset_(snFlashOffset)
    , variant_(variant)
{
}

OrbiUpgradeController::~OrbiUpgradeController() = default;
