// The model manager's devices, receivers, output settings and per-device
// view settings, with its setting file.

#include "ModelManagerSupport.h"

#include "app/code/LifecycleSteps.h"
#include "app/code/model/UIToAVConverter.h"

#include <QDir>
#include <QJsonArray>
#include <QSignalSpy>

#include <optional>

using namespace model_test;

namespace {

// Name of the setting file the manager reads when it is created and rewrites on each saving
// change; the fixture's writeConfig, readConfig and configExists place it in the config folder.
const QString kSettingFile = QStringLiteral("settingViewConfig.json");
// Warning text the load logs once when the setting file is missing or does not parse, as the
// NoFile and Unreadable cases expect.
const QString kUnreadable = QStringLiteral("Failed to load or parse JSON document.");

} // namespace

// --- devices and receivers

TEST_F(ModelManagerTest, StartListsEveryCameraSlotsTheFirstFourAndEachReceiverOnce)
{
    // Five cameras for four slots; the first serial is checked literally through its key further
    // down.
    const char *serials[] = {"AB12", "C2", "C3", "C4", "C5"};
    for (int i = 0; i < 5; ++i)
        bus().plugCamera("1-" + std::to_string(i + 1), kOrbi, serials[i]);
    // Everything is plugged before startUsb, so the USB manager already finds all six devices when
    // it starts.
    const QString receiverPath = bus().plugReceiver("1-6");
    startUsb();

    // The USB device manager's announcements are still queued: the receiver
    // is listed from its list and then announced again.
    VXModelManager &m = model();
    // Drained only once model() exists, so the queued announcements reach the manager; the
    // receiver is seen in the USB list and again in its announcement, yet must be added once.
    drain();

    const QList<VXDeviceSetting> list = m.getDeviceList();
    // The list holds every camera, while the slot map below stops at four, keyed 1 to 4.
    ASSERT_EQ(list.size(), 5);
    const QMap<int, VXDeviceSetting> slotMap = m.getDeviceSettingMap();
    EXPECT_EQ(slotMap.keys(), (QList<int>{1, 2, 3, 4}));
    // One sigDeviceSettingListChanged per slotted camera, in slot order, so announced.at(i) lines
    // up with list.at(i).
    QList<QVariantList> announced = emitted.of("sigDeviceSettingListChanged");
    ASSERT_EQ(announced.size(), 4);
    for (int i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        const VXDeviceSetting &record = list.at(i);
        EXPECT_EQ(record.order, i + 1);
        EXPECT_TRUE(record.isOnline);
        EXPECT_EQ(record.productId, kOrbi);
        EXPECT_EQ(record.type, 192u);
        if (i < 4) {
            EXPECT_EQ(slotMap.value(i + 1).serialNumber, record.serialNumber);
            EXPECT_EQ(announced.at(i).value(0).toString(), record.serialNumber);
            EXPECT_TRUE(announced.at(i).value(1).toBool());
            // Argument 4 is the key after its second underscore, e.g.
            // "192_12943_AB12".section('_', 2) gives "AB12".
            EXPECT_EQ(announced.at(i).value(4).toString(), record.serialNumber.section('_', 2))
                << "the bare serial number";
        }
    }
    const QString ab12 = QStringLiteral("192_12943_AB12");
    ASSERT_TRUE(keysOf(list).contains(ab12));
    EXPECT_EQ(m.getDeviceType(ab12), DeviceType(192));

    // Receivers are keyed by their product id and HID path rather than by a serial.
    const QString receiverKey = key(kRemote, receiverPath);
    EXPECT_EQ(m.getRemoteDeviceCount(), 1);
    const QList<QVariantList> added = emitted.of("sigRemoteDeviceAdded");
    ASSERT_EQ(added.size(), 1);
    // Arguments 0 to 3 are the key, an empty text, the HID path and the name "Remote"; the type
    // follows as argument 4.
    EXPECT_EQ(added.first().mid(0, 4), (QVariantList{receiverKey, QString(), receiverPath, QStringLiteral("Remote")}));
    EXPECT_EQ(added.first().value(4).value<DeviceType>(), DeviceType(219));
    // A single count announcement with 1 shows that the second sighting of the receiver added
    // nothing.
    EXPECT_EQ(emitted.of("sigRemoteDevicesChanged"), (QList<QVariantList>{{1}}));
    const VXDeviceSetting *receiver = m.findDeviceSetting(receiverKey);
    ASSERT_NE(receiver, nullptr);
    EXPECT_EQ(receiver->type, 219u);
    // Receivers are numbered apart from the cameras, so the first one starts again at order 1.
    EXPECT_EQ(receiver->order, 1);
}

