/*
 * Tests the device manager end to end on the fixture: which system events count as USB changes,
 * how requests are queued and capped, how devices are sorted into normal and excluded lists and
 * indexed, and how manual marks and relays from other threads reach the manager's thread. Each
 * test plugs devices, lets one or more passes run and compares the recorded announcements and log
 * lines. ThreadGate holds a pass inside HID enumeration, so requests or teardown can arrive while
 * it runs. The death test checks the process exit while a pass is in progress.
 */
#include "UsbDeviceManagerFixture.h"

#include "frameworks/qt/device/usb_device/platform/UsbDeviceEventSource.h"
#include "support/PipeDeviceEvents.h"
#include "support/ThreadGate.h"

#include <atomic>
#include <cerrno>
#include <map>
#include <thread>

namespace {

// --- device events

TEST(UsbDeviceEventRule, DeviceAndNodeArrivalsAndRemovalsCount)
{
    // Only add and remove of a whole USB device, a video node, a hidraw node or a sound card
    // count; bind, change, interfaces, control and PCM nodes, other subsystems and an empty event
    // do not.
    struct Case
    {
        UsbDeviceEvent event;
        bool counts;
    };
    const Case cases[] = {
        {{"add", "usb", "usb_device", "1-2"}, true},
        {{"remove", "usb", "usb_device", "1-2"}, true},
        {{"add", "usb", "usb_interface", "1-2:1.0"}, false},
        {{"bind", "usb", "usb_device", "1-2"}, false},
        {{"change", "usb", "usb_device", "1-2"}, false},
        {{"add", "video4linux", "", "video0"}, true},
        {{"remove", "video4linux", "", "video1"}, true},
        {{"add", "hidraw", "", "hidraw3"}, true},
        {{"remove", "hidraw", "", "hidraw3"}, true},
        {{"add", "sound", "", "card1"}, true},
        {{"remove", "sound", "", "card1"}, true},
        {{"add", "sound", "", "controlC1"}, false},
        {{"add", "sound", "", "pcmC1D0c"}, false},
        {{"change", "sound", "", "card1"}, false},
        {{"add", "input", "", "event4"}, false},
        {{"add", "block", "disk", "sdb"}, false},
        {{"", "", "", ""}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.event.action + " " + c.event.subsystem + " " + c.event.devtype + " " + c.event.sysname);
        EXPECT_EQ(isUsbDeviceChangeEvent(c.event), c.counts);
    }
}

TEST_F(UsbDeviceManagerTest, AnAcceptedEventThroughThePipeGivesOnePass)
{
    PipeDeviceEvents pipe;
    start();
    manager->registerUsbDeviceNotification(0);
    manager->registerUsbDeviceNotification(0);
    // Registering twice must not open a second watch on the pipe.
    EXPECT_EQ(pipe.opened(), 1) << "a second registration keeps the one watch";

    plugCamera("1-1", kHidCamera, "AAA");
    // Of these three events only the video node arrival counts, so it alone is logged and requests
    // one pass.
    pipe.send({"bind", "usb", "usb_device", "1-1"});
    pipe.send({"add", "usb", "usb_interface", "1-1:1.0"});
    pipe.send({"add", "video4linux", "", "video0"});
    waitForPasses(2);
    EXPECT_EQ(events->take(), (QStringList{"added 00c0/0000/AAA #1", "list"}));
    EXPECT_EQ(log.count(QtInfoMsg, "[UsbDeviceManager] device event, action: add , subsystem: video4linux , name: "
                                   "video0"),
              1);
    EXPECT_EQ(countLines("[UsbDeviceManager] device event"), 1);
    // Two requests in all: the initial pass and the one the accepted event asked for.
    EXPECT_EQ(countLines("msReq:"), 2) << "one request for the three events";

    // No native event carries USB changes here.
    qintptr result = 77;
    QByteArray type("xcb_generic_event_t");
    EXPECT_FALSE(manager->nativeEventFilter(type, nullptr, &result));
    EXPECT_EQ(result, 77);
}

TEST_F(UsbDeviceManagerTest, AWatchThatCannotOpenIsLoggedAndTheMediaHandlersStillRequestPasses)
{
    PipeDeviceEvents pipe;
    // EACCES is 13, the number the failure log line reports.
    pipe.setOpenError(EACCES);
    start();
    manager->registerUsbDeviceNotification(0);
    EXPECT_EQ(log.count(QtCriticalMsg, "RegisterDeviceNotification failed, GetLastError= 13"), 1);

    plugCamera("1-1", kHidCamera, "AAA");
    // The media handler requests a pass even though no device watch is open.
    manager->onAudioInputsChanged();
    waitForPasses(2);
    EXPECT_EQ(log.count(QtInfoMsg, "[UsbDeviceManager] audioInputsChanged, request refresh devices"), 1);
    EXPECT_EQ(events->take(), (QStringList{"added 00c0/0000/AAA #1", "list"}));

    pipe.setOpenError(0);
    manager->registerUsbDeviceNotification(0);
    // A failed open is not remembered; registering again opens the watch.
    EXPECT_EQ(pipe.opened(), 1) << "a later call tries again";
}

TEST_F(UsbDeviceManagerTest, VideoInputsRefreshedPrecedesTheAnnouncementsOfItsPass)
{
    start();
    plugCamera("1-1", kHidCamera, "AAA");
    // Emitting the media signal directly drives the same handler the system would.
    emit UsbDeviceManagerProbe::videoDevices(*manager).videoInputsChanged();
    waitForPasses(2);
    EXPECT_EQ(events->take(), (QStringList{"videoInputsRefreshed", "added 00c0/0000/AAA #1", "list"}));
    EXPECT_EQ(log.count(QtInfoMsg, "[UsbDeviceManager] videoInputsChanged, request refresh devices"), 1);
    EXPECT_EQ(countLines("[耗时] UsbDeviceManager::onVideoInputsChanged | emit videoInputsRefreshed"), 1);
}

// --- construction and the request queue

TEST_F(UsbDeviceManagerTest, ConstructionInstallsTypesAndTheLogHookAndARequestBeforeInitializeFindsNothing)
{
    plugCamera("1-1", kHidCamera, "AAA");
    create();

    // The name "UvcMsgKind" resolves to the UvcKind type, so queued signals and lookups under
    // either name agree.
    EXPECT_EQ(QMetaType::fromName("UvcMsgKind"), QMetaType::fromType<UvcKind>());
    for (const char *name : {"VXUsbDevice", "UVCParameter", "UvcParamSource"})
        EXPECT_TRUE(QMetaType::fromName(name).isValid()) << name;

    // Levels 0 to 3 map in order to debug, info, warning and critical; 7, outside that range,
    // falls back to debug.
    const std::pair<LogLevel, QtMsgType> levels[] = {
        {0, QtDebugMsg}, {1, QtInfoMsg}, {2, QtWarningMsg}, {3, QtCriticalMsg}, {7, QtDebugMsg}};
    for (const auto &[level, type] : levels) {
        const QString text = QStringLiteral("usb line %1").arg(level);
        usbPrint(level, text.toStdString());
        EXPECT_EQ(log.matching(type, text), QStringList{text}) << int(level);
    }

    EXPECT_EQ(passes(), 0);
    // Before initialize the table is empty, so the pass finds no devices and announces nothing.
    refresh();
    EXPECT_EQ(passes(), 1);
    EXPECT_TRUE(events->take().isEmpty()) << "without a table nothing is supported";
    EXPECT_EQ(log.count(QtInfoMsg, "[耗时] UsbDeviceManager::enumerateUsbDevices | 逐设备累计（0 台）"
                                   "applyHidPath=0ms applyMicPath=0ms isInfoOk=0ms"),
              1);
}

TEST_F(UsbDeviceManagerTest, OfTwoRowsWithTheSameIdsTheFirstCounts)
{
    plugCamera("1-1", kHidCamera, "AAA");
    QList<UsbSupportDevice> table = shippedTable();
    // The prepended row gives the camera's ids the Excluded kind; the shipped row for the same ids
    // comes later and is ignored.
    table.prepend({kVendor, kHidCamera, UsbSupportKind::Excluded, 0, 0, 0, 0, 0});
    start(table);
    // An excluded device gets only its own signal, with no index and no list announcement.
    EXPECT_EQ(events->take(), QStringList{"excludedAdded 00c0/0000/AAA"}) << "no index, no list change";

    unplug("1-1");
    refresh();
    EXPECT_EQ(events->take(), QStringList{"excludedRemoved 00c0/0000/AAA"});
}

TEST_F(UsbDeviceManagerTest, RequestsDuringAHeldPassGiveOneMorePassAndAreCappedAtOneHundred)
{
    ThreadGate gate;
    FakeHidBus::instance().setEnumerateHook([&gate] { gate.arrive(); });
    plugCamera("1-1", kHidCamera, "AAA");
    start();
    // The camera's HID path and the receivers are looked up in every pass.
    const int perPass = gate.arrivals();
    // Two enumerations per pass: the camera's HID path and the receiver search.
    ASSERT_EQ(perPass, 2);
    events->take();

    gate.shut();
    ASSERT_TRUE(manager->reqRefreshDevices());
    // One arrival past a full pass means the new pass is held inside its first enumeration.
    ASSERT_TRUE(gate.waitForArrivals(perPass + 1, std::chrono::milliseconds(kWaitMs)));
    // While the pass is held, up to 100 requests wait in the queue; the 101st is refused and
    // logged once.
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(manager->reqRefreshDevices()) << i;
    EXPECT_FALSE(manager->reqRefreshDevices());
    EXPECT_EQ(log.count(QtDebugMsg, "队列已满，任务添加失败"), 1);

    // Clearing the log restarts passes() at zero for the wait below.
    log.clear();
    gate.open();
    waitForPasses(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return countLines("msReq:") == 101; }, kWaitMs));
    // All 100 waiting requests are served by a single extra pass.
    EXPECT_EQ(passes(), 2) << "the held pass and one more";
    // Three passes ran in all, the initial, the held and the extra, each with two enumerations.
    EXPECT_EQ(gate.arrivals(), 3 * perPass);
    const QStringList served = log.matching(QtDebugMsg, "msReq:").mid(1);
    for (int i = 1; i < served.size(); ++i)
        EXPECT_LE(served[i - 1].mid(7).toLongLong(), served[i].mid(7).toLongLong()) << "oldest first";
    EXPECT_TRUE(events->take().isEmpty());
}

