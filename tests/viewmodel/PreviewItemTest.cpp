// The preview tile's view model over the real registry, preview
// configuration, filter manager and USB device manager, with simulated USB
// cameras whose video nodes record what reaches them, and network cameras
// known to the registry. The formats a camera enumerates come from the test.

#include "app/code/SupportDeviceConfig.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/av_support/AvDeviceManager.h"
#include "app/code/model/device/HidConfigManage.h"
#include "app/code/model/device/PreviewConfigManager.h"
#include "app/code/model/device/UvcFilterManage.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/tool/FirewallHelper.h"
#include "app/code/view_model/output/Preview/PreviewItem.h"
#include "LoadedTranslation.h"
#include "PreviewTestSupport.h"
#include "frameworks/qt/device/net_device/NetDeviceManager.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "support/DeviceControlBed.h"
#include "support/LogCapture.h"
#include "support/NetDeviceFixture.h"
#include "support/TempDir.h"

#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <memory>
#include <ostream>
#include <tuple>
#include <vector>

// Lets gtest print a QString as quoted text in failure messages instead of its raw bytes.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

using tavro::test::DeviceControlBed;
using Camera = DeviceControlBed::Camera;

// The upper limit for every asynchronous wait; a wait that passes returns as soon as its condition
// holds.
constexpr int kWaitMs = 20000;
// A camera type without a preview configuration of its own, for the lists a
// test writes; a lens-switching type; a type that reports its zoom ranges;
// the wireless type that needs its sharpness lowered for a 4K open.
constexpr std::uint16_t kPlainType = 0xC8;
constexpr std::uint16_t kLensType = 0x116;
constexpr std::uint16_t kZoomReportType = 0x12D;
constexpr std::uint16_t kWirelessType = 0xDD;

using preview_test::addNetworkCamera;
using preview_test::bed;
using preview_test::registry;

// A camera-enumerated format: its size and its range of frame rates.
CameraFormatRange format(int width, int height, float minFps, float maxFps)
{
    return {width, height, minFps, maxFps};
}

// A quality entry with only size and rate set, for the network cameras, whose list is given
// directly.
PushPullParam quality(int width, int height, int fps)
{
    return PushPullParam(width, height, fps, 0, 0, 0);
}

// Each quality as "name@fps", for example "1080P@30", so lists compare in one expectation.
QStringList describe(const QList<PushPullParam> &list)
{
    QStringList text;
    for (const PushPullParam &entry : list)
        text.append(QStringLiteral("%1@%2").arg(entry.name).arg(entry.fps));
    return text;
}

// "name:enable/show" of every entry.
QStringList states(const ComboxList *list)
{
    QStringList text;
    for (const ComboxItem *item : list->list())
        text.append(QStringLiteral("%1:%2%3").arg(item->name()).arg(item->enable() ? "E" : "-").arg(item->show() ? "S" : "-"));
    return text;
}

// A preview configuration for one type, loaded on top of the compiled ones.
void loadConfig(const tavro::test::TempDir &dir, std::uint16_t type, const QByteArray &resolutions,
                const QByteArray &defaultResolution = {})
{
    // The type is written in lowercase hex, so kPlainType gives "0xc8".
    QByteArray json = "{\"DeviceType\": [\"0x" + QByteArray::number(type, 16) + "\"], \"preview\": {";
    if (!defaultResolution.isEmpty())
        json += "\"defaultResolution\": " + defaultResolution + ", ";
    json += "\"pushPullList\": [" + resolutions + "]}}";
    // The ASSERT here ends only this helper; the calling test goes on even after a failed load.
    ASSERT_TRUE(PreviewConfigManager::getInstance()->loadFiltersFromFile(dir.write("fixture.json", json)));
}

QByteArray entry(const char *name, int width, int height, int fps)
{
    // One pushPullList entry as a JSON object, for example {"name": "2K", "width": 2560, "height":
    // 1440, "fps": 30}.
    return QStringLiteral("{\"name\": \"%1\", \"width\": %2, \"height\": %3, \"fps\": %4}")
        .arg(name)
        .arg(width)
        .arg(height)
        .arg(fps)
        .toUtf8();
}

// The values written to one control of the camera's video node, in order.
std::vector<int> writes(const Camera &camera, std::uint32_t id)
{
    std::vector<int> values;
    for (const auto &write : bed().v4l2().writes()) {
        // Only writes to this camera's video node, to the given control and with unit 0 count.
        if (write.path == camera.videoNode && write.id == id && write.unit == 0)
            values.push_back(write.value);
    }
    return values;
}

bool waitForWrites(const Camera &camera, std::uint32_t id, const std::vector<int> &expected)
{
    // The recorded writes must equal the expected list exactly, so an extra or missing write keeps
    // the wait going until kWaitMs.
    return QTest::qWaitFor([&] { return writes(camera, id) == expected; }, kWaitMs);
}

class PreviewItemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        preview_test::prepareDevices();
        // The lambda returns formats at each call, so a test may change the member later and the
        // next read of the camera's formats sees the new list.
        PreviewItem::setCameraFormatSource([this](uint) { return formats; });
        itemOwner = std::make_unique<PreviewItem>();
        item = itemOwner.get();
    }

    void TearDown() override
    {
        // The item is destroyed before the format source is cleared, so the source goes away only
        // after the item is gone.
        itemOwner.reset();
        PreviewItem::setCameraFormatSource({});
        // The type configurations a test loaded on top of the compiled ones
        // go with it.
        PreviewConfigManager::getInstance()->loadAllTypeFilters();
    }

    // Binds the item to the camera with the camera's own AV record, as the
    // preview does.
    void bind(const QString &key, uint index)
    {
        // The AV record gets its index and key before the item takes it, then the item is rebuilt
        // from the registry's record for that key.
        info->setCameraIndex(index);
        info->setDeviceKey(key);
        item->setAvDeviceInfo(info);
        // The ASSERT ends only this helper; the test goes on and fails in its later checks.
        ASSERT_TRUE(item->reInitByVideoDeviceInfo(registry().getVideoDeviceByKey(key)));
    }

    void bind(const Camera &camera) { bind(camera.key, camera.index); }

    QString selection() const
    {
        // Reads as "resolution/rate", for example "1080P/30"; both lists must have a selection.
        return item->getResolutionList()->select()->name() + "/" + item->getFpsList()->select()->name();
    }

    QList<CameraFormatRange> formats;
    std::shared_ptr<AvDeviceInfo> info = std::make_shared<AvDeviceInfo>();
    std::unique_ptr<PreviewItem> itemOwner;
    PreviewItem *item = nullptr;
    tavro::test::TempDir dir;
};

} // namespace

// --- the tables ------------------------------------------------------------------------

