// The preview view model over the real registry, preview configuration, AV
// device manager and USB device manager, with simulated USB cameras whose
// HID interfaces answer the query of the links in use, and network cameras
// known to the registry. Capture results are emitted on the media controller
// by the tests; the formats a camera enumerates come from the test.

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/av_support/AvDeviceManager.h"
#include "app/code/controller/media/VXMediaController.h"
#include "app/code/model/UIToAVConverter.h"
#include "app/code/model/device/PreviewConfigManager.h"
#include "app/code/model/device/UvcFilterManage.h"
#include "app/code/view_model/device/VideoDeviceVM.h"
#include "app/code/view_model/output/Preview/PreviewVM.h"
#include "PreviewTestSupport.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <utility>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

using tavro::test::DeviceControlBed;
using Camera = DeviceControlBed::Camera;
using Selection = std::pair<uint, uint>;

constexpr int kWaitMs = 20000;
constexpr int kRetryMs = 20;
// A camera type whose lists the tests write; one that no preset file names,
// so that it has no default resolution; a type with the camera-direction
// setting; a network camera type.
constexpr std::uint16_t kPlainType = 0xC8;
constexpr std::uint16_t kOtherType = 0x125;
constexpr std::uint16_t kPortraitType = 0xFC;
constexpr std::uint16_t kNetType = 0xDD;
// The query of the functions in use and its answers: the network stream in
// use, nothing in use.
const tavro::test::HidBytes kFuncStaHead{9, 0x01, 0, 0x08};
const tavro::test::HidBytes kNetworkLinkUsed{0, 0, 0, 1};
const tavro::test::HidBytes kNothingUsed{0, 0, 0, 0};

using preview_test::bed;
using preview_test::registry;
using preview_test::TestFirewall;

AvDeviceManager &manager()
{
    return *AvDeviceManager::getInstance();
}

QString keyOf(std::uint16_t type, const char *serial)
{
    return VideoDeviceManage::generateDeviceKey(DeviceControlBed::kVendor, type, QString::fromLatin1(serial), 0);
}

QList<Selection> selections(const QSignalSpy &spy)
{
    QList<Selection> list;
    for (const QList<QVariant> &args : spy)
        list.append({args.at(0).toUInt(), args.at(1).toUInt()});
    return list;
}

// Events for `ms`: what must not happen has had its chance.
void settle(int ms)
{
    QTest::qWait(ms);
}

PushPullParam quality(int width, int height, int fps)
{
    return PushPullParam(width, height, fps, 0, 0, 0);
}

// A network camera that offers 4K and 1080p at 60 and 30 fps.
void addNetworkCamera(const QString &key, uint index, ConnectedSta sta)
{
    preview_test::addNetworkCamera(key, index, kNetType, sta,
                                   {quality(3840, 2160, 30), quality(1920, 1080, 60), quality(1920, 1080, 30)});
}

// A preview configuration for one type, loaded on top of the compiled ones.
void loadConfig(const tavro::test::TempDir &dir, std::uint16_t type, bool withDefault)
{
    QByteArray json = "{\"DeviceType\": [\"0x" + QByteArray::number(type, 16) + "\"], \"preview\": {";
    if (withDefault)
        json += R"("defaultResolution": {"name": "1080P", "width": 1920, "height": 1080, "fps": 30}, )";
    json += R"("pushPullList": [{"name": "4K", "width": 3840, "height": 2160, "fps": 30},
                                {"name": "1080P", "width": 1920, "height": 1080, "fps": 30},
                                {"name": "720P", "width": 1280, "height": 720, "fps": 30}]}})";
    ASSERT_TRUE(PreviewConfigManager::getInstance()->loadFiltersFromFile(dir.write("preview.json", json)));
}

QString previewFile()
{
    return FileStoreManager::getConfigPath() + QStringLiteral("Preview.json");
}

void writePreviewFile(const QJsonArray &entries)
{
    QFile file(previewFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("AvDeviceInfoList"), entries}}).toJson());
}

