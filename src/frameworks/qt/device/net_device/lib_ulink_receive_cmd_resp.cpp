// The reply callbacks of the link library that reach the program: each turns
// what a parse handler read into the JSON text of a response record and hands
// it, tagged with its NetDeviceResp, to the reply sink. The heartbeat, the
// identity check and the discovery answer take roads of their own.
//
// The sink's setter lives in this file on purpose: a program that installs a
// sink pulls these callbacks into its link before the link library asks for
// them.

#include "NetReplySink.h"

#include "state/NetDeviceHelper.h"

#include <QDebug>

#include <mutex>
#include <unordered_map>

#include "lib_ulink_receive_cmd.h"

namespace {

// Guards g_sink alone; readers copy the pointer out under it and call the sink only after the lock
// is released, so no sink method ever runs while this mutex is held.
std::mutex g_sinkMutex;
// Stays empty until setNetReplySink installs a sink. While it is empty, every callback still
// returns 0 but drops the reply without building its JSON.
std::shared_ptr<NetReplySink> g_sink;

// Returns a copy of the shared pointer taken under the lock, so the sink stays alive for the whole
// dispatch even if another thread swaps or clears it meanwhile.
std::shared_ptr<NetReplySink> currentSink()
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    return g_sink;
}

// The link's user_index, cast to unsigned, tags every dispatch. A negative user_index wraps, e.g.
// -1 becomes 4294967295 where unsigned int is 32 bits.
unsigned int indexOf(const lib_ulink *ulink)
{
    // Dereferences ulink unchecked; every caller in this file tests it for null first.
    return static_cast<unsigned int>(ulink->init_info.user_index);
}

// Builds the JSON only when someone takes it.
template <typename MakeJson>
int deliver(lib_ulink *ulink, NetDeviceResp cmd, MakeJson &&makeJson)
{
    // A null link returns -1 before any sink is looked up or any JSON is built.
    if (ulink == nullptr)
        return -1;
    // makeJson runs only inside this branch, so with no sink installed the conversion is skipped
    // and the call still returns 0.
    if (const std::shared_ptr<NetReplySink> sink = currentSink())
        sink->dispatchCmdResp(indexOf(ulink), cmd, makeJson());
    return 0;
}

// Wraps deliver for callbacks that receive a record pointer. A null record returns -1 before the
// link is even checked, and the record is read only when the JSON is actually built.
template <typename Record, typename MakeJson>
int deliverRecord(lib_ulink *ulink, const Record *record, NetDeviceResp cmd, MakeJson &&makeJson)
{
    if (record == nullptr)
        return -1;
    // The lambda captures by reference, which holds only because deliver calls it synchronously,
    // before this function returns.
    return deliver(ulink, cmd, [&] { return makeJson(*record); });
}

// Heartbeat replies per link since that link's last heartbeat log line;
// shared by the links of every thread.
constexpr int kHeartbeatLogEvery = 5;
// Held only for the map lookup, the check and the increment; the sink call in the heartbeat comes
// after it is released.
std::mutex g_heartbeatMutex;
// Keyed by user_index itself, not by the link object, so links sharing a user_index share one
// count. An entry is created on its first heartbeat, starting at 0.
std::unordered_map<int32_t, int> g_heartbeatCounts;

} // namespace

// Replacing the sink, or clearing it with an empty pointer, affects only callbacks that fetch it
// afterwards; a callback already dispatching keeps the old sink alive through its own copy.
void setNetReplySink(std::shared_ptr<NetReplySink> sink)
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_sink = std::move(sink);
}

// ResStatusDto {status}
#define STATUS_REPLY(command, resp)                                                                        \
    int lib_ulink_receive_##command##_cmd_resp(lib_ulink *ulink, int32_t status)                           \
    {                                                                                                      \
        return deliver(ulink, NetDeviceResp::resp, [&] { return NetDeviceHelper::toResStatusJson(status); }); \
    }

