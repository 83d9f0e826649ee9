// The Sonix controller on a simulated Sonix chip behind the real USB device
// manager: what it refuses before a burn, the burn with its erase pacing and
// progress, and the chip's failures.

#include "UpgradeRig.h"
#include "app/code/controller/upgrade/SonixUpgradeController.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "frameworks/upgrade/base/Fic760xDeviceClientSevice.h"
#include "frameworks/upgrade/base/PostDeviceClientSevice.h"
#include "platform/upgrade_sdk/MotorUpgrade/motor_upgrade_common.h"
#include "standins/sonix/SonixCameraSim.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"

#include <QDir>

#include <condition_variable>
#include <mutex>

using namespace upgrade_test;
using tavro::test::FakeClock;
using tavro::test::LogCapture;
using sonix_sim::Op;

namespace {

// Product id of the simulated camera, used both to plug it in and to build the chip's device path.
constexpr std::uint16_t kSonixCamera = 0x0105;

// set_sleep_ms_function takes a plain function, so the hook reaches the fixture's clock and sleep
// list through these globals, which SetUp sets.
FakeClock *g_clock = nullptr;
std::vector<unsigned> *g_sleeps = nullptr;

// Records each driver sleep and advances the fake clock by the same amount, so pacing shows up as
// numbers without any real waiting.
void recordSleep(unsigned ms)
{
    g_sleeps->push_back(ms);
    g_clock->advance(ms);
}

// Byte i is i*seed + 1 cut to a byte, so different seeds give different contents at the same size.
QByteArray image(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * seed + 1);
    return bytes;
}

class SonixUpgradeTest : public ::testing::Test
{
protected:
    // Order matters. The sleep hook goes in first. Then the device is plugged in and opened, and
    // only then can the simulated chip take that device's path and be attached.
    void SetUp() override
    {
        g_clock = &clock;
        g_sleeps = &sleeps;
        set_sleep_ms_function(&recordSleep);
        key = r.plug(kSonixCamera, "SX1");
        ASSERT_TRUE(helper->initHandleWithID(key, false));
        chip->devicePath = sonix_sim::devicePathFor(helper->getCurDevice()->uvcPath, tavro::test::kMakerVendorId,
                                                    kSonixCamera);
        sonix_sim::attach(chip);
        // An earlier test's listing would still hold its camera.
        UsbDeviceManager::getInstance()->resetSonixListingForTests();
        // The USB device manager lists the Sonix cameras again only after a
        // while.
        clock.advance(1000);
        // The cache folder must exist before release writes files into it.
        QDir().mkpath(VXDeviceUpgradeManager::firmwareCacheDir());
        // Remote 1.0.9 against local 1.0.8 makes an upgrade needed, unless a case sets another
        // local version.
        remote.version = "1.0.9";
        local.displayVersion = "1.0.8";
    }

    void TearDown() override
    {
        // Unhooks the sleep function before the fixture's clock and sleep list are destroyed,
        // since the globals point at them.
        set_sleep_ms_function(nullptr);
        sonix_sim::reset();
    }

    // A release whose groups list these files; the names of `present` are
    // written to the firmware folder.
    void release(const QList<QStringList> &groups, const QMap<QString, QByteArray> &present)
    {
        // Each inner list becomes one FirmwareItem with one entry per name. Only names in present
        // exist on disk, so any other listed name stands for a missing image.
        remote.firmwares.clear();
        for (const QStringList &names : groups) {
            FirmwareItem group;
            for (const QString &name : names)
                group.list.append({name, "http://127.0.0.1/files/" + name, QString()});
            remote.firmwares.append(group);
        }
        for (auto it = present.begin(); it != present.end(); ++it) {
            // The key is appended to the cache folder path as it stands.
            QFile file(VXDeviceUpgradeManager::firmwareCacheDir() + it.key());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(it.value());
        }
    }

