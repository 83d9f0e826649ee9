// UVC parameters of USB cameras read and written through the filter
// manager, on the real USB device manager and its UVC message handler over
// fake video nodes; the result slots fed by the device managers' signals.

#include "RegistryTestSupport.h"
#include "RegistryUsbBus.h"

#include "app/code/model/device/UvcExtConfigManage.h"
#include "app/code/model/device/UvcFilterManage.h"
#include "frameworks/qt/device/net_device/state/NetDeviceDto.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "standins/sonix/SonixCameraSim.h"
#include "support/fake_hidapi/FakeHid.h"

#include <QScopeGuard>

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>

using namespace registry_test;
using tavro::test::FakeHidBus;

namespace {

constexpr std::uint16_t kFilterHidCamera = 0x00C0;   // locks over HID
constexpr std::uint16_t kFilterSonixCamera = 0x0105; // locks in the Sonix chip
constexpr int kFilterWaitMs = 20000;

QString keyOf(const VXUsbDevice &device)
{
    return VideoDeviceManage::generateDeviceKey(device.vendorId, device.productId,
                                                QString::fromStdString(device.serialNumber), device.realProductId);
}

QList<int> keysOf(const QSignalSpy &spy, int from = 0)
{
    QList<int> keys;
    for (qsizetype i = from; i < spy.size(); ++i)
        keys.append(int(spy.at(i).at(1).value<FilterParamKey>()));
    return keys;
}

class UvcFilterTest : public RegistryTest
{
protected:
    void SetUp() override
    {
        // Made before the USB device manager, so that it outlives it.
        bus();
        RegistryTest::SetUp();
        FakeHidBus::instance().reset();
        sonix_sim::reset();
        deviceRegistryHooks().sendSetLock = [](const QString &key, FilterParamKey param, bool lock, long value) {
            calls().append(QStringLiteral("sendSetLock %1 %2 %3 %4").arg(key).arg(int(param)).arg(lock).arg(value));
        };
        filters = UvcFilterManage::getInstance();
    }

    void TearDown() override
    {
        RegistryTest::TearDown();
        bus().unplugAll();
        sonix_sim::reset();
    }

    // Starts the USB device manager on the cameras plugged so far. The
    // chips are listed by the first lookup, as for the chip's own tests.
    void startUsb(int cameras)
    {
        usb = UsbDeviceManager::getInstance();
        ASSERT_TRUE(startUsbManager(cameras, kFilterWaitMs));
        usb->resetSonixListingForTests();
    }

    VXUsbDevice camera(const std::string &serial)
    {
        for (const VXUsbDevice &device : usb->getVxUsbDevices()) {
            if (device.serialNumber == serial)
                return device;
        }
        ADD_FAILURE() << "no camera " << serial;
        return {};
    }

    // The plugged camera as a registered, connected USB record.
    QString registerCamera(const VXUsbDevice &device)
    {
        VideoDeviceInfo info = record(keyOf(device), DeviceType(device.productId), ConnectedType::USB_CONNECTED,
                                      ConnectedSta::Connected);
        info.setDeviceIndex(int(device.index));
        registry().addVideoDevice(info);
        return keyOf(device);
    }

    QStringList lockCalls() const { return calls().filter(QStringLiteral("sendSetLock")); }

    // The sequence number of the latest load that started, or 0.
    int lastLoadStarted() const
    {
        const QStringList started =
            log.matching(QtInfoMsg, QStringLiteral("[UvcLoadTrace] #")).filter(QStringLiteral(" start, inflight:"));
        const QString line = started.isEmpty() ? QString() : started.last();
        return line.section(QLatin1Char('#'), 1).section(QLatin1Char(' '), 0, 0).toInt();
    }

