/*
 * Checks how the registry reads its saved device list at start and writes it back. Each loading
 * test writes the file first and only then makes its first call to `registry()`, so the fresh
 * registry reads what that test wrote. A write is counted by the info line `writes()` looks for in
 * the captured log. Write triggers go through queued calls to a debouncer, so tests either run the
 * queue and flush, or wait for the delayed write. The last fixture installs a hook that returns an
 * emulated network camera by product name, then checks the state that a remembered camera loads
 * in.
 */
#include "RegistryTestSupport.h"

#include "app/code/LifecycleSteps.h"
#include "frameworks/qt/device/net_device/VXNetDevice.h"

#include <QDir>

using namespace registry_test;

namespace {

// `kWaitMs` bounds the wait for a debounced write; `kQuietMs` is how long a test waits to show
// that no further write follows.
constexpr int kWaitMs = 5000;
constexpr int kQuietMs = 900;

// A missing or unparsable file yields an empty object, so its key list compares equal to an empty
// list.
QJsonObject savedObject()
{
    return QJsonDocument::fromJson(readFile(savedListPath())).object();
}

// --- loading ------------------------------------------------------------------

struct SavedListCase
{
    const char *name;
    // Empty: no file at all.
    std::optional<QByteArray> content;
    // The keys expected in the registry, in order, and also in the file after its first write.
    QStringList registered;
    bool keptAside;
};

// Lets gtest print a case by its name instead of by its bytes.
void PrintTo(const SavedListCase &c, std::ostream *os)
{
    *os << c.name;
}

class SavedListFixtures : public RegistryTest, public ::testing::WithParamInterface<SavedListCase>
{
};

// `QJsonObject` keeps keys sorted, so "B", whose type the registry does not support, lies between
// "A" and "C".
QByteArray threeMembersWithAnUnsupportedOneBetween()
{
    QJsonObject root;
    root.insert("A", record("A").toJson());
    root.insert("B", record("B", DeviceType(0x1234)).toJson());
    root.insert("C", record("C", DeviceType(0x00E6), ConnectedType::WIFI_CONNECTED).toJson());
    return QJsonDocument(root).toJson();
}

TEST_P(SavedListFixtures, RegisterWhatCanBeReadAndKeepAsideWhatCannot)
{
    const SavedListCase &c = GetParam();
    if (c.content)
        writeSavedList(*c.content);

    VideoDeviceManage &r = registry();
    EXPECT_EQ(keysOf(r.getVideoDeviceList()), c.registered);
    // A missing file and any content that is not a JSON object each log the parse warning once.
    if (!c.content || !QJsonDocument::fromJson(*c.content).isObject()) {
        EXPECT_EQ(log.count(QtWarningMsg, "Failed to load or parse JSON document."), 1);
    }

    // The first write replaces the file with what the registry holds.
    r.updateCustomDeviceName("nobody", "x");
    // Updating the unknown key "nobody" still asks for a save. Running the queue hands that
    // request to the debouncer, so the flush has something to write.
    runQueued();
    r.flushPendingSave();
    EXPECT_EQ(writes(), 1);
    EXPECT_EQ(savedObject().keys(), c.registered);

    const QString aside = savedListPath() + ".bad";
    EXPECT_EQ(QFile::exists(aside), c.keptAside);
    if (c.keptAside) {
        EXPECT_EQ(readFile(aside), *c.content) << "the unreadable list stays recoverable";
    }
}

// The fifth case is the only readable object; the name lambda gives each instantiation its suffix.
INSTANTIATE_TEST_SUITE_P(
    SavedList, SavedListFixtures,
    ::testing::Values(SavedListCase{"missing", std::nullopt, {}, false},
                      SavedListCase{"empty", QByteArray(), {}, true},
                      SavedListCase{"malformed", QByteArray("{\"A\": {"), {}, true},
                      SavedListCase{"notAnObject", QByteArray("[1, 2]"), {}, true},
                      SavedListCase{"unsupportedMember", threeMembersWithAnUnsupportedOneBetween(), {"A", "C"},
                                    false}),
    [](const ::testing::TestParamInfo<SavedListCase> &info) { return std::string(info.param.name); });

TEST_F(RegistryTest, UnsupportedMembersAreSkippedWithTheirKey)
{
    writeSavedList(threeMembersWithAnUnsupportedOneBetween());
    registry();
    const QStringList warnings = log.matching(QtWarningMsg, "unsupported type");
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().contains("B"));
}

