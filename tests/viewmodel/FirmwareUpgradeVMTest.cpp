// The firmware-upgrade dialog's view model over the real registry and HID
// configuration manager. The HID manager's start reaches the upgrade helper
// through its device-control hook, which the tests answer; the reports that
// a running upgrade would raise are emitted on the real manager.

#include "DevicePageVMSupport.h"

#include "app/code/model/device/DeviceControlHooks.h"
#include "app/code/model/device/HidConfigManage.h"
#include "app/code/view_model/device/FirmwareUpgradeVM.h"

#include <vector>

using namespace device_page_test;
using tavro::test::LogCapture;

namespace {

// Three records are added: a wired 0xE5 camera at battery 0, and wireless 0xDD cameras at 49 and
// 50. The device-control hook records every key the upgrade helper is asked to open.
class FirmwareUpgradeVMTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        startBareRegistry();
        VideoDeviceInfo wired = cameraRecord("CAM", 0xE5, 3);
        wired.setBatteryLevel(0);
        registry().addVideoDevice(wired);
        for (int level : {49, 50}) {
            VideoDeviceInfo wireless = cameraRecord(QStringLiteral("WL%1").arg(level), 0xDD, level);
            wireless.setBatteryLevel(level);
            registry().addVideoDevice(wireless);
        }
        // The hook returns helperTakesDevice, so a test can make the helper find no device by
        // setting it to false before starting.
        deviceControlHooks().initHandleWithID = [this](const QString &deviceKey, bool) {
            opened.append(deviceKey);
            return helperTakesDevice;
        };
    }

    // The hook captures this fixture. TearDown swaps in one that returns false, so no later call
    // reaches a destroyed fixture.
    void TearDown() override { deviceControlHooks().initHandleWithID = [](const QString &, bool) { return false; }; }

    static HidConfigManage &hid() { return *HidConfigManage::getInstance(); }

    // The keys the upgrade helper was asked to open.
    QStringList opened;
    bool helperTakesDevice = true;
};

// Report0 to Report3 are consecutive. Subtracting Report0 turns them into status values 0 to 3:
// Report2 sends status 2, logged for Succeeded below.
enum class Event { Progress100, Report0, Report1, Report2, Report3, CameraReAdded, Cancel, Init };

void apply(FirmwareUpgradeVM &vm, Event event)
{
    HidConfigManage &hid = *HidConfigManage::getInstance();
    switch (event) {
    case Event::Progress100:
        emit hid.sigUpgradeProgressChanged("CAM", 100);
        break;
    case Event::Report0:
    case Event::Report1:
    case Event::Report2:
    case Event::Report3:
        emit hid.sigUpgradeStatusChanged("CAM", UpgradeStatus(int(event) - int(Event::Report0)));
        break;
    case Event::CameraReAdded:
        // The camera being re-added during an upgrade is reported through its own signal, not as a
        // status value.
        emit hid.sigFailedUpgradeStaDuaringUpgrade();
        break;
    case Event::Cancel:
        vm.cancelUpgrade();
        break;
    case Event::Init:
        vm.initUpgradeStatus();
        break;
    }
}

} // namespace

// Status numbers as used here: 0 idle, 1 running, 2 succeeded, 3 failed. Each row starts a new
// view model in a given state, applies events and checks the final number.
TEST_F(FirmwareUpgradeVMTest, StateTransitions)
{
    using enum Event;
    // From an idle lock, only success moves forward, and Report1 marks it running. A confirmed
    // success ignores later failures, but Report1 still restarts it.
    enum From { Idle, Running, Succeeded, SucceededByProgress, Failed };
    const struct
    {
        From from;
        std::vector<Event> events;
        int to;
    } rows[] = {
        {Idle, {Progress100}, 2},        {Idle, {Report2}, 2},        {Idle, {Report3}, 0},
        {Idle, {CameraReAdded}, 0},      {Idle, {Report1}, 1},        {Idle, {Cancel}, 0},
        {Running, {Progress100}, 2},     {Running, {Report2}, 2},     {Running, {Report3}, 3},
        {Running, {CameraReAdded}, 3},   {Running, {Report0}, 0},     {Running, {Cancel}, 0},
        {Running, {Init}, 0},            {Succeeded, {Report3}, 2},   {Succeeded, {CameraReAdded}, 2},
        {Succeeded, {Progress100}, 2},   {Succeeded, {Report1}, 1},   {Failed, {Progress100}, 2},
        {Failed, {Report2}, 2},          {Failed, {Report3}, 3},      {Failed, {CameraReAdded}, 3},
        {Failed, {Init}, 0},
        // A success shown only because the transfer reached 100 gives way
        // to the device's failure report; one the device confirmed does not.
        {SucceededByProgress, {Report3}, 3},
        {SucceededByProgress, {Report2, Report3}, 2},
        {SucceededByProgress, {CameraReAdded}, 2},
        {SucceededByProgress, {Report0}, 0},
    };
    for (const auto &row : rows) {
        // The trace gives the starting state and the row's position in the table, so a failing row
        // can be found.
        SCOPED_TRACE(::testing::Message() << "from " << row.from << ", row " << (&row - rows));
        FirmwareUpgradeVM vm;
        if (row.from == Idle) {
            // Idle rows only lock CAM with setUpgradeDevice, so reports have a device to apply to
            // without a running upgrade.
            vm.setUpgradeDevice("CAM");
        } else {
            // The other starting states begin with a real start, which must read running (1). One
            // event then brings them to success or failure.
            vm.startUpgrade("CAM");
            ASSERT_EQ(vm.upgradeStatusNum(), 1);
            if (row.from == Succeeded)
                apply(vm, Report2);
            else if (row.from == SucceededByProgress)
                apply(vm, Progress100);
            else if (row.from == Failed)
                apply(vm, Report3);
        }
        for (Event event : row.events)
            apply(vm, event);
        EXPECT_EQ(vm.upgradeStatusNum(), row.to);
    }
}

