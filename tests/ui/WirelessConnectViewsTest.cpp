// The wireless set-up's dialogs and the connection card in the host that
// declares them under the device page's ids, over the real wireless models,
// camera list and device information view models: a simulated wireless
// camera on USB answers the Wi-Fi scan and connect requests over HID, and the
// computer's Wi-Fi and reachability are put in as the operating system would
// report them.

#include "viewmodel/DeviceListVMSupport.h"
#include "viewmodel/WirelessCameraSupport.h"

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/model/device/NetConfigManage.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/model/device/netDevice/NetworkManage.h"
#include "app/code/tool/thread/BlockingTaskPool.h"
#include "app/code/view_model/WirelessDevice/WirelessDeviceModel.h"
#include "app/code/view_model/WirelessDevice/WirelessNetworkModel.h"
#include "app/code/view_model/device/DeviceInfoVM.h"
#include "app/code/view_model/device/VideoDeviceVM.h"

#include "ItemLookup.h"
#include "support/DeviceControlBed.h"
#include "support/FreshRegistry.h"
#include "support/QmlHarness.h"

#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QQuickItem>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

using namespace device_list_test;
using namespace tavro::test;
using namespace wireless_test;

namespace {

// Drives the wireless set-up dialogs and the connection card through a QML harness, and checks
// what each view shows and what it asks of the view models and the camera. Each WirelessViews test
// plugs a wireless camera into the device bed, lets the device scan settle, publishes the real
// view models as context properties and only then loads the host, so every binding finds its model
// when it is created. Steps open dialogs by invoking their QML open method, click only visible
// items and settle the harness before reading properties. Calls into the models are checked
// through the captured info log, the camera's HID request records and signal spies. TearDown swaps
// the host for an empty item before the view models are destroyed, then waits for blocking tasks
// and unplugs the bed.
const QByteArray kHost = "import QtQuick\nimport \"qrc:/qml/Demo\"\nWirelessConnectHost {}";

// Builds one scanned network as the network model lists it. The strength is the raw value the rows
// turn into a signal icon; the row test puts values on both sides of each icon boundary.
WirelessNetworkInfo network(const QString &ssid, int strength, bool encrypted)
{
    WirelessNetworkInfo info;
    info.setSsid(ssid);
    info.setSignalStrength(strength);
    info.setIsEncrypted(encrypted);
    return info;
}

// Builds the camera's record of a network it has saved, with a fixed password. Put into the
// registry under the camera's key, it makes the tips card show its "Saved" tag for the computer's
// Wi-Fi.
ConfiguringNetInfo savedNetwork(const QString &ssid)
{
    ConfiguringNetInfo info;
    info.setNetInfoConfig(ssid, true, true, "home-pass");
    return info;
}

// The connecting state as its two signals told it, in order.
class ConnectingEvents
{
public:
    // Both connections take context_ as their receiver, so they end when this object goes; the
    // model lives on in the fixture and may still emit after a test body ends, which would
    // otherwise reach a dead this.
    explicit ConnectingEvents(WirelessDeviceModel &model)
    {
        QObject::connect(&model, &WirelessDeviceModel::isWirelessConnDlgLoadingChanged, &context_,
                         [this](bool on) { list.append(QStringLiteral("loading %1").arg(int(on))); });
        QObject::connect(&model, &WirelessDeviceModel::currentConnectingDeviceKeyChanged, &context_,
                         [this](QString key) { list.append("key " + key); });
    }

    // Each entry is "loading 1", "loading 0" or "key " followed by the key, in emission order, so
    // a test can check that loading is set before the key; an empty key gives just "key ".
    QStringList list;

private:
    // Declared after list, so it is destroyed first and the connections are cut before the list
    // they append to.
    QObject context_;
};

// The real view models the views bind to, published to a harness before it
// loads the host.
class ViewModels
{
public:
    // Everything here must happen before the harness loads the host: the context property names
    // are the ones the QML binds to, and a binding evaluated before its property exists would not
    // find the model.
    explicit ViewModels(QmlHarness &harness)
    {
        // Reachability comes from the atomic below, so a test switches the network on or off by
        // assignment and then waits for hasNetwork to follow.
        networks.setReachabilitySource([this]() -> std::optional<bool> { return reachable.load(); });
        // The physical network test always reports false, so only the reachability value decides
        // whether there is a network.
        networks.setPhysicalNetworkTest([] { return false; });
        harness.setContextProperty(QStringLiteral("wirelessNetworkModel"), &networks);
        harness.setContextProperty(QStringLiteral("wirelessDeviceModel"), &devices);
        harness.setContextProperty(QStringLiteral("videoDeviceVM"), &videoDevices);
        harness.setContextProperty(QStringLiteral("deviceInfoVM"), &deviceInfo);
    }

    // Starts false, so every test begins without a network. Declared before networks so it is
    // built before, and destroyed after, the model whose reachability source reads it.
    std::atomic<bool> reachable{false};
    WirelessNetworkModel networks;
    WirelessDeviceModel devices;
    VideoDeviceVM videoDevices;
    DeviceInfoVM deviceInfo;
};

class WirelessViews : public NetDeviceFixture
{
protected:
    // The order matters: the camera must be plugged in before the base fixture and the registry
    // start, and the host must load only after the view models exist.
    void SetUp() override
    {
        // Before the bed registers its camera: nothing of an earlier test.
        tavro::test::resetRegistryIfStarted();
        // Keeps the camera's handle; its key and HID interface are used by every test.
        wireless = DeviceControlBed::instance().add(kWireless, "W");
        NetDeviceFixture::SetUp();
        registry();
        NetworkManage::getInstance();
        // Ends the network device scan, then ticks and drains events so the device list is settled
        // before the view models read it.
        manager->endScanNetDevice();
        tick();
        drainEvents();
        // Built after the device list has settled, so the models start from the plugged camera.
        models = std::make_unique<ViewModels>(harness);
        // The host loads at 1200 by 900; a null root means the QML failed to load and the test
        // stops here.
        ASSERT_NE(harness.load(kHost, QSize(1200, 900)), nullptr);
    }

