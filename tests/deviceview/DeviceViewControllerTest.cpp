// The device view controller built with the real singletons: the model
// manager on the process's own configuration folder, the USB device manager
// without devices, the media controller, the upgrade manager, the remote
// control and the hotkey manager. The tests emit their signals and watch the
// controller's.

#include "ControllerAccess.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/controller/media/AudioLevelGate.h"
#include "app/code/controller/media/VXMediaController.h"
#include "app/code/controller/remote/RemoteControl.h"
#include "app/code/language/LanguageManagerV2.h"
#include "app/code/model/HotkeyManager.h"
#include "app/code/model/VXModelManager.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "frameworks/upgrade/base/VXDeviceUpgradeManager.h"
#include "support/LogCapture.h"

#include <QtCore/private/qobject_p.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using Access = VXDeviceViewControllerTestAccess;
using ParamMap = QMap<FilterParamKey, FilterParam>;
using SceneMap = QMap<int, VXDeviceViewSceneConfig>;
using tavro::test::LogCapture;

namespace {

// Each test's controller is bound to real singletons: SetUp writes a scene_2.json for the model
// manager to read when first made, then resetForTests gives the test a controller as the program's
// start makes it. Tests reach private state through VXDeviceViewControllerTestAccess, emit the
// other singletons' signals directly and watch the controller's signals with QSignalSpy or with
// lambdas bound to a local context object, which drops them when it goes out of scope. ownSignals
// and receiversOf inspect the meta-object and Qt's private connection data to check wiring.
// LogCapture counts log lines where a reaction shows only in logging.
void writeJson(const QString &path, const QJsonDocument &document)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(document.toJson());
}

// count default settings; only the list's size matters to the controller's device counts.
QList<VXDeviceSetting> settings(int count)
{
    return QList<VXDeviceSetting>(count);
}

// A model-manager scene with the given name and that many default devices.
VXDeviceScene modelScene(const QString &name, int devices)
{
    VXDeviceScene scene;
    scene.sceneName = name;
    scene.deviceList = settings(devices);
    return scene;
}

// Signals that are declared by the class itself and are not the short forms
// that default arguments add.
QList<QMetaMethod> ownSignals(const QMetaObject &meta)
{
    QList<QMetaMethod> result;
    // methodOffset skips the signals inherited from QObject and other bases.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        // Cloned marks the extra overloads made for default arguments, so a signal such as
        // sigChangeRecordForUI counts once.
        if (method.methodType() == QMetaMethod::Signal && !(method.attributes() & QMetaMethod::Cloned))
            result.append(method);
    }
    return result;
}

QObjectList receiversOf(QObject *sender, const QMetaMethod &signal)
{
    // Reads the receivers from Qt's private connection data through qobject_p.h; the public
    // QObject API gives only a count.
    return QObjectPrivate::get(sender)->receiverList(signal.methodSignature().constData());
}

class DeviceViewControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A stored scene of the model manager, read when it is first made.
        writeJson(FileStoreManager::getConfigPath() + QStringLiteral("scene_2.json"),
                  QJsonDocument(QJsonObject{{"sceneName", "Studio"},
                                            {"order", 2},
                                            {"deviceList", QJsonArray{QJsonObject{}}}}));
        // A controller as the program's start made it, for every test.
        VXDeviceViewController::resetForTests();
    }

    static VXDeviceViewController &controller() { return *VXDeviceViewController::getInstance(); }
    static VXModelManager *model() { return VXModelManager::getInstance(); }
};

// --- construction

TEST_F(DeviceViewControllerTest, ConcurrentFirstCallsMakeOneInstance)
{
    // The singletons it binds to live on the GUI thread, as at start-up.
    UsbDeviceManager::getInstance();
    model();
    VXMediaController::getInstance();
    VXDeviceUpgradeManager::getInstance();

    // Three workers spin on go, then race the main thread's first call.
    std::atomic<bool> go{false};
    std::vector<VXDeviceViewController *> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < seen.size(); ++i) {
        threads.emplace_back([&, i]() {
            while (!go.load()) {
            }
            seen[i] = VXDeviceViewController::getInstance();
        });
    }
    go = true;
    seen[0] = VXDeviceViewController::getInstance();
    for (std::thread &thread : threads)
        thread.join();
    // Every pointer, the main thread's seen[0] included, must be the same object.
    for (VXDeviceViewController *pointer : seen)
        EXPECT_EQ(pointer, seen[0]);
}

