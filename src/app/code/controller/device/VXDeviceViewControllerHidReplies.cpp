// The cameras' answers to the controller's HID requests. Each report is
// matched to the camera that sent it and to its command head; its handler
// stores the value in the camera's cached record, shows it when the camera
// is the controlled one, re-reads a value the camera acknowledged, and moves
// the camera's pending restore chain on.

#include "VXDeviceViewController.h"

#include "app/code/tool/utils/DeviceTypeUtils.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "frameworks/qt/device/usb_device/UsbLegacyCmd.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdAudio.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdInteraction.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdMotor.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdSystem.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdVideo.h"
#include "frameworks/qt/device/usb_device/platform/UsbHidCtrl.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace {

// Timeout passed to the HID send that gives a camera without a power-on position its current one;
// it fits the helper's uint8_t timeout parameter.
constexpr std::uint8_t kHidSendTimeout = 50;
// Delay after the last filter-change status report before the controlled camera's parameters are
// reloaded; each new report restarts it, so a burst of reports leads to one reload.
constexpr int kFilterChangeSettleMs = 1000;
// Filter index announced through sigActiveFilterChanged when a status report says sharpness,
// saturation or brightness changed.
constexpr int kStatusFilterIndex = 6;
// Device mode answers are taken from this camera type only.
constexpr int kDeviceModeType = 0x00C0;
// A white-balance calibration ended successfully.
constexpr std::uint8_t kCalibrationDone = 0x20;

// Version-1 reports carry their value here.
constexpr int kV1ValueOffset = 7;
// Version-2 status reports carry their flags from here on.
constexpr qsizetype kStatusFlagsOffset = 8;

using Head = std::array<std::uint8_t, 4>;

// Heads are compared with the first four bytes of a report; these four get handling of their own
// before, or instead of, the reply table.
constexpr Head kCalibrationHead{7, 6, 116, 0};
constexpr Head kStatusReportHead{9, 4, 0, 17};
constexpr Head kLightColorHead{9, 2, 2, 3};
constexpr Head kDeviceModeHead{9, 1, 1, 1};

// The bytes of a report that both arrived and were announced; a length
// beyond what arrived is never read.
struct Report
{
    // Points into the QByteArray it was built from, so it is valid only while that array is alive
    // and unchanged.
    const std::uint8_t *data = nullptr;
    std::uint16_t length = 0;
};

// Takes the smallest of the announced length, the bytes actually held and 0xFFFF; for example, an
// announced 64 with 20 bytes held gives 20, and 70000 with 70000 held gives 65535.
Report reportOf(const QByteArray &bytes, std::size_t length)
{
    const std::size_t usable = std::min({length, static_cast<std::size_t>(bytes.size()), std::size_t{0xFFFF}});
    return {reinterpret_cast<const std::uint8_t *>(bytes.constData()), static_cast<std::uint16_t>(usable)};
}

// Reads four bytes without checking, so the caller must have made sure the report is at least four
// bytes long; the dispatcher requires eight.
Head headOf(const Report &report)
{
    return {report.data[0], report.data[1], report.data[2], report.data[3]};
}

using OneByteParse = int (*)(const std::uint8_t *, std::uint16_t, std::uint8_t &);

// Parses a report whose payload is one byte, with the logs before and
// after; the byte when the report is the expected one.
std::optional<std::uint8_t> parseOneByte(const QByteArray &data, std::size_t length, OneByteParse parse,
                                         const char *before, const char *after)
{
    // A null before message skips the first log line, which the meter-mode and lock-status readers
    // use.
    if (before)
        qDebug() << before;
    const Report report = reportOf(data, length);
    std::uint8_t value = 0;
    // The helper returns 0 on success and writes the payload byte into value.
    const int result = parse(report.data, report.length, value);
    qDebug() << after << result << value;
    // The optional is engaged whenever parsing succeeds, even when the byte is 0, so callers that
    // test it in a condition are testing the parse result and not the byte.
    if (result != 0)
        return std::nullopt;
    return value;
}

