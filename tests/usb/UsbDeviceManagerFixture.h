/*
 * Builds a test fixture that runs the real UsbDeviceManager against fakes for sysfs, ALSA cards,
 * V4L2 nodes, HID interfaces and the FIC760x upgrade library. Tests plug devices into the fakes,
 * call start() or create(), and then step the manager with refresh() and drain(). Announcements
 * turns every manager signal into one text line, so a test can compare whole event sequences.
 * Passes are counted by scanning the captured log for the line that ends a pass. TearDown destroys
 * the manager before it clears the HID hooks and the upgrade services.
 */
#pragma once

// The device manager under test with the fakes below it: a sysfs tree for
// cameras, microphones and receivers, simulated sound cards, video nodes and
// HID interfaces, and a record of every announcement.

#include "app/code/SupportDeviceConfig.h"
#include "frameworks/qt/device/usb_device/Fic760xUpgDeviceEnum.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "standins/sonix/SonixCameraSim.h"
#include "support/FakeAlsaMixer.h"
#include "support/FakeV4l2Device.h"
#include "support/LogCapture.h"
#include "support/PipeDeviceEvents.h"
#include "support/PluggedUsbDevices.h"
#include "support/SysfsTree.h"
#include "support/ThreadGate.h"
#include "support/fake_hidapi/FakeHid.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QMutexLocker>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Readable failure messages for texts and lists of texts.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// Reaches what the manager hands to other threads and the steps of a pass.
struct UsbDeviceManagerProbe
{
    // Returns the stored HID callback as a copy, so a test can call it from any thread or after
    // the manager is gone.
    static HidDataCallback hidCallback(UsbDeviceManager &m) { return m.hidDataCallback_; }
    static MicStateCallback micCallback(UsbDeviceManager &m) { return m.micStateCallback(); }
    static void uvcResult(UsbDeviceManager &m, const VXUsbDevice &device, UvcKind kind, UVCParameter param,
                          UvcParamSource source)
    {
        m.onUvcParamRecv(device, kind, param, source);
    }
    // Runs only the sorting step of a pass on a chosen set, using the manager's current support
    // snapshot, and returns the normal list; the excluded list is discarded.
    static QList<VXUsbDevice> sortAsNormal(UsbDeviceManager &m, const std::unordered_set<VXUsbDevice> &found)
    {
        QList<VXUsbDevice> normal;
        QList<VXUsbDevice> excluded;
        m.sortEnumeratedDevices(found, m.supportSnapshot(), normal, excluded);
        return normal;
    }
    static QMediaDevices &videoDevices(UsbDeviceManager &m) { return m.videoDevices_; }
    // Takes the manager's own mutex for the swap, as the manager's threads read videoInputSource_
    // under it.
    static void setVideoInputs(UsbDeviceManager &m, UsbDeviceManager::VideoInputSource source)
    {
        QMutexLocker locker(&m.mutex_);
        m.videoInputSource_ = std::move(source);
    }
    static QRecursiveMutex &mutex(UsbDeviceManager &m) { return m.mutex_; }
};

