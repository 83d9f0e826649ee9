#pragma once

#include "frameworks/upgrade/base/BaseDeviceUpgradeController.h"

// Upgrades the device over its USB serial link.
class G9403UpgradeController : public BaseDeviceUpgradeController
{
    Q_OBJECT
public:
    explicit G9403UpgradeController(QObject *parent);
    ~G9403UpgradeController() override;
};
