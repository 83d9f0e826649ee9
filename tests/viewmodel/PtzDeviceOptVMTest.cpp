// The device page's option view model over the real registry, capability
// table and mode table: records enter and change through the registry's own
// operations, the HID manager's supply reports and the bus's weak-link
// reports are emitted as the devices would cause them, and time moves on the
// fake clock.

#include "DevicePageVMSupport.h"

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/model/device/HidConfigManage.h"
#include "app/code/view_model/device/PtzDeviceOptVM.h"
#include "support/FakeClock.h"

#include <QPointer>

#include <array>
#include <functional>
#include <vector>

using namespace device_page_test;
using tavro::test::PrefixTranslator;

namespace {

using OptionList = PtzDeviceOptVM::OptionList;

// "value label" of every item, in order.
QStringList shown(const OptionList &list)
{
    QStringList items;
    for (const ListItemConfig *item : list)
        items.append(item->value().toString() + QLatin1Char(' ') + item->label());
    return items;
}

// Values only, without labels, so lists can be compared across a language change that rewrites
// every label.
QStringList listValues(const OptionList &list)
{
    QStringList items;
    for (const ListItemConfig *item : list)
        items.append(item->value().toString());
    return items;
}

// A connected camera of the type, registered and made the controlled one.
void bindNew(const QString &key, int type, int index, const std::function<void(VideoDeviceInfo &)> &edit = {})
{
    // The edit runs before registration, so the registry holds the changed record from the start;
    // the capability test sets the white-balance report and the reported modes this way.
    VideoDeviceInfo device = cameraRecord(key, type, index);
    if (edit)
        edit(device);
    // Registered before it is made the controlled one: controlling a key the registry does not
    // hold leaves the lists as they were, as the first test checks with "UNKNOWN".
    registry().addVideoDevice(device);
    control(key, quint32(index));
}

// The list properties of this view model that are built here, each with
// its getter and change signal.
struct ListProperty
{
    // Used only as the trace text when a loop over the table fails.
    const char *name;
    // The getter and the change signal are pointers to members, so one loop can read and spy on
    // every list in turn.
    OptionList (PtzDeviceOptVM::*get)() const;
    void (PtzDeviceOptVM::*changed)(OptionList);
};

// The language and item-lifetime tests walk this whole table; a list left out here is checked by
// neither.
const ListProperty kLists[] = {
    {"deviceMode", &PtzDeviceOptVM::deviceModeOptions, &PtzDeviceOptVM::deviceModeOptionsChanged},
    {"meterMode", &PtzDeviceOptVM::meterModeOptions, &PtzDeviceOptVM::meterModeOptionsChanged},
    {"focusMode", &PtzDeviceOptVM::focusModeOptions, &PtzDeviceOptVM::focusModeOptionsChanged},
    {"privacyTime", &PtzDeviceOptVM::privacyTimeOptions, &PtzDeviceOptVM::privacyTimeOptionsChanged},
    {"musicMode", &PtzDeviceOptVM::musicModeOptions, &PtzDeviceOptVM::musicModeOptionsChanged},
    {"denoiseMode", &PtzDeviceOptVM::denoiseModeOptions, &PtzDeviceOptVM::denoiseModeOptionsChanged},
    {"autoPowerOffTime", &PtzDeviceOptVM::autoPowerOffTimeOptions, &PtzDeviceOptVM::autoPowerOffTimeOptionsChanged},
    {"brightness", &PtzDeviceOptVM::brightnessOptions, &PtzDeviceOptVM::brightnessOptionsChanged},
    {"singleClick", &PtzDeviceOptVM::singleClickOptionsOfPower, &PtzDeviceOptVM::singleClickOptionsOfPowerChanged},
    {"fillLightColorTemp", &PtzDeviceOptVM::fillLightColorTempOptions,
     &PtzDeviceOptVM::fillLightColorTempOptionsChanged},
    {"z27tLightColor", &PtzDeviceOptVM::z27tLightColorOptions, &PtzDeviceOptVM::z27tLightColorOptionsChanged},
};

} // namespace

