// The media engine's front end started as the program starts it: the two
// stages with their files and failures, the video reset with its colour
// keys and sizes, the canvas slots, the preview items' registration, the
// diagnostics and the teardown. The adapter hand-over is in
// EngineAdapterTest.cpp.

#include "EngineFrontEndSupport.h"

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/model/setting/GlobalSettingManage.h"
#include "app/code/obs_core/CanvasPreviewItemBase.h"
#include "app/code/obs_core/EngineClock.h"
#include "support/ThreadGate.h"

#include <obs.hpp>

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <regex>
#include <thread>

using namespace tavro::test::engine;
using tavro::test::LogCapture;

namespace {

// A preview that records what the front end asks of it.
class RecordingPreviewItem : public CanvasPreviewItemBase
{
    Q_OBJECT
public:
    // Each initObsSide call appends its size here in order, so a test can tell how many resets
    // reached the preview and at what canvas size.
    QList<QSize> initCalls;

    // Records the size first and then reports success, so the front end always treats the
    // preview's set-up as done.
    bool initObsSide(int width, int height) override
    {
        initCalls.append(QSize(width, height));
        return true;
    }
    void shutdownObsSide() override {}

protected:
    // Hands back the node it was given, so the item draws nothing of its own.
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *) override { return node; }
};

// A raw video callback that ignores its frames. Adding it makes the engine's video count as in
// use, which is how these tests get a reset refused or stand in for running capture.
void noFrames(void *, video_data *) {}

} // namespace

// The signal and slots in their published order: other parts reach them by
// index through the meta-object.
TEST(EngineFrontEndMetaObject, ListsTheSignalAndSlotsInOrder)
{
    // methodOffset skips the methods inherited from QObject, so only VXOBSApp's own signal and
    // slots are counted and compared.
    const QMetaObject &meta = VXOBSApp::staticMetaObject;
    // Each default argument of a slot gives moc a separate entry, so TransitionToScene appears six
    // times, from the longest parameter list to the shortest.
    const char *const expected[] = {
        "obsInitialized()",
        "onAspectRatioChanged(AspectRatioType,AspectRatioType)",
        "onFpsChanged(int)",
        "onOBSCanvasResolution(std::pair<int,int>)",
        "setCanvasPreviewItem(CanvasPreviewItemBase*)",
        "setPtzFramePreviewItem(CanvasPreviewItemBase*)",
        "SaveProjectDeferred()",
        "SaveProject()",
        "SetCurrentScene(OBSSource,bool)",
        "SetCurrentScene(OBSSource)",
        "SetTransition(OBSSource)",
        "TransitionToScene(OBSSource,bool,bool,int,bool,bool)",
        "TransitionToScene(OBSSource,bool,bool,int,bool)",
        "TransitionToScene(OBSSource,bool,bool,int)",
        "TransitionToScene(OBSSource,bool,bool)",
        "TransitionToScene(OBSSource,bool)",
        "TransitionToScene(OBSSource)",
    };
    // The count is checked before the loop because any added or removed method shifts the indexes
    // that other parts look up.
    ASSERT_EQ(meta.methodCount() - meta.methodOffset(), int(std::size(expected)));
    // Compares each index from methodOffset onwards with its expected signature. Streaming i names
    // the slot that differs.
    for (int i = 0; i < int(std::size(expected)); ++i)
        EXPECT_EQ(meta.method(meta.methodOffset() + i).methodSignature(), QByteArray(expected[i])) << i;
}

// --- the first stage

struct UserIniCase
{
    // Printed by PrintTo as the label of the parameterised case.
    const char *name;
    const char *stored; // nullptr: no entry
    // The value expected for both Profile and SceneCollection after AppInit.
    const char *expected;
    // Whether AppInit must also overwrite ProfileDir and SceneCollectionFile with "Untitled". In
    // the cases below, only a stored empty value does so.
    bool writesFolderKey;
};

// Lets gtest show a case by its name instead of dumping its bytes.
void PrintTo(const UserIniCase &c, std::ostream *os)
{
    *os << c.name;
}

class EngineUserIni : public EngineFrontEnd, public ::testing::WithParamInterface<UserIniCase>
{
};

