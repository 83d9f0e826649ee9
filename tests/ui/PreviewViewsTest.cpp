// The preview's tiles, more menu, zoom and aspect-ratio panels, overlays
// and virtual-PTZ views in a real engine with the program's QML, over the
// real preview, global, PTZ and image-parameter view models: three tiles,
// each bound to a camera record of the test's own. The geometry library's
// tables run here too, without a window.

#include "app/code/LifecycleSteps.h"
#include "app/code/model/device/AvDeviceInfo.h"
#include "app/code/model/device/UvcFilterManage.h"
#include "app/code/view_model/device/PtzDeviceOptVM.h"
#include "app/code/view_model/device/UvcConfigVM.h"
#include "app/code/view_model/device/VideoDeviceVM.h"
#include "app/code/view_model/global/GlobalViewModel.h"
#include "app/code/view_model/output/Preview/PreviewVM.h"

#include "ItemLookup.h"
#include "UiTestSupport.h"
#include "support/FakeV4l2Device.h"
#include "support/FreshRegistry.h"
#include "support/QmlHarness.h"
#include "viewmodel/LoadedTranslation.h"
#include "viewmodel/PreviewTestSupport.h"

#include <QGuiApplication>
#include <QJSValue>
#include <QWheelEvent>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <array>
#include <memory>
#include <optional>

using namespace tavro::test;

namespace {

// Runs the preview's QML views and the PreviewGeometry helper library under test, in two fixtures
// that share nothing. PreviewViews builds fresh view models, publishes them as context properties,
// and hands the PreviewVM singleton three tiles whose records the test owns. Each test then loads
// one view wrapped by hosted(), acts through the harness (clicks, drags, property writes, invoked
// QML functions) and checks either those records or items found by objectName.
// PreviewGeometryTables loads a small QtObject that calls any PreviewGeometry function by name and
// compares the results with worked numbers. Because PreviewVM is a singleton that outlives each
// test, TearDown replaces the view before emptying its tile list.
constexpr int kWaitMs = 5000;
// Sizes the items and infos arrays; tile i gets camera index i + 1, so the three records hold 1, 2
// and 3.
constexpr int kTiles = 3;

// The shared host of every view: a dialog layer and a toast column as the
// main window has them, and the view under test.
QByteArray hosted(const QByteArray &view)
{
    // The imports make the preview, device and singleton components usable by every view string.
    // The dialog layer starts hidden at z 1000 with the message column above it, and onCompleted
    // hands both to the dialog and message managers. The column's objectName is what the joystick
    // test uses to check where a toast ends up.
    return "import QtQuick\nimport Singleton\nimport VideoPreview\nimport DeviceOpt\nimport DeviceList\n"
           "Item {\n"
           + view
           + "\n    Item { id: dialogs_; anchors.fill: parent; z: 1000; visible: false }\n"
             "    Column { id: messages_; objectName: \"messages\"; z: 1001 }\n"
             "    Component.onCompleted: {\n"
             "        VXDialogManager.container = dialogs_\n"
             "        VXMessageManager.column = messages_\n"
             "    }\n"
             "}\n";
}

// Each test gets new view models and three connected tile records. Setters on info(i) or items[i]
// change what the loaded QML binds to, so most tests need no harness call between a write and its
// check.
class PreviewViews : public ::testing::Test
{
protected:
    // Types are registered and context properties set before any show(), because the hosted QML
    // refers to previewVM and the other view models by name when it loads.
    void SetUp() override
    {
        // The view models below read the controlled camera at once: none
        // of an earlier test.
        tavro::test::resetRegistryIfStarted();
        // The fake devices must exist before the view models below are built, since they read the
        // controlled camera as soon as they are constructed.
        preview_test::prepareDevices();
        lifecycle::registerPreviewItemTypes();
        global = std::make_unique<GlobalViewModel>();
        ptz = std::make_unique<PtzDeviceOptVM>();
        uvc = std::make_unique<UvcConfigVM>();
        devices = std::make_unique<VideoDeviceVM>();
        // Collects raw pointers for PreviewVM. The fixture keeps ownership in items and the shared
        // records in infos.
        QList<PreviewItem *> list;
        for (int i = 0; i < kTiles; ++i) {
            items[i] = std::make_unique<PreviewItem>();
            infos[i] = std::make_shared<AvDeviceInfo>();
            // Every record starts connected, so the no-signal and occupied masks begin hidden
            // until a test changes that flag.
            infos[i]->setIsConnected(true);
            infos[i]->setCameraIndex(uint(i + 1));
            items[i]->setAvDeviceInfo(infos[i]);
            list.append(items[i].get());
        }
        // QML reaches the records through previewVM.previewItemList[n].avDeviceInfo, so the list
        // must be set before any view is loaded.
        previewVM().setPreviewItemList(list);
        harness.setContextProperty(QStringLiteral("previewVM"), &previewVM());
        harness.setContextProperty(QStringLiteral("cppGlobalViewModel"), global.get());
        harness.setContextProperty(QStringLiteral("ptzDeviceOptVM"), ptz.get());
        harness.setContextProperty(QStringLiteral("uvcConfigVM"), uvc.get());
        harness.setContextProperty(QStringLiteral("videoDeviceVM"), devices.get());
        // The English translation is installed on this engine, so every text assertion compares
        // English strings.
        translation.emplace(LanguageType::English, &harness.engine());
    }

    void TearDown() override
    {
        // An empty Item replaces the view under test first, and settle() lets it go, so no loaded
        // binding still refers to a tile when the singleton's list is cleared.
        harness.load("import QtQuick\nItem {}");
        harness.settle();
        previewVM().setPreviewItemList({});
        // Removes the fake cameras that tests added with bed().add(), so the next test starts with
        // none plugged.
        preview_test::bed().unplugAll();
    }

    // A process-wide instance: the tile list set on it stays from test to test unless TearDown
    // clears it.
    static PreviewVM &previewVM() { return *PreviewVM::getInstance(); }
    // Indexes the fixture's records directly, with tile 0 as the default. Tests that build
    // menuView(2, …) read info(2) to see which camera was changed.
    AvDeviceInfo &info(int i = 0) const { return *infos[size_t(i)]; }

    // The default 960 x 540 matches the host size assumed by the clamping numbers in the drag
    // tests. A null root means the load failed, which several tests assert against.
    QObject *show(const QByteArray &view, QSize size = QSize(960, 540))
    {
        QObject *root = harness.load(hosted(view), size);
        harness.settle();
        return root;
    }

    // Looks items up by objectName across the loaded scene, so names such as "comp_preview_item"
    // must be unique in the view that is shown.
    QQuickItem *at(const QString &name) const { return requireNamed(harness, name); }
    bool shown(const QString &name) const { return shownNamed(harness, name); }
    QString textOf(const QString &name) const { return propertyOf(harness, name, "text").toString(); }

    // A drag with the left button between two points given in the item's
    // coordinates at the start (the item may move along).
    void drag(QQuickItem *item, QPointF from, QPointF to)
    {
        // Both ends are mapped to scene coordinates before the press. A tile that follows the
        // pointer therefore does not shift the target. For example, a drag from (10, 10) to (810,
        // −290) on a tile at (100, 100) runs from (110, 110) to (910, −190).
        QQuickItem *scene = item->window()->contentItem();
        const QPointF start = item->mapToItem(scene, from);
        const QPointF end = item->mapToItem(scene, to);
        harness.press(scene, start);
        // One move at the midpoint, then one at the end, so a handler sees motion before the
        // release. The midpoint in the example above is (510, −40).
        harness.move(scene, (start + end) / 2);
        harness.move(scene, end);
        harness.release(scene, end);
    }

    // A multi-view tile over the first camera, placed from its record as
    // the preview layout places it.
    QQuickItem *showMultiTile()
    {
        // Tiles are only movable, resizable and selectable in multi-view, which the single-view
        // test checks from the other side.
        previewVM().setSingleViewModel(false);
        info().setPreviewX(100);
        info().setPreviewY(100);
        // With the QML binding height to width * 9 / 16, these values give a 320 x 180 tile at
        // (100, 100), the starting point of the move and resize tests.
        info().setPreviewWidth(320);
        show(R"(
            PreviewItem {
                id: tile
                readonly property var info_: previewVM.previewItemList[0].avDeviceInfo
                itemIndex: 0
                x: info_.previewX
                y: info_.previewY
                width: info_.previewWidth
                height: info_.previewWidth * 9 / 16
            })");
        return at(QStringLiteral("comp_preview_item"));
    }

    // The view models are destroyed in reverse order of declaration, after the harness and the
    // translation declared below them.
    std::unique_ptr<GlobalViewModel> global;
    std::unique_ptr<PtzDeviceOptVM> ptz;
    std::unique_ptr<UvcConfigVM> uvc;
    std::unique_ptr<VideoDeviceVM> devices;
    std::array<std::unique_ptr<PreviewItem>, kTiles> items;
    std::array<std::shared_ptr<AvDeviceInfo>, kTiles> infos;
    // Declared after the view models and tiles, so its engine and the loaded QML are destroyed
    // before the objects published to them.
    QmlHarness harness;
    // Built in SetUp with the harness's engine, and declared after the harness so it is destroyed
    // before that engine.
    std::optional<Translation> translation;
};

// --- the geometry library ------------------------------------------------------------

class PreviewGeometryTables : public ::testing::Test
{
protected:
    // No window or view models are needed here: call() looks up a PreviewGeometry function by name
    // and applies it to the argument list. A load failure stops the test at the ASSERT.
    void SetUp() override
    {
        library = harness.load(R"(
            import QtQml
            import VideoPreview
            QtObject {
                function call(name, args) { return PreviewGeometry[name].apply(null, args) }
            })");
        ASSERT_NE(library, nullptr);
    }

    QVariant geo(const char *name, const QVariantList &args) const
    {
        // The JavaScript return value passes through plain() before the caller reads it: as a map
        // for rectangles, as a list for pairs, or as a scalar.
        return plain(harness.call(library, "call", {QString::fromLatin1(name), args}));
    }
    QVariantMap rect(const char *name, const QVariantList &args) const { return geo(name, args).toMap(); }
    QVariantList pair(const char *name, const QVariantList &args) const { return geo(name, args).toList(); }

    QmlHarness harness;
    QObject *library = nullptr;
};

void expectRect(const QVariantMap &actual, double x, double y, double w, double h)
{
    EXPECT_NEAR(actual.value("x").toDouble(), x, 1e-9);
    EXPECT_NEAR(actual.value("y").toDouble(), y, 1e-9);
    EXPECT_NEAR(actual.value("width").toDouble(), w, 1e-9);
    EXPECT_NEAR(actual.value("height").toDouble(), h, 1e-9);
}

} // namespace