TEST(PtzDeviceOptVM, DefaultsWithoutADeviceAndTheListsOfTheBoundType)
{
    startFreshBareRegistry();
    // Built before any device is bound, so each list below is its default, before any type has
    // narrowed it.
    PtzDeviceOptVM vm;
    EXPECT_EQ(shown(vm.deviceModeOptions()), (QStringList{"0 Manual", "1 Tracking", "2 Privacy"}));
    // The order is the table's, not numeric: 2, 1, 3.
    EXPECT_EQ(shown(vm.musicModeOptions()), (QStringList{"2 LiveMode", "1 NoiseReductionMode", "3 Origin"}));
    EXPECT_TRUE(vm.privacyTimeOptions().isEmpty());
    EXPECT_TRUE(vm.meterModeOptions().isEmpty());
    EXPECT_TRUE(vm.focusModeOptions().isEmpty());
    // The wireless microphone page's audio modes carry other values.
    EXPECT_EQ(shown(vm.denoiseModeOptions()), (QStringList{"4 NoiseReductionMode", "3 Origin"}));
    EXPECT_EQ(shown(vm.autoPowerOffTimeOptions()),
              (QStringList{"7200 Min120", "3600 Min60", "1800 Min30", "900 Min15", "0 Never"}));
    EXPECT_EQ(shown(vm.brightnessOptions()), (QStringList{"100 100%", "80 80%", "60 60%", "40 40%", "20 20%", "0 OFF"}));
    EXPECT_EQ(shown(vm.singleClickOptionsOfPower()),
              (QStringList{"2 ShowWifiSignalInfo", "1 StartSdRecording", "0 None"}));
    // With nothing reported, both intents read -1.
    EXPECT_EQ(vm.focusModeIntent(), -1);
    EXPECT_EQ(vm.meterModeIntent(), -1);
    // The default gain range is -3 to 3 until a controlled device reports its microphone.
    EXPECT_EQ(vm.wirelessGainMin(), -3.0f);
    EXPECT_EQ(vm.wirelessGainMax(), 3.0f);
    EXPECT_EQ(vm.fillLightFavoriteColorsMax(), 7);

    // Type 0x116 replaces the device-mode, audio and privacy lists; the value 100 sits between 1
    // and 2, so the order again follows the list, not the values.
    bindNew("PORTRAIT", 0x116, 11);
    EXPECT_EQ(shown(vm.deviceModeOptions()),
              (QStringList{"0 Manual", "1 PortraitTracking", "100 TrackingEverything", "2 Privacy"}));
    EXPECT_EQ(shown(vm.musicModeOptions()), (QStringList{"3 Origin", "1 NoiseReductionMode"}));
    EXPECT_EQ(shown(vm.privacyTimeOptions()), (QStringList{"10 Min10s", "60 Min1", "900 Min15", "0 Never"}));

    // Type 0xE5 brings back the default device-mode and audio lists, but its privacy list now has
    // four items, where before any binding it was empty.
    bindNew("PLAIN", 0xE5, 12);
    EXPECT_EQ(shown(vm.deviceModeOptions()), (QStringList{"0 Manual", "1 Tracking", "2 Privacy"}));
    EXPECT_EQ(shown(vm.musicModeOptions()), (QStringList{"2 LiveMode", "1 NoiseReductionMode", "3 Origin"}));
    EXPECT_EQ(shown(vm.privacyTimeOptions()), (QStringList{"900 Min15", "1800 Min30", "3600 Min60", "0 Never"}));

    // A key the registry does not know changes nothing.
    control("UNKNOWN", 99);
    // The privacy list still holds 0xE5's values, so binding stayed with the last known device.
    EXPECT_EQ(listValues(vm.privacyTimeOptions()), (QStringList{"900", "1800", "3600", "0"}));
}

