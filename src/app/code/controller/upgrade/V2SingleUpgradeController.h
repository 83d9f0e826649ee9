#pragma once

#include "frameworks/upgrade/base/BaseDeviceUpgradeController.h"

// Upgrades a single-image device over its USB serial link.
class V2SingleUpgradeController : public BaseDeviceUpgradeController
{
    Q_OBJECT
public:
    explicit V2SingleUpgradeController(QObject *parent);
    ~V2SingleUpgradeController() override;
};
