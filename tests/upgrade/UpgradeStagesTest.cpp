// The stages with their real drivers, and staged upgrades through the
// upgrade manager and the device upgrade helper: a camera on the real USB
// device manager whose camera chip is simulated behind the FIC760x opener,
// whose HID interface answers the upgrade handshake and carries the CSK and
// CW32 loaders on its pass-through channel, and a local firmware server.

#include "FicFixtures.h"
#include "UpgradeRig.h"
#include "app/code/controller/upgrade/Fic760xUpgradeStage.h"
#include "app/code/controller/upgrade/ListenUpgradeStage.h"
#include "app/code/controller/upgrade/MotorUpgradeStage.h"
#include "app/code/controller/upgrade/OrbiUpgradeController.h"
#include "platform/upgrade_sdk/FIC760XUpgrade/Fic760xUpgradeControl.h"
#include "support/CskLoaderEmulator.h"
#include "support/Cw32LoaderEmulator.h"
#include "support/LogCapture.h"

#include <QDir>

#include <condition_variable>
#include <mutex>
#include <optional>

using namespace upgrade_test;
using tavro::test::CskLoaderEmulator;
using tavro::test::Cw32LoaderEmulator;
using tavro::test::FakeHidBus;
using tavro::test::FakeHidDevice;
using tavro::test::FakeHidInterface;
using tavro::test::LogCapture;
using tavro::test::TempDir;
using tavro::test::makeImage;

namespace {

constexpr std::uint16_t kVendor = tavro::test::kMakerVendorId;
// Types of this test's upgrade table, which the rig's leaves free: a camera
// with one chip, and one with the camera and the audio chip.
constexpr DeviceType kSingle = DeviceType(0x00C6);
constexpr DeviceType kDual = DeviceType(0x00C7);
constexpr std::uint8_t kAccepted = 0x20;
const QString kDataDir = QStringLiteral(TAVRO_UPGRADE_DATA_DIR);

const QByteArray kCskDescriptor = "ap_flash_addr=0x0\n"
                                  "cp_flash_addr=0x100000\n"
                                  "res_flash_addr=0x200000\n"
                                  "flash_block_size=0x1000\n";

QByteArray bytes(const std::vector<uint8_t> &data)
{
    return QByteArray(reinterpret_cast<const char *>(data.data()), qsizetype(data.size()));
}

QByteArray filled(int size, int seed)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char(i * seed + 1);
    return data;
}

// Holds a thread at a point until the test lets it go.
class Gate
{
public:
    void hold()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        reached_ = true;
        holding_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(60), [this] { return open_; });
        holding_ = false;
    }
    // A thread is held right now.
    bool holding() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return holding_;
    }
    bool reached() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return reached_;
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool reached_ = false;
    bool holding_ = false;
    bool open_ = false;
};

class UpgradeStagesTest : public tavro::test::FicTest
{
protected:
    void SetUp() override
    {
        FicTest::SetUp();
        // This test's own table over the rig's server: the staged kinds with
        // the file counts of their packages.
        // Kept to the end of the process, like the catalogue that refers to it.
        static const auto *urls = new std::vector<std::string>{
            r.server.url(queryPath(kSingle, true)).toStdString(), r.server.url(queryPath(kSingle, false)).toStdString(),
            r.server.url(queryPath(kDual, true)).toStdString(), r.server.url(queryPath(kDual, false)).toStdString()};
        static const auto *table = new std::vector<UpgradeConfig>{
            {kSingle, UpgradeControllerKind::Fic760xSingle, ClientServiceKind::Post, -1, 1, (*urls)[0].c_str(),
             (*urls)[1].c_str()},
            {kDual, UpgradeControllerKind::Zeff, ClientServiceKind::Post, -1, 5, (*urls)[2].c_str(),
             (*urls)[3].c_str()}};
        SupportDeviceConfig::initSupportDeviceConfig(SupportDeviceConfig::builtInSupportDeviceTable(), *table);
        // The manager outlives the test; so does what its inhibitor records.
        static auto *inhibitorEvents = new QStringList;
        manager->setPowerInhibitor(std::make_unique<RecordingInhibitor>(inhibitorEvents));
        helper->setControllerFactory([this](DeviceType type) {
            BaseDeviceUpgradeController *controller = SupportDeviceConfig::createUpgController(type);
            made = controller;
            return controller;
        });
        setFic760xCameraOpener([this](const QString &node, FicMoniker **moniker, FicFilter **filter) {
            if (node != cameraNode)
                return -1;
            *moniker = chip.moniker();
            *filter = chip.filter();
            return 0;
        });
    }