// A focus or metering mode as the camera reports it.
FocusWay focusWayOfMode(std::uint8_t mode)
{
    // Mode 1 is Face and 2 is Custom; 0 and any other byte, including values the camera may add
    // later, fall back to Center.
    switch (mode) {
    case 1:
        return FocusWay::Face;
    case 2:
        return FocusWay::Custom;
    default:
        return FocusWay::Center;
    }
}

using ReplySlot = void (VXDeviceViewController::*)(QByteArray, size_t, uint);

// One row of the reply table: a report whose four-byte head equals head is passed whole to the
// member function slot, together with the camera index.
struct V2Reply
{
    Head head;
    ReplySlot slot;
};

} // namespace

// --- the dispatcher

void VXDeviceViewController::onHidDataRecv(ushort vid, ushort pid, QString sn, QByteArray pData, size_t length)
{
    // Matches the sender to a known camera by vendor id, product id and serial number; the first
    // camera that matches all three wins.
    qDebug() << "控制器getHidDataRecv" << vid << pid << sn;
    std::optional<quint32> deviceIndex;
    for (const VXUsbDevice &device : UsbDeviceManager::getInstance()->getVxUsbDevices()) {
        if (device.vendorId == vid && device.productId == pid && QString::fromStdString(device.serialNumber) == sn) {
            deviceIndex = device.index;
            break;
        }
    }
    if (!deviceIndex) {
        qWarning() << "无法找到匹配的设备，可能是一个未知设备";
        return;
    }
    // Reports shorter than eight bytes are dropped before any byte is read, which also covers the
    // four-byte head and the value at offset 7.
    const Report report = reportOf(pData, length);
    if (report.length < 8)
        return;
    const uint index = *deviceIndex;
    const Head head = headOf(report);
    // The calibration result comes the same way from every camera type.
    if (head == kCalibrationHead)
        onSetWbAdjust(index, report.data[kV1ValueOffset], 0, 0);

    // Version-1 cameras answer with heads whose first, second and fourth bytes are 7, 6 and 0; in
    // each pair of codes the first stores byte 7 as a flag and the second asks the camera for the
    // value again.
    if (isHidV1Device(pid)) {
        const bool value = report.data[kV1ValueOffset] != 0;
        if (head[0] != 7 || head[1] != 6 || head[3] != 0)
            return;
        switch (head[2]) {
        case 51:
            updateReverseSta(ReverseType::Horizonal, value, index);
            break;
        case 52:
            getDeviceReverseSta(ReverseType::Horizonal, index);
            break;
        case 53:
            updateReverseSta(ReverseType::Vertical, value, index);
            break;
        case 54:
            getDeviceReverseSta(ReverseType::Vertical, index);
            break;
        case 110:
            updateLockSta(value, index, FilterParamKey::WhiteBalance);
            break;
        case 111:
            getWbLockSta(index);
            break;
        case 112:
            updateLockSta(value, index, FilterParamKey::EV);
            break;
        case 113:
            getEvLockSta(index);
            break;
        case 114:
            updateLockSta(value, index, FilterParamKey::Focus);
            break;
        case 115:
            getFocusLockSta(index);
            // Only the focus-lock pair advances the restore chain on this path, the same as
            // onSetFocusLockSta does for version-2 cameras.
            syncUpdateHid(HidStep::FocusLock, index);
            break;
        default:
            break;
        }
        return;
    }

    // The status, light-colour and device-mode checks come before the table scan, so a status
    // report never reaches a table row.
    if (head == kStatusReportHead) {
        qDebug() << "uvc status refresh";
        onUVCArgsRefresh(pData, length, index);
        return;
    }
    if (head == kLightColorHead) {
        std::uint8_t led = 0;
        std::uint8_t red = 0;
        std::uint8_t green = 0;
        std::uint8_t blue = 0;
        // The LED index is parsed but not used; only the RGB triple is mapped to a light type, and
        // a failed parse emits nothing.
        if (VXHidCmdHelper::hidCmdParseGetLightRgbColor(report.data, report.length, led, red, green, blue) == 0)
            emit sigUpdateLightStatus(lightTypeFromRgb(red, green, blue));
        return;
    }
    // This matches the same head as the onGetDeviceMode row, so mode answers from other camera
    // types are dropped, while set acknowledgements with head {9, 1, 1, 0} still pass.
    if (head == kDeviceModeHead && static_cast<int>(getDeviceType(index)) != kDeviceModeType)
        return;

    using C = VXDeviceViewController;
    // Built once, on first use; lookup is a linear scan, and a head that matches no row is ignored
    // without a log line.
    static const V2Reply replies[] = {
        {{9, 1, 1, 0}, &C::onSetDeviceMode},      {{9, 1, 1, 1}, &C::onGetDeviceMode},
        {{9, 2, 1, 0}, &C::onSetPrivacyTime},     {{9, 2, 1, 1}, &C::onGetPrivacyTime},
        {{9, 3, 1, 19}, &C::onSetDefaultPos},     {{9, 3, 1, 20}, &C::onGetDefaultPosMode},
        {{9, 3, 1, 21}, &C::onSetPresetPosMode},  {{9, 3, 1, 22}, &C::onGetPresetPosMode},
        {{9, 4, 0, 1}, &C::onSetFocusMode},       {{9, 4, 0, 2}, &C::onGetFocusMode},
        {{9, 4, 0, 7}, &C::onGetReverseSta},      {{9, 4, 0, 8}, &C::onSetReverseSta},
        {{9, 4, 0, 9}, &C::onSetWbLockSta},       {{9, 4, 0, 10}, &C::onGetWbLockSta},
        {{9, 4, 0, 11}, &C::onSetEvLockSta},      {{9, 4, 0, 12}, &C::onGetEvLockSta},
        {{9, 4, 0, 13}, &C::onSetFocusLockSta},   {{9, 4, 0, 14}, &C::onGetFocusLockSta},
        {{9, 4, 2, 0}, &C::onSetGestureRecogSta}, {{9, 4, 2, 1}, &C::onGetGestureRecogSta},
        {{9, 5, 0, 3}, &C::onSetMusicMode},       {{9, 5, 0, 4}, &C::onGetMusicMode},
    };
    for (const V2Reply &reply : replies) {
        if (reply.head == head) {
            (this->*reply.slot)(pData, length, index);
            return;
        }
    }
}

