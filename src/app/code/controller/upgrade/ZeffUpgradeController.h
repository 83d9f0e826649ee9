#pragma once

#include "StagedUpgradeController.h"

// Upgrades the camera chip, then the audio chip.
class ZeffUpgradeController : public StagedUpgradeController
{
    Q_OBJECT
public:
    ZeffUpgradeController(QObject *parent, int snFlashOffset, int variant);
    ~ZeffUpgradeController() override;

    int snFlashOffset() const { return snFlashOffset_; }
    int variant() const { return variant_; }

private:
    const int snFlashOffset_;
    // Selects the audio-chip driver.
    const int variant_;
};