TEST_F(RegistryTest, LoadingRegistersEachKindOfRecordAndWritesNothing)
{
    // A key whose third part is empty is registered as "291_12345_2", taking the real product id
    // 2. With a non-numeric first part ("x_12345_") the key is kept as written.
    VideoDeviceInfo regenerated = record("291_12345_", DeviceType(0x00E6));
    regenerated.setRealProductId(2);
    VideoDeviceInfo badNumbers = record("x_12345_", DeviceType(0x00E6));
    badNumbers.setRealProductId(2);
    VideoDeviceInfo withThirdPart = record("291_12345_SN", DeviceType(0x00E6));
    withThirdPart.setRealProductId(2);
    VideoDeviceInfo network = record("292_12943_N", DeviceType(0x00C0), ConnectedType::WIFI_CONNECTED);
    VideoDeviceInfo wireless = record("294_12943_G", DeviceType(0x0126), ConnectedType::USB_CONNECTED);
    wireless.setProductName("G-Cam");
    wireless.setDeviceName("stale");
    PresetPosConfig preset;
    preset.presetPosKey = "p";
    wireless.setPresetPosConfig({preset});
    writeSavedList({regenerated, badNumbers, withThirdPart, network, wireless});
    const QByteArray before = readFile(savedListPath());

    // Loading runs inside the first getInstance: a hook connects the
    // recorders when the first record is registered.
    QStringList wirelessAdded;
    QStringList presetLists;
    bool connected = false;
    // The hook first runs while the first record is registered inside `getInstance()`, so signals
    // emitted during loading are caught. `std::exchange` makes only that first call connect.
    deviceRegistryHooks().getFirmwareConfigFromServers = [&](DeviceType, bool) {
        if (std::exchange(connected, true))
            return;
        VideoDeviceManage *r = VideoDeviceManage::getInstance();
        QObject::connect(r, &VideoDeviceManage::wirelessDeviceAdded, r,
                         [&](const VideoDeviceInfo &d) { wirelessAdded.append(d.getDeviceKey()); });
        QObject::connect(r, &VideoDeviceManage::sigDevicePresetPosListChanged, r,
                         [&](const QString &key, const QList<PresetPosConfig> &list) {
                             presetLists.append(QStringLiteral("%1:%2").arg(key).arg(list.size()));
                         });
    };
    VideoDeviceManage &r = registry();

    // Keys come back in sorted order, the same order the file stored them in.
    EXPECT_EQ(keysOf(r.getVideoDeviceList()),
              (QStringList{"291_12345_2", "291_12345_SN", "292_12943_N", "294_12943_G", "x_12345_"}));
    EXPECT_EQ(log.count(QtInfoMsg, "loadDeviceInfo: regenerate deviceKey from 291_12345_ to 291_12345_2"), 1);

    const VideoDeviceInfo usb = *r.getVideoDeviceByKey("291_12345_2");
    EXPECT_FALSE(usb.getIsUsbInserted());
    EXPECT_EQ(usb.getConnectedSta(), ConnectedSta::Init);
    EXPECT_EQ(usb.getDeviceName(), "W310");
    // Loading asks for function-usage statistics under the regenerated key.
    EXPECT_TRUE(calls().contains("funcUsage 291_12345_2"));

    const VideoDeviceInfo net = *r.getVideoDeviceByKey("292_12943_N");
    EXPECT_FALSE(net.getIsSaved());
    EXPECT_EQ(net.getConnectedSta(), ConnectedSta::Init);
    // The scan request fails because the scan asked for at the registry's start is still running.
    EXPECT_EQ(log.count(QtInfoMsg, "loadDeviceListFromJson to scanNetDevice error.IsScanning"), 1);

    // The wireless record's stale device name is replaced by its product name. Each record reports
    // its preset list once; only "G" has a preset.
    EXPECT_EQ(r.getVideoDeviceByKey("294_12943_G")->getDeviceName(), "G-Cam");
    EXPECT_EQ(wirelessAdded, QStringList{"294_12943_G"});
    EXPECT_EQ(presetLists, (QStringList{"291_12345_2:0", "291_12345_SN:0", "292_12943_N:0", "294_12943_G:1",
                                        "x_12345_:0"}));

    runQueued();
    QTest::qWait(kQuietMs);
    EXPECT_EQ(writes(), 0);
    // After the queue runs and a quiet period passes, the file's bytes are unchanged: loading
    // writes nothing.
    EXPECT_EQ(readFile(savedListPath()), before);
}

// --- writing -------------------------------------------------------------------

