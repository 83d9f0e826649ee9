// The remote-control receiver list on the real USB device manager: its
// announcements emitted directly where only they matter, and a receiver
// plugged in through the fakes before the list exists.

#include "app/code/SupportDeviceConfig.h"
#include "app/code/model/device/RemoteDeviceManage.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "support/LogCapture.h"
#include "support/PluggedUsbDevices.h"
#include "support/SysfsTree.h"
#include "support/fake_hidapi/FakeHid.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using tavro::test::kMakerVendorId;
using tavro::test::kReceiverProductId;

// Builds the HID node path that a receiver is announced with. The list also stores it as the
// receiver's serial number, so a removal is announced with this same text.
QString path(int node)
{
    return QStringLiteral("/dev/hidraw%1").arg(node);
}

// Folds index and display name into one string per receiver, so a single comparison checks both
// the order and the numbering.
QStringList names(const QList<RemoteDeviceInfo> &devices)
{
    QStringList list;
    for (const RemoteDeviceInfo &device : devices)
        list.append(QStringLiteral("%1 %2").arg(device.index).arg(device.displayName));
    return list;
}

// Made before the USB device manager, so that it outlives it.
tavro::test::SysfsTree &tree()
{
    // A function-local static is built on the first call. Each test calls `tree()` before
    // `UsbDeviceManager::getInstance()`, so at exit the tree is destroyed after the manager.
    static tavro::test::SysfsTree instance;
    return instance;
}

TEST(RemoteReceivers, AreListedInArrivalOrderAndLeaveByIndex)
{
    tavro::test::LogCapture log;
    tree();
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    RemoteDeviceManage *remotes = RemoteDeviceManage::getInstance();
    QStringList events;
    // The test's listeners go with the test.
    QObject listeners;
    QObject::connect(remotes, &RemoteDeviceManage::deviceAdded, &listeners,
                     [&](const RemoteDeviceInfo &device) { events.append("added " + device.displayName); });
    QObject::connect(remotes, &RemoteDeviceManage::deviceRemoved, &listeners,
                     [&](const QString &sn) { events.append("removed " + sn); });
    QObject::connect(remotes, &RemoteDeviceManage::deviceCountChanged, &listeners,
                     [&](int count) { events.append(QStringLiteral("count %1").arg(count)); });

    // Index 2 is announced a second time; that duplicate is ignored with a debug line, leaving
    // three entries.
    for (uint index : {1u, 2u, 3u, 2u})
        emit usb->remoteAddedSig(kMakerVendorId, kReceiverProductId, path(int(index)), index);
    EXPECT_EQ(names(remotes->getDeviceList()), (QStringList{"1 Remote 1", "2 Remote 2", "3 Remote 3"}));
    EXPECT_EQ(log.count(QtDebugMsg, "[RemoteDeviceManage] Device already exists, index: 2"), 1);

    // Removal goes by index: the serial number announced is the stored one.
    emit usb->remoteRemovedSig(kMakerVendorId, kReceiverProductId, "another path", 1);
    // An index that no entry has only logs a warning: no signal, no count change.
    emit usb->remoteRemovedSig(kMakerVendorId, kReceiverProductId, path(99), 99);
    // The display name follows the list's size after the add. Two entries remain after removing
    // index 1, so index 4 becomes the third entry and is named "Remote 3", the same as index 3.
    emit usb->remoteAddedSig(kMakerVendorId, kReceiverProductId, path(4), 4);
    EXPECT_EQ(names(remotes->getDeviceList()), (QStringList{"2 Remote 2", "3 Remote 3", "4 Remote 3"}));
    EXPECT_EQ(events, (QStringList{"added Remote 1", "count 1", "added Remote 2", "count 2", "added Remote 3",
                                   "count 3", "removed /dev/hidraw1", "count 2", "added Remote 3", "count 3"}));
    EXPECT_EQ(log.count(QtWarningMsg, "[RemoteDeviceManage] Device not found for removal, index: 99"), 1);
    // One warning per accepted add (indexes 1, 2, 3 and 4): these paths were only emitted, so no
    // HID controller exists for them.
    EXPECT_EQ(log.count(QtWarningMsg, "[RemoteDeviceManage] Failed to get HID controller for device:"), 4);

    EXPECT_EQ(remotes->getDeviceCount(), 3);
    EXPECT_TRUE(remotes->hasDevice());
    // The lookup goes by serial number, which is the stored node path.
    const std::optional<RemoteDeviceInfo> found = remotes->getDeviceInfo(path(3));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->index, 3u);
    EXPECT_EQ(found->vid, kMakerVendorId);
    EXPECT_TRUE(found->isConnected);
    EXPECT_TRUE(found->version.isEmpty());
    EXPECT_FALSE(remotes->getDeviceInfo("/DEV/HIDRAW3")) << "the lookup is case-sensitive";

    // The receivers announced leave again, as when they are unplugged.
    for (uint index : {2u, 3u, 4u})
        emit usb->remoteRemovedSig(kMakerVendorId, kReceiverProductId, path(int(index)), index);
    EXPECT_EQ(remotes->getDeviceCount(), 0);
}

TEST(RemoteReceivers, ThosePresentBeforeTheListAreInItAtOnce)
{
    tavro::test::LogCapture log;
    tree();
    // Clears HID interfaces left by earlier tests, then plugs a receiver on port "1-4" with node 7
    // before the manager starts scanning.
    tavro::test::FakeHidBus::instance().reset();
    tavro::test::plugMakerReceiver(tree(), "1-4", 7);
    SupportDeviceConfig::initSupportDeviceConfig();
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    ASSERT_TRUE(usb->initialize(SupportDeviceConfig::getSupportDeviceList()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return usb->getVxRemoteDevices().size() == 1; }, 20000));
    const VXRemoteDevice plugged = usb->getVxRemoteDevices().constFirst();

    const QList<RemoteDeviceInfo> listed = RemoteDeviceManage::getInstance()->getDeviceList();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.at(0).displayName, "Remote 1");
    // Index and serial come from the manager's own record, because the manager's numbering
    // continues across tests.
    EXPECT_EQ(listed.at(0).index, plugged.index);
    EXPECT_EQ(listed.at(0).serialNumber, QString::fromStdString(plugged.hidPath));
    EXPECT_EQ(listed.at(0).pid, kReceiverProductId);
    // Exactly one controller is obtained: unlike the emitted paths above, this receiver has a fake
    // HID interface.
    EXPECT_EQ(log.count(QtDebugMsg, "[RemoteDeviceManage] HID controller obtained for device:"), 1);
}

} // namespace
