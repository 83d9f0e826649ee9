// The UART upgrade controllers: the plans they make of a firmware package,
// the wait for the serial link, and whole upgrades through the upgrade
// manager and the device upgrade helper against a device on a pty.

#include "UpgradeRig.h"
#include "app/code/controller/upgrade/G9403UpgradeController.h"
#include "app/code/controller/upgrade/UartUpgradeFsm.h"
#include "app/code/controller/upgrade/V2SingleUpgradeController.h"
#include "frameworks/qt/device/usb_device/UsbUartCtrl.h"
#include "frameworks/upgrade/base/PostDeviceClientSevice.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "support/PtyPair.h"
#include "support/UartUpgradeDevice.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

using namespace upgrade_test;
using tavro::test::FakeClock;
using tavro::test::LogCapture;
using tavro::test::PtyPair;
using tavro::test::spinUntil;
using tavro::test::UartUpgradeDevice;

namespace {

constexpr DeviceType kMulti = kWireless; // pid 0xDD
constexpr int kAccepted = 0x20;

// A package file: its kind and partition name, its name on disk, its bytes,
// and the version of its group.
struct PackageFile
{
    QString name;
    QString diskName;
    QByteArray content;
    QString version = QStringLiteral("2.0");
};

// A release answer with one firmware group per file, files served by server.
QByteArray releaseOf(LocalHttpServer &server, const QString &version, const QList<PackageFile> &files)
{
    QJsonArray groups;
    int group = 1;
    for (const PackageFile &file : files) {
        server.on("/files/" + file.diskName, HttpResponse::bytes(file.content));
        const QJsonObject item{{"name", file.name},
                               {"url", server.url("/files/" + file.diskName)},
                               {"md5", QString(md5Of(file.content))}};
        groups.append(QJsonObject{{"group", group++}, {"version", file.version}, {"list", QJsonArray{item}}});
    }
    const QJsonObject data{{"display_version", version},
                           {"release_notes_i18n", QJsonObject{{"en", "notes"}}},
                           {"firmwares", groups}};
    return QJsonDocument(QJsonObject{{"code", 0}, {"data", data}}).toJson(QJsonDocument::Compact);
}

// The reports written to the device that belong to the upgrade: the
// upgrade start and the version record.
QList<QByteArray> upgradeReports(const std::vector<tavro::test::HidBytes> &written)
{
    QList<QByteArray> out;
    for (const auto &report : written) {
        const QByteArray bytes(reinterpret_cast<const char *>(report.data()), qsizetype(report.size()));
        if (bytes.startsWith(QByteArray::fromHex("09090000")) || bytes.startsWith(QByteArray::fromHex("0901000d")))
            out.append(bytes);
    }
    return out;
}

// --- plans ----------------------------------------------------------------------

// A controller of the road whose plan the test reads; made without an
// upgrading device, so it has no link and no machine.
template <class Controller>
class PlanProbe : public Controller
{
public:
    PlanProbe()
        : Controller(nullptr)
    {
    }

    bool plan(VXUpgradeInfoModel *model)
    {
        this->model_ = model;
        this->remoteInfo_ = dynamic_cast<PostDeviceRemoteInfo *>(model->getRemoteInfo());
        return this->parseModelInfo();
    }

    // "target:id,id target:..." in plan order.
    QString targets() const
    {
        QStringList out;
        for (qsizetype i = 0; i < this->targetList_.size(); ++i) {
            QStringList ids;
            for (const UpgPartitionInfo &info : this->partitionList_.at(i))
                ids.append(QString::number(info.id));
            out.append(QStringLiteral("%1:%2").arg(this->targetList_.at(i)).arg(ids.join(',')));
        }
        return out.join(' ');
    }