    void TearDown() override
    {
        // A camera left listed under the same serial would be the one the
        // next test's upgrade takes, on a node no chip answers.
        QObject::disconnect(statusWatch);
        if (pluggedPid)
            unplugCamera(*pluggedPid);
        helper->finishUpgradeSession(UpgradeStatus::Idle);
        setFic760xCameraOpener({});
        Fic760xUpgradeStage::setRestartTimeoutForTest(0);
        QObject::disconnect(statusWatch);
        FicTest::TearDown();
    }

    // Plugs the camera on a fresh node whose HID interface answers the
    // upgrade handshake and carries the loaders; returns its device key.
    QString plugCamera(std::uint16_t pid)
    {
        const int n = nextNode++;
        port = "7-" + std::to_string(n);
        cameraNode = QStringLiteral("/dev/video%1").arg(n);
        r.tree.addCamera(port, kVendor, pid, "Z1", "Cam Z1", {"video" + std::to_string(n)});
        r.v4l2.addTypicalCamera(cameraNode.toStdString());
        FakeHidInterface info;
        info.path = "/dev/hidraw" + std::to_string(n);
        info.vendorId = kVendor;
        info.productId = pid;
        info.serialNumber = L"Z1";
        info.usagePage = 0x83;
        device = FakeHidBus::instance().addDevice(info);
        for (std::uint8_t chipCode : {0, 2, 3}) {
            const std::uint8_t module = std::uint8_t(0x09 | chipCode << 5);
            device->setReply({9, module, 0, 1}, {kAccepted});
            device->setReply({9, module, 0, 4}, {kAccepted});
        }
        device->setReply({9, 9, 0, 5}, {kAccepted});
        csk.attach(device);
        pluggedPid = pid;
        r.refreshUntil([&] { return r.listed(pid, "Z1"); });
        return VideoDeviceManage::generateDeviceKey(kVendor, pid, "Z1", 0);
    }

    // The camera restarts: it goes and comes back on another node.
    void restartCamera(std::uint16_t pid)
    {
        unplugCamera(pid);
        plugCamera(pid);
    }

    void unplugCamera(std::uint16_t pid)
    {
        FakeHidBus::instance().removeDevice(device->info().path);
        r.tree.removeUsbDevice(port);
        pluggedPid.reset();
        r.refreshUntil([&] { return !r.listed(pid, "Z1"); });
    }

    // A model of downloaded files, written to a temporary folder.
    void files(const QMap<QString, QByteArray> &contents)
    {
        model = std::make_unique<VXUpgradeInfoModel>(kDual, int(contents.size()));
        for (auto it = contents.begin(); it != contents.end(); ++it)
            model->addDownloadedFile(folder.write(it.key(), it.value()));
    }

    // Opens the upgrade of the camera and starts it, as the HID
    // configuration manager does.
    void startSession(const QString &key, const QString &localVersion)
    {
        ASSERT_TRUE(helper->initHandleWithID(key, false));
        VXDeviceLocalInfo local;
        local.version = localVersion;
        emit HidConfigManage::getInstance()->sigStartUpgradeFirmware(key, local);
    }

    Rig &r = rig();
    VXDeviceUpgradeManager *manager = VXDeviceUpgradeManager::getInstance();
    DeviceUpgradeHelper *helper = DeviceUpgradeHelper::getInstance();
    QPointer<BaseDeviceUpgradeController> made;
    QString cameraNode;
    std::string port;
    inline static int nextNode = 40;
    std::shared_ptr<FakeHidDevice> device;
    std::optional<std::uint16_t> pluggedPid;
    CskLoaderEmulator csk;
    TempDir folder;
    std::unique_ptr<VXUpgradeInfoModel> model;
    QStringList statuses;
    QMetaObject::Connection statusWatch =
        QObject::connect(HidConfigManage::getInstance(), &HidConfigManage::sigUpgradeStatusChanged,
                         [this](const QString &, UpgradeStatus status) { statuses.append(QString::number(int(status))); });
    LogCapture log;
};

} // namespace