// --- classification

TEST_F(UsbDeviceManagerTest, EachKindGoesToItsListOrNowhere)
{
    plugCamera("1-1", kHidCamera, "AAA");
    plugCamera("1-2", kPlainCamera, "BBB", /*microphone=*/false);
    // The shipped table marks this product id as excluded.
    plugCamera("1-3", kExcluded, "EEE");
    tree.addCamera("1-4", kVendor, kRemote, "RRR", "Receiver", {"video20"});
    tree.addCamera("1-5", 0x046D, 0x0825, "OOO", "Other maker", {"video22"});
    tree.addCamera("1-6", kFicVendor, kFicUpgrade, "", "Upgrade", {"video24"});
    // The upgrade library reports two FIC760x cameras with real ids 0x0111 and 0x0125 behind the
    // one upgrade node.
    setFicCameras({0x0111, 0x0125});
    start();

    QStringList got = events->take();
    ASSERT_EQ(got.size(), 6) << got.join(" | ").toStdString();
    // One excluded line, four added lines and one list line make six.
    EXPECT_EQ(got.takeFirst(), "excludedAdded 007c/0000/EEE") << "the excluded pass comes first";
    EXPECT_EQ(got.takeLast(), "list");
    QStringList added;
    QStringList indexes;
    // The order of the four added lines is free, so names and indexes are compared as sorted sets.
    for (const QString &event : got) {
        added.append(event.section(' ', 0, 1));
        indexes.append(event.section(' ', 2));
    }
    added.sort();
    indexes.sort();
    EXPECT_EQ(added, (QStringList{"added 00c0/0000/AAA", "added 0105/0000/BBB", "added 7609/0111/",
                                  "added 7609/0125/"}));
    EXPECT_EQ(indexes, (QStringList{"#1", "#2", "#3", "#4"}));

    // Only the camera without HID interface and microphone is reported, and
    // listed all the same; the excluded device has no index.
    const QStringList incomplete = log.matching(QtCriticalMsg, "isInfoOk device info=");
    ASSERT_EQ(incomplete.size(), 1);
    EXPECT_TRUE(incomplete[0].contains("productId: 261, serialNumber: BBB")) << incomplete[0].toStdString();
    EXPECT_TRUE(incomplete[0].contains("hidPath: , uvcPath: /dev/video1, micPath: ,"));
    // 12943 and 124 are kVendor and kExcluded in decimal.
    EXPECT_EQ(log.count(QtInfoMsg, "Excluded usb device attached:  VXUsbDevice(index: 0, vendorId: 12943, "
                                   "productId: 124"),
              1);
    EXPECT_EQ(log.count(QtCriticalMsg, "USB device error: "), 0);
    // 1133 is 0x046D, the other maker's vendor id.
    EXPECT_EQ(countLines("vendorId: 1133"), 0) << "an unsupported camera leaves no trace";
    // 219 is kRemote in decimal.
    EXPECT_EQ(countLines("productId: 219"), 0) << "a remote receiver is not enumerated here";

    // A normal camera without a video node is dropped.
    const QList<VXUsbDevice> normal =
        UsbDeviceManagerProbe::sortAsNormal(*manager, {VXUsbDevice(kVendor, kPlainCamera, "NOV")});
    EXPECT_TRUE(normal.isEmpty());
    const QStringList lines = log.matching(QtCriticalMsg, "serialNumber: NOV");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("isInfoOk device info="));
    EXPECT_TRUE(lines[1].startsWith("USB device error: "));
}