    void TearDown() override
    {
        // Members are destroyed in reverse order, models before harness, so the host is replaced
        // by an empty item first: otherwise live bindings would reach view models already gone.
        harness.load("import QtQuick\nItem {}");
        harness.settle();
        // No blocking task may outlive the test; if the pool is not idle within kWaitMs the test
        // fails.
        ASSERT_TRUE(blockingTaskPool().waitForDone(kWaitMs));
        // The next test plugs the same camera in again: a new one, with its
        // own HID interface.
        DeviceControlBed::instance().unplugAll();
    }

    QQuickItem *at(const QString &name) const { return requireNamed(harness, name); }
    bool shown(const QString &name) const { return shownNamed(harness, name); }

    QVariant prop(const QString &name, const char *property) const { return propertyOf(harness, name, property); }

    // Reads the dialog's own inputIsOpen flag rather than its visibility.
    bool isOpen(const QString &dialog) const { return prop(dialog, "inputIsOpen").toBool(); }

    // A failed ASSERT inside this void helper returns from the helper only; the calling test goes
    // on and reports the failure at the end.
    void open(const QString &dialog)
    {
        QMetaObject::invokeMethod(at(dialog), "open");
        harness.settle();
        ASSERT_TRUE(isOpen(dialog)) << dialog.toStdString();
    }

    // Checks visibility before clicking, so a click meant for a hidden item fails instead of
    // landing on whatever lies below it.
    void click(const QString &name)
    {
        QQuickItem *item = at(name);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isVisible()) << name.toStdString();
        harness.click(item);
        harness.settle();
    }

    // Tries the harness's own lookup first and falls back to a search by object name; the settle
    // after the write lets bindings that depend on the property update before the next read.
    void set(const QString &name, const char *property, const QVariant &value)
    {
        QObject *object = harness.find(name);
        if (!object)
            object = named(harness, name);
        ASSERT_NE(object, nullptr) << name.toStdString();
        object->setProperty(property, value);
        harness.settle();
    }

    // True when the camera's HID records hold a request beginning with head.
    bool requested(const HidBytes &head) const { return wireless_test::requested(wireless, head); }
    // Has the camera answer the pending Wi-Fi scan with these entries, waiting at most kWaitMs.
    void answerScan(const std::vector<HidBytes> &entries) { wireless_test::answerScan(wireless, entries, kWaitMs); }

    // The model's record of one call of connectedNetwork.
    int connectCalls(const QString &ssid, bool encrypted) const
    {
        // Matches the model's whole info line, isSaved:false included, so calls for another
        // camera, another encryption or a saved network are not counted. For example
        // connectCalls("Cafe", true) counts lines ending "ssid:Cafe | isEncrypted:true |
        // isSaved:false".
        return log.count(QtInfoMsg, QStringLiteral("connectedNetwork.deviceKey:%1 | ssid:%2 | isEncrypted:%3 | "
                                                   "isSaved:false")
                                        .arg(wireless.key, ssid, encrypted ? "true" : "false"));
    }

    // Walks every descendant of the network list and collects the row delegates by name. A
    // ListView creates delegates only for the rows in view and its cache, so this counts created
    // rows; it is empty when the list itself is not found.
    QList<QQuickItem *> rows() const
    {
        QList<QQuickItem *> found;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (item->objectName() == QStringLiteral("comp_wifi_list"))
                found.append(item);
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        if (QQuickItem *list = named(harness, QStringLiteral("listview_connect_wifi")))
            walk(list);
        return found;
    }

    // The first created row whose ssid_ equals ssid, or null.
    QQuickItem *row(const QString &ssid) const
    {
        for (QQuickItem *item : rows()) {
            if (item->property("ssid_").toString() == ssid)
                return item;
        }
        return nullptr;
    }

    // Clicks the row's next control, the one that either joins the network or asks for its
    // password.
    void clickNext(const QString &ssid)
    {
        QQuickItem *found = row(ssid);
        ASSERT_NE(found, nullptr) << ssid.toStdString();
        harness.click(visualItem(found, QStringLiteral("comp_wifi_list_next")));
        harness.settle();
    }

    DeviceControlBed::Camera wireless;
    // Captures log messages for the whole test, including those written while the harness is torn
    // down, since it is destroyed after it.
    LogCapture log;
    QmlHarness harness;
    std::unique_ptr<ViewModels> models;
};

// ---- the first dialog

