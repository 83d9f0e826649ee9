#pragma once

#include "MotorUpgradeControl.h"

// Rewrites the application area of a CW32 motor MCU through its ISP loader:
// query and chip-name check, erase sector by sector, write in 48-byte
// pieces, CRC check, read-out level, jump to the application.
class Cw32UpgradeControl : public MotorUpgradeControl
{
    Q_OBJECT
public:
    explicit Cw32UpgradeControl(QObject *parent = nullptr);
    ~Cw32UpgradeControl() override;

    void setHidDevice(hid_device *dev) override;

public slots:
    void startUpgrade() override;

protected:
    // Also erases the sector at address 0 before reporting the failure.
    void upgradeExit() override;
};
