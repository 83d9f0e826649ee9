// The device upgrade helper on the real USB device manager: opening the
// device, the road of an upgrade to its controller, the device's
// acknowledgements, its restart, progress and the end.

#include "UpgradeRig.h"
#include "frameworks/qt/device/usb_device/Fic760xUpgDeviceEnum.h"
#include "frameworks/qt/device/usb_device/platform/UsbHidCtrl.h"
#include "support/LogCapture.h"

using namespace upgrade_test;
using tavro::test::LogCapture;

namespace {

constexpr std::uint16_t kVendor = tavro::test::kMakerVendorId;
// Status bytes of a reply. The controller gets them unchanged, so an accepted version update shows
// as "onDeviceVerUpdAck 32" (0x20) and a refused one as 33 (0x21).
constexpr int kAccepted = 0x20;
constexpr int kRefused = 0x21;

// Both images of every release the fixture answers. The later release that also passes "cam.bin"
// is the one whose download fails.
const QList<QPair<QString, QByteArray>> kFiles = {{"cam.bin", "camera image"}, {"audio.bin", "audio image"}};

// A version-2 reply as the USB device manager hands it on: the header of
// its report, then the status byte.
QByteArray ack(int module, int id, int status)
{
    // Bytes go in order, so module lands at index 1, id at index 3 and status at index 8.
    // ack(...).left(8) therefore keeps the header and drops only the status.
    QByteArray reply;
    for (int byte : {9, module, 0, id, 0, 1, 0, 1, status})
        reply.append(char(byte));
    return reply;
}

// Fixture on the shared rig. SetUp gives both device types a 1.2.0 release and plugs camera Z1.
// The connections made as members collect every reported status and every end of the manager's
// upgrade for the checks.
class DeviceUpgradeHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        r.manager();
        // Each type is answered and its query awaited, so a session started later finds its
        // release already known.
        for (DeviceType type : {kZeff, kWireless}) {
            r.answer(type, release(r.server, "1.2.0", kFiles));
            r.queryAndWait(type);
        }
        // plug returns the key by which the helper finds this camera.
        z1 = r.plug(std::uint16_t(kZeff), "Z1");
    }

    // Opens the device by key and starts its upgrade as the HID configuration
    // manager does, up to the started controller.
    void startSession(const QString &key)
    {
        // Cleared first so the wait below cannot be satisfied by a call left from an earlier
        // session.
        r.controllerCalls.clear();
        // The handle is opened before the start signal, because the start acts on the device the
        // helper holds.
        ASSERT_TRUE(helper->initHandleWithID(key, false));
        emit HidConfigManage::getInstance()->sigStartUpgradeFirmware(key, VXDeviceLocalInfo());
        // The controller starts asynchronously, hence the wait rather than a direct check.
        ASSERT_TRUE(QTest::qWaitFor([&] { return r.controllerCalls.contains("startUpgradeDevice"); }, kWaitMs));
        // Calls, statuses and ends are reset after the start, so each check afterwards sees only
        // what its own step caused.
        r.controllerCalls.clear();
        statuses.clear();
        doneCount = 0;
    }

    // Finds the manager's HID control by product id and exact serial, or returns nullptr when no
    // such device is listed. Tests use it to compare handles and pause state.
    std::shared_ptr<UsbHidCtrl> hidCtrl(std::uint16_t pid, const std::string &serial)
    {
        for (const VXUsbDevice &device : UsbDeviceManager::getInstance()->getVxUsbDevices()) {
            if (device.productId == pid && device.serialNumber == serial)
                return UsbDeviceManager::getInstance()->getUsbHidCtrl(device);
        }
        return nullptr;
    }

    Rig &r = rig();
    DeviceUpgradeHelper *helper = DeviceUpgradeHelper::getInstance();
    QString z1;
    QStringList statuses;
    // Counts only ends of the manager's upgrade; a start adds 0.
    int doneCount = 0;
    // Connected when the fixture is built, before SetUp runs, so statuses raised during SetUp are
    // caught too; startSession clears them.
    QMetaObject::Connection statusWatch =
        QObject::connect(HidConfigManage::getInstance(), &HidConfigManage::sigUpgradeStatusChanged,
                         [this](const QString &key, UpgradeStatus status) {
                             statuses.append(key + " " + QString::number(int(status)));
                         });
    QMetaObject::Connection doneWatch = QObject::connect(VXDeviceUpgradeManager::getInstance(),
                                                         &VXDeviceUpgradeManager::sigStartOrDone,
                                                         [this](bool start) { doneCount += start ? 0 : 1; });
    // Captures log lines from the fixture's construction on; tests count them by level and text.
    LogCapture log;

    void TearDown() override
    {
        // The singletons outlive the fixture and both lambdas capture this, so the connections are
        // dropped before it goes away.
        QObject::disconnect(statusWatch);
        QObject::disconnect(doneWatch);
    }
};

} // namespace