TEST_F(DeviceViewControllerTest, StartsWithItsOptionsDebouncersAndScenes)
{
    VXDeviceViewController &c = controller();

    const QList<VXOptionConfig> &options = Access::resolutionOptions(c);
    QStringList names;
    QList<OptionConfigId> ids;
    for (const VXOptionConfig &option : options) {
        names << option.name;
        ids << option.id;
        EXPECT_TRUE(option.enabled);
    }
    EXPECT_EQ(names, (QStringList{"4K", "2K", "1080P 60FPS", "1080P", "720P"}));
    // Ids are not positions: 1080P 60FPS has id 4 and sits third, so a lookup by id must find
    // index 2.
    EXPECT_EQ(ids, (QList<OptionConfigId>{0, 1, 4, 2, 3}));
    const auto byId = std::find_if(options.cbegin(), options.cend(), [](const VXOptionConfig &o) { return o.id == 4; });
    ASSERT_NE(byId, options.cend());
    EXPECT_EQ(byId - options.cbegin(), 2);
    EXPECT_EQ(byId->label, "1080P 60FPS");

    const QList<VXOptionConfig> &audio = Access::audioOptions(c);
    ASSERT_EQ(audio.size(), 2);
    EXPECT_EQ(audio[0].name, "mix");
    EXPECT_EQ(audio[0].id, 0);
    EXPECT_EQ(audio[1].name, "singer");
    EXPECT_EQ(audio[1].id, 1);

    // Each debouncer is parented to the controller, so it is deleted with it.
    for (const QPointer<Debouncer> &debouncer : Access::debouncers(c)) {
        ASSERT_FALSE(debouncer.isNull());
        EXPECT_EQ(debouncer->parent(), &c);
    }

    EXPECT_TRUE(Access::scenesFilePath(c).endsWith("/deviceView.json"));
    EXPECT_TRUE(Access::posSliderFilePath(c).endsWith("/positionSilder.json"));

    // The normal scene first, then the model manager's scenes.
    const QMap<int, VXDeviceViewSceneConfig> &scenes = Access::scenes(c);
    // Order 2 comes from the scene_2.json that SetUp writes; its one empty device gives a count of
    // 1.
    EXPECT_EQ(scenes.keys(), (QList<int>{0, 2}));
    EXPECT_EQ(scenes[0].sceneName, LanguageManagerV2::getInstance()->translate("NormalModeKey"));
    EXPECT_EQ(scenes[0].devicesCount, 0);
    EXPECT_EQ(scenes[2].order, 2);
    EXPECT_EQ(scenes[2].sceneName, "Studio");
    EXPECT_EQ(scenes[2].devicesCount, 1);
    EXPECT_EQ(Access::activeScene(c), 0);
}

TEST_F(DeviceViewControllerTest, ReadsTheSliderFileAtConstruction)
{
    // The map's key "3" is read as the number 3.
    QJsonObject device{{"deviceKey", "192_1234_A1"}, {"positionSliderMap", QJsonObject{{"3", 1.5}}}};
    writeJson(FileStoreManager::getConfigPath() + QStringLiteral("/positionSilder.json"),
              QJsonDocument(QJsonArray{device}));
    // A new controller is made after the file exists, so that its construction reads it.
    VXDeviceViewController::resetForTests();

    VXDeviceViewController &c = controller();
    ASSERT_EQ(Access::posSliderList(c).size(), 1);
    EXPECT_EQ(Access::posSliderList(c)[0].deviceKey, "192_1234_A1");
    EXPECT_EQ(Access::posSliderList(c)[0].positionSliderMap.value(3), 1.5);
}

TEST_F(DeviceViewControllerTest, SliderFileContents)
{
    VXDeviceViewController &c = controller();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    struct Case
    {
        const char *name;
        QByteArray content; // empty: no file
        int entries;
        bool failureLine;
    };
    const Case cases[] = {
        {"missing", {}, 0, true},
        {"object instead of array", R"({"deviceKey":"a"})", 0, true},
        {"not JSON", "[{", 0, true},
        {"two devices, one not an object", R"([{"deviceKey":"a"}, 7])", 2, false},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const QString path = dir.filePath(QString::fromLatin1(test.name));
        if (!test.content.isEmpty()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(test.content);
        }
        // One entry before each load shows whether the load replaces the list: a failed load
        // leaves it empty, and the good file gives two entries, the non-object one included.
        Access::posSliderList(c) = {VXPositionSliderConfig()};
        LogCapture log;
        Access::loadPosAndSlider(c, path);
        EXPECT_EQ(Access::posSliderList(c).size(), test.entries);
        // Exactly one of the two log lines appears for each load.
        EXPECT_EQ(log.count(QtDebugMsg, "Failed to loadPosAndSliderFromJson or parse JSON document."),
                  test.failureLine ? 1 : 0);
        EXPECT_EQ(log.count(QtDebugMsg, "onLoadPosAndSliderFromJson success"), test.failureLine ? 0 : 1);
    }
}