// The file's entry of the key; empty when it has none.
QJsonObject storedEntry(const QString &key)
{
    QFile file(previewFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonArray list = QJsonDocument::fromJson(file.readAll()).object().value("AvDeviceInfoList").toArray();
    for (const QJsonValue &entry : list) {
        if (entry.toObject().value("deviceKey").toString() == key)
            return entry.toObject();
    }
    return {};
}

class PreviewVMTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        preview_test::prepareDevices();
        PreviewItem::setCameraFormatSource([](uint) {
            return QList<CameraFormatRange>{{3840, 2160, 30, 30}, {1920, 1080, 30, 30}, {1280, 720, 30, 30}};
        });
    }

    // The next test meets no camera of this one and a view model not made
    // yet, as a process of its own would.
    void TearDown() override
    {
        PreviewVM::destroyForTests();
        bed().unplugAll();
        PreviewItem::setCameraFormatSource({});
    }

    // The view model as main makes it: made, then its tile.
    void start()
    {
        vm = PreviewVM::getInstance();
        vm->setRetryIntervalMs(kRetryMs);
        vm->initPreviewItems();
    }

    PreviewItem *tile() const { return vm->getPreviewItemList().first(); }

    bool becomesCurrent(const Camera &camera)
    {
        return QTest::qWaitFor([&] { return vm->getCurrentCameraIndex() == camera.index; }, kWaitMs);
    }

    // Through the registry, as the device list does.
    bool control(const Camera &camera)
    {
        registry().setControlledDevice({camera.key, camera.index});
        return becomesCurrent(camera);
    }

    int polls() const { return log.count(QtInfoMsg, "cameraUsedRetryTimeout: HID poll sent for deviceKey:"); }

    // Whether the polls come to an end: a second passes without one. Answers
    // still under way when the device changed its answer may add a few.
    bool pollsStop()
    {
        return QTest::qWaitFor(
            [&] {
                const int before = polls();
                settle(50 * kRetryMs);
                return polls() == before;
            },
            kWaitMs);
    }

    PreviewVM *vm = nullptr;
    tavro::test::LogCapture log;
    QSignalSpy selected{VXGlobalSignalSlot::getInstance(), &VXGlobalSignalSlot::selectedCameraChanged};
    tavro::test::TempDir dir;
};

} // namespace

// --- the controlled camera ---------------------------------------------------------------