TEST_P(EngineUserIni, ProfileAndCollectionBecomeUntitledOnlyWhenEmpty)
{
    const UserIniCase &c = GetParam();
    // The folder keys start at "Keep" values, so any overwrite by AppInit shows up.
    std::string ini = "[Basic]\nProfileDir=KeepDir\nSceneCollectionFile=KeepFile\n";
    // With no stored value, the Profile and SceneCollection lines are left out entirely. The
    // "Empty" case differs because the key is present with an empty value.
    if (c.stored)
        ini += std::string("Profile=") + c.stored + "\nSceneCollection=" + c.stored + "\n";
    writeFile(configRoot() / "user.ini", ini);

    app.AppInit();

    config_t *user = app.userConfig();
    EXPECT_STREQ(config_get_string(user, "Basic", "Profile"), c.expected);
    EXPECT_STREQ(config_get_string(user, "Basic", "SceneCollection"), c.expected);
    EXPECT_STREQ(config_get_string(user, "Basic", "ProfileDir"), c.writesFolderKey ? "Untitled" : "KeepDir");
    EXPECT_STREQ(config_get_string(user, "Basic", "SceneCollectionFile"), c.writesFolderKey ? "Untitled" : "KeepFile");
    // config_has_user_value tells a stored value from a default. In "Missing", "Untitled" comes
    // back only as a default and nothing is written. In "Empty", the stored empty value is
    // replaced.
    EXPECT_EQ(config_has_user_value(user, "Basic", "Profile"), c.stored != nullptr);
    EXPECT_TRUE(config_get_bool(user, "Basic", "ConfigOnNewProfile"));
    // AppInit also creates the profiles and scenes folders under basic.
    EXPECT_TRUE(fs::is_directory(configRoot() / "basic" / "profiles"));
    EXPECT_TRUE(fs::is_directory(configRoot() / "basic" / "scenes"));
}

// Missing keeps the folder keys and reads "Untitled". Empty writes "Untitled" to all four keys.
// Set keeps "Studio" and the folder keys.
INSTANTIATE_TEST_SUITE_P(Cases, EngineUserIni,
                         ::testing::Values(UserIniCase{"Missing", nullptr, "Untitled", false},
                                           UserIniCase{"Empty", "", "Untitled", true},
                                           UserIniCase{"Set", "Studio", "Studio", false}));

TEST_F(EngineFrontEnd, FirstStageStartsTheEngineWithItsFoldersAndDatedLogFile)
{
    ASSERT_TRUE(app.initBeforeUI());
    EXPECT_TRUE(obs_initialized());

    const QString logDir = FileStoreManager::getLogPath();
    // The log path ends in a slash and is exported unchanged in TAVRO_OBS_LOG_DIR.
    EXPECT_TRUE(logDir.endsWith(QLatin1Char('/')));
    EXPECT_EQ(qEnvironmentVariable("TAVRO_OBS_LOG_DIR"), logDir);

    EXPECT_TRUE(fs::is_directory(configRoot() / "basic"));
    EXPECT_TRUE(fs::is_directory(engineLogFolder() / "crashes"));
    // Only regular files are counted, so the crashes folder is ignored. The first stage must have
    // made exactly one log file.
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(engineLogFolder())) {
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    }
    ASSERT_EQ(names.size(), 1u);
    // The file name must be the start time as year-month-day hour-minute-second, followed by .txt.
    EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(\d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.txt)"))) << names[0];
    // The engine's start-up messages are in the file, not in the Qt log.
    EXPECT_NE(engineLogText().find("CPU Name"), std::string::npos);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("CPU Name")), 0);
}

TEST_F(EngineFrontEnd, FolderThatCannotBeCreatedEndsTheFirstStageWithItsMessage)
{
    // A file where the engine's log folder must go.
    fs::create_directories(engineLogFolder().parent_path());
    // A regular file at the log folder's path makes creating that folder fail.
    writeFile(engineLogFolder(), "in the way");
    // The failure arrives as a thrown const char*, not as a false return. FAIL catches the case
    // where nothing is thrown.
    try {
        app.initBeforeUI();
        FAIL() << "no failure raised";
    } catch (const char *message) {
        EXPECT_STREQ(message, "Failed to create required user directories");
    }
    // One critical line is logged, and libobs is not started after the failure.
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("[OBS] Failed to create directory")), 1);
    EXPECT_FALSE(obs_initialized());
}

// --- the second stage

TEST_F(EngineFrontEnd, SecondStageSetsEverythingUpBeforeItSignals)
{
    ASSERT_TRUE(app.initBeforeUI());
    VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();
    // The resolution is set on the bus before the second stage, so the stage must apply it itself.
    bus->setOBSCanvasResolution({1280, 720});
    RecordingPreviewItem canvas;
    // Registered before any reset, the canvas is only stored at this point and gets its sizes
    // during initAfterUI.
    app.setCanvasPreviewItem(&canvas);

    std::optional<obs_video_info> atSignal;
    // Copies the video info at the moment obsInitialized fires, so the test can see what had
    // already happened by then.
    QObject::connect(&app, &VXOBSApp::obsInitialized, &app, [&] { atSignal = videoInfo(); });
    ASSERT_TRUE(app.initAfterUI());

    EXPECT_TRUE(app.isObsInitialized());
    ASSERT_TRUE(atSignal);
    EXPECT_EQ(atSignal->base_width, 1280u) << "the signal follows the canvas-resolution reset";
    // Two inits: first at the engine's starting 1920x1080, then at 1280x720 after the resolution
    // reset that runs before the signal.
    EXPECT_EQ(canvas.initCalls, (QList<QSize>{QSize(1920, 1080), QSize(1280, 720)}));
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[CanvasPreview] notifyObsInitComplete")), 1);

    const std::string engineLog = engineLogText();
    EXPECT_NE(engineLog.find("==== Startup complete ==============================================="), std::string::npos);
    EXPECT_NE(engineLog.find("Created scene collection 'Untitled' (clean, Untitled.json)"), std::string::npos);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("Startup complete")), 0);
    // Every save block taken during start-up must have been released by the end.
    EXPECT_EQ(VXOBSAppTestAccess::saveBlockDepth(app), 0);
    // Runs the deferred save that was posted during start-up. Only after that does Untitled.json
    // exist.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(fs::exists(configRoot() / "basic" / "scenes" / "Untitled.json"));

    // The canvas settings are followed from now on.
    bus->setOBSCanvasFPS(60);
    // After the second stage, frame-rate changes on the bus reach the engine.
    EXPECT_EQ(videoInfo().fps_num, 60u);
}

