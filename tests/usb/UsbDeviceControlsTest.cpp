/*
 * Tests the USB device manager's lookups, lists and per-device controls against the fixture's fake
 * device tree, HID bus, video nodes and sound mixer. Each test plugs devices into those fakes,
 * runs the first pass with start() and later passes with refresh(), then checks what the manager
 * returns, logs and announces. UsbDeviceControls adds helpers that find listed records, plug
 * headsets, and plug cameras whose video node comes late. UsbDeviceEvents also records microphone,
 * receiver and HID data announcements, and it ticks the remote-key state machine by hand. Racing
 * tests install a ThreadGate in the HID bus's enumerate hook, which holds a caller inside control
 * creation while the test changes the tree.
 */
#include "UsbDeviceManagerFixture.h"

#include "frameworks/qt/device/usb_device/RemoteInterpretRegistry.h"
#include "frameworks/qt/device/usb_device/RemoteLongFsm.h"
#include "frameworks/qt/device/usb_device/UsbLegacyCmd.h"
#include "frameworks/qt/device/usb_device/UsbUvcAsyncCtrl.h"
#include "frameworks/qt/device/usb_device/VXHidCmdV2Base.h"
#include "frameworks/qt/device/usb_device/platform/UsbUvcCtrl.h"
#include "support/FakeClock.h"

#include <QSignalSpy>

#include <linux/usb/video.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <functional>
#include <semaphore>
#include <thread>

namespace {

using tavro::test::FakeClock;
using tavro::test::HidBytes;
using namespace std::chrono_literals;

constexpr std::uint16_t kV1Camera = 0x00E6; // HID protocol version 1 on usage page 0xFFA0
// Vendor id used for devices that must not be taken for the manager's own cameras, such as the
// headset.
constexpr std::uint16_t kOtherVendor = 0x046D;
// Product id of the headset plugged under kOtherVendor.
constexpr std::uint16_t kHeadset = 0x0A44;

// Key events, long presses and repeats only appear in tests that call this before the receiver is
// opened.
void registerRemoteInterpreter()
{
    // Maps the receiver's vendor and product ids to a factory, so that each opened receiver gets
    // its own RemoteInterpretVx.
    RemoteInterpretRegistry::instance().registerInterpret(
        kVendor, kRemote, [] { return std::unique_ptr<RemoteInterpret>(new RemoteInterpretVx); });
}

// A key report of the receiver: key pressed (id 0) or released (id 1),
// fragment 0 of a one-byte message.
HidBytes keyReport(int key, bool released)
{
    // The released flag is byte 3 and the key code is the last byte. For example,
    // keyReport(KeyZoomIn, false) is echoed back in hidData as {9, 3, 4, 0, 0, 1, 0, 1, 14}.
    return {9, 3, 4, std::uint8_t(released ? 1 : 0), 0, 1, 0, 1, std::uint8_t(key)};
}

// The text overloads turn each record kind into one comparable string, so lookUp can check a whole
// output record by value. Appending " manual" makes the manuallyRemoved flag part of each
// comparison.
std::string text(const VXUsbDevice &d)
{
    return d.toString() + (d.manuallyRemoved ? " manual" : "");
}
std::string text(const VXMicDevice &m)
{
    return m.toString();
}
std::string text(const VXRemoteDevice &r)
{
    // Builds the receiver's string field by field, so that every compared field, including
    // manuallyRemoved, shows in a failing expectation.
    return "VXRemoteDevice(" + std::to_string(r.index) + ", " + std::to_string(r.vendorId) + ", " +
           std::to_string(r.productId) + ", " + std::to_string(r.usagePage) + ", " + r.hidPath + ", " +
           (r.manuallyRemoved ? "manual" : "listed") + ")";
}

// The result of a lookup and what its output holds afterwards, starting from
// `out`.
template <typename Record, typename Lookup>
std::pair<int, std::string> lookUp(Record out, Lookup lookup)
{
    // The lookup gets the local copy by reference and may overwrite it. A failing lookup can
    // therefore be checked to return its code and leave the sentinel's text unchanged.
    const int result = lookup(out);
    return {result, text(out)};
}

// Adds record finders and plugging helpers on top of the manager fixture.
class UsbDeviceControls : public UsbDeviceManagerTest
{
protected:
    // The listed camera with this serial number.
    VXUsbDevice camera(const std::string &serial)
    {
        // Searches a fresh copy of the manager's list by serial. ADD_FAILURE marks the test failed
        // without stopping it, and a default record comes back so that later checks still run.
        for (const VXUsbDevice &device : manager->getVxUsbDevices()) {
            if (device.serialNumber == serial)
                return device;
        }
        ADD_FAILURE() << "not listed: " << serial;
        return {};
    }

    // Returns the first listed microphone with this vendor id, so it expects at most one
    // microphone per vendor in a test.
    VXMicDevice micOf(std::uint16_t vid)
    {
        for (const VXMicDevice &mic : manager->getVxMicDevices()) {
            if (mic.vendorId == vid)
                return mic;
        }
        ADD_FAILURE() << "no microphone of " << vid;
        return {};
    }

    // Another maker's USB headset with its microphone on sound card `card`.
    void plugHeadset(const std::string &port, int card, const std::string &serial, bool captureElement = true)
    {
        // One id names both the sound card and the mixer card; that shared id is what ties them
        // together.
        const std::string id = "Headset" + std::to_string(card);
        tree.addUsbDevice(port, kOtherVendor, kHeadset, serial, "Headset");
        // Interface 0 with class 0x01 and subclass 0x01 is an audio-control interface in the USB
        // class codes. The sound card hangs under that interface.
        tree.addSoundCard(tree.addInterface(port, 0, 0x01, 0x01), card, id);
        // Without a capture element, the mixer card gives a microphone whose control cannot be
        // made.
        mixer.addCard(card, id, "USB Headset " + serial, captureElement);
    }

    // A camera whose USB device and microphone are there before its video
    // node; returns the folder of its video-control interface.
    std::string plugCameraWithoutVideo(const std::string &port, const std::string &serial, int card)
    {
        // An empty list of video nodes, so only the device folder and its interface exist.
        const std::string dir = tree.addCamera(port, kVendor, kHidCamera, serial, "Cam " + serial, {});
        const std::string id = "Mic" + serial;
        tree.addCameraMicrophone(port, card, id);
        mixer.addCard(card, id, "Cam " + serial + " Mic");
        // This is the folder where tree.addVideoNode later puts the camera's node.
        return dir + "/" + port + ":1.0";
    }