// --- meta-object

TEST_F(DeviceViewControllerTest, DefaultedArgumentsAndRegisteredNames)
{
    VXDeviceViewController &c = controller();

    // These slots take default arguments, so invoking them by name with no arguments needs the
    // cloned overloads.
    for (const char *slot : {"onResetTabs", "onDeviceReseted", "onUvcReset", "onHidReset", "setIsShowOffsetTips"})
        EXPECT_TRUE(QMetaObject::invokeMethod(&c, slot)) << slot;
    EXPECT_TRUE(QMetaObject::invokeMethod(&c, "syncUpdateHid", Q_ARG(HidType, 3)));
    EXPECT_TRUE(QMetaObject::invokeMethod(&c, "onMoveVideo", Q_ARG(CloudPlatformDirect, CloudPlatformDirect::Left)));

    QSignalSpy recordForUI(&c, &VXDeviceViewController::sigChangeRecordForUI);
    emit c.sigChangeRecordForUI(3, 1);
    // Two arguments by name reach the same signal, with the third taking its default of false.
    ASSERT_TRUE(QMetaObject::invokeMethod(&c, "sigChangeRecordForUI", Q_ARG(uint, 4), Q_ARG(uint, 3)));
    ASSERT_EQ(recordForUI.count(), 2);
    EXPECT_EQ(recordForUI[0], (QVariantList{3u, 1u, false}));
    EXPECT_EQ(recordForUI[1], (QVariantList{4u, 3u, false}));

    // The names resolve only when the types are registered under them, which calls by name and
    // queued calls need.
    EXPECT_EQ(QMetaType::fromName("FilterParamKey"), QMetaType::fromType<FilterParamKey>());
    EXPECT_EQ(QMetaType::fromName("UVCParameter"), QMetaType::fromType<UVCParameter>());
    EXPECT_EQ(QMetaType::fromName("QMap<FilterParamKey, FilterParam>"),
              QMetaType::fromType<ParamMap>());
    int slotCount = 0;
    const QMetaObject &meta = VXDeviceViewController::staticMetaObject;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() == QMetaMethod::Slot && !(method.attributes() & QMetaMethod::Cloned))
            ++slotCount;
    }
    // Counts slots the controller declares itself, without the cloned overloads.
    EXPECT_EQ(slotCount, 46);
    const QMetaEnum resetType = QMetaEnum::fromType<VXDeviceViewController::ResetType>();
    // ResetType is exported to the meta-object, so its value 2 has the key ResetAssistant.
    EXPECT_STREQ(resetType.valueToKey(2), "ResetAssistant");
}

TEST_F(DeviceViewControllerTest, QueuedByNameFromAPoolThreadArriveOnTheGuiThread)
{
    VXDeviceViewController &c = controller();
    QThread *gui = QThread::currentThread();
    QThread *uvcThread = nullptr;
    QThread *mapThread = nullptr;
    // The lambdas run in context's thread, the GUI thread, and are disconnected when context is
    // destroyed.
    QObject context;
    QObject::connect(&c, &VXDeviceViewController::sigUvcChanged, &context,
                     [&]() { uvcThread = QThread::currentThread(); });
    QObject::connect(&c, &VXDeviceViewController::sigUvcParamsMapLoaded, &context,
                     [&]() { mapThread = QThread::currentThread(); });
    QSignalSpy uvc(&c, &VXDeviceViewController::sigUvcChanged);
    QSignalSpy map(&c, &VXDeviceViewController::sigUvcParamsMapLoaded);

    UVCParameter reading{};
    reading.val = 120;
    QMap<FilterParamKey, FilterParam> params;
    params.insert(FilterParamKey::Zoom, FilterParam(FilterParamKey::Zoom, reading));
    // Queued calls by name from a plain std::thread; they run when the GUI thread next processes
    // events.
    std::thread worker([&]() {
        QMetaObject::invokeMethod(&c, "sigUvcChanged", Qt::QueuedConnection, Q_ARG(uint, 7),
                                  Q_ARG(FilterParamKey, FilterParamKey::Zoom), Q_ARG(UVCParameter, reading));
        QMetaObject::invokeMethod(&c, "sigUvcParamsMapLoaded", Qt::QueuedConnection, Q_ARG(uint, 7),
                                  QArgument<ParamMap>("QMap<FilterParamKey, FilterParam>", params));
    });
    worker.join();

    // qWaitFor processes events, which delivers the two queued emissions.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return uvc.count() == 1 && map.count() == 1; }));
    EXPECT_EQ(uvcThread, gui);
    EXPECT_EQ(mapThread, gui);
    EXPECT_EQ(uvc[0][1].value<FilterParamKey>(), FilterParamKey::Zoom);
    EXPECT_EQ(uvc[0][2].value<UVCParameter>().val, 120);
    EXPECT_EQ(map[0][1].value<ParamMap>().value(FilterParamKey::Zoom).getVal(), 120);
}