namespace {

using tavro::test::FakeAlsaMixer;
using tavro::test::FakeHidBus;
using tavro::test::FakeV4l2Device;
using tavro::test::FakeHidInterface;
using tavro::test::LogCapture;
using tavro::test::PipeDeviceEvents;
using tavro::test::SysfsTree;
using tavro::test::ThreadGate;

// Product ids below are matched against the shipped support table; in decimal the vendor is 12943,
// so 0x0105 appears as 261 and 0x007C as 124 in the manager's log lines.
constexpr std::uint16_t kVendor = 0x328F;
constexpr std::uint16_t kHidCamera = 0x00C0;   // normal, with a HID interface
constexpr std::uint16_t kPlainCamera = 0x0105; // normal, without HID
constexpr std::uint16_t kExcluded = 0x007C;
constexpr std::uint16_t kRemote = 0x00DB;
constexpr std::uint16_t kFicVendor = 0x1D6B;
constexpr std::uint16_t kFicUpgrade = 0x7609;

// The log line that ends each pass; passes() counts how often it appears in the captured log.
const QString kPassDone = QStringLiteral("[耗时] UsbDeviceManager::onRefreshDevices | 总计");
// Upper bound in milliseconds for every wait, so a hung manager fails the test instead of blocking
// it.
constexpr int kWaitMs = 20000;

QList<UsbSupportDevice> shippedTable()
{
    return SupportDeviceConfig::getSupportDeviceList();
}

// Four lowercase hex digits, zero padded: 0x00C0 gives "00c0" and 0 gives "0000".
QString hex4(unsigned value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}

// Every announcement of the manager, in the order it arrived, with the
// thread it arrived on; those of microphones, receivers and HID data only
// when `all` is set.
class Announcements : public QObject
{
public:
    // Every connection uses this object as its context, so a signal emitted on another thread is
    // queued to this object's thread; only a direct delivery would land in offThread.
    Announcements(UsbDeviceManager &m, bool all)
    {
        // Formats a device as pid/realPid/serial, so "00c0/0000/AAA" is a camera with no real
        // product id and "7609/0111/" is an FIC760x camera without a serial.
        auto device = [](ushort pid, const QString &sn, ushort realPid) {
            return hex4(pid) + "/" + hex4(realPid) + "/" + sn;
        };
        connect(&m, &UsbDeviceManager::deviceAddedSig, this,
                [=, this](ushort, ushort pid, QString sn, uint index, QString, ushort realPid) {
                    add("added " + device(pid, sn, realPid) + " #" + QString::number(index));
                });
        connect(&m, &UsbDeviceManager::deviceRemovedSig, this,
                [=, this](ushort, ushort pid, QString sn, uint index, ushort realPid) {
                    add("removed " + device(pid, sn, realPid) + " #" + QString::number(index));
                });
        connect(&m, &UsbDeviceManager::deviceListChanged, this, [this] { add("list"); });
        connect(&m, &UsbDeviceManager::excludedDeviceAddedSig, this,
                [=, this](ushort, ushort pid, QString sn) { add("excludedAdded " + device(pid, sn, 0)); });
        connect(&m, &UsbDeviceManager::excludedDeviceRemovedSig, this,
                [=, this](ushort, ushort pid, QString sn) { add("excludedRemoved " + device(pid, sn, 0)); });
        connect(&m, &UsbDeviceManager::deviceAddedManuallySig, this,
                [this](ushort, ushort, QString sn, uint index) {
                    add("addedManually " + sn + " #" + QString::number(index));
                });
        connect(&m, &UsbDeviceManager::deviceRemovedManuallySig, this,
                [this](ushort, ushort, QString sn, uint index, ushort) {
                    add("removedManually " + sn + " #" + QString::number(index));
                });
        // Both manual remote signals share one signature and record the same line, so a test only
        // sees that one fired, not which.
        for (auto signal : {&UsbDeviceManager::remoteAddedManuallySig, &UsbDeviceManager::remoteRemovedManuallySig})
            connect(&m, signal, this, [this](ushort, ushort, QString, uint) { add("remoteManually"); });
        connect(&m, &UsbDeviceManager::videoInputsRefreshed, this, [this] { add("videoInputsRefreshed"); });
        connect(&m, &UsbDeviceManager::micStaChanged, this, [this](uint index, bool muted, float scalar, float db) {
            add(QStringLiteral("micSta #%1 %2 %3 %4").arg(index).arg(muted).arg(scalar).arg(db));
        });
        connect(&m, &UsbDeviceManager::uvcParamRecvSig, this,
                [this](uint index, UvcKind kind, UVCParameter param, UvcParamSource source) {
                    lastParam = param;
                    add(QStringLiteral("uvc #%1 kind %2 source %3").arg(index).arg(int(kind)).arg(int(source)));
                });
        connect(&m, &UsbDeviceManager::sigCameraAccessDisabled, this, [this] { add("cameraAccessDisabled"); });
        if (all)
            connectMicsAndRemotes(m);
    }