// ResCodeDto {code}
#define CODE_REPLY(command, resp)                                                                          \
    int lib_ulink_receive_##command##_cmd_resp(lib_ulink *ulink, int32_t code)                             \
    {                                                                                                      \
        return deliver(ulink, NetDeviceResp::resp, [&] { return NetDeviceHelper::toResCodeJson(code); });  \
    }

// ResCodeDto {code} from one field of a record
#define CODE_FIELD_REPLY(command, type, resp, codeField)                                                   \
    int lib_ulink_receive_##command##_cmd_resp(lib_ulink *ulink, const type *info)                         \
    {                                                                                                      \
        return deliverRecord(ulink, info, NetDeviceResp::resp,                                             \
                             [](const type &r) { return NetDeviceHelper::toResCodeJson(r.codeField); });   \
    }

// ResCodeWithValDto {code, val} from two fields of a record
#define CODE_WITH_VAL_REPLY(command, type, resp, codeField, valField)                                      \
    int lib_ulink_receive_##command##_cmd_resp(lib_ulink *ulink, const type *info)                         \
    {                                                                                                      \
        return deliverRecord(ulink, info, NetDeviceResp::resp, [](const type &r) {                         \
            return NetDeviceHelper::toResCodeWithValJson(r.codeField, r.valField);                         \
        });                                                                                                \
    }

// A record of its own
#define RECORD_REPLY(command, type, resp, convert)                                                         \
    int lib_ulink_receive_##command##_cmd_resp(lib_ulink *ulink, const type *info)                         \
    {                                                                                                      \
        return deliverRecord(ulink, info, NetDeviceResp::resp,                                             \
                             [](const type &r) { return NetDeviceHelper::convert(r); });                   \
    }

// Image parameters: every set as SetImageParam, every get as GetImageParam,
// told apart by the kind.
#define IMAGE_SET_REPLY(subject, kind)                                                                     \
    int lib_ulink_receive_image_##subject##_set_cmd_resp(lib_ulink *ulink, int32_t status)                 \
    {                                                                                                      \
        return deliver(ulink, NetDeviceResp::SetImageParam, [&] {                                          \
            return NetDeviceHelper::toResCodeWithStatusJson(int32_t(ImageParamKind::kind), status);        \
        });                                                                                                \
    }
// Expands to two callbacks: the set from IMAGE_SET_REPLY, and a get that reports the record's
// current, default, max and min values in that order, tagged with the same ImageParamKind.
// IMAGE_SINGLE_REPLY differs only in taking a bare value and sending 0 for default, max and min.
#define IMAGE_RANGE_REPLY(subject, kind)                                                                   \
    IMAGE_SET_REPLY(subject, kind)                                                                         \
    int lib_ulink_receive_image_##subject##_get_cmd_resp(lib_ulink *ulink, const lib_ulink_image_range_info *info) \
    {                                                                                                      \
        return deliverRecord(ulink, info, NetDeviceResp::GetImageParam, [](const lib_ulink_image_range_info &r) { \
            return NetDeviceHelper::toResImageParamJson(int32_t(ImageParamKind::kind), r.current_value,    \
                                                        r.default_value, r.max_value, r.min_value);        \
        });                                                                                                \
    }
// A get whose reply holds the value alone: no range.
#define IMAGE_SINGLE_REPLY(subject, kind)                                                                  \
    IMAGE_SET_REPLY(subject, kind)                                                                         \
    int lib_ulink_receive_image_##subject##_get_cmd_resp(lib_ulink *ulink, int32_t value)                  \
    {                                                                                                      \
        return deliver(ulink, NetDeviceResp::GetImageParam, [&] {                                          \
            return NetDeviceHelper::toResImageParamJson(int32_t(ImageParamKind::kind), value, 0, 0, 0);    \
        });                                                                                                \
    }

// ---- power (module 0) ----

