// The preview layout and the separate canvas window in a real engine with
// the program's QML, over the real preview, global, PTZ, colour-grading and
// output view models: the first tile bound to a camera record of the test's
// own, a simulated camera with colour grading as the controlled device, the
// canvas item registered without a running media engine. Also the
// full-screen exit runner both of them use.

#include "app/code/LifecycleSteps.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/FrameworkWidget/RenderFailureNotifier.h"
#include "app/code/FrameworkWidget/TitleExpandWindow.h"
#include "app/code/model/device/AvDeviceInfo.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/view_model/device/PtzDeviceOptVM.h"
#include "app/code/view_model/device/UvcConfigVM.h"
#include "app/code/view_model/device/VideoDeviceVM.h"
#include "app/code/view_model/device/color_grading/ColorGradingVM.h"
#include "app/code/view_model/global/GlobalViewModel.h"
#include "app/code/view_model/output/LiveConfig/LiveVM.h"
#include "app/code/view_model/output/Preview/PreviewVM.h"
#include "app/code/view_model/output/Record/RecordVM.h"
#include "app/code/view_model/output/VCamera/VCameraVM.h"

#include "ItemLookup.h"
#include "UiTestSupport.h"
#include "support/DeviceControlBed.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/QmlHarness.h"
#include "viewmodel/LoadedTranslation.h"
#include "viewmodel/OutputVMSupport.h"
#include "viewmodel/PreviewTestSupport.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace tavro::test;

namespace {

// The longest wait, in milliseconds, for the controlled camera to change.
constexpr int kWaitMs = 5000;
// The device id under which the simulated grading camera is added to the control bed.
constexpr std::uint16_t kGradingCamera = 0xFC;

// --- the full-screen exit runner -------------------------------------------------------

class FullscreenExitRunnerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A real 320 x 240 window with a 30 ms settle interval. runNamed reports whether the
        // action had already run when run() returned, which tells an immediate run from a deferred
        // one.
        root = harness.load(R"(
            import QtQuick
            import QtQuick.Window
            import "qrc:/qml/Page"
            Item {
                property Window target: Window { width: 320; height: 240 }
                property var ran: []
                property alias runner: runner
                FullscreenExitRunner { id: runner; targetWindow: target; settleInterval: 30 }
                // Whether the action had run when run() returned.
                function runNamed(name) {
                    runner.run(function() { ran = ran.concat([name]) })
                    return ran.indexOf(name) >= 0
                }
            })");
        ASSERT_NE(root, nullptr);
        target = qvariant_cast<QQuickWindow *>(root->property("target"));
        ASSERT_NE(target, nullptr);
    }
    // Hiding the window keeps a full-screen window from carrying over into later tests.
    void TearDown() override
    {
        target->hide();
        harness.settle();
    }
    QStringList ran() const { return plain(root->property("ran")).toStringList(); }

    QmlHarness harness;
    QObject *root = nullptr;
    QQuickWindow *target = nullptr;
};

TEST_F(FullscreenExitRunnerTest, RunsAtOnceUnlessFullScreen)
{
    // The window has not been shown yet, so the action runs at once; it runs at once again when
    // the window is windowed.
    EXPECT_TRUE(harness.call(root, "runNamed", {"hidden"}).toBool());
    target->show();
    EXPECT_TRUE(harness.call(root, "runNamed", {"windowed"}).toBool());
    EXPECT_EQ(ran(), QStringList({"hidden", "windowed"}));
}

TEST_F(FullscreenExitRunnerTest, FullScreenRunsTheLastActionOnceAfterTheWindowSettled)
{
    LogCapture log;
    target->showFullScreen();
    ASSERT_EVENTUALLY_EQ(target->visibility(), QWindow::FullScreen);
    // In full screen both actions are deferred; the log shows one exit request for the two of
    // them.
    EXPECT_FALSE(harness.call(root, "runNamed", {"first"}).toBool());
    EXPECT_FALSE(harness.call(root, "runNamed", {"second"}).toBool());
    EXPECT_EQ(log.count(QtInfoMsg, "[FullscreenExitRunner] exit fullscreen before action:"), 1);
    // Only the last action runs, once the window is windowed and has settled. The extra 100 ms
    // shows the first action never runs afterwards.
    ASSERT_EVENTUALLY_EQ(ran(), QStringList({"second"}));
    EXPECT_EQ(target->visibility(), QWindow::Windowed);
    QTest::qWait(100);
    EXPECT_EQ(ran(), QStringList({"second"}));
}

