// The HID configuration manager's reply parser: every reply a USB device
// sends (its answers to the manager's queries and its own reports) becomes
// the device's state in the settings store, the registry or a signal, and a
// set acknowledgement becomes the query that reads the new value back.

#include "HidConfigManage.h"

#include "app/code/model/device/DeviceControlManage.h"
#include "app/code/model/device/PresetPosManage.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/tool/utils/DeviceTypeUtils.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdAudio.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdPower.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdSystem.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdV1System.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdWifi.h"
#include "frameworks/qt/device/usb_device/platform/UsbHidCtrl.h"

#include <QDebug>

#include <cmath>
#include <type_traits>

// Reports of the older cameras: a 4-byte head of report id 7 whose byte 7
// carries the state; no parse function of their own.
namespace HIDOldCmdHelper {
// The four older-camera heads are matched only in oldStyle(); because headValue() keeps just the
// low 5 bits of the second byte, module 6 would route them to wifi() if they ever reached
// dispatch(), where they are ignored.
inline constexpr VXHidCmdV2Head CMD_GET_HORIZONTAL_STA_OLD_VAL{7, 6, 51, 0};
inline constexpr VXHidCmdV2Head CMD_SET_HORIZONTAL_STA_OLD_VAL{7, 6, 52, 0};
inline constexpr VXHidCmdV2Head CMD_GET_VERTICAL_STA_OLD_VAL{7, 6, 53, 0};
inline constexpr VXHidCmdV2Head CMD_SET_VERTICAL_STA_OLD_VAL{7, 6, 54, 0};
} // namespace HIDOldCmdHelper

namespace VXHidCmdHelper {
// The white-balance calibration report, sent by every camera that calibrates.
inline constexpr VXHidCmdV2Head CMD_SET_WBADJUST_STA_OLD_VAL{7, 6, 116, 0};
} // namespace VXHidCmdHelper

namespace {

using namespace VXHidCmdHelper;

constexpr std::uint8_t kSdCardId = 0;
// LED id that lightSwitch() checks for breathing and power-on effect reports and for the ambient
// switch; kAllLeds is the id whose plain switch state is stored as the fill light's.
constexpr std::uint8_t kFillLightLed = 3;
constexpr std::uint8_t kAllLeds = 255;
// The one device type whose fill light has a limit brightness: the limit is queried, stored or
// reset to 100 only for it, and only it maps LED id 0 to the fill-light switch.
constexpr int kTypeSupplyLimited = 293;

// noquote() makes QString and QByteArray arguments print bare, without surrounding quotes or
// escaped characters, so each reply's log line reads as plain text.
QDebug info()
{
    return qInfo().noquote();
}

// Renders one logged field value as text; the branch is chosen at compile time, so each
// instantiation keeps only the conversion that fits its type.
template <typename T>
QString valueText(const T &value)
{
    // Unary plus promotes small integers such as std::uint8_t to int, so a byte 7 prints as "7"
    // rather than as a control character; enums print their underlying number, floats go through
    // double.
    if constexpr (std::is_same_v<T, QString>)
        return value;
    else if constexpr (std::is_same_v<T, bool>)
        return value ? QStringLiteral("true") : QStringLiteral("false");
    else if constexpr (std::is_enum_v<T>)
        return QString::number(static_cast<qint64>(value));
    else if constexpr (std::is_floating_point_v<T>)
        return QString::number(double(value));
    else
        return QString::number(+value);
}

// One reply's log line: "<constant> <status>.<name>:<value>| <name>:<value>
// ...| ret:<result>".
class ReplyLine
{
public:
    // The status word follows the constant after one space and is skipped when null or empty; e.g.
    // ReplyLine("X") starts as "X success." and ReplyLine("X", "") as "X.".
    ReplyLine(const char *constant, const char *status = "success")
        : text_(QString::fromUtf8(constant))
    {
        if (status && *status)
            text_ += QLatin1Char(' ') + QString::fromUtf8(status);
        text_ += QLatin1Char('.');
    }
    template <typename T>
    ReplyLine &field(const char *name, const T &value)
    {
        // The separator goes only between fields, so the first field follows the dot directly:
        // ReplyLine("A").field("code", 0).log(0) prints "A success.code:0| ret:0".
        if (!first_)
            text_ += QStringLiteral("| ");
        first_ = false;
        text_ += QString::fromUtf8(name) + QLatin1Char(':') + valueText(value);
        // Returning *this lets the callers chain fields on a temporary and end the chain with
        // log().
        return *this;
    }
    // Appends the parse result as the last field and writes the whole line in one call; the object
    // is meant to be used once.
    void log(int ret)
    {
        field("ret", ret);
        info() << text_;
    }

private:
    // Built up in place; nothing is printed until log().
    QString text_;
    // Cleared by the first field() so that only later fields get the "| " separator.
    bool first_ = true;
};

// Stringizes the bare constant name into a literal, so the result can be glued to following
// literals at compile time, as in HID_CMD(X) " success." or HID_CMD(X) "(preview)".
#define HID_CMD(name) "VXHidCmdHelper::" #name

// Packs the four head bytes into one 32-bit key so a whole head is compared in one step and can be
// a case label; e.g. {7, 6, 116, 0} gives 0x07067400. The second byte is masked to its low 5 bits,
// so 0x26 and 0x06 give the same key.
constexpr std::uint32_t headValue(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3)
{
    return std::uint32_t(b0) << 24 | std::uint32_t(b1 & 0x1F) << 16 | std::uint32_t(b2) << 8 | b3;
}

// Same key from a declared head, so the constants and the received bytes are reduced the same way.
constexpr std::uint32_t headValue(const VXHidCmdV2Head &head)
{
    return headValue(head.reportId, head.module, head.sub, head.id);
}

// Version 1 heads are three bytes; this key matches the one parseHidResponseV1 builds from d[0],
// d[1] and d[2].
constexpr std::uint32_t v1HeadValue(const VXHidCmdV1Head &head)
{
    return std::uint32_t(head.reportId) << 16 | std::uint32_t(head.group) << 8 | head.id;
}

// Device types that report per-LED indicator brightness; the numbers are matched as they stand.
bool isLedBrightnessDevice(int type)
{
    return type == 221 || type == 278 || type == 294;
}

bool isLedColorDevice(int type)
{
    return type == 225 || type == 253 || type == 273 || type == 311;
}

// Types that store a single fill-light brightness whatever LED id the reply carries; this set also
// holds kTypeSupplyLimited, which the fill-light color set does not.
bool isFillLightBrightnessDevice(int type)
{
    return type == 239 || type == 293 || type == 297 || type == 301;
}

bool isFillLightColorDevice(int type)
{
    return type == 239 || type == 297 || type == 301;
}

// Types in Color mode that are asked for their color type first, whose reply then picks a palette
// or an RGB read; other types read RGB of LED 0 directly.
bool hasSelectableColorType(int type)
{
    return type == 297 || type == 301;
}

// Only indexes 0 and 2 have their own mic type; 1 and every index from 3 up become Other.
DeviceMicType micTypeOf(std::uint8_t index)
{
    switch (index) {
    case 0:
        return DeviceMicType::BuildInMic;
    case 2:
        return DeviceMicType::ExternalMic;
    default:
        return DeviceMicType::Other;
    }
}

// Both helpers dereference the singleton pointer unchecked and so rely on it existing while
// replies are parsed.
DeviceControlManage &facade()
{
    return *DeviceControlManage::getInstance();
}

VideoDeviceManage &registry()
{
    return *VideoDeviceManage::getInstance();
}

} // namespace

// One reply of one device on its way through the dispatch.
class HidReplyParser
{
public:
    // d points into the caller's QByteArray, so the parser must not outlive the reply it was built
    // from; len is taken as already clamped to the data size.
    HidReplyParser(HidConfigManage &manager, const QString &deviceKey, const QString &extraParam,
                   std::shared_ptr<UsbHidCtrl> ctrl, const VideoDeviceInfo &device, const QByteArray &reply,
                   std::uint16_t len)
        : m(manager), key(deviceKey), extra(extraParam), ctrl(std::move(ctrl)), device(device),
          type(int(device.getDeviceType())), d(reinterpret_cast<const std::uint8_t *>(reply.constData())),
          len(len)
    {
    }

    // Public steps in the order parseHidResponse uses them: the calibration report first, then
    // either the old-style table or the module dispatch, never both.
    void calibrationReport();
    void oldStyle(std::uint32_t head);
    void dispatch(std::uint32_t head);

private:
    // One handler per protocol module; each matches the full head and ignores heads it does not
    // know.
    void power(std::uint32_t head);
    void system(std::uint32_t head);
    void interaction(std::uint32_t head);
    void lightSwitch();
    void lightMode();
    void supply();
    void motor(std::uint32_t head);
    void presetPosMode();
    void video(std::uint32_t head);
    void audio(std::uint32_t head);
    void wifi(std::uint32_t head);
    void sdCard(std::uint32_t head);
    void sdRecordError();

    // Both callbacks are fetched from the manager for this device key at the time of the call, so
    // each follow-up query gets the current one.
    HidCmdCallback callback() { return m.getCallback(key, {}); }
    HidCmdByteCallback byteCallback() { return m.getByteCallback(key, {}); }
    // Falls back to 0 when the device has no control config or no fill-light part.
    quint8 storedLightMode() const
    {
        const auto config = device.getDeviceCtrlConfig();
        return config && config->fillLightConfig ? config->fillLightConfig->lightMode : 0;
    }

    HidConfigManage &m;
    const QString key;
    const QString extra;
    const std::shared_ptr<UsbHidCtrl> ctrl;
    // Device state as it was when the reply arrived; lightMode(), storedLightMode() and
    // sdRecordError() read the stored settings from it.
    const VideoDeviceInfo device;
    // Device type as int, so the file's type tests compare plain numbers.
    const int type;
    const std::uint8_t *const d;
    // Byte count the parse functions may read, never more than the reply holds.
    const std::uint16_t len;
};

// --- entry -------------------------------------------------------------------