TEST_F(WirelessViews, TheTipsDialogListsTheCameraOnUsbAndFollowsReachability)
{
    // With the wireless camera on USB the dialog lists it instead of showing the diagram.
    open("dialog_wireless_connect_tips");
    EXPECT_FALSE(shown("image_wireless_connect_tips_diagram"));
    // The card appears once the device list has filled, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("comp_wireless_connect_device_item"); }, kWaitMs));
    QQuickItem *card = at("comp_wireless_connect_device_item");
    EXPECT_EQ(card->property("inputId").toString(), wireless.key);

    // No network: the network button says so and cannot be used.
    EXPECT_FALSE(card->property("inputRightBtnIsEnabled").toBool());
    EXPECT_EQ(card->property("inputRightBtnText").toString(), "PleaseCheckNetwork");
    // Spied before the click, so the count covers only what this dialog sends.
    QSignalSpy config(&models->devices, &WirelessDeviceModel::sigShowConfigWifiDlg);
    harness.click(at("comp_wireless_connect_device_item_right"));
    harness.settle();
    // The disabled button neither hands over to the Wi-Fi configuration nor closes the dialog.
    EXPECT_TRUE(config.isEmpty());
    EXPECT_TRUE(isOpen("dialog_wireless_connect_tips"));

    // The open dialog copies the system's reachability in, both ways.
    for (const bool reachable : {true, false, true}) {
        // The sequence true, false, true checks the button both becoming enabled and becoming
        // disabled again; each step waits until the model has read the new value before the views
        // are checked.
        models->reachable = reachable;
        ASSERT_TRUE(QTest::qWaitFor([&] { return models->networks.hasNetwork() == reachable; }, kWaitMs)) << reachable;
        harness.settle();
        EXPECT_EQ(card->property("inputRightBtnIsEnabled").toBool(), reachable);
        EXPECT_EQ(card->property("inputRightBtnText").toString(), reachable ? "UseNetwork" : "PleaseCheckNetwork");
    }

    // Without the computer's Wi-Fi saved on the camera, the dialog hands
    // over to the Wi-Fi configuration.
    EXPECT_FALSE(card->property("inputIsShowRightTag").toBool());
    // The loop leaves reachable true, so the button is enabled here.
    harness.click(at("comp_wireless_connect_device_item_right"));
    harness.settle();
    EXPECT_FALSE(isOpen("dialog_wireless_connect_tips"));
    ASSERT_EQ(config.size(), 1);
    const VideoDeviceInfo camera = *registry().getVideoDeviceByKey(wireless.key);
    // The configuration request carries the key, name and image url exactly as the registry holds
    // them for this camera.
    EXPECT_EQ(config.at(0), (QVariantList{wireless.key, camera.getDeviceName(), camera.getDeviceImgUrl()}));
    // Handing over to the configuration starts no connection, so no loading bubble opens.
    EXPECT_FALSE(isOpen("comp_wireless_conn_loading"));

    // "Connect with USB" makes it a USB camera again and closes.
    open("dialog_wireless_connect_tips");
    QSignalSpy results(&models->devices, &WirelessDeviceModel::sigConnectedResult);
    click("comp_wireless_connect_device_item_left");
    EXPECT_FALSE(isOpen("dialog_wireless_connect_tips"));
    // One result for the camera, its second argument true.
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.at(0).at(0).toString(), wireless.key);
    EXPECT_TRUE(results.at(0).at(1).toBool());
}

TEST_F(WirelessViews, ACameraThatKnowsTheComputersWifiConnectsWithoutAPassword)
{
    // Setting hasNetwork directly as well means the button is enabled at once, without waiting for
    // the model to read reachability.
    models->reachable = true;
    models->networks.setHasNetwork(true);
    reportHostWifi("HomeNet");
    // The camera has saved the same network the computer reports, which is what makes the card
    // show its "Saved" tag and join without a password.
    registry().updateDeviceConfiguringNetInfo(wireless.key, savedNetwork("HomeNet"));
    ASSERT_TRUE(models->videoDevices.findIsComputerUseWifi());
    // Recording starts before the dialog opens, so the first two events are the ones the click
    // causes.
    ConnectingEvents state(models->devices);

    open("dialog_wireless_connect_tips");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("comp_wireless_connect_device_item"); }, kWaitMs));
    QQuickItem *card = at("comp_wireless_connect_device_item");
    EXPECT_TRUE(card->property("inputIsShowRightTag").toBool());
    EXPECT_EQ(card->property("inputRightTagText").toString(), "Saved");

    click("comp_wireless_connect_device_item_right");
    EXPECT_TRUE(isOpen("comp_wireless_conn_loading"));
    ASSERT_GE(state.list.size(), 2);
    // Loading is switched on before the connecting key is set.
    EXPECT_EQ(state.list.mid(0, 2), (QStringList{"loading 1", "key " + wireless.key}));
    EXPECT_EQ(log.count(QtInfoMsg, "connectedNetworkWithoutPwd.deviceKey:" + wireless.key), 1);
    EXPECT_FALSE(isOpen("dialog_wireless_connect_password"));
    EXPECT_TRUE(isOpen("dialog_wireless_connect_tips")) << "the device page closes it on the outcome";
    // The model's call reaches the camera as a connect request over HID.
    EXPECT_TRUE(QTest::qWaitFor([&] { return requested(kConnectHead); }, kWaitMs));
}

TEST_F(WirelessViews, WithoutANetworkOnlyUsbRemains)
{
    set("dialog_connect_without_network", "deviceId", wireless.key);
    open("dialog_connect_without_network");
    // connectUsb is a signal declared in QML, so it is spied by its signature string.
    QSignalSpy connectUsb(at("dialog_connect_without_network"), SIGNAL(connectUsb(QString)));
    QSignalSpy results(&models->devices, &WirelessDeviceModel::sigConnectedResult);
    click("btn_connect_without_network_usb");
    ASSERT_EQ(connectUsb.size(), 1);
    EXPECT_EQ(connectUsb.at(0).at(0).toString(), wireless.key);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.at(0).at(0).toString(), wireless.key);
    EXPECT_FALSE(isOpen("dialog_connect_without_network"));

    // Back goes to the first dialog, as the device page routes it.
    open("dialog_connect_without_network");
    click("dialog_connect_without_network_back");
    EXPECT_FALSE(isOpen("dialog_connect_without_network"));
    EXPECT_TRUE(isOpen("dialog_wireless_connect_tips"));
}