TEST_F(DeviceViewControllerTest, PostedEmittersEmitOnceOnTheGuiThread)
{
    VXDeviceViewController &c = controller();
    QStringList seen;
    QObject context;
    QThread *gui = QThread::currentThread();
    bool allOnGui = true;
    auto note = [&](const QString &what) {
        allOnGui = allOnGui && QThread::currentThread() == gui;
        seen << what;
    };
    QObject::connect(&c, &VXDeviceViewController::sigUvcParamsMapLoaded, &context,
                     [&](uint index, const QMap<FilterParamKey, FilterParam> &map) {
                         note(QStringLiteral("map %1 %2").arg(index).arg(map.size()));
                     });
    QObject::connect(&c, &VXDeviceViewController::sigResetComplete, &context,
                     [&](VXDeviceViewController::ResetType type) { note(QStringLiteral("reset %1").arg(type)); });
    QObject::connect(&c, &VXDeviceViewController::sigSetMusicModeForUI, &context,
                     [&](uint index, MusicMode mode) { note(QStringLiteral("music %1 %2").arg(index).arg(int(mode))); });
    QObject::connect(&c, &VXDeviceViewController::sigSaveDeviceConfig, &context,
                     [&](uint index, SceneConfigType type) { note(QStringLiteral("save %1 %2").arg(index).arg(type)); });

    std::thread worker([&]() {
        QMap<FilterParamKey, FilterParam> map;
        map.insert(FilterParamKey::Focus, FilterParam(FilterParamKey::Focus));
        Access::postUvcParamsMapLoaded(c, 2, map);
        Access::postResetComplete(c, VXDeviceViewController::ResetControl);
        Access::postResetComplete(c, VXDeviceViewController::ResetEffect);
        Access::postResetComplete(c, VXDeviceViewController::ResetAssistant);
        Access::postSetMusicModeForUI(c, 3, MusicMode::Live);
        Access::postSaveUvcParamsMap(c, 4);
    });
    worker.join();
    // Nothing is emitted on the worker; each call only posts to the controller's thread.
    EXPECT_TRUE(seen.isEmpty());

    EXPECT_TRUE(QTest::qWaitFor([&]() { return seen.size() == 6; }));
    // One more pass shows that no emission came twice.
    QCoreApplication::processEvents();
    // Order is kept, and sigSaveDeviceConfig carries type 5 for the UVC map save.
    EXPECT_EQ(seen, (QStringList{"map 2 1", "reset 0", "reset 1", "reset 2", "music 3 2", "save 4 5"}));
    EXPECT_TRUE(allOnGui);
}

// --- bindings

TEST_F(DeviceViewControllerTest, ResolutionOptionChosen)
{
    VXDeviceViewController &c = controller();
    QStringList emitted;
    QObject context;
    QObject::connect(&c, &VXDeviceViewController::sigDisableZoom, &context,
                     [&](bool disabled) { emitted << QStringLiteral("zoom %1").arg(disabled); });
    QObject::connect(&c, &VXDeviceViewController::sigResolution, &context,
                     [&](OptionConfigId id) { emitted << QStringLiteral("resolution %1").arg(id); });

    struct Case
    {
        const char *name;
        int index;
        int resolutionBefore;
        QStringList expected;
        int resolutionAfter;
    };
    // The model manager's stored option index is 3 ("1080P 30FPS", id 2).
    ASSERT_EQ(model()->getOutputCapabilIndex(), 3);
    const Case cases[] = {
        {"-1 takes the stored index", -1, 0, {"zoom 0", "resolution 2"}, 2},
        {"index equal to the option count", 5, 0, {}, 0},
        {"below -1", -2, 0, {}, 0},
        {"the same id", 3, 2, {}, 2},
        {"1080P 60FPS disables zoom", 2, 2, {"zoom 1", "resolution 4"}, 4},
        {"4K disables zoom", 0, 2, {"zoom 1", "resolution 0"}, 0},
        {"720P", 4, 0, {"zoom 0", "resolution 3"}, 3},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // The current id decides whether a choice counts as new.
        Access::video(c).setResolutionId(test.resolutionBefore);
        emitted.clear();
        LogCapture log;
        emit model()->sigUpdateCapabilToView(test.index);
        EXPECT_EQ(emitted, test.expected);
        EXPECT_EQ(Access::video(c).getResolutionId(), test.resolutionAfter);
        // The log line appears exactly when something was emitted.
        EXPECT_EQ(log.count(QtDebugMsg, "监听设置分辨率变化"), test.expected.isEmpty() ? 0 : 1);
    }
}