void VXDeviceViewController::onSetWbAdjust(uint deviceIndex, uchar sta, int, int)
{
    // Any status other than kCalibrationDone, including 0, is reported as a failed calibration.
    emit sigWBCalibrateOver(FilterParamKey::WhiteBalance, deviceIndex, sta == kCalibrationDone);
}

// --- acknowledgements: each re-reads what it set, whatever its status

void VXDeviceViewController::onSetDeviceMode(QByteArray data, size_t length, uint deviceIndex)
{
    // The getter sends a new request; its answer comes back later through onHidDataRecv and
    // reaches onGetDeviceMode.
    if (parseOneByte(data, length, &VXHidCmdHelper::hidCmdParseSetDeviceMode, "设置设备模式", "setDeviceMode isSucced"))
        getDeviceMode(deviceIndex);
}

void VXDeviceViewController::onSetPrivacyTime(QByteArray data, size_t length, uint deviceIndex)
{
    if (parseOneByte(data, length, &VXHidCmdHelper::hidCmdParseSetPrivacyTriggerTime, "设置隐私时间",
                     "setPrivacyTime isSucced"))
        getPrivacyTime(deviceIndex);
}

void VXDeviceViewController::onSetDefaultPos(QByteArray data, size_t length, uint deviceIndex)
{
    if (parseOneByte(data, length, &VXHidCmdHelper::hidCmdParseSetMotorPowerOnDefaultPosMode, "设置上电位置模式",
                     "onSetDefaultPos isSucced"))
        getDefaultPosMode(deviceIndex);
}

void VXDeviceViewController::onSetPresetPosMode(QByteArray data, size_t length, uint deviceIndex)
{
    // The acknowledgement does not name the preset: the one last set is
    // read back.
    if (parseOneByte(data, length, &VXHidCmdHelper::hidCmdParseSetMotorPresetPosMode, "设置预设位置模式",
                     "onSetPresetPosMode isSucced"))
        getPresetPosMode(uchar(presetPosIndex_), deviceIndex);
}

