/*
 * Checks the scene records: the audio, video and microphone settings, a device view with its
 * filters and HID record, the remembered sliders, one whole scene, and the scenes file keyed by
 * scene order. The tests show readers that skip members of the wrong JSON type, cut or round some
 * numbers, and merge maps instead of replacing them. updateJson and updateJsonOfDevice read the
 * scenes file, replace one part of one scene or device, and write the file back with every other
 * member kept. Helpers read and write files in FileStoreManager's config folder, and LogCapture
 * counts the warnings.
 */
#include "app/code/controller/device/VXDeviceViewSceneConfig.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/language/LanguageManagerV2.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTranslator>
#include <QVariant>

#include <gtest/gtest.h>

namespace {

using tavro::test::LogCapture;

// Gives an empty object for invalid JSON or a non-object top level, since QJsonDocument::object()
// does so.
QJsonObject parseScene(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Gives an empty object when the member is missing or is not an object, which lets the checks
// chain lookups through absent levels.
QJsonObject member(const QJsonObject &object, const char *name)
{
    return object.value(QLatin1String(name)).toObject();
}

// Translates the two output-mode labels; any other text has no translation.
class OutputModeTranslator : public QTranslator
{
public:
    // A QTranslator with no file loaded reports itself as empty, so this override reports it as
    // non-empty while it translates from code.
    bool isEmpty() const override { return false; }
    // Only the TAVROSTUDIO context is served. Everything else gets a null QString, which a
    // translator uses to mean there is no translation.
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (qstrcmp(context, "TAVROSTUDIO") != 0)
            return QString();
        if (qstrcmp(sourceText, "Mixing") == 0)
            return QStringLiteral("Mélange");
        if (qstrcmp(sourceText, "SingleDevicePickup") == 0)
            return QStringLiteral("Un seul appareil");
        return QString();
    }
};

FilterParam brightness(int value)
{
    FilterParam param(FilterParamKey::Brightness);
    param.setValue(value);
    return param;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // Returns an empty array when the file cannot be opened, as happens for a missing file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // Truncates the file so that shorter content fully replaces what an earlier test wrote.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

QJsonObject readObject(const QString &path)
{
    return QJsonDocument::fromJson(readFile(path)).object();
}

} // namespace

// ---------------------------------------------------------------------------
// Scene audio and video records

TEST(SceneAudioVideoJson, DefaultsWriteTheirKeysAndOutputModesAreTranslated)
{
    // The default audio record writes seven keys, including an empty microphone map. The video
    // record writes four keys, with resolutionId 2.
    EXPECT_EQ(VXSceneAudioConfig().toJson(), parseScene(R"({
        "isMonitorOn": false, "monitorVolume": 100, "isMuteMonitor": false, "monitorSpeakerKey": "",
        "audioOutPutMode": 0, "activeSingleModeMicDeviceKey_": "", "micDevicesMap": {}})"));
    EXPECT_EQ(VXSceneVideoConfig().toJson(), parseScene(R"({
        "isRotationAntiClockWiseOpened_": false, "isRotationClockWiseOpened_": false,
        "resolutionId": 2, "isVertical": false})"));
    const VXAudioDeviceConfig mic;
    // A default microphone writes mode 1 and volume 50. The limits and flags checked below are not
    // part of its JSON.
    EXPECT_EQ(mic.toJson(), parseScene(R"({"deviceKey": "", "isMuted": false, "offset": 0, "mode": 1, "volume": 50})"));
    EXPECT_EQ(mic.volumeMax, 100.0);
    EXPECT_EQ(mic.offsetMax, 3.0);
    EXPECT_TRUE(mic.isEnabled);
    EXPECT_FALSE(mic.hasUsbIds || mic.isCommonMic);

    const VXSceneAudioConfig untranslated;
    // Row names are fixed words, while labels are the translatable texts.
    EXPECT_EQ(untranslated.outputModeNames.value(0).name, QStringLiteral("mix"));
    EXPECT_EQ(untranslated.outputModeNames.value(0).label, QStringLiteral("Mixing"));
    EXPECT_EQ(untranslated.outputModeNames.value(1).name, QStringLiteral("singer"));
    EXPECT_EQ(untranslated.outputModeNames.value(1).id, 1);

    OutputModeTranslator translator;
    // The translator is installed only while one record is built and is removed right after, so
    // later constructions see no translation.
    LanguageManagerV2::getInstance()->setTranslator(&translator);
    const VXSceneAudioConfig translated;
    LanguageManagerV2::getInstance()->setTranslator(nullptr);
    EXPECT_EQ(translated.outputModeNames.value(0).label, QStringLiteral("Mélange"));
    EXPECT_EQ(translated.outputModeNames.value(1).label, QStringLiteral("Un seul appareil"));
    // Fixed at construction.
    EXPECT_EQ(untranslated.outputModeNames.value(1).label, QStringLiteral("SingleDevicePickup"));
}

TEST(SceneAudioVideoJson, MicrophoneMapReading)
{
    VXSceneAudioConfig audio;
    VXAudioDeviceConfig kept;
    kept.volume = 12.0;
    // This entry is in the map before reading, to show that reading merges into the map.
    audio.micDevicesMap.insert(QStringLiteral("K"), kept);

    // The empty key sorts first and ends the reading.
    audio.fromJson(parseScene(R"({"micDevicesMap": {"": {"volume": 1}, "A": {"volume": 2}}})"));
    // Reading stopped at the empty key, so A was not added either and only K remains.
    EXPECT_EQ(audio.micDevicesMap.keys(), QStringList{QStringLiteral("K")});

    // B is not an object yet still gets a default microphone. K is absent from the JSON and is
    // kept.
    audio.fromJson(parseScene(R"({"micDevicesMap": {"A": {"volume": 30, "deviceKey": "a1"}, "B": 5}})"));
    EXPECT_EQ(audio.micDevicesMap.keys(), (QStringList{"A", "B", "K"}));
    EXPECT_EQ(audio.micDevicesMap.value(QStringLiteral("A")).volume, 30.0);
    EXPECT_EQ(audio.micDevicesMap.value(QStringLiteral("A")).deviceKey, QStringLiteral("a1"));
    EXPECT_EQ(audio.micDevicesMap.value(QStringLiteral("B")).toJson(), VXAudioDeviceConfig().toJson());
    EXPECT_EQ(audio.micDevicesMap.value(QStringLiteral("K")).volume, 12.0);

    // An entry under the empty key is left out of the file.
    audio.micDevicesMap.insert(QString(), VXAudioDeviceConfig());
    // Writing skips the empty key, so the written map has the same three names as before the
    // insertion.
    EXPECT_EQ(member(audio.toJson(), "micDevicesMap").keys(), (QStringList{"A", "B", "K"}));
}

TEST(SceneAudioVideoJson, NumbersAreRoundedOrCutToTheirFields)
{
    struct Case
    {
        const char *json;
        double volume;
        int mode;
    };
    // Volume is rounded to two decimals (33.337 becomes 33.34, and 0.004 becomes 0), and mode is
    // cut to its low 8 bits (258 - 256 = 2). A fractional mode such as 1.5 reads as 0, while
    // string values leave volume at 50 and mode at 1.
    const Case cases[] = {
        {R"({"volume": 33.337, "mode": 258})", 33.34, 2},
        {R"({"volume": "40", "mode": 1.5})", 50.0, 0},
        {R"({"volume": 0.004, "mode": "2"})", 0.0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        VXAudioDeviceConfig mic;
        mic.fromJson(parseScene(c.json));
        EXPECT_DOUBLE_EQ(mic.volume, c.volume);
        EXPECT_EQ(int(mic.mode), c.mode);
    }

    VXSceneAudioConfig audio;
    // For the scene audio record, 1.0 is a whole number and reads as 1. monitorVolume keeps all
    // its decimals, unlike a microphone's volume. The number 1 does not set the boolean
    // isMonitorOn.
    audio.fromJson(parseScene(R"({"audioOutPutMode": 1.0, "monitorVolume": 33.337, "isMonitorOn": 1,
                             "activeSingleModeMicDeviceKey_": "m"})"));
    EXPECT_EQ(audio.audioOutPutMode, 1);
    EXPECT_EQ(audio.monitorVolume, 33.337);
    EXPECT_FALSE(audio.isMonitorOn);
    EXPECT_EQ(audio.activeSingleModeMicDeviceKey_, QStringLiteral("m"));

    VXSceneVideoConfig video;
    // A string resolutionId is ignored and the default 2 stays. The number 4 on the next read is
    // taken.
    video.fromJson(parseScene(R"({"resolutionId": "4", "isVertical": true})"));
    EXPECT_EQ(video.getResolutionId(), 2);
    EXPECT_TRUE(video.getIsVertical());
    video.fromJson(parseScene(R"({"resolutionId": 4, "isRotationClockWiseOpened_": true})"));
    EXPECT_EQ(video.getResolutionId(), 4);
    EXPECT_TRUE(video.getRotationClockWiseOpened());
}

// ---------------------------------------------------------------------------
// Device view configuration and remembered sliders

TEST(DeviceViewConfigJson, DefaultWritesSevenMembersAndWritersReplaceOne)
{
    // The defaults are deviceType 0xFFFF, no active filter (-1) and a microphone volume of 50.
    const VXDeviceViewConfig config;
    EXPECT_EQ(config.deviceIndex, 0u);
    EXPECT_EQ(int(config.deviceType), 0xFFFF);
    EXPECT_EQ(config.activeFilterIndex, -1);
    EXPECT_EQ(config.audioConfig.volume, 50.0);
    // hidConfig and activeFilterIndex are absent from the default JSON: the empty optional is
    // skipped, and the index is written only by its own writer.
    EXPECT_EQ(config.toJson(), parseScene(R"({
        "deviceKey": "", "uvcParamsMap": {}, "customFilters": [], "scalingFactor": 1.0,
        "rotationType": 0, "horizontalFlip": false, "verticalFlip": false})"));

    QJsonObject target = parseScene(R"({"other": 1, "uvcParamsMap": 5})");
    // Each writer sets one member of an existing object. Without a HID record, writeHidConfig adds
    // nothing. writeUvcParamsMap replaces the mistyped 5, and other is left alone.
    config.writeHidConfig(target);
    config.writeUvcParamsMap(target);
    config.writeActiveFilterIndex(target);
    EXPECT_EQ(target, parseScene(R"({"other": 1, "uvcParamsMap": {}, "activeFilterIndex": -1})"));

    VXDeviceViewConfig withHid;
    // emplace builds a default HID record, which is then written in full under hidConfig.
    withHid.hidConfig.emplace();
    withHid.uvcParamsMap.insert(FilterParamKey::Brightness, brightness(7));
    // Roll's parameter object carries the name Unknown, which is the second key written.
    withHid.uvcParamsMap.insert(FilterParamKey::Roll, FilterParam(FilterParamKey::Roll));
    const QJsonObject written = withHid.toJson();
    EXPECT_EQ(member(written, "hidConfig"), VXHidConfig().toJson());
    // Both parameters are written, each under the name its own object carries.
    EXPECT_EQ(member(written, "uvcParamsMap").keys(), (QStringList{"Brightness", "Unknown"}));
}

TEST(DeviceViewConfigJson, ReadingKeepsWhatIsMissingOrMistyped)
{
    VXDeviceViewConfig config;
    config.rotationType = 3;
    // rotationType as a string and deviceKey as a number are skipped. activeFilterIndex is not
    // read by fromJson at all, so it stays -1.
    config.fromJson(parseScene(R"({"rotationType": "2", "scalingFactor": 1.5, "horizontalFlip": true,
                              "activeFilterIndex": 2, "deviceKey": 7})"));
    EXPECT_EQ(config.rotationType, 3);
    EXPECT_EQ(config.scalingFactor, 1.5);
    EXPECT_TRUE(config.horizontalFlip);
    EXPECT_EQ(config.activeFilterIndex, -1);
    EXPECT_TRUE(config.deviceKey.isEmpty());
    // A fractional number still counts as a number, so 1.5 reads as 0 instead of keeping 3.
    config.fromJson(parseScene(R"({"rotationType": 1.5})"));
    EXPECT_EQ(config.rotationType, 0);

    // Custom values are appended, not replaced.
    const QJsonObject filters = parseScene(R"({"customFilters": [{"key": 1, "value": 5, "isAuto": false}, 3]})");
    // Two reads of two elements each give four entries; the plain element 3 also becomes an entry.
    config.fromJson(filters);
    config.fromJson(filters);
    ASSERT_EQ(config.customFilters.size(), 4);
    // Index 2 is the object element from the second read.
    EXPECT_EQ(config.customFilters[2].key, FilterParamKey::Contrast);
    EXPECT_EQ(config.customFilters[2].value, 5);

    // A HID member that is not an object changes nothing, absent or present.
    config.fromJson(parseScene(R"({"hidConfig": "Live"})"));
    EXPECT_FALSE(config.hidConfig.has_value());
    config.fromJson(parseScene(R"({"hidConfig": {"musicMode": "Live"}})"));
    ASSERT_TRUE(config.hidConfig.has_value());
    // The array leaves the record read from the object in place, so musicMode is still Live.
    config.fromJson(parseScene(R"({"hidConfig": [1]})"));
    ASSERT_TRUE(config.hidConfig.has_value());
    EXPECT_EQ(config.hidConfig->musicMode(), MusicMode::Live);
}

TEST(DeviceViewConfigJson, ParameterMapKeepsTheLastRecognisedEntryPerKey)
{
    // Both brightness objects carry the same key, so in the map the second replaces the first.
    QJsonObject first = brightness(10).toJson();
    QJsonObject second = brightness(20).toJson();
    QJsonObject contrast = FilterParam(FilterParamKey::Contrast).toJson();
    QJsonObject unknown = FilterParam(FilterParamKey::Roll).toJson();
    QJsonObject members;
    // Member names are not consulted, only each object's own key; objects
    // are visited in name order.
    members.insert(QStringLiteral("a"), first);
    members.insert(QStringLiteral("b"), second);
    members.insert(QStringLiteral("c"), unknown);
    members.insert(QStringLiteral("d"), 4);
    members.insert(QStringLiteral("e"), contrast);

    VXDeviceViewConfig config;
    // A Hue entry already in the map survives the read, because reading merges per key.
    config.uvcParamsMap.insert(FilterParamKey::Hue, FilterParam(FilterParamKey::Hue));
    config.fromJson(QJsonObject{{QStringLiteral("uvcParamsMap"), members}});
    // The keys come out in enum order, not in the order they were read.
    EXPECT_EQ(config.uvcParamsMap.keys(),
              (QList<FilterParamKey>{FilterParamKey::Brightness, FilterParamKey::Contrast, FilterParamKey::Hue}));
    // Neither the unknown parameter nor the non-object member, both read as
    // defaults otherwise, replaced the value read before them.
    EXPECT_EQ(config.uvcParamsMap.value(FilterParamKey::Brightness).getVal(), 20);
}

TEST(PositionSliderJson, LenientReadingAndRoundTrip)
{
    VXPositionSliderConfig sliders;
    sliders.setSliderValue(9, 1.0);
    // deviceKey 5 is not a string and is skipped. Member names become integer keys, where "x"
    // reads as 0, and the string value "1" reads as 0.0. Slider 9 from before the read is kept.
    sliders.fromJson(parseScene(R"({"deviceKey": 5, "positionSliderMap": {"3": 0.5, "x": 2.5, "4": "1"}})"));
    EXPECT_TRUE(sliders.deviceKey.isEmpty());
    EXPECT_EQ(sliders.positionSliderMap, (QMap<int, double>{{0, 2.5}, {3, 0.5}, {4, 0.0}, {9, 1.0}}));

    sliders.setDeviceKey(QStringLiteral("1_2_SN"));
    sliders.removeSliderValue(0);
    // Removing a key that is not present does nothing.
    sliders.removeSliderValue(42);
    // Whole doubles are written as plain JSON numbers, and the integer keys are written back as
    // decimal strings.
    EXPECT_EQ(sliders.toJson(),
              parseScene(R"({"deviceKey": "1_2_SN", "positionSliderMap": {"3": 0.5, "4": 0, "9": 1}})"));
    VXPositionSliderConfig back;
    // Reading the written object back restores the same map and device key.
    back.fromJson(sliders.toJson());
    EXPECT_EQ(back.positionSliderMap, sliders.positionSliderMap);
    EXPECT_EQ(back.deviceKey, sliders.deviceKey);
}

// ---------------------------------------------------------------------------
// One scene and the scenes file

TEST(SceneConfigJson, ReadingAnEmptyObjectClearsOnlyFlagsAndDevices)
{
    // Constructed with order 3, name Talk and devicesCount 2, as the checks below read them.
    VXDeviceViewSceneConfig scene(3, QStringLiteral("Talk"), 2);
    scene.withVideoConfig = scene.withAudioConfig = true;
    scene.videoConfig.resolutionId = 4;
    scene.audioConfig.isMonitorOn = true;
    scene.devicesMap.insert(QStringLiteral("k"), VXDeviceViewConfig());

    // An empty object clears the two with-flags and the device map, but keeps the order, name,
    // count and both sub-records.
    scene.fromJson(QJsonObject());
    EXPECT_EQ(scene.order, 3);
    EXPECT_EQ(scene.sceneName, QStringLiteral("Talk"));
    EXPECT_EQ(scene.devicesCount, 2);
    EXPECT_FALSE(scene.withVideoConfig || scene.withAudioConfig);
    EXPECT_EQ(scene.videoConfig.resolutionId, 4);
    EXPECT_TRUE(scene.audioConfig.isMonitorOn);
    EXPECT_TRUE(scene.devicesMap.isEmpty());

    // A string order is skipped, while a fractional number sets the order to 0.
    scene.fromJson(parseScene(R"({"order": "2"})"));
    EXPECT_EQ(scene.order, 3);
    scene.fromJson(parseScene(R"({"order": 2.5})"));
    EXPECT_EQ(scene.order, 0);
}

TEST(SceneConfigJson, DevicesMapReadingWarnsOnlyAboutNonObjectEntries)
{
    VXDeviceViewSceneConfig scene;
    {
        LogCapture log;
        // a is not an object, so it is logged once with its name in quotes; b is read.
        scene.fromJson(parseScene(R"({"devicesMap": {"a": 1, "b": {"deviceKey": "inner", "scalingFactor": 2}}})"));
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("[SceneConfig] Invalid device entry:")), 1);
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("\"a\"")), 1);
    }
    ASSERT_EQ(scene.devicesMap.keys(), QStringList{QStringLiteral("b")});
    // The map key is the member's name, not the key stored inside.
    EXPECT_EQ(scene.devicesMap.value(QStringLiteral("b")).deviceKey, QStringLiteral("inner"));
    EXPECT_EQ(scene.devicesMap.value(QStringLiteral("b")).scalingFactor, 2.0);

    LogCapture log;
    // An array in place of an object clears the map and logs no warning.
    scene.fromJson(parseScene(R"({"devicesMap": [{"deviceKey": "b"}]})"));
    EXPECT_TRUE(scene.devicesMap.isEmpty());
    EXPECT_EQ(log.count(QtWarningMsg, QString()), 0);
}