TEST_F(UpgradeStagesTest, CameraChipStageFileMatchAndRestartWatchdog)
{
    plugCamera(std::uint16_t(kSingle));
    ASSERT_TRUE(helper->initHandleWithID(VideoDeviceManage::generateDeviceKey(kVendor, std::uint16_t(kSingle), "Z1", 0),
                                         false));
    struct Case
    {
        const char *what;
        QStringList names; // the image is the first
        bool backInTime;
    };
    const Case cases[] = {
        {"a fic762 image when there is no fic760 one", {"cam_fic7620.img", "notes.txt"}, true},
        {"the match ignores case", {"CAM_FIC760.IMG", "other_fic762.img"}, true},
        {"back after the watchdog", {"cam_fic760.img"}, false},
    };
    int seed = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> part = tavro::test::pattern(0x1000, std::uint8_t(++seed));
        QMap<QString, QByteArray> contents;
        for (const QString &name : c.names)
            contents[name] = name == c.names.first() ? bytes(makeImage(0x7620, 9, {{0, part}})) : "something else";
        files(contents);
        Fic760xUpgradeStage::setRestartTimeoutForTest(c.backInTime ? 0 : 1);

        Fic760xUpgradeStage stage(nullptr, -1);
        QSignalSpy completed(&stage, &UpgradeStage::sigCompleted);
        QSignalSpy restart(&stage, &UpgradeStage::sigWaitingForRestart);
        stage.setNeed(true);
        ASSERT_TRUE(stage.init(model.get()));
        stage.startImmediately();
        EXPECT_TRUE(stage.isRunning()) << "the transfer counts as running";
        // The camera was found by its node and took the image.
        ASSERT_TRUE(QTest::qWaitFor([&] { return restart.size() == 1; }, kWaitMs));
        EXPECT_TRUE(std::equal(part.begin(), part.end(), chip.flash.begin()));
        EXPECT_TRUE(stage.isRunning()) << "the restart is awaited";
        if (c.backInTime) {
            stage.onDeviceRestartComplete();
            ASSERT_EQ(completed.size(), 1);
            EXPECT_TRUE(completed[0][0].toBool());
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return completed.size() == 1; }, kWaitMs));
            EXPECT_FALSE(completed[0][0].toBool());
            EXPECT_EQ(log.count(QtCriticalMsg, "upgrade failed: device restart timeout!"), 1);
            stage.onDeviceRestartComplete();
            EXPECT_EQ(completed.size(), 1) << "a late restart is ignored";
        }
        EXPECT_FALSE(stage.isRunning());
    }

    // Not needed: done at once, nothing flashed.
    chip.transfers.clear();
    Fic760xUpgradeStage idle(nullptr, -1);
    QSignalSpy completed(&idle, &UpgradeStage::sigCompleted);
    ASSERT_TRUE(idle.init(model.get()));
    idle.startImmediately();
    ASSERT_EQ(completed.size(), 1);
    EXPECT_TRUE(completed[0][0].toBool());
    EXPECT_TRUE(chip.flashWrites().empty());
}