// A window stand-in that reports the visibility the test gives it and
// ignores the request to leave full screen, as a window manager may.
TEST(FullscreenExitRunnerStale, AnActionThatIsOvertakenOrTimesOutNeverRunsLater)
{
    QmlHarness harness;
    QObject *root = harness.load(R"(
        import QtQuick
        import QtQuick.Window
        import "qrc:/qml/Page"
        Item {
            property QtObject target: QtObject {
                property int visibility: Window.FullScreen
                property int asked: 0
                function showNormal() { asked += 1 }
            }
            property var ran: []
            property alias runner: runner
            FullscreenExitRunner { id: runner; targetWindow: target; settleInterval: 60000; exitTimeout: 60000 }
            function runNamed(name) { runner.run(function() { ran = ran.concat([name]) }) }
        })");
    ASSERT_NE(root, nullptr);
    auto *target = root->property("target").value<QObject *>();
    auto *runner = root->property("runner").value<QObject *>();
    ASSERT_TRUE(target && runner);
    // The runner's settle and exit timers, read as properties so the rows can check and fire them.
    QObject *settle = runner->property("settleTimer_").value<QObject *>();
    QObject *exit = runner->property("exitTimer_").value<QObject *>();
    ASSERT_TRUE(settle && exit);
    // Each visibility change is settled so the runner's handlers have reacted before the next
    // check.
    const auto setVisibility = [&](QWindow::Visibility visibility) {
        target->setProperty("visibility", int(visibility));
        harness.settle();
    };
    const auto ran = [&] { return plain(root->property("ran")).toStringList(); };

    const struct
    {
        const char *what;
        // What happens to the window after the action is asked for.
        std::function<void()> overtake;
        const char *reason;
    } rows[] = {
        {"no windowed report in time", [&] { fire(exit); },
         "the window did not leave full screen"},
        {"full screen again before it settled",
         [&] {
             // Windowed starts the settle timer; going full screen again stops it and leaves the
             // exit timer running, which then times out.
             setVisibility(QWindow::Windowed);
             ASSERT_TRUE(settle->property("running").toBool());
             setVisibility(QWindow::FullScreen);
             EXPECT_FALSE(settle->property("running").toBool());
             EXPECT_TRUE(exit->property("running").toBool());
             fire(exit);
         },
         "the window did not leave full screen"},
        {"a later action while the window is minimised",
         [&] {
             // A minimised window is not full screen, so the later action runs at once and
             // displaces the stale one.
             setVisibility(QWindow::Minimized);
             harness.call(root, "runNamed", {"later"});
             EXPECT_EQ(ran(), QStringList{"later"});
             // The later action's entry is cleared so the check after the row sees only whether
             // the stale action ran.
             root->setProperty("ran", QVariantList());
             setVisibility(QWindow::FullScreen);
         },
         "overtaken by a later action"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        LogCapture log;
        // Each row starts in full screen, so the stale action is deferred and arms the exit timer.
        setVisibility(QWindow::FullScreen);
        harness.call(root, "runNamed", {"stale"});
        EXPECT_TRUE(exit->property("running").toBool());
        row.overtake();
        EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[FullscreenExitRunner] pending action dropped: %1").arg(row.reason)),
                  1);
        EXPECT_FALSE(exit->property("running").toBool());
        // The user leaves full screen later: nothing runs by itself.
        setVisibility(QWindow::Windowed);
        EXPECT_FALSE(settle->property("running").toBool());
        EXPECT_TRUE(ran().isEmpty()) << qPrintable(ran().join(','));
    }
    // showNormal is asked for once per stale action, three in all. The later action ran while the
    // window was minimised and did not ask.
    EXPECT_EQ(target->property("asked").toInt(), 3);
}

// --- the layout --------------------------------------------------------------------------

// The layout as the device page holds it, with the dialog layer and the
// toast column of the main window.
const char *const kLayoutHost = R"(
    import QtQuick
    import Singleton
    import VideoPreview
    Item {
        property alias layout: layout
        VideoPreviewLayout { id: layout; anchors.fill: parent }
        Item { id: dialogs_; anchors.fill: parent; z: 1000; visible: false }
        Column { id: messages_; z: 1001 }
        Component.onCompleted: {
            VXDialogManager.container = dialogs_
            VXMessageManager.column = messages_
        }
    })";