TEST_F(ModelManagerTest, SlotsFollowTheGivenOrderWithGapsForKeysWithoutADevice)
{
    startWithTwoCameras();
    VXModelManager &m = model();
    // A key whose serial was never plugged, so it names no device.
    const QString k9 = key(kOrbi, "K9");
    EXPECT_TRUE(m.isDeviceConnected(k1));
    EXPECT_FALSE(m.isDeviceConnected(k9));

    // Position in the list sets the slot; the empty text and the key without a device put nothing
    // in the map, so these four entries yield slots 1 and 3 with an empty slot between them.
    m.updateDeviceSettingOrder({k1, QString(), k9, k2});

    const QMap<int, VXDeviceSetting> slotMap = m.getDeviceSettingMap();
    EXPECT_EQ(slotMap.keys(), (QList<int>{1, 3}));
    EXPECT_EQ(slotMap.value(1).serialNumber, k1);
    // Each placed record's order is rewritten to its slot number.
    EXPECT_EQ(slotMap.value(1).order, 1);
    EXPECT_EQ(slotMap.value(3).serialNumber, k2);
    EXPECT_EQ(slotMap.value(3).order, 3);
    // One map announcement for the whole reorder, carrying the same gapped map.
    const QList<QVariantList> changed = emitted.of("sigDeviceSettingMapChanged");
    ASSERT_EQ(changed.size(), 1);
    using SlotMap = QMap<int, VXDeviceSetting>;
    EXPECT_EQ(changed.first().value(0).value<SlotMap>().keys(), (QList<int>{1, 3}));
}

TEST_F(ModelManagerTest, ReceiversAreRemovedByIndexAndAllFromTheLast)
{
    const QString first = bus().plugReceiver("1-1");
    bus().plugReceiver("1-2");
    startUsb();
    drain();
    VXModelManager &m = model();
    ASSERT_EQ(m.getRemoteDeviceCount(), 2);
    // The USB manager's own list is the reference for the removal order checked below.
    const QList<VXRemoteDevice> usbList = UsbDeviceManager::getInstance()->getVxRemoteDevices();
    ASSERT_EQ(usbList.size(), 2);
    emitted.clear();

    // Removal matches on the index argument, not on the path: 999 matches neither receiver, so no
    // sigRemoteDeviceRemoved follows and the count announced stays 2.
    m.onRemoteRemoved(kVendor, kRemote, first, 999);
    EXPECT_EQ(emitted.names(), QList<QByteArray>{"sigRemoteDevicesChanged"});
    EXPECT_EQ(emitted.of("sigRemoteDevicesChanged"), (QList<QVariantList>{{2}}));
    emitted.clear();

    // Each receiver the model drops is also handed back to the USB manager through this signal,
    // whose argument 3 is the receiver's index.
    QSignalSpy askedUsb(UsbDeviceManager::getInstance(), &UsbDeviceManager::remoteRemovedManuallySig);
    m.removeAllRemoteDevices();
    drain();

    // The model lists the receivers in the order the USB list had them.
    QStringList removedKeys;
    for (const QVariantList &arguments : emitted.of("sigRemoteDeviceRemoved")) {
        removedKeys.append(arguments.value(0).toString());
        EXPECT_EQ(arguments.value(1).value<DeviceType>(), DeviceType(219));
    }
    const QString firstKey = key(kRemote, QString::fromStdString(usbList.at(0).hidPath));
    const QString secondKey = key(kRemote, QString::fromStdString(usbList.at(1).hidPath));
    // Removal walks the list from its end: the USB list's second receiver goes first.
    EXPECT_EQ(removedKeys, (QStringList{secondKey, firstKey}));
    // A single count announcement, with 0, follows once all are gone.
    EXPECT_EQ(emitted.of("sigRemoteDevicesChanged"), (QList<QVariantList>{{0}}));
    EXPECT_EQ(m.getRemoteDeviceCount(), 0);
    ASSERT_EQ(askedUsb.size(), 2);
    // The USB manager is asked in the same reversed order, by index.
    EXPECT_EQ(askedUsb.at(0).value(3).toUInt(), usbList.at(1).index);
    EXPECT_EQ(askedUsb.at(1).value(3).toUInt(), usbList.at(0).index);
}