TEST(PreviewItemRules, FormatsBecomeTheQualitiesTheProgramOffers)
{
    const struct
    {
        CameraFormatRange format;
        QStringList qualities;
    } rows[] = {
        {format(1920, 1080, 5, 30), {"1080P@10", "1080P@20", "1080P@30"}},
        {format(1920, 1080, 30, 30), {"1080P@30"}},
        // The rates of NTSC cameras count as the whole rates they stand for.
        {format(1280, 720, 29.97f, 29.97f), {"720P@30"}},
        {format(3840, 2160, 15, 29.97f), {"4K@20", "4K@30"}},
        {format(1920, 1080, 5, 59.94f), {"1080P@10", "1080P@20", "1080P@30", "1080P@40", "1080P@50", "1080P@60"}},
        {format(1280, 720, 23.976f, 23.976f), {"720P@24"}},
        // A range from 0 offers no rate of 0.
        {format(1920, 1080, 0, 30), {"1080P@10", "1080P@20", "1080P@30"}},
        {format(1920, 1080, 0, 0), {}},
        {format(1080, 1920, 30, 30), {"1080P@30"}},
        {format(1920, 1088, 30, 30), {}},
        {format(1820, 960, 30, 30), {}}, // named in the table, not offered
        {format(1920, 1080, 60, 5), {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(QStringLiteral("%1x%2 %3-%4")
                         .arg(row.format.width)
                         .arg(row.format.height)
                         .arg(row.format.minFps)
                         .arg(row.format.maxFps)
                         .toStdString());
        const QList<PushPullParam> list =
            PreviewItem::pullParamsOfFormat(row.format.width, row.format.height, row.format.minFps, row.format.maxFps);
        EXPECT_EQ(describe(list), row.qualities);
        for (const PushPullParam &entry : list) {
            EXPECT_EQ(entry.width, 1920 * (entry.name == "1080P") + 1280 * (entry.name == "720P") +
                                       3840 * (entry.name == "4K"));
            EXPECT_EQ(entry.maxBitrate + entry.defaultBitrate + entry.minBitrate, 0);
        }
    }

    // A bogus range stays a short list.
    EXPECT_LE(PreviewItem::pullParamsOfFormat(1920, 1080, 0, 1e9f).size(), 101);

    // Format order, each quality once.
    EXPECT_EQ(describe(PreviewItem::pullParamsOfFormats({format(1920, 1080, 30, 30), format(1280, 720, 30, 60),
                                                         format(1080, 1920, 30, 30), format(1920, 1088, 30, 30)})),
              (QStringList{"1080P@30", "720P@30", "720P@40", "720P@50", "720P@60"}));
}

TEST(PreviewItemRules, BitrateTransportBufferAndDualCameraTables)
{
    const struct
    {
        const char *name;
        int fps;
        int bitrate;
    } bitrates[] = {
        {"4K", 30, 3000},   {"2K", 30, 3000},   {"1080P", 60, 3000}, {"1080P", 30, 4500}, {"720P", 60, 4500},
        {"720P", 30, 3500}, {"480P", 60, 2500}, {"480P", 30, 1500},  {"360P", 60, 1500},  {"360P", 30, 1000},
        {"1080p", 30, 3000}, {"", 0, 3000},
    };
    for (const auto &row : bitrates)
        EXPECT_EQ(PreviewItem::bitrateFor(row.name, row.fps), row.bitrate) << row.name << " " << row.fps;

    // Index 0, 1 and 2 give 300, 600 and 1000 ms; any other index gives 1000.
    const std::pair<int, int> buffers[] = {{0, 300}, {1, 600}, {2, 1000}, {-1, 1000}, {7, 1000}};
    for (const auto &[index, ms] : buffers)
        EXPECT_EQ(PreviewItem::ristBufferMsForIndex(index), ms) << index;
    // Back from milliseconds: only 300, 600 and 1000 map to their index; any other value, 450 or 0
    // among them, maps to 2.
    const std::pair<int, int> indexes[] = {{300, 0}, {600, 1}, {1000, 2}, {450, 2}, {0, 2}};
    for (const auto &[ms, index] : indexes)
        EXPECT_EQ(PreviewItem::transportBufferIndexForMs(ms), index) << ms;

    for (int type : {0xE1, 0xFC, 0xFD, 0x101, 0x102, 0x111, 0x128, 0x137})
        EXPECT_TRUE(PreviewItem::isDualDeviceType(DeviceType(type))) << std::hex << type;
    for (int type : {0xC0, 0xDD, 0x116, 0xE5, 0xFFFF})
        EXPECT_FALSE(PreviewItem::isDualDeviceType(DeviceType(type))) << std::hex << type;
}

TEST(PreviewItemRules, ZoomModeAndAvailabilityOfTypesWithoutAReport)
{
    // Pairs a device type with the zoom mode expected when the camera sends no zoom report;
    // unlisted 0xFFFF expects 1.
    const std::pair<int, int> modes[] = {{0xDD, 0}, {0x126, 0}, {0x116, 2}, {0xE1, 2}, {0x137, 2},
                                         {0xEB, 1}, {0xC0, 1},  {0xFFFF, 1}};
    for (const auto &[type, mode] : modes)
        EXPECT_EQ(PreviewItem::deviceZoomModeForType(DeviceType(type)), mode) << std::hex << type;

    const struct
    {
        int type;
        const char *name;
        int fps;
        bool available;
        bool lensOnly;
    } states[] = {
        {0xEB, "4K", 30, false, false},     {0xEB, "1080P", 60, false, false}, {0xEB, "1080P", 30, true, false},
        {0xEB, "4k", 30, true, false},      {0x116, "1080P", 60, true, true},  {0x116, "4K", 30, true, true},
        {0x116, "1080P", 30, true, false},  {0xF1, "4K", 30, false, false},    {0xF1, "1080P", 60, true, false},
        {0xFFFF, "4K", 30, true, false},
    };
    for (const auto &row : states) {
        EXPECT_EQ(PreviewItem::deviceZoomStateForType(DeviceType(row.type), row.name, row.fps),
                  std::make_pair(row.available, row.lensOnly))
            << std::hex << row.type << " " << row.name << " " << std::dec << row.fps;
    }
}

TEST_F(PreviewItemTest, DebugTextOfAnItem)
{
    item->setDeviceKey("K");
    item->setCameraIndex(4);
    QString text;
    // A null pointer prints "PreviewItem(null)" instead of the key and index.
    QDebug(&text) << static_cast<const PreviewItem *>(item) << static_cast<PreviewItem *>(nullptr);
    EXPECT_EQ(text.trimmed(), "deviceKey:K , cameraIndex:4 PreviewItem(null)");
    // A new item preselects the third of its three transport buffers, index 2, which the table
    // above maps to 1000 ms.
    EXPECT_EQ(item->getTransportBufferList()->select()->index(), 2);
    EXPECT_EQ(item->getTransportBufferList()->list().size(), 3);
}

// --- the camera's report and the lists -----------------------------------------------------

TEST_F(PreviewItemTest, OnlyTheResolutionsAndRatesTheCameraReportsCanBeChosen)
{
    // The type's list offers 4K and 2K at 30 and 60, but the camera below reports only 2K at 30.
    loadConfig(dir, kPlainType,
               entry("4K", 3840, 2160, 30) + "," + entry("2K", 2560, 1440, 30) + "," + entry("2K", 2560, 1440, 60));
    formats = {format(2560, 1440, 30, 30)};
    const Camera camera = bed().add(kPlainType, "LISTS");
    bind(camera);

    EXPECT_EQ(selection(), "2K/30");
    // 4K is shown but disabled because the camera does not report it; 2K at 30 is the one choice
    // possible.
    EXPECT_EQ(states(item->getResolutionList()), (QStringList{"4K:-S", "2K:ES"}));
    // 2K offers 60 in the type's list, but the camera does not deliver it.
    EXPECT_EQ(states(item->getFpsList()), (QStringList{"30:ES", "60:-S"}));
    EXPECT_EQ(info->getResolution(), QSize(2560, 1440));
    EXPECT_EQ(info->getFps(), 30.0f);
    // 3000 is the bitrate the table gives 2K at 30.
    EXPECT_EQ(info->getBitrate(), 3000.0f);

    // A 4K format appears: 4K can be chosen, and there "60" is not offered.
    formats.append(format(3840, 2160, 30, 30));
    // The refresh signal makes the registry read the camera's formats again, now including 4K.
    emit UsbDeviceManager::getInstance()->videoInputsRefreshed();
    EXPECT_EQ(describe(registry().getVideoDeviceByKey(camera.key)->getPullParams()), (QStringList{"2K@30", "4K@30"}));
    ASSERT_TRUE(item->getResolutionList()->setComboxItemByName("4K"));
    EXPECT_EQ(states(item->getResolutionList()), (QStringList{"4K:ES", "2K:ES"}));
    // The type's list has no 60 for 4K, so "60" is now hidden as well as disabled.
    EXPECT_EQ(states(item->getFpsList()), (QStringList{"30:ES", "60:--"}));
    EXPECT_EQ(info->getResolution(), QSize(3840, 2160));
    // The chosen resolution also reaches the global canvas resolution.
    EXPECT_EQ(VXGlobalSignalSlot::getInstance()->OBSCanvasResolution(), std::make_pair(3840, 2160));
}

TEST_F(PreviewItemTest, ADisabledRateFallsBackToThirtyAndAStrayRateIsReplaced)
{
    loadConfig(dir, kPlainType,
               entry("1080P", 1920, 1080, 30) + "," + entry("1080P", 1920, 1080, 60) + "," +
                   entry("720P", 1280, 720, 25) + "," + entry("720P", 1280, 720, 30) + "," +
                   entry("720P", 1280, 720, 60));
    // 1080P 30 to 60 gives 30, 40, 50 and 60; 720P has only 25 and 30.
    formats = {format(1920, 1080, 30, 60), format(1280, 720, 25, 25), format(1280, 720, 30, 30)};
    const Camera camera = bed().add(kPlainType, "RATES");
    bind(camera);
    // Choosing 30 and then 60 moves the selection to 1080P/60.
    ASSERT_TRUE(item->getFpsList()->setComboxItemByName("30"));
    ASSERT_TRUE(item->getFpsList()->setComboxItemByName("60"));
    ASSERT_EQ(selection(), "1080P/60");
    EXPECT_EQ(VXGlobalSignalSlot::getInstance()->OBSCanvasFPS(), 60);

    // 720P has no 60 on this camera.
    ASSERT_TRUE(item->getResolutionList()->setComboxItemByName("720P"));
    // 60 is not available at 720P on this camera, so the rate falls back to 30, and the AV record
    // and canvas follow.
    EXPECT_EQ(selection(), "720P/30");
    EXPECT_EQ(info->getResolution(), QSize(1280, 720));
    EXPECT_EQ(info->getFps(), 30.0f);
    EXPECT_EQ(VXGlobalSignalSlot::getInstance()->OBSCanvasFPS(), 30);

    // A rate other than 30 or 60 is never shown; refreshing replaces it.
    ASSERT_TRUE(item->getFpsList()->setComboxItemByName("25"));
    // The rate list shows only 30 and 60; the stray 25 is kept selected but hidden.
    EXPECT_EQ(states(item->getFpsList()), (QStringList{"30:ES", "60:-S", "25:--"}));
    // A refresh replaces the stray 25 with 30.
    item->refreshClick();
    EXPECT_EQ(selection(), "720P/30");
    EXPECT_EQ(info->getFps(), 30.0f);
}

TEST_F(PreviewItemTest, CardRecordingRestrictsTheResolutions)
{
    formats = {format(3840, 2160, 30, 30), format(1920, 1080, 30, 30), format(1280, 720, 30, 30)};
    const Camera camera = bed().add(kPlainType, "SDCARD");
    bind(camera);
    const auto enabled = [&] {
        QStringList names;
        for (const ComboxItem *entry : item->getResolutionList()->list()) {
            if (entry->enable())
                names.append(entry->name());
        }
        return names;
    };
    ASSERT_EQ(enabled(), (QStringList{"4K", "1080P", "720P"}));

    SDCardRecordInfo recording;
    recording.setSdRecordSta(RecordSta::Recording);
    tavro::test::LogCapture log;
    // The registry's recording-state change reaches the item later, so the tests wait for the
    // item's log line rather than checking at once.
    const auto stateChanges = [&] { return log.count(QtInfoMsg, "[PreviewItem] Recording state changed"); };
    registry().updateDeviceSdCardRecordInfo(camera.key, recording);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stateChanges() == 1; }, kWaitMs));
    HidConfigManage *hid = HidConfigManage::getInstance();
    SupportVideoParam fullHd;
    fullHd.width = 1920;
    fullHd.height = 1080;
    // While the card records, only the sizes the camera reports for card recording stay enabled:
    // here 1920x1080, so 1080P alone.
    emit hid->sigSdRecordSupportVideoParamChanged(camera.key, {fullHd});
    EXPECT_EQ(enabled(), (QStringList{"1080P"}));
    // A late empty answer while recording is not taken.
    emit hid->sigSdRecordSupportVideoParamChanged(camera.key, {});
    EXPECT_EQ(enabled(), (QStringList{"1080P"}));
    // Another camera's answer is not this one's.
    emit hid->sigSdRecordSupportVideoParamChanged("0_0_OTHER", {});
    EXPECT_EQ(enabled(), (QStringList{"1080P"}));

    // An empty record info ends the recording, and all three resolutions are enabled again.
    registry().updateDeviceSdCardRecordInfo(camera.key, SDCardRecordInfo());
    ASSERT_TRUE(QTest::qWaitFor([&] { return stateChanges() == 2; }, kWaitMs));
    EXPECT_EQ(enabled(), (QStringList{"4K", "1080P", "720P"}));
}