STATUS_REPLY(power_manage_mode_set, SetPowerManageMode)
CODE_REPLY(power_manage_mode_get, GetPowerManageMode)
CODE_WITH_VAL_REPLY(battery_level_get, lib_ulink_battery_level_info, GetBatteryLevel, status_code, battery_level)
CODE_WITH_VAL_REPLY(charge_status_get, lib_ulink_charge_status_info, GetChargeStatus, status_code, charge_status)
CODE_REPLY(usb_insert_status_get, GetUsbInsertStatus)
CODE_REPLY(auto_shutdown_time_set, SetAutoShutdownTime)
CODE_WITH_VAL_REPLY(auto_shutdown_time_get, lib_ulink_auto_shutdown_time_info, GetAutoShutdownTime, is_enable,
                    auto_shutdown_time)
CODE_REPLY(usb_auto_power_on_set, SetUsbAutoPowerOnEnable)
CODE_REPLY(usb_auto_power_on_get, GetUsbAutoPowerOnEnable)

// ---- system (module 1) ----

RECORD_REPLY(chip_version_info_get, lib_ulink_chip_version_info, GetVersionInfo, toResVersionInfoJson)
RECORD_REPLY(func_status_get, lib_ulink_func_status_info, GetFuncSta, toResFuncStaJson)

int lib_ulink_receive_device_basic_info_get_cmd_resp(lib_ulink *ulink, const lib_ulink_head_info *,
                                                     const lib_ulink_device_basic_info *info)
{
    // The head info is ignored. Only the basic-info record becomes the GetBasicInfo JSON, and a
    // null record returns -1.
    return deliverRecord(ulink, info, NetDeviceResp::GetBasicInfo,
                         [](const lib_ulink_device_basic_info &r) { return NetDeviceHelper::toResBasicInfoJson(r); });
}

// The alias reply likewise ignores its head info and converts the alias record whole.
int lib_ulink_receive_device_alias_get_cmd_resp(lib_ulink *ulink, const lib_ulink_head_info *,
                                                const lib_ulink_device_alias_info *info)
{
    return deliverRecord(ulink, info, NetDeviceResp::GetDeviceAlias, [](const lib_ulink_device_alias_info &r) {
        return NetDeviceHelper::toResDeviceAliasJson(r);
    });
}

// Bypasses deliver: the outcome reaches dispatchVerifyResp as a bool rather than JSON. It is true
// only when status is exactly 32, and false for every other value, 0 included.
int lib_ulink_receive_identity_verify_set_cmd_resp(lib_ulink *ulink, int32_t status)
{
    if (ulink == nullptr)
        return -1;
    if (const std::shared_ptr<NetReplySink> sink = currentSink())
        sink->dispatchVerifyResp(indexOf(ulink), status == 32);
    return 0;
}

// The factory reset and alias set replies carry only a status, sent as a ResStatusDto.
STATUS_REPLY(restore_factory_settings_set, SetReset)
STATUS_REPLY(device_alias_set, SetDeviceAlias)

int lib_ulink_receive_device_version_set_cmd_resp(lib_ulink *ulink, const lib_ulink_device_version_status_info *info)
{
    // The version set reply arrives as a record rather than a bare status; only its status_code is
    // passed on, as a ResCodeDto.
    return deliverRecord(ulink, info, NetDeviceResp::SetDeviceVersion,
                         [](const lib_ulink_device_version_status_info &r) {
                             return NetDeviceHelper::toResCodeJson(r.status_code);
                         });
}

int lib_ulink_receive_device_version_get_cmd_resp(lib_ulink *ulink, const lib_ulink_device_version_status_info *info)
{
    return deliverRecord(ulink, info, NetDeviceResp::GetDeviceVersion,
                         [](const lib_ulink_device_version_status_info &r) {
                             // Gives the helper the size of the device_version field as the bound
                             // for reading the version text.
                             return NetDeviceHelper::toResCodeWithStrJson(r.status_code, r.device_version,
                                                                          sizeof r.device_version);
                         });
}

// Mode set sends a status; mode get sends a bare code.
STATUS_REPLY(device_mode_set, SetDeviceMode)
CODE_REPLY(device_mode_get, GetDeviceMode)