    UvcFilterManage *filters = nullptr;
    UsbDeviceManager *usb = nullptr;
};

TEST_F(UvcFilterTest, AConnectedCameraAsksForAllEighteenParametersInLoadOrder)
{
    bus().plugCamera("1-1", kFilterHidCamera, "AAA");
    // The connection below is the one under test. The manager's own arrival
    // would connect the camera once more whenever the registry handles it
    // (Init, then Connected): a second load, which the message handler folds
    // into the first only while none of its requests has been taken.
    UsbDeviceManager *manager = UsbDeviceManager::getInstance();
    ASSERT_TRUE(QObject::disconnect(manager, &UsbDeviceManager::deviceAddedSig, &registry(), nullptr));
    // Given back for the tests after this one; the slot is the registry's own.
    const auto reconnect = qScopeGuard([&] {
        EXPECT_TRUE(QObject::connect(manager, SIGNAL(deviceAddedSig(ushort, ushort, QString, uint, QString, ushort)),
                                     &registry(), SLOT(onUsbDeviceAdded(ushort, ushort, QString, uint, QString, ushort))));
    });
    startUsb(1);
    const VXUsbDevice cam = camera("AAA");
    const QString key = keyOf(cam);
    registry().addVideoDevice(record(key, DeviceType(kFilterHidCamera), ConnectedType::NOT_CONNECTED, ConnectedSta::Connected));
    QSignalSpy changed(filters, &UvcFilterManage::sigUvcParamChanged);

    registry().updateDeviceConnectedType(key, ConnectedType::USB_CONNECTED, cam.index);
    EXPECT_EQ(changed.size(), 0) << "the load only queues its requests";
    EXPECT_TRUE(calls().contains(QStringLiteral("initDeviceCtrl %1 1 %2").arg(key).arg(cam.index)));

    // A loaded machine may already see more changes; the first eighteen are the load.
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.size() >= 18; }, kFilterWaitMs)) << changed.size();
    EXPECT_EQ(keysOf(changed).mid(0, 18), (QList<int>{0, 1, 3, 2, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 12, 17}));
    for (const QList<QVariant> &signal : changed)
        EXPECT_EQ(signal.at(0).toString(), key);
    const auto brightness = changed.at(0).at(2).value<FilterParam>();
    EXPECT_EQ(brightness.getVal(), 100);
    EXPECT_EQ(brightness.getMax(), 255);
    EXPECT_TRUE(lockCalls().isEmpty()) << "a load never touches a lock";
}