TEST_F(EngineFrontEnd, EmptyCollectionNameFailsTheSecondStageAndConnectsNothing)
{
    ASSERT_TRUE(app.initBeforeUI());
    // An empty collection name set after the first stage makes the second stage fail.
    config_set_string(app.userConfig(), "Basic", "SceneCollection", "");
    QSignalSpy initialized(&app, &VXOBSApp::obsInitialized);

    EXPECT_FALSE(app.initAfterUI());
    EXPECT_FALSE(app.isObsInitialized());
    EXPECT_EQ(initialized.count(), 0);
    // Exactly one critical line is logged, with "unknown error" as its reason.
    EXPECT_EQ(log.matching(QtCriticalMsg, QStringLiteral("OBS initialization failed")),
              QStringList{QStringLiteral("OBS initialization failed: unknown error")});

    // The bus connections were never made: neither change logs a "Forced" line, and the engine
    // stays at 30 fps.
    VXGlobalSignalSlot::getInstance()->setOBSCanvasFPS(48);
    VXGlobalSignalSlot::getInstance()->setOBSCanvasResolution({1280, 720});
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("Forced")), 0);
    EXPECT_EQ(videoInfo().fps_num, 30u);
}

TEST(EngineVideoFailure, EachResetResultHasItsStartUpMessage)
{
    // Two codes share one message. The double spaces and line breaks are part of the expected
    // text.
    const std::pair<int, const char *> cases[] = {
        {OBS_VIDEO_MODULE_NOT_FOUND, "Failed to initialize video:  Graphics module not found"},
        {OBS_VIDEO_INVALID_PARAM, "Failed to initialize video:  Invalid parameters"},
        {OBS_VIDEO_NOT_SUPPORTED,
         "Failed to initialize video:\n\nRequired graphics API functionality not found.  Your GPU may not be "
         "supported."},
        {OBS_VIDEO_CURRENTLY_ACTIVE,
         "Failed to initialize video.  Your GPU may not be supported, or your graphics drivers may need to be "
         "updated."},
        {OBS_VIDEO_FAIL,
         "Failed to initialize video.  Your GPU may not be supported, or your graphics drivers may need to be "
         "updated."},
    };
    for (const auto &[ret, message] : cases)
        EXPECT_STREQ(videoResetFailureMessage(ret), message) << ret;
}

// --- the video reset

TEST_F(EngineFrontEnd, ColourKeysMapWithTheirCaseRules)
{
    startEngine();
    struct Case
    {
        const char *format, *space, *range, *scale;
        video_format expectedFormat;
        video_colorspace expectedSpace;
        video_range_type expectedRange;
        obs_scale_type expectedScale;
    };
    // Format, range and scale match regardless of case ("nv12", "FULL"). Colour space does not:
    // "2100pq" and "709 " with a trailing space both give sRGB, while "2100PQ" gives PQ. An empty
    // range gives partial, "point" and an empty scale give bicubic, and "RGB" gives BGRA.
    const Case cases[] = {
        {"nv12", "601", "full", "Lanczos", VIDEO_FORMAT_NV12, VIDEO_CS_601, VIDEO_RANGE_FULL, OBS_SCALE_LANCZOS},
        {"I420", "709", "Full", "bilinear", VIDEO_FORMAT_I420, VIDEO_CS_709, VIDEO_RANGE_FULL, OBS_SCALE_BILINEAR},
        {"i444", "2100pq", "Partial", "AREA", VIDEO_FORMAT_I444, VIDEO_CS_SRGB, VIDEO_RANGE_PARTIAL, OBS_SCALE_AREA},
        {"P010", "2100PQ", "limited", "bicubic", VIDEO_FORMAT_P010, VIDEO_CS_2100_PQ, VIDEO_RANGE_PARTIAL,
         OBS_SCALE_BICUBIC},
        {"I010", "2100HLG", "", "point", VIDEO_FORMAT_I010, VIDEO_CS_2100_HLG, VIDEO_RANGE_PARTIAL, OBS_SCALE_BICUBIC},
        {"RGB", "709 ", "FULL", "", VIDEO_FORMAT_BGRA, VIDEO_CS_SRGB, VIDEO_RANGE_FULL, OBS_SCALE_BICUBIC},
    };
    config_t *basic = app.basicConfig();
    for (const Case &c : cases) {
        config_set_string(basic, "Video", "ColorFormat", c.format);
        config_set_string(basic, "Video", "ColorSpace", c.space);
        config_set_string(basic, "Video", "ColorRange", c.range);
        config_set_string(basic, "Video", "ScaleType", c.scale);
        // Every case resets the same running engine, reading the Video keys just written to
        // basicConfig.
        ASSERT_EQ(app.ResetVideo(), OBS_VIDEO_SUCCESS) << c.format;
        const obs_video_info ovi = videoInfo();
        EXPECT_EQ(ovi.output_format, c.expectedFormat) << c.format;
        EXPECT_EQ(ovi.colorspace, c.expectedSpace) << '"' << c.space << '"';
        EXPECT_EQ(ovi.range, c.expectedRange) << c.range;
        EXPECT_EQ(ovi.scale_type, c.expectedScale) << c.scale;
        // These two values stay the same whatever the keys say.
        EXPECT_STREQ(ovi.graphics_module, "libobs-opengl");
        EXPECT_EQ(ovi.fps_den, 1u);
    }
}

