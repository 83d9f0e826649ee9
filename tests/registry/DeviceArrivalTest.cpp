// Cameras arriving and leaving over USB and the network, records replaced,
// and UVC parameters loaded or changed, as the registry turns them into
// records and signals.

#include "RegistryArrivalSupport.h"

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/model/device/HidConfigManage.h"
#include "app/code/model/device/UvcFilterManage.h"

#include <QRegularExpression>

#include <algorithm>

using namespace registry_test;

namespace {

constexpr std::uint16_t kCamera = 0x00C0;
constexpr std::uint16_t kWireless = 0x0126;
constexpr std::uint16_t kCheckedWithoutHid = 0x0105;

// Eight cameras, each on its own bus port, arrive in one startUsb call. Some already have a stored
// record with index 9. For each key the test then checks the stored connection type, state, index
// and inserted flag, the USB-added and wireless-added signals, the status queries and the update
// check. A worked case: "wireless, link down" was stored as WIFI_CONNECTED with Init and becomes
// USB_CONNECTED and Connected under the bus index.
TEST_F(ArrivalTest, UsbArrivalsRegisterNewAndKnownCamerasByTheirConnection)
{
    struct Case
    {
        const char *what;
        std::uint16_t pid;
        std::string serial;
        // When set, a record with this connection type and state is stored under index 9 before
        // the bus starts; when empty, the arrival finds no record.
        std::optional<std::pair<ConnectedType, ConnectedSta>> before; // stored with index 9
        ConnectedType type;
        ConnectedSta sta;
        // True expects the index the bus reports. False expects the stored 9 to survive. That
        // happens for wireless records on the network, not set up, or with a disconnect asked.
        bool usbIndex; // false: keeps 9
        // Expected inserted flag after arrival; only the first wireless arrival, which has no
        // stored record, stays not inserted.
        bool inserted;
    };
    using T = ConnectedType;
    using S = ConnectedSta;
    // "first wireless arrival" shows that a wireless camera with no record gets the USB index but
    // stays NOT_CONNECTED and Init. A plain camera with no record becomes USB_CONNECTED and
    // Connected at once.
    const Case cases[] = {
        {"new camera", kCamera, "A1", std::nullopt, T::USB_CONNECTED, S::Connected, true, true},
        {"first wireless arrival", kWireless, "W1", std::nullopt, T::NOT_CONNECTED, S::Init, true, false},
        {"known camera", kCamera, "A2", {{T::USB_CONNECTED, S::Init}}, T::USB_CONNECTED, S::Connected, true, true},
        {"wireless, link down", kWireless, "W2", {{T::WIFI_CONNECTED, S::Init}}, T::USB_CONNECTED, S::Connected,
         true, true},
        {"wireless over USB", kWireless, "W3", {{T::USB_CONNECTED, S::Connected}}, T::USB_CONNECTED, S::Connected,
         true, true},
        {"wireless on the network", kWireless, "W4", {{T::WIFI_CONNECTED, S::Connected}}, T::WIFI_CONNECTED,
         S::Connected, false, true},
        {"wireless not set up", kWireless, "W5", {{T::NOT_CONNECTED, S::Connected}}, T::NOT_CONNECTED, S::Connected,
         false, true},
        {"wireless, disconnect asked", kWireless, "W6", {{T::USER_DISCONNECTED, S::Connected}},
         T::USER_DISCONNECTED, S::Connected, false, true},
    };
    // The host is marked as on Wi-Fi; wireless arrivals are then expected to end their query list
    // with an SSID-history query carrying HomeNet.
    host().onWifi = true;
    // Ports start at 1 and increase, so each case gets a distinct bus path: "1-1", "1-2" and so
    // on.
    int port = 1;
    for (const Case &c : cases) {
        bus().plugCamera("1-" + std::to_string(port++), c.pid, c.serial);
        if (c.before) {
            VideoDeviceInfo known = record(usbKey(c.pid, c.serial), DeviceType(c.pid), c.before->first,
                                           c.before->second);
            // The index 9 is unlikely to match a bus index, so the index assertion can tell a kept
            // stored index from a taken-over one.
            known.setDeviceIndex(9);
            registry().addVideoDevice(known);
        }
    }
    // The spies are attached after the seeding, so they record only what follows the seeded
    // records.
    QSignalSpy usbAdded(&registry(), &VideoDeviceManage::sigUsbDeviceAdded);
    QSignalSpy wirelessAdded(&registry(), &VideoDeviceManage::wirelessDeviceAdded);
    // The seeding may have logged calls; clearing them makes the counts below cover the arrivals
    // alone.
    calls().clear();
    startUsb(std::size(cases));

    // Outside an upgrade, each arrival raises one failedUpgrade notice, whatever its case.
    EXPECT_EQ(calls().count("failedUpgrade"), qsizetype(std::size(cases)));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString key = usbKey(c.pid, c.serial);
        const VideoDeviceInfo device = stored(key);
        const bool wireless = c.pid == kWireless;
        EXPECT_EQ(device.getConnectedType(), c.type);
        EXPECT_EQ(device.getConnectedSta(), c.sta);
        // The expected index is the one the bus assigned to this key, or 9 where the connection
        // was not taken over.
        EXPECT_EQ(device.getDeviceIndex(), c.usbIndex ? int(usbIndex(key)) : 9);
        EXPECT_EQ(device.getIsUsbInserted(), c.inserted);
        // The product fields come from the plugged-in device.
        EXPECT_EQ(device.getProductName(), "Cam " + QString::fromStdString(c.serial));
        // For a wireless camera the device name equals the product name; the other camera reports
        // "ORBI" instead.
        EXPECT_EQ(device.getDeviceName(), wireless ? device.getProductName() : QStringLiteral("ORBI"));

        // The arguments of sigUsbDeviceAdded are key, state, type and wireless flag, in that
        // order; this finds the emission for this key.
        const auto announced = std::find_if(usbAdded.cbegin(), usbAdded.cend(),
                                            [&](const QList<QVariant> &s) { return s.at(0).toString() == key; });
        ASSERT_NE(announced, usbAdded.cend());
        EXPECT_EQ(announced->at(1).value<ConnectedSta>(), c.sta);
        EXPECT_EQ(announced->at(2).value<ConnectedType>(), c.type);
        EXPECT_EQ(announced->at(3).toBool(), wireless);
        // Each wireless case is announced exactly once on wirelessDeviceAdded, including the one
        // left NOT_CONNECTED; the plain camera never is.
        EXPECT_EQ(std::count_if(wirelessAdded.cbegin(), wirelessAdded.cend(),
                                [&](const QList<QVariant> &s) {
                                    return s.at(0).value<VideoDeviceInfo>().getDeviceKey() == key;
                                }),
                  wireless ? 1 : 0);

        // Only the status queries are kept from this key's calls. Wireless cameras get all four,
        // in this order; the plain camera gets none.
        const QStringList queries = callsFor(key).filter(QRegularExpression("^(battery|charge|funcUsage|ssidHistory)"));
        if (wireless) {
            EXPECT_EQ(queries, (QStringList{"battery " + key, "charge " + key, "funcUsage " + key,
                                            "ssidHistory " + key + " HomeNet"}));
        } else {
            EXPECT_TRUE(queries.isEmpty()) << queries.join(", ").toStdString();
        }
        // Every arrival checks for updates exactly once. With HID control present, none is left
        // marked as needing a firmware update.
        EXPECT_EQ(callsFor(key).count("checkUpdate " + key), 1);
        EXPECT_FALSE(device.getIsNeedUpdateFireware());
    }
}