TEST(SceneConfigJson, WrittenSceneReadsBackWithBothFlagsAndWithoutTheEmptyKey)
{
    VXDeviceViewSceneConfig scene(4, QStringLiteral("Stage"), 1);
    scene.videoConfig.isVertical = true;
    scene.audioConfig.audioOutPutMode = 1;
    VXDeviceViewConfig device;
    device.deviceKey = QStringLiteral("d1");
    device.horizontalFlip = true;
    scene.devicesMap.insert(QStringLiteral("d1"), device);
    scene.devicesMap.insert(QString(), VXDeviceViewConfig());

    // devicesCount is not written, and the members come out in key order.
    const QJsonObject written = scene.toJson();
    EXPECT_EQ(written.keys(), (QStringList{"audioConfig", "devicesMap", "order", "sceneName", "videoConfig",
                                           "withAudioConfig", "withVideoConfig"}));
    // The written flag is false, yet the record read back below has both flags set.
    EXPECT_FALSE(written.value(QStringLiteral("withVideoConfig")).toBool());
    EXPECT_EQ(member(written, "devicesMap").keys(), QStringList{QStringLiteral("d1")});

    VXDeviceViewSceneConfig back;
    back.fromJson(written);
    EXPECT_TRUE(back.withVideoConfig && back.withAudioConfig);
    EXPECT_EQ(back.order, 4);
    EXPECT_EQ(back.sceneName, QStringLiteral("Stage"));
    EXPECT_TRUE(back.videoConfig.isVertical);
    EXPECT_EQ(back.audioConfig.audioOutPutMode, 1);
    EXPECT_TRUE(back.devicesMap.value(QStringLiteral("d1")).horizontalFlip);
    // devicesCount is not in the JSON, so the new record keeps 0.
    EXPECT_EQ(back.devicesCount, 0);
}

