// The filter presets of the per-device preset files: the shipped files as
// compiled in, small bad files, and applying and recognising a camera's
// preset through the filter manager and the registry.

#include "RegistryTestSupport.h"
#include "RegistryUsbBus.h"

#include "app/code/model/device/UvcFilterManage.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "support/TempDir.h"

#include <QFile>

#include <linux/videodev2.h>

using namespace registry_test;

namespace {

// Upper bound in milliseconds for waits on asynchronous USB enumeration and parameter writes.
constexpr int kWaitMs = 20000;
// Files whose types cannot be read fall back to kC0; kUnusedType is named by no shipped file, so
// any presets under it come from the test file.
constexpr DeviceType kC0 = DeviceType(0x00C0);
constexpr DeviceType kUnusedType = DeviceType(0x1234);

// FilterKey numbers of the presets, in list order.
QList<int> keysOf(const QList<Filter> &presets)
{
    QList<int> keys;
    for (const Filter &preset : presets)
        keys.append(int(preset.key));
    return keys;
}

// Preset indexes in list order.
QList<int> idsOf(const QList<Filter> &presets)
{
    QList<int> ids;
    for (const Filter &preset : presets)
        ids.append(preset.index);
    return ids;
}

// Everything a preset list carries that the files decide, as comparable text.
QStringList describe(const QList<Filter> &presets)
{
    QStringList lines;
    for (const Filter &preset : presets) {
        QString line = QStringLiteral("%1 %2 %3 %4 %5:").arg(preset.index).arg(int(preset.key)).arg(preset.filterName)
                           .arg(int(preset.isCustom)).arg(int(preset.isDefault));
        for (const PresetFilterParam &param : preset.filterParams)
            line += QStringLiteral(" %1=%2%3").arg(int(param.key)).arg(param.value).arg(param.isAuto ? "a" : "");
        lines.append(line);
    }
    return lines;
}

// Returns the first matching parameter among the presets with that key, or null; the pointer
// refers into presets, which must outlive it.
const PresetFilterParam *paramOf(const QList<Filter> &presets, FilterKey key, FilterParamKey paramKey)
{
    for (const Filter &preset : presets) {
        if (preset.key != key)
            continue;
        for (const PresetFilterParam &param : preset.filterParams) {
            if (param.key == paramKey)
                return &param;
        }
    }
    return nullptr;
}

class FilterPresetsTest : public RegistryTest
{
protected:
    void SetUp() override
    {
        // Builds the shared fake bus before the base setup runs.
        bus();
        RegistryTest::SetUp();
        filters = UvcFilterManage::getInstance();
    }

    void TearDown() override
    {
        RegistryTest::TearDown();
        // Unplugging after the base teardown leaves the bus empty for the next test.
        bus().unplugAll();
    }

    QList<Filter> presets(DeviceType type) const { return filters->presetsOfType(type); }
    // Reloads every shipped file and returns how many types the last emitted map holds, or 0 if
    // nothing was emitted.
    int typeCount() const
    {
        QSignalSpy loaded(filters, &UvcFilterManage::sigAllTypeFiltersLoaded);
        filters->loadAllTypeFilters();
        return loaded.isEmpty() ? 0 : int(loaded.last().at(0).value<QMap<DeviceType, QList<Filter>>>().size());
    }

