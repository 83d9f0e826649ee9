/*
 * Provides helpers for the operation tests. They build the model manager's device settings and the
 * controller's device-map entries, plug simulated cameras and derive their device keys, read and
 * write the JSON files the controller keeps, and record the page-facing signals in order through
 * Trace. Before each test the fixture writes a scene file for the model manager and resets the
 * controller singleton. After each test it unplugs every camera, so tests share the process
 * singletons without sharing cameras. Saves to the scenes file go through a debouncer that a
 * queued hand-over reaches, and handOver and waitForScenesWrite step through both.
 */
#pragma once

// The device view controller's operations on the real singletons, with
// cameras simulated under the real USB device manager: the helpers and the
// fixture of their tests.

#include "CameraRig.h"
#include "ControllerAccess.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/controller/remote/RemoteControl.h"
#include "app/code/model/VXModelManager.h"
#include "frameworks/upgrade/base/VXDeviceUpgradeManager.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

using Access = VXDeviceViewControllerTestAccess;
using C = VXDeviceViewController;
using DeviceMap = QMap<quint32, VXDeviceViewConfig>;
using SceneMap = QMap<int, VXDeviceViewSceneConfig>;
using deviceview_test::Rig;
using tavro::test::LogCapture;

namespace operations_test {

// Upper bound, in milliseconds, for each wait on a queued signal or a pending write.
inline constexpr int kWaitMs = 20000;
// 2^31 bytes. The record folder check in the tests accepts exactly this much free space and
// refuses one byte less.
inline constexpr qint64 kTwoGiB = qint64(1) << 31;

// plug returns a default Plugged, with index 0 and an empty key, when the rig plugs nothing.
struct Plugged
{
    quint32 index = 0;
    QString key;
};

// A camera plugged in now, with its device key.
inline Plugged plug(std::uint16_t productId, const std::string &serial)
{
    const std::vector<deviceview_test::Camera> plugged = Rig::instance().plug({{productId, serial}});
    if (plugged.empty())
        return {};
    // The key comes from the rig's vendor, the product id and the serial. The tests expect the
    // controller's map entry for the camera to carry this same key.
    return {plugged.front().index, VXModelManager::makeDeviceKey(deviceview_test::kVendor, productId,
                                                                 QString::fromStdString(serial))};
}

// order becomes the device-map key and index is the camera's device index. online defaults to
// true.
inline VXDeviceSetting listed(int order, const Plugged &camera, bool online = true)
{
    VXDeviceSetting setting;
    setting.order = order;
    setting.index = static_cast<int>(camera.index);
    setting.serialNumber = camera.key;
    setting.isOnline = online;
    return setting;
}

// A device of the model's list that the USB device manager does not list.
inline VXDeviceSetting unattached(int order, const QString &key, bool online = false)
{
    // Only order, key and online are set. The index keeps its default.
    VXDeviceSetting setting;
    setting.order = order;
    setting.serialNumber = key;
    setting.isOnline = online;
    return setting;
}

// A device-map entry with only index, key and online set. The tests assign maps of these straight
// into the controller.
inline VXDeviceViewConfig entry(quint32 deviceIndex, const QString &key = {}, bool online = true)
{
    VXDeviceViewConfig config;
    config.deviceIndex = deviceIndex;
    config.deviceKey = key;
    config.deviceSetting.isOnline = online;
    return config;
}

// Joins the indices with commas. An empty list gives an empty string, which makes the trace line
// "list ".
inline QString joined(const QList<quint32> &list)
{
    QStringList parts;
    for (quint32 index : list)
        parts << QString::number(index);
    return parts.join(QLatin1Char(','));
}

// What the page is told, in order, by the controller and the signal bus.
class Trace
{
public:
    // Every connection uses context_ as its receiver, so all of them are cut when the Trace is
    // destroyed, and a later Trace in the same test starts clean.
    explicit Trace(C &c)
    {
        VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();
        // Each noted signal prints its name and its one argument as an integer, for example "add
        // 5", or "extend 0" for false.
        note(&c, &C::sigAddPreviewedDevice, "add");
        note(&c, &C::sigAddPreviewedDeviceForUI, "addUI");
        note(&c, &C::sigRemovePreviewedDevice, "remove");
        note(&c, &C::sigRemovePreviewedDeviceForUI, "removeUI");
        note(&c, &C::sigExtendBaseView, "extend");
        note(&c, &C::sigToogleConnectedEnabled, "enabled");
        note(&c, &C::sigActiveScenesChanged, "active");
        note(&c, &C::sigToogleRecord, "record");
        note(&c, &C::sigToogleVirtualCamera, "virtual");
        note(bus, &VXGlobalSignalSlot::sigWhiteBoardEnabled, "wb");
        note(bus, &VXGlobalSignalSlot::sigDeskModeEnabled, "desk");
        // These signals print only their name.
        QObject::connect(&c, &C::sigSetSingleButtonHide, &context_, [this] { lines << "hide"; });
        QObject::connect(bus, &VXGlobalSignalSlot::sigDeviceConnected, &context_, [this] { lines << "connected"; });
        QObject::connect(bus, &VXGlobalSignalSlot::sigAllDeviceRemoved, &context_, [this] { lines << "allRemoved"; });
        // Prints the new index and then the old one, for example "controlled 0 5".
        QObject::connect(&c, &C::sigControledDeviceIndexChanged, &context_, [this](uint index, uint old) {
            lines << QStringLiteral("controlled %1 %2").arg(index).arg(old);
        });
        QObject::connect(&c, &C::sigPreviewedDeviceIndexListChanged, &context_,
                         [this](const QList<quint32> &list) { lines << "list " + joined(list); });
        QObject::connect(&c, &C::sigGetScenes, &context_,
                         [this](const SceneMap &scenes) { lines << "scenes " + joinedKeys(scenes); });
    }

