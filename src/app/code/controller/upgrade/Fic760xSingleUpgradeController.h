#pragma once

#include "StagedUpgradeController.h"

// Upgrades a device whose package holds one camera-chip image.
class Fic760xSingleUpgradeController : public StagedUpgradeController
{
    Q_OBJECT
public:
    Fic760xSingleUpgradeController(QObject *parent, int snFlashOffset);
    ~Fic760xSingleUpgradeController() override;

    int snFlashOffset() const { return snFlashOffset_; }

private:
    // Handed to the camera-chip stage; -1: never read the serial number
    // from flash.
    const int snFlashOffset_;
};