    void waitForEvent(const QString &prefix)
    {
        // qWaitFor keeps processing events while it polls, for up to kWaitMs. On timeout, the
        // message lists every recorded event.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return std::any_of(events->list.cbegin(), events->list.cend(),
                                   [&](const QString &e) { return e.startsWith(prefix); });
            },
            kWaitMs))
            << "no " << prefix.toStdString() << " in " << events->list.join(" | ").toStdString();
    }
};

// With the announcements of microphones, receivers and HID data.
class UsbDeviceEvents : public UsbDeviceControls
{
protected:
    // Makes the fixture record microphone, receiver and HID data announcements as well as device
    // events.
    UsbDeviceEvents() { recordAll = true; }

    static void tickRemoteKeys()
    {
        // Calls the state machine's tick slot by name, standing in for its timer.
        QMetaObject::invokeMethod(RemoteLongFsm::getInstance(), "remoteTickTrigger");
    }
};

// --- lookups and lists

TEST_F(UsbDeviceControls, LookupsCopyTheFirstMatchAndLeaveTheirOutputAloneOtherwise)
{
    // Three cameras (one with a microphone, one plain without), a headset and a receiver, all
    // listed by the first pass.
    plugCamera("1-1", kHidCamera, "AAA");
    plugCamera("1-2", kPlainCamera, "BBB", /*microphone=*/false);
    plugHeadset("1-5", 20, "HS1");
    const std::string receiverKey = plugReceiver("1-4");
    start();

    const VXUsbDevice aaa = camera("AAA");
    const VXUsbDevice bbb = camera("BBB");
    const VXMicDevice camMic = micOf(kVendor);
    const VXMicDevice headset = micOf(kOtherVendor);
    ASSERT_EQ(manager->getVxRemoteDevices().size(), 1);
    const VXRemoteDevice receiver = manager->getVxRemoteDevices().first();
    // The expected receiver has usage page 0x83. It takes its index from the listed record,
    // because the manager assigns indexes.
    VXRemoteDevice expectedReceiver(kVendor, kRemote, receiverKey, 0x83);
    expectedReceiver.index = receiver.index;
    // A vendor id of 0 stands for a microphone that is not on USB.
    VXMicDevice offUsb = headset;
    offUsb.vendorId = 0;

    // Sentinel outputs with serial "untouched". A failing lookup must hand each one back exactly
    // as it was.
    const VXUsbDevice noDevice(1, 2, "untouched");
    const VXMicDevice noMic("untouched", "", {});
    const VXRemoteDevice noRemote(1, 2, "untouched", 3);
    UsbDeviceManager &m = *manager;
    struct Case
    {
        const char *what;
        std::pair<int, std::string> got;
        std::pair<int, std::string> expected;
    };
    // Indexes are shared across record kinds, yet each lookup only matches its own kind. For
    // example, the receiver's index finds no camera.
    const Case cases[] = {
        {"device by index", lookUp(noDevice, [&](auto &o) { return m.getDeviceByIndex(aaa.index, o); }),
         {0, text(aaa)}},
        {"device by unknown index", lookUp(noDevice, [&](auto &o) { return m.getDeviceByIndex(99, o); }),
         {-1, text(noDevice)}},
        {"device by a receiver's index",
         lookUp(noDevice, [&](auto &o) { return m.getDeviceByIndex(receiver.index, o); }), {-1, text(noDevice)}},
        {"microphone by index", lookUp(noMic, [&](auto &o) { return m.getMicDeviceByIndex(headset.index, o); }),
         {0, text(headset)}},
        {"microphone by a camera's index without one",
         lookUp(noMic, [&](auto &o) { return m.getMicDeviceByIndex(bbb.index, o); }), {-1, text(noMic)}},
        {"receiver by index", lookUp(noRemote, [&](auto &o) { return m.getRemoteDeviceByIndex(receiver.index, o); }),
         {0, text(expectedReceiver)}},
        {"receiver by a camera's index", lookUp(noRemote, [&](auto &o) { return m.getRemoteDeviceByIndex(aaa.index, o); }),
         {-1, text(noRemote)}},
        {"microphone of a camera", lookUp(noMic, [&](auto &o) { return m.getMicDeviceByUsb(aaa, o); }),
         {0, text(camMic)}},
        {"microphone of a camera without one", lookUp(noMic, [&](auto &o) { return m.getMicDeviceByUsb(bbb, o); }),
         {-1, text(noMic)}},
        {"camera of a microphone", lookUp(noDevice, [&](auto &o) { return m.getUsbDeviceByMic(camMic, o); }),
         {0, text(aaa)}},
        {"camera of another maker's microphone",
         lookUp(noDevice, [&](auto &o) { return m.getUsbDeviceByMic(headset, o); }), {-1, text(noDevice)}},
        {"camera of a microphone off USB", lookUp(noDevice, [&](auto &o) { return m.getUsbDeviceByMic(offUsb, o); }),
         {-1, text(noDevice)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.expected);
    }
    // A camera's microphone carries the camera's index, which is how the two are paired.
    EXPECT_EQ(camMic.index, aaa.index);

    // Only the headset counts as a common microphone: AAA's microphone belongs to a camera and BBB
    // has none.
    const QList<VXMicDevice> common = manager->getCommonMicDevices();
    ASSERT_EQ(common.size(), 1);
    EXPECT_EQ(common[0].name, "USB Headset HS1");

    struct Version
    {
        std::uint16_t vid;
        std::uint16_t pid;
        ushort version;
    };
    // Expected versions: 2 for the HID camera and the receiver, 1 for kV1Camera, and 0 for the
    // plain camera and the other vendor's headset.
    const Version versions[] = {
        {kVendor, kHidCamera, 2},   {kVendor, kV1Camera, 1},       {kVendor, kRemote, 2},
        {kVendor, kPlainCamera, 0}, {kOtherVendor, kHeadset, 0},
    };
    for (const Version &v : versions)
        EXPECT_EQ(manager->getHidProtocolVer(v.vid, v.pid), v.version) << v.pid;

    // A microphone off USB is answered without the lock, which another
    // thread holds meanwhile.
    std::binary_semaphore locked{0};
    // The holder thread keeps the manager's mutex until it is told the lookup answered, or for at
    // most 10 seconds.
    std::binary_semaphore answered{0};
    std::atomic<bool> released{false};
    // Had the lookup waited for the mutex, it would only return after the holder's 10-second wait,
    // and released would already be true.
    std::thread holder([&] {
        QMutexLocker locker(&UsbDeviceManagerProbe::mutex(*manager));
        locked.release();
        (void)answered.try_acquire_for(std::chrono::seconds(10));
        released = true;
    });
    // Waits until the holder owns the mutex before calling the lookup.
    locked.acquire();
    VXUsbDevice out = noDevice;
    EXPECT_EQ(manager->getUsbDeviceByMic(offUsb, out), -1);
    EXPECT_FALSE(released.load()) << "waited for the lock";
    // Lets the holder drop the lock so that join can return.
    answered.release();
    holder.join();
}

TEST_F(UsbDeviceControls, ListsComeSortedByIndexAndKeepTheRecordsAsFirstListed)
{
    // X's microphone is up before its video node: it takes index 1.
    const std::string xControl = plugCameraWithoutVideo("1-1", "XXX", 9);
    start();
    // Y arrives without its microphone (2), the headset with its own (3).
    plugCamera("1-2", kPlainCamera, "YYY", /*microphone=*/false);
    plugHeadset("1-5", 20, "HS1");
    refresh();
    // X's camera joins its microphone's index, Y's microphone its camera's.
    tree.addVideoNode(xControl, "video7", "Cam XXX");
    tree.addCameraMicrophone("1-2", 8, "MicYYY");
    mixer.addCard(8, "MicYYY", "Cam YYY Mic");
    refresh();

    auto indexes = [](const auto &list) {
        std::vector<std::pair<std::uint32_t, std::string>> out;
        for (const auto &record : list)
            out.emplace_back(record.index, record.serialNumber);
        return out;
    };
    using Listed = std::vector<std::pair<std::uint32_t, std::string>>;
    // Both lists are ordered by index, not by arrival. X's camera comes after its microphone yet
    // stands first.
    EXPECT_EQ(indexes(manager->getVxUsbDevices()), (Listed{{1, "XXX"}, {2, "YYY"}}));
    EXPECT_EQ(indexes(manager->getVxMicDevices()), (Listed{{1, "XXX"}, {2, "YYY"}, {3, "HS1"}}));

    // Y comes back under another name between two passes: the same device.
    events->take();
    // The unplug and the replug happen with no pass in between, so the next pass only sees Y again
    // with a new product name.
    unplug("1-2");
    tree.addCamera("1-2", kVendor, kPlainCamera, "YYY", "Renamed", {"video0"});
    tree.addCameraMicrophone("1-2", 8, "MicYYY");
    refresh();
    // No removal or addition is announced for the replug.
    EXPECT_TRUE(events->take().isEmpty());
    // The record keeps the product name from its first listing, not "Renamed".
    EXPECT_EQ(camera("YYY").product, "Cam YYY");

    // Manual removal only sets a flag; the camera stays in the list and can still be looked up.
    manager->removeDeviceByIndex(2);
    // Checks the flag on both the list copies and a lookup by index.
    const QList<VXUsbDevice> copies = manager->getVxUsbDevices();
    EXPECT_FALSE(copies[0].manuallyRemoved);
    EXPECT_TRUE(copies[1].manuallyRemoved);
    VXUsbDevice y;
    ASSERT_EQ(manager->getDeviceByIndex(2, y), 0);
    EXPECT_TRUE(y.manuallyRemoved);
}

// --- HID controls

TEST_F(UsbDeviceControls, RacingCallersShareOneHidControlAndTheSpareHandleIsClosed)
{
    const int n = plugCamera("1-1", kHidCamera, "AAA");
    start();
    const VXUsbDevice aaa = camera("AAA");
    // The fake device lets the test count the handles that stay open.
    const auto device = FakeHidBus::instance().device(hidNode(n));

    ThreadGate gate;
    // With the gate shut, every enumeration made while a control is created stops in the hook
    // until the gate opens.
    gate.shut();
    FakeHidBus::instance().setEnumerateHook([&gate] { gate.arrive(); });
    std::shared_ptr<UsbHidCtrl> first;
    std::shared_ptr<UsbHidCtrl> second;
    std::thread a([&] { first = manager->getUsbHidCtrl(aaa); });
    std::thread b([&] { second = manager->getUsbHidCtrl(aaa); });
    // Both threads must reach the hook at the same time, which shows that neither creates its
    // control while holding the manager's lock.
    EXPECT_TRUE(gate.waitForArrivals(2, std::chrono::milliseconds(kWaitMs))) << "both create outside the lock";
    gate.open();
    a.join();
    b.join();
    FakeHidBus::instance().setEnumerateHook({});

    ASSERT_NE(first, nullptr);
    // Both callers get the same control. The loser's freshly opened handle is closed, leaving one.
    EXPECT_EQ(first, second);
    EXPECT_EQ(device->openHandles(), 1) << "the spare handle is closed";
    // A later call is answered from the cache, without a new enumeration.
    const int enumerations = FakeHidBus::instance().enumerationsOut();
    EXPECT_EQ(manager->getUsbHidCtrl(aaa), first);
    EXPECT_EQ(FakeHidBus::instance().enumerationsOut(), enumerations) << "cached";
}

TEST_F(UsbDeviceControls, HidControlsThatCannotBeHadAreRefused)
{
    // Product id 0x0125 (293 in the log below); its table row gets usage page 0.
    constexpr std::uint16_t kNoUsagePage = 0x0125;
    QList<UsbSupportDevice> table = shippedTable();
    for (UsbSupportDevice &row : table) {
        if (row.productId == kNoUsagePage)
            row.usagePage = 0;
    }
    const int n = plugCamera("1-1", kHidCamera, "AAA");
    plugCamera("1-2", kNoUsagePage, "NUP");
    plugCamera("1-3", kPlainCamera, "BBB");
    start(table);
    // Every open of AAA's HID node fails from here on.
    FakeHidBus::instance().device(hidNode(n))->setOpenFails(true);
    const int enumerations = FakeHidBus::instance().enumerationsOut();

    // No HID interface in the table: silently nothing.
    EXPECT_EQ(manager->getUsbHidCtrl(camera("BBB")), nullptr);
    EXPECT_EQ(FakeHidBus::instance().enumerationsOut(), enumerations);
    EXPECT_EQ(countLines("getUsbHidCtrl") + countLines("usagePage"), 0);

    // A row without usage page: one line a call, no attempt.
    for (int call = 1; call <= 2; ++call) {
        EXPECT_EQ(manager->getUsbHidCtrl(camera("NUP")), nullptr);
        EXPECT_EQ(log.count(QtCriticalMsg, "usagePage not set, vid= 12943 , pid= 293"), call);
    }
    EXPECT_EQ(FakeHidBus::instance().enumerationsOut(), enumerations);

    // An interface that does not open: five immediate attempts.
    EXPECT_EQ(manager->getUsbHidCtrl(camera("AAA")), nullptr);
    // A node that fails to open is tried five times, with one failure line for each try.
    EXPECT_EQ(log.count(QtCriticalMsg, "hid_open_path no:/dev/hidraw0 (Permission denied)"), 5);
    // Expects six lines: five with tryCnt 0 to 4 in order, then a closing line giving the total.
    const QStringList lines = log.matching(QtCriticalMsg, "getUsbHidCtrl, ");
    ASSERT_EQ(lines.size(), 6);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(lines[i].contains(QStringLiteral(",  nullptr , tryCnt= %1 , elapsed= ").arg(i)))
            << lines[i].toStdString();
    }
    EXPECT_TRUE(lines[5].contains(",  return nullptr , 重试  5  次共耗时 ")) << lines[5].toStdString();
    EXPECT_TRUE(lines[5].startsWith("getUsbHidCtrl,  curThread= ")) << lines[5].toStdString();
}