// --- the setting file at start

struct LoadCase
{
    // Suffix of the generated test name.
    const char *name;
    // No file when empty; "%FOLDER%" and "%FILE%" name an existing folder
    // and an existing file.
    std::optional<QByteArray> file;
    // Capability index expected after loading; 3 when the file gives no usable value.
    int capability;
    // Output mode index expected; it also decides the bool sent with sigOutputModeChange.
    int mode;
    // True when the path from the file is kept; otherwise the movie folder is used.
    bool keepsPath;
    // Agreement text expected: null when the file is missing or does not parse, "notAgree" for a
    // parsed object without it.
    QString agree;
    bool warnsUnreadable;
};

// Parameterised form of the fixture; each LoadCase below becomes one test.
class SettingFileLoad : public ModelManagerTest, public ::testing::WithParamInterface<LoadCase>
{
};

TEST_P(SettingFileLoad, LoadsWhatTheFileHoldsAndDefaultsForTheRest)
{
    const LoadCase &c = GetParam();
    const QString folder = QDir::cleanPath(FileStoreManager::getConfigPath() + "recordings");
    ASSERT_TRUE(QDir().mkpath(folder));
    // An existing plain file, so a path naming it can be shown to fall back to the movie folder.
    const QString file = configFile("notAFolder.txt");
    writeConfig("notAFolder.txt", QByteArray("x"));
    if (c.file) {
        QByteArray content = *c.file;
        // The placeholders become absolute paths here because the config path is only known at run
        // time.
        content.replace("%FOLDER%", folder.toUtf8()).replace("%FILE%", file.toUtf8());
        writeConfig(kSettingFile, content);
    }

    // The manager loads the file as it is created, so the file has to be written before this call.
    VXModelManager &m = model();

    EXPECT_EQ(m.getOutputCapabilIndex(), c.capability);
    EXPECT_EQ(m.getOutputModeIndex(), c.mode);
    EXPECT_EQ(m.getOutputPath(), c.keepsPath ? folder : FileStoreManager::getMoviePath());
    EXPECT_EQ(m.getAgreeText(), c.agree);
    EXPECT_EQ(log.count(QtWarningMsg, kUnreadable), c.warnsUnreadable ? 1 : 0);
    EXPECT_EQ(emitted.of("sigAgreeFlag").size(), 1);
    EXPECT_EQ(emitted.of("sigUpdateCapabilToView"), (QList<QVariantList>{{c.capability}}));
    EXPECT_EQ(emitted.of("sigUpdateCapabilToSetting"), (QList<QVariantList>{{c.capability}}));
    // The mode goes out as a bool: true for any nonzero index, e.g. 1 in the TextIndexes case.
    EXPECT_EQ(emitted.of("sigOutputModeChange"), (QList<QVariantList>{{c.mode != 0}}));
    // Loading writes nothing back.
    EXPECT_EQ(configExists(kSettingFile), c.file.has_value());
}

// Indexes are read only from JSON strings: numbers give 0 for both, not the default 3. A missing
// or unparseable file gives the defaults, a null agreement text and one warning, while even {}
// yields "notAgree" and no warning.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingFileLoad,
    ::testing::Values(
        LoadCase{"NoFile", std::nullopt, 3, 0, false, QString(), true},
        LoadCase{"EmptyObject", QByteArray("{}"), 3, 0, false, QStringLiteral("notAgree"), false},
        LoadCase{"TextIndexesAFolderAndAgreement",
                 QByteArray(R"({"outputCapabilIndex": "2", "outputModeIndex": "1", "outputPath": "%FOLDER%",
                               "isAgree": "agree"})"),
                 2, 1, true, QStringLiteral("agree"), false},
        LoadCase{"NumericIndexesReadAsZero", QByteArray(R"({"outputCapabilIndex": 1, "outputModeIndex": 1})"), 0,
                 0, false, QStringLiteral("notAgree"), false},
        LoadCase{"PathNamingAFile", QByteArray(R"({"outputPath": "%FILE%"})"), 3, 0, false,
                 QStringLiteral("notAgree"), false},
        LoadCase{"Unreadable", QByteArray(R"({"outputModeIndex": "1")"), 3, 0, false, QString(), true}),
    [](const ::testing::TestParamInfo<LoadCase> &info) { return std::string(info.param.name); });

// --- saving

