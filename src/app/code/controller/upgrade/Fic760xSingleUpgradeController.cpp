/*
 * Upgrades a device through a single camera-chip stage, built here with the flash offset for the
 * serial number.
 */
#include "Fic760xSingleUpgradeController.h"

#include "Fic760xUpgradeStage.h"

Fic760xSingleUpgradeController::Fic760xSingleUpgradeController(QObject *parent, int snFlashOffset)
    : StagedUpgradeController(parent)
    , snFlashOffset_(snFlashOffset)
{
    addStage(new Fic760xUpgradeStage(this, snFlashOffset), 90);
}

Fic760xSingleUpgradeController::~Fic760xSingleUpgradeController() = default;