TEST_F(PreviewVMTest, TheControlledCameraIsBoundToTheTileAndAskedToOpenWhenItCanOutput)
{
    start();
    EXPECT_EQ(tile()->getCameraIndex(), 0u);
    // A remembered camera that has not arrived (no index yet) opens
    // nothing, quietly: there is no device to look for.
    vm->on_controlledDeviceChanged({keyOf(kPlainType, "A1"), 0}, {QString(), 0});
    EXPECT_EQ(selections(selected).last(), Selection(0, 0));
    EXPECT_EQ(log.count(QtWarningMsg, "can't find device."), 0);
    EXPECT_EQ(log.count(QtCriticalMsg, "Invalid camIndex:"), 0);
    const auto cameras = bed().add({{kPlainType, "A1"}, {kPlainType, "B1"}});
    const Camera &a = cameras[0];
    const Camera &b = cameras[1];
    ASSERT_TRUE(becomesCurrent(a));
    EXPECT_EQ(tile()->getDeviceKey(), a.key);
    EXPECT_EQ(tile()->getAvDeviceInfo(), manager().getAvDeviceInfoByDeviceKey(a.key));
    EXPECT_EQ(selections(selected).last(), Selection(a.index, 0));

    const struct
    {
        const char *what;
        const Camera &camera;
        bool networkLinkUsed;
        Selection expected;
    } steps[] = {
        {"a free camera moves capture to itself", b, false, {b.index, a.index}},
        {"a camera whose network link is in use only closes the old one", a, true, {0, b.index}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        registry().updateDeviceIsRistUsed(step.camera.key, step.networkLinkUsed);
        QSignalSpy current(vm, &PreviewVM::currentCameraIndexChanged);
        ASSERT_TRUE(control(step.camera));
        EXPECT_EQ(current.size(), 1);
        EXPECT_EQ(tile()->getAvDeviceInfo(), manager().getAvDeviceInfoByDeviceKey(step.camera.key));
        EXPECT_EQ(tile()->getAvDeviceInfo()->getCameraIndex(), step.camera.index);
        EXPECT_EQ(manager().controlledCamIndex(), step.camera.index);
        EXPECT_EQ(selections(selected).last(), step.expected);
    }
    EXPECT_EQ(manager().selectedCamIndex(), b.index);

    // The controlled camera's zoom reading reaches the preview; others not.
    QSignalSpy zoom(vm, &PreviewVM::sigDeviceZoomChanged);
    UVCParameter reading;
    reading.min = 100;
    reading.max = 500;
    reading.val = 250;
    UvcFilterManage *filters = UvcFilterManage::getInstance();
    emit filters->sigUvcParamChanged(b.key, FilterParamKey::Zoom, FilterParam(FilterParamKey::Zoom, reading));
    emit filters->sigUvcParamChanged(a.key, FilterParamKey::Zoom, FilterParam(FilterParamKey::Zoom, reading));
    emit filters->sigUvcParamChanged(a.key, FilterParamKey::Focus, FilterParam(FilterParamKey::Focus, reading));
    ASSERT_EQ(zoom.size(), 1);
    EXPECT_EQ(zoom.at(0), (QList<QVariant>{500, 100, 250}));
}

TEST_F(PreviewVMTest, AFailedStartOfTheCurrentCameraIsRetriedThreeTimes)
{
    start();
    const auto cameras = bed().add({{kPlainType, "R1"}, {kPlainType, "R2"}});
    const Camera &current = cameras[0];
    ASSERT_TRUE(becomesCurrent(current));
    VXMediaController *controller = VXMediaController::getInstance();
    selected.clear();

    // Each failure: close, then open; the first at once.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        emit controller->startVideoCapturerDone(false, current.index);
        ASSERT_TRUE(QTest::qWaitFor([&] { return selected.size() >= 2 * attempt; }, kWaitMs)) << attempt;
        EXPECT_EQ(selections(selected).mid(2 * attempt - 2),
                  (QList<Selection>{{0, current.index}, {current.index, 0}}));
    }
    emit controller->startVideoCapturerDone(false, current.index);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("index:%1 retry over.3").arg(current.index)), 1);

    // Another camera's failure is queued, but its turn sends nothing.
    emit controller->startMediaCapturerDone(false, cameras[1].index);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("retry index:%1 times:0").arg(cameras[1].index)), 1);
    settle(20 * kRetryMs);
    EXPECT_EQ(selected.size(), 6);

    // A start: the camera outputs and gets its flips again; a failure report
    // while it outputs sends nothing.
    const AvDeviceInfo *live = tile()->getAvDeviceInfoObject();
    QSignalSpy flips(live, &AvDeviceInfo::hFlipChanged);
    emit controller->startVideoCapturerDone(true, current.index);
    EXPECT_TRUE(live->getIsOutPut());
    EXPECT_EQ(flips.size(), 1);
    emit controller->startVideoCapturerDone(false, current.index);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("index:%1 suc:false alreadyOpen:true").arg(current.index)), 1);
    settle(20 * kRetryMs);
    EXPECT_EQ(selected.size(), 6);
}