TEST(PtzDeviceOptVM, PrivacyMeteringAndFocusListsPerType)
{
    startFreshBareRegistry();
    PtzDeviceOptVM vm;
    // The spies are cleared per row, so each count covers one binding only.
    QSignalSpy meterChanged(&vm, &PtzDeviceOptVM::meterModeOptionsChanged);
    QSignalSpy focusChanged(&vm, &PtzDeviceOptVM::focusModeOptionsChanged);
    // In binding order: a list equal to the previous one is no change.
    const struct
    {
        int type;
        // Only the first privacy item differs by type here; every type has four, as checked below.
        const char *firstPrivacy;
        // An empty list means the type offers no such options.
        QStringList meter;
        QStringList focus;
    } rows[] = {
        {0xC0, "10 Min10s", {}, {}},
        {0xDD, "900 Min15", {"3 Average", "0 Central", "4 Spot"}, {}},
        {0x126, "900 Min15", {"3 Average", "0 Central", "4 Spot"}, {}},
        {0xFC, "900 Min15", {"0 Central", "1 FaceFocus", "2 CustomFocus"}, {"0 CenterFocus", "1 FaceFocus", "2 CustomFocus"}},
        {0x116, "10 Min10s", {}, {"0 CenterFocus", "1 FaceFocus", "2 CustomFocus"}},
        {0x128, "900 Min15", {"0 Central", "2 CustomFocus"}, {"0 CenterFocus", "2 CustomFocus"}},
        {0x102, "10 Min10s", {}, {}},
        {0x118, "10 Min10s", {}, {}},
        {0xE5, "900 Min15", {}, {}},
    };
    // Start empty, which matches the lists before the first binding, so the 0xC0 row expects no
    // change signal.
    QStringList meter;
    QStringList focus;
    // Pre-incremented, so the cameras take indexes 21, 22 and so on, one per row.
    int index = 20;
    for (const auto &row : rows) {
        SCOPED_TRACE(QString::number(row.type, 16).toStdString());
        meterChanged.clear();
        focusChanged.clear();
        // The hex type gives each camera its own key, e.g. 0xFC becomes "TYPE_fc".
        bindNew(QStringLiteral("TYPE_%1").arg(row.type, 0, 16), row.type, ++index);
        EXPECT_EQ(shown(vm.privacyTimeOptions()).value(0), QString::fromLatin1(row.firstPrivacy));
        EXPECT_EQ(vm.privacyTimeOptions().size(), 4);
        EXPECT_EQ(shown(vm.meterModeOptions()), row.meter);
        EXPECT_EQ(shown(vm.focusModeOptions()), row.focus);
        // Example: 0x126 follows 0xDD with the same metering list, so it expects zero signals;
        // 0xFC then changes the list and expects one.
        EXPECT_EQ(meterChanged.size(), row.meter == meter ? 0 : 1);
        EXPECT_EQ(focusChanged.size(), row.focus == focus ? 0 : 1);
        meter = row.meter;
        focus = row.focus;
    }
}

TEST(PtzDeviceOptVM, CapabilityFlagsAndModeIntentsFollowTheRecord)
{
    startFreshBareRegistry();
    PtzDeviceOptVM vm;
    // Face focus and Average metering map to the intents 1 and 3, as the "FINE" row expects.
    DeviceCtrlConfig reported;
    reported.focusMode = FocusMode::Face;
    reported.meterMode = FocusMode::Average;
    const struct
    {
        const char *key;
        int type;
        // Whether the record itself reports white-balance fine-tuning support.
        bool supportReported;
        // Whether the reported focus and meter modes are put into the record.
        bool withModes;
        bool meterFollowsFocus;
        bool wbFineTune;
        int focusIntent;
        int meterIntent;
    } rows[] = {
        {"FINE", 0xFC, true, true, true, true, 1, 3},
        {"FINE_UNREPORTED", 0xFC, false, false, true, false, -1, -1},
        {"NO_FINE_CAP", 0x116, true, true, true, false, 1, 3},
        {"WEBCAM", 0xE5, true, false, false, false, -1, -1},
    };
    int index = 40;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.key);
        bindNew(row.key, row.type, ++index, [&](VideoDeviceInfo &d) {
            d.setSupportWbFineTune(row.supportReported);
            if (row.withModes)
                d.setDeviceCtrlConfig(reported);
        });
        EXPECT_EQ(vm.meterFollowsFocus(), row.meterFollowsFocus);
        EXPECT_EQ(vm.wbFineTuneSupported(), row.wbFineTune);
        EXPECT_EQ(vm.focusModeIntent(), row.focusIntent);
        EXPECT_EQ(vm.meterModeIntent(), row.meterIntent);
    }

    // Reports of the controlled camera: support first.
    bindNew("LIVE", 0xFC, 50);
    // Made after "LIVE" is bound, so its binding's own change is not counted.
    QSignalSpy wb(&vm, &PtzDeviceOptVM::wbFineTuneSupportedChanged);
    registry().updateDeviceSupportWbFineTune("WEBCAM", true);
    EXPECT_TRUE(wb.isEmpty()) << "another device's report";
    registry().updateDeviceSupportWbFineTune("LIVE", true);
    EXPECT_TRUE(vm.wbFineTuneSupported());
    // A repeat of the same value emits nothing, so the two signals are the change to true and then
    // to false.
    registry().updateDeviceSupportWbFineTune("LIVE", true);
    registry().updateDeviceSupportWbFineTune("LIVE", false);
    EXPECT_FALSE(vm.wbFineTuneSupported());
    EXPECT_EQ(wb.size(), 2);

    // Then the modes the camera reports.
    QSignalSpy focus(&vm, &PtzDeviceOptVM::focusModeIntentChanged);
    QSignalSpy meter(&vm, &PtzDeviceOptVM::meterModeIntentChanged);
    QSignalSpy area(&vm, &PtzDeviceOptVM::focusAreaDataChanged);
    // Only the focus mode is set; the unset meter mode counts as not reported and leaves its
    // intent at -1.
    DeviceCtrlConfig config;
    // UserArea maps to focus intent 2.
    config.focusMode = FocusMode::UserArea;
    registry().updateDeviceCtrlConfig("LIVE", config);
    EXPECT_EQ(vm.focusModeIntent(), 2);
    EXPECT_EQ(vm.meterModeIntent(), -1) << "a mode not reported leaves its intent";
    // Spot maps to meter intent 4, and the square gives the configuration a focus window.
    config.meterMode = FocusMode::Spot;
    config.focusSquare = SquareInfo{1, 2, 3, 4};
    registry().updateDeviceCtrlConfig("LIVE", config);
    // Another device's report must not move the intents.
    registry().updateDeviceCtrlConfig("WEBCAM", reported);
    EXPECT_EQ(vm.focusModeIntent(), 2);
    EXPECT_EQ(vm.meterModeIntent(), 4);
    // Focus stayed at 2 across the second report, so only its first change signalled.
    EXPECT_EQ(focus.size(), 1);
    EXPECT_EQ(meter.size(), 1);
    EXPECT_EQ(area.size(), 1) << "only a configuration with a window";
}

