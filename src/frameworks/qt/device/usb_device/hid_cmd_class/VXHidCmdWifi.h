#pragma once

// HID protocol version 2, module 6: wireless network. Scanning for Wi-Fi
// networks, connecting to one, the stored pass phrase of a known network,
// the station information, the device's network video push, and a few
// settings whose use the firmware keeps to itself (named after their shape).

#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdCommon.h"

#include <QString>

// The station information: state, MAC address and network name.
struct StaInfo
{
    std::uint8_t sta = 0;
    std::uint8_t reserved[3] = {}; // copied, not interpreted
    std::uint8_t mac[6] = {};
    std::uint8_t ssidLen = 0;   // at most 32
    std::uint8_t ssid[32] = {}; // UTF-8, ssidLen bytes
};

// Parameters of a network video push; 21 bytes on the wire in this order,
// without the URL.
struct StreamPushParam
{
    std::uint8_t lensId = 0;
    std::uint8_t videoFormat = 0;
    std::uint32_t videoBitrate = 0;
    std::uint16_t videoWidth = 0;
    std::uint16_t videoHeight = 0;
    std::uint8_t videoFps = 0;
    std::uint8_t audioFormat = 0;
    std::uint32_t audioBitrate = 0;
    std::uint8_t audioChannel = 0;
    std::uint32_t audioSampleRate = 0;
    QString url;
};

