// The camera list view model over the real registry: its order and cards,
// the controlled camera, and the user's connection actions on cameras the
// registry lists.

#include "DeviceListVMSupport.h"

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/model/device/NetConfigManage.h"
#include "app/code/view_model/device/VideoDeviceVM.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "support/DeviceControlBed.h"

#include <QJsonArray>

using namespace device_list_test;

namespace {

// Reads the cards in the order the view shows them, by their buttonKey values.
QStringList shownOrder(VideoDeviceVM &vm)
{
    QStringList keys;
    for (const QJsonObject &card : vm.getDeviceGroupData())
        keys.append(card.value("buttonKey").toString());
    return keys;
}

class VideoDeviceVMTest : public ::testing::Test
{
protected:
    // Each test starts from an empty registry with no cameras.
    void SetUp() override { startBareRegistry(); }

    tavro::test::LogCapture log;
};

TEST_F(VideoDeviceVMTest, OnlineCamerasFollowTheUsersOrderAndOfflineOnesTrail)
{
    // A, B and C are online. D is Wi-Fi but in Init state, so it is shown offline after them. E is
    // NOT_CONNECTED and is not listed at all, even though its state is Connected.
    addOnline("A");
    addCamera("D", ConnectedType::WIFI_CONNECTED, ConnectedSta::Init);
    addOnline("B");
    addOnline("C");
    addCamera("E", ConnectedType::NOT_CONNECTED, ConnectedSta::Connected);
    VideoDeviceVM vm;
    EXPECT_EQ(shownOrder(vm), (QStringList{"A", "B", "C", "D"}));
    QSignalSpy listChanged(&vm, &VideoDeviceVM::deviceListChanged);

    // Each row gives the key that moves, its reference, the order shown afterwards, and whether
    // deviceListChanged fires once.
    const struct
    {
        const char *moving;
        const char *reference;
        QStringList shown;
        bool announced;
    } moves[] = {
        {"C", "A", {"C", "A", "B", "D"}, true},
        {"C", "", {"A", "B", "C", "D"}, true},
        {"D", "A", {"A", "B", "C", "D"}, false}, // offline
        {"E", "A", {"A", "B", "C", "D"}, false}, // not listed
        {"", "A", {"A", "B", "C", "D"}, false},
        {"B", "B", {"A", "B", "C", "D"}, false},
        {"A", "X", {"B", "C", "A", "D"}, true}, // an unknown reference is the end
        {"A", "D", {"B", "C", "A", "D"}, true}, // so is an offline one
    };
    // Traced: C before A gives C,A,B,D. C before "" puts C at the end of the online cameras,
    // giving A,B,C,D. Moving D (offline), E (unlisted), "" or B before itself changes nothing and
    // fires nothing. A before an unknown X, or before offline D, puts A last among the online
    // cameras: B,C,A,D. The last row fires again even though the order stays the same.
    for (const auto &move : moves) {
        SCOPED_TRACE(std::string(move.moving) + " before " + move.reference);
        listChanged.clear();
        vm.moveDeviceBefore(move.moving, move.reference);
        EXPECT_EQ(shownOrder(vm), move.shown);
        EXPECT_EQ(listChanged.size(), move.announced ? 1 : 0);
    }
    // The runtime order holds only the online keys the user arranged, never offline D.
    EXPECT_EQ(vm.runtimeOrder(), (QStringList{"B", "C", "A"}));
    // Two warnings, one for D and one for E; the empty moving key is rejected without this
    // warning.
    EXPECT_EQ(log.count(QtWarningMsg, "[VideoDeviceVM] moveDeviceBefore: movingKey not online, ignore:"), 2);
    // The registry sorts by the same order.
    QStringList sorted;
    for (const VideoDeviceInfo &device : registry().getSortedConnectedVideoDevices())
        sorted.append(device.getDeviceKey());
    EXPECT_EQ(sorted, (QStringList{"B", "C", "A", "D"}));

    // Cameras coming online outside the user's order follow it in the
    // registry's order.
    addOnline("F");
    // F and D come online outside the user's order, so both follow B,C,A in the registry's order.
    // The registry lists F before D.
    registry().updateDeviceConnectedSta("D", ConnectedSta::Connected);
    QStringList registryOrder;
    for (const VideoDeviceInfo &device : registry().getConnectedVideoDevices())
        registryOrder.append(device.getDeviceKey());
    EXPECT_EQ(registryOrder.mid(3, 2), (QStringList{"F", "D"})) << "the registry lists online ones first";
    EXPECT_EQ(shownOrder(vm), (QStringList{"B", "C", "A", "F", "D"}));
    // C going offline drops it from the online part of the list and moves it behind D, even though
    // it stays in the user's order.
    registry().updateDeviceConnectedSta("C", ConnectedSta::Init);
    EXPECT_EQ(shownOrder(vm), (QStringList{"B", "A", "F", "D", "C"}));
}

TEST_F(VideoDeviceVMTest, CountsAndCardsFollowTheRegistry)
{
    QSignalSpy bus(VXGlobalSignalSlot::getInstance(), &VXGlobalSignalSlot::deviceCountChanged);
    VideoDeviceVM vm;
    EXPECT_EQ(vm.deviceCount(), 0);
    EXPECT_TRUE(vm.property("deviceGroupData").value<QList<QJsonObject>>().isEmpty());
    // The registry's sorted signal, with empty lists, makes the view announce a count of zero on
    // the global bus a second time.
    emit registry().sigVideoDevicesSorted({}, {});
    ASSERT_EQ(bus.size(), 2) << "the construction's announcement and the registry's";
    for (const QList<QVariant> &signal : bus)
        EXPECT_EQ(signal.at(0).toInt(), 0);

    QSignalSpy count(&vm, &VideoDeviceVM::deviceCountChanged);
    QSignalSpy list(&vm, &VideoDeviceVM::deviceListChanged);
    addOnline("Online");
    addOnline("Newer");
    addCamera("Offline", ConnectedType::USER_DISCONNECTED, ConnectedSta::Init);
    // The offline USER_DISCONNECTED camera counts too, so the total is 3. Each addition may
    // announce more than once, so only a lower bound is checked.
    EXPECT_GE(count.size(), 3);
    EXPECT_EQ(bus.constLast().at(0).toInt(), 3);
    EXPECT_EQ(vm.deviceCount(), 3);

    list.clear();
    // A firmware flag and a custom name each refresh the cards.
    registry().updateDeviceIsNeedUpdateFireware("Newer", true);
    registry().updateCustomDeviceName("Online", "Desk");
    EXPECT_GE(list.size(), 2);

    const QList<QJsonObject> cards = vm.getDeviceGroupData();
    ASSERT_EQ(cards.size(), 3);
    // An online card shows the custom name as its bottom tag. Its badge is hidden at 10 by 10.
    EXPECT_EQ(cards.at(0), (QJsonObject{{"buttonKey", "Online"},
                                        {"bgImageSource", "qrc:/picture/Online"},
                                        {"bottomTagText", "Desk"},
                                        {"topRightTagText", ""},
                                        {"isOffline", false},
                                        {"isShowEnabled", false},
                                        {"badgeConfig", QJsonObject{{"isShow", false}, {"width", 10}, {"height", 10}}}}));
    // Without a custom name the device name is shown. A pending firmware update shows the 10 by 10
    // badge.
    EXPECT_EQ(cards.at(1).value("bottomTagText").toString(), QStringLiteral("name of Newer"));
    EXPECT_EQ(cards.at(1).value("badgeConfig").toObject(),
              (QJsonObject{{"isShow", true}, {"width", 10}, {"height", 10}}));
    // An offline card is marked offline and enabled, and uses the 16 by 16 offline badge icon.
    EXPECT_TRUE(cards.at(2).value("isOffline").toBool());
    EXPECT_TRUE(cards.at(2).value("isShowEnabled").toBool());
    EXPECT_EQ(cards.at(2).value("badgeConfig").toObject(),
              (QJsonObject{{"isShow", true},
                           {"badgeIcon", "qrc:res2/data/image/icon/device_page/offline/line.svg"},
                           {"width", 16},
                           {"height", 16}}));
}

TEST_F(VideoDeviceVMTest, FollowsTheRegistrysControlledCamera)
{
    addOnline("A");
    addOnline("B");
    control("A");
    VideoDeviceVM vm;
    EXPECT_EQ(vm.controlledDeviceKey(), QStringLiteral("A"));
    QSignalSpy keyChanged(&vm, &VideoDeviceVM::deviceKeyChanged);
    QSignalSpy asked(&registry(), &VideoDeviceManage::controlledDeviceChanged);

    // Choosing the key already controlled emits nothing.
    vm.changeControlledDeviceKey("A");
    EXPECT_TRUE(keyChanged.isEmpty());

    // A key the registry does not know stays the view's alone.
    vm.changeControlledDeviceKey("Unknown");
    // The unknown key is kept and announced by the view but never sent to the registry; the
    // registry's spy below sees only B.
    EXPECT_EQ(vm.controlledDeviceKey(), QStringLiteral("Unknown"));
    EXPECT_EQ(keyChanged.size(), 1);
    vm.changeControlledDeviceKey("B");
    EXPECT_EQ(keyChanged.size(), 2);
    // The request for B reaches the registry asynchronously, and it emits controlledDeviceChanged
    // exactly once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return registry().getControlledDeviceKey() == "B"; }, kWaitMs));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.at(0).at(0).value<DeviceKeyIndexPair>().first, QStringLiteral("B"));
    EXPECT_EQ(keyChanged.size(), 2) << "the registry's confirmation changes nothing";

    // The registry's own choice is followed.
    control("A");
    EXPECT_EQ(vm.controlledDeviceKey(), QStringLiteral("A"));
    EXPECT_EQ(keyChanged.size(), 3);
}

TEST_F(VideoDeviceVMTest, RemovingTheControlledCameraHandsControlOn)
{
    addOnline("A");
    addCamera("B", ConnectedType::USER_DISCONNECTED, ConnectedSta::Init);
    control("A");
    VideoDeviceVM vm;
    QSignalSpy count(&vm, &VideoDeviceVM::deviceCountChanged);

    // Removing A marks it NOT_CONNECTED, so it leaves the list, and the registry passes control to
    // B even though B is offline.
    vm.removeDevice("A");
    EXPECT_EQ(typeOf("A"), ConnectedType::NOT_CONNECTED);
    EXPECT_EQ(shownOrder(vm), (QStringList{"B"}));
    EXPECT_FALSE(count.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return registry().getControlledDeviceKey() == "B"; }, kWaitMs))
        << "an offline camera is taken too";
    EXPECT_EQ(vm.controlledDeviceKey(), QStringLiteral("B"));

    // Removing B leaves no camera, so the registry's controlled key becomes empty; the view
    // ignores an empty key and keeps B.
    vm.removeDevice("B");
    EXPECT_TRUE(shownOrder(vm).isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return registry().getControlledDeviceKey().isEmpty(); }, kWaitMs));
    EXPECT_EQ(vm.controlledDeviceKey(), QStringLiteral("B")) << "an empty choice is not taken over";
    // The record stays with the registry.
    EXPECT_TRUE(registry().getVideoDeviceByKey("B"));
}

