// The device view controller's device map, controlled and previewed devices,
// scenes and their file, slider values and recording control, on the real
// singletons. Cameras are simulated under the real USB device manager (sysfs
// tree, V4L2 nodes, HID interfaces) where a test needs attached devices; the
// tests feed device lists, emit the model manager's signals and watch the
// controller's and the signal bus's.

#include "DeviceViewOperationsSupport.h"

namespace {

using namespace operations_test;

// --- the device map

TEST_F(DeviceViewOperationsTest, DeviceMapFromTheModelsList)
{
    const Plugged a = plug(0x00C0, "A1");
    const Plugged b = plug(0x00E1, "B2");
    C &c = controller();
    // Both spies exist before the list change, so they catch its reports.
    QSignalSpy enabled(&c, &C::sigToogleConnectedEnabled);
    QSignalSpy maps(&c, &C::sigGetDevicesMap);

    // realProductId overrides the camera's own product id as the entry's type, as the check on
    // map[2] shows.
    VXDeviceSetting second = listed(2, b);
    second.realProductId = 0x0111;
    // The map keeps orders 1 to 4 and no entry for order 5, while the normal scene's devicesCount
    // below counts all five settings.
    Access::deviceListChanged(c, {listed(1, a), second, unattached(3, "200_13455_Z9"), unattached(4, "x_1_2"),
                                  unattached(5, "201_13455_Q")});

    const DeviceMap &map = Access::devices(c);
    ASSERT_EQ(map.keys(), (QList<quint32>{1, 2, 3, 4}));
    EXPECT_EQ(map[1].deviceIndex, a.index);
    EXPECT_EQ(map[1].deviceKey, a.key);
    EXPECT_EQ(map[1].deviceType, DeviceType(0x00C0));
    EXPECT_EQ(map[2].deviceIndex, b.index);
    EXPECT_EQ(map[2].deviceType, DeviceType(0x0111));
    // Listed but not attached: no index, no key, the type from the key.
    EXPECT_EQ(map[3].deviceIndex, 0u);
    EXPECT_TRUE(map[3].deviceKey.isEmpty());
    // The type of an unattached entry comes from its key. The key of map[4], which starts with
    // "x", gives 0.
    EXPECT_EQ(map[3].deviceType, DeviceType(200));
    EXPECT_EQ(map[3].deviceSetting.serialNumber, "200_13455_Z9");
    EXPECT_EQ(map[4].deviceType, DeviceType(0));
    ASSERT_FALSE(enabled.isEmpty());
    // The last report says enabled.
    EXPECT_TRUE(enabled.last()[0].toBool());
    ASSERT_FALSE(maps.isEmpty());
    EXPECT_EQ(maps.last()[0].value<DeviceMap>().keys(), map.keys());
    // Nothing was controlled before, so the first connected device, order 1, becomes both
    // controlled and the only previewed device.
    EXPECT_EQ(c.getControledDeviceIndex(), a.index);
    EXPECT_EQ(Access::previewed(c), QList<quint32>{a.index});
    EXPECT_EQ(Access::scenes(c)[0].devicesCount, 5);

    // Of two entries with one order the later stays. The controlled and the
    // previewed device that left give way to the first connected one.
    Access::deviceListChanged(c, {listed(1, a), listed(1, b)});
    ASSERT_EQ(map.keys(), QList<quint32>{1});
    EXPECT_EQ(map[1].deviceIndex, b.index);
    EXPECT_EQ(c.getControledDeviceIndex(), b.index);
    EXPECT_EQ(Access::previewed(c), QList<quint32>{b.index});
}

TEST_F(DeviceViewOperationsTest, ThePanelIsDisabledOnlyInASceneWithoutConnectedDevices)
{
    C &c = controller();
    struct Case
    {
        const char *name;
        int activeScene;
        bool secondConnected;
        bool enabled;
    };
    // Scene 2 exists because of the fixture's file. In the normal scene, 0, the panel stays
    // enabled even with nothing connected.
    const Case cases[] = {
        {"normal scene, nothing connected", 0, false, true},
        {"scene, nothing connected", 2, false, false},
        {"scene, one connected", 2, true, true},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        Access::activeScene(c) = test.activeScene;
        QSignalSpy enabled(&c, &C::sigToogleConnectedEnabled);
        // Both devices are unattached. Only the second one's online flag varies.
        Access::deviceListChanged(c, {unattached(1, "192_13455_A"), unattached(2, "192_13455_B", test.secondConnected)});
        // Exactly one report for each list change.
        ASSERT_EQ(enabled.count(), 1);
        EXPECT_EQ(enabled[0][0].toBool(), test.enabled);
    }
}

TEST_F(DeviceViewOperationsTest, LastDeviceLeavingTheNormalSceneLeavesThePage)
{
    const Plugged a = plug(0x00C0, "A1");
    C &c = controller();
    Access::deviceListChanged(c, {listed(1, a)});
    ASSERT_EQ(c.getControledDeviceIndex(), a.index);
    ASSERT_EQ(Access::previewed(c), QList<quint32>{a.index});

    // The Trace is made after the setup, so only the removal's notices are recorded.
    Trace trace(c);
    Access::deviceListChanged(c, {});
    const QString A = QString::number(a.index);
    // The expected order of the page's notices: the controlled index goes to 0, then the preview
    // of A closes, then the base view shrinks, and allRemoved comes last, once.
    const int controlled = trace.indexOf("controlled 0 " + A);
    const int closed = trace.indexOf("remove " + A);
    const int shrunk = trace.indexOf("extend 0");
    const int removed = trace.indexOf("allRemoved");
    EXPECT_GE(controlled, 0);
    EXPECT_GT(closed, controlled);
    EXPECT_GT(shrunk, closed);
    EXPECT_GT(removed, shrunk);
    EXPECT_EQ(trace.lines.count("allRemoved"), 1);
    EXPECT_TRUE(Access::devices(c).isEmpty());
    EXPECT_TRUE(Access::previewed(c).isEmpty());
    EXPECT_FALSE(Access::isDeviceConnected(c));

    // An empty list while nothing is connected is quiet; the next device
    // connects the page again.
    trace.lines.clear();
    Access::deviceListChanged(c, {});
    EXPECT_TRUE(trace.lines.isEmpty());
    Access::deviceListChanged(c, {listed(1, a)});
    EXPECT_EQ(trace.lines.count("connected"), 1);
    EXPECT_EQ(trace.lines.count("extend 1"), 1);
}

TEST_F(DeviceViewOperationsTest, UpgradeModeResetsTheViewFirstThenDropsLists)
{
    C &c = controller();
    VXDeviceUpgradeManager *upgrade = VXDeviceUpgradeManager::getInstance();
    allowRecording(c);
    // A previewed, extended, recording page with the virtual camera open, so every reset step has
    // something to undo.
    Access::devices(c) = {{1, entry(5)}};
    Access::previewed(c) = {5};
    Access::isBaseViewExtended(c) = true;
    c.switchRecord(true, false, 5, false);
    c.setIsOpenVirtualCamera(true);
    ASSERT_TRUE(c.getIsRecording());

    Trace trace(c);
    LogCapture log;
    // The reset shrinks the base view itself, so extendBaseView logs no refusal here, although
    // upgrade mode is set afterwards.
    emit upgrade->sigStartOrDone(true);
    for (const char *line : {"remove 5", "removeUI 5", "extend 0", "record 0", "virtual 0"})
        EXPECT_TRUE(trace.lines.contains(line)) << line;
    EXPECT_EQ(log.count(QtDebugMsg, "extendBaseView do nothing"), 0);
    EXPECT_TRUE(Access::previewed(c).isEmpty());
    EXPECT_FALSE(c.getIsRecording());
    EXPECT_TRUE(Access::isUpgradeMode(c));

    const QList<VXDeviceSetting> list{unattached(1, "192_13455_A"), unattached(2, "192_13455_B")};
    // During the upgrade the list is refused and logged once. The map keeps only key 1 from
    // before.
    Access::deviceListChanged(c, list);
    EXPECT_EQ(log.count(QtDebugMsg, "onSettingDeviceListChanged do nothing"), 1);
    EXPECT_EQ(Access::devices(c).keys(), QList<quint32>{1});
    c.extendBaseView(true);
    EXPECT_EQ(log.count(QtDebugMsg, "extendBaseView do nothing"), 1);

    emit upgrade->sigStartOrDone(false);
    // After the upgrade the same list is applied in full.
    Access::deviceListChanged(c, list);
    EXPECT_EQ(Access::devices(c).keys(), (QList<quint32>{1, 2}));
}

// --- controlled and previewed devices

TEST_F(DeviceViewOperationsTest, PreviewedListDifferences)
{
    C &c = controller();
    struct Case
    {
        const char *name;
        QList<quint32> before;
        QList<quint32> inMap;
        quint32 controlled;
        QList<quint32> after;
        QStringList expected;
    };
    // Additions come first, each followed by its UI signal, then "wb 1" and "desk 1". Removals
    // follow in the same pairs. Closing the controlled device also emits "hide" and turns wb and
    // desk off, but only while that device is still in the device map. The list signal always
    // comes last. Index 0 is stored and listed but never announced. An unchanged list emits
    // nothing and logs once.
    const Case cases[] = {
        {"the same list", {5}, {5}, 5, {5}, {}},
        {"0 is never opened", {}, {5}, 5, {0, 5}, {"add 5", "addUI 5", "wb 1", "desk 1", "list 0,5"}},
        {"one in, one out",
         {5, 6},
         {5, 6, 7},
         6,
         {6, 7},
         {"add 7", "addUI 7", "wb 1", "desk 1", "remove 5", "removeUI 5", "list 6,7"}},
        {"closing the controlled device", {5}, {5}, 5, {}, {"remove 5", "removeUI 5", "hide", "wb 0", "desk 0", "list "}},
        {"closing a controlled device that left the map", {5}, {}, 5, {}, {"remove 5", "removeUI 5", "list "}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        Access::previewed(c) = test.before;
        DeviceMap map;
        quint32 key = 1;
        // The map is rebuilt from the case, with keys counting up from 1.
        for (quint32 index : test.inMap)
            map.insert(key++, entry(index));
        Access::devices(c) = map;
        Access::setControlled(c, test.controlled);
        Trace trace(c);
        LogCapture log;
        c.setPreviewedDeviceIndexList(test.after);
        EXPECT_EQ(trace.lines, test.expected);
        EXPECT_EQ(Access::previewed(c), test.after);
        // The "unchanged" line is logged once, and only when the list did not change.
        EXPECT_EQ(log.count(QtDebugMsg, "previewedDeviceIndexList_没变"), test.expected.isEmpty() ? 1 : 0);
    }
}

TEST_F(DeviceViewOperationsTest, TheBaseViewAnnouncesPreviewsAndKeepsThem)
{
    C &c = controller();
    Access::previewed(c) = {5, 6};
    Trace trace(c);
    // Shrinking announces the removal of each previewed device in list order but keeps the list,
    // so extending announces the same devices again.
    c.extendBaseView(false);
    EXPECT_EQ(trace.lines, (QStringList{"extend 0", "remove 5", "remove 6"}));
    EXPECT_EQ(Access::previewed(c), (QList<quint32>{5, 6}));
    trace.lines.clear();
    c.extendBaseView(true);
    EXPECT_EQ(trace.lines, (QStringList{"extend 1", "add 5", "add 6"}));
    EXPECT_TRUE(Access::isBaseViewExtended(c));
}

TEST_F(DeviceViewOperationsTest, SettingTheControlledDevice)
{
    C &c = controller();
    struct Case
    {
        const char *name;
        int activeScene;
        quint32 current;
        QList<quint32> previewed;
        quint32 set;
        QStringList expected;
        int unchangedLines;
    };
    // wb and desk follow whether the new controlled device is previewed. In the normal scene,
    // setting the same device emits nothing and logs once. Setting 0 while none is controlled
    // emits and logs nothing.
    const Case cases[] = {
        {"a previewed device", 0, 5, {6}, 6, {"controlled 6 5", "wb 1", "desk 1"}, 0},
        {"a device without preview", 0, 5, {}, 6, {"controlled 6 5", "wb 0", "desk 0"}, 0},
        {"the same device in the normal scene", 0, 5, {}, 5, {}, 1},
        // In a scene the reaction runs again, without a signal.
        {"the same device in a scene", 2, 5, {}, 5, {}, 0},
        {"none when there is none", 0, 0, {}, 0, {}, 0},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        Access::activeScene(c) = test.activeScene;
        Access::setControlled(c, test.current);
        Access::previewed(c) = test.previewed;
        Trace trace(c);
        LogCapture log;
        c.setControledDeviceIndex(test.set);
        EXPECT_EQ(trace.lines, test.expected);
        EXPECT_EQ(c.getControledDeviceIndex(), test.set);
        EXPECT_EQ(log.count(QtDebugMsg, "controlledDeviceIndex_没变"), test.unchangedLines);
    }
}

TEST_F(DeviceViewOperationsTest, LookupsByOrderAndIndex)
{
    C &c = controller();
    // Keys 1 and 4 both hold index 0.
    Access::devices(c) = {{1, entry(0)}, {2, entry(5)}, {3, entry(6)}, {4, entry(0)}};
    EXPECT_EQ(c.getDevicesMapKey(6), 3);
    // The first key in ascending order with the index wins, so index 0 gives 1, not 4. An index
    // that no entry holds gives -1.
    EXPECT_EQ(c.getDevicesMapKey(0), 1);
    EXPECT_EQ(c.getDevicesMapKey(9), -1);
    // Looks up by map key. A missing key gives nullopt.
    EXPECT_EQ(c.getDeviceIndexByKey(2), std::optional<quint32>(5));
    EXPECT_EQ(c.getDeviceIndexByKey(7), std::nullopt);

    Access::setControlled(c, 5);
    Access::previewed(c) = {5};
    // Order 9 is not in the map, so nothing changes.
    c.setControledDeviceByOrder(9);
    EXPECT_EQ(c.getControledDeviceIndex(), 5u);
    c.setControledDeviceByOrder(3);
    EXPECT_EQ(c.getControledDeviceIndex(), 6u);
    // Controlling by order leaves the previewed list as it was.
    EXPECT_EQ(Access::previewed(c), QList<quint32>{5});

    // The remote control's choice controls and previews one device.
    emit RemoteControl::getInstance()->sigSetControlledAndPreviewedDevice(2);
    // Order 2 holds index 5, so the device becomes controlled and the only previewed one.
    EXPECT_EQ(c.getControledDeviceIndex(), 5u);
    EXPECT_EQ(Access::previewed(c), QList<quint32>{5});
    // Order 8 is missing, so nothing changes.
    emit RemoteControl::getInstance()->sigSetControlledAndPreviewedDevice(8);
    EXPECT_EQ(c.getControledDeviceIndex(), 5u);
}

// --- scenes and the scenes file

TEST_F(DeviceViewOperationsTest, SwitchingAndRemovingScenes)
{
    C &c = controller();
    Trace trace(c);

    Access::isRecording(c) = true;
    // While recording, the scene switch is refused without any signal.
    c.setActiveScene(2);
    EXPECT_EQ(Access::activeScene(c), 0);
    EXPECT_TRUE(trace.lines.isEmpty());

    Access::isRecording(c) = false;
    c.setActiveScene(2);
    EXPECT_EQ(Access::activeScene(c), 2);
    EXPECT_EQ(trace.lines.count("active 2"), 1);

    // Removing the active scene announces the scenes without it, then goes
    // back to the normal scene.
    trace.lines.clear();
    emit model()->sigWidgetSceneRemove(2);
    // The scenes are announced without 2 before "active 0".
    const int announced = trace.indexOf("scenes 0");
    EXPECT_GE(announced, 0);
    EXPECT_GT(trace.indexOf("active 0"), announced);
    EXPECT_EQ(Access::activeScene(c), 0);
}

TEST_F(DeviceViewOperationsTest, SavesCoalesceAndWriteTheStateAtWriteTime)
{
    C &c = controller();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("scenes.json");
    LogCapture log;

    Access::scenes(c)[2].sceneName = "First";
    c.saveScenesToJson(path);
    handOver();
    Access::scenes(c)[2].sceneName = "Second";
    // Two requests in a row leave one pending write, and nothing is written before the debouncer
    // fires.
    c.saveScenesToJson(path);
    handOver();
    EXPECT_EQ(log.count(QtDebugMsg, "onSaveScenesToJson"), 0);

    ASSERT_TRUE(waitForScenesWrite(c));
    EXPECT_EQ(log.count(QtDebugMsg, "onSaveScenesToJson"), 1);
    const QJsonObject file = readObject(path);
    EXPECT_EQ(file.keys(), (QStringList{"0", "2"}));
    // The single write reads the scenes when it runs, so it stores "Second" and not "First".
    // Scenes 0 and 2, the only ones present, are both written.
    EXPECT_EQ(storedScene(path, 2).sceneName, "Second");
}

TEST_F(DeviceViewOperationsTest, ReadingTheScenesFile)
{
    C &c = controller();
    // Adds scene 1, so the file's orders can be checked against 0, 1 and 2.
    emit model()->sigInsertSceneMap(1, VXDeviceScene{QStringLiteral("Booth"), 1, {}, {}});
    ASSERT_EQ(Access::scenes(c).keys(), (QList<int>{0, 1, 2}));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    auto scene = [](int resolution) {
        return QJsonObject{{"sceneName", "from file"},
                           {"videoConfig", QJsonObject{{"resolutionId", resolution}}},
                           {"devicesMap", QJsonObject{{"192_13455_A", QJsonObject{}}}}};
    };
    struct Case
    {
        const char *name;
        QByteArray content; // empty: no file
        QList<int> updated;
        int resolutionOfZero;
    };
    // Only orders that already exist take the file's devices map and video config, so order 7 is
    // skipped. The non-numeric key "x" updates scene 0. Scene names and devicesCount never come
    // from the file. For an array or a missing file nothing is updated, and scene 0 keeps its
    // default-made video config, whose resolution the cases expect to be 2.
    const Case cases[] = {
        {"orders 0, 1 and 7",
         QJsonDocument(QJsonObject{{"0", scene(3)}, {"1", scene(3)}, {"7", scene(3)}}).toJson(),
         {0, 1},
         3},
        {"a key that is not a number", QJsonDocument(QJsonObject{{"x", scene(4)}}).toJson(), {0}, 4},
        {"an array", "[]", {}, 2},
        {"no file", {}, {}, 2},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        for (int order : {0, 1, 2}) {
            // Each case starts from scenes 0 to 2 with empty maps, no video config and a
            // devicesCount of 3, which the read must leave in place.
            VXDeviceViewSceneConfig &kept = Access::scenes(c)[order];
            kept.devicesMap.clear();
            kept.withVideoConfig = false;
            kept.videoConfig = VXSceneVideoConfig();
            kept.devicesCount = 3;
        }
        // One file per case, named after it, so no case reads another case's file.
        const QString path = folder.filePath(QString::fromLatin1(test.name));
        // Empty content means no file is written, which gives the "no file" case.
        if (!test.content.isEmpty())
            writeFile(path, test.content);
        LogCapture log;
        c.loadScenesFromJson(path);

        const SceneMap &scenes = Access::scenes(c);
        EXPECT_EQ(scenes.keys(), (QList<int>{0, 1, 2}));
        for (int order : {0, 1, 2}) {
            SCOPED_TRACE(order);
            const bool updated = test.updated.contains(order);
            EXPECT_EQ(scenes[order].devicesMap.keys(), updated ? QStringList{"192_13455_A"} : QStringList{});
            EXPECT_EQ(scenes[order].withVideoConfig, updated);
            EXPECT_NE(scenes[order].sceneName, "from file");
            EXPECT_EQ(scenes[order].devicesCount, 3);
        }
        EXPECT_EQ(scenes[0].videoConfig.getResolutionId(), test.resolutionOfZero);
        // The parse failure is logged once, and only when nothing was updated.
        EXPECT_EQ(log.count(QtDebugMsg, "Failed to load or parse JSON document."), test.updated.isEmpty() ? 1 : 0);
    }
}

TEST_F(DeviceViewOperationsTest, SavingPartOfADeviceIntoTheActiveScene)
{
    C &c = controller();
    VXDeviceViewConfig live = entry(5, "192_13455_A");
    live.activeFilterIndex = 3;
    live.customFilters = {PresetFilterParam{FilterParamKey::Gain, 9, false}};
    live.uvcParamsMap = brightness(40);
    live.hidConfig = VXHidConfig();
    live.rotationType = 2;
    Access::devices(c) = {{1, live}};

    struct Case
    {
        const char *name;
        int type;
        bool filterIndex;
        bool customFilters;
        bool uvcParams;
        bool hid;
        bool whole;
    };
    // The three whole-scene parts and an unknown value copy the entire entry, rotation included.
    // Each single part copies only its own field, and each combined part copies its two fields.
    const Case cases[] = {
        {"video configuration", VideoConfig, true, true, true, true, true},
        {"audio configuration", AudioConfig, true, true, true, true, true},
        {"devices map", DevicesMap, true, true, true, true, true},
        {"active filter", ActiveFilterIndex, true, false, false, false, false},
        {"custom filters", CustomFilters, false, true, false, false, false},
        {"UVC parameters", UvcParamsMap, false, false, true, false, false},
        {"HID configuration", HidConfig, false, false, false, true, false},
        {"active and custom filters", ActiveFilterAndCustomFilters, true, true, false, false, false},
        {"custom filters and UVC parameters", CustomFiltersAndUvcParams, false, true, true, false, false},
        {"an unknown part", 42, true, true, true, true, true},
    };
    // Scene 2 is active. The normal scene refuses saves, as the refused cases below check.
    Access::activeScene(c) = 2;
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // The entry is cleared first so that every save has to create it.
        Access::scenes(c)[2].devicesMap.clear();
        Access::saveDeviceConfig(c, 5, SceneConfigType(test.type));
        // The entry is made when the scene has none.
        ASSERT_TRUE(Access::scenes(c)[2].devicesMap.contains("192_13455_A"));
        const VXDeviceViewConfig &saved = Access::scenes(c)[2].devicesMap["192_13455_A"];
        EXPECT_EQ(saved.activeFilterIndex == 3, test.filterIndex);
        EXPECT_EQ(saved.customFilters.size() == 1, test.customFilters);
        EXPECT_EQ(saved.uvcParamsMap.contains(FilterParamKey::Brightness), test.uvcParams);
        EXPECT_EQ(saved.hidConfig.has_value(), test.hid);
        EXPECT_EQ(saved.rotationType == 2, test.whole);
    }
    // After the hand-over the saves leave one write pending. Waiting for it lets the refused cases
    // below see a debouncer that is not pending.
    handOver();
    EXPECT_TRUE(Access::saveScenesDebouncer(c)->isPending());
    ASSERT_TRUE(waitForScenesWrite(c));

    // Nothing in the normal scene, nothing for a device that is not listed.
    struct Refused
    {
        const char *name;
        int activeScene;
        uint deviceIndex;
    };
    // Neither the normal scene nor an index missing from the device map saves anything or
    // schedules a write.
    for (const Refused &test : {Refused{"normal scene", 0, 5}, Refused{"device not listed", 2, 9}}) {
        SCOPED_TRACE(test.name);
        Access::activeScene(c) = test.activeScene;
        Access::scenes(c)[2].devicesMap.clear();
        Access::scenes(c)[0].devicesMap.clear();
        Access::saveDeviceConfig(c, test.deviceIndex, UvcParamsMap);
        handOver();
        EXPECT_FALSE(Access::saveScenesDebouncer(c)->isPending());
        EXPECT_TRUE(Access::scenes(c)[2].devicesMap.isEmpty());
        EXPECT_TRUE(Access::scenes(c)[0].devicesMap.isEmpty());
    }
}

TEST_F(DeviceViewOperationsTest, EnteringASceneWithoutVideoConfigurationStoresTheCurrentOne)
{
    C &c = controller();
    ASSERT_FALSE(Access::scenes(c)[2].withVideoConfig);
    // The controller's current video configuration, which scene 2 has to take.
    Access::video(c).setResolutionId(3);
    Access::video(c).setIsVertical(true);
    // Entering scene 2 stores the configuration in the scene and schedules a write to the default
    // scenes file.
    c.setActiveScene(2);
    EXPECT_EQ(Access::scenes(c)[2].videoConfig.getResolutionId(), 3);
    ASSERT_TRUE(waitForScenesWrite(c));
    const VXDeviceViewSceneConfig stored = storedScene(scenesFile(), 2);
    EXPECT_EQ(stored.videoConfig.getResolutionId(), 3);
    EXPECT_TRUE(stored.videoConfig.getIsVertical());
}

TEST_F(DeviceViewOperationsTest, TheFirstSaveInTheNormalSceneKeepsTheOtherScenes)
{
    QJsonObject saved{{"videoConfig", QJsonObject{{"resolutionId", 4}}},
                      {"devicesMap", QJsonObject{{"192_13455_A", QJsonObject{{"rotationType", 1}}}}}};
    // The file is written before the reset, so the fresh controller reads scene 2 from it.
    writeFile(scenesFile(), QJsonDocument(QJsonObject{{"2", saved}}).toJson());
    C::resetForTests();

    C &c = controller();
    // The output mode change saves the normal scene. The write has to keep scene 2's video config
    // and devices map as they came from the file.
    emit model()->sigOutputModeChange(true);
    ASSERT_TRUE(waitForScenesWrite(c));

    const VXDeviceViewSceneConfig other = storedScene(scenesFile(), 2);
    EXPECT_EQ(other.videoConfig.getResolutionId(), 4);
    ASSERT_TRUE(other.devicesMap.contains("192_13455_A"));
    EXPECT_EQ(other.devicesMap["192_13455_A"].rotationType, 1);
    // Scene 0 is written as vertical, after the change to true.
    EXPECT_TRUE(storedScene(scenesFile(), 0).videoConfig.getIsVertical());
}

TEST_F(DeviceViewOperationsTest, AWriteStillWaitingSurvivesTheNextReadOfTheFile)
{
    C &c = controller();
    Access::activeScene(c) = 2;
    VXDeviceViewConfig live = entry(5, "192_13455_A");
    live.uvcParamsMap = brightness(40);
    Access::devices(c) = {{1, live}};
    Access::saveDeviceConfig(c, 5, UvcParamsMap);
    handOver();
    // The saved UVC parameter leaves a write pending.
    ASSERT_TRUE(Access::saveScenesDebouncer(c)->isPending());

    // A device-list change in the scene reads the file again.
    Access::deviceListChanged(c, {unattached(1, "192_13455_A", true)});

    // No write is left pending after the read. The scene in memory still holds brightness 40, and
    // the file holds the device.
    EXPECT_FALSE(Access::saveScenesDebouncer(c)->isPending());
    const VXDeviceViewConfig kept = Access::scenes(c)[2].devicesMap.value("192_13455_A");
    EXPECT_EQ(kept.uvcParamsMap.value(FilterParamKey::Brightness).getVal(), 40);
    EXPECT_TRUE(storedScene(scenesFile(), 2).devicesMap.contains("192_13455_A"));
}

// --- slider values

TEST_F(DeviceViewOperationsTest, SliderValuesOfTheControlledDevice)
{
    C &c = controller();
    const QString path = Access::posSliderFilePath(c);
    auto record = [](const QString &key, QMap<int, double> values) {
        VXPositionSliderConfig config;
        config.deviceKey = key;
        config.positionSliderMap = std::move(values);
        return config;
    };
    // A file that cannot be opened gives no records. Records are read back in file order.
    auto fileRecords = [&path]() {
        QList<VXPositionSliderConfig> records;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return records;
        for (const QJsonValue &value : QJsonDocument::fromJson(file.readAll()).array()) {
            VXPositionSliderConfig config;
            config.fromJson(value.toObject());
            records << config;
        }
        return records;
    };
    // Two records share the key K. Only the first one is ever updated.
    Access::posSliderList(c) = {record("K", {{1, 1.0}}), record("K", {{1, 2.0}})};
    Access::devices(c) = {{1, entry(5, "K")}, {2, entry(6, "L")}};
    // Index 5 has key K in the device map.
    Access::setControlled(c, 5);

    // The first of two records with one key; the file is written at once.
    c.updatePosAndSliderValue(3, 2.5);
    QList<VXPositionSliderConfig> written = fileRecords();
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written[0].positionSliderMap, (QMap<int, double>{{1, 1.0}, {3, 2.5}}));
    EXPECT_EQ(written[1].positionSliderMap, (QMap<int, double>{{1, 2.0}}));

