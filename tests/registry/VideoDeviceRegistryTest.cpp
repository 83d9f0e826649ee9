/*
 * Tests for the VideoDeviceManage singleton registry, driven through the fixture's record(),
 * registry(), calls() and log helpers. They cover device keys and types, lookups, adding records,
 * each field update and the signals it emits, connection-type changes, firmware and serial
 * updates, and the choice and ordering of the controlled device. Field updates are checked against
 * a table of rules for when a signal fires: always, only for a known key, or only when the stored
 * value changes. calls() records the hook calls the registry makes and is cleared before any step
 * whose calls are checked; controlled-device steps wait past the debounce so a late extra signal
 * would be seen.
 */
#include "RegistryTestSupport.h"

#include <functional>
#include <thread>

using namespace registry_test;

namespace {

// Upper bound for each qWaitFor on an asynchronous signal; a passing wait returns as soon as its
// condition holds, so only a failure costs the full time.
constexpr int kRegistryWaitMs = 5000;
// Longer than the 500 ms debounce, to see that nothing more comes.
constexpr int kRegistryQuietMs = 900;

// --- keys and types -------------------------------------------------------

TEST(DeviceKey, IsProductIdVendorIdAndSerialWithTheRealProductIdForAnEmptySerial)
{
    // One expected key per serial and realProductId; the vendor and product ids are the same in
    // every row.
    struct Case
    {
        QString serial;
        quint16 realProductId;
        QString key;
    };
    // The key is 0xEF and 0x1234 in decimal (239, 4660), then the serial. realProductId is used
    // only when the serial is empty: "" with 0x0100 gives "239_4660_256". An empty serial with 0
    // leaves only the trailing underscore, and a serial of spaces counts as non-empty, so it is
    // kept as it is.
    const Case cases[] = {
        {"A1B2", 0, "239_4660_A1B2"},
        {"A1B2", 0x0100, "239_4660_A1B2"},
        {"", 0x0100, "239_4660_256"},
        {"", 0, "239_4660_"},
        {"  ", 0x0100, "239_4660_  "},
    };
    // The streamed serial and id name the failing row in the test output.
    for (const Case &c : cases)
        EXPECT_EQ(VideoDeviceManage::generateDeviceKey(0x1234, 0xEF, c.serial, c.realProductId), c.key)
            << c.serial.toStdString() << " " << c.realProductId;
}

TEST(DeviceKey, OnlyTheTwoWirelessTypesAreWireless)
{
    // The two types expected to count as wireless.
    for (int type : {0xDD, 0x126})
        EXPECT_TRUE(VideoDeviceManage::isWirelessDevice(DeviceType(type))) << type;
    // 0xDE and 0x125 sit one above and one below the wireless types, and 0 and 0xFFFF are the
    // extremes, so only an exact match passes.
    for (int type : {0xEF, 0xFFFF, 0xDE, 0x125, 0})
        EXPECT_FALSE(VideoDeviceManage::isWirelessDevice(DeviceType(type))) << type;
}

TEST_F(RegistryTest, LookupsAndTheSdRecordTable)
{
    // record() gives A a type and state that count as connected; index 3 and a custom name are set
    // for the lookups below.
    VideoDeviceInfo a = record("A");
    a.setDeviceIndex(3);
    a.setCustomDeviceName("Desk");
    // B is not connected and is in wireless set-up, so it shows up only in the set-up list.
    VideoDeviceInfo b = record("B", DeviceType(0x00E6), ConnectedType::NOT_CONNECTED);
    b.setDeviceName("W310");
    b.setIsInConfigWireless(true);
    registry().addVideoDevice(a);
    registry().addVideoDevice(b);

    EXPECT_EQ(registry().getVideoDeviceByIndex(3)->getDeviceKey(), "A");
    // An index that no record has gives an empty result.
    EXPECT_FALSE(registry().getVideoDeviceByIndex(9));
    // record() gives each record the product name "product of <key>"; every lookup by product name
    // in these tests relies on that.
    EXPECT_EQ(registry().getVideoDeviceByProductName("product of B")->getDeviceKey(), "B");
    EXPECT_EQ(keysOf(registry().getConnectedVideoDevices()), QStringList{"A"});
    EXPECT_EQ(keysOf(registry().getInConfigWirelessVideoDevices()), QStringList{"B"});
    // The display name prefers the custom name; B has none and falls back to its device name, and
    // an unknown key gives an empty string.
    EXPECT_EQ(registry().getDeviceDisplayName("A"), "Desk");
    EXPECT_EQ(registry().getDeviceDisplayName("B"), "W310");
    EXPECT_EQ(registry().getDeviceDisplayName("nobody"), "");
    EXPECT_EQ(registry().getConnectedType("B"), ConnectedType::NOT_CONNECTED);
    // getConnectedType returns an optional, empty for a key no record has.
    EXPECT_FALSE(registry().getConnectedType("nobody"));

    // No controlled device yet: the empty key finds nothing.
    EXPECT_FALSE(registry().getVideoDeviceByKey(""));
    // With no controlled device the grading filter reads as 0.
    EXPECT_EQ(registry().getControlledDeviceGradingFilter(), 0);

    // The SD record table maps 1920x1080 to index 2; a size with no entry, 1920x1088, has no
    // index.
    EXPECT_EQ(registry().findSdRecordResolution(1920, 1080), std::optional<quint8>(2));
    EXPECT_FALSE(registry().findSdRecordResolution(1920, 1088).has_value());
    EXPECT_EQ(registry().getSdRecordResolutionSize(0), QSize(3840, 2160));
    // An index with no entry, such as 9, gives an empty size.
    EXPECT_EQ(registry().getSdRecordResolutionSize(9), QSize(0, 0));

    // The start already scans.
    EXPECT_EQ(registry().scanNetDevice(), -2);
}

TEST_F(RegistryTest, NetConfiguredNeedsTheHostsNetworkSavedInTheRecord)
{
    VideoDeviceInfo a = record("A");
    ConfiguringNetInfo netInfo;
    // Only a host network entered with its first flag set counts: home passes, guest fails.
    netInfo.setNetInfoConfig("home", true, true, "");
    netInfo.setNetInfoConfig("guest", false, true, "");
    a.setConfiguringNetInfo(netInfo);
    registry().addVideoDevice(a);

    QString host;
    // The lambda captures host by reference, so each reassignment below changes the host network
    // seen by the next query.
    deviceRegistryHooks().hostWifiName = [&] { return host; };
    EXPECT_FALSE(registry().isDeviceNetConfigured("A")) << "no host network";
    host = "home";
    EXPECT_TRUE(registry().isDeviceNetConfigured("A"));
    // An unknown key is not configured even when the host network matches.
    EXPECT_FALSE(registry().isDeviceNetConfigured("nobody"));
    host = "guest";
    EXPECT_FALSE(registry().isDeviceNetConfigured("A")) << "known but not saved";
    host = "office";
    // A network the record never entered.
    EXPECT_FALSE(registry().isDeviceNetConfigured("A"));
}

// --- adding records -----------------------------------------------------------

TEST_F(RegistryTest, ANewKeyIsAppendedAndQueriedAKnownOneReplaced)
{
    VideoDeviceManage &r = registry();
    // The spies are connected before the first add so its signals are counted.
    QSignalSpy added(&r, &VideoDeviceManage::deviceAdded);
    QSignalSpy updated(&r, &VideoDeviceManage::deviceUpdated);
    QSignalSpy controlled(&r, &VideoDeviceManage::controlledDeviceChanged);

    r.addVideoDevice(record("A", DeviceType(0x00C0), ConnectedType::USB_CONNECTED, ConnectedSta::Connected));
    EXPECT_EQ(added.count(), 1);
    // The new record's type and state both differ from a default record's:
    // each starts the control queries, before the queries of a new key.
    EXPECT_EQ(calls(), (QStringList{"initDeviceCtrl A 1 0", "initDeviceCtrl A 1 0", "firmware 192 0", "staNetInfo A"}));

    // Cleared so the replacement below can be shown to make no calls at all.
    calls().clear();
    // Same key, type and state as before, only the custom name differs: the record is replaced in
    // place, with no add signal and no control queries.
    VideoDeviceInfo replacement = record("A", DeviceType(0x00C0), ConnectedType::USB_CONNECTED,
                                         ConnectedSta::Connected);
    replacement.setCustomDeviceName("new");
    r.addVideoDevice(replacement);
    EXPECT_EQ(added.count(), 1);
    ASSERT_EQ(updated.count(), 1);
    // deviceUpdated carries the key, then the new record, then the old one.
    EXPECT_EQ(updated.at(0).at(0).toString(), "A");
    EXPECT_EQ(updated.at(0).at(1).value<VideoDeviceInfo>().getCustomDeviceName(), "new");
    EXPECT_EQ(updated.at(0).at(2).value<VideoDeviceInfo>().getCustomDeviceName(), "");
    EXPECT_TRUE(calls().isEmpty()) << calls().join(", ").toStdString();
    // The replacement did not append a second record.
    EXPECT_EQ(r.getVideoDeviceList().size(), 1);

    // Both registrations asked for a controlled device: one change follows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controlled.count() == 1; }, kRegistryWaitMs));
    // The change carries the new pair first.
    EXPECT_EQ(controlled.at(0).at(0).value<DeviceKeyIndexPair>().first, "A");
    // Waiting past the debounce shows no second change arrives.
    QTest::qWait(kRegistryQuietMs);
    EXPECT_EQ(controlled.count(), 1);
    // The controlled record reflects the replacement, not the record first added.
    EXPECT_EQ(r.getControlledVideoDevice()->getCustomDeviceName(), "new");
    // Once a device is controlled, the empty key resolves to it, unlike the lookup with no
    // controlled device.
    EXPECT_EQ(r.getVideoDeviceByKey("")->getDeviceKey(), "A");
}

// --- state updates --------------------------------------------------------------

enum class Rule { Always, Found, Changed };

// One row per update operation, run by the loop below against its own fresh record.
struct UpdateCase
{
    const char *name;
    // Always signals even for an unknown key and a repeated value; Found signals only for a known
    // key, repeats included; Changed signals only when the stored value differs.
    Rule rule;
    // Connects a spy to the operation's signal.
    std::function<std::unique_ptr<QSignalSpy>(VideoDeviceManage &)> spy;
    // Applies the same new value to the record with the key.
    std::function<void(VideoDeviceManage &, const QString &)> apply;
    // Whether the record holds the new value.
    std::function<bool(const VideoDeviceInfo &)> stored;
};

// Wraps a member-signal pointer in a factory, so each row connects its spy only after its own
// record is added and the add's signals are not counted.
template <typename Signal>
std::function<std::unique_ptr<QSignalSpy>(VideoDeviceManage &)> spyOn(Signal signal)
{
    // The signal pointer is captured by value, so the factory stays valid after spyOn returns.
    return [signal](VideoDeviceManage &r) { return std::make_unique<QSignalSpy>(&r, signal); };
}

TEST_F(RegistryTest, EveryUpdateStoresItsFieldAndSignalsByItsRule)
{
    using R = VideoDeviceManage;
    // A default wifi value; its row checks only that the record holds one.
    WirelessNetworkInfo wifi;
    ConfiguringNetInfo configuring;
    configuring.configuringSsid = "home";
    // The pull row compares the whole list, so one entry with distinct numbers is enough.
    const QList<PushPullParam> pull{PushPullParam(1920, 1080, 30, 8000, 6000, 2000)};
    PresetPosConfig preset;
    preset.presetPosKey = "p1";
    SDCardInfo card;
    card.totalSpace = 7;

    // The [=] lambdas copy the locals they use; the two product-name rows reach the record through
    // the "product of " name that record() sets.
    const std::vector<UpdateCase> cases = {
        {"customName", Rule::Always, spyOn(&R::sigCustomDeviceNameChanged),
         [](R &r, const QString &k) { r.updateCustomDeviceName(k, "Desk"); },
         [](const VideoDeviceInfo &d) { return d.getCustomDeviceName() == "Desk"; }},
        {"battery", Rule::Found, spyOn(&R::sigDeviceBatteryLevelChanged),
         [](R &r, const QString &k) { r.updateDeviceBatteryLevel(k, 42); },
         [](const VideoDeviceInfo &d) { return d.getBatteryLevel() == 42; }},
        {"charging", Rule::Found, spyOn(&R::sigDeviceIsChargingChanged),
         [](R &r, const QString &k) { r.updateDeviceIsCharging(k, true); },
         [](const VideoDeviceInfo &d) { return d.getIsCharging(); }},
        {"configuringNetInfo", Rule::Found, spyOn(&R::sigDeviceConfiguringNetInfoChanged),
         [=](R &r, const QString &k) { r.updateDeviceConfiguringNetInfo(k, configuring); },
         [](const VideoDeviceInfo &d) { return d.getConfiguringNetInfo().configuringSsid == "home"; }},
        {"connWifi", Rule::Always, spyOn(&R::sigConnWifiChanged),
         [=](R &r, const QString &k) { r.updateDeviceConnWifiInfo(k, wifi); },
         [](const VideoDeviceInfo &d) { return d.getConnWifiInfo().has_value(); }},
        {"connectedSta", Rule::Changed, spyOn(&R::sigDeviceConnectedStaChanged),
         [](R &r, const QString &k) { r.updateDeviceConnectedSta(k, ConnectedSta::Connected); },
         [](const VideoDeviceInfo &d) { return d.getConnectedSta() == ConnectedSta::Connected; }},
        {"ctrlConfig", Rule::Always, spyOn(&R::sigDeviceCtrlConfigChanged),
         [](R &r, const QString &k) { r.updateDeviceCtrlConfig(k, DeviceCtrlConfig()); },
         [](const VideoDeviceInfo &d) { return d.getDeviceCtrlConfig().has_value(); }},
        {"needUpdate", Rule::Changed, spyOn(&R::sigIsNeedUpdateFirewareChanged),
         [](R &r, const QString &k) { r.updateDeviceIsNeedUpdateFireware(k, true); },
         [](const VideoDeviceInfo &d) { return d.getIsNeedUpdateFireware(); }},
        {"ristUsed", Rule::Found, spyOn(&R::sigDeviceIsRistUsedChanged),
         [](R &r, const QString &k) { r.updateDeviceIsRistUsed(k, true); },
         [](const VideoDeviceInfo &d) { return d.getIsRistUsed(); }},
        {"uvcUsed", Rule::Found, spyOn(&R::sigDeviceIsUvcUsedChanged),
         [](R &r, const QString &k) { r.updateDeviceIsUvcUsed(k, true); },
         [](const VideoDeviceInfo &d) { return d.getIsUvcUsed(); }},
        {"sameNet", Rule::Changed, spyOn(&R::sigDeviceIsSameNetAsComputerChanged),
         [](R &r, const QString &k) { r.updateDeviceIsSameNetAsComputer(k, true); },
         [](const VideoDeviceInfo &d) { return d.getIsSameNetAsComputer(); }},
        {"savedByKey", Rule::Changed, spyOn(&R::sigDeviceIsSavedChanged),
         [](R &r, const QString &k) { r.updateDeviceIsSavedByDeviceKey(k, true); },
         [](const VideoDeviceInfo &d) { return d.getIsSaved(); }},
        {"savedByProductName", Rule::Changed, spyOn(&R::sigDeviceIsSavedChanged),
         [](R &r, const QString &k) { r.updateDeviceIsSavedByProductName("product of " + k, true); },
         [](const VideoDeviceInfo &d) { return d.getIsSaved(); }},
        {"usbInserted", Rule::Found, spyOn(&R::sigDeviceIsUsbInsertedChanged),
         [](R &r, const QString &k) { r.updateDeviceIsUsbInserted(k, true); },
         [](const VideoDeviceInfo &d) { return d.getIsUsbInserted(); }},
        {"used", Rule::Changed, spyOn(&R::sigDeviceIsUsedChanged),
         [](R &r, const QString &k) { r.updateDeviceIsUsed(k, true); },
         [](const VideoDeviceInfo &d) { return d.getIsUsed(); }},
        {"mac", Rule::Changed, spyOn(&R::sigDeviceMacAddressChanged),
         [](R &r, const QString &k) { r.updateDeviceMacAddress(k, "aa:bb"); },
         [](const VideoDeviceInfo &d) { return d.getMacAddress() == "aa:bb"; }},
        {"mic", Rule::Always, spyOn(&R::sigDeviceMicInfoChanged),
         [](R &r, const QString &k) { r.updateDeviceMicInfo(k, DeviceMicInfo()); },
         [](const VideoDeviceInfo &d) { return d.getDeviceMicInfo().has_value(); }},
        {"presets", Rule::Always, spyOn(&R::sigDevicePresetPosListChanged),
         [=](R &r, const QString &k) { r.updateDevicePresetPosConfig(k, {preset}); },
         [](const VideoDeviceInfo &d) { return d.getPresetPosConfig().size() == 1; }},
        {"pullParams", Rule::Changed, spyOn(&R::sigDevicePullParamChanged),
         [=](R &r, const QString &k) { r.updateDevicePullParam(k, pull); },
         [=](const VideoDeviceInfo &d) { return d.getPullParams() == pull; }},
        {"sdCard", Rule::Always, spyOn(&R::sigSdCardInfoChanged),
         [=](R &r, const QString &k) { r.updateDeviceSdCardInfo(k, card); },
         [](const VideoDeviceInfo &d) { return d.getSdCardInfo() && d.getSdCardInfo()->totalSpace == 7; }},
        {"sdRecord", Rule::Always, spyOn(&R::sigSdCardRecordInfoChanged),
         [](R &r, const QString &k) { r.updateDeviceSdCardRecordInfo(k, SDCardRecordInfo()); },
         [](const VideoDeviceInfo &d) { return d.getSdCardRecordInfo().has_value(); }},
        {"supportRename", Rule::Always, spyOn(&R::sigSupportRenameChanged),
         [](R &r, const QString &k) { r.updateDeviceSupportRename(k, true); },
         [](const VideoDeviceInfo &d) { return d.getSupportRename(); }},
        {"supportWbFineTune", Rule::Always, spyOn(&R::sigSupportWbFineTuneChanged),
         [](R &r, const QString &k) { r.updateDeviceSupportWbFineTune(k, true); },
         [](const VideoDeviceInfo &d) { return d.getSupportWbFineTune(); }},
        {"indexByProductName", Rule::Found, spyOn(&R::sigDeviceIndexUpdated),
         [](R &r, const QString &k) { r.updateDeviceIndexByProductName("product of " + k, 7); },
         [](const VideoDeviceInfo &d) { return d.getDeviceIndex() == 7; }},
    };

    VideoDeviceManage &r = registry();
    for (const UpdateCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh key per row, so a field set by an earlier row cannot make a "new value" look
        // repeated.
        const QString key = QStringLiteral("key-%1").arg(c.name);
        r.addVideoDevice(record(key));
        // Connected after the add so that add's own signals stay out of the count.
        const std::unique_ptr<QSignalSpy> spy = c.spy(r);

        // An unknown key: only Always rows signal, and the update must not create a record.
        c.apply(r, "nobody");
        EXPECT_EQ(spy->count(), c.rule == Rule::Always ? 1 : 0) << "a key no record has";
        EXPECT_FALSE(r.getVideoDeviceByKey("nobody"));

        spy->clear();
        // The first real update must signal and store, whatever the rule.
        c.apply(r, key);
        EXPECT_EQ(spy->count(), 1) << "a new value";
        EXPECT_TRUE(c.stored(*r.getVideoDeviceByKey(key)));

        spy->clear();
        c.apply(r, key);
        // Repeating the value silences only Changed rows.
        EXPECT_EQ(spy->count(), c.rule == Rule::Changed ? 0 : 1) << "the same value again";
    }
    // The exact count shows that of all rows only the two named in the message warn about the
    // unknown key.
    EXPECT_EQ(log.count(QtWarningMsg, "Can not find deviceKey"), 2) << "rist and uvc";
}

TEST_F(RegistryTest, UpdatesWithoutSignalsStoreTheirField)
{
    VideoDeviceManage &r = registry();
    r.addVideoDevice(record("A"));
    // None of these updates has a signal, so the test can only read the fields back.
    r.updateDeviceCurrentFilter("A", FilterKey(2));
    r.updateDeviceGradingFilter("A", 4);
    r.setDeviceReleaseNotes("A", {{"en", "notes"}});
    r.updateDevicePowerOnPosScreenshotPath("A", "/tmp/shot.png");
    const VideoDeviceInfo a = *r.getVideoDeviceByKey("A");
    EXPECT_EQ(a.getCurrentFilter(), FilterKey(2));
    EXPECT_EQ(a.getGradingFilter(), 4);
    EXPECT_EQ(a.getReleaseNotes().value("en"), "notes");
    EXPECT_EQ(a.getPowerOnPosScreenshotPath(), "/tmp/shot.png");
}

TEST_F(RegistryTest, TheConnectedTypeBringsTheStateInLineAndThenTheIndex)
{
    VideoDeviceManage &r = registry();
    // U is plugged in with index 2; it is added below only as a NOT_CONNECTED copy.
    VideoDeviceInfo inserted = record("U");
    inserted.setIsUsbInserted(true);
    inserted.setDeviceIndex(2);
    // W starts connected over USB.
    r.addVideoDevice(record("W", DeviceType(0x00C0), ConnectedType::USB_CONNECTED, ConnectedSta::Connected));
    VideoDeviceInfo notConnected = inserted;
    notConnected.setConnectedType(ConnectedType::NOT_CONNECTED);
    r.addVideoDevice(notConnected);
    // Cleared so the save count at the end covers only the type changes below.
    log.clear();

    QStringList events;
    // The three signals append to one list, so their relative order is checked; enum values are
    // logged as ints.
    QObject::connect(&r, &VideoDeviceManage::sigDeviceConnectedTypeChanged, &r,
            [&](const QString &k, ConnectedType type, ConnectedSta sta, uint index) {
                events.append(QStringLiteral("type %1 %2 sta %3 index %4").arg(k).arg(int(type)).arg(int(sta)).arg(index));
            });
    QObject::connect(&r, &VideoDeviceManage::sigDeviceConnectedStaChanged, &r,
            [&](const QString &k, ConnectedSta sta) { events.append(QStringLiteral("sta %1 %2").arg(k).arg(int(sta))); });
    QObject::connect(&r, &VideoDeviceManage::sigDeviceIndexUpdated, &r,
            [&](const QString &k, uint index) { events.append(QStringLiteral("index %1 %2").arg(k).arg(index)); });
    calls().clear();

    // USB to Wi-Fi with index 5: the old state travels, the network side
    // sets the state, the index comes last.
    r.updateDeviceConnectedType("W", ConnectedType::WIFI_CONNECTED, 5);
    // "type W 2 sta 1 index 5": Wi-Fi is 2 and the state is still 1, Connected from USB. No state
    // signal follows, since the network side is asked through updateConnSta, and the index signal
    // comes last.
    EXPECT_EQ(events, (QStringList{"type W 2 sta 1 index 5", "index W 5"}));
    // The control queries run with the new type and index.
    EXPECT_EQ(calls(), (QStringList{"initDeviceCtrl W 2 5", "updateConnSta product of W"}));
    EXPECT_EQ(r.getVideoDeviceByKey("W")->getDeviceIndex(), 5);

    // The same type changes nothing, not even the index.
    events.clear();
    // Same type again: an early return, so the new index 9 is dropped too.
    r.updateDeviceConnectedType("W", ConnectedType::WIFI_CONNECTED, 9);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(r.getVideoDeviceByKey("W")->getDeviceIndex(), 5);

    // To USB with index 0 for a plugged-in device in Init: Connected, index kept.
    r.updateDeviceConnectedType("U", ConnectedType::USB_CONNECTED, 0);
    // U moves from state 0, Init, to 1, Connected; index 0 does not replace the stored index 2,
    // and the type signal carries the old state.
    EXPECT_EQ(events, (QStringList{"type U 1 sta 0 index 2", "sta U 1"}));
    EXPECT_EQ(r.getVideoDeviceByKey("U")->getDeviceIndex(), 2);

    events.clear();
    r.updateDeviceConnectedType("U", ConnectedType::NOT_CONNECTED, 0);
    // To not connected, 0: the state drops back to 0 and the index 2 is kept.
    EXPECT_EQ(events, (QStringList{"type U 0 sta 1 index 2", "sta U 0"}));

    // A connected device starts its control queries; every change asks for a save.
    EXPECT_TRUE(calls().contains("initDeviceCtrl W 2 5"));
    // One save request per real change: W's, and U's two; the ignored repeat asks for none.
    EXPECT_EQ(log.count(QtInfoMsg, "saveWiressDeviceListToJson triggered by sigDeviceConnectedTypeChanged"), 3);
}

TEST_F(RegistryTest, TheWirelessSetUpStateGoesToOneThenTwo)
{
    VideoDeviceManage &r = registry();
    r.addVideoDevice(record("A"));
    QSignalSpy spy(&r, &VideoDeviceManage::sigDeviceConfiguringNetInfoChanged);
    // The repeat sets nothing new, so only one signal follows.
    r.updateDeviceIsInConfigWireless("A", true);
    r.updateDeviceIsInConfigWireless("A", true);
    ASSERT_EQ(spy.count(), 1);
    // Entering set-up sets configNetSta to 1 and leaving sets it to 2.
    EXPECT_EQ(spy.at(0).at(1).value<ConfiguringNetInfo>().configNetSta, 1);
    EXPECT_TRUE(r.getVideoDeviceByKey("A")->getIsInConfigWireless());
    r.updateDeviceIsInConfigWireless("A", false);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(1).value<ConfiguringNetInfo>().configNetSta, 2);
    EXPECT_EQ(r.getVideoDeviceByKey("A")->getConfiguringNetInfo().configNetSta, 2);
}