TEST_F(RegistryTest, BurstsOfTriggersGiveOneWriteAndQuitWritesWhatWaits)
{
    VideoDeviceManage &r = registry();
    r.addVideoDevice(record("K"));
    // "Z" is `NOT_CONNECTED`, so it never reaches the file.
    r.addVideoDevice(record("Z", DeviceType(0x00C0), ConnectedType::NOT_CONNECTED));

    r.updateCustomDeviceName("K", "Desk");
    r.updateDeviceCtrlConfig("K", DeviceCtrlConfig());
    r.updateDevicePresetPosConfig("K", {});
    // Three triggers in a row end in a single write.
    ASSERT_TRUE(QTest::qWaitFor([&] { return writes() == 1; }, kWaitMs));
    QTest::qWait(kQuietMs);
    EXPECT_EQ(writes(), 1);
    EXPECT_EQ(savedObject().keys(), QStringList{"K"}) << "configured devices only";
    EXPECT_EQ(savedObject().value("K").toObject().value("customDeviceName").toString(), "Desk");

    // A flush writes a waiting save at once, and only once.
    r.updateDeviceGradingFilter("K", 3);
    runQueued();
    r.flushPendingSave();
    EXPECT_EQ(writes(), 2);
    EXPECT_EQ(savedObject().value("K").toObject().value("gradingFilter").toInt(), 3);
    // With nothing waiting, a second flush writes nothing; the quiet wait shows that no delayed
    // write follows either.
    r.flushPendingSave();
    QTest::qWait(kQuietMs);
    EXPECT_EQ(writes(), 2);

    // So does the application's quit step.
    r.updateDevicePowerOnPosScreenshotPath("K", "/tmp/p.png");
    runQueued();
    lifecycle::flushDeviceRegistry();
    EXPECT_EQ(writes(), 3);

    // Without a configured device the list is an empty object.
    r.updateDeviceConnectedType("K", ConnectedType::NOT_CONNECTED, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return writes() == 4; }, kWaitMs));
    EXPECT_EQ(QJsonDocument::fromJson(readFile(savedListPath())), QJsonDocument(QJsonObject()));
}

// --- remembered network cameras ------------------------------------------------------

class RememberedNetworkCamera : public tavro::test::NetDeviceFixture
{
protected:
    void SetUp() override
    {
        NetDeviceFixture::SetUp();
        SupportDeviceConfig::initSupportDeviceConfig();
        installRecordingHooks();
    }

    // The hook returns the device only when asked for its own id as product name. The saved record
    // takes that id as its product name, so loading finds this device.
    void remember(const std::shared_ptr<VXNetDevice> &device)
    {
        ASSERT_TRUE(device);
        deviceRegistryHooks().getNetDeviceByProductName = [device](const QString &productName, const QString &) {
            return productName == device->deviceId ? device : nullptr;
        };
        VideoDeviceInfo saved = record("W", DeviceType(0x00C0), ConnectedType::WIFI_CONNECTED);
        saved.setProductName(device->deviceId);
        writeSavedList({saved});
    }

    tavro::test::LogCapture log;
};

TEST_F(RememberedNetworkCamera, AVerifiedOneLoadsConnectedWithItsIndex)
{
    // A verified connection loads as `Connected` and takes the device's index.
    const std::shared_ptr<VXNetDevice> device = connectVerified(emulator);
    remember(device);
    const VideoDeviceInfo loaded = *tavro::test::freshRegistry().getVideoDeviceByKey("W");
    EXPECT_EQ(loaded.getDeviceIndex(), int(device->index));
    EXPECT_TRUE(loaded.getIsSaved());
    EXPECT_EQ(loaded.getConnectedSta(), ConnectedSta::Connected);
    EXPECT_EQ(log.count(QtInfoMsg, "updateConnStaByProductName Tcp Connected! To updateDeviceConnectedSta"), 1);
}

TEST_F(RememberedNetworkCamera, AnUnconnectedOneIsAskedToConnect)
{
    // A device that was only discovered loads as `Init`, and loading starts a connection attempt.
    const std::shared_ptr<VXNetDevice> device = discover(emulator);
    remember(device);
    const VideoDeviceInfo loaded = *tavro::test::freshRegistry().getVideoDeviceByKey("W");
    EXPECT_TRUE(loaded.getIsSaved());
    EXPECT_EQ(loaded.getConnectedSta(), ConnectedSta::Init);
    EXPECT_EQ(log.count(QtInfoMsg, "updateConnStaByProductName Tcp Not Connected! To Connect Tcp"), 1);
    EXPECT_TRUE(tavro::test::pumpUntil([&] { return device->getState() != 0; })) << "a connection attempt starts";
}

} // namespace