TEST_F(PreviewItemTest, ACameraWithOnlyPaddedSizesIsReportedInUse)
{
    formats = {format(1920, 1080, 30, 30)};
    const Camera camera = bed().add(kPlainType, "PADDED");
    bind(camera);
    ASSERT_EQ(describe(registry().getVideoDeviceByKey(camera.key)->getPullParams()), (QStringList{"1080P@30"}));

    // Spied only after bind, so the count covers just the refresh with padded sizes.
    QSignalSpy inUse(AvDeviceManager::getInstance(), &AvDeviceManager::cameraInUse);
    tavro::test::LogCapture log;
    formats = {format(1920, 1088, 30, 30), format(1088, 1920, 30, 30)};
    // Both formats are padded sizes, so none maps to a quality; the camera is reported in use, a
    // warning names the two formats, and the earlier list is kept.
    emit UsbDeviceManager::getInstance()->videoInputsRefreshed();
    ASSERT_EQ(inUse.count(), 1);
    EXPECT_EQ(inUse.at(0), (QVariantList{camera.index, true}));
    EXPECT_EQ(log.count(QtWarningMsg, "[SPECGATE] all 2 enumerated formats are non-standard"), 1);
    EXPECT_EQ(describe(registry().getVideoDeviceByKey(camera.key)->getPullParams()), (QStringList{"1080P@30"}));

    // A camera that enumerates nothing has nothing to offer.
    formats.clear();
    // An empty enumeration clears the list and does not report the camera in use again.
    emit UsbDeviceManager::getInstance()->videoInputsRefreshed();
    EXPECT_EQ(inUse.count(), 1);
    EXPECT_TRUE(registry().getVideoDeviceByKey(camera.key)->getPullParams().isEmpty());
}