// No wireless camera on USB: the diagram, whatever cameras are known.
class WirelessTipsWithoutUsb : public ::testing::Test
{
protected:
    // A camera of the plain kind is plugged in, so the registry starts with a camera on USB that
    // is not wireless.
    void SetUp() override
    {
        tavro::test::resetRegistryIfStarted();
        DeviceControlBed::instance().add(kPlain, "P");
        registry();
    }

    void TearDown() override { DeviceControlBed::instance().unplugAll(); }

    QmlHarness harness;
};

TEST_F(WirelessTipsWithoutUsb, TheDiagramShowsWhileNoWirelessCameraIsOnUsb)
{
    // A wireless camera known over Wi-Fi and connected, but not on USB.
    VideoDeviceInfo device;
    device.setDeviceKey("R");
    device.setDeviceType(DeviceType(kWireless));
    device.setDeviceName("known wireless camera");
    device.setConnectedType(ConnectedType::WIFI_CONNECTED);
    device.setConnectedSta(ConnectedSta::Connected);
    registry().addVideoDevice(device);
    // Built after the device is added, so the device count includes it.
    ViewModels models(harness);
    ASSERT_GE(models.devices.deviceCount(), 1);

    ASSERT_NE(harness.load(kHost, QSize(1200, 900)), nullptr);
    QMetaObject::invokeMethod(harness.item("dialog_wireless_connect_tips"), "open");
    harness.settle();
    // A known wireless camera is not enough: with none on USB the diagram shows and the device
    // list does not.
    EXPECT_TRUE(named(harness, "image_wireless_connect_tips_diagram")->isVisible());
    EXPECT_FALSE(named(harness, "listview_wireless_tips_devices")->isVisible());
    // The views go before the view models they bind to.
    harness.load("import QtQuick\nItem {}");
    harness.settle();
}

// ---- choosing a network

TEST_F(WirelessViews, TheSelectionDialogLoadsUntilANetworkArrivesOrTheTimeEnds)
{
    set("dialog_connect_wifi", "deviceId", wireless.key);

    // Opened empty: loading until the first network comes in.
    models->devices.scanWifi(wireless.key);
    open("dialog_connect_wifi");
    EXPECT_TRUE(harness.property("dialog_connect_wifi", "isWifiListLoading").toBool());
    EXPECT_TRUE(shown("image_connect_wifi_loading"));
    EXPECT_FALSE(shown("btn_connect_wifi_retry"));
    answerScan({scanEntry(0xE0, true, "Home")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("listview_connect_wifi"); }, kWaitMs));
    EXPECT_FALSE(harness.property("dialog_connect_wifi", "isWifiListLoading").toBool());
    EXPECT_FALSE(shown("image_connect_wifi_loading"));
    // The list view may show before its row is created, so the row count is waited for separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows().size() == 1; }, kWaitMs));

    // Opened with networks listed: at once.
    QMetaObject::invokeMethod(at("dialog_connect_wifi"), "close");
    open("dialog_connect_wifi");
    EXPECT_FALSE(harness.property("dialog_connect_wifi", "isWifiListLoading").toBool());
    EXPECT_TRUE(shown("listview_connect_wifi"));

    // Opened empty and nothing arrives: the loading time ends in "No Wi-Fi
    // network found" with a retry.
    QMetaObject::invokeMethod(at("dialog_connect_wifi"), "close");
    // Empties the list, so the dialog opens loading again.
    models->networks.clearAllNetWork();
    set("dialog_connect_wifi", "loadingTimeout", 200);
    // Clears the camera's records, so the check below sees whether opening sent a scan of its own.
    wireless.hid->clearRecords();
    open("dialog_connect_wifi");
    EXPECT_TRUE(shown("image_connect_wifi_loading"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("btn_connect_wifi_retry"); }, kWaitMs));
    EXPECT_TRUE(shown("comp_connect_wifi_no_network"));
    EXPECT_FALSE(shown("listview_connect_wifi"));
    // The timeout ends in the retry state without the dialog having asked the camera for a scan.
    EXPECT_FALSE(requested(kScanHead));

    // Retry clears, rescans and loads again.
    models->networks.addNetwork(network("Stale", 200, true));
    models->networks.clearAllNetWork();
    set("dialog_connect_wifi", "loadingTimeout", 60000);
    click("btn_connect_wifi_retry");
    EXPECT_TRUE(shown("image_connect_wifi_loading"));
    EXPECT_FALSE(shown("btn_connect_wifi_retry"));
    answerScan({scanEntry(0xA0, false, "Cafe")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows().size() == 1; }, kWaitMs));
    // The one row is the network from the retry's scan.
    EXPECT_EQ(rows().at(0)->property("ssid_").toString(), "Cafe");

    // Closing stops the loading.
    QMetaObject::invokeMethod(at("dialog_connect_wifi"), "close");
    harness.settle();
    EXPECT_FALSE(harness.property("dialog_connect_wifi", "isWifiListLoading").toBool());
    // The loading timer itself stops, not just the flag.
    EXPECT_FALSE(harness.property("timer_connect_wifi_loading", "running").toBool());

    // "Try to Connect with USB" makes it a USB camera again and closes.
    open("dialog_connect_wifi");
    QSignalSpy results(&models->devices, &WirelessDeviceModel::sigConnectedResult);
    click("btn_connect_wifi_try_usb");
    EXPECT_FALSE(isOpen("dialog_connect_wifi"));
    // One result from the USB button.
    EXPECT_EQ(results.size(), 1);
}