    using Controller::partitionList_;
    using Controller::targetCount_;
};

struct Group
{
    QString version;
    QStringList names;
};

// The remote record of groups whose files lie at /files/<name>.bin.
std::unique_ptr<PostDeviceRemoteInfo> remoteOf(const QList<Group> &groups)
{
    auto remote = std::make_unique<PostDeviceRemoteInfo>();
    remote->version = "2.0.0";
    for (const Group &group : groups) {
        FirmwareItem item;
        item.version = group.version;
        for (const QString &name : group.names)
            item.list.append({name, "http://127.0.0.1:1/files/" + name + ".bin?sig=1", "md5-" + name});
        remote->firmwares.append(item);
    }
    return remote;
}

// A file as the manager's download leaves it.
void writeCachedFirmware(const QString &name, const QByteArray &content)
{
    const QString folder = VXDeviceUpgradeManager::firmwareCacheDir();
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

TEST(UartUpgradePlans, SingleImage)
{
    LogCapture log;
    const QString folder = VXDeviceUpgradeManager::firmwareCacheDir();
    writeCachedFirmware("img.bin", "1234567");

    struct Case
    {
        const char *what;
        QList<Group> groups;
        bool accepted;
        const char *log;
    };
    const QList<Case> cases = {
        {"two groups", {{"2.0", {"img"}}, {"2.0", {"img"}}}, false, "firmwareItems size is not 1, size: 2"},
        {"one group of two files", {{"2.0", {"img", "other"}}}, false, "ctrlItems size is not 1, size: 2"},
        {"one file", {{"2.0", {"img"}}}, true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PlanProbe<V2SingleUpgradeController> probe;
        EXPECT_TRUE(probe.canRelease()) << "no device: nothing runs";
        const auto remote = remoteOf(c.groups);
        VXUpgradeInfoModel model(kSingleImage, 1);
        model.setRemoteInfo(remote.get());
        EXPECT_EQ(probe.plan(&model), c.accepted);
        if (c.log) {
            EXPECT_EQ(log.count(QtCriticalMsg, c.log), 1);
            continue;
        }
        EXPECT_EQ(probe.targets(), "1:0");
        EXPECT_EQ(probe.targetCount_, 1);
        const UpgPartitionInfo &info = probe.partitionList_.at(0).at(0);
        EXPECT_EQ(info.filePath, folder + "img.bin");
        EXPECT_EQ(info.fileName, "img.bin");
        EXPECT_EQ(info.md5, "md5-img");
        EXPECT_EQ(info.fileSize, 7);
    }
}

TEST(UartUpgradePlans, MultiPartitionTargetsByKind)
{
    struct Case
    {
        const char *what;
        QString localVersion;
        QList<Group> groups;
        bool accepted;
        QString targets;
    };
    const QList<Case> cases = {
        {"four-part local version", "1.0/1.0/1.0/1.0", {{"2.0", {"image_kernel"}}}, false, ""},
        {"kinds in order, equal versions skipped, a newer device part still a target, ai sorted",
         "1.0/1.0/1.0/1.0/1.0",
         {{"1.0", {"image_kernel", "image_vendor"}},
          {"2.0", {"ble_app"}},
          {"2.0", {"ai_res", "foo_app", "ai_ap", "ai_odd"}},
          {"0.9", {"motor_info", "motor_project"}},
          {"2.0", {"power_app"}}},
         true, "2:0,3 3:0,1 4:0 6:0"},
        {"an empty part compared like any other", "1.0//1.0/1.0/1.0", {{"", {"ai_cp"}}, {"2.0", {"power_app"}}},
         true, "4:0"},
        {"an empty part against a version", "1.0//1.0/1.0/1.0", {{"2.0", {"ai_cp"}}}, true, "2:2"},
        {"a kind without a known suffix is a target with no partition", "1.0/1.0/1.0/1.0/1.0",
         {{"2.0", {"image_rootfs"}}}, true, "1:"},
        {"the kind's last file decides", "1.0/1.0/1.0/1.0/1.0", {{"2.0", {"motor_info"}}, {"1.0", {"motor_project"}}},
         true, ""},
        {"all up to date", "1.0/2.0/3.0/4.0/5.0",
         {{"1.0", {"image_kernel"}}, {"2.0", {"ai_ap"}}, {"3.0", {"motor_info"}}, {"4.0", {"power_app"}},
          {"5.0", {"ble_app"}}},
         true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        PlanProbe<G9403UpgradeController> probe;
        const auto remote = remoteOf(c.groups);
        VXUpgradeInfoModel model(kMulti, 1);
        model.setRemoteInfo(remote.get());
        VXDeviceLocalInfo local;
        local.version = c.localVersion;
        model.setLocalInfo(local);
        EXPECT_EQ(probe.plan(&model), c.accepted);
        EXPECT_EQ(probe.targets(), c.targets);
        EXPECT_EQ(log.count(QtCriticalMsg, "LocalVersion not ok"), c.accepted ? 0 : 1);
    }
}

TEST(UartUpgradePlans, StripPartitionPrefix)
{
    const QList<QPair<QString, QString>> cases = {
        {"", ""},
        {"kernel.bin", "kernel.bin"},
        {"fw_kernel.bin", "fw_kernel.bin"},
        {"fw_v2_kernel.bin", "kernel.bin"},
        {"fw_v2_ai_res.bin", "ai_res.bin"},
        {"fw_v2_", ""},
        {"__x", "x"},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(G9403UpgradeController::stripPartitionPrefix(name), expected) << name.toStdString();
}

// --- with an upgrading device ----------------------------------------------------

class UartUpgradeControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rowOverrides()[kMulti] = {UpgradeControllerKind::G9403, 3};
        rowOverrides()[kSingleImage] = {UpgradeControllerKind::V2Single, 1};
        // The rig's fakes before the singletons that use them, so that they
        // outlive them at exit.
        r = &rig();
        r->manager();
        helper = DeviceUpgradeHelper::getInstance();
        // The catalogue's controllers, remembered.
        helper->setControllerFactory([this](DeviceType type) {
            BaseDeviceUpgradeController *made = SupportDeviceConfig::createUpgController(type);
            controller = made;
            return made;
        });
        ASSERT_TRUE(pty.isValid());
        UsbUartCtrl::setPortLocator([this] {
            ++locatorCalls;
            const QDeadlineTimer deadline(10000);
            while (holdLink.load() && !deadline.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return ports;
        });
        statusWatch = QObject::connect(HidConfigManage::getInstance(), &HidConfigManage::sigUpgradeStatusChanged,
                                       [this](const QString &, UpgradeStatus status) { statuses.append(int(status)); });
        progressWatch =
            QObject::connect(HidConfigManage::getInstance(), &HidConfigManage::sigUpgradeProgressChanged,
                             [this](const QString &, int progress) {
                                 progresses.append(progress);
                                 // What the device had done when the report arrived.
                                 reached.append({device.data().size(), int(device.sentIds.count(kTargetResult))});
                             });
    }

    void TearDown() override
    {
        holdLink.store(false);
        QObject::disconnect(statusWatch);
        QObject::disconnect(progressWatch);
        UsbUartCtrl::setPortLocator({});
    }

    // Plugs the device, points the link at the pty and opens the session.
    QString open(DeviceType type, const std::string &serial)
    {
        const QString key = r->plug(std::uint16_t(type), serial);
        ports = {UsbUartPortInfo{pty.path(), tavro::test::kMakerVendorId, std::uint16_t(type),
                                 QString::fromStdString(serial)}};
        EXPECT_TRUE(helper->initHandleWithID(key, false));
        return key;
    }

    // Starts the upgrade as the firmware page does and waits for its end.
    void upgrade(const QString &key, const QString &version, const QString &displayVersion)
    {
        VXDeviceLocalInfo local;
        local.version = version;
        local.displayVersion = displayVersion;
        emit HidConfigManage::getInstance()->sigStartUpgradeFirmware(key, local);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !statuses.isEmpty(); }, kWaitMs));
        // The manager releases the controller at the end.
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller.isNull(); }, kWaitMs));
    }

    // One report per step, in order. A report sends the progress of when
    // its task runs, so on a busy machine it may already carry a later
    // step's value, never an earlier one; and never more than the device
    // had done when it arrived: the bytes it read (and the one chunk the
    // host may have sent since, as it sends the next only once the last is
    // acknowledged) for the first half, the targets whose results it sent
    // for the second.
    void expectProgressSteps(const QList<int> &steps, qsizetype totalBytes, int targets) const
    {
        ASSERT_EQ(progresses.size(), steps.size()) << ::testing::PrintToString(progresses);
        ASSERT_EQ(reached.size(), progresses.size());
        for (qsizetype i = 0; i < steps.size(); ++i) {
            EXPECT_TRUE(steps.mid(i).contains(progresses[i])) << "report " << i << ": " << progresses[i];
            if (i > 0) {
                EXPECT_GE(progresses[i], progresses[i - 1]) << "report " << i;
            }
            const auto [received, results] = reached[i];
            const int most = results > 0
                                 ? 50 + results * 50 / targets
                                 : int(std::min<qsizetype>(totalBytes, received + UartUpgradeFsm::kChunkSize) * 50
                                       / totalBytes);
            EXPECT_LE(progresses[i], most) << "report " << i << " ahead of the device: " << received
                                           << " bytes read, " << results << " target results sent";
        }
        EXPECT_EQ(progresses.last(), steps.last());
    }

    // The device's frame that carries a target's result.
    static constexpr int kTargetResult = 6;

    Rig *r = nullptr;
    DeviceUpgradeHelper *helper = nullptr;
    QPointer<BaseDeviceUpgradeController> controller;
    PtyPair pty;
    UartUpgradeDevice device{pty};
    QList<UsbUartPortInfo> ports;
    std::atomic<int> locatorCalls{0};
    std::atomic<bool> holdLink{false};
    QList<int> statuses;
    QList<int> progresses;
    // Per report: the data bytes the device had read and the target
    // results it had sent.
    QList<std::pair<qsizetype, int>> reached;
    QMetaObject::Connection statusWatch;
    QMetaObject::Connection progressWatch;
    LogCapture log;
};