void HidConfigManage::parseHidResponse(const QString &deviceKey, const QString &extraParam, QByteArray reply,
                                       std::uint16_t len)
{
    info() << "parseHidResponse---------";
    // A reply whose device has no HID control or is no longer registered is dropped without a log
    // line.
    const auto hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl)
        return;
    const auto device = VideoDeviceManage::getInstance()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    // A length the data does not hold is never read past.
    len = std::uint16_t(std::min<qsizetype>(len, reply.size()));
    // Version 1 devices try the three-byte table first; a reply it does not take (false) falls
    // through to the four-byte parse with the same len.
    if (getHidProtocolVersion(deviceKey) == 1 && parseHidResponseV1(deviceKey, extraParam, reply, len))
        return;
    // Because len was clamped, a claimed len of 64 with a 6-byte reply becomes 6 and stops here; 8
    // bytes cover the head and byte 7, which oldStyle() and calibrationReport() read directly.
    if (reply.isEmpty() || len < 8)
        return;

    const auto *d = reinterpret_cast<const std::uint8_t *>(reply.constData());
    const std::uint32_t head = headValue(d[0], d[1], d[2], d[3]);
    HidReplyParser parser(*this, deviceKey, extraParam, hidCtrl, *device, reply, len);
    // The calibration report is handled for every device type and the flow then goes on:
    // oldStyle() has no case for it, and dispatch() sends module 6 to wifi(), which ignores it, so
    // it has no second effect.
    if (head == headValue(CMD_SET_WBADJUST_STA_OLD_VAL))
        parser.calibrationReport();
    // Old-style devices return here, so none of the module handlers ever sees their replies.
    if (isOldHidCmdDevice(uint(device->getDeviceType()))) {
        parser.oldStyle(head);
        return;
    }
    parser.dispatch(head);
}

void HidReplyParser::calibrationReport()
{
    // A report too short for both values counts as a failed calibration.
    if (len < 12) {
        // Reports false to the listeners even though the device's byte 7 may say otherwise,
        // because the two values cannot be read.
        info() << HID_CMD(CMD_SET_WBADJUST_STA_OLD_VAL) " short report, len:" << len;
        emit m.sigWBCalibrateOver(key, FilterParamKey::WhiteBalance, false);
        return;
    }
    // The values before and after calibration sit at bytes 8–9 and 10–11, so 12 bytes are needed;
    // they are only logged.
    const std::uint16_t before = detail::u16At(d + 8);
    const std::uint16_t after = detail::u16At(d + 10);
    info() << HID_CMD(CMD_SET_WBADJUST_STA_OLD_VAL) " success.beforeVal:" << before << "| afterVal:" << after;
    // The outcome comes from byte 7 alone, compared with the protocol's success code.
    emit m.sigWBCalibrateOver(key, FilterParamKey::WhiteBalance, d[7] == kResultSuccess);
}

void HidReplyParser::oldStyle(std::uint32_t head)
{
    using namespace HIDOldCmdHelper;
    // Get replies carry the reverse state in byte 7, any nonzero value meaning on; set
    // acknowledgements carry no state and instead read the same axis back, whose answer returns
    // through this switch.
    switch (head) {
    case headValue(CMD_GET_HORIZONTAL_STA_OLD_VAL):
        info() << "HIDOldCmdHelper::CMD_GET_HORIZONTAL_STA_OLD_VAL success";
        facade().setReverseStaConfig(key, ReverseType::Horizonal, d[7] != 0);
        break;
    case headValue(CMD_SET_HORIZONTAL_STA_OLD_VAL):
        info() << "HIDOldCmdHelper::CMD_SET_HORIZONTAL_STA_OLD_VAL success";
        m.sendGetReverseSta(key, ReverseType::Horizonal);
        break;
    case headValue(CMD_GET_VERTICAL_STA_OLD_VAL):
        info() << "HIDOldCmdHelper::CMD_GET_VERTICAL_STA_OLD_VAL success";
        facade().setReverseStaConfig(key, ReverseType::Vertical, d[7] != 0);
        break;
    case headValue(CMD_SET_VERTICAL_STA_OLD_VAL):
        info() << "HIDOldCmdHelper::CMD_SET_VERTICAL_STA_OLD_VAL success";
        m.sendGetReverseSta(key, ReverseType::Vertical);
        break;
    default:
        break;
    }
}

void HidReplyParser::dispatch(std::uint32_t head)
{
    // The module number is the masked second byte; e.g. head 0x07067400 gives 6 and goes to
    // wifi(). Modules 7 to 9 and above 10 are ignored.
    switch ((head >> 16) & 0x1F) {
    case 0:
        power(head);
        break;
    case 1:
        system(head);
        break;
    case 2:
        interaction(head);
        break;
    case 3:
        motor(head);
        break;
    case 4:
        video(head);
        break;
    case 5:
        audio(head);
        break;
    case 6:
        wifi(head);
        break;
    case 10:
        sdCard(head);
        break;
    default:
        break;
    }
}

// --- power and system ----------------------------------------------------

void HidReplyParser::power(std::uint32_t head)
{
    // Every case follows one pattern: parse, write one log line whatever the result, and act only
    // when the parse returns 0; set acknowledgements trigger the matching get, and get replies
    // write the store.
    switch (head) {
    case headValue(CMD_GET_BATTERY_LEVEL_VAL): {
        std::uint8_t level = 0;
        const int ret = hidCmdParseGetBatteryLevel(d, len, level);
        ReplyLine(HID_CMD(CMD_GET_BATTERY_LEVEL_VAL)).field("level", level).log(ret);
        if (ret == 0)
            facade().setBatteryLevelConfig(key, level);
        break;
    }
    case headValue(CMD_SET_AUTO_SHUTDOWN_TIME_VAL): {
        std::uint8_t code = 0;
        const int ret = hidCmdParseSetAutoShutdownTime(d, len, code);
        ReplyLine(HID_CMD(CMD_SET_AUTO_SHUTDOWN_TIME_VAL)).field("code", code).log(ret);
        if (ret == 0)
            m.sendGetAutoShutdownTime(key);
        break;
    }
    case headValue(CMD_GET_AUTO_SHUTDOWN_TIME_VAL): {
        bool enable = false;
        std::uint16_t minutes = 0;
        const int ret = hidCmdParseGetAutoShutdownTime(d, len, enable, minutes);
        // The reply gives minutes; the store gets seconds, so 5 minutes is stored as 300.
        ReplyLine(HID_CMD(CMD_GET_AUTO_SHUTDOWN_TIME_VAL)).field("min", minutes).field("enable", enable).log(ret);
        // The store keeps seconds.
        if (ret == 0)
            facade().setAutoShutdownTimeConfig(key, int(minutes) * 60, enable);
        break;
    }
    case headValue(CMD_GET_CHARGE_STA_VAL): {
        std::uint8_t sta = 0;
        const int ret = hidCmdParseGetChargeSta(d, len, sta);
        ReplyLine(HID_CMD(CMD_GET_CHARGE_STA_VAL)).field("sta", sta).log(ret);
        // States 1 and 2 both count as charging; 0 and anything from 3 up are stored as not
        // charging.
        if (ret == 0)
            facade().setIsChargingConfig(key, sta == 1 || sta == 2);
        break;
    }
    case headValue(CMD_SET_AUTO_POWER_ON_VAL): {
        std::uint8_t code = 0;
        const int ret = hidCmdParseSetAutoPowerOn(d, len, code);
        ReplyLine(HID_CMD(CMD_SET_AUTO_POWER_ON_VAL)).field("code", code).log(ret);
        if (ret == 0)
            m.sendGetAutoPowerOn(key, ctrl);
        break;
    }
    case headValue(CMD_GET_AUTO_POWER_ON_VAL): {
        std::uint8_t isAuto = 0;
        const int ret = hidCmdParseGetAutoPowerOn(d, len, isAuto);
        ReplyLine(HID_CMD(CMD_GET_AUTO_POWER_ON_VAL)).field("isAuto", isAuto).log(ret);
        if (ret == 0)
            facade().setIsPowerOnWhenUsbConnectConfig(key, isAuto != 0);
        break;
    }
    default:
        break;
    }
}