TEST(SceneConfigFile, LoadConfigOfAnArrayActsAsAnEmptyObject)
{
    const QString path = FileStoreManager::getConfigPath() + QStringLiteral("scene_array.json");
    writeFile(path, "[{\"order\": 5}]");
    VXDeviceViewSceneConfig scene(2, QStringLiteral("Kept"), 0);
    scene.withVideoConfig = true;
    scene.devicesMap.insert(QStringLiteral("k"), VXDeviceViewConfig());
    LogCapture log;
    // An array top level logs the load warning and is then read like an empty object: flags and
    // devices are cleared, while order and name are kept.
    scene.loadConfig(path);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("Failed to load or parse JSON document.")), 1);
    EXPECT_EQ(scene.order, 2);
    EXPECT_EQ(scene.sceneName, QStringLiteral("Kept"));
    EXPECT_FALSE(scene.withVideoConfig);
    EXPECT_TRUE(scene.devicesMap.isEmpty());

    writeFile(path, "{\"order\": 5, \"sceneName\": \"Read\"}");
    // A valid object replaces the order and the name.
    scene.loadConfig(path);
    EXPECT_EQ(scene.order, 5);
    EXPECT_EQ(scene.sceneName, QStringLiteral("Read"));
}

TEST(SceneConfigFile, UpdateJsonRewritesOnePartOfOneScene)
{
    const QString path = FileStoreManager::getConfigPath() + QStringLiteral("deviceView.json");
    VXDeviceViewSceneConfig scene(1, QStringLiteral("One"), 0);
    scene.videoConfig.resolutionId = 3;
    scene.audioConfig.isMuteMonitor = true;

    {
        LogCapture log;
        // With no file, two warnings are logged and no file is created.
        scene.updateJson(path, 1, VideoConfig);
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("File not exists")), 1);
        EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("Failed to load or parse JSON document.")), 1);
        EXPECT_FALSE(QFile::exists(path));
    }

    // Scenes are keyed by their order as decimal strings. The extra members and the non-object
    // scene 7 test what is preserved.
    const QJsonObject original = parseScene(R"({
        "0": {"order": 0, "sceneName": "Normal", "videoConfig": {"resolutionId": 1}, "extra": [1]},
        "1": {"order": 1, "audioConfig": {"isMuteMonitor": false}, "devicesMap": {"x": {}}},
        "7": 5, "note": "kept"})");
    ASSERT_TRUE(FileStoreManager::writeJsonDocumentToFile(path, QJsonDocument(original)));

    // Only audioConfig of scene 1 is replaced. Its devicesMap, the other scenes, 7 and note stay
    // as they were.
    scene.updateJson(path, 1, AudioConfig);
    QJsonObject expected = original;
    QJsonObject one = member(original, "1");
    one.insert(QStringLiteral("audioConfig"), scene.audioConfig.toJson());
    expected.insert(QStringLiteral("1"), one);
    EXPECT_EQ(readObject(path), expected);

    // An order the file does not hold gets a scene with only the written part.
    scene.updateJson(path, 12, VideoConfig);
    expected.insert(QStringLiteral("12"), QJsonObject{{QStringLiteral("videoConfig"), scene.videoConfig.toJson()}});
    EXPECT_EQ(readObject(path), expected);

    // Device-level parts write nothing into the scene; a scene member that
    // is not an object becomes an empty scene.
    for (int part = ActiveFilterIndex; part <= CustomFiltersAndUvcParams; ++part)
        scene.updateJson(path, 0, static_cast<SceneConfigType>(part));
    // HidConfig is also a device-level part, so scene 7's value 5 becomes an empty object and
    // nothing is written into it.
    scene.updateJson(path, 7, HidConfig);
    expected.insert(QStringLiteral("7"), QJsonObject());
    EXPECT_EQ(readObject(path), expected);

    scene.devicesMap.insert(QStringLiteral("d"), VXDeviceViewConfig());
    // The DevicesMap part writes the record's whole device map, so the stored x entry is replaced
    // by d.
    scene.updateJson(path, 1, DevicesMap);
    EXPECT_EQ(member(member(readObject(path), "1"), "devicesMap").keys(), QStringList{QStringLiteral("d")});
}