TEST_F(UpgradeStagesTest, EveryStageKindReportsItsStopOnce)
{
    // Idle: every stage at once, the controller once.
    {
        OrbiUpgradeController orbi(nullptr, -1, 2);
        QSignalSpy released(&orbi, &BaseDeviceUpgradeController::sigReadyReleaseSelf);
        QList<std::shared_ptr<QSignalSpy>> stops;
        for (UpgradeStage *stage : orbi.findChildren<UpgradeStage *>())
            stops.append(std::make_shared<QSignalSpy>(stage, &UpgradeStage::sigStopComplete));
        ASSERT_EQ(stops.size(), 3);
        orbi.stopUpgrade();
        orbi.stopUpgrade();
        for (const auto &spy : stops)
            EXPECT_EQ(spy->size(), 1);
        EXPECT_EQ(released.size(), 1);
    }

    // Running: the audio chip's and the motor MCU's drivers are stopped in
    // the middle of their burn and report once they have left it.
    const QString key = plugCamera(std::uint16_t(kDual));
    ASSERT_TRUE(helper->initHandleWithID(key, false));
    Cw32LoaderEmulator mcu("CW32F030");
    auto shipped = [](const QString &name) {
        QFile file(kDataDir + "/" + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    files({{"csk_ap.bin", filled(10000, 3)},
           {"csk_cp.bin", filled(10000, 5)},
           {"csk_res.bin", filled(10000, 7)},
           {"firmware_config.ini", kCskDescriptor},
           {"app.hex", shipped("mcu_app_100.hex")},
           {"flash_info.ini", shipped("cw32_flash_info.ini")}});
    struct Case
    {
        const char *what;
        bool motor;
    };
    for (const Case &c : {Case{"audio chip", false}, Case{"motor MCU", true}}) {
        SCOPED_TRACE(c.what);
        Gate gate;
        std::unique_ptr<UpgradeStage> stage;
        if (c.motor) {
            csk.detach();
            mcu.attach(device);
            mcu.setCommandObserver([&gate](std::uint8_t) { gate.hold(); });
            stage = std::make_unique<MotorUpgradeStage>(nullptr, 1);
        } else {
            csk.setCommandObserver([&gate](std::uint8_t) { gate.hold(); });
            stage = std::make_unique<ListenUpgradeStage>(nullptr, 1);
        }
        QSignalSpy completed(stage.get(), &UpgradeStage::sigCompleted);
        QSignalSpy stopped(stage.get(), &UpgradeStage::sigStopComplete);
        // The device's acknowledgement of the chip start triggers the stage.
        QObject::connect(helper, &DeviceUpgradeHelper::sigStartUpgradeIC, stage.get(), [&](UpgradeICType type) {
            if (stage->acceptsIC(type))
                stage->trigger();
        });
        stage->setNeed(true);
        ASSERT_TRUE(stage->init(model.get()));
        stage->arm();
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, kWaitMs));
        EXPECT_TRUE(stage->isRunning());
        stage->stop();
        EXPECT_EQ(stopped.size(), 0) << "the burn has not ended yet";
        gate.open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return stopped.size() == 1; }, kWaitMs));
        QTest::qWait(50);
        EXPECT_EQ(stopped.size(), 1);
        EXPECT_TRUE(completed.isEmpty()) << "a stopped stage does not complete";
        EXPECT_FALSE(stage->isRunning());
        stage->stop();
        EXPECT_EQ(stopped.size(), 1);
        helper->restartHIDThread(false);
    }
}

// The user stops between the worker's start and the audio chip's trigger:
// the camera is not put into its sub-chip upgrade, which no run would end,
// and the stage reports the stop, not a failure.
TEST_F(UpgradeStagesTest, AStopBeforeTheAudioChipsTriggerSendsTheCameraNothing)
{
    const QString key = plugCamera(std::uint16_t(kDual));
    ASSERT_TRUE(helper->initHandleWithID(key, false));
    files({{"csk_ap.bin", filled(10000, 3)},
           {"csk_res.bin", filled(10000, 7)},
           {"firmware_config.ini", kCskDescriptor}});
    const auto triggered = [&] {
        const auto written = device->writtenReports();
        return std::any_of(written.begin(), written.end(), [](const tavro::test::HidBytes &report) {
            return report.size() >= 4 && report[0] == 9 && report[1] == 0x49 && report[2] == 0 && report[3] == 1;
        });
    };
    ListenUpgradeStage stage(nullptr, 1);
    QSignalSpy completed(&stage, &UpgradeStage::sigCompleted);
    QSignalSpy stopped(&stage, &UpgradeStage::sigStopComplete);
    stage.setNeed(true);
    ASSERT_TRUE(stage.init(model.get()));
    stage.stop();
    EXPECT_EQ(stopped.size(), 1);
    stage.arm();
    const QString notSent = QStringLiteral("csk upgrade stopped before its trigger, nothing sent to the device");
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.count(QtInfoMsg, notSent) == 1 || triggered(); }, kWaitMs));
    // What the worker had queued for the device has been handed on.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(triggered());
    EXPECT_TRUE(csk.requests().empty());
    EXPECT_EQ(stopped.size(), 1);
    EXPECT_TRUE(completed.isEmpty());
    EXPECT_FALSE(stage.isRunning());
}