void HidReplyParser::system(std::uint32_t head)
{
    switch (head) {
    case headValue(CMD_GET_SN_VAL): {
        LibDeviceType_e chip = 0;
        QString sn;
        const int ret = hidCmdParseGetSn(d, len, chip, sn);
        ReplyLine(HID_CMD(CMD_GET_SN_VAL)).field("packageSn", sn).log(ret);
        if (ret == 0)
            facade().setDeviceSnConfig(key, sn, SnType::PackageSn);
        break;
    }
    case headValue(CMD_GET_VER_VAL): {
        LibDeviceType_e chip = 0;
        std::uint16_t ver = 0;
        const int ret = hidCmdParseGetVer(d, len, chip, ver);
        ReplyLine(HID_CMD(CMD_GET_VER_VAL)).field("hidDeviceType", chip).field("ver", ver).log(ret);
        if (ret != 0)
            break;
        // Each chip's pending version query is cleared by its own key, so a reply for one chip
        // leaves another chip's query pending.
        m.pendingVerQueries_.remove(HidConfigManage::versionQueryKey(key, chip));
        m.setFirmwareVerConfig(key, chip, ver);
        break;
    }
    case headValue(CMD_SET_FACTORY_RESET_VAL): {
        // The acknowledgement ends the grace window whatever it says.
        m.resetPendingKeys_.remove(key);
        // The grace window has already been closed above, so even a reply that does not parse
        // leaves no reset pending.
        std::uint8_t code = 0;
        const int ret = hidCmdParseSetFactoryReset(d, len, code);
        ReplyLine(HID_CMD(CMD_SET_FACTORY_RESET_VAL)).field("code", code).log(ret);
        // Only the protocol's success code means the device was reset; a
        // refusal is a failed reset, not one that restarts.
        if (ret != 0 || code != kResultSuccess) {
            facade().onResetFactoryResult(key, false, false);
            break;
        }
        // The wireless flag is passed only for a successful reset; a failure always reports false
        // for both.
        facade().onResetFactoryResult(key, true, VideoDeviceManage::isWirelessDevice(DeviceType(type)));
        break;
    }
    case headValue(CMD_GET_FUNC_STA_VAL): {
        std::uint32_t sta = 0;
        const int ret = hidCmdParseGetFuncSta(d, len, sta);
        // Bit 0 marks UVC use and bit 3 RIST use; the device counts as used when either is set.
        // E.g. sta 9 gives both, sta 8 only RIST, sta 2 neither.
        const bool uvc = (sta & 1u) != 0;
        const bool rist = (sta & 8u) != 0;
        // The masked values are logged as they are, so a set RIST bit logs as 8, not 1.
        info() << QStringLiteral("VXHidCmdHelper::CMD_GET_FUNC_STA_VA.sta:%1| DEV_FUNC_USING_UVC:%2| "
                                 "DEV_FUNC_USING_RIST:%3| ret:%4")
                      .arg(sta)
                      .arg(sta & 1u)
                      .arg(sta & 8u)
                      .arg(ret);
        if (ret != 0)
            break;
        // Logged and stored only after a parse that returned 0; a failed parse leaves all three
        // registry flags unchanged.
        info() << "deviceKey: " + key + " | isUvcUsed : " << uvc << " | isRistUsed : " << rist;
        registry().updateDeviceIsUsed(key, uvc || rist);
        registry().updateDeviceIsUvcUsed(key, uvc);
        registry().updateDeviceIsRistUsed(key, rist);
        break;
    }
    case headValue(CMD_GET_DEVICE_VER_VAL): {
        std::uint8_t code = 0;
        QString version;
        const int ret = hidCmdParseGetDeviceVer(d, len, code, version);
        ReplyLine(HID_CMD(CMD_GET_DEVICE_VER_VAL)).field("code", code).field("deviceVer", version).log(ret);
        if (ret == 0)
            m.updateFirmwareVersion(key, version);
        break;
    }
    case headValue(CMD_SET_DEVICE_ALIAS_VAL): {
        std::uint8_t code = 0;
        const int ret = hidCmdParseSetDeviceAlias(d, len, code);
        // Success needs both a parse that returned 0 and the success code; the signal below goes
        // out either way, so listeners also learn of a refused rename.
        const bool success = ret == 0 && code == kResultSuccess;
        ReplyLine(HID_CMD(CMD_SET_DEVICE_ALIAS_VAL), success ? "success" : "fail").field("code", code).log(ret);
        emit m.sigSetDeviceAliasResult(key, success);
        // Only an accepted rename is read back; the new alias reaches the store and
        // sigDeviceAliasChanged through the get reply.
        if (success)
            m.sendGetDeviceAlias(key);
        break;
    }
    case headValue(CMD_GET_DEVICE_ALIAS_VAL): {
        std::uint8_t code = 0;
        QString alias;
        const int ret = hidCmdParseGetDeviceAlias(d, len, code, alias);
        ReplyLine(HID_CMD(CMD_GET_DEVICE_ALIAS_VAL)).field("alias", alias).field("code", code).log(ret);
        // A get that does not parse marks the device as not supporting rename, and the stored
        // alias is left as it was.
        if (ret != 0) {
            qWarning().noquote() << "[HidConfigManage] parse get device alias failed -> rename unsupported";
            registry().updateDeviceSupportRename(key, false);
            break;
        }
        facade().setDeviceAliasConfig(key, alias);
        emit m.sigDeviceAliasChanged(key, alias);
        break;
    }
    case headValue(CMD_SET_DEVICE_MODE_VAL): {
        std::uint8_t code = 0;
        const int ret = hidCmdParseSetDeviceMode(d, len, code);
        ReplyLine(HID_CMD(CMD_SET_DEVICE_MODE_VAL)).field("code", code).log(ret);
        if (ret == 0)
            m.sendGetDeviceMode(key);
        break;
    }
    case headValue(CMD_GET_DEVICE_MODE_VAL): {
        std::uint8_t mode = 0;
        const int ret = hidCmdParseGetDeviceMode(d, len, mode);
        ReplyLine(HID_CMD(CMD_GET_DEVICE_MODE_VAL)).field("deviceMode", mode).log(ret);
        if (ret != 0)
            break;
        // Values above 2 are out of the enum's range and are stored as 0; e.g. mode 5 becomes 0
        // before the cast.
        if (mode > 2) {
            info() << "DEVICE_MODE,不在枚举中，重置为Standard";
            mode = 0;
        }
        // DeviceMode is built from a value already limited to 0–2.
        facade().setDeviceModeConfig(key, DeviceMode(mode));
        break;
    }
    default:
        break;
    }
}

// --- interaction: privacy timer, lights, keys ----------------------------

void HidReplyParser::interaction(std::uint32_t head)
{
    switch (head) {
    case headValue(CMD_SET_PRIVACY_TRIGGER_TIME_VAL): {
        std::uint8_t code = 0;
        const int ret = hidCmdParseSetPrivacyTriggerTime(d, len, code);
        ReplyLine(HID_CMD(CMD_SET_PRIVACY_TRIGGER_TIME_VAL)).field("code", code).log(ret);
        if (ret == 0)
            m.sendGetPrivacyTriggerTime(key);
        break;
    }
    case headValue(CMD_GET_PRIVACY_TRIGGER_TIME_VAL): {
        std::uint32_t time = 0;
        const int ret = hidCmdParseGetPrivacyTriggerTime(d, len, time);
        ReplyLine(HID_CMD(CMD_GET_PRIVACY_TRIGGER_TIME_VAL)).field("privacyTime", time).log(ret);
        if (ret == 0)
            facade().setPrivacyTimeConfig(key, int(time));
        break;
    }
    case headValue(CMD_SET_LIGHT_RGB_SWITCH_VAL): {
        std::uint8_t ledId = 0;
        std::uint8_t code = 0;
        const int ret = hidCmdParseSetLightRgbSwitch(d, len, ledId, code);
        ReplyLine(HID_CMD(CMD_SET_LIGHT_RGB_SWITCH_VAL)).field("code", code).field("ret", ret).field("ledId", ledId).log(ret);
        // A switch acknowledgement re-queries the whole light status instead of the one LED named
        // in it.
        if (ret == 0)
            m.queryLightStatus(key, nullptr);
        break;
    }
    case headValue(CMD_GET_LIGHT_RGB_SWITCH_VAL):
        lightSwitch();
        break;
    case headValue(CMD_SET_LIGHT_RGB_COLOR_VAL): {
        std::uint8_t ledId = 0;
        std::uint8_t code = 0;
        const int ret = hidCmdParseSetLightRgbColor(d, len, ledId, code);
        ReplyLine(HID_CMD(CMD_SET_LIGHT_RGB_COLOR_VAL)).field("ledId", ledId).field("code", code).log(ret);
        // The read goes straight through the device's control for the same LED id, with the byte
        // callback and the manager's poll count.
        if (ret == 0)
            hidCmdSendGetLightRgbColor(ctrl.get(), ledId, false, byteCallback(), HidConfigManage::kPollCount);
        break;
    }
    case headValue(CMD_GET_LIGHT_RGB_COLOR_VAL): {
        std::uint8_t ledId = 0;
        std::uint8_t r = 0;
        std::uint8_t g = 0;
        std::uint8_t b = 0;
        const int ret = hidCmdParseGetLightRgbColor(d, len, ledId, r, g, b);
        ReplyLine(HID_CMD(CMD_GET_LIGHT_RGB_COLOR_VAL))
            .field("ledId", ledId)
            .field("redVal", r)
            .field("greenVal", g)
            .field("blueVal", b)
            .log(ret);
        if (ret != 0)
            break;
        // LED-color types store any LED id as the indicator color; fill-light color types store
        // only LED id 0; a type in neither set stores nothing.
        if (isLedColorDevice(type)) {
            facade().setLedIndicatorColorFromRgb(key, r, g, b);
        } else if (isFillLightColorDevice(type)) {
            if (ledId == 0)
                m.setFillLightRgbColorConfig(key, r, g, b);
            else
                info() << "CMD_GET_LIGHT_RGB_COLOR_VAL: live-output report, ignore. ledId:" << int(ledId);
        }
        break;
    }
    case headValue(CMD_SET_LIGHT_RGB_BRIGHTNESS_VAL): {
        std::uint8_t ledId = 0;
        std::uint8_t code = 0;
        const int ret = hidCmdParseSetLightRgbBrightness(d, len, ledId, code);
        ReplyLine(HID_CMD(CMD_SET_LIGHT_RGB_BRIGHTNESS_VAL)).field("ledId", ledId).field("code", code).log(ret);
        if (ret == 0)
            hidCmdSendGetLightRgbBrightness(ctrl.get(), ledId, false, byteCallback(), HidConfigManage::kPollCount);
        break;
    }
    case headValue(CMD_GET_LIGHT_RGB_BRIGHTNESS_VAL): {
        std::uint8_t ledId = 0;
        std::uint8_t brightness = 0;
        const int ret = hidCmdParseGetLightRgbBrightness(d, len, ledId, brightness);
        ReplyLine(HID_CMD(CMD_GET_LIGHT_RGB_BRIGHTNESS_VAL)).field("ledId", ledId).field("brightness", brightness).log(ret);
        if (ret != 0)
            break;
        // LED-brightness types map the LED id to an indicator type; fill-light types store one
        // brightness whatever the LED id; other types store nothing.
        if (isLedBrightnessDevice(type))
            facade().setLedLightConfig(key, fromHidLedIndicator(HidLedIndicatorType(ledId)), brightness);
        else if (isFillLightBrightnessDevice(type))
            m.setFillLightBrightnessConfig(key, brightness);
        break;
    }
    case headValue(CMD_SET_LIGHT_MODE_VAL): {
        std::uint8_t ledId = 0;
        std::uint8_t code = 0;
        const int ret = hidCmdParseSetLightMode(d, len, ledId, code);
        ReplyLine(HID_CMD(CMD_SET_LIGHT_MODE_VAL)).field("ledId", ledId).field("code", code).log(ret);
        if (ret == 0)
            hidCmdSendGetLightMode(ctrl.get(), ledId, false, byteCallback(), HidConfigManage::kPollCount);
        break;
    }
    case headValue(CMD_GET_LIGHT_MODE_VAL):
        lightMode();
        break;
    case headValue(CMD_GET_LIGHT_ADJUST_ALLOW_STA_VAL):
        supply();
        break;
    case headValue(CMD_GET_LIGHT_LIMIT_BRIGHTNESS_VAL): {
        std::uint8_t ledId = 0;
        std::uint8_t limit = 0;
        const int ret = hidCmdParseGetLightLimitBrightness(d, len, ledId, limit);
        ReplyLine(HID_CMD(CMD_GET_LIGHT_LIMIT_BRIGHTNESS_VAL)).field("ledId", ledId).field("limitBrightness", limit).log(ret);
        // Other device types log the limit but never store it.
        if (ret == 0 && type == kTypeSupplyLimited)
            m.setFillLightLimitBrightnessConfig(key, limit);
        break;
    }
    case headValue(CMD_SET_LIGHT_PALETTE_COLOR_VAL): {
        std::uint8_t code = 0;
        const int ret = hidCmdParseSetLightPaletteColor(d, len, code);
        ReplyLine(HID_CMD(CMD_SET_LIGHT_PALETTE_COLOR_VAL)).field("code", code).log(ret);
        if (ret == 0)
            m.sendGetLightPaletteColor(key, ctrl);
        break;
    }
    case headValue(CMD_GET_LIGHT_PALETTE_COLOR_VAL): {
        std::uint16_t h = 0;
        std::uint8_t s = 0;
        std::uint8_t l = 0;
        const int ret = hidCmdParseGetLightPaletteColor(d, len, h, s, l);
        ReplyLine(HID_CMD(CMD_GET_LIGHT_PALETTE_COLOR_VAL)).field("H", h).field("S", s).field("L", l).log(ret);
        if (ret == 0)
            m.setFillLightPaletteColorConfig(key, h, s, l);
        break;
    }
    case headValue(CMD_SET_LIGHT_COLOR_TYPE_VAL): {
        std::uint8_t code = 0;
        const int ret = hidCmdParseSetLightColorType(d, len, code);
        ReplyLine(HID_CMD(CMD_SET_LIGHT_COLOR_TYPE_VAL)).field("code", code).log(ret);
        if (ret == 0)
            m.sendGetLightColorType(key, ctrl);
        break;
    }
    case headValue(CMD_GET_LIGHT_COLOR_TYPE_VAL): {
        std::uint8_t colorType = 0;
        const int ret = hidCmdParseGetLightColorType(d, len, colorType);
        ReplyLine(HID_CMD(CMD_GET_LIGHT_COLOR_TYPE_VAL)).field("colorType", colorType).log(ret);
        if (ret != 0)
            break;
        // The type is stored before the follow-up read, so the color that comes back is handled
        // with the new type already in place.
        m.setFillLightColorTypeConfig(key, LightColorType(colorType));
        // Type 1 reads the palette (HSL) color; every other type reads the RGB color of LED 0.
        if (colorType == 1)
            m.sendGetLightPaletteColor(key, ctrl);
        else
            m.sendGetLightRgbColor(key, ctrl, 0);
        break;
    }
    case headValue(CMD_GET_LIGHT_FAVORITE_COLOR_VAL): {
        QList<HidHslColor> colors;
        const int ret = hidCmdParseGetLightFavoriteColor(d, len, colors);
        ReplyLine(HID_CMD(CMD_GET_LIGHT_FAVORITE_COLOR_VAL)).field("count", colors.size()).log(ret);
        if (ret == 0)
            m.setFillLightFavoriteColorsConfig(key, colors);
        break;
    }
    case headValue(CMD_SET_LIGHT_FAVORITE_COLOR_SAVE_VAL):
    case headValue(CMD_SET_LIGHT_FAVORITE_COLOR_DEL_VAL): {
        // Save and delete share one path: each picks its own parse and log name, and both re-read
        // the whole favorite list.
        const bool save = head == headValue(CMD_SET_LIGHT_FAVORITE_COLOR_SAVE_VAL);
        std::uint8_t code = 0;
        const int ret = save ? hidCmdParseSetLightFavoriteColorSave(d, len, code)
                             : hidCmdParseSetLightFavoriteColorDel(d, len, code);
        ReplyLine(save ? HID_CMD(CMD_SET_LIGHT_FAVORITE_COLOR_SAVE_VAL) : HID_CMD(CMD_SET_LIGHT_FAVORITE_COLOR_DEL_VAL))
            .field("code", code)
            .log(ret);
        if (ret == 0)
            m.sendGetLightFavoriteColor(key, ctrl);
        break;
    }
    case headValue(CMD_SET_KEY_SHORT_FUNC_VAL): {
        std::uint8_t keyId = 0;
        std::uint8_t code = 0;
        const int ret = hidCmdParseSetKeyShortFunc(d, len, keyId, code);
        ReplyLine(HID_CMD(CMD_SET_KEY_SHORT_FUNC_VAL)).field("keyId", keyId).field("code", code).log(ret);
        if (ret == 0)
            m.sendGetKeyShortFunc(key, keyId, ctrl);
        break;
    }
    case headValue(CMD_GET_KEY_SHORT_FUNC_VAL): {
        std::uint8_t keyId = 0;
        std::uint8_t funcId = 0;
        const int ret = hidCmdParseGetKeyShortFunc(d, len, keyId, funcId);
        ReplyLine(HID_CMD(CMD_GET_KEY_SHORT_FUNC_VAL)).field("keyId", keyId).field("funcId", funcId).log(ret);
        // The key id and function id are stored as ints exactly as reported.
        if (ret == 0)
            facade().setSingleClickOfPowerConfig(key, int(keyId), int(funcId));
        break;
    }
    default:
        break;
    }
}

