#pragma once

#include "frameworks/upgrade/base/BaseDeviceUpgradeController.h"

// Flashes a Sonix camera chip through the camera SDK.
class SonixUpgradeController : public BaseDeviceUpgradeController
{
    Q_OBJECT
public:
    explicit SonixUpgradeController(QObject *parent);
    ~SonixUpgradeController() override;
};