TEST_F(DeviceUpgradeHelperTest, OpeningByKeyAndInForceMode)
{
    // Nothing is held before the first open.
    EXPECT_EQ(helper->getCurDevice(), nullptr);
    EXPECT_EQ(helper->getHidHandle(), nullptr);

    ASSERT_TRUE(helper->initHandleWithID(z1, false));
    ASSERT_NE(helper->getCurDevice(), nullptr);
    EXPECT_EQ(helper->getCurDevice()->serialNumber, "Z1");
    // The helper uses the very handle of the manager's HID control for Z1, not one of its own.
    EXPECT_EQ(helper->getHidHandle(), hidCtrl(std::uint16_t(kZeff), "Z1")->getHandle());
    EXPECT_NE(helper->getHidHandle(), nullptr);

    // Failures keep what was held.
    EXPECT_FALSE(helper->initHandleWithID("200_13455_NOPE", false));
    EXPECT_FALSE(helper->initHandleWithID(z1.toLower(), false)) << "keys compare exactly";
    EXPECT_EQ(log.count(QtWarningMsg, "Device not found with key:"), 2);
    // In force mode the key is not used. With no FIC760X device listed yet, the open fails and
    // logs once.
    EXPECT_FALSE(helper->initHandleWithID(QString(), true));
    EXPECT_EQ(log.count(QtWarningMsg, "Force upgrade mode - No FIC760X device found"), 1);
    // After three failed opens Z1 is still the device held.
    EXPECT_EQ(helper->getCurDevice()->serialNumber, "Z1");

    // A camera chip listed in its upgrade-failed form, reporting the model
    // it really is.
    r.tree.addCamera("2-1", 0x1D6B, 0x7609, "", "Upgrade", {"video30"});
    // The enumeration service lists one capture device. The second service reports its nodeId as
    // the real product id, so this entry's 0x00C8 becomes realProductId.
    setFic760xUpgradeServices(
        [] {
            QMap<QString, Fic760xCaptureDevice> devices;
            devices.insert(QStringLiteral("\\\\?\\USB#VID_1D6B&PID_7609&MI_00#6&1&0&0000"),
                           {nullptr, nullptr, 0x00C8, adoptFic760xHandles(nullptr, nullptr)});
            return devices;
        },
        [](const Fic760xCaptureDevice &device) { return int(device.nodeId); });
    // Refreshes until the manager lists the 0x7609 device with an empty serial.
    r.refreshUntil([&] { return r.listed(0x7609, ""); });
    // Kept to show below that force mode does not replace the held handle.
    hid_device *handle = helper->getHidHandle();
    ASSERT_TRUE(helper->initHandleWithID("ignored", true));
    EXPECT_EQ(helper->getCurDevice()->productId, 0x7609);
    EXPECT_EQ(helper->getCurDevice()->realProductId, 0x00C8);
    EXPECT_EQ(helper->getHidHandle(), handle) << "force mode leaves the HID control alone";
    EXPECT_EQ(log.count(QtInfoMsg, "Force upgrade mode - Found FIC760X device, PID: 7609"), 1);

    // It upgrades as the model it really is.
    emit HidConfigManage::getInstance()->sigStartUpgradeFirmware("x", VXDeviceLocalInfo());
    // 0x00C8 is 200 in decimal, so the logged type is the real model rather than 0x7609.
    EXPECT_EQ(log.count(QtInfoMsg, "deviceType: 200"), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.controllerCalls.contains("startUpgradeDevice"); }, kWaitMs));

    // Its restart: it goes without a serial number and comes back as its
    // real model; coming back in the upgrade-failed form is someone else.
    emit r.controller->sigWaitingRestart();
    // While a restart is awaited, the removal of the device in its 0x7609 form ends nothing and
    // reports no status.
    helper->onDeviceRemoved(0x1D6B, 0x7609, QString(), 5, 0x00C8);
    EXPECT_TRUE(statuses.isEmpty());
    // Coming back as 0x7609 again is not taken as the restart, so restart completion is not sent
    // to the controller.
    helper->onNewDeviceArrival(0x1D6B, 0x7609, QString(), 6, "Upgrade", 0x00C8);
    EXPECT_EQ(log.count(QtInfoMsg, "device insert on upgrade, not my, curDevice:"), 1);
    EXPECT_FALSE(r.controllerCalls.contains("onDeviceRestartComplete"));
    // Arrival as 0x00C8 with serial Z1 matches. The controller hears the restart is complete and
    // the helper reopens the device by its key.
    helper->onNewDeviceArrival(kVendor, 0x00C8, "Z1", 7, "Cam", 0);
    EXPECT_TRUE(r.controllerCalls.contains("onDeviceRestartComplete"));
    EXPECT_EQ(helper->getCurDevice()->productId, 0x00C8) << "opened again, by key";
    EXPECT_EQ(helper->getHidHandle(), hidCtrl(std::uint16_t(kZeff), "Z1")->getHandle());
    // Services and tree are reset so later tests see no capture device.
    setFic760xUpgradeServices({}, {});
    r.tree.removeUsbDevice("2-1");
}

