// The adapter choice, its failure record and the measured adapter, on a
// made-up machine; the sysfs side of this system on a made-up tree.
#include "app/code/tool/utils/SysfsRoot.h"
#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/tool/GpuAdapterSelector.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include <unistd.h>

using tavro::test::LogCapture;
using tavro::test::TempDir;

namespace {

constexpr quint64 MiB = 1024 * 1024;

// Builds a hardware adapter whose identity all comes from minor: deviceId and LUID LowPart equal
// it, HighPart is 226, and selectionValue's bus digit is minor - 127, so minor 128 gives LUID
// 226:128 and "pci-0000_01_00_0". Flags keep their default, unlike software().
GpuAdapterInfo hardware(const char *name, quint64 vram, quint32 minor)
{
    GpuAdapterInfo adapter;
    adapter.description = QString::fromLatin1(name);
    adapter.vendorId = 0x1002;
    adapter.deviceId = minor;
    adapter.dedicatedVideoMemory = vram;
    adapter.luid.HighPart = 226;
    adapter.luid.LowPart = minor;
    // Example: minor 129 gives arg(2) and "pci-0000_02_00_0". The digit is a single character only
    // while minor stays between 128 and 136, which covers every call here.
    adapter.selectionValue = QStringLiteral("pci-0000_0%1_00_0").arg(minor - 127);
    return adapter;
}

// Only a description and the software flag are set. OneHardwareAdapter shows that this entry is
// not counted as a second hardware adapter.
GpuAdapterInfo software()
{
    GpuAdapterInfo adapter;
    adapter.description = QStringLiteral("software");
    adapter.flags = GpuAdapterInfo::kSoftwareFlag;
    return adapter;
}

// Lets a probe attempt block until the test releases it.
class Gate
{
public:
    // The predicate form checks m_open before sleeping, so an open() that came first returns at
    // once and spurious wakeups loop back into the wait.
    void wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }
    // Sets the flag under the lock and wakes every waiter. Nothing resets it, so once opened the
    // gate stays open for all later wait() calls.
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// A GpuPlatform whose answers come from its public fields, which each test sets before calling
// initialize() or a probe.
class FakeGpu : public GpuPlatform
{
public:
    // Returned as is by enumerateAdapters(). A nullopt entry is an adapter that could not be read,
    // and it still takes a position in the list.
    QList<std::optional<GpuAdapterInfo>> adapters;
    std::optional<QList<std::optional<GpuAdapterInfo>>> performanceOrder; // enumeration order when unset
    // When false, adaptersByPerformance() returns nullopt, meaning no performance order at all
    // rather than an empty one.
    bool hasOrder = true;
    // Reported for every hardware adapter alike, so the failure-record cases change the driver of
    // all adapters at once.
    QString driver = QStringLiteral("drv 1");
    // The device creation of each attempt, in order; the last one repeats.
    QList<std::function<bool(quint32 *)>> attempts{[](quint32 *) { return true; }};
    // Atomic because attempts can run on probe threads that the timeout tests abandon while they
    // are still blocked. Its value also picks which entry of attempts the next call uses.
    std::atomic<int> created{0};
    // Returned by currentContextAdapter(); no test here changes it.
    Readback readback;