    UvcFilterManage *filters = nullptr;
};

TEST_F(FilterPresetsTest, TheShippedFilesGiveEveryTypeItsSetAndSkipTheFileWithoutFilters)
{
    log.clear();
    QSignalSpy loaded(filters, &UvcFilterManage::sigAllTypeFiltersLoaded);
    filters->loadAllTypeFilters();

    // One emission per stored file; the file without "filters" stores
    // nothing and is no failure.
    EXPECT_EQ(loaded.size(), 22);
    const auto map = loaded.last().at(0).value<QMap<DeviceType, QList<Filter>>>();
    // The 22 stored files cover 38 types without a single warning; type 0x0128 gets no entry at
    // all.
    EXPECT_EQ(map.size(), 38);
    EXPECT_EQ(log.matching(QtWarningMsg, QString()), QStringList());
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("No filter presets in :/res2/etc/g5822.json")), 1);
    EXPECT_FALSE(map.contains(DeviceType(0x0128)));
    // A non-preset file sits in the same resource folder, yet no warning appeared, so loading does
    // not complain about it.
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/res2/etc/qt.conf")));

    // Values that tell the sets apart: Bright's brightness, Blues' white
    // balance, Default's brightness and Cold's contrast.
    struct Signature
    {
        const char *set;
        int bright, blues, defaultBrightness, coldContrast;
        bool bluesAuto;
        QList<int> types;
    };
    // Types grouped by the shipped set they hold; B2 differs from B only in Blues' white balance,
    // and C differs from B only in Default's brightness.
    const Signature signatures[] = {
        {"A", 180, 4250, 128, 70, false, {0x00D2, 0x00FD, 0x00EF, 0x0135, 0x0101}},
        {"B", 138, 5000, 128, 118, false, {0x00C0, 0x00DD, 0x0126, 0x0116, 0x00E8, 0x013C, 0x0102, 0x0118, 0x00E6,
                                           0x0129, 0x012D, 0x0110, 0x00E9, 0x013A, 0x00F1, 0x0134, 0x0105}},
        {"B2", 138, 4250, 128, 118, false, {0x00FC}},
        {"C", 138, 5000, 0, 118, false, {0x00EB, 0x00E5, 0x0136, 0x00EC, 0x00ED}},
        {"D", 64, 3850, 0, 45, false, {0x00A5, 0x00F3}},
        {"E", 150, 4500, 128, 138, false, {0x009B}},
    };
    QList<int> seen;
    for (const Signature &signature : signatures) {
        for (const int type : signature.types) {
            SCOPED_TRACE(QStringLiteral("set %1 type 0x%2").arg(signature.set).arg(type, 4, 16, QLatin1Char('0')).toStdString());
            seen.append(type);
            const QList<Filter> list = map.value(DeviceType(type));
            // Every type holds seven presets.
            ASSERT_EQ(list.size(), 7);
            EXPECT_EQ(paramOf(list, FilterKey::Bright, FilterParamKey::Brightness)->value, signature.bright);
            const PresetFilterParam *blues = paramOf(list, FilterKey::Blues, FilterParamKey::WhiteBalance);
            EXPECT_EQ(blues->value, signature.blues);
            EXPECT_EQ(blues->isAuto, signature.bluesAuto);
            EXPECT_EQ(paramOf(list, FilterKey::Default, FilterParamKey::Brightness)->value,
                      signature.defaultBrightness);
            EXPECT_EQ(paramOf(list, FilterKey::Cold, FilterParamKey::Contrast)->value, signature.coldContrast);
        }
    }
    // Types named by default.json that also come with the 0x00C0 family
    // still hold default.json's own set under their own id.
    for (const int type : {0x7609, 0x00C6, 0x00C7, 0x00C8, 0x00E1, 0x0137, 0x0111}) {
        seen.append(type);
        EXPECT_EQ(paramOf(map.value(DeviceType(type)), FilterKey::Bright, FilterParamKey::Brightness)->value, 180);
    }
    // 31 types across the six sets plus the seven above give 38, so the checks cover every map
    // entry.
    EXPECT_EQ(seen.size(), 38);

    // Every preset: the seven presets in display order, numbered by
    // position, the seven parameters in file order, exposure automatic.
    const QList<int> paramOrder = {0, 1, 2, 4, 5, 6, 7};
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        SCOPED_TRACE(int(it.key()));
        // Key 1, the Custom preset, comes last after keys 0 and 2 to 6, while index simply counts
        // positions 0 to 6.
        EXPECT_EQ(keysOf(*it), (QList<int>{0, 2, 3, 4, 5, 6, 1}));
        EXPECT_EQ(idsOf(*it), (QList<int>{0, 1, 2, 3, 4, 5, 6}));
        for (const Filter &preset : *it) {
            EXPECT_EQ(preset.isCustom, preset.key == FilterKey::Custom);
            EXPECT_FALSE(preset.isDefault);
            EXPECT_EQ(preset.filterName, filterKeyName(preset.key));
            QList<int> order;
            for (const PresetFilterParam &param : preset.filterParams)
                order.append(int(param.key));
            EXPECT_EQ(order, paramOrder);
            const PresetFilterParam &ev = preset.filterParams.at(2);
            EXPECT_EQ(ev.value, -5);
            EXPECT_TRUE(ev.isAuto);
        }
    }
}

