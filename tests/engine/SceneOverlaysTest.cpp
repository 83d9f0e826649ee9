// The loading animation and the test pattern beside the cameras, and the
// scene dump.

#include "SceneRegistrySupport.h"

#include "app/code/FileStore/FileStoreManager.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>

#include <cstdlib>

using namespace tavro::test::engine;
using tavro::test::regionHasColour;
using tavro::test::SolidFrame;

namespace {

// This is where createLoadingOverlay extracts the animation from the resources; a file already
// there is used as it stands.
QString extractedGifPath()
{
    return QDir(FileStoreManager::getCachesPath()).filePath("tavro_loading.gif");
}

// Returns an empty array when the file cannot be opened, so the caller also checks that the result
// is non-empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SceneOverlays : public SceneRegistryTest
{
protected:
    // Clears the pattern variable, so a case that set it leaves nothing for the next one.
    void TearDown() override
    {
        unsetenv("TAVRO_TEST_PATTERN");
        SceneRegistryTest::TearDown();
    }

    // Scene handle 0 is the main scene, the first one startRegistry registers.
    obs_sceneitem_t *itemOf(int sourceHandle) { return manager().sceneItemPtr(0, sourceHandle); }
};

} // namespace

TEST_F(SceneOverlays, LoadingOverlayStartsHiddenInTheMiddleAndShowsOnTop)
{
    const int main = startRegistry();
    ASSERT_FALSE(HasFatalFailure());
    log.clear();
    // Before the overlay exists, show and hide do nothing and write no log line.
    manager().showLoadingOverlay(main);
    manager().hideLoadingOverlay(main);
    EXPECT_TRUE(log.entries().isEmpty());

    // The first creation copies the resource GIF into the caches folder and logs both the resource
    // check and the target path.
    manager().createLoadingOverlay(main);
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager] createLoadingOverlay: QRC exists: true target:"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager] createLoadingOverlay: GIF path:"), 1);
    EXPECT_EQ(readAll(extractedGifPath()), readAll(":/res/data/image/gif/loading.gif"));
    EXPECT_FALSE(readAll(extractedGifPath()).isEmpty());

    const int handle = VXOBSManagerTestAccess::loadingOverlayHandle(manager());
    // The overlay is the scene's first source, so its source handle is 0.
    ASSERT_EQ(handle, 0);
    obs_sceneitem_t *overlay = itemOf(handle);
    ASSERT_NE(overlay, nullptr);
    // The overlay starts hidden, at the position read back from the engine item.
    EXPECT_FALSE(obs_sceneitem_visible(overlay));
    vec2 pos;
    obs_sceneitem_get_pos(overlay, &pos);
    EXPECT_FLOAT_EQ(pos.x, 920);
    EXPECT_FLOAT_EQ(pos.y, 500);
    EXPECT_EQ(manager().findSource(main, "tavro_loading_overlay").sourceHandle(), handle);
    EXPECT_STREQ(obs_source_get_id(obs_sceneitem_get_source(overlay)), "image_source");

    // A second creation finds the existing overlay and adds no second item.
    manager().createLoadingOverlay(main);
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager] createLoadingOverlay: already created"), 1);
    EXPECT_EQ(itemCount(mainScene), 1);

    // A camera opened later lies above until the overlay is shown.
    manager().addCameraSource(main, 0, "vxcam-0", "vx_video_input");
    EXPECT_FALSE(isOnTop(mainScene, overlay));
    // Showing also raises the overlay above the camera; hiding only clears its visibility.
    manager().showLoadingOverlay(main);
    EXPECT_TRUE(obs_sceneitem_visible(overlay));
    EXPECT_TRUE(isOnTop(mainScene, overlay));
    manager().hideLoadingOverlay(main);
    EXPECT_FALSE(obs_sceneitem_visible(overlay));
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager] showLoadingOverlay"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager] hideLoadingOverlay"), 1);

    log.clear();
    // The dump lists every source of the scene with its item state. Here it shows the overlay's
    // position and scale unchanged by the show and hide.
    manager().dumpSceneSources(main, "after hide");
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager] dumpSceneSources( \"after hide\" ) scene: 0 sourceCount: 2"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager]   handle: 0 name: \"tavro_loading_overlay\" hasItem: true "
                                   "visible: false pos: 920 , 500 scale: 1 , 1 srcSize:"),
              1)
        << log.matching(QtInfoMsg, "handle:").join("\n").toStdString();
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager]   handle: 1 name: \"vxcam-0\" hasItem: true visible: true"), 1);
}

// A file already at the extraction path is used unchanged: no resource check is logged, and the
// logged size is that of the file.
TEST_F(SceneOverlays, LeftoverAnimationFileIsUsedWithoutCopying)
{
    QFile leftover(extractedGifPath());
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    // The leftover is taken from the resources, so it holds a real animation the image source can
    // load.
    const QByteArray mine = readAll(":/res/data/image/gif/loading_gray.gif");
    ASSERT_FALSE(mine.isEmpty());
    leftover.write(mine);
    leftover.close();

    const int main = startRegistry();
    ASSERT_FALSE(HasFatalFailure());
    manager().createLoadingOverlay(main);
    EXPECT_EQ(log.count(QtInfoMsg, "QRC exists:"), 0);
    EXPECT_EQ(log.count(QtInfoMsg, QString("[VXOBSManager] createLoadingOverlay: GIF path: \"%1\" fileSize: %2")
                                       .arg(extractedGifPath())
                                       .arg(mine.size())),
              1);
    EXPECT_EQ(readAll(extractedGifPath()), mine);
    EXPECT_NE(VXOBSManagerTestAccess::loadingOverlayHandle(manager()), -1);
}