// ---- interaction (module 2) ----

CODE_REPLY(led_light_switch_set, SetLedLightSwitchSta)
CODE_WITH_VAL_REPLY(led_light_switch_get, lib_ulink_led_light_switch_info, GetLedLightSwitchSta, led_light_type,
                    is_open)
CODE_WITH_VAL_REPLY(led_light_brightness_set, lib_ulink_led_light_brightness_result_info, SetLedLightBrightness,
                    status_code, led_light_type)
CODE_WITH_VAL_REPLY(led_light_brightness_get, lib_ulink_led_light_brightness_info, GetLedLightBrightness,
                    led_light_type, brightness)
CODE_REPLY(key_short_func_set, SetKeyShortFunc)

int lib_ulink_receive_key_short_func_get_cmd_resp(lib_ulink *ulink, const lib_ulink_head_info *,
                                                  const lib_ulink_key_short_func_info *info)
{
    // Only the action field reaches the program, in the code slot of a ResCodeDto; the head info
    // is ignored.
    return deliverRecord(ulink, info, NetDeviceResp::GetKeyShortFunc, [](const lib_ulink_key_short_func_info &r) {
        return NetDeviceHelper::toResCodeJson(r.action);
    });
}

CODE_REPLY(privacy_mode_trigger_time_set, SetPrivacyModeTriggerTime)
CODE_REPLY(privacy_mode_trigger_time_get, GetPrivacyModeTriggerTime)

// ---- motor (module 3) ----

STATUS_REPLY(motor_position_set, SetMotorPosition)

int lib_ulink_receive_motor_position_get_cmd_resp(lib_ulink *ulink, const lib_ulink_motor_current_position_info *info)
{
    // Reports the motor type together with both its current and its destination position.
    return deliverRecord(ulink, info, NetDeviceResp::GetMotorPosition,
                         [](const lib_ulink_motor_current_position_info &r) {
                             return NetDeviceHelper::toResMotorPositionJson(r.motor_type, r.current_position,
                                                                            r.dst_position);
                         });
}

STATUS_REPLY(motor_relative_position_set, SetMotorRelativePosition)
STATUS_REPLY(move_motor_with_one_key_set, SetMoveMotorWithOneKey)
STATUS_REPLY(motor_poweron_default_pos_mode_set, SetMotorPoweronDefaultPosMode)

int lib_ulink_receive_motor_poweron_default_pos_mode_get_cmd_resp(lib_ulink *ulink,
                                                                  const lib_ulink_motor_default_position_info *info)
{
    // The power-on default reply carries the mode and one default position per axis, passed as
    // yaw, pitch and roll in that order.
    return deliverRecord(ulink, info, NetDeviceResp::GetMotorPoweronDefaultPosMode,
                         [](const lib_ulink_motor_default_position_info &r) {
                             return NetDeviceHelper::toResDefaultPosModeJson(
                                 r.default_position_mode, r.default_yaw_position, r.default_pitch_position,
                                 r.default_roll_position);
                         });
}

// ---- image (module 4) ----

int lib_ulink_receive_image_flip_switch_get_cmd_resp(lib_ulink *ulink, const lib_ulink_head_info *,
                                                     const lib_ulink_image_flip_switch_info *info)
{
    // The horizontal, vertical and automatic flip flags go out together in one GetImageFlipSwitch
    // record.
    return deliverRecord(ulink, info, NetDeviceResp::GetImageFlipSwitch,
                         [](const lib_ulink_image_flip_switch_info &r) {
                             return NetDeviceHelper::toResImageFlipSwitchJson(
                                 r.is_horizontal_flip_open, r.is_vertical_flip_open, r.is_auto_flip_open);
                         });
}

// Unlike the image set replies built by IMAGE_SET_REPLY, this one carries head info, which is
// ignored. Its status goes out as a plain ResStatusDto, with no ImageParamKind.
int lib_ulink_receive_image_flip_switch_set_cmd_resp(lib_ulink *ulink, const lib_ulink_head_info *, int32_t status)
{
    return deliver(ulink, NetDeviceResp::SetImageFlipSwitch, [&] { return NetDeviceHelper::toResStatusJson(status); });
}

