// The UVC parameter maps, hotkey steps and image filters of the device view
// controller against simulated cameras under the real USB device manager.

#include "CameraRig.h"
#include "ControllerAccess.h"

#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

using Access = VXDeviceViewControllerTestAccess;
using ParamMap = QMap<FilterParamKey, FilterParam>;
using deviceview_test::Camera;
using deviceview_test::Rig;
using tavro::test::LogCapture;

namespace {

// Upper bound in milliseconds for every wait; each wait ends once its condition holds.
constexpr int kWaitMs = 20000;
// Values the tests put in UVCParameter.flags. The hotkey test shows 1 sent back with its automatic
// flag true, and the matching test shows a preset marked automatic matching only a parameter with
// 1.
constexpr int kAuto = 1;
constexpr int kManual = 2;

// The defaults give a manual parameter on 0 to 255, the range the brightness hotkey clamps to.
FilterParam param(FilterParamKey key, int val, int min = 0, int max = 255, int flags = kManual)
{
    UVCParameter uvc;
    uvc.val = val;
    uvc.min = min;
    uvc.max = max;
    uvc.flags = flags;
    return FilterParam(key, uvc);
}

// The filter's name comes from its kind, so two filters of one kind share a name and differ only
// by id.
Filter filter(int id, FilterKey kind, QList<PresetFilterParam> values = {}, bool isCustom = false,
              bool isDefault = false)
{
    return Filter(id, kind, filterKeyName(kind), values, isCustom, isDefault);
}

// Two 0x00C0 cameras, U1 and U2, are entered by hand under map keys 1 and 2 with only index, key
// and type set, so every uvcParamsMap starts empty. Scenes, filters and the custom filter key are
// cleared, upgrade mode is off, and A is controlled.
class DeviceViewUvcTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Rig::instance();
        VXDeviceViewController::resetForTests();
        c = VXDeviceViewController::getInstance();
        const std::vector<Camera> cameras = Rig::instance().plug({{0x00C0, "U1"}, {0x00C0, "U2"}});
        ASSERT_EQ(cameras.size(), 2u);
        a = cameras[0];
        b = cameras[1];
        Access::devices(*c).clear();
        Access::scenes(*c).clear();
        Access::activeScene(*c) = 0;
        Access::filters(*c).clear();
        Access::familyFilters(*c).clear();
        Access::customFilterKey(*c) = 0;
        Access::setUpgradeMode(*c, false);
        // Every test starts at resolution id 1; the hotkey test moves it to 0 and then to 4.
        Access::video(*c).setResolutionId(1);
        quint32 mapKey = 1;
        for (const Camera &camera : cameras) {
            VXDeviceViewConfig config;
            config.deviceIndex = camera.index;
            config.deviceKey = QString::fromStdString(camera.serial);
            config.deviceType = DeviceType(camera.productId);
            Access::devices(*c).insert(mapKey++, config);
        }
        Access::setControlled(*c, a.index);
    }

    // The cameras go, so that a later test may plug in one of the same
    // serial.
    void TearDown() override { Rig::instance().unplugAll(); }

    VXDeviceViewConfig &configOf(const Camera &camera) { return Access::deviceConfig(*c, camera.index); }

    void drainRunner() { ASSERT_TRUE(Access::drainRunner(*c, kWaitMs)); }

    // Scene 1, named "S", holds A's saved map under A's device key and is made active, so a load
    // for A reads this map.
    void enterScene(const ParamMap &saved)
    {
        VXDeviceViewSceneConfig scene(1, QStringLiteral("S"), 1);
        scene.devicesMap[configOf(a).deviceKey].uvcParamsMap = saved;
        Access::scenes(*c).insert(1, scene);
        Access::activeScene(*c) = 1;
    }

    // The camera's raw zoom range, learnt from a read.
    void readZoomRange(std::int32_t min, std::int32_t max)
    {
        Rig::instance().setZoomRange(a, min, max);
        c->getUvc(FilterParamKey::Zoom, a.index);
        // The drain makes sure the range is learned before any later write converts a zoom.
        drainRunner();
    }

    // The values written to that control of the camera, as the rig records them.
    std::vector<std::int32_t> writes(const Camera &camera, std::uint32_t id)
    {
        return Rig::instance().writes(camera, id);
    }

    // Returns the writes after the first from ones. Clamping from to the size makes a count beyond
    // the list give an empty vector rather than an iterator past the end.
    static std::vector<std::int32_t> since(const std::vector<std::int32_t> &all, std::size_t from)
    {
        return std::vector<std::int32_t>(all.begin() + std::ptrdiff_t(std::min(from, all.size())), all.end());
    }

    VXDeviceViewController *c = nullptr;
    Camera a;
    Camera b;
};