// A camera is first registered, then removed and plugged in again under the same index. Only the
// state signal and one deviceUpdated follow, and the firmware query is forced again. A later
// arrival under another index raises only the index signal.
TEST_F(ArrivalTest, ARepluggedCameraRaisesOnlyWhatChangedAndIsQueriedAgain)
{
    bus().plugCamera("1-1", kCamera, "R1");
    registry();
    startUsb(1);
    const QString key = usbKey(kCamera, "R1");
    const uint index = usbIndex(key);
    // The last field of the firmware call is the force flag. QString::arg formats the product id
    // in decimal, giving "firmware 192 1".
    const QString firmwareForced = QStringLiteral("firmware %1 1").arg(kCamera);
    EXPECT_EQ(calls().count(firmwareForced), 1);

    QSignalSpy updated(&registry(), &VideoDeviceManage::deviceUpdated);
    QSignalSpy indexes(&registry(), &VideoDeviceManage::sigDeviceIndexUpdated);
    QSignalSpy types(&registry(), &VideoDeviceManage::sigDeviceConnectedTypeChanged);
    QSignalSpy states(&registry(), &VideoDeviceManage::sigDeviceConnectedStaChanged);
    QSignalSpy usbAdded(&registry(), &VideoDeviceManage::sigUsbDeviceAdded);

    // Removal drops the state to Init and clears the inserted flag. The state spy is cleared so
    // that the replug's change is counted on its own.
    emit usb->deviceRemovedSig(kVendor, kCamera, "R1", index, 0);
    EXPECT_EQ(stored(key).getConnectedSta(), ConnectedSta::Init);
    EXPECT_FALSE(stored(key).getIsUsbInserted());
    states.clear();

    // Under the same index the replug changes only the state, back to Connected. Type and index
    // signals stay silent, yet the USB-added signal fires again.
    emit usb->deviceAddedSig(kVendor, kCamera, "R1", index, "Cam R1", 0);
    EXPECT_EQ(updated.size(), 1);
    EXPECT_EQ(indexes.size(), 0);
    EXPECT_EQ(types.size(), 0);
    ASSERT_EQ(states.size(), 1);
    EXPECT_EQ(states.at(0).at(1).value<ConnectedSta>(), ConnectedSta::Connected);
    EXPECT_TRUE(stored(key).getIsUsbInserted());
    EXPECT_EQ(usbAdded.size(), 1);
    EXPECT_EQ(calls().count(firmwareForced), 2) << "the firmware query is forced again";
    EXPECT_EQ(calls().count(QStringLiteral("firmware %1 0").arg(kCamera)), 1) << "only a new record asks unforced";

    // Under another index only the index changes.
    emit usb->deviceAddedSig(kVendor, kCamera, "R1", index + 10, "Cam R1", 0);
    // deviceUpdated fires once more. The index signal carries the new index as its second
    // argument. Type and state are unchanged, so their counts stay put.
    EXPECT_EQ(updated.size(), 2);
    ASSERT_EQ(indexes.size(), 1);
    EXPECT_EQ(indexes.at(0).at(1).toUInt(), index + 10);
    EXPECT_EQ(types.size(), 0);
    EXPECT_EQ(states.size(), 1);
}

