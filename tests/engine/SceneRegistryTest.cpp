// The registry's handles and scenes, camera sources found again or created,
// and their placement read back from the engine's scene items.

#include "SceneRegistrySupport.h"

#include <QSignalSpy>

#include <cmath>
#include <tuple>

using namespace tavro::test::engine;

namespace {

// The camera sources' type; sources the registry creates get it as their engine id.
constexpr const char *kCameraType = "vx_video_input";

} // namespace

TEST_F(SceneRegistryTest, HandlesCountUpFromZeroAndAreNeverReused)
{
    startEngine();
    ASSERT_FALSE(HasFatalFailure());
    publishFrontEnd();
    // The spy is attached before onObsInitialized so it catches the single obsReady emission.
    QSignalSpy ready(&manager(), &VXOBSManager::obsReady);
    manager().onObsInitialized();
    EXPECT_TRUE(manager().isReady());
    EXPECT_EQ(ready.count(), 1);
    // The front end's current scene is registered as the main scene, with handle 0.
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager] main scene registered, handle: 0"), 1);

    const int main = manager().activeScene().handle();
    EXPECT_EQ(main, 0);
    // Registering the same engine scene again returns its existing handle, and a null scene gets
    // -1.
    EXPECT_EQ(manager().registerRawScene(mainScene, "again", VXSceneType::Main), 0);
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager] registerRawScene: already registered"), 1);
    EXPECT_EQ(manager().registerRawScene(nullptr, "none", VXSceneType::Main), -1);
    // The main scene is found under the name "main", not under its engine name "main-test".
    EXPECT_EQ(manager().findScene("main").handle(), 0);

    // Source handles are counted apart from scene handles, so the first source is 0 even though
    // scene 0 already exists.
    const VXOBSSource first = manager().addCameraSource(main, "vxcam-first", kCameraType);
    EXPECT_EQ(first.sourceHandle(), 0);

    const VXOBSScene second = manager().createScene("second", VXSceneType::Main);
    ASSERT_TRUE(second.isValid());
    EXPECT_EQ(second.handle(), 1);
    const VXOBSSource other = second.addCameraSource("vxcam-other", kCameraType);
    ASSERT_TRUE(other.isValid());
    const QString otherUuid = manager().sourceUuid(other.sourceHandle());
    EXPECT_FALSE(otherUuid.isEmpty());

    // Destroying a scene invalidates it and its sources and forgets their UUIDs. The next scene
    // gets handle 2, so handle 1 is not reused.
    manager().destroyScene(second.handle());
    EXPECT_FALSE(second.isValid());
    EXPECT_FALSE(other.isValid());
    EXPECT_TRUE(manager().sourceUuid(other.sourceHandle()).isEmpty());
    EXPECT_FALSE(manager().findScene("second").isValid());
    const VXOBSScene third = manager().createScene("third", VXSceneType::Main);
    EXPECT_EQ(third.handle(), 2);
    // Sources of other scenes survive the destruction.
    EXPECT_TRUE(first.isValid());

    QSignalSpy activated(&manager(), &VXOBSManager::sceneActivated);
    third.activate();
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(0).toInt(), 2);
    EXPECT_EQ(manager().activeScene().handle(), 2);
    // Activation also puts the scene's source on output channel 0, as the engine's output source
    // shows.
    OBSSourceAutoRelease output = obs_get_output_source(0);
    EXPECT_EQ(output.Get(), manager().sceneSourcePtr(2));

    // A new reference for the caller; the registry's own stays.
    obs_source_t *resolved = manager().sourcePtr(first.sourceHandle());
    ASSERT_NE(resolved, nullptr);
    // Releasing the caller's reference leaves the source alive and still registered.
    obs_source_release(resolved);
    EXPECT_TRUE(first.isValid());
    OBSSourceAutoRelease stillThere = manager().sourcePtr(first.sourceHandle());
    EXPECT_NE(stillThere.Get(), nullptr);
}