// Covers the canvas fitting, the landscape bar's three modes, panel placement, tile scaling and
// the rotation cycle.
TEST_F(PreviewGeometryTables, LayoutCanvasBoxesBarsPanelsAndScaledTiles)
{
    // Wider than the aspect: full height; narrower: full width.
    expectRect(rect("fitAspect", {1000, 450, 16.0 / 9}), 100, 0, 800, 450);
    // For 1000 x 450 at 16:9, the full height gives a width of 450 × 16 / 9 = 800, centred at x =
    // (1000 − 800) / 2 = 100. For 800 x 900, the full width gives a height of 800 × 9 / 16 = 450,
    // centred at y = (900 − 450) / 2 = 225.
    expectRect(rect("fitAspect", {800, 900, 16.0 / 9}), 0, 225, 800, 450);
    // For a 9:16 aspect in 900 x 800, the width is 800 × 9 / 16 = 450, at x = (900 − 450) / 2 =
    // 225.
    expectRect(rect("fitAspect", {900, 800, 9.0 / 16}), 225, 0, 450, 800);
    // A zero-width host yields an all-zero rectangle, not a centred one.
    expectRect(rect("fitAspect", {0, 800, 9.0 / 16}), 0, 0, 0, 0);

    // 16 + 100 + 8 + 200 + 8 + 60 + 16 = 408.
    const struct
    {
        double width;
        bool collapsed;
        const char *mode;
    } bars[] = {{408, false, "expanded"}, {408, true, "collapsed"}, {407, false, "narrow"}, {407, true, "narrow"}};
    // One pixel below the 408 sum, the bar is narrow whether or not it is collapsed. At 408 the
    // collapsed flag alone picks between expanded and collapsed.
    for (const auto &bar : bars)
        EXPECT_EQ(geo("landscapeBarMode", {bar.width, 100, 200, 60, bar.collapsed}).toString(), bar.mode)
            << bar.width << " " << bar.collapsed;

    // Centred on the control, pushed left by the margin, never off the left.
    EXPECT_DOUBLE_EQ(geo("panelX", {300, 32, 100, 800, 10}).toDouble(), 266);
    // The panel is centred on the control: 300 + 32 / 2 − 100 / 2 = 266. At 760 that gives 726,
    // past 800 − 100 − 10 = 690, so it is held at 690. At 0 it gives −34, held at 0.
    EXPECT_DOUBLE_EQ(geo("panelX", {760, 32, 100, 800, 10}).toDouble(), 690);
    EXPECT_DOUBLE_EQ(geo("panelX", {0, 32, 100, 800, 10}).toDouble(), 0);

    // A tile on an 800 px canvas in a 1600 px container; unknown width
    // keeps the tile as it is.
    expectRect(rect("scaledTile", {100, 50, 320, 16.0 / 9, 1600, 800}), 200, 100, 640, 360);
    // The scale is 1600 / 800 = 2 in the case above, doubling every field. With the last argument
    // 0 nothing is scaled, and the height still follows the aspect: 320 × 9 / 16 = 180.
    expectRect(rect("scaledTile", {100, 50, 320, 16.0 / 9, 1600, 0}), 100, 50, 320, 180);

    int rotation = 0;
    QList<int> turns;
    // Each result is fed back in, so the sequence shows that the step after 270 wraps to 0 and not
    // to 360.
    for (int i = 0; i < 4; ++i)
        turns << (rotation = geo("nextRotation", {rotation}).toInt());
    EXPECT_EQ(turns, QList<int>({90, 180, 270, 0}));
}

TEST_F(PreviewGeometryTables, PictureOrientationFollowsTheCameraDirectionAndTheQuarterTurns)
{
    // With direction 0 the picture is landscape when the rotation is a multiple of 180, including
    // −90 and 360 taken modulo. Direction 1 inverts this, so 90 and 450 are landscape and 0 and
    // 180 are not.
    const struct
    {
        int direction, rotation;
        bool landscape;
    } rows[] = {{0, 0, true},   {0, 90, false},  {0, 270, false}, {0, -90, false}, {0, 360, true},
                {1, 0, false},  {1, 90, true},   {1, 180, false}, {1, 450, true}};
    for (const auto &row : rows) {
        SCOPED_TRACE(std::to_string(row.direction) + "/" + std::to_string(row.rotation));
        EXPECT_EQ(geo("pictureIsLandscape", {row.direction, row.rotation}).toBool(), row.landscape);
    }
    // On a landscape canvas the picture is as high as the host; on a
    // portrait one as wide.
    const QVariantMap portraitOnLandscape = rect("pictureSize", {1600, 900, true, false});
    // A portrait picture on a 1600 x 900 canvas takes the full 900 height and a width of 900 × 9 /
    // 16 = 506.25.
    EXPECT_DOUBLE_EQ(portraitOnLandscape.value("height").toDouble(), 900);
    EXPECT_DOUBLE_EQ(portraitOnLandscape.value("width").toDouble(), 900 * 9.0 / 16);
    // A landscape picture on a 540 x 960 canvas takes the full 540 width and a height of 540 × 9 /
    // 16 = 303.75.
    const QVariantMap landscapeOnPortrait = rect("pictureSize", {540, 960, false, true});
    EXPECT_DOUBLE_EQ(landscapeOnPortrait.value("width").toDouble(), 540);
    EXPECT_DOUBLE_EQ(landscapeOnPortrait.value("height").toDouble(), 540 * 9.0 / 16);
}

// The crop window (x .1, y .2, w .5, h .4) as drawn over the picture.
TEST_F(PreviewGeometryTables, TheCropIndicatorFollowsTheFlipsThenTheRotation)
{
    // At 90 the rectangle becomes (1 − y − h, x, h, w) = (0.4, 0.1, 0.4, 0.5). At 180 it becomes
    // (1 − x − w, 1 − y − h, w, h), and at 270 (y, 1 − x − w, h, w). A horizontal flip first
    // mirrors x, giving 0.4, and then the turn applies; −90 matches 270.
    const struct
    {
        int rotation;
        bool hFlip, vFlip;
        double x, y, w, h;
    } rows[] = {
        {0, false, false, 0.1, 0.2, 0.5, 0.4},   {90, false, false, 0.4, 0.1, 0.4, 0.5},
        {180, false, false, 0.4, 0.4, 0.5, 0.4}, {270, false, false, 0.2, 0.4, 0.4, 0.5},
        {0, true, false, 0.4, 0.2, 0.5, 0.4},    {90, true, false, 0.4, 0.4, 0.4, 0.5},
        {180, true, false, 0.1, 0.4, 0.5, 0.4},  {270, true, false, 0.2, 0.1, 0.4, 0.5},
        {0, false, true, 0.1, 0.4, 0.5, 0.4},    {90, false, true, 0.2, 0.1, 0.4, 0.5},
        {180, false, true, 0.4, 0.2, 0.5, 0.4},  {270, false, true, 0.4, 0.4, 0.4, 0.5},
        {-90, false, false, 0.2, 0.4, 0.4, 0.5},
    };
    // Each row is labelled with its rotation and flags, so a failing row can be told apart from
    // the others in the loop.
    for (const auto &row : rows) {
        SCOPED_TRACE(std::to_string(row.rotation) + (row.hFlip ? " h" : "") + (row.vFlip ? " v" : ""));
        expectRect(rect("cropIndicator", {0.1, 0.2, 0.5, 0.4, row.rotation, row.hFlip, row.vFlip}), row.x, row.y,
                   row.w, row.h);
    }
}