TEST_F(SceneOverlays, TestPatternCoversTheCanvasAboveLaterCameras)
{
    const QString pattern = QDir(FileStoreManager::getCachesPath()).filePath("pattern.png");
    // A solid red image whose size differs from the canvas, so only the stretch bounds can make it
    // cover the canvas.
    QImage red(64, 36, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    ASSERT_TRUE(red.save(pattern));
    // createTestPatternOverlay reads the image path from this variable.
    setenv("TAVRO_TEST_PATTERN", pattern.toUtf8().constData(), 1);

    // The scene is rendered here, so the main scene reaches the canvas and the picture can be
    // sampled.
    const int main = startRegistry(true);
    ASSERT_FALSE(HasFatalFailure());
    manager().createTestPatternOverlay(main);
    const int handle = VXOBSManagerTestAccess::testPatternHandle(manager());
    ASSERT_NE(handle, -1);
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager] createTestPatternOverlay: created, handle: 0 canvas: 1920 x 1080"),
              1);
    obs_sceneitem_t *item = itemOf(handle);
    ASSERT_NE(item, nullptr);
    // The pattern is stretched to the full 1920 by 1080 canvas, whatever the image size.
    EXPECT_EQ(obs_sceneitem_get_bounds_type(item), OBS_BOUNDS_STRETCH);
    vec2 bounds;
    obs_sceneitem_get_bounds(item, &bounds);
    EXPECT_FLOAT_EQ(bounds.x, 1920);
    EXPECT_FLOAT_EQ(bounds.y, 1080);

    // A camera added after the pattern still lies below it.
    const VXOBSSource camera = manager().addCameraSource(main, 0, "vxcam-0", "vx_video_input");
    ASSERT_TRUE(camera.isValid());
    EXPECT_TRUE(isOnTop(mainScene, item));
    OBSSourceAutoRelease cameraSource = manager().sourcePtr(camera.sourceHandle());
    const SolidFrame green(VIDEO_FORMAT_BGRA, 64, 36, 0, 255, 0);
    // A green frame goes into the camera; if the camera lay on top, the canvas would show green
    // rather than red.
    obs_source_output_video2(cameraSource, green.frame());

    const uint32_t width = engine->options().width;
    const uint32_t height = engine->options().height;
    // Waits for a picture whose whole canvas is red within a tolerance of 8 per channel.
    const auto picture = engine->waitForPicture([&](const tavro::test::ObsEngine::Picture &p) {
        return regionHasColour(p, 0, 0, width, height, {255, 0, 0}, 8);
    });
    EXPECT_TRUE(picture.has_value()) << "the pattern never covered the canvas";

    // A second creation is refused, with a log line.
    manager().createTestPatternOverlay(main);
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager] createTestPatternOverlay: already created"), 1);
}

TEST_F(SceneOverlays, MissingPatternFileCreatesNothing)
{
    const QString missing = QDir(FileStoreManager::getCachesPath()).filePath("no-such-pattern.png");
    setenv("TAVRO_TEST_PATTERN", missing.toUtf8().constData(), 1);
    const int main = startRegistry();
    ASSERT_FALSE(HasFatalFailure());
    log.clear();
    manager().createTestPatternOverlay(main);
    // A missing file produces exactly one critical line, and no engine source or scene item.
    ASSERT_EQ(log.entries().size(), 1);
    EXPECT_EQ(log.entries()[0].type, QtCriticalMsg);
    EXPECT_EQ(log.entries()[0].text,
              QString("[VXOBSManager] createTestPatternOverlay: pattern file not found: \"%1\"").arg(missing));
    EXPECT_EQ(VXOBSManagerTestAccess::testPatternHandle(manager()), -1);
    OBSSourceAutoRelease none = obs_get_source_by_name("TAVRO Test Pattern");
    EXPECT_FALSE(none);
    EXPECT_EQ(itemCount(mainScene), 0);

    // Unset is the normal case and silent.
    unsetenv("TAVRO_TEST_PATTERN");
    manager().createTestPatternOverlay(main);
    // Without the variable nothing is logged, so the count stays at the one line from before.
    EXPECT_EQ(log.entries().size(), 1);
}

TEST_F(SceneOverlays, DumpOfAnUnknownSceneLogsOnlyThatLine)
{
    startRegistry();
    ASSERT_FALSE(HasFatalFailure());
    log.clear();
    // Handle 5 was never registered, so only the not-found line is written and no source lines
    // follow it.
    manager().dumpSceneSources(5, "probe");
    ASSERT_EQ(log.entries().size(), 1);
    EXPECT_EQ(log.entries()[0].text, "[VXOBSManager] dumpSceneSources( \"probe\" ): scene not found: 5");
}
