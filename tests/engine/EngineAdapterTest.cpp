// The front end's video reset on the adapter Qt was measured on, the one the
// selector decided on, or the default one. The measurement and the lookup of
// the engine's preferred-adapter export are made once per process, so these
// tests run one process each.

#include "EngineFrontEndSupport.h"

#include "app/code/tool/GpuAdapterSelector.h"

#include <memory>

using namespace tavro::test::engine;

namespace {

// Bytes in one mebibyte; each made-up adapter gets 2048 of them as dedicated video memory.
constexpr uint32_t MiB = 1024 * 1024;

// A made-up machine for the adapter hand-over.
class FakeGpu : public GpuPlatform
{
public:
    // The adapter list the fake reports, in index order. An empty entry still takes up an index,
    // so in the first test "Card B" sits at index 2, which is the ovi.adapter=2 its log line
    // expects.
    QList<std::optional<GpuAdapterInfo>> adapters;
    // What the engine's device reports as its adapter after a reset. Each test sets it before
    // ResetVideo to choose a matching LUID, another LUID, or a failed read-back.
    Readback readback;

    // Every other query succeeds with fixed answers, so only the adapter list and the read-back
    // differ between tests.
    bool open() override { return true; }
    QList<std::optional<GpuAdapterInfo>> enumerateAdapters() override { return adapters; }
    // The performance ranking returns the same list in the same order, so it cannot move an
    // adapter to another index.
    std::optional<QList<std::optional<GpuAdapterInfo>>> adaptersByPerformance() override { return adapters; }
    QString adapterDriverVersion(const GpuAdapterInfo &) override { return QStringLiteral("drv 1"); }
    QString describeOutputs(const GpuAdapterInfo &) override { return QStringLiteral("outputs=0 []"); }
    QString programGpuPreference() override { return QStringLiteral("<none>"); }
    bool createDevice(const GpuAdapterInfo &, quint32 *) override { return true; }
    Readback currentContextAdapter() override { return readback; }
};

// Both the device id and the LUID low part are `minor`, so the LUIDs print as 226:128 and 226:129
// in the log lines. The selection value's digit is minor - 127: 128 gives "pci-0000_01_00_0" and
// 129 gives "pci-0000_02_00_0".
GpuAdapterInfo hardware(const char *name, quint32 minor)
{
    GpuAdapterInfo adapter;
    adapter.description = QString::fromLatin1(name);
    adapter.vendorId = 0x1002;
    adapter.deviceId = minor;
    // The quint64 makes the product 64-bit. 2048 * MiB is 2^31, which does not fit a signed 32-bit
    // int.
    adapter.dedicatedVideoMemory = quint64(2048) * MiB;
    adapter.luid.HighPart = 226;
    adapter.luid.LowPart = minor;
    adapter.selectionValue = QStringLiteral("pci-0000_0%1_00_0").arg(minor - 127);
    return adapter;
}

} // namespace

