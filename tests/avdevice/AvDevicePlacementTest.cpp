// Where the manager puts a camera on the canvas: the render state from the
// record and the bus, the preview geometry, the stacking order, the source
// names and the records' migration.

#include "AvDeviceTestSupport.h"

#include <QSignalSpy>

using namespace avdevice_test;

namespace {

// The camera's device key; a camera with this key gets a source named "vxcam-" followed by the
// key, as the first and last tests check.
const QString kPlacementKey = QStringLiteral("252_328F_A1");
constexpr uint kPlacementCam = 3;
// A network camera's index; 0x80000005 is 2147483653 in decimal, the number its source name
// carries instead of its key.
constexpr uint kPlacementNetCam = 0x80000005u;

struct Placed
{
    float scale;
    float x;
    float y;
    float rotation;
};

// Reads the values back from the engine's scene item, so each check sees what the manager actually
// set; only the x scale is read, and rotation is in degrees.
Placed placed(obs_sceneitem_t *item)
{
    vec2 scale;
    vec2 pos;
    obs_sceneitem_get_scale(item, &scale);
    obs_sceneitem_get_pos(item, &pos);
    return {scale.x, pos.x, pos.y, obs_sceneitem_get_rot(item)};
}

} // namespace

TEST_F(AvDeviceEngineTest, RenderStateFollowsTheRecordAndTheBus)
{
    startEngine();
    ASSERT_FALSE(HasFatalFailure());
    manager().AvDeviceInfoAdd(kPlacementCam, kPlacementKey);
    const std::shared_ptr<AvDeviceInfo> record = manager().getAvDeviceInfo(kPlacementCam);
    ASSERT_TRUE(record);
    obs_sceneitem_t *item = itemOf(kPlacementCam);
    ASSERT_NE(item, nullptr);
    const QString name = obs_source_get_name(obs_sceneitem_get_source(item));
    EXPECT_EQ(name, "vxcam-" + kPlacementKey);

    struct Case
    {
        const char *what;
        std::pair<int, int> canvas;
        bool portrait;
        QSize resolution;
        int rotation;
        float zoom;
        Placed expected;
    };
    // Each scale fits the frame inside the canvas: 320 / 640 = 0.5; with no canvas size, 1920 /
    // 640 = 3; portrait makes the canvas 180 x 320, min(180/640, 320/360) = 0.28125, and the
    // 101.25-high picture is centred at (320 - 101.25) / 2 = 109.375; at 90 degrees the 360 x 640
    // frame gets the same 0.28125, and its x is 109.375 + 101.25 = 210.625, the right edge of the
    // centred frame.
    const Case cases[] = {
        {"fits the bus canvas", {320, 180}, false, {640, 360}, 0, 1.0f, {0.5f, 0.0f, 0.0f, 0.0f}},
        {"no canvas size: 1920 x 1080", {0, 0}, false, {640, 360}, 0, 1.0f, {3.0f, 0.0f, 0.0f, 0.0f}},
        {"portrait swaps the canvas", {320, 180}, true, {640, 360}, 0, 1.0f, {0.28125f, 0.0f, 109.375f, 0.0f}},
        {"rotation 450 is 90", {320, 180}, false, {640, 360}, 450, 1.0f, {0.28125f, 210.625f, 0.0f, 90.0f}},
        {"soft zoom doubles the scale", {320, 180}, false, {640, 360}, 0, 2.0f, {1.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Reset to 1 so that setting the case's zoom below is a real change in the zoom-2 case.
        record->setSoftZoom(1.0f);
        record->setRotation(c.rotation);
        record->setResolution(c.resolution);
        VXGlobalSignalSlot::getInstance()->setOBSCanvasResolution(c.canvas);
        UIToAVConverter::getInstance()->setInputParams(kPlacementCam, {640, 360, 30, 0, 1000, c.portrait});
        // At zoom 1 the setSoftZoom below sets the value already held, so the placement is asked
        // for directly.
        if (c.zoom == 1.0f)
            manager().applyRenderStateForCam(kPlacementCam);
        // The record's own change drives the placement.
        record->setSoftZoom(c.zoom);
        const Placed got = placed(item);
        EXPECT_NEAR(got.scale, c.expected.scale, 1e-4);
        // Positions are checked only at zoom 1; at zoom 2 only the doubled scale is expected.
        if (c.zoom == 1.0f) {
            EXPECT_NEAR(got.x, c.expected.x, 0.01);
            EXPECT_NEAR(got.y, c.expected.y, 0.01);
        }
        EXPECT_FLOAT_EQ(got.rotation, c.expected.rotation);
        record->setRotation(0);
    }

    // A frame below 20 x 20 is refused and the item stays.
    const Placed before = placed(item);
    // A width of 19 is below the 20-pixel minimum; the record's change still reaches
    // applyRenderStateForCam, which logs the refusal with the camera index and key.
    record->setResolution(QSize(19, 20));
    EXPECT_EQ(log.count(QtWarningMsg, "applyRenderStateForCam: resolution invalid 19x20, camIndex:3 deviceKey:" + kPlacementKey),
              1);
    EXPECT_FLOAT_EQ(placed(item).scale, before.scale);

    // A camera without a source.
    manager().applyRenderStateForCam(44);
    EXPECT_EQ(log.count(QtWarningMsg, "applyRenderStateForCam: resolution invalid -1x-1, camIndex:44"), 1);
}

TEST_F(AvDeviceEngineTest, WithoutTheEngineNothingIsPlaced)
{
    // The manager is not told that the engine started, so it has no active scene handle and each
    // placing call only warns.
    startEngine(false);
    ASSERT_FALSE(HasFatalFailure());
    manager().AvDeviceInfoAdd(kPlacementCam, kPlacementKey);
    manager().getAvDeviceInfo(kPlacementCam)->setResolution(QSize(640, 360));
    EXPECT_EQ(log.count(QtWarningMsg, "applyRenderStateForCam: no active scene handle, camIndex: 3"), 1);
    EXPECT_TRUE(manager().addNewObsSource(kPlacementCam).isEmpty());
    EXPECT_EQ(log.count(QtWarningMsg, "addNewObsSource: no active scene handle, camIndex: 3"), 1);
    manager().moveSceneItem(kPlacementCam, AvDeviceManager::MoveTop);
    // Moving an item while there is no scene handle logs nothing critical.
    EXPECT_EQ(log.count(QtCriticalMsg, "moveSceneItem"), 0);

    // The engine starts: the record now has a camera index but no source.
    emit app.obsInitialized();
    // Once told, the manager takes scene handle 0; the record added earlier has no source, so
    // placing and moving now fail on the missing source.
    EXPECT_EQ(log.count(QtInfoMsg, "AvDeviceManager: OBS initialized, activeSceneHandle: 0"), 1);
    manager().applyRenderStateForCam(kPlacementCam);
    EXPECT_EQ(log.count(QtWarningMsg, "applyRenderStateForCam: source not found, camIndex: 3"), 1);
    manager().moveSceneItem(kPlacementCam, AvDeviceManager::MoveTop);
    EXPECT_EQ(log.count(QtCriticalMsg, "moveSceneItem: source not found for camIndex: 3"), 1);
}

TEST_F(AvDeviceEngineTest, GeometryConvertsPreviewPointsToCanvasPoints)
{
    startEngine();
    ASSERT_FALSE(HasFatalFailure());
    manager().AvDeviceInfoAdd(kPlacementCam, kPlacementKey);
    obs_sceneitem_t *item = itemOf(kPlacementCam);
    ASSERT_NE(item, nullptr);
    VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();

    struct Case
    {
        float previewScale;
        double ratio;
        const char *line;
        Placed expected;
    };
    // Preview points become canvas points as point * devicePixelRatio / previewScale: (100, 50) *
    // 2 / 0.5 = (400, 200), and the scale 1.5 passes through. A zero preview scale or ratio is
    // refused with a warning and leaves the item at scale 1 at the origin.
    const Case cases[] = {
        {0.0f, 2.0, "previewScale is 0", {1.0f, 0.0f, 0.0f, 0.0f}},
        {0.5f, 0.0, "devicePixelRatio is 0", {1.0f, 0.0f, 0.0f, 0.0f}},
        {0.5f, 2.0, nullptr, {1.5f, 400.0f, 200.0f, 0.0f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.previewScale);
        // Cleared so that each refusal is counted once, for its own case.
        log.clear();
        bus->setPreviewScale(c.previewScale);
        bus->setDevicePixelRatio(c.ratio);
        emit bus->sigGeometryChanged(kPlacementCam, QPointF(100, 50), 1.5f);
        if (c.line) {
            EXPECT_EQ(log.count(QtWarningMsg, c.line), 1);
        }
        const Placed got = placed(item);
        EXPECT_FLOAT_EQ(got.scale, c.expected.scale);
        EXPECT_FLOAT_EQ(got.x, c.expected.x);
        EXPECT_FLOAT_EQ(got.y, c.expected.y);
    }

    // Stacking and visibility act on the camera's item.
    manager().AvDeviceInfoAdd(4, QStringLiteral("198_328F_B1"));
    obs_sceneitem_t *other = itemOf(4);
    ASSERT_NE(other, nullptr);
    // A camera added later stacks above the first; MoveTop then puts the first one above it.
    EXPECT_GT(obs_sceneitem_get_order_position(other), obs_sceneitem_get_order_position(item));
    manager().moveSceneItem(kPlacementCam, AvDeviceManager::MoveTop);
    EXPECT_GT(obs_sceneitem_get_order_position(item), obs_sceneitem_get_order_position(other));
    manager().getAvDeviceInfo(kPlacementCam)->setUserVisible(false);
    // Hiding the record hides its scene item.
    EXPECT_FALSE(obs_sceneitem_visible(item));
    manager().moveSceneItem(99, AvDeviceManager::MoveUp);
    EXPECT_EQ(log.count(QtCriticalMsg, "moveSceneItem: source not found for camIndex: 99"), 1);
}

TEST_F(AvDeviceEngineTest, SourceNamesAndRecordsFollowTheKey)
{
    startEngine();
    ASSERT_FALSE(HasFatalFailure());
    manager().AvDeviceInfoAdd(kPlacementCam, kPlacementKey);
    manager().AvDeviceInfoAdd(kPlacementNetCam, QStringLiteral("300_NET_X"));
    // A USB key names the source by key, the network camera's source takes its index, and an index
    // with no record also takes its index, with a warning.
    EXPECT_EQ(manager().resolveObsSourceName(kPlacementCam), "vxcam-" + kPlacementKey);
    EXPECT_EQ(manager().resolveObsSourceName(kPlacementNetCam), QStringLiteral("vxcam-2147483653"));
    EXPECT_EQ(manager().resolveObsSourceName(7), QStringLiteral("vxcam-7"));
    EXPECT_EQ(log.count(QtWarningMsg, "resolveObsSourceName: no stable device key, camIndex: 7"), 1);

    // The same USB camera under another index keeps its record and its source.
    const std::shared_ptr<AvDeviceInfo> record = manager().getAvDeviceInfo(kPlacementCam);
    // The source's uuid under scene handle 0, compared again after the camera moves to index 5.
    const QString uuid = obs().sourceUuid(obs().getSourceByCamIndex(0, kPlacementCam).sourceHandle());
    log.clear();
    // Adding the same USB key under index 5 moves the record: the old index finds nothing, the
    // record's index becomes 5, the source keeps its uuid and no frame is cleared.
    manager().AvDeviceInfoAdd(5, kPlacementKey);
    EXPECT_FALSE(manager().getAvDeviceInfo(kPlacementCam));
    EXPECT_EQ(manager().getAvDeviceInfo(5), record);
    EXPECT_EQ(record->getCameraIndex(), 5u);
    EXPECT_EQ(manager().getAvDeviceInfoByDeviceKey(kPlacementKey), record);
    EXPECT_EQ(obs().sourceUuid(obs().getSourceByCamIndex(0, 5).sourceHandle()), uuid);
    EXPECT_EQ(log.count(QtInfoMsg, "clearSourceFrame"), 0);

    // A network camera under another index gets another source: the old
    // one's last frame goes.
    manager().AvDeviceInfoAdd(kPlacementNetCam + 1, QStringLiteral("300_NET_X"));
    // The key's record now carries the new index.
    EXPECT_EQ(manager().getAvDeviceInfoByDeviceKey(QStringLiteral("300_NET_X"))->getCameraIndex(), kPlacementNetCam + 1);
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager] clearSourceFrame: async texture deactivated"), 1);
    // An unknown key finds no record.
    EXPECT_FALSE(manager().getAvDeviceInfoByDeviceKey(QStringLiteral("none")));
}