    bool open() override { return true; }
    QList<std::optional<GpuAdapterInfo>> enumerateAdapters() override { return adapters; }
    std::optional<QList<std::optional<GpuAdapterInfo>>> adaptersByPerformance() override
    {
        if (!hasOrder)
            return std::nullopt;
        // When performanceOrder is set it is the answer, otherwise the enumeration list is. Either
        // one converts to the optional return.
        return performanceOrder ? performanceOrder : adapters;
    }
    QString adapterDriverVersion(const GpuAdapterInfo &adapter) override
    {
        // Software adapters report "unknown" and hardware ones report driver.
        return adapter.isSoftware() ? QStringLiteral("unknown") : driver;
    }
    QString describeOutputs(const GpuAdapterInfo &) override { return QStringLiteral("outputs=0 []"); }
    QString programGpuPreference() override { return QStringLiteral("<none>"); }
    bool createDevice(const GpuAdapterInfo &, quint32 *code) override
    {
        // Post-increment: the first call uses attempts[0]. Once the index runs past the list,
        // value() falls back to the last entry, so a one-entry list answers every call.
        // SecondAttemptAfterABlockedOne sets created to 1 to jump straight to the quick attempt.
        const int attempt = created++;
        return attempts.value(attempt, attempts.last())(code);
    }
    Readback currentContextAdapter() override { return readback; }
};

// The failure record's file under the FileStoreManager config directory; tests write and read it
// directly to set up and check the selector's state.
QString configPath()
{
    return FileStoreManager::getConfigPath() + QStringLiteral("GpuSelect.json");
}

// Writes the same three keys the selector reads. A failing ASSERT_TRUE here returns only from this
// helper, so the test body goes on after the failure is reported.
void writeRecord(bool disabled, int count, const QString &driver)
{
    QJsonObject object{{QStringLiteral("forceAdapterDisabled"), disabled},
                       {QStringLiteral("forceFailCount"), count},
                       {QStringLiteral("forceFailDriverVersion"), driver}};
    ASSERT_TRUE(FileStoreManager::writeJsonDocumentToFile(configPath(), QJsonDocument(object)));
}

// Gives an empty object when the file cannot be opened, so comparing it against record(...) fails
// cleanly when no file was written.
QJsonObject readRecord()
{
    QFile file(configPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The expected-value twin of writeRecord(), with the same key names, for comparison with
// readRecord().
QJsonObject record(bool disabled, int count, const QString &driver)
{
    return {{QStringLiteral("forceAdapterDisabled"), disabled},
            {QStringLiteral("forceFailCount"), count},
            {QStringLiteral("forceFailDriverVersion"), driver}};
}

// The selector of this test process on a made-up machine; the second-level
// probe and the restart notice are recorded, not run.
class GpuSelectorFixture : public ::testing::Test
{
protected:
    // The variable is unset and the singleton reset before the platform is installed, so nothing
    // from the outer environment or from a previous test reaches initialize(). The hooks only
    // count probes and collect notice texts.
    void SetUp() override
    {
        qunsetenv(GpuAdapterSelector::kAdapterVariable);
        selector().resetForTests();
        gpu = std::make_shared<FakeGpu>();
        selector().setPlatform(gpu);
        selector().setSecondLevelProbe([this](QString *reason) {
            ++secondLevelProbes;
            // The reason is filled in only on failure; SecondLevelFailureRevokesAndRecords expects
            // it inside the critical line.
            if (!secondLevelPasses)
                *reason = QStringLiteral("no QRhi");
            return secondLevelPasses;
        });
        selector().setRestartNotice([this](const QString &text) {
            // Notices can be appended from a thread other than the test's, so the list is guarded
            // and read through noticesShown().
            std::lock_guard<std::mutex> lock(noticeMutex);
            notices.append(text);
        });
    }

    // The selector keeps its choice, the failure record it read and the
    // variable it set: the next test starts as a new process would.
    void TearDown() override
    {
        selector().resetForTests();
        qunsetenv(GpuAdapterSelector::kAdapterVariable);
    }

    // One process-wide instance shared by every test, which is why both SetUp and TearDown reset
    // it.
    static GpuAdapterSelector &selector() { return GpuAdapterSelector::getInstance(); }

    // Returns a copy taken under the lock, so qWaitFor can poll it while another thread appends.
    QStringList noticesShown()
    {
        std::lock_guard<std::mutex> lock(noticeMutex);
        return notices;
    }

    std::shared_ptr<FakeGpu> gpu;
    // Read by the probe lambda each time it runs, so a test can change it after SetUp and before
    // applyQtAdapter().
    bool secondLevelPasses = true;
    int secondLevelProbes = 0;
    std::mutex noticeMutex;
    QStringList notices;
};

} // namespace

// --- which adapter is chosen

struct ChoiceCase
{
    const char *name;
    QList<GpuAdapterInfo> adapters;
    // When this is null, chosenIndex is not checked.
    const char *chosen;    // nullptr: nothing selected
    // Matched at either info or warning level, since the cases log at both.
    const char *logLine;   // a line the choice logs
    int chosenIndex;
};

// Lets gtest print a parameter by its name instead of as raw bytes.
void PrintTo(const ChoiceCase &c, std::ostream *os)
{
    *os << c.name;
}

class GpuAdapterChoice : public GpuSelectorFixture, public ::testing::WithParamInterface<ChoiceCase>
{
};

// initialize() picks the adapter and applyQtAdapter() runs the second-level probe. A choice
// therefore means exactly one device creation, one passed second-level probe and the variable set
// to the chosen adapter's selectionValue. No choice means no creation, no probe and an empty
// variable. LogCapture is made first so that the lines of both calls are counted.
TEST_P(GpuAdapterChoice, PicksTheFirstFastAdapterWithEnoughMemory)
{
    const ChoiceCase &c = GetParam();
    for (const GpuAdapterInfo &adapter : c.adapters)
        gpu->adapters.append(adapter);

    LogCapture log;
    const bool selected = selector().initialize();
    selector().applyQtAdapter();

    EXPECT_EQ(selected, c.chosen != nullptr);
    EXPECT_EQ(selector().hasSelectedAdapter(), c.chosen != nullptr);
    EXPECT_GE(log.count(QtInfoMsg, QString::fromUtf8(c.logLine)) + log.count(QtWarningMsg, QString::fromUtf8(c.logLine)),
              1)
        << c.logLine;
    // The diagnostic end line is expected exactly once whether or not an adapter was chosen.
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[GpuSelect] ================ GPU DIAGNOSTIC END")), 1);
    if (c.chosen) {
        EXPECT_EQ(selector().selectedAdapterName(), QString::fromLatin1(c.chosen));
        EXPECT_EQ(selector().selectedAdapterIndex(), c.chosenIndex);
        EXPECT_EQ(gpu->created.load(), 1);
        EXPECT_TRUE(selector().isForcing());
        EXPECT_EQ(qgetenv(GpuAdapterSelector::kAdapterVariable),
                  c.adapters.at(c.chosenIndex).selectionValue.toLatin1());
        EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("二级探测通过")), 1);
    } else {
        EXPECT_EQ(gpu->created.load(), 0);
        EXPECT_EQ(secondLevelProbes, 0);
        EXPECT_FALSE(selector().isForcing());
        EXPECT_TRUE(qEnvironmentVariableIsEmpty(GpuAdapterSelector::kAdapterVariable));
        EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[GpuSelect] 本次不强制适配器，Qt/OBS/美颜一起走系统默认卡")), 1);
    }
}