TEST_F(VideoDeviceVMTest, RemovingWithoutAKeyActsOnTheCameraTheViewControls)
{
    // All three are Wi-Fi cameras, so removing one starts a network disconnect through
    // NetConfigManage.
    for (const char *key : {"A", "B", "C"})
        addOnline(key, ConnectedType::WIFI_CONNECTED);
    control("A");
    VideoDeviceVM vm;
    QSignalSpy disconnecting(NetConfigManage::getInstance(), &NetConfigManage::sigStartDisconnecting);
    // Selected, and not yet confirmed by the registry.
    vm.changeControlledDeviceKey("B");
    // An empty key means the view's own controlled key, B, and not the registry's A; only B is
    // disconnected.
    vm.removeDevice("");
    EXPECT_EQ(typeOf("A"), ConnectedType::WIFI_CONNECTED);
    EXPECT_EQ(typeOf("B"), ConnectedType::NOT_CONNECTED);
    EXPECT_EQ(typeOf("C"), ConnectedType::WIFI_CONNECTED);
    ASSERT_EQ(disconnecting.size(), 1);
    EXPECT_EQ(disconnecting.at(0).at(0).toString(), QStringLiteral("B"));
    EXPECT_EQ(log.count(QtInfoMsg, "removeDevice,deviceKey: B"), 1);
}