// Checks the inverse of the crop-indicator mapping: a move seen on the shown picture, turned back
// into a move on the source frame.
TEST_F(PreviewGeometryTables, AMoveOnThePictureGoesBackThroughTheRotationAndTheFlips)
{
    const struct
    {
        int rotation;
        bool hFlip, vFlip;
        double sx, sy;
    } rows[] = {
        // A move of (0.1, 0.05) on the shown picture.
        {0, false, false, 0.1, 0.05},   {90, false, false, 0.05, -0.1}, {180, false, false, -0.1, -0.05},
        {270, false, false, -0.05, 0.1}, {0, true, false, -0.1, 0.05},  {0, false, true, 0.1, -0.05},
        {90, true, true, -0.05, 0.1},
    };
    // Undoing a 90 turn maps (dx, dy) to (dy, −dx), giving (0.05, −0.1). The flips then negate x
    // or y. In the last row, both flips after 90 turn (0.05, −0.1) into (−0.05, 0.1).
    for (const auto &row : rows) {
        SCOPED_TRACE(std::to_string(row.rotation) + (row.hFlip ? " h" : "") + (row.vFlip ? " v" : ""));
        const QVariantList delta = pair("sourceDelta", {0.1, 0.05, row.rotation, row.hFlip, row.vFlip});
        ASSERT_EQ(delta.size(), 2);
        EXPECT_NEAR(delta.at(0).toDouble(), row.sx, 1e-9);
        EXPECT_NEAR(delta.at(1).toDouble(), row.sy, 1e-9);
    }
    // The window never leaves the frame.
    const QVariantList atEdge = pair("moveCropWindow", {0.5, 0.0, 0.5, 0.5, 0.1, -0.1});
    EXPECT_DOUBLE_EQ(atEdge.at(0).toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(atEdge.at(1).toDouble(), 0.0);
    // The joystick at full deflection to the right moves 0.01 right; the
    // buttons step 0.01.
    const QVariantList stick = pair("stickDelta", {-30, 0});
    EXPECT_NEAR(stick.at(0).toDouble(), 0.01, 1e-12);
    // Button 0 moves up by 0.01 on y, and button 3 moves right by 0.01 on x.
    EXPECT_EQ(pair("buttonDelta", {0}), (QVariantList{0, -0.01}));
    EXPECT_EQ(pair("buttonDelta", {3}), (QVariantList{0.01, 0}));
}

TEST_F(PreviewGeometryTables, ZoomTracksAndTheWheelStayBetweenOneAndFour)
{
    const struct
    {
        double fraction, zoom;
    } track[] = {{0, 1.0}, {0.5, 2.5}, {1, 4.0}, {1.3, 4.0}, {-0.2, 1.0}, {0.34, 2.0}};
    // The track maps 0..1 linearly to 1..4 and clamps outside that range. A fraction of 0.34 gives
    // 1 + 3 × 0.34 = 2.02, which comes back exactly 2.0, so the result is rounded to one decimal.
    for (const auto &row : track)
        EXPECT_DOUBLE_EQ(geo("softZoomAt", {row.fraction}).toDouble(), row.zoom) << row.fraction;
    const struct
    {
        double zoom;
        bool up;
        double after;
    } wheel[] = {{1.0, false, 1.0}, {4.0, true, 4.0}, {1.5, true, 1.6}, {1.1, false, 1.0}, {3.95, true, 4.0}};
    // Each notch moves the zoom by 0.1 inside 1..4: 1.5 up is 1.6 and 1.1 down is 1.0. 3.95 up
    // would be 4.05, which is held at 4.0. At either end the zoom stays where it is.
    for (const auto &row : wheel)
        EXPECT_DOUBLE_EQ(geo("wheelZoom", {row.zoom, row.up}).toDouble(), row.after) << row.zoom;
    // Exactly half-way counts as the wide lens.
    EXPECT_TRUE(geo("wideLensChosen", {50, 0, 100}).toBool());
    EXPECT_FALSE(geo("wideLensChosen", {51, 0, 100}).toBool());
    // The fraction is (value − min) / (max − min): (150 − 100) / (300 − 100) = 0.25. A zero span
    // such as 5..5 returns 0 rather than dividing by zero.
    EXPECT_DOUBLE_EQ(geo("deviceZoomFraction", {150, 100, 300}).toDouble(), 0.25);
    EXPECT_DOUBLE_EQ(geo("deviceZoomFraction", {5, 5, 5}).toDouble(), 0.0);
}

TEST_F(PreviewGeometryTables, TilesStayInsideTheirParentAndResizeAboutTheOppositeEdge)
{
    // Past the right edge and above the top.
    const QVariantMap moved = rect("moveTile", {1000, -40, 10, 10, 960, 540, 320, 180});
    // A 320 x 180 tile in a 960 x 540 parent can reach at most x = 960 − 320 = 640, and y is held
    // at 0 from −40.
    EXPECT_DOUBLE_EQ(moved.value("x").toDouble(), 640);
    EXPECT_DOUBLE_EQ(moved.value("y").toDouble(), 0);

    const QVariantMap tile{{"x", 100}, {"y", 100}, {"width", 320}, {"height", 180}};
    const double aspect = 16.0 / 9;
    // The top handle dragged 18 px up: the bottom edge stays at 280.
    const QVariantMap top = rect("resizeTile", {"top", tile, QVariantMap{{"x", 0}, {"y", -18}},
                                                QVariantMap{{"x", 0}, {"y", -3}}, aspect});
    // Dragging the top handle up 18 makes the height 180 + 18 = 198. The width follows the aspect,
    // and y moves up so that y + height stays 280.
    EXPECT_NEAR(top.value("width").toDouble(), 198 * aspect, 1e-9);
    EXPECT_NEAR(top.value("y").toDouble() + top.value("width").toDouble() / aspect, 280, 1e-9);
    // The left handle dragged 20 px left: the right edge stays at 420.
    const QVariantMap left = rect("resizeTile", {"left", tile, QVariantMap{{"x", -20}, {"y", 0}},
                                                 QVariantMap{{"x", -3}, {"y", 0}}, aspect});
    // Dragging the left handle left 20 makes the width 320 + 20 = 340, and x moves to 80 so the
    // right edge stays at 100 + 320 = 420.
    EXPECT_DOUBLE_EQ(left.value("width").toDouble(), 340);
    EXPECT_DOUBLE_EQ(left.value("x").toDouble() + left.value("width").toDouble(), 420);
    // The bottom and right handles add their own place in the tile.
    EXPECT_NEAR(rect("resizeTile", {"bottom", tile, QVariantMap{{"x", 0}, {"y", 20}},
                                    QVariantMap{{"x", 0}, {"y", 177}}, aspect})
                    .value("width")
                    .toDouble(),
                197 * aspect, 1e-9);
    // For the bottom handle, its place plus the drag gives the new height: 177 + 20 = 197, so the
    // width is 197 × aspect. For the right handle here, 317 + 2 gives a width of 319.
    EXPECT_DOUBLE_EQ(rect("resizeTile", {"right", tile, QVariantMap{{"x", 2}, {"y", 0}},
                                         QVariantMap{{"x", 317}, {"y", 0}}, aspect})
                         .value("width")
                         .toDouble(),
                     319);
    // A handle dragged across the tile leaves a tile that can be grabbed.
    EXPECT_GT(rect("resizeTile", {"left", tile, QVariantMap{{"x", 500}, {"y", 0}},
                                  QVariantMap{{"x", -3}, {"y", 0}}, aspect})
                  .value("width")
                  .toDouble(),
              0);
}

TEST_F(PreviewGeometryTables, SpotSquaresCropPointsAndTrackingBoxes)
{
    // 10 px from the left of a 960 px overlay: the square starts at 0.
    const QVariantMap spot = rect("spotSquare", {10, 270, 960, 540, 96});
    // The 96 px square centred on x 10 would start at −38, so it is held at 0. Its normalized
    // width is 96 / 960 = 0.1, and y is (270 − 48) / 540.
    EXPECT_DOUBLE_EQ(spot.value("nx").toDouble(), 0);
    EXPECT_DOUBLE_EQ(spot.value("nw").toDouble(), 0.1);
    EXPECT_DOUBLE_EQ(spot.value("ny").toDouble(), (270 - 48) / 540.0);
    // Centred on y 535 the square would end at 583, past 540, so its top is held at 1 − 96 / 540.
    EXPECT_DOUBLE_EQ(rect("spotSquare", {955, 535, 960, 540, 96}).value("ny").toDouble(), 1 - 96 / 540.0);

    const QVariantList points = geo("initialCropPoints", {}).toList();
    ASSERT_EQ(points.size(), 4);
    // The point (0.75, 0.25) picks index 2, the right top point in the order given below.
    EXPECT_EQ(geo("nearestPoint", {points, 0.75, 0.25}).toInt(), 2);
    // A tie goes to the first of left top, left bottom, right top, right
    // bottom.
    EXPECT_EQ(geo("nearestPoint", {points, 0.5, 0.5}).toInt(), 0);
    EXPECT_EQ(geo("nearestPoint", {points, 0.5, 0.8}).toInt(), 1);

    // Right top: right-aligned, above; left bottom: left-aligned, below;
    // kept in the area.
    const QVariantMap rightTop = rect("confirmBoxPosition", {2, 400, 100, 80, 32, 500, 300, 12});
    // Right top at (400, 100): the box's right edge is on the point, at x = 400 − 80 = 320, and it
    // sits 12 px above it, at y = 100 − 32 − 12 = 56.
    EXPECT_DOUBLE_EQ(rightTop.value("x").toDouble(), 320);
    EXPECT_DOUBLE_EQ(rightTop.value("y").toDouble(), 56);
    const QVariantMap leftBottom = rect("confirmBoxPosition", {1, 100, 290, 80, 32, 500, 300, 12});
    EXPECT_DOUBLE_EQ(leftBottom.value("x").toDouble(), 100);
    // Left bottom at (100, 290): the box is left-aligned at x = 100. Below the point it would
    // start at 302, so it is held at 300 − 32 = 268.
    EXPECT_DOUBLE_EQ(leftBottom.value("y").toDouble(), 268);

    // Either drag direction spans the same box; 15 x 200 is a click.
    EXPECT_EQ(rect("spannedBox", {300, 200, 100, 50}), rect("spannedBox", {100, 50, 300, 200}));
    // A side of 15 is enough to count as a click even with a height of 200, while 20 by 20 is a
    // box.
    EXPECT_TRUE(geo("boxIsClick", {QVariantMap{{"width", 15}, {"height", 200}}}).toBool());
    EXPECT_FALSE(geo("boxIsClick", {QVariantMap{{"width", 20}, {"height", 20}}}).toBool());
}

// --- every component ---------------------------------------------------------------

namespace {

// Each component of the views, sized as its host would.
const char *const kViews[] = {
    "PreviewItem { width: 640; height: 360 }",
    "VideoItem { width: 800; height: 480 }",
    "VideoItemWrapper { width: 800; height: 480 }",
    "PreviewMorePopup { multyDeviceMode: true }",
    "PreviewZoom {}",
    "PreviewAspectRatio {}",
    "VirtualPtzPiP {}",
    "OmniTrackingOverlay { width: 640; height: 360; selectionActive: true }",
    "SpotMeteringOverlay { width: 640; height: 360; inputActive: true }",
    "ColorPickerOverlay { width: 640; height: 360 }",
    "ClipAreaSelect { opened: true }",
    "ClipAreaDescripDlg {}",
    "PreviewMaskOverlay { width: 640; height: 360 }",
    "PreviewNoSignalMask { width: 640; height: 360 }",
    "VirtualPtzComp { width: 360 }",
    "VideoItemOpt { width: 360; height: 40 }",
};

} // namespace

// Each show() replaces the previous view in the same engine, and a null root marks the component
// whose load failed.
TEST_F(PreviewViews, EveryComponentLoadsWithoutAWarning)
{
    for (const char *view : kViews) {
        SCOPED_TRACE(view);
        EXPECT_NE(show(view), nullptr);
    }
}

// Before the view models are published (or in a window of its own) each
// component still loads without a warning.
TEST(PreviewViewsAlone, EveryComponentLoadsWithoutTheViewModels)
{
    // This test has no fixture, so no previewVM or other context properties exist. It registers
    // the preview types itself because the imports in hosted() need them.
    lifecycle::registerPreviewItemTypes();
    QmlHarness harness;
    for (const char *view : kViews) {
        SCOPED_TRACE(view);
        // The same harness loads every view in turn, settling after each one so the previous view
        // is gone before the next load.
        EXPECT_NE(harness.load(hosted(view), QSize(960, 540)), nullptr);
        harness.settle();
    }
}

TEST_F(PreviewViews, TheDebugLineShowsTheControlledDeviceKey)
{
    // With no controlled device the key part of the line is empty, so the text is just
    // "deviceKey:".
    show("VideoItemWrapper { width: 800; height: 480 }");
    EXPECT_TRUE(shown(QStringLiteral("comp_video_item")));
    EXPECT_EQ(textOf(QStringLiteral("text_video_item_opt_key")), QStringLiteral("deviceKey:"));
    const auto camera = preview_test::bed().add(0xE5, "OPT");
    preview_test::registry().setControlledDevice({camera.key, camera.index});
    // The text is polled for up to kWaitMs after the fake camera becomes controlled, and must end
    // with that camera's key.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return textOf(QStringLiteral("text_video_item_opt_key")) == QStringLiteral("deviceKey:") + camera.key; },
        kWaitMs));
}