// Without performanceOrder, the candidates are taken in enumeration order. The 512MB floor is
// inclusive: 512 * MiB qualifies, while one byte less is logged as 511MB and skipped. In
// Skips256TakesTheNext the 256MB "small" is skipped, so "large" at index 1 wins.
INSTANTIATE_TEST_SUITE_P(
    Cases, GpuAdapterChoice,
    ::testing::Values(
        ChoiceCase{"OneHardwareAdapter",
                   {hardware("big", 8192 * MiB, 128), software()},
                   nullptr,
                   "硬件显卡仅 1 块，跳过强制与探测",
                   0},
        ChoiceCase{"Skips256TakesTheNext",
                   {hardware("small", 256 * MiB, 128), hardware("large", 4096 * MiB, 129), software()},
                   "large",
                   "[GpuSelect] 跳过 \"small\"：专用显存仅 256MB（< 512MB 下限）",
                   1},
        ChoiceCase{"Exactly512Qualifies",
                   {hardware("edge", 512 * MiB, 128), hardware("large", 4096 * MiB, 129)},
                   "edge",
                   "CHOSEN \"edge\" adapterIdx=0 LUID=226:128 driver=drv 1 (high-performance preference)",
                   0},
        ChoiceCase{"OneByteLessIsSkipped",
                   {hardware("edge", 512 * MiB - 1, 128), hardware("large", 1024 * MiB, 129)},
                   "large",
                   "跳过 \"edge\"：专用显存仅 511MB（< 512MB 下限）",
                   1},
        ChoiceCase{"NoAdapterWithEnoughMemory",
                   {hardware("a", 128 * MiB, 128), hardware("b", 256 * MiB, 129)},
                   nullptr,
                   "preference enumeration found no usable hardware adapter, GPU selection disabled",
                   0},
        ChoiceCase{"NothingEnumerated", {}, nullptr, "no adapters enumerated", 0}),
    [](const ::testing::TestParamInfo<ChoiceCase> &info) { return std::string(info.param.name); });

// The unreadable first entry shifts positions. The performance order puts "fast" first, and its
// selected index is 1 because it counts only readable adapters ("slow" 0, "fast" 1). The
// diagnostic line still numbers it adapter[2], its raw enumeration position, and shows
// device=0x81, which is 129 in hex.
TEST_F(GpuSelectorFixture, IndexCountsOnlyReadableAdaptersAndFollowsThePerformanceOrder)
{
    gpu->adapters = {std::nullopt, hardware("slow", 1024 * MiB, 128), hardware("fast", 8192 * MiB, 129)};
    gpu->performanceOrder = QList<std::optional<GpuAdapterInfo>>{gpu->adapters[2], gpu->adapters[1]};
    LogCapture log;
    EXPECT_TRUE(selector().initialize());
    EXPECT_EQ(selector().selectedAdapterName(), QStringLiteral("fast"));
    EXPECT_EQ(selector().selectedAdapterIndex(), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("adapter[2] \"fast\" vendor=0x1002 device=0x81 VRAM=8192MB sharedMem=0MB "
                                                  "driverUMD=drv 1 LUID=226:129 outputs=0 []")),
              1);
}

// The performance order names LUID 226:140, which enumeration does not contain, so initialize()
// returns false with a warning instead of forcing an adapter it cannot find.
TEST_F(GpuSelectorFixture, CandidateMissingFromTheListIsNotForced)
{
    gpu->adapters = {hardware("a", 1024 * MiB, 128), hardware("b", 1024 * MiB, 129)};
    gpu->performanceOrder = QList<std::optional<GpuAdapterInfo>>{hardware("ghost", 4096 * MiB, 140)};
    LogCapture log;
    EXPECT_FALSE(selector().initialize());
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("选中卡 LUID=226:140 在适配器列表里找不到，本次不强制适配器")), 1);
}

// --- the failure record across starts

struct RecordCase
{
    const char *name;
    bool disabled;
    int count;
    const char *recordedDriver;
    const char *currentDriver;
    bool forces;
    const char *logLine;
    // The exact file content expected after initialize(); it shows whether the selector rewrote
    // the record.
    QJsonObject fileAfter;
};

void PrintTo(const RecordCase &c, std::ostream *os)
{
    *os << c.name;
}

class GpuFailureRecord : public GpuSelectorFixture, public ::testing::WithParamInterface<RecordCase>
{
};

// The record is written before initialize() reads it, and the config summary line is logged
// exactly once. A %1 in the expected line is replaced with the native form of the record's path.
// The log size is streamed only to help diagnose a mismatch.
TEST_P(GpuFailureRecord, KeepsAFailedChoiceUntilTheDriverChanges)
{
    const RecordCase &c = GetParam();
    gpu->adapters = {hardware("a", 1024 * MiB, 128), hardware("b", 2048 * MiB, 129)};
    gpu->driver = QString::fromUtf8(c.currentDriver);
    writeRecord(c.disabled, c.count, QString::fromUtf8(c.recordedDriver));

    LogCapture log;
    EXPECT_EQ(selector().initialize(), c.forces);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[GpuSelect] 配置 ")), 1);
    QString line = QString::fromUtf8(c.logLine);
    if (line.contains(QStringLiteral("%1")))
        line = line.arg(QDir::toNativeSeparators(configPath()));
    EXPECT_EQ(log.count(QtInfoMsg, line) + log.count(QtWarningMsg, line), 1) << log.entries().size();
    EXPECT_EQ(readRecord(), c.fileAfter);
}