// One camera of the type that skips the HID check arrives normally, and another arrives without
// HID. Only the HID-less one is flagged as needing a firmware update, with one (key, true) signal.
// Both get one update check.
TEST_F(ArrivalTest, CamerasWithoutHidControlAreCheckedForFirmwareOnly)
{
    bus().plugCamera("1-1", kCheckedWithoutHid, "S1");
    plugCameraWithoutHid("1-2", kCamera, "N1");
    QSignalSpy needUpdate(&registry(), &VideoDeviceManage::sigIsNeedUpdateFirewareChanged);
    startUsb(2);

    const QString skipped = usbKey(kCheckedWithoutHid, "S1");
    const QString hidless = usbKey(kCamera, "N1");
    EXPECT_FALSE(stored(skipped).getIsNeedUpdateFireware()) << "this type skips the HID check";
    EXPECT_TRUE(stored(hidless).getIsNeedUpdateFireware());
    ASSERT_EQ(needUpdate.size(), 1);
    EXPECT_EQ(needUpdate.at(0).at(0).toString(), hidless);
    EXPECT_TRUE(needUpdate.at(0).at(1).toBool());
    EXPECT_EQ(calls().count("checkUpdate " + skipped), 1);
    EXPECT_EQ(calls().count("checkUpdate " + hidless), 1);
}