// --- the tile ------------------------------------------------------------------------

TEST_F(PreviewViews, InSingleViewTheTileLeavesPressesMovesAndRightClicksAlone)
{
    // In single view a press-and-move, a right click and a handle drag should all leave the tile
    // and its record as they are.
    show("PreviewItem { width: 640; height: 360 }");
    QQuickItem *tile = at(QStringLiteral("comp_preview_item"));
    drag(tile, QPointF(300, 200), QPointF(200, 100));
    harness.click(tile, QPointF(300, 200), Qt::RightButton);
    drag(at(QStringLiteral("comp_preview_item_handle_right")), QPointF(3, 100), QPointF(-100, 100));
    // Position and width were never set on this record, so zeros show that none of the three
    // gestures wrote to it.
    EXPECT_EQ(info().getPreviewX(), 0);
    EXPECT_EQ(info().getPreviewY(), 0);
    EXPECT_EQ(info().getPreviewWidth(), 0);
    EXPECT_FALSE(tile->property("moreMenu").value<QObject *>()->property("opened").toBool());
    // Even with the tile's camera index equal to the current one, single view shows no selection
    // frame.
    items[0]->setCameraIndex(1);
    previewVM().setCurrentCameraIndex(1);
    EXPECT_FALSE(shown(QStringLiteral("comp_preview_item_selection")));
    // What the tile hosts keeps working.
    EXPECT_TRUE(at(QStringLiteral("btn_preview_mask_refresh"))->isEnabled());
    EXPECT_TRUE(at(QStringLiteral("btn_clip_area_confirm"))->isEnabled());
}

TEST_F(PreviewViews, AMultiViewTileMovesInsideItsParent)
{
    // The host is 960 x 540. A drag of (+800, −300) would put the tile at (900, −200), so it is
    // held at (640, 0). The record and the item agree because x is bound to previewX.
    QQuickItem *tile = showMultiTile();
    // The parent is the 960 x 540 host; the tile 320 x 180.
    drag(tile, QPointF(10, 10), QPointF(10 + 800, 10 - 300));
    EXPECT_DOUBLE_EQ(info().getPreviewX(), 960 - 320);
    EXPECT_DOUBLE_EQ(info().getPreviewY(), 0);
    EXPECT_DOUBLE_EQ(tile->x(), 640);
    // A press closes the menu a right click opened at the mouse.
    harness.click(tile, QPointF(50, 60), Qt::RightButton);
    QObject *menu = tile->property("moreMenu").value<QObject *>();
    EXPECT_TRUE(menu->property("opened").toBool());
    EXPECT_EQ(menu->property("x").toDouble(), 50);
    EXPECT_EQ(menu->property("y").toDouble(), 60);
    harness.press(tile, QPointF(20, 20));
    harness.release(tile, QPointF(20, 20));
    // The menu is polled for up to kWaitMs, so the check does not rely on it closing within the
    // press's own event.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->property("opened").toBool(); }, kWaitMs));
}

TEST_F(PreviewViews, ResizeHandlesKeepTheOppositeEdge)
{
    QQuickItem *tile = showMultiTile();
    const double bottom = 100 + 180;
    // Dragging the top handle up 36 makes the tile taller, so the width grows past 320 at 16:9
    // while the bottom stays at 280 within half a pixel.
    drag(at(QStringLiteral("comp_preview_item_handle_top")), QPointF(100, 3), QPointF(100, 3 - 36));
    EXPECT_GT(info().getPreviewWidth(), 320);
    EXPECT_NEAR(tile->y() + tile->height(), bottom, 0.5);
    // The right edge is read after the first resize, because the top drag may have changed the
    // width.
    const double right = info().getPreviewX() + info().getPreviewWidth();
    drag(at(QStringLiteral("comp_preview_item_handle_left")), QPointF(3, 50), QPointF(3 + 40, 50));
    // The tile's width is bound to previewWidth, so the record and the item must agree exactly
    // after the left handle moves 40 px inward.
    EXPECT_NEAR(info().getPreviewWidth(), tile->width(), 1e-9);
    EXPECT_LT(info().getPreviewWidth(), 360);
    EXPECT_NEAR(tile->x() + tile->width(), right, 0.5);
}

TEST_F(PreviewViews, TheSelectionFrameMarksTheCurrentCameraInMultiView)
{
    showMultiTile();
    // The frame shows only while the tile's camera index equals PreviewVM's current camera index.
    // Index 7 matches, and 8 then clears it.
    items[0]->setCameraIndex(7);
    previewVM().setCurrentCameraIndex(7);
    EXPECT_TRUE(shown(QStringLiteral("comp_preview_item_selection")));
    previewVM().setCurrentCameraIndex(8);
    EXPECT_FALSE(shown(QStringLiteral("comp_preview_item_selection")));
}

TEST_F(PreviewViews, TheOverlaysTakeTheTurnedPictureAsTheCameraDelivers)
{
    show("PreviewItem { width: 960; height: 540 }");
    QQuickItem *clip = at(QStringLiteral("comp_clip_area_select"));
    QQuickItem *spot = at(QStringLiteral("comp_spot_metering_overlay"));
    // From the orientation table, direction 1 turned 90 is landscape, so the overlay spans the
    // full 960 width. settle() lets the bindings and layout catch up.
    info().setCameraDirection(1);
    info().setRotation(90);
    harness.settle();
    EXPECT_TRUE(clip->property("isLandscape").toBool());
    EXPECT_DOUBLE_EQ(spot->width(), 960);
    info().setRotation(0);
    harness.settle();
    EXPECT_FALSE(clip->property("isLandscape").toBool());
    // Direction 1 at rotation 0 is portrait: 540 high and 540 × 9 / 16 = 303.75 wide, centred at
    // about 328. The one-pixel tolerance allows for centring on whole pixels.
    EXPECT_DOUBLE_EQ(spot->width(), 540 * 9.0 / 16);
    EXPECT_DOUBLE_EQ(spot->height(), 540);
    EXPECT_NEAR(spot->x(), (960 - spot->width()) / 2, 1);
}

// Focus by area on a plugged camera with automatic focus: the tile's input
// is active, and a click forwarded from above reaches it only on it.
TEST_F(PreviewViews, AForwardedClickSetsTheAreaOnlyOnTheActiveInput)
{
    // The fake camera reports automatic focus as a boolean control that is on by default. Its
    // parameters are then loaded over USB, and it becomes the controlled device.
    const auto camera = preview_test::bed().add(0xE5, "SPOT");
    FakeV4l2Device::Control autoFocus;
    autoFocus.type = V4L2_CTRL_TYPE_BOOLEAN;
    autoFocus.max = 1;
    autoFocus.def = 1;
    autoFocus.value = 1;
    preview_test::bed().v4l2().setControl(camera.videoNode, V4L2_CID_FOCUS_AUTO, autoFocus);
    UvcFilterManage::getInstance()->loadUvcParamsByUsbAsyncCtrl(camera.key, ConnectedType::USB_CONNECTED,
                                                                 camera.index);
    preview_test::registry().setControlledDevice({camera.key, camera.index});
    // Without a reading the view model takes the focus as automatic: wait
    // for the camera's own.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !uvc->property("focusParamList").toList().isEmpty() && uvc->focusIsAuto(); }, 20000));
    // The preview took the controlled camera's own record: the tile goes
    // back to the test's.
    items[0]->setAvDeviceInfo(infos[0]);
    QObject *root = show("PreviewItem { width: 960; height: 540 }");
    ASSERT_NE(root, nullptr);
    QQuickItem *tile = at(QStringLiteral("comp_preview_item"));
    QQuickItem *spot = at(QStringLiteral("comp_spot_metering_overlay"));
    QSignalSpy selected(spot, SIGNAL(outputAreaSelected(double, double, double, double)));
    // Global positions of the tile's centre and of a point 20 px from its left edge, for the
    // forwarded clicks below.
    const QPointF inside = tile->mapToGlobal(QPointF(480, 270));
    const QPointF outside = tile->mapToGlobal(QPointF(20, 270));

    // Not in area mode yet.
    EXPECT_FALSE(spot->property("inputActive").toBool());
    // The input is still inactive here, so a forwarded click emits nothing.
    harness.call(tile, "spotMeteringClickFromGlobal", {inside.x(), inside.y()});
    EXPECT_TRUE(selected.isEmpty());

    // Focus mode 2 on the camera turns the overlay's input on in this test. settle() lets that
    // binding update before the ASSERT.
    ptz->changeFocusMode(camera.key, 2);
    harness.settle();
    ASSERT_TRUE(spot->property("inputActive").toBool());
    // The picture is 960 wide on a landscape canvas: 20 px from the left is
    // outside a portrait picture only.
    info().setCameraDirection(1);
    harness.settle();
    harness.call(tile, "spotMeteringClickFromGlobal", {outside.x(), outside.y()});
    EXPECT_TRUE(selected.isEmpty());
    harness.call(tile, "spotMeteringClickFromGlobal", {inside.x(), inside.y()});
    ASSERT_EQ(selected.size(), 1);
    // The picture is centred on whole pixels.
    EXPECT_NEAR(selected.at(0).at(0).toDouble(), (spot->width() / 2 - 48) / spot->width(), 1 / spot->width());
    EXPECT_TRUE(shown(QStringLiteral("comp_spot_metering_frame")));

    // Selecting a crop area or a mask switches the input off.
    info().setAreaClipSelecting(true);
    EXPECT_FALSE(spot->property("inputActive").toBool());
    info().setAreaClipSelecting(false);
    info().setIsPrivacy(true);
    EXPECT_FALSE(spot->property("inputActive").toBool());
    EXPECT_FALSE(shown(QStringLiteral("comp_spot_metering_frame")));
}