// With the same driver, a disabled record blocks forcing and is left unchanged. DriverChanged
// resets disabled and count but keeps the old driver string while forcing again. An empty recorded
// driver with a different current driver still blocks forcing. A record that is not disabled
// forces and keeps its count of 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, GpuFailureRecord,
    ::testing::Values(
        RecordCase{"SameDriver", true, 2, "drv 1", "drv 1", false,
                   "*** 历史强制失败已记录（失败 2 次，驱动 drv 1），本次不强制适配器 ***", record(true, 2, "drv 1")},
        RecordCase{"SameDriverNamesTheFile", true, 2, "drv 1", "drv 1", false, "删除 %1 可恢复尝试",
                   record(true, 2, "drv 1")},
        RecordCase{"DriverChanged", true, 3, "drv 1", "drv 2", true,
                   "历史强制失败已记录（失败 3 次，当时驱动 drv 1），但驱动已升级到 drv 2，本次重新尝试强制",
                   record(false, 0, "drv 1")},
        RecordCase{"NoDriverRecorded", true, 1, "", "drv 2", false, "（失败 1 次，驱动 <未记录>）",
                   record(true, 1, "")},
        RecordCase{"NotDisabled", false, 4, "drv 1", "drv 1", true, "配置 %1: forceDisabled=false failCount=4 failDriver=drv 1",
                   record(false, 4, "drv 1")}),
    [](const ::testing::TestParamInfo<RecordCase> &info) { return std::string(info.param.name); });

// Neither a missing file nor an empty object logs a summary line. Values of the wrong JSON type
// are ignored rather than converted: the string "3" does not become count 3, and the summary shows
// the defaults.
TEST_F(GpuSelectorFixture, MissingOrMeaninglessRecordKeepsTheDefaults)
{
    LogCapture log;
    selector().loadConfig();
    EXPECT_TRUE(FileStoreManager::writeJsonDocumentToFile(configPath(), QJsonDocument(QJsonObject())));
    selector().loadConfig();
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("配置 ")), 0);

    EXPECT_TRUE(FileStoreManager::writeJsonDocumentToFile(
        configPath(), QJsonDocument(QJsonObject{{QStringLiteral("forceAdapterDisabled"), QStringLiteral("yes")},
                                                {QStringLiteral("forceFailCount"), QStringLiteral("3")},
                                                {QStringLiteral("forceFailDriverVersion"), 7}})));
    selector().loadConfig();
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("forceDisabled=false failCount=0 failDriver=<空>")), 1);
}

// A failing device creation is tried once. Its code appears as eight hex digits (0x3001 becomes
// hr=0x00003001). No record file is written, so a first-level failure does not count against the
// adapter.
TEST_F(GpuSelectorFixture, FirstLevelFailureIsNotRecorded)
{
    gpu->adapters = {hardware("a", 1024 * MiB, 128), hardware("b", 2048 * MiB, 129)};
    gpu->attempts = {[](quint32 *code) {
        *code = 0x3001;
        return false;
    }};
    LogCapture log;
    EXPECT_FALSE(selector().initialize());
    EXPECT_EQ(gpu->created.load(), 1);
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("*** 一级探测失败：选中卡 \"a\" 无法创建 EGL 上下文（hr=0x00003001）")), 1);
    EXPECT_FALSE(QFile::exists(configPath()));
}

// The second-level probe fails inside applyQtAdapter(). The variable is removed and forcing stops,
// but the adapter stays selected. The record goes from (false, 2, "old") to (true, 3, "drv 1"):
// the count grows by one and the driver becomes the current one.
TEST_F(GpuSelectorFixture, SecondLevelFailureRevokesAndRecords)
{
    gpu->adapters = {hardware("a", 1024 * MiB, 128), hardware("b", 2048 * MiB, 129)};
    writeRecord(false, 2, QStringLiteral("old"));
    secondLevelPasses = false;
    LogCapture log;
    ASSERT_TRUE(selector().initialize());
    selector().applyQtAdapter();
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("*** 二级探测失败（no QRhi）：Qt 无法在选中卡 \"a\" 上建出 QRhi，已撤销 DRI_PRIME ***")),
              1);
    EXPECT_FALSE(qEnvironmentVariableIsSet(GpuAdapterSelector::kAdapterVariable));
    EXPECT_FALSE(selector().isForcing());
    EXPECT_TRUE(selector().hasSelectedAdapter());
    EXPECT_EQ(readRecord(), record(true, 3, QStringLiteral("drv 1")));
}

// The selected adapter is "a" (minor 128), so the expected value is "pci-0000_01_00_0". A matching
// outside value is left without complaint, while a different one is logged as critical and
// overwritten.
TEST_F(GpuSelectorFixture, OutsideValueOfTheVariable)
{
    gpu->adapters = {hardware("a", 1024 * MiB, 128), hardware("b", 2048 * MiB, 129)};
    ASSERT_TRUE(selector().initialize());
    ASSERT_EQ(selector().selectedAdapterIndex(), 0);
    const QByteArray want("pci-0000_01_00_0");

    LogCapture log;
    qputenv(GpuAdapterSelector::kAdapterVariable, want);
    selector().applyQtAdapter();
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("已被外部设置为")), 0);

    qputenv(GpuAdapterSelector::kAdapterVariable, "1");
    selector().applyQtAdapter();
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("DRI_PRIME 已被外部设置为 \"1\"，与选中卡(pci-0000_01_00_0)不一致，已覆盖为 "
                                                      "pci-0000_01_00_0")),
              1);
    EXPECT_EQ(qgetenv(GpuAdapterSelector::kAdapterVariable), want);
}

