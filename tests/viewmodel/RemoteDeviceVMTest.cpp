// The remote-control view model over the real receiver list, whose
// receivers arrive and leave through the real USB device manager's
// announcements.

#include "app/code/view_model/device/RemoteDeviceVM.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "support/LogCapture.h"
#include "support/PluggedUsbDevices.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using tavro::test::kMakerVendorId;
using tavro::test::kReceiverProductId;

// The device path doubles as each receiver's serial number; for example, index 8 gives
// /dev/hidraw8.
QString path(uint index)
{
    return QStringLiteral("/dev/hidraw%1").arg(index);
}

void plugRemote(uint index)
{
    // Emits the manager's added signal directly, with the maker's vendor id and the receiver
    // product id, in place of a real plug.
    emit UsbDeviceManager::getInstance()->remoteAddedSig(kMakerVendorId, kReceiverProductId, path(index), index);
}

void unplugRemote(uint index)
{
    emit UsbDeviceManager::getInstance()->remoteRemovedSig(kMakerVendorId, kReceiverProductId, path(index), index);
}

TEST(RemoteDeviceVM, MirrorsTheReceiverList)
{
    // The receivers' HID side is not there; not of interest here.
    tavro::test::LogCapture log;
    // LogCapture above collects the warnings about the missing HID side, so they do not disturb
    // the output.
    RemoteDeviceVM vm;
    EXPECT_EQ(vm.deviceCount(), 0);
    EXPECT_FALSE(vm.hasDevice());
    EXPECT_TRUE(vm.getDeviceList().isEmpty());
    EXPECT_TRUE(vm.getDeviceInfo(path(1)).isEmpty());

    QSignalSpy count(&vm, &RemoteDeviceVM::deviceCountChanged);
    QSignalSpy list(&vm, &RemoteDeviceVM::deviceListChanged);
    // Each plug causes exactly one count change and one list change, hence 2 and 2.
    plugRemote(7);
    plugRemote(8);
    EXPECT_EQ(count.size(), 2);
    EXPECT_EQ(list.size(), 2);
    EXPECT_EQ(vm.property("deviceCount").toInt(), 2);
    EXPECT_TRUE(vm.property("hasDevice").toBool());

    const QList<QJsonObject> records = vm.getDeviceList();
    ASSERT_EQ(records.size(), 2);
    // Display names number receivers by their place in the list, not by index, so index 8 is
    // Remote 2. The version is empty and isConnected is true.
    EXPECT_EQ(records.at(1), (QJsonObject{{"index", 8},
                                          {"serialNumber", path(8)},
                                          {"displayName", "Remote 2"},
                                          {"version", ""},
                                          {"isConnected", true}}));
    EXPECT_EQ(vm.getDeviceInfo(path(7)).value("displayName").toString(), QStringLiteral("Remote 1"));
    // Serial lookup is case-sensitive: the upper-cased path finds nothing.
    EXPECT_TRUE(vm.getDeviceInfo(path(7).toUpper()).isEmpty());
}

TEST(RemoteDeviceVM, KeyMappingClosesWithItsRemoteOnly)
{
    tavro::test::LogCapture log;
    RemoteDeviceVM vm;
    plugRemote(1);
    plugRemote(2);
    QSignalSpy selected(&vm, &RemoteDeviceVM::selectedDeviceChanged);
    QSignalSpy shown(&vm, &RemoteDeviceVM::showKeyMappingChanged);
    QSignalSpy list(&vm, &RemoteDeviceVM::deviceListChanged);

    vm.openKeyMapping(path(1));
    // Opening again for the same device emits neither selection nor visibility a second time.
    vm.openKeyMapping(path(1));
    EXPECT_EQ(selected.size(), 1);
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(vm.selectedDeviceSn(), path(1));
    EXPECT_TRUE(vm.showKeyMapping());

    // Another remote going only refreshes the list.
    unplugRemote(2);
    EXPECT_EQ(list.size(), 1);
    EXPECT_EQ(selected.size(), 1);
    EXPECT_EQ(shown.size(), 1);
    EXPECT_TRUE(vm.showKeyMapping());

    // When the selected remote leaves, the selection is cleared and the page is closed, which adds
    // one more signal of each kind.
    unplugRemote(1);
    EXPECT_EQ(list.size(), 2);
    EXPECT_EQ(selected.size(), 2);
    EXPECT_EQ(shown.size(), 2);
    EXPECT_TRUE(vm.selectedDeviceSn().isEmpty());
    EXPECT_FALSE(vm.showKeyMapping());

    // Closing what is closed says nothing; closing keeps the selection.
    vm.closeKeyMapping();
    EXPECT_EQ(shown.size(), 2);
    // A path with no plugged remote is still selected and opened; the open and the close each add
    // a visibility signal, taking the count from 2 to 4.
    vm.openKeyMapping(path(3));
    vm.closeKeyMapping();
    EXPECT_EQ(shown.size(), 4);
    EXPECT_EQ(vm.selectedDeviceSn(), path(3));

    QSignalSpy settings(&vm, &RemoteDeviceVM::openSettingRequested);
    vm.openRemoteControlSetting();
    EXPECT_EQ(settings.size(), 1);
}

} // namespace
