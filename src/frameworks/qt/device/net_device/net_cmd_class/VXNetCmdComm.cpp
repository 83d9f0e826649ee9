/*
 * Sends the network and stream-push commands. Plain calls give frame::post the device, the link
 * library's send function and an int32_t or struct payload. The push starts and the time-sync
 * start instead give frame::postMade a lambda that builds the payload. Each push start converts
 * its copied ReqStartStreamPushDto with its own NetDeviceHelper converter. The stop, status,
 * AV-info, URL and bitrate calls name the stream by its id.
 */
#include "VXNetCmdComm.h"

#include "VXNetCmdFrame.h"

#include <QDebug>

#include "lib_ulink_send_cmd.h"

namespace VXNetCmdHelper {

using frame::post;
using frame::postMade;

void getStaNetInfo(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_sta_net_info_get_cmd);
}

void getApNetInfo(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_ap_net_info_get_cmd);
}

void setRtmpPushStart(std::shared_ptr<VXNetDevice> device, const ReqStartStreamPushDto &req)
{
    // The lambda captures req by value, so the caller's DTO need not outlive this call. The
    // conversion to the RTMP start record happens wherever postMade runs the lambda.
    postMade(std::move(device), lib_ulink_send_rtmp_push_start_set_cmd,
             [req] { return NetDeviceHelper::toRtmpPushStartInfo(req); });
}

void setRtmpPushStop(std::shared_ptr<VXNetDevice> device, int streamId)
{
    post(std::move(device), lib_ulink_send_rtmp_push_stop_set_cmd, int32_t{streamId});
}

void getRtmpPushStatus(std::shared_ptr<VXNetDevice> device, int streamId)
{
    post(std::move(device), lib_ulink_send_rtmp_push_status_get_cmd, int32_t{streamId});
}

void getRtmpPushAvInfo(std::shared_ptr<VXNetDevice> device, int streamId)
{
    post(std::move(device), lib_ulink_send_rtmp_push_av_info_get_cmd, int32_t{streamId});
}

void setRistPushStart(std::shared_ptr<VXNetDevice> device, const ReqStartStreamPushDto &req)
{
    postMade(std::move(device), lib_ulink_send_rist_push_start_set_cmd,
             [req] { return NetDeviceHelper::toRistPushStartInfo(req); });
}

void setRistPushStop(std::shared_ptr<VXNetDevice> device, int streamId)
{
    post(std::move(device), lib_ulink_send_rist_push_stop_set_cmd, int32_t{streamId});
}

void getRistPushStatus(std::shared_ptr<VXNetDevice> device, int streamId)
{
    post(std::move(device), lib_ulink_send_rist_push_status_get_cmd, int32_t{streamId});
}

void getRistPushAvInfo(std::shared_ptr<VXNetDevice> device, int streamId)
{
    post(std::move(device), lib_ulink_send_rist_push_av_info_get_cmd, int32_t{streamId});
}

void setRistPushVideoBitrate(std::shared_ptr<VXNetDevice> device, int streamId, int bitrate)
{
    // The stream id and bitrate travel in one struct; RTSP uses the same struct for its bitrate.
    post(std::move(device), lib_ulink_send_rist_push_video_bitrate_set_cmd,
         lib_ulink_push_video_bitrate_info{.stream_id = streamId, .bitrate = bitrate});
}

void setRtspPushStart(std::shared_ptr<VXNetDevice> device, const ReqStartStreamPushDto &req)
{
    // The RTSP start uses its own converter even though it takes the same DTO type as RTMP and
    // RIST.
    postMade(std::move(device), lib_ulink_send_rtsp_push_start_set_cmd,
             [req] { return NetDeviceHelper::toRtspPushStartInfo(req); });
}

void setRtspPushStop(std::shared_ptr<VXNetDevice> device, int streamId)
{
    post(std::move(device), lib_ulink_send_rtsp_push_stop_set_cmd, int32_t{streamId});
}

void getRtspPushStatus(std::shared_ptr<VXNetDevice> device, int streamId)
{
    post(std::move(device), lib_ulink_send_rtsp_push_status_get_cmd, int32_t{streamId});
}

void getRtspPushAvInfo(std::shared_ptr<VXNetDevice> device, int streamId)
{
    post(std::move(device), lib_ulink_send_rtsp_push_av_info_get_cmd, int32_t{streamId});
}

void getRtspPushUrl(std::shared_ptr<VXNetDevice> device, int streamId)
{
    post(std::move(device), lib_ulink_send_rtsp_push_url_get_cmd, int32_t{streamId});
}

void setRtspPushVideoBitrate(std::shared_ptr<VXNetDevice> device, int streamId, int bitrate)
{
    post(std::move(device), lib_ulink_send_rtsp_push_video_bitrate_set_cmd,
         lib_ulink_push_video_bitrate_info{.stream_id = streamId, .bitrate = bitrate});
}

void getRistPushSupportParam(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_rist_push_support_param_get_cmd);
}

void setDisconnect(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_disconnect_set_cmd);
}

void setNtpTimeSyncStart(std::shared_ptr<VXNetDevice> device, QString ntpServerIp, int ntpServerPort)
{
    // The address and port are captured by value, so the QString copy lives as long as the lambda
    // does.
    postMade(std::move(device), lib_ulink_send_ntp_time_sync_start_set_cmd, [ntpServerIp, ntpServerPort] {
        // This log line is written each time the lambda builds the payload.
        qInfo().nospace().noquote() << "ntpServerIp:" << ntpServerIp << ", ntpServerPort:" << ntpServerPort;
        // Value-initialised, so every byte of the record that is not set below is zero.
        lib_ulink_ntp_time_sync_start_info info{};
        // Writes the address text into the fixed-size ntp_server_ip field through setFieldText.
        NetDeviceHelper::setFieldText(info.ntp_server_ip, ntpServerIp);
        info.ntp_server_port = ntpServerPort;
        return info;
    });
}

} // namespace VXNetCmdHelper