TEST_F(ArrivalTest, TheUpgradePageHearsOfArrivalsOutsideAnUpgradeOnly)
{
    // While the host reports an upgrade, arrivals are logged but raise no failedUpgrade notice.
    host().upgrading = true;
    bus().plugCamera("1-1", kCamera, "U1");
    registry();
    startUsb(1);
    EXPECT_EQ(calls().count("failedUpgrade"), 0);
    // The log line is matched in full, so its wording must stay exactly as is.
    EXPECT_EQ(log.count(QtInfoMsg, "onUsbDeviceAdded isUpgradeMode true"), 1);

    // A device the USB list does not hold is ignored, after the notice.
    host().upgrading = false;
    QSignalSpy usbAdded(&registry(), &VideoDeviceManage::sigUsbDeviceAdded);
    const QString gone = usbKey(kCamera, "GONE");
    // The serial GONE was never plugged in, so the bus list does not hold it. The notice still
    // fires, but no record is made and no USB-added signal is sent.
    emit usb->deviceAddedSig(kVendor, kCamera, "GONE", 77, "Cam GONE", 0);
    EXPECT_EQ(calls().count("failedUpgrade"), 1);
    EXPECT_FALSE(registry().getVideoDeviceByKey(gone));
    EXPECT_EQ(usbAdded.size(), 0);
    // The message contains a full-width comma and colon, which must match byte for byte.
    EXPECT_EQ(log.count(QtInfoMsg, "not getUsbDeviceByDeviceKey，deviceKey：" + gone), 1);

    // The HID configuration manager's hook raises its own signal.
    HidConfigManage::installRegistryHooks();
    // After installRegistryHooks, the same kind of arrival also makes the HID configuration
    // manager raise its own failed-upgrade signal.
    QSignalSpy notice(HidConfigManage::getInstance(), &HidConfigManage::sigFailedUpgradeStaDuaringUpgrade);
    emit usb->deviceAddedSig(kVendor, kCamera, "GONE", 77, "Cam GONE", 0);
    EXPECT_EQ(notice.size(), 1);
}

// Adding a record raises its index, type, state and inserted signals in that fixed order. The
// record with index 0 raises no index signal; the one with index 2 does.
TEST_F(RegistryTest, ANewRecordAnnouncesItsConnectionFieldsInOrder)
{
    QStringList order;
    // Each followed signal appends "key name" to the shared order list. The registry is the
    // context object, so the connection lasts as long as the registry.
    const auto follow = [&](auto signal, const QString &name) {
        QObject::connect(&registry(), signal, &registry(), [&order, name](const QString &key) {
            order.append(key + " " + name);
        });
    };
    follow(&VideoDeviceManage::sigDeviceIndexUpdated, "index");
    follow(&VideoDeviceManage::sigDeviceConnectedTypeChanged, "type");
    follow(&VideoDeviceManage::sigDeviceConnectedStaChanged, "state");
    follow(&VideoDeviceManage::sigDeviceIsUsbInsertedChanged, "inserted");

    for (int index : {0, 2}) {
        VideoDeviceInfo device = record(QStringLiteral("192_12943_I%1").arg(index), DeviceType(0x00C0),
                                        ConnectedType::USB_CONNECTED, ConnectedSta::Connected);
        device.setDeviceIndex(index);
        device.setIsUsbInserted(true);
        registry().addVideoDevice(device);
    }
    EXPECT_EQ(order, (QStringList{"192_12943_I0 type", "192_12943_I0 state", "192_12943_I0 inserted",
                                  "192_12943_I2 index", "192_12943_I2 type", "192_12943_I2 state",
                                  "192_12943_I2 inserted"}));
    // Saving the wireless list is logged exactly once for the second record.
    EXPECT_EQ(log.count(QtInfoMsg, "saveWiressDeviceListToJson triggered by onDeviceUpdated, deviceKey:192_12943_I2"),
              1);
}