TEST(PtzDeviceOptVM, TrackingStateEndsWithTheControlledDeviceAndFirmwareReportsRefreshPositions)
{
    startFreshBareRegistry();
    // Bound before the view model exists, so the view model starts already controlling "TRACKED".
    bindNew("TRACKED", 0x116, 91);
    registry().addVideoDevice(cameraRecord("SIDE", 0x116, 92));
    // "SIDE" is registered but not controlled, for contrast.
    PtzDeviceOptVM vm;
    // Raises all three tracking flags together so a single event can be seen to clear them all.
    const auto track = [&] {
        vm.setOmniTrackingActive(true);
        vm.setOmniTrackingLost(true);
        vm.setOmniSelectionActive(true);
    };
    const auto flags = [&] {
        return std::array<bool, 3>{vm.omniTrackingActive(), vm.omniTrackingLost(), vm.omniSelectionActive()};
    };
    QSignalSpy active(&vm, &PtzDeviceOptVM::omniTrackingActiveChanged);
    QSignalSpy positions(&vm, &PtzDeviceOptVM::powerOnPosDataChanged);

    track();
    // A device other than the controlled one leaving must leave the flags as they were.
    registry().updateDeviceConnectedSta("SIDE", ConnectedSta::Init);
    EXPECT_EQ(flags(), (std::array<bool, 3>{true, true, true})) << "another device left";
    registry().updateDeviceConnectedSta("TRACKED", ConnectedSta::Init);
    EXPECT_EQ(flags(), (std::array<bool, 3>{false, false, false}));
    // Two signals: the rise in track() and the clear on disconnection.
    EXPECT_EQ(active.size(), 2);
    registry().updateDeviceConnectedSta("TRACKED", ConnectedSta::Connected);
    track();
    // Control moves to "SIDE" while tracking is active.
    control("SIDE", 92);
    EXPECT_EQ(flags(), (std::array<bool, 3>{false, false, false})) << "a switch ends the previous tracking";

    // Drops any position signals from the control switch, so only firmware reports are counted.
    positions.clear();
    FirmwareConfig firmware;
    firmware.setFirmwareVersion(QStringLiteral("2.0.9"));
    // "TRACKED" is no longer controlled, so its firmware report refreshes nothing; the same report
    // for "SIDE" does.
    registry().updateDeviceFirmwareConfig("TRACKED", firmware);
    EXPECT_TRUE(positions.isEmpty());
    registry().updateDeviceFirmwareConfig("SIDE", firmware);
    EXPECT_EQ(positions.size(), 1);
}