TEST_F(DeviceViewUvcTest, ASavedSceneMapIsInstalledAndPushedOnTheViewsZoomScale)
{
    struct Case
    {
        bool withZoom;
        std::vector<std::int32_t> zoomWrites;
    };
    // A's raw range of 100 to 500 is learned once, for both cases.
    readZoomRange(100, 500);
    // With zoom, the saved 125, halfway up the view's 100 to 150, goes out as 300, halfway up 100
    // to 500. Without zoom in the saved map, no zoom is written.
    for (const Case &test : {Case{true, {300}}, Case{false, {}}}) {
        // Counts are taken before each case, so the second case compares only its own writes.
        const std::size_t brightnessBefore = writes(a, V4L2_CID_BRIGHTNESS).size();
        const std::size_t zoomBefore = writes(a, V4L2_CID_ZOOM_ABSOLUTE).size();
        ParamMap saved{{FilterParamKey::Brightness, param(FilterParamKey::Brightness, 77)}};
        if (test.withZoom)
            saved.insert(FilterParamKey::Zoom, param(FilterParamKey::Zoom, 125, 100, 150));
        enterScene(saved);
        QSignalSpy loaded(c, &VXDeviceViewController::sigUvcParamsMapLoaded);
        Access::loadUvcParamsConfig(*c, configOf(a).deviceKey, a.index);
        drainRunner();

        EXPECT_EQ(loaded.count(), 1) << test.withZoom;
        // The installed map holds exactly the saved keys; nothing read from the camera is added.
        EXPECT_EQ(configOf(a).uvcParamsMap.keys(), saved.keys());
        EXPECT_EQ(configOf(a).uvcParamsMap.value(FilterParamKey::Brightness).getVal(), 77);
        // Brightness is pushed once per load.
        EXPECT_EQ(since(writes(a, V4L2_CID_BRIGHTNESS), brightnessBefore), std::vector<std::int32_t>{77});
        EXPECT_EQ(since(writes(a, V4L2_CID_ZOOM_ABSOLUTE), zoomBefore), test.zoomWrites) << test.withZoom;
    }
}

TEST_F(DeviceViewUvcTest, ASavedSliderPositionIsWrittenAsTheZoom)
{
    readZoomRange(100, 500);
    VXPositionSliderConfig record;
    record.setDeviceKey(configOf(a).deviceKey);
    // Slider 7 of A's record holds 125 on the view scale.
    record.setSliderValue(7, 125.0);
    Access::posSliderList(*c) = {record};
    // Slider 8 has no record, so nothing is written for it. Slider 7 writes 125 converted onto 100
    // to 500, which is 300.
    c->updateZoomFromSlider(8);
    c->updateZoomFromSlider(7);
    drainRunner();
    EXPECT_EQ(writes(a, V4L2_CID_ZOOM_ABSOLUTE), std::vector<std::int32_t>{300});
    // The map keeps the view value 125, not the raw 300.
    EXPECT_EQ(configOf(a).uvcParamsMap.value(FilterParamKey::Zoom).getVal(), 125);
}