TEST_F(WirelessViews, NetworkRowsShowSignalAndLockAndAskForAPasswordOnlyWhenNeeded)
{
    struct Row
    {
        QString ssid;
        int strength;
        bool encrypted;
        const char *signal;
    };
    // The pairs sit on both sides of each icon boundary: 190 and 191 give different icons, as do
    // 223 and 224.
    const Row table[] = {
        {"One", 190, false, "wifi_1.svg"},
        {"TwoLow", 191, true, "wifi_2.svg"},
        {"TwoHigh", 223, false, "wifi_2.svg"},
        {"Three", 224, true, "wifi_3.svg"},
    };
    for (const Row &r : table)
        models->networks.addNetwork(network(r.ssid, r.strength, r.encrypted));
    set("dialog_connect_wifi", "deviceId", wireless.key);
    open("dialog_connect_wifi");
    // Waits for every row in the table to be created.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows().size() == int(std::size(table)); }, kWaitMs));
    for (const Row &r : table) {
        SCOPED_TRACE(r.ssid.toStdString());
        QQuickItem *item = row(r.ssid);
        ASSERT_NE(item, nullptr);
        // Only the icon's file name is compared, the end of its source url.
        EXPECT_TRUE(visualItem(item, "comp_wifi_list_signal")->property("source").toUrl().toString().endsWith(
            QLatin1String("/wifi/") + r.signal));
        EXPECT_EQ(visualItem(item, "comp_wifi_list_lock")->isVisible(), r.encrypted);
    }

    // The rows tint the icon, which keeps only its coverage: the levels
    // must differ in that alone.
    const auto coverage = [](const char *file) {
        const QImage image(QStringLiteral(":/res2/data/image/icon/wifi/") + QLatin1String(file));
        EXPECT_FALSE(image.isNull()) << file;
        // Alpha8 keeps only each pixel's coverage, so two levels that differed only in colour
        // would compare equal here.
        return image.convertToFormat(QImage::Format_Alpha8);
    };
    EXPECT_NE(coverage("wifi_1.svg"), coverage("wifi_2.svg"));
    EXPECT_NE(coverage("wifi_2.svg"), coverage("wifi_3.svg"));

    // An open network is joined at once, without a password dialog.
    ConnectingEvents state(models->devices);
    // One is not encrypted, so the next control joins it directly.
    clickNext("One");
    EXPECT_EQ(connectCalls("One", false), 1);
    EXPECT_EQ(state.list.mid(0, 2), (QStringList{"loading 1", "key " + wireless.key}));
    EXPECT_FALSE(isOpen("dialog_wireless_connect_password"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return requested(kConnectHead); }, kWaitMs));

    // An encrypted one opens the password dialog for it, its field empty.
    set("dialog_wireless_connect_password", "passwordValue", "left over");
    set("dialog_wireless_connect_password", "macAddress", "00:11:22:33:44:55");
    set("dialog_wireless_connect_password", "isComputerWifi", true);
    clickNext("Three");
    // Nothing is joined until the password is given.
    EXPECT_EQ(connectCalls("Three", true), 0);
    ASSERT_TRUE(isOpen("dialog_wireless_connect_password"));
    EXPECT_EQ(harness.property("dialog_wireless_connect_password", "inputTitle").toString(), "Three");
    EXPECT_EQ(harness.property("dialog_wireless_connect_password", "wifiName").toString(), "Three");
    EXPECT_EQ(harness.property("dialog_wireless_connect_password", "deviceId").toString(), wireless.key);
    // The stale mac address, the computer Wi-Fi flag and the password are all cleared for a listed
    // network.
    EXPECT_EQ(harness.property("dialog_wireless_connect_password", "macAddress").toString(), QString());
    EXPECT_FALSE(harness.property("dialog_wireless_connect_password", "isComputerWifi").toBool());
    EXPECT_TRUE(harness.property("dialog_wireless_connect_password", "isEncrypted").toBool());
    EXPECT_EQ(harness.property("dialog_wireless_connect_password", "passwordValue").toString(), QString());
    EXPECT_EQ(prop("input_wireless_password_input", "text").toString(), QString());
}

// ---- the computer's Wi-Fi