TEST_F(PreviewItemTest, ParametersOutsideTheReportGoToTheConfiguredDefaultElseTheHighest)
{
    // The configured default (1080P at 30) is the first entry of the report.
    formats = {format(1920, 1080, 30, 30), format(3840, 2160, 30, 30), format(1280, 720, 30, 30)};
    const Camera configured = bed().add(kPlainType, "DEFAULTED");
    bind(configured);
    // kPlainType's configured default is 1080P at 30, and the table gives that pair 4500.
    EXPECT_EQ(selection(), "1080P/30");
    EXPECT_EQ(info->getResolution(), QSize(1920, 1080));
    EXPECT_EQ(info->getBitrate(), 4500.0f);

    // The wireless type has no configured default.
    PreviewItem other;
    auto otherInfo = std::make_shared<AvDeviceInfo>();
    const Camera highest = bed().add(kWirelessType, "HIGHEST");
    otherInfo->setCameraIndex(highest.index);
    otherInfo->setDeviceKey(highest.key);
    other.setAvDeviceInfo(otherInfo);
    ASSERT_TRUE(other.reInitByVideoDeviceInfo(registry().getVideoDeviceByKey(highest.key)));
    // With no configured default, the highest reported quality, 4K, is chosen.
    EXPECT_EQ(other.getResolutionList()->select()->name(), "4K");
    EXPECT_EQ(otherInfo->getResolution(), QSize(3840, 2160));
    EXPECT_EQ(otherInfo->getFps(), 30.0f);
}

TEST_F(PreviewItemTest, TheReportIsReadAgainWhileBound)
{
    // A short interval makes the item read the camera's formats again while bound, without any
    // refresh signal.
    item->setRefreshIntervalMs(100);
    formats = {format(1920, 1080, 30, 30)};
    const Camera camera = bed().add(kPlainType, "REFRESH");
    bind(camera);
    // Only the member changes; the wait passes once a periodic read has taken in the 720P format.
    formats.append(format(1280, 720, 30, 30));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return describe(registry().getVideoDeviceByKey(camera.key)->getPullParams()) ==
                   QStringList{"1080P@30", "720P@30"};
        },
        kWaitMs));
}

// --- re-opening the camera -------------------------------------------------------------

TEST_F(PreviewItemTest, ABurstOfChoicesReopensTheCameraOnce)
{
    formats = {format(1920, 1080, 30, 60), format(1280, 720, 30, 60)};
    const Camera camera = bed().add(kPlainType, "BURST");
    QSignalSpy reopened(VXGlobalSignalSlot::getInstance(), &VXGlobalSignalSlot::avInputParamsChanged);
    bind(camera);
    // Binding reopens the camera once; that signal is consumed and cleared so only the choices
    // below are counted.
    ASSERT_TRUE(reopened.wait(kWaitMs));
    reopened.clear();

    ASSERT_TRUE(item->getResolutionList()->setComboxItemByName("720P"));
    ASSERT_TRUE(item->getFpsList()->setComboxItemByName("60"));
    // The buffer choice reaches the AV record at once (index 0 gives 300 ms), while the reopen
    // waits out the debounce.
    item->getTransportBufferList()->setComboxItemByIndex(0);
    EXPECT_EQ(info->getRistBufferMs(), 300);
    ASSERT_TRUE(reopened.wait(kWaitMs));
    // Waiting four debounce periods after the first reopen shows no second one follows.
    QTest::qWait(PreviewItem::kDebounceMs * 4);
    ASSERT_EQ(reopened.count(), 1);
    EXPECT_EQ(reopened.at(0).at(0).toUInt(), camera.index);
    EXPECT_EQ(info->getResolution(), QSize(1280, 720));
    EXPECT_EQ(info->getFps(), 60.0f);
}

TEST_F(PreviewItemTest, RefreshingAfterAFailedStartSelectsTheCameraAgain)
{
    formats = {format(1920, 1080, 30, 30)};
    const Camera camera = bed().add(kPlainType, "RESTART");
    bind(camera);
    QSignalSpy selected(VXGlobalSignalSlot::getInstance(), &VXGlobalSignalSlot::selectedCameraChanged);
    item->refreshClick();
    // Without a failed start a refresh does not select the camera again.
    EXPECT_EQ(selected.count(), 0);

    info->setIsStreamStartFailed(true);
    item->refreshClick();
    EXPECT_FALSE(info->getIsStreamStartFailed());
    // The failed-start flag is cleared and the selection signal is emitted twice: first with 0 and
    // the index, then with the index and 0.
    ASSERT_EQ(selected.count(), 2);
    EXPECT_EQ(selected.at(0), (QVariantList{0u, camera.index}));
    EXPECT_EQ(selected.at(1), (QVariantList{camera.index, 0u}));
}