// Each case is removed either by the bus or by request, in or out of an upgrade. The record is
// always kept and loses its inserted flag. Only USB connections drop to Init.
// wirelessDeviceRemoved fires only for wireless records removed by the bus.
TEST_F(ArrivalTest, RemovalsKeepTheRecordAndEndOnlyUsbConnections)
{
    struct Case
    {
        const char *what;
        std::uint16_t pid;
        const char *serial;
        ConnectedType type;
        bool byBus;
        bool upgrading;
        ConnectedSta after;
        bool wirelessRemoved;
    };
    using T = ConnectedType;
    using S = ConnectedSta;
    const Case cases[] = {
        {"camera", kCamera, "P1", T::USB_CONNECTED, true, false, S::Init, false},
        {"wireless by the bus", kWireless, "P2", T::USB_CONNECTED, true, false, S::Init, true},
        {"wireless by request", kWireless, "P3", T::USB_CONNECTED, false, false, S::Init, false},
        {"wireless on the network", kWireless, "P4", T::WIFI_CONNECTED, true, false, S::Connected, true},
        {"wireless, disconnect asked", kWireless, "P5", T::USER_DISCONNECTED, true, false, S::Connected, true},
        {"during an upgrade", kCamera, "P6", T::USB_CONNECTED, true, true, S::Init, false},
    };
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    for (const Case &c : cases) {
        VideoDeviceInfo device = record(usbKey(c.pid, c.serial), DeviceType(c.pid), c.type, ConnectedSta::Connected);
        device.setIsUsbInserted(true);
        registry().addVideoDevice(device);
    }
    // The count is taken after seeding; a later removal of an unknown serial must leave it
    // unchanged.
    const qsizetype registered = registry().getVideoDeviceList().size();
    QSignalSpy wirelessRemoved(&registry(), &VideoDeviceManage::wirelessDeviceRemoved);

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Only the last case sets the upgrade flag, and the log check after the loop expects its
        // message exactly once.
        host().upgrading = c.upgrading;
        // The spy is cleared per case, so each expectation counts only that case's removal.
        wirelessRemoved.clear();
        const QString key = usbKey(c.pid, c.serial);
        if (c.byBus)
            emit usb->deviceRemovedSig(kVendor, c.pid, c.serial, 3, 0);
        else
            emit usb->deviceRemovedManuallySig(kVendor, c.pid, c.serial, 3, 0);
        const VideoDeviceInfo device = registry().getVideoDeviceByKey(key).value();
        EXPECT_FALSE(device.getIsUsbInserted());
        EXPECT_EQ(device.getConnectedType(), c.type);
        // Only the USB-connected records fall to Init. The network and disconnect-asked records
        // keep Connected.
        EXPECT_EQ(device.getConnectedSta(), c.after);
        EXPECT_EQ(wirelessRemoved.size(), c.wirelessRemoved ? 1 : 0);
    }
    EXPECT_EQ(log.count(QtInfoMsg, "onUsbDeviceRemoved isUpgradeMode"), 1);

    QSignalSpy inserted(&registry(), &VideoDeviceManage::sigDeviceIsUsbInsertedChanged);
    // This serial has no record, so no inserted signal follows and the record list keeps its size.
    emit usb->deviceRemovedSig(kVendor, kCamera, "UNKNOWN", 3, 0);
    EXPECT_EQ(inserted.size(), 0);
    EXPECT_EQ(registry().getVideoDeviceList().size(), registered);
}

// Excluded devices are never registered. Each arrival shows the not-supported notice with a name:
// a known product id gets its model name, an unknown one gets "PID_0x" and its hex id. The
// name-changed signal fires only when the name differs from the last one.
TEST_F(RegistryTest, ExcludedCamerasShowTheNotSupportedNoticeByName)
{
    VXGlobalSignalSlot *signalBus = VXGlobalSignalSlot::getInstance();
    QSignalSpy names(signalBus, &VXGlobalSignalSlot::deviceNameChanged);
    QSignalSpy notices(signalBus, &VXGlobalSignalSlot::sigShowNotSupportDeviceNotice);
    registry();
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    for (ushort pid : {0x1912, 0x0999, 0x0999})
        emit usb->excludedDeviceAddedSig(kVendor, pid, "X");

    QStringList shown;
    for (const QList<QVariant> &notice : notices)
        shown.append(notice.at(0).toString());
    EXPECT_EQ(shown, (QStringList{"Z875 Pro", "PID_0x0999", "PID_0x0999"}));
    ASSERT_EQ(names.size(), 2) << "the same name twice is stored once";
    EXPECT_EQ(names.at(1).at(0).toString(), "PID_0x0999");
    EXPECT_TRUE(registry().getVideoDeviceList().isEmpty());
}

// --- UVC parameters and presets

FilterParam manual(FilterParamKey key, int value)
{
    // Zero-initialised first, so every field not set here stays zero. Then value, a maximum of 255
    // and flags 2 are set.
    UVCParameter parameter{};
    parameter.val = value;
    parameter.max = 255;
    parameter.flags = 2;
    return FilterParam(key, parameter);
}

// Three presets, each holding only a brightness. Index 0 is Default at 50, index 1 is Custom at 50
// and index 2 is Bright at 80; tests later read the Custom preset at index 1.
QList<Filter> presets()
{
    const auto brightness = [](int value) {
        return QList<PresetFilterParam>{PresetFilterParam(FilterParamKey::Brightness, value, false)};
    };
    return {Filter(0, FilterKey::Default, "Default", brightness(50), false, true),
            Filter(1, FilterKey::Custom, "Custom", brightness(50), true, false),
            Filter(2, FilterKey::Bright, "Bright", brightness(80), false, false)};
}