TEST_F(WirelessViews, TheComputerWifiDialogFollowsTheComputerAndChoosesThePasswordStep)
{
    models->reachable = true;
    models->networks.setHasNetwork(true);
    // The computer reports HomeNet before the dialog opens.
    reportHostWifi("HomeNet");
    set("dialog_use_computer_wifi", "deviceId", wireless.key);
    set("dialog_use_computer_wifi", "deviceName", "Desk cam");
    set("dialog_use_computer_wifi", "wifiName", "HomeNet");
    open("dialog_use_computer_wifi");
    // The tip text and the assign button's text, read together.
    const auto texts = [&] {
        return std::make_pair(harness.property("text_use_computer_wifi_names", "text").toString(),
                              harness.property("btn_use_computer_wifi_assign", "inputText").toString());
    };
    EXPECT_EQ(texts(), std::make_pair(QString("ComputerNetNameTips1 HomeNet ComputerNetNameTips2 Desk cam"),
                                      QString("Assign HomeNet To Desk cam")));

    // The computer moves to another Wi-Fi while the dialog is open.
    reportHostWifi("Cafe");
    harness.settle();
    EXPECT_EQ(texts(), std::make_pair(QString("ComputerNetNameTips1 Cafe ComputerNetNameTips2 Desk cam"),
                                      QString("Assign Cafe To Desk cam")));

    // An open Wi-Fi is joined at once.
    emit VXGlobalSignalSlot::getInstance()->wifiEncryptReady(false);
    // Joins Cafe, the computer's network, with no password.
    click("btn_use_computer_wifi_assign");
    EXPECT_EQ(connectCalls("Cafe", false), 1);
    EXPECT_FALSE(isOpen("dialog_wireless_connect_password"));

    // An encrypted one asks for its password, keeping what was typed last.
    emit VXGlobalSignalSlot::getInstance()->wifiEncryptReady(true);
    set("input_wireless_password_input", "text", "typed before");
    click("btn_use_computer_wifi_assign");
    EXPECT_EQ(connectCalls("Cafe", true), 0);
    ASSERT_TRUE(isOpen("dialog_wireless_connect_password"));
    EXPECT_EQ(harness.property("dialog_wireless_connect_password", "inputTitle").toString(), "Cafe");
    EXPECT_EQ(harness.property("dialog_wireless_connect_password", "wifiName").toString(), "Cafe");
    EXPECT_TRUE(harness.property("dialog_wireless_connect_password", "isComputerWifi").toBool());
    EXPECT_TRUE(harness.property("dialog_wireless_connect_password", "isEncrypted").toBool());
    EXPECT_EQ(harness.property("dialog_wireless_connect_password", "passwordValue").toString(), "typed before");
    QMetaObject::invokeMethod(at("dialog_wireless_connect_password"), "close");

    // Without a network the button says so and does nothing.
    models->reachable = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !models->networks.hasNetwork(); }, kWaitMs));
    harness.settle();
    EXPECT_FALSE(at("btn_use_computer_wifi_assign")->isEnabled());
    EXPECT_EQ(texts().second, "PleaseCheckNetwork");
}

// ---- password and retry

TEST_F(WirelessViews, PasswordAndRetryDialogsStayOpenUntilTheOutcome)
{
    const QString passphrase = QStringLiteral("s3cret-Phrase!");
    set("dialog_wireless_connect_password", "deviceId", wireless.key);
    set("dialog_wireless_connect_password", "wifiName", "Home");
    set("dialog_wireless_connect_password", "isEncrypted", true);
    // Opened with the camera, the network name and encryption already set.
    open("dialog_wireless_connect_password");
    set("input_wireless_password_input", "text", passphrase);
    // The field's text and the dialog's passwordValue stay the same.
    EXPECT_EQ(harness.property("dialog_wireless_connect_password", "passwordValue").toString(), passphrase);
    click("form_wireless_connect_password_btn_next");
    EXPECT_EQ(connectCalls("Home", true), 1);
    // The dialog stays open after sending; the device page closes it on the outcome.
    EXPECT_TRUE(isOpen("dialog_wireless_connect_password"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return requested(kConnectHead); }, kWaitMs));
    QMetaObject::invokeMethod(at("dialog_wireless_connect_password"), "close");

    // The retry dialog as the device page fills it after a failure.
    set("dialog_wireless_connect_retry", "deviceId", wireless.key);
    set("dialog_wireless_connect_retry", "wifiName", "Home");
    set("dialog_wireless_connect_retry", "wiFiIsEncrypted", true);
    set("dialog_wireless_connect_retry", "pwdValue", passphrase);
    set("dialog_wireless_connect_retry", "customBorderColorStr", QColor("#FF3333"));
    // Filled before opening, with the border colour the device page gives a failed try.
    open("dialog_wireless_connect_retry");
    EXPECT_EQ(harness.property("dialog_wireless_connect_retry", "inputTitle").toString(), "Home");
    EXPECT_EQ(prop("input_wireless_retry_password_input", "text").toString(), passphrase);
    // For an encrypted network the panel for open networks is hidden.
    EXPECT_FALSE(shown("comp_wireless_connect_retry_open"));

    // "Retry" resets the border and tries again, staying open.
    wireless.hid->clearRecords();
    click("form_wireless_connect_retry_btn_Retry");
    // The count includes the call from the password dialog above, hence 2.
    EXPECT_EQ(connectCalls("Home", true), 2);
    EXPECT_NE(harness.property("dialog_wireless_connect_retry", "customBorderColorStr").value<QColor>(),
              QColor("#FF3333"));
    EXPECT_TRUE(isOpen("dialog_wireless_connect_retry"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return requested(kConnectHead); }, kWaitMs));

    // "Connect with USB" stays open too.
    QSignalSpy results(&models->devices, &WirelessDeviceModel::sigConnectedResult);
    click("form_wireless_connect_retry_btn_connectedUsb");
    EXPECT_EQ(results.size(), 1);
    EXPECT_TRUE(isOpen("dialog_wireless_connect_retry"));

    // "Re-Select Wi-Fi" goes back to the selection for this camera.
    QMetaObject::invokeMethod(at("dialog_wireless_connect_retry"), "close");
    // The computer's Wi-Fi dialog is opened too, to check that choosing another network closes it
    // as well.
    open("dialog_use_computer_wifi");
    open("dialog_wireless_connect_retry");
    wireless.hid->clearRecords();
    click("form_wireless_connect_retry_btn_selectWifi");
    EXPECT_FALSE(isOpen("dialog_wireless_connect_retry"));
    EXPECT_FALSE(isOpen("dialog_use_computer_wifi"));
    EXPECT_TRUE(isOpen("dialog_connect_wifi"));
    EXPECT_EQ(harness.property("dialog_connect_wifi", "deviceId").toString(), wireless.key);
    // The selection starts a fresh scan on the camera.
    EXPECT_TRUE(QTest::qWaitFor([&] { return requested(kScanHead); }, kWaitMs));
    QMetaObject::invokeMethod(at("dialog_connect_wifi"), "close");

    // An open network's failure: no password field.
    set("dialog_wireless_connect_retry", "wiFiIsEncrypted", false);
    // Reopened after the encryption flag changed.
    open("dialog_wireless_connect_retry");
    EXPECT_TRUE(shown("comp_wireless_connect_retry_open"));
    EXPECT_FALSE(shown("input_wireless_retry_password"));

    // The pass phrase went to the camera and nowhere into the log.
    for (const auto &entry : log.entries())
        EXPECT_FALSE(entry.text.contains(passphrase)) << entry.text.toStdString();
}