TEST_F(EngineFrontEnd, SizesFollowTheAspectRatioAndFallBackBelowThirtyTwo)
{
    startEngine();
    struct Case
    {
        const char *name;
        bool portrait;
        uint32_t baseW, baseH, outW, outH;
        // Sizes expected in the engine after the reset. Portrait swaps width and height.
        uint32_t engineBaseW, engineBaseH, engineOutW, engineOutH;
        const char *storedBase;   // "BaseCX" stored, or nullptr
        const char *storedOutput; // "OutputCX" stored, or nullptr
    };
    // For "tiny", 16 is below 32, so base and output fall back to 1920x1080 and 1920 is written to
    // both keys. For "narrow output", the 31-wide output alone falls back to the 1280x720 base,
    // and only OutputCX is written.
    const Case cases[] = {
        {"landscape", false, 1920, 1080, 1280, 720, 1920, 1080, 1280, 720, nullptr, nullptr},
        {"portrait", true, 1920, 1080, 1920, 1080, 1080, 1920, 1080, 1920, nullptr, nullptr},
        {"tiny", false, 16, 16, 16, 16, 1920, 1080, 1920, 1080, "1920", "1920"},
        {"narrow output", false, 1280, 720, 31, 720, 1280, 720, 1280, 720, nullptr, "1280"},
    };
    GlobalSettingManage *settings = GlobalSettingManage::getInstance();
    for (const Case &c : cases) {
        // Both keys are removed on each pass, so stored() shows only what this reset wrote.
        config_remove_value(app.basicConfig(), "Video", "BaseCX");
        config_remove_value(app.basicConfig(), "Video", "OutputCX");
        settings->updateAspectRatio(AspectRatioType(c.portrait ? 1 : 0), false);
        VXOBSAppTestAccess::setCanvas(app, c.baseW, c.baseH, c.outW, c.outH);
        ASSERT_EQ(app.ResetVideo(), OBS_VIDEO_SUCCESS) << c.name;
        const obs_video_info ovi = videoInfo();
        EXPECT_EQ(std::make_pair(ovi.base_width, ovi.base_height), std::make_pair(c.engineBaseW, c.engineBaseH))
            << c.name;
        EXPECT_EQ(std::make_pair(ovi.output_width, ovi.output_height), std::make_pair(c.engineOutW, c.engineOutH))
            << c.name;
        // The pending size must follow the output size the engine actually got, including after a
        // fallback.
        EXPECT_EQ(VXOBSAppTestAccess::pending(app), std::make_pair(int32_t(c.engineOutW), int32_t(c.engineOutH)))
            << c.name;
        // Gives "(none)" when the key has no user value, so a default is not mistaken for a write.
        const auto stored = [&](const char *key) {
            return config_has_user_value(app.basicConfig(), "Video", key)
                       ? std::string(config_get_string(app.basicConfig(), "Video", key))
                       : std::string("(none)");
        };
        EXPECT_EQ(stored("BaseCX"), c.storedBase ? c.storedBase : "(none)") << c.name;
        EXPECT_EQ(stored("OutputCX"), c.storedOutput ? c.storedOutput : "(none)") << c.name;
    }
    // The settings object is a singleton, so landscape is restored for the tests that follow.
    settings->updateAspectRatio(AspectRatioType(0), false);
}