void HidReplyParser::lightSwitch()
{
    std::uint8_t led = 0;
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    const int ret = hidCmdParseGetLightRgbSwitch(d, len, led, r, g, b);
    ReplyLine(HID_CMD(CMD_GET_LIGHT_RGB_SWITCH_VAL))
        .field("ledId", led)
        .field("redSwitch", r)
        .field("greenSwitch", g)
        .field("blueSwitch", b)
        .log(ret);
    if (ret != 0)
        return;
    // On the fill-light LED a red value of 2 marks a breathing-effect report; it is stored as on
    // only when all three are 2, so (2,2,2) gives true and (2,0,0) false.
    if (led == kFillLightLed && r == 2) {
        m.setFillLightBreathingConfig(key, r == 2 && g == 2 && b == 2);
        return;
    }
    // A red value of 3 on the same LED marks the power-on effect, with the same all-three rule.
    if (led == kFillLightLed && r == 3) {
        m.setFillLightPowerOnEffectConfig(key, r == 3 && g == 3 && b == 3);
        return;
    }
    // After the two effect reports every remaining channel must be 0 or 1; anything else is logged
    // and not stored.
    if (r > 1 || g > 1 || b > 1) {
        qWarning().noquote() << "CMD_GET_LIGHT_RGB_SWITCH_VAL: out-of-range switch value, ignore. ledId:" << int(led)
                             << "| rgb:" << int(r) << int(g) << int(b);
        return;
    }
    // The plain fill-light switch counts as on only for exactly (1,0,0).
    const bool redOnly = r == 1 && g == 0 && b == 0;
    // LED 255 stores the fill-light switch as redOnly; LED 3 stores the ambient switch, on only
    // for (1,1,1); LED 0 stores the fill-light switch only for kTypeSupplyLimited; other ids store
    // nothing. E.g. (3,1,0,0) gives ambient off.
    if (led == kAllLeds)
        m.setFillLightSwitchConfig(key, HidLedIndicatorType::FillLight, redOnly);
    else if (led == kFillLightLed)
        m.setFillLightSwitchConfig(key, HidLedIndicatorType::Ambient, r == 1 && g == 1 && b == 1);
    else if (led == 0 && type == kTypeSupplyLimited)
        m.setFillLightSwitchConfig(key, HidLedIndicatorType::FillLight, redOnly);
}

void HidReplyParser::lightMode()
{
    std::uint8_t ledId = 0;
    std::uint8_t mode = 0;
    const int ret = hidCmdParseGetLightMode(d, len, ledId, mode);
    ReplyLine(HID_CMD(CMD_GET_LIGHT_MODE_VAL)).field("ledId", ledId).field("mode", mode).log(ret);
    if (ret != 0)
        return;
    // The stored mode is logged before setFillLightModeConfig runs below, so the line shows the
    // old and the new mode together.
    info() << HID_CMD(CMD_GET_LIGHT_MODE_VAL) " success.newLightMode:" << int(mode) << "| cachedLightMode:"
           << int(storedLightMode());
    // The brightness read is sent for the newly reported mode before that mode is stored.
    m.sendGetLightRgbBrightness(key, ctrl, RepairLightMode(mode));
    // Only Color mode asks for a color: types with a selectable color type ask for the type, whose
    // reply then reads palette or RGB; others read RGB of LED 0.
    if (RepairLightMode(mode) == RepairLightMode::Color) {
        if (hasSelectableColorType(type))
            m.sendGetLightColorType(key, ctrl);
        else
            m.sendGetLightRgbColor(key, ctrl, 0);
    }
    m.setFillLightModeConfig(key, RepairLightMode(mode));
    // The limit brightness belongs only to kTypeSupplyLimited; other types are done here.
    if (type != kTypeSupplyLimited)
        return;
    const auto config = device.getDeviceCtrlConfig();
    // A limit of 100 is what supply() stores when the supply is sufficient, so the limit is read
    // again only when a lower one was stored; the light mode is passed as the second argument, as
    // in supply().
    if (config && config->fillLightConfig && config->fillLightConfig->limitBrightness != 100)
        hidCmdSendGetLightLimitBrightness(ctrl.get(), mode, false, byteCallback(), HidConfigManage::kPollCount);
}

void HidReplyParser::supply()
{
    std::uint8_t sta = 0;
    const int ret = hidCmdParseGetLightAdjustAllowSta(d, len, sta);
    ReplyLine(HID_CMD(CMD_GET_LIGHT_ADJUST_ALLOW_STA_VAL)).field("sta", sta).log(ret);
    if (ret != 0)
        return;
    // For the supply-limited type a nonzero state (insufficient supply) reads the limit for the
    // stored light mode, and 0 stores the full limit of 100 without a query.
    if (type == kTypeSupplyLimited) {
        // An insufficient supply lowers the light's limit: read it back.
        if (sta != 0)
            hidCmdSendGetLightLimitBrightness(ctrl.get(), storedLightMode(), false, byteCallback(),
                                              HidConfigManage::kPollCount);
        else
            m.setFillLightLimitBrightnessConfig(key, 100);
    }
    // Emitted for every device type once the state parses, after any limit handling above.
    emit m.sigElectricSupplyStaChanged(key, sta != 0);
}

// --- motors and gimbal -----------------------------------------------------