// Each line defines a set and a get callback. All of them share SetImageParam and GetImageParam,
// so the receiver must read the kind in the JSON to tell them apart; e.g. a brightness get arrives
// as GetImageParam with kind ImageParamKind::Brightness.
IMAGE_RANGE_REPLY(brightness, Brightness)
IMAGE_RANGE_REPLY(contrast, Contrast)
IMAGE_RANGE_REPLY(hue, Hue)
IMAGE_RANGE_REPLY(saturation, Saturation)
IMAGE_RANGE_REPLY(sharpness, Sharpness)
IMAGE_SINGLE_REPLY(white_balance_mode, WhiteBalanceMode)
IMAGE_RANGE_REPLY(white_balance, WhiteBalance)
IMAGE_RANGE_REPLY(backlight_compensation, BacklightCompensation)
IMAGE_RANGE_REPLY(gain, Gain)
IMAGE_SINGLE_REPLY(default_power_line, DefaultPowerLine)
IMAGE_SINGLE_REPLY(exposure_mode, ExposureMode)
IMAGE_RANGE_REPLY(exposure_time, ExposureTime)

STATUS_REPLY(image_meter_mode_set, SetImageMeterMode)
RECORD_REPLY(image_meter_mode_get, lib_ulink_image_meter_mode_info, GetImageMeterMode, toResImageMeterModeJson)
STATUS_REPLY(image_hdr_switch_set, SetImageHdrSwitch)
CODE_REPLY(image_hdr_switch_get, GetImageHdrSwitch)
STATUS_REPLY(image_restore_default_params_set, SetImageRestoreDefaultParams)
STATUS_REPLY(gesture_recognition_set, SetGestureRecognition)
CODE_WITH_VAL_REPLY(gesture_recognition_get, lib_ulink_gesture_recognition_info, GetGestureRecognition, gesture_type,
                    is_enable)

// ---- audio (module 5) ----

STATUS_REPLY(audio_gain_set, SetAudioGain)
RECORD_REPLY(audio_gain_get, lib_ulink_audio_gain_range_info, GetAudioGain, toResAudioGainInfoJson)
STATUS_REPLY(microphone_switch_set, SetMicrophoneSwitch)

int lib_ulink_receive_microphone_in_use_get_cmd_resp(lib_ulink *ulink, const lib_ulink_head_info *, int32_t mic_type)
{
    // The mic type arrives as a bare int and is reported in the code slot of a ResCodeDto; the
    // head info is ignored.
    return deliver(ulink, NetDeviceResp::GetMicrophoneInUse, [&] { return NetDeviceHelper::toResCodeJson(mic_type); });
}

STATUS_REPLY(mic_pickup_set, SetMicPickupSta)
CODE_WITH_VAL_REPLY(mic_pickup_get, lib_ulink_mic_pickup_info, GetMicPickupSta, mic_type, is_pickup)
STATUS_REPLY(mic_mute_set, SetMicMuteSta)
CODE_WITH_VAL_REPLY(mic_mute_get, lib_ulink_mic_mute_info, GetMicMuteSta, mic_type, is_mute)
STATUS_REPLY(audio_mode_set, SetAudioMode)
CODE_REPLY(audio_mode_get, GetAudioMode)
STATUS_REPLY(agc_enable_set, SetAgcEnableSta)
CODE_REPLY(agc_enable_get, GetAgcEnableSta)

// ---- communication and streaming (module 6) ----

RECORD_REPLY(sta_net_info_get, lib_ulink_sta_net_info, GetStaNetInfo, toResNetStaInfoJson)
RECORD_REPLY(ap_net_info_get, lib_ulink_ap_net_info, GetApNetInfo, toResNetApInfoJson)

