#pragma once

#include "frameworks/qt/device/LineTaskObjet.h"

// Common base of the controllers that flash one device's firmware. One
// controller exists per upgrade; its owner destroys it when the upgrade ends.
class BaseDeviceUpgradeController : public LineTaskObjet
{
    Q_OBJECT
public:
    ~BaseDeviceUpgradeController() override;

protected:
    explicit BaseDeviceUpgradeController(QObject *parent);
};