void VXDeviceViewController::onSetFocusMode(QByteArray data, size_t length, uint deviceIndex)
{
    if (parseOneByte(data, length, &VXHidCmdHelper::hidCmdParseSetFocusMode, "设置对焦方式",
                     "setToogleFocusWay isSucced"))
        getFocusMode(deviceIndex);
}

void VXDeviceViewController::onSetMeterMode(QByteArray data, size_t length, uint)
{
    // Logs only: unlike the other acknowledgements, it neither reads the mode back nor advances
    // the chain.
    parseOneByte(data, length, &VXHidCmdHelper::hidCmdParseSetMeterMode, nullptr, "onSetMeterMode isSucced");
}

void VXDeviceViewController::onSetReverseSta(QByteArray data, size_t length, uint deviceIndex)
{
    qDebug() << "设置翻转方式";
    const Report report = reportOf(data, length);
    std::uint8_t type = 0;
    std::uint8_t status = 0;
    // The acknowledgement names the flip direction it applied, so the read-back below asks for
    // that same direction.
    const int result = VXHidCmdHelper::hidCmdParseSetReverseSta(report.data, report.length, type, status);
    qDebug() << "onSetReverseSta isSucced" << result << type << deviceIndex;
    if (result == 0)
        getDeviceReverseSta(ReverseType(type), deviceIndex);
}

void VXDeviceViewController::onSetWbLockSta(QByteArray data, size_t length, uint deviceIndex)
{
    if (parseOneByte(data, length, &VXHidCmdHelper::hidCmdParseSetWbLockSta, "设置锁定状态——>白平衡",
                     "onSetWbLockSta isSucced"))
        getWbLockSta(deviceIndex);
}

void VXDeviceViewController::onSetEvLockSta(QByteArray data, size_t length, uint deviceIndex)
{
    if (parseOneByte(data, length, &VXHidCmdHelper::hidCmdParseSetEvLockSta, "设置锁定状态——>曝光",
                     "onSetEvLockSta isSucced"))
        getEvLockSta(deviceIndex);
}

void VXDeviceViewController::onSetFocusLockSta(QByteArray data, size_t length, uint deviceIndex)
{
    if (parseOneByte(data, length, &VXHidCmdHelper::hidCmdParseSetFocusLockSta, "设置锁定状态——>对焦",
                     "onSetFocusLockSta isSucced")) {
        getFocusLockSta(deviceIndex);
        // The chain is advanced here on the acknowledgement, not when the lock value is read back;
        // onGetFocusLockSta does not advance it.
        syncUpdateHid(HidStep::FocusLock, deviceIndex);
    }
}

void VXDeviceViewController::onSetGestureRecogSta(QByteArray data, size_t length, uint deviceIndex)
{
    qDebug() << "设置手势开关";
    const Report report = reportOf(data, length);
    std::uint8_t type = 0;
    std::uint8_t status = 0;
    const int result = VXHidCmdHelper::hidCmdParseSetGestureRecogSta(report.data, report.length, type, status);
    // The gesture type in the acknowledgement is ignored; getGestureRecogSta is called with only
    // the camera index.
    qDebug() << "onSetGestureRecogSta isSucced" << result << status;
    if (result == 0)
        getGestureRecogSta(deviceIndex);
}

void VXDeviceViewController::onSetMusicMode(QByteArray data, size_t length, uint deviceIndex)
{
    if (parseOneByte(data, length, &VXHidCmdHelper::hidCmdParseSetMusicMode, "设置音频模式", "onSetMusicMode isSucced"))
        getMusicMode(deviceIndex);
}

// --- values read back

void VXDeviceViewController::onGetDeviceMode(QByteArray data, size_t length, uint deviceIndex)
{
    const std::optional<std::uint8_t> mode =
        parseOneByte(data, length, &VXHidCmdHelper::hidCmdParseGetDeviceMode, "获取设备模式", "getDeviceMode isSucced");
    // When the camera has no cached record, updateHidConfig returns false and the method returns
    // before the signal and the chain step.
    if (!mode || !updateHidConfig(deviceIndex, [&](VXHidConfig &hid) { hid.setDeviceMode(DeviceMode(*mode)); }))
        return;
    // Only the controlled camera's mode reaches the view; the others are only cached.
    if (deviceIndex == controlledDeviceIndex_.load())
        emit sigActiveDeviceModeChanged(DeviceMode(*mode));
    syncUpdateHid(HidStep::DeviceMode, deviceIndex);
}

