// What each setting sender and query writes to the device: the rules that
// turn arguments into payload bytes, and the command of every other sender.

#include "HidConfigTestSupport.h"
#include "app/code/model/device/DeviceRegistryHooks.h"

#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdAudio.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdPower.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdRtc.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdSdCard.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdSystem.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdV1System.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdWifi.h"

#include <QRegularExpression>
#include <QSignalSpy>

#include <functional>

using namespace hid_test;
using namespace VXHidCmdHelper;

namespace {

// The cameras of a row: a version-2 camera, the controlled one, and a
// version-1 camera.
enum Target { V2, V1 };

// One case of a sender: the camera it targets, the call to make, and every command that camera
// must have received afterwards, in order; an empty list means nothing may be written.
struct SenderRow
{
    // Printed when a row fails; NothingIsSentForAKeyWithoutAHidControl also skips rows whose label
    // contains "controlled".
    const char *what;
    // Index into HidConfigSenders::cameras, so V2 and V1 must keep the order in which SetUp adds
    // the cameras.
    Target target;
    // Gets the manager and the target camera's key; rows for the controlled device ignore the key.
    std::function<void(HidConfigManage &, const QString &key)> send;
    QStringList expected;
};

// alias(85) is 255 UTF-8 bytes and alias(86) is 258, one on each side of what a single length byte
// can describe.
QString alias(int characters)
{
    return QString(characters, QChar(0x20AC)); // three UTF-8 bytes each
}

// Expected alias write: the literal head 9, 1, 0, 15, a length byte of characters * 3, then the
// UTF-8 bytes. Only called with 85, length 255; at 86 the byte would wrap to 2.
QString aliasCommand(int characters)
{
    HidBytes payload{std::uint8_t(characters * 3)};
    const QByteArray utf8 = alias(characters).toUtf8();
    payload.insert(payload.end(), utf8.begin(), utf8.end());
    return command(HidBytes{9, 1, 0, 15}, payload);
}

// The rules of the senders that do more than copy their arguments.
std::vector<SenderRow> ruleRows()
{
    using F = FocusMode;
    // Rules these rows pin down: an empty user square becomes 0, 0, 255, 255; fine tune adds 50
    // and clamps to 0..100, so 80 gives 100, 0 gives 50, -50 and -200 give 0; auto shutdown 1800 s
    // gives 1, 30, 0 and never gives 0, 15, 0; power line automatic is 0; LED types 3 and 4 map to
    // ids 1 and 3, others to 0; hue 300 (0x012C) goes low byte first; the version-2 exposure lock
    // appends 0x01020304 as 4, 3, 2, 1; gain, music mode None and a 258-byte alias write nothing.
    return {
        {"empty user area falls back to the whole frame", V2,
         [](auto &h, auto &k) { h.sendSetFocusMode(k, F::UserArea, SquareInfo{}); },
         {command(CMD_SET_FOCUS_MODE_VAL, {2, 0, 0, 255, 255})}},
        {"a user area with a byte set goes unchanged", V2,
         [](auto &h, auto &k) { h.sendSetFocusMode(k, F::UserArea, SquareInfo{0, 0, 0, 1}); },
         {command(CMD_SET_FOCUS_MODE_VAL, {2, 0, 0, 0, 1})}},
        {"another mode keeps an empty square", V2,
         [](auto &h, auto &k) { h.sendSetFocusMode(k, F::Center, SquareInfo{}); },
         {command(CMD_SET_FOCUS_MODE_VAL, {0, 0, 0, 0, 0})}},
        {"metering falls back too", V2, [](auto &h, auto &k) { h.sendSetMeterMode(k, F::UserArea, SquareInfo{}); },
         {command(CMD_SET_METER_MODE_VAL, {2, 0, 0, 255, 255})}},
        {"fine tune 80", V2, [](auto &h, auto &k) { h.sendSetWbFineTune(k, 80); },
         {command(CMD_SET_WB_FINE_TUNE_VAL, {100})}},
        {"fine tune -50", V2, [](auto &h, auto &k) { h.sendSetWbFineTune(k, -50); },
         {command(CMD_SET_WB_FINE_TUNE_VAL, {0})}},
        {"fine tune -200", V2, [](auto &h, auto &k) { h.sendSetWbFineTune(k, -200); },
         {command(CMD_SET_WB_FINE_TUNE_VAL, {0})}},
        {"fine tune 0", V2, [](auto &h, auto &k) { h.sendSetWbFineTune(k, 0); },
         {command(CMD_SET_WB_FINE_TUNE_VAL, {50})}},
        {"auto shutdown never", V2, [](auto &h, auto &k) { h.sendSetAutoShutdownTime(k, TimeType(0)); },
         {command(CMD_SET_AUTO_SHUTDOWN_TIME_VAL, {0, 15, 0})}},
        {"auto shutdown 1800 s", V2, [](auto &h, auto &k) { h.sendSetAutoShutdownTime(k, TimeType(1800)); },
         {command(CMD_SET_AUTO_SHUTDOWN_TIME_VAL, {1, 30, 0})}},
        {"power line automatic", V2, [](auto &h, auto &k) { h.sendSetPowerLineMode(k, true); },
         {command(CMD_SET_POWER_LINE_MODE_VAL, {0})}},
        {"power line manual", V2, [](auto &h, auto &k) { h.sendSetPowerLineMode(k, false); },
         {command(CMD_SET_POWER_LINE_MODE_VAL, {1})}},
        {"LED brightness of the battery light", V2,
         [](auto &h, auto &k) { h.sendSetLedLight(k, LedIndicatorType(3), 7); },
         {command(CMD_SET_LIGHT_RGB_BRIGHTNESS_VAL, {1, 7})}},
        {"LED brightness of the ambient light", V2,
         [](auto &h, auto &k) { h.sendSetLedLight(k, LedIndicatorType(4), 7); },
         {command(CMD_SET_LIGHT_RGB_BRIGHTNESS_VAL, {3, 7})}},
        {"LED brightness of an unknown light", V2,
         [](auto &h, auto &k) { h.sendSetLedLight(k, LedIndicatorType(9), 7); },
         {command(CMD_SET_LIGHT_RGB_BRIGHTNESS_VAL, {0, 7})}},
        {"fill light on", V2, [](auto &h, auto &k) { h.sendSetLedLightSwitch(k, LedIndicatorType(255), true); },
         {command(CMD_SET_LIGHT_RGB_SWITCH_VAL, {255, 1, 0, 0})}},
        {"ambient light on", V2, [](auto &h, auto &k) { h.sendSetLedLightSwitch(k, LedIndicatorType(4), true); },
         {command(CMD_SET_LIGHT_RGB_SWITCH_VAL, {3, 1, 1, 1})}},
        {"ambient light off", V2, [](auto &h, auto &k) { h.sendSetLedLightSwitch(k, LedIndicatorType(4), false); },
         {command(CMD_SET_LIGHT_RGB_SWITCH_VAL, {3, 0, 0, 0})}},
        {"breathing on", V2, [](auto &h, auto &k) { h.sendSetLightBreathingSwitch(k, true); },
         {command(CMD_SET_LIGHT_RGB_SWITCH_VAL, {3, 2, 2, 2})}},
        {"breathing off", V2, [](auto &h, auto &k) { h.sendSetLightBreathingSwitch(k, false); },
         {command(CMD_SET_LIGHT_RGB_SWITCH_VAL, {3, 2, 0, 0})}},
        {"power-on effect on", V2, [](auto &h, auto &k) { h.sendSetLightPowerOnEffectSwitch(k, true); },
         {command(CMD_SET_LIGHT_RGB_SWITCH_VAL, {3, 3, 3, 3})}},
        {"power-on effect off", V2, [](auto &h, auto &k) { h.sendSetLightPowerOnEffectSwitch(k, false); },
         {command(CMD_SET_LIGHT_RGB_SWITCH_VAL, {3, 3, 0, 0})}},
        {"preset colour 8", V2, [](auto &h, auto &k) { h.sendSetLightRgbColor(k, LightId::Main, LightColor(8)); },
         {command(CMD_SET_LIGHT_RGB_COLOR_VAL, {0, 255, 149, 0})}},
        {"a colour the table lacks", V2,
         [](auto &h, auto &k) { h.sendSetLightRgbColor(k, LightId::Main, LightColor(12)); },
         {command(CMD_SET_LIGHT_RGB_COLOR_VAL, {0, 0, 0, 0})}},
        {"palette hue 300", V2, [](auto &h, auto &k) { h.sendSetLightPaletteColor(k, 300, 80, 40); },
         {command(CMD_SET_LIGHT_PALETTE_COLOR_VAL, {0x2C, 0x01, 80, 40})}},
        {"exposure lock, version 2, with its value", V2,
         [](auto &h, auto &k) { h.sendSetLock(k, FilterParamKey::EV, true, 0x01020304); },
         {command(CMD_SET_EV_LOCK_STA_VAL, {1, 4, 3, 2, 1})}},
        {"white-balance lock, version 2", V2,
         [](auto &h, auto &k) { h.sendSetLock(k, FilterParamKey::WhiteBalance, true, 9); },
         {command(CMD_SET_WB_LOCK_STA_VAL, {1})}},
        {"focus unlock, version 2", V2, [](auto &h, auto &k) { h.sendSetLock(k, FilterParamKey::Focus, false, 9); },
         {command(CMD_SET_FOCUS_LOCK_STA_VAL, {0})}},
        // How the UVC filter manager reaches it.
        {"white-balance unlock through the registry's hook", V2,
         [](auto &, auto &k) { deviceRegistryHooks().sendSetLock(k, FilterParamKey::WhiteBalance, false, 9); },
         {command(CMD_SET_WB_LOCK_STA_VAL, {0})}},
        {"no lock for gain, version 2", V2, [](auto &h, auto &k) { h.sendSetLock(k, FilterParamKey::Gain, true, 9); },
         {}},
        {"exposure lock, version 1, without its value", V1,
         [](auto &h, auto &k) { h.sendSetLock(k, FilterParamKey::EV, true, 0x01020304); },
         {command(VXHidCmdV1Helper::CMD_SET_EV_LOCK_STA_VAL, {1})}},
        {"white-balance lock, version 1", V1,
         [](auto &h, auto &k) { h.sendSetLock(k, FilterParamKey::WhiteBalance, true, 9); },
         {command(VXHidCmdV1Helper::CMD_SET_WB_LOCK_STA_VAL, {1})}},
        {"focus lock, version 1", V1, [](auto &h, auto &k) { h.sendSetLock(k, FilterParamKey::Focus, true, 9); },
         {command(VXHidCmdV1Helper::CMD_SET_FOCUS_LOCK_STA_VAL, {1})}},
        {"no lock for gain, version 1", V1,
         [](auto &h, auto &k) { h.sendSetLock(k, FilterParamKey::Gain, true, 9); },
         {}},
        // The empty key reaches the controlled camera but no USB record, so
        // it takes the version-2 form.
        {"exposure lock for the controlled device", V2,
         [](auto &h, auto &) { h.sendSetLock(QString(), FilterParamKey::EV, true, 5); },
         {command(CMD_SET_EV_LOCK_STA_VAL, {1, 5, 0, 0, 0})}},
        {"music mode none is not sent", V2, [](auto &h, auto &k) { h.sendSetMusicMode(k, MusicMode::None); }, {}},
        {"music mode live", V2, [](auto &h, auto &k) { h.sendSetMusicMode(k, MusicMode::Live); },
         {command(CMD_SET_MUSIC_MODE_VAL, {2})}},
        {"alias of 255 bytes", V2, [](auto &h, auto &k) { h.sendSetDeviceAlias(k, alias(85)); }, {aliasCommand(85)}},
        {"alias of 258 bytes is not sent", V2, [](auto &h, auto &k) { h.sendSetDeviceAlias(k, alias(86)); }, {}},
        {"recording in any running state", V2,
         [](auto &h, auto &k) { h.sendSetSdcardRecordStatus(k, RecordSta(5)); },
         {command(CMD_SET_SD_RECORD_STA_VAL, {0, 1})}},
        {"recording stopped", V2, [](auto &h, auto &k) { h.sendSetSdcardRecordStatus(k, RecordSta::NotRecording); },
         {command(CMD_SET_SD_RECORD_STA_VAL, {0, 0})}},
        {"microphone switch", V2, [](auto &h, auto &k) { h.sendSetMicSwitch(k, DeviceMicType::ExternalMic); },
         {command(CMD_SET_MIC_SWITCH_VAL, {2})}},
    };
}

// Every other sender and query with the command it writes.
std::vector<SenderRow> commandRows()
{
    // Floats go out as four little-endian IEEE-754 bytes: 1.0f is 0, 0, 0x80, 0x3F, -1.0f ends in
    // 0xBF, 0.5f is 0, 0, 0, 0x3F. Integers are little-endian too: hue 300 is 0x2C, 1; privacy
    // time 60 is 60, 0, 0, 0; segment 600 is 0x58, 0x02 after a leading 0; gain -3 is the byte
    // 0xFD. Of 0x102 and 0x101 only the low bytes 2 and 1 appear. Preset position mode (1, 3) is
    // written as 3, 1. Three motor setters are followed by a query, so their rows expect two
    // commands.
    return {
        {"denoise", V2, [](auto &h, auto &k) { h.sendSetDeviceDenoiseSta(k, true); },
         {command(CMD_SET_DENOISE_STA_VAL, {1})}},
        {"device mode", V2, [](auto &h, auto &k) { h.sendSetDeviceMode(k, DeviceMode::Privacy); },
         {command(CMD_SET_DEVICE_MODE_VAL, {2})}},
        {"gesture", V2, [](auto &h, auto &k) { h.sendSetGestureRecogSta(k, GestureType::Yes, 1); },
         {command(CMD_SET_GESTURE_RECOG_STA_VAL, {3, 1})}},
        {"gimbal mode", V2, [](auto &h, auto &k) { h.sendSetGimbalMode(k, 0x102); },
         {command(CMD_SET_GIMBAL_MODE_VAL, {2}, 3)}},
        {"HDMI direction", V2, [](auto &h, auto &k) { h.sendSetHdmiVideoDir(k, 1); },
         {command(CMD_SET_HDMI_VIDEO_DIR_VAL, {1})}},
        {"UVC direction", V2, [](auto &h, auto &k) { h.sendSetUvcVideoDir(k, 1); },
         {command(CMD_SET_UVC_VIDEO_DIR_VAL, {1})}},
        {"HDR", V2, [](auto &h, auto &k) { h.sendSetImageHdrSwitch(k, true); }, {command(CMD_SET_HDR_STA_VAL, {1})}},
        {"power on with USB", V2, [](auto &h, auto &k) { h.sendSetIsPowerOnWhenUsbConnect(k, true); },
         {command(CMD_SET_AUTO_POWER_ON_VAL, {1})}},
        {"low light", V2, [](auto &h, auto &k) { h.sendSetLowLightSwitch(k, true); },
         {command(CMD_SET_LOW_LIGHT_STA_VAL, {1})}},
        {"3D-LUT mode", V2, [](auto &h, auto &k) { h.sendSetLut3dMode(k, 4); }, {command(CMD_SET_LUT3D_MODE_VAL, {4})}},
        {"multi-spectral function", V2, [](auto &h, auto &k) { h.sendSetMultiSpectral(k, 1); },
         {command(CMD_SET_MULTI_SPECTRAL_FUNC_VAL, {1})}},
        {"light brightness per mode", V2,
         [](auto &h, auto &k) { h.sendSetLightBrightness(k, RepairLightMode::Color, 80); },
         {command(CMD_SET_LIGHT_RGB_BRIGHTNESS_VAL, {3, 80})}},
        {"colour type", V2, [](auto &h, auto &k) { h.sendSetLightColorType(k, LightColorType(1)); },
         {command(CMD_SET_LIGHT_COLOR_TYPE_VAL, {1})}},
        {"light mode", V2, [](auto &h, auto &k) { h.sendSetLightMode(k, LightId::Main, RepairLightMode::White); },
         {command(CMD_SET_LIGHT_MODE_VAL, {0, 4})}},
        {"save a favourite", V2, [](auto &h, auto &k) { h.sendSaveLightFavoriteColor(k, 300, 80, 40); },
         {command(CMD_SET_LIGHT_FAVORITE_COLOR_SAVE_VAL, {0x2C, 1, 80, 40})}},
        {"delete a favourite", V2, [](auto &h, auto &k) { h.sendDeleteLightFavoriteColor(k, 300, 80, 40); },
         {command(CMD_SET_LIGHT_FAVORITE_COLOR_DEL_VAL, {0x2C, 1, 80, 40})}},
        {"raw colour", V2, [](auto &h, auto &k) { h.sendSetLightRgbColorRaw(k, LightId::Main, 1, 2, 3); },
         {command(CMD_SET_LIGHT_RGB_COLOR_VAL, {0, 1, 2, 3})}},
        {"input gain", V2, [](auto &h, auto &k) { h.sendSetMicDecibelsLevel(k, -3); },
         {command(CMD_SET_AUDIO_INPUT_GAIN_VAL, {0xFD})}},
        {"automatic gain", V2, [](auto &h, auto &k) { h.sendSetMicIsAgc(k, true); },
         {command(CMD_SET_AUDIO_AGC_STA_VAL, {1})}},
        {"microphone mute", V2, [](auto &h, auto &k) { h.sendSetMicIsMute(k, true); },
         {command(CMD_SET_MIC_MUTE_STA_VAL, {1})}},
        {"motor position", V2, [](auto &h, auto &k) { h.sendSetMotorPos(k, 3, 1.0f); },
         {command(CMD_SET_MOTOR_POS_VAL, {3, 0, 0, 0x80, 0x3F}, 3)}},
        {"relative move", V2, [](auto &h, auto &k) { h.sendSetMotorRelativePos(k, 1, -1.0f); },
         {command(CMD_SET_MOTOR_RELATIVE_POS_VAL, {1, 0, 0, 0x80, 0xBF}, 3)}},
        {"axis value", V2, [](auto &h, auto &k) { h.sendSetMotorAxisValue(k, 2, 0.5f); },
         {command(CMD_SET_MOTOR_AXIS_VALUE_VAL, {2, 0, 0, 0, 0x3F}, 3)}},
        {"running", V2, [](auto &h, auto &k) { h.sendSetMotorRunning(k, 1.0f, 0.0f, -1.0f); },
         {command(CMD_SET_MOTOR_RUNNING_VAL, {0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0x80, 0xBF}, 3)}},
        {"default position, then its mode", V2, [](auto &h, auto &k) { h.sendSetMotorDefaultPos(k); },
         {command(CMD_SET_MOTOR_DEFAULT_POS_VAL), command(CMD_GET_MOTOR_POWER_ON_DEFAULT_POS_MODE_VAL)}},
        {"power-on position mode", V2,
         [](auto &h, auto &k) { h.sendSetMotorPowerOnDefaultPosMode(k, DefaultPosMode::Current); },
         {command(CMD_SET_MOTOR_POWER_ON_DEFAULT_POS_MODE_VAL, {1})}},
        {"preset position, then the power-on mode", V2, [](auto &h, auto &k) { h.sendSetMotorPresetPos(k, 4); },
         {command(CMD_SET_MOTOR_PRESET_POS_VAL, {4}), command(CMD_GET_MOTOR_POWER_ON_DEFAULT_POS_MODE_VAL)}},
        {"preset position mode, then its query", V2, [](auto &h, auto &k) { h.sendSetMotorPresetPosMode(k, 1, 3); },
         {command(CMD_SET_MOTOR_PRESET_POS_MODE_VAL, {3, 1}), command(CMD_GET_MOTOR_PRESET_POS_MODE_VAL, {3})}},
        {"object tracking", V2,
         [](auto &h, auto &k) { h.sendSetObjectTrack(k, 0x101, 7, 0.5f, 0.25f, 1.0f, 1.0f, 2.0f); },
         {command(CMD_SET_OBJECT_TRACK_VAL, {1, 7, 0, 0, 0, 0x3F, 0, 0, 0x80, 0x3E, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F,
                                             0, 0, 0, 0x40})}},
        {"object-track reports", V2, [](auto &h, auto &k) { h.sendSetObjectTrackReport(k, true); },
         {command(CMD_SET_OBJECT_TRACK_REPORT_VAL, {1})}},
        {"privacy time", V2, [](auto &h, auto &k) { h.sendSetPrivacyTriggerTime(k, TimeType(60)); },
         {command(CMD_SET_PRIVACY_TRIGGER_TIME_VAL, {60, 0, 0, 0})}},
        {"reverse over HID", V2, [](auto &h, auto &k) { h.sendSetReverseSta(k, ReverseType::Vertical, 1); },
         {command(CMD_SET_REVERSE_STA_VAL, {2, 1})}},
        {"segment length", V2, [](auto &h, auto &k) { h.sendSetSdRecordSegmentDuration(k, TimeType(600)); },
         {command(CMD_SET_SD_RECORD_SEGMENT_DURATION_VAL, {0, 0x58, 0x02})}},
        {"card format", V2, [](auto &h, auto &k) { h.sendSetSdcardFormat(k); }, {command(CMD_SET_SD_FORMAT_VAL, {0})}},
        {"recording parameters", V2,
         [](auto &h, auto &k) { h.sendSetSdcardRecordParam(k, 1, 0x01020304, 1920, 1080, 30, 2, 128000, 1); },
         {command(CMD_SET_SD_RECORD_INFO_VAL,
                  {0, 2, 1, 0x00, 0xF4, 0x01, 0x00, 0x80, 0x07, 0x38, 0x04, 4, 3, 2, 1, 30, 1})}},
        {"short press", V2,
         [](auto &h, auto &k) { h.sendSetSingleClickOfPower(k, SingleClickKeyType(1), SingleClickFunType(2)); },
         {command(CMD_SET_KEY_SHORT_FUNC_VAL, {1, 2})}},
        {"remote pairing", V2, [](auto &h, auto &k) { h.sendSetUnionRemote(k); },
         {command(CMD_SET_UNION_PAIRING_VAL, {1})}},
        // Queries that the sequences do not send.
        {"alias query", V2, [](auto &h, auto &k) { h.sendGetDeviceAlias(k); }, {command(CMD_GET_DEVICE_ALIAS_VAL)}},
        {"brightness of a light mode", V2,
         [](auto &h, auto &k) { h.sendGetLightRgbBrightness(k, nullptr, RepairLightMode::Color); },
         {command(CMD_GET_LIGHT_RGB_BRIGHTNESS_VAL, {3})}},
        {"LED brightness of the battery light", V2,
         [](auto &h, auto &k) { h.sendGetLedLight(k, nullptr, LedIndicatorType(3)); },
         {command(CMD_GET_LIGHT_RGB_BRIGHTNESS_VAL, {1})}},
        {"LED brightness of an unknown light", V2,
         [](auto &h, auto &k) { h.sendGetLedLight(k, nullptr, LedIndicatorType(9)); },
         {command(CMD_GET_LIGHT_RGB_BRIGHTNESS_VAL, {0})}},
        {"LED switch of an unknown light", V2,
         [](auto &h, auto &k) { h.sendGetLedLightSwitch(k, nullptr, LedIndicatorType(9)); },
         {command(CMD_GET_LIGHT_RGB_SWITCH_VAL, {0})}},
        {"palette colour", V2, [](auto &h, auto &k) { h.sendGetLightPaletteColor(k); },
         {command(CMD_GET_LIGHT_PALETTE_COLOR_VAL)}},
        {"preset position mode", V2, [](auto &h, auto &k) { h.sendGetMotorPresetPosMode(k, 2); },
         {command(CMD_GET_MOTOR_PRESET_POS_MODE_VAL, {2})}},
        {"denoise state", V2, [](auto &h, auto &k) { h.sendGetDenoiseSta(k); }, {command(CMD_GET_DENOISE_STA_VAL)}},
        {"mute state", V2, [](auto &h, auto &k) { h.sendGetMicMuteSta(k); }, {command(CMD_GET_MIC_MUTE_STA_VAL)}},
        {"input gain", V2, [](auto &h, auto &k) { h.sendGetAudioInputGain(k); },
         {command(CMD_GET_AUDIO_INPUT_GAIN_VAL)}},
        {"Wi-Fi list", V2, [](auto &h, auto &k) { h.sendGetWifiList(k); }, {command(CMD_GET_WIFI_LIST_VAL)}},
        {"recording time", V2, [](auto &h, auto &k) { h.sendGetSdRecordRunDuration(k); },
         {command(CMD_GET_SD_RECORD_RUN_DURATION_VAL, {0})}},
        {"3D-LUT mode", V2, [](auto &h, auto &k) { h.sendGetLut3dMode(k); }, {command(CMD_GET_LUT3D_MODE_VAL)}},
        {"zoom parameters", V2, [](auto &h, auto &k) { h.sendGetUvcSupportZoomParam(k); },
         {command(CMD_GET_UVC_SUPPORT_ZOOM_PARAM_VAL)}},
        {"object-track reports", V2, [](auto &h, auto &k) { h.sendGetObjectTrackReport(k); },
         {command(CMD_GET_OBJECT_TRACK_REPORT_VAL)}},
        {"locks, version 2", V2,
         [](auto &h, auto &k) {
             // Gain is asked for too but writes nothing, only the warning checked in
             // EverySenderWritesItsCommand, so three commands are expected.
             for (auto key : {FilterParamKey::EV, FilterParamKey::WhiteBalance, FilterParamKey::Focus,
                              FilterParamKey::Gain})
                 h.sendGetLock(k, key);
         },
         {command(CMD_GET_EV_LOCK_STA_VAL), command(CMD_GET_WB_LOCK_STA_VAL), command(CMD_GET_FOCUS_LOCK_STA_VAL)}},
        {"locks, version 1", V1,
         [](auto &h, auto &k) {
             // The same four keys on the version-1 camera, answered with the version-1 query
             // constants; gain again writes nothing.
             for (auto key : {FilterParamKey::EV, FilterParamKey::WhiteBalance, FilterParamKey::Focus,
                              FilterParamKey::Gain})
                 h.sendGetLock(k, key);
         },
         {command(VXHidCmdV1Helper::CMD_GET_EV_LOCK_STA_VAL), command(VXHidCmdV1Helper::CMD_GET_WB_LOCK_STA_VAL),
          command(VXHidCmdV1Helper::CMD_GET_FOCUS_LOCK_STA_VAL)}},
        {"serial number, version 1", V1, [](auto &h, auto &k) { h.sendGetPackageSn(k); },
         {command(VXHidCmdV1Helper::CMD_GET_SN_VAL)}},
    };
}

// Runs tables of SenderRow against two cameras, a version-2 one that is also the controlled device
// and a version-1 one, and checks what each row wrote.
class HidConfigSenders : public HidConfigTest
{
protected:
    void SetUp() override
    {
        HidConfigTest::SetUp();
        // Added in Target order, so cameras[V2] is the 0xFC camera and cameras[V1] the 0x110 one.
        cameras = bed().add({{0xFC, "VIEW"}, {0x110, "OLD"}});
        // The controlled-device rows send with an empty key and expect their command on
        // cameras[V2]; this makes that premise hold before any row runs.
        ASSERT_EQ(registry().getControlledDeviceKey(), cameras[V2].key);
    }