    // Removing writes nothing.
    c.removePosAndSliderValue(1);
    EXPECT_EQ(Access::posSliderList(c)[0].positionSliderMap, (QMap<int, double>{{3, 2.5}}));
    EXPECT_EQ(Access::posSliderList(c)[1].positionSliderMap, (QMap<int, double>{{1, 2.0}}));
    handOver();
    EXPECT_FALSE(Access::savePosSliderDebouncer(c)->isPending());
    EXPECT_EQ(fileRecords()[0].positionSliderMap, (QMap<int, double>{{1, 1.0}, {3, 2.5}}));

    // A device without a record gets one; so does no device, by the empty key.
    Access::setControlled(c, 6);
    // Index 6 has key L in the map, and no record has it yet, so a third record is appended.
    c.updatePosAndSliderValue(4, 0.5);
    Access::setControlled(c, 0);
    // Index 0 has no entry, so the fourth record carries the empty key.
    c.updatePosAndSliderValue(4, 0.25);
    // No record holds slider 9.
    c.removePosAndSliderValue(9);
    written = fileRecords();
    ASSERT_EQ(written.size(), 4);
    EXPECT_EQ(written[2].deviceKey, "L");
    EXPECT_EQ(written[3].deviceKey, "");
    EXPECT_EQ(written[3].positionSliderMap, (QMap<int, double>{{4, 0.25}}));
}