// With one hardware adapter nothing is selected, so an outside value of the variable is kept and
// only a warning names it.
TEST_F(GpuSelectorFixture, OutsideValueIsKeptWhenNothingIsSelected)
{
    gpu->adapters = {hardware("a", 1024 * MiB, 128)};
    qputenv(GpuAdapterSelector::kAdapterVariable, "1");
    LogCapture log;
    selector().initialize();
    selector().applyQtAdapter();
    EXPECT_EQ(qgetenv(GpuAdapterSelector::kAdapterVariable), QByteArray("1"));
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("本次不强制适配器，但环境里已有 DRI_PRIME=\"1\"（外部设置，保留）")), 1);
}

// pinGraphicsApi() removes both variables and fixes the API to OpenGL before initialize() runs.
// The later log still quotes their old values, so they are remembered at the time they are
// removed. The lines must follow the preference line in this order, and the current-state line
// shows the variable as unset.
TEST_F(GpuSelectorFixture, PinnedApiAndClearedVariablesAreLoggedByInitialize)
{
    qputenv("QSG_RHI_BACKEND", "vulkan");
    qputenv("QMLSCENE_DEVICE", "softwarecontext");
    GpuAdapterSelector::pinGraphicsApi();
    EXPECT_FALSE(qEnvironmentVariableIsSet("QSG_RHI_BACKEND"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("QMLSCENE_DEVICE"));
    EXPECT_EQ(QQuickWindow::graphicsApi(), QSGRendererInterface::OpenGL);

    LogCapture log;
    selector().initialize();
    QStringList texts;
    for (const LogCapture::Entry &entry : log.entries())
        texts.append(entry.text);
    const qsizetype preference = texts.indexOf(QStringLiteral("[GpuSelect] Windows 图形首选项 = <none>"));
    // Also fails when the preference line is missing, since indexOf then returns -1.
    ASSERT_GE(preference, 2);
    EXPECT_TRUE(texts.at(preference + 1).startsWith(QStringLiteral("[GpuSelect] *** env QSG_RHI_BACKEND=\"vulkan\" 会改掉图形后端")));
    EXPECT_TRUE(texts.at(preference + 2).startsWith(QStringLiteral("[GpuSelect] *** env QMLSCENE_DEVICE=\"softwarecontext\"")));
    EXPECT_EQ(texts.at(preference + 3), QStringLiteral("[GpuSelect] graphics API 已定死为 OpenGL（QQuickWindow::setGraphicsApi）"));
    EXPECT_TRUE(texts.contains(QStringLiteral("[GpuSelect] env QSG_RHI_BACKEND      = <未设置>")));
}

// --- the first-level probe

TEST(GpuFirstLevelProbe, AbandonsBlockedAttempts)
{
    // Every attempt blocks, so all 3 tries of 20ms time out. That gives three timeout warnings and
    // a reason with the count and the per-try limit. The lambda holds the gate by shared_ptr, so
    // abandoned threads can still reach it after the test body ends.
    auto gpu = std::make_shared<FakeGpu>();
    auto gate = std::make_shared<Gate>();
    gpu->attempts = {[gate](quint32 *) {
        gate->wait();
        return true;
    }};
    LogCapture log;
    QString reason;
    EXPECT_FALSE(probeD3D11WithTimeout(gpu, hardware("a", 0, 128), 3, 20, &reason));
    EXPECT_EQ(reason, QStringLiteral("连续 3 次超时（每次 20ms）"));
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("一级探测第 3/3 次超时（>20ms），独显可能处于休眠或驱动正在恢复")), 1);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("次超时")), 3);
    gate->open(); // the abandoned threads finish on their own
}

TEST(GpuFirstLevelProbe, SecondAttemptAfterABlockedOne)
{
    // The first attempt blocks and the second succeeds at once, so one timeout and a success on
    // try 2 are logged. Success on the first try logs nothing, as the second call shows.
    auto gpu = std::make_shared<FakeGpu>();
    auto gate = std::make_shared<Gate>();
    gpu->attempts = {[gate](quint32 *) {
                         gate->wait();
                         return true;
                     },
                     [](quint32 *) { return true; }};
    LogCapture log;
    EXPECT_TRUE(probeD3D11WithTimeout(gpu, hardware("a", 0, 128), 3, 500));
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("次超时")), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[GpuSelect] 一级探测第 2 次成功")), 1);
    gate->open();

    log.clear();
    // After the first probe, created is 2. Setting it back to 1 makes the next call use
    // attempts[1] rather than the last entry again.
    gpu->created = 1; // the quick attempt first
    EXPECT_TRUE(probeD3D11WithTimeout(gpu, hardware("a", 0, 128), 3, 1000));
    EXPECT_TRUE(log.entries().isEmpty());
}

// An error from device creation ends the probe after one call, with no retry, and the code goes
// into the reason in lowercase hex.
TEST(GpuFirstLevelProbe, DeviceErrorIsNotRetried)
{
    auto gpu = std::make_shared<FakeGpu>();
    gpu->attempts = {[](quint32 *code) {
        *code = 0x887a0004;
        return false;
    }};
    QString reason;
    EXPECT_FALSE(probeD3D11WithTimeout(gpu, hardware("a", 0, 128), 3, 1000, &reason));
    EXPECT_EQ(reason, QStringLiteral("hr=0x887a0004"));
    EXPECT_EQ(gpu->created.load(), 1);
    // With zero tries allowed, the probe fails and its reason reports 0 timeouts.
    EXPECT_FALSE(probeD3D11WithTimeout(gpu, hardware("a", 0, 128), 0, 1000, &reason));
    EXPECT_EQ(reason, QStringLiteral("连续 0 次超时（每次 1000ms）"));
}