class PreviewLayout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Device and QML type registration comes before the view models that use them are built.
        preview_test::prepareDevices();
        lifecycle::registerPreviewItemTypes();
        ColorGradingVM::registerQmlTypes();

        global = std::make_unique<GlobalViewModel>();
        ptz = std::make_unique<PtzDeviceOptVM>();
        uvc = std::make_unique<UvcConfigVM>();
        devices = std::make_unique<VideoDeviceVM>();
        grading = std::make_unique<ColorGradingVM>();
        grading->setTimingForTest(0, 60000);
        live = std::make_unique<LiveVM>();
        // The single preview tile is bound to the test's own connected camera record with index 1.
        // Tests change this record to drive the layout.
        item = std::make_unique<PreviewItem>();
        info = std::make_shared<AvDeviceInfo>();
        info->setIsConnected(true);
        info->setCameraIndex(1);
        item->setAvDeviceInfo(info);
        previewVM().setPreviewItemList({item.get()});
        previewVM().setSingleViewModel(true);
        // Aspect ratio 0 is the landscape layout; 1 is portrait, as the size tests show with 960 x
        // 540 and 405 x 720.
        global->changeAspectRatio(0);

        // Deleted by hand in TearDown, after the layout that uses it is gone.
        titleWindow = new TitleExpandWindow(&harness.engine());
        harness.setContextProperty(QStringLiteral("titleExpandWindow"), titleWindow);
        harness.setContextProperty(QStringLiteral("renderFailureNotifier"), RenderFailureNotifier::getInstance());
        harness.setContextProperty(QStringLiteral("previewVM"), &previewVM());
        harness.setContextProperty(QStringLiteral("cppGlobalViewModel"), global.get());
        harness.setContextProperty(QStringLiteral("ptzDeviceOptVM"), ptz.get());
        harness.setContextProperty(QStringLiteral("uvcConfigVM"), uvc.get());
        harness.setContextProperty(QStringLiteral("videoDeviceVM"), devices.get());
        harness.setContextProperty(QStringLiteral("colorGradingVM"), grading.get());
        harness.setContextProperty(QStringLiteral("recordVM"), RecordVM::getInstance());
        harness.setContextProperty(QStringLiteral("liveVM"), live.get());
        harness.setContextProperty(QStringLiteral("vCameraVM"), VCameraVM::getInstance());
        harness.setContextProperty(QStringLiteral("VXGlobalSignalSlot"), VXGlobalSignalSlot::getInstance());
        // English translations are loaded into the engine, so the tests can compare shown text
        // with English strings.
        translation.emplace(LanguageType::English, &harness.engine());
    }

    void TearDown() override
    {
        // A detached canvas window is hidden so it does not carry over into later tests.
        if (QQuickWindow *window = canvasWindow())
            window->hide();
        // Loading an empty item destroys the layout while the view models and the title window
        // still exist.
        harness.load("import QtQuick\nItem {}");
        harness.settle();
        // The PreviewVM singleton outlives the fixture, so it must no longer list this fixture's
        // tile, which is destroyed with the fixture.
        previewVM().setPreviewItemList({});
        delete titleWindow;
    }

    static PreviewVM &previewVM() { return *PreviewVM::getInstance(); }

    // A simulated camera with colour grading as the controlled device, for
    // what the grading view model sends.
    void controlGradingCamera()
    {
        // The camera is added to the control bed and made the controlled device only when it is
        // not already, then the test waits until the registry reports it.
        camera = DeviceControlBed::instance().add(kGradingCamera, "PVL1");
        VideoDeviceManage *registry = VideoDeviceManage::getInstance();
        if (registry->getControlledDeviceKey() != camera.key)
            registry->setControlledDevice({camera.key, camera.index});
        ASSERT_TRUE(QTest::qWaitFor([&] { return registry->getControlledDeviceKey() == camera.key; }, kWaitMs));
    }

    QQuickItem *show(QSize size = QSize(960, 540))
    {
        QObject *root = harness.load(kLayoutHost, size);
        harness.settle();
        // layout stays null if the load failed, so the helpers and TearDown can test for it.
        layout = root ? plain(root->property("layout")).value<QQuickItem *>() : nullptr;
        EXPECT_NE(layout, nullptr);
        return layout;
    }
    void resize(QSize size)
    {
        // Both the window and the root item are resized, then settled so the layout's width
        // bindings have followed.
        harness.window()->resize(size);
        harness.rootItem()->setSize(size);
        harness.settle();
    }

    QQuickItem *at(const QString &name) const { return requireNamed(harness, name); }
    bool shown(const QString &name) const { return shownNamed(harness, name); }
    // Shown and not faded out: the toolbar's groups stay laid out while
    // hidden.
    bool drawn(const QString &name) const
    {
        // Walks up the parent chain: any hidden ancestor, or one at opacity 0 or less, means not
        // drawn. This catches a toolbar that is faded out but still laid out.
        QQuickItem *found = named(harness, name);
        for (QQuickItem *item = found; item; item = item->parentItem()) {
            if (!item->isVisible() || item->opacity() <= 0)
                return false;
        }
        return found != nullptr;
    }
    // Reads one of the layout's object-valued properties, unwrapped.
    QObject *child(const char *property) const { return plain(layout->property(property)).value<QObject *>(); }
    QQuickItem *canvas() const { return qobject_cast<QQuickItem *>(child("canvasItem")); }
    QQuickWindow *canvasWindow() const
    {
        // Null-safe, because TearDown calls it even when show never ran.
        return layout ? qobject_cast<QQuickWindow *>(child("canvasWindow")) : nullptr;
    }
    QObject *canvasState() { return harness.singleton("Singleton", "CanvasWindowState"); }
    bool detached() { return canvasState()->property("detached").toBool(); }
    // The canvas window's requests are signals on the CanvasWindowState singleton, invoked by
    // name.
    void request(const char *signal) { QMetaObject::invokeMethod(canvasState(), signal); }

    void hover(const QString &name)
    {
        QQuickItem *target = at(name);
        harness.move(target);
        harness.settle();
    }

    DeviceControlBed::Camera camera;
    std::unique_ptr<GlobalViewModel> global;
    std::unique_ptr<PtzDeviceOptVM> ptz;
    std::unique_ptr<UvcConfigVM> uvc;
    std::unique_ptr<VideoDeviceVM> devices;
    std::unique_ptr<ColorGradingVM> grading;
    std::unique_ptr<LiveVM> live;
    std::unique_ptr<PreviewItem> item;
    std::shared_ptr<AvDeviceInfo> info;
    QmlHarness harness;
    TitleExpandWindow *titleWindow = nullptr;
    QQuickItem *layout = nullptr;
    std::optional<Translation> translation;
};

