/*
 * Builds and parses the wireless-network commands of HID protocol module 6. Each hidCmdSend
 * function checks its arguments, lays out a payload with Payload and hands it, with its command
 * head, to send; it returns -1 without sending when a check fails. Each hidCmdParse function
 * passes the raw reply and a minimum payload size to replyIs, then copies fields from the payload
 * at kPayloadOffset. It returns -1 when the reply is short or a length byte is out of range. One
 * pair of helpers writes and reads the 21-byte stream-push record, so sending and reading agree on
 * its layout.
 */
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdWifi.h"

#include <QDebug>

namespace VXHidCmdHelper {
using namespace detail;

namespace {
// Sum of the record's field widths, 1+1+4+2+2+1+1+4+1+4 = 21. readStreamPushRecord and the length
// check in hidCmdParseGetStreamPushAvInfo both depend on it.
constexpr unsigned kStreamPushRecordLen = 21;
// A BSSID is a 6-byte MAC address; hidCmdSendSetConnWifi copies exactly this many bytes from its
// pointer, so the caller's buffer must hold at least that many.
constexpr unsigned kBssidLen = 6;

// The order of these calls fixes the wire layout, and the URL is left out. Any change must be
// mirrored in readStreamPushRecord's offsets and in kStreamPushRecordLen.
std::vector<std::uint8_t> streamPushRecord(const StreamPushParam &param)
{
    return Payload()
        .u8(param.lensId)
        .u8(param.videoFormat)
        .u32(param.videoBitrate)
        .u16(param.videoWidth)
        .u16(param.videoHeight)
        .u8(param.videoFps)
        .u8(param.audioFormat)
        .u32(param.audioBitrate)
        .u8(param.audioChannel)
        .u32(param.audioSampleRate)
        .data();
}

// Reads the record back at the offsets that streamPushRecord's order gives: videoBitrate at 2
// after two 1-byte fields, videoWidth at 6, audioSampleRate at 17. The caller must have checked
// that all 21 bytes are present, and param.url is not touched.
void readStreamPushRecord(const std::uint8_t *p, StreamPushParam &param)
{
    param.lensId = p[0];
    param.videoFormat = p[1];
    param.videoBitrate = u32At(p + 2);
    param.videoWidth = u16At(p + 6);
    param.videoHeight = u16At(p + 8);
    param.videoFps = p[10];
    param.audioFormat = p[11];
    param.audioBitrate = u32At(p + 12);
    param.audioChannel = p[16];
    param.audioSampleRate = u32At(p + 17);
}

// A length byte followed by that many bytes.
int sendCounted(UsbHidCtrl *ctrl, const VXHidCmdV2Head &head, std::uint8_t len, const void *bytes, bool sync,
                HidCmdCallback callback, std::uint8_t timeout)
{
    // A zero length is refused, so an empty name or block never reaches the device. The single
    // length byte limits the data to 255 bytes.
    if (!ctrl || len == 0 || !bytes)
        return -1;
    return send(ctrl, head, Payload().u8(len).bytes(bytes, len).data(), sync, std::move(callback), timeout);
}

// Decodes exactly n bytes, so the device's strings need no terminating zero byte.
QString utf8At(const std::uint8_t *p, unsigned n)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(p), qsizetype(n));
}
} // namespace