TEST(GpuSecondLevelProbe, NoOpenGLOffscreenFailsWithItsReason)
{
    // The expected reason holds only where OpenGL is unavailable, so the test runs only on the
    // offscreen platform.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        GTEST_SKIP() << "needs a platform without OpenGL";
    QString reason;
    EXPECT_FALSE(probeQtRhiOffscreen(&reason));
    EXPECT_EQ(reason, QStringLiteral("QQuickRenderControl::initialize() 返回 false"));
}

// --- the measured adapter

TEST_F(GpuSelectorFixture, WaitersTimeOutTogether)
{
    gpu->adapters = {hardware("a", 1024 * MiB, 128)};
    // Besides choosing, initialize() creates the object named GpuSelectMainAnchor that the timers
    // below live under.
    selector().initialize(); // makes the main-thread anchor

    QList<int> first;
    QList<int> second;
    LogCapture log;
    // Both waiters are answered false when the 20ms limit ends, although the second asked for
    // 60000ms: one timeout serves everyone waiting. Afterwards no timer under the anchor is still
    // running.
    selector().whenActualAdapterReady([&](bool ok) { first.append(ok); }, 20);
    selector().whenActualAdapterReady([&](bool ok) { second.append(ok); }, 60000);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[GpuSelect] 已订阅 Qt 实测适配器（超时 20ms）")), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first.isEmpty(); }, 5000));
    EXPECT_EQ(first, QList<int>{false});
    EXPECT_EQ(second, QList<int>{false});
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("[GpuSelect] 等待 Qt 实测适配器超时（20ms），改用选卡器预测值。")), 1);
    QObject *anchor = QCoreApplication::instance()->findChild<QObject *>(QStringLiteral("GpuSelectMainAnchor"));
    ASSERT_TRUE(anchor);
    for (QTimer *timer : anchor->findChildren<QTimer *>())
        EXPECT_FALSE(timer->isActive());

    // A late publication finds nobody waiting.
    selector().publishActual({128, 226}, QStringLiteral("a"), QStringLiteral("OpenGL"));
    QCoreApplication::processEvents();
    EXPECT_EQ(first.size(), 1);
    EXPECT_EQ(second.size(), 1);
}

TEST_F(GpuSelectorFixture, PublicationAnswersWaitersOnTheMainThread)
{
    gpu->adapters = {hardware("a", 1024 * MiB, 128)};
    selector().initialize();
    QList<int> answers;
    selector().whenActualAdapterReady([&](bool ok) { answers.append(ok); }, 60000);

    LogCapture log;
    // The publication comes from another thread, and the answers are queued to the main thread. A
    // waiter added after the publication but before that queued step runs is answered by it too,
    // giving 1 and 11 for ok = true.
    std::thread([] {
        GpuAdapterSelector::getInstance().publishActual({129, 226}, QStringLiteral("render"), QStringLiteral("OpenGL"));
    }).join();
    EXPECT_TRUE(answers.isEmpty()); // queued to the main thread
    // Added after the publication, before its follow-up ran: still answered by it.
    selector().whenActualAdapterReady([&](bool ok) { answers.append(ok + 10); }, 60000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, 5000));
    EXPECT_EQ(answers, (QList<int>{1, 11}));
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("实测适配器已确定：\"render\" LUID=226:129 rhi=OpenGL")), 1);

    // After the publication: answered on the next turn, without subscribing.
    log.clear();
    // Once a result exists, a new waiter is not called inside whenActualAdapterReady(); it is
    // answered on a later event-loop turn, without the subscription line.
    selector().whenActualAdapterReady([&](bool ok) { answers.append(ok + 20); }, 60000);
    EXPECT_EQ(answers.size(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 3; }, 5000));
    EXPECT_EQ(answers.last(), 21);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("已订阅")), 0);

    // Another adapter later is reported, not applied.
    selector().publishActual({128, 226}, QStringLiteral("other"), QStringLiteral("OpenGL"));
    selector().publishActual({129, 226}, QStringLiteral("render"), QStringLiteral("OpenGL"));
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("*** Qt 在运行中换卡：原 LUID=226:129，现 \"other\" LUID=226:128 ***")), 1);
    EXPECT_EQ(log.entries().size(), 1);
    EXPECT_TRUE(selector().hasActualAdapter());
    EXPECT_EQ(selector().actualAdapterName(), QStringLiteral("render"));
    // The 64-bit form is HighPart shifted left 32 bits, OR LowPart: 226 << 32 | 129.
    EXPECT_EQ(selector().actualAdapterLuid64(), (quint64(226) << 32) | 129);
}