int lib_ulink_receive_heart_beat_get_cmd_resp(lib_ulink *ulink)
{
    // Bypasses deliver: a heartbeat carries no data, so no JSON is built and the sink gets only
    // the index.
    if (ulink == nullptr)
        return -1;
    const unsigned int index = indexOf(ulink);
    {
        std::lock_guard<std::mutex> lock(g_heartbeatMutex);
        int &count = g_heartbeatCounts[ulink->init_info.user_index];
        // The check comes before the increment. Replies 1 to 5 take the count from 0 to 5; the
        // sixth finds 5, logs, resets to 0 and counts itself as 1. So the first log comes on the
        // sixth reply and the next on the eleventh.
        if (count >= kHeartbeatLogEvery) {
            qInfo().nospace().noquote() << "index = " << index;
            count = 0;
        }
        ++count;
    }
    // Every heartbeat is dispatched, whether it was logged or not.
    if (const std::shared_ptr<NetReplySink> sink = currentSink())
        sink->dispatchHeartbeatResp(index);
    return 0;
}

// The start replies of RTMP and RIST carry no URL on to the program.
int lib_ulink_receive_rtmp_push_start_set_cmd_resp(lib_ulink *ulink, const lib_ulink_rtmp_push_result_info *info)
{
    // Passing nullptr and 0 as the text and its size builds the start JSON from the status and the
    // stream id alone.
    return deliverRecord(ulink, info, NetDeviceResp::SetRtmpPushStart,
                         [](const lib_ulink_rtmp_push_result_info &r) {
                             return NetDeviceHelper::toResStartStreamPushJson(r.status_code, r.rtmp_stream_id,
                                                                              nullptr, 0);
                         });
}

// CODE_FIELD_REPLY reports only the record's is_open flag, as the code; the record's other fields
// are dropped.
STATUS_REPLY(rtmp_push_stop_set, SetRtmpPushStop)
CODE_FIELD_REPLY(rtmp_push_status_get, lib_ulink_push_status_info, GetRtmpPushStatus, is_open)
RECORD_REPLY(rtmp_push_av_info_get, lib_ulink_push_av_info, GetRtmpPushAvInfo, toResRtmpPushAvInfoJson)

int lib_ulink_receive_rist_push_start_set_cmd_resp(lib_ulink *ulink, const lib_ulink_rist_push_result_info *info)
{
    // Same shape as the RTMP start: status and stream id, with no URL.
    return deliverRecord(ulink, info, NetDeviceResp::SetRistPushStart,
                         [](const lib_ulink_rist_push_result_info &r) {
                             return NetDeviceHelper::toResStartStreamPushJson(r.status_code, r.rist_stream_id,
                                                                              nullptr, 0);
                         });
}

STATUS_REPLY(rist_push_stop_set, SetRistPushStop)
CODE_FIELD_REPLY(rist_push_status_get, lib_ulink_push_status_info, GetRistPushStatus, is_open)
RECORD_REPLY(rist_push_av_info_get, lib_ulink_push_av_info, GetRistPushAvInfo, toResRistPushAvInfoJson)
STATUS_REPLY(rist_push_video_bitrate_set, SetRistPushVideoBitrate)

int lib_ulink_receive_rtsp_push_start_set_cmd_resp(lib_ulink *ulink, const lib_ulink_rtsp_push_result_info *info)
{
    // Unlike the RTMP and RIST starts, the RTSP start passes its URL, bounded by the field's size,
    // since the device names the stream's address in this reply.
    return deliverRecord(ulink, info, NetDeviceResp::SetRtspPushStart,
                         [](const lib_ulink_rtsp_push_result_info &r) {
                             return NetDeviceHelper::toResStartStreamPushJson(r.status_code, r.rtsp_stream_id,
                                                                              r.rtsp_url, sizeof r.rtsp_url);
                         });
}

STATUS_REPLY(rtsp_push_stop_set, SetRtspPushStop)
CODE_FIELD_REPLY(rtsp_push_status_get, lib_ulink_push_status_info, GetRtspPushStatus, is_open)
RECORD_REPLY(rtsp_push_av_info_get, lib_ulink_push_av_info, GetRtspPushAvInfo, toResRtspPushAvInfoJson)