void VXDeviceViewController::onGetPrivacyTime(QByteArray data, size_t length, uint deviceIndex)
{
    const Report report = reportOf(data, length);
    std::uint32_t time = 0;
    const int result = VXHidCmdHelper::hidCmdParseGetPrivacyTriggerTime(report.data, report.length, time);
    qDebug() << "getPrivacyTime isSucced" << result << time;
    if (result != 0 ||
        !updateHidConfig(deviceIndex, [&](VXHidConfig &hid) { hid.setPrivacyTime(static_cast<std::int32_t>(time)); }))
        return;
    if (deviceIndex == controlledDeviceIndex_.load())
        emit sigActivePrivacyTimeChanged(time);
    syncUpdateHid(HidStep::PrivacyTime, deviceIndex);
}

void VXDeviceViewController::onGetDefaultPosMode(QByteArray data, size_t length, uint deviceIndex)
{
    qDebug() << "获取设备默认位置模式";
    const Report report = reportOf(data, length);
    std::uint8_t mode = 0;
    float yaw = 0;
    float pitch = 0;
    float roll = 0;
    const int result =
        VXHidCmdHelper::hidCmdParseGetMotorPowerOnDefaultPosMode(report.data, report.length, mode, yaw, pitch, roll);
    qDebug() << "onGetDefaultPosMode isSucced" << result << mode;
    if (result != 0)
        return;
    // Index 0 in sigUpdatePresetBtn stands for the power-on position; presets use their own index,
    // as in onGetPresetPosMode.
    emit sigUpdatePresetBtn(0, DefaultPosMode(mode));
    // A camera without a power-on position is given its current one.
    if (mode == 0) {
        if (const std::shared_ptr<UsbHidCtrl> control = getHidControl(deviceIndex))
            VXHidCmdHelper::hidCmdSendSetMotorDefaultPos(control.get(), false, {}, kHidSendTimeout);
    }
    // Unlike the mode and privacy readers, this caches nothing, so the chain advances even for a
    // camera without a record, and the button signal is not limited to the controlled camera.
    syncUpdateHid(HidStep::PowerOnPosMode, deviceIndex);
}

void VXDeviceViewController::onGetPresetPosMode(QByteArray data, size_t length, uint deviceIndex)
{
    qDebug() << "获取设备预设位置模式";
    const Report report = reportOf(data, length);
    std::uint8_t index = 0;
    std::uint8_t mode = 0;
    float yaw = 0;
    float pitch = 0;
    float roll = 0;
    const int result =
        VXHidCmdHelper::hidCmdParseGetMotorPresetPosMode(report.data, report.length, index, mode, yaw, pitch, roll);
    qDebug() << "onGetPresetPosMode isSucced" << result << index << mode;
    if (result != 0)
        return;
    emit sigUpdatePresetBtn(index, DefaultPosMode(mode));
    // Presets 1 to 3 are the chain's steps right after the power-on mode.
    if (index >= 1 && index <= 3)
        syncUpdateHid(HidStep::PowerOnPosMode + index, deviceIndex);
}

void VXDeviceViewController::onGetFocusMode(QByteArray data, size_t length, uint deviceIndex)
{
    qDebug() << "获取对焦方式";
    const Report report = reportOf(data, length);
    std::uint8_t mode = 0;
    SquareInfo square;
    const int result = VXHidCmdHelper::hidCmdParseGetFocusMode(report.data, report.length, mode, square);
    qDebug() << "getToogleFocusWay isSucced" << result << mode;
    if (result != 0)
        return;
    // The square is stored together with the mode, so a mode that maps to Center still overwrites
    // the last custom square.
    setFocusModeConfig(focusWayOfMode(mode), square, deviceIndex);
    syncUpdateHid(HidStep::FocusWay, deviceIndex);
}