// While forcing, no frame arrives within 30ms, so the watchdog records (true, 1, "drv 1") and
// shows one notice ending with the diagnosis. A second failure report leaves the record as it is.
// A later publication clears it, but asynchronously, hence the wait for the log line.
TEST_F(GpuSelectorFixture, WatchdogRecordsAForcedStartWithoutFrames)
{
    gpu->adapters = {hardware("a", 1024 * MiB, 128), hardware("b", 2048 * MiB, 129)};
    ASSERT_TRUE(selector().initialize());
    selector().applyQtAdapter();
    ASSERT_TRUE(selector().isForcing());

    LogCapture log;
    selector().startFirstFrameWatchdog(30);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[GpuSelect] 首帧看门狗已启动（30ms，独立线程）")), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !noticesShown().isEmpty(); }, 5000));
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("*** 强制适配器失败：强制适配器后 30ms 内没有渲染出任何一帧 ***")), 1);
    EXPECT_EQ(readRecord(), record(true, 1, QStringLiteral("drv 1")));
    EXPECT_TRUE(noticesShown().first().endsWith(QStringLiteral("\n\n诊断信息：强制适配器后 30ms 内没有渲染出任何一帧")));

    // A second report changes nothing; a frame that arrives clears the record.
    selector().onForceFailed(QStringLiteral("again"));
    EXPECT_EQ(readRecord(), record(true, 1, QStringLiteral("drv 1")));
    selector().publishActual({128, 226}, QStringLiteral("a"), QStringLiteral("OpenGL"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return log.count(QtInfoMsg, QStringLiteral("强制适配器后渲染正常，已清除历史失败记录")) == 1; }, 5000));
    EXPECT_EQ(readRecord(), record(false, 0, QString()));
    EXPECT_EQ(noticesShown().size(), 1);
}

// Without forcing, the watchdog starts silently and no notice appears. onForceFailed() still
// writes a disabled record with count 1 and an empty driver.
TEST_F(GpuSelectorFixture, NotForcingNeitherWatchesNorAsks)
{
    gpu->adapters = {hardware("a", 1024 * MiB, 128)};
    selector().initialize();
    selector().applyQtAdapter();
    LogCapture log;
    selector().startFirstFrameWatchdog(1);
    EXPECT_TRUE(log.entries().isEmpty());
    selector().onForceFailed(QStringLiteral("w: sceneGraphError: boom"));
    EXPECT_EQ(readRecord(), record(true, 1, QString()));
    EXPECT_TRUE(noticesShown().isEmpty());
}

// Without an enumerator the lookup fails. The enumerator hands the visitor (index, LUID) pairs and
// stops when the visitor returns false. LUID 226:129 sits at both 1 and 2, and the first match, 1,
// is returned. A miss leaves the index untouched, and a null out-pointer fails even for a LUID
// that is present. The enumerator is static, so it is cleared at the end.
TEST(GpuMediaEngineAdapters, FindsTheEngineIndexOfALuid)
{
    int index = -1;
    EXPECT_FALSE(GpuAdapterSelector::obsAdapterIndexForLuid({129, 226}, &index));
    GpuAdapterSelector::setMediaEngineAdapterEnumerator([](const GpuAdapterSelector::AdapterVisitor &visit) {
        const quint64 luids[] = {(quint64(226) << 32) | 128, (quint64(226) << 32) | 129, (quint64(226) << 32) | 129};
        for (quint32 i = 0; i < 3; ++i) {
            if (!visit(i, luids[i]))
                return;
        }
    });
    EXPECT_TRUE(GpuAdapterSelector::obsAdapterIndexForLuid({129, 226}, &index));
    EXPECT_EQ(index, 1);
    index = -1;
    EXPECT_FALSE(GpuAdapterSelector::obsAdapterIndexForLuid({130, 226}, &index));
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(GpuAdapterSelector::obsAdapterIndexForLuid({129, 226}, nullptr));
    GpuAdapterSelector::setMediaEngineAdapterEnumerator({});
}

// --- this system's adapters, from a made-up sysfs tree

class GpuLinuxAdapters : public ::testing::Test
{
protected:
    // Builds a sysfs-shaped tree: PCI device directories with id and memory files, driver and
    // subsystem links, a module version, DRM render nodes with "major:minor" dev files and device
    // links, and card1 with two connectors. setRoot() points the reader at this tree, and TearDown
    // points it back to the empty default.
    void SetUp() override
    {
        // Two GPUs with their render nodes, one node whose number is unreadable.
        const QString amd = QStringLiteral("devices/pci0000:00/0000:03:00.0");
        const QString intel = QStringLiteral("devices/pci0000:00/0000:00:02.0");
        tree.write(amd + QStringLiteral("/vendor"), "0x1002\n");
        tree.write(amd + QStringLiteral("/device"), "0x73ff\n");
        tree.write(amd + QStringLiteral("/mem_info_vram_total"), "8573157376\n");
        tree.write(amd + QStringLiteral("/mem_info_gtt_total"), "4294967296\n");
        tree.write(intel + QStringLiteral("/vendor"), "0x8086\n");
        tree.write(intel + QStringLiteral("/device"), "0x9a49\n");
        // The .keep files give the driver and bus link targets a real directory.
        tree.write(QStringLiteral("bus/pci/drivers/amdgpu/.keep"), "");
        tree.write(QStringLiteral("bus/pci/drivers/i915/.keep"), "");
        tree.write(QStringLiteral("bus/pci/.keep"), "");
        tree.write(QStringLiteral("module/amdgpu/version"), "5.18.13\n");
        // Relative link: from devices/pci0000:00/<address>/, three "../" steps reach the tree
        // root, and from there bus/pci/drivers/amdgpu follows.
        link(QStringLiteral("../../../bus/pci/drivers/amdgpu"), amd + QStringLiteral("/driver"));
        link(QStringLiteral("../../../bus/pci/drivers/i915"), intel + QStringLiteral("/driver"));
        link(QStringLiteral("../../../bus/pci"), amd + QStringLiteral("/subsystem"));
        link(QStringLiteral("../../../bus/pci"), intel + QStringLiteral("/subsystem"));

        node(QStringLiteral("renderD129"), amd, "226:129\n");
        node(QStringLiteral("renderD128"), intel, "226:128\n");
        // A render node whose dev file has no readable number; enumeration must still keep a place
        // for it.
        node(QStringLiteral("renderD130"), amd, "not a number\n");
        // card1 is not a render node; the connectors named card1-... belong to it.
        node(QStringLiteral("card1"), amd, "226:1\n");
        tree.write(amd + QStringLiteral("/drm/card1/.keep"), "");
        connector(QStringLiteral("card1-HDMI-A-1"), "enabled\n", "connected\n", "2560x1440\n1920x1080\n");
        connector(QStringLiteral("card1-DP-2"), "disabled\n", "disconnected\n", "");
        vx::sysfs::setRoot(tree.path().toStdString());
    }
    void TearDown() override { vx::sysfs::setRoot({}); }