// Start-up without a current scene: no front end published at all, and a
// front end that has none.
TEST_F(SceneRegistryTest, ReadyWithoutAMainSceneAndNoScenesBeforeReady)
{
    // Both passes share one fixture. The second reuses the engine started in the first and only
    // adds a front end whose current scene was never set.
    for (const bool frontEnd : {false, true}) {
        SCOPED_TRACE(frontEnd ? "front end without a scene" : "no front end");
        if (!frontEnd) {
            startEngine();
            ASSERT_FALSE(HasFatalFailure());
            // Before onObsInitialized, scene creation is refused with a warning.
            EXPECT_FALSE(manager().createScene("early", VXSceneType::Main).isValid());
            EXPECT_EQ(log.count(QtWarningMsg, "[VXOBSManager] createScene called before ready, name: \"early\""),
                      1);
        } else {
            publishFrontEnd(false);
        }
        log.clear();
        QSignalSpy ready(&manager(), &VXOBSManager::obsReady);
        manager().onObsInitialized();
        EXPECT_TRUE(manager().isReady());
        EXPECT_EQ(ready.count(), 1);
        // Both a missing front end and one without a scene log the same critical line, yet the
        // registry still becomes ready with no active scene.
        EXPECT_EQ(log.count(QtCriticalMsg, "[VXOBSManager] onObsInitialized: GetCurrentScene returned null"), 1);
        EXPECT_FALSE(manager().activeScene().isValid());
        EXPECT_EQ(manager().activeScene().handle(), -1);
    }
    // Once the registry is ready, the first created scene takes handle 0, since no main scene was
    // registered.
    EXPECT_EQ(manager().createScene("later", VXSceneType::Main).handle(), 0);
}

TEST_F(SceneRegistryTest, DestroyedActiveSceneFailsSoftly)
{
    const int main = startRegistry();
    ASSERT_FALSE(HasFatalFailure());
    manager().addCameraSource(main, 0, "vxcam-0", kCameraType);
    const int before = itemCount(mainScene);
    manager().destroyScene(main);
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager] destroyScene handle: 0"), 1);

    log.clear();
    // The active handle stays 0 even though it no longer resolves to a scene.
    const VXOBSScene active = manager().activeScene();
    EXPECT_EQ(active.handle(), main);
    EXPECT_FALSE(active.isValid());
    // These three calls through the destroyed handle log "invalid sceneHandle" three times in all,
    // and none of them changes the scene.
    EXPECT_FALSE(manager().addCameraSource(main, "vxcam-1", kCameraType).isValid());
    manager().createLoadingOverlay(main);
    manager().applyRenderState(main, 0, CamRenderState{1280, 720});
    EXPECT_EQ(log.count(QtCriticalMsg, "[VXOBSManager] invalid sceneHandle: 0"), 3);
    EXPECT_EQ(itemCount(mainScene), before);
    // The engine scene itself is only released, not emptied.
    EXPECT_EQ(before, 1);

    // A second destruction only warns that the handle is invalid.
    manager().destroyScene(main);
    EXPECT_EQ(log.count(QtWarningMsg, "[VXOBSManager] destroyScene: invalid handle: 0"), 1);
}

TEST_F(SceneRegistryTest, SameCameraTwiceIsFoundAgain)
{
    const int main = startRegistry();
    ASSERT_FALSE(HasFatalFailure());
    const VXOBSSource first = manager().addCameraSource(main, 0, "vxcam-A", kCameraType);
    ASSERT_TRUE(first.isValid());
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager] addCameraSource: new source uuid:"), 1);

    // The same name is found again through its recorded UUID, with no new source, item or creation
    // log.
    const VXOBSSource again = manager().addCameraSource(main, 0, "vxcam-A", kCameraType);
    EXPECT_EQ(again.sourceHandle(), first.sourceHandle());
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager] addCameraSource: reuse by UUID, name: \"vxcam-A\""), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager] addCameraSource: new source uuid:"), 1);
    EXPECT_EQ(itemCount(mainScene), 1);
    EXPECT_EQ(manager().getSourceByCamIndex(main, 0).sourceHandle(), first.sourceHandle());
    EXPECT_EQ(manager().findSource(main, "vxcam-A").sourceHandle(), first.sourceHandle());
}