TEST_F(PreviewLayout, PortraitBarShowsOnlyTheMoreButtonBelow500Pixels)
{
    // Portrait aspect; in the 499 px tall layout the canvas takes the full width.
    global->changeAspectRatio(1);
    // The canvas takes the full width of a tall layout.
    show(QSize(499, 1000));
    ASSERT_EQ(at("comp_video_preview_canvas_area")->width(), 499);
    // The portrait bar shows while the mouse is over the canvas.
    EXPECT_FALSE(drawn("btn_preview_more"));
    hover("comp_video_preview_canvas_area");
    // The toolbar fades in on hover, so the test waits for full opacity before checking which
    // buttons are drawn.
    ASSERT_EVENTUALLY_EQ(at("comp_preview_toolbar")->opacity(), 1.0);
    EXPECT_TRUE(drawn("btn_preview_more"));
    for (const char *name : {"btn_preview_resolution_fps", "btn_preview_rotate", "btn_preview_zoom",
                             "btn_preview_crop_area", "btn_preview_toggle"})
        EXPECT_FALSE(drawn(name)) << name;
    // At 500 px every portrait button is drawn, so the cut-off is below 500.
    resize(QSize(500, 1000));
    ASSERT_EQ(at("comp_video_preview_canvas_area")->width(), 500);
    for (const char *name : {"btn_preview_more", "btn_preview_resolution_fps", "btn_preview_rotate",
                             "btn_preview_zoom", "btn_preview_crop_area", "btn_preview_toggle"})
        EXPECT_TRUE(drawn(name)) << name;
    // The landscape bar's own buttons are not part of the portrait bar.
    EXPECT_FALSE(drawn("btn_preview_bar_collapse"));
    EXPECT_FALSE(drawn("btn_preview_more_round"));
}

TEST_F(PreviewLayout, LandscapeBarShrinksToTheRoundButtonAndReturnsToTheUsersChoice)
{
    show(QSize(960, 540));
    EXPECT_TRUE(drawn("btn_preview_rotate"));
    EXPECT_FALSE(drawn("btn_preview_more"));
    harness.click(at("btn_preview_bar_collapse"));
    EXPECT_TRUE(drawn("comp_preview_bar_collapsed"));
    EXPECT_FALSE(drawn("btn_preview_rotate"));

    const struct
    {
        bool collapsed;
        const char *wide;
    } rows[] = {{true, "comp_preview_bar_collapsed"}, {false, "btn_preview_rotate"}};
    for (const auto &row : rows) {
        layout->setProperty("barCollapsed", row.collapsed);
        resize(QSize(300, 540));
        EXPECT_TRUE(drawn("btn_preview_more_round"));
        EXPECT_FALSE(drawn("btn_preview_rotate"));
        EXPECT_FALSE(drawn("comp_preview_bar_collapsed"));
        resize(QSize(960, 540));
        EXPECT_FALSE(drawn("btn_preview_more_round"));
        EXPECT_TRUE(drawn(row.wide)) << row.wide;
    }
    harness.click(at("btn_preview_bar_collapse"));
    harness.click(at("btn_preview_bar_expand"));
    EXPECT_TRUE(drawn("btn_preview_rotate"));
}