TEST(SceneConfigFile, UpdateJsonOfDeviceWritesPartsOfOneDevice)
{
    const QString path = FileStoreManager::getConfigPath() + QStringLiteral("deviceView.json");
    ASSERT_TRUE(FileStoreManager::writeJsonDocumentToFile(path, QJsonDocument(parseScene(R"({
        "0": {"order": 0, "devicesMap": {
            "old": {"hidConfig": {"musicMode": "Live"}, "scalingFactor": 2},
            "other": {"scalingFactor": 3}}}})"))));

    VXDeviceViewSceneConfig scene;
    VXDeviceViewConfig old;
    // The in-memory device differs from the stored one, so each written part can be told apart
    // from what was kept.
    old.customFilters.append(PresetFilterParam(FilterParamKey::Gain, 9, true));
    old.uvcParamsMap.insert(FilterParamKey::Brightness, brightness(5));
    old.activeFilterIndex = 3;
    scene.devicesMap.insert(QStringLiteral("old"), old);

    // Without a HID configuration the stored one stays.
    scene.updateJsonOfDevice(path, 0, QStringLiteral("old"), HidConfig);
    // This part writes only customFilters and uvcParamsMap. scalingFactor from the file stays, and
    // activeFilterIndex is not added.
    scene.updateJsonOfDevice(path, 0, QStringLiteral("old"), CustomFiltersAndUvcParams);
    QJsonObject device = member(member(member(readObject(path), "0"), "devicesMap"), "old");
    EXPECT_EQ(member(device, "hidConfig").value(QStringLiteral("musicMode")).toString(), QStringLiteral("Live"));
    EXPECT_EQ(device.value(QStringLiteral("scalingFactor")).toDouble(), 2.0);
    EXPECT_EQ(device.value(QStringLiteral("customFilters")).toArray().size(), 1);
    EXPECT_EQ(member(device, "uvcParamsMap").keys(), QStringList{QStringLiteral("Brightness")});
    EXPECT_FALSE(device.contains(QStringLiteral("activeFilterIndex")));

    scene.devicesMap[QStringLiteral("old")].hidConfig.emplace();
    // With a HID record present, HidConfig replaces the stored record with the default one.
    // ActiveFilterAndCustomFilters then adds activeFilterIndex 3.
    scene.updateJsonOfDevice(path, 0, QStringLiteral("old"), HidConfig);
    scene.updateJsonOfDevice(path, 0, QStringLiteral("old"), ActiveFilterAndCustomFilters);
    const QJsonObject root = readObject(path);
    device = member(member(member(root, "0"), "devicesMap"), "old");
    EXPECT_EQ(member(device, "hidConfig"), VXHidConfig().toJson());
    EXPECT_EQ(device.value(QStringLiteral("activeFilterIndex")).toInt(), 3);
    // The sibling device object is untouched.
    EXPECT_EQ(member(member(member(root, "0"), "devicesMap"), "other"), parseScene(R"({"scalingFactor": 3})"));

    // Missing scene, devices and device objects are created; an unknown key
    // enters the record as a default configuration.
    scene.updateJsonOfDevice(path, 5, QStringLiteral("new"), ActiveFilterIndex);
    // The key was not in devicesMap, so a default config is inserted, and its activeFilterIndex of
    // -1 is the only member written.
    EXPECT_TRUE(scene.devicesMap.contains(QStringLiteral("new")));
    EXPECT_EQ(member(readObject(path), "5"),
              parseScene(R"({"devicesMap": {"new": {"activeFilterIndex": -1}}})"));

    // A part outside the device's leaves an existing device object as read
    // and an absent one empty.
    scene.updateJsonOfDevice(path, 5, QStringLiteral("new"), VideoConfig);
    scene.updateJsonOfDevice(path, 6, QStringLiteral("none"), DevicesMap);
    EXPECT_EQ(member(readObject(path), "5"),
              parseScene(R"({"devicesMap": {"new": {"activeFilterIndex": -1}}})"));
    EXPECT_EQ(member(readObject(path), "6"), parseScene(R"({"devicesMap": {"none": {}}})"));

    // An unreadable scenes file is left as it is.
    writeFile(path, "{\"0\": ");
    LogCapture log;
    // Parsing fails, so nothing is written back and the truncated text survives byte for byte.
    scene.updateJsonOfDevice(path, 0, QStringLiteral("old"), CustomFilters);
    EXPECT_EQ(readFile(path), QByteArray("{\"0\": "));
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("Failed to load or parse JSON document.")), 1);
}