TEST_F(DeviceViewControllerTest, OutputModeEveryEmissionCounts)
{
    VXDeviceViewController &c = controller();
    QSignalSpy vertical(&c, &VXDeviceViewController::sigVerticalScreenToggled);
    // Two identical emissions both reach the view; nothing compares them with the previous value.
    emit model()->sigOutputModeChange(true);
    emit model()->sigOutputModeChange(true);
    ASSERT_EQ(vertical.count(), 2);
    EXPECT_EQ(vertical[1][0].toBool(), true);
    EXPECT_TRUE(Access::video(c).getIsVertical());
    // The normal scene's video config follows too.
    EXPECT_TRUE(Access::scenes(c)[0].videoConfig.getIsVertical());
}

TEST_F(DeviceViewControllerTest, SceneInsertedRemovedAndRenamed)
{
    VXDeviceViewController &c = controller();
    QSignalSpy scenes(&c, &VXDeviceViewController::sigGetScenes);
    QSignalSpy names(&c, &VXDeviceViewController::sigUpdateSceneName);

    // An existing order is replaced whole.
    Access::scenes(c)[2].devicesMap.insert("192_1234_A1", VXDeviceViewConfig());
    Access::scenes(c)[2].withVideoConfig = true;
    emit model()->sigInsertSceneMap(2, modelScene("Stage", 3));
    EXPECT_EQ(Access::scenes(c)[2].sceneName, "Stage");
    EXPECT_EQ(Access::scenes(c)[2].devicesCount, 3);
    // The model's scene replaces the whole entry, so its devices and its video flag are gone.
    EXPECT_TRUE(Access::scenes(c)[2].devicesMap.isEmpty());
    EXPECT_FALSE(Access::scenes(c)[2].withVideoConfig);
    // A new order is added.
    emit model()->sigInsertSceneMap(3, modelScene("Booth", 0));
    // One sigGetScenes for each insert.
    ASSERT_EQ(scenes.count(), 2);
    EXPECT_EQ(scenes[1][0].value<SceneMap>().keys(), (QList<int>{0, 2, 3}));

    // Removing a scene that is not active switches nothing.
    {
        LogCapture log;
        Access::activeScene(c) = 3;
        emit model()->sigWidgetSceneRemove(2);
        // The removal of an inactive scene still announces the scenes, the third emission, but
        // writes no switch log line.
        EXPECT_EQ(log.count(QtDebugMsg, "如果删除的是当前场景"), 0);
    }
    // Removing the active one announces the scenes without it, then
    // switches back to the normal scene.
    {
        LogCapture log;
        emit model()->sigWidgetSceneRemove(3);
        // Removing the active scene announces once more; the switch back to scene 0 adds no
        // further sigGetScenes.
        ASSERT_EQ(scenes.count(), 4);
        EXPECT_EQ(scenes[3][0].value<SceneMap>().keys(), (QList<int>{0}));
        EXPECT_EQ(log.count(QtDebugMsg, "如果删除的是当前场景，切换回常规场景"), 1);
    }

    // A name for an unknown order adds an entry and emits only the name.
    Access::activeScene(c) = 0;
    emit model()->sigUpdateSceneName(7, "Late");
    EXPECT_EQ(Access::scenes(c)[7].sceneName, "Late");
    // The new entry keeps the default order 0, not 7, and sigGetScenes stays at four.
    EXPECT_EQ(Access::scenes(c)[7].order, 0);
    ASSERT_EQ(names.count(), 1);
    EXPECT_EQ(names[0], (QVariantList{7, QStringLiteral("Late")}));
    EXPECT_EQ(scenes.count(), 4);
}

TEST_F(DeviceViewControllerTest, SceneDeviceCountOnlyRecordsEmptyAndNotEmpty)
{
    VXDeviceViewController &c = controller();
    Access::scenes(c)[2].devicesCount = 0;
    QSignalSpy scenes(&c, &VXDeviceViewController::sigGetScenes);

    struct Step
    {
        int devices;
        qint64 storedAfter;
        int emissions;
    };
    // Devices sent, count stored, total emissions: 2 stores 2; 3 changes nothing since the scene
    // is already non-empty; the first 0 stores 0 and emits; a second 0 emits nothing.
    const Step steps[] = {{2, 2, 1}, {3, 2, 1}, {0, 0, 2}, {0, 0, 2}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.devices);
        emit model()->sigSceneDeviceListChanged(2, settings(step.devices));
        EXPECT_EQ(Access::scenes(c)[2].devicesCount, step.storedAfter);
        EXPECT_EQ(scenes.count(), step.emissions);
    }
    // A scene the map does not hold is left out.
    emit model()->sigSceneDeviceListChanged(9, settings(1));
    EXPECT_FALSE(Access::scenes(c).contains(9));
}

