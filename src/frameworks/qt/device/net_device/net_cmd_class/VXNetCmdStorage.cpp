/*
 * SD card and recording requests become queued commands through frame::post. The card id is the
 * only value of the info and format requests, and the record parameters travel as one eight-field
 * record. Start, stop and the status and duration queries carry no value. Each call returns once
 * its task is queued, so a caller learns of success only from the device's reply.
 */
#include "VXNetCmdStorage.h"

#include "VXNetCmdFrame.h"

#include "lib_ulink_send_cmd.h"

namespace VXNetCmdHelper {

using frame::post;

void getSdcardInfo(std::shared_ptr<VXNetDevice> device, int sdcardId)
{
    post(std::move(device), lib_ulink_send_sdcard_info_get_cmd, int32_t{sdcardId});
}

void setSdcardFormat(std::shared_ptr<VXNetDevice> device, int sdcardId)
{
    // Formatting is queued like any other request; nothing here asks for confirmation or checks
    // that recording has stopped first.
    post(std::move(device), lib_ulink_send_sdcard_format_set_cmd, int32_t{sdcardId});
}

void setSdcardRecordParam(std::shared_ptr<VXNetDevice> device, int videoFormat, int videoBitrate, int videoWidth,
                          int videoHeight, int videoFps, int audioFormat, int audioBitrate, int audioChannel)
{
    // Each parameter lands in the field of the same name; the record is copied into the task, so
    // the caller's values are free at once.
    post(std::move(device), lib_ulink_send_sdcard_record_param_set_cmd,
         lib_ulink_sdcard_record_param_info{.video_format = videoFormat,
                                            .video_bitrate = videoBitrate,
                                            .video_width = videoWidth,
                                            .video_height = videoHeight,
                                            .video_fps = videoFps,
                                            .audio_format = audioFormat,
                                            .audio_bitrate = audioBitrate,
                                            .audio_channel = audioChannel});
}

void getSdcardRecordParam(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_sdcard_record_param_get_cmd);
}

void setSdcardRecordStart(std::shared_ptr<VXNetDevice> device)
{
    // Start and stop are separate requests with no value; the recording state is read back with
    // getSdcardRecordStatus.
    post(std::move(device), lib_ulink_send_sdcard_record_start_set_cmd);
}

void setSdcardRecordStop(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_sdcard_record_stop_set_cmd);
}

void getSdcardRecordStatus(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_sdcard_record_status_get_cmd);
}

void getSdcardErrorStatus(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_sdcard_error_status_get_cmd);
}

void getSdcardRecordDuration(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_sdcard_record_duration_get_cmd);
}

void getSdcardRecordSupportParam(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_sdcard_record_support_param_get_cmd);
}

void setSdcardRecordMaxDuration(std::shared_ptr<VXNetDevice> device, int duration)
{
    // The duration goes out unchanged; negative values are not filtered here.
    post(std::move(device), lib_ulink_send_sdcard_record_max_duration_set_cmd, int32_t{duration});
}

void getSdcardRecordMaxDuration(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_sdcard_record_max_duration_get_cmd);
}

} // namespace VXNetCmdHelper