// --- recording

TEST_F(DeviceViewOperationsTest, RecordFolderCheck)
{
    C &c = controller();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    writeFile(folder.filePath("file"), "x");

    struct Case
    {
        const char *name;
        QString path;
        std::optional<qint64> freeBytes;
        bool recording;
        bool refused;
        int settingsRequests;
    };
    // checkRecordPath returns true when it refuses. An empty path, a missing folder or a file asks
    // for the settings page once, except while recording. A refusal for lack of space never asks.
    // The space counts as enough from exactly 2^31 bytes upward, and a volume whose free space
    // cannot be read is accepted.
    const Case cases[] = {
        {"empty path", {}, kTwoGiB, false, true, 1},
        {"empty path while recording", {}, kTwoGiB, true, true, 0},
        {"missing folder", folder.filePath("gone"), kTwoGiB, false, true, 1},
        {"a file", folder.filePath("file"), kTwoGiB, false, true, 1},
        {"exactly 2 GiB free", folder.path(), kTwoGiB, false, false, 0},
        {"one byte less", folder.path(), kTwoGiB - 1, false, true, 0},
        {"one byte less while recording", folder.path(), kTwoGiB - 1, true, true, 0},
        {"a volume that cannot be asked", folder.path(), std::nullopt, false, false, 0},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // The free-space query is replaced for each case. nullopt stands for a volume that cannot
        // be asked.
        Access::setRecordFreeBytes(c, [freeBytes = test.freeBytes](const QString &) { return freeBytes; });
        Access::isRecording(c) = test.recording;
        QSignalSpy settings(VXGlobalSignalSlot::getInstance(), &VXGlobalSignalSlot::sigToOutSetting);
        EXPECT_EQ(c.checkRecordPath(test.path), test.refused);
        EXPECT_EQ(settings.count(), test.settingsRequests);
    }
    // Clears the singleton's recording flag that the cases set.
    Access::isRecording(c) = false;
}

