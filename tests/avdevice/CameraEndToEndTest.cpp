// A simulated camera plugged into the real USB device manager becomes the
// controlled camera, which the preview view model binds and asks to open:
// its picture shows on the engine's canvas, mirrored as its stored settings
// say; a second camera made controlled takes over. The preview's layer
// actions move the tile's camera in the engine's scene.

#include "AvDeviceTestSupport.h"

#include "RegistryArrivalSupport.h"
#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/effect/VideoEffectManager.h"
#include "app/code/view_model/output/Preview/PreviewVM.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <algorithm>

using namespace avdevice_test;
using tavro::test::ObsEngine;

namespace {

constexpr std::uint16_t kCamera = 0x00C0;

class CameraEndToEnd : public registry_test::ArrivalTest
{
protected:
    void SetUp() override
    {
        TAVRO_SKIP_WITHOUT_ENGINE();
        ArrivalTest::SetUp();
    }

    // Index of the first line containing `text` from `from` on; -1 for none.
    int lineOf(const QString &text, int from = 0) const
    {
        const QList<tavro::test::LogCapture::Entry> entries = log.entries();
        for (int i = from; i < entries.size(); ++i) {
            if (entries[i].text.contains(text))
                return i;
        }
        return -1;
    }

    EngineBed bed;
};

vec2 scaleOf(obs_sceneitem_t *item)
{
    vec2 scale;
    obs_sceneitem_get_scale(item, &scale);
    return scale;
}

// The stored preview settings of a camera: mirrored left to right.
void storeMirroredCamera(const QString &key)
{
    const QJsonArray entries{QJsonObject{
        {"deviceKey", key}, {"resolution_w", 640}, {"resolution_h", 360}, {"fps", 30}, {"hFlip", true}}};
    QFile file(FileStoreManager::getConfigPath() + QStringLiteral("Preview.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(QJsonObject{{"AvDeviceInfoList", entries}}).toJson());
}

} // namespace

TEST_F(CameraEndToEnd, APluggedCameraShowsOnTheCanvasAndASecondOneTakesOver)
{
    bed.start();
    ASSERT_FALSE(HasFatalFailure());
    generatedCameras();
    storeMirroredCamera(registry_test::usbKey(kCamera, "A1"));
    ASSERT_FALSE(HasFatalFailure());
    PreviewItem::setCameraFormatSource([](uint) { return QList<CameraFormatRange>{{640, 360, 30, 30}}; });
    // As main publishes it.
    PreviewVM *preview = PreviewVM::getInstance();
    preview->initPreviewItems();
    QSignalSpy starts(&manager(), &AvDeviceManager::startVideoCapturerDone);

    registry_test::bus().plugCamera("1-1", kCamera, "A1");
    startUsb(1);
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_TRUE(eventually([&] { return !starts.isEmpty(); }));
    ASSERT_TRUE(starts.at(0).at(0).toBool());
    const DeviceKeyIndexPair first = registry().getControlledDevice();
    ASSERT_EQ(first.first, registry_test::usbKey(kCamera, "A1"));
    ASSERT_EQ(starts.at(0).at(1).toUInt(), first.second);

    // The record, the source and the capture of the controlled camera.
    const std::shared_ptr<AvDeviceInfo> record = manager().getAvDeviceInfoByDeviceKey(first.first);
    ASSERT_TRUE(record);
    EXPECT_EQ(preview->getPreviewItemList().first()->getAvDeviceInfo(), record);
    EXPECT_EQ(preview->getCurrentCameraIndex(), first.second);
    EXPECT_EQ(record->getCameraIndex(), first.second);
    EXPECT_EQ(record->getResolution(), QSize(640, 360));
    EXPECT_EQ(manager().controlledCamIndex(), first.second);
    EXPECT_EQ(manager().selectedCamIndex(), first.second);
    const VXOBSSource source = obs().findSource(manager().activeSceneHandle(), "vxcam-" + first.first);
    ASSERT_TRUE(source.isValid());
    const QString uuid = obs().sourceUuid(source.sourceHandle());
    EXPECT_EQ(manager().captureContexts().value(first.second).uuid, uuid);
    VideoEffectManager *effect = VXMediaController::getInstance()->videoEffectManager(first.second);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->obsSourceUuid(), uuid);

    // The loading animation showed until the capture had started.
    const int shown = lineOf("[VXOBSManager] showLoadingOverlay");
    EXPECT_GE(shown, 0);
    EXPECT_GT(lineOf("[VXOBSManager] hideLoadingOverlay", shown), shown);

    // The test pattern fills the canvas: 640 x 360 at half size.
    const auto bars = [](const ObsEngine::Picture &picture) { return showsColourBars(picture, 0, 0, 320, 180); };
    ASSERT_TRUE(bed.engine->waitForPicture(bars, std::chrono::seconds(20)).has_value());

    // The started capture got the stored flip again; the record's later
    // flips reach the scene item too.
    ASSERT_TRUE(eventually([&] {
        return lineOf(QStringLiteral("index:%1 suc:true alreadyOpen:true").arg(first.second)) >= 0;
    }));
    obs_sceneitem_t *item = itemOf(first.second);
    ASSERT_NE(item, nullptr);
    EXPECT_LT(scaleOf(item).x, 0.0f);
    record->setHFlip(false);
    EXPECT_GT(scaleOf(item).x, 0.0f);
    record->setVFlip(true);
    EXPECT_LT(scaleOf(item).y, 0.0f);

    // Another camera arrives and becomes controlled: the first one closes
    // and its source's last frame goes, the second one opens.
    QSignalSpy added(&registry(), &VideoDeviceManage::sigUsbDeviceAdded);
    registry_test::bus().plugCamera("1-2", kCamera, "B1");
    ASSERT_TRUE(usb->reqRefreshDevices());
    ASSERT_TRUE(eventually([&] { return !added.isEmpty(); }));
    const QString secondKey = registry_test::usbKey(kCamera, "B1");
    const uint secondIndex = usbIndex(secondKey);
    log.clear();
    registry().setControlledDevice({secondKey, secondIndex});
    ASSERT_TRUE(eventually([&] {
        return std::any_of(starts.begin(), starts.end(), [&](const QList<QVariant> &args) {
            return args.at(0).toBool() && args.at(1).toUInt() == secondIndex;
        });
    }));
    EXPECT_TRUE(eventually([&] { return !VXMediaController::getInstance()->hasVideoCapturer(first.second); }));
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("onSelectedCameraChanged oldIndex=%1,newIndex=%2")
                                       .arg(first.second)
                                       .arg(secondIndex)),
              1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[VXOBSManager] clearSourceFrame: async texture deactivated, handle: %1")
                                       .arg(source.sourceHandle())),
              1);
    EXPECT_TRUE(manager().getAvDeviceInfoByDeviceKey(secondKey));
    EXPECT_TRUE(bed.engine->waitForPicture(bars, std::chrono::seconds(20)).has_value());
}