TEST_F(SceneRegistryTest, StaleUuidIsClearedAndTheNextSourceGetsANewHandle)
{
    const int main = startRegistry();
    ASSERT_FALSE(HasFatalFailure());
    const VXOBSSource first = manager().addCameraSource(main, 0, "vxcam-B", kCameraType);
    ASSERT_TRUE(first.isValid());
    {
        OBSSourceAutoRelease source = manager().sourcePtr(first.sourceHandle());
        ASSERT_TRUE(source);
        // Removed from the engine: its UUID no longer resolves.
        obs_source_remove(source);
    }

    // The recorded UUID no longer resolves, so the entry is cleared and a new source is created
    // with a higher handle. The camera index then points to the new source.
    const VXOBSSource next = manager().addCameraSource(main, 0, "vxcam-B", kCameraType);
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager] addCameraSource: stale UUID for name: \"vxcam-B\" , clearing"),
              1);
    ASSERT_TRUE(next.isValid());
    EXPECT_GT(next.sourceHandle(), first.sourceHandle());
    EXPECT_FALSE(first.isValid());
    EXPECT_TRUE(manager().sourceUuid(first.sourceHandle()).isEmpty());
    EXPECT_EQ(manager().getSourceByCamIndex(main, 0).sourceHandle(), next.sourceHandle());
}

TEST_F(SceneRegistryTest, SourceFoundByNameInTheEngineIsRegisteredWithoutAnItem)
{
    const int main = startRegistry();
    ASSERT_FALSE(HasFatalFailure());
    // Created outside the registry, with no item in any scene.
    OBSSourceAutoRelease outside = obs_source_create(kCameraType, "vxcam-outside", nullptr, nullptr);
    ASSERT_TRUE(outside);

    // Found by its engine name and registered with that source's UUID, but no scene item is added.
    const VXOBSSource found = manager().addCameraSource(main, 7, "vxcam-outside", kCameraType);
    EXPECT_TRUE(found.isValid());
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager] addCameraSource: reuse by name: \"vxcam-outside\""), 1);
    EXPECT_EQ(manager().sourceUuid(found.sourceHandle()), QString::fromUtf8(obs_source_get_uuid(outside)));
    EXPECT_EQ(itemCount(mainScene), 0);
}

TEST_F(SceneRegistryTest, CameraIndexMovesToTheSourceItWasRecordedFor)
{
    const int main = startRegistry();
    ASSERT_FALSE(HasFatalFailure());
    const VXOBSSource byOne = manager().addCameraSource(main, 1, "vxcam-C", kCameraType);
    // The same source under a new camera index: the index recorded for it moves from 1 to 3, and
    // looking up 1 fails with a critical line.
    const VXOBSSource byThree = manager().addCameraSource(main, 3, "vxcam-C", kCameraType);
    ASSERT_TRUE(byThree.isValid());
    EXPECT_EQ(byThree.sourceHandle(), byOne.sourceHandle());
    EXPECT_EQ(log.count(QtInfoMsg, QString("[VXOBSManager] addCameraSource: drop stale camIndex 1 for handle %1")
                                       .arg(byOne.sourceHandle())),
              1);
    EXPECT_FALSE(manager().hasCamIndex(1));
    EXPECT_TRUE(manager().hasCamIndex(3));

    log.clear();
    EXPECT_FALSE(manager().getSourceByCamIndex(main, 1).isValid());
    EXPECT_EQ(log.count(QtCriticalMsg, "[VXOBSManager] getSourceByCamIndex: camIndex not found: 1"), 1);
    EXPECT_EQ(manager().getSourceByCamIndex(main, 3).sourceHandle(), byOne.sourceHandle());
}