TEST_F(UsbDeviceManagerTest, AnUpgradeModeCameraStaysListedUntilTheUpgradeWaitsForTheRestart)
{
    std::atomic<bool> upgrading = false;
    std::atomic<bool> waitingRestart = false;
    tree.addCamera("1-6", kFicVendor, kFicUpgrade, "", "Upgrade", {"video0"});
    setFicCameras({0x0111});
    start();
    // Before any queries are set, the camera is added as on a normal pass.
    EXPECT_EQ(events->take(), (QStringList{"added 7609/0111/ #1", "list"})) << "empty queries count as false";
    manager->setUpgradeStateQueries([&] { return upgrading.load(); }, [&] { return waitingRestart.load(); });

    upgrading = true;
    const int ficLines = countLines("addFic760xDevice");
    refresh();
    EXPECT_TRUE(events->take().isEmpty());
    // While the upgrade runs, the camera stays listed and no FIC760x device is added again.
    EXPECT_EQ(countLines("addFic760xDevice"), ficLines) << "the chip is left alone during the upgrade";
    EXPECT_EQ(countLines("curDevice on upgrade:"), 2);

    waitingRestart = true;
    refresh();
    // Once the upgrade waits for a restart, the camera is removed.
    EXPECT_EQ(events->take(), (QStringList{"removed 7609/0111/ #1", "list"}));
}