TEST_F(DeviceViewUvcTest, ACameraReadOrADeliveredMapReplacesTheWholeMap)
{
    // Roll is not among the twelve keys a camera read gives, so it shows whether the old map is
    // replaced or merged.
    configOf(a).uvcParamsMap.insert(FilterParamKey::Roll, param(FilterParamKey::Roll, 3));
    readZoomRange(100, 500);
    QSignalSpy loaded(c, &VXDeviceViewController::sigUvcParamsMapLoaded);
    QSignalSpy announced(c, &VXDeviceViewController::sigUvcParamsMapChanged);
    c->initUvcConfig(configOf(a).deviceKey, a.index, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !configOf(a).uvcParamsMap.contains(FilterParamKey::Roll); }, kWaitMs));
    EXPECT_EQ(configOf(a).uvcParamsMap.size(), 12);
    EXPECT_EQ(configOf(a).uvcParamsMap.value(FilterParamKey::Brightness).getVal(), 100);
    // The views see the zoom on their own scale.
    const UVCParameter zoom = configOf(a).uvcParamsMap.value(FilterParamKey::Zoom).getUvcParameter();
    EXPECT_EQ(zoom.min, 100);
    EXPECT_EQ(zoom.max, 150);
    // One change signal per key of the new map, twelve in all.
    EXPECT_EQ(announced.count(), 12);

    // A delivered map also replaces: the single Focus entry leaves nothing else.
    Access::postUvcParamsMapLoaded(*c, a.index, {{FilterParamKey::Focus, param(FilterParamKey::Focus, 9)}});
    QCoreApplication::processEvents();
    EXPECT_EQ(configOf(a).uvcParamsMap.keys(), QList<FilterParamKey>{FilterParamKey::Focus});
}

TEST_F(DeviceViewUvcTest, AWriteReachesTheMapOnlyThroughItsReadBack)
{
    QSignalSpy changed(c, &VXDeviceViewController::sigUvcParamsMapChanged);
    QSignalSpy saves(c, &VXDeviceViewController::sigSaveDeviceConfig);
    // The write goes to the controlled A; the map has no Brightness until the read-back is
    // handled.
    c->updateFilterParamValue(FilterParamKey::Brightness, 200, false);
    EXPECT_FALSE(configOf(a).uvcParamsMap.contains(FilterParamKey::Brightness));
    drainRunner();
    EXPECT_EQ(configOf(a).uvcParamsMap.value(FilterParamKey::Brightness).getVal(), 200);
    // The read-back announces A's change once and asks for one save of the UVC map.
    ASSERT_EQ(changed.count(), 1);
    ASSERT_EQ(saves.count(), 1);
    EXPECT_EQ(saves.at(0).at(1).value<SceneConfigType>(), UvcParamsMap);

    // Another device's read-back is stored and saved, not announced.
    c->updateFilterParamValue(FilterParamKey::Brightness, 50, false, b.index);
    drainRunner();
    EXPECT_EQ(configOf(b).uvcParamsMap.value(FilterParamKey::Brightness).getVal(), 50);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(saves.last().at(0).toUInt(), b.index);
    EXPECT_EQ(saves.last().at(1).value<SceneConfigType>(), UvcParamsMap);

    // With the custom filter active the custom values follow and are saved.
    Access::filters(*c) = {{0, filter(0, FilterKey::Default)}, {1, filter(1, FilterKey::Custom, {}, true)}};
    Access::customFilterKey(*c) = 1;
    configOf(a).activeFilterIndex = 1;
    configOf(a).customFilters = {PresetFilterParam(FilterParamKey::Brightness, 0, false)};
    c->updateFilterParamValue(FilterParamKey::Brightness, 180, false);
    drainRunner();
    EXPECT_EQ(saves.last().at(1).value<SceneConfigType>(), CustomFiltersAndUvcParams);
    EXPECT_EQ(configOf(a).customFilters.value(0).value, 180);

    // During an upgrade read-backs are dropped.
    LogCapture log;
    Access::setUpgradeMode(*c, true);
    // While upgrade mode is on, the read-back is logged and dropped, so the map keeps 180.
    c->updateFilterParamValue(FilterParamKey::Brightness, 20, false);
    drainRunner();
    Access::setUpgradeMode(*c, false);
    EXPECT_EQ(configOf(a).uvcParamsMap.value(FilterParamKey::Brightness).getVal(), 180);
    EXPECT_EQ(log.count(QtDebugMsg, "onUvcChanged do nothing"), 1);
}

TEST_F(DeviceViewUvcTest, ThePowerLineFrequencyIsNeverWritten)
{
    // A power line frequency of 2 sits in A's map, to show that even a set value is not written.
    configOf(a).uvcParamsMap.insert(FilterParamKey::PowerLineFrequency,
                                    param(FilterParamKey::PowerLineFrequency, 2, 0, 2));
    LogCapture log;
    // Both calls are made, with false and then true. The reset of key 9 is logged once, yet no
    // write of the power line frequency reaches the camera.
    Access::startSourceResponse(*c, false);
    Access::startSourceResponse(*c, true);
    drainRunner();
    EXPECT_EQ(log.count(QtDebugMsg, "reset uvc key: 9"), 1);
    EXPECT_TRUE(writes(a, V4L2_CID_POWER_LINE_FREQUENCY).empty());
}