TEST_F(EngineFrontEnd, ActiveVideoRefusesTheResetAndTellsNoPreview)
{
    startEngine();
    ASSERT_EQ(app.ResetVideo(), OBS_VIDEO_SUCCESS);
    RecordingPreviewItem canvas;
    app.setCanvasPreviewItem(&canvas);
    // After a successful reset, registration inits the canvas at once.
    ASSERT_EQ(canvas.initCalls.size(), 1);
    // The log is cleared so that only the refused reset's messages are counted.
    log.clear();

    // A raw consumer makes the video active, and the reset below is refused.
    obs_add_raw_video_callback(nullptr, noFrames, nullptr);
    VXOBSAppTestAccess::setCanvas(app, 1280, 720, 1280, 720);
    EXPECT_EQ(app.ResetVideo(), OBS_VIDEO_CURRENTLY_ACTIVE);
    // Removed so that later resets in the test run can succeed.
    obs_remove_raw_video_callback(noFrames, nullptr);

    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("Tried to reset when already active")), 1);
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("[GpuSelect] *** ResetVideo 被拒绝(OBS_VIDEO_CURRENTLY_ACTIVE)：ovi.adapter=0 未生效")), 1);
    // A refusal changes nothing: no read-back, no new preview init, and pending and base stay at
    // 1920x1080.
    EXPECT_EQ(resetLines(), 0) << "no read-back after a refusal";
    EXPECT_EQ(canvas.initCalls.size(), 1);
    EXPECT_EQ(VXOBSAppTestAccess::pending(app), std::make_pair(1920, 1080));
    EXPECT_EQ(videoInfo().base_width, 1920u);
}

// --- the canvas slots

TEST_F(EngineFrontEnd, ZeroSizedResolutionResetsNothing)
{
    startEngine();
    RecordingPreviewItem canvas;
    app.setCanvasPreviewItem(&canvas);
    // A zero in either dimension is rejected with a warning that gives the pair as logged.
    app.onOBSCanvasResolution({0, 720});
    app.onOBSCanvasResolution({1280, 0});
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("Invalid resluton  std::pair(0,720)")), 1);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("Invalid resluton  std::pair(1280,0)")), 1);
    // Neither call reaches a reset or the preview.
    EXPECT_EQ(resetLines(), 0);
    EXPECT_TRUE(canvas.initCalls.isEmpty());
}

TEST_F(EngineFrontEnd, FrameRateChangePausesRunningCaptureAroundTheReset)
{
    startEngine();
    ASSERT_EQ(app.ResetVideo(), OBS_VIDEO_SUCCESS);

    // Capture as the media controller runs it: a raw consumer of the video.
    QStringList calls;
    bool working = true;
    obs_add_raw_video_callback(nullptr, noFrames, nullptr);
    // The control holds a running query, a stop, a start with width and height, and a fourth
    // member left empty. The lambdas capture locals of this test.
    VXOBSApp::setCanvasCaptureControl({
        [&] { return working; },
        [&] {
            calls << QStringLiteral("stop");
            obs_remove_raw_video_callback(noFrames, nullptr);
            working = false;
        },
        [&](int width, int height) {
            // Start records the fps it sees, which shows the reset ran between stop and start.
            calls << QStringLiteral("start %1x%2 at %3 fps").arg(width).arg(height).arg(videoInfo().fps_num);
            obs_add_raw_video_callback(nullptr, noFrames, nullptr);
            working = true;
        },
        {},
    });

    app.onFpsChanged(60);
    // The order is stop, reset, then start; the start is given a 0x0 size.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("stop"), QStringLiteral("start 0x0 at 60 fps")}));
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("Forced FPS change to: 60")), 1);
    // Removes the callback that start added back.
    obs_remove_raw_video_callback(noFrames, nullptr);

    // Without capture running only the reset happens.
    working = false;
    calls.clear();
    app.onFpsChanged(25);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(videoInfo().fps_num, 25u);
    // Cleared so that no later call reaches lambdas holding this test's locals.
    VXOBSApp::setCanvasCaptureControl({});
}