    // Makes the controller and drives it as the upgrade manager does; the
    // states it reported land in `states`.
    std::unique_ptr<SonixUpgradeController> run(VXDeviceRemoteInfo *info)
    {
        auto controller = std::make_unique<SonixUpgradeController>(nullptr);
        // Signals are connected before initUpgradeModel, so no state reported during init or start
        // is missed.
        QObject::connect(controller.get(), &BaseDeviceUpgradeController::sigUpgradeStatusChanged,
                         [this](UpgradeState state) { states.append(int(state)); });
        QObject::connect(controller.get(), &BaseDeviceUpgradeController::sigProgressUpdate,
                         [this](int value) { progress.append(value); });
        model.setRemoteInfo(info);
        model.setLocalInfo(local);
        // startUpgradeDevice runs only when initUpgradeModel accepts the model. The controller is
        // returned so it outlives the wait for its end.
        if (controller->initUpgradeModel(&model))
            controller->startUpgradeDevice();
        return controller;
    }

    // Runs the event loop until the controller has reported its end.
    void waitForEnd(SonixUpgradeController &controller)
    {
        // A reported state alone is not enough: the wait also requires canRelease, so the run has
        // fully ended.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !states.isEmpty() && controller.canRelease(); }, kWaitMs));
    }

    Rig &r = rig();
    DeviceUpgradeHelper *helper = DeviceUpgradeHelper::getInstance();
    QString key;
    std::shared_ptr<sonix_sim::Chip> chip = std::make_shared<sonix_sim::Chip>();
    FakeClock clock;
    std::vector<unsigned> sleeps;
    PostDeviceRemoteInfo remote;
    VXDeviceLocalInfo local;
    VXUpgradeInfoModel model{DeviceType(kSonixCamera), 1};
    QList<int> states;
    QList<int> progress;
    LogCapture log;
};

} // namespace

TEST_F(SonixUpgradeTest, RefusedBeforeTheBurn)
{
    Fic760xDeviceRemoteInfo perModel;
    perModel.version = "1.0.9";
    struct Case
    {
        const char *what;
        VXDeviceRemoteInfo *info;
        QString localVersion;
        QList<QStringList> groups;
        QtMsgType type;
        const char *line;
    };
    // Every case must end in one failed state and its own log line. The cases are: no info; an
    // info of another remote type that the cast rejects; a local 1.0.10, which must compare as
    // newer than 1.0.9 and so rules out plain text order; no file entry; a listed file absent from
    // the folder; and a name the controller refuses with an empty path.
    const Case cases[] = {
        {"no server answer", nullptr, "1.0.8", {{"fw.bin"}}, QtCriticalMsg, "remoteInfo is null!"},
        {"an answer of the per-model document", &perModel, "1.0.8", {{"fw.bin"}}, QtCriticalMsg,
         "remoteInfo cast fail!"},
        {"the device is newer", &remote, "1.0.10", {{"fw.bin"}}, QtDebugMsg,
         "no need to upgrade, local version: \"1.0.10\" , remote version: \"1.0.9\""},
        {"no file entry", &remote, "1.0.8", {}, QtWarningMsg, "Upg info err, filePath: \"\" , fileSize: 0"},
        {"the image is missing", &remote, "1.0.8", {{"gone.bin"}}, QtWarningMsg, "gone.bin\" , fileSize: 0"},
        {"a name that leaves the folder", &remote, "1.0.8", {{"%2E%2E"}}, QtWarningMsg,
         "Upg info err, filePath: \"\" , fileSize: 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        states.clear();
        chip->calls.clear();
        local.displayVersion = c.localVersion;
        // Only fw.bin is written, so gone.bin is listed but absent.
        release(c.groups, {{"fw.bin", image(100, 3)}});
        auto controller = run(c.info);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !states.isEmpty(); }, kWaitMs));
        EXPECT_EQ(states, QList<int>{UpgradeFailed});
        EXPECT_EQ(log.count(c.type, c.line), 1);
        // Nothing runs, so the manager may let it go.
        EXPECT_TRUE(controller->canRelease());
        // The absence of any write-protection call shows the chip's flash was never touched.
        EXPECT_EQ(std::count(chip->calls.begin(), chip->calls.end(), Op::SetWriteProtectedSF), 0);
    }
}