// --- lists

TEST_F(UsbDeviceManagerTest, ListChangesAreAnnouncedOncePerPass)
{
    plugCamera("1-1", kHidCamera, "AAA");
    plugCamera("1-2", kHidCamera, "BBB");
    start();
    // Indexes follow the order of the enumeration, which is free.
    QStringList first = events->take();
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(first.takeLast(), "list");
    first.sort();
    const QString aaaIndex = first[0].section(' ', 2);
    EXPECT_EQ(first[0], "added 00c0/0000/AAA " + aaaIndex);
    EXPECT_EQ(first[1], "added 00c0/0000/BBB " + QString(aaaIndex == "#1" ? "#2" : "#1"));

    refresh();
    EXPECT_TRUE(events->take().isEmpty()) << "an unchanged pass says nothing";

    unplug("1-1");
    plugCamera("1-3", kHidCamera, "CCC");
    refresh();
    // CCC gets #3 although AAA's index was freed in the same pass, so indexes are not reused.
    EXPECT_EQ(events->take(), (QStringList{"removed 00c0/0000/AAA " + aaaIndex, "added 00c0/0000/CCC #3", "list"}));

    unplug("1-2");
    plugCamera("1-2", kHidCamera, "BBB");
    refresh();
    // The serial and ids are unchanged, so the pass sees the same device and says nothing.
    EXPECT_TRUE(events->take().isEmpty()) << "unplugged and back between two passes";
}