void HidReplyParser::motor(std::uint32_t head)
{
    switch (head) {
    case headValue(CMD_SET_MOTOR_POS_VAL): {
        MotorType motorType = 0;
        std::uint8_t code = 0;
        // This acknowledgement is not logged; a reply that does not parse is dropped.
        if (hidCmdParseSetMotorPos(d, len, motorType, code) != 0)
            break;
        // Only motor type 3 schedules a read-back of its position; acknowledgements for the other
        // motors end here.
        if (motorType == 3)
            m.scheduleRollMotorPosRead(key);
        break;
    }
    case headValue(CMD_GET_MOTOR_POS_VAL): {
        MotorType motorType = 0;
        float toPos = 0;
        float curPos = 0;
        const int ret = hidCmdParseGetMotorPos(d, len, motorType, toPos, curPos);
        ReplyLine(HID_CMD(CMD_GET_MOTOR_POS_VAL))
            .field("motorType", motorType)
            .field("toPos", toPos)
            .field("curPos", curPos)
            .log(ret);
        if (ret != 0)
            break;
        // A non-empty extra parameter ties the reply to a preset position, which gets the motor's
        // current position; only without it does motor 3 store the roll angle.
        if (!extra.isEmpty()) {
            PresetPosManage::getInstance()->updateMotorPosOfPresetPos(key, extra, motorType, curPos);
        } else if (motorType == 3) {
            // The roll angle is the target position truncated toward zero, so 12.7 gives 12 and
            // -12.7 gives -12.
            facade().setRollAxisAngleConfig(key, int(std::trunc(toPos)));
        }
        break;
    }
    case headValue(CMD_SET_MOTOR_POWER_ON_DEFAULT_POS_MODE_VAL): {
        std::uint8_t code = 0;
        const int ret = hidCmdParseSetMotorPowerOnDefaultPosMode(d, len, code);
        ReplyLine(HID_CMD(CMD_SET_MOTOR_POWER_ON_DEFAULT_POS_MODE_VAL)).field("code", code).log(ret);
        if (ret == 0)
            m.sendGetMotorPowerOnDefaultPosMode(key);
        break;
    }
    case headValue(CMD_GET_MOTOR_POWER_ON_DEFAULT_POS_MODE_VAL): {
        std::uint8_t mode = 0;
        float yaw = 0;
        float pitch = 0;
        float roll = 0;
        const int ret = hidCmdParseGetMotorPowerOnDefaultPosMode(d, len, mode, yaw, pitch, roll);
        info() << HID_CMD(CMD_GET_MOTOR_POWER_ON_DEFAULT_POS_MODE_VAL) " ret：" << ret << "deviceKey:" << key
               << "defaultPosMode:" << int(mode) << "yawPos:" << yaw << "pitchPos:" << pitch << "rollPos:" << roll;
        // Only the mode is stored; the three default angles are logged and dropped.
        if (ret == 0)
            facade().setPowerOnDefaultPosModeConfig(key, DefaultPosMode(mode));
        break;
    }
    case headValue(CMD_SET_MOTOR_PRESET_POS_MODE_VAL): {
        std::uint8_t code = 0;
        // The acknowledgement is parsed for its code, but neither result is logged or acted on.
        hidCmdParseSetMotorPresetPosMode(d, len, code);
        break;
    }
    case headValue(CMD_GET_MOTOR_PRESET_POS_MODE_VAL):
        presetPosMode();
        break;
    case headValue(CMD_SET_GIMBAL_MODE_VAL): {
        std::uint8_t code = 0;
        const int ret = hidCmdParseSetGimbalMode(d, len, code);
        ReplyLine(HID_CMD(CMD_SET_GIMBAL_MODE_VAL)).field("code", code).log(ret);
        if (ret == 0)
            m.sendGetGimbalMode(key);
        break;
    }
    case headValue(CMD_GET_GIMBAL_MODE_VAL): {
        std::uint8_t mode = 0;
        const int ret = hidCmdParseGetGimbalMode(d, len, mode);
        ReplyLine(HID_CMD(CMD_GET_GIMBAL_MODE_VAL)).field("mode", mode).log(ret);
        if (ret == 0)
            facade().setGimbalModeConfig(key, mode);
        break;
    }
    default:
        break;
    }
}

void HidReplyParser::presetPosMode()
{
    std::uint8_t index = 0;
    std::uint8_t mode = 0;
    float yaw = 0;
    float pitch = 0;
    float roll = 0;
    if (hidCmdParseGetMotorPresetPosMode(d, len, index, mode, yaw, pitch, roll) != 0)
        return;
    // Every report that parses is signalled, before the reset logic below decides anything.
    emit m.sigDefaultPosModeChanged(key, DefaultPosMode(mode));
    // The reset's own answers come back here: one round per report of a
    // mode other than 0, until the device reports 0 again.
    if (mode == 0) {
        // A report of mode 0 ends any reset round for this device, so a later nonzero report can
        // start a new one.
        m.presetModeResetKeys_.remove(key);
        return;
    }
    // A round already running for this key is not started again, so replies arriving during the
    // round cause no further sets.
    if (m.presetModeResetKeys_.contains(key))
        return;
    // The key is inserted before the sets go out, so replies to them find the round already
    // marked.
    m.presetModeResetKeys_.insert(key);
    // Each set reads the motor's mode back.
    for (MotorType motor : {MotorType(1), MotorType(2), MotorType(3)})
        m.sendSetMotorPresetPosMode(key, 0, motor);
}

// --- video -----------------------------------------------------------------

namespace {

// "<constant> parse fail|success|fail.code:<code>| ret:<ret>"
void logVerdict(const char *constant, int ret, std::uint8_t code)
{
    // Three outcomes: a parse result other than 0 logs "parse fail" whatever the code; otherwise
    // the success code logs "success" and any other code logs "fail".
    const char *verdict = ret != 0 ? "parse fail" : code == kResultSuccess ? "success" : "fail";
    ReplyLine(constant, verdict).field("code", code).log(ret);
}

} // namespace

