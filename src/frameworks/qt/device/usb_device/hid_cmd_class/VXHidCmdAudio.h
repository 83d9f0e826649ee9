/*
 * Names the module-5 audio commands of protocol version 2 and declares a sender and a reply parser
 * for each. Every head uses report id 9 and module byte 0x05, which is module 5 with device type
 * 0. Sub 0 numbers the commands 0x00 to 0x0B, and the one extra command uses sub 1, id 0. A caller
 * sends with a hidCmdSend function and passes the reply its callback receives to the hidCmdParse
 * function of the same name.
 */
#pragma once

// HID protocol version 2, module 5: audio. Noise reduction, the music mode,
// the choice, mute state, automatic gain and input gain of the microphone.

#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdCommon.h"

namespace VXHidCmdHelper {

// Logged as 0x09050000. Replies match it because hidCmdParseOneByte clears only the type bits, and
// those are zero here.
inline constexpr VXHidCmdV2Head CMD_SET_DENOISE_STA_VAL{9, 0x05, 0x00, 0x00};
inline constexpr VXHidCmdV2Head CMD_GET_DENOISE_STA_VAL{9, 0x05, 0x00, 0x01};
inline constexpr VXHidCmdV2Head CMD_SET_MIC_SWITCH_VAL{9, 0x05, 0x00, 0x02};
inline constexpr VXHidCmdV2Head CMD_SET_MUSIC_MODE_VAL{9, 0x05, 0x00, 0x03};
inline constexpr VXHidCmdV2Head CMD_GET_MUSIC_MODE_VAL{9, 0x05, 0x00, 0x04};
inline constexpr VXHidCmdV2Head CMD_GET_MIC_CUR_VAL{9, 0x05, 0x00, 0x05};
inline constexpr VXHidCmdV2Head CMD_SET_MIC_MUTE_STA_VAL{9, 0x05, 0x00, 0x06};
inline constexpr VXHidCmdV2Head CMD_GET_MIC_MUTE_STA_VAL{9, 0x05, 0x00, 0x07};
inline constexpr VXHidCmdV2Head CMD_SET_AUDIO_AGC_STA_VAL{9, 0x05, 0x00, 0x08};
inline constexpr VXHidCmdV2Head CMD_GET_AUDIO_AGC_STA_VAL{9, 0x05, 0x00, 0x09};
// Setter and getter sit at neighbouring ids, here 0x0A and 0x0B.
inline constexpr VXHidCmdV2Head CMD_SET_AUDIO_INPUT_GAIN_VAL{9, 0x05, 0x00, 0x0A};
inline constexpr VXHidCmdV2Head CMD_GET_AUDIO_INPUT_GAIN_VAL{9, 0x05, 0x00, 0x0B};
// Logged as 0x09050100.
inline constexpr VXHidCmdV2Head CMD_SET_AUDIO_CMD1_0_VAL{9, 0x05, 0x01, 0x00};

// Switches are 1 on, 0 off.
int hidCmdSendSetDenoiseSta(UsbHidCtrl *ctrl, std::uint8_t isChecked, bool sync, HidCmdCallback callback,
                            std::uint8_t timeout);
int hidCmdSendGetDenoiseSta(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendSetMicSwitch(UsbHidCtrl *ctrl, std::uint8_t micType, bool sync, HidCmdCallback callback,
                           std::uint8_t timeout);
int hidCmdSendSetMusicMode(UsbHidCtrl *ctrl, std::uint8_t mode, bool sync, HidCmdCallback callback,
                           std::uint8_t timeout);
int hidCmdSendGetMusicMode(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
// The reply is read with hidCmdParseGetMicCur.
int hidCmdSendGetMicCur(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendSetMicMuteSta(UsbHidCtrl *ctrl, std::uint8_t value, bool sync, HidCmdCallback callback,
                            std::uint8_t timeout);
int hidCmdSendGetMicMuteSta(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendSetAudioAgcSta(UsbHidCtrl *ctrl, std::uint8_t isAgc, bool sync, HidCmdCallback callback,
                             std::uint8_t timeout);
int hidCmdSendGetAudioAgcSta(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
// level in decibels.
int hidCmdSendSetAudioInputGain(UsbHidCtrl *ctrl, signed char level, bool sync, HidCmdCallback callback,
                                std::uint8_t timeout);
// The reply is read with hidCmdParseGetAudioInputGain.
int hidCmdSendGetAudioInputGain(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendSetAudioCmd1_0(UsbHidCtrl *ctrl, std::uint8_t value, bool sync, HidCmdCallback callback,
                             std::uint8_t timeout);

// code is the first payload byte of the set reply; the result is 0 when the head matches and -1
// otherwise.
int hidCmdParseSetDenoiseSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseGetDenoiseSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &sta);
int hidCmdParseSetMicSwitch(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseSetMusicMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseGetMusicMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &mode);
// index: the microphone in use.
int hidCmdParseGetMicCur(const std::uint8_t *data, std::uint16_t len, std::uint8_t &index);
int hidCmdParseSetMicMuteSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
// sta: non-zero is muted.
int hidCmdParseGetMicMuteSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &sta);
int hidCmdParseSetAudioAgcSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
// sta: non-zero is on.
int hidCmdParseGetAudioAgcSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &sta);
int hidCmdParseSetAudioInputGain(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
// gain in decibels.
int hidCmdParseGetAudioInputGain(const std::uint8_t *data, std::uint16_t len, signed char &gain);
int hidCmdParseSetAudioCmd1_0(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);

} // namespace VXHidCmdHelper