TEST_F(RegistryTest, FirmwareVersionsSignalOnlyWhatDiffers)
{
    VideoDeviceManage &r = registry();
    r.addVideoDevice(record("A"));
    FirmwareConfig old;
    old.setFirmwareVersion("1.0");
    old.setVersion(FirmwareConfig::kNewestVersionIndex, "2.0");
    old.setMajorVer("1");
    // The baseline config, set before the spies exist.
    r.updateDeviceFirmwareConfig("A", old);

    QSignalSpy config(&r, &VideoDeviceManage::sigFirewareConfigChanged);
    QSignalSpy main(&r, &VideoDeviceManage::sigFirewareVersionChanged);
    QSignalSpy newest(&r, &VideoDeviceManage::sigNewestFirewareVerChanged);
    QSignalSpy major(&r, &VideoDeviceManage::sigMajorVerChanged);
    // Only the newest version differs from the baseline.
    FirmwareConfig next = old;
    next.setVersion(FirmwareConfig::kNewestVersionIndex, "3.0");
    r.updateDeviceFirmwareConfig("A", next);
    // The config signal fires for any update; each version signal fires only when its version
    // differs.
    EXPECT_EQ(config.count(), 1);
    EXPECT_EQ(main.count(), 0);
    ASSERT_EQ(newest.count(), 1);
    EXPECT_EQ(newest.at(0).at(1).toString(), "3.0");
    EXPECT_EQ(major.count(), 0);

    // Clearing it announces empty versions.
    r.updateDeviceFirmwareConfig("A", std::nullopt);
    EXPECT_EQ(main.count(), 1);
    EXPECT_EQ(main.at(0).at(1).toString(), "");
    EXPECT_FALSE(r.getVideoDeviceByKey("A")->getFirmwareConfig());

    // A key no record has: every non-empty version is new.
    r.updateDeviceFirmwareConfig("nobody", next);
    // Each count is the earlier one plus one for the clear and one for the unknown key: config
    // 1+1+1, main 0+1+1, newest 1+1+1, major 0+1+1.
    EXPECT_EQ(config.count(), 3);
    EXPECT_EQ(main.count(), 2);
    EXPECT_EQ(newest.count(), 3);
    EXPECT_EQ(major.count(), 2);
}