TEST_F(PreviewVMTest, ACameraWhoseOtherLinkIsInUseIsPolledUntilItIsFreeOrTheLimit)
{
    start();
    const Camera camera = bed().add(kPlainType, "P1");
    ASSERT_TRUE(becomesCurrent(camera));
    selected.clear();

    // The camera answers that its network stream is taken.
    camera.hid->setReply(kFuncStaHead, kNetworkLinkUsed);
    registry().updateDeviceIsRistUsed(camera.key, true);
    EXPECT_EQ(selections(selected).first(), Selection(0, camera.index));
    EXPECT_TRUE(tile()->getAvDeviceInfo()->getIsRistUsed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return polls() >= 3; }, kWaitMs));
    EXPECT_FALSE(selections(selected).contains(Selection(camera.index, 0)));

    // It is freed: opened at the next answer, and the polls stop.
    camera.hid->setReply(kFuncStaHead, kNothingUsed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return selections(selected).contains(Selection(camera.index, 0)); }, kWaitMs));
    EXPECT_TRUE(pollsStop());

    // Taken for good: polled no more than 60 times.
    log.clear();
    camera.hid->setReply(kFuncStaHead, kNetworkLinkUsed);
    registry().updateDeviceIsRistUsed(camera.key, true);
    const QString over = QStringLiteral("deviceKey:%1 retry over.60").arg(camera.key);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.count(QtWarningMsg, over) > 0; }, kWaitMs));
    EXPECT_TRUE(pollsStop());
    EXPECT_GT(polls(), 0);
    EXPECT_LE(polls(), 60);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("retry deviceKey:%1 times:59").arg(camera.key)), 1);
}

TEST_F(PreviewVMTest, ANetworkCameraStoredAbove1080p30GetsIt)
{
    const struct
    {
        QString key;
        uint index;
        int width;
        int height;
        int fps;
    } rows[] = {
        {QStringLiteral("221_NET_4K"), 0x80000011u, 3840, 2160, 30},
        {QStringLiteral("221_NET_60"), 0x80000012u, 1920, 1080, 60},
    };
    QJsonArray entries;
    for (const auto &row : rows)
        entries.append(QJsonObject{{"deviceKey", row.key}, {"resolution_w", row.width}, {"resolution_h", row.height},
                                   {"fps", row.fps}});
    writePreviewFile(entries);
    // Registered before the view model follows the registry: the entries of
    // unregistered devices go at its next announcement.
    for (const auto &row : rows)
        addNetworkCamera(row.key, row.index, ConnectedSta::Connected);
    start();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.key.toStdString());
        vm->on_controlledDeviceChanged({row.key, row.index}, {QString(), 0});
        const std::shared_ptr<AvDeviceInfo> live = manager().getAvDeviceInfoByDeviceKey(row.key);
        ASSERT_TRUE(live);
        EXPECT_EQ(live->getResolution(), QSize(1920, 1080));
        EXPECT_EQ(live->getFps(), 30.0f);
        // Written at once, not after the save's pause.
        const QJsonObject stored = storedEntry(row.key);
        EXPECT_EQ(stored.value("resolution_w").toInt(), 1920);
        EXPECT_EQ(stored.value("fps").toInt(), 30);
        EXPECT_EQ(selections(selected).last(), Selection(row.index, 0));
    }
}