TEST_F(PreviewItemTest, APresetOfThisCameraReinitialisesIt)
{
    formats = {format(1920, 1080, 30, 30), format(1280, 720, 30, 30)};
    const Camera camera = bed().add(kPlainType, "PRESET");
    bind(camera);
    ASSERT_EQ(info->getResolution(), QSize(1920, 1080));
    VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();

    // A preset for another index leaves this camera's resolution as it was.
    emit bus->sigPresetResolutionFpsChanged(camera.index + 1, 1280, 720, 30.0f);
    EXPECT_EQ(info->getResolution(), QSize(1920, 1080));

    QSignalSpy reopened(bus, &VXGlobalSignalSlot::avInputParamsChanged);
    emit bus->sigPresetResolutionFpsChanged(camera.index, 1280, 720, 29.97f);
    EXPECT_EQ(info->getResolution(), QSize(1280, 720));
    // The preset rate of 29.97 is kept as 29, cut to a whole number rather than rounded as in the
    // format table.
    EXPECT_EQ(info->getFps(), 29.0f);
    EXPECT_EQ(item->getResolutionList()->select()->name(), "720P");
    EXPECT_TRUE(reopened.wait(kWaitMs));
}

TEST_F(PreviewItemTest, ABlockingFirewallKeepsANetworkCameraFromReopening)
{
    const QString key = "00C8_328F_NETCAM";
    // A network camera gets its quality list directly, not through enumerated formats.
    const uint index = 0x80000001;
    addNetworkCamera(key, index, kPlainType, ConnectedSta::Connected, {quality(1920, 1080, 30), quality(1280, 720, 30)});

    preview_test::TestFirewall firewall;
    // The test firewall is installed before bind, so every later resolution change asks it.
    item->setFirewallPlatform(&firewall);
    QSignalSpy reopened(VXGlobalSignalSlot::getInstance(), &VXGlobalSignalSlot::avInputParamsChanged);
    bind(key, index);
    EXPECT_TRUE(item->getTransportBufferVisible());
    ASSERT_TRUE(reopened.wait(kWaitMs));
    reopened.clear();

    QSignalSpy blocked(item, &PreviewItem::sigFirewallBlocking);
    // The blocking firewall leads to one sigFirewallBlocking emission; the choice still reaches
    // the list and the AV record, but no reopen follows within four debounce periods.
    ASSERT_TRUE(item->getResolutionList()->setComboxItemByName("720P"));
    EXPECT_EQ(blocked.count(), 1);
    EXPECT_EQ(item->getResolutionList()->select()->name(), "720P");
    EXPECT_EQ(info->getResolution(), QSize(1280, 720));
    QTest::qWait(PreviewItem::kDebounceMs * 4);
    EXPECT_EQ(reopened.count(), 0);

    // The transport buffer is not the firewall's business.
    item->getTransportBufferList()->setComboxItemByIndex(1);
    // Index 1 gives 600 ms and reopens the camera although the firewall still blocks.
    EXPECT_EQ(info->getRistBufferMs(), 600);
    EXPECT_TRUE(reopened.wait(kWaitMs));

    // The system's firewall here lets the stream through.
    item->setFirewallPlatform(nullptr);
    reopened.clear();
    ASSERT_TRUE(item->getResolutionList()->setComboxItemByName("1080P"));
    // No new blocking signal, and the resolution change reopens the camera.
    EXPECT_EQ(blocked.count(), 1);
    EXPECT_TRUE(reopened.wait(kWaitMs));
}

// --- sharpness of the wireless camera's 4K open ------------------------------------------

namespace {

void setControl(const Camera &camera, std::uint32_t id, int min, int max, int value)
{
    tavro::test::FakeV4l2Device::Control control;
    control.min = min;
    control.max = max;
    // The default is the minimum, so the value given is the only other state the control starts
    // in.
    control.def = min;
    control.value = value;
    bed().v4l2().setControl(camera.videoNode, id, control);
}

// The camera's sharpness on its node and as the registry has read it.
void setSharpness(const Camera &camera, int value)
{
    // Set on the node and in the registry, so the item sees the current sharpness without reading
    // the node.
    setControl(camera, V4L2_CID_SHARPNESS, 0, 255, value);
    UVCParameter sharpness;
    sharpness.max = 255;
    sharpness.val = value;
    registry().updateDeviceUvcParams(camera.key,
                                     {{FilterParamKey::Sharpness, FilterParam(FilterParamKey::Sharpness, sharpness)}});
}

} // namespace

TEST_F(PreviewItemTest, AFourKOpenRunsAtMinimumSharpnessUntilItSucceeds)
{
    formats = {format(3840, 2160, 30, 30), format(1920, 1080, 30, 30)};
    const Camera camera = bed().add(kWirelessType, "SHARP");
    setSharpness(camera, 200);
    bind(camera);
    // Key 0 is the 4K entry here, so the bind opens the camera at 4K and writes sharpness 1.
    ASSERT_EQ(item->getResolutionList()->select()->key(), 0);
    ASSERT_TRUE(waitForWrites(camera, V4L2_CID_SHARPNESS, {1}));

    AvDeviceManager *av = AvDeviceManager::getInstance();
    // A failed start writes the minimum of 1 again.
    emit av->startVideoCapturerDone(false, camera.index);
    ASSERT_TRUE(waitForWrites(camera, V4L2_CID_SHARPNESS, {1, 1}));
    // A success for another index is ignored; the success for this camera restores the remembered
    // 200.
    emit av->startVideoCapturerDone(true, camera.index + 1);
    emit av->startVideoCapturerDone(true, camera.index);
    ASSERT_TRUE(waitForWrites(camera, V4L2_CID_SHARPNESS, {1, 1, 200}));

    // Restored once: a later open and a brightness write behind it change
    // the sharpness no more.
    emit av->startVideoCapturerDone(true, camera.index);
    UvcFilterManage::getInstance()->changeUvcParam(camera.key, FilterParamKey::Brightness, 42, false);
    ASSERT_TRUE(waitForWrites(camera, V4L2_CID_BRIGHTNESS, {42}));
    EXPECT_EQ(writes(camera, V4L2_CID_SHARPNESS), (std::vector<int>{1, 1, 200}));
}