TEST_F(DeviceViewUvcTest, HotkeySteps)
{
    // Filter 0 is the Bright preset and filter 1 the custom one.
    Access::filters(*c) = {{0, filter(0, FilterKey::Bright)}, {1, filter(1, FilterKey::Custom, {}, true)}};
    Access::customFilterKey(*c) = 1;
    // Brightness starts at 250 on 0 to 255, so one step of 10 hits the top.
    configOf(a).uvcParamsMap = {{FilterParamKey::Brightness, param(FilterParamKey::Brightness, 250)},
                                {FilterParamKey::Zoom, param(FilterParamKey::Zoom, 120, 100, 150)}};
    const auto up = HotKeyUpdateUVCParamType::StepUp;

    // A preset keeps its values; a resolution without zoom keeps the zoom.
    configOf(a).activeFilterIndex = 0;
    // With preset 0 active, neither the brightness step nor the zoom steps at resolution ids 0 and
    // 4 write anything.
    c->hotKeyUpdateUVCParam(FilterParamKey::Brightness, up, 10);
    for (int resolution : {0, 4}) {
        Access::video(*c).setResolutionId(resolution);
        c->hotKeyUpdateUVCParam(FilterParamKey::Zoom, up, 10);
    }
    drainRunner();
    EXPECT_TRUE(writes(a, V4L2_CID_BRIGHTNESS).empty());
    EXPECT_TRUE(writes(a, V4L2_CID_ZOOM_ABSOLUTE).empty());

    configOf(a).activeFilterIndex = 1;
    // With the custom filter active the step is written, and 250 plus 10 is clamped to 255.
    c->hotKeyUpdateUVCParam(FilterParamKey::Brightness, up, 10);
    drainRunner();
    EXPECT_EQ(writes(a, V4L2_CID_BRIGHTNESS), std::vector<std::int32_t>{255});
    LogCapture log;
    // At 255, the next step only logs the limit for key 0, and the write count stays at one.
    c->hotKeyUpdateUVCParam(FilterParamKey::Brightness, up, 10);
    drainRunner();
    EXPECT_EQ(log.count(QtDebugMsg, "Value is already at the limit for key:  0"), 1);
    EXPECT_EQ(writes(a, V4L2_CID_BRIGHTNESS).size(), 1u);

    // An automatic parameter is sent again as it is.
    configOf(a).uvcParamsMap.insert(FilterParamKey::EV, param(FilterParamKey::EV, 120, 0, 500, kAuto));
    // EV is automatic at 120, so a step sends 120 with the automatic flag rather than 130.
    c->hotKeyUpdateUVCParam(FilterParamKey::EV, up, 10);
    drainRunner();
    EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("setUvc 2 120 true %1").arg(a.index)), 1);
}

TEST_F(DeviceViewUvcTest, AStatusReReadOfTheImageParametersKeepsZoomAndFocus)
{
    // An empty active scene, so the re-read also updates the scene's copy of A's map.
    enterScene({});
    configOf(a).uvcParamsMap = {{FilterParamKey::Brightness, param(FilterParamKey::Brightness, 1)},
                                {FilterParamKey::Zoom, param(FilterParamKey::Zoom, 120, 100, 150)},
                                {FilterParamKey::Focus, param(FilterParamKey::Focus, 5)}};
    // The re-read brings brightness back as the camera's 100 and keeps zoom at 120 and focus at 5.
    // It adds no key the map lacked, such as BacklightContrast.
    c->reloadUvcParams(a.index, true);
    drainRunner();
    const ParamMap map = configOf(a).uvcParamsMap;
    EXPECT_EQ(map.value(FilterParamKey::Brightness).getVal(), 100);
    EXPECT_EQ(map.value(FilterParamKey::Zoom).getVal(), 120);
    EXPECT_EQ(map.value(FilterParamKey::Focus).getVal(), 5);
    EXPECT_FALSE(map.contains(FilterParamKey::BacklightContrast));
    // The scene's saved map gets the new brightness and keeps zoom and focus.
    const ParamMap inScene = Access::scenes(*c).value(1).devicesMap.value(configOf(a).deviceKey).uvcParamsMap;
    EXPECT_TRUE(inScene.contains(FilterParamKey::Zoom));
    EXPECT_TRUE(inScene.contains(FilterParamKey::Focus));
    EXPECT_EQ(inScene.value(FilterParamKey::Brightness).getVal(), 100);
}

