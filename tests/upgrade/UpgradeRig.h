#pragma once

// The firmware upgrade as the program runs it: the catalogue's factories
// installed by the start-up step, an upgrade table whose firmware queries go
// to a local HTTP server, the real USB device manager over simulated cameras,
// and a controller that records what the manager does with it.
//
// The USB device manager and the upgrade singletons live until the process
// ends, so the simulated devices and the server do too.

#include "FirmwareReports.h"
#include "app/code/LifecycleSteps.h"
#include "app/code/SupportDeviceConfig.h"
#include "app/code/controller/upgrade/DeviceUpgradeHelper.h"
#include "app/code/model/device/HidConfigManage.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "frameworks/upgrade/base/BaseDeviceUpgradeController.h"
#include "frameworks/upgrade/base/PowerInhibitor.h"
#include "frameworks/upgrade/base/VXDeviceUpgradeManager.h"
#include "frameworks/upgrade/base/VXUpgradeInfoModel.h"
#include "support/FakeV4l2Device.h"
#include "support/LocalHttpServer.h"
#include "support/PluggedUsbDevices.h"
#include "support/SysfsTree.h"
#include "support/fake_hidapi/FakeHid.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace upgrade_test {

using tavro::test::HttpResponse;
using tavro::test::LocalHttpServer;
using tavro::test::md5Of;

constexpr int kWaitMs = 20000;

// Types of the test upgrade table: each needs two files and asks the v3
// query of its own path.
constexpr DeviceType kZeff = DeviceType(0x00C8);
constexpr DeviceType kOrbi = DeviceType(0x00C0);
constexpr DeviceType kWireless = DeviceType(0x00DD);
constexpr DeviceType kUnknown = DeviceType(0xFFFF);
constexpr DeviceType kSingleImage = DeviceType(0x00FC);

// A row of the test upgrade table other than the default (the Zeff
// controller, two files); set before the first rig() of the process.
struct RowOverride
{
    UpgradeControllerKind kind;
    int fileCount;
};

inline std::map<DeviceType, RowOverride> &rowOverrides()
{
    static std::map<DeviceType, RowOverride> overrides;
    return overrides;
}

inline QString queryPath(DeviceType type, bool production = true)
{
    return QStringLiteral("%1/%2").arg(production ? "/api/v3/firmware/models" : "/v3/firmware/models").arg(int(type));
}

// One v3 release with files served at /files/<name> (name → content), as
// the answer's data object, which is also what a local folder's JSON holds.
inline QJsonObject releaseData(LocalHttpServer &server, const QString &version,
                               const QList<QPair<QString, QByteArray>> &files, const QByteArray &wrongMd5For = {})
{
    QJsonArray list;
    for (const auto &[name, content] : files) {
        const QByteArray md5 = name.toUtf8() == wrongMd5For ? md5Of("not this") : md5Of(content);
        list.append(QJsonObject{{"name", name}, {"url", server.url("/files/" + name)}, {"md5", QString(md5)}});
        server.on("/files/" + name, HttpResponse::bytes(content));
    }
    return {{"display_version", version},
            {"release_notes_i18n", QJsonObject{{"en", "notes " + version}}},
            {"firmwares", QJsonArray{QJsonObject{{"group", 1}, {"version", version}, {"list", list}}}}};
}

// The server's answer of that release.
inline QByteArray release(LocalHttpServer &server, const QString &version,
                          const QList<QPair<QString, QByteArray>> &files, const QByteArray &wrongMd5For = {})
{
    const QJsonObject data = releaseData(server, version, files, wrongMd5For);
    return QJsonDocument(QJsonObject{{"code", 0}, {"data", data}}).toJson(QJsonDocument::Compact);
}

// Records every hold and release of the upgrade's power inhibitor.
class RecordingInhibitor : public PowerInhibitor
{
public:
    explicit RecordingInhibitor(QStringList *events)
        : events_(events)
    {
    }
    void hold() override { events_->append("hold"); }
    void release() override { events_->append("release"); }

private:
    QStringList *events_;
};