TEST_F(UsbDeviceManagerTest, ACameraBackWithAnotherRealProductIdIsANewDevice)
{
    tree.addCamera("1-6", kFicVendor, kFicUpgrade, "", "Upgrade", {"video0"});
    setFicCameras({0x0111});
    start();
    EXPECT_EQ(events->take(), (QStringList{"added 7609/0111/ #1", "list"}));

    setFicCameras({0x0125});
    refresh();
    // Only the real product id differs, yet the device counts as new: the old one is removed and
    // the new one gets the next index, #2.
    EXPECT_EQ(events->take(), (QStringList{"removed 7609/0111/ #1", "added 7609/0125/ #2", "list"}));
}

// --- manual marks and relays

TEST_F(UsbDeviceManagerTest, ManualMarksAnnounceEveryCallForAListedIndexOnly)
{
    plugCamera("1-1", kHidCamera, "AAA");
    plugCamera("1-3", kExcluded, "EEE");
    start();
    events->take();

    // Index 0 belongs to no listed device, 99 and 2 are beyond the list, and no receiver is
    // listed, so none of these calls announce or log anything.
    manager->removeDeviceByIndex(0); // the excluded device's
    manager->removeDeviceByIndex(99);
    manager->addDeviceByIndex(2);
    manager->addRemoteByIndex(1); // no receiver is listed
    manager->removeRemoteByIndex(1);
    drain();
    EXPECT_TRUE(events->take().isEmpty());
    EXPECT_EQ(countLines("ByIndex:"), 0);

    // For a listed index each call is announced, repeats included, in call order.
    manager->removeDeviceByIndex(1);
    manager->removeDeviceByIndex(1);
    manager->addDeviceByIndex(1);
    manager->addDeviceByIndex(1);
    drain();
    EXPECT_EQ(events->take(), (QStringList{"removedManually AAA #1", "removedManually AAA #1",
                                           "addedManually AAA #1", "addedManually AAA #1"}));
    EXPECT_EQ(log.count(QtDebugMsg, "removeDeviceByIndex: 1"), 2);
}

TEST_F(UsbDeviceManagerTest, RelaysFromOtherThreadsArriveOnTheManagersThreadUnchanged)
{
    create();
    const MicStateCallback mic = UsbDeviceManagerProbe::micCallback(*manager);
    VXUsbDevice camera(kVendor, kHidCamera, "AAA");
    camera.index = 4;
    // The same parameter must reach the signal unchanged; lastParam is compared with it below.
    const UVCParameter param{0, -64, 64, -7, 0, 1, 2, 0};
    // Both relays are called from a foreign thread and joined before the manager's thread
    // processes any event.
    std::thread([&] {
        mic(3, true, 0.1f, -20.5f);
        UsbDeviceManagerProbe::uvcResult(*manager, camera, UvcKind::Gamma, param, UvcParamSource::UserModify);
        mic(3, false, 1.0f, 0.0f);
    }).join();
    EXPECT_TRUE(events->list.isEmpty()) << "nothing is emitted on the producer's thread";

    drain();
    // Kind 6 is UvcKind::Gamma and source 1 is UserModify as the signal carries them; the three
    // relays keep their order.
    EXPECT_EQ(events->take(), (QStringList{"micSta #3 1 0.1 -20.5", "uvc #4 kind 6 source 1", "micSta #3 0 1 0"}));
    EXPECT_TRUE(events->offThread.isEmpty());
    EXPECT_EQ(events->lastParam, param);
    EXPECT_EQ(log.count(QtInfoMsg, "micStaChanged, index: 3 , muted: true , volScalar: 0.1 , volDb: -20.5"), 1);
    EXPECT_EQ(log.count(QtDebugMsg, "VXUsbDevice: 4 , UvcMsgKind: 6 , UVCParameter: -7 2 , source: 1"), 1);
}

// --- teardown

