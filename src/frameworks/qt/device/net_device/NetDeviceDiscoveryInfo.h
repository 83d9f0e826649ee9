#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include "lib_ulink_cmd_info.h"

// What a network device said about itself in its discovery answer, decoded:
// the values a new device object starts from.
struct NetDeviceDiscoveryInfo
{
    QString srcIp;        // the device's IPv4 address, the host of its link
    quint16 tcpPort = 0;  // the port of the link
    QString deviceName;
    QString deviceModel;
    QString deviceId;
    int batteryLevel = 0;
    int chargeStatus = 0;
    int uvcIsUsing = 0;
    int recordIsUsing = 0;
    int rtmpStreamPushIsUsing = 0;
    int ristStreamPushIsUsing = 0;
    int rtspStreamPushIsUsing = 0;
    int networkCmdTransferIsConnected = 0;
    QByteArray wifiSsid;  // the 64 bytes as the device sent them
    int wifiRssi = 0;
    int isApModeOpen = 0;
    quint64 lastSeenMs = 0; // system time of the answer, ms since 1970

    // Texts decoded as UTF-8 up to their first zero byte within their
    // fields; the link port is 2023.
    static NetDeviceDiscoveryInfo fromRecord(const lib_ulink_device_discovery_info &record, quint64 nowMs);
};

// TCP port of every device link.
inline constexpr quint16 kNetDeviceTcpPort = 2023;