void VXDeviceViewController::onGetMeterMode(QByteArray data, size_t length, uint deviceIndex)
{
    const Report report = reportOf(data, length);
    std::uint8_t mode = 0;
    SquareInfo square;
    const int result = VXHidCmdHelper::hidCmdParseGetMeterMode(report.data, report.length, mode, square);
    qDebug() << "onGetMeterMode isSucced" << result << mode;
    // Writes into the same focus-way fields as onGetFocusMode and uses the same mode mapping, but
    // does not advance the chain.
    if (result == 0)
        setFocusModeConfig(focusWayOfMode(mode), square, deviceIndex);
}

void VXDeviceViewController::onGetReverseSta(QByteArray data, size_t length, uint deviceIndex)
{
    const Report report = reportOf(data, length);
    std::uint8_t type = 0;
    std::uint8_t state = 0;
    const int result = VXHidCmdHelper::hidCmdParseGetReverseSta(report.data, report.length, type, state);
    qDebug() << "获取翻转状态 isSucced" << result << type << state << deviceIndex;
    if (result == 0)
        updateReverseSta(ReverseType(type), state != 0, deviceIndex);
}

void VXDeviceViewController::onGetWbLockSta(QByteArray data, size_t length, uint deviceIndex)
{
    if (const auto lock = parseOneByte(data, length, &VXHidCmdHelper::hidCmdParseGetWbLockSta, nullptr,
                                       "获取锁定状态——>白平衡 isSucced"))
        updateLockSta(*lock != 0, deviceIndex, FilterParamKey::WhiteBalance);
}

void VXDeviceViewController::onGetEvLockSta(QByteArray data, size_t length, uint deviceIndex)
{
    const Report report = reportOf(data, length);
    std::uint8_t lock = 0;
    int value = 0;
    // The second value parsed with the lock flag is not used.
    const int result = VXHidCmdHelper::hidCmdParseGetEvLockSta(report.data, report.length, lock, value);
    qDebug() << "获取锁定状态——>曝光 isSucced" << result << lock;
    if (result == 0)
        updateLockSta(lock != 0, deviceIndex, FilterParamKey::EV);
}

void VXDeviceViewController::onGetFocusLockSta(QByteArray data, size_t length, uint deviceIndex)
{
    if (const auto lock = parseOneByte(data, length, &VXHidCmdHelper::hidCmdParseGetFocusLockSta, nullptr,
                                       "获取锁定状态——>对焦 isSucced"))
        updateLockSta(*lock != 0, deviceIndex, FilterParamKey::Focus);
}

void VXDeviceViewController::onGetGestureRecogSta(QByteArray data, size_t length, uint deviceIndex)
{
    qDebug() << "获取设备手势开关";
    const Report report = reportOf(data, length);
    std::uint8_t type = 0;
    std::uint8_t state = 0;
    const int result = VXHidCmdHelper::hidCmdParseGetGestureRecogSta(report.data, report.length, type, state);
    qDebug() << "onGetGestureRecogSta isSucced" << result << type << state;
    if (result != 0)
        return;
    // The gesture state is not cached, so only the controlled camera's state reaches the view.
    if (deviceIndex == controlledDeviceIndex_.load())
        emit sigUpdateGestureRecogSta(GestureType(type), state);
    // Only gesture type 2 advances the chain; the other types are shown but do not move it.
    if (type == 2)
        syncUpdateHid(HidStep::Gesture2, deviceIndex);
}

void VXDeviceViewController::onGetMusicMode(QByteArray data, size_t length, uint deviceIndex)
{
    const std::optional<std::uint8_t> mode =
        parseOneByte(data, length, &VXHidCmdHelper::hidCmdParseGetMusicMode, "获取音频模式", "onGetMusicMode isSucced");
    if (!mode)
        return;
    // The chain advances even when setMusicModeConfig finds no cached record.
    setMusicModeConfig(MusicMode(*mode), deviceIndex);
    syncUpdateHid(HidStep::MusicModeRead, deviceIndex);
}

// --- the cached record