TEST_F(UartUpgradeControllerTest, MultiPartitionUpgradeThroughHidAndTheLink)
{
    r->answer(kMulti, releaseOf(r->server, "2.0.0",
                                {{"image_kernel", "fw_v2_kernel.bin", QByteArray(1000, 'k')},
                                 {"ai_ap", "fw_v2_ap.bin", QByteArray(1000, 'a')},
                                 {"motor_project", "fw_v2_project.bin", QByteArray(1000, 'm')}}));
    r->queryAndWait(kMulti);
    const QString key = open(kMulti, "G1");
    const auto hid = r->hidDevices.at("G1");
    hid->setReply({9, 9, 0, 0}, {kAccepted});
    hid->setReply({9, 1, 0, 13}, {kAccepted});

    upgrade(key, "1.0/1.0/1.0/1.0/1.0", "1.0.0");
    EXPECT_EQ(statuses, QList<int>{2});
    expectProgressSteps({16, 33, 50, 66, 83, 100}, 3000, 3);

    // Over HID: the upgrade start, then the version record once the last
    // target is done.
    const QList<QByteArray> written = upgradeReports(hid->writtenReports());
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written[0].left(4), QByteArray::fromHex("09090000"));
    EXPECT_EQ(written[1].left(4), QByteArray::fromHex("0901000d"));
    EXPECT_EQ(written[1].indexOf("2.0.0"), 8);

    // Over the link, with the names after their prefixes.
    EXPECT_EQ(device.ids(), (QList<int>{0, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 5}));
    QStringList names;
    QList<int> targets;
    for (const auto &frame : device.frames) {
        if (!frame.bulk && frame.id == 2)
            names.append(QString::fromUtf8(frame.payload.mid(6)));
        if (!frame.bulk && frame.id == 1)
            targets.append(frame.payload.at(0));
    }
    EXPECT_EQ(names, (QStringList{"kernel.bin", "ap.bin", "project.bin"}));
    EXPECT_EQ(targets, (QList<int>{1, 2, 3}));
    EXPECT_EQ(device.data(), QByteArray(1000, 'k') + QByteArray(1000, 'a') + QByteArray(1000, 'm'));
}

