// The microphone view model over the real registry and device controller:
// panel-driven metering, the level reports of the capturers on the global
// bus, the controlled device's microphone record and the wireless choices.

#include "DevicePageVMSupport.h"

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/controller/device/VXDeviceViewController.h"
#include "app/code/view_model/device/DeviceMicInfoVM.h"
#include "app/code/view_model/global/ListItemConfig.h"

#include <QPointer>

#include <memory>

using namespace device_page_test;
using tavro::test::LogCapture;

namespace {

// These log lines are counted to show that the monitor switches only once each time the gate opens
// or closes.
const QString kMonitorOn = QStringLiteral("[AudioLevel] enableAudioLevelMonitor: true");
const QString kMonitorOff = QStringLiteral("[AudioLevel] enableAudioLevelMonitor: false");

// The gate is the controller's audio-dialog visibility flag, which the view model drives from its
// panels' visibility.
bool meteringGate()
{
    return VXDeviceViewController::getInstance()->getAudioSetDialogVisible();
}

// Emitted on the global bus as a capturer would send it; the first argument is the capture index.
void reportLevel(uint micIndex, int left, int right)
{
    emit VXGlobalSignalSlot::getInstance()->sigVolumeChanged(micIndex, left, right);
}

// Only the type, gain and mute vary; the gain range of -12 to 12 and the volume of 0.5 are fixed.
DeviceMicInfo micRecord(std::optional<DeviceMicType> type, float gain, bool mute)
{
    DeviceMicInfo info;
    info.setDeviceMicType(type);
    info.setDeviceMicGain(gain);
    info.setDeviceMicGainMin(-12);
    info.setDeviceMicGainMax(12);
    info.setDeviceVolume(0.5f);
    info.setIsMute(mute);
    return info;
}

// Formats each choice as "label=value", so one list comparison checks both the texts and the
// values.
QStringList labels(const QList<ListItemConfig *> &options)
{
    QStringList texts;
    for (const ListItemConfig *option : options)
        texts.append(option->label() + QLatin1Char('=') + option->value().toString());
    return texts;
}

} // namespace

TEST(DeviceMicInfoVM, MeteringRunsWhileAnyPanelIsVisible)
{
    startBareRegistry();
    DeviceMicInfoVM vm;
    VideoDeviceInfo device = cameraRecord(QStringLiteral("MIC-METER"), 0xE5, 41);
    registry().addVideoDevice(device);
    control(device.getDeviceKey(), 41);
    LogCapture log;
    QSignalSpy gate(VXDeviceViewController::getInstance(), &VXDeviceViewController::sigAudioSetDialogVisibleChanged);

    // Two panels; hiding one keeps metering, hiding the other stops it once.
    QObject first;
    QObject second;
    // Panels are counted by object pointer, so two different panels hold the gate open
    // independently.
    vm.setAudioPanelVisible(&first, true);
    vm.setAudioPanelVisible(&second, true);
    EXPECT_TRUE(meteringGate());
    reportLevel(41, 60, 10);
    // The meter shows the louder channel: 60 against 10 gives 60.
    EXPECT_EQ(vm.micLevel(), 60);
    vm.setAudioPanelVisible(&first, false);
    EXPECT_TRUE(meteringGate());
    EXPECT_EQ(vm.micLevel(), 60);
    vm.setAudioPanelVisible(&second, false);
    // Hiding an already hidden panel is ignored; closing the gate also drops the meter to 0.
    vm.setAudioPanelVisible(&second, false);
    EXPECT_FALSE(meteringGate());
    EXPECT_EQ(vm.micLevel(), 0);
    // One gate signal for opening and one for closing, even though four visibility calls were
    // made.
    EXPECT_EQ(gate.size(), 2);
    EXPECT_EQ(log.count(QtInfoMsg, kMonitorOn), 1);
    EXPECT_EQ(log.count(QtInfoMsg, kMonitorOff), 1);

    // A rebuilt panel announces itself before the old one is destroyed; the
    // same panel shown twice counts once and is released by one destruction.
    gate.clear();
    log.clear();
    auto old = std::make_unique<QObject>();
    auto rebuilt = std::make_unique<QObject>();
    // Destroying a panel counts as hiding it; the rebuilt panel, shown twice, is counted once.
    vm.setAudioPanelVisible(old.get(), true);
    vm.setAudioPanelVisible(rebuilt.get(), true);
    vm.setAudioPanelVisible(rebuilt.get(), true);
    old.reset();
    EXPECT_TRUE(meteringGate());
    rebuilt.reset();
    EXPECT_FALSE(meteringGate());
    EXPECT_EQ(gate.size(), 2);
    EXPECT_EQ(log.count(QtInfoMsg, kMonitorOn), 1);
    EXPECT_EQ(log.count(QtInfoMsg, kMonitorOff), 1);

    // A null panel is ignored, so the gate stays closed.
    vm.setAudioPanelVisible(nullptr, true);
    EXPECT_FALSE(meteringGate());
}