TEST_F(UsbDeviceControls, AHidControlMadeWhileItsCameraLeftIsHandedOutUncached)
{
    plugCamera("1-1", kHidCamera, "AAA");
    start();
    events->take();
    const VXUsbDevice aaa = camera("AAA");

    // Only the caller's enumeration is held; the pass's goes through.
    ThreadGate gate;
    gate.shut();
    // exchange(false) holds only the first enumeration after the hook is set, which is the
    // caller's. The refresh pass's enumerations pass through.
    std::atomic<bool> holdNext{true};
    FakeHidBus::instance().setEnumerateHook([&] {
        if (holdNext.exchange(false))
            gate.arrive();
    });
    std::shared_ptr<UsbHidCtrl> ctrl;
    std::thread caller([&] { ctrl = manager->getUsbHidCtrl(aaa); });
    // The caller is now inside control creation and is held there.
    ASSERT_TRUE(gate.waitForArrivals(1, std::chrono::milliseconds(kWaitMs)));
    unplug("1-1"); // its HID interface stays until the control is made
    refresh();
    // The removal is announced while the caller is still creating the control.
    EXPECT_EQ(events->take(), (QStringList{"removed 00c0/0000/AAA #1", "list"}));
    gate.open();
    caller.join();

    // The caller still gets its control. It is only kept out of the cache, with one warning.
    ASSERT_NE(ctrl, nullptr);
    EXPECT_EQ(log.count(QtWarningMsg, "getUsbHidCtrl: device detached during createOne, not cached, vid= 12943 , "
                                      "pid= 192"),
              1);

    // Back again, the camera gets a fresh control that is cached.
    plugCamera("1-1", kHidCamera, "AAA");
    refresh();
    const std::shared_ptr<UsbHidCtrl> fresh = manager->getUsbHidCtrl(camera("AAA"));
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, ctrl);
    EXPECT_EQ(manager->getUsbHidCtrl(camera("AAA")), fresh);
}