TEST_F(UvcFilterTest, SynchronousLoadsReadTheTwelveNamedKeysOneAtATime)
{
    bus().plugCamera("1-1", kFilterHidCamera, "AAA");
    const int second = bus().plugCamera("1-2", kFilterHidCamera, "BBB");
    const int third = bus().plugCamera("1-3", kFilterHidCamera, "CCC");
    tavro::test::FakeV4l2Device::Control brightness = bus().v4l2.control(Bus::videoNode(second), V4L2_CID_BRIGHTNESS);
    brightness.value = 42;
    bus().v4l2.setControl(Bus::videoNode(second), V4L2_CID_BRIGHTNESS, brightness);
    startUsb(3);
    const VXUsbDevice a = camera("AAA");
    const VXUsbDevice b = camera("BBB");
    const VXUsbDevice c = camera("CCC");
    QSignalSpy loaded(filters, &UvcFilterManage::sigUvcParamsMapLoaded);

    // Two loads back to back: each its own sequence number and map. The
    // numbers count on from the process's earlier loads.
    filters->loadUvcParamsByUsbDevice(keyOf(a), a.index);
    const int first = lastLoadStarted();
    ASSERT_GT(first, 0);
    filters->loadUvcParamsByUsbDevice(keyOf(b), b.index);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.size() == 2; }, kFilterWaitMs));
    const QList<int> named{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const int values[] = {100, 42};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(loaded.at(i).at(0).toString(), keyOf(i == 0 ? a : b));
        const auto map = loaded.at(i).at(1).value<QHash<FilterParamKey, FilterParam>>();
        QList<int> keys;
        for (const FilterParamKey key : map.keys())
            keys.append(int(key));
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, named);
        EXPECT_EQ(map.value(FilterParamKey::Brightness).getVal(), values[i]);
        // One sequence number from the request to the announcement.
        const QString seq = QStringLiteral("[UvcLoadTrace] #%1 ").arg(first + i);
        EXPECT_EQ(log.count(QtInfoMsg, seq + "start, inflight:"), 1);
        EXPECT_EQ(log.count(QtInfoMsg, seq + "done in "), 1);
        EXPECT_EQ(log.count(QtInfoMsg, seq + "commit"), 1);
    }
    const QString secondDone = QStringLiteral("[UvcLoadTrace] #%1 done in").arg(first + 1);
    EXPECT_EQ(log.count(QtInfoMsg, secondDone), 1);
    EXPECT_EQ(log.matching(QtInfoMsg, secondDone).value(0).contains("inflight left:0"), true);

    // Every abort gives its in-flight count back and announces nothing. The
    // third camera's node stops opening, so it has no control.
    bus().v4l2.setOpenErrno(Bus::videoNode(third), EACCES);
    struct Abort
    {
        const char *what;
        QString key;
        uint index;
        const char *line;
    };
    const Abort aborts[] = {
        {"no device", keyOf(a), kUnlistedIndex, "abort(no device)"},
        // After a re-enumeration the index names another camera.
        {"device changed", keyOf(b), a.index, "abort(device changed)"},
        {"no control", keyOf(c), c.index, "abort(no uvcCtrl)"},
    };
    int seq = first + 1;
    for (const Abort &abort : aborts) {
        SCOPED_TRACE(abort.what);
        ++seq;
        filters->loadUvcParamsByUsbDevice(abort.key, abort.index);
        EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[UvcLoadTrace] #%1 start, inflight:1,").arg(seq)), 1);
        // The runner starts a queued task from the event loop.
        const QString line = QStringLiteral("[UvcLoadTrace] #%1 %2").arg(seq).arg(abort.line);
        EXPECT_TRUE(QTest::qWaitFor([&] { return log.count(QtInfoMsg, line) == 1; }, kFilterWaitMs));
    }
    filters->loadUvcParamsByUsbDevice(keyOf(a), a.index);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[UvcLoadTrace] #%1 start, inflight:1,").arg(seq + 1)), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.size() == 3; }, kFilterWaitMs));
    EXPECT_EQ(loaded.at(2).at(0).toString(), keyOf(a));

    // Single reads serve five keys; the runner keeps them in order before
    // the load that follows them.
    QSignalSpy changed(filters, &UvcFilterManage::sigUvcParamChanged);
    for (int key = 0; key <= 12; ++key)
        filters->loadSingleUvcParamByUsbDevice(keyOf(a), a.index, FilterParamKey(key));
    filters->loadUvcParamsByUsbDevice(keyOf(a), a.index);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.size() == 4; }, kFilterWaitMs));
    EXPECT_EQ(keysOf(changed), (QList<int>{0, 4, 5, 10, 11}));
    EXPECT_EQ(changed.at(0).at(2).value<FilterParam>().getVal(), 100);
}