TEST_F(PreviewLayout, AspectPanelIsLockedWhileAnOutputRuns)
{
    // The outputs' requests stop at the AV device manager.
    OutputRequestBed outputs;
    // The output-request bed is created first, so the record and virtual-camera switches reach no
    // real device manager.
    show();
    hover("btn_preview_aspect_ratio");
    QQuickItem *panel = at("comp_preview_aspect_panel");
    // Hovering the aspect button opens the panel.
    ASSERT_TRUE(panel->property("open").toBool());
    // It fades in.
    ASSERT_EVENTUALLY_EQ(panel->opacity(), 1.0);
    auto inPanel = [&](const char *name) {
        QQuickItem *found = visualItem(panel, QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    };
    EXPECT_TRUE(inPanel("btn_preview_aspect_16_9")->isEnabled());
    EXPECT_FALSE(inPanel("text_preview_aspect_locked")->isVisible());

    const std::function<void(bool)> switches[] = {
        [](bool on) { RecordVM::getInstance()->setRecording(on); },
        [](bool on) { VCameraVM::getInstance()->setRunning(on); }};
    // Recording, then the virtual camera: each locks both aspect buttons and shows the locked
    // notice while it runs, and unlocks them when it stops.
    for (const auto &output : switches) {
        output(true);
        harness.settle();
        EXPECT_FALSE(inPanel("btn_preview_aspect_16_9")->isEnabled());
        EXPECT_FALSE(inPanel("btn_preview_aspect_9_16")->isEnabled());
        EXPECT_TRUE(inPanel("text_preview_aspect_locked")->isVisible());
        output(false);
        harness.settle();
        EXPECT_TRUE(inPanel("btn_preview_aspect_9_16")->isEnabled());
    }
}

TEST_F(PreviewLayout, PreviewSwitchedOffDisablesPictureControlsAndTurnsBackOn)
{
    show();
    // With the camera's preview hidden, every picture control is disabled. Only the eye button
    // stays enabled, showing the hidden icon, and a click on it turns the preview back on.
    info->setUserVisible(false);
    harness.settle();
    for (const char *name : {"btn_preview_rotate", "btn_preview_vflip", "btn_preview_hflip", "btn_preview_zoom",
                             "btn_preview_resolution_fps", "btn_preview_crop_area"})
        EXPECT_FALSE(at(name)->isEnabled()) << name;
    QQuickItem *eye = at("btn_preview_toggle");
    EXPECT_TRUE(eye->isEnabled());
    EXPECT_TRUE(eye->property("iconSource").toString().endsWith("eye_hidden.svg"));
    harness.click(eye);
    EXPECT_TRUE(info->getUserVisible());
    EXPECT_TRUE(at("btn_preview_rotate")->isEnabled());
    EXPECT_TRUE(eye->property("iconSource").toString().endsWith("eye_open.svg"));
}

TEST_F(PreviewLayout, CameraHeldByAnotherProgramHidesTheToolbarsAndShowsItsMask)
{
    show();
    EXPECT_TRUE(shown("comp_preview_toolbar"));
    // When another program holds the camera, the toolbar and the hover layer go and the "used"
    // mask shows instead.
    info->setIs3rdUsed(true);
    harness.settle();
    EXPECT_FALSE(shown("comp_preview_toolbar"));
    EXPECT_FALSE(shown("comp_preview_hover_layer"));
    EXPECT_TRUE(shown("comp_preview_mask_used"));
}

TEST_F(PreviewLayout, TheCropFlagStaysWithTheCameraItWasRaisedFor)
{
    show();
    const auto openCropSelection = [&] {
        // The selection is opened on the first tile directly; while it is open the toolbar is
        // hidden.
        harness.call(at("comp_preview_tile_0"), "clipAreaSelectOpen");
        harness.settle();
    };
    openCropSelection();
    ASSERT_TRUE(info->getAreaClipSelecting());
    EXPECT_FALSE(shown("comp_preview_toolbar"));

    // The controlled camera changes while the selection is open: the
    // selection drawn on the first camera's picture closes.
    const auto other = std::make_shared<AvDeviceInfo>();
    other->setIsConnected(true);
    other->setCameraIndex(2);
    // Swapping the tile's camera record closes the open selection. The flag is cleared on the old
    // record and never raised on the new one.
    item->setAvDeviceInfo(other);
    harness.settle();
    EXPECT_FALSE(info->getAreaClipSelecting());
    EXPECT_FALSE(other->getAreaClipSelecting());
    EXPECT_FALSE(at("comp_clip_area_select")->isVisible());
    EXPECT_TRUE(shown("comp_preview_toolbar"));
    item->setAvDeviceInfo(info);
    harness.settle();
    EXPECT_TRUE(shown("comp_preview_toolbar")) << "the first camera's toolbars are back";

    // The tile goes while its selection is open.
    openCropSelection();
    ASSERT_TRUE(info->getAreaClipSelecting());
    // Unloading the layout with the selection open clears the flag. layout is set to null because
    // its item has been destroyed.
    harness.load("import QtQuick\nItem {}");
    layout = nullptr;
    harness.settle();
    EXPECT_FALSE(info->getAreaClipSelecting());
}

TEST_F(PreviewLayout, RotateAndFlipsActOnTheFirstCamera)
{
    show();
    QList<int> turns;
    // Each click turns the picture 90 degrees and the fourth wraps back to 0.
    for (int i = 0; i < 4; ++i) {
        harness.click(at("btn_preview_rotate"));
        turns << info->getRotation();
    }
    EXPECT_EQ(turns, QList<int>({90, 180, 270, 0}));
    harness.click(at("btn_preview_vflip"));
    harness.click(at("btn_preview_hflip"));
    EXPECT_TRUE(info->getVFlip());
    EXPECT_TRUE(info->getHFlip());
    EXPECT_TRUE(at("btn_preview_vflip")->property("checked").toBool());
}

TEST_F(PreviewLayout, HoldToCompareSendsOnlyWhenHeldAndKeepsTheOriginalViewToastUntilRelease)
{
    // The grading camera is controlled and given an effect, so the hold-to-compare button is
    // shown.
    controlGradingCamera();
    grading->setSimpleModuleActive(true);
    grading->setHueOffset(10);
    ASSERT_TRUE(grading->hasGradingEffect());
    show();
    QQuickItem *button = at("btn_preview_hold_compare");
    ASSERT_TRUE(button->isVisible());
    // This local name hides the fixture's camera record for the rest of the test.
    QQuickItem *info = at("text_preview_compare_info");
    QSignalSpy loading(grading.get(), &ColorGradingVM::compareLoading);

    // A click: the hint for two seconds, nothing sent.
    harness.press(button);
    // A 150 ms press is shorter than the 200 ms hold, so it only shows the hint and sends nothing.
    QTest::qWait(150);
    harness.release(button);
    EXPECT_EQ(loading.count(), 0);
    ASSERT_TRUE(info->isVisible());
    EXPECT_EQ(info->property("text").toString(), "Keep holding the button to compare the effect");
    QObject *timer = plain(info->property("timer_")).value<QObject *>();
    EXPECT_EQ(timer->property("interval").toInt(), 2000);
    EXPECT_TRUE(timer->property("running").toBool());
    // Firing the 2000 ms hint timer by hand hides the hint.
    fire(timer);
    EXPECT_FALSE(info->isVisible());

    // Held: compare starts at 200 ms and ends on release.
    QElapsedTimer held;
    held.start();
    harness.press(button);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loading.count() == 1; }, kWaitMs));
    // compareLoading(true) comes no earlier than 190 ms after the press: 200 ms less a coarse
    // timer's 5 %.
    EXPECT_GE(held.elapsed(), 190);
    EXPECT_TRUE(loading.at(0).at(0).toBool());
    EXPECT_TRUE(shown("text_preview_compare_loading"));
    emit grading->compareFinished(true);
    EXPECT_FALSE(shown("text_preview_compare_loading"));
    EXPECT_EQ(info->property("text").toString(), "Original View");
    // Waits until at least 300 ms after the press. The "Original View" notice stays with no timer
    // running until the button is released.
    QTest::qWait(qMax<qint64>(0, 300 - held.elapsed()));
    EXPECT_TRUE(info->isVisible());
    EXPECT_FALSE(timer->property("running").toBool());
    harness.release(button);
    // Releasing sends compareLoading(false) and shows the restoring message.
    ASSERT_EQ(loading.count(), 2);
    EXPECT_FALSE(loading.at(1).at(0).toBool());
    EXPECT_FALSE(info->isVisible());
    EXPECT_EQ(at("text_preview_compare_loading")->property("text").toString(), "Restoring the color grading effect");
}