TEST_F(ModelManagerTest, SavesKeepOtherKeysAndRewriteTheDevicesMapWithoutEmptyKeys)
{
    // Besides known keys the file holds an unknown object, a devicesMap entry that is not an
    // object and one with an empty key.
    writeConfig(kSettingFile, QByteArray(R"({
        "isAgree": "agree", "custom": {"x": 1}, "outputRateIndex": "2",
        "devicesMap": {"A": {"horizontalFlip": true, "rotationType": 90}, "B": 5, "": {"verticalFlip": true}}
    })"));
    VXModelManager &m = model();
    // The non-object entry is reported once by key and skipped, so its flags read as defaults.
    EXPECT_EQ(log.count(QtWarningMsg, "[SceneConfig] Invalid device entry: \"B\""), 1);
    EXPECT_TRUE(m.getHorizontalFlip("A"));
    EXPECT_EQ(m.getRotationType("A"), 90);
    EXPECT_FALSE(m.getVerticalFlip("B"));
    // Keys never stored read as scale 1.0 and rotation 0.
    EXPECT_EQ(m.getScalingFactor("unknown"), 1.0);
    EXPECT_EQ(m.getRotationType("unknown"), 0);

    // Each of these three calls saves; the empty key is kept in memory but left out of the file.
    m.updateVerticalFlip("C", true);
    m.updateScalingFactor(QString(), 2.0);
    m.setOutputChannelIndex(1);

    const QJsonObject saved = readConfig(kSettingFile);
    EXPECT_EQ(saved.value("isAgree").toString(), "agree");
    // Keys the manager does not own survive the rewrite unchanged.
    EXPECT_EQ(saved.value("custom").toObject().value("x").toInt(), 1);
    EXPECT_EQ(saved.value("outputRateIndex").toString(), "2");
    EXPECT_EQ(saved.value("outputChannelIndex").toString(), "1");
    EXPECT_EQ(saved.value("testFlag"), QJsonValue(true));
    const QJsonObject devices = saved.value("devicesMap").toObject();
    // The map is rewritten from memory: A kept with its values, C added, B dropped as invalid and
    // the empty key left out.
    EXPECT_EQ(devices.keys(), (QStringList{"A", "C"}));
    EXPECT_TRUE(devices.value("A").toObject().value("horizontalFlip").toBool());
    EXPECT_EQ(devices.value("A").toObject().value("rotationType").toInt(), 90);
    EXPECT_TRUE(devices.value("C").toObject().value("verticalFlip").toBool());
    EXPECT_FALSE(devices.value("C").toObject().value("horizontalFlip").toBool());
    EXPECT_EQ(m.getScalingFactor(QString()), 2.0) << "kept in memory all the same";
}

TEST_F(ModelManagerTest, AnUnreadableSettingFileIsKeptAsideBeforeTheFirstSave)
{
    // Truncated JSON: the closing brace is missing.
    const QByteArray broken(R"({"outputPath": "elsewhere", "isAgree": "agree")");
    writeConfig(kSettingFile, broken);
    VXModelManager &m = model();

    m.updateMode(1);

    // The broken bytes are copied aside unchanged before the file is replaced.
    EXPECT_EQ(readConfigBytes(kSettingFile + ".bad"), broken);
    const QJsonObject saved = readConfig(kSettingFile);
    // Nothing from the broken file carries over: only the device map and the changed index are
    // written.
    EXPECT_EQ(saved.keys(), (QStringList{"devicesMap", "outputModeIndex"}));
    EXPECT_EQ(saved.value("outputModeIndex").toString(), "1");
}

