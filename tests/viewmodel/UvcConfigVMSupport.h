#pragma once

// The image-parameter view models over the real registry, filter manager,
// device-control facade and HID configuration manager, with simulated USB
// cameras whose video nodes and HID devices record what reaches them.

#include "app/code/SupportDeviceConfig.h"
#include "app/code/model/device/UvcFilterManage.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "frameworks/qt/device/net_device/NetDeviceManager.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "frameworks/qt/device/usb_device/VXHidCmdV2Base.h"
#include "support/DeviceControlBed.h"
#include "support/FreshRegistry.h"
#include "support/LogCapture.h"
#include "support/NetDeviceFixture.h"
#include "support/QStringPrinter.h"

#include <QSignalSpy>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

namespace uvc_vm_test {

using tavro::test::DeviceControlBed;
using Camera = DeviceControlBed::Camera;

inline constexpr int kWaitMs = 20000;
// A camera type with the anti-flicker switch, one with the extension locks
// on its chip, and a common webcam with neither.
inline constexpr std::uint16_t kSwitchingCamera = 0xFC;
inline constexpr std::uint16_t kSonixCamera = 0x105;
inline constexpr std::uint16_t kWebcam = 0xE5;

inline DeviceControlBed &bed()
{
    return DeviceControlBed::instance();
}

inline VideoDeviceManage &registry()
{
    return *VideoDeviceManage::getInstance();
}

inline UvcFilterManage &filters()
{
    return *UvcFilterManage::getInstance();
}

// A camera's reading of a parameter.
inline FilterParam reading(FilterParamKey key, int min, int max, int val, bool isAuto)
{
    UVCParameter parameter;
    parameter.min = min;
    parameter.max = max;
    parameter.val = val;
    parameter.flags = isAuto ? kUvcFlagAuto : kUvcFlagManual;
    return FilterParam(key, parameter);
}

// The registry without plugged cameras, its network scan kept on loopback.
inline void startBareRegistry()
{
    SupportDeviceConfig::initSupportDeviceConfig();
    NetDeviceManager::getInstance()->setDiscoveryConfig(tavro::test::loopbackDiscovery(tavro::test::freeUdpPort()));
    registry();
}

// Held by a test that plugs cameras or registers records: it starts on a
// fresh registry, and unplugs its cameras at its end, so that the next
// test's camera of the same identity is a new one (own video node and HID
// interface) and no earlier record or controlled camera is left.
class OwnCameras
{
public:
    OwnCameras() { tavro::test::resetRegistryIfStarted(); }
    ~OwnCameras() { bed().unplugAll(); }
    OwnCameras(const OwnCameras &) = delete;
    OwnCameras &operator=(const OwnCameras &) = delete;
};

// Makes the camera the controlled one and waits until the registry says so.
inline void control(const QString &key, quint32 index)
{
    if (registry().getControlledDeviceKey() == key)
        return;
    registry().setControlledDevice({key, index});
    ASSERT_TRUE(QTest::qWaitFor([&] { return registry().getControlledDeviceKey() == key; }, kWaitMs));
}

// Waits for the read-back of what `write` sends for the camera's parameter,
// which shows that every write and read queued before it went out and was
// reported. Reads of a parameter load still on their way come back as the
// camera's own values: only the read-back of a write is taken.
inline FilterParam readBack(const QString &deviceKey, FilterParamKey key, const std::function<void()> &write)
{
    const auto device = registry().getVideoDeviceByKey(deviceKey);
    EXPECT_TRUE(device) << "no record of " << deviceKey.toStdString();
    if (!device)
        return {};
    const uint index = uint(device->getDeviceIndex());
    const UvcKind kind = UvcFilterManage::filterParamKeyToUvcKind(key);
    QSignalSpy reported(&filters(), &UvcFilterManage::sigUvcParamChanged);
    // Queued after the filter manager's own connection: when it runs, the
    // manager has taken the same report.
    bool readBackReported = false;
    QObject receiver;
    QObject::connect(
        UsbDeviceManager::getInstance(), &UsbDeviceManager::uvcParamRecvSig, &receiver,
        [&](uint from, UvcKind reportedKind, UVCParameter, UvcParamSource source) {
            if (from == index && reportedKind == kind && source == UvcParamSource::UserModify)
                readBackReported = true;
        },
        Qt::QueuedConnection);
    write();
    EXPECT_TRUE(QTest::qWaitFor([&] { return readBackReported; }, kWaitMs)) << "no read-back of " << int(key);
    FilterParam param;
    for (const QList<QVariant> &signal : reported) {
        if (signal.at(0).toString() == deviceKey && signal.at(1).value<FilterParamKey>() == key)
            param = signal.at(2).value<FilterParam>();
    }
    return param;
}

// Plugs the cameras in and loads their parameters as their connection
// does; returns once each has reported every one, and no read of a load
// (the registry's own on the arrival among them) is still on its way.
inline std::vector<Camera> plug(const std::vector<DeviceControlBed::Plug> &plugs)
{
    std::vector<Camera> cameras = bed().add(plugs);
    for (const Camera &camera : cameras) {
        filters().loadUvcParamsByUsbAsyncCtrl(camera.key, ConnectedType::USB_CONNECTED, camera.index);
        std::optional<VideoDeviceInfo> device;
        const auto loaded = [&] {
            device = registry().getVideoDeviceByKey(camera.key);
            return device && device->getUvcParams().size() == qsizetype(filters().uvcParamKeys().size());
        };
        EXPECT_TRUE(QTest::qWaitFor(loaded, kWaitMs)) << "parameters of " << camera.key.toStdString();
        if (!device)
            continue;
        // The camera's own brightness written back comes back after them.
        const FilterParam brightness = device->getUvcParams().value(FilterParamKey::Brightness);
        readBack(camera.key, FilterParamKey::Brightness, [&] {
            filters().changeUvcParam(camera.key, FilterParamKey::Brightness, brightness.getVal(),
                                     brightness.getIsAuto());
        });
    }
    return cameras;
}

inline Camera plug(std::uint16_t productId, const std::string &serial)
{
    return plug({{productId, serial}}).front();
}

// The HID commands the camera took since the last call, their heads
// without the chip-type bits.
inline QStringList hidCommands(const Camera &camera)
{
    QStringList commands;
    for (QString command : bed().commands(camera)) {
        const int module = command.mid(3, 2).toInt(nullptr, 16) & 0x1F;
        command.replace(3, 2, QStringLiteral("%1").arg(module, 2, 16, QLatin1Char('0')));
        commands.append(command);
    }
    bed().clear(camera);
    return commands;
}

// A version-2 command with a one-byte payload as hidCommands lists it.
inline QString hidCommand(const VXHidCmdV2Head &head, int payload)
{
    return QStringLiteral("%1 %2 %3 %4 | %5")
        .arg(head.reportId, 2, 16, QLatin1Char('0'))
        .arg(head.module, 2, 16, QLatin1Char('0'))
        .arg(head.sub, 2, 16, QLatin1Char('0'))
        .arg(head.id, 2, 16, QLatin1Char('0'))
        .arg(payload, 2, 16, QLatin1Char('0'));
}

// The values written to a control of the camera, in order.
inline std::vector<int> writes(const Camera &camera, std::uint32_t controlId)
{
    std::vector<int> values;
    for (const auto &write : bed().v4l2().writes()) {
        if (write.path == camera.videoNode && write.id == controlId && write.unit == 0)
            values.push_back(write.value);
    }
    return values;
}

// The last value written to a control of the camera; none when nothing was.
inline std::optional<int> lastWrite(const Camera &camera, std::uint32_t controlId)
{
    const std::vector<int> values = writes(camera, controlId);
    if (values.empty())
        return std::nullopt;
    return values.back();
}

// The record of `name` in a list of records; empty when none has it.
inline QVariantMap recordOf(const QVariantList &records, const QString &name)
{
    for (const QVariant &record : records) {
        if (record.toMap().value(QStringLiteral("key")).toString() == name)
            return record.toMap();
    }
    return {};
}

inline QStringList namesOf(const QVariantList &records)
{
    QStringList names;
    for (const QVariant &record : records)
        names.append(record.toMap().value(QStringLiteral("key")).toString());
    return names;
}

inline QVariantList numbers(std::initializer_list<FilterParamKey> keys)
{
    QVariantList list;
    for (FilterParamKey key : keys)
        list.append(int(key));
    return list;
}

} // namespace uvc_vm_test