TEST_F(DeviceViewOperationsTest, ARecordingFromStartToStop)
{
    C &c = controller();
    allowRecording(c);
    Access::setControlled(c, 5);
    QSignalSpy time(&c, &C::sigRecordingTimeUpdated);
    QSignalSpy toggled(&c, &C::sigToogleRecord);

    // Index 0 together with following records the controlled device, 5.
    c.switchRecord(true, false, 0, true);
    ASSERT_TRUE(c.getIsRecording());
    EXPECT_EQ(c.getRecordDeviceIndex(), 5u);
    EXPECT_TRUE(c.getIsRecordFollowControlled());
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(toggled[0][0].toBool());
    ASSERT_EQ(time.count(), 1);
    EXPECT_EQ(time[0][0].toString(), "00:00:00");
    EXPECT_TRUE(Access::recordClockTimer(c).isActive());
    // A clock tick every 1000 ms, a folder check every 5000 ms, and a segment every 7200000 ms,
    // which is two hours.
    EXPECT_EQ(Access::recordClockTimer(c).interval(), 1000);
    EXPECT_TRUE(Access::recordCheckTimer(c).isActive());
    EXPECT_EQ(Access::recordCheckTimer(c).interval(), 5000);
    EXPECT_TRUE(Access::segmentRecordTimer(c).isActive());
    EXPECT_EQ(Access::segmentRecordTimer(c).interval(), 7200000);

    // 3725 ticks are 3600 + 120 + 5 seconds, so the display reads 01:02:05.
    for (int tick = 0; tick < 3725; ++tick)
        Access::recordClockTick(c);
    EXPECT_EQ(time.last()[0].toString(), "01:02:05");
    // Hours keep growing past two digits: 359999 s plus one tick prints 100:00:00.
    Access::recordingSeconds(c) = 100 * 3600 - 1;
    Access::recordClockTick(c);
    EXPECT_EQ(time.last()[0].toString(), "100:00:00");

    // Each segment boundary starts the timer again with the length now set.
    model()->setRecordTime(0, 30);
    // The length now set gives an interval of 1800000 ms, which is 30 minutes.
    Access::segmentTimeout(c);
    EXPECT_TRUE(Access::segmentRecordTimer(c).isActive());
    EXPECT_EQ(Access::segmentRecordTimer(c).interval(), 1800000);

    // A start while recording only chooses the device again.
    c.switchRecord(true, false, 6, false);
    EXPECT_EQ(c.getRecordDeviceIndex(), 6u);
    // No second toggle signal.
    EXPECT_EQ(toggled.count(), 1);
    // Setting recording to true while already recording changes nothing.
    c.setIsRecording(true);
    EXPECT_TRUE(c.getIsRecording());

    c.setIsRecording(false);
    EXPECT_FALSE(c.getIsRecording());
    ASSERT_EQ(toggled.count(), 2);
    EXPECT_FALSE(toggled[1][0].toBool());
    // Stopping clears the device, clears following and stops all three timers.
    EXPECT_EQ(c.getRecordDeviceIndex(), 0u);
    EXPECT_FALSE(c.getIsRecordFollowControlled());
    EXPECT_FALSE(Access::recordClockTimer(c).isActive());
    EXPECT_FALSE(Access::recordCheckTimer(c).isActive());
    EXPECT_FALSE(Access::segmentRecordTimer(c).isActive());
    // A second stop emits nothing.
    c.setIsRecording(false);
    EXPECT_EQ(toggled.count(), 2);
}