// --- UVC controls

TEST_F(UsbDeviceControls, UvcControlsAreCachedAndBlockedCamerasWarnOnce)
{
    plugCamera("1-1", kHidCamera, "AAA");
    // The video nodes of BBB and CCC refuse to open with EACCES.
    for (const auto &[port, serial] : {std::pair{"1-2", "BBB"}, std::pair{"1-3", "CCC"}})
        v4l2.setOpenErrno(videoNode(plugCamera(port, kHidCamera, serial)), EACCES);
    start();
    events->take();

    // hr starts at 77, so the check shows that a successful call sets it to 0.
    long hr = 77;
    const std::shared_ptr<UsbUvcCtrl> ctrl = manager->getUsbUvcCtrl(camera("AAA"), &hr);
    ASSERT_NE(ctrl, nullptr);
    EXPECT_EQ(hr, 0);
    hr = 77;
    // The cached control is returned again, and the video node was opened only once.
    EXPECT_EQ(manager->getUsbUvcCtrl(camera("AAA"), &hr), ctrl);
    EXPECT_EQ(hr, 0);
    EXPECT_EQ(v4l2.openCount(), 1);

    // BBB appears twice so that a repeated failure of the same camera is covered.
    for (const char *serial : {"BBB", "CCC", "BBB"}) {
        hr = 0;
        EXPECT_EQ(manager->getUsbUvcCtrl(camera(serial), &hr), nullptr) << serial;
        // On failure, hr carries the errno converted by hresultFromErrno.
        EXPECT_EQ(hr, long(vx::usb::hresultFromErrno(EACCES))) << serial;
    }
    // drain and processEvents deliver queued signals. Three refusals from two cameras give one
    // cameraAccessDisabled, emitted on the main thread.
    drain();
    QCoreApplication::processEvents();
    EXPECT_EQ(events->take(), QStringList{"cameraAccessDisabled"});
    EXPECT_TRUE(events->offThread.isEmpty());
}

TEST_F(UsbDeviceControls, CorePathIsTheLinkBetweenItsFirstAndLastHash)
{
    plugCamera("1-1", kHidCamera, "AAA");
    start();
    // Video nodes whose names contain '#', so that UVC controls can be created for these paths.
    for (const char *link : {"a#b", "p#q#r#s"})
        v4l2.addNode(link);
    // Builds an unlisted device that points at the given path.
    auto at = [](const char *path, const char *serial) {
        VXUsbDevice device(kVendor, kHidCamera, serial);
        device.uvcPath = path;
        return device;
    };
    // Trace for "p#q#r#s": the first '#' follows p and the last precedes s, which leaves "q#r".
    // With one '#', first and last coincide and the result is empty.
    const std::pair<VXUsbDevice, QString> cases[] = {
        {camera("AAA"), ""},                   // a video node has no '#'
        {at("a#b", "ONE"), ""},                // one '#'
        {at("p#q#r#s", "FOUR"), "q#r"},        // between the first and the last
        {at("/dev/video42", "NONE"), ""},      // no control
    };
    for (const auto &[device, core] : cases)
        EXPECT_EQ(manager->getCorePath(device), core) << device.uvcPath;
    // Only the path without a node fails to create its control, and that failure is the single
    // logged line. The other cases return empty silently.
    EXPECT_EQ(log.matching(QtCriticalMsg, "[UvcCtrl] getCorePath failed"),
              QStringList{"[UvcCtrl] getCorePath failed: create uvc ctrl failed, hr=0x80070002, vid=12943 pid=192 "
                          "sn=NONE"});
}