TEST_F(UvcFilterTest, AWriteComesBackAsItsReadBackAndSetsOrClearsTheMatchingLock)
{
    bus().plugCamera("1-1", kFilterHidCamera, "HID");
    const int sonixNode = bus().plugCamera("1-2", kFilterSonixCamera, "SNX");
    auto chip = std::make_shared<sonix_sim::Chip>();
    chip->devicePath = sonix_sim::devicePathFor(Bus::videoNode(sonixNode), kVendor, kFilterSonixCamera);
    sonix_sim::attach(chip);
    startUsb(2);
    const QString hidKey = registerCamera(camera("HID"));
    const QString sonixKey = registerCamera(camera("SNX"));
    const uint sonixIndex = camera("SNX").index;
    QSignalSpy changed(filters, &UvcFilterManage::sigUvcParamChanged);
    QSignalSpy focusLock(UvcExtConfigManage::getInstance(), &UvcExtConfigManage::focusLockChanged);
    std::uint8_t &lockRegister = chip->registers[vx::sonix::kLockCtrlRegister];

    struct Write
    {
        const char *what;
        QString key;
        FilterParamKey param;
        long value;
        bool isAuto;
        QString lockCall;       // on the HID camera; empty: none
        std::uint8_t lockBits;  // the Sonix chip's lock register afterwards
    };
    const QString lock = QStringLiteral("sendSetLock %1 %2 %3 %4");
    const Write writes[] = {
        // Exposure in log2 seconds: 2^-5 s.
        {"manual exposure locks", hidKey, FilterParamKey::EV, -5, false, lock.arg(hidKey).arg(2).arg(1).arg(-5), 0},
        {"automatic exposure unlocks", hidKey, FilterParamKey::EV, -5, true, lock.arg(hidKey).arg(2).arg(0).arg(-5),
         0},
        {"other keys go to the HID side too", hidKey, FilterParamKey::Brightness, 80, false,
         lock.arg(hidKey).arg(0).arg(1).arg(80), 0},
        {"manual focus sets bit 1", sonixKey, FilterParamKey::Focus, 100, false, {}, 0x02},
        {"manual white balance sets bit 2", sonixKey, FilterParamKey::WhiteBalance, 5000, false, {}, 0x06},
        {"automatic focus clears bit 1", sonixKey, FilterParamKey::Focus, 100, true, {}, 0x04},
        {"brightness touches no lock", sonixKey, FilterParamKey::Brightness, 90, false, {}, 0x04},
    };
    for (const Write &write : writes) {
        SCOPED_TRACE(write.what);
        calls().clear();
        const qsizetype before = changed.size();
        filters->changeUvcParam(write.key, write.param, write.value, write.isAuto);
        ASSERT_TRUE(QTest::qWaitFor([&] { return changed.size() == before + 1; }, kFilterWaitMs));
        const QList<QVariant> &readBack = changed.at(before);
        EXPECT_EQ(readBack.at(0).toString(), write.key);
        EXPECT_EQ(readBack.at(1).value<FilterParamKey>(), write.param);
        const auto param = readBack.at(2).value<FilterParam>();
        EXPECT_EQ(param.getVal(), write.value);
        EXPECT_EQ(param.getIsAuto(), write.isAuto);
        EXPECT_EQ(lockCalls(), write.lockCall.isEmpty() ? QStringList() : QStringList{write.lockCall});
        EXPECT_EQ(lockRegister, write.lockBits);
    }
    // The camera layer writes a manual white balance once more a moment
    // later, from a thread of its own: let it finish while the fakes exist.
    const auto whiteBalanceWrites = [&] {
        const auto all = bus().v4l2.writes();
        return std::count_if(all.begin(), all.end(), [&](const auto &w) {
            return w.path == Bus::videoNode(sonixNode) && w.id == std::uint32_t(V4L2_CID_WHITE_BALANCE_TEMPERATURE);
        });
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return whiteBalanceWrites() == 2; }, kFilterWaitMs)) << whiteBalanceWrites();
    ASSERT_EQ(focusLock.size(), 2);
    EXPECT_EQ(focusLock.at(0), (QList<QVariant>{sonixIndex, true}));
    EXPECT_EQ(focusLock.at(1), (QList<QVariant>{sonixIndex, false}));

    // A load of the same cameras touches no lock.
    const auto registerWrites = [&] {
        return std::count(chip->calls.begin(), chip->calls.end(), sonix_sim::Op::AsicRegisterWrite);
    };
    const auto chipWrites = registerWrites();
    calls().clear();
    const qsizetype before = changed.size();
    filters->loadUvcParamsByUsbAsyncCtrl(sonixKey, ConnectedType::USB_CONNECTED, sonixIndex);
    filters->loadUvcParamsByUsbAsyncCtrl(hidKey, ConnectedType::USB_CONNECTED, camera("HID").index);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.size() == before + 36; }, kFilterWaitMs));
    EXPECT_EQ(registerWrites(), chipWrites);
    EXPECT_TRUE(lockCalls().isEmpty());

    // An unregistered camera or a key without a control sends nothing: only
    // the write after them reaches a camera.
    bus().v4l2.clearWrites();
    filters->changeUvcParam(QStringLiteral("192_12943_GONE"), FilterParamKey::Contrast, 10, false);
    filters->changeUvcParam(hidKey, FilterParamKey::Invalid, 11, false);
    filters->changeUvcParam(hidKey, FilterParamKey::Contrast, 77, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.size() == before + 37; }, kFilterWaitMs));
    const std::vector<tavro::test::FakeV4l2Device::Write> videoWrites = bus().v4l2.writes();
    ASSERT_EQ(videoWrites.size(), 1u);
    EXPECT_EQ(videoWrites[0].id, std::uint32_t(V4L2_CID_CONTRAST));
    EXPECT_EQ(videoWrites[0].value, 77);
}