void VXDeviceViewController::updateReverseSta(const ReverseType &type, bool checked, uint deviceIndex)
{
    // Both writes both flags; Auto and any other type write neither, yet the view is still told
    // and the configuration is still saved.
    const bool listed = updateHidConfig(deviceIndex, [&](VXHidConfig &hid) {
        if (type == ReverseType::Horizonal || type == ReverseType::Both)
            hid.setHorizontalFliped(checked);
        if (type == ReverseType::Vertical || type == ReverseType::Both)
            hid.setVerticalFliped(checked);
    });
    if (!listed)
        return;
    if (deviceIndex == controlledDeviceIndex_.load())
        emit sigGetReverseSta(type, checked);
    // Each stored change is saved at once, so a burst of replies leads to one save per reply.
    emit sigSaveDeviceConfig(deviceIndex, HidConfig);
    // Both advances no step; Horizonal, Vertical and Auto each advance their own step.
    switch (type) {
    case ReverseType::Horizonal:
        syncUpdateHid(HidStep::HorizontalFlip, deviceIndex);
        break;
    case ReverseType::Vertical:
        syncUpdateHid(HidStep::VerticalFlip, deviceIndex);
        break;
    case ReverseType::Auto:
        syncUpdateHid(HidStep::AutoReverse, deviceIndex);
        break;
    default:
        break;
    }
}

// Advances no chain step itself; the focus-lock callers do that.
void VXDeviceViewController::updateLockSta(bool locked, uint deviceIndex, const FilterParamKey &key)
{
    bool known = true;
    const bool listed = updateHidConfig(deviceIndex, [&](VXHidConfig &hid) {
        switch (key) {
        case FilterParamKey::EV:
            hid.setEvLocked(locked);
            break;
        case FilterParamKey::WhiteBalance:
            hid.setWbLocked(locked);
            break;
        case FilterParamKey::Focus:
            hid.setFocusLocked(locked);
            break;
        default:
            // An unknown key stores nothing and is not shown, but the configuration is still saved
            // below.
            known = false;
            break;
        }
    });
    if (!listed)
        return;
    if (known && deviceIndex == controlledDeviceIndex_.load())
        emit sigGetLockSta(key, locked);
    emit sigSaveDeviceConfig(deviceIndex, HidConfig);
}

// Shared by the focus-mode and meter-mode readers; it never advances the chain, which is left to
// onGetFocusMode.
void VXDeviceViewController::setFocusModeConfig(const FocusWay &focusWay, const SquareInfo &square, uint deviceIndex)
{
    const bool listed = updateHidConfig(deviceIndex, [&](VXHidConfig &hid) {
        hid.setFocusWay(focusWay);
        hid.setFocusWaySquareInfo(square);
    });
    if (!listed)
        return;
    qDebug() << "设备返回的对焦方式" << int(focusWay) << square.x << square.y << square.w << square.h;
    if (deviceIndex == controlledDeviceIndex_.load())
        emit sigToogleFocusWay(focusWay, square);
    emit sigSaveDeviceConfig(deviceIndex, HidConfig);
}

// Runs update on the cached record while holding devicesMapMutex_, and returns false without
// calling it when the camera has no record. Callers send their signals after this returns, so no
// signal goes out while the lock is held. The mutex is recursive, so an update may call other
// methods that take the same lock.
bool VXDeviceViewController::updateHidConfig(uint deviceIndex, const std::function<void(VXHidConfig &)> &update)
{
    std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
    // The reference points into the guarded map, so it must not be kept after the lock is
    // released.
    std::optional<VXHidConfig> &hidConfig = getHidConfig(deviceIndex);
    if (!hidConfig)
        return false;
    update(*hidConfig);
    return true;
}

void VXDeviceViewController::updateRollReverseSta()
{
    // A roll that cannot be read stays 0: no flip.
    int roll = 0;
    usbGetUvcRoll(controlledDeviceIndex_.load(), &roll);
    // The roll value is cast straight to ReverseType, and isRollReversed decides whether the view
    // shows it as flipped.
    emit sigGetReverseSta(ReverseType(roll), isRollReversed(roll));
}

// Passes every acknowledgement on as Success; the length is clamped the same way as for the other
// reports.
void VXDeviceViewController::onSetReverseStaAck(QByteArray data, uint length)
{
    const Report report = reportOf(data, length);
    onReverseStaReply(RetType::Success, report.data, report.length);
}