TEST_F(RegistryTest, SerialNumbersByTheirType)
{
    VideoDeviceManage &r = registry();
    r.addVideoDevice(record("A"));
    QSignalSpy spy(&r, &VideoDeviceManage::sigDeviceSnChanged);
    r.updateDeviceSn("A", "PKG", SnType::PackageSn);
    r.updateDeviceSn("A", "DEV", SnType::DeviceSn);
    // A type value with no name still signals but overwrites neither serial, as the two checks
    // below show.
    r.updateDeviceSn("A", "ODD", SnType(2));
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(r.getVideoDeviceByKey("A")->getPackageSn(), "PKG");
    EXPECT_EQ(r.getVideoDeviceByKey("A")->getDeviceSn(), "DEV");
}

TEST_F(RegistryTest, WholeRecordReplacementOnlyForAKnownKey)
{
    VideoDeviceManage &r = registry();
    r.addVideoDevice(record("A"));
    QSignalSpy spy(&r, &VideoDeviceManage::deviceUpdated);
    VideoDeviceInfo next = record("A");
    next.setBatteryLevel(80);
    // The bool result tells a known key from an unknown one; the unknown key neither signals nor
    // adds a record.
    EXPECT_TRUE(r.updateVideoDeviceByKey("A", next));
    EXPECT_FALSE(r.updateVideoDeviceByKey("nobody", next));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(r.getVideoDeviceByKey("A")->getBatteryLevel(), 80);
}