TEST_F(UartUpgradeControllerTest, SingleImageUpgradeThroughTheLink)
{
    const QByteArray image(5000, 's');
    r->answer(kSingleImage, releaseOf(r->server, "2.0.0", {{"main", "fw_v2_main.bin", image}}));
    r->queryAndWait(kSingleImage);
    const QString key = open(kSingleImage, "S1");
    // A repeated answer arrives when the machine has moved on: ignored.
    device.twice = {1};

    upgrade(key, "1.0", "1.0.0");
    EXPECT_EQ(statuses, QList<int>{2});
    EXPECT_EQ(log.count(QtWarningMsg, "onAckStartUpgradeTarget Not From"), 1);
    expectProgressSteps({20, 40, 50, 100}, image.size(), 1);
    EXPECT_TRUE(upgradeReports(r->hidDevices.at("S1")->writtenReports()).isEmpty())
        << "no HID command, no version record";
    EXPECT_EQ(device.ids(), (QList<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(QString::fromUtf8(device.frames[2].payload.mid(6)), "fw_v2_main.bin") << "the name unchanged";
    EXPECT_EQ(device.data(), image);
}

TEST_F(UartUpgradeControllerTest, RefusalsAndFailuresEndTheSessionAndReleaseTheController)
{
    r->answer(kMulti, releaseOf(r->server, "2.0.0",
                                {{"image_kernel", "k.bin", "k"}, {"ai_ap", "a.bin", "a"}, {"ble_app", "b.bin", "b"}}));
    r->queryAndWait(kMulti);
    const QString key = open(kMulti, "G2");
    const auto hid = r->hidDevices.at("G2");
    hid->setReply({9, 9, 0, 0}, {kAccepted});
    hid->setReply({9, 1, 0, 13}, {kAccepted});

    struct Case
    {
        const char *what;
        QString version;
        QString displayVersion;
        std::function<void()> device;
        const char *log;
    };
    const QList<Case> cases = {
        {"four-part local version", "1/2/3/4", "", [] {}, "LocalVersion not ok"},
        {"the device is newer", "1/2/3/4/5", "2.0.10", [] {}, "no need to upgrade, local version:"},
        {"a refused target", "1/2/3/4/5", "2.0.0", [this] { device.targetStatus[2] = 0x21; }, nullptr},
        {"the link does not open", "1/2/3/4/5", "", [this] { ports.clear(); }, "resCreateSig err"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        statuses.clear();
        c.device();
        ASSERT_TRUE(helper->initHandleWithID(key, false));
        upgrade(key, c.version, c.displayVersion);
        EXPECT_EQ(statuses, QList<int>{3});
        if (c.log) {
            EXPECT_GE(log.count(QtDebugMsg, c.log) + log.count(QtCriticalMsg, c.log), 1);
        }
    }
}

// The 10000 ms wait for the link, on the fake clock; the controller made
// and started as the manager would.
TEST_F(UartUpgradeControllerTest, TheLinkGetsTenSecondsToOpen)
{
    open(kSingleImage, "S2");
    writeCachedFirmware("img.bin", "image");
    const auto remote = remoteOf({{"2.0", {"img"}}});
    VXUpgradeInfoModel model(kSingleImage, 1);
    model.setRemoteInfo(remote.get());
    FakeClock clock;
    device.silent = {0};

    struct Case
    {
        const char *what;
        qint64 answerAfterMs;
        bool starts;
    };
    const QList<Case> cases = {{"answer at 9900 ms", 9900, true}, {"no answer within 10000 ms", 10001, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto *single = new V2SingleUpgradeController(nullptr);
        QSignalSpy reports(single, &BaseDeviceUpgradeController::sigUpgradeStatusChanged);
        holdLink.store(true);
        const int calls = locatorCalls.load();
        ASSERT_TRUE(single->initUpgradeModel(&model));
        single->startUpgradeDevice();
        ASSERT_TRUE(QTest::qWaitFor([&] { return locatorCalls.load() == calls + 1; }, kWaitMs));
        // Exactly the limit does not run out.
        clock.advance(qMin<qint64>(c.answerAfterMs, 10000));
        QTest::qWait(350);
        EXPECT_EQ(reports.size(), 0);
        if (!c.starts) {
            clock.advance(c.answerAfterMs - 10000);
            ASSERT_TRUE(QTest::qWaitFor([&] { return reports.size() == 1; }, kWaitMs));
            EXPECT_EQ(reports[0][0].value<UpgradeState>(), UpgradeFailed);
            EXPECT_EQ(log.count(QtInfoMsg, "Wait uart create timeout."), 1);
            EXPECT_TRUE(single->canRelease());
        }
        // The link answers now.
        const qsizetype framesBefore = device.frames.size();
        holdLink.store(false);
        if (c.starts) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return reports.size() == 1; }, kWaitMs));
            EXPECT_EQ(reports[0][0].value<UpgradeState>(), UpgradeStarted);
            ASSERT_TRUE(spinUntil([&] { return device.frames.size() == framesBefore + 1; }));
            EXPECT_EQ(device.frames.last().id, 0);
            EXPECT_FALSE(single->canRelease());
        } else {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return log.count(QtWarningMsg, "uart create result after the upgrade ended ignored") == 1; },
                kWaitMs));
            QTest::qWait(100);
            EXPECT_EQ(device.frames.size(), framesBefore) << "a late answer starts nothing";
            EXPECT_EQ(reports.size(), 1);
        }
        delete single;
    }

    // The multi-partition controller opens the link for the main chip only,
    // after asking the device over HID.
    auto *multi = new G9403UpgradeController(nullptr);
    QSignalSpy hid(multi, &BaseDeviceUpgradeController::sigSendHidCmd);
    const int calls = locatorCalls.load();
    multi->startUpgradeDevice();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hid.size() == 1; }, kWaitMs));
    EXPECT_EQ(hid[0][0].toByteArray().left(4), QByteArray::fromHex("09090000"));
    EXPECT_EQ(hid[0][1].toInt(), 32);
    multi->startUpgradeIC(CskIC);
    multi->startUpgradeIC(MotorIC);
    QTest::qWait(100);
    EXPECT_EQ(locatorCalls.load(), calls);
    multi->startUpgradeIC(MainIC);
    ASSERT_TRUE(QTest::qWaitFor([&] { return locatorCalls.load() == calls + 1; }, kWaitMs));
    delete multi;
}

