/*
 * Builds the system-module requests and reads their replies. Each sender passes its command head,
 * a payload and the caller's sync flag, callback and timeout on to send. The serial-number and
 * version queries first fold the chip's type into the head with withType, and factory reset adapts
 * its one-byte callback with widenCallback. Each parser checks the reply against the matching head
 * through replyIs before reading fields from kPayloadOffset. The two whose replies name a chip
 * type in data[1] pass HeadCheck::Masked. Text fields are decoded as UTF-8, and no state is kept
 * between calls.
 */
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdSystem.h"

#include <QDebug>

#include <cstdlib>

namespace VXHidCmdHelper {
using namespace detail;

int hidCmdSendGetSn(UsbHidCtrl *ctrl, LibDeviceType_e type, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, withType(CMD_GET_SN_VAL, type), {}, sync, std::move(callback), timeout);
}

int hidCmdSendGetVer(UsbHidCtrl *ctrl, LibDeviceType_e type, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, withType(CMD_GET_VER_VAL, type), {}, sync, std::move(callback), timeout);
}

int hidCmdSendSetFactoryReset(UsbHidCtrl *ctrl, std::uint8_t reboot, bool sync, HidCmdByteCallback callback,
                              std::uint8_t timeout)
{
    return send(ctrl, CMD_SET_FACTORY_RESET_VAL, {reboot}, sync, widenCallback(std::move(callback)), timeout);
}

int hidCmdSendGetFuncSta(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_FUNC_STA_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendSetDeviceVerUpd(UsbHidCtrl *ctrl, const QString &text, bool sync, HidCmdCallback callback,
                              std::uint8_t timeout)
{
    // The check counts UTF-8 bytes, not characters, so two three-byte characters pass with 6
    // bytes. The bytes go out as they are, with neither a length byte nor a terminator, and a
    // refused text sends nothing.
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() < 5)
        return -1;
    return send(ctrl, CMD_SET_DEVICE_VER_UPD_VAL, Payload().bytes(bytes.constData(), std::size_t(bytes.size())).data(),
                sync, std::move(callback), timeout);
}