TEST_F(UvcFilterTest, AResetWritesDefaultsByItsRulesAndRecordsCustom)
{
    bus().plugCamera("1-1", kFilterHidCamera, "AAA");
    startUsb(1);
    const QString key = registerCamera(camera("AAA"));
    const auto param = [](FilterParamKey paramKey, int val, int def, int flags) {
        UVCParameter reading;
        reading.val = val;
        reading.def = def;
        reading.flags = flags;
        return std::pair{paramKey, FilterParam(paramKey, reading)};
    };
    constexpr int kAuto = 1;
    constexpr int kManual = 2;
    QHash<FilterParamKey, FilterParam> params;
    for (const auto &[paramKey, value] : {
             param(FilterParamKey::EV, 250, 250, kAuto),             // automatic again, also when it is
             param(FilterParamKey::WhiteBalance, 4000, 4000, kManual), // automatic again
             param(FilterParamKey::Focus, 50, 0, kManual),           // automatic at its default
             param(FilterParamKey::Brightness, 128, 128, kManual),   // at its default: untouched
             param(FilterParamKey::Contrast, 128, 128, kAuto),       // default value, manual mode
             param(FilterParamKey::Saturation, 100, 128, kManual),   // default value
         })
        params.insert(paramKey, value);
    registry().updateDeviceUvcParams(key, params);
    QSignalSpy presets(filters, &UvcFilterManage::sigCurrentFilterChanged);

    filters->resetUvcParams(key);
    QStringList sent;
    for (const QString &line : log.matching(QtDebugMsg, "setUvcParamsByUsbAsyncCtrl,uvcKey"))
        sent.append(line.section(QLatin1String("uvcKey "), 1));
    sent.sort();
    EXPECT_EQ(sent, (QStringList{"1 | value: 128 | isAuto: false", "11 | value: 0 | isAuto: true",
                                 "2 | value: 250 | isAuto: true", "5 | value: 128 | isAuto: false",
                                 "7 | value: 4000 | isAuto: true"}));
    ASSERT_EQ(presets.size(), 1);
    EXPECT_EQ(presets.at(0).at(0).toString(), key);
    EXPECT_EQ(presets.at(0).at(1).value<FilterKey>(), FilterKey::Custom);
    EXPECT_EQ(registry().getVideoDeviceByKey(key)->getCurrentFilter(), FilterKey::Custom);

    // Nothing loaded yet: nothing written, the preset still recorded.
    log.clear();
    registry().addVideoDevice(record(QStringLiteral("192_12943_NEW")));
    filters->resetUvcParams(QStringLiteral("192_12943_NEW"));
    EXPECT_EQ(log.count(QtDebugMsg, "setUvcParamsByUsbAsyncCtrl"), 0);
    ASSERT_EQ(presets.size(), 2);
    EXPECT_EQ(presets.at(1).at(0).toString(), QStringLiteral("192_12943_NEW"));
    EXPECT_EQ(registry().getVideoDeviceByKey(QStringLiteral("192_12943_NEW"))->getCurrentFilter(), FilterKey::Custom);
}