TEST_F(DeviceViewControllerTest, DeviceListsFollowTheActiveScene)
{
    VXDeviceViewController &c = controller();
    struct Case
    {
        const char *name;
        int active;
        bool normalList; // else a list of scene 2
        const char *line;
        int lines;
    };
    const Case cases[] = {
        {"normal list in the normal scene", 0, true, "监听常规的设备列表增删", 1},
        {"normal list while scene 2 is active", 2, true, "监听常规的设备列表增删", 0},
        {"scene 2's list while it is active", 2, false, "监听场景的设备列表增删", 1},
        {"scene 2's list in the normal scene", 0, false, "监听场景的设备列表增删", 0},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // The active scene decides which list's change is handled; the log line shows whether it
        // was.
        Access::activeScene(c) = test.active;
        LogCapture log;
        if (test.normalList)
            emit model()->sigDeviceSettingMapChanged({{1, VXDeviceSetting()}});
        else
            emit model()->sigSceneDeviceListChanged(2, settings(1));
        EXPECT_EQ(log.count(QtDebugMsg, test.line), test.lines);
    }
}

TEST_F(DeviceViewControllerTest, MicrophoneStateReports)
{
    VXDeviceViewController &c = controller();
    VXAudioDeviceConfig mic;
    mic.isMuted = false;
    Access::mics(c).insert(5, mic);
    QSignalSpy mute(&c, &VXDeviceViewController::sigMute);
    QSignalSpy volume(&c, &VXDeviceViewController::sigPickupVolumeChanged);
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();

    // The record is already unmuted, so no mute signal fires, but every report signals the volume.
    emit usb->micStaChanged(5, false, 0.5f, -6.0f);
    EXPECT_EQ(mute.count(), 0);
    ASSERT_EQ(volume.count(), 1);
    EXPECT_EQ(volume[0], (QVariantList{5u, 0.5}));

    // A change to muted signals once and updates the stored record.
    emit usb->micStaChanged(5, true, 0.25f, -12.0f);
    ASSERT_EQ(mute.count(), 1);
    EXPECT_EQ(mute[0], (QVariantList{5u, true}));
    EXPECT_EQ(volume.count(), 2);
    EXPECT_TRUE(Access::mics(c)[5].isMuted);
    EXPECT_EQ(Access::mics(c)[5].volume, 0.25);

    // A report for a microphone that is not listed adds nothing.
    LogCapture log;
    emit usb->micStaChanged(9, true, 0.75f, 0.0f);
    EXPECT_FALSE(Access::mics(c).contains(9));
    EXPECT_EQ(mute.count(), 1);
    EXPECT_EQ(volume.count(), 2);
    // The unknown index is logged once.
    EXPECT_EQ(log.count(QtDebugMsg, "not listed"), 1);
}

TEST_F(DeviceViewControllerTest, UpgradeModeStopsTheControlledDeviceReaction)
{
    VXDeviceViewController &c = controller();
    VXDeviceUpgradeManager *upgrade = VXDeviceUpgradeManager::getInstance();
    LogCapture log;

    // While upgrading, a change of controlled device is logged and left alone.
    emit upgrade->sigStartOrDone(true);
    EXPECT_TRUE(Access::isUpgradeMode(c));
    EXPECT_EQ(log.count(QtDebugMsg, "VXDeviceViewController enter upgrade mode"), 1);
    emit c.sigControledDeviceIndexChanged(4, 0);
    EXPECT_EQ(log.count(QtDebugMsg, "sigControledDeviceIndexChanged do nothing"), 1);

    emit upgrade->sigStartOrDone(false);
    EXPECT_FALSE(Access::isUpgradeMode(c));
    EXPECT_EQ(log.count(QtDebugMsg, "VXDeviceViewController exit upgrade mode"), 1);
    // After the upgrade the same signal is handled again, so the do-nothing line stays at one.
    emit c.sigControledDeviceIndexChanged(5, 4);
    EXPECT_EQ(log.count(QtDebugMsg, "sigControledDeviceIndexChanged do nothing"), 1);
}