TEST_F(VideoDeviceVMTest, UsbArrivalsPromptByTheCamerasConnection)
{
    VideoDeviceVM vm;
    QSignalSpy connected(&vm, &VideoDeviceVM::sigShowUsbConnectedDlg);
    QSignalSpy tips(&vm, &VideoDeviceVM::sigShowWirelessConnectTipsDlg);
    // Each row gives the state, connection type and wireless flag of the arrival, and which
    // dialogs should follow.
    const struct
    {
        ConnectedSta sta;
        ConnectedType type;
        bool wireless;
        bool usbConnectedDialog;
        bool wirelessTips;
    } arrivals[] = {
        {ConnectedSta::Connected, ConnectedType::WIFI_CONNECTED, true, true, false},
        {ConnectedSta::Init, ConnectedType::WIFI_CONNECTED, true, false, false},
        {ConnectedSta::Init, ConnectedType::NOT_CONNECTED, true, false, true},
        {ConnectedSta::Init, ConnectedType::NOT_CONNECTED, false, false, false},
        {ConnectedSta::Connected, ConnectedType::USB_CONNECTED, true, false, false},
    };
    // Traced from the rows: only a Connected, WIFI_CONNECTED, wireless arrival opens the connected
    // dialog. Only an Init, NOT_CONNECTED, wireless arrival asks for the wireless tips. A camera
    // that is not wireless gets neither, and so does a Connected USB one.
    for (const auto &arrival : arrivals) {
        SCOPED_TRACE(QStringLiteral("sta %1 type %2 wireless %3")
                         .arg(int(arrival.sta))
                         .arg(int(arrival.type))
                         .arg(arrival.wireless)
                         .toStdString());
        connected.clear();
        tips.clear();
        // The same key K is used for every row; the spies are cleared before each.
        emit registry().sigUsbDeviceAdded("K", arrival.sta, arrival.type, arrival.wireless);
        EXPECT_EQ(connected.size(), arrival.usbConnectedDialog ? 1 : 0);
        EXPECT_EQ(tips.size(), arrival.wirelessTips ? 1 : 0);
        if (!connected.isEmpty()) {
            EXPECT_EQ(connected.at(0).at(0).toString(), QStringLiteral("K"));
        }
    }
}

} // namespace