TEST_F(RegistryTest, DeviceStatusOfARecordNotYetRegistered)
{
    // Only the key "plugged" has a USB device behind it.
    deviceRegistryHooks().usbDeviceByDeviceKey = [](const QString &key) {
        return key == "plugged" ? std::make_shared<VXUsbDevice>() : nullptr;
    };
    std::optional<ConnectedSta> netState;
    // netState starts empty: the camera is not found on the network.
    deviceRegistryHooks().generateConnStaByProductName = [&](const QString &) { return netState; };

    VideoDeviceInfo usb = record("plugged", DeviceType(0x00C0), ConnectedType::NOT_CONNECTED);
    // The static update works on a record that is not registered: a USB type with a device present
    // sets the index, Connected and inserted.
    VideoDeviceManage::updateDeviceStatus(usb, 4, ConnectedType::USB_CONNECTED);
    EXPECT_EQ(usb.getDeviceIndex(), 4);
    EXPECT_EQ(usb.getConnectedSta(), ConnectedSta::Connected);
    EXPECT_TRUE(usb.getIsUsbInserted());

    VideoDeviceInfo gone = record("gone", DeviceType(0x00C0), ConnectedType::USB_CONNECTED, ConnectedSta::Connected);
    gone.setIsUsbInserted(true);
    // No USB device for "gone": back to Init and not inserted, although it was Connected.
    VideoDeviceManage::updateDeviceStatus(gone, 1);
    EXPECT_EQ(gone.getConnectedSta(), ConnectedSta::Init);
    EXPECT_FALSE(gone.getIsUsbInserted());

    VideoDeviceInfo wifi = record("W", DeviceType(0x0126), ConnectedType::WIFI_CONNECTED);
    // With no network state only the index is set.
    VideoDeviceManage::updateDeviceStatus(wifi, 6);
    EXPECT_EQ(wifi.getDeviceIndex(), 6);
    EXPECT_EQ(wifi.getConnectedSta(), ConnectedSta::Init);
    EXPECT_FALSE(wifi.getIsSaved()) << "not discovered: only the index";
    netState = ConnectedSta::Connected;
    // Once the network reports Connected, the state is set and the record is marked saved.
    VideoDeviceManage::updateDeviceStatus(wifi, 6);
    EXPECT_EQ(wifi.getConnectedSta(), ConnectedSta::Connected);
    EXPECT_TRUE(wifi.getIsSaved());
}

