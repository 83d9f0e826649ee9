#pragma once

#include "MotorUpgradeControl.h"

// Rewrites the application area of an AT32 motor MCU through its system
// bootloader: sync, version, erase page by page, write in 256-byte pieces,
// firmware CRC, go.
class At32UpgradeControl : public MotorUpgradeControl
{
    Q_OBJECT
public:
    explicit At32UpgradeControl(QObject *parent = nullptr);
    ~At32UpgradeControl() override;

    void setHidDevice(hid_device *dev) override;

public slots:
    void startUpgrade() override;

protected:
    void upgradeExit() override;
};