TEST_F(UsbDeviceControls, VideoFormatsAreAskedForOncePerListedCamera)
{
    const int a = plugCamera("1-1", kHidCamera, "AAA");
    plugCamera("1-2", kHidCamera, "BBB"); // not among the system's cameras
    start();
    int queries = 0;
    const QString aNode = QString::fromStdString(videoNode(a));
    // Replaces the system's video-input query with one that counts its calls. It lists an unknown
    // node with one format and AAA's node with two.
    UsbDeviceManagerProbe::setVideoInputs(*manager, [&queries, aNode] {
        ++queries;
        return UsbDeviceManager::VideoInputList{{"/dev/video99", {QCameraFormat()}},
                                                {aNode, {QCameraFormat(), QCameraFormat()}}};
    });
    const uint aIndex = camera("AAA").index;

    // The second call is answered from the cache, so the query runs only once.
    EXPECT_EQ(manager->getSupportVideoParam(aIndex).size(), 2);
    EXPECT_EQ(manager->getSupportVideoParam(aIndex).size(), 2);
    EXPECT_EQ(queries, 1);
    // A camera with no matching input is not cached, so each of the two calls queries again.
    EXPECT_TRUE(manager->getSupportVideoParam(camera("BBB").index).isEmpty());
    EXPECT_TRUE(manager->getSupportVideoParam(camera("BBB").index).isEmpty());
    EXPECT_EQ(queries, 3) << "no match is not cached";
    // An unknown index returns empty without querying.
    EXPECT_TRUE(manager->getSupportVideoParam(99).isEmpty());
    EXPECT_EQ(queries, 3);
    // Each query logs one timing line, matching the three queries made so far.
    EXPECT_EQ(countLines("[耗时] UsbDeviceManager::getSupportVideoParam | QMediaDevices::videoInputs()（缓存未命中，锁外，"
                         "index="),
              3);

    // Detached and back under a new index.
    unplug("1-1");
    refresh();
    tree.addCamera("1-1", kVendor, kHidCamera, "AAA", "Cam AAA", {"video" + std::to_string(a)});
    refresh();
    ASSERT_NE(camera("AAA").index, aIndex);
    EXPECT_TRUE(manager->getSupportVideoParam(aIndex).isEmpty());
    EXPECT_EQ(manager->getSupportVideoParam(camera("AAA").index).size(), 2);
    EXPECT_EQ(queries, 4);
}

// --- what the USB layer reaches through the manager

TEST_F(UsbDeviceControls, TheUsbLayerReachesListedCamerasThroughTheManager)
{
    const int n = plugCamera("1-1", kHidCamera, "AAA");
    // A version-1 camera without a microphone, on usage page 0xFFA0.
    const int v1 = plugCamera("1-2", kV1Camera, "V1C", /*microphone=*/false, 0xFFA0);
    // A camera terminal the driver lets through, so that roll reaches it.
    v4l2.setUnitControl(videoNode(n), 1, UVC_CT_ROLL_ABSOLUTE_CONTROL, {0, 3, 1, 0, 0, 0});
    // AAA also gets an extension unit with id 1.
    v4l2.addExtensionUnit(videoNode(n), 1);
    start();
    events->take();
    const VXUsbDevice aaa = camera("AAA");

    // Each asynchronous control is new; the value arrives on the main thread.
    const std::shared_ptr<UsbUvcAsyncCtrl> async = manager->getUvcAsyncCtrl(aaa);
    EXPECT_NE(async, manager->getUvcAsyncCtrl(aaa));
    // The asynchronous read returns 0 at once; the value comes later as an event.
    ASSERT_EQ(async->getBrightness(), 0);
    // The event names the camera's index and is emitted on the main thread. Its value matches a
    // synchronous brightness read of 100.
    waitForEvent("uvc ");
    EXPECT_EQ(events->take(), QStringList{QStringLiteral("uvc #%1 kind 1 source 0").arg(aaa.index)});
    EXPECT_TRUE(events->offThread.isEmpty());
    const UVCParameter brightness = manager->getUsbUvcCtrl(aaa)->getBrightness();
    EXPECT_EQ(brightness.val, 100);
    EXPECT_EQ(events->lastParam, brightness);

    // Roll is set by index through the USB layer and reaches the camera terminal's current value.
    // An unknown index gets kHrHandle.
    EXPECT_EQ(usbSetUvcRoll(aaa.index, 2), 0);
    EXPECT_EQ(v4l2.unitControl(videoNode(n), 1, UVC_CT_ROLL_ABSOLUTE_CONTROL).cur, 2);
    EXPECT_EQ(usbSetUvcRoll(99, 2), vx::usb::kHrHandle);

    // Version-2 commands go to version-2 devices only.
    const std::uint8_t payload[] = {1};
    const std::shared_ptr<UsbHidCtrl> v2Hid = manager->getUsbHidCtrl(aaa);
    ASSERT_NE(v2Hid, nullptr);
    // A version-2 command on the version-2 camera returns 0, and one report reaches the device.
    EXPECT_EQ(VXHidCmdHelper::hidCmdSend(v2Hid.get(), {9, 2, 0, 1}, payload, 1, false, {}, 0), 0);
    ASSERT_TRUE(FakeHidBus::instance().device(hidNode(n))->waitForWrites(1, std::chrono::milliseconds(kWaitMs)));
    const std::shared_ptr<UsbHidCtrl> v1Hid = manager->getUsbHidCtrl(camera("V1C"));
    ASSERT_NE(v1Hid, nullptr);
    // The same command on the version-1 camera (pid 230 is kV1Camera) returns -1, logs once, and
    // writes nothing.
    EXPECT_EQ(VXHidCmdHelper::hidCmdSend(v1Hid.get(), {9, 2, 0, 1}, payload, 1, false, {}, 0), -1);
    EXPECT_EQ(log.count(QtInfoMsg, "hidCmdSend blocked, device not support hid v2, vid=12943, pid=230, protocolVer=1"),
              1);
    EXPECT_TRUE(FakeHidBus::instance().device(hidNode(v1))->writtenReports().empty());
}