    void link(const QString &target, const QString &name)
    {
        // The target stays relative, so the links resolve inside the temporary tree. A failed
        // symlink() fails the test through ASSERT_EQ.
        ASSERT_EQ(::symlink(target.toLocal8Bit().constData(), tree.filePath(name).toLocal8Bit().constData()), 0);
    }
    void node(const QString &name, const QString &device, const char *dev)
    {
        tree.write(QStringLiteral("class/drm/%1/dev").arg(name), dev);
        // From class/drm/<name>/device, three "../" steps also reach the root before the device
        // path.
        link(QStringLiteral("../../../") + device, QStringLiteral("class/drm/%1/device").arg(name));
    }
    void connector(const QString &name, const char *enabled, const char *status, const char *modes)
    {
        tree.write(QStringLiteral("class/drm/%1/enabled").arg(name), enabled);
        tree.write(QStringLiteral("class/drm/%1/status").arg(name), status);
        tree.write(QStringLiteral("class/drm/%1/modes").arg(name), modes);
    }

    TempDir tree;
};

// Entries follow the render-node minor: 128 (intel) first, 129 (amd) second, and the unreadable
// renderD130 third as nullopt, still holding its position.
TEST_F(GpuLinuxAdapters, RenderNodesInNumberOrder)
{
    const std::shared_ptr<GpuPlatform> platform = GpuPlatform::system();
    const QList<std::optional<GpuAdapterInfo>> adapters = platform->enumerateAdapters();
    ASSERT_GE(adapters.size(), 3);
    ASSERT_TRUE(adapters[0] && adapters[1]);
    EXPECT_FALSE(adapters[2].has_value()); // its number cannot be read: left out, position used

    const GpuAdapterInfo &intel = *adapters[0];
    EXPECT_EQ(intel.luid, (GpuAdapterInfo::LUID{128, 226}));
    EXPECT_EQ(intel.vendorId, 0x8086u);
    // No mem_info_vram_total file for this device gives 0 dedicated memory.
    EXPECT_EQ(intel.dedicatedVideoMemory, 0u);
    // The description combines the driver link name, [vendor:device] without the 0x prefix, and
    // the PCI address.
    EXPECT_EQ(intel.description, QStringLiteral("i915 [8086:9a49] 0000:00:02.0"));
    // The PCI address with ':' and '.' turned into '_' gives the selection value.
    EXPECT_EQ(intel.selectionValue, QStringLiteral("pci-0000_00_02_0"));
    EXPECT_FALSE(intel.isSoftware());

    const GpuAdapterInfo &amd = *adapters[1];
    EXPECT_EQ(amd.luid, (GpuAdapterInfo::LUID{129, 226}));
    EXPECT_EQ(amd.dedicatedVideoMemory, 8573157376u);
    EXPECT_EQ(amd.sharedSystemMemory, 4294967296u);
    EXPECT_EQ(amd.selectionValue, QStringLiteral("pci-0000_03_00_0"));
    // The version comes from module/<driver>/version. Intel's module has none in this tree, so
    // only its prefix is checked.
    EXPECT_EQ(platform->adapterDriverVersion(amd), QStringLiteral("amdgpu 5.18.13"));
    EXPECT_TRUE(platform->adapterDriverVersion(intel).startsWith(QStringLiteral("i915 ")));
    // Connectors are listed in name order with their prefix removed. The disabled one shows 0x0
    // and detached, and the enabled one shows its first mode. Intel has no connectors, so it gets
    // the no-output text.
    EXPECT_EQ(platform->describeOutputs(amd), QStringLiteral("outputs=2 [DP-2 0x0 detached; HDMI-A-1 2560x1440 attached]"));
    EXPECT_EQ(platform->describeOutputs(intel), QStringLiteral("outputs=0 [无显示输出：混合显卡模式下的独显，或未接屏]"));

    // Any further entry is the software renderer, last.
    for (qsizetype i = 3; i < adapters.size(); ++i)
        EXPECT_TRUE(adapters[i] && adapters[i]->isSoftware());

    // In this tree the adapter with dedicated memory ranks ahead of the one without.
    const auto order = platform->adaptersByPerformance();
    ASSERT_TRUE(order && order->size() >= 2);
    EXPECT_EQ(order->at(0)->luid, amd.luid);
    EXPECT_EQ(order->at(1)->luid, intel.luid);
}