// ---- loading bubbles

TEST_F(WirelessViews, LoadingBubblesHoldTheWindowUntilCancelled)
{
    struct Bubble
    {
        const char *name;
        const char *cancel;
        const char *signal;
        // enter puts the model into the bubble's waiting state for a key; waiting reads that state
        // back after the cancel.
        std::function<void(const QString &)> enter;
        std::function<bool()> waiting;
    };
    NetConfigManage *net = NetConfigManage::getInstance();
    WirelessDeviceModel &model = models->devices;
    // One bubble for connecting and one for disconnecting, each with its cancel button and the
    // signal the cancel sends.
    const Bubble bubbles[] = {
        {"comp_wireless_conn_loading", "btn_wireless_conn_loading_cancel", SIGNAL(cancelConnectWireless(QString)),
         [&](const QString &key) {
             model.setIsWirelessConnDlgLoading(true);
             model.setCurrentConnectingDeviceKey(key);
         },
         [&] { return model.isWirelessConnDlgLoading(); }},
        {"comp_wireless_disconn_loading", "btn_wireless_disconn_loading_cancel", SIGNAL(cancelDisconnect(QString)),
         [&](const QString &key) { net->startDisconnecting(key); }, [&] { return model.isWirelessDisconnDlgLoading(); }},
    };
    // The connection card of an offline camera lies below: its left button
    // would open the first set-up dialog.
    QJsonObject offline = models->deviceInfo.deviceInfo();
    offline.insert("connectedSta", 0);
    models->deviceInfo.setDeviceInfo(offline);
    harness.settle();
    QQuickItem *below = at("card_wifi_info_connection_left");
    ASSERT_NE(below, nullptr);
    // The button's centre in scene coordinates, where the clicks below are aimed.
    const QPointF belowInWindow = below->mapToScene(QPointF(below->width() / 2, below->height() / 2));

    for (const Bubble &b : bubbles) {
        SCOPED_TRACE(b.name);
        // An arbitrary key, not the plugged camera's, checked again in the cancel signal.
        b.enter("Cam-7");
        open(b.name);
        QQuickItem *bubble = at(b.name);
        // The bubble is reparented into the dialog layer.
        EXPECT_EQ(bubble->parentItem(), harness.item("dialogLayer"));
        EXPECT_TRUE(harness.property(b.name, "inputIsLoading").toBool());

        // The click at the button's place must be taken by the bubble: it stays open and the tips
        // dialog does not open.
        harness.click(harness.rootItem(), harness.rootItem()->mapFromScene(belowInWindow));
        harness.settle();
        EXPECT_TRUE(isOpen(b.name));
        EXPECT_FALSE(isOpen("dialog_wireless_connect_tips"));

        // Cancel tells the owner while the bubble is still open.
        QSignalSpy cancelled(bubble, b.signal);
        // The probe is the receiver of both connections, so they end with each iteration.
        QObject probe;
        bool openWhenTold = false;
        // Records whether the bubble was still open when the model's loading state changed.
        const auto record = [&] { openWhenTold = bubble->property("inputIsOpen").toBool(); };
        QObject::connect(&model, &WirelessDeviceModel::isWirelessConnDlgLoadingChanged, &probe, record);
        QObject::connect(&model, &WirelessDeviceModel::isWirelessDisconnDlgLoadingChanged, &probe, record);
        click(b.cancel);
        ASSERT_EQ(cancelled.size(), 1);
        EXPECT_EQ(cancelled.at(0).at(0).toString(), "Cam-7");
        // The owner is told before the bubble closes.
        EXPECT_TRUE(openWhenTold);
        EXPECT_FALSE(isOpen(b.name));
        EXPECT_FALSE(b.waiting());
    }
}

// ---- the connection card