void HidReplyParser::video(std::uint32_t head)
{
    switch (head) {
    case headValue(CMD_SET_FOCUS_MODE_VAL): {
        std::uint8_t code = 0;
        const int ret = hidCmdParseSetFocusMode(d, len, code);
        ReplyLine(HID_CMD(CMD_SET_FOCUS_MODE_VAL)).field("code", code).log(ret);
        if (ret == 0)
            m.sendGetFocusMode(key);
        break;
    }
    case headValue(CMD_GET_FOCUS_MODE_VAL):
    case headValue(CMD_GET_METER_MODE_VAL): {
        // Focus and meter replies share one parse shape; the mode and square go to the manager for
        // focus and to the facade for metering, both typed as FocusMode.
        const bool focus = head == headValue(CMD_GET_FOCUS_MODE_VAL);
        std::uint8_t mode = 0;
        SquareInfo square;
        const int ret = focus ? hidCmdParseGetFocusMode(d, len, mode, square)
                              : hidCmdParseGetMeterMode(d, len, mode, square);
        ReplyLine(focus ? HID_CMD(CMD_GET_FOCUS_MODE_VAL) : HID_CMD(CMD_GET_METER_MODE_VAL))
            .field("mode", mode)
            .field("deviceKey", key)
            .field("square x=", square.x)
            .field("y=", square.y)
            .field("w=", square.w)
            .field("h=", square.h)
            .log(ret);
        if (ret != 0)
            break;
        if (focus)
            m.setFocusModeConfig(key, FocusMode(mode), square);
        else
            facade().setMeterModeConfig(key, FocusMode(mode), square);
        break;
    }
    case headValue(CMD_SET_METER_MODE_VAL): {
        std::uint8_t code = 0;
        const int ret = hidCmdParseSetMeterMode(d, len, code);
        ReplyLine(HID_CMD(CMD_SET_METER_MODE_VAL)).field("code", code).field("deviceKey", key).log(ret);
        if (ret == 0)
            m.sendGetMeterMode(key);
        break;
    }
    case headValue(CMD_GET_REVERSE_STA_VAL): {
        std::uint8_t reverseType = 0;
        std::uint8_t sta = 0;
        const int ret = hidCmdParseGetReverseSta(d, len, reverseType, sta);
        ReplyLine(HID_CMD(CMD_GET_REVERSE_STA_VAL))
            .field("reverseType", reverseType)
            .field("sta", sta)
            .field("deviceKey", key)
            .log(ret);
        if (ret == 0)
            facade().setReverseStaConfig(key, ReverseType(reverseType), sta != 0);
        break;
    }
    case headValue(CMD_SET_REVERSE_STA_VAL): {
        std::uint8_t reverseType = 0;
        std::uint8_t code = 0;
        const int ret = hidCmdParseSetReverseSta(d, len, reverseType, code);
        ReplyLine(HID_CMD(CMD_SET_REVERSE_STA_VAL)).field("code", code).log(ret);
        if (ret == 0)
            m.sendGetReverseSta(key, ReverseType(reverseType));
        break;
    }
    // The three lock acknowledgements are only logged; no state is read back or stored.
    case headValue(CMD_SET_WB_LOCK_STA_VAL):
    case headValue(CMD_SET_EV_LOCK_STA_VAL):
    case headValue(CMD_SET_FOCUS_LOCK_STA_VAL): {
        std::uint8_t code = 0;
        const char *name = nullptr;
        int ret = -1;
        if (head == headValue(CMD_SET_WB_LOCK_STA_VAL)) {
            name = HID_CMD(CMD_SET_WB_LOCK_STA_VAL);
            ret = hidCmdParseSetWbLockSta(d, len, code);
        } else if (head == headValue(CMD_SET_EV_LOCK_STA_VAL)) {
            name = HID_CMD(CMD_SET_EV_LOCK_STA_VAL);
            ret = hidCmdParseSetEvLockSta(d, len, code);
        } else {
            name = HID_CMD(CMD_SET_FOCUS_LOCK_STA_VAL);
            ret = hidCmdParseSetFocusLockSta(d, len, code);
        }
        // The parse result is printed last, with no label.
        info() << name << "deviceKey:" << key << "| code:" << int(code) << ret;
        break;
    }
    case headValue(CMD_REPORT_UVC_ARGS_CHANGED_VAL):
        info() << "[UvcLoadTrace] HID uvc-args-changed report, deviceKey:" << key;
        // The whole report, head included, is copied into a new QByteArray of len bytes and handed
        // on with its length.
        facade().refreshUvcArgs(key, QByteArray(reinterpret_cast<const char *>(d), len), len);
        break;
    case headValue(CMD_SET_HDR_STA_VAL): {
        std::uint8_t code = 0;
        const int ret = hidCmdParseSetHdrSta(d, len, code);
        ReplyLine(HID_CMD(CMD_SET_HDR_STA_VAL)).field("sta", code).log(ret);
        if (ret == 0)
            m.sendGetHdrSta(key, ctrl);
        break;
    }
    case headValue(CMD_GET_HDR_STA_VAL): {
        std::uint8_t sta = 0;
        const int ret = hidCmdParseGetHdrSta(d, len, sta);
        ReplyLine(HID_CMD(CMD_GET_HDR_STA_VAL)).field("sta", sta).log(ret);
        if (ret == 0)
            facade().setIsHdrOpenConfig(key, sta != 0);
        break;
    }
    case headValue(CMD_SET_MULTI_SPECTRAL_VAL): {
        std::uint8_t code = 0;
        const int ret = hidCmdParseSetMultiSpectral(d, len, code);
        // The "(preview)" suffix joins the constant's literal at compile time; this
        // acknowledgement and the matching get below are only logged.
        logVerdict(HID_CMD(CMD_SET_MULTI_SPECTRAL_VAL) "(preview)", ret, code);
        break;
    }
    case headValue(CMD_GET_MULTI_SPECTRAL_VAL): {
        std::uint8_t enable = 0;
        const int ret = hidCmdParseGetMultiSpectral(d, len, enable);
        ReplyLine(HID_CMD(CMD_GET_MULTI_SPECTRAL_VAL) "(preview)").field("enable", enable).log(ret);
        break;
    }
    case headValue(CMD_SET_MULTI_SPECTRAL_FUNC_VAL): {
        std::uint8_t code = 0;
        const int ret = hidCmdParseSetMultiSpectralFunc(d, len, code);
        logVerdict(HID_CMD(CMD_SET_MULTI_SPECTRAL_FUNC_VAL), ret, code);
        // A function acknowledgement that parses triggers the read, whatever its code says.
        if (ret == 0)
            m.sendGetMultiSpectral(key, ctrl);
        break;
    }
    case headValue(CMD_GET_MULTI_SPECTRAL_FUNC_VAL): {
        std::uint8_t enable = 0;
        const int ret = hidCmdParseGetMultiSpectralFunc(d, len, enable);
        ReplyLine(HID_CMD(CMD_GET_MULTI_SPECTRAL_FUNC_VAL)).field("enable", enable).log(ret);
        // Only 1 counts as open; 0 and any other value are stored as closed.
        if (ret == 0)
            facade().setIsMultiSpectralOpenConfig(key, enable == 1);
        break;
    }
    case headValue(CMD_SET_UVC_VIDEO_DIR_VAL): {
        std::uint8_t code = 0;
        const int ret = hidCmdParseSetUvcVideoDir(d, len, code);
        logVerdict(HID_CMD(CMD_SET_UVC_VIDEO_DIR_VAL), ret, code);
        if (ret == 0)
            m.sendGetUvcVideoDir(key, ctrl);
        break;
    }
    case headValue(CMD_GET_UVC_VIDEO_DIR_VAL): {
        std::uint8_t dir = 0;
        const int ret = hidCmdParseGetUvcVideoDir(d, len, dir);
        ReplyLine(HID_CMD(CMD_GET_UVC_VIDEO_DIR_VAL)).field("dir", dir).log(ret);
        if (ret != 0)
            break;
        // Only directions 0 and 1 are stored; any other value is logged and leaves the stored
        // direction unchanged.
        if (dir > 1) {
            qWarning().noquote() << "CMD_GET_UVC_VIDEO_DIR_VAL invalid, keep UI disabled. dir:" << int(dir)
                                 << "ret:" << ret;
            break;
        }
        facade().setUvcVideoDirConfig(key, dir);
        break;
    }
    case headValue(CMD_SET_POWER_LINE_MODE_VAL): {
        std::uint8_t code = 0;
        const int ret = hidCmdParseSetPowerLineMode(d, len, code);
        info() << HID_CMD(CMD_SET_POWER_LINE_MODE_VAL) " success. code:" << int(code) << "| ret:" << ret;
        if (ret == 0)
            m.sendGetPowerLineMode(key, ctrl);
        break;
    }
    case headValue(CMD_GET_POWER_LINE_MODE_VAL): {
        std::uint8_t mode = 0;
        const int ret = hidCmdParseGetPowerLineMode(d, len, mode);
        info() << HID_CMD(CMD_GET_POWER_LINE_MODE_VAL) " success. mode:" << int(mode) << "| ret:" << ret;
        // Mode 0 is stored as true and every other mode as false.
        if (ret == 0)
            facade().setPowerLineModeConfig(key, mode == 0);
        break;
    }
    case headValue(CMD_SET_LUT3D_MODE_VAL): {
        std::uint8_t code = 0;
        const int ret = hidCmdParseSetLut3dMode(d, len, code);
        logVerdict(HID_CMD(CMD_SET_LUT3D_MODE_VAL), ret, code);
        // The signal carries the device's code when the reply parses and 0 when it does not.
        emit m.sigLut3dModeSetResult(key, ret == 0 ? code : 0);
        break;
    }
    case headValue(CMD_GET_LUT3D_MODE_VAL): {
        std::uint8_t mode = 0;
        const int ret = hidCmdParseGetLut3dMode(d, len, mode);
        ReplyLine(HID_CMD(CMD_GET_LUT3D_MODE_VAL)).field("mode", mode).log(ret);
        if (ret == 0)
            emit m.sigLut3dModeRecv(key, mode);
        break;
    }
    case headValue(CMD_GET_UVC_SUPPORT_ZOOM_PARAM_VAL): {
        std::uint8_t added = 0;
        QList<SupportZoomParam> list;
        const int ret = hidCmdParseGetUvcSupportZoomParam(d, len, added, list);
        ReplyLine(HID_CMD(CMD_GET_UVC_SUPPORT_ZOOM_PARAM_VAL)).field("size", list.size()).log(ret);
        // The list goes out by signal only and is not written to the store.
        if (ret == 0)
            emit m.sigUvcSupportZoomParamChanged(key, list);
        break;
    }
    case headValue(CMD_SET_HDMI_VIDEO_DIR_VAL): {
        std::uint8_t code = 0;
        const int ret = hidCmdParseSetHdmiVideoDir(d, len, code);
        logVerdict(HID_CMD(CMD_SET_HDMI_VIDEO_DIR_VAL), ret, code);
        if (ret == 0)
            m.sendGetHdmiVideoDir(key, ctrl);
        break;
    }
    case headValue(CMD_GET_HDMI_VIDEO_DIR_VAL): {
        std::uint8_t dir = 0;
        const int ret = hidCmdParseGetHdmiVideoDir(d, len, dir);
        ReplyLine(HID_CMD(CMD_GET_HDMI_VIDEO_DIR_VAL)).field("dir", dir).log(ret);
        if (ret == 0)
            facade().setHdmiVideoDirConfig(key, dir);
        break;
    }
    case headValue(CMD_GET_HDMI_CONNECT_STATUS_VAL): {
        std::uint8_t status = 0;
        const int ret = hidCmdParseGetHdmiConnectStatus(d, len, status);
        ReplyLine(HID_CMD(CMD_GET_HDMI_CONNECT_STATUS_VAL)).field("status", status).log(ret);
        if (ret == 0)
            facade().setIsHdmiConnectedConfig(key, status == 1);
        break;
    }
    case headValue(CMD_SET_WB_FINE_TUNE_VAL): {
        std::uint8_t code = 0;
        const int ret = hidCmdParseSetWbFineTune(d, len, code);
        logVerdict(HID_CMD(CMD_SET_WB_FINE_TUNE_VAL), ret, code);
        if (ret == 0)
            m.sendGetWbFineTune(key, ctrl);
        break;
    }
    case headValue(CMD_GET_WB_FINE_TUNE_VAL): {
        std::uint8_t protoVal = 0;
        const int ret = hidCmdParseGetWbFineTune(d, len, protoVal);
        // The store keeps the offset from 50: 50 becomes 0, 0 becomes -50, 100 becomes 50.
        ReplyLine(HID_CMD(CMD_GET_WB_FINE_TUNE_VAL)).field("protoVal", protoVal).log(ret);
        // 50 is the device's neutral point.
        if (ret == 0)
            facade().setWbFineTuneConfig(key, int(protoVal) - 50);
        break;
    }
    case headValue(CMD_SET_LOW_LIGHT_STA_VAL): {
        std::uint8_t code = 0;
        const int ret = hidCmdParseSetLowLightSta(d, len, code);
        ReplyLine(HID_CMD(CMD_SET_LOW_LIGHT_STA_VAL)).field("sta", code).log(ret);
        if (ret == 0)
            m.sendGetLowLightSwitch(key, ctrl);
        break;
    }
    case headValue(CMD_GET_LOW_LIGHT_STA_VAL): {
        std::uint8_t sta = 0;
        const int ret = hidCmdParseGetLowLightSta(d, len, sta);
        ReplyLine(HID_CMD(CMD_GET_LOW_LIGHT_STA_VAL)).field("sta", sta).log(ret);
        if (ret == 0)
            facade().setIsLowLightOpenConfig(key, sta != 0);
        break;
    }
    case headValue(CMD_SET_OBJECT_TRACK_VAL): {
        std::uint8_t code = 0;
        const int ret = hidCmdParseSetObjectTrack(d, len, code);
        ReplyLine(HID_CMD(CMD_SET_OBJECT_TRACK_VAL)).field("code", code).log(ret);
        if (ret == 0)
            m.sendGetObjectTrack(key, ctrl);
        break;
    }
    case headValue(CMD_GET_OBJECT_TRACK_VAL): {
        std::uint8_t state = 0;
        std::uint8_t objId = 0;
        float x = 0;
        float y = 0;
        float w = 0;
        float h = 0;
        float conf = 0;
        // Track reports are not logged; one that does not parse is dropped.
        if (hidCmdParseGetObjectTrack(d, len, state, objId, x, y, w, h, conf) != 0)
            break;
        // The state is stored before the signal, so listeners read the new mode from the store
        // when the report arrives.
        facade().setObjectTrackModeConfig(key, state);
        emit facade().sigObjectTrackReport(key, state, objId, x, y, w, h, conf);
        break;
    }
    case headValue(CMD_SET_OBJECT_TRACK_REPORT_VAL): {
        std::uint8_t code = 0;
        const int ret = hidCmdParseSetObjectTrackReport(d, len, code);
        ReplyLine(HID_CMD(CMD_SET_OBJECT_TRACK_REPORT_VAL)).field("code", code).log(ret);
        if (ret == 0)
            m.sendGetObjectTrackReport(key, ctrl);
        break;
    }
    case headValue(CMD_GET_OBJECT_TRACK_REPORT_VAL): {
        std::uint8_t enable = 0;
        const int ret = hidCmdParseGetObjectTrackReport(d, len, enable);
        ReplyLine(HID_CMD(CMD_GET_OBJECT_TRACK_REPORT_VAL)).field("enable", enable).log(ret);
        // The report's enable flag is logged only.
        break;
    }
    case headValue(CMD_SET_GESTURE_RECOG_STA_VAL): {
        std::uint8_t gesture = 0;
        std::uint8_t code = 0;
        const int ret = hidCmdParseSetGestureRecogSta(d, len, gesture, code);
        ReplyLine(HID_CMD(CMD_SET_GESTURE_RECOG_STA_VAL)).field("code", code).log(ret);
        // The acknowledgement names its gesture, so only that gesture's state is read back.
        if (ret == 0)
            m.sendGetGestureRecogSta(key, GestureType(gesture));
        break;
    }
    case headValue(CMD_GET_GESTURE_RECOG_STA_VAL): {
        std::uint8_t gesture = 0;
        std::uint8_t enable = 0;
        const int ret = hidCmdParseGetGestureRecogSta(d, len, gesture, enable);
        ReplyLine(HID_CMD(CMD_GET_GESTURE_RECOG_STA_VAL)).field("gestureType", gesture).field("enable", enable).log(ret);
        if (ret == 0)
            facade().setGestureRecogConfig(key, GestureType(gesture), enable != 0);
        break;
    }
    default:
        break;
    }
}