// A controller that records the manager's and the helper's calls.
class RecordingController : public BaseDeviceUpgradeController
{
public:
    explicit RecordingController(QStringList *calls)
        : BaseDeviceUpgradeController(nullptr)
        , calls_(calls)
    {
    }
    ~RecordingController() override { calls_->append("destroyed"); }

    bool initUpgradeModel(VXUpgradeInfoModel *model) override
    {
        calls_->append(QStringLiteral("initUpgradeModel %1").arg(model ? model->getRemoteInfo()->version : "null"));
        BaseDeviceUpgradeController::initUpgradeModel(model);
        return acceptModel;
    }
    void startUpgradeDevice() override { calls_->append("startUpgradeDevice"); }
    void startUpgradeIC(UpgradeICType type) override { calls_->append(QStringLiteral("startUpgradeIC %1").arg(type)); }
    void onDeviceRestartComplete() override { calls_->append("onDeviceRestartComplete"); }
    bool canRelease() override { return releasable; }
    void stopUpgrade() override { calls_->append("stopUpgrade"); }
    void onDeviceVerUpdAck(int status) override { calls_->append(QStringLiteral("onDeviceVerUpdAck %1").arg(status)); }

    VXUpgradeInfoModel *model() const { return model_; }

    bool acceptModel = true;
    bool releasable = true;

private:
    QStringList *calls_;
};

// The process's fakes, server and tables.
class Rig
{
public:
    static Rig &instance()
    {
        static Rig *rig = new Rig;
        return *rig;
    }

    // The upgrade manager with a recording inhibitor and the helper with
    // recording controllers (the last one made in `controller`).
    VXDeviceUpgradeManager *manager()
    {
        VXDeviceUpgradeManager *m = VXDeviceUpgradeManager::getInstance();
        if (!inhibitorSet_) {
            inhibitorSet_ = true;
            m->setPowerInhibitor(std::make_unique<RecordingInhibitor>(&inhibitorEvents));
            DeviceUpgradeHelper::getInstance()->setControllerFactory([this](DeviceType type) {
                controllerTypes.append(int(type));
                auto *made = new RecordingController(&controllerCalls);
                made->acceptModel = nextAcceptsModel;
                made->releasable = nextReleasable;
                controller = made;
                return made;
            });
        }
        return m;
    }

    // Answers the type's production (or test-server) query with body.
    void answer(DeviceType type, const QByteArray &body, bool production = true)
    {
        server.on("POST", queryPath(type, production), HttpResponse::json(body));
    }