TEST(PtzDeviceOptVM, GainRangeFollowsTheControlledDevicesMicrophoneOnly)
{
    startFreshBareRegistry();
    // The controlled device, with "OTHER_MIC" registered beside it but not controlled.
    bindNew("MIC", 0xDD, 61);
    registry().addVideoDevice(cameraRecord("OTHER_MIC", 0xDD, 62));
    PtzDeviceOptVM vm;
    QSignalSpy minChanged(&vm, &PtzDeviceOptVM::wirelessGainMinChanged);
    QSignalSpy maxChanged(&vm, &PtzDeviceOptVM::wirelessGainMaxChanged);
    DeviceMicInfo mic;
    mic.setDeviceMicGainMin(-12.5f);
    mic.setDeviceMicGainMax(9.0f);

    // A range from a device that is not controlled is ignored, and an empty report for the
    // controlled one keeps the defaults without a signal.
    registry().updateDeviceMicInfo("OTHER_MIC", mic);
    registry().updateDeviceMicInfo("MIC", std::nullopt);
    EXPECT_EQ(vm.wirelessGainMin(), -3.0f);
    EXPECT_EQ(vm.wirelessGainMax(), 3.0f);
    EXPECT_TRUE(minChanged.isEmpty());

    registry().updateDeviceMicInfo("MIC", mic);
    // The identical second report adds no signal, so each spy sees exactly one.
    registry().updateDeviceMicInfo("MIC", mic);
    EXPECT_EQ(vm.wirelessGainMin(), -12.5f);
    EXPECT_EQ(vm.wirelessGainMax(), 9.0f);
    ASSERT_EQ(minChanged.size(), 1);
    // The signal carries the new minimum as its argument.
    EXPECT_EQ(minChanged.at(0).at(0).toFloat(), -12.5f);
    EXPECT_EQ(maxChanged.size(), 1);

    // A device bound later brings its own range.
    PtzDeviceOptVM fresh;
    // A view model built later reads the range already stored for the controlled "MIC" at
    // construction.
    EXPECT_EQ(fresh.wirelessGainMin(), -12.5f);
}

TEST(PtzDeviceOptVM, ALanguageChangeRebuildsEveryListAndBindsAgain)
{
    startFreshBareRegistry();
    bindNew("FINE", 0xFC, 71);
    PtzDeviceOptVM vm;
    // QSignalSpy is a QObject and cannot be copied, so the spies are held by pointer.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    std::vector<QStringList> before;
    for (const ListProperty &list : kLists) {
        spies.push_back(std::make_unique<QSignalSpy>(&vm, list.changed));
        // Values are captured before the change, to show that translation alters only the labels.
        before.push_back(listValues((vm.*list.get)()));
    }

    PrefixTranslator german(QStringLiteral("de:"));
    // The prefixing translator makes every translated label start with "de:".
    LanguageManagerV2::getInstance()->setTranslator(&german);
    emit LanguageManagerV2::getInstance()->languageChanged();
    for (size_t i = 0; i < std::size(kLists); ++i) {
        SCOPED_TRACE(kLists[i].name);
        // Every list signals even though its values and order stay the same.
        EXPECT_FALSE(spies[i]->isEmpty());
        const OptionList now = (vm.*kLists[i].get)();
        EXPECT_EQ(listValues(now), before[i]) << "values and order stay";
        for (const ListItemConfig *item : now)
            EXPECT_TRUE(item->label().startsWith(QStringLiteral("de:"))) << item->label().toStdString();
    }

    // The binding runs again after the defaults were rebuilt.
    bindNew("PORTRAIT", 0x116, 72);
    // With type 0x116 now bound, the lists after the change must be that type's lists in French,
    // not the defaults; so the binding is applied again after the defaults are rebuilt.
    PrefixTranslator french(QStringLiteral("fr:"));
    LanguageManagerV2::getInstance()->setTranslator(&french);
    emit LanguageManagerV2::getInstance()->languageChanged();
    EXPECT_EQ(shown(vm.deviceModeOptions()), (QStringList{"0 fr:Manual", "1 fr:PortraitTracking",
                                                           "100 fr:TrackingEverything", "2 fr:Privacy"}));
    EXPECT_EQ(shown(vm.privacyTimeOptions()).value(0), QStringLiteral("10 fr:Min10s"));
    // Clears the translator before "german" and "french" go out of scope, so later tests see
    // untranslated labels.
    LanguageManagerV2::getInstance()->setTranslator(nullptr);
}

