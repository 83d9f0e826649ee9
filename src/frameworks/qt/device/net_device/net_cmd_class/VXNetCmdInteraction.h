#pragma once

// Interaction commands (module 2): the LED indicators' switch and
// brightness, the single-click function of a key, and the time after which
// the device enters privacy mode by itself.

#include <memory>

class VXNetDevice;

namespace VXNetCmdHelper {

void setLedLightSwitchStatus(std::shared_ptr<VXNetDevice> device, int ledLightType, int isOpen);
void getLedLightSwitchStatus(std::shared_ptr<VXNetDevice> device, int ledLightType);
// The payload names the brightness before the LED type.
void setLedLightBrightness(std::shared_ptr<VXNetDevice> device, int ledLightType, int brightness);
void getLedLightBrightness(std::shared_ptr<VXNetDevice> device, int ledLightType);
// Both bytes go out as the numbers 0 to 255.
void setKeyShortFunc(std::shared_ptr<VXNetDevice> device, unsigned char keyType, unsigned char action);
void getKeyShortFunc(std::shared_ptr<VXNetDevice> device, unsigned char keyType);
void setPrivacyModeTriggerTime(std::shared_ptr<VXNetDevice> device, int triggerTime);
void getPrivacyModeTriggerTime(std::shared_ptr<VXNetDevice> device);

} // namespace VXNetCmdHelper
