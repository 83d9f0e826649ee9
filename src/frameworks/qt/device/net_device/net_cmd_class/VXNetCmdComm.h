#pragma once

// Communication and stream-push commands (module 6): the station and
// access-point network information, the RTMP, RIST and RTSP pushes (group
// 4), the disconnect and the time server to synchronise with. A push start
// takes the DTO whole when called; the push address in it is never logged,
// as an RTMP address carries the platform's stream key.

#include "frameworks/qt/device/net_device/state/NetDeviceDto.h"

#include <QString>

#include <memory>

class VXNetDevice;

namespace VXNetCmdHelper {

void getStaNetInfo(std::shared_ptr<VXNetDevice> device);
void getApNetInfo(std::shared_ptr<VXNetDevice> device);

// The address in ristUrl, at most 511 bytes of UTF-8.
void setRtmpPushStart(std::shared_ptr<VXNetDevice> device, const ReqStartStreamPushDto &req);
void setRtmpPushStop(std::shared_ptr<VXNetDevice> device, int streamId);
void getRtmpPushStatus(std::shared_ptr<VXNetDevice> device, int streamId);
void getRtmpPushAvInfo(std::shared_ptr<VXNetDevice> device, int streamId);

// The address in ristUrl, at most 127 bytes of UTF-8.
void setRistPushStart(std::shared_ptr<VXNetDevice> device, const ReqStartStreamPushDto &req);
void setRistPushStop(std::shared_ptr<VXNetDevice> device, int streamId);
void getRistPushStatus(std::shared_ptr<VXNetDevice> device, int streamId);
void getRistPushAvInfo(std::shared_ptr<VXNetDevice> device, int streamId);
void setRistPushVideoBitrate(std::shared_ptr<VXNetDevice> device, int streamId, int bitrate);

// No address: the device serves the stream and names its address in the
// reply; ristUrl is ignored.
void setRtspPushStart(std::shared_ptr<VXNetDevice> device, const ReqStartStreamPushDto &req);
void setRtspPushStop(std::shared_ptr<VXNetDevice> device, int streamId);
void getRtspPushStatus(std::shared_ptr<VXNetDevice> device, int streamId);
void getRtspPushAvInfo(std::shared_ptr<VXNetDevice> device, int streamId);
void getRtspPushUrl(std::shared_ptr<VXNetDevice> device, int streamId);
void setRtspPushVideoBitrate(std::shared_ptr<VXNetDevice> device, int streamId, int bitrate);

void getRistPushSupportParam(std::shared_ptr<VXNetDevice> device);
void setDisconnect(std::shared_ptr<VXNetDevice> device);
// Logs the server's address and port when it sends; the address goes out as
// UTF-8 of at most 15 bytes.
void setNtpTimeSyncStart(std::shared_ptr<VXNetDevice> device, QString ntpServerIp, int ntpServerPort);

} // namespace VXNetCmdHelper