int hidCmdSendGetWifiCmd0(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    // An empty payload: the command head alone is the request.
    return send(ctrl, CMD_GET_WIFI_CMD0_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendGetWifiList(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_WIFI_LIST_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendSetConnWifi(UsbHidCtrl *ctrl, const std::uint8_t *bssid, std::uint8_t ssidLen, std::uint8_t pskLen,
                          const char *ssid, const char *psk, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    if (!ctrl || !bssid || !ssid || !psk)
        return -1;
    // Longer names and pass phrases would reach the device cut or not at all.
    if (ssidLen == 0 || ssidLen > kMaxSsidLen || pskLen > kMaxPskLen) {
        qWarning().nospace() << "hidCmdSendSetConnWifi refused, ssid length " << ssidLen << " (1.." << kMaxSsidLen
                             << "), passphrase length " << pskLen << " (0.." << kMaxPskLen << ")";
        return -1;
    }
    // The payload is the 6 BSSID bytes, the name's length, the pass phrase's length, then the name
    // and pass phrase with no separator. A 4-byte name and an 8-byte pass phrase give 6+1+1+4+8 =
    // 20 bytes.
    return send(ctrl, CMD_SET_CONN_WIFI_VAL,
                Payload().bytes(bssid, kBssidLen).u8(ssidLen).u8(pskLen).bytes(ssid, ssidLen).bytes(psk, pskLen).data(),
                sync, std::move(callback), timeout);
}

int hidCmdSendGetWifiCmd1_2(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_WIFI_CMD1_2_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendSetWifiCmd1_3(UsbHidCtrl *ctrl, std::uint8_t len, const std::uint8_t *bytes, bool sync,
                            HidCmdCallback callback, std::uint8_t timeout)
{
    // Sent as a length byte followed by that many bytes; a zero length or null pointer is refused
    // by sendCounted.
    return sendCounted(ctrl, CMD_SET_WIFI_CMD1_3_VAL, len, bytes, sync, std::move(callback), timeout);
}

int hidCmdSendSetWifiCmd1_4(UsbHidCtrl *ctrl, std::uint8_t len, const std::uint8_t *bytes, bool sync,
                            HidCmdCallback callback, std::uint8_t timeout)
{
    return sendCounted(ctrl, CMD_SET_WIFI_CMD1_4_VAL, len, bytes, sync, std::move(callback), timeout);
}

int hidCmdSendGetWifiCmd1_7(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_WIFI_CMD1_7_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendSetWifiCmd1_8(UsbHidCtrl *ctrl, std::uint8_t value, bool sync, HidCmdCallback callback,
                            std::uint8_t timeout)
{
    // The value is the whole one-byte payload.
    return send(ctrl, CMD_SET_WIFI_CMD1_8_VAL, {value}, sync, std::move(callback), timeout);
}

int hidCmdSendGetSsidHistory(UsbHidCtrl *ctrl, std::uint8_t ssidLen, const char *ssid, bool sync,
                             HidCmdCallback callback, std::uint8_t timeout)
{
    // The name goes out as its length byte and bytes, so an empty name is refused before sending.
    return sendCounted(ctrl, CMD_GET_SSID_HISTORY_VAL, ssidLen, ssid, sync, std::move(callback), timeout);
}

int hidCmdSendGetStaInfo(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_STA_INFO_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendSetStreamPushStart(UsbHidCtrl *ctrl, const StreamPushParam &param, bool sync, HidCmdCallback callback,
                                 std::uint8_t timeout)
{
    if (!ctrl || param.url.isEmpty())
        return -1;
    // Converted once so that the length check and the bytes sent measure the same UTF-8 encoding,
    // which can be longer than the character count.
    const QByteArray url = param.url.toUtf8();
    // Its length byte cannot describe a longer URL.
    if (url.size() > 255)
        return -1;
    Payload payload;
    const auto record = streamPushRecord(param);
    // The record comes first, then the URL's length byte and bytes: a 30-byte URL gives 21 + 1 +
    // 30 = 52 payload bytes.
    payload.bytes(record.data(), record.size()).u8(static_cast<std::uint8_t>(url.size()));
    payload.bytes(url.constData(), std::size_t(url.size()));
    return send(ctrl, CMD_SET_STREAM_PUSH_START_VAL, payload.data(), sync, std::move(callback), timeout);
}

int hidCmdSendSetStreamPushStartAutoUrl(UsbHidCtrl *ctrl, const StreamPushParam &param, bool sync,
                                        HidCmdCallback callback, std::uint8_t timeout)
{
    if (!ctrl || param.url.isEmpty())
        return -1;
    // Only the 21-byte record is sent; the URL in param is checked for presence but not
    // transmitted.
    return send(ctrl, CMD_SET_STREAM_PUSH_START_AUTO_URL_VAL, streamPushRecord(param), sync, std::move(callback),
                timeout);
}

int hidCmdSendSetStreamPushCmd2(UsbHidCtrl *ctrl, std::uint8_t a, std::uint8_t b, bool sync, HidCmdCallback callback,
                                std::uint8_t timeout)
{
    // a and b form the two-byte payload in that order, as in the other stream-push requests below.
    return send(ctrl, CMD_SET_STREAM_PUSH_CMD2_VAL, {a, b}, sync, std::move(callback), timeout);
}

int hidCmdSendGetStreamPushCmd3(UsbHidCtrl *ctrl, std::uint8_t a, std::uint8_t b, bool sync, HidCmdCallback callback,
                                std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_STREAM_PUSH_CMD3_VAL, {a, b}, sync, std::move(callback), timeout);
}

int hidCmdSendSetStreamPushCmd4(UsbHidCtrl *ctrl, std::uint8_t a, std::uint8_t b, bool sync, HidCmdCallback callback,
                                std::uint8_t timeout)
{
    return send(ctrl, CMD_SET_STREAM_PUSH_CMD4_VAL, {a, b}, sync, std::move(callback), timeout);
}

int hidCmdSendGetStreamPushAvInfo(UsbHidCtrl *ctrl, std::uint8_t a, std::uint8_t b, bool sync, HidCmdCallback callback,
                                  std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_STREAM_PUSH_AV_INFO_VAL, {a, b}, sync, std::move(callback), timeout);
}

int hidCmdParseGetWifiCmd0(const std::uint8_t *data, std::uint16_t len, std::uint8_t &value)
{
    return parseByte(data, len, CMD_GET_WIFI_CMD0_VAL, value);
}

int hidCmdParseGetWifiList(const std::uint8_t *data, std::uint16_t len, std::uint8_t *entry)
{
    constexpr unsigned kNameOffset = 14;
    // replyIs is asked for 14 payload bytes so that the name's length at p[13] can be read; the
    // second check then covers the name behind it.
    if (!entry || !replyIs(data, len, CMD_GET_WIFI_LIST_VAL, kNameOffset))
        return -1;
    const std::uint8_t *p = data + kPayloadOffset;
    const unsigned n = p[13];
    // Bounding n by 32 keeps the copy within kWifiListEntrySize, 14 + 32 = 46 bytes, whatever
    // length the device reports.
    if (n > kMaxSsidLen || len < kPayloadOffset + kNameOffset + n)
        return -1;
    std::memcpy(entry, p, kNameOffset + n);
    return 0;
}

int hidCmdParseSetConnWifi(const std::uint8_t *data, std::uint16_t len, std::uint8_t &result)
{
    return parseByte(data, len, CMD_SET_CONN_WIFI_VAL, result);
}

int hidCmdParseSetWifiCmd1_3(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_WIFI_CMD1_3_VAL);
}

int hidCmdParseSetWifiCmd1_4(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_WIFI_CMD1_4_VAL);
}

int hidCmdParseGetWifiCmd1_7(const std::uint8_t *data, std::uint16_t len, std::uint8_t &value)
{
    return parseByte(data, len, CMD_GET_WIFI_CMD1_7_VAL, value);
}

int hidCmdParseSetWifiCmd1_8(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_WIFI_CMD1_8_VAL);
}

int hidCmdParseGetSsidHistory(const std::uint8_t *data, std::uint16_t len, std::uint8_t &isConnected,
                              std::uint8_t &pskLen, std::uint8_t *psk)
{
    // pskLen must give psk's capacity, so zero is refused before any reply byte is read.
    if (pskLen == 0 || !psk || !replyIs(data, len, CMD_GET_SSID_HISTORY_VAL, 1))
        return -1;
    const std::uint8_t *p = data + kPayloadOffset;
    // A zero first byte ends the reply early: pskLen and psk keep their values.
    if (p[0] == 0) {
        isConnected = 0;
        return 0;
    }
    // Byte 1, the pass phrase's length, is read only once the reply is known to contain it.
    if (len < kPayloadOffset + 2)
        return -1;
    const std::uint8_t n = p[1];
    // Too long for psk: isConnected is still set so the caller learns the state, but pskLen and
    // psk stay unchanged.
    if (n > pskLen) {
        isConnected = p[0];
        return -2;
    }
    if (len < kPayloadOffset + 2 + n)
        return -1;
    isConnected = p[0];
    pskLen = n;
    std::memcpy(psk, p + 2, n);
    return 0;
}

int hidCmdParseGetStaInfo(const std::uint8_t *data, std::uint16_t len, StaInfo &info)
{
    constexpr unsigned kMacOffset = 40;
    constexpr unsigned kNameLenOffset = 46;
    // Bytes 0 to 46 are fixed: the state, three reserved bytes, 36 bytes that are skipped, the
    // 6-byte MAC at 40 and the name's length at 46. The name follows from byte 47.
    if (!replyIs(data, len, CMD_GET_STA_INFO_VAL, kNameLenOffset + 1))
        return -1;
    const std::uint8_t *p = data + kPayloadOffset;
    const unsigned n = p[kNameLenOffset];
    if (n > kMaxSsidLen || len < kPayloadOffset + kNameLenOffset + 1 + n)
        return -1;
    // Reset first so that ssid bytes past the copied name are zero; a 5-byte name leaves ssid[5]
    // to ssid[31] zero.
    info = StaInfo();
    info.sta = p[0];
    std::memcpy(info.reserved, p + 1, sizeof info.reserved);
    std::memcpy(info.mac, p + kMacOffset, sizeof info.mac);
    info.ssidLen = static_cast<std::uint8_t>(n);
    std::memcpy(info.ssid, p + kNameLenOffset + 1, n);
    return 0;
}

int hidCmdParseSetStreamPushStart(const std::uint8_t *data, std::uint16_t len, std::uint8_t &streamId,
                                  std::uint8_t &code)
{
    // code is passed ahead of streamId, the reverse of this function's own parameter order, as in
    // the AutoUrl reply where p[0] is the code and p[1] the stream.
    return parseTwoBytes(data, len, CMD_SET_STREAM_PUSH_START_VAL, code, streamId);
}

int hidCmdParseSetStreamPushStartAutoUrl(const std::uint8_t *data, std::uint16_t len, std::uint8_t &streamId,
                                         QString &url, std::uint8_t &code)
{
    if (!replyIs(data, len, CMD_SET_STREAM_PUSH_START_AUTO_URL_VAL, 4))
        return -1;
    const std::uint8_t *p = data + kPayloadOffset;
    const unsigned n = p[2];
    // The URL's length byte at p[2] must be 10 to 128, and the reply must hold that many bytes
    // from offset 3.
    if (n < 10 || n > 128 || len < kPayloadOffset + 3 + n)
        return -1;
    code = p[0];
    streamId = p[1];
    url = utf8At(p + 3, n);
    return 0;
}

int hidCmdParseSetStreamPushCmd2(const std::uint8_t *data, std::uint16_t len, std::uint8_t &p1, std::uint8_t &p2,
                                 std::uint8_t &p0)
{
    if (!replyIs(data, len, CMD_SET_STREAM_PUSH_CMD2_VAL, 3))
        return -1;
    const std::uint8_t *p = data + kPayloadOffset;
    // The reply's bytes go to p0, p1 and p2 in that order, although the parameters are declared
    // p1, p2, p0.
    p0 = p[0];
    p1 = p[1];
    p2 = p[2];
    return 0;
}

int hidCmdParseGetStreamPushCmd3(const std::uint8_t *data, std::uint16_t len, std::uint8_t &p0, std::uint8_t &p1,
                                 std::uint8_t &p2)
{
    if (!replyIs(data, len, CMD_GET_STREAM_PUSH_CMD3_VAL, 3))
        return -1;
    const std::uint8_t *p = data + kPayloadOffset;
    p0 = p[0];
    p1 = p[1];
    p2 = p[2];
    return 0;
}

int hidCmdParseGetStreamPushCmd3(const std::uint8_t *data, std::uint16_t len, std::uint8_t &p1, std::uint8_t &p2,
                                 std::uint8_t &status, QString &url)
{
    if (!replyIs(data, len, CMD_GET_STREAM_PUSH_CMD3_VAL, 3))
        return -1;
    const std::uint8_t *p = data + kPayloadOffset;
    // Only a success status carries the URL's length at p[3] and the URL from offset 4; any other
    // status leaves url unchanged.
    const bool withUrl = p[0] == kResultSuccess;
    // The first length test must come first: it proves p[3] exists before the second test reads
    // it.
    if (withUrl && (len < kPayloadOffset + 4 || len < kPayloadOffset + 4 + p[3]))
        return -1;
    status = p[0];
    p1 = p[1];
    p2 = p[2];
    if (withUrl)
        url = utf8At(p + 4, p[3]);
    return 0;
}

int hidCmdParseGetStreamPushAvInfo(const std::uint8_t *data, std::uint16_t len, std::uint8_t &p1, std::uint8_t &p2,
                                   std::uint8_t &status, StreamPushParam &info)
{
    if (!replyIs(data, len, CMD_GET_STREAM_PUSH_AV_INFO_VAL, 3))
        return -1;
    const std::uint8_t *p = data + kPayloadOffset;
    const bool withRecord = p[0] == kResultSuccess;
    // A success status needs 3 + 21 = 24 payload bytes; with any other status info is left
    // unchanged.
    if (withRecord && len < kPayloadOffset + 3 + kStreamPushRecordLen)
        return -1;
    status = p[0];
    p1 = p[1];
    p2 = p[2];
    if (withRecord)
        readStreamPushRecord(p + 3, info);
    return 0;
}

} // namespace VXHidCmdHelper