// --- status reports

void VXDeviceViewController::onUVCArgsRefresh(QByteArray data, quint64 length, uint deviceIndex)
{
    // Only the report bytes are used: length and the reporting camera's index play no part.
    Q_UNUSED(length);
    Q_UNUSED(deviceIndex);
    // At least one byte after offset 8 is needed; a report of 8 bytes or fewer has no flag bytes.
    if (data.size() <= kStatusFlagsOffset) {
        qDebug() << "remote status:unkonw";
        return;
    }
    // Each byte is one flag, the first in the highest bit; a byte is taken
    // as signed, so 0xFF sets every bit below it.
    quint32 word = 0;
    // Each step shifts the earlier bytes up one bit, so only the last 32 flag bytes can affect the
    // word; for example, flag bytes ending 01 00 00 00 give 0x000008.
    for (qsizetype i = kStatusFlagsOffset; i < data.size(); ++i)
        word = (word << 1) | static_cast<quint32>(static_cast<qint32>(static_cast<qint8>(data.at(i))));

    // The controlled camera follows, whichever camera reported.
    const quint32 controlled = controlledDeviceIndex_.load();
    // The word must match a case exactly, so a report that combines two of these flags falls to
    // the unknown case.
    switch (word) {
    case 0x000008:
        qDebug() << "remote status:RollState";
        updateRollReverseSta();
        break;
    case 0x000C00:
        qDebug() << "remote status:FocusModeState";
        getUvc(FilterParamKey::Focus, controlled);
        break;
    case 0x001000:
        qDebug() << "remote status:ZoomState";
        getUvc(FilterParamKey::Zoom, controlled);
        break;
    case 0x080000:
        qDebug() << "remote status:SharpenState";
        getUvc(FilterParamKey::Sharpness, controlled);
        announceFilterChange();
        break;
    case 0x100000:
        qDebug() << "remote status:saturationState";
        getUvc(FilterParamKey::Saturation, controlled);
        announceFilterChange();
        break;
    case 0x800000:
        qDebug() << "remote status:BrightState";
        getUvc(FilterParamKey::Brightness, controlled);
        announceFilterChange();
        break;
    case 0xFB0000:
        qDebug() << "remote status:ChangeFilterState";
        // One re-read follows a burst of changes.
        if (!uvcRefreshTimer_) {
            uvcRefreshTimer_ = new QTimer();
            connect(uvcRefreshTimer_, &QTimer::timeout, this, &VXDeviceViewController::onFilterChangeSettled);
        }
        // Restarting an active timer postpones its timeout, so the reload runs 1000 ms after the
        // last report of the burst.
        uvcRefreshTimer_->start(kFilterChangeSettleMs);
        break;
    case 0xFFFFFC:
        qDebug() << "remote status:ResetDeviceStatue";
        // A reset reloads at once, passing false, while a settled filter change passes true.
        reloadUvcParams(controlled, false);
        break;
    default:
        qDebug() << "remote status:unkonw";
        break;
    }
}

void VXDeviceViewController::onFilterChangeSettled()
{
    // The check matters when the slot is called with no timer, since reloadUvcParams still runs.
    if (uvcRefreshTimer_) {
        uvcRefreshTimer_->stop();
        // deleteLater is used because this slot runs from the timer's own timeout signal.
        uvcRefreshTimer_->deleteLater();
        uvcRefreshTimer_.clear();
    }
    reloadUvcParams(controlledDeviceIndex_.load(), true);
}

void VXDeviceViewController::announceFilterChange()
{
    {
        // The lock is scoped to this block, so it is released before the signal is sent.
        std::lock_guard<std::recursive_mutex> lock(devicesMapMutex_);
        const VXDeviceViewConfig *config = findDeviceConfig(controlledDeviceIndex_.load());
        // An announcement is skipped only when the controlled camera's active filter is already
        // this index; a camera without a config still gets one.
        if (config && config->activeFilterIndex == kStatusFilterIndex)
            return;
    }
    emit sigActiveFilterChanged(kStatusFilterIndex);
}