TEST_F(SceneRegistryTest, ClearSourceFrame)
{
    const int main = startRegistry();
    ASSERT_FALSE(HasFatalFailure());
    const VXOBSSource camera = manager().addCameraSource(main, 0, "vxcam-D", kCameraType);
    manager().clearSourceFrame(main, camera.sourceHandle());
    EXPECT_EQ(log.count(QtInfoMsg, QString("[VXOBSManager] clearSourceFrame: async texture deactivated, handle: %1 "
                                           "name: vxcam-D")
                                       .arg(camera.sourceHandle())),
              1);

    log.clear();
    // For the unknown handle 42, the handle check logs a critical line and the method then adds
    // its own warning, two lines in all.
    manager().clearSourceFrame(main, 42);
    ASSERT_EQ(log.entries().size(), 2);
    EXPECT_EQ(log.entries()[0].type, QtCriticalMsg);
    EXPECT_EQ(log.entries()[0].text, "[VXOBSManager] invalid sourceHandle: 42");
    EXPECT_EQ(log.entries()[1].type, QtWarningMsg);
    EXPECT_EQ(log.entries()[1].text, "[VXOBSManager] clearSourceFrame: source not found, handle: 42");
}

namespace {

// One render state and the item transform it must produce: scale, position, rotation in degrees,
// and crop in source pixels.
struct Placement
{
    const char *name;
    CamRenderState state;
    vec2 scale;
    vec2 pos;
    float rotation;
    obs_sceneitem_crop crop;
};

// Only the source size is set; every other field keeps CamRenderState's default.
CamRenderState camera(int width, int height)
{
    CamRenderState state;
    state.srcWidth = width;
    state.srcHeight = height;
    return state;
}

// A 1920 by 1080 source, the canvas size, with one change applied by the lambda.
template <typename Change>
CamRenderState fullHd(Change change)
{
    CamRenderState state = camera(1920, 1080);
    change(state);
    return state;
}

vec2 v(float x, float y)
{
    vec2 value;
    vec2_set(&value, x, y);
    return value;
}

} // namespace