TEST_F(DeviceViewUvcTest, LoadingFilterFiles)
{
    struct Case
    {
        const char *json;
        bool loaded;
        int family; // where the set is stored; 0: stored nowhere new
        QList<int> ids;
    };
    // The first file's "x" is not an object and takes no id, so its three filters get ids 0 to 2.
    // A DeviceType given as an array, or none at all, files the set under 0xC0. The last three
    // files are refused and store nothing.
    const Case cases[] = {
        {R"({"DeviceType":"c6","filters":[{"key":"Default"},"x",{"key":"Custom","isCustom":true},
            {"key":"Bright","filterParams":[{"key":"Brightness","value":5},{"key":"Gain","value":1}]}]})",
         true, 0xC6, {0, 1, 2}},
        {R"({"DeviceType":"e6","filters":[{"key":"Default"}]})", true, 0xE6, {0}},
        {R"({"DeviceType":["e1"],"filters":[{"key":"Vivid"}]})", true, 0xC0, {0}},
        {R"({"filters":[{"key":"Cold","filterParams":[]}]})", true, 0xC0, {0}},
        {R"({"DeviceType":"c7","filters":[{"key":"Default"},{"key":"Bright"},{"key":"Sepia"}]})", false, 0, {}},
        {R"({"DeviceType":"c7","true":[{"key":"Default"}]})", false, 0, {}},
        {R"([1, 2])", false, 0, {}},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Files are named f0, f1 and so on in case order, so f0 and f1 can be loaded again below.
    int n = 0;
    for (const Case &test : cases) {
        // Both maps are cleared so that each check sees only this file's result.
        Access::filters(*c).clear();
        Access::familyFilters(*c).clear();
        const QString path = dir.filePath(QStringLiteral("f%1.json").arg(n++));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(test.json);
        file.close();
        EXPECT_EQ(c->loadFiltersFromFile(path), test.loaded) << test.json;
        if (test.family != 0)
            EXPECT_EQ(Access::familyFilters(*c).value(test.family).keys(), test.ids) << test.json;
        else
            EXPECT_TRUE(Access::familyFilters(*c).isEmpty()) << test.json;
    }
    // The first case's values: the unknown parameter is skipped, the custom
    // filter is remembered.
    Access::familyFilters(*c).clear();
    // Gain is dropped from the Bright filter, leaving its single Brightness value 5. The custom
    // filter's id 1 becomes the custom key.
    EXPECT_TRUE(c->loadFiltersFromFile(dir.filePath(QStringLiteral("f0.json"))));
    const QMap<int, Filter> set = Access::familyFilters(*c).value(0xC6);
    EXPECT_EQ(set.value(2).filterParams.size(), 1);
    EXPECT_EQ(set.value(2).filterParams.value(0).value, 5);
    EXPECT_EQ(Access::customFilterKey(*c), 1);

    // A second file of a family replaces its set.
    EXPECT_TRUE(c->loadFiltersFromFile(dir.filePath(QStringLiteral("f1.json"))));
    Access::filters(*c).clear();
    const QString again = dir.filePath(QStringLiteral("again.json"));
    QFile file(again);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"DeviceType":"E6","filters":[{"key":"Default"},{"key":"Blues"}]})");
    file.close();
    // "E6" in upper case names the same family as "e6".
    EXPECT_TRUE(c->loadFiltersFromFile(again));
    EXPECT_EQ(Access::familyFilters(*c).value(0xE6).keys(), (QList<int>{0, 1}));
}