TEST_F(UvcFilterTest, ResultSlotsAnnounceReportsOfTheirOwnConnectionOnly)
{
    VideoDeviceInfo wifi = record(QStringLiteral("230_12943_WIFI"), DeviceType(0xE6), ConnectedType::WIFI_CONNECTED,
                                  ConnectedSta::Connected);
    const uint wifiIndex = 0x80000001u;
    wifi.setDeviceIndex(int(wifiIndex));
    VideoDeviceInfo wired = record(QStringLiteral("192_12943_USB"), DeviceType(kFilterHidCamera),
                                   ConnectedType::USB_CONNECTED, ConnectedSta::Connected);
    wired.setDeviceIndex(3);
    registry().addVideoDevice(wifi);
    registry().addVideoDevice(wired);
    UsbDeviceManager *usbManager = UsbDeviceManager::getInstance();
    NetDeviceManager *netManager = NetDeviceManager::getInstance();
    QSignalSpy changed(filters, &UvcFilterManage::sigUvcParamChanged);

    const auto reading = [](int result, int min, int max, int val, int def, int step, int flags, int progress) {
        return UVCParameter{result, min, max, val, def, step, flags, progress};
    };
    // The camera reports a mode apart from its value; each changes only its
    // own half of what the record holds.
    struct Merge
    {
        const char *what;
        UvcKind kind;
        std::optional<UVCParameter> stored;
        UVCParameter report;
        UVCParameter expected;
        bool isAuto;
    };
    const Merge merges[] = {
        {"mode over a stored value", UvcKind::WhiteBalance, reading(0, 2800, 6500, 5000, 4600, 10, 2, 7),
         reading(1, 0, 0, 1, 0, 0, 1, 0), reading(1, 2800, 6500, 5000, 4600, 10, 1, 7), true},
        {"value under a stored mode", UvcKind::Exposure, reading(1, 0, 0, 1, 0, 0, 1, 0),
         reading(0, 3, 2047, 300, 250, 1, 0, 9), reading(1, 3, 2047, 300, 250, 1, 1, 9), true},
        {"nothing stored", UvcKind::Gain, std::nullopt, reading(0, 0, 255, 16, 0, 1, 2, 0),
         reading(0, 0, 255, 16, 0, 1, 2, 0), false},
    };
    QHash<FilterParamKey, FilterParam> stored;
    for (const Merge &merge : merges) {
        if (merge.stored) {
            const FilterParamKey key = UvcFilterManage::uvcKindToFilterParamKey(merge.kind);
            stored.insert(key, FilterParam(key, *merge.stored));
        }
    }
    registry().updateDeviceUvcParams(wifi.getDeviceKey(), stored);
    for (const Merge &merge : merges) {
        SCOPED_TRACE(merge.what);
        const qsizetype before = changed.size();
        emit netManager->uvcParamRecvSig(wifiIndex, merge.kind, merge.report, UvcParamSource::Internal);
        ASSERT_TRUE(QTest::qWaitFor([&] { return changed.size() == before + 1; }, kFilterWaitMs));
        EXPECT_EQ(changed.at(before).at(0).toString(), wifi.getDeviceKey());
        EXPECT_EQ(changed.at(before).at(1).value<FilterParamKey>(), UvcFilterManage::uvcKindToFilterParamKey(merge.kind));
        const auto param = changed.at(before).at(2).value<FilterParam>();
        EXPECT_EQ(param.getUvcParameter(), merge.expected);
        EXPECT_EQ(param.getIsAuto(), merge.isAuto);
    }

    // Reports for a record of the other connection or for no record are
    // dropped with their lines; a USB report still arrives after them.
    const qsizetype before = changed.size();
    const UVCParameter any = reading(0, 0, 255, 5, 0, 1, 2, 0);
    emit usbManager->uvcParamRecvSig(wifiIndex, UvcKind::Brightness, any, UvcParamSource::UserModify);
    emit usbManager->uvcParamRecvSig(77, UvcKind::Brightness, any, UvcParamSource::Internal);
    emit netManager->uvcParamRecvSig(3, UvcKind::Brightness, any, UvcParamSource::Internal);
    emit netManager->uvcParamRecvSig(0x80000077u, UvcKind::Brightness, any, UvcParamSource::Internal);
    emit usbManager->uvcParamRecvSig(3, UvcKind::Zoom, any, UvcParamSource::Internal);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.size() == before + 1; }, kFilterWaitMs));
    EXPECT_EQ(changed.at(before).at(0).toString(), wired.getDeviceKey());
    EXPECT_EQ(changed.at(before).at(1).value<FilterParamKey>(), FilterParamKey::Zoom);
    EXPECT_EQ(log.count(QtInfoMsg, "onUsbUvcParamRecv.Not USB_CONNECTED!"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "onUsbUvcParamRecv.Not Find Device!"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "onNetUvcParamRecv.Not WIFI_CONNECTED!"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "onNetUvcParamRecv.Not Find Device"), 1);
    EXPECT_TRUE(lockCalls().isEmpty()) << "a dropped user change touches no lock";
}

TEST(UvcFilterKeys, ANetworkImageParameterNamesTheKeyOfTheKindItIsReportedAs)
{
    for (int id = -1; id <= 14; ++id) {
        SCOPED_TRACE(id);
        ResImageParamDto reply;
        reply.kind = id;
        UvcKind kind = UvcKind::None;
        UVCParameter param;
        NetDeviceManager::toUvcParam(reply, kind, param);
        EXPECT_EQ(UvcFilterManage::netImageParamToFilterParamKey(id), UvcFilterManage::uvcKindToFilterParamKey(kind));
    }
}

} // namespace