TEST_F(FilterPresetsTest, BadFilesAreSkippedWholeAndTypesFallBackToTheFirstFamily)
{
    tavro::test::TempDir dir;
    // Shared tail of a valid file: 4294967303 is 2^32 + 7 and is stored as 7, a non-object
    // parameter and a non-object preset are dropped, Hue without a value gets 0, ids give way to
    // positions, isActive is ignored, and a non-string filterName leaves the key's name.
    const QByteArray presetsBody =
        R"("filters": [{"key": "Bright", "id": 2, "filterParams": [{"key": "Brightness", "value": 4294967303},
                                                                  5, {"key": "Hue"}]},
                       "not a preset",
                       {"key": "Custom", "id": 0, "isCustom": true, "isActive": "anything"},
                       {"key": "Vivid", "id": 6, "isDefault": true, "filterName": 7}])";
    const auto withTypes = [&](const QByteArray &types) { return "{" + types + presetsBody + "}"; };
    const QStringList goodPresets = {"0 2 Bright 0 0: 0=7 6=0", "1 1 Custom 1 0:", "2 6 Vivid 0 1:"};

    struct Case
    {
        const char *what;
        QByteArray content;
        bool ok;
        DeviceType storedUnder; // 0: nothing stored
        const char *warning;    // the file's own warning; empty: none
        bool debugLine;         // the invalid-hex line
        bool announced;
    };
    // Unparsable or non-object content, filters that is not an array, and a preset or parameter
    // key in the wrong case or unknown all fail the whole file; unreadable type lists fall back to
    // kC0, and a file without filters succeeds while storing nothing.
    const Case cases[] = {
        {"not an object", "[1, 2]", false, DeviceType(0), "Invalid JSON format in filters.json", false, false},
        {"not JSON at all", "{\"filters\": [", false, DeviceType(0), "Invalid JSON format in filters.json", false,
         false},
        {"no filters", R"({"DeviceType": ["0x1234"], "preview": {}})", true, DeviceType(0), "", false, false},
        {"filters not an array", R"({"DeviceType": ["0x1234"], "filters": {}})", false, DeviceType(0), "", false,
         false},
        {"preset key in the wrong case",
         R"({"DeviceType": ["0x1234"], "filters": [{"key": "Default"}, {"key": "cold"}]})", false, DeviceType(0),
         "Invalid FilterKey: cold", false, false},
        {"unknown parameter key",
         R"({"DeviceType": ["0x1234"], "filters": [{"key": "Default", "filterParams": [{"key": "Exposure"}]}]})",
         false, DeviceType(0), "Invalid filter parameter key: Exposure", false, false},
        {"types as an array, ids by position", withTypes(R"("DeviceType": ["0x1234"],)"), true, kUnusedType, "",
         false, true},
        {"one type as a string, no prefix", withTypes(R"("DeviceType": "1234",)"), true, kUnusedType, "", false,
         true},
        {"low 16 bits zero", withTypes(R"("DeviceType": ["10000"],)"), true, kC0, "", false, true},
        {"not hexadecimal", withTypes(R"("DeviceType": ["xyz"],)"), true, kC0, "", true, true},
        {"an element that is not text", withTypes(R"("DeviceType": [4660],)"), true, kC0, "", true, true},
        {"no types", withTypes(""), true, kC0, "", false, true},
        {"types as a number", withTypes(R"("DeviceType": 4660,)"), true, kC0, "", false, false},
        {"byte-order mark", "\xEF\xBB\xBF" + withTypes(R"("DeviceType": ["0x1234"],)"), true, kUnusedType, "",
         false, true},
    };
    const qsizetype shipped = typeCount();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Reloading the shipped files first removes whatever the previous case stored.
        filters->loadAllTypeFilters();
        // Snapshot of kC0's presets, which a file that stores nothing must leave as they were.
        const QStringList before = describe(presets(kC0));
        log.clear();
        QSignalSpy loaded(filters, &UvcFilterManage::sigAllTypeFiltersLoaded);

        EXPECT_EQ(filters->loadFiltersFromFile(dir.write(QStringLiteral("bad.json"), c.content)), c.ok);

        EXPECT_EQ(loaded.size(), c.announced ? 1 : 0);
        // When nothing is stored, kUnusedType must stay empty and kC0 unchanged; otherwise the
        // tail's three presets sit under the expected type.
        if (c.storedUnder == DeviceType(0)) {
            EXPECT_TRUE(presets(kUnusedType).isEmpty());
            EXPECT_EQ(describe(presets(kC0)), before);
        } else {
            EXPECT_EQ(describe(presets(c.storedUnder)), goodPresets);
        }
        const QStringList warnings = log.matching(QtWarningMsg, QString());
        if (*c.warning) {
            EXPECT_EQ(warnings, QStringList{c.warning});
        } else {
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
        }
        EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("[Warning] 无效的十六进制字符串：")), c.debugLine ? 1 : 0);
    }
    // A file that fails keeps nothing, and the types it named hold nothing.
    filters->loadAllTypeFilters();
    EXPECT_EQ(typeCount(), shipped);

    log.clear();
    // A missing file fails and logs the open failure once.
    EXPECT_FALSE(filters->loadFiltersFromFile(dir.filePath(QStringLiteral("missing.json"))));
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("Failed to open filters.json:")), 1);
}