TEST_F(PreviewViews, ASelfCrossingCropAreaIsRefusedAndTheSelectionReopens)
{
    QObject *root = show("PreviewItem { width: 960; height: 540 }");
    ASSERT_NE(root, nullptr);
    QQuickItem *tile = at(QStringLiteral("comp_preview_item"));
    QQuickItem *clip = at(QStringLiteral("comp_clip_area_select"));
    // Opening the selection through the tile sets the record's selecting flag as well as showing
    // the overlay.
    harness.call(tile, "clipAreaSelectOpen");
    EXPECT_TRUE(clip->isVisible());
    EXPECT_TRUE(info().getAreaClipSelecting());

    // The right points swapped: the outline crosses itself.
    clip->setProperty("rightTopPoint", QPointF(0.8, 0.8));
    clip->setProperty("rightBottomPoint", QPointF(0.8, 0.2));
    harness.click(at(QStringLiteral("btn_clip_area_confirm")));
    // The refused area is not stored, and the selection closes with its flag cleared while the
    // error dialog shows.
    EXPECT_FALSE(info().getAreaClip());
    EXPECT_FALSE(clip->isVisible());
    EXPECT_FALSE(info().getAreaClipSelecting());
    ASSERT_TRUE(shown(QStringLiteral("dialog_preview_clip_error")));
    EXPECT_EQ(textOf(QStringLiteral("dialog_preview_clip_error_text")),
              QStringLiteral("The area crop mode only supports convex quadrilateral selection areas. Please select "
                             "the area again."));
    // Confirming the error reopens the selection, with the right top at (0.8, 0.2) and the right
    // bottom at (0.8, 0.8), an order whose outline does not cross.
    harness.click(at(QStringLiteral("dialog_preview_clip_error_confirm")));
    EXPECT_FALSE(shown(QStringLiteral("dialog_preview_clip_error")));
    EXPECT_TRUE(clip->isVisible());
    EXPECT_EQ(clip->property("rightTopPoint").toPointF(), QPointF(0.8, 0.2));
    EXPECT_EQ(clip->property("rightBottomPoint").toPointF(), QPointF(0.8, 0.8));

    // A convex area is stored.
    clip->setProperty("leftTopPoint", QPointF(0.1, 0.1));
    harness.click(at(QStringLiteral("btn_clip_area_confirm")));
    EXPECT_TRUE(info().getAreaClip());
    EXPECT_EQ(info().getAreaClipLT(), QPointF(0.1, 0.1));
    EXPECT_EQ(info().getAreaClipRB(), QPointF(0.8, 0.8));
    EXPECT_EQ(info().getAreaClipLB(), QPointF(0.2, 0.8));
    EXPECT_EQ(info().getAreaClipRT(), QPointF(0.8, 0.2));
}

TEST_F(PreviewViews, TheCameraBecomingOccupiedClosesTheCropSelection)
{
    show("PreviewItem { width: 960; height: 540 }");
    harness.call(at(QStringLiteral("comp_preview_item")), "clipAreaSelectOpen");
    ASSERT_TRUE(info().getAreaClipSelecting());
    // A camera taken by another program closes the selection and clears the record's flag, unlike
    // hiding the host in the next test.
    info().setIs3rdUsed(true);
    harness.settle();
    EXPECT_FALSE(at(QStringLiteral("comp_clip_area_select"))->isVisible());
    EXPECT_FALSE(info().getAreaClipSelecting());
}

TEST_F(PreviewViews, TheCropSelectionStaysOpenWhileItsHostIsHidden)
{
    QObject *root = show("Item { objectName: \"host\"; anchors.fill: parent\n PreviewItem { width: 960; height: 540 } }");
    ASSERT_NE(root, nullptr);
    QQuickItem *host = at(QStringLiteral("host"));
    QQuickItem *clip = at(QStringLiteral("comp_clip_area_select"));
    harness.call(at(QStringLiteral("comp_preview_item")), "clipAreaSelectOpen");
    ASSERT_TRUE(info().getAreaClipSelecting());

    // Another page, the tile or the canvas window hidden and shown again.
    host->setVisible(false);
    harness.settle();
    EXPECT_FALSE(clip->isVisible());
    EXPECT_TRUE(info().getAreaClipSelecting());
    host->setVisible(true);
    harness.settle();
    EXPECT_TRUE(clip->isVisible());
    EXPECT_TRUE(info().getAreaClipSelecting());

    // Cancelled: closed, and it stays closed when the host shows again.
    harness.click(at(QStringLiteral("btn_clip_area_cancel")));
    EXPECT_FALSE(info().getAreaClipSelecting());
    host->setVisible(false);
    harness.settle();
    host->setVisible(true);
    harness.settle();
    EXPECT_FALSE(clip->isVisible());
    EXPECT_FALSE(info().getAreaClipSelecting());
}

// --- the more menu and its panels ------------------------------------------------------

namespace {

// The more menu of a tile, opened over the host.
QByteArray menuView(int itemIndex, bool multi, bool operable)
{
    // %3 fills both previewOperable and previewButtonsOperable. onCompleted opens the popup, so
    // tests poll "opened" before using it.
    return QStringLiteral("PreviewMorePopup { itemIndex: %1; multyDeviceMode: %2; previewOperable: %3;"
                          " previewButtonsOperable: %3; Component.onCompleted: open() }")
        .arg(itemIndex)
        .arg(multi ? "true" : "false")
        .arg(operable ? "true" : "false")
        .toLatin1();
}

// The nine entries that must be disabled when the picture cannot be acted on. The preview switch
// and remove entries are not in this list.
const char *const kOperableEntries[] = {"btn_preview_more_layer",  "btn_preview_more_resolution",
                                        "btn_preview_more_fps",    "btn_preview_more_aspect",
                                        "btn_preview_more_rotate", "btn_preview_more_vflip",
                                        "btn_preview_more_hflip",  "btn_preview_more_zoom",
                                        "btn_preview_more_crop"};

} // namespace

// Hovering each disabled entry must not open its panel, so openPanel_ stays empty and the zoom
// panel stays hidden.
TEST_F(PreviewViews, AMenuOverAPictureThatCannotBeActedOnOffersOnlyThePreviewSwitch)
{
    show(menuView(0, true, false));
    QObject *menu = harness.find(QStringLiteral("popup_preview_more"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, kWaitMs));
    for (const char *name : kOperableEntries) {
        SCOPED_TRACE(name);
        QQuickItem *entry = at(QLatin1String(name));
        EXPECT_FALSE(entry->isEnabled());
        harness.move(entry);
    }
    EXPECT_EQ(menu->property("openPanel_").toString(), QString());
    EXPECT_FALSE(shown(QStringLiteral("comp_preview_zoom")));
    EXPECT_TRUE(at(QStringLiteral("btn_preview_more_preview"))->isEnabled());
    EXPECT_TRUE(at(QStringLiteral("btn_preview_more_remove"))->isEnabled());
    // The preview switch still works and turns the record's user visibility off.
    harness.click(at(QStringLiteral("btn_preview_more_preview")));
    EXPECT_FALSE(info().getUserVisible());

    // A panel open when the picture stops being operable closes.
    menu->setProperty("previewOperable", true);
    menu->setProperty("openPanel_", QStringLiteral("zoom"));
    menu->setProperty("previewOperable", false);
    EXPECT_EQ(menu->property("openPanel_").toString(), QString());
}

TEST_F(PreviewViews, TheThirdTilesMenuZoomsTheThirdCamera)
{
    show(menuView(2, true, true));
    QObject *menu = harness.find(QStringLiteral("popup_preview_more"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, kWaitMs));
    // Hovering the zoom entry opens its panel. The track is polled by name because it is created
    // after the hover.
    harness.move(at(QStringLiteral("btn_preview_more_zoom")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return named(harness, QStringLiteral("slider_preview_zoom_soft")); }, kWaitMs));
    QQuickItem *track = at(QStringLiteral("slider_preview_zoom_soft"));
    harness.click(track, QPointF(track->width() / 2, track->height() / 2));
    // The menu's itemIndex 2 points at the third record, so the first and second stay at zoom 1.0.
    EXPECT_FLOAT_EQ(info(2).getSoftZoom(), 2.5f);
    EXPECT_FLOAT_EQ(info(0).getSoftZoom(), 1.0f);
    EXPECT_FLOAT_EQ(info(1).getSoftZoom(), 1.0f);
}

TEST_F(PreviewViews, TheMenuRotatesFlipsAndLeavesCropAreaMode)
{
    // The record starts at 270 with a crop area on, so the crop entry is in its exit state.
    info().setRotation(270);
    info().setAreaClip(true);
    show(menuView(0, false, true));
    QObject *menu = harness.find(QStringLiteral("popup_preview_more"));
    // Each action below closes the menu, so the next one reopens it and waits until it is open.
    const auto reopen = [&] {
        QMetaObject::invokeMethod(menu, "open");
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, kWaitMs));
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, kWaitMs));
    // Layer and removal only in multi-device mode.
    EXPECT_FALSE(shown(QStringLiteral("btn_preview_more_layer")));
    EXPECT_FALSE(shown(QStringLiteral("btn_preview_more_remove")));

    harness.click(at(QStringLiteral("btn_preview_more_rotate")));
    // One rotate click from 270 stores 360 in the record, not 0.
    EXPECT_EQ(info().getRotation(), 360);
    EXPECT_FALSE(menu->property("opened").toBool());
    reopen();
    harness.click(at(QStringLiteral("btn_preview_more_vflip")));
    reopen();
    harness.click(at(QStringLiteral("btn_preview_more_hflip")));
    EXPECT_TRUE(info().getVFlip());
    EXPECT_TRUE(info().getHFlip());

    reopen();
    QQuickItem *crop = at(QStringLiteral("btn_preview_more_crop"));
    // With a crop area on, the entry offers to leave it, and clicking it clears the record's flag.
    EXPECT_EQ(crop->property("text").toString(), QStringLiteral("Exit Crop Area Mode"));
    harness.click(crop);
    EXPECT_FALSE(info().getAreaClip());
    reopen();
    EXPECT_EQ(crop->property("text").toString(), QStringLiteral("Crop Area Mode"));

    // Off: the guide, whose confirmation asks the host to select.
    QSignalSpy selectOpen(menu, SIGNAL(clipAreaSelectOpen(int)));
    // With no crop area, the entry closes the menu and shows the guide dialog with its animation
    // playing. Its confirm emits clipAreaSelectOpen with the menu's itemIndex 0 and stops the
    // animation.
    harness.click(crop);
    EXPECT_FALSE(menu->property("opened").toBool());
    ASSERT_TRUE(shown(QStringLiteral("dialog_clip_area_descrip")));
    EXPECT_TRUE(at(QStringLiteral("comp_clip_area_guide"))->property("playing").toBool());
    harness.click(at(QStringLiteral("dialog_clip_area_descrip_confirm")));
    ASSERT_EQ(selectOpen.size(), 1);
    EXPECT_EQ(selectOpen.at(0).at(0).toInt(), 0);
    EXPECT_FALSE(at(QStringLiteral("comp_clip_area_guide"))->property("playing").toBool());
}

