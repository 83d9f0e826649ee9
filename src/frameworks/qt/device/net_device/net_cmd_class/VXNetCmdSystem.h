#pragma once

// System commands (module 1): chip versions, function status, basic
// information, alias, version text and working mode of the device, and its
// reset to factory settings.

#include <QString>

#include <memory>

class VXNetDevice;

namespace VXNetCmdHelper {

void getVersionInfo(std::shared_ptr<VXNetDevice> device);
void getFuncSta(std::shared_ptr<VXNetDevice> device);
void getBasicInfo(std::shared_ptr<VXNetDevice> device);
void getDeviceAlias(std::shared_ptr<VXNetDevice> device);
void restoreFactorySettings(std::shared_ptr<VXNetDevice> device);
// Sent as UTF-8 of at most 127 bytes, cut after the last whole character
// that fits; an empty alias is sent as the empty text.
void setDeviceAlias(std::shared_ptr<VXNetDevice> device, const QString &alias);
// Nothing is queued for an empty text, one of more than 8 characters, or one
// whose UTF-8 form needs more than the 15 bytes the device takes.
void setDeviceVersion(std::shared_ptr<VXNetDevice> device, QString version);
void getDeviceVersion(std::shared_ptr<VXNetDevice> device);
void getDeviceMode(std::shared_ptr<VXNetDevice> device);
void setDeviceMode(std::shared_ptr<VXNetDevice> device, int modeType);

} // namespace VXNetCmdHelper