TEST_F(FirmwareUpgradeVMTest, StartLocksValidatesAndStartsTheHidUpgrade)
{
    // English is loaded so the battery dialog's text can be compared word for word.
    English english;
    FirmwareUpgradeVM vm;
    QSignalSpy locked(&vm, &FirmwareUpgradeVM::upgradingDeviceKeyChanged);
    QSignalSpy status(&vm, &FirmwareUpgradeVM::upgradeStatusChanged);
    QStringList abnormal;
    QObject::connect(&vm, &FirmwareUpgradeVM::sigShowFirmwareUpgradeAbnormalInfo, &vm,
                     [&](const QString &key, FirmwareUpgradeErrType err) {
                         abnormal.append(QStringLiteral("info %1 %2").arg(key).arg(int(err)));
                     });
    QObject::connect(&vm, &FirmwareUpgradeVM::sigShowFirmwareUpgradeAbnormalDlg, &vm,
                     [&](const QString &key, const QString &tips) { abnormal.append("dialog " + key + " " + tips); });
    LogCapture log;

    // Unknown: locked all the same, refused with a log line only.
    vm.startUpgrade("NOPE");
    vm.startUpgrade("NOPE");
    // An unknown key is still locked. Starting it twice logs twice, but the lock signal fires only
    // once, because the key did not change.
    EXPECT_EQ(vm.upgradingDeviceKey(), "NOPE");
    EXPECT_EQ(locked.size(), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "validateUpgrade,not find videoDevice"), 2);

    // A wireless camera below half its battery is refused with the message.
    vm.startUpgrade("WL49");
    // The info and dialog signals come from one refusal. They are sorted because the test does not
    // fix their order.
    abnormal.sort();
    EXPECT_EQ(abnormal, (QStringList{"dialog WL49 The device can only be upgraded when the battery level is above "
                                     "50%. Please charge it first.",
                                     "info WL49 1"}));
    EXPECT_EQ(log.count(QtInfoMsg, "validateUpgrade,battery < 50"), 1);
    EXPECT_EQ(vm.upgradingDeviceKey(), "WL49");
    // A refused start neither asks the helper to open the device nor changes the status.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(status.size(), 0);

    // Half is enough; a wired camera's battery is not read.
    vm.startUpgrade("WL50");
    // A battery level of exactly 50 passes, so the check refuses levels strictly below 50.
    EXPECT_EQ(opened, QStringList{"WL50"});
    EXPECT_EQ(vm.upgradeStatusNum(), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "validateUpgrade,upgradeFirmware: true"), 1);
    vm.initUpgradeStatus();
    // CAM's battery is 0 but it is wired, so its level is not checked and the helper is asked to
    // open it.
    vm.startUpgrade("CAM");
    EXPECT_EQ(opened, (QStringList{"WL50", "CAM"}));
    EXPECT_EQ(vm.upgradeStatusNum(), 1);

    // Without the checks the low battery starts too.
    vm.initUpgradeStatus();
    // Setting InProgress directly skips validation: WL49 is opened and no new abnormal message
    // appears.
    vm.changeUpgradeStatusNum("WL49", UpgradeStatus::InProgress);
    EXPECT_EQ(opened.last(), "WL49");
    EXPECT_EQ(vm.upgradeStatusNum(), 1);
    EXPECT_EQ(abnormal.size(), 2);

    // The helper finds no device: nothing changes but the log.
    vm.initUpgradeStatus();
    status.clear();
    // The helper now finds no device. The start is logged as false and the status stays idle
    // without a signal.
    helperTakesDevice = false;
    vm.startUpgrade("CAM");
    EXPECT_EQ(vm.upgradeStatusNum(), 0);
    EXPECT_EQ(status.size(), 0);
    EXPECT_EQ(log.count(QtInfoMsg, "validateUpgrade,upgradeFirmware: false"), 1);
}