TEST(DeviceMicInfoVM, LevelOfTheControlledDevice)
{
    startBareRegistry();
    // No USB microphone belongs to this index: its capture index or 0 name
    // the device's own capture.
    VideoDeviceInfo device = cameraRecord(QStringLiteral("MIC-LEVEL"), 0xE5, 42);
    registry().addVideoDevice(device);
    DeviceMicInfoVM vm;
    control(device.getDeviceKey(), 42);
    LogCapture log;

    const struct
    {
        uint micIndex;
        int left;
        int right;
        int level;
    } cases[] = {
        {42, 120, 30, 100}, {42, -5, -1, 0}, {42, 10, 35, 35}, {43, 70, 70, 35}, {0, 20, 5, 20}, {0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.micIndex << " " << c.left << " " << c.right);
        reportLevel(c.micIndex, c.left, c.right);
        EXPECT_EQ(vm.micLevel(), c.level);
    }
    // Only the turns between silence and sound are logged.
    EXPECT_EQ(log.matching(QtInfoMsg, QStringLiteral("[AudioLevel] mic level")),
              QStringList({"[AudioLevel] mic level -> active micIndex: 42 L: 120 R: 30",
                           "[AudioLevel] mic level -> silent micIndex: 42 L: -5 R: -1",
                           "[AudioLevel] mic level -> active micIndex: 42 L: 10 R: 35",
                           "[AudioLevel] mic level -> silent micIndex: 0 L: 0 R: 0"}));

    // A controlled-device change starts from silence.
    reportLevel(42, 50, 0);
    // Switching the controlled device drops a level of 50 back to 0.
    VideoDeviceInfo other = cameraRecord(QStringLiteral("MIC-LEVEL-B"), 0xE5, 44);
    registry().addVideoDevice(other);
    control(other.getDeviceKey(), 44);
    EXPECT_EQ(vm.micLevel(), 0);
}

TEST(DeviceMicInfoVM, FollowsTheControlledDevicesMicrophone)
{
    startBareRegistry();
    DeviceMicInfoVM vm;
    // Empty both before any device is controlled and before the controlled device has a microphone
    // record.
    EXPECT_TRUE(vm.deviceMicInfo().isEmpty());
    VideoDeviceInfo wired = cameraRecord(QStringLiteral("MIC-INFO"), 0xE5, 45);
    registry().addVideoDevice(wired);
    VideoDeviceInfo other = cameraRecord(QStringLiteral("MIC-INFO-OTHER"), 0xE5, 46);
    registry().addVideoDevice(other);
    control(wired.getDeviceKey(), 45);
    EXPECT_TRUE(vm.deviceMicInfo().isEmpty());

    // No active microphone reported: no "deviceMicType".
    QSignalSpy changed(&vm, &DeviceMicInfoVM::deviceMicInfoChanged);
    registry().updateDeviceMicInfo(wired.getDeviceKey(), micRecord(std::nullopt, 3, true));
    ASSERT_EQ(changed.size(), 1);
    const QJsonObject info = vm.deviceMicInfo();
    // A missing type leaves the key out rather than writing null.
    EXPECT_FALSE(info.contains("deviceMicType"));
    EXPECT_EQ(info.value("deviceMicGain").toDouble(), 3);
    EXPECT_EQ(info.value("deviceMicGainMax").toDouble(), 12);
    EXPECT_TRUE(info.value("isMute").toBool());

    // Another device's record changes nothing.
    registry().updateDeviceMicInfo(other.getDeviceKey(), micRecord(DeviceMicType(2), 9, false));
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(vm.deviceMicInfo(), info);

    registry().updateDeviceMicInfo(wired.getDeviceKey(), micRecord(DeviceMicType(1), 3, true));
    EXPECT_EQ(vm.deviceMicInfo().value("deviceMicType").toInt(), 1);

    // Controlling the other device shows its record.
    control(other.getDeviceKey(), 46);
    // The other device's record, which was ignored while it was not controlled, is shown as soon
    // as it becomes controlled.
    EXPECT_EQ(vm.deviceMicInfo().value("deviceMicType").toInt(), 2);
}

TEST(DeviceMicInfoVM, WirelessChoicesAreRepublishedOnLanguageChange)
{
    startBareRegistry();
    auto vm = std::make_unique<DeviceMicInfoVM>();
    VideoDeviceInfo wired = cameraRecord(QStringLiteral("MIC-CHOICE-WIRED"), 0xE5, 47);
    VideoDeviceInfo wireless = cameraRecord(QStringLiteral("MIC-CHOICE-WIRELESS"), 0xDD, 48);
    registry().addVideoDevice(wired);
    registry().addVideoDevice(wireless);
    control(wired.getDeviceKey(), 47);
    // A wired device offers no microphone choices.
    EXPECT_TRUE(vm->deviceMicOptions().isEmpty());

    English english;
    control(wireless.getDeviceKey(), 48);
    EXPECT_EQ(labels(vm->deviceMicOptions()), QStringList({"Built-in Mic=1", "External Mic=2"}));

    QSignalSpy republished(vm.get(), &DeviceMicInfoVM::deviceMicOptionsChanged);
    // A QPointer shows whether the old choice has been deleted.
    const QPointer<ListItemConfig> before = vm->deviceMicOptions().first();
    emit LanguageManagerV2::getInstance()->languageChanged();
    ASSERT_EQ(republished.size(), 1);
    // The language change builds new choice objects; the old ones are removed with deferred
    // deletion, so the wait below needs the event loop to run.
    EXPECT_NE(vm->deviceMicOptions().first(), before.data());
    EXPECT_EQ(labels(vm->deviceMicOptions()), QStringList({"Built-in Mic=1", "External Mic=2"}));
    // The replaced choices go once the event loop runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return before.isNull(); }, kWaitMs));

    // A wired device keeps the last list; the choices it still shows stay
    // alive across a language change.
    control(wired.getDeviceKey(), 47);
    const QPointer<ListItemConfig> shown = vm->deviceMicOptions().first();
    emit LanguageManagerV2::getInstance()->languageChanged();
    // Deferred deletions are run now, so a choice that had been scheduled for deletion would
    // already be gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(shown.isNull());
    EXPECT_EQ(vm->deviceMicOptions().first(), shown.data());
    // The choices still shown are destroyed together with the view model.
    vm.reset();
    EXPECT_TRUE(shown.isNull());
}
