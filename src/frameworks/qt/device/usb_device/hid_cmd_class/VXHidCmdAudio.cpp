/*
 * Implements the audio commands as thin wrappers. Each sender passes its command head and payload
 * to detail::send, and each parser checks a reply against the matching head. Every setter sends
 * exactly one byte, and every getter sends an empty payload. Setter replies go through
 * hidCmdParseOneByte, which hands back the first payload byte as code; getter replies go through
 * detail::parseByte. A sender and its parser stay paired only while they name the same head
 * constant from the header.
 */
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdAudio.h"

namespace VXHidCmdHelper {
using namespace detail;

// Parses into a local first, so gain is left unchanged when the reply is rejected.
int hidCmdParseGetAudioInputGain(const std::uint8_t *data, std::uint16_t len, signed char &gain)
{
    std::uint8_t raw = 0;
    if (parseByte(data, len, CMD_GET_AUDIO_INPUT_GAIN_VAL, raw) != 0)
        return -1;
    // The byte is read back as two's complement: 0xFA becomes -6.
    gain = static_cast<signed char>(raw);
    return 0;
}

int hidCmdSendSetDenoiseSta(UsbHidCtrl *ctrl, std::uint8_t isChecked, bool sync, HidCmdCallback callback,
                            std::uint8_t timeout)
{
    // The byte is sent as given; nothing limits it to 0 or 1.
    return send(ctrl, CMD_SET_DENOISE_STA_VAL, {isChecked}, sync, std::move(callback), timeout);
}

int hidCmdSendSetMicSwitch(UsbHidCtrl *ctrl, std::uint8_t micType, bool sync, HidCmdCallback callback,
                           std::uint8_t timeout)
{
    return send(ctrl, CMD_SET_MIC_SWITCH_VAL, {micType}, sync, std::move(callback), timeout);
}

int hidCmdSendSetMusicMode(UsbHidCtrl *ctrl, std::uint8_t mode, bool sync, HidCmdCallback callback,
                           std::uint8_t timeout)
{
    return send(ctrl, CMD_SET_MUSIC_MODE_VAL, {mode}, sync, std::move(callback), timeout);
}

int hidCmdSendSetMicMuteSta(UsbHidCtrl *ctrl, std::uint8_t value, bool sync, HidCmdCallback callback,
                            std::uint8_t timeout)
{
    return send(ctrl, CMD_SET_MIC_MUTE_STA_VAL, {value}, sync, std::move(callback), timeout);
}

int hidCmdSendSetAudioAgcSta(UsbHidCtrl *ctrl, std::uint8_t isAgc, bool sync, HidCmdCallback callback,
                             std::uint8_t timeout)
{
    return send(ctrl, CMD_SET_AUDIO_AGC_STA_VAL, {isAgc}, sync, std::move(callback), timeout);
}

int hidCmdSendSetAudioCmd1_0(UsbHidCtrl *ctrl, std::uint8_t value, bool sync, HidCmdCallback callback,
                             std::uint8_t timeout)
{
    // CMD_SET_AUDIO_CMD1_0_VAL is the only audio head with sub 1.
    return send(ctrl, CMD_SET_AUDIO_CMD1_0_VAL, {value}, sync, std::move(callback), timeout);
}

int hidCmdSendSetAudioInputGain(UsbHidCtrl *ctrl, signed char level, bool sync, HidCmdCallback callback,
                                std::uint8_t timeout)
{
    // The signed level travels as its two's-complement byte, -6 as 0xFA, the inverse of the cast
    // in hidCmdParseGetAudioInputGain.
    return send(ctrl, CMD_SET_AUDIO_INPUT_GAIN_VAL, {static_cast<std::uint8_t>(level)}, sync, std::move(callback),
                timeout);
}

int hidCmdSendGetDenoiseSta(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    // An empty payload; the value comes back in the reply, which hidCmdParseGetDenoiseSta reads.
    return send(ctrl, CMD_GET_DENOISE_STA_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendGetMusicMode(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_MUSIC_MODE_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendGetMicCur(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_MIC_CUR_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendGetMicMuteSta(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_MIC_MUTE_STA_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendGetAudioAgcSta(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_AUDIO_AGC_STA_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendGetAudioInputGain(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    // The reply is read by hidCmdParseGetAudioInputGain, which turns the byte back into signed
    // decibels.
    return send(ctrl, CMD_GET_AUDIO_INPUT_GAIN_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdParseSetDenoiseSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    // The reply's head, with its type bits cleared, must equal the set head; code is then the
    // first payload byte, and the result is 0, or -1 on a mismatch or short reply.
    return hidCmdParseOneByte(data, len, code, CMD_SET_DENOISE_STA_VAL);
}

int hidCmdParseSetMicSwitch(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_MIC_SWITCH_VAL);
}

int hidCmdParseSetMusicMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_MUSIC_MODE_VAL);
}

int hidCmdParseSetMicMuteSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_MIC_MUTE_STA_VAL);
}

int hidCmdParseSetAudioAgcSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_AUDIO_AGC_STA_VAL);
}

int hidCmdParseSetAudioCmd1_0(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_AUDIO_CMD1_0_VAL);
}

int hidCmdParseSetAudioInputGain(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_AUDIO_INPUT_GAIN_VAL);
}

int hidCmdParseGetDenoiseSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &sta)
{
    // Get replies are checked against the head of the matching get request, not the setter's.
    return parseByte(data, len, CMD_GET_DENOISE_STA_VAL, sta);
}

int hidCmdParseGetMusicMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &mode)
{
    return parseByte(data, len, CMD_GET_MUSIC_MODE_VAL, mode);
}

int hidCmdParseGetMicCur(const std::uint8_t *data, std::uint16_t len, std::uint8_t &index)
{
    return parseByte(data, len, CMD_GET_MIC_CUR_VAL, index);
}

int hidCmdParseGetMicMuteSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &sta)
{
    return parseByte(data, len, CMD_GET_MIC_MUTE_STA_VAL, sta);
}

int hidCmdParseGetAudioAgcSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &sta)
{
    return parseByte(data, len, CMD_GET_AUDIO_AGC_STA_VAL, sta);
}

} // namespace VXHidCmdHelper
