/*
 * Builds a three-stage upgrade in fixed order. With the first band starting at 10, the weights 10,
 * 70 and 10 give the progress bands 10–20, 20–90 and 90–100.
 */
#include "OrbiUpgradeController.h"

#include "Fic760xUpgradeStage.h"
#include "ListenUpgradeStage.h"
#include "MotorUpgradeStage.h"

OrbiUpgradeController::OrbiUpgradeController(QObject *parent, int snFlashOffset, int variant)
    : StagedUpgradeController(parent)
    , snFlashOffset_(snFlashOffset)
    , variant_(variant)
{
    addStage(new Fic760xUpgradeStage(this, snFlashOffset), 10);
    addStage(new ListenUpgradeStage(this, variant), 70);
    addStage(new MotorUpgradeStage(this, variant), 10);
}

OrbiUpgradeController::~OrbiUpgradeController() = default;