TEST_F(PreviewItemTest, AModerateSharpnessIsLeftAlone)
{
    formats = {format(3840, 2160, 30, 30)};
    const Camera camera = bed().add(kWirelessType, "MILD");
    // At 160 the sharpness is not lowered for the 4K open; the brightness write below shows no
    // sharpness write was queued before it.
    setSharpness(camera, 160);
    bind(camera);
    ASSERT_EQ(item->getResolutionList()->select()->key(), 0);
    UvcFilterManage::getInstance()->changeUvcParam(camera.key, FilterParamKey::Brightness, 42, false);
    ASSERT_TRUE(waitForWrites(camera, V4L2_CID_BRIGHTNESS, {42}));
    EXPECT_TRUE(writes(camera, V4L2_CID_SHARPNESS).empty());
}

// --- device zoom -----------------------------------------------------------------------

TEST_F(PreviewItemTest, ZoomFractionsMoveTheCameraAndChooseItsLens)
{
    formats = {format(3840, 2160, 30, 30), format(1920, 1080, 30, 30)};
    const Camera camera = bed().add(kLensType, "ZOOM");
    // The zoom control spans 100 to 500, and the item's zoom range follows it once read.
    setControl(camera, V4L2_CID_ZOOM_ABSOLUTE, 100, 500, 100);
    bind(camera);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->getZoom()->getMax() == 500; }, kWaitMs));
    EXPECT_EQ(item->getZoom()->getMin(), 100);
    ASSERT_EQ(selection(), "1080P/30");
    EXPECT_EQ(item->getDeviceZoomMode(), 2);
    EXPECT_TRUE(item->getDeviceZoomAvailable());
    EXPECT_FALSE(item->getDeviceZoomLensSwitchOnly());

    std::vector<int> sent;
    // A fraction maps linearly onto 100 to 500 and is clamped: 0.25 gives 100 + 0.25 × 400 = 200,
    // 1.7 gives 500 and -1.0 gives 100.
    for (const auto &[fraction, value] : {std::pair{0.25f, 200}, {1.7f, 500}, {-1.0f, 100}}) {
        item->deviceZoomChanged(fraction);
        sent.push_back(value);
        ASSERT_TRUE(waitForWrites(camera, V4L2_CID_ZOOM_ABSOLUTE, sent)) << fraction;
    }
    EXPECT_EQ(info->getLensSelect(), -1) << "free zoom chooses no lens";

    // At 4K only the lens can be switched; the camera moves to the stored
    // (no) lens, the wide one.
    ASSERT_TRUE(item->getResolutionList()->setComboxItemByName("4K"));
    EXPECT_TRUE(item->getDeviceZoomLensSwitchOnly());
    sent.push_back(100);
    ASSERT_TRUE(waitForWrites(camera, V4L2_CID_ZOOM_ABSOLUTE, sent));
    EXPECT_EQ(info->getLensSelect(), 0);
    // Below 0.5 lens 0 is chosen and from 0.5 lens 1, while the value written still follows the
    // fraction: 0.49 gives 100 + 0.49 × 400 = 296 and 0.5 gives 300.
    for (const auto &[fraction, lens, value] : {std::tuple{0.49f, 0, 296}, {0.5f, 1, 300}, {0.0f, 0, 100}}) {
        item->deviceZoomChanged(fraction);
        EXPECT_EQ(info->getLensSelect(), lens) << fraction;
        sent.push_back(value);
        ASSERT_TRUE(waitForWrites(camera, V4L2_CID_ZOOM_ABSOLUTE, sent)) << fraction;
    }
}

TEST_F(PreviewItemTest, TheStoredLensWaitsForTheCamerasZoom)
{
    formats = {format(3840, 2160, 30, 30)};
    const Camera camera = bed().add(kLensType, "LENS");
    setControl(camera, V4L2_CID_ZOOM_ABSOLUTE, 100, 500, 100);
    info->setLensSelect(1);
    bind(camera);
    // Bound straight into 4K: lens only, before the camera said where its
    // zoom is.
    ASSERT_EQ(selection(), "4K/30");
    EXPECT_TRUE(item->getDeviceZoomLensSwitchOnly());
    // Right after bind nothing is written yet: the stored lens waits for the item to read the
    // camera's zoom range.
    EXPECT_TRUE(writes(camera, V4L2_CID_ZOOM_ABSOLUTE).empty());
    // Once the range is read, lens 1 moves the camera to the range's maximum, 500.
    EXPECT_TRUE(waitForWrites(camera, V4L2_CID_ZOOM_ABSOLUTE, {500}));
    EXPECT_EQ(item->getZoom()->getMax(), 500);
}