TEST(DeviceSceneMetaTypes, RecordsAndTheirContainersAreKnownByName)
{
    registerDeviceSceneMetaTypes();
    // A second registration must leave every name below still valid.
    registerDeviceSceneMetaTypes();
    for (const char *name :
         {"VXHidConfig", "VXDeviceViewConfig", "VXDeviceViewSceneConfig", "VXSceneAudioConfig",
          "VXSceneVideoConfig", "VXAudioDeviceConfig", "QMap<int,VXDeviceViewSceneConfig>",
          "QMap<uint,VXDeviceViewConfig>", "QMap<QString,VXDeviceViewConfig>", "QMap<int,VXAudioDeviceConfig>",
          "QList<VXAudioDeviceConfig>"})
        EXPECT_TRUE(QMetaType::fromName(name).isValid()) << name;

    VXDeviceViewConfig device;
    device.hidConfig.emplace();
    device.hidConfig->setMusicMode(MusicMode::Denoise);
    using DeviceMap = QMap<quint32, VXDeviceViewConfig>;
    const QVariant carried = QVariant::fromValue(DeviceMap{{1u, device}});
    // quint32 is uint, so the carried map has the type registered as
    // QMap<uint,VXDeviceViewConfig>.
    EXPECT_EQ(carried.metaType(), QMetaType::fromName("QMap<uint,VXDeviceViewConfig>"));
    // The value survives the QVariant together with its optional HID record.
    EXPECT_EQ(carried.value<DeviceMap>().value(1u).hidConfig->musicMode(), MusicMode::Denoise);
}