TEST_F(UsbDeviceManagerTest, TeardownWhileWaitingEndsTheThreadAndClosesTheCallbacks)
{
    create();
    const HidDataCallback hid = UsbDeviceManagerProbe::hidCallback(*manager);
    const MicStateCallback mic = UsbDeviceManagerProbe::micCallback(*manager);
    // Destroying the manager right after construction ends the refresh thread before any pass
    // runs.
    manager.reset();
    EXPECT_EQ(log.count(QtInfoMsg, "refreshThreadFunc exiting."), 1);
    EXPECT_EQ(passes(), 0);

    // Controls that outlive the manager still call their callbacks.
    const std::uint8_t report[] = {9, 1, 2};
    // Calling the copied callbacks after the manager is gone must emit and log nothing.
    hid(kVendor, kHidCamera, "AAA", report, sizeof(report));
    mic(1, true, 0.5f, -6.0f);
    QCoreApplication::processEvents();
    EXPECT_EQ(countLines("micStaChanged"), 0);
    EXPECT_TRUE(events->list.isEmpty());
}

TEST_F(UsbDeviceManagerTest, TeardownLetsAHeldPassEndAndDropsItsTasksAndThePendingRequests)
{
    ThreadGate gate;
    FakeHidBus::instance().setEnumerateHook([&gate] { gate.arrive(); });
    plugCamera("1-1", kHidCamera, "AAA");
    start();
    EXPECT_EQ(events->take(), (QStringList{"added 00c0/0000/AAA #1", "list"}));

    plugCamera("1-2", kHidCamera, "BBB");
    const int before = gate.arrivals();
    gate.shut();
    ASSERT_TRUE(manager->reqRefreshDevices());
    // The new pass is held inside its first enumeration, with BBB already plugged.
    ASSERT_TRUE(gate.waitForArrivals(before + 1, std::chrono::milliseconds(kWaitMs)));
    // Three requests wait in the queue while the pass is held.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(manager->reqRefreshDevices());

    // The gate opens only once teardown has begun, so the held pass ends during destruction.
    std::thread opener([&] {
        log.waitFor("[UsbDeviceManager] teardown begins", 1, kWaitMs);
        gate.open();
    });
    manager.reset();
    opener.join();
    // Delivers anything queued, so the emptiness check also covers late announcements.
    QCoreApplication::processEvents();

    EXPECT_TRUE(events->list.isEmpty()) << events->list.join(" | ").toStdString();
    // Two passes: the initial and the held one; the three waiting requests are dropped.
    EXPECT_EQ(passes(), 2) << "the held pass ends; no pass follows";
    EXPECT_EQ(countLines("msReq:"), 2);
    EXPECT_EQ(log.count(QtInfoMsg, "refreshThreadFunc exiting."), 0) << "the thread ends after its pass";
    // One attached line for AAA in the first pass and one for BBB in the held pass.
    EXPECT_EQ(countLines("Normal usb device attached:"), 2) << "the pass itself ran to its end";
}

void exitDuringAPass()
{
    // Built before the manager, so they are torn down after it.
    static SysfsTree tree;
    static ThreadGate gate;
    // The gate is never opened, so the pass stays blocked in enumeration while exit runs.
    FakeHidBus::instance().setEnumerateHook([] { gate.arrive(); });
    tree.addCamera("1-1", kVendor, kHidCamera, "AAA", "Cam", {"video0"});
    FakeHidInterface hid;
    hid.path = "/dev/hidraw0";
    hid.vendorId = kVendor;
    hid.productId = kHidCamera;
    hid.serialNumber = L"AAA";
    hid.usagePage = 0x83;
    FakeHidBus::instance().addDevice(hid);

    // Uses the process-wide instance, which is torn down with the static objects at exit.
    UsbDeviceManager::getInstance()->initialize(shippedTable());
    // Without a microphone the pass goes on looking for one for a while.
    if (!gate.waitForArrivals(1, std::chrono::milliseconds(kWaitMs)))
        std::_Exit(2);
    // exit runs the static destructors while a pass is held in enumeration; code 0 means teardown
    // finished.
    std::exit(0);
}

TEST(UsbDeviceManagerDeathTest, LeavingTheProgramDuringAPassExitsCleanly)
{
    // The threadsafe style re-executes the test binary for the child, so the singleton and statics
    // start fresh there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern matches any output on stderr; only the exit code is checked.
    EXPECT_EXIT(exitDuringAPass(), testing::ExitedWithCode(0), "");
}

} // namespace