// --- Sonix cameras

TEST_F(UsbDeviceControls, SonixLookupsListTheCamerasAtMostTwiceASecond)
{
    // The fake clock drives the interval that limits listings.
    FakeClock clock;
    const int n = plugCamera("1-2", kPlainCamera, "SNX", /*microphone=*/false);
    // One simulated chip sits at SNX's video node. Another, at /dev/video30 with other ids, is not
    // listed by the manager.
    auto listed = std::make_shared<sonix_sim::Chip>();
    listed->devicePath = sonix_sim::devicePathFor(videoNode(n), kVendor, kPlainCamera);
    auto inUpgrade = std::make_shared<sonix_sim::Chip>();
    inUpgrade->devicePath = sonix_sim::devicePathFor("/dev/video30", 0x0C45, 0x6377);
    sonix_sim::attach(listed);
    sonix_sim::attach(inUpgrade);
    start();
    // Counts the listings seen by the listed chip. The first pass accounts for the first one.
    auto listings = [&] { return std::count(listed->calls.begin(), listed->calls.end(), sonix_sim::Op::EnumCameras); };
    ASSERT_EQ(listings(), 1) << "the pass";
    auto upgradeModeOf = [](const std::shared_ptr<SonixCameraCtrl> &ctrl) {
        return dynamic_cast<SonixCameraCtrlAbstract &>(*ctrl).isUpgradeMode();
    };

    // Each call builds a new control, and none of these calls lists again.
    const std::shared_ptr<SonixCameraCtrl> first = manager->getSonixCameraCtrl(camera("SNX"));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(manager->getSonixCameraCtrl(camera("SNX")), first) << "a new control per call";
    EXPECT_FALSE(upgradeModeOf(first));
    // A device that is not listed is still found by its path, and its control reports upgrade
    // mode.
    VXUsbDevice upgrade(0x0C45, 0x6377, "");
    upgrade.uvcPath = "/dev/video30";
    const std::shared_ptr<SonixCameraCtrl> upgrading = manager->getSonixCameraCtrl(upgrade);
    ASSERT_NE(upgrading, nullptr);
    EXPECT_TRUE(upgradeModeOf(upgrading));
    // A device with no chip at its path gets nullptr without a new listing.
    VXUsbDevice notSonix(kVendor, kHidCamera, "HID");
    notSonix.uvcPath = "/dev/video31";
    EXPECT_EQ(manager->getSonixCameraCtrl(notSonix), nullptr);
    EXPECT_EQ(listings(), 1);

    VXUsbDevice missing(kVendor, kPlainCamera, "MIS");
    // The log shows this path looked up as /dev/video9: lower-cased and cut at '#'.
    missing.uvcPath = "/dev/VIDEO9#{Whatever}";
    // Five quick misses cause only one new listing.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(manager->getSonixCameraCtrl(missing), nullptr);
    EXPECT_EQ(listings(), 2);
    // At 499 ms nothing is listed again; at 500 ms a third listing runs. Every miss logs, so 5 + 1
    // + 1 = 7 lines.
    clock.advance(499);
    EXPECT_EQ(manager->getSonixCameraCtrl(missing), nullptr);
    EXPECT_EQ(listings(), 2);
    clock.advance(1);
    EXPECT_EQ(manager->getSonixCameraCtrl(missing), nullptr);
    EXPECT_EQ(listings(), 3);
    EXPECT_EQ(log.count(QtWarningMsg, "[Sonix] 查不到设备 vid=12943 pid=261 | 查询 itemKey=/dev/video9 | 已枚举 2 个: "
                                      "/dev/video0 , /dev/video30"),
              7);

    // A listing that fails empties the table.
    sonix_sim::setEnumerationFails(true);
    refresh();
    EXPECT_EQ(manager->getSonixCameraCtrl(camera("SNX")), nullptr);
    EXPECT_EQ(log.count(QtWarningMsg, "[Sonix] 查不到设备 vid=12943 pid=261 | 查询 itemKey=/dev/video0 | 已枚举 0 个: "),
              1);
}

// --- microphones

TEST_F(UsbDeviceEvents, AFirstPassWithACameraAndItsMicrophoneAnnouncesBothInOrder)
{
    plugCamera("1-1", kHidCamera, "AAA");
    start();
    // The camera and its list come first, then the microphone and its list, and firstMicEnumDone
    // comes last.
    EXPECT_EQ(events->take(), (QStringList{"added 00c0/0000/AAA #1", "list", "micAdded 00c0/AAA #1 flag 0", "micList",
                                           "firstMicEnumDone"}));
}

TEST_F(UsbDeviceEvents, MicrophonesShareTheirCamerasIndexAndTheListChangesOnlyWithThem)
{
    start();
    // firstMicEnumDone is sent even when the first pass finds no microphone.
    EXPECT_EQ(events->take(), QStringList{"firstMicEnumDone"}) << "also without a microphone";

    plugHeadset("1-5", 20, "HS1");
    refresh();
    // The headset's microphone carries flag 1, and camera microphones carry flag 0.
    EXPECT_EQ(events->take(), (QStringList{"micAdded 0a44/HS1 #1 flag 1", "micList"}));

    const std::string xControl = plugCameraWithoutVideo("1-1", "XXX", 9);
    refresh();
    // X's microphone takes index 2 before its camera exists. The camera later joins that index.
    EXPECT_EQ(events->take(), (QStringList{"micAdded 00c0/XXX #2 flag 0", "micList"}));
    tree.addVideoNode(xControl, "video7", "Cam XXX");
    refresh();
    EXPECT_EQ(events->take(), (QStringList{"added 00c0/0000/XXX #2", "list"}));

    // A pass with no change announces nothing.
    refresh();
    EXPECT_TRUE(events->take().isEmpty());

    unplug("1-1");
    refresh();
    // On unplug, the camera's removal and list come before the microphone's.
    EXPECT_EQ(events->take(),
              (QStringList{"removed 00c0/0000/XXX #2", "list", "micRemoved 00c0/XXX #2 flag 0", "micList"}));
    EXPECT_EQ(log.count(QtInfoMsg, "micRemovedSig: VXMicDevice(index: 2, name: Cam XXX Mic, path: "
                                   "hw:CARD=MicXXX,DEV=0, vendorId: 12943, productId: 192, serialNumber: XXX)"),
              1);
}