// --- audio, Wi-Fi, SD card ---------------------------------------------------

void HidReplyParser::audio(std::uint32_t head)
{
    // The set acknowledgements differ only in the query they trigger.
    auto ack = [&](const char *name, int (*parse)(const std::uint8_t *, std::uint16_t, std::uint8_t &),
                   auto followUp) {
        // The ack helper takes a parse function of exactly this three-argument shape and any
        // callable follow-up, run only when the parse returns 0.
        std::uint8_t code = 0;
        const int ret = parse(d, len, code);
        ReplyLine(name).field("code", code).log(ret);
        if (ret == 0)
            followUp();
    };
    // Get replies with a single byte share this path; apply receives the parsed byte only on
    // success.
    auto state = [&](const char *name, const char *field,
                     int (*parse)(const std::uint8_t *, std::uint16_t, std::uint8_t &), auto apply) {
        std::uint8_t value = 0;
        const int ret = parse(d, len, value);
        ReplyLine(name).field(field, value).log(ret);
        if (ret == 0)
            apply(value);
    };
    switch (head) {
    case headValue(CMD_SET_DENOISE_STA_VAL):
        ack(HID_CMD(CMD_SET_DENOISE_STA_VAL), hidCmdParseSetDenoiseSta, [&] {
            // The control is looked up again by key rather than taken from the parser; when none
            // is found the read-back is skipped.
            if (const auto again = m.getUsbHidCtrlByDeviceKey(key))
                hidCmdSendGetDenoiseSta(again.get(), false, callback(), HidConfigManage::kPollCount);
        });
        break;
    case headValue(CMD_GET_DENOISE_STA_VAL):
        state(HID_CMD(CMD_GET_DENOISE_STA_VAL), "sta", hidCmdParseGetDenoiseSta,
              [&](std::uint8_t v) { m.setDenoiseStaConfig(key, v); });
        break;
    case headValue(CMD_SET_MIC_SWITCH_VAL):
        // A mic switch acknowledgement reads the current mic, whose index micTypeOf() maps.
        ack(HID_CMD(CMD_SET_MIC_SWITCH_VAL), hidCmdParseSetMicSwitch, [&] { m.sendGetMicCur(key, ctrl); });
        break;
    case headValue(CMD_SET_MUSIC_MODE_VAL):
        ack(HID_CMD(CMD_SET_MUSIC_MODE_VAL), hidCmdParseSetMusicMode, [&] { m.sendGetMusicMode(key); });
        break;
    case headValue(CMD_GET_MUSIC_MODE_VAL):
        state(HID_CMD(CMD_GET_MUSIC_MODE_VAL), "mode", hidCmdParseGetMusicMode,
              [&](std::uint8_t v) { facade().setMusicModeConfig(key, MusicMode(v)); });
        break;
    case headValue(CMD_GET_MIC_CUR_VAL):
        state(HID_CMD(CMD_GET_MIC_CUR_VAL), "index", hidCmdParseGetMicCur,
              [&](std::uint8_t v) { facade().setDeviceMicTypeConfig(key, micTypeOf(v)); });
        break;
    case headValue(CMD_SET_MIC_MUTE_STA_VAL):
        ack(HID_CMD(CMD_SET_MIC_MUTE_STA_VAL), hidCmdParseSetMicMuteSta, [&] { m.sendGetMicMuteSta(key, ctrl); });
        break;
    case headValue(CMD_GET_MIC_MUTE_STA_VAL):
        state(HID_CMD(CMD_GET_MIC_MUTE_STA_VAL), "sta", hidCmdParseGetMicMuteSta,
              [&](std::uint8_t v) { facade().setDeviceMicIsMuteConfig(key, v != 0); });
        break;
    case headValue(CMD_SET_AUDIO_AGC_STA_VAL):
        ack(HID_CMD(CMD_SET_AUDIO_AGC_STA_VAL), hidCmdParseSetAudioAgcSta, [&] { m.sendGetAudioAgcSta(key, ctrl); });
        break;
    case headValue(CMD_GET_AUDIO_AGC_STA_VAL):
        state(HID_CMD(CMD_GET_AUDIO_AGC_STA_VAL), "sta", hidCmdParseGetAudioAgcSta,
              [&](std::uint8_t v) { facade().setDeviceMicIsAutoGainConfig(key, v != 0); });
        break;
    case headValue(CMD_SET_AUDIO_INPUT_GAIN_VAL):
        ack(HID_CMD(CMD_SET_AUDIO_INPUT_GAIN_VAL), hidCmdParseSetAudioInputGain,
            [&] { m.sendGetAudioInputGain(key, ctrl); });
        break;
    case headValue(CMD_GET_AUDIO_INPUT_GAIN_VAL): {
        // The gain is signed, so negative gains are stored as negative floats; the second argument
        // is always 0.0f.
        signed char gain = 0;
        const int ret = hidCmdParseGetAudioInputGain(d, len, gain);
        ReplyLine(HID_CMD(CMD_GET_AUDIO_INPUT_GAIN_VAL)).field("gain", int(gain)).log(ret);
        if (ret == 0)
            facade().setDeviceMicGainConfig(key, float(gain), 0.0f);
        break;
    }
    default:
        break;
    }
}

void HidReplyParser::wifi(std::uint32_t head)
{
    // The SSID history is expected only through a synchronous query; an asynchronous copy is
    // logged and dropped.
    if (head == headValue(CMD_GET_SSID_HISTORY_VAL)) {
        info() << HID_CMD(CMD_GET_SSID_HISTORY_VAL) " received in async mode (unexpected)";
        return;
    }
    // Station info is the only module-6 reply handled; every other head, including the calibration
    // report, ends here.
    if (head != headValue(CMD_GET_STA_INFO_VAL))
        return;
    StaInfo sta;
    const int ret = hidCmdParseGetStaInfo(d, len, sta);
    // The MAC address bytes are logged as space-separated hex pairs.
    info() << HID_CMD(CMD_GET_STA_INFO_VAL) ",sta:" << int(sta.sta) << "| macAddr:"
           << QByteArray(reinterpret_cast<const char *>(sta.mac), sizeof sta.mac).toHex(' ')
           << "| ssidLen:" << int(sta.ssidLen) << "| ret:" << ret;
    if (ret != 0)
        return;
    // The SSID and signal strength come from the registry's record for this station info, not from
    // the reply bytes directly.
    const WirelessNetworkInfo network = registry().getWirelessNetworkInfoByConnType(sta);
    const QString mac = VideoDeviceManage::formatBssid(sta.mac);
    info() << "macAddrString:" << mac << "| ssid:" << network.getSsid();
    facade().updateDeviceNetworkInfo(key, mac, network.getSsid(), network.getSignalStrength());
}

