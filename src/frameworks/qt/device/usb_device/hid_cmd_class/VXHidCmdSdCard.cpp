/*
 * Commands for the device's SD cards. Every request names a card by sdcardId, and most carry
 * nothing else, which is what sendToCard sends. Set replies are decoded by parseCardAck into a
 * result code and the card. Get replies begin with a lead byte, followed by fixed-offset fields
 * read with the u16At, u32At and u64At helpers. The record parameters are written and read in one
 * field order, so the send and parse sides must change together.
 */
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdSdCard.h"

namespace VXHidCmdHelper {
using namespace detail;

namespace {
// 16 is the size of the record parameters: 1 + 1 + 4 + 2 + 2 + 4 + 1 + 1 bytes, in the order sent
// by hidCmdSendSetSdRecordInfo.
constexpr unsigned kSdRecordParamLen = 16;
// 9 is one supported-video entry: width (2), height (2), fps (1) and bitrate (4).
constexpr unsigned kSdVideoEntryLen = 9;

// The payload is the single card byte.
int sendToCard(UsbHidCtrl *ctrl, const VXHidCmdV2Head &head, std::uint8_t sdcardId, bool sync, HidCmdCallback callback,
               std::uint8_t timeout)
{
    return send(ctrl, head, {sdcardId}, sync, std::move(callback), timeout);
}

// Set replies: the result code, then the card.
int parseCardAck(const std::uint8_t *data, std::uint16_t len, const VXHidCmdV2Head &head, std::uint8_t &sdcardId,
                 std::uint8_t &code)
{
    // code is passed before sdcardId to match the reply order. Swapping the two arguments would
    // swap the outputs without any error.
    return parseTwoBytes(data, len, head, code, sdcardId);
}
} // namespace

int hidCmdSendGetSdInfo(UsbHidCtrl *ctrl, std::uint8_t sdcardId, bool sync, HidCmdCallback callback,
                        std::uint8_t timeout)
{
    return sendToCard(ctrl, CMD_GET_SD_INFO_VAL, sdcardId, sync, std::move(callback), timeout);
}

int hidCmdSendSetSdFormat(UsbHidCtrl *ctrl, std::uint8_t sdcardId, bool sync, HidCmdCallback callback,
                          std::uint8_t timeout)
{
    return sendToCard(ctrl, CMD_SET_SD_FORMAT_VAL, sdcardId, sync, std::move(callback), timeout);
}

int hidCmdSendSetSdRecordInfo(UsbHidCtrl *ctrl, std::uint8_t sdcardId, const SdRecordParam &param, bool sync,
                              HidCmdCallback callback, std::uint8_t timeout)
{
    // The payload is 17 bytes: the card, then the 16 parameter bytes in the same order
    // hidCmdParseGetSdRecordInfo reads them after its lead byte.
    return send(ctrl, CMD_SET_SD_RECORD_INFO_VAL,
                Payload()
                    .u8(sdcardId)
                    .u8(param.audioFormat)
                    .u8(param.audioChannel)
                    .u32(param.audioBitrate)
                    .u16(param.videoWidth)
                    .u16(param.videoHeight)
                    .u32(param.videoBitrate)
                    .u8(param.videoFps)
                    .u8(param.videoFormat)
                    .data(),
                sync, std::move(callback), timeout);
}

int hidCmdSendGetSdRecordInfo(UsbHidCtrl *ctrl, std::uint8_t sdcardId, bool sync, HidCmdCallback callback,
                              std::uint8_t timeout)
{
    return sendToCard(ctrl, CMD_GET_SD_RECORD_INFO_VAL, sdcardId, sync, std::move(callback), timeout);
}

int hidCmdSendSetSdRecordSta(UsbHidCtrl *ctrl, std::uint8_t sdcardId, std::uint8_t sta, bool sync,
                             HidCmdCallback callback, std::uint8_t timeout)
{
    // Two bytes: the card, then the requested state.
    return send(ctrl, CMD_SET_SD_RECORD_STA_VAL, {sdcardId, sta}, sync, std::move(callback), timeout);
}

int hidCmdSendGetSdRecordSta(UsbHidCtrl *ctrl, std::uint8_t sdcardId, bool sync, HidCmdCallback callback,
                             std::uint8_t timeout)
{
    return sendToCard(ctrl, CMD_GET_SD_RECORD_STA_VAL, sdcardId, sync, std::move(callback), timeout);
}

int hidCmdSendGetSdRecordErrInfo(UsbHidCtrl *ctrl, std::uint8_t sdcardId, bool sync, HidCmdCallback callback,
                                 std::uint8_t timeout)
{
    return sendToCard(ctrl, CMD_GET_SD_RECORD_ERR_INFO_VAL, sdcardId, sync, std::move(callback), timeout);
}

int hidCmdSendGetSdRecordRunDuration(UsbHidCtrl *ctrl, std::uint8_t sdcardId, bool sync, HidCmdCallback callback,
                                     std::uint8_t timeout)
{
    return sendToCard(ctrl, CMD_GET_SD_RECORD_RUN_DURATION_VAL, sdcardId, sync, std::move(callback), timeout);
}

int hidCmdSendSetSdRecordMaxDuration(UsbHidCtrl *ctrl, std::uint8_t sdcardId, std::uint16_t duration, bool sync,
                                     HidCmdCallback callback, std::uint8_t timeout)
{
    // Sends the segment-duration head with the card and a u16 duration. Its reply is decoded by
    // hidCmdParseSetSdRecordSegmentDuration.
    return send(ctrl, CMD_SET_SD_RECORD_SEGMENT_DURATION_VAL, Payload().u8(sdcardId).u16(duration).data(), sync,
                std::move(callback), timeout);
}

int hidCmdSendGetSdRecordSegmentDuration(UsbHidCtrl *ctrl, std::uint8_t sdcardId, bool sync, HidCmdCallback callback,
                                         std::uint8_t timeout)
{
    return sendToCard(ctrl, CMD_GET_SD_RECORD_SEGMENT_DURATION_VAL, sdcardId, sync, std::move(callback), timeout);
}

int hidCmdSendGetSdRecordSupportVideoParam(UsbHidCtrl *ctrl, std::uint8_t sdcardId, bool sync, HidCmdCallback callback,
                                           std::uint8_t timeout)
{
    return sendToCard(ctrl, CMD_GET_SD_RECORD_SUPPORT_VIDEO_PARAM_VAL, sdcardId, sync, std::move(callback), timeout);
}

int hidCmdParseGetSdInfo(const std::uint8_t *data, std::uint16_t len, std::uint8_t &lead, SdInfo &info)
{
    // 19 payload bytes: the lead byte, mount, file system, then two 8-byte sizes at offsets 3 and
    // 11.
    if (!replyIs(data, len, CMD_GET_SD_INFO_VAL, 19))
        return -1;
    const std::uint8_t *p = data + kPayloadOffset;
    lead = p[0];
    info.isMount = p[1];
    info.fileSystem = p[2];
    info.totalSpace = u64At(p + 3);
    info.usedSpace = u64At(p + 11);
    return 0;
}

int hidCmdParseSetSdFormat(const std::uint8_t *data, std::uint16_t len, std::uint8_t &sdcardId, std::uint8_t &code)
{
    return parseCardAck(data, len, CMD_SET_SD_FORMAT_VAL, sdcardId, code);
}

int hidCmdParseSetSdRecordInfo(const std::uint8_t *data, std::uint16_t len, std::uint8_t &sdcardId, std::uint8_t &code)
{
    return parseCardAck(data, len, CMD_SET_SD_RECORD_INFO_VAL, sdcardId, code);
}

int hidCmdParseGetSdRecordInfo(const std::uint8_t *data, std::uint16_t len, std::uint8_t &lead, SdRecordParam &param)
{
    // 17 bytes: the lead byte plus kSdRecordParamLen. The parameter fields then start at offset 1.
    if (!replyIs(data, len, CMD_GET_SD_RECORD_INFO_VAL, 1 + kSdRecordParamLen))
        return -1;
    const std::uint8_t *p = data + kPayloadOffset;
    lead = p[0];
    param.audioFormat = p[1];
    param.audioChannel = p[2];
    param.audioBitrate = u32At(p + 3);
    param.videoWidth = u16At(p + 7);
    param.videoHeight = u16At(p + 9);
    param.videoBitrate = u32At(p + 11);
    // Offsets follow the field sizes. For example, the video bitrate at 11 takes bytes 11 to 14,
    // leaving 15 for fps and 16 for format.
    param.videoFps = p[15];
    param.videoFormat = p[16];
    return 0;
}

int hidCmdParseSetSdRecordSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &sdcardId, std::uint8_t &code)
{
    return parseCardAck(data, len, CMD_SET_SD_RECORD_STA_VAL, sdcardId, code);
}

int hidCmdParseGetSdRecordSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &lead, bool &sta)
{
    // A failed parse returns -1 before sta is written.
    std::uint8_t value = 0;
    if (parseTwoBytes(data, len, CMD_GET_SD_RECORD_STA_VAL, lead, value) != 0)
        return -1;
    // Any nonzero state byte reads as true.
    sta = value != 0;
    return 0;
}

int hidCmdParseGetSdRecordErrInfo(const std::uint8_t *data, std::uint16_t len, std::uint8_t &lead,
                                  std::uint8_t &errType)
{
    return parseTwoBytes(data, len, CMD_GET_SD_RECORD_ERR_INFO_VAL, lead, errType);
}

int hidCmdParseGetSdRecordRunDuration(const std::uint8_t *data, std::uint16_t len, std::uint8_t &lead, int &duration)
{
    // 5 bytes: the lead byte and a 4-byte duration.
    if (!replyIs(data, len, CMD_GET_SD_RECORD_RUN_DURATION_VAL, 5))
        return -1;
    lead = data[kPayloadOffset];
    duration = static_cast<int>(u32At(data + kPayloadOffset + 1));
    return 0;
}

int hidCmdParseSetSdRecordSegmentDuration(const std::uint8_t *data, std::uint16_t len, std::uint8_t &sdcardId,
                                          std::uint8_t &code)
{
    return parseCardAck(data, len, CMD_SET_SD_RECORD_SEGMENT_DURATION_VAL, sdcardId, code);
}