TEST_F(PreviewItemTest, TheCamerasZoomReportDecidesModeAndAvailability)
{
    formats = {format(1920, 1080, 30, 30)};
    const Camera camera = bed().add(kZoomReportType, "REPORT");
    bind(camera);
    ASSERT_EQ(selection(), "1080P/30");
    HidConfigManage *hid = HidConfigManage::getInstance();
    // Builds a zoom report for the bound 1080P at 30 with the given range and lens kind.
    const auto report = [](std::uint16_t min, std::uint16_t max, std::uint8_t lens) {
        SupportZoomParam param;
        param.width = 1920;
        param.height = 1080;
        param.fps = 30;
        param.zoomMin = min;
        param.zoomMax = max;
        param.zoomKind = lens;
        return param;
    };

    // A range with no span, 100 to 100, gives mode 0 and no zoom.
    emit hid->sigUvcSupportZoomParamChanged(camera.key, {report(100, 100, 0)});
    EXPECT_EQ(item->getDeviceZoomMode(), 0);
    EXPECT_FALSE(item->getDeviceZoomAvailable());
    EXPECT_FALSE(item->getDeviceZoomLensSwitchOnly());

    emit hid->sigUvcSupportZoomParamChanged(camera.key, {report(100, 400, 0)});
    EXPECT_EQ(item->getDeviceZoomMode(), 1);
    EXPECT_TRUE(item->getDeviceZoomAvailable());
    EXPECT_FALSE(item->getDeviceZoomLensSwitchOnly());

    // With two entries the first, which has no span, decides availability, while the lens kind
    // gives mode 2.
    emit hid->sigUvcSupportZoomParamChanged(camera.key, {report(100, 100, 1), report(100, 400, 1)});
    EXPECT_EQ(item->getDeviceZoomMode(), 2);
    // The first entry of the selection decides.
    EXPECT_FALSE(item->getDeviceZoomAvailable());

    emit hid->sigUvcSupportZoomParamChanged(camera.key, {report(100, 400, 1)});
    EXPECT_TRUE(item->getDeviceZoomAvailable());
    EXPECT_TRUE(item->getDeviceZoomLensSwitchOnly());

    // Another camera's report changes nothing; an empty one brings the
    // type's table back.
    emit hid->sigUvcSupportZoomParamChanged("0_0_OTHER", {});
    EXPECT_TRUE(item->getDeviceZoomLensSwitchOnly());
    // An empty report for this camera drops the report, and the zoom-report type's table applies
    // again: mode 1, available, not lens-only.
    emit hid->sigUvcSupportZoomParamChanged(camera.key, {});
    EXPECT_EQ(item->getDeviceZoomMode(), 1);
    EXPECT_TRUE(item->getDeviceZoomAvailable());
    EXPECT_FALSE(item->getDeviceZoomLensSwitchOnly());
}

TEST_F(PreviewItemTest, ZoomWithoutAUsbCameraOnlyChoosesTheLens)
{
    const QString key = "0116_328F_NETLENS";
    const uint index = 0x80000002;
    // A network camera has no USB node to write to, so the zoom can only record a lens choice.
    addNetworkCamera(key, index, kLensType, ConnectedSta::Init, {quality(3840, 2160, 30)});

    tavro::test::LogCapture log;
    bind(key, index);
    EXPECT_EQ(log.count(QtWarningMsg, "[PreviewItem] Can not find device = "), 1);
    ASSERT_TRUE(item->getDeviceZoomLensSwitchOnly());
    // 0.8 lies above 0.5, so lens 1 is recorded, and the missing device is logged instead of any
    // write.
    item->deviceZoomChanged(0.8f);
    EXPECT_EQ(info->getLensSelect(), 1);
    EXPECT_EQ(log.count(QtWarningMsg, "[PreviewItem] Can not find device."), 1);
}

TEST_F(PreviewItemTest, AKeyWithoutARecordGivesNeutralZoomAndDualState)
{
    formats = {format(1920, 1080, 30, 30)};
    // 0xE1 is among the dual types and has zoom mode 2 in the type table.
    const Camera camera = bed().add(0xE1, "DUAL");
    bind(camera);
    EXPECT_TRUE(item->getIsDualDevice());
    EXPECT_EQ(item->getDeviceZoomMode(), 2);

    tavro::test::LogCapture log;
    // A key with no registry record gives no type: the item logs it and falls back to not dual,
    // mode 0, zoom available and not lens-only.
    item->setDeviceKey("0000_328F_UNKNOWN");
    EXPECT_EQ(log.count(QtWarningMsg, "[PreviewItem] type is invalid."), 1);
    EXPECT_FALSE(item->getIsDualDevice());
    EXPECT_EQ(item->getDeviceZoomMode(), 0);
    EXPECT_TRUE(item->getDeviceZoomAvailable());
    EXPECT_FALSE(item->getDeviceZoomLensSwitchOnly());
}

TEST_F(PreviewItemTest, TransportNamesFollowTheLanguageAndKeepTheChoice)
{
    formats = {format(1920, 1080, 30, 30)};
    const Camera camera = bed().add(kPlainType, "LANGUAGE");
    bind(camera);
    item->getTransportBufferList()->setComboxItemByIndex(0);
    ASSERT_EQ(info->getRistBufferMs(), 300);
    // 450 ms is not one of the list's values, so it shows whether rebuilding the list writes the
    // selection back to the AV record.
    info->setRistBufferMs(450);

    const auto names = [&] {
        QStringList list;
        for (const ComboxItem *entry : item->getTransportBufferList()->list())
            list.append(entry->name());
        return list;
    };
    // The language manager announces a switch once the views have it.
    QQmlEngine engine;
    tavro::test::Translation english(LanguageType::English, &engine);
    // The names arrive only once the language switch reaches the item, so the test waits for them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return names() == QStringList{"Low Latency", "Balanced", "Stability"}; },
                                kWaitMs))
        << names().join(", ").toStdString();
    // The rebuilt list keeps the selected index 0, and the AV record keeps 450.
    EXPECT_EQ(item->getTransportBufferList()->select()->index(), 0);
    EXPECT_EQ(info->getRistBufferMs(), 450) << "the rebuilt list is no new choice";
}