TEST_F(FilterPresetsTest, ARecordTakesItsFamilysPresetsWhenRegistered)
{
    struct Case
    {
        int type;
        DeviceType family;
    };
    // A registered record takes its family's presets rather than the set stored under its own
    // type: 0x00C7 and 0x7609 have entries of their own yet get 0x00C0's, and 0x0128 gets nothing.
    for (const Case &c : {Case{0x00C7, kC0}, Case{0x7609, kC0}, Case{0x00E6, kC0}, Case{0x0101, DeviceType(0x0101)},
                          Case{0x0128, DeviceType(0x0128)}}) {
        SCOPED_TRACE(c.type);
        const QString key = QStringLiteral("key_%1").arg(c.type);
        registry().addVideoDevice(record(key, DeviceType(c.type)));
        EXPECT_EQ(describe(registry().getVideoDeviceByKey(key)->getFilters()), describe(presets(c.family)));
    }
    // key_296 belongs to type 0x0128, so its record has no presets; key_199 belongs to 0x00C7,
    // whose record shows set B's Bright brightness of 138, not the 180 stored under its own type.
    EXPECT_TRUE(registry().getVideoDeviceByKey(QStringLiteral("key_296"))->getFilters().isEmpty());
    EXPECT_EQ(paramOf(registry().getVideoDeviceByKey(QStringLiteral("key_199"))->getFilters(), FilterKey::Bright,
                      FilterParamKey::Brightness)->value,
              138)
        << "0x00C0's presets are orbi.json's";

    // A record that comes with presets keeps them.
    VideoDeviceInfo own = record(QStringLiteral("own"), kC0);
    own.setFilters(presets(DeviceType(0x009B)));
    registry().addVideoDevice(own);
    EXPECT_EQ(describe(registry().getVideoDeviceByKey(QStringLiteral("own"))->getFilters()),
              describe(presets(DeviceType(0x009B))));
}