TEST_F(RegistryTest, ASlotOnARegistrySignalMayCallBackIntoTheRegistry)
{
    VideoDeviceManage &r = registry();
    r.addVideoDevice(record("A"));
    bool reached = false;
    // The direct connection runs the slot on the writer thread, inside the emit; the slot reads
    // and writes the registry from within that update, and the test passes only if this re-entry
    // completes.
    QObject::connect(&r, &VideoDeviceManage::sigDeviceIsUsedChanged, &r, [&](const QString &key) {
        ASSERT_TRUE(r.getVideoDeviceByKey(key));
        r.updateDeviceIsUvcUsed(key, true);
        reached = true;
    }, Qt::DirectConnection);
    // The update comes from a thread other than the test's own.
    std::thread writer([&] { r.updateDeviceIsUsed("A", true); });
    writer.join();
    EXPECT_TRUE(reached);
    EXPECT_TRUE(r.getVideoDeviceByKey("A")->getIsUvcUsed());
}

// --- controlled device and order ----------------------------------------------------

TEST_F(RegistryTest, OfAQuickBurstOfRequestsOnlyTheLastTakesEffect)
{
    VideoDeviceManage &r = registry();
    QSignalSpy spy(&r, &VideoDeviceManage::controlledDeviceChanged);
    // Three requests inside the debounce window, the last from another thread; only the last one,
    // C, is signalled.
    r.setControlledDevice({"A", 1});
    r.setControlledDevice({"B", 2});
    std::thread([&] { r.setControlledDevice({"C", 3}); }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() >= 1; }, kRegistryWaitMs));
    QTest::qWait(kRegistryQuietMs);
    ASSERT_EQ(spy.count(), 1);
    // The signal carries the new pair, then the previous one, here empty.
    EXPECT_EQ(spy.at(0).at(0).value<DeviceKeyIndexPair>(), DeviceKeyIndexPair("C", 3));
    EXPECT_EQ(spy.at(0).at(1).value<DeviceKeyIndexPair>(), DeviceKeyIndexPair("", 0));

    // The pair already controlled changes nothing; another index does.
    r.setControlledDevice({"C", 3});
    QTest::qWait(kRegistryQuietMs);
    EXPECT_EQ(spy.count(), 1);
    r.setControlledDevice({"C", 4});
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() == 2; }, kRegistryWaitMs));
    EXPECT_EQ(spy.at(1).at(1).value<DeviceKeyIndexPair>(), DeviceKeyIndexPair("C", 3));
}