TEST_F(AvDeviceEngineTest, LayerActionsMoveTheTilesCameraInTheSceneAndKeepItsZ)
{
    startEngine();
    ASSERT_FALSE(HasFatalFailure());
    const QList<uint> cameras{3, 4, 5};
    for (uint cam : cameras)
        manager().AvDeviceInfoAdd(cam, QStringLiteral("198_328F_L%1").arg(cam));
    PreviewVM *preview = PreviewVM::getInstance();
    preview->initPreviewItems();
    PreviewItem *tile = preview->getPreviewItemList().first();
    tile->setCameraIndex(4);
    // The cameras from the bottom of the scene up.
    const auto stacking = [&] {
        QList<uint> order = cameras;
        std::sort(order.begin(), order.end(), [](uint a, uint b) {
            return obs_sceneitem_get_order_position(itemOf(a)) < obs_sceneitem_get_order_position(itemOf(b));
        });
        return order;
    };
    ASSERT_EQ(stacking(), cameras);
    QStringList names;
    for (const ComboxItem *action : preview->getLayerList()->list())
        names.append(action->name());
    EXPECT_EQ(names, (QStringList{"Bring forward", "Send backward", "Bring it front", "Send it back"}));

    // One tile at z 0: the engine moves, the z stays.
    const struct
    {
        int action;
        QList<uint> stacking;
        const char *refusal;
    } rows[] = {
        {0, {3, 5, 4}, "No need to change.Target Z = 1"},
        {1, {3, 4, 5}, "No need to change.Target Z = -1"},
        {2, {3, 5, 4}, nullptr},
        {3, {4, 3, 5}, nullptr},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(names.value(row.action).toStdString());
        log.clear();
        preview->itemLayerChanged(0, row.action);
        EXPECT_EQ(stacking(), row.stacking);
        EXPECT_EQ(tile->getAvDeviceInfo()->getPreviewZ(), 0);
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("No need to change.Target Z = ")), row.refusal ? 1 : 0);
        if (row.refusal) {
            EXPECT_EQ(log.count(QtWarningMsg, QString::fromLatin1(row.refusal)), 1);
        }
    }

    // A bad tile or action only warns.
    log.clear();
    preview->itemLayerChanged(1, 0);
    preview->itemLayerChanged(-1, 2);
    preview->itemLayerChanged(0, 4);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("index = ")), 2);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("selectIndex = ")), 1);
    EXPECT_EQ(stacking(), (QList<uint>{4, 3, 5}));

    // A shown tile is removed once; the second time only warns.
    tile->setMultiVisible(true);
    preview->removeItem(0);
    EXPECT_FALSE(tile->getMultiVisible());
    EXPECT_TRUE(tile->getDeviceKey().isEmpty());
    EXPECT_EQ(preview->getPreviewItemList().size(), 1);
    log.clear();
    preview->removeItem(0);
    preview->removeItem(1);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("index is already remove")), 1);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("remove failed. index ")), 1);
}