TEST_F(DeviceViewUvcTest, MatchingAFilter)
{
    struct Case
    {
        const char *what;
        QMap<int, Filter> filters;
        ParamMap map;
        int first;
        int last;
    };
    const PresetFilterParam bright10(FilterParamKey::Brightness, 10, false);
    const PresetFilterParam brightAuto(FilterParamKey::Brightness, 0, true);
    const ParamMap manual10{{FilterParamKey::Brightness, param(FilterParamKey::Brightness, 10)}};
    const ParamMap auto55{{FilterParamKey::Brightness, param(FilterParamKey::Brightness, 55, 0, 255, kAuto)}};
    FilterParam notAdjust = param(FilterParamKey::Brightness, 10);
    notAdjust.isImgAdjust = false;
    // matchFilter gives the first matching id and matchFilterReverse the last, with -1 when none
    // matches. A filter without values matches any map, a manual value must be equal, and an
    // automatic one matches any automatic value. A parameter not marked as an image value, or a
    // missing one, matches nothing.
    const Case cases[] = {
        {"empty values match first", {{0, filter(0, FilterKey::Default)}, {1, filter(1, FilterKey::Bright)}},
         manual10, 0, 1},
        {"manual exact", {{2, filter(2, FilterKey::Bright, {bright10})}}, manual10, 2, 2},
        {"manual other value", {{2, filter(2, FilterKey::Bright, {bright10})}},
         {{FilterParamKey::Brightness, param(FilterParamKey::Brightness, 11)}}, -1, -1},
        {"automatic matches any value", {{3, filter(3, FilterKey::Cold, {brightAuto})}}, auto55, 3, 3},
        {"automatic against manual", {{3, filter(3, FilterKey::Cold, {brightAuto})}}, manual10, -1, -1},
        {"key not an image value", {{2, filter(2, FilterKey::Bright, {bright10})}},
         {{FilterParamKey::Brightness, notAdjust}}, -1, -1},
        {"key missing", {{2, filter(2, FilterKey::Bright, {bright10})}}, {}, -1, -1},
    };
    for (const Case &test : cases) {
        // Each case replaces the whole filter set before both lookups.
        Access::filters(*c) = test.filters;
        EXPECT_EQ(c->matchFilter(test.map), test.first) << test.what;
        EXPECT_EQ(c->matchFilterReverse(test.map), test.last) << test.what;
    }
}

TEST_F(DeviceViewUvcTest, TheControlledDevicesFamilyGivesTheFilters)
{
    const QMap<int, Filter> family{{0, filter(0, FilterKey::Default)}};
    const QMap<int, Filter> previous{{5, filter(5, FilterKey::Vivid)}};
    // Sets are stored under families 0xC0 and 0xE6.
    Access::familyFilters(*c) = {{0xC0, family}, {0xE6, previous}};
    QSignalSpy inited(c, &VXDeviceViewController::sigFiltersMapInited);

    // A device of type 0x00E6 gets the set stored under 0xC0, not the one under 0xE6, and the
    // filters are announced once.
    configOf(a).deviceType = DeviceType(0x00E6);
    c->onControledDeviceIndexChanged();
    EXPECT_EQ(Access::filters(*c).keys(), family.keys());
    EXPECT_EQ(inited.count(), 1);

    Access::filters(*c) = previous;
    // Type 0x7609 finds no set, so the filters stay as they were and nothing is announced.
    configOf(a).deviceType = DeviceType(0x7609);
    c->onControledDeviceIndexChanged();
    EXPECT_EQ(Access::filters(*c).keys(), previous.keys());
    EXPECT_EQ(inited.count(), 1);
}

TEST_F(DeviceViewUvcTest, ActivationRunsTheLastCallOfABurst)
{
    const PresetFilterParam bright40(FilterParamKey::Brightness, 40, false);
    Access::filters(*c) = {{0, filter(0, FilterKey::Default)},
                           {1, filter(1, FilterKey::Custom, {}, true)},
                           {2, filter(2, FilterKey::Bright, {bright40})}};
    Access::customFilterKey(*c) = 1;
    configOf(a).activeFilterIndex = 0;
    QSignalSpy active(c, &VXDeviceViewController::sigActiveFilterChanged);
    QSignalSpy saves(c, &VXDeviceViewController::sigSaveDeviceConfig);
    // Two calls in one burst: only the second, filter 2 with true, runs. The change is announced
    // once with 2, its brightness 40 is written, and a save of the active and custom filters is
    // asked for.
    c->setActiveFilter(1, false);
    c->setActiveFilter(2, true);
    // The run comes after the debounce interval, so the test waits for the signal.
    ASSERT_TRUE(active.wait(5000));
    drainRunner();
    ASSERT_EQ(active.count(), 1);
    EXPECT_EQ(active.at(0).at(0).toInt(), 2);
    EXPECT_EQ(configOf(a).activeFilterIndex, 2);
    EXPECT_EQ(writes(a, V4L2_CID_BRIGHTNESS), std::vector<std::int32_t>{40});
    ASSERT_FALSE(saves.isEmpty());
    EXPECT_EQ(saves.first().at(1).value<SceneConfigType>(), ActiveFilterAndCustomFilters);

    // The same index again is only announced.
    saves.clear();
    // Filter 2 is already active, so the run announces it again but saves nothing and writes
    // nothing.
    c->setActiveFilter(2, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return active.count() == 2; }, kWaitMs));
    drainRunner();
    EXPECT_TRUE(saves.isEmpty());
    EXPECT_EQ(writes(a, V4L2_CID_BRIGHTNESS).size(), 1u);
}