TEST_F(RegistryTest, PickingTheControlledDevice)
{
    VideoDeviceManage &r = registry();
    QSignalSpy spy(&r, &VideoDeviceManage::controlledDeviceChanged);
    // Runs queued calls, then waits past the debounce so a pending choice is applied.
    const auto settle = [&] {
        runQueued();
        QTest::qWait(kRegistryQuietMs);
    };
    const auto controlledKey = [&] { return r.getControlledDeviceKey(); };

    // Nothing configured: nothing to pick.
    r.addVideoDevice(record("N", DeviceType(0x00C0), ConnectedType::NOT_CONNECTED, ConnectedSta::Connected));
    settle();
    EXPECT_EQ(spy.count(), 0);

    struct Step
    {
        const char *what;
        std::function<void()> change;
        QString controlled;
    };
    // Each step runs its change, settles, then checks the controlled key; the steps build on each
    // other in order.
    const Step steps[] = {
        {"X offline, Y connected: Y",
         [&] {
             r.addVideoDevice(record("X"));
             r.addVideoDevice(record("Y", DeviceType(0x00C0), ConnectedType::USB_CONNECTED, ConnectedSta::Connected));
         },
         "Y"},
        {"a connected controlled device stays, even behind another",
         [&] {
             r.updateDeviceConnectedSta("X", ConnectedSta::Connected);
             r.refreshControlledVideoDevice();
         },
         "Y"},
        {"controlled offline: the first connected",
         [&] {
             r.updateDeviceConnectedSta("Y", ConnectedSta::Init);
             r.refreshControlledVideoDevice();
         },
         "X"},
        {"all offline: the first configured",
         [&] {
             r.updateDeviceConnectedSta("X", ConnectedSta::Init);
             // Y is requested while every device is offline; the refresh then picks X, added
             // first, over it.
             r.setControlledDevice({"Y", 0});
             settle();
             r.refreshControlledVideoDevice();
         },
         "X"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        settle();
        EXPECT_EQ(controlledKey(), step.controlled);
    }

    // The controlled pair follows its device's capture index, not another's.
    const int before = int(spy.count());
    // Y is not controlled, so its index change leaves the controlled pair alone.
    r.updateDeviceIndexByProductName("product of Y", 8);
    settle();
    EXPECT_EQ(spy.count(), before);
    r.updateDeviceIndexByProductName("product of X", 8);
    // X's own index change moves the controlled pair to X 8.
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() == before + 1; }, kRegistryWaitMs));
    EXPECT_EQ(r.getControlledDevice(), DeviceKeyIndexPair("X", 8));

    // A choice still waiting when its camera gets another index (a network
    // camera found while the user picks it) is made with the new index; the
    // controlled camera's own index change does not displace it.
    r.setControlledDevice({"Y", 0});
    // The request for Y is queued, but the debounce has not run yet when both index changes
    // arrive.
    runQueued();
    r.updateDeviceIndexByProductName("product of X", 9);
    r.updateDeviceIndexByProductName("product of Y", 5);
    settle();
    // Y is made with its new index 5, and X's change to 9 does not displace the pending choice.
    EXPECT_EQ(r.getControlledDevice(), DeviceKeyIndexPair("Y", 5));
}