TEST(PtzDeviceOptVM, ReplacedItemsGoOnceNoListHoldsThem)
{
    startFreshBareRegistry();
    bindNew("FINE", 0xFC, 81);
    PtzDeviceOptVM vm;
    // QPointer turns null once an item is deleted, which is how the test sees which items went.
    const auto everyItem = [&] {
        QList<QPointer<ListItemConfig>> items;
        for (const ListProperty &list : kLists) {
            for (ListItemConfig *item : (vm.*list.get)())
                items.append(item);
        }
        return items;
    };
    // True while any current list still holds the item.
    const auto held = [&](const ListItemConfig *item) {
        for (const ListProperty &list : kLists) {
            if ((vm.*list.get)().contains(item))
                return true;
        }
        return false;
    };
    const QList<QPointer<ListItemConfig>> first = everyItem();
    // Kept to check later that rebinding "FINE" hands back the same item pointers.
    const OptionList meter = vm.meterModeOptions();

    // The camera-mode, privacy and audio lists are rebuilt; the focus list
    // keeps its items, the metering items stay in their catalogue.
    bindNew("PORTRAIT", 0x116, 82);
    // Pending events are processed before any pointer is checked, so deletions queued by the
    // switch have already run.
    tavro::test::drainEvents();
    // Any first-round item that a list still shows must still exist.
    for (const QPointer<ListItemConfig> &item : first) {
        if (held(item)) {
            EXPECT_TRUE(item);
        }
    }
    EXPECT_TRUE(vm.meterModeOptions().isEmpty());
    // 3 device-mode, 4 privacy and 3 audio items were replaced for 0x116; the metering items, also
    // no longer shown, stay alive.
    EXPECT_EQ(std::count_if(first.begin(), first.end(), [](const auto &p) { return p.isNull(); }),
              3 + 4 + 3) << "the replaced camera-mode, privacy and audio items";
    control("FINE", 81);
    // OptionList compares pointers, so this proves the catalogue's own objects came back, not
    // copies.
    EXPECT_EQ(vm.meterModeOptions(), meter) << "the catalogue's items again";

    PrefixTranslator german(QStringLiteral("de:"));
    LanguageManagerV2::getInstance()->setTranslator(&german);
    emit LanguageManagerV2::getInstance()->languageChanged();
    const QList<QPointer<ListItemConfig>> second = everyItem();
    // Drained after the second collection, so the check sees deletions the language change queued.
    tavro::test::drainEvents();
    // After a language change, even the focus and catalogue metering items of the first round are
    // gone.
    for (const QPointer<ListItemConfig> &item : first)
        EXPECT_TRUE(item.isNull()) << "every item of the first language went";
    for (const QPointer<ListItemConfig> &item : second)
        EXPECT_TRUE(item) << "every item a list holds lives";
    LanguageManagerV2::getInstance()->setTranslator(nullptr);
}

