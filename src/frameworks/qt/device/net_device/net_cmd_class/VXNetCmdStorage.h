#pragma once

// Storage and recording commands (module 10, group 0): the SD card's
// information, error status and format, and the recording onto it: its
// parameters, start and stop, status, running and maximum duration, and the
// parameters the device supports. Every value goes out unchanged.

#include <memory>

class VXNetDevice;

namespace VXNetCmdHelper {

void getSdcardInfo(std::shared_ptr<VXNetDevice> device, int sdcardId);
void setSdcardFormat(std::shared_ptr<VXNetDevice> device, int sdcardId);
void setSdcardRecordParam(std::shared_ptr<VXNetDevice> device, int videoFormat, int videoBitrate, int videoWidth,
                          int videoHeight, int videoFps, int audioFormat, int audioBitrate, int audioChannel);
void getSdcardRecordParam(std::shared_ptr<VXNetDevice> device);
void setSdcardRecordStart(std::shared_ptr<VXNetDevice> device);
void setSdcardRecordStop(std::shared_ptr<VXNetDevice> device);
void getSdcardRecordStatus(std::shared_ptr<VXNetDevice> device);
void getSdcardErrorStatus(std::shared_ptr<VXNetDevice> device);
void getSdcardRecordDuration(std::shared_ptr<VXNetDevice> device);
void getSdcardRecordSupportParam(std::shared_ptr<VXNetDevice> device);
// duration in seconds; 0 for no limit.
void setSdcardRecordMaxDuration(std::shared_ptr<VXNetDevice> device, int duration);
void getSdcardRecordMaxDuration(std::shared_ptr<VXNetDevice> device);

} // namespace VXNetCmdHelper