TEST_F(RegistryTest, OnlineDevicesComeFirstInTheirOrder)
{
    VideoDeviceManage &r = registry();
    QSignalSpy sorted(&r, &VideoDeviceManage::sigVideoDevicesSorted);
    // An empty list sorts without a signal.
    r.sortDevicesByConnectionSta();
    EXPECT_EQ(sorted.count(), 0) << "an empty list";

    r.addVideoDevice(record("A"));
    r.addVideoDevice(record("B", DeviceType(0x00C0), ConnectedType::USB_CONNECTED, ConnectedSta::Connected));
    // Connected but without a connection type: offline.
    r.addVideoDevice(record("C", DeviceType(0x00C0), ConnectedType::NOT_CONNECTED, ConnectedSta::Connected));
    r.addVideoDevice(record("D", DeviceType(0x00C0), ConnectedType::WIFI_CONNECTED, ConnectedSta::Connected));
    // Each record that arrived connected has sorted the list already.
    sorted.clear();
    log.clear();
    r.sortDevicesByConnectionSta();

    // Online records B and D keep their add order, then offline A and C keep theirs.
    EXPECT_EQ(keysOf(r.getVideoDeviceList()), (QStringList{"B", "D", "A", "C"}));
    ASSERT_EQ(sorted.count(), 1);
    // The signal carries the online list, then the offline list.
    EXPECT_EQ(keysOf(sorted.at(0).at(0).value<QList<VideoDeviceInfo>>()), (QStringList{"B", "D"}));
    EXPECT_EQ(keysOf(sorted.at(0).at(1).value<QList<VideoDeviceInfo>>()), (QStringList{"A", "C"}));
    EXPECT_EQ(log.count(QtInfoMsg, "Device sort completed.Online size:2| Offline size:2"), 1);
}

TEST_F(RegistryTest, TheSortedListFollowsTheUsersOrderForConnectedDevices)
{
    VideoDeviceManage &r = registry();
    r.addVideoDevice(record("D"));
    r.addVideoDevice(record("C", DeviceType(0x00C0), ConnectedType::USB_CONNECTED, ConnectedSta::Connected));
    r.addVideoDevice(record("B", DeviceType(0x00C0), ConnectedType::USB_CONNECTED, ConnectedSta::Connected));
    r.addVideoDevice(record("A", DeviceType(0x00C0), ConnectedType::USB_CONNECTED, ConnectedSta::Connected));
    // Without an order the list's own order holds, where connected records
    // have come first as they arrived.
    EXPECT_EQ(keysOf(r.getSortedConnectedVideoDevices()), (QStringList{"C", "B", "A", "D"})) << "no order yet";
    // Ordered keys come first in the given order, B then A; the rest keep list order, C and then
    // the offline D.
    r.setDeviceOrder({"B", "A"});
    EXPECT_EQ(keysOf(r.getSortedConnectedVideoDevices()), (QStringList{"B", "A", "C", "D"}));
}

} // namespace