TEST_F(EngineFrontEnd, PreviewItemsRegisteringAtEachStageGetWhatTheyNeed)
{
    // The canvas resolution the engine starts at.
    VXGlobalSignalSlot::getInstance()->setOBSCanvasResolution({1920, 1080});
    ASSERT_TRUE(app.initBeforeUI());
    RecordingPreviewItem canvas, ptz, lateCanvas, latePtz;

    // Before any reset: stored only; the PTZ item says it was skipped.
    app.setCanvasPreviewItem(&canvas);
    app.setPtzFramePreviewItem(&ptz);
    EXPECT_TRUE(canvas.initCalls.isEmpty());
    EXPECT_TRUE(ptz.initCalls.isEmpty());
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("[PtzPiP] setPtzFramePreviewItem: initObsSide SKIPPED (item=")), 1);
    // The skip warning reports a pending width of 0, since no reset has run yet.
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("pendingW= 0 )")), 1);

    ASSERT_TRUE(app.initAfterUI());
    // One reset: the canvas resolution is the one the engine was made at,
    // which takes no second reset.
    EXPECT_EQ(canvas.initCalls, QList<QSize>{QSize(1920, 1080)});
    EXPECT_EQ(ptz.initCalls, canvas.initCalls);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[PtzPiP] OBS init: calling initObsSide for ptzFramePreviewItem_ 1920 x 1080")), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("Forced resolution change")), 0);
    // One notify for each of the two items.
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("notifyObsInitComplete")), 2);

    // After the second stage: the size at once; only the PTZ item is told.
    // A canvas item made then (the camera pages come with the first camera)
    // has no width before the layout's pass: its scale is published when
    // the width comes, once.
    log.clear();
    VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();
    QSignalSpy scales(bus, &VXGlobalSignalSlot::previewScaleChanged);
    app.setCanvasPreviewItem(&lateCanvas);
    // A late canvas is inited at once but is not notified, and no PreviewScale warning is logged.
    EXPECT_EQ(lateCanvas.initCalls, QList<QSize>{QSize(1920, 1080)});
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("notifyObsInitComplete")), 0);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("[PreviewScale]")), 0);
    lateCanvas.setWidth(480);
    // With a base of 1920, width 480 gives 480 / 1920 = 0.25.
    EXPECT_FLOAT_EQ(bus->previewScale(), 0.25f);
    lateCanvas.setWidth(960);
    // The later 960 width does not republish, so the scale stays 0.25 and the signal fires once.
    EXPECT_FLOAT_EQ(bus->previewScale(), 0.25f);
    EXPECT_EQ(scales.count(), 1);
    app.setPtzFramePreviewItem(&latePtz);
    EXPECT_EQ(latePtz.initCalls, QList<QSize>{QSize(1920, 1080)});
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[PtzPiP] setPtzFramePreviewItem: OBS already initialized, notifyObsInitComplete")), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[CanvasPreview] notifyObsInitComplete")), 1);

    app.setCanvasPreviewItem(nullptr);
    app.setPtzFramePreviewItem(nullptr);
    EXPECT_EQ(app.canvasPreviewItem(), nullptr);
    EXPECT_EQ(app.ptzFramePreviewItem(), nullptr);
    // Null clears both slots. Only the PTZ slot logs a skip for it.
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("initObsSide SKIPPED")), 1);
}

TEST_F(EngineFrontEnd, PreviewScaleIsPublishedOnlyWhenItChanges)
{
    VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();
    QSignalSpy changed(bus, &VXGlobalSignalSlot::previewScaleChanged);
    app.updatePreviewScale();
    // Without a canvas item, the update only logs a skip and publishes nothing.
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[PreviewScale] no canvas item yet, skip")), 1);

    RecordingPreviewItem canvas;
    canvas.setWidth(960);
    app.setCanvasPreviewItem(&canvas);
    VXOBSAppTestAccess::setCanvas(app, 1920, 1080, 1920, 1080);
    app.updatePreviewScale();
    // 960 / 1920 = 0.5, taken from the item's width and the canvas base width.
    EXPECT_FLOAT_EQ(VXOBSAppTestAccess::previewScale(app), 0.5f);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_FLOAT_EQ(changed.first().first().toFloat(), 0.5f);
    // The same scale again sends no second signal.
    app.updatePreviewScale();
    EXPECT_EQ(changed.count(), 1);

    VXOBSAppTestAccess::setCanvas(app, 0, 1080, 1920, 1080);
    app.updatePreviewScale();
    // A zero base width is skipped with a warning instead of computed.
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("[PreviewScale] base_width_ is 0, skip")), 1);
}