void HidReplyParser::sdCard(std::uint32_t head)
{
    // The SD acknowledgements carry a card id before the code; the id is parsed but left out of
    // the log line.
    auto ack = [&](const char *name, int (*parse)(const std::uint8_t *, std::uint16_t, std::uint8_t &, std::uint8_t &),
                   auto followUp) {
        std::uint8_t sdcardId = 0;
        std::uint8_t code = 0;
        const int ret = parse(d, len, sdcardId, code);
        ReplyLine(name).field("code", code).log(ret);
        if (ret == 0)
            followUp();
    };
    switch (head) {
    case headValue(CMD_GET_SD_INFO_VAL): {
        std::uint8_t lead = 0;
        SdInfo sd;
        const int ret = hidCmdParseGetSdInfo(d, len, lead, sd);
        ReplyLine(HID_CMD(CMD_GET_SD_INFO_VAL))
            .field("all", quint64(sd.totalSpace))
            .field("used", quint64(sd.usedSpace))
            .field("isMounted", sd.isMount)
            .log(ret);
        // Any nonzero mount flag counts as mounted; the sizes are passed as parsed.
        if (ret == 0)
            m.setSdCardInfoConfig(key, sd.isMount != 0, sd.totalSpace, sd.usedSpace);
        break;
    }
    case headValue(CMD_SET_SD_FORMAT_VAL): {
        std::uint8_t sdcardId = 0;
        std::uint8_t code = 0;
        const int ret = hidCmdParseSetSdFormat(d, len, sdcardId, code);
        ReplyLine(HID_CMD(CMD_SET_SD_FORMAT_VAL)).field("code", code).log(ret);
        // A format counts only with a parse that returned 0 and the success code; every other
        // outcome signals Failed and reads nothing back.
        if (ret != 0 || code != kResultSuccess) {
            emit facade().sigSdFormatted(key, RequestSta::Failed);
            break;
        }
        emit facade().sigSdFormatted(key, RequestSta::Succeeded);
        // After a successful format the card's space figures are read again.
        m.sendGetSdInfo(key, ctrl);
        break;
    }
    case headValue(CMD_SET_SD_RECORD_INFO_VAL):
        ack(HID_CMD(CMD_SET_SD_RECORD_INFO_VAL), hidCmdParseSetSdRecordInfo, [&] { m.sendGetSdRecordInfo(key, ctrl); });
        break;
    case headValue(CMD_GET_SD_RECORD_INFO_VAL): {
        std::uint8_t lead = 0;
        SdRecordParam param;
        const int ret = hidCmdParseGetSdRecordInfo(d, len, lead, param);
        ReplyLine(HID_CMD(CMD_GET_SD_RECORD_INFO_VAL))
            .field("videoWidth", param.videoWidth)
            .field("videoHeight", param.videoHeight)
            .field("videoFps", param.videoFps)
            .log(ret);
        if (ret == 0)
            m.setSdCardRecordInfoConfig(key, param);
        break;
    }
    case headValue(CMD_SET_SD_RECORD_STA_VAL):
        ack(HID_CMD(CMD_SET_SD_RECORD_STA_VAL), hidCmdParseSetSdRecordSta, [&] { m.sendGetSdRecordSta(key, ctrl); });
        break;
    case headValue(CMD_GET_SD_RECORD_STA_VAL): {
        std::uint8_t lead = 0;
        bool recording = false;
        const int ret = hidCmdParseGetSdRecordSta(d, len, lead, recording);
        ReplyLine(HID_CMD(CMD_GET_SD_RECORD_STA_VAL)).field("sta", recording).log(ret);
        if (ret != 0)
            break;
        // The run duration is read only while recording; the status is stored in both cases.
        if (recording)
            m.sendGetSdRecordRunDuration(key, ctrl);
        facade().updateSdRecordSta(key, recording ? RecordSta::Recording : RecordSta::NotRecording);
        break;
    }
    case headValue(CMD_GET_SD_RECORD_ERR_INFO_VAL):
        sdRecordError();
        break;
    case headValue(CMD_GET_SD_RECORD_RUN_DURATION_VAL): {
        std::uint8_t lead = 0;
        int duration = 0;
        const int ret = hidCmdParseGetSdRecordRunDuration(d, len, lead, duration);
        ReplyLine(HID_CMD(CMD_GET_SD_RECORD_RUN_DURATION_VAL)).field("duration", duration).log(ret);
        if (ret == 0)
            facade().setTotalRecordTimeConfig(key, duration);
        break;
    }
    case headValue(CMD_SET_SD_RECORD_SEGMENT_DURATION_VAL): {
        std::uint8_t sdcardId = 0;
        std::uint8_t code = 0;
        const int ret = hidCmdParseSetSdRecordSegmentDuration(d, len, sdcardId, code);
        ReplyLine(HID_CMD(CMD_SET_SD_RECORD_SEGMENT_DURATION_VAL)).field("sdcardId", sdcardId).field("code", code).log(ret);
        if (ret == 0)
            m.sendGetSdRecordSegmentDuration(key, ctrl);
        break;
    }
    case headValue(CMD_GET_SD_RECORD_SEGMENT_DURATION_VAL): {
        std::uint8_t lead = 0;
        std::uint16_t duration = 0;
        const int ret = hidCmdParseGetSdRecordSegmentDuration(d, len, lead, duration);
        ReplyLine(HID_CMD(CMD_GET_SD_RECORD_SEGMENT_DURATION_VAL)).field("duration", duration).log(ret);
        if (ret == 0)
            facade().setSdRecordSegDurationConfig(key, duration);
        break;
    }
    case headValue(CMD_GET_SD_RECORD_SUPPORT_VIDEO_PARAM_VAL): {
        std::uint8_t lead = 0;
        std::uint8_t count = 0;
        QList<SupportVideoParam> list;
        // The count the device reports is logged; the parsed list goes out by signal unchanged.
        const int ret = hidCmdParseGetSdRecordSupportVideoParam(d, len, lead, count, list);
        ReplyLine(HID_CMD(CMD_GET_SD_RECORD_SUPPORT_VIDEO_PARAM_VAL)).field("isize", count).log(ret);
        if (ret == 0)
            emit m.sigSdRecordSupportVideoParamChanged(key, list);
        break;
    }
    default:
        break;
    }
}

void HidReplyParser::sdRecordError()
{
    std::uint8_t lead = 0;
    std::uint8_t errType = 0;
    const int ret = hidCmdParseGetSdRecordErrInfo(d, len, lead, errType);
    ReplyLine(HID_CMD(CMD_GET_SD_RECORD_ERR_INFO_VAL)).field("errType", errType).log(ret);
    if (ret != 0)
        return;
    const auto err = SdRecordErrType(errType);
    // Every error type other than a slow card is shown at once and not stored.
    if (err != SdRecordErrType::SpeedLow) {
        emit facade().sigShowSdCardRecordAbnormalInfo(key, err);
        return;
    }
    // A slow card is always recorded in the settings, recording or not.
    facade().setSdCardSpeedLowConfig(key, true);
    // A slow card matters to the user only while it records.
    const auto record = device.getSdCardRecordInfo();
    // With no record info the warning is not shown; the flag above is still set.
    if (record && record->getSdRecordSta() == RecordSta::Recording)
        emit facade().sigShowSdCardRecordAbnormalInfo(key, err);
}

// --- protocol version 1 ----------------------------------------------------

bool HidConfigManage::parseHidResponseV1(const QString &deviceKey, const QString &, QByteArray reply,
                                         std::uint16_t len)
{
    namespace v1 = VXHidCmdV1Helper;
    // Clamped here as well, so this parse never reads past the data it was given.
    len = std::uint16_t(std::min<qsizetype>(len, reply.size()));
    // Seven bytes is the least this table accepts; a shorter reply returns false and goes on to
    // the four-byte parse.
    if (reply.isEmpty() || len < 7)
        return false;
    const auto *d = reinterpret_cast<const std::uint8_t *>(reply.constData());
    // Three head bytes form the key, matching v1HeadValue().
    const std::uint32_t head = std::uint32_t(d[0]) << 16 | std::uint32_t(d[1]) << 8 | d[2];
    const QString prefix = QStringLiteral(" deviceKey:") + deviceKey;
    int ret = -1;
    switch (head) {
    case v1HeadValue(v1::CMD_GET_VER_VAL): {
        QList<quint32> versions;
        ret = v1::hidCmdParseGetVer(d, len, versions);
        // Version 1 parse functions count any non-negative result as success; an empty list is
        // treated as a failure too.
        if (ret < 0 || versions.isEmpty())
            return false;
        const quint32 first = versions.front();
        // The first entry holds one part per byte: 0x00010203 gives 1.2.3.
        const quint32 major = first >> 16 & 0xFF;
        const quint32 minor = first >> 8 & 0xFF;
        const quint32 patch = first & 0xFF;
        info() << "VXHidCmdV1Helper::CMD_GET_VER_VAL" + prefix
                      + QStringLiteral("| ver:%1.%2.%3").arg(major).arg(minor).arg(patch);
        // The stored number keeps one hexadecimal digit per part, as the
        // version text of the chips is made from it.
        const int packed = int(((major * 16 + minor) * 16 + patch) & 0xFFFF);
        // For 1.2.3 the packed value is (1*16+2)*16+3 = 291, i.e. 0x123; a part above 15 carries
        // into the next digit and the mask keeps 16 bits. The chip argument is always 0.
        setFirmwareVerConfig(deviceKey, 0, packed);
        return true;
    }
    case v1HeadValue(v1::CMD_GET_SN_VAL): {
        QString sn;
        ret = v1::hidCmdParseGetSn(d, len, sn);
        // A serial that does not parse returns false, so the reply is tried by the four-byte parse
        // as well.
        info() << "VXHidCmdV1Helper::CMD_GET_SN_VAL" + prefix + "| packageSn:" + sn + "| ret:" << ret;
        if (ret < 0)
            return false;
        DeviceControlManage::getInstance()->setDeviceSnConfig(deviceKey, sn, SnType::PackageSn);
        return true;
    }
    case v1HeadValue(v1::CMD_SET_FACTORY_RESET_VAL): {
        std::uint8_t code = 0;
        ret = v1::hidCmdParseSetFactoryReset(d, len, code);
        info() << "VXHidCmdV1Helper::CMD_SET_FACTORY_RESET_VAL" + prefix + "| code:" << int(code) << "| ret:" << ret;
        // Version 1 has no success code: a reply that parses is a reset.
        DeviceControlManage::getInstance()->onResetFactoryResult(deviceKey, ret >= 0, false);
        // The reset result was reported above either way; the return value only says whether this
        // table took the reply.
        return ret >= 0;
    }
    default:
        break;
    }

    // A table row ties one lock head to its log name, the field label ("sta" for gets, "code" for
    // sets) and its parse function.
    struct LockRow
    {
        VXHidCmdV1Head head;
        const char *name;
        const char *field;
        int (*parse)(const std::uint8_t *, std::uint16_t, std::uint8_t &);
    };
    // Built once on first use; the six rows cover the get and set of the white-balance, exposure
    // and focus locks.
    static const LockRow locks[] = {
        {v1::CMD_GET_WB_LOCK_STA_VAL, "VXHidCmdV1Helper::CMD_GET_WB_LOCK_STA_VAL", "sta", v1::hidCmdParseGetWbLockSta},
        {v1::CMD_SET_WB_LOCK_STA_VAL, "VXHidCmdV1Helper::CMD_SET_WB_LOCK_STA_VAL", "code", v1::hidCmdParseSetWbLockSta},
        {v1::CMD_GET_EV_LOCK_STA_VAL, "VXHidCmdV1Helper::CMD_GET_EV_LOCK_STA_VAL", "sta", v1::hidCmdParseGetEvLockSta},
        {v1::CMD_SET_EV_LOCK_STA_VAL, "VXHidCmdV1Helper::CMD_SET_EV_LOCK_STA_VAL", "code", v1::hidCmdParseSetEvLockSta},
        {v1::CMD_GET_FOCUS_LOCK_STA_VAL, "VXHidCmdV1Helper::CMD_GET_FOCUS_LOCK_STA_VAL", "sta",
         v1::hidCmdParseGetFocusLockSta},
        {v1::CMD_SET_FOCUS_LOCK_STA_VAL, "VXHidCmdV1Helper::CMD_SET_FOCUS_LOCK_STA_VAL", "code",
         v1::hidCmdParseSetFocusLockSta},
    };
    // Linear search; the first row whose head matches ends the function.
    for (const LockRow &row : locks) {
        if (head != v1HeadValue(row.head))
            continue;
        // The locks are only logged: their state lives in the settings the
        // user chose.
        std::uint8_t value = 0;
        // Whether get or set, the byte is only logged.
        ret = row.parse(d, len, value);
        info() << QString::fromUtf8(row.name) + prefix + "| " + row.field + ":" << int(value) << "| ret:" << ret;
        return ret >= 0;
    }
    // A head in neither the switch nor the table returns false and is parsed as a four-byte reply.
    return false;
}