TEST_F(PreviewViews, AChoicePanelListsTheShownChoicesAndSelectsOne)
{
    // The item greys what its camera does not offer when the selection
    // changes: the choices are set after it.
    ComboxList *resolutions = items[0]->getResolutionList();
    // Four choices, with 720P (index 2) selected. Index 0 is then disabled and index 1 hidden.
    resolutions->setItems({{0, QStringLiteral("4K")},
                           {1, QStringLiteral("1080P")},
                           {2, QStringLiteral("720P")},
                           {3, QStringLiteral("480P")}});
    resolutions->setComboxItemByIndex(2);
    for (ComboxItem *choice : resolutions->list())
        choice->setEnable(true);
    resolutions->list().at(0)->setEnable(false);
    resolutions->list().at(1)->setShow(false);
    show(menuView(0, false, true));
    QObject *menu = harness.find(QStringLiteral("popup_preview_more"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, kWaitMs));
    QQuickItem *entry = at(QStringLiteral("btn_preview_more_resolution"));
    // The entry's text is the name of the selected choice.
    EXPECT_EQ(entry->property("text").toString(), QStringLiteral("720P"));
    harness.move(entry);
    ASSERT_TRUE(QTest::qWaitFor([&] { return named(harness, QStringLiteral("popup_preview_more_resolution_0")); },
                                kWaitMs));
    // Delegates are named by their index in the list. The hidden one keeps its name but is not
    // visible.
    EXPECT_FALSE(at(QStringLiteral("popup_preview_more_resolution_0"))->isEnabled());
    EXPECT_FALSE(at(QStringLiteral("popup_preview_more_resolution_1"))->isVisible());
    EXPECT_TRUE(propertyOf(harness, QStringLiteral("popup_preview_more_resolution_2"), "selected").toBool());
    // Clicking the disabled 4K choice changes nothing: the selection stays 720P and the menu stays
    // open.
    harness.click(at(QStringLiteral("popup_preview_more_resolution_0")));
    EXPECT_EQ(resolutions->select()->name(), QStringLiteral("720P"));
    EXPECT_TRUE(menu->property("opened").toBool());

    // Another entry with a panel replaces it; a choice closes the menu.
    harness.move(at(QStringLiteral("btn_preview_more_aspect")));
    EXPECT_EQ(menu->property("openPanel_").toString(), QStringLiteral("aspect"));
    EXPECT_TRUE(shown(QStringLiteral("comp_preview_aspect_ratio")));
    harness.move(entry);
    // An enabled choice is selected and closes the whole menu.
    harness.click(at(QStringLiteral("popup_preview_more_resolution_3")));
    EXPECT_EQ(resolutions->select()->name(), QStringLiteral("480P"));
    EXPECT_FALSE(menu->property("opened").toBool());
}

TEST_F(PreviewViews, TheMultiViewMenuListsTheLayerActionsAndRemovesAfterAsking)
{
    // The tile is shown in multi-view, so removing it can be seen in getMultiVisible.
    items[0]->setMultiVisible(true);
    show(menuView(0, true, true));
    QObject *menu = harness.find(QStringLiteral("popup_preview_more"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, kWaitMs));
    harness.move(at(QStringLiteral("btn_preview_more_layer")));
    // The layer panel has at least four actions, and the first delegate's modelData is named
    // "Bring forward".
    ASSERT_TRUE(QTest::qWaitFor([&] { return named(harness, QStringLiteral("popup_preview_more_layer_3")); },
                                kWaitMs));
    EXPECT_EQ(propertyOf(harness, QStringLiteral("popup_preview_more_layer_0"), "modelData")
                  .value<QObject *>()
                  ->property("name")
                  .toString(),
              QStringLiteral("Bring forward"));

    harness.click(at(QStringLiteral("btn_preview_more_remove")));
    ASSERT_TRUE(shown(QStringLiteral("dialog_preview_remove")));
    EXPECT_EQ(textOf(QStringLiteral("dialog_preview_remove_text")), QStringLiteral("Are you sure to remove the window?"));
    // Remove asks first: the tile stays visible until the dialog is confirmed.
    EXPECT_TRUE(items[0]->getMultiVisible());
    harness.click(at(QStringLiteral("dialog_preview_remove_confirm")));
    EXPECT_FALSE(items[0]->getMultiVisible());
}

TEST_F(PreviewViews, TheSoftwareZoomTrackRunsFromOneToFour)
{
    show("PreviewZoom { previewIndex: 0 }");
    QQuickItem *track = at(QStringLiteral("slider_preview_zoom_soft"));
    // Mode 0: the software zoom alone.
    EXPECT_FALSE(shown(QStringLiteral("comp_preview_zoom_device")));
    EXPECT_TRUE(shown(QStringLiteral("comp_preview_zoom_soft")));
    // The middle of the track is 2.5 and the right end 4.0, as in the softZoomAt table. The label
    // for 4 is then current.
    harness.click(track, QPointF(track->width() / 2, track->height() / 2));
    EXPECT_FLOAT_EQ(info().getSoftZoom(), 2.5f);
    harness.click(track, QPointF(track->width(), track->height() / 2));
    EXPECT_FLOAT_EQ(info().getSoftZoom(), 4.0f);
    EXPECT_EQ(propertyOf(harness, QStringLiteral("text_preview_zoom_label_4"), "current").toBool(), true);
    EXPECT_EQ(propertyOf(harness, QStringLiteral("text_preview_zoom_label_2"), "current").toBool(), false);
    // Dragging from the right end past the left end holds the zoom at 1.0.
    drag(track, QPointF(track->width(), track->height() / 2), QPointF(-50, track->height() / 2));
    EXPECT_FLOAT_EQ(info().getSoftZoom(), 1.0f);
}

TEST_F(PreviewViews, TheHardwareZoomSectionFollowsTheDevicesZoomMode)
{
    // A device range of 0..100 at 50 in mode 1 gives a continuous slider at fraction 0.5 and no
    // lens buttons.
    items[0]->getZoom()->setMin(0);
    items[0]->getZoom()->setMax(100);
    items[0]->getZoom()->setVal(50);
    items[0]->setDeviceZoomMode(1);
    show("PreviewZoom { previewIndex: 0 }");
    EXPECT_TRUE(shown(QStringLiteral("comp_preview_zoom_device")));
    EXPECT_TRUE(shown(QStringLiteral("slider_preview_zoom_device")));
    EXPECT_FALSE(shown(QStringLiteral("btn_preview_zoom_wide")));
    EXPECT_DOUBLE_EQ(propertyOf(harness, QStringLiteral("slider_preview_zoom_device"), "fraction").toDouble(), 0.5);
    // The expander hides and shows the software zoom.
    harness.click(at(QStringLiteral("btn_preview_zoom_more_range")));
    EXPECT_FALSE(shown(QStringLiteral("comp_preview_zoom_soft")));
    harness.click(at(QStringLiteral("btn_preview_zoom_more_range")));
    EXPECT_TRUE(shown(QStringLiteral("comp_preview_zoom_soft")));

    // The device's report moves the knob.
    emit previewVM().sigDeviceZoomChanged(200, 100, 125);
    EXPECT_DOUBLE_EQ(propertyOf(harness, QStringLiteral("slider_preview_zoom_device"), "fraction").toDouble(), 0.25);

    // Without device zoom the slider is disabled and an explanation shows.
    items[0]->setDeviceZoomAvailable(false);
    EXPECT_FALSE(at(QStringLiteral("slider_preview_zoom_device"))->isEnabled());
    EXPECT_TRUE(shown(QStringLiteral("text_preview_zoom_unavailable")));

    // Lens switching only: two buttons, the wide one chosen half-way.
    items[0]->setDeviceZoomMode(2);
    items[0]->setDeviceZoomLensSwitchOnly(true);
    items[0]->getZoom()->setVal(50);
    EXPECT_FALSE(shown(QStringLiteral("slider_preview_zoom_device")));
    EXPECT_FALSE(shown(QStringLiteral("text_preview_zoom_unavailable")));
    EXPECT_TRUE(propertyOf(harness, QStringLiteral("btn_preview_zoom_wide"), "chosen").toBool());
    EXPECT_FALSE(propertyOf(harness, QStringLiteral("btn_preview_zoom_near"), "chosen").toBool());
    items[0]->getZoom()->setVal(51);
    EXPECT_TRUE(propertyOf(harness, QStringLiteral("btn_preview_zoom_near"), "chosen").toBool());
}

TEST_F(PreviewViews, ALockedAspectPanelOffersNeitherAspect)
{
    QObject *root = show("PreviewAspectRatio { locked: true }");
    ASSERT_NE(root, nullptr);
    QObject *panel = harness.find(QStringLiteral("comp_preview_aspect_ratio"));
    QSignalSpy selected(panel, SIGNAL(aspectRatioSelected()));
    EXPECT_FALSE(at(QStringLiteral("btn_preview_aspect_16_9"))->isEnabled());
    EXPECT_FALSE(at(QStringLiteral("btn_preview_aspect_9_16"))->isEnabled());
    EXPECT_EQ(textOf(QStringLiteral("text_preview_aspect_locked")), QStringLiteral("Not available in the current state"));
    EXPECT_TRUE(shown(QStringLiteral("text_preview_aspect_locked")));
    // A click on a disabled button emits nothing.
    harness.click(at(QStringLiteral("btn_preview_aspect_9_16")));
    EXPECT_TRUE(selected.isEmpty());

    panel->setProperty("locked", false);
    EXPECT_FALSE(shown(QStringLiteral("text_preview_aspect_locked")));
    // Once unlocked, one click emits one signal. The global orientation is polled because it is
    // not checked in the same step.
    harness.click(at(QStringLiteral("btn_preview_aspect_9_16")));
    EXPECT_EQ(selected.size(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return global->property("isPortrait").toBool(); }, kWaitMs));
    EXPECT_TRUE(propertyOf(harness, QStringLiteral("btn_preview_aspect_9_16"), "selected").toBool());
    harness.click(at(QStringLiteral("btn_preview_aspect_16_9")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return global->property("isLandscape").toBool(); }, kWaitMs));
}

// --- the overlays --------------------------------------------------------------------