TEST_F(DeviceUpgradeHelperTest, TheRoadOfAnUpgradeThroughTheDevice)
{
    startSession(z1);
    // The manager stays in upgrade mode from the start of the session until its end below.
    EXPECT_TRUE(VXDeviceUpgradeManager::isUpgradeMode());

    // The controller's command reaches the device.
    const auto device = r.hidDevices.at("Z1");
    // Earlier writes are dropped so the only report counted is the one this command causes.
    device->clearRecords();
    // The four-byte command goes out as one 32-byte report, with its first byte at index 1.
    emit r.controller->sigSendHidCmd(QByteArray("\x09\x09\x00\x00", 4), 4);
    ASSERT_EQ(device->writtenReports().size(), 1u);
    EXPECT_EQ(device->writtenReports()[0].size(), 32u);
    EXPECT_EQ(device->writtenReports()[0][1], 0x09);

    // The device's answers come back through the USB device manager.
    device->pushMessage({9, 9, 0, 0}, {kAccepted});
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.controllerCalls.contains("startUpgradeIC 0"); }, kWaitMs));
    EXPECT_TRUE(hidCtrl(std::uint16_t(kZeff), "Z1")->getPause());
    // The chip's driver would resume the worker when done.
    helper->restartHIDThread(false);
    // Module 1, id 13 is a version update. Its status 32 (0x20) is passed to the controller.
    device->pushMessage({9, 1, 0, 13}, {kAccepted});
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.controllerCalls.contains("onDeviceVerUpdAck 32"); }, kWaitMs));
    // Module 9, id 5 ends the upgrade with status 2, leaving upgrade mode and dropping the device.
    device->pushMessage({9, 9, 0, 5}, {kAccepted});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !statuses.isEmpty(); }, kWaitMs));
    EXPECT_EQ(statuses, QStringList{z1 + " 2"});
    EXPECT_FALSE(VXDeviceUpgradeManager::isUpgradeMode());
    EXPECT_EQ(helper->getCurDevice(), nullptr);
    // The released controller takes the HID control with it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.controller.isNull(); }, kWaitMs));
    EXPECT_EQ(helper->getHidHandle(), nullptr);

    // A failed download ends the next upgrade as failed.
    r.answer(kZeff, release(r.server, "1.3.0", kFiles, "cam.bin"));
    r.queryAndWait(kZeff);
    statuses.clear();
    // A second session on the same device, opened the way startSession does it.
    ASSERT_TRUE(helper->initHandleWithID(z1, false));
    emit HidConfigManage::getInstance()->sigStartUpgradeFirmware(z1, VXDeviceLocalInfo());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !statuses.isEmpty(); }, kWaitMs));
    // A failed download is reported as status 3, the same as a refused start.
    EXPECT_EQ(statuses, QStringList{z1 + " 3"});
}