TEST_F(DeviceViewControllerTest, WhiteboardAndDeskModeStatusReachTheControlledDevice)
{
    VXDeviceViewController &c = controller();
    VXDeviceViewConfig other;
    other.deviceIndex = 6;
    VXDeviceViewConfig controlled;
    controlled.deviceIndex = 7;
    Access::devices(c).insert(1, other);
    Access::devices(c).insert(2, controlled);
    // Map keys 1 and 2 differ from device indexes 6 and 7: the controlled device is found by
    // deviceIndex.
    Access::setControlled(c, 7);
    VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();

    // false from the bus marks the whiteboard as off, and both flags go only to device 7.
    emit bus->sigWhiteBoardStatus(false);
    emit bus->sigDeskModeStatus(true);
    EXPECT_TRUE(Access::isWhiteBoardOff(c));
    EXPECT_TRUE(Access::devices(c)[2].whiteBoardFlag);
    EXPECT_TRUE(Access::devices(c)[2].deskModeFlag);
    EXPECT_FALSE(Access::devices(c)[1].whiteBoardFlag);
    EXPECT_FALSE(Access::devices(c)[1].deskModeFlag);

    // Without a controlled device only the stored status changes.
    Access::setControlled(c, 0);
    emit bus->sigWhiteBoardStatus(true);
    EXPECT_FALSE(Access::isWhiteBoardOff(c));
    EXPECT_TRUE(Access::devices(c)[2].whiteBoardFlag);
}

TEST_F(DeviceViewControllerTest, RecordingClockAndRecordFolder)
{
    VXDeviceViewController &c = controller();
    QSignalSpy time(&c, &VXDeviceViewController::sigRecordingTimeUpdated);
    Access::recordingSeconds(c) = 0;
    // A 1 ms interval; one tick from 0 seconds shows 00:00:01, so the count goes up before it is
    // formatted.
    Access::recordClockTimer(c).start(1);
    EXPECT_TRUE(QTest::qWaitFor([&]() { return time.count() >= 1; }));
    Access::recordClockTimer(c).stop();
    EXPECT_EQ(time[0][0].toString(), "00:00:01");

    // The model manager's record path is stored as given.
    emit model()->sigUpdateRecordPath(QStringLiteral("/media/records"));
    EXPECT_EQ(Access::recordPath(c), "/media/records");
}

TEST_F(DeviceViewControllerTest, HotkeysRelayTheirSignals)
{
    VXDeviceViewController &c = controller();
    QStringList relayed;
    QObject context;
    QObject::connect(&c, &VXDeviceViewController::sigFollowDeviceMode, &context, [&]() { relayed << "follow"; });
    QObject::connect(&c, &VXDeviceViewController::sigWhiteBoardHotkey, &context, [&]() { relayed << "board"; });
    QObject::connect(&c, &VXDeviceViewController::sigDeskModeHotkey, &context, [&]() { relayed << "desk"; });
    HotkeyManager *hotkeys = HotkeyManager::getInstance();
    // sigAi is relayed as sigFollowDeviceMode, board and desk as their own hotkey signals, in
    // emission order.
    emit hotkeys->sigAi();
    emit hotkeys->sigBoard();
    emit hotkeys->sigDesk();
    EXPECT_EQ(relayed, (QStringList{"follow", "board", "desk"}));
}

// --- wiring and teardown

TEST_F(DeviceViewControllerTest, EveryRemoteAndHotkeySignalHasOneReceiver)
{
    VXDeviceViewController &c = controller();
    struct Source
    {
        QObject *sender;
        int signalCount;
    };
    // Nobody hears the remote's report of its receivers, nor the three
    // requests it declares for the device page but never makes.
    const QList<QMetaMethod> unheard = {
        QMetaMethod::fromSignal(&RemoteControl::sigChangeRemoteBtnVisible),
        QMetaMethod::fromSignal(&RemoteControl::sigResetTabs),
        QMetaMethod::fromSignal(&RemoteControl::sigToggleControlledDevice),
        QMetaMethod::fromSignal(&RemoteControl::sigSetControlledDevice),
    };
    // The remote declares 22 own signals; each one outside the unheard list must have exactly the
    // controller as its receiver.
    const Source sources[] = {{RemoteControl::getInstance(), 22}};
    for (const Source &source : sources) {
        const QList<QMetaMethod> signalList = ownSignals(*source.sender->metaObject());
        EXPECT_EQ(signalList.size(), source.signalCount);
        for (const QMetaMethod &signal : signalList) {
            SCOPED_TRACE(signal.methodSignature().toStdString());
            EXPECT_EQ(receiversOf(source.sender, signal), unheard.contains(signal) ? QObjectList() : QObjectList{&c});
        }
    }
    // The hotkey manager's action signals; its others are not the
    // controller's.
    HotkeyManager *hotkeys = HotkeyManager::getInstance();
    const QMetaMethod actions[] = {
        QMetaMethod::fromSignal(&HotkeyManager::sigLarge),      QMetaMethod::fromSignal(&HotkeyManager::sigReduce),
        QMetaMethod::fromSignal(&HotkeyManager::sigSwitchDevice), QMetaMethod::fromSignal(&HotkeyManager::sigAi),
        QMetaMethod::fromSignal(&HotkeyManager::sigBoard),      QMetaMethod::fromSignal(&HotkeyManager::sigDesk),
        QMetaMethod::fromSignal(&HotkeyManager::sigTripodMove), QMetaMethod::fromSignal(&HotkeyManager::sigPosition),
    };
    for (const QMetaMethod &signal : actions) {
        SCOPED_TRACE(signal.methodSignature().toStdString());
        // Each action signal must reach exactly the controller.
        EXPECT_EQ(receiversOf(hotkeys, signal), (QObjectList{&c}));
    }
}

