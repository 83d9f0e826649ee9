#pragma once

// Audio commands (module 5): gain (group 0), the microphone in use and the
// mute and pickup state of a microphone (group 1), the audio processing mode
// and the automatic gain control (group 2). Every value goes out unchanged.

#include <memory>

class VXNetDevice;

namespace VXNetCmdHelper {

void setAudioGain(std::shared_ptr<VXNetDevice> device, int gainType, int gainValue);
void getAudioGain(std::shared_ptr<VXNetDevice> device, int gainType);
void setMicrophoneSwitch(std::shared_ptr<VXNetDevice> device, int micType);
void getMicrophoneInUse(std::shared_ptr<VXNetDevice> device);
void setMicPickupSta(std::shared_ptr<VXNetDevice> device, int micType, int isPickup);
void getMicPickupSta(std::shared_ptr<VXNetDevice> device, int micType);
void setMicMuteSta(std::shared_ptr<VXNetDevice> device, int micType, int isMute);
void getMicMuteSta(std::shared_ptr<VXNetDevice> device, int micType);
void setAudioMode(std::shared_ptr<VXNetDevice> device, int audioMode);
void getAudioMode(std::shared_ptr<VXNetDevice> device);
void setAgcEnableSta(std::shared_ptr<VXNetDevice> device, int isEnable);
void getAgcEnableSta(std::shared_ptr<VXNetDevice> device);

} // namespace VXNetCmdHelper