TEST_F(PreviewViews, TrackingDrawsATargetOrPassesASmallDragOn)
{
    show("OmniTrackingOverlay { width: 960; height: 540; selectionActive: true }");
    QQuickItem *overlay = at(QStringLiteral("comp_omni_tracking_overlay"));
    QQuickItem *input = at(QStringLiteral("comp_omni_tracking_input"));
    QSignalSpy confirmed(overlay, SIGNAL(confirmed(double, double, double, double)));
    QSignalSpy through(overlay, SIGNAL(clickedThrough(double, double)));

    // A 15 x 200 drag counts as a click, so nothing is confirmed. The release point is passed
    // through in global coordinates and the selection stays active.
    drag(input, QPointF(100, 100), QPointF(115, 300));
    EXPECT_TRUE(confirmed.isEmpty());
    ASSERT_EQ(through.size(), 1);
    const QPointF global = input->mapToGlobal(QPointF(115, 300));
    EXPECT_DOUBLE_EQ(through.at(0).at(0).toDouble(), global.x());
    EXPECT_DOUBLE_EQ(through.at(0).at(1).toDouble(), global.y());
    EXPECT_TRUE(overlay->property("selectionActive").toBool());

    // Bottom right to top left, and past the edge, which clamps.
    drag(input, QPointF(480, 270), QPointF(96, 54));
    ASSERT_EQ(confirmed.size(), 1);
    const QVariantList backwards = confirmed.takeFirst();
    // A confirmed box turns the selection off, so it is turned on again before each later drag.
    EXPECT_FALSE(overlay->property("selectionActive").toBool());
    overlay->setProperty("selectionActive", true);
    drag(input, QPointF(96, 54), QPointF(480, 270));
    ASSERT_EQ(confirmed.size(), 1);
    EXPECT_EQ(confirmed.takeFirst(), backwards);
    EXPECT_DOUBLE_EQ(backwards.at(0).toDouble(), 0.1);
    EXPECT_DOUBLE_EQ(backwards.at(3).toDouble(), 0.4);
    overlay->setProperty("selectionActive", true);
    // A drag ending past the overlay's corner is held inside it, so x + width comes to 1.
    drag(input, QPointF(900, 500), QPointF(1200, 700));
    ASSERT_EQ(confirmed.size(), 1);
    EXPECT_NEAR(confirmed.at(0).at(0).toDouble() + confirmed.at(0).at(2).toDouble(), 1.0, 1e-9);
}

TEST_F(PreviewViews, AStaleTrackingResultFadesUnlessTheTargetIsLost)
{
    show("OmniTrackingOverlay { width: 960; height: 540; trackingResultVisible: true; trackingTimeoutMs: 50 }");
    QQuickItem *overlay = at(QStringLiteral("comp_omni_tracking_overlay"));
    QQuickItem *box = at(QStringLiteral("comp_omni_tracking_result"));
    // The arguments are x, y, width, height, an id and a confidence. The box's x is 0.25 × 960 =
    // 240, and the label shows the confidence to two decimals, 0.88.
    const auto updateResult = [&] {
        QMetaObject::invokeMethod(overlay, "updateTrackingResult", Q_ARG(QVariant, 0.25), Q_ARG(QVariant, 0.5),
                                  Q_ARG(QVariant, 0.25), Q_ARG(QVariant, 0.25), Q_ARG(QVariant, 7),
                                  Q_ARG(QVariant, 0.876));
    };
    updateResult();
    EXPECT_EQ(box->opacity(), 1.0);
    EXPECT_DOUBLE_EQ(box->x(), 240);
    EXPECT_EQ(box->property("border").value<QObject *>()->property("color").value<QColor>(), QColor("#39FF14"));
    EXPECT_EQ(textOf(QStringLiteral("text_omni_tracking_label")), QStringLiteral("id:7_conf:0.88"));
    // The label only outside release builds.
    global->setProperty("isReleaseModeFromFile", false);
    EXPECT_TRUE(shown(QStringLiteral("text_omni_tracking_label")));
    global->setProperty("isReleaseModeFromFile", true);
    EXPECT_FALSE(shown(QStringLiteral("text_omni_tracking_label")));
    // With a 50 ms timeout and no new result, the box fades to opacity 0.
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->opacity() == 0.0; }, kWaitMs));

    // When the target is lost, the box stays opaque 500 ms after an update, ten times the timeout,
    // and its border turns red.
    overlay->setProperty("trackingLost", true);
    updateResult();
    QTest::qWait(500);
    EXPECT_EQ(box->opacity(), 1.0);
    EXPECT_EQ(box->property("border").value<QObject *>()->property("color").value<QColor>(), QColor("#FF3333"));
}

TEST_F(PreviewViews, ASpotClickReportsASquareKeptInsideThePicture)
{
    show("SpotMeteringOverlay { width: 960; height: 540; inputActive: true }");
    QQuickItem *overlay = at(QStringLiteral("comp_spot_metering_overlay"));
    QSignalSpy selected(overlay, SIGNAL(outputAreaSelected(double, double, double, double)));
    // A click 10 px from the left gives x 0 and width 0.1, as in the spotSquare table.
    harness.click(overlay, QPointF(10, 270));
    ASSERT_EQ(selected.size(), 1);
    EXPECT_DOUBLE_EQ(selected.at(0).at(0).toDouble(), 0);
    EXPECT_DOUBLE_EQ(selected.at(0).at(2).toDouble(), 0.1);
    QQuickItem *frame = at(QStringLiteral("comp_spot_metering_frame"));
    EXPECT_TRUE(frame->isVisible());
    // The frame is polled until it reaches 96 px.
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->width() == 96; }, kWaitMs));
    // Turning the input off hides the frame and stops its fade timer.
    overlay->setProperty("inputActive", false);
    EXPECT_FALSE(frame->property("visible").toBool());
    EXPECT_FALSE(overlay->property("fadeTimer_").value<QObject *>()->property("running").toBool());
}

TEST_F(PreviewViews, AClickBesideTheRightTopPointMovesItWithTheConfirmBox)
{
    show("Item { width: 960; height: 540\n ClipAreaSelect { id: clip; opened: true } }");
    QQuickItem *clip = at(QStringLiteral("comp_clip_area_select"));
    ASSERT_DOUBLE_EQ(clip->width(), 960);
    // The click at (0.75, 0.25) is nearest the right top point, index 2, which moves onto it.
    harness.click(at(QStringLiteral("comp_clip_area_input")), QPointF(0.75 * 960, 0.25 * 540));
    EXPECT_EQ(clip->property("lastPointIndex").toInt(), 2);
    EXPECT_EQ(clip->property("rightTopPoint").toPointF(), QPointF(0.75, 0.25));
    QQuickItem *box = at(QStringLiteral("comp_clip_area_confirm_box"));
    // The confirm box's right edge is at 0.75 × 960 = 720, and its bottom is 12 px above 0.25 ×
    // 540 = 135.
    EXPECT_DOUBLE_EQ(box->x() + box->width(), 0.75 * 960);
    EXPECT_DOUBLE_EQ(box->y() + box->height() + 12, 0.25 * 540);
    // A handle drag moves its point, kept in the area.
    drag(at(QStringLiteral("comp_clip_area_handle_1")), QPointF(8, 8), QPointF(-400, 8));
    EXPECT_EQ(clip->property("lastPointIndex").toInt(), 1);
    EXPECT_DOUBLE_EQ(clip->property("leftBottomPoint").toPointF().x(), 0);
    harness.click(at(QStringLiteral("btn_clip_area_cancel")));
    EXPECT_FALSE(clip->isVisible());
}

TEST_F(PreviewViews, MasksShowWhatKeepsThePictureAway)
{
    show("PreviewMaskOverlay { width: 960; height: 540 }");
    QQuickItem *overlay = at(QStringLiteral("comp_preview_mask_overlay"));
    EXPECT_FALSE(shown(QStringLiteral("comp_preview_mask_used")));
    // A connected camera whose wireless stream failed to start.
    info().setIsStreamStartFailed(true);
    EXPECT_TRUE(overlay->property("usedMasked").toBool());
    EXPECT_TRUE(shown(QStringLiteral("comp_preview_mask_used")));
    EXPECT_EQ(textOf(QStringLiteral("text_preview_mask_used")), QStringLiteral("The device is using RIST transmission"));
    EXPECT_TRUE(shown(QStringLiteral("btn_preview_mask_refresh")));
    info().setIsStreamStartFailed(false);
    // With no stream failure, a network camera in UVC use shows the wired-connection text.
    info().setIsNetDevice(true);
    info().setIsUVCUsed(true);
    EXPECT_EQ(textOf(QStringLiteral("text_preview_mask_used")),
              QStringLiteral("The device is connected via a wired connection (UVC)"));
    // Taken by another program and private: privacy on top.
    info().setIs3rdUsed(true);
    // A third-party program's text outranks the others, and the privacy mask is drawn above the
    // used mask, so it is the child at the centre.
    info().setIsPrivacy(true);
    EXPECT_EQ(textOf(QStringLiteral("text_preview_mask_used")),
              QStringLiteral("The camera is being used by a third-party app"));
    QQuickItem *used = at(QStringLiteral("comp_preview_mask_used"));
    QQuickItem *privacy = at(QStringLiteral("comp_preview_mask_privacy"));
    EXPECT_TRUE(used->isVisible());
    EXPECT_TRUE(privacy->isVisible());
    EXPECT_EQ(overlay->childAt(480, 270), privacy);
    EXPECT_EQ(textOf(QStringLiteral("text_preview_mask_privacy")), QStringLiteral("Privacy Mode"));
    // A camera that is not connected is not occupied.
    info().setIsConnected(false);
    EXPECT_FALSE(overlay->property("usedMasked").toBool());
}

TEST_F(PreviewViews, TheNoSignalMaskSaysWhyThereIsNoPicture)
{
    show("PreviewNoSignalMask { width: 960; height: 540 }");
    EXPECT_FALSE(shown(QStringLiteral("comp_preview_no_signal_mask")));
    info().setIsConnected(false);
    EXPECT_TRUE(shown(QStringLiteral("comp_preview_no_signal_mask")));
    EXPECT_EQ(textOf(QStringLiteral("text_preview_no_signal")), QStringLiteral("Device not connected to TAVRO STUDIO"));
    // With both flags set, "Preview is off" outranks "not connected".
    info().setUserVisible(false);
    EXPECT_EQ(textOf(QStringLiteral("text_preview_no_signal")), QStringLiteral("Preview is off"));
}