TEST_F(FirmwareUpgradeVMTest, ReportsNeedALockAndApplyToItWhateverTheirKey)
{
    FirmwareUpgradeVM vm;
    QSignalSpy progress(&vm, &FirmwareUpgradeVM::upgradeProgressChanged);
    QSignalSpy status(&vm, &FirmwareUpgradeVM::upgradeStatusChanged);
    LogCapture log;

    // With no lock, progress and status reports are only logged, with an empty locked key, and
    // change nothing.
    emit hid().sigUpgradeProgressChanged("CAM", 30);
    emit hid().sigUpgradeStatusChanged("CAM", UpgradeStatus::Succeeded);
    EXPECT_EQ(log.count(QtInfoMsg, "onUpgradeProgressChanged,deviceKey:CAM | currentUpgradeDeviceKey_: | progress:30"),
              1);
    EXPECT_EQ(log.count(QtInfoMsg, "onUpgradeStatusChanged,deviceKey:CAM | currentUpgradeDeviceKey_: | status:2"), 1);
    EXPECT_EQ(vm.upgradeProgress(), 0);
    EXPECT_EQ(vm.upgradeStatusNum(), 0);
    EXPECT_EQ(progress.size(), 0);

    vm.startUpgrade("CAM");
    // Once a device is locked, a report with another key is applied with a drift warning, because
    // only one upgrade runs at a time.
    emit hid().sigUpgradeProgressChanged("OTHER", 40);
    EXPECT_EQ(log.count(QtWarningMsg,
                        "upgrade progress key drift, locked:CAM, incoming:OTHER, accepting (single-channel upgrade)"),
              1);
    EXPECT_EQ(vm.upgradeProgress(), 40);
    EXPECT_EQ(progress.size(), 1);
    // The same progress again: not even a log line.
    emit hid().sigUpgradeProgressChanged("CAM", 40);
    // A repeated progress of 40 emits nothing and logs nothing, so exactly one "progress:40" line
    // exists.
    EXPECT_EQ(progress.size(), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "progress:40"), 1);

    emit hid().sigUpgradeStatusChanged("OTHER", UpgradeStatus::InFailed);
    EXPECT_EQ(log.count(QtWarningMsg,
                        "upgrade status key drift, locked:CAM, incoming:OTHER, accepting (single-channel upgrade)"),
              1);
    EXPECT_EQ(log.count(QtInfoMsg, "onUpgradeStatusChanged,UpgradeStatus::InFailed,current Progress is:40"), 1);
    // A failure report moves the status to 3 and logs the progress reached. The lock is kept after
    // the upgrade ends.
    EXPECT_EQ(vm.upgradeStatusNum(), 3);
    EXPECT_EQ(vm.upgradingDeviceKey(), "CAM") << "kept after the end";

    // Resetting keeps the progress; a device report of success clears it.
    vm.initUpgradeStatus();
    // Resetting clears the status and the lock, but the progress stays at 40.
    EXPECT_EQ(vm.upgradeStatusNum(), 0);
    EXPECT_EQ(vm.upgradeProgress(), 40);
    EXPECT_EQ(vm.upgradingDeviceKey(), "");
    vm.startUpgrade("CAM");
    emit hid().sigUpgradeStatusChanged("CAM", UpgradeStatus::Succeeded);
    // A success reported by the device clears the progress back to 0.
    EXPECT_EQ(vm.upgradeStatusNum(), 2);
    EXPECT_EQ(vm.upgradeProgress(), 0);
}

// Cancelling tells the HID manager which device to stop, resets status, progress and lock, and
// always re-announces the progress.
TEST_F(FirmwareUpgradeVMTest, CancelStopsTheLockedDeviceAndAlwaysAnnouncesTheProgress)
{
    FirmwareUpgradeVM vm;
    QSignalSpy cancelled(&hid(), &HidConfigManage::sigCancelUpgradeFirmware);
    QSignalSpy progress(&vm, &FirmwareUpgradeVM::upgradeProgressChanged);
    QSignalSpy status(&vm, &FirmwareUpgradeVM::upgradeStatusChanged);
    QSignalSpy locked(&vm, &FirmwareUpgradeVM::upgradingDeviceKeyChanged);

    vm.startUpgrade("CAM");
    emit hid().sigUpgradeProgressChanged("CAM", 70);
    progress.clear();
    status.clear();
    locked.clear();
    vm.cancelUpgrade();
    // The cancel signal carries the locked key, CAM, and all three view model properties signal
    // their reset.
    EXPECT_EQ(cancelled.size(), 1);
    EXPECT_EQ(cancelled[0][0].toString(), "CAM");
    EXPECT_EQ(vm.upgradeStatusNum(), 0);
    EXPECT_EQ(vm.upgradeProgress(), 0);
    EXPECT_EQ(vm.upgradingDeviceKey(), "");
    EXPECT_EQ(progress.size(), 1);
    EXPECT_EQ(status.size(), 1);
    EXPECT_EQ(locked.size(), 1);

    // Nothing locked or running: the HID manager hears an empty key (its
    // controlled device) and the progress is announced all the same.
    vm.cancelUpgrade();
    // A second cancel still reaches the HID manager with an empty key. Progress is announced
    // again, while the unchanged status and lock stay silent.
    EXPECT_EQ(cancelled.size(), 2);
    EXPECT_EQ(cancelled[1][0].toString(), "");
    EXPECT_EQ(progress.size(), 2);
    EXPECT_EQ(status.size(), 1);
    EXPECT_EQ(locked.size(), 1);
}