TEST_F(SonixUpgradeTest, NoDeviceOrNoCameraControl)
{
    // A camera without a Sonix chip in the listing.
    sonix_sim::reset();
    release({{"fw.bin"}}, {{"fw.bin", image(100, 3)}});
    auto controller = run(&remote);
    // With no chip in the listing, two failed states arrive, matching the two critical lines
    // below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return states.size() == 2; }, kWaitMs));
    EXPECT_EQ(states, (QList<int>{UpgradeFailed, UpgradeFailed}));
    EXPECT_EQ(log.count(QtCriticalMsg, "getSonixCameraCtrl fail!"), 1);
    EXPECT_EQ(log.count(QtCriticalMsg, "scCtrl_ is null"), 1);
    EXPECT_TRUE(controller->canRelease());

    // No upgrading device at all.
    helper->finishUpgradeSession(UpgradeStatus::Idle);
    states.clear();
    // With the session finished, a controller built with no model and never started reports
    // failure on its own, logs the null handle and is releasable.
    SonixUpgradeController alone(nullptr);
    QObject::connect(&alone, &BaseDeviceUpgradeController::sigUpgradeStatusChanged,
                     [this](UpgradeState state) { states.append(int(state)); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !states.isEmpty(); }, kWaitMs));
    EXPECT_EQ(log.count(QtCriticalMsg, "handle is null!"), 1);
    EXPECT_TRUE(alone.canRelease());
}

TEST_F(SonixUpgradeTest, BurnsTheLastFileWithPacedErases)
{
    struct Case
    {
        const char *what;
        QString localVersion;
        qint64 eraseMs;
        std::vector<unsigned> sleeps;
    };
    // Pacing worked out: a 120 ms erase is followed by an 880 ms sleep and a 499 ms erase by 501
    // ms, each topping up to 1000 ms, while a 700 ms erase gets none. A local version equal to the
    // remote one, or an empty one, still burns.
    const Case cases[] = {
        {"quick erases are paced to a second", "1.0.8", 120, {880, 880, 880, 880}},
        {"slow erases are not", "1.0.9", 700, {}},
        {"an empty local version always burns", "", 499, {501, 501, 501, 501}},
    };
    // The image fills the flash, so the burner reports 128 steps.
    const QByteArray last = image(int(sonix_sim::kFlashSize), 7);
    // Only b2.bin, the last file of the last group, must end up in the flash; the small files are
    // there so that the choice can be seen.
    release({{"a1.bin", "a2.bin"}, {"b1.bin", "b2.bin"}},
            {{"a1.bin", image(10, 1)}, {"a2.bin", image(10, 2)}, {"b1.bin", image(10, 3)}, {"b2.bin", last}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        states.clear();
        progress.clear();
        sleeps.clear();
        chip->calls.clear();
        chip->burnProgress.clear();
        // Each case starts write-protected, so the controller must lift the protection before
        // erasing.
        chip->flashWriteProtected = true;
        // Burning only clears bits: the erased blocks take the image, the
        // rest of the flash keeps its ones.
        std::fill(chip->flash.begin(), chip->flash.end(), std::uint8_t(0xFF));
        std::fill_n(chip->flash.begin(), 0x40000, std::uint8_t(0));
        // The erase hook advances the fake clock by the case's erase time, which the controller
        // measures, logs and paces against.
        chip->onCall = [this, c](Op op) {
            if (op == Op::BlockEraseSF)
                clock.advance(c.eraseMs);
        };
        local.displayVersion = c.localVersion;
        auto controller = run(&remote);
        waitForEnd(*controller);
        EXPECT_EQ(states, QList<int>{UpgradeSucceeded});
        EXPECT_EQ(sleeps, c.sleeps);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(chip->flash.data()), last.size()), last)
            << "erased, then burnt with the last file of the last group";
        // EnumCameras calls are filtered out, because their count is not part of what is checked.
        std::vector<Op> calls;
        std::copy_if(chip->calls.begin(), chip->calls.end(), std::back_inserter(calls),
                     [](Op op) { return op != Op::EnumCameras; });
        // Protection off, four erases, the burn and a restart, in exactly this order.
        EXPECT_EQ(calls, (std::vector<Op>{Op::SetWriteProtectedSF, Op::BlockEraseSF, Op::BlockEraseSF,
                                                Op::BlockEraseSF, Op::BlockEraseSF, Op::BurnerFW, Op::Restart}));
        EXPECT_EQ(log.count(QtInfoMsg, "blockEraseSF end: 196608 , elapsedMs: " + QString::number(c.eraseMs)), 1);
        // Whole percent, truncated: the second step of 128 is 1.5625 %.
        ASSERT_EQ(progress.size(), 128);
        EXPECT_EQ(progress[1], 1);
        // The last progress value must be 100.
        EXPECT_EQ(progress.last(), 100);
    }
}