// One camera placed again and again: every state starts from a clean item.
TEST_F(SceneRegistryTest, RenderStatePlacesTheItem)
{
    const int main = startRegistry();
    ASSERT_FALSE(HasFatalFailure());
    const VXOBSSource source = manager().addCameraSource(main, 0, "vxcam-E", kCameraType);
    ASSERT_TRUE(source.isValid());
    obs_sceneitem_t *item = manager().sceneItemPtr(main, source.sourceHandle());
    ASSERT_NE(item, nullptr);

    // Expected transforms on the 1920 by 1080 canvas. 640x480 scales by 1080/480 = 2.25 to 1440
    // wide and is centred at x = (1920 - 1440) / 2 = 240. A quarter turn scales by 1080/1920 =
    // 0.5625, giving 607.5 wide once turned, centred from x 656.25 to 1263.75. The item's origin
    // is at 1263.75, 0 for 90 and at 656.25, 1080 for -90 and 270. Zoom 2 crops a quarter from
    // each side, 480 and 270, and scales the remaining 960 by 540 up by 2.
    const Placement placements[] = {
        {"1280x720", camera(1280, 720), v(1.5f, 1.5f), v(0, 0), 0, {0, 0, 0, 0}},
        {"640x480", camera(640, 480), v(2.25f, 2.25f), v(240, 0), 0, {0, 0, 0, 0}},
        {"rotation 90", fullHd([](auto &s) { s.rotation = 90; }), v(0.5625f, 0.5625f), v(1263.75f, 0), 90,
         {0, 0, 0, 0}},
        {"rotation -90", fullHd([](auto &s) { s.rotation = -90; }), v(0.5625f, 0.5625f), v(656.25f, 1080), -90,
         {0, 0, 0, 0}},
        {"rotation 270", fullHd([](auto &s) { s.rotation = 270; }), v(0.5625f, 0.5625f), v(656.25f, 1080), 270,
         {0, 0, 0, 0}},
        {"rotation 180", fullHd([](auto &s) { s.rotation = 180; }), v(1, 1), v(1920, 1080), 180, {0, 0, 0, 0}},
        {"zoom 2", fullHd([](auto &s) { s.softZoom = 2; }), v(2, 2), v(0, 0), 0, {480, 270, 480, 270}},
        {"zoom 2 with area close-up", fullHd([](auto &s) {
             // With area close-up the soft zoom is not applied to the item: no scale and no crop.
             s.softZoom = 2;
             s.areaClip = true;
         }),
         v(1, 1), v(0, 0), 0, {0, 0, 0, 0}},
        {"zoom 2 in a PTZ window", fullHd([](auto &s) {
             // A centred PTZ window of half the size yields the same crop as plain zoom 2.
             s.softZoom = 2;
             s.virtualPtzEnabled = true;
             s.ptzX = s.ptzY = 0.25f;
             s.ptzW = s.ptzH = 0.5f;
         }),
         v(2, 2), v(0, 0), 0, {480, 270, 480, 270}},
        {"PTZ window without zoom", fullHd([](auto &s) {
             // Without zoom, the PTZ window leaves the item untouched.
             s.virtualPtzEnabled = true;
             s.ptzX = s.ptzY = 0.25f;
             s.ptzW = s.ptzH = 0.5f;
         }),
         v(1, 1), v(0, 0), 0, {0, 0, 0, 0}},
        {"PTZ window at the edge", fullHd([](auto &s) {
             // Zoom 4 keeps a quarter, 480 by 270, taken at the window's corner: left 0, top 0.75
             // x 1080 = 810, right 1920 - 480 = 1440, bottom 0.
             s.softZoom = 4;
             s.virtualPtzEnabled = true;
             s.ptzX = 0.0f;
             s.ptzY = 0.75f;
             s.ptzW = s.ptzH = 0.25f;
         }),
         v(4, 4), v(0, 0), 0, {0, 810, 1440, 0}},
        {"horizontal mirror", fullHd([](auto &s) { s.hFlip = true; }), v(-1, 1), v(1920, 0), 0, {0, 0, 0, 0}},
        {"vertical mirror", fullHd([](auto &s) { s.vFlip = true; }), v(1, -1), v(0, 1080), 0, {0, 0, 0, 0}},
        {"rotation 90 mirrored", fullHd([](auto &s) {
             // Mirroring a quarter turn negates the x scale and moves the origin to y 1080.
             s.rotation = 90;
             s.hFlip = true;
         }),
         v(-0.5625f, 0.5625f), v(1263.75f, 1080), 90, {0, 0, 0, 0}},
    };
    // Each state is applied over the previous one, so the expected values also prove nothing
    // lingers, such as a crop after a zoom.
    for (const Placement &p : placements) {
        SCOPED_TRACE(p.name);
        manager().applyRenderState(main, source.sourceHandle(), p.state);
        vec2 scale;
        vec2 pos;
        obs_sceneitem_get_scale(item, &scale);
        obs_sceneitem_get_pos(item, &pos);
        obs_sceneitem_crop crop;
        obs_sceneitem_get_crop(item, &crop);
        EXPECT_NEAR(scale.x, p.scale.x, 1e-4);
        EXPECT_NEAR(scale.y, p.scale.y, 1e-4);
        EXPECT_NEAR(pos.x, p.pos.x, 1e-3);
        EXPECT_NEAR(pos.y, p.pos.y, 1e-3);
        EXPECT_FLOAT_EQ(obs_sceneitem_get_rot(item), p.rotation);
        EXPECT_EQ(crop.left, p.crop.left);
        EXPECT_EQ(crop.top, p.crop.top);
        EXPECT_EQ(crop.right, p.crop.right);
        EXPECT_EQ(crop.bottom, p.crop.bottom);
    }
}