TEST_F(PreviewLayout, OnlyASavedScreenshotFlashes)
{
    show();
    QQuickItem *flash = at("comp_preview_screenshot_flash");
    // A failed save must not flash, so the success case is checked after it.
    emit RecordVM::getInstance()->sigCanvasScreenshotSaved(false, QStringLiteral("/nowhere.png"));
    harness.settle();
    EXPECT_FALSE(flash->isVisible());
    emit RecordVM::getInstance()->sigCanvasScreenshotSaved(true, QStringLiteral("/shot.png"));
    harness.settle();
    EXPECT_TRUE(flash->isVisible());
    ASSERT_EVENTUALLY(!flash->isVisible());
}

TEST_F(PreviewLayout, TrackingConfirmsBoxesForwardsClicksAndExitsAnUnfinishedSelection)
{
    show();
    QObject *overlay = child("trackingOverlay");
    auto *input = qobject_cast<QQuickItem *>(overlay);
    ptz->setOmniSelectionActive(true);
    EXPECT_TRUE(overlay->property("selectionActive").toBool());

    LogCapture log;
    QQuickItem *scene = harness.window()->contentItem();
    // A box dragged from (100, 100) to (300, 250) in the overlay's coordinates, sent to the scene
    // as press, two moves and a release.
    const QPointF from = input->mapToScene(QPointF(100, 100));
    const QPointF to = input->mapToScene(QPointF(300, 250));
    harness.press(scene, from);
    harness.move(scene, (from + to) / 2);
    harness.move(scene, to);
    harness.release(scene, to);
    // A finished box is confirmed once through the PTZ view model, which ends the selection.
    EXPECT_EQ(log.count(QtInfoMsg, "[PtzDeviceOptVM] confirmOmniTrackTarget: UI"), 1);
    EXPECT_FALSE(ptz->omniSelectionActive());

    // A click reaches the first tile's spot metering, in global coordinates.
    QQmlComponent standInType(&harness.engine());
    standInType.setData(R"(
        import QtQuick
        Item {
            property var clicks: []
            function spotMeteringClickFromGlobal(gx, gy) { clicks = clicks.concat([[gx, gy]]) }
        })", QUrl());
    std::unique_ptr<QObject> standIn(standInType.create());
    ASSERT_NE(standIn, nullptr);
    layout->setProperty("firstTile", QVariant::fromValue(standIn.get()));
    ptz->setOmniSelectionActive(true);
    harness.click(scene, from);
    const QVariantList clicks = plain(standIn->property("clicks")).toList();
    ASSERT_EQ(clicks.size(), 1);
    const QPointF global = input->mapToGlobal(QPointF(100, 100));
    // A click without a drag is forwarded in global coordinates and leaves the selection active.
    EXPECT_EQ(plain(clicks.at(0)).toList(), QVariantList({global.x(), global.y()}));
    EXPECT_TRUE(ptz->omniSelectionActive());

    // Selection left without a box ends tracking.
    overlay->setProperty("selectionActive", false);
    // Ending the selection on the overlay without a box ends tracking in the view model.
    EXPECT_FALSE(ptz->omniSelectionActive());
    layout->setProperty("firstTile", QVariant());
}

TEST_F(PreviewLayout, PickingConfirmsTheSampledColourOnAClick)
{
    show();
    QQuickItem *item = canvas();
    EXPECT_FALSE(item->property("colorPickActive").toBool());
    EXPECT_FALSE(shown("comp_preview_color_picker"));
    grading->setColorPickState(ColorGradingVM::Picking);
    harness.settle();
    EXPECT_TRUE(item->property("colorPickActive").toBool());
    ASSERT_TRUE(shown("comp_preview_color_picker"));
    // Stands in for the canvas sampling a colour: hue 210, the two following values and its hex
    // form.
    QMetaObject::invokeMethod(item, "colorSampled", Q_ARG(int, 210), Q_ARG(int, 40), Q_ARG(int, 55),
                              Q_ARG(QString, QStringLiteral("#5A7FA3")));
    EXPECT_EQ(layout->property("pickedHex").toString(), "#5A7FA3");
    EXPECT_EQ(layout->property("pickedH").toInt(), 210);
    QSignalSpy picked(grading.get(), &ColorGradingVM::colorPicked);
    // Clicking the picker sends the sampled hex once and ends picking on the canvas.
    harness.click(at("comp_preview_color_picker"));
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toString(), "#5A7FA3");
    EXPECT_FALSE(item->property("colorPickActive").toBool());
}