    // Queries the type and waits for the answer to be taken in.
    void queryAndWait(DeviceType type)
    {
        QSignalSpy updated(manager(), &VXDeviceUpgradeManager::sigRemoteInfoUpdated);
        const int before = server.requestCount();
        manager()->queryRemoteVer(type, true);
        ASSERT_TRUE(server.waitForRequests(before + 1, kWaitMs));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return std::any_of(updated.begin(), updated.end(),
                                   [type](const QVariantList &args) { return args[0].value<DeviceType>() == type; });
            },
            kWaitMs));
    }

    // Plugs a camera of our maker and waits until the USB device manager
    // lists it; returns its device key.
    QString plug(std::uint16_t pid, const std::string &serial)
    {
        const int n = nextNode_++;
        const std::string port = "1-" + std::to_string(n + 1);
        ports_[serial] = port;
        tree.addCamera(port, tavro::test::kMakerVendorId, pid, serial, "Cam " + serial,
                       {"video" + std::to_string(n)});
        v4l2.addTypicalCamera("/dev/video" + std::to_string(n));
        tavro::test::FakeHidInterface hid;
        hid.path = "/dev/hidraw" + std::to_string(n);
        hid.vendorId = tavro::test::kMakerVendorId;
        hid.productId = pid;
        hid.serialNumber = std::wstring(serial.begin(), serial.end());
        hid.usagePage = 0x83;
        hidDevices[serial] = tavro::test::FakeHidBus::instance().addDevice(hid);
        refreshUntil([&] { return listed(pid, serial); });
        return VideoDeviceManage::generateDeviceKey(tavro::test::kMakerVendorId, pid, QString::fromStdString(serial),
                                                    0);
    }

    void unplug(const std::string &serial, std::uint16_t pid)
    {
        removeCamera(serial);
        refreshUntil([&] { return !listed(pid, serial); });
    }

    // Unplugs every camera plug() added and waits until the USB device
    // manager lists none: a later camera with the same serial would
    // otherwise not be the one its test's key finds.
    void unplugAll()
    {
        if (ports_.empty())
            return;
        while (!ports_.empty()) {
            // A copy: removing the camera erases the key it was read from.
            const std::string serial = ports_.begin()->first;
            removeCamera(serial);
        }
        refreshUntil([] { return UsbDeviceManager::getInstance()->getVxUsbDevices().isEmpty(); });
    }

    // Forgets what earlier tests recorded and asked of the server, and
    // waits until the manager's connections are closed, by then every
    // answer it was still waiting for has reached it. Run after the
    // manager dropped its network manager, whose idle connections go with
    // it.
    void forgetRecords()
    {
        server.reset();
        EXPECT_TRUE(QTest::qWaitFor([this] { return server.openConnectionCount() == 0; }, kWaitMs))
            << "connections of the upgrade manager still open";
        inhibitorEvents.clear();
        controllerCalls.clear();
        controllerTypes.clear();
        controller = nullptr;
        nextAcceptsModel = true;
        nextReleasable = true;
    }

    bool listed(std::uint16_t pid, const std::string &serial)
    {
        for (const VXUsbDevice &device : UsbDeviceManager::getInstance()->getVxUsbDevices()) {
            if (device.productId == pid && device.serialNumber == serial)
                return true;
        }
        return false;
    }

    template <typename Condition>
    void refreshUntil(Condition condition)
    {
        UsbDeviceManager *usb = UsbDeviceManager::getInstance();
        if (!usbStarted_) {
            usbStarted_ = true;
            ASSERT_TRUE(usb->initialize(SupportDeviceConfig::getSupportDeviceList()));
        } else {
            ASSERT_TRUE(usb->reqRefreshDevices());
        }
        ASSERT_TRUE(QTest::qWaitFor(condition, kWaitMs));
    }

    LocalHttpServer server;
    tavro::test::SysfsTree tree;
    tavro::test::FakeV4l2Device v4l2;
    std::map<std::string, std::shared_ptr<tavro::test::FakeHidDevice>> hidDevices;
    QStringList inhibitorEvents;
    QStringList controllerCalls;
    QList<int> controllerTypes;
    QPointer<RecordingController> controller;
    bool nextAcceptsModel = true;
    bool nextReleasable = true;

private:
    Rig()
    {
        tavro::test::FakeHidBus::instance().reset();
        urls_.reserve(10);
        for (DeviceType type : {kZeff, kOrbi, kWireless, kUnknown, kSingleImage}) {
            urls_.push_back(server.url(queryPath(type, true)).toStdString());
            urls_.push_back(server.url(queryPath(type, false)).toStdString());
            const auto found = rowOverrides().find(type);
            const RowOverride row =
                found != rowOverrides().end() ? found->second : RowOverride{UpgradeControllerKind::Zeff, 2};
            upgradeTable_.push_back({type, row.kind, ClientServiceKind::Post, -1, row.fileCount,
                                     urls_[urls_.size() - 2].c_str(), urls_.back().c_str()});
        }
        SupportDeviceConfig::initSupportDeviceConfig(SupportDeviceConfig::builtInSupportDeviceTable(),
                                                     upgradeTable_);
        lifecycle::installUpgradeModuleFactories();
    }

    void removeCamera(const std::string &serial)
    {
        tree.removeUsbDevice(ports_.at(serial));
        ports_.erase(serial);
        if (const auto hid = hidDevices.find(serial); hid != hidDevices.end()) {
            tavro::test::FakeHidBus::instance().removeDevice(hid->second->info().path);
            hidDevices.erase(hid);
        }
    }

    std::vector<std::string> urls_;
    std::vector<UpgradeConfig> upgradeTable_;
    std::map<std::string, std::string> ports_;
    int nextNode_ = 0;
    bool inhibitorSet_ = false;
    bool usbStarted_ = false;
};

inline Rig &rig()
{
    return Rig::instance();
}

} // namespace upgrade_test