// Qt's measurement is published before the engine starts, so every reset follows it. The three
// read-backs cover the same LUID under another name, a different LUID logged as critical, and a
// read that fails.
TEST_F(EngineFrontEnd, MeasuredAdapterIsFollowedAndReadBack)
{
    auto gpu = std::make_shared<FakeGpu>();
    gpu->adapters = {hardware("Card A", 128), std::nullopt, hardware("Card B", 129)};
    GpuAdapterSelector &selector = GpuAdapterSelector::getInstance();
    selector.setPlatform(gpu);
    // Records the adapter Qt measured by its LUID, its name and the graphics API.
    selector.publishActual(gpu->adapters[2]->luid, QStringLiteral("Card B (Qt)"), QStringLiteral("OpenGL"));
    startEngine();

    // Same device numbers, another name: aligned.
    gpu->readback = {true, gpu->adapters[2]->luid, QStringLiteral("Card B (EGL)"), {}};
    ASSERT_EQ(app.ResetVideo(), OBS_VIDEO_SUCCESS);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[GpuSelect] ResetVideo: 跟随 Qt 实测适配器 \"Card B (Qt)\" "
                                                  "LUID=226:129 → ovi.adapter=2（配置 Video.AdapterIdx=0 已忽略）")),
              1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("OBS 实际适配器=\"Card B (EGL)\" LUID=226:129")), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[GpuSelect] 三方对齐 OK：OBS 与 Qt 同在 \"Card B (Qt)\" LUID=226:129")), 1);

    // The engine's device now reports Card A while Qt stays on Card B, so the mismatch line is
    // logged at critical level.
    gpu->readback = {true, gpu->adapters[0]->luid, QStringLiteral("Card A"), {}};
    ASSERT_EQ(app.ResetVideo(), OBS_VIDEO_SUCCESS);
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("*** 三方未对齐：OBS 在 \"Card A\" LUID=226:128，Qt 在 \"Card B (Qt)\" LUID=226:129 ***")), 1);

    // A failed read-back gives a warning that nothing can be compared, and the actual-adapter line
    // shows that no device was found.
    gpu->readback = {false, {}, {}, QStringLiteral("no context")};
    ASSERT_EQ(app.ResetVideo(), OBS_VIDEO_SUCCESS);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("[GpuSelect] ResetVideo 回读: 取不到 OBS 设备的 LUID，无法比对")), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("OBS 实际适配器=<取不到 OpenGL/EGL 设备>")), 1);

    // libobs 29 has no preferred-adapter export: said once, for the first reset.
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("没有 obs_set_preferred_adapter_luid")), 1);
    // After three resets the hand-over channel was never reported available, and its looked-up
    // function stays null.
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("LUID 通道可用")), 0);
    EXPECT_EQ(obsSetPreferredAdapterLuidFn(), nullptr);
}

// No Qt measurement is published, so the reset falls back to the selector's own decision. The
// expected warning is built from the selector's chosen name, LUID and index, so the test does not
// depend on which card it picks.
TEST_F(EngineFrontEnd, DecidedAdapterIsUsedWhileQtIsNotMeasured)
{
    auto gpu = std::make_shared<FakeGpu>();
    gpu->adapters = {hardware("Card A", 128), hardware("Card B", 129)};
    GpuAdapterSelector &selector = GpuAdapterSelector::getInstance();
    selector.setPlatform(gpu);
    // Runs the selection over the fake platform's two cards; a decision must exist before the
    // engine starts.
    ASSERT_TRUE(selector.initialize());
    ASSERT_TRUE(selector.hasSelectedAdapter());
    startEngine();

    gpu->readback = {true, gpu->adapters[0]->luid, QStringLiteral("Card A"), {}};
    ASSERT_EQ(app.ResetVideo(), OBS_VIDEO_SUCCESS);
    EXPECT_EQ(log.count(QtWarningMsg,
                        QStringLiteral("[GpuSelect] ResetVideo: Qt 实测值尚未就绪，退回选卡器预测值 \"%1\" "
                                       "LUID=%2 → ovi.adapter=%3。")
                            .arg(selector.selectedAdapterName(),
                                 GpuAdapterSelector::luidToString(selector.selectedAdapterLuid()))
                            .arg(selector.selectedAdapterIndex())),
              1);
    // The read-back still logs the engine's actual adapter, but without Qt's value there is
    // nothing to compare, so no alignment line appears.
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("[GpuSelect] ResetVideo 回读: ovi.adapter(实际)=")), 1);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("[GpuSelect] ResetVideo 回读: Qt 实测适配器尚未就绪，本次无法比对")), 1);
    EXPECT_EQ(log.count(QtInfoMsg, QStringLiteral("三方对齐")), 0);
}

// With neither a measurement nor a decision, the engine gets adapter 0 even though the
// configuration asks for 3.
TEST_F(EngineFrontEnd, WithoutMeasurementOrDecisionTheDefaultAdapterIsUsed)
{
    GpuAdapterSelector::getInstance().setPlatform(std::make_shared<FakeGpu>());
    // Written before startEngine so that the configuration read during start-up carries
    // AdapterIdx=3.
    writeFile(configRoot() / "user.ini", "[Video]\nAdapterIdx=3\n");
    startEngine();
    ASSERT_EQ(app.ResetVideo(), OBS_VIDEO_SUCCESS);
    EXPECT_EQ(log.count(QtWarningMsg, QStringLiteral("[GpuSelect] ResetVideo: 无实测值也无选卡结论，OBS 走默认适配器 "
                                                     "0（配置 Video.AdapterIdx=3 已忽略）")),
              1);
    EXPECT_EQ(videoInfo().adapter, 0u);
}