    void connectMicsAndRemotes(UsbDeviceManager &m)
    {
        // Returns a different handler per signal name, so added and removed lines differ only in
        // their leading word.
        auto mic = [this](const char *what) {
            return [this, what](ushort, ushort pid, QString sn, uint index, uint flag) {
                add(QStringLiteral("%1 %2/%3 #%4 flag %5").arg(what, hex4(pid), sn).arg(index).arg(flag));
            };
        };
        connect(&m, &UsbDeviceManager::micAddedSig, this, mic("micAdded"));
        connect(&m, &UsbDeviceManager::micRemovedSig, this, mic("micRemoved"));
        connect(&m, &UsbDeviceManager::micDeviceListChanged, this, [this] { add("micList"); });
        connect(&m, &UsbDeviceManager::firstMicEnumDone, this, [this] { add("firstMicEnumDone"); });
        auto remote = [this](const char *what) {
            return [this, what](ushort, ushort, QString sn, uint index) {
                add(QStringLiteral("%1 %2 #%3").arg(what, sn).arg(index));
            };
        };
        connect(&m, &UsbDeviceManager::remoteAddedSig, this, remote("remoteAdded"));
        connect(&m, &UsbDeviceManager::remoteRemovedSig, this, remote("remoteRemoved"));
        connect(&m, &UsbDeviceManager::remoteEventSig, this, [this](ushort, ushort, QString sn, int key, int val) {
            add(QStringLiteral("remoteEvent %1 key %2 val %3").arg(sn).arg(key).arg(val));
        });
        connect(&m, &UsbDeviceManager::remoteLongSig, this, [this](ushort, ushort, QString sn, int key) {
            add(QStringLiteral("remoteLong %1 key %2").arg(sn).arg(key));
        });
        connect(&m, &UsbDeviceManager::remoteRepeatSig, this, [this](ushort, ushort, QString sn, int key) {
            add(QStringLiteral("remoteRepeat %1 key %2").arg(sn).arg(key));
        });
        connect(&m, &UsbDeviceManager::hidDataRecvSig, this,
                [this](ushort, ushort, QString sn, QByteArray data, size_t length) {
                    lastHidData = data;
                    // Records "bad length" when the reported length disagrees with the byte count
                    // of the payload.
                    add(QStringLiteral("hidData %1 %2").arg(sn).arg(length == size_t(data.size()) ? "ok" : "bad length"));
                });
    }

    // Every event goes to list; an event arriving on a thread other than this object's is also
    // copied to offThread, so tests can prove the relays went through the queue.
    void add(const QString &event)
    {
        if (QThread::currentThread() != thread())
            offThread.append(event);
        list.append(event);
    }
    // Returns the events so far and empties the list, so the next expectation sees only what
    // follows.
    QStringList take() { return std::exchange(list, {}); }