TEST_F(DeviceViewControllerTest, AboutToQuitLeavesNoReceiverAndStopsTheRecordingTimers)
{
    VXDeviceViewController &c = controller();
    const QList<QMetaMethod> signalList = ownSignals(VXDeviceViewController::staticMetaObject);
    // The controller declares 99 signals, cloned overloads not counted.
    EXPECT_EQ(signalList.size(), 99);
    EXPECT_FALSE(receiversOf(&c, QMetaMethod::fromSignal(&VXDeviceViewController::sigUvcChanged)).isEmpty());
    QObject outsider;
    // An outside connection, to check that quitting also drops connections made by others.
    QObject::connect(&c, &VXDeviceViewController::sigGetScenes, &outsider, []() {});
    Access::recordClockTimer(c).start(1000);
    Access::recordCheckTimer(c).start(5000);
    Access::segmentRecordTimer(c).start(60000);

    // Emits aboutToQuit by name, as the application does on exit.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));

    // Every own signal has lost every receiver.
    for (const QMetaMethod &signal : signalList)
        EXPECT_TRUE(receiversOf(&c, signal).isEmpty()) << signal.methodSignature().toStdString();
    EXPECT_FALSE(Access::recordClockTimer(c).isActive());
    EXPECT_FALSE(Access::recordCheckTimer(c).isActive());
    EXPECT_FALSE(Access::segmentRecordTimer(c).isActive());
    // The controller still hears others.
    EXPECT_EQ(receiversOf(RemoteControl::getInstance(),
                          QMetaMethod::fromSignal(&RemoteControl::sigResetPos)),
              (QObjectList{&c}));
}

TEST_F(DeviceViewControllerTest, AnInstanceDestroyedWithRunningTimersFiresNothingAfterwards)
{
    VXDeviceViewController &program = controller();
    // Set on the program's controller, so the final check shows that destroying another instance
    // leaves the gate's answer unchanged.
    Access::setAudioSetDialogVisible(program, true);

    // A second controller beside the program's, destroyed with everything still pending.
    auto extra = std::make_unique<VXDeviceViewController>();
    QSignalSpy time(extra.get(), &VXDeviceViewController::sigRecordingTimeUpdated);
    // Interval 0, so each timer would fire on the next event pass.
    Access::recordClockTimer(*extra).start(0);
    Access::recordCheckTimer(*extra).start(0);
    Access::segmentRecordTimer(*extra).start(0);
    Access::controlledDeviceTimer(*extra).start(0);
    Access::micVolumeTimer(*extra).start(0);
    int scenesSaved = 0;
    int slidersSaved = 0;
    int flipsSent = 0;
    Access::saveScenesDebouncer(*extra)->call([&]() { ++scenesSaved; });
    Access::savePosSliderDebouncer(*extra)->call([&]() { ++slidersSaved; });
    Access::reverseStaDebouncer(*extra)->call([&]() { ++flipsSent; });

    extra.reset();
    // Two passes let anything queued by the destruction run.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    EXPECT_EQ(time.count(), 0);
    // The pending saves are written while the controller is still whole; a
    // pending device command is dropped.
    EXPECT_EQ(scenesSaved, 1);
    EXPECT_EQ(slidersSaved, 1);
    EXPECT_EQ(flipsSent, 0);
    // The program's controller still answers the metering gate.
    EXPECT_TRUE(vx::getAudioSetDialogVisible());
}

TEST_F(DeviceViewControllerTest, TheProgramsControllerIsTheMeteringGate)
{
    VXDeviceViewController &c = controller();
    // The fresh controller from SetUp starts with the dialog hidden; the free function reads the
    // program's controller.
    EXPECT_FALSE(vx::getAudioSetDialogVisible());
    Access::setAudioSetDialogVisible(c, true);
    EXPECT_TRUE(vx::getAudioSetDialogVisible());
}

} // namespace
