/*
 * Sends the device's audio commands. Each function packs its arguments into the payload its
 * link-library send call takes, either a struct with named fields or a single int32_t. It then
 * hands the device, the send function and that payload to frame::post. The getters for the
 * microphone in use, the audio mode and the AGC pass no payload at all.
 */
#include "VXNetCmdAudio.h"

#include "VXNetCmdFrame.h"

#include "lib_ulink_send_cmd.h"

namespace VXNetCmdHelper {

using frame::post;

void setAudioGain(std::shared_ptr<VXNetDevice> device, int gainType, int gainValue)
{
    // Designated initializers bind each int to its named field, so swapping gainType and gainValue
    // cannot go unnoticed in the struct.
    post(std::move(device), lib_ulink_send_audio_gain_set_cmd,
         lib_ulink_audio_gain_info{.gain_type = gainType, .gain_value = gainValue});
}

void getAudioGain(std::shared_ptr<VXNetDevice> device, int gainType)
{
    // The braced int32_t conversion rejects any narrowing at compile time.
    post(std::move(device), lib_ulink_send_audio_gain_get_cmd, int32_t{gainType});
}

void setMicrophoneSwitch(std::shared_ptr<VXNetDevice> device, int micType)
{
    post(std::move(device), lib_ulink_send_microphone_switch_set_cmd, int32_t{micType});
}

void getMicrophoneInUse(std::shared_ptr<VXNetDevice> device)
{
    // No payload: the send function is called with the device alone.
    post(std::move(device), lib_ulink_send_microphone_in_use_get_cmd);
}

void setMicPickupSta(std::shared_ptr<VXNetDevice> device, int micType, int isPickup)
{
    post(std::move(device), lib_ulink_send_mic_pickup_set_cmd,
         lib_ulink_mic_pickup_info{.mic_type = micType, .is_pickup = isPickup});
}

void getMicPickupSta(std::shared_ptr<VXNetDevice> device, int micType)
{
    post(std::move(device), lib_ulink_send_mic_pickup_get_cmd, int32_t{micType});
}

void setMicMuteSta(std::shared_ptr<VXNetDevice> device, int micType, int isMute)
{
    post(std::move(device), lib_ulink_send_mic_mute_set_cmd,
         lib_ulink_mic_mute_info{.mic_type = micType, .is_mute = isMute});
}

void getMicMuteSta(std::shared_ptr<VXNetDevice> device, int micType)
{
    post(std::move(device), lib_ulink_send_mic_mute_get_cmd, int32_t{micType});
}

void setAudioMode(std::shared_ptr<VXNetDevice> device, int audioMode)
{
    post(std::move(device), lib_ulink_send_audio_mode_set_cmd, int32_t{audioMode});
}

void getAudioMode(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_audio_mode_get_cmd);
}

void setAgcEnableSta(std::shared_ptr<VXNetDevice> device, int isEnable)
{
    post(std::move(device), lib_ulink_send_agc_enable_set_cmd, int32_t{isEnable});
}

void getAgcEnableSta(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_agc_enable_get_cmd);
}

} // namespace VXNetCmdHelper