TEST_F(PreviewLayout, DeviceCardsAreAcceptedAsCopiesAndOnlyLogged)
{
    show();
    LogCapture log;
    // This host replaces the fixture's layout. The card carries the device drag key and offers
    // only a copy, and dragTo drops it at the given point.
    QObject *card = harness.load(R"(
        import QtQuick
        import Singleton
        import VideoPreview
        Item {
            property alias layout: layout
            property alias card: card
            VideoPreviewLayout { id: layout; anchors.fill: parent }
            Rectangle {
                id: card
                width: 40; height: 40; z: 10
                Drag.keys: ["application/x-tavro-device"]
                Drag.mimeData: ({ "application/x-tavro-device": "cam-7" })
                Drag.supportedActions: Qt.CopyAction
                Drag.proposedAction: Qt.CopyAction
                Drag.hotSpot.x: 20
                Drag.hotSpot.y: 20
            }
            function dragTo(x, y) {
                card.Drag.active = true
                card.x = x
                card.y = y
                return card.Drag.drop()
            }
        })", QSize(960, 540));
    ASSERT_NE(card, nullptr);
    harness.settle();
    // The drop at (400, 250) is accepted as a copy and only logged.
    EXPECT_EQ(harness.call(card, "dragTo", {400, 250}).toInt(), int(Qt::CopyAction));
    EXPECT_EQ(log.count(QtInfoMsg, "[VideoPreviewLayout] device dropped on the canvas:"), 1);
    // The fixture's layout was destroyed by the load, so the pointer is cleared before TearDown
    // reads it.
    layout = nullptr;
}

TEST_F(PreviewLayout, CanvasToggledTwiceIsTheSameItemBackHomeWithTheWindowHidden)
{
    show();
    // QPointer turns null if the canvas item were destroyed, so the check after docking tells a
    // moved item from a new one.
    QPointer<QQuickItem> item = canvas();
    QQuickItem *home = qobject_cast<QQuickItem *>(child("homeContainer"));
    QQuickWindow *window = canvasWindow();
    ASSERT_TRUE(item && home && window);
    EXPECT_EQ(window->transientParent(), nullptr);
    LogCapture log;

    // The first toggle detaches the canvas into the separate window and leaves a placeholder in
    // the layout.
    request("toggleRequested");
    harness.settle();
    EXPECT_TRUE(detached());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(item->window(), window);
    EXPECT_EQ(item->parentItem(), plain(window->property("canvasContainer")).value<QQuickItem *>());
    EXPECT_TRUE(shown("comp_preview_detached_placeholder"));

    // The second toggle docks the same item back in its home container and hides the window. Each
    // move logs once.
    request("toggleRequested");
    harness.settle();
    EXPECT_FALSE(detached());
    EXPECT_FALSE(window->isVisible());
    ASSERT_FALSE(item.isNull());
    EXPECT_EQ(item.data(), canvas());
    EXPECT_EQ(item->parentItem(), home);
    EXPECT_FALSE(shown("comp_preview_detached_placeholder"));
    EXPECT_EQ(log.count(QtInfoMsg, "[CanvasWindow] detach: move canvas to separate window"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "[CanvasWindow] attach: move canvas back to main window"), 1);
}

TEST_F(PreviewLayout, DetachingAFullScreenMainWindowWaitsUntilItIsWindowed)
{
    show();
    // A short settle interval keeps the full-screen wait brief.
    plain(layout->property("mainRunner")).value<QObject *>()->setProperty("settleInterval", 30);
    harness.window()->showFullScreen();
    ASSERT_EVENTUALLY_EQ(harness.window()->visibility(), QWindow::FullScreen);
    request("detachRequested");
    // The detach waits: the main window first leaves full screen, and only then is the canvas
    // detached.
    EXPECT_FALSE(detached());
    ASSERT_EVENTUALLY(detached());
    EXPECT_EQ(harness.window()->visibility(), QWindow::Windowed);
    EXPECT_TRUE(canvasWindow()->isVisible());
}

TEST_F(PreviewLayout, ClosingTheWindowDocksTheCanvasUnlessTheApplicationQuits)
{
    show();
    QQuickWindow *window = canvasWindow();
    request("detachRequested");
    harness.settle();
    ASSERT_TRUE(detached());
    // Closing the window docks the canvas back home.
    window->close();
    harness.settle();
    EXPECT_FALSE(detached());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(canvas()->parentItem(), qobject_cast<QQuickItem *>(child("homeContainer")));

    request("detachRequested");
    harness.settle();
    ASSERT_TRUE(detached());
    // While the application is quitting, closing the window hides it but leaves the canvas marked
    // detached.
    global->setProperty("appQuitting", true);
    window->close();
    harness.settle();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(detached());
    global->setProperty("appQuitting", false);
}