TEST_F(PreviewVMTest, AWifiCameraBehindAClosedFirewallRaisesTheWarningAndIsNotRefreshed)
{
    start();
    TestFirewall closed(true);
    TestFirewall open(false);
    const struct
    {
        const char *what;
        TestFirewall &firewall;
        QString key;
        uint index;
        bool warned;
    } rows[] = {
        {"closed", closed, QStringLiteral("221_NET_FW1"), 0x80000021u, true},
        {"open", open, QStringLiteral("221_NET_FW2"), 0x80000022u, false},
    };
    const QString otherKey = QStringLiteral("221_NET_OTHER");
    addNetworkCamera(otherKey, 0x80000020u, ConnectedSta::Init);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        vm->setFirewallPlatform(&row.firewall);
        addNetworkCamera(row.key, row.index, ConnectedSta::Init);
        // The tile shows the camera while another one is current.
        vm->setSingleViewModel(true);
        vm->on_controlledDeviceChanged({row.key, row.index}, {QString(), 0});
        vm->setSingleViewModel(false);
        vm->on_controlledDeviceChanged({otherKey, 0x80000020u}, {row.key, row.index});
        const std::shared_ptr<AvDeviceInfo> live = manager().getAvDeviceInfoByDeviceKey(row.key);
        ASSERT_TRUE(live);
        ASSERT_EQ(tile()->getAvDeviceInfo(), live);
        // A refresh would clear the failed start.
        live->setIsStreamStartFailed(true);

        QSignalSpy warning(vm, &PreviewVM::sigShowFirewallWarningDlg);
        registry().updateDeviceConnectedSta(row.key, ConnectedSta::Connected);
        EXPECT_EQ(warning.size(), row.warned ? 1 : 0);
        EXPECT_EQ(live->getIsStreamStartFailed(), row.warned);
        EXPECT_EQ(log.count(QtInfoMsg, "[PreviewVM] StaChanged: firewall blocking, skip RIST, deviceKey=" + row.key),
                  row.warned ? 1 : 0);
        EXPECT_TRUE(live->getIsConnected());
        registry().updateDeviceConnectedSta(row.key, ConnectedSta::Init);
        EXPECT_FALSE(live->getIsConnected());
    }
}

TEST_F(PreviewVMTest, ConvexQuadrilaterals)
{
    start();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        const char *what;
        QPointF p[4];
        bool convex;
    } rows[] = {
        {"square, clockwise on screen", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true},
        {"square, the other way", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, true},
        {"bow-tie", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, false},
        {"four collinear points", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, false},
        {"triangle with a corner repeated", {{0, 0}, {1, 0}, {1, 0}, {0, 1}}, true},
        {"dent", {{0, 0}, {2, 0}, {1, 0.5}, {1, 2}}, false},
        {"a NaN corner of a square", {{0, 0}, {1, 0}, {1, 1}, {nan, 1}}, true},
    };
    for (const auto &row : rows)
        EXPECT_EQ(vm->isConvexQuadrilateral(row.p[0], row.p[1], row.p[2], row.p[3]), row.convex) << row.what;
}

// --- the stored settings -----------------------------------------------------------------