    QStringList list;
    QStringList offThread;
    UVCParameter lastParam;
    QByteArray lastHidData;
};

class UsbDeviceManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears the singletons that persist between tests.
        FakeHidBus::instance().reset();
        sonix_sim::reset();
    }

    void TearDown() override
    {
        // The manager goes first, so its refresh thread has ended before the hooks and services
        // that its passes call are removed.
        manager.reset();
        FakeHidBus::instance().setEnumerateHook({});
        FakeHidBus::instance().setExitHook({});
        FakeHidBus::instance().reset();
        setFic760xUpgradeServices({}, {});
        sonix_sim::reset();
    }

    // A camera of our own maker on `port`, numbered n from 0 in the order
    // plugged: video node /dev/videoN with a webcam's controls, HID interface
    // /dev/hidrawN (usage page 0x83 unless told) and, unless told, its
    // microphone on sound card N. Returns n.
    int plugCamera(const std::string &port, std::uint16_t pid, const std::string &serial, bool microphone = true,
                   std::uint16_t usagePage = 0x83)
    {
        // Node numbers are shared with plugReceiver, so the nth device plugged gets /dev/videoN or
        // /dev/hidrawN and sound card N whatever its kind.
        const int n = nextNode_++;
        tavro::test::plugMakerCamera(tree, v4l2, port, n, pid, serial, usagePage);
        if (microphone) {
            // The card id "CamN" ties the sysfs microphone entry to the mixer card with the same
            // number.
            const std::string id = "Cam" + std::to_string(n);
            tree.addCameraMicrophone(port, n, id);
            mixer.addCard(n, id, "Cam " + serial + " Mic");
        }
        return n;
    }

    // A remote-control receiver on `port` with its hidraw node; returns the
    // key of the node's path, which names the receiver in every signal.
    std::string plugReceiver(const std::string &port, int *node = nullptr)
    {
        const int n = nextNode_++;
        if (node)
            *node = n;
        return tavro::test::plugMakerReceiver(tree, port, n);
    }

    static std::string videoNode(int n) { return "/dev/video" + std::to_string(n); }
    static std::string hidNode(int n) { return "/dev/hidraw" + std::to_string(n); }

    void unplug(const std::string &port) { tree.removeUsbDevice(port); }

    // The FIC760x cameras that the upgrade library reports, by real product id.
    void setFicCameras(std::vector<int> realPids)
    {
        setFic760xUpgradeServices(
            [realPids] {
                QMap<QString, Fic760xCaptureDevice> devices;
                std::uint32_t node = 0;
                // Each entry gets a distinct path through the counter, starting at 1; equal keys
                // would merge in the QMap and hide a camera.
                for (int realPid : realPids) {
                    ++node;
                    devices.insert(QStringLiteral("\\\\?\\USB#VID_1D6B&PID_7609&MI_00#6&%1&0&0000").arg(node),
                                   {nullptr, nullptr, std::uint32_t(realPid), adoptFic760xHandles(nullptr, nullptr)});
                }
                return devices;
            },
            [](const Fic760xCaptureDevice &device) { return int(device.nodeId); });
    }

    void create()
    {
        manager = std::make_unique<UsbDeviceManager>();
        // Connected straight after construction, so nothing that initialize or a first pass emits
        // is missed.
        events = std::make_unique<Announcements>(*manager, recordAll);
    }

    void start(const QList<UsbSupportDevice> &table = shippedTable())
    {
        create();
        // An ASSERT here only returns from this helper; the calling test goes on after a failed
        // initialize.
        ASSERT_TRUE(manager->initialize(table));
        // initialize runs one pass by itself; its announcements are drained before the test
        // continues.
        waitForPasses(1);
    }

    int passes() const { return countLines(kPassDone); }

    // Counts every captured entry that contains the text, so log.clear() restarts passes() at
    // zero.
    int countLines(const QString &text) const
    {
        int n = 0;
        for (const auto &entry : log.entries())
            n += entry.text.contains(text) ? 1 : 0;
        return n;
    }

    // Waits for `count` passes in all and for their announcements.
    void waitForPasses(int count)
    {
        // qWaitFor processes events while polling, so queued announcements are delivered during
        // the wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return passes() >= count; }, kWaitMs)) << passes() << " passes";
        drain();
    }

    void refresh()
    {
        // The target is relative to the passes already logged, so refresh() works at any point in
        // a test.
        const int before = passes();
        ASSERT_TRUE(manager->reqRefreshDevices());
        waitForPasses(before + 1);
    }

    // Runs every task queued so far: the queue is first in, first out.
    void drain()
    {
        bool done = false;
        // Runs only after every task queued before it, and qWaitFor delivers the queued signals
        // those tasks emitted.
        manager->addTask([&done] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kWaitMs));
    }

    SysfsTree tree;
    FakeAlsaMixer mixer;
    FakeV4l2Device v4l2;
    LogCapture log;
    // Set before create() to record the announcements of microphones,
    // receivers and HID data too.
    bool recordAll = false;
    std::unique_ptr<UsbDeviceManager> manager;
    std::unique_ptr<Announcements> events;

private:
    // Next number handed to a plugged camera or receiver, from 0 in plug order.
    int nextNode_ = 0;
};

} // namespace