namespace {
// The clock readings, in nanoseconds, that the test steps by hand.
std::atomic<uint64_t> probeNow{5'000'000'000};
uint64_t probeClock()
{
    return probeNow.load();
}
} // namespace

TEST(EngineFrameProbe, PublishesTheIntervalOnlyForAdvancingReadings)
{
    // Replaces the engine clock until it is reset to nullptr below.
    vx::engineclock::setSource(probeClock);
    VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();
    QSignalSpy interval(bus, &VXGlobalSignalSlot::OBSFPSIntervalChanged);
    QSignalSpy fps(bus, &VXGlobalSignalSlot::OBSFPSStatisticsChanged);

    frameIntervalProbe(nullptr, 0, 0); // the first call only starts the clock
    // 20,000,000 ns is 20 ms, which gives an interval of 20.0 and 1000 / 20 = 50 fps.
    probeNow += 20'000'000;
    frameIntervalProbe(nullptr, 0, 0);
    // A reading equal to the last gives no interval and publishes nothing.
    frameIntervalProbe(nullptr, 0, 0); // the same reading
    vx::engineclock::setSource(nullptr);

    ASSERT_EQ(interval.count(), 1);
    EXPECT_DOUBLE_EQ(interval.first().first().toDouble(), 20.0);
    ASSERT_EQ(fps.count(), 1);
    EXPECT_DOUBLE_EQ(fps.first().first().toDouble(), 50.0);
}

// --- diagnostics and teardown

TEST_F(EngineFrontEnd, DiagnosticsEndAfterTheSceneLines)
{
    startEngine();
    ASSERT_EQ(app.ResetVideo(), OBS_VIDEO_SUCCESS);
    // Clears the log, runs the diagnostics and returns their lines in order.
    const auto diagnostics = [&] {
        log.clear();
        app.logCameraChainDiagnostics();
        QStringList lines;
        for (const LogCapture::Entry &entry : log.entries())
            lines << entry.text;
        return lines;
    };

    QStringList lines = diagnostics();
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.first(), QStringLiteral("===== [OBS Camera Chain Diagnostics BEGIN] ====="));
    EXPECT_TRUE(lines.contains(QStringLiteral("[OBS ] obs_initialized      : YES")));
    // startEngine starts libobs without running the app's stages, so the app still reports NO.
    EXPECT_TRUE(lines.contains(QStringLiteral("[OBS ] VXOBSApp initialized : NO")));
    EXPECT_TRUE(lines.contains(QStringLiteral("[Video] graphics_module: libobs-opengl")));
    EXPECT_TRUE(lines.contains(QStringLiteral("[Prev ] canvasPreviewItem_ is NULL - setCanvasPreviewItem not called yet")));
    EXPECT_TRUE(lines.contains(QStringLiteral("[Ch0  ] EMPTY - no transition on channel 0, scene will NOT render!")));
    // With no current scene, the scene warning comes just before the closing line.
    EXPECT_EQ(lines.mid(lines.size() - 2),
              (QStringList{QStringLiteral("[Scene] NONE - no active scene, nothing to render!"),
                           QStringLiteral("===== [OBS Camera Chain Diagnostics END] =====")}));

    OBSSceneAutoRelease scene = obs_scene_create("empty");
    VXOBSAppTestAccess::setCurrentScene(app, scene);
    lines = diagnostics();
    // With an empty scene, the enumeration header and the black-render warning are the last lines
    // before END.
    EXPECT_EQ(lines.mid(lines.size() - 3),
              (QStringList{QStringLiteral("[Scene] --- enumerating scene items ---"),
                           QStringLiteral("[Scene] NO scene items - scene is empty, will render BLACK!"),
                           QStringLiteral("===== [OBS Camera Chain Diagnostics END] =====")}));
    EXPECT_TRUE(lines.contains(QStringLiteral("[Scene] name    : \"empty\"  active: false  showing: false")))
        << lines.join(QLatin1Char('\n')).toStdString();
    // Cleared before the local scene reference is released at the end of the scope.
    VXOBSAppTestAccess::setCurrentScene(app, nullptr);
}

TEST_F(EngineFrontEnd, TeardownEmptiesEveryChannelAndRemovesTheBeautyFilter)
{
    ASSERT_TRUE(app.initBeforeUI());
    ASSERT_TRUE(app.initAfterUI());
    VXOBSManager *manager = VXOBSManager::getInstance();
    // The manager is told of start-up before the filter is added to the current scene.
    manager->onObsInitialized();
    manager->addBeautyFilter();
    OBSSceneAutoRelease scene = app.GetCurrentScene();
    ASSERT_TRUE(scene);
    obs_source_t *sceneSource = obs_scene_get_source(scene);
    {
        OBSSourceAutoRelease beauty = obs_source_get_filter_by_name(sceneSource, "tavro_volcengine_beauty");
        ASSERT_TRUE(beauty);
    }
    // Channel 63 is the last of the 64 checked after teardown.
    for (uint32_t channel : {5u, 63u})
        obs_set_output_source(channel, sceneSource);
    // Unset first, so the "1" checked after teardown can only come from teardown.
    qunsetenv("TAVRO_BEAUTY_EXIT_LEAK");

    disableEngineLog();
    app.teardownBeforeQuit();

    // Every one of the 64 output channels must be empty after teardown.
    for (uint32_t channel = 0; channel < 64; ++channel) {
        OBSSourceAutoRelease output = obs_get_output_source(channel);
        EXPECT_FALSE(output) << channel;
    }
    EXPECT_EQ(qgetenv("TAVRO_BEAUTY_EXIT_LEAK"), QByteArray("1"));
    OBSSourceAutoRelease beauty = obs_source_get_filter_by_name(sceneSource, "tavro_volcengine_beauty");
    // The beauty filter is gone from the scene, which the test still holds.
    EXPECT_FALSE(beauty);
}

#include "EngineStartupTest.moc"