TEST_F(UpgradeStagesTest, AStopDuringTheCameraChipTransferWaitsForItWithoutBlocking)
{
    const QString key = plugCamera(std::uint16_t(kSingle));
    const QByteArray image = bytes(makeImage(0x7620, 9, {{0, tavro::test::pattern(0x1000, 9)}}));
    r.answer(kSingle, release(r.server, "2.0.0", {{"cam_fic760.img", image}}));
    QSignalSpy answered(manager, &VXDeviceUpgradeManager::sigRemoteInfoUpdated);
    manager->queryRemoteVer(kSingle, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answered.isEmpty(); }, kWaitMs));

    Gate gate;
    chip.intercept = [&gate](const FicKsPropertyNode &request, void *, uint32_t, uint32_t *) -> std::optional<int32_t> {
        if (request.id == FIC_SEL_XFER_DATA)
            gate.hold();
        return std::nullopt;
    };
    startSession(key, "1.0.0");
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, kWaitMs));
    ASSERT_TRUE(made);

    // The user cancels while the chip is being written: the GUI thread goes
    // on at once, the controller stays until the transfer is over.
    emit HidConfigManage::getInstance()->sigCancelUpgradeFirmware(key);
    EXPECT_EQ(log.count(QtInfoMsg, "stop upgrade contorller!"), 2);
    EXPECT_TRUE(gate.holding()) << "the stop did not wait for the transfer";
    QTest::qWait(20);
    EXPECT_TRUE(made);
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return made.isNull(); }, kWaitMs));
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_FALSE(chip.flashWrites().empty());
}

TEST_F(UpgradeStagesTest, ZeffUpgradeEndToEnd)
{
    struct Case
    {
        const char *what;
        bool wrongMd5;
        QString status;
    };
    const QByteArray ap = filled(10000, 3);
    const QByteArray camera = bytes(makeImage(0x7620, 9, {{0, tavro::test::pattern(0x1000, 4)}}));
    const QList<QPair<QString, QByteArray>> package = {{"zeff_fic760.img", camera},
                                                      {"csk_ap.bin", ap},
                                                      {"csk_cp.bin", filled(10000, 5)},
                                                      {"csk_res.bin", filled(10000, 7)},
                                                      {"firmware_config.ini", kCskDescriptor}};
    r.answer(kDual, release(r.server, "2.0.0/2.0.0", package));
    QSignalSpy answered(manager, &VXDeviceUpgradeManager::sigRemoteInfoUpdated);
    manager->queryRemoteVer(kDual, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answered.isEmpty(); }, kWaitMs));
    QSignalSpy progress(HidConfigManage::getInstance(), &HidConfigManage::sigUpgradeProgressChanged);

    for (const Case &c : {Case{"burnt and verified", false, "2"}, Case{"the audio chip's sum is wrong", true, "3"}}) {
        SCOPED_TRACE(c.what);
        statuses.clear();
        progress.clear();
        std::fill(chip.flash.begin(), chip.flash.begin() + 0x1000, std::uint8_t(0));
        const QString key = plugCamera(std::uint16_t(kDual));
        csk.setWrongMd5(c.wrongMd5);
        startSession(key, "1.0.0/1.0.0/1.0.0");

        // The camera chip is flashed, then the camera restarts.
        ASSERT_TRUE(QTest::qWaitFor([&] { return VXDeviceUpgradeManager::isWaitingRestart(); }, kWaitMs));
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(chip.flash.data()), 0x1000),
                  bytes(tavro::test::pattern(0x1000, 4)));
        restartCamera(std::uint16_t(kDual));

        // The device accepts the audio chip's start, the chip is burnt.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !statuses.isEmpty(); }, kWaitMs));
        EXPECT_EQ(statuses, QStringList{c.status});
        const auto written = device->writtenReports();
        const bool finishSent = std::any_of(written.begin(), written.end(), [](const tavro::test::HidBytes &report) {
            return report.size() >= 4 && report[0] == 9 && report[1] == 9 && report[2] == 0 && report[3] == 5;
        });
        EXPECT_EQ(finishSent, !c.wrongMd5);
        if (!c.wrongMd5) {
            EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(csk.flash(0, std::size_t(ap.size())).data()),
                                 ap.size()),
                      ap);
            EXPECT_EQ(progress.last()[1].toInt(), 100);
        }
        // The manager lets the controller go.
        ASSERT_TRUE(QTest::qWaitFor([&] { return made.isNull(); }, kWaitMs));
        unplugCamera(std::uint16_t(kDual));
    }
}
