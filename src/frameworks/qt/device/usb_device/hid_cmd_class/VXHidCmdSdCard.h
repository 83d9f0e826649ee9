#pragma once

// HID protocol version 2, module 10: the SD card of a recording camera. Card
// information and formatting, the recording parameters, starting and
// stopping a recording, its state, error, running time and segment length,
// and the video parameters the card recorder supports.
//
// Every request starts with the card number (the callers use 0). Set replies
// carry the result code and the card number; get replies start with a byte
// that no caller interprets (lead), then the data.

#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdVideo.h"

#include <QList>

struct SdInfo
{
    std::uint8_t isMount = 0; // non-zero: mounted
    std::uint8_t fileSystem = 0;
    std::uint64_t totalSpace = 0;
    std::uint64_t usedSpace = 0;
};

// 16 bytes on the wire in this order.
struct SdRecordParam
{
    std::uint8_t audioFormat = 0;
    std::uint8_t audioChannel = 0;
    std::uint32_t audioBitrate = 0;
    std::uint16_t videoWidth = 0;
    std::uint16_t videoHeight = 0;
    std::uint32_t videoBitrate = 0;
    std::uint8_t videoFps = 0;
    std::uint8_t videoFormat = 0;

    bool operator==(const SdRecordParam &other) const = default;
};

namespace VXHidCmdHelper {

inline constexpr VXHidCmdV2Head CMD_GET_SD_INFO_VAL{9, 0x0A, 0x00, 0x00};
inline constexpr VXHidCmdV2Head CMD_SET_SD_FORMAT_VAL{9, 0x0A, 0x00, 0x01};
inline constexpr VXHidCmdV2Head CMD_SET_SD_RECORD_INFO_VAL{9, 0x0A, 0x00, 0x02};
inline constexpr VXHidCmdV2Head CMD_GET_SD_RECORD_INFO_VAL{9, 0x0A, 0x00, 0x03};
inline constexpr VXHidCmdV2Head CMD_SET_SD_RECORD_STA_VAL{9, 0x0A, 0x00, 0x04};
inline constexpr VXHidCmdV2Head CMD_GET_SD_RECORD_STA_VAL{9, 0x0A, 0x00, 0x05};
inline constexpr VXHidCmdV2Head CMD_GET_SD_RECORD_ERR_INFO_VAL{9, 0x0A, 0x00, 0x06};
inline constexpr VXHidCmdV2Head CMD_GET_SD_RECORD_RUN_DURATION_VAL{9, 0x0A, 0x00, 0x07};
inline constexpr VXHidCmdV2Head CMD_SET_SD_RECORD_SEGMENT_DURATION_VAL{9, 0x0A, 0x00, 0x08};
inline constexpr VXHidCmdV2Head CMD_GET_SD_RECORD_SEGMENT_DURATION_VAL{9, 0x0A, 0x00, 0x09};
inline constexpr VXHidCmdV2Head CMD_GET_SD_RECORD_SUPPORT_VIDEO_PARAM_VAL{9, 0x0A, 0x00, 0x0A};

int hidCmdSendGetSdInfo(UsbHidCtrl *ctrl, std::uint8_t sdcardId, bool sync, HidCmdCallback callback,
                        std::uint8_t timeout);
int hidCmdSendSetSdFormat(UsbHidCtrl *ctrl, std::uint8_t sdcardId, bool sync, HidCmdCallback callback,
                          std::uint8_t timeout);
int hidCmdSendSetSdRecordInfo(UsbHidCtrl *ctrl, std::uint8_t sdcardId, const SdRecordParam &param, bool sync,
                              HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendGetSdRecordInfo(UsbHidCtrl *ctrl, std::uint8_t sdcardId, bool sync, HidCmdCallback callback,
                              std::uint8_t timeout);
// sta 1 records, 0 stops.
int hidCmdSendSetSdRecordSta(UsbHidCtrl *ctrl, std::uint8_t sdcardId, std::uint8_t sta, bool sync,
                             HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendGetSdRecordSta(UsbHidCtrl *ctrl, std::uint8_t sdcardId, bool sync, HidCmdCallback callback,
                             std::uint8_t timeout);
int hidCmdSendGetSdRecordErrInfo(UsbHidCtrl *ctrl, std::uint8_t sdcardId, bool sync, HidCmdCallback callback,
                                 std::uint8_t timeout);
int hidCmdSendGetSdRecordRunDuration(UsbHidCtrl *ctrl, std::uint8_t sdcardId, bool sync, HidCmdCallback callback,
                                     std::uint8_t timeout);
// The length of one recorded segment.
int hidCmdSendSetSdRecordMaxDuration(UsbHidCtrl *ctrl, std::uint8_t sdcardId, std::uint16_t duration, bool sync,
                                     HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendGetSdRecordSegmentDuration(UsbHidCtrl *ctrl, std::uint8_t sdcardId, bool sync, HidCmdCallback callback,
                                         std::uint8_t timeout);
int hidCmdSendGetSdRecordSupportVideoParam(UsbHidCtrl *ctrl, std::uint8_t sdcardId, bool sync, HidCmdCallback callback,
                                           std::uint8_t timeout);

int hidCmdParseGetSdInfo(const std::uint8_t *data, std::uint16_t len, std::uint8_t &lead, SdInfo &info);
int hidCmdParseSetSdFormat(const std::uint8_t *data, std::uint16_t len, std::uint8_t &sdcardId, std::uint8_t &code);
int hidCmdParseSetSdRecordInfo(const std::uint8_t *data, std::uint16_t len, std::uint8_t &sdcardId, std::uint8_t &code);
int hidCmdParseGetSdRecordInfo(const std::uint8_t *data, std::uint16_t len, std::uint8_t &lead, SdRecordParam &param);
int hidCmdParseSetSdRecordSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &sdcardId, std::uint8_t &code);
// sta: recording.
int hidCmdParseGetSdRecordSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &lead, bool &sta);
int hidCmdParseGetSdRecordErrInfo(const std::uint8_t *data, std::uint16_t len, std::uint8_t &lead,
                                  std::uint8_t &errType);
int hidCmdParseGetSdRecordRunDuration(const std::uint8_t *data, std::uint16_t len, std::uint8_t &lead, int &duration);
int hidCmdParseSetSdRecordSegmentDuration(const std::uint8_t *data, std::uint16_t len, std::uint8_t &sdcardId,
                                          std::uint8_t &code);
int hidCmdParseGetSdRecordSegmentDuration(const std::uint8_t *data, std::uint16_t len, std::uint8_t &lead,
                                          std::uint16_t &duration);
// One element per entry, appended to list with format 0. The reply must be
// exactly as long as its count says.
int hidCmdParseGetSdRecordSupportVideoParam(const std::uint8_t *data, std::uint16_t len, std::uint8_t &lead,
                                            std::uint8_t &count, QList<SupportVideoParam> &list);

} // namespace VXHidCmdHelper