TEST_F(DeviceViewOperationsTest, StartsRefusedAndTheFolderCheckStopping)
{
    C &c = controller();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::optional<qint64> freeBytes = kTwoGiB - 1;
    // freeBytes is captured by reference, so changing it later reaches every check.
    Access::setRecordFreeBytes(c, [&freeBytes](const QString &) { return freeBytes; });
    QSignalSpy settings(VXGlobalSignalSlot::getInstance(), &VXGlobalSignalSlot::sigToOutSetting);
    QSignalSpy toggled(&c, &C::sigToogleRecord);

    // Refused starts keep the device they chose.
    Access::recordPath(c) = QString();
    // The empty path is refused, and the settings page is asked for once.
    c.switchRecord(true, false, 7, false);
    EXPECT_EQ(settings.count(), 1);
    Access::recordPath(c) = folder.path();
    // The folder is refused for lack of space without a second settings request, and index 8 is
    // still kept.
    c.switchRecord(true, false, 8, false);
    EXPECT_EQ(settings.count(), 1);
    EXPECT_FALSE(c.getIsRecording());
    EXPECT_EQ(c.getRecordDeviceIndex(), 8u);
    EXPECT_TRUE(toggled.isEmpty());

    freeBytes = kTwoGiB;
    // With exactly 2 GiB free the start goes through.
    c.switchRecord(true, false, 8, false);
    ASSERT_TRUE(c.getIsRecording());
    // The periodic check keeps the recording while the space is enough.
    Access::recordFolderCheck(c);
    EXPECT_TRUE(c.getIsRecording());
    freeBytes = kTwoGiB - 1;
    LogCapture log;
    // One byte short stops the recording and logs once, without asking for settings.
    Access::recordFolderCheck(c);
    EXPECT_FALSE(c.getIsRecording());
    EXPECT_EQ(log.count(QtDebugMsg, "停止"), 1);
    EXPECT_EQ(settings.count(), 1);
}

