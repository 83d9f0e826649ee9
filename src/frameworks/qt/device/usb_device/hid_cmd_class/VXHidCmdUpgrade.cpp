/*
 * Sends the upgrade handshake messages and reads their acknowledgements. Start, finish and the
 * cmd6 query go out with an empty payload under a fixed head. Trigger and end first fold the
 * chip's device type into the head with withType, and their replies go through parseChipAck, which
 * hands back the type the reply names together with the result code. Nothing is stored between
 * calls, so keeping the steps in order is left to the caller.
 */
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdUpgrade.h"

namespace VXHidCmdHelper {
using namespace detail;

namespace {
// Checks the head with HeadCheck::Masked, as the type-bearing system replies do. It then takes the
// chip type from data[1] through getLibDeviceType and the result code from the first payload byte.
int parseChipAck(const std::uint8_t *data, std::uint16_t len, const VXHidCmdV2Head &head, LibDeviceType_e &type,
                 std::uint8_t &code)
{
    if (!replyIs(data, len, head, 1, HeadCheck::Masked))
        return -1;
    type = static_cast<LibDeviceType_e>(getLibDeviceType(data[1]));
    code = data[kPayloadOffset];
    return 0;
}
} // namespace

int hidCmdSendSetUpgradeStart(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_SET_UPGRADE_START_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendSetUpgradeTrigger(UsbHidCtrl *ctrl, LibDeviceType_e type, bool sync, HidCmdCallback callback,
                                std::uint8_t timeout)
{
    return send(ctrl, withType(CMD_SET_UPGRADE_TRIGGER_VAL, type), {}, sync, std::move(callback), timeout);
}

int hidCmdSendSetUpgradeEnd(UsbHidCtrl *ctrl, LibDeviceType_e type, bool sync, HidCmdCallback callback,
                            std::uint8_t timeout)
{
    return send(ctrl, withType(CMD_SET_UPGRADE_END_VAL, type), {}, sync, std::move(callback), timeout);
}

int hidCmdSendSetUpgradeFinish(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_SET_UPGRADE_FINISH_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendGetUpgradeCmd6(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_UPGRADE_CMD6_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdParseSetUpgradeStart(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_UPGRADE_START_VAL);
}

int hidCmdParseSetUpgradeTrigger(const std::uint8_t *data, std::uint16_t len, LibDeviceType_e &type, std::uint8_t &code)
{
    return parseChipAck(data, len, CMD_SET_UPGRADE_TRIGGER_VAL, type, code);
}

int hidCmdParseSetUpgradeEnd(const std::uint8_t *data, std::uint16_t len, LibDeviceType_e &type, std::uint8_t &code)
{
    return parseChipAck(data, len, CMD_SET_UPGRADE_END_VAL, type, code);
}

int hidCmdParseSetUpgradeFinish(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_UPGRADE_FINISH_VAL);
}

// The single payload byte is handed back through parseByte without interpretation.
int hidCmdParseGetUpgradeCmd6(const std::uint8_t *data, std::uint16_t len, std::uint8_t &value)
{
    return parseByte(data, len, CMD_GET_UPGRADE_CMD6_VAL, value);
}

} // namespace VXHidCmdHelper
