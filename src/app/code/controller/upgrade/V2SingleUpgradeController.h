#pragma once

#include "UartUpgradeController.h"

// Upgrades a device whose firmware is one image file over its USB serial
// link: the package holds exactly one file, which becomes partition 0 of
// target 1. The link opens as soon as the manager starts the controller.
class V2SingleUpgradeController : public UartUpgradeController
{
    Q_OBJECT
public:
    explicit V2SingleUpgradeController(QObject *parent);
    ~V2SingleUpgradeController() override;

    void startUpgradeDevice() override;
    void startUpgradeIC(UpgradeICType type) override;
    bool parseModelInfo() override;
};