TEST_F(DeviceViewOperationsTest, ChoosingTheRecordDevice)
{
    C &c = controller();
    struct Case
    {
        const char *name;
        quint32 old;
        quint32 chosen;
        bool changedId;
    };
    // The UI signal always carries the new index, the old one and the follow flag. The id change
    // fires only when there was an old device and it differs from the new one.
    const Case cases[] = {
        {"first choice", 0, 5, false},
        {"the same device", 5, 5, false},
        {"another device", 5, 6, true},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        Access::recordDeviceIndex(c) = test.old;
        QSignalSpy forUi(&c, &C::sigChangeRecordForUI);
        QSignalSpy changed(&c, &C::sigChangeRecordDeviceId);
        c.setRecordDevice(test.chosen, true);
        ASSERT_EQ(forUi.count(), 1);
        EXPECT_EQ(forUi[0], (QVariantList{test.chosen, test.old, true}));
        EXPECT_EQ(changed.count(), test.changedId ? 1 : 0);
        if (test.changedId) {
            EXPECT_EQ(changed[0], (QVariantList{test.chosen, test.old}));
        }
        EXPECT_EQ(c.getRecordDeviceIndex(), test.chosen);
        EXPECT_TRUE(c.getIsRecordFollowControlled());
    }
}

TEST_F(DeviceViewOperationsTest, RecordingByOrderAndTheRemoteToggle)
{
    C &c = controller();
    allowRecording(c);
    // Order 1 holds online index 5, order 2 holds offline index 6, and order 3 is missing.
    Access::devices(c) = {{1, entry(5)}, {2, entry(6, {}, false)}};
    Access::setControlled(c, 5);
    QSignalSpy combox(&c, &C::sigChangeRecordForCombox);

    // An offline or missing order starts nothing.
    c.setRecordDeviceByOrder(false, 2);
    c.onRecordDeviceChosen(false, 3);
    EXPECT_FALSE(c.getIsRecording());
    // Each refused choice still reports to the combo box. The first report carries false, order 2
    // and -1.
    ASSERT_EQ(combox.count(), 2);
    EXPECT_EQ(combox[0], (QVariantList{false, 2, -1}));

    // Order 1 records index 5 without following the controlled device.
    c.onRecordDeviceChosen(false, 1);
    ASSERT_TRUE(c.getIsRecording());
    EXPECT_EQ(c.getRecordDeviceIndex(), 5u);
    EXPECT_FALSE(c.getIsRecordFollowControlled());

    // The remote's toggle: stop, then a start that follows the controlled
    // device, which a toggle asking to choose a device only stops.
    emit RemoteControl::getInstance()->sigToggleRecord(false);
    EXPECT_FALSE(c.getIsRecording());
    emit RemoteControl::getInstance()->sigToggleRecord(true);
    EXPECT_FALSE(c.getIsRecording());
    emit RemoteControl::getInstance()->sigToggleRecord(false);
    ASSERT_TRUE(c.getIsRecording());
    EXPECT_TRUE(c.getIsRecordFollowControlled());
    EXPECT_EQ(c.getRecordDeviceIndex(), 5u);
    // The toggle's start reports true, order 1 and -1 to the combo box.
    EXPECT_EQ(combox.last(), (QVariantList{true, 1, -1}));
    emit RemoteControl::getInstance()->sigToggleRecord(true);
    EXPECT_FALSE(c.getIsRecording());
}