TEST_F(SceneRegistryTest, ItemInfoRoundTripsAndSingleFieldsKeepTheRest)
{
    const int main = startRegistry();
    ASSERT_FALSE(HasFatalFailure());
    const VXOBSSource source = manager().addCameraSource(main, 0, "vxcam-F", kCameraType);
    obs_sceneitem_t *item = manager().sceneItemPtr(main, source.sourceHandle());
    ASSERT_NE(item, nullptr);

    // A snapshot of every transform and crop value the engine holds for the item, so a round trip
    // can be compared in one check.
    auto engineState = [item] {
        obs_transform_info transform;
        obs_sceneitem_get_info(item, &transform);
        obs_sceneitem_crop crop;
        obs_sceneitem_get_crop(item, &crop);
        return std::make_tuple(transform.pos.x, transform.pos.y, transform.scale.x, transform.scale.y,
                               transform.rot, crop.left, crop.top, crop.right, crop.bottom);
    };

    CamRenderState mirrored = camera(1920, 1080);
    mirrored.hFlip = true;
    mirrored.vFlip = true;
    mirrored.softZoom = 2;
    // Mirrored both ways with zoom 2: info reports the flips as flags alongside a positive scale
    // of 2, and a position of 0, 0.
    manager().applyRenderState(main, source.sourceHandle(), mirrored);
    const auto placed = engineState();
    const SceneItemInfo info = source.info();
    EXPECT_TRUE(info.hFlip);
    EXPECT_TRUE(info.vFlip);
    EXPECT_FLOAT_EQ(info.scaleX, 2.0f);
    EXPECT_FLOAT_EQ(info.scaleY, 2.0f);
    EXPECT_FLOAT_EQ(info.posX, 0.0f);
    EXPECT_FLOAT_EQ(info.posY, 0.0f);
    EXPECT_EQ(info.cropLeft, 480);
    EXPECT_EQ(info.cropBottom, 270);
    // Writing the same info back leaves every engine value as it was.
    source.setInfo(info);
    EXPECT_EQ(engineState(), placed);

    manager().applyRenderState(main, source.sourceHandle(), fullHd([](auto &s) { s.hFlip = true; }));
    // Setting only the crop keeps the mirrored position and the negative scale.
    source.setCrop(10, 20, 30, 40);
    vec2 pos;
    obs_sceneitem_get_pos(item, &pos);
    EXPECT_FLOAT_EQ(pos.x, 1920);
    EXPECT_FLOAT_EQ(pos.y, 0);
    obs_sceneitem_crop crop;
    obs_sceneitem_get_crop(item, &crop);
    EXPECT_EQ(crop.left, 10);
    EXPECT_EQ(crop.bottom, 40);
    vec2 scale;
    obs_sceneitem_get_scale(item, &scale);
    EXPECT_FLOAT_EQ(scale.x, -1);

    // setPos takes the unmirrored position: x 100 becomes 100 + 1920 = 2020 in the engine, while
    // the item stays mirrored.
    source.setPos(100, 50);
    obs_sceneitem_get_pos(item, &pos);
    EXPECT_FLOAT_EQ(pos.x, 2020);
    EXPECT_FLOAT_EQ(pos.y, 50);

    // Visibility reads the same through the source handle and the engine item.
    source.setVisible(false);
    EXPECT_FALSE(source.isVisible());
    EXPECT_FALSE(obs_sceneitem_visible(item));

    // An invalid source reads as an untouched item.
    const SceneItemInfo none = VXOBSSource().info();
    EXPECT_EQ(none.scaleX, 1.0f);
    EXPECT_EQ(none.scaleY, 1.0f);
    EXPECT_FALSE(none.hFlip);
    EXPECT_EQ(none.posX, 0.0f);
    EXPECT_EQ(none.cropLeft, 0);
}