// Four records start with presets and a stored Hue parameter. A loaded map replaces the stored one
// whole and announces each entry. The current preset becomes the one whose parameters match:
// brightness 80 gives Bright, and 33 matches none, so Custom. Manual changes then update the
// Custom preset only while Custom is current.
TEST_F(RegistryTest, LoadedParametersReplaceTheStoredOnesAndDetermineThePreset)
{
    UvcFilterManage *filters = UvcFilterManage::getInstance();
    for (const char *key : {"K80", "K33", "KC", "KB"}) {
        VideoDeviceInfo device = record(key);
        device.setFilters(presets());
        device.setUvcParams({{FilterParamKey::Hue, manual(FilterParamKey::Hue, 1)}});
        // Wrapped in QByteArray so the text is compared, not the pointer.
        if (QByteArray(key) == "KC")
            device.setCurrentFilter(FilterKey::Custom);
        if (QByteArray(key) == "KB")
            device.setCurrentFilter(FilterKey::Bright);
        registry().addVideoDevice(device);
    }
    QSignalSpy changed(filters, &UvcFilterManage::sigUvcParamChanged);
    QSignalSpy current(filters, &UvcFilterManage::sigCurrentFilterChanged);

    // Undetermined presets become the match, or Custom.
    const QHash<FilterParamKey, FilterParam> loaded{{FilterParamKey::Brightness, manual(FilterParamKey::Brightness, 80)},
                                                    {FilterParamKey::Sharpness, manual(FilterParamKey::Sharpness, 3)}};
    emit filters->sigUvcParamsMapLoaded("K80", loaded);
    // Only Brightness and Sharpness remain; the earlier Hue entry is dropped.
    EXPECT_EQ(registry().getVideoDeviceByKey("K80")->getUvcParams().keys().size(), 2) << "the old map is gone";
    EXPECT_FALSE(registry().getVideoDeviceByKey("K80")->getUvcParams().contains(FilterParamKey::Hue));
    ASSERT_EQ(changed.size(), 2) << "each entry is announced";
    // Only the preset's brightness is compared: Sharpness 3 is not in any preset, yet 80 still
    // picks Bright.
    EXPECT_EQ(registry().getVideoDeviceByKey("K80")->getCurrentFilter(), FilterKey::Bright);
    ASSERT_FALSE(current.isEmpty());
    EXPECT_EQ(current.last().at(1).value<FilterKey>(), FilterKey::Bright);

    emit filters->sigUvcParamsMapLoaded("K33", {{FilterParamKey::Brightness, manual(FilterParamKey::Brightness, 33)}});
    EXPECT_EQ(registry().getVideoDeviceByKey("K33")->getCurrentFilter(), FilterKey::Custom);
    EXPECT_EQ(current.last().at(0).toString(), "K33");
    EXPECT_EQ(current.last().at(1).value<FilterKey>(), FilterKey::Custom);

    // A manual change under Custom becomes part of it, silently; under
    // another preset it changes no preset.
    current.clear();
    // Made after the loads, so only the manual changes below are counted.
    QSignalSpy updated(&registry(), &VideoDeviceManage::deviceUpdated);
    for (const char *key : {"KC", "KB"})
        emit filters->sigUvcParamChanged(key, FilterParamKey::Brightness, manual(FilterParamKey::Brightness, 70));
    const QList<Filter> custom = registry().getVideoDeviceByKey("KC")->getFilters();
    // Under Custom the manual brightness 70 is written into the Custom preset at index 1, with no
    // preset signal and no deviceUpdated.
    EXPECT_EQ(custom.at(1).filterParams.at(0).value, 70);
    EXPECT_EQ(custom.at(0).filterParams.at(0).value, 50) << "other presets stay";
    EXPECT_EQ(registry().getVideoDeviceByKey("KC")->getCurrentFilter(), FilterKey::Custom);
    EXPECT_EQ(registry().getVideoDeviceByKey("KB")->getFilters().at(1).filterParams.at(0).value, 50);
    EXPECT_EQ(registry().getVideoDeviceByKey("KB")->getCurrentFilter(), FilterKey::Bright);
    // Under Bright the stored parameter still takes 70, while the Custom preset keeps its 50 and
    // Bright stays current.
    EXPECT_EQ(registry().getVideoDeviceByKey("KB")->getUvcParams().value(FilterParamKey::Brightness).getVal(), 70);
    EXPECT_TRUE(current.isEmpty());
    EXPECT_TRUE(updated.isEmpty());
}

} // namespace