TEST(PtzDeviceOptVM, WarningToastsAtMostOncePerTenMinutesPerDevice)
{
    startFreshBareRegistry();
    // The view model's ten-minute spacing is measured on this clock, which moves only on an
    // Advance step.
    tavro::test::FakeClock clock;
    enum Action { Supply, SupplyOk, LightOn, Advance, Disconnect, Reconnect, WeakLink, Control, Expect };
    struct Step
    {
        Action action;
        // Each field is read only by the action named beside it.
        qint64 ms = 0;     // Advance
        int electric = 0;  // Expect
        int weak = 0;      // Expect
    };
    const struct
    {
        const char *name;
        int type;
        bool lightOn;
        bool controlled;
        bool connected;
        std::vector<Step> steps;
        int electric;
        int weak;
    } rows[] = {
        {"599999 ms later: still one", 0xEF, true, true, true, {{Supply}, {Advance, 599999}, {Supply}}, 1, 0},
        {"600000 ms later: a second", 0x125, true, true, true, {{Supply}, {Advance, 600000}, {Supply}}, 2, 0},
        {"light off, then on while still insufficient", 0x129, false, true, true,
         {{Supply}, {Expect, 0, 0, 0}, {LightOn}}, 1, 0},
        {"light on with a sufficient supply", 0x12D, false, true, true, {{SupplyOk}, {LightOn}}, 0, 0},
        {"a camera without a fill light", 0xE5, true, true, true, {{Supply}}, 0, 0},
        {"a disconnection clears the times", 0xEF, true, true, true,
         {{Supply}, {Expect, 0, 1, 0}, {Disconnect}, {Reconnect}, {Supply}}, 2, 0},
        {"an unconnected camera", 0xEF, true, true, false, {{Supply}}, 0, 0},
        {"another camera's report is kept for it", 0xEF, false, false, true,
         {{Supply}, {Expect, 0, 0, 0}, {Control}, {LightOn}}, 1, 0},
        {"weak link of a wireless camera", 0xDD, false, true, true,
         {{WeakLink}, {Advance, 599999}, {WeakLink}, {Expect, 0, 0, 1}, {Advance, 1}, {WeakLink}}, 0, 2},
        {"weak link of a wired camera", 0xEF, false, true, true, {{WeakLink}}, 0, 0},
        {"weak link of another wireless camera", 0x126, false, false, true, {{WeakLink}}, 0, 0},
        {"weak link of an unconnected wireless camera", 0xDD, false, true, false, {{WeakLink}}, 0, 0},
        {"weak link after a disconnection", 0xDD, false, true, true,
         {{WeakLink}, {Disconnect}, {Reconnect}, {WeakLink}}, 0, 2},
    };
    // Controlled in the rows whose camera is not the controlled one.
    registry().addVideoDevice(cameraRecord("BYSTANDER", 0xE5, 100));
    HidConfigManage *hid = HidConfigManage::getInstance();
    int index = 100;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // A new key and index per row, so warning times from earlier rows cannot hold back this
        // row's toasts.
        const QString key = QStringLiteral("TOAST_%1").arg(++index);
        VideoDeviceInfo device = cameraRecord(key, row.type, index);
        if (!row.connected)
            device.setConnectedSta(ConnectedSta::Init);
        DeviceCtrlConfig config;
        // Every camera gets a fill-light configuration; only its enabled flag varies by row.
        config.fillLightConfig = FillLightConfig();
        config.fillLightConfig->enabled = row.lightOn;
        device.setDeviceCtrlConfig(config);
        registry().addVideoDevice(device);
        control(row.controlled ? key : QStringLiteral("BYSTANDER"), quint32(row.controlled ? index : 100));
        // A new view model and spies per row, so counts never carry over.
        PtzDeviceOptVM vm;
        QSignalSpy electric(&vm, &PtzDeviceOptVM::sigShowElectricEnoughToast);
        QSignalSpy weak(&vm, &PtzDeviceOptVM::sigShowWeakNetworkToast);
        for (const Step &step : row.steps) {
            switch (step.action) {
            case Supply:
            case SupplyOk:
                // The flag is true for Supply, which the rows treat as insufficient, and false for
                // SupplyOk.
                emit hid->sigElectricSupplyStaChanged(key, step.action == Supply);
                break;
            case LightOn:
                // Reuses the row's configuration with only the light switched on.
                config.fillLightConfig->enabled = true;
                registry().updateDeviceCtrlConfig(key, config);
                break;
            case Advance:
                clock.advance(step.ms);
                break;
            case Disconnect:
                registry().updateDeviceConnectedSta(key, ConnectedSta::Init);
                break;
            case Reconnect:
                registry().updateDeviceConnectedSta(key, ConnectedSta::Connected);
                break;
            case WeakLink:
                // The weak-link report names the camera by index, not key, so it must carry this
                // row's index.
                emit VXGlobalSignalSlot::getInstance()->sigWirelessLinkDegraded(uint(index), 0.4, 12.0);
                break;
            case Control:
                control(key, quint32(index));
                break;
            case Expect:
                // Counts checked partway through the row, before its remaining steps run.
                EXPECT_EQ(electric.size(), step.electric);
                EXPECT_EQ(weak.size(), step.weak);
                break;
            }
        }
        EXPECT_EQ(electric.size(), row.electric);
        EXPECT_EQ(weak.size(), row.weak);
    }
}