TEST_F(UsbDeviceControls, MicrophoneControlsRelayOutsideVolumeChangesUnchanged)
{
    const int n = plugCamera("1-1", kHidCamera, "AAA");
    plugHeadset("1-5", 20, "HS1", /*captureElement=*/false);
    start();
    const VXMicDevice camMic = micOf(kVendor);

    // A microphone record with index 0 gets no control.
    VXMicDevice unindexed = camMic;
    unindexed.index = 0;
    EXPECT_EQ(manager->getUsbMicCtrl(unindexed), nullptr);
    // Neither refusal opens a mixer.
    EXPECT_EQ(manager->getUsbMicCtrl(micOf(kOtherVendor)), nullptr) << "a control that is not ready";
    EXPECT_EQ(mixer.openMixers(), 0);

    // The control is cached, and one mixer is opened for it.
    const std::shared_ptr<UsbMicCtrl> ctrl = manager->getUsbMicCtrl(camMic);
    ASSERT_NE(ctrl, nullptr);
    EXPECT_EQ(manager->getUsbMicCtrl(camMic), ctrl);
    EXPECT_EQ(mixer.openMixers(), 1);

    QSignalSpy changes(manager.get(), &UsbDeviceManager::micStaChanged);
    // Changes the volume from outside, on the camera's mixer card.
    mixer.externalSetVolume("Cam" + std::to_string(n), 80);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changes.isEmpty(); }, kWaitMs));
    float scalar = 0;
    float db = 0;
    std::int32_t muted = 1;
    ASSERT_EQ(ctrl->getVolumeScalar(scalar), 0);
    ASSERT_EQ(ctrl->getVolumeDb(db), 0);
    ASSERT_EQ(ctrl->getMute(muted), 0);
    // The signal carries index, mute, scalar and dB. bit_cast compares the floats bit for bit, so
    // any rounding in the relay would fail.
    const QList<QVariant> change = changes.first();
    EXPECT_EQ(change[0].toUInt(), camMic.index);
    EXPECT_EQ(change[1].toBool(), muted == 1);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(change[2].toFloat()), std::bit_cast<std::uint32_t>(scalar));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(change[3].toFloat()), std::bit_cast<std::uint32_t>(db));
    EXPECT_GT(scalar, 0.0f);
}

// --- remote receivers

TEST_F(UsbDeviceEvents, ReceiversAreListedOnceTheyOpenAndComeBackUnderANewIndex)
{
    registerRemoteInterpreter();
    int node = 0;
    // The receiver's key is its interface path.
    const QString key = QString::fromStdString(plugReceiver("1-4", &node));
    ASSERT_EQ(key, "1-4:1.2");
    const auto device = FakeHidBus::instance().device(hidNode(node));
    // While the receiver's HID node cannot open, the receiver is not listed and no control is
    // given even for a record built by hand.
    device->setOpenFails(true);
    start();
    EXPECT_EQ(events->take(), QStringList{"firstMicEnumDone"});
    EXPECT_TRUE(manager->getVxRemoteDevices().isEmpty());
    EXPECT_EQ(manager->getRemoteHidCtrl(VXRemoteDevice(kVendor, kRemote, key.toStdString(), 0x83)), nullptr);

    // The next pass opens it, lists it as #1 and keeps one handle open.
    device->setOpenFails(false);
    refresh();
    EXPECT_EQ(events->take(), QStringList{"remoteAdded " + key + " #1"});
    const VXRemoteDevice receiver = manager->getVxRemoteDevices().value(0);
    EXPECT_NE(manager->getRemoteHidCtrl(receiver), nullptr);
    EXPECT_EQ(device->openHandles(), 1);

    // Unplugged while a key is held: the key goes with it.
    device->pushReport(keyReport(KeyUp, false));
    waitForEvent("hidData");
    events->take();
    unplug("1-4");
    FakeHidBus::instance().removeDevice(hidNode(node));
    // The removal logs the held key's deletion once, drops the control and closes the handle.
    refresh();
    EXPECT_EQ(events->take(), QStringList{"remoteRemoved " + key + " #1"});
    EXPECT_EQ(log.count(QtDebugMsg, "Remote del: 7"), 1);
    EXPECT_EQ(manager->getRemoteHidCtrl(receiver), nullptr);
    EXPECT_EQ(device->openHandles(), 0);

    // Plugged again, the receiver is listed under a new index, #2.
    plugReceiver("1-4");
    refresh();
    EXPECT_EQ(events->take(), QStringList{"remoteAdded " + key + " #2"});
}

