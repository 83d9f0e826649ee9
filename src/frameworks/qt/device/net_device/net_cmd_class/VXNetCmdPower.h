#pragma once

// Power commands (module 0, group 0): the power-management mode, battery,
// charging and USB-insertion status, the automatic shutdown and the power-on
// when USB power arrives. Every value goes out unchanged.

#include <memory>

class VXNetDevice;

namespace VXNetCmdHelper {

void setPowerManageMode(std::shared_ptr<VXNetDevice> device, int powerManageType);
void getPowerManageMode(std::shared_ptr<VXNetDevice> device);
void getBatteryLevel(std::shared_ptr<VXNetDevice> device);
void getChargeStatus(std::shared_ptr<VXNetDevice> device);
void getUsbInsertStatus(std::shared_ptr<VXNetDevice> device);
// The flag comes first here; the payload names the time first.
void setAutoShutdownTime(std::shared_ptr<VXNetDevice> device, int isEnable, int autoShutdownTime);
void getAutoShutdownTime(std::shared_ptr<VXNetDevice> device);
void setUsbAutoPowerOnEnable(std::shared_ptr<VXNetDevice> device, int isEnable);
void getUsbAutoPowerOnEnable(std::shared_ptr<VXNetDevice> device);

} // namespace VXNetCmdHelper