TEST_F(PreviewVMTest, AFirstRunGivesNewCamerasTheirDefaultAndSavesChanges)
{
    loadConfig(dir, kPlainType, true);
    loadConfig(dir, kOtherType, false);
    start();
    EXPECT_EQ(log.count(QtWarningMsg, "Coundn't open json file."), 1);
    const auto cameras = bed().add({{kPlainType, "D1"}, {kOtherType, "H1"}});
    const Camera &configured = cameras[0];
    const Camera &plain = cameras[1];

    // The configured default, else the highest the camera offers.
    ASSERT_TRUE(becomesCurrent(configured));
    EXPECT_EQ(manager().getAvDeviceInfoByDeviceKey(configured.key)->getResolution(), QSize(1920, 1080));
    EXPECT_EQ(log.count(QtInfoMsg, "New device using configured default resolution: "), 1);
    ASSERT_TRUE(control(plain));
    const std::shared_ptr<AvDeviceInfo> live = manager().getAvDeviceInfoByDeviceKey(plain.key);
    EXPECT_EQ(live->getResolution(), QSize(3840, 2160));
    EXPECT_EQ(live->getFps(), 30.0f);
    EXPECT_EQ(log.count(QtInfoMsg, "New device using highest resolution: "), 1);

    // A change is in the file after the save's pause.
    live->setRotation(270);
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedEntry(plain.key).value("rotation").toInt() == 270; }, kWaitMs));
    const QJsonObject stored = storedEntry(plain.key);
    for (const char *key : {"resolution_w", "resolution_h", "areaClipLB_x", "areaClipLB_y", "areaClipLT_x",
                            "areaClipLT_y", "areaClipRT_x", "areaClipRT_y", "areaClipRB_x", "areaClipRB_y", "fps",
                            "bitrate", "ristBufferMs", "softZoom", "lensSelect", "previewX", "previewY", "previewZ",
                            "previewWidth", "alternateCamIndex"})
        EXPECT_TRUE(stored.value(key).isDouble()) << key;
    EXPECT_EQ(stored.value("resolution_w").toInt(), 3840);
    for (const char *key : {"areaClipLT", "areaClipLB", "areaClipRT", "areaClipRB"})
        EXPECT_TRUE(stored.value(key).isNull()) << key;
    for (const char *key : {"isConnected", "vFlip", "hFlip", "areaClip", "areaClipSelecting", "userVisible"})
        EXPECT_TRUE(stored.value(key).isBool()) << key;
    for (const char *key : {"cameraIndex", "resolution", "isUsed", "isUVCUsed", "isRistUsed", "is3rdUsed", "isPrivacy",
                            "isNetDevice", "isOutPut", "isStreamStartFailed", "cameraDirection", "virtualPtzEnabled",
                            "ptzX", "ptzY", "ptzW", "ptzH", "objectName"})
        EXPECT_FALSE(stored.contains(key)) << key;

    // A camera without a connection type keeps its entry; its live record
    // shows no format.
    const std::shared_ptr<AvDeviceInfo> gone = manager().getAvDeviceInfoByDeviceKey(configured.key);
    registry().updateDeviceConnectedType(configured.key, ConnectedType::NOT_CONNECTED, configured.index);
    EXPECT_EQ(gone->getResolution(), QSize(0, 0));
    EXPECT_EQ(gone->getFps(), 0.0f);
    EXPECT_EQ(log.count(QtInfoMsg, "Device removed, resetting AvDeviceInfo. deviceKey:" + configured.key), 1);
    vm->writeJson();
    EXPECT_EQ(storedEntry(configured.key).value("resolution_w").toInt(), 1920);
    EXPECT_FALSE(storedEntry(plain.key).isEmpty());

    // The user removes the camera from the list: its entry goes.
    VideoDeviceVM cards;
    cards.removeDevice(configured.key);
    EXPECT_TRUE(QTest::qWaitFor([&] { return storedEntry(configured.key).isEmpty(); }, kWaitMs));
    EXPECT_FALSE(storedEntry(plain.key).isEmpty());
    // The stored copies name no camera: saving them hands nothing to the
    // media engine.
    EXPECT_EQ(log.count(QtCriticalMsg, "Invalid camIndex:"), 0);
}

// Settings of an unplugged camera survive the changes of the others and
// return with it.
TEST_F(PreviewVMTest, AnUnpluggedCameraGetsItsSettingsBack)
{
    start();
    const auto cameras = bed().add({{kPlainType, "U1"}, {kOtherType, "U2"}});
    const Camera &first = cameras[0];
    const Camera &second = cameras[1];
    ASSERT_TRUE(control(first));
    const std::shared_ptr<AvDeviceInfo> firstLive = manager().getAvDeviceInfoByDeviceKey(first.key);
    firstLive->setRotation(90);
    firstLive->setHFlip(true);
    firstLive->setResolution(QSize(1280, 720));
    vm->writeJson();
    ASSERT_EQ(storedEntry(first.key).value("rotation").toInt(), 90);

    registry().updateDeviceConnectedType(first.key, ConnectedType::NOT_CONNECTED, first.index);
    ASSERT_TRUE(control(second));
    manager().getAvDeviceInfoByDeviceKey(second.key)->setRotation(180);
    vm->writeJson();
    EXPECT_EQ(storedEntry(second.key).value("rotation").toInt(), 180);
    const QJsonObject kept = storedEntry(first.key);
    EXPECT_EQ(kept.value("rotation").toInt(), 90);
    EXPECT_EQ(kept.value("resolution_w").toInt(), 1280);

    registry().updateDeviceConnectedType(first.key, ConnectedType::USB_CONNECTED, first.index);
    ASSERT_TRUE(control(first));
    EXPECT_EQ(firstLive->getRotation(), 90);
    EXPECT_TRUE(firstLive->getHFlip());
    EXPECT_EQ(firstLive->getResolution(), QSize(1280, 720));
}

