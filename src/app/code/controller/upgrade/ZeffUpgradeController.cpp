/*
 * Adds two stages, the camera chip with the serial-number flash offset and the audio chip with its
 * variant, in the order the header names them.
 */
#include "ZeffUpgradeController.h"

#include "Fic760xUpgradeStage.h"
#include "ListenUpgradeStage.h"

ZeffUpgradeController::ZeffUpgradeController(QObject *parent, int snFlashOffset, int variant)
    : StagedUpgradeController(parent)
    , snFlashOffset_(snFlashOffset)
    , variant_(variant)
{
    addStage(new Fic760xUpgradeStage(this, snFlashOffset), 10);
    addStage(new ListenUpgradeStage(this, variant), 80);
}

ZeffUpgradeController::~ZeffUpgradeController() = default;