namespace {

// Sources whose destroy, on the engine's destroy thread, takes a while or
// is held at a gate.
tavro::test::ThreadGate &destroyGate()
{
    // One gate, shared by every probe's destroy and by the tests.
    static tavro::test::ThreadGate gate;
    return gate;
}

// How long each destroy sleeps, in milliseconds.
std::atomic<int> destroyMs{0};

const obs_source_info &probeType()
{
    // Built once. Lambdas without captures convert to the plain function pointers that
    // obs_source_info holds.
    static const obs_source_info info = [] {
        obs_source_info probe = {};
        probe.id = "teardown_test_destroy_probe";
        probe.type = OBS_SOURCE_TYPE_INPUT;
        probe.output_flags = OBS_SOURCE_VIDEO;
        probe.get_name = [](void *) { return "destroy probe"; };
        // The source itself serves as the instance data, so destroy has nothing to free.
        probe.create = [](obs_data_t *, obs_source_t *source) -> void * { return source; };
        // Reports its arrival at the gate, which blocks while the gate is shut, then sleeps
        // destroyMs.
        probe.destroy = [](void *) {
            destroyGate().arrive();
            std::this_thread::sleep_for(std::chrono::milliseconds(destroyMs.load()));
        };
        probe.get_width = [](void *) { return 16u; };
        probe.get_height = [](void *) { return 16u; };
        return probe;
    }();
    return info;
}

void releaseNewProbe()
{
    // Created and released at once, so its destroy goes onto the engine's destroy queue.
    obs_source_release(obs_source_create(probeType().id, "probe", nullptr, nullptr));
}

// The engine on its video and audio: only then does it wait for its
// destroy queue, which this program's engine has no audio to do.
class EngineDestroyQueue : public EngineFrontEnd
{
protected:
    void SetUp() override
    {
        EngineFrontEnd::SetUp();
        // If the base set-up skipped the test, no engine is started.
        if (IsSkipped())
            return;
        ASSERT_TRUE(app.initBeforeUI());
        ASSERT_TRUE(app.initAfterUI());
        // Resets audio to 48 kHz stereo, without which the engine would not wait for its destroy
        // queue.
        obs_audio_info audio{48000, SPEAKERS_STEREO};
        ASSERT_TRUE(obs_reset_audio(&audio));
        // Each start of the engine knows only the types registered with it.
        obs_register_source(&probeType());
        disableEngineLog();
    }
};

} // namespace

// A drain that still finds work done on its last pass, each pass letting
// go of more sources as deferred deletions do, has not drained and says so.
TEST_F(EngineDestroyQueue, ADrainThatFindsWorkOnItsLastPassHasNotDrained)
{
    // Two destroys per pass: while the first runs, the second waits in the
    // queue that the pass then waits for (each pass first waits for a video
    // and an audio tick, well under the first destroy).
    destroyMs = 150;
    int passes = 0;
    // Each pass releases two more probes. With 150 ms per destroy, every pass still finds work.
    const bool drained = drainEngineDestroyQueue("probe queue", std::chrono::seconds(20), [&passes] {
        ++passes;
        releaseNewProbe();
        releaseNewProbe();
    });
    destroyMs = 0;
    EXPECT_FALSE(drained);
    // The drain gives up after 8 passes, logs a critical line and returns false.
    EXPECT_EQ(passes, 8);
    EXPECT_EQ(log.count(QtCriticalMsg, "probe queue did not drain in 8 passes"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "probe queue drained"), 0);
    // A drain that ran out of passes leaves no wait behind.
    EXPECT_FALSE(engineWaitLeftBehind());
}

// A teardown whose drain gives up on a destroy held past its limit counts as
// unfinished at the quit: the engine is left running, also once the queue
// has emptied since; a later teardown that drains lets it be shut down.
TEST_F(EngineDestroyQueue, ATeardownWhoseDrainGaveUpLeavesTheEngineRunning)
{
    // With the gate shut, the probe's destroy blocks on the destroy thread.
    destroyGate().shut();
    const int before = destroyGate().arrivals();
    releaseNewProbe();
    // Waits until the destroy is actually running before the teardown starts.
    ASSERT_TRUE(destroyGate().waitForArrivals(before + 1, std::chrono::seconds(20)));
    // The teardown's drain gives up after 2000 ms and leaves its wait behind.
    app.teardownBeforeQuit();
    EXPECT_EQ(log.count(QtCriticalMsg,
                        "[main] media engine's destroy queue (teardown) did not drain in 2000 ms, its wait is left behind"),
              1);
    EXPECT_TRUE(engineTeardownStoppedShort());

    destroyGate().open();
    // Waits until the left-behind wait has ended and the queue has nothing more to wait for.
    ASSERT_TRUE(QTest::qWaitFor([] { return !engineWaitLeftBehind() && !obs_wait_for_destroy_queue(); }, 20000));
    // Even with the queue now empty, shutdown refuses and libobs stays initialised, because the
    // teardown stopped short.
    EXPECT_FALSE(lifecycle::shutdownMediaEngine());
    EXPECT_TRUE(obs_initialized());
    EXPECT_STREQ(lifecycle::whatTheQuitLeftBehind(), "the media engine's teardown, which stopped short");

    // A second teardown that drains clears the flag, so the engine can be shut down.
    app.teardownBeforeQuit();
    EXPECT_FALSE(engineTeardownStoppedShort());
}