    void check(const std::vector<SenderRow> &rows)
    {
        // Rows share the two cameras, so each row's comparison relies on the clear at the end of
        // the row before.
        for (const SenderRow &row : rows) {
            const Camera &camera = cameras[row.target];
            row.send(hid(), camera.key);
            // The whole ordered list is compared, so an extra, missing or reordered command fails
            // the row; only the target camera is checked.
            EXPECT_EQ(bed().commands(camera), row.expected) << row.what;
            // Both cameras are cleared, so a stray write to the other camera cannot leak into the
            // next row's comparison.
            for (const Camera &other : cameras)
                bed().clear(other);
        }
    }

    // Filled by SetUp; indexed by Target.
    std::vector<Camera> cameras;
};

TEST_F(HidConfigSenders, ArgumentsBecomeThePayloadTheDeviceExpects)
{
    // The spy must exist before check so the failed result of the 258-byte alias row is caught.
    QSignalSpy aliasResult(&hid(), &HidConfigManage::sigSetDeviceAliasResult);
    check(ruleRows());
    // The alias too long to send is reported as failed, so the rename dialog
    // closes.
    ASSERT_EQ(aliasResult.size(), 1);
    // The result names the camera the alias was meant for, and its second argument is false.
    EXPECT_EQ(aliasResult.front().at(0).toString(), cameras[V2].key);
    EXPECT_FALSE(aliasResult.front().at(1).toBool());
    // The focus and metering fallbacks each warn once with the camera's key.
    EXPECT_EQ(log.count(QtWarningMsg, "[HidConfigManage] sendSetFocusMode: User mode with empty square, "
                                      "fallback to full-frame: " + cameras[V2].key), 1);
    EXPECT_EQ(log.count(QtWarningMsg, "[HidConfigManage] sendSetMeterMode: User mode with empty square, "
                                      "fallback to full-frame: " + cameras[V2].key), 1);
    // The gain rows log the key as 3; the version-2 and version-1 paths each warn once.
    EXPECT_EQ(log.count(QtWarningMsg, "sendSetLock V2 unsupported key: 3"), 1);
    EXPECT_EQ(log.count(QtWarningMsg, "sendSetLock V1 unsupported key: 3"), 1);
}

TEST_F(HidConfigSenders, EverySenderWritesItsCommand)
{
    // Among these rows, the recording parameters (1, 0x01020304, 1920, 1080, 30, 2, 128000, 1) are
    // reordered: after a leading 0 come 2 and 1, then 128000 as 0x00, 0xF4, 0x01, 0x00, 1920 as
    // 0x80, 0x07, 1080 as 0x38, 0x04, 0x01020304 as 4, 3, 2, 1, then 30 and 1.
    check(commandRows());
    // Lock queries for gain warn like the lock setters, once per version.
    EXPECT_EQ(log.count(QtWarningMsg, "sendGetLock V2 unsupported key: 3"), 1);
    EXPECT_EQ(log.count(QtWarningMsg, "sendGetLock V1 unsupported key: 3"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "to VXHidCmdHelper::hidCmdSendGetLightRgbBrightness,hidLedId: 256"), 1);

    // The clock: the local time as text, its 19 characters and nothing else.
    hid().sendSetRtcTime(cameras[V2].key);
    // The clock payload depends on the current time, so instead of a fixed command() string the
    // fake's own records are read, after flush, and matched against a pattern.
    bed().flush(cameras[V2]);
    const auto commands = cameras[V2].hid->commands();
    ASSERT_EQ(commands.size(), 1u);
    // The head is compared as the literal bytes 9, 8, 1, 6.
    EXPECT_EQ(commands.front().head, (HidBytes{9, 8, 1, 6}));
    // The bytes become text with their exact count, so no terminator is needed and any trailing
    // byte stays in the text.
    const QString time = QString::fromLatin1(reinterpret_cast<const char *>(commands.front().payload.data()),
                                             qsizetype(commands.front().payload.size()));
    // Anchored at both ends, so such a trailing byte or extra field fails the match, not only a
    // wrong format.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$").match(time).hasMatch())
        << time.toStdString();
}

// Sends every row, plus queryDeviceStatus and sendGetMotorPos, to a key no camera has, and
// requires that neither camera receive anything.
TEST_F(HidConfigSenders, NothingIsSentForAKeyWithoutAHidControl)
{
    QSignalSpy aliasResult(&hid(), &HidConfigManage::sigSetDeviceAliasResult);
    // Both tables run in turn; the initializer list holds copies of the two vectors.
    for (const auto &rows : {ruleRows(), commandRows()}) {
        for (const SenderRow &row : rows) {
            // Rows of the controlled device ignore the key.
            if (QString(row.what).contains("controlled"))
                continue;
            // Each row gets this unknown key in place of its camera's key.
            row.send(hid(), "252_12943_gone");
        }
    }
    hid().queryDeviceStatus("252_12943_gone");
    hid().sendGetMotorPos("252_12943_gone", "preset", 3);
    // Nothing may reach either camera, the controlled one included.
    for (const Camera &camera : cameras)
        EXPECT_TRUE(bed().commands(camera).isEmpty()) << camera.key.toStdString();
    // Only the rename dialog hears of it, once per alias sent.
    ASSERT_EQ(aliasResult.size(), 2);
    // The first result names the unknown key; the two alias rows, 85 and 86 characters, report
    // once each.
    EXPECT_EQ(aliasResult.front().at(0).toString(), "252_12943_gone");
    // Both alias calls log the missing control, the 258-byte one included, so that alias fails on
    // the missing control before its length decides anything.
    EXPECT_EQ(log.count(QtWarningMsg, "[HidConfigManage] sendSetDeviceAlias: hidCtrl not found"), 2);
}

} // namespace