TEST_F(FilterPresetsTest, TheFirstPresetTheCameraSatisfiesMatches)
{
    // Set A, as stored under 0x0101.
    const QList<Filter> setA = presets(DeviceType(0x0101));
    // A camera whose manual values are those of set A's Bright.
    const auto camera = [](bool whiteBalanceAuto, int whiteBalance) {
        QHash<FilterParamKey, FilterParam> params;
        const auto put = [&](FilterParamKey key, int value, bool isAuto) {
            UVCParameter uvc{};
            uvc.val = value;
            uvc.flags = isAuto ? kUvcFlagAuto : 2;
            params.insert(key, FilterParam(key, uvc));
        };
        put(FilterParamKey::Brightness, 180, false);
        put(FilterParamKey::Contrast, 150, false);
        put(FilterParamKey::EV, -7, true);
        put(FilterParamKey::Sharpness, 128, false);
        put(FilterParamKey::Saturation, 128, false);
        put(FilterParamKey::Hue, 128, false);
        put(FilterParamKey::WhiteBalance, whiteBalance, whiteBalanceAuto);
        return params;
    };
    const auto matched = [&](const QList<Filter> &list, const QHash<FilterParamKey, FilterParam> &params) {
        const std::optional<Filter> found = filters->findMatchingFilter(list, params);
        return found ? int(found->key) : -1;
    };

    // Parameters match when both sides agree on automatic and, if manual, on the value: EV differs
    // (-7 against -5) but is automatic on both sides, and white balance matches only while the
    // camera's is automatic too.
    EXPECT_EQ(matched(setA, camera(true, 6500)), int(FilterKey::Bright)) << "an automatic value is not compared";
    EXPECT_EQ(matched(setA, camera(false, 5000)), -1) << "the preset's white balance is automatic";
    // A camera missing one of a preset's parameters, or one whose parameter has isImgAdjust false,
    // matches nothing, and an empty list matches nothing either.
    QHash<FilterParamKey, FilterParam> withoutHue = camera(true, 5000);
    withoutHue.remove(FilterParamKey::Hue);
    EXPECT_EQ(matched(setA, withoutHue), -1);
    QHash<FilterParamKey, FilterParam> notAdjusted = camera(true, 5000);
    notAdjusted[FilterParamKey::Hue].isImgAdjust = false;
    EXPECT_EQ(matched(setA, notAdjusted), -1);
    EXPECT_EQ(matched({}, camera(true, 5000)), -1);
    EXPECT_EQ(matched({Filter(0, FilterKey::Vivid, "Vivid", {}, false, false)}, {}), int(FilterKey::Vivid))
        << "a preset without parameters matches at once";

    // The Custom preset follows a manual change; the others stay.
    QList<Filter> list = setA;
    UVCParameter manual{};
    manual.val = 4000;
    manual.flags = 2;
    // Only the Custom preset's white balance takes the manual 4000; Custom is last, so the first
    // six descriptions must stay equal.
    filters->updateFilterParam(list, FilterKey::Custom, FilterParamKey::WhiteBalance,
                               FilterParam(FilterParamKey::WhiteBalance, manual));
    const PresetFilterParam *custom = paramOf(list, FilterKey::Custom, FilterParamKey::WhiteBalance);
    EXPECT_EQ(custom->value, 4000);
    EXPECT_FALSE(custom->isAuto);
    EXPECT_EQ(describe(list).mid(0, 6), describe(setA).mid(0, 6));
}

