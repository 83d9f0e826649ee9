/*
 * Sets and reads the device clock as fixed-width text. Outgoing text is checked against the
 * 19-character pattern before anything is sent. Incoming replies start with a status byte, and the
 * text follows only when that byte is 0.
 */
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdRtc.h"

#include <QDateTime>
#include <QRegularExpression>

namespace VXHidCmdHelper {
using namespace detail;

namespace {
// 19 is the length of yyyy-MM-dd HH:mm:ss: four digits for the year, five two-digit fields, two
// dashes, a space and two colons.
constexpr unsigned kRtcTextLen = 19;
const QString kRtcFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Checks shape only, so 9999-99-99 99:99:99 is accepted.
bool isRtcText(const QString &time)
{
    // ASCII digits only, so that the text is exactly 19 bytes on the wire.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}")));
    return pattern.match(time).hasMatch();
}
} // namespace

QString currentRtcTimeString()
{
    return QDateTime::currentDateTime().toString(kRtcFormat);
}

QString currentRtcTimeStringUtc()
{
    return QDateTime::currentDateTimeUtc().toString(kRtcFormat);
}

int hidCmdSendSetRtcTime(UsbHidCtrl *ctrl, const QString &time, bool sync, HidCmdCallback callback,
                         std::uint8_t timeout)
{
    // A null ctrl or malformed text returns -1 without sending.
    if (!ctrl || !isRtcText(time))
        return -1;
    // Because the pattern admits only ASCII, the UTF-8 text is exactly 19 bytes.
    const QByteArray text = time.toUtf8();
    return send(ctrl, CMD_SET_RTC_TIME_VAL, Payload().bytes(text.constData(), std::size_t(text.size())).data(), sync,
                std::move(callback), timeout);
}

int hidCmdSendGetRtcTime(UsbHidCtrl *ctrl, bool sync, HidCmdCallback callback, std::uint8_t timeout)
{
    return send(ctrl, CMD_GET_RTC_TIME_VAL, {}, sync, std::move(callback), timeout);
}

int hidCmdParseSetRtcTime(const std::uint8_t *data, std::uint16_t len, std::uint8_t &code)
{
    return hidCmdParseOneByte(data, len, code, CMD_SET_RTC_TIME_VAL);
}

int hidCmdParseGetRtcTime(const std::uint8_t *data, std::uint16_t len, std::uint8_t &status, QString &time)
{
    if (!replyIs(data, len, CMD_GET_RTC_TIME_VAL, 1))
        return -1;
    const std::uint8_t *p = data + kPayloadOffset;
    // A nonzero status returns 0 and leaves time untouched, so callers must test status before
    // using time.
    if (p[0] != 0) {
        status = p[0];
        return 0;
    }
    // With status 0 the reply needs 19 more bytes. If they are missing, the result is -1 and
    // status is not written.
    if (len < kPayloadOffset + 1 + kRtcTextLen)
        return -1;
    status = 0;
    time = QString::fromUtf8(reinterpret_cast<const char *>(p + 1), kRtcTextLen);
    return 0;
}

} // namespace VXHidCmdHelper