int hidCmdSendGetDeviceVer(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_DEVICE_VER_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendSetDeviceAlias(UsbHidCtrl *ctrl, const QString &alias, bool sync, HidCmdCallback callback,
                             std::uint8_t timeout)
{
    const QByteArray bytes = alias.toUtf8();
    if (bytes.size() > 255)
        return -1;
    // The payload is one length byte and then the text, so "cam" goes out as 3 followed by its 3
    // bytes. An empty alias sends the single byte 0.
    return send(ctrl, CMD_SET_DEVICE_ALIAS_VAL,
                Payload()
                    .u8(static_cast<std::uint8_t>(bytes.size()))
                    .bytes(bytes.constData(), std::size_t(bytes.size()))
                    .data(),
                sync, std::move(callback), timeout);
}

int hidCmdSendGetDeviceAlias(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_DEVICE_ALIAS_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdSendSetDeviceMode(UsbHidCtrl *ctrl, std::uint8_t deviceMode, bool sync, HidCmdCallback callback,
                            std::uint8_t timeout)
{
    return send(ctrl, CMD_SET_DEVICE_MODE_VAL, {deviceMode}, sync, std::move(callback), timeout);
}

int hidCmdSendGetDeviceMode(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_DEVICE_MODE_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdParseGetSn(const std::uint8_t *data, std::uint16_t len, LibDeviceType_e &type, QString &sn)
{
    if (!replyIs(data, len, CMD_GET_SN_VAL, 0, HeadCheck::Masked))
        return -1;
    // The fragment length of the first report, so a serial number never
    // spans two reports.
    const std::uint8_t n = data[7];
    // Rejects a fragment that would run past the end of the bytes actually received, before
    // anything is allocated or copied.
    if (n > len - kPayloadOffset)
        return -1;
    auto *copy = static_cast<char *>(std::malloc(n + 1u));
    if (!copy) {
        qCritical() << "qArrSn is null";
        return -2;
    }
    std::memcpy(copy, data + kPayloadOffset, n);
    copy[n] = '\0';
    type = static_cast<LibDeviceType_e>(getLibDeviceType(data[1]));
    // Decoded with the explicit length n, so a NUL inside the fragment is kept, unlike the version
    // 1 parser, which stops at the first NUL.
    sn = QString::fromUtf8(copy, n);
    std::free(copy);
    return 0;
}

int hidCmdParseGetVer(const std::uint8_t *data, std::uint16_t len, LibDeviceType_e &type, std::uint16_t &ver)
{
    if (!replyIs(data, len, CMD_GET_VER_VAL, 2, HeadCheck::Masked))
        return -1;
    type = static_cast<LibDeviceType_e>(getLibDeviceType(data[1]));
    ver = u16At(data + kPayloadOffset);
    return 0;
}

int hidCmdParseSetFactoryReset(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_FACTORY_RESET_VAL);
}

int hidCmdParseGetFuncSta(const std::uint8_t *data, std::uint16_t len, std::uint32_t &sta)
{
    if (!replyIs(data, len, CMD_GET_FUNC_STA_VAL, 1))
        return -1;
    // Starts from zero and walks every payload byte to the end of the reply, logging each one.
    // Payload bytes 1, 0, 5 give sta 0b101 = 5, and a nonzero byte 32 sets bit 0 again because the
    // shift wraps modulo 32.
    sta = 0;
    for (unsigned k = 0; kPayloadOffset + k < len; ++k) {
        const std::uint8_t value = data[kPayloadOffset + k];
        qDebug().nospace() << "hidCmdParseGetFuncSta.data[" << kPayloadOffset + k << "]:" << value;
        if (value)
            sta |= 1u << (k % 32);
    }
    return 0;
}

int hidCmdParseSetDeviceVerUpd(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_DEVICE_VER_UPD_VAL);
}

int hidCmdParseGetDeviceVer(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code, QString &ver)
{
    if (!replyIs(data, len, CMD_GET_DEVICE_VER_VAL, 1))
        return -1;
    const std::uint8_t result = data[kPayloadOffset];
    // A failure result still counts as success for the parser: the caller gets the code and the
    // placeholder version, and no further length is required.
    if (result != kResultSuccess) {
        code = result;
        ver = QStringLiteral("0.0.0");
        return 0;
    }
    // Success needs the result byte plus at least 5 version bytes, so "1.2.3" fits exactly. The
    // version text is everything after the result byte.
    if (len < kPayloadOffset + 6)
        return -1;
    code = result;
    ver = QString::fromUtf8(reinterpret_cast<const char *>(data + kPayloadOffset + 1), len - kPayloadOffset - 1);
    return 0;
}

int hidCmdParseSetDeviceAlias(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_DEVICE_ALIAS_VAL);
}

int hidCmdParseGetDeviceAlias(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code, QString &alias)
{
    if (!replyIs(data, len, CMD_GET_DEVICE_ALIAS_VAL, 1))
        return -1;
    // code is written before the result check, so the caller can read the device's failure code
    // even though -1 is returned. The alias is every byte after the result code, with no length
    // byte in front.
    code = data[kPayloadOffset];
    if (code != kResultSuccess)
        return -1;
    alias = QString::fromUtf8(reinterpret_cast<const char *>(data + kPayloadOffset + 1), len - kPayloadOffset - 1);
    return 0;
}

int hidCmdParseSetDeviceMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_DEVICE_MODE_VAL);
}

int hidCmdParseGetDeviceMode(const std::uint8_t *data, std::uint16_t len, std::uint8_t &deviceMode)
{
    return parseByte(data, len, CMD_GET_DEVICE_MODE_VAL, deviceMode);
}

} // namespace VXHidCmdHelper