int lib_ulink_receive_rtsp_push_url_get_cmd_resp(lib_ulink *ulink, const lib_ulink_rtsp_push_url_info *info)
{
    // The URL get reply bounds its text by the size of its own rtsp_url field.
    return deliverRecord(ulink, info, NetDeviceResp::GetRtspPushUrl, [](const lib_ulink_rtsp_push_url_info &r) {
        return NetDeviceHelper::toResCodeWithStrJson(r.status_code, r.rtsp_url, sizeof r.rtsp_url);
    });
}

// The RIST support-parameter record goes through toResStreamPushSupportParamJson, whose name
// carries no protocol.
STATUS_REPLY(rtsp_push_video_bitrate_set, SetRtspPushVideoBitrate)
RECORD_REPLY(rist_push_support_param_get, lib_ulink_rist_push_support_param_info, GetRistPushSupportParam,
             toResStreamPushSupportParamJson)

int lib_ulink_receive_device_discovery_get_cmd_resp(lib_ulink *ulink, const lib_ulink_device_discovery_info *info)
{
    // Skips deliverRecord, so it checks both pointers itself. The discovery becomes a
    // NetDeviceDiscoveryInfo object, not JSON.
    if (ulink == nullptr || info == nullptr)
        return -1;
    // Stamps the device with the time this reply is handled, in milliseconds since the epoch.
    // Unlike the JSON replies, the record is converted even when no sink is installed.
    const NetDeviceDiscoveryInfo device = NetDeviceDiscoveryInfo::fromRecord(*info, currentMsSinceEpoch());
    if (const std::shared_ptr<NetReplySink> sink = currentSink())
        sink->onNetDeviceArrived(indexOf(ulink), device);
    return 0;
}

// Both the disconnect and the time-sync start replies carry only a status.
STATUS_REPLY(disconnect_set, SetDisconnect)
STATUS_REPLY(ntp_time_sync_start_set, SetNtpTimeSyncStart)

// ---- SD card (module 10) ----

int lib_ulink_receive_sdcard_info_get_cmd_resp(lib_ulink *ulink, const lib_ulink_sdcard_info *info)
{
    // Mount state, file system, total space and used space go out together in one GetSdcardInfo
    // record.
    return deliverRecord(ulink, info, NetDeviceResp::GetSdcardInfo, [](const lib_ulink_sdcard_info &r) {
        return NetDeviceHelper::toResSdcardInfoJson(r.sdcard_is_mount, r.sdcard_file_system, r.sdcard_total_space,
                                                    r.sdcard_used_space);
    });
}

// The SD card set replies carry a status; the record status, error and duration gets carry a bare
// code.
STATUS_REPLY(sdcard_format_set, SetSdcardFormat)
STATUS_REPLY(sdcard_record_param_set, SetSdcardRecordParam)
RECORD_REPLY(sdcard_record_param_get, lib_ulink_sdcard_record_param_info, GetSdcardRecordParam,
             toResSdcardRecordParamJson)
STATUS_REPLY(sdcard_record_start_set, SetSdcardRecordStart)
STATUS_REPLY(sdcard_record_stop_set, SetSdcardRecordStop)
CODE_REPLY(sdcard_record_status_get, GetSdcardRecordStatus)
CODE_REPLY(sdcard_error_status_get, GetSdcardErrorStatus)
CODE_REPLY(sdcard_record_duration_get, GetSdcardRecordDuration)
RECORD_REPLY(sdcard_record_support_param_get, lib_ulink_sdcard_record_support_param_info,
             GetSdcardRecordSupportParam, toResSdcardRecordSupportParamJson)
STATUS_REPLY(sdcard_record_max_duration_set, SetSdcardRecordMaxDuration)
CODE_REPLY(sdcard_record_max_duration_get, GetSdcardRecordMaxDuration)