TEST_F(PreviewLayout, RetractButtonAndItsFallbackDockTheCanvas)
{
    show();
    QQuickWindow *window = canvasWindow();
    QObject *overlay = plain(window->property("retractOverlay")).value<QObject *>();
    ASSERT_NE(overlay, nullptr);
    // The button is an item of the canvas window, at its top right.
    EXPECT_EQ(plain(overlay->property("captionWindow")).value<QObject *>(), nullptr);
    // The button is an item of the canvas window, 12 px from its right edge, with no caption
    // window.
    EXPECT_EQ(overlay->property("rightMargin").toInt(), 12);
    EXPECT_EQ(plain(overlay->property("fallbackIcons")).toStringList(),
              QStringList({"qrc:res2/data/image/icon/title/window.svg"}));

    request("detachRequested");
    harness.settle();
    ASSERT_EVENTUALLY(window->isVisible());
    QQuickItem *retract = at("btn_canvas_window_retract");
    EXPECT_EQ(retract->window(), window);
    EXPECT_TRUE(retract->isVisible());
    // The button's top-right corner lands 12 px in from the window's right edge and 8 px down.
    EXPECT_EQ(retract->mapToScene(QPointF(retract->width(), 0)), QPointF(window->width() - 12, 8));
    // It looks pressed while it is, as the caption buttons do.
    const QColor idle = retract->property("color").value<QColor>();
    harness.press(retract);
    EXPECT_TRUE(retract->property("pressed").toBool());
    EXPECT_NE(retract->property("color").value<QColor>(), idle);
    // Releasing the press docks the canvas, as a whole click does after a second detach.
    harness.release(retract);
    harness.settle();
    EXPECT_FALSE(detached());
    request("detachRequested");
    harness.settle();
    ASSERT_EVENTUALLY(window->isVisible());
    harness.click(retract);
    harness.settle();
    EXPECT_FALSE(detached());

    request("detachRequested");
    harness.settle();
    // The fallback's first entry docks the canvas as well.
    QMetaObject::invokeMethod(overlay, "outputFallbackClicked", Q_ARG(int, 0));
    harness.settle();
    EXPECT_FALSE(detached());
}

TEST_F(PreviewLayout, MasksInTheWindowScaleTheMainCanvasGeometry)
{
    previewVM().setSingleViewModel(false);
    item->setMultiVisible(true);
    info->setPreviewX(100);
    info->setPreviewY(50);
    info->setPreviewWidth(320);
    show(QSize(800, 450));
    // The main canvas is 800 px wide, so a 1600 px window doubles every geometry. The tile at
    // (100, 50), 320 wide, becomes a mask at (200, 100), 640 wide; the height of 360 matches 640
    // at 16:9.
    ASSERT_EQ(canvasState()->property("canvasWidth").toDouble(), 800);
    request("detachRequested");
    harness.settle();
    QQuickWindow *window = canvasWindow();
    window->resize(1600, 900);
    harness.settle();
    QQuickItem *mask = at("comp_preview_canvas_window_mask_0");
    EXPECT_TRUE(mask->isVisible());
    EXPECT_EQ(QRectF(mask->x(), mask->y(), mask->width(), mask->height()), QRectF(200, 100, 640, 360));

    previewVM().setSingleViewModel(true);
    harness.settle();
    // In single view the mask covers the whole window.
    EXPECT_EQ(QRectF(mask->x(), mask->y(), mask->width(), mask->height()), QRectF(0, 0, 1600, 900));
}

TEST_F(PreviewLayout, SwitchingTheAspectResetsTheWindowSize)
{
    show();
    QQuickWindow *window = canvasWindow();
    request("detachRequested");
    harness.settle();
    // Detaching sizes the window at 960 x 540 in landscape. A user resize is dropped when the
    // aspect switches: 405 x 720 in portrait, then 960 x 540 again.
    EXPECT_EQ(window->size(), QSize(960, 540));
    window->resize(700, 500);
    harness.settle();
    global->changeAspectRatio(1);
    harness.settle();
    EXPECT_EQ(window->size(), QSize(405, 720));
    global->changeAspectRatio(0);
    harness.settle();
    EXPECT_EQ(window->size(), QSize(960, 540));
}

TEST_F(PreviewLayout, ShowButtonRestoresAMinimisedWindow)
{
    show();
    QQuickWindow *window = canvasWindow();
    request("detachRequested");
    harness.settle();
    window->showMinimized();
    ASSERT_EVENTUALLY_EQ(window->visibility(), QWindow::Minimized);
    // The show button restores the minimised window and keeps the canvas detached.
    harness.click(at("btn_preview_window_show"));
    ASSERT_EVENTUALLY(window->visibility() != QWindow::Minimized);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(detached());
}

TEST_F(PreviewLayout, NoticeDialogsCloseThemselves)
{
    show();
    emit previewVM().openFindSameCameraDialog();
    harness.settle();
    QQuickItem *dialog = at("dialog_preview_same_camera");
    EXPECT_TRUE(dialog->isVisible());
    // The same-camera notice is a 440 x 216 dialog that closes itself after 3000 ms. Its timer is
    // fired by hand.
    EXPECT_EQ(dialog->size(), QSizeF(440, 216));
    QObject *timer = plain(dialog->property("autoCloseTimer_")).value<QObject *>();
    EXPECT_EQ(timer->property("interval").toInt(), 3000);
    fire(timer);
    harness.settle();
    EXPECT_FALSE(dialog->isVisible());
    emit previewVM().openMutilDeviceToManyDialog();
    harness.settle();
    EXPECT_TRUE(shown("dialog_preview_multi_device_too_many"));
}

} // namespace