namespace VXHidCmdHelper {

inline constexpr VXHidCmdV2Head CMD_GET_WIFI_CMD0_VAL{9, 0x06, 0x00, 0x00};
// Known to the firmware, not sent by the program.
inline constexpr VXHidCmdV2Head CMD_WIFI_CMD1_VAL{9, 0x06, 0x00, 0x01};
inline constexpr VXHidCmdV2Head CMD_WIFI_CMD2_VAL{9, 0x06, 0x00, 0x02};
inline constexpr VXHidCmdV2Head CMD_GET_WIFI_LIST_VAL{9, 0x06, 0x01, 0x00};
inline constexpr VXHidCmdV2Head CMD_SET_CONN_WIFI_VAL{9, 0x06, 0x01, 0x01};
inline constexpr VXHidCmdV2Head CMD_GET_WIFI_CMD1_2_VAL{9, 0x06, 0x01, 0x02};
inline constexpr VXHidCmdV2Head CMD_SET_WIFI_CMD1_3_VAL{9, 0x06, 0x01, 0x03};
inline constexpr VXHidCmdV2Head CMD_SET_WIFI_CMD1_4_VAL{9, 0x06, 0x01, 0x04};
// Known to the firmware, not sent by the program.
inline constexpr VXHidCmdV2Head CMD_WIFI_CMD1_5_VAL{9, 0x06, 0x01, 0x05};
inline constexpr VXHidCmdV2Head CMD_WIFI_CMD1_6_VAL{9, 0x06, 0x01, 0x06};
inline constexpr VXHidCmdV2Head CMD_GET_WIFI_CMD1_7_VAL{9, 0x06, 0x01, 0x07};
inline constexpr VXHidCmdV2Head CMD_SET_WIFI_CMD1_8_VAL{9, 0x06, 0x01, 0x08};
inline constexpr VXHidCmdV2Head CMD_GET_SSID_HISTORY_VAL{9, 0x06, 0x01, 0x09};
inline constexpr VXHidCmdV2Head CMD_GET_STA_INFO_VAL{9, 0x06, 0x01, 0x0A};
// Known to the firmware, not sent by the program.
inline constexpr VXHidCmdV2Head CMD_WIFI_CMD1_11_VAL{9, 0x06, 0x01, 0x0B};
inline constexpr VXHidCmdV2Head CMD_WIFI_CMD1_12_VAL{9, 0x06, 0x01, 0x0C};
inline constexpr VXHidCmdV2Head CMD_WIFI_CMD1_13_VAL{9, 0x06, 0x01, 0x0D};
inline constexpr VXHidCmdV2Head CMD_SET_STREAM_PUSH_START_VAL{9, 0x06, 0x02, 0x00};
inline constexpr VXHidCmdV2Head CMD_SET_STREAM_PUSH_START_AUTO_URL_VAL{9, 0x06, 0x02, 0x01};
inline constexpr VXHidCmdV2Head CMD_SET_STREAM_PUSH_CMD2_VAL{9, 0x06, 0x02, 0x02};
inline constexpr VXHidCmdV2Head CMD_GET_STREAM_PUSH_CMD3_VAL{9, 0x06, 0x02, 0x03};
inline constexpr VXHidCmdV2Head CMD_SET_STREAM_PUSH_CMD4_VAL{9, 0x06, 0x02, 0x04};
inline constexpr VXHidCmdV2Head CMD_GET_STREAM_PUSH_AV_INFO_VAL{9, 0x06, 0x02, 0x05};

// Longest network name and pass phrase a Wi-Fi network has.
inline constexpr unsigned kMaxSsidLen = 32;
inline constexpr unsigned kMaxPskLen = 64;
// Room a scan entry needs: 14 bytes of network data, then the name.
inline constexpr unsigned kWifiListEntrySize = 14 + kMaxSsidLen;

int hidCmdSendGetWifiCmd0(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
// Every network found answers with one reply.
int hidCmdSendGetWifiList(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
// bssid: 6 bytes, all zero for any access point. Refused for a name of 0 or
// more than 32 bytes and a pass phrase of more than 64; an empty pass phrase
// (an open network) is sent.
int hidCmdSendSetConnWifi(UsbHidCtrl *ctrl, const std::uint8_t *bssid, std::uint8_t ssidLen, std::uint8_t pskLen,
                          const char *ssid, const char *psk, bool sync, HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendGetWifiCmd1_2(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendSetWifiCmd1_3(UsbHidCtrl *ctrl, std::uint8_t len, const std::uint8_t *bytes, bool sync,
                            HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendSetWifiCmd1_4(UsbHidCtrl *ctrl, std::uint8_t len, const std::uint8_t *bytes, bool sync,
                            HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendGetWifiCmd1_7(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendSetWifiCmd1_8(UsbHidCtrl *ctrl, std::uint8_t value, bool sync, HidCmdCallback callback,
                            std::uint8_t timeout);
// The stored pass phrase of the network with this name.
int hidCmdSendGetSsidHistory(UsbHidCtrl *ctrl, std::uint8_t ssidLen, const char *ssid, bool sync,
                             HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendGetStaInfo(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout);
// Refused without a URL or with one of more than 255 UTF-8 bytes.
int hidCmdSendSetStreamPushStart(UsbHidCtrl *ctrl, const StreamPushParam &param, bool sync, HidCmdCallback callback,
                                 std::uint8_t timeout);
// The device picks the URL; refused all the same when param has none.
int hidCmdSendSetStreamPushStartAutoUrl(UsbHidCtrl *ctrl, const StreamPushParam &param, bool sync,
                                        HidCmdCallback callback, std::uint8_t timeout);
int hidCmdSendSetStreamPushCmd2(UsbHidCtrl *ctrl, std::uint8_t a, std::uint8_t b, bool sync, HidCmdCallback callback,
                                std::uint8_t timeout);
int hidCmdSendGetStreamPushCmd3(UsbHidCtrl *ctrl, std::uint8_t a, std::uint8_t b, bool sync, HidCmdCallback callback,
                                std::uint8_t timeout);
int hidCmdSendSetStreamPushCmd4(UsbHidCtrl *ctrl, std::uint8_t a, std::uint8_t b, bool sync, HidCmdCallback callback,
                                std::uint8_t timeout);
int hidCmdSendGetStreamPushAvInfo(UsbHidCtrl *ctrl, std::uint8_t a, std::uint8_t b, bool sync, HidCmdCallback callback,
                                  std::uint8_t timeout);

int hidCmdParseGetWifiCmd0(const std::uint8_t *data, std::uint16_t len, std::uint8_t &value);
// entry (at least kWifiListEntrySize bytes) receives payload 0-13 and the
// network name behind them: byte 2 the signal, 3 non-zero when encrypted,
// 7-12 the BSSID, 13 the name's length.
int hidCmdParseGetWifiList(const std::uint8_t *data, std::uint16_t len, std::uint8_t *entry);
// result 0: connected.
int hidCmdParseSetConnWifi(const std::uint8_t *data, std::uint16_t len, std::uint8_t &result);
int hidCmdParseSetWifiCmd1_3(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseSetWifiCmd1_4(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
int hidCmdParseGetWifiCmd1_7(const std::uint8_t *data, std::uint16_t len, std::uint8_t &value);
int hidCmdParseSetWifiCmd1_8(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code);
// pskLen holds psk's capacity on entry and the pass phrase's length after
// it. A network the device has not been connected to leaves both alone.
// -2 when the pass phrase does not fit.
int hidCmdParseGetSsidHistory(const std::uint8_t *data, std::uint16_t len, std::uint8_t &isConnected,
                              std::uint8_t &pskLen, std::uint8_t *psk);
int hidCmdParseGetStaInfo(const std::uint8_t *data, std::uint16_t len, StaInfo &info);
int hidCmdParseSetStreamPushStart(const std::uint8_t *data, std::uint16_t len, std::uint8_t &streamId,
                                  std::uint8_t &code);
int hidCmdParseSetStreamPushStartAutoUrl(const std::uint8_t *data, std::uint16_t len, std::uint8_t &streamId,
                                         QString &url, std::uint8_t &code);
int hidCmdParseSetStreamPushCmd2(const std::uint8_t *data, std::uint16_t len, std::uint8_t &p1, std::uint8_t &p2,
                                 std::uint8_t &p0);
int hidCmdParseGetStreamPushCmd3(const std::uint8_t *data, std::uint16_t len, std::uint8_t &p0, std::uint8_t &p1,
                                 std::uint8_t &p2);
// The URL is read when status is 32.
int hidCmdParseGetStreamPushCmd3(const std::uint8_t *data, std::uint16_t len, std::uint8_t &p1, std::uint8_t &p2,
                                 std::uint8_t &status, QString &url);
// The record is read when status is 32; info's URL stays as it is.
int hidCmdParseGetStreamPushAvInfo(const std::uint8_t *data, std::uint16_t len, std::uint8_t &p1, std::uint8_t &p2,
                                   std::uint8_t &status, StreamPushParam &info);

} // namespace VXHidCmdHelper