    // Position of the first exact match, or -1. The tests compare positions to check order.
    int indexOf(const QString &line) const { return lines.indexOf(line); }

    // Every received signal, in arrival order. Tests may clear it between steps.
    QStringList lines;

private:
    // Works for any one-argument signal whose argument converts to qint64, which covers the
    // indices, ints and bools noted above.
    template <typename Sender, typename Argument>
    void note(Sender *sender, void (Sender::*signal)(Argument), const char *name)
    {
        QObject::connect(sender, signal, &context_, [this, name](Argument value) {
            lines << QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(static_cast<qint64>(value));
        });
    }
    // The keys come out ascending, as QMap holds them, giving lines such as "scenes 0" or "scenes
    // 0,1,2".
    static QString joinedKeys(const SceneMap &scenes)
    {
        QStringList keys;
        for (int key : scenes.keys())
            keys << QString::number(key);
        return keys.join(QLatin1Char(','));
    }

    // Declared after lines, so it is destroyed first and the connections are cut before lines goes
    // away.
    QObject context_;
};

// A file that cannot be opened, invalid JSON and a document that is not an object all give an
// empty object.
inline QJsonObject readObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// When the open fails, the ASSERT returns only from this helper. The calling test goes on running,
// with the failure recorded.
inline void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Reads the object under the decimal order key. A missing key gives fromJson an empty object.
inline VXDeviceViewSceneConfig storedScene(const QString &path, int order)
{
    VXDeviceViewSceneConfig scene;
    scene.fromJson(readObject(path).value(QString::number(order)).toObject());
    return scene;
}

// A one-entry parameter map with only val set. The rest of the parameter is zero-initialised.
inline QMap<FilterParamKey, FilterParam> brightness(std::int32_t value)
{
    UVCParameter parameter{};
    parameter.val = value;
    return {{FilterParamKey::Brightness, FilterParam(FilterParamKey::Brightness, parameter)}};
}

class DeviceViewOperationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Made before the USB device manager, which lives as long as the
        // process.
        Rig::instance();
        // A scene of the model manager, read when it is first made.
        writeFile(FileStoreManager::getConfigPath() + QStringLiteral("scene_2.json"),
                  QJsonDocument(QJsonObject{{"sceneName", "Studio"},
                                            {"order", 2},
                                            {"deviceList", QJsonArray{QJsonObject{}}}})
                      .toJson());
        // Each test starts from a fresh controller. The tests expect its scenes to hold 0 and 2,
        // where 2 comes from the file written above.
        C::resetForTests();
    }

    // The cameras go, so that a later test may plug in one of the same
    // serial.
    void TearDown() override { Rig::instance().unplugAll(); }

    static C &controller() { return *C::getInstance(); }
    static VXModelManager *model() { return VXModelManager::getInstance(); }
    // The file that the controller's default saves go to. The tests read back what was saved from
    // here.
    static QString scenesFile() { return FileStoreManager::getConfigPath() + QStringLiteral("/deviceView.json"); }

    // A record folder that passes the check.
    void allowRecording(C &c)
    {
        // The folder lives as long as the fixture, so the path stays valid for the whole test.
        ASSERT_TRUE(recordFolder_.isValid());
        Access::recordPath(c) = recordFolder_.path();
        // Reports exactly kTwoGiB free, the least that the check accepts.
        Access::setRecordFreeBytes(c, [](const QString &) { return kTwoGiB; });
    }

    // Lets the queued hand-over of a save reach its debouncer.
    static void handOver() { QCoreApplication::processEvents(); }

    // Waits for the write that a save request has started.
    static bool waitForScenesWrite(C &c)
    {
        // The request reaches the debouncer only through the event loop. Without this step,
        // isPending could be false before the write is even scheduled.
        handOver();
        Debouncer *debouncer = Access::saveScenesDebouncer(c);
        // True once nothing is pending, false after kWaitMs. Callers assert on it.
        return QTest::qWaitFor([debouncer] { return !debouncer->isPending(); }, kWaitMs);
    }

    // Created empty with the fixture and removed with it.
    QTemporaryDir recordFolder_;
};

} // namespace operations_test