int hidCmdParseGetSdRecordSegmentDuration(const std::uint8_t *data, std::uint16_t len, std::uint8_t &lead,
                                          std::uint16_t &duration)
{
    // 3 bytes: the lead byte and a 2-byte duration.
    if (!replyIs(data, len, CMD_GET_SD_RECORD_SEGMENT_DURATION_VAL, 3))
        return -1;
    lead = data[kPayloadOffset];
    duration = u16At(data + kPayloadOffset + 1);
    return 0;
}

int hidCmdParseGetSdRecordSupportVideoParam(const std::uint8_t *data, std::uint16_t len, std::uint8_t &lead,
                                            std::uint8_t &count, QList<SupportVideoParam> &list)
{
    if (!replyIs(data, len, CMD_GET_SD_RECORD_SUPPORT_VIDEO_PARAM_VAL, 2))
        return -1;
    const std::uint8_t *p = data + kPayloadOffset;
    lead = p[0];
    count = p[1];
    // A count of 0 returns 0 with list unchanged, without checking any further bytes.
    if (count == 0)
        return 0;
    // The length must be exact. For example, a count of 3 needs kPayloadOffset + 2 + 27 bytes; a
    // longer or shorter reply gives -1 with lead and count already written.
    if (len != kPayloadOffset + 2 + count * kSdVideoEntryLen)
        return -1;
    // Entries are appended, so a list that was not empty keeps its earlier items.
    for (unsigned i = 0; i < count; ++i) {
        const std::uint8_t *entry = p + 2 + i * kSdVideoEntryLen;
        SupportVideoParam param;
        param.width = u16At(entry);
        param.height = u16At(entry + 2);
        param.fps = entry[4];
        param.bitrate = u32At(entry + 5);
        // The entry has no format byte, so format is always 0.
        param.format = 0;
        list.append(param);
    }
    return 0;
}

} // namespace VXHidCmdHelper