TEST_F(SonixUpgradeTest, ChipFailures)
{
    struct Case
    {
        const char *what;
        Op failing;
        int state;
        QtMsgType type;
        const char *line;
        int erases;
    };
    // Erase counts: 0 when protection stays on, so nothing is erased; 1 when the first erase
    // fails, so the rest are skipped; and all 4 before a failed burn. A failed restart after a
    // good burn still ends in success, logged at info level.
    const Case cases[] = {
        {"write protection stays", Op::SetWriteProtectedSF, UpgradeFailed, QtCriticalMsg,
         "Failed to disable serial flash write protection.", 0},
        {"an erase fails", Op::BlockEraseSF, UpgradeFailed, QtCriticalMsg, "Failed to blockEraseSF: 0", 1},
        {"the burn fails", Op::BurnerFW, UpgradeFailed, QtInfoMsg, "burnerFW ret: -1", 4},
        {"the restart fails after a good burn", Op::Restart, UpgradeSucceeded, QtInfoMsg, "restart ret: -1", 4},
    };
    // A 4 KiB image still gets four erases, as the burn and restart cases count.
    release({{"fw.bin"}}, {{"fw.bin", image(0x1000, 5)}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        states.clear();
        chip->calls.clear();
        chip->flashWriteProtected = true;
        // failing names the one operation the simulated chip fails in this case.
        chip->failing = {c.failing};
        auto controller = run(&remote);
        waitForEnd(*controller);
        EXPECT_EQ(states, QList<int>{c.state});
        EXPECT_EQ(log.count(c.type, c.line), 1);
        EXPECT_EQ(std::count(chip->calls.begin(), chip->calls.end(), Op::BlockEraseSF), c.erases);
    }
}

TEST_F(SonixUpgradeTest, HeldWhileBurning)
{
    release({{"fw.bin"}}, {{"fw.bin", image(0x1000, 5)}});
    std::mutex mutex;
    std::condition_variable changed;
    bool burning = false;
    bool go = false;
    // Holds the simulated burner until the test sets go, bounded by 30 s so a broken run cannot
    // hang. The test thread waits meanwhile, so the burn runs on another thread.
    chip->onCall = [&](Op op) {
        if (op != Op::BurnerFW)
            return;
        std::unique_lock<std::mutex> lock(mutex);
        burning = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return go; });
    };
    auto controller = run(&remote);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return burning; }));
    }
    // The controller is not releasable during the burn, and stopUpgrade does not change that.
    EXPECT_FALSE(controller->canRelease());
    controller->stopUpgrade();
    EXPECT_FALSE(controller->canRelease()) << "a burn cannot be interrupted";
    {
        std::lock_guard<std::mutex> lock(mutex);
        // go is set under the lock before the waiters are notified, so the burner's wait predicate
        // sees it.
        go = true;
    }
    changed.notify_all();
    waitForEnd(*controller);
    EXPECT_EQ(states, QList<int>{UpgradeSucceeded});

    // The burner's fractions as percentages.
    progress.clear();
    // burnProgress is a static callback that takes the controller as context. 0.996 is truncated
    // to 99, 1.0 gives 100, and a null context emits nothing, so exactly two values arrive.
    SonixUpgradeController::burnProgress(controller.get(), 0.996f);
    SonixUpgradeController::burnProgress(controller.get(), 1.0f);
    SonixUpgradeController::burnProgress(nullptr, 0.5f);
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress.size() == 2; }, kWaitMs));
    EXPECT_EQ(progress, (QList<int>{99, 100}));
}