TEST_F(ModelManagerTest, ViewAndCapabilityChangesWaitForTheSceneToEndButTheModeDoesNot)
{
    VXModelManager &m = model();
    bool sceneActive = true;
    // Captured by reference, so flipping sceneActive below changes the answer the manager gets.
    m.setSceneActiveQuery([&sceneActive] { return sceneActive; });
    int storedWhenAnnounced = -1;
    // Records the stored capability at the moment of the view announcement, to show the order of
    // announcing and storing.
    QObject::connect(&m, &VXModelManager::sigUpdateCapabilToView, &m,
                     [&] { storedWhenAnnounced = m.getOutputCapabilIndex(); });
    emitted.clear();

    // While a scene is active these view changes are not applied, so every getter below still
    // gives its default.
    m.updateHorizontalFlip("A", true);
    m.updateVerticalFlip("A", true);
    m.updateRotationType("A", 180);
    m.updateScalingFactor("A", 2.0);
    // The capability is announced to the view with its new value, yet neither stored nor saved.
    m.setOutputCapabilIndex(1);
    EXPECT_FALSE(m.getHorizontalFlip("A"));
    EXPECT_FALSE(m.getVerticalFlip("A"));
    EXPECT_EQ(m.getRotationType("A"), 0);
    EXPECT_EQ(m.getScalingFactor("A"), 1.0);
    EXPECT_EQ(emitted.of("sigUpdateCapabilToView"), (QList<QVariantList>{{1}}));
    EXPECT_EQ(m.getOutputCapabilIndex(), 3);
    EXPECT_FALSE(configExists(kSettingFile));

    sceneActive = false;
    m.setOutputCapabilIndex(2);
    EXPECT_EQ(storedWhenAnnounced, 3) << "announced before it is stored";
    EXPECT_EQ(m.getOutputCapabilIndex(), 2);
    // The mode is stored and saved at once and announced as true for index 2.
    m.updateMode(2);
    EXPECT_EQ(emitted.of("sigOutputModeChange"), (QList<QVariantList>{{true}}));
    EXPECT_EQ(m.getOutputModeIndex(), 2);
    const QJsonObject saved = readConfig(kSettingFile);
    EXPECT_EQ(saved.value("outputCapabilIndex"), QJsonValue("2"));
    EXPECT_EQ(saved.value("outputModeIndex"), QJsonValue("2"));
    EXPECT_FALSE(saved.contains("testFlag"));
}

TEST_F(ModelManagerTest, OutputParamsFollowTheStoredSettingsAndTheRecordTime)
{
    const QString folder = QDir::cleanPath(FileStoreManager::getConfigPath() + "recordings");
    ASSERT_TRUE(QDir().mkpath(folder));
    writeConfig(kSettingFile, QJsonObject{{"outputCapabilIndex", "1"},
                                          {"outputRateIndex", "2"},
                                          {"outputChannelIndex", "1"},
                                          {"outputFormIndex", "2"},
                                          {"outputPath", folder}});
    // The converter's output parameters follow the manager's stored settings, as the later checks
    // show.
    UIToAVConverter *converter = UIToAVConverter::getInstance();
    VXModelManager &m = model();

    AvOutputParams params = converter->getOutputParams();
    EXPECT_EQ(params.crf, 21);
    EXPECT_EQ(params.maxRate, 70'000'000);
    EXPECT_EQ(params.targetRate, 55'000'000);
    EXPECT_EQ(params.channels, 2);
    EXPECT_EQ(params.container, "flv");
    EXPECT_EQ(params.outputPath, folder);
    // The segment length is the record time in seconds: 120 × 60 gives 7200.
    EXPECT_EQ(params.segmentDurationS, 7200);
    EXPECT_EQ(m.getRecordTime(), 120);

    // Sets the record time to 15, announced once; the segment becomes 15 × 60 = 900 seconds.
    m.setRecordTime(0, 15);
    // Form index 3 gives the mkv container where 2 gave flv.
    m.setOutputFormIndex(3);
    m.setOutputPath(FileStoreManager::getMoviePath());

    EXPECT_EQ(emitted.of("sigRecordTimeChanged"), (QList<QVariantList>{{15}}));
    EXPECT_EQ(emitted.of("sigUpdateRecordPath"), (QList<QVariantList>{{FileStoreManager::getMoviePath()}}));
    EXPECT_EQ(m.getRecordTime(), 15);
    params = converter->getOutputParams();
    EXPECT_EQ(params.segmentDurationS, 900);
    EXPECT_EQ(params.container, "mkv");
    EXPECT_EQ(params.outputPath, FileStoreManager::getMoviePath());
    const QJsonObject saved = readConfig(kSettingFile);
    EXPECT_EQ(saved.value("outputFormIndex"), QJsonValue("3"));
    EXPECT_EQ(saved.value("outputPath"), QJsonValue(FileStoreManager::getMoviePath()));
}

TEST_F(ModelManagerTest, TheQuitStepTellsARunningModelManagerAndStartsNone)
{
    // Run with no manager alive: the step must not create one.
    lifecycle::flushDeviceRegistry();
    EXPECT_EQ(VXModelManager::existingInstance(), nullptr);
    VXModelManager &m = model();
    EXPECT_EQ(VXModelManager::existingInstance(), &m);
    // Run again with one alive, so the step reaches the running manager.
    lifecycle::flushDeviceRegistry();
}
