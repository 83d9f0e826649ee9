/*
 * System requests become queued commands. Most go through frame::post with no value or one
 * int32_t. The two text setters use postMade: the text is copied now, and the library record is
 * built from it only when the task runs on a verified device. The alias is cut to fit, while the
 * version text is checked and refused before anything is queued.
 */
#include "VXNetCmdSystem.h"

#include "VXNetCmdFrame.h"

#include "lib_ulink_send_cmd.h"

namespace VXNetCmdHelper {

namespace {

// Counted in QString units, which are UTF-16 code units, not UTF-8 bytes.
constexpr qsizetype kMaxVersionChars = 8;

} // namespace

using frame::post;
using frame::postMade;
using frame::textRecord;

void getVersionInfo(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_chip_version_info_get_cmd);
}

void getFuncSta(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_func_status_get_cmd);
}

void getBasicInfo(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_device_basic_info_get_cmd);
}

void getDeviceAlias(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_device_alias_get_cmd);
}

void restoreFactorySettings(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_restore_factory_settings_set_cmd);
}

void setDeviceAlias(std::shared_ptr<VXNetDevice> device, const QString &alias)
{
    // alias is captured by value, so the caller may change or destroy its string straight after
    // the call.
    postMade(std::move(device), lib_ulink_send_device_alias_set_cmd,
             [alias] { return textRecord(&lib_ulink_device_alias_info::device_alias_name, alias); });
}

void setDeviceVersion(std::shared_ptr<VXNetDevice> device, QString version)
{
    // Returns before the checks, so a null device costs no UTF-8 conversion.
    if (!device)
        return;
    constexpr auto fieldBytes = sizeof(lib_ulink_device_version_info::device_version);
    // The UTF-8 length must stay below the field size, leaving at least one byte unused. Eight
    // characters of three UTF-8 bytes each make 24 bytes, so the character limit alone does not
    // keep the text in.
    if (version.isEmpty() || version.size() > kMaxVersionChars || size_t(version.toUtf8().size()) >= fieldBytes)
        return;
    postMade(std::move(device), lib_ulink_send_device_version_set_cmd,
             [version] { return textRecord(&lib_ulink_device_version_info::device_version, version); });
}

void getDeviceVersion(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_device_version_get_cmd);
}

void getDeviceMode(std::shared_ptr<VXNetDevice> device)
{
    post(std::move(device), lib_ulink_send_device_mode_get_cmd);
}

void setDeviceMode(std::shared_ptr<VXNetDevice> device, int modeType)
{
    post(std::move(device), lib_ulink_send_device_mode_set_cmd, int32_t{modeType});
}

} // namespace VXNetCmdHelper