TEST_F(DeviceUpgradeHelperTest, Acknowledgements)
{
    // W1 covers the model that is never paused. Z2's serial is used for a reply from another
    // device.
    const QString wireless = r.plug(std::uint16_t(kWireless), "W1");
    const QString other = r.plug(std::uint16_t(kZeff), "Z2");
    // One reply handed to a fresh session on device, with the controller calls, pause state and
    // status it must cause.
    struct Case
    {
        const char *what;
        QString device;
        std::uint16_t pid;
        std::string serial;
        QByteArray reply;
        QStringList controller;
        bool paused;
        int status; // -1: none reported, the upgrade goes on
    };
    // Each case starts from an unpaused worker. For example, "start refused" gives no controller
    // call, no pause and status 3, and ends the session. "version update" passes its refused
    // status 33 (0x21) on and lets the upgrade go on.
    const Case cases[] = {
        {"start accepted", z1, 0xC8, "Z1", ack(9, 0, kAccepted), {"startUpgradeIC 0"}, true, -1},
        {"start refused", z1, 0xC8, "Z1", ack(9, 0, kRefused), {}, false, 3},
        {"chip start: paused before the chip's driver starts", z1, 0xC8, "Z1", ack(0x49, 1, kAccepted),
         {"startUpgradeIC 2 paused"}, true, -1},
        {"chip start on the wireless model: never paused", wireless, 0xDD, "W1", ack(0x49, 1, kAccepted),
         {"startUpgradeIC 2 running"}, false, -1},
        {"chip end: logged only", z1, 0xC8, "Z1", ack(0x49, 4, kAccepted), {}, false, -1},
        {"chip end refused", z1, 0xC8, "Z1", ack(0x49, 4, kRefused), {}, false, 3},
        {"whole device done", z1, 0xC8, "Z1", ack(9, 4, kAccepted), {}, false, 2},
        {"finish", z1, 0xC8, "Z1", ack(9, 5, kAccepted), {}, false, 2},
        {"version update", z1, 0xC8, "Z1", ack(1, 13, kRefused), {"onDeviceVerUpdAck 33"}, false, -1},
        {"version update with chip bits is not one", z1, 0xC8, "Z1", ack(0x21, 13, kAccepted), {}, false, -1},
        {"another head", z1, 0xC8, "Z1", ack(9, 2, kAccepted), {}, false, -1},
        {"a head without its status byte", z1, 0xC8, "Z1", ack(9, 0, kRefused).left(8), {}, false, -1},
        {"another device's refusal", z1, 0xC8, "Z2", ack(9, 0, kRefused), {}, false, -1},
    };
    QMetaObject::Connection probe;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        startSession(c.device);
        // The control checked is always the session device's (Z1 or W1), even when the reply
        // carries Z2's serial.
        const auto ctrl = hidCtrl(c.pid, c.pid == 0xC8 ? "Z1" : "W1");
        ASSERT_TRUE(ctrl);
        // Unpaused first so a pause seen afterwards was caused by this reply.
        ctrl->setPause(false);
        // The probe records whether the worker was already paused when a non-main IC start was
        // signalled. It captures ctrl by reference and is disconnected before ctrl goes out of
        // scope.
        probe = QObject::connect(helper, &DeviceUpgradeHelper::sigStartUpgradeIC, [&](UpgradeICType type) {
            if (type != MainIC)
                r.controllerCalls.append(QStringLiteral("startUpgradeIC %1 %2").arg(type).arg(
                    ctrl->getPause() ? "paused" : "running"));
        });
        // Serials are passed in lower case: replies match the session device regardless of case,
        // unlike the keys of initHandleWithID.
        helper->onHidDataArrival(kVendor, c.pid, QString::fromStdString(c.serial).toLower(), c.reply,
                                 size_t(c.reply.size()));
        QObject::disconnect(probe);
        QStringList calls = r.controllerCalls;
        calls.removeAll("startUpgradeIC 2"); // the controller's own record of the chip start
        EXPECT_EQ(calls, c.controller);
        EXPECT_EQ(ctrl->getPause(), c.paused);
        // A case without a status leaves the session open and the device held. It is ended with
        // Idle here so the next case starts its own session.
        if (c.status < 0) {
            EXPECT_TRUE(statuses.isEmpty());
            EXPECT_NE(helper->getCurDevice(), nullptr);
            helper->finishUpgradeSession(UpgradeStatus::Idle);
        } else {
            EXPECT_EQ(statuses, QStringList{c.device + " " + QString::number(c.status)});
            EXPECT_EQ(helper->getCurDevice(), nullptr);
        }
        // Left unpaused so the next case starts the same way.
        ctrl->setPause(false);
    }
    // Across all cases this line is logged exactly once.
    EXPECT_EQ(log.count(QtInfoMsg, "主控2升级完成"), 1);
    // Only the wireless chip start leaves the read thread running, and it warns once.
    EXPECT_EQ(log.count(QtWarningMsg, "[HID_RACE_FIX] pauseHid=false, HID read thread NOT paused"), 1);
    // The reply carrying Z2's serial is ignored with a debug line.
    EXPECT_GE(log.count(QtDebugMsg, "HID data of another device during the upgrade ignored"), 1);
    (void)other;
}