TEST_F(DeviceViewOperationsTest, ARecordedDeviceLeavingTheListStopsItsRecording)
{
    C &c = controller();
    allowRecording(c);
    // A single setting at order 1 with the chosen index and online flag.
    auto recorded = [](int index, bool online) {
        VXDeviceSetting setting = unattached(1, "192_13455_A", online);
        setting.index = index;
        return setting;
    };
    struct Case
    {
        const char *name;
        bool follows;
        VXDeviceSetting listedDevice;
        bool keepsRecording;
    };
    // The recording of index 5 survives only when it follows the controlled device, or when index
    // 5 is still listed and online.
    const Case cases[] = {
        {"follows the controlled device", true, recorded(9, true), true},
        {"still listed and connected", false, recorded(5, true), true},
        {"gone", false, recorded(9, true), false},
        {"listed but not connected", false, recorded(5, false), false},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Each case starts from a stopped recording and then starts one of index 5.
        c.setIsRecording(false);
        c.switchRecord(true, false, 5, test.follows);
        ASSERT_TRUE(c.getIsRecording());
        Access::deviceListChanged(c, {test.listedDevice});
        EXPECT_EQ(c.getIsRecording(), test.keepsRecording);
    }
}

TEST_F(DeviceViewOperationsTest, VirtualCameraAndOutputState)
{
    C &c = controller();
    QSignalSpy virtualCamera(&c, &C::sigToogleVirtualCamera);
    EXPECT_TRUE(c.isOutputIdle());
    c.setIsOpenVirtualCamera(true);
    c.setIsOpenVirtualCamera(true);
    // Opening a second time emits nothing.
    EXPECT_EQ(virtualCamera.count(), 1);
    EXPECT_TRUE(c.getIsOpenVirtualCamera());
    EXPECT_TRUE(c.isOutputActive());
    c.setIsOpenVirtualCamera(false);
    EXPECT_EQ(virtualCamera.count(), 2);
    EXPECT_TRUE(c.isOutputIdle());
    EXPECT_FALSE(c.isOutputOrMonitorActive());
    // The monitor counts for isOutputOrMonitorActive but not for isOutputActive.
    Access::audio(c).isMonitorOn = true;
    EXPECT_TRUE(c.isOutputOrMonitorActive());
    EXPECT_FALSE(c.isOutputActive());
}

} // namespace
