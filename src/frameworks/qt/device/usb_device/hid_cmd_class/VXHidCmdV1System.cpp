/*
 * Builds the version 1 requests and reads their replies, working on raw byte offsets rather than
 * the version 2 helpers. Requests go through sendEmpty or sendState, which refuse a null ctrl and
 * otherwise call hidCmdSend with either no payload or a single state byte. Replies that carry one
 * result or state byte go to hidCmdParseOneByte. The version list and the serial number are read
 * here, after headIs matches the first three bytes against the command head, with their data
 * starting at byte 7.
 */
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdV1System.h"

#include <QDebug>

#include <cstdlib>
#include <cstring>

namespace VXHidCmdV1Helper {
namespace {
int sendEmpty(UsbHidCtrl *ctrl, const VXHidCmdV1Head &head, bool sync, HidCmdCallback callback,
              std::uint8_t timeout)
{
    // A null ctrl returns -1 without calling hidCmdSend, so the moved-in callback is destroyed
    // unused.
    if (!ctrl)
        return -1;
    return hidCmdSend(ctrl, head, nullptr, 0, sync, std::move(callback), timeout);
}

int sendState(UsbHidCtrl *ctrl, const VXHidCmdV1Head &head, std::uint8_t state, bool sync,
              HidCmdCallback callback, std::uint8_t timeout)
{
    if (!ctrl)
        return -1;
    return hidCmdSend(ctrl, head, &state, 1, sync, std::move(callback), timeout);
}

// Reads data[0] to data[2] unchecked. Its callers test data for null and len for at least 7 first,
// and the order of the || operands makes those tests run before it.
bool headIs(const std::uint8_t *data, const VXHidCmdV1Head &head)
{
    return VXHidCmdV1Head(data[0], data[1], data[2]) == head;
}
} // namespace

int hidCmdSendGetVer(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return sendEmpty(ctrl, CMD_GET_VER_VAL, sync, std::move(callback), timeout);
}

int hidCmdSendGetSn(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return sendEmpty(ctrl, CMD_GET_SN_VAL, sync, std::move(callback), timeout);
}

int hidCmdSendSetFactoryReset(UsbHidCtrl *ctrl, bool sync, HidCmdByteCallback callback, std::uint8_t timeout)
{
    if (!ctrl)
        return -1;
    return sendEmpty(ctrl, CMD_SET_FACTORY_RESET_VAL, sync, VXHidCmdHelper::widenCallback(std::move(callback)),
                     timeout);
}

int hidCmdSendGetWbLockSta(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return sendEmpty(ctrl, CMD_GET_WB_LOCK_STA_VAL, sync, std::move(callback), timeout);
}

int hidCmdSendSetWbLockSta(UsbHidCtrl *ctrl, std::uint8_t state, bool sync, HidCmdCallback callback,
                           std::uint8_t timeout)
{
    return sendState(ctrl, CMD_SET_WB_LOCK_STA_VAL, state, sync, std::move(callback), timeout);
}

int hidCmdSendGetEvLockSta(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return sendEmpty(ctrl, CMD_GET_EV_LOCK_STA_VAL, sync, std::move(callback), timeout);
}

int hidCmdSendSetEvLockSta(UsbHidCtrl *ctrl, std::uint8_t state, bool sync, HidCmdCallback callback,
                           std::uint8_t timeout)
{
    return sendState(ctrl, CMD_SET_EV_LOCK_STA_VAL, state, sync, std::move(callback), timeout);
}

int hidCmdSendGetFocusLockSta(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return sendEmpty(ctrl, CMD_GET_FOCUS_LOCK_STA_VAL, sync, std::move(callback), timeout);
}

int hidCmdSendSetFocusLockSta(UsbHidCtrl *ctrl, std::uint8_t state, bool sync, HidCmdCallback callback,
                              std::uint8_t timeout)
{
    return sendState(ctrl, CMD_SET_FOCUS_LOCK_STA_VAL, state, sync, std::move(callback), timeout);
}

int hidCmdParseGetVer(const std::uint8_t *data, std::uint16_t len, QList<quint32> &versions)
{
    // The list is cleared first, so after any -1 the caller holds an empty list rather than stale
    // entries.
    versions.clear();
    // len == 7 refuses a reply that carries no versions, and the modulo test refuses a trailing
    // partial triple: len 13 gives two versions, while len 12 fails.
    if (!data || len < 7 || !headIs(data, CMD_GET_VER_VAL) || len == 7 || (len - 7) % 3 != 0)
        return -1;
    // Counted from the length given, not from the header's total length.
    for (std::uint16_t i = 7; i + 2 < len; i += 3)
        versions.append(quint32(data[i]) << 16 | quint32(data[i + 1]) << 8 | data[i + 2]);
    return 0;
}

int hidCmdParseGetSn(const std::uint8_t *data, std::uint16_t len, QString &sn)
{
    // data[6] is the fragment length, and it is tested against the bytes actually received before
    // any copy.
    if (!data || len < 7 || !headIs(data, CMD_GET_SN_VAL) || data[6] > len - 7)
        return -1;
    const std::uint8_t fragLen = data[6];
    auto *copy = static_cast<char *>(std::malloc(fragLen + 1u));
    if (!copy) {
        qCritical() << "qArrSn is null";
        return -2;
    }
    std::memcpy(copy, data + 7, fragLen);
    copy[fragLen] = '\0';
    // strlen stops at the first NUL, so an 8-byte fragment holding "AB" followed by zeros gives
    // "AB". The added terminator bounds strlen when the fragment has no NUL of its own.
    sn = QString::fromUtf8(copy, qsizetype(std::strlen(copy)));
    std::free(copy);
    return 0;
}

int hidCmdParseSetFactoryReset(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_FACTORY_RESET_VAL);
}

int hidCmdParseGetWbLockSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &state)
{
    return hidCmdParseOneByte(data, len, state, CMD_GET_WB_LOCK_STA_VAL);
}

int hidCmdParseSetWbLockSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_WB_LOCK_STA_VAL);
}

int hidCmdParseGetEvLockSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &state)
{
    return hidCmdParseOneByte(data, len, state, CMD_GET_EV_LOCK_STA_VAL);
}

int hidCmdParseSetEvLockSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_EV_LOCK_STA_VAL);
}

int hidCmdParseGetFocusLockSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &state)
{
    return hidCmdParseOneByte(data, len, state, CMD_GET_FOCUS_LOCK_STA_VAL);
}

int hidCmdParseSetFocusLockSta(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_FOCUS_LOCK_STA_VAL);
}

} // namespace VXHidCmdV1Helper