TEST_F(PreviewViews, ThePickerSamplesAtItsTipAndHandsTheColourOver)
{
    // The stub canvas records every pick position, so the test can read the overlay's sampling
    // without a real preview.
    show(R"(
        ColorPickerOverlay {
            width: 800; height: 400
            inputPickedHex: "#12AB34"
            inputPreviewItem: QtObject {
                objectName: "canvas"
                property var points: []
                function updatePickPosition(x, y) { points = points.concat([[x, y]]) }
            }
        })");
    QQuickItem *overlay = at(QStringLiteral("comp_color_picker_overlay"));
    QObject *canvas = harness.find(QStringLiteral("canvas"));
    const auto last = [&] {
        const QVariantList points = plain(canvas->property("points")).toList();
        return points.isEmpty() ? QVariantList() : points.last().toList();
    };
    // Created visible: the centre's sample.
    EXPECT_EQ(last(), (QVariantList{(400.0 - 8) / 800, (200.0 + 8) / 400}));
    harness.move(overlay, QPointF(100, 100));
    EXPECT_EQ(last(), (QVariantList{(100.0 - 8) / 800, (100.0 + 8) / 400}));
    // The ring is placed 31 px left of the pointer.
    EXPECT_DOUBLE_EQ(at(QStringLiteral("comp_color_picker_ring"))->x(), 100 - 31);
    // Near the right edge the bubble goes to the ring's left.
    harness.move(overlay, QPointF(780, 100));
    QQuickItem *bubble = at(QStringLiteral("text_color_picker_bubble"));
    EXPECT_LT(bubble->x() + bubble->width(), 780);
    QSignalSpy picked(overlay, SIGNAL(outputColorPicked(int, int, int, QString)));
    harness.click(overlay, QPointF(780, 100), Qt::RightButton);
    ASSERT_EQ(picked.size(), 1);
    // A right click emits the given hex unchanged, with all three components 0 here.
    EXPECT_EQ(picked.at(0), (QVariantList{0, 0, 0, QStringLiteral("#12AB34")}));
}

// --- virtual PTZ ---------------------------------------------------------------------

namespace {

// The first camera zoomed in and shown by the media side.
void zoomIn(AvDeviceInfo &info, float zoom)
{
    // Both are needed for the picture-in-picture: output alone keeps it hidden until the zoom is
    // above 1.
    info.setIsOutPut(true);
    info.setSoftZoom(zoom);
}

} // namespace

TEST_F(PreviewViews, ThePictureInPictureShowsOnlyAZoomedUnmaskedPicture)
{
    show("Item { anchors.fill: parent\n VirtualPtzPiP {} }");
    QQuickItem *pip = at(QStringLiteral("comp_virtual_ptz_pip"));
    info().setIsOutPut(true);
    EXPECT_FALSE(pip->isVisible());
    info().setSoftZoom(2.0f);
    EXPECT_TRUE(pip->isVisible());
    // At 164 x 120 it sits 12 px from the host's top and right edges. A 90 turn changes it to 94 x
    // 190.
    EXPECT_EQ(pip->size(), QSizeF(164, 120));
    EXPECT_DOUBLE_EQ(pip->x() + pip->width(), 960 - 12);
    EXPECT_DOUBLE_EQ(pip->y(), 12);
    info().setRotation(90);
    EXPECT_EQ(pip->size(), QSizeF(94, 190));
    info().setRotation(0);

    const struct
    {
        const char *name;
        void (AvDeviceInfo::*set)(bool);
        bool masking;
    } conditions[] = {
        {"privacy", &AvDeviceInfo::setIsPrivacy, true},      {"occupied", &AvDeviceInfo::setIs3rdUsed, true},
        {"failed", &AvDeviceInfo::setIsStreamStartFailed, true}, {"crop area", &AvDeviceInfo::setAreaClip, true},
        {"selecting", &AvDeviceInfo::setAreaClipSelecting, true}, {"switched off", &AvDeviceInfo::setUserVisible, false},
        {"disconnected", &AvDeviceInfo::setIsConnected, false},
    };
    // Each condition is applied and then reverted before the next, so every row checks one hiding
    // cause on its own. For the last two rows, false is the hiding value.
    for (const auto &condition : conditions) {
        SCOPED_TRACE(condition.name);
        (info().*condition.set)(condition.masking);
        EXPECT_FALSE(pip->isVisible());
        (info().*condition.set)(!condition.masking);
        EXPECT_TRUE(pip->isVisible());
    }

    // The eye folds the picture away until clicked again.
    harness.click(at(QStringLiteral("btn_virtual_ptz_pip_eye")));
    EXPECT_DOUBLE_EQ(pip->height(), 28);
    EXPECT_FALSE(at(QStringLiteral("comp_virtual_ptz_pip_video"))->isVisible());
    EXPECT_LT(pip->width(), 164);
    harness.click(at(QStringLiteral("btn_virtual_ptz_pip_eye")));
    EXPECT_EQ(pip->size(), QSizeF(164, 120));
}

TEST_F(PreviewViews, DraggingTheCropWindowUndoesRotationAndFlips)
{
    show("Item { anchors.fill: parent\n VirtualPtzPiP {} }");
    zoomIn(info(), 2.0f);
    info().setRotation(90);
    // Portrait: the video is 90 wide; the window shows 45 x 80 centred.
    QQuickItem *indicator = at(QStringLiteral("comp_virtual_ptz_pip_indicator"));
    // Turned 90, the video is 90 px wide, and zoom 2 shows half of it, 45 px.
    EXPECT_DOUBLE_EQ(indicator->width(), 45);
    const float startY = info().getPtzY();
    // 9 px across a 90 px video is 0.1. Undoing the turn makes it −0.1 on y, and x stays at the
    // centred 0.25, which is (1 − 1 / 2) / 2.
    drag(indicator, QPointF(20, 40), QPointF(20 + 9, 40));
    EXPECT_NEAR(info().getPtzY(), startY - 0.1f, 1e-6);
    EXPECT_FLOAT_EQ(info().getPtzX(), 0.25f);

    info().setRotation(0);
    info().setHFlip(true);
    const float startX = info().getPtzX();
    // Unturned and mirrored, 16 px is 0.1 of a 160 px video, and the flip makes it −0.1 on x.
    drag(indicator, QPointF(20, 20), QPointF(20 + 16, 20));
    EXPECT_NEAR(info().getPtzX(), startX - 0.1f, 1e-6);
    // Far past the edge: stops at 0.
    drag(indicator, QPointF(20, 20), QPointF(20 + 400, 20));
    EXPECT_FLOAT_EQ(info().getPtzX(), 0.0f);
}

TEST_F(PreviewViews, TheWheelZoomsBetweenOneAndFourAndOneHidesThePicture)
{
    show("Item { anchors.fill: parent\n VirtualPtzPiP {} }");
    zoomIn(info(), 3.9f);
    QQuickItem *indicator = at(QStringLiteral("comp_virtual_ptz_pip_indicator"));
    const auto wheel = [&](int steps) {
        for (int i = 0; i < std::abs(steps); ++i) {
            const QPointF at = indicator->mapToScene(QPointF(5, 5));
            // Each notch is one 120-unit angle delta at the indicator, sent to the window and
            // settled before the next.
            QWheelEvent event(at, indicator->window()->mapToGlobal(at), QPoint(), QPoint(0, steps > 0 ? 120 : -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(indicator->window(), &event);
            harness.settle();
        }
    };
    // Three notches up from 3.9 are held at 4.0.
    wheel(3);
    EXPECT_FLOAT_EQ(info().getSoftZoom(), 4.0f);
    info().setSoftZoom(1.2f);
    wheel(-1);
    EXPECT_FLOAT_EQ(info().getSoftZoom(), 1.1f);
    // Reaching 1.0 hides the picture-in-picture, which shows only a zoomed picture.
    wheel(-1);
    EXPECT_FLOAT_EQ(info().getSoftZoom(), 1.0f);
    EXPECT_FALSE(at(QStringLiteral("comp_virtual_ptz_pip"))->isVisible());
}

TEST_F(PreviewViews, TheJoystickShiftsTheWindowOnlyWhenZoomed)
{
    show("VirtualPtzComp { width: 360 }");
    QQuickItem *joystick = at(QStringLiteral("joystick_virtual_ptz"));
    QQuickItem *toast = at(QStringLiteral("toast_virtual_ptz_tips"));
    // At the original zoom every event only explains.
    EXPECT_TRUE(shown(QStringLiteral("text_virtual_ptz_zoom_tip")));
    // At zoom 1 the stick and the buttons only show the tip toast and leave x at 0. The toast is
    // placed in the host's message column.
    QMetaObject::invokeMethod(joystick, "manualControl", Q_ARG(double, -30), Q_ARG(double, 0), Q_ARG(double, 0));
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->property("intputText").toString(),
              QStringLiteral("Area Crop Mode is only available at the original zoom ratio (1.0x)."));
    EXPECT_EQ(toast->parentItem(), at(QStringLiteral("messages")));
    EXPECT_FLOAT_EQ(info().getPtzX(), 0.0f);
    QMetaObject::invokeMethod(toast, "close");
    QMetaObject::invokeMethod(joystick, "buttonControl", Q_ARG(int, 3), Q_ARG(bool, false));
    EXPECT_TRUE(toast->isVisible());
    EXPECT_FLOAT_EQ(info().getPtzX(), 0.0f);
    QMetaObject::invokeMethod(toast, "close");

    // Zoomed, mirrored: the stick to the right still moves the window right.
    info().setSoftZoom(2.0f);
    info().setHFlip(true);
    EXPECT_FALSE(shown(QStringLiteral("text_virtual_ptz_zoom_tip")));
    QMetaObject::invokeMethod(joystick, "manualControl", Q_ARG(double, -30), Q_ARG(double, 0), Q_ARG(double, 0));
    // Zoom 2 centres the window at 0.25. Despite the mirror, full right moves it 0.01 to the
    // right.
    EXPECT_NEAR(info().getPtzX(), 0.26f, 1e-6);
    EXPECT_FALSE(toast->isVisible());
    // Turned by 90: the right button lowers the window's y.
    info().setRotation(90);
    // After a 90 turn, the right button lowers y by 0.01, from 0.25 to 0.24.
    QMetaObject::invokeMethod(joystick, "buttonControl", Q_ARG(int, 3), Q_ARG(bool, true));
    EXPECT_NEAR(info().getPtzY(), 0.24f, 1e-6);

    // While a crop area is on the module is greyed.
    QQuickItem *module = at(QStringLiteral("comp_virtual_ptz"));
    // A crop area disables the module and draws it at half opacity.
    info().setAreaClip(true);
    EXPECT_FALSE(module->isEnabled());
    EXPECT_DOUBLE_EQ(module->opacity(), 0.5);
}