TEST_F(UsbDeviceEvents, KeyReportsBecomeKeyEventsAndLongPressesWhileTheReceiverIsInUse)
{
    FakeClock clock;
    registerRemoteInterpreter();
    int node = 0;
    const QString key = QString::fromStdString(plugReceiver("1-4", &node));
    const int n = plugCamera("1-1", kHidCamera, "AAA");
    start();
    events->take();
    const auto receiver = FakeHidBus::instance().device(hidNode(node));
    // The receiver's index, used later to take it out of use and back.
    const uint index = manager->getVxRemoteDevices().value(0).index;
    // The machine's very first tick only sets its reference time, as its
    // timer's first tick does shortly after start-up in the program.
    tickRemoteKeys();
    // Each report is through once its data is announced.
    auto press = [&](bool released) {
        // Counts hidData events before pushing, then waits until one more arrives.
        const qsizetype before = events->list.filter("hidData").size();
        receiver->pushReport(keyReport(KeyZoomIn, released));
        ASSERT_TRUE(QTest::qWaitFor([&] { return events->list.filter("hidData").size() > before; }, kWaitMs));
    };
    auto holdLong = [&] {
        // Advances the clock by the long-press time in milliseconds, then by one repeat interval.
        // Each tick that follows fires one long press and then one repeat.
        clock.advance(RemoteLongFsm::kLongPressUs / 1000);
        tickRemoteKeys();
        clock.advance(RemoteLongFsm::kRepeatUs / 1000);
        tickRemoteKeys();
        drain();
    };

    press(false);
    // A press gives a key event with val 1 and then its data. The raw data begins with the
    // report's nine bytes.
    EXPECT_EQ(events->take(), (QStringList{"remoteEvent " + key + " key 14 val 1", "hidData " + key + " ok"}));
    EXPECT_EQ(events->lastHidData.left(9), QByteArray::fromStdString(std::string{9, 3, 4, 0, 0, 1, 0, 1, 14}));
    holdLong();
    EXPECT_EQ(events->take(), (QStringList{"remoteLong " + key + " key 14", "remoteRepeat " + key + " key 14"}));

    // A report the interpreter rejects says nothing at all.
    receiver->pushReport({9, 3, 5, 0, 0, 1, 0, 1, 14});
    press(true);
    // The release gives val 2.
    EXPECT_EQ(events->take(), (QStringList{"remoteEvent " + key + " key 14 val 2", "hidData " + key + " ok"}));

    // A camera's HID interface has no interpreter: its data only.
    ASSERT_NE(manager->getUsbHidCtrl(camera("AAA")), nullptr);
    // The camera's HID interface has no interpreter, so only its data is announced.
    FakeHidBus::instance().device(hidNode(n))->pushMessage({9, 2, 0, 1}, {1});
    waitForEvent("hidData AAA");
    EXPECT_EQ(events->take(), QStringList{"hidData AAA ok"});

    // Out of use: data only, no key event, long press or repeat.
    manager->removeRemoteByIndex(index);
    press(false);
    holdLong();
    press(true);
    EXPECT_EQ(events->take(), (QStringList{"remoteManually", "hidData " + key + " ok", "hidData " + key + " ok"}));
    EXPECT_EQ(log.count(QtDebugMsg, "Remote removed, vid: 12943 pid: 219 sn: \"1-4:1.2\""), 4);

    // Back in use, key events, long press and repeat resume in order.
    manager->addRemoteByIndex(index);
    press(false);
    holdLong();
    press(true);
    EXPECT_EQ(events->take(),
              (QStringList{"remoteManually", "remoteEvent " + key + " key 14 val 1", "hidData " + key + " ok",
                           "remoteLong " + key + " key 14", "remoteRepeat " + key + " key 14",
                           "remoteEvent " + key + " key 14 val 2", "hidData " + key + " ok"}));
}

// --- teardown

TEST_F(UsbDeviceEvents, TeardownClosesItsControlsBeforeTheHidLibraryAndCutsOffTheDevices)
{
    registerRemoteInterpreter();
    int node = 0;
    plugReceiver("1-4", &node);
    const int n = plugCamera("1-1", kHidCamera, "AAA");
    start();
    events->take();
    const VXUsbDevice aaa = camera("AAA");
    // The test keeps a HID control of its own, alongside the manager's UVC and microphone
    // controls.
    const std::shared_ptr<UsbHidCtrl> held = manager->getUsbHidCtrl(aaa);
    ASSERT_NE(held, nullptr);
    ASSERT_NE(manager->getUsbUvcCtrl(aaa), nullptr);
    ASSERT_NE(manager->getUsbMicCtrl(micOf(kVendor)), nullptr);
    ASSERT_EQ(v4l2.openCount(), 1);
    ASSERT_EQ(mixer.openMixers(), 1);

    int v4l2AtExit = -1;
    int mixersAtExit = -1;
    // Earlier managers of the process ended the HID library too.
    const int exitsBefore = FakeHidBus::instance().exitCalls();
    // At HID library exit, the hook records how many video nodes and mixers are still open.
    FakeHidBus::instance().setExitHook([&] {
        v4l2AtExit = v4l2.openCount();
        mixersAtExit = mixer.openMixers();
    });

    const auto receiver = FakeHidBus::instance().device(hidNode(node));
    const auto cameraHid = FakeHidBus::instance().device(hidNode(n));
    const std::string card = "Cam" + std::to_string(n);
    std::atomic<bool> pumping{true};
    // Floods reports, HID messages and volume changes every millisecond while the manager is torn
    // down.
    std::thread pump([&] {
        for (int i = 0; pumping; ++i) {
            receiver->pushReport(keyReport(KeyUp, i % 2 == 1));
            cameraHid->pushMessage({9, 2, 0, 1}, {std::uint8_t(i)});
            mixer.externalSetVolume(card, 10 + i % 50);
            std::this_thread::sleep_for(1ms);
        }
    });
    // Waits until data from both the camera and the receiver has reached the manager three times.
    EXPECT_TRUE(log.waitFor("onHidDataRecv vid: 12943 , pid: 192", 3, kWaitMs));
    EXPECT_TRUE(log.waitFor("onHidDataRecv vid: 12943 , pid: 219", 3, kWaitMs));
    manager.reset();
    events->take();
    pumping = false;
    pump.join();

    // Teardown ends the HID library exactly once. At that moment, only the test's own control is
    // still open, and no video nodes or mixers are open.
    EXPECT_EQ(FakeHidBus::instance().exitCalls(), exitsBefore + 1);
    EXPECT_EQ(FakeHidBus::instance().openAtExit(), std::vector<std::string>{hidNode(n)})
        << "only the caller's control is still open";
    EXPECT_EQ(v4l2AtExit, 0);
    EXPECT_EQ(mixersAtExit, 0);

    const QList<LogCapture::Entry> entries = log.entries();
    // After the teardown line, the manager must not log received data, key handling, receiver
    // removal or microphone changes.
    const auto begun = std::find_if(entries.cbegin(), entries.cend(), [](const LogCapture::Entry &e) {
        return e.text.contains("[UsbDeviceManager] teardown begins");
    });
    ASSERT_NE(begun, entries.cend());
    for (auto entry = begun; entry != entries.cend(); ++entry) {
        for (const char *reached : {"onHidDataRecv", "keyType=", "Remote removed", "micStaChanged"})
            EXPECT_FALSE(entry->text.contains(reached)) << entry->text.toStdString();
    }

    // The caller's control goes on reading and writing on its own.
    const int received = countLines("onHidDataRecv");
    cameraHid->clearRecords();
    cameraHid->pushMessage({9, 2, 0, 1}, {7});
    EXPECT_TRUE(cameraHid->waitForInputDrained(std::chrono::milliseconds(kWaitMs)));
    const std::uint8_t report[] = {9, 2, 0, 1, 0, 1, 0, 1, 7};
    EXPECT_EQ(held->write(report, sizeof(report)), int(UsbHidCtrl::kReportSize));
    EXPECT_EQ(cameraHid->writtenReports().size(), 1u);
    QCoreApplication::processEvents();
    EXPECT_EQ(countLines("onHidDataRecv"), received);
    EXPECT_TRUE(events->list.isEmpty()) << events->list.join(" | ").toStdString();
}

} // namespace
