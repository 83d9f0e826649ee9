// The beauty parameters: their file, the engine settings built from them and
// the view model that edits them.

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/view_model/output/BeautyFilter/BeautyFilter.h"
#include "app/code/view_model/output/BeautyFilter/BeautyFilterManager.h"
#include "app/code/view_model/output/BeautyFilter/BeautyFilterVM.h"

#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using tavro::test::LogCapture;

namespace {

// Path of the file the manager reads on first use and rewrites. cleanPath makes it match,
// character for character, the path the manager logs after "jsonFilePath:".
QString beautyFile()
{
    return QDir::cleanPath(FileStoreManager::getConfigPath() + QStringLiteral("/BeautyFilter.json"));
}

// ASSERT_TRUE inside a void helper returns only from this helper. If the file cannot be opened,
// the calling test goes on and fails at its own checks.
void writeBeautyFile(const QByteArray &content)
{
    QDir().mkpath(FileStoreManager::getConfigPath());
    QFile file(beautyFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Yields an empty object when the file is missing or does not parse. An invalid document has no
// object, so lookups then give undefined values.
QJsonObject readBeautyFile()
{
    QFile file(beautyFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Waits until the file was written `writes` times in all.
bool waitForWrites(const LogCapture &log, int writes, int timeoutMs = 3000)
{
    // log.count is a running total since the LogCapture was made, so `writes` counts every write
    // in the test, the startup write included.
    return QTest::qWaitFor([&] { return log.count(QtInfoMsg, "write to json file.") >= writes; }, timeoutMs);
}

// The fifteen keys a rewrite must hold, no more and no fewer. A file's unknown keys are dropped,
// so the key count alone shows there are no extras.
const QStringList kKeys = {
    "beautyEnabled",
    "beautySmooth",
    "beautyWhitenNatural",
    "beautyWhitenFair",
    "beautyWhitenRosy",
    "beautyWhitenRuddy",
    "beautySharpen",
    "beautyClarity",
    "beautyWhitenSelect",
    "delicateFeaturesEnabled",
    "delicateFeaturesFaceFaceslimmingFaceslimming",
    "delicateFeaturesFaceFaceslimmingMalegod",
    "delicateFeaturesFaceFaceslimmingGoddess",
    "delicateFeaturesEyelidSize",
    "delicateFeaturesFaceFaceslimmingSelect",
};

// Each test reads its own file as a process's first use does: the view
// model and the store are made again on the next use.
class BeautyFilterStore : public ::testing::Test
{
protected:
    // Drops both singletons after each test, so the next getInstance builds them again and reads
    // whatever file that test wrote.
    void TearDown() override
    {
        BeautyFilterVM::resetForTests();
        BeautyFilterManager::resetForTests();
    }
};

class BeautyFilterVMTest : public BeautyFilterStore
{
};

} // namespace

TEST_F(BeautyFilterStore, WithoutAFileTheDefaultsAreUsedAndWrittenShortlyAfterStart)
{
    // The capture must exist before getInstance, because the open warning and the path line are
    // logged while the manager is being built.
    LogCapture log;
    BeautyFilterManager *manager = BeautyFilterManager::getInstance();
    EXPECT_EQ(log.count(QtWarningMsg, "Coundn't open json file."), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "jsonFilePath:" + beautyFile()), 1);
    const BeautyFilter &f = *manager->beautyFilter();
    EXPECT_FALSE(f.beautyEnabled());
    EXPECT_EQ(f.beautySmooth(), 60);
    EXPECT_EQ(f.beautyWhitenNatural(), 30);
    EXPECT_EQ(f.beautyWhitenRuddy(), 30);
    EXPECT_EQ(f.beautySharpen(), 40);
    EXPECT_EQ(f.beautyClarity(), 20);
    EXPECT_EQ(f.delicateFeaturesFaceFaceslimmingGoddess(), 30);
    EXPECT_EQ(f.delicateFeaturesEyelidSize(), 30);
    EXPECT_EQ(f.beautyWhitenSelect(), 0);
    EXPECT_EQ(f.delicateFeaturesFaceFaceslimmingSelect(), 0);

    // No edit is made, yet a write must follow within the 3000 ms wait: a missing file alone
    // triggers the rewrite of the defaults.
    ASSERT_TRUE(waitForWrites(log, 1));
    const QJsonObject stored = readBeautyFile();
    EXPECT_EQ(QStringList(stored.keys()).size(), kKeys.size());
    for (const QString &key : kKeys)
        EXPECT_TRUE(stored.contains(key)) << key.toStdString();
    EXPECT_EQ(stored.value("beautySmooth"), QJsonValue(60));
    EXPECT_EQ(stored.value("beautyEnabled"), QJsonValue(false));
    EXPECT_EQ(stored.value("beautyWhitenSelect"), QJsonValue(0));
}

// A partial file fills what it has; values of the wrong type are skipped;
// the rewrite holds every key. Ten quick changes write once.
TEST_F(BeautyFilterStore, APartialFileIsCompletedAndABurstOfChangesWritesOnce)
{
    // Only beautySmooth and delicateFeaturesEnabled are usable. "high" has the wrong type, so
    // sharpen keeps its default of 40, and "other" is not a known key.
    writeBeautyFile(R"({"beautySmooth": 75, "beautySharpen": "high", "delicateFeaturesEnabled": true, "other": 1})");
    LogCapture log;
    const BeautyFilter &f = *BeautyFilterManager::getInstance()->beautyFilter();
    EXPECT_EQ(f.beautySmooth(), 75);
    EXPECT_EQ(f.beautySharpen(), 40);
    EXPECT_TRUE(f.delicateFeaturesEnabled());
    EXPECT_EQ(f.beautyClarity(), 20);
    ASSERT_TRUE(waitForWrites(log, 1));
    QJsonObject stored = readBeautyFile();
    // QJsonObject keeps its keys sorted, so the expected list is kKeys sorted. This also shows
    // "other" was not carried into the rewrite.
    EXPECT_EQ(QStringList(stored.keys()), [] {
        QStringList sorted = kKeys;
        sorted.sort();
        return sorted;
    }());
    EXPECT_EQ(stored.value("beautySmooth"), QJsonValue(75));

    BeautyFilter *editable = BeautyFilterManager::getInstance()->beautyFilter();
    // Ten edits 20 ms apart take about 200 ms. The single write that follows means no write went
    // out in any gap, and the value written is the last one, 10.
    for (int step = 1; step <= 10; ++step) {
        editable->setBeautyClarity(step);
        QTest::qWait(20);
    }
    ASSERT_TRUE(waitForWrites(log, 2));
    // A further 700 ms shows no late second write follows the first write of the burst.
    QTest::qWait(700);
    EXPECT_EQ(log.count(QtInfoMsg, "write to json file."), 2);
    EXPECT_EQ(readBeautyFile().value("beautyClarity"), QJsonValue(10));
}

// A damaged file is kept aside rather than replaced by defaults.
TEST_F(BeautyFilterStore, ADamagedFileIsKeptAsideBeforeTheRewrite)
{
    // A truncated JSON array. It fails to parse, so the defaults are used and the warning below is
    // logged.
    writeBeautyFile("[1, 2");
    LogCapture log;
    EXPECT_EQ(BeautyFilterManager::getInstance()->beautyFilter()->beautySmooth(), 60);
    EXPECT_EQ(log.count(QtWarningMsg, "doc is not a json file."), 1);
    ASSERT_TRUE(waitForWrites(log, 1));
    // The bytes of the damaged file survive unchanged in a ".bad" file next to it, while the main
    // file is rewritten with the defaults.
    QFile bad(beautyFile() + ".bad");
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    EXPECT_EQ(bad.readAll(), "[1, 2");
    EXPECT_EQ(readBeautyFile().value("beautySmooth"), QJsonValue(60));
}

// What reaches the engine for a record, the two switches and the two choices.
TEST_F(BeautyFilterStore, EngineSettingsFollowTheSwitchesChoicesAndStrengths)
{
    // A record built locally rather than the manager's. Fractional values show how strengths are
    // cut to integers: 41.7 reaches the engine as 41, and 0.9 as 0.
    BeautyFilter f;
    f.setBeautySmooth(0.9);
    f.setBeautyWhitenNatural(11);
    f.setBeautyWhitenFair(12);
    f.setBeautyWhitenRosy(13);
    f.setBeautyWhitenRuddy(14);
    f.setBeautySharpen(41.7);
    f.setBeautyClarity(0);
    f.setDelicateFeaturesFaceFaceslimmingFaceslimming(21);
    f.setDelicateFeaturesFaceFaceslimmingGoddess(22);
    f.setDelicateFeaturesFaceFaceslimmingMalegod(23);
    f.setDelicateFeaturesEyelidSize(31);

    // `beauty` and `delicate` are the two switches. `tone` picks the whiten strength (0 natural, 1
    // fair, 2 rosy, 3 ruddy), and `style` picks the slimming strength (0 face slimming, 1 goddess,
    // 2 male god).
    struct Case
    {
        const char *what;
        bool beauty;
        bool delicate;
        int tone;
        int style;
        BeautyParams expected;
    };
    // smooth, whiten (enable, type, value), sharpen, clarity, slim (enable, type, value), eye
    const Case cases[] = {
        {"both on, first choices", true, true, 0, 0,
         {false, 0, true, 0, 11, true, 41, false, 0, true, 0, 21, true, 31}},
        {"Fair and Goddess", true, true, 1, 1, {false, 0, true, 1, 12, true, 41, false, 0, true, 1, 22, true, 31}},
        {"Rosy and MaleGod", true, true, 2, 2, {false, 0, true, 2, 13, true, 41, false, 0, true, 2, 23, true, 31}},
        {"Ruddy", true, true, 3, 0, {false, 0, true, 3, 14, true, 41, false, 0, true, 0, 21, true, 31}},
        {"tone 5 and style 3 fall back", true, true, 5, 3,
         {false, 0, true, 0, 11, true, 41, false, 0, true, 0, 21, true, 31}},
        {"tone -1 and style -2 fall back", true, true, -1, -2,
         {false, 0, true, 0, 11, true, 41, false, 0, true, 0, 21, true, 31}},
        {"beauty off keeps its values", false, true, 2, 0,
         {false, 0, false, 2, 13, false, 41, false, 0, true, 0, 21, true, 31}},
        {"both off", false, false, 0, 1, {false, 0, false, 0, 11, false, 41, false, 0, false, 1, 22, false, 31}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The switches and choices are passed beside the record, not read from it. Smooth becomes
        // 0 and clarity is 0, and both stay disabled in every case, while sharpen at 41 is enabled
        // whenever beauty is on.
        const BeautyParams p = BeautyFilterManager::buildBeautyParams(f, c.beauty, c.delicate, c.tone, c.style);
        const BeautyParams &e = c.expected;
        EXPECT_EQ(p.smoothEnable, e.smoothEnable);
        EXPECT_EQ(p.smoothValue, e.smoothValue);
        EXPECT_EQ(p.whitenEnable, e.whitenEnable);
        EXPECT_EQ(p.whitenType, e.whitenType);
        EXPECT_EQ(p.whitenValue, e.whitenValue);
        EXPECT_EQ(p.sharpenEnable, e.sharpenEnable);
        EXPECT_EQ(p.sharpenValue, e.sharpenValue);
        EXPECT_EQ(p.clarityEnable, e.clarityEnable);
        EXPECT_EQ(p.clarityValue, e.clarityValue);
        EXPECT_EQ(p.slimFaceEnable, e.slimFaceEnable);
        EXPECT_EQ(p.slimFaceType, e.slimFaceType);
        EXPECT_EQ(p.slimFaceValue, e.slimFaceValue);
        EXPECT_EQ(p.bigEyeEnable, e.bigEyeEnable);
        EXPECT_EQ(p.bigEyeValue, e.bigEyeValue);
        // Goes by the switches alone. In "both off" every enable is false, even though the types
        // and values are still filled in.
        EXPECT_EQ(p.anyEnabled(), c.beauty || c.delicate);
    }
}

// Clamping at both ends: a whiten choice of 7 becomes the last one, ruddy, and a slimming choice
// of -2 becomes the first. Goddess is absent from the file and keeps its default of 30.
TEST_F(BeautyFilterVMTest, StartsFromTheStoredSwitchesAndClampedChoices)
{
    // beautyEnabled false maps to no beauty item selected. delicateFeaturesEnabled true selects
    // slimming, and that one group keeps the filter active.
    writeBeautyFile(R"({"beautyEnabled": false, "delicateFeaturesEnabled": true, "beautyWhitenSelect": 7,
                        "delicateFeaturesFaceFaceslimmingSelect": -2, "beautyWhitenRosy": 44,
                        "delicateFeaturesFaceFaceslimmingMalegod": 9})");
    BeautyFilterVM *vm = BeautyFilterVM::getInstance();
    EXPECT_EQ(vm->beautySelect(), VMBeautyNone);
    EXPECT_EQ(vm->delicateFeaturesSelect(), VMDelicateFeaturesSlimming);
    EXPECT_TRUE(vm->isBeautyFilterActive());
    EXPECT_EQ(vm->beautyWhitenSelect(), VMWhitenRuddy);
    EXPECT_EQ(vm->delicateFeaturesFaceFaceslimmingSelect(), VMSlimFaceNatural);
    EXPECT_EQ(vm->beautyWhitenRosy(), 44);
    EXPECT_EQ(vm->delicateFeaturesFaceFaceslimmingMalegod(), 9);
    EXPECT_EQ(vm->delicateFeaturesFaceFaceslimmingGoddess(), 30);
}

// Selections switch their group; edits reach the record and its file.
TEST_F(BeautyFilterVMTest, SelectionsSwitchGroupsAndEditsReachTheRecord)
{
    writeBeautyFile(R"({"beautyEnabled": true, "delicateFeaturesEnabled": true})");
    LogCapture log;
    BeautyFilterVM *vm = BeautyFilterVM::getInstance();
    BeautyFilter *stored = BeautyFilterManager::getInstance()->beautyFilter();
    // The startup write is awaited first, so the later count of 2 belongs to the edits alone.
    ASSERT_TRUE(waitForWrites(log, 1));
    QSignalSpy active(vm, &BeautyFilterVM::isBeautyFilterActiveChanged);
    QSignalSpy recordChanges(stored, &BeautyFilter::valueChanged);

    // Moving between items of a group that is already on changes no record value and no active
    // state.
    vm->setBeautySelect(VMBeautyWhiten);
    vm->setBeautySelect(VMBeautyClarity);
    EXPECT_TRUE(vm->beautyEnabled());
    EXPECT_EQ(recordChanges.size(), 0);
    EXPECT_EQ(active.size(), 0);

    // Selecting None turns the beauty group off in both the view model and the record. The active
    // signal fires carrying true, because the delicate group is still on.
    vm->setBeautySelect(VMBeautyNone);
    EXPECT_FALSE(vm->beautyEnabled());
    EXPECT_FALSE(stored->beautyEnabled());
    ASSERT_EQ(active.size(), 1);
    EXPECT_EQ(active.at(0).at(0).toBool(), true);

    // With both groups off, the second signal carries false.
    vm->setDelicateFeaturesSelect(VMDelicateFeaturesNone);
    ASSERT_EQ(active.size(), 2);
    EXPECT_EQ(active.at(1).at(0).toBool(), false);
    EXPECT_FALSE(stored->delicateFeaturesEnabled());

    // Rosy is stored as choice 2. Only the goddess strength changes, and male god stays at its
    // default of 30.
    vm->setBeautyWhitenSelect(VMWhitenRosy);
    vm->setDelicateFeaturesFaceFaceslimmingGoddess(55);
    EXPECT_EQ(stored->beautyWhitenSelect(), 2);
    EXPECT_EQ(stored->delicateFeaturesFaceFaceslimmingGoddess(), 55);
    EXPECT_EQ(stored->delicateFeaturesFaceFaceslimmingMalegod(), 30);
    // The second write holds both edits and beautyEnabled false from the earlier deselection.
    ASSERT_TRUE(waitForWrites(log, 2));
    const QJsonObject file = readBeautyFile();
    EXPECT_EQ(file.value("beautyWhitenSelect"), QJsonValue(2));
    EXPECT_EQ(file.value("delicateFeaturesFaceFaceslimmingGoddess"), QJsonValue(55));
    EXPECT_EQ(file.value("beautyEnabled"), QJsonValue(false));
}
