/*
 * Builds a device's discovery info from a raw discovery record, copying its numeric fields as they
 * are and stamping it with the caller's clock reading.
 */
#include "NetDeviceDiscoveryInfo.h"

#include "state/NetDeviceHelper.h"

NetDeviceDiscoveryInfo NetDeviceDiscoveryInfo::fromRecord(const lib_ulink_device_discovery_info &record,
                                                          quint64 nowMs)
{
    NetDeviceDiscoveryInfo info;
    info.srcIp = NetDeviceHelper::fieldText(record.src_ip, sizeof record.src_ip);
    // The record carries no port, so every device gets the fixed link port, whatever it sent.
    info.tcpPort = kNetDeviceTcpPort;
    info.deviceName = NetDeviceHelper::fieldText(record.device_name, sizeof record.device_name);
    info.deviceModel = NetDeviceHelper::fieldText(record.device_model, sizeof record.device_model);
    info.deviceId = NetDeviceHelper::fieldText(record.device_id, sizeof record.device_id);
    info.batteryLevel = record.battery_level;
    info.chargeStatus = record.charge_status;
    info.uvcIsUsing = record.uvc_is_using;
    info.recordIsUsing = record.record_is_using;
    info.rtmpStreamPushIsUsing = record.rtmp_stream_push_is_using;
    info.ristStreamPushIsUsing = record.rist_stream_push_is_using;
    info.rtspStreamPushIsUsing = record.rtsp_stream_push_is_using;
    info.networkCmdTransferIsConnected = record.network_cmd_transfer_is_connected;
    // The SSID is kept as the whole fixed-size field, trailing zero bytes included, not cut at its
    // first zero as the texts are.
    info.wifiSsid = QByteArray(record.wifi_ssid, int(sizeof record.wifi_ssid));
    info.wifiRssi = record.wifi_rssi;
    info.isApModeOpen = record.is_ap_mode_open;
    info.lastSeenMs = nowMs;
    return info;
}
