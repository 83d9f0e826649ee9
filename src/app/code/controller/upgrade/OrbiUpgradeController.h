#pragma once

#include "StagedUpgradeController.h"

// Upgrades the camera chip, then the audio chip, then the motor MCU.
class OrbiUpgradeController : public StagedUpgradeController
{
    Q_OBJECT
public:
    OrbiUpgradeController(QObject *parent, int snFlashOffset, int variant);
    ~OrbiUpgradeController() override;

    int snFlashOffset() const { return snFlashOffset_; }
    int variant() const { return variant_; }

private:
    const int snFlashOffset_;
    // Selects the audio-chip and motor drivers.
    const int variant_;
};