TEST_F(WirelessViews, TheConnectionCardShowsHowTheCameraIsReached)
{
    struct State
    {
        const char *what;
        int type;
        int sta;
        QString title;
        QString image;
        QString left;
        QString right;
    };
    // type 1 is USB, 2 is Wi-Fi and 3 is disconnecting by the user, as the titles show; sta 1 is
    // online and 0 offline.
    const State table[] = {
        {"online over Wi-Fi", 2, 1, "HomeNet", "wifi_3.svg", "Disconnect", "SwitchToUsb"},
        {"user disconnecting", 3, 1, "HomeNet", "wifi_3.svg", "Disconnect", "SwitchToUsb"},
        {"online over USB", 1, 1, "USBConnected", "icon_usb.svg", "Disconnect", "SwitchToWireless"},
        {"offline", 2, 0, "NotConnected", "line2.svg", "ConfigureConnection", "Refresh"},
    };
    // The device information view model starts on the plugged camera.
    QJsonObject info = models->deviceInfo.deviceInfo();
    ASSERT_EQ(info.value("deviceKey").toString(), wireless.key);
    // The Wi-Fi name and level image the card shows while the camera is on Wi-Fi.
    info.insert("connWifiInfo", QJsonObject{{"ssid", "HomeNet"},
                                            {"wifiLevelImg", "qrc:/res2/data/image/icon/wifi/wifi_3.svg"}});
    for (const State &s : table) {
        SCOPED_TRACE(s.what);
        info.insert("connectedType", s.type);
        info.insert("connectedSta", s.sta);
        models->deviceInfo.setDeviceInfo(info);
        harness.settle();
        QQuickItem *card = at("card_wifi_info_connection");
        EXPECT_EQ(card->property("inputId").toString(), wireless.key);
        EXPECT_EQ(card->property("inputTitle").toString(), s.title);
        EXPECT_TRUE(card->property("inputImgUrl").toUrl().toString().endsWith("/" + s.image))
            << card->property("inputImgUrl").toUrl().toString().toStdString();
        EXPECT_EQ(card->property("inputLeftBtnText").toString(), s.left);
        EXPECT_EQ(card->property("inputRightBtnText").toString(), s.right);
        const QColor background = card->property("inputSvgBgColor").value<QColor>();
        // One background colour for an online camera and another for any other state.
        EXPECT_EQ(background, s.sta == 1 ? QColor("#E5FAEE") : QColor("#FFEBEB")) << background.name().toStdString();
    }

    // No gauge, rather than 0 %, until the camera reports its battery.
    info.remove("batteryReported");
    models->deviceInfo.setDeviceInfo(info);
    harness.settle();
    EXPECT_FALSE(shown("card_wifi_info_connection_battery"));
    // A reported level of 0 shows the gauge at 0, so 0 is not taken to mean "not reported".
    VideoDeviceManage::getInstance()->updateDeviceBatteryLevel(wireless.key, 0);
    harness.settle();
    ASSERT_TRUE(shown("card_wifi_info_connection_battery"));
    EXPECT_EQ(at("card_wifi_info_connection_battery")->property("inputVal").toInt(), 0);
}

TEST_F(WirelessViews, TheConnectionCardsButtonsSetTheConnectingStateBeforeTheyCall)
{
    ConnectingEvents state(models->devices);
    QJsonObject info = models->deviceInfo.deviceInfo();
    // The list is cleared after the settle, so it holds only what the next click causes.
    const auto show = [&](int type, int sta) {
        info.insert("connectedType", type);
        info.insert("connectedSta", sta);
        models->deviceInfo.setDeviceInfo(info);
        harness.settle();
        state.list.clear();
    };

    // Online over USB, switching to wireless: the camera has no Wi-Fi to
    // join, so the call ends the state it was given.
    show(1, 1);
    click("card_wifi_info_connection_right");
    // The state is set, then ended by the same call: loading off and the key emptied.
    EXPECT_EQ(state.list, (QStringList{"loading 1", "key " + wireless.key, "loading 0", "key "}));

    // Online over Wi-Fi, switching to USB: no loading, and the camera is not
    // on a cable, which the camera list reports.
    addCamera("R", ConnectedType::WIFI_CONNECTED, ConnectedSta::Connected);
    info.insert("deviceKey", "R");
    show(2, 1);
    QSignalSpy notOnUsb(&models->videoDevices, &VideoDeviceVM::sigShowUsbNotConnectedDlg);
    click("card_wifi_info_connection_right");
    // Only the key is set, with no loading.
    EXPECT_EQ(state.list, (QStringList{"key R"}));
    EXPECT_EQ(notOnUsb.size(), 1);

    // Disconnect: the camera is marked as disconnected by its user.
    click("card_wifi_info_connection_left");
    // The left button marks R as disconnected by its user.
    EXPECT_EQ(typeOf("R"), ConnectedType::USER_DISCONNECTED);

    // Offline: "Refresh" looks for the camera on the network; it is not
    // found, and the outcome ends the state.
    addCamera("O", ConnectedType::WIFI_CONNECTED, ConnectedSta::Init);
    info.insert("deviceKey", "O");
    // A short refresh guard interval of 200 ms, so the refresh below is allowed to run.
    models->videoDevices.setRefreshGuardIntervalForTest(200);
    show(2, 0);
    click("card_wifi_info_connection_right");
    ASSERT_GE(state.list.size(), 2);
    EXPECT_EQ(state.list.mid(0, 2), (QStringList{"loading 1", "key O"}));
    // The refresh is logged as a scan followed by a connect.
    EXPECT_GE(log.count(QtInfoMsg, "scanThenConnect."), 1);
    // The search finds nothing, and the outcome switches loading off.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !models->devices.isWirelessConnDlgLoading(); }, kWaitMs));

    // "Configure Connection" opens the first set-up dialog.
    click("card_wifi_info_connection_left");
    EXPECT_TRUE(isOpen("dialog_wireless_connect_tips"));
}

} // namespace
