#pragma once

#include "UartUpgradeController.h"

// Upgrades a device with several upgradable units over its USB serial link.
// Its package names each file by kind ("image", "ai", "motor", "power",
// "ble") and partition; each kind whose offered version differs from the
// device's part of its version is a target. The device is asked over HID to
// enter its upgrade; the link opens when it accepts, and the device's
// version record is rewritten after the last target.
class G9403UpgradeController : public UartUpgradeController
{
    Q_OBJECT
public:
    explicit G9403UpgradeController(QObject *parent);
    ~G9403UpgradeController() override;

    void startUpgradeDevice() override;
    void startUpgradeIC(UpgradeICType type) override;
    bool parseModelInfo() override;

    // The text after the second "_" of the name; the name itself when it has
    // fewer than two.
    static QString stripPartitionPrefix(const QString &name);
};