// A link thread that does not come back (here: stuck looking for its port)
// holds the destruction up for the port's wait and the thread's, no longer;
// the link is released once the thread does end.
TEST_F(UartUpgradeControllerTest, DestructionWaitsForAStuckLinkWithinItsBound)
{
    struct Single : V2SingleUpgradeController
    {
        using V2SingleUpgradeController::V2SingleUpgradeController;
        QThread *linkThread() const { return threadMy_; }
    };
    open(kSingleImage, "S3");
    writeCachedFirmware("img.bin", "image");
    const auto remote = remoteOf({{"2.0", {"img"}}});
    VXUpgradeInfoModel model(kSingleImage, 1);
    model.setRemoteInfo(remote.get());

    auto *single = new Single(nullptr);
    const QPointer<QThread> thread = single->linkThread();
    ASSERT_FALSE(thread.isNull());
    holdLink.store(true);
    const int calls = locatorCalls.load();
    ASSERT_TRUE(single->initUpgradeModel(&model));
    single->startUpgradeDevice();
    ASSERT_TRUE(QTest::qWaitFor([&] { return locatorCalls.load() == calls + 1; }, kWaitMs));

    QElapsedTimer elapsed;
    elapsed.start();
    delete single;
    EXPECT_LT(elapsed.elapsed(),
              UartUpgradeController::kPortCloseWaitMs + UartUpgradeController::kThreadStopWaitMs + 1500);
    EXPECT_EQ(log.count(QtCriticalMsg, "uart thread not stopped after"), 1);

    holdLink.store(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return thread.isNull(); }, kWaitMs));
}

} // namespace