// Changes made within the save's pause are in the file once the camera is
// unplugged, although its live record then shows no format.
TEST_F(PreviewVMTest, ChangesWaitingForTheSaveAreKeptWhenTheCameraIsUnplugged)
{
    start();
    const auto cameras = bed().add({{kPlainType, "P1"}});
    const Camera &camera = cameras[0];
    ASSERT_TRUE(control(camera));
    const std::shared_ptr<AvDeviceInfo> live = manager().getAvDeviceInfoByDeviceKey(camera.key);
    live->setRotation(90);
    live->setResolution(QSize(1280, 720));

    registry().updateDeviceConnectedType(camera.key, ConnectedType::NOT_CONNECTED, camera.index);
    EXPECT_EQ(live->getResolution(), QSize(0, 0));
    const QJsonObject stored = storedEntry(camera.key);
    EXPECT_EQ(stored.value("rotation").toInt(), 90);
    EXPECT_EQ(stored.value("resolution_w").toInt(), 1280);
    EXPECT_EQ(stored.value("resolution_h").toInt(), 720);
}

TEST_F(PreviewVMTest, AFileThatIsNoObjectIsKeptAsideBeforeTheFirstSave)
{
    const QByteArray damaged = "[{\"deviceKey\": \"K\"}";
    {
        QFile file(previewFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    start();
    EXPECT_EQ(log.count(QtWarningMsg, "doc is not a json file."), 1);
    EXPECT_TRUE(vm->storedAvDeviceInfoList().isEmpty());

    vm->writeJson();
    QFile kept(previewFile() + QStringLiteral(".bad"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
    QFile written(previewFile());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QJsonDocument::fromJson(written.readAll()).object().value("AvDeviceInfoList").isArray());
}

TEST_F(PreviewVMTest, StoredSettingsAreRestoredIntoTheLiveRecord)
{
    const QString key = keyOf(kPlainType, "S1");
    const QString portraitKey = keyOf(kPortraitType, "S2");
    const QJsonObject settings{
        {"deviceKey", key},     {"resolution_w", 1280}, {"resolution_h", 720},   {"fps", 30},
        {"bitrate", 2222},      {"ristBufferMs", 600},  {"rotation", 180},       {"vFlip", true},
        {"hFlip", true},        {"softZoom", 1.5},      {"lensSelect", 1},       {"areaClip", true},
        {"areaClipLT_x", 0.1},  {"areaClipLT_y", 0.2},  {"areaClipLB_x", 0.1},   {"areaClipLB_y", 0.8},
        {"areaClipRT_x", 0.9},  {"areaClipRT_y", 0.2},  {"areaClipRB_x", 0.9},   {"areaClipRB_y", 0.8},
        {"userVisible", false}, {"previewX", 10.5},     {"previewY", 20.5},      {"previewZ", 3},
        {"previewWidth", 300.0}, {"areaClipLT", QJsonValue()},
    };
    writePreviewFile({
        // Never filled from a camera: passed over.
        QJsonObject{{"deviceKey", key}, {"resolution_w", -1}, {"resolution_h", -1}, {"rotation", 90}},
        settings,
        QJsonObject{{"deviceKey", portraitKey}, {"resolution_w", 1920}, {"resolution_h", 1080}, {"fps", 30}},
    });
    const auto cameras = bed().add({{kPlainType, "S1"}, {kPortraitType, "S2"}});
    const Camera &camera = cameras[0];
    const Camera &portrait = cameras[1];
    start();

    // A camera turned to portrait opens with its sides swapped.
    manager().AvDeviceInfoAdd(portrait.index, portrait.key);
    manager().getAvDeviceInfoByDeviceKey(portrait.key)->setCameraDirection(1);
    ASSERT_TRUE(control(portrait));
    EXPECT_EQ(UIToAVConverter::getInstance()->getInputResolution(portrait.index), std::make_pair(1080, 1920));
    EXPECT_EQ(log.count(QtInfoMsg, "[updateAvDeviceInfo] direction-swapped input params, verify reopen,"), 1);
    // The copies read from the file name no camera: reading them hands
    // nothing to the media engine.
    EXPECT_EQ(log.count(QtCriticalMsg, "Invalid camIndex:"), 0);

    log.clear();
    ASSERT_TRUE(control(camera));
    const std::shared_ptr<AvDeviceInfo> live = manager().getAvDeviceInfoByDeviceKey(camera.key);
    EXPECT_EQ(log.count(QtWarningMsg, "[ZOOM-TRACE]"), 1);
    EXPECT_EQ(live->getResolution(), QSize(1280, 720));
    EXPECT_EQ(live->getFps(), 30.0f);
    EXPECT_EQ(live->getBitrate(), 2222.0f);
    EXPECT_EQ(live->getRistBufferMs(), 600);
    EXPECT_EQ(live->getRotation(), 180);
    EXPECT_TRUE(live->getVFlip());
    EXPECT_TRUE(live->getHFlip());
    EXPECT_EQ(live->getSoftZoom(), 1.5f);
    EXPECT_EQ(live->getLensSelect(), 1);
    EXPECT_TRUE(live->getAreaClip());
    EXPECT_EQ(live->getAreaClipLT(), QPointF(0.1, 0.2));
    EXPECT_EQ(live->getAreaClipLB(), QPointF(0.1, 0.8));
    EXPECT_EQ(live->getAreaClipRT(), QPointF(0.9, 0.2));
    EXPECT_EQ(live->getAreaClipRB(), QPointF(0.9, 0.8));
    EXPECT_FALSE(live->getUserVisible());
    EXPECT_EQ(live->getPreviewX(), 10.5);
    EXPECT_EQ(live->getPreviewY(), 20.5);
    EXPECT_EQ(live->getPreviewZ(), 3);
    EXPECT_EQ(live->getPreviewWidth(), 300.0);
    EXPECT_EQ(tile()->getResolutionList()->select()->name(), "720P");
    EXPECT_EQ(tile()->getTransportBufferList()->select()->index(), 1);

    // A restore over a live record that differs from the stored copy warns,
    // unless only the soft zoom differs within one part in 100000.
    // The copy a restore takes: the first one of the key with a format.
    const auto storedCopy = [&] {
        for (const std::shared_ptr<AvDeviceInfo> &entry : vm->storedAvDeviceInfoList()) {
            if (entry->getDeviceKey() == key && entry->getResolution().width() > 0)
                return entry;
        }
        return std::shared_ptr<AvDeviceInfo>();
    };
    const struct
    {
        const char *what;
        float softZoom;
        int rotation;
        int warnings;
    } rows[] = {
        {"the same", 1.5f, 180, 0},
        {"soft zoom within one part in 100000", 1.5f * (1.0f + 4e-6f), 180, 0},
        {"soft zoom beyond it", 1.5f * 1.001f, 180, 1},
        {"rotation", 1.5f, 90, 1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        // Settles a save still pending, which would refresh the copy first.
        vm->updateAvDeviceInfo(camera.index);
        const std::shared_ptr<AvDeviceInfo> stored = storedCopy();
        ASSERT_TRUE(stored);
        stored->setSoftZoom(row.softZoom);
        stored->setRotation(row.rotation);
        log.clear();
        vm->updateAvDeviceInfo(camera.index);
        EXPECT_EQ(log.count(QtWarningMsg, "[ZOOM-TRACE]"), row.warnings);
        EXPECT_EQ(live->getRotation(), row.rotation);
    }
}