TEST_F(DeviceUpgradeHelperTest, RemovalAndArrival)
{
    // One arrival or removal as the USB device manager would hand it to the helper.
    struct Event
    {
        bool arrival;
        std::uint16_t pid;
        QString sn;
    };
    struct Case
    {
        const char *what;
        bool waitForRestart;
        QList<Event> events;
        int status;       // -1: none
        bool restarted;   // sigUpgradeDeviceRestart reached the controller
        const char *log;  // an info line that must be there
    };
    // Removals match on product id and serial, the serial in any case: "z1" ends the upgrade as
    // failed (3), while Z2, or Z1 under 0xC0, is ignored. After a restart, the same product id is
    // accepted with any serial, and another id only with Z1's serial. Anything else is not the
    // device.
    const Case cases[] = {
        {"lost during the upgrade", false, {{false, 0xC8, "z1"}}, 3, false, "device remove on upgrade"},
        {"another device's removal", false, {{false, 0xC8, "Z2"}, {false, 0xC0, "Z1"}}, -1, false, nullptr},
        {"arrival without a restart", false, {{true, 0xC8, "Z1"}}, -1, false,
         "device insert on upgrade, not wait, curDevice:"},
        {"restart, back with the same model", true, {{false, 0xC8, "Z1"}, {true, 0xC8, "NEW"}}, -1, true,
         "device insert on upgrade, after restart"},
        {"restart, back under another model with its serial", true, {{false, 0xC8, "Z1"}, {true, 0xC0, "z1"}}, -1,
         true, "device insert on upgrade, after restart"},
        {"restart, someone else arrives", true, {{false, 0xC8, "Z1"}, {true, 0xC0, "Z9"}}, -1, false,
         "device insert on upgrade, not my, curDevice:"},
        {"removed again while awaited", true, {{false, 0xC8, "Z1"}, {false, 0xC8, "Z1"}}, 3, false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared so each case's expected line can only come from its own events.
        log.clear();
        startSession(z1);
        // Only after sigWaitingRestart does the helper treat the device's removal and return as
        // its restart.
        if (c.waitForRestart) {
            emit r.controller->sigWaitingRestart();
            EXPECT_TRUE(VXDeviceUpgradeManager::isWaitingRestart());
        }
        for (const Event &e : c.events) {
            if (e.arrival)
                helper->onNewDeviceArrival(kVendor, e.pid, e.sn, 9, "Cam", 0);
            else
                helper->onDeviceRemoved(kVendor, e.pid, e.sn, 9, 0);
        }
        EXPECT_EQ(r.controllerCalls.contains("onDeviceRestartComplete"), c.restarted);
        if (c.log) {
            EXPECT_GE(log.count(QtInfoMsg, c.log), 1);
        }
        if (c.status < 0) {
            EXPECT_TRUE(statuses.isEmpty());
            // Sessions still open are ended with Idle so the next case can start a new one.
            helper->finishUpgradeSession(UpgradeStatus::Idle);
        } else {
            EXPECT_EQ(statuses, QStringList{z1 + " " + QString::number(c.status)});
        }
    }

    // The real thing: the camera goes and comes back through the USB device
    // manager while its restart is awaited.
    startSession(z1);
    emit r.controller->sigWaitingRestart();
    // Here the rig unplugs and replugs the camera, so the manager itself raises the removal and
    // the arrival.
    r.unplug("Z1", std::uint16_t(kZeff));
    z1 = r.plug(std::uint16_t(kZeff), "Z1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.controllerCalls.contains("onDeviceRestartComplete"); }, kWaitMs));
    ASSERT_NE(helper->getCurDevice(), nullptr);
    // The reopened handle is that of the new HID control for Z1.
    EXPECT_EQ(helper->getHidHandle(), hidCtrl(std::uint16_t(kZeff), "Z1")->getHandle()) << "opened again";
    EXPECT_TRUE(statuses.isEmpty());
}

TEST_F(DeviceUpgradeHelperTest, ProgressCancelAndTheLastDevice)
{
    // The spy exists before the session, so the controller's 10 is entry 0 and the late 55 entry
    // 1.
    QSignalSpy progress(HidConfigManage::getInstance(), &HidConfigManage::sigUpgradeProgressChanged);
    startSession(z1);
    emit r.controller->sigProgressUpdate(10);

    // Cancel: nothing reported, the manager hears the end twice.
    emit HidConfigManage::getInstance()->sigCancelUpgradeFirmware(z1);
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_EQ(doneCount, 2);
    // The cancel also drops the device held.
    EXPECT_EQ(helper->getCurDevice(), nullptr);

    // Late progress still names the last device; an end without a device
    // reports nothing but still ends the manager's upgrade.
    helper->onUpgProgressChg(55);
    // Progress after the cancel still names z1, the last device held.
    ASSERT_EQ(progress.size(), 2);
    EXPECT_EQ(progress[1][0].toString(), z1);
    EXPECT_EQ(progress[1][1].toInt(), 55);
    // With no device held, Succeeded reports no status yet still raises one more end.
    helper->finishUpgradeSession(UpgradeStatus::Succeeded);
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_EQ(doneCount, 3);

    // Controller states: only the final ones end the upgrade.
    startSession(z1);
    // Upgrading is not final, so nothing is reported.
    emit r.controller->sigUpgradeStatusChanged(Upgrading);
    EXPECT_TRUE(statuses.isEmpty());
    // UpgradeFailed is reported as 3 and ends the session.
    emit r.controller->sigUpgradeStatusChanged(UpgradeFailed);
    EXPECT_EQ(statuses, QStringList{z1 + " 3"});

    // The HID worker pause of the chip drivers.
    ASSERT_TRUE(helper->initHandleWithID(z1, false));
    const auto ctrl = hidCtrl(std::uint16_t(kZeff), "Z1");
    // true pauses the held device's HID worker and false resumes it.
    helper->restartHIDThread(true);
    EXPECT_TRUE(ctrl->getPause());
    helper->restartHIDThread(false);
    EXPECT_FALSE(ctrl->getPause());
}