TEST_F(FilterPresetsTest, ApplyingAPresetWritesItsParametersInFileOrder)
{
    const int node = bus().plugCamera("1-1", 0x00C0, "PRE");
    // The typical webcam has no hue control; this one has, at 0.
    tavro::test::FakeV4l2Device::Control hue;
    hue.min = -180;
    hue.max = 180;
    // Gives this camera a hue control from -180 to 180, so all seven of Bright's parameters can be
    // written.
    bus().v4l2.setControl(Bus::videoNode(node), V4L2_CID_HUE, hue);
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    ASSERT_TRUE(startUsbManager(1, kWaitMs));
    const VXUsbDevice cam = usb->getVxUsbDevices().front();
    // Builds the key the same way the registry does, from the enumerated ids and serial.
    const QString key = VideoDeviceManage::generateDeviceKey(cam.vendorId, cam.productId,
                                                             QString::fromStdString(cam.serialNumber),
                                                             cam.realProductId);
    // Set A, which the family of this type does not have by itself.
    VideoDeviceInfo camera = record(key, kC0, ConnectedType::USB_CONNECTED, ConnectedSta::Connected);
    camera.setDeviceIndex(int(cam.index));
    camera.setFilters(presets(DeviceType(0x0101)));
    registry().addVideoDevice(camera);
    // A registered record without presets, used below to check that applying a preset to it writes
    // nothing.
    registry().addVideoDevice(record(QStringLiteral("no_presets"), DeviceType(0x0128)));
    QSignalSpy changed(filters, &UvcFilterManage::sigUvcParamChanged);
    QSignalSpy current(filters, &UvcFilterManage::sigCurrentFilterChanged);

    // Together these emit sigCurrentFilterChanged once and write Bright's parameters
    // asynchronously, one sigUvcParamChanged for each.
    filters->changeCurrentFilter(key, FilterKey::Bright);
    filters->applyFilter(key, FilterKey::Bright);

    // Seven signals, one per parameter, arriving in the file's parameter order.
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.size() == 7; }, kWaitMs)) << changed.size();
    struct Expected
    {
        FilterParamKey key;
        int value; // compared for manual parameters only
        bool isAuto;
    };
    // EV and white balance are automatic in set A's Bright, so only their flag is compared.
    const Expected expected[] = {
        {FilterParamKey::Brightness, 180, false}, {FilterParamKey::Contrast, 150, false},
        {FilterParamKey::EV, 0, true},            {FilterParamKey::Sharpness, 128, false},
        {FilterParamKey::Saturation, 128, false}, {FilterParamKey::Hue, 128, false},
        {FilterParamKey::WhiteBalance, 0, true},
    };
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(changed.at(i).at(0).toString(), key);
        EXPECT_EQ(changed.at(i).at(1).value<FilterParamKey>(), expected[i].key);
        const auto param = changed.at(i).at(2).value<FilterParam>();
        EXPECT_EQ(param.getIsAuto(), expected[i].isAuto);
        if (!expected[i].isAuto) {
            EXPECT_EQ(param.getVal(), expected[i].value);
        }
    }
    ASSERT_EQ(current.size(), 1);
    EXPECT_EQ(current.at(0), (QList<QVariant>{key, QVariant::fromValue(FilterKey::Bright)}));
    EXPECT_EQ(registry().getVideoDeviceByKey(key)->getCurrentFilter(), FilterKey::Bright);

    // No preset, the invalid key, a camera without presets and an
    // unregistered one write nothing: only the write after them arrives.
    bus().v4l2.clearWrites();
    filters->applyFilter(key, FilterKey::Invalid);
    filters->applyFilter(QStringLiteral("no_presets"), FilterKey::Bright);
    filters->applyFilter(QStringLiteral("192_12943_GONE"), FilterKey::Bright);
    // Contrast 77 marks the end: had any of the three applies written, the eighth signal would be
    // theirs and the write list would hold more than this one write.
    filters->changeUvcParam(key, FilterParamKey::Contrast, 77, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.size() == 8; }, kWaitMs));
    const auto writes = bus().v4l2.writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].value, 77);
}

} // namespace