TEST_F(DeviceViewUvcTest, RestoringTheDefaultFilterAndControls)
{
    QSignalSpy done(c, &VXDeviceViewController::sigResetComplete);
    // With no filters loaded, the restore still ends with ResetEffect.
    c->restoreDefaultFilter(a.index);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, kWaitMs));
    EXPECT_EQ(done.at(0).at(0).value<VXDeviceViewController::ResetType>(), VXDeviceViewController::ResetEffect);

    const PresetFilterParam bright40(FilterParamKey::Brightness, 40, false);
    // The default filter now holds brightness 40, and filter 1 is the custom one.
    Access::filters(*c) = {{0, filter(0, FilterKey::Default, {bright40})}, {1, filter(1, FilterKey::Custom, {}, true)}};
    Access::customFilterKey(*c) = 1;
    c->restoreDefaultFilter(a.index);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 2; }, kWaitMs));
    drainRunner();
    // The default's 40 is written, and A's active filter becomes 1, the custom key, not the
    // default 0.
    EXPECT_EQ(writes(a, V4L2_CID_BRIGHTNESS), std::vector<std::int32_t>{40});
    EXPECT_EQ(configOf(a).activeFilterIndex, 1);

    struct Case
    {
        int zoom;
        int flags;
        bool zoomsOut;
    };
    // Backlight is set back to 0 in every case. Zoom is written when it is above the minimum 100
    // or automatic, and not when it sits at 100 and is manual.
    for (const Case &test : {Case{120, kManual, true}, Case{100, kAuto, true}, Case{100, kManual, false}}) {
        const std::size_t backlightBefore = writes(a, V4L2_CID_BACKLIGHT_COMPENSATION).size();
        const std::size_t zoomBefore = writes(a, V4L2_CID_ZOOM_ABSOLUTE).size();
        done.clear();
        configOf(a).uvcParamsMap = {
            {FilterParamKey::BacklightContrast, param(FilterParamKey::BacklightContrast, 1, 0, 1)},
            {FilterParamKey::Zoom, param(FilterParamKey::Zoom, test.zoom, 100, 150, test.flags)}};
        c->restoreDefaultControl(a.index);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, kWaitMs));
        drainRunner();
        EXPECT_EQ(done.at(0).at(0).value<VXDeviceViewController::ResetType>(), VXDeviceViewController::ResetControl);
        EXPECT_EQ(since(writes(a, V4L2_CID_BACKLIGHT_COMPENSATION), backlightBefore), std::vector<std::int32_t>{0});
        EXPECT_EQ(writes(a, V4L2_CID_ZOOM_ABSOLUTE).size() > zoomBefore, test.zoomsOut)
            << test.zoom << " " << test.flags;
    }
}

TEST_F(DeviceViewUvcTest, SeriesKeyOfADevicePath)
{
    LogCapture log;
    // Surrounding spaces do not matter. The vendor and product ids are read from the vid_ and pid_
    // parts and written back as hex, with the product in upper case.
    EXPECT_EQ(c->generateDeviceSeriesKey(QStringLiteral(" usb#vid_1234&pid_00c0#7&2a ")),
              QStringLiteral("{ 0x1234, 0x00C0 }"));
    // A path without those parts gives an empty string and one log line.
    EXPECT_EQ(c->generateDeviceSeriesKey(QStringLiteral("usb#7&2a")), QString());
    EXPECT_EQ(log.count(QtDebugMsg, "No match found for serial number:"), 1);
}

} // namespace
