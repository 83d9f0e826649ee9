/*
 * Exercises the HID channel UsbHidCtrl over the fixture's fake HID bus. It covers choosing and
 * opening an interface, keying receivers by their USB interface path through a temporary sysfs
 * tree, padding and checking writes, and pacing queued writes. It also covers reassembling
 * messages and passing them on from the worker thread, and handing replies to direct reads while
 * the worker is paused. Devices are registered with FakeHidBus::instance() before a channel is
 * created, and each test then inspects the fake devices and the captured log. The last test drives
 * queued and synchronous commands from two threads at once to check that their reports never mix.
 */
#include "app/code/tool/utils/SysfsRoot.h"
#include "HidTestSupport.h"

#include "support/TempDir.h"

#include <QDir>

#include <atomic>
#include <pthread.h>
#include <unistd.h>

using namespace hidtest;
using namespace std::chrono_literals;

// Adds nothing to HidFixture; open, addDevice, logCount, messages and the other helpers all come
// from it.
class UsbHidChannel : public HidFixture
{
};

TEST_F(UsbHidChannel, CreateOnePicksTheInterfaceBySerialAndUsagePage)
{
    // Same device, two collections: another usage page first, then ours;
    // and a second camera with another serial number.
    FakeHidInterface info;
    info.vendorId = kV2Vid;
    info.productId = kV2Pid;
    info.path = "/dev/hidraw0";
    info.serialNumber = L"SN0001";
    info.usagePage = 0x0001;
    // Matching serial but another usage page, added first, so the pick must check the page and not
    // stop at the first serial match.
    auto otherPage = FakeHidBus::instance().addDevice(info);
    info.path = "/dev/hidraw1";
    info.serialNumber = L"SN0002";
    info.usagePage = kUsagePage;
    auto second = FakeHidBus::instance().addDevice(info);
    info.path = "/dev/hidraw2";
    info.serialNumber = L"SN0001";
    // The interface the first open must take: same serial as otherPage and our usage page, found
    // only after two other entries.
    auto first = FakeHidBus::instance().addDevice(info);
    info.path = "/dev/hidraw3";
    info.serialNumber = L"";
    // No serial at all, so only an empty key may pick it.
    auto noSerial = FakeHidBus::instance().addDevice(info);

    ASSERT_NE(open(2, "SN0001"), nullptr);
    EXPECT_EQ(first->openHandles(), 1);
    // The opened handle must be in non-blocking mode.
    EXPECT_TRUE(first->nonBlocking());
    EXPECT_EQ(otherPage->openHandles() + second->openHandles() + noSerial->openHandles(), 0);
    EXPECT_EQ(logCount("hid_open_path ok: /dev/hidraw2"), 1);
    EXPECT_EQ(ctrl_->getVid(), kV2Vid);
    EXPECT_EQ(ctrl_->getPid(), kV2Pid);

    // An empty key matches the interface without a serial number.
    ASSERT_NE(open(2, ""), nullptr);
    EXPECT_EQ(noSerial->openHandles(), 1);
    // Replacing ctrl_ destroyed the earlier channel, which closed its handle on hidraw2.
    EXPECT_EQ(first->openHandles(), 0);

    // A failing open goes on with the next matching entry.
    info.path = "/dev/hidraw4";
    info.serialNumber = L"SN0002";
    auto fallback = FakeHidBus::instance().addDevice(info);
    // hidraw1 now fails to open, so hidraw4, with the same serial, is the next matching entry.
    second->setOpenFails(true);
    ASSERT_NE(open(2, "SN0002"), nullptr);
    EXPECT_EQ(fallback->openHandles(), 1);
    // The failed path and its reason are logged once before the next entry is tried.
    EXPECT_EQ(logCount("hid_open_path no:/dev/hidraw1 (Permission denied)"), 1);

    // Nothing of this usage page, nothing of these ids, no machine.
    ctrl_.reset(UsbHidCtrl::createOne(kV2Vid, kV2Pid, "SN0001", 0x0C, std::make_shared<VXHidCmdV2RecvFsm>(),
                                      dataCallback(), true));
    EXPECT_EQ(ctrl_, nullptr);
    ctrl_.reset(UsbHidCtrl::createOne(0x1111, 0x2222, "SN0001", kUsagePage, std::make_shared<VXHidCmdV2RecvFsm>(),
                                      dataCallback(), true));
    EXPECT_EQ(ctrl_, nullptr);
    // The ids are logged in decimal: 0x1111 is 4369 and 0x2222 is 8738.
    EXPECT_EQ(logCount("Usb device not support hid, vid=4369, pid=8738"), 1);
    // A null receive machine is refused before any interface is opened.
    ctrl_.reset(UsbHidCtrl::createOne(kV2Vid, kV2Pid, "SN0001", kUsagePage, nullptr, dataCallback(), true));
    EXPECT_EQ(ctrl_, nullptr);
    EXPECT_EQ(logCount("createOne failed, cmdRecvFsm or dataRecvCallback is null"), 1);
    // ctrl_ holds null after the failed creations, so no handle of the earlier channels is left
    // open.
    EXPECT_EQ(first->openHandles() + noSerial->openHandles() + otherPage->openHandles(), 0);
}

TEST_F(UsbHidChannel, ReceiversAreKeyedByTheirUsbInterface)
{
    // hidraw nodes of two receivers of one model, on different ports, the
    // second behind a hub; the first has two collections of our usage page.
    tavro::test::TempDir sysfs;
    const QString root = sysfs.path();
    // Builds the sysfs shape of a hidraw node: a device directory below the USB interface path,
    // and class/hidraw/hidrawN/device as a symbolic link to it.
    const auto node = [&](int n, const QString &interfacePath) {
        const QString device = root + "/devices/pci0000:00/0000:00:14.0/usb3/" + interfacePath +
                               "/0003:328F:00DB.000" + QString::number(n);
        ASSERT_TRUE(QDir().mkpath(device));
        ASSERT_TRUE(QDir().mkpath(root + "/class/hidraw/hidraw" + QString::number(n)));
        ASSERT_EQ(symlink(device.toUtf8().constData(),
                          (root + "/class/hidraw/hidraw" + QString::number(n) + "/device").toUtf8().constData()),
                  0);
    };
    node(5, "3-1/3-1:1.2");
    node(6, "3-2/3-2.4/3-2.4:1.2");
    // Points sysfs lookups at the temporary tree; the override is reset at the end before the tree
    // is removed.
    vx::sysfs::setRoot(root.toStdString());

    FakeHidInterface info;
    info.vendorId = 0x328F;
    info.productId = 0x00DB;
    info.usagePage = 0x83;
    // hidraw5 is listed twice, as two collections of one interface, yet must yield a single
    // receiver.
    for (const char *path : {"/dev/hidraw5", "/dev/hidraw5", "/dev/hidraw6"}) {
        info.path = path;
        FakeHidBus::instance().addDevice(info);
    }
    info.path = "/dev/hidraw7"; // another usage page
    info.usagePage = 0x01;
    // hidraw7 also has no node in the tree; its usage page alone must leave it out.
    FakeHidBus::instance().addDevice(info);

    const auto receivers = enumRemoteHidDevices(0x328F, 0x00DB, 0x83);
    // Each receiver is keyed by the last component of its interface path, so the one behind the
    // hub is "3-2.4:1.2".
    EXPECT_EQ(receivers, (std::unordered_set<VXRemoteDevice>{VXRemoteDevice(0x328F, 0x00DB, "3-1:1.2", 0x83),
                                                             VXRemoteDevice(0x328F, 0x00DB, "3-2.4:1.2", 0x83)}));
    EXPECT_TRUE(enumRemoteHidDevices(0x328F, 0x00DC, 0x83).empty());
    // 0x328F is 12943 and 0x00DC is 220 in the log.
    EXPECT_EQ(logCount("No device, vid=12943, pid=220"), 1);

    // Opening by path key reaches the receiver behind the hub.
    ctrl_.reset(UsbHidCtrl::createOne(0x328F, 0x00DB, "3-2.4:1.2", 0x83, std::make_shared<VXHidCmdV2RecvFsm>(),
                                      dataCallback(), false));
    ASSERT_NE(ctrl_, nullptr);
    EXPECT_EQ(logCount("hid_open_path ok: /dev/hidraw6"), 1);
    FakeHidBus::instance().device("/dev/hidraw6")->pushMessage({9, 2, 0, 1}, {1});
    ASSERT_TRUE(waitForMessages(1));
    // The callback's serial argument carries the path key the channel was opened with.
    EXPECT_EQ(messages()[0].sn, "3-2.4:1.2");
    ctrl_.reset();
    // Undoes the override set above so later tests do not look into the removed directory.
    vx::sysfs::setRoot({});
}

TEST_F(UsbHidChannel, WritesArePaddedAndChecked)
{
    auto device = addDevice(2);
    ASSERT_NE(open(2), nullptr);

    const HidBytes five{9, 1, 2, 3, 4};
    // Returns the report size, not the 5 bytes asked for: the fake receives the message padded to
    // one full 32-byte report.
    EXPECT_EQ(ctrl_->write(five.data(), 5), 32);
    EXPECT_EQ(device->writtenReports(), std::vector<HidBytes>{padded(five)});

    const HidBytes big(33, 9);
    // 33 bytes exceed one report and are refused before anything reaches the device.
    EXPECT_EQ(ctrl_->write(big.data(), 33), -1);
    EXPECT_EQ(logCount("length is over"), 1);
    // writeAsync refuses both an empty and an oversized message, logging the length it got.
    EXPECT_EQ(ctrl_->writeAsync(big.data(), 0), -1);
    EXPECT_EQ(ctrl_->writeAsync(big.data(), 33), -1);
    EXPECT_EQ(logCount("length is err:0"), 1);
    EXPECT_EQ(logCount("length is err:33"), 1);
    // Only the first, five-byte write ever reached the device.
    EXPECT_EQ(device->writtenReports().size(), 1u);

    // A failed write names the report's header, never its payload.
    device->setWriteFails(true);
    const HidBytes secret{9, 6, 0, 1, 0, 8, 0, 8, 's', 'e', 'c', 'r', 'e', 't', '!', '!'};
    // 16 bytes: an 8-byte header and 8 payload bytes; the log shows the header as 16 hex digits
    // and leaves the text out.
    EXPECT_EQ(ctrl_->write(secret.data(), std::uint16_t(secret.size())), -1);
    const HidBytes v1{7, 2, 18, 0, 0, 2, 2, 'p', 'w'};
    // A report starting with 7 has a 7-byte header, so the log carries 14 hex digits and not the
    // two payload bytes after them.
    EXPECT_EQ(ctrl_->write(v1.data(), std::uint16_t(v1.size())), -1);
    const auto failures = logsContaining("Hid write error: ");
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0], "Hid write error: write failed, vid=12943, pid=192, sn=SN0001, length=16, "
                           "cmd=0906000100080008");
    EXPECT_EQ(failures[1], "Hid write error: write failed, vid=12943, pid=192, sn=SN0001, length=9, "
                           "cmd=07021200000202");
}

TEST_F(UsbHidChannel, QueuedReportsLeaveOnePerPass)
{
    auto device = addDevice(2);
    ASSERT_NE(open(2), nullptr);
    const HidBytes a{9, 1, 0, 1}, b{9, 1, 0, 2}, c{9, 1, 0, 3};
    // Each queued write returns 0 at once; the worker sends them later, in order.
    EXPECT_EQ(ctrl_->writeAsync(a.data(), 4), 0);
    EXPECT_EQ(ctrl_->writeAsync(b.data(), 4), 0);
    EXPECT_EQ(ctrl_->writeAsync(c.data(), 4), 0);
    ASSERT_TRUE(device->waitForWrites(3, 5s));
    EXPECT_EQ(device->writtenReports(), (std::vector<HidBytes>{padded(a), padded(b), padded(c)}));
    const auto times = device->writeTimes();
    // Consecutive writes lie at least one pass interval apart, less one millisecond of slack.
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], std::chrono::milliseconds(UsbHidCtrl::kPassIntervalMs - 1));
}

TEST_F(UsbHidChannel, WorkerReassemblesAndHandsOnEachMessageOnce)
{
    auto device = addDevice(2);
    std::string threadName;
    std::atomic<bool> named{false};
    ctrl_.reset(UsbHidCtrl::createOne(kV2Vid, kV2Pid, "SN0001", kUsagePage, std::make_shared<VXHidCmdV2RecvFsm>(),
                                      [&, forward = dataCallback()](std::uint16_t vid, std::uint16_t pid,
                                                                    std::string sn, const std::uint8_t *data,
                                                                    std::uint64_t len) {
                                          // exchange lets only the first delivery record the name,
                                          // so later deliveries leave threadName alone.
                                          if (!named.exchange(true)) {
                                              // 16 bytes: the longest name the system keeps, 15
                                              // bytes, plus its terminator.
                                              char name[16] = {};
                                              pthread_getname_np(pthread_self(), name, sizeof name);
                                              threadName = name;
                                          }
                                          // Hands the message on to the fixture's recorder so that
                                          // waitForMessages sees it.
                                          forward(vid, pid, std::move(sn), data, len);
                                      },
                                      true));
    ASSERT_NE(ctrl_, nullptr);

    const HidBytes payload = bytesOf(60);
    // 60 payload bytes at 24 per report take three reports: 24, 24 and 12.
    device->pushMessage({9, 2, 0, 1}, payload);     // three reports
    // Byte 4 is a fragment index of 1 with no message begun, so the worker drops the report and
    // logs once.
    device->pushReport({9, 2, 0, 1, 1, 60, 0, 24}); // a stray middle fragment
    // A message with no payload is one header-only report.
    device->pushMessage({9, 5, 0, 2}, {});
    ASSERT_TRUE(waitForMessages(2));
    // Waits until the stray fragment has been read too, so its absence from the messages is final.
    ASSERT_TRUE(device->waitForInputDrained(5s));
    const auto got = messages();
    ASSERT_EQ(got.size(), 2u);
    // The handed-on message is the first report's 8-byte header, naming 60 bytes in total and 24
    // in that report, followed by the whole payload.
    HidBytes expected{9, 2, 0, 1, 0, 60, 0, 24};
    expected.insert(expected.end(), payload.begin(), payload.end());
    EXPECT_EQ(got[0].bytes, expected);
    EXPECT_EQ(got[1].bytes, (HidBytes{9, 5, 0, 2, 0, 0, 0, 0}));
    // Delivery happens on the worker thread, not on the test's.
    EXPECT_NE(got[0].thread, std::this_thread::get_id());
    EXPECT_EQ(got[0].sn, "SN0001");
    EXPECT_EQ(logCount("Hid read index not zero."), 1);
    EXPECT_EQ(threadName, "[USB][HID dataR"); // the system keeps 15 bytes
}

TEST_F(UsbHidChannel, PausedWorkerLeavesRepliesToTheCommand)
{
    auto device = addDevice(2);
    ASSERT_NE(open(2), nullptr);
    // setPause returns the state before the call: false here, true when the pause is lifted below.
    EXPECT_FALSE(ctrl_->setPause(true));
    // As a command does: once the writer is ours, no read of the worker is
    // still under way.
    { auto barrier = ctrl_->lockWriter(); }
    // Arrives while paused, so it must stay in the device's input.
    device->pushMessage({9, 2, 0, 1}, {1});
    const int readsBefore = device->readCalls();
    // A queued report shows that the worker made a pass meanwhile.
    const HidBytes marker{9, 1, 0, 1};
    // The worker still sends queued reports while paused; once this one is out, a pass has been
    // made without a read.
    ASSERT_EQ(ctrl_->writeAsync(marker.data(), 4), 0);
    ASSERT_TRUE(device->waitForWrites(1, 5s));
    EXPECT_EQ(device->readCalls(), readsBefore);
    EXPECT_EQ(device->pendingInput(), 1u);

    std::uint8_t report[32] = {};
    // A direct read takes the pending report, a full 32 bytes.
    EXPECT_EQ(ctrl_->read(report, 32), 32);
    EXPECT_EQ(report[0], 9);
    // With nothing left, read returns 0 rather than an error.
    EXPECT_EQ(ctrl_->read(report, 32), 0);
    // A null buffer is refused.
    EXPECT_EQ(ctrl_->read(nullptr, 32), -1);
    EXPECT_TRUE(ctrl_->setPause(false));
    // The report taken by the direct read is not passed on to the callback as well.
    EXPECT_TRUE(messages().empty());
}

TEST_F(UsbHidChannel, ReadErrorEndsTheWorkerAndCloseStillHappens)
{
    auto device = addDevice(2);
    ASSERT_NE(open(2), nullptr);
    device->setReadFails(true);
    // The worker's failed read is logged, and the worker ends there.
    ASSERT_TRUE(waitForLog("Hid read error: "));
    // The worker has ended; direct writes still reach the device.
    const HidBytes report{9, 1, 0, 1};
    EXPECT_EQ(ctrl_->write(report.data(), 4), 32);
    // Only one read error: the worker did not go on reading after the failure.
    EXPECT_EQ(logsContaining("Hid read error: "), std::vector<std::string>{"Hid read error: read failed"});
    ctrl_.reset();
    // Destroying the channel still closes the device's handle.
    EXPECT_EQ(device->openHandles(), 0);
}

// Queued messages and synchronous commands from other threads: every message
// reaches the device whole, none is cut by the reports of another.
TEST_F(UsbHidChannel, QueuedAndDirectMessagesNeverInterleave)
{
    auto device = addDevice(2);
    // The fake answers every command with the command's own payload.
    device->setHandler([](const tavro::test::FakeHidCommand &command) { return command.payload; });
    ASSERT_NE(open(2), nullptr);

    std::thread queued([&] {
        for (std::uint8_t i = 0; i < 6; ++i) {
            const HidBytes payload = bytesOf(60, i);
            // Queued without waiting for a reply; 60 bytes go out as three reports, and the call
            // returns 0.
            EXPECT_EQ(VXHidCmdHelper::hidCmdSend(ctrl_.get(), {9, 2, 0, i}, payload.data(), 60, false, {}, 50), 0);
            std::this_thread::sleep_for(10ms);
        }
    });
    int successes = 0;
    for (std::uint8_t i = 0; i < 6; ++i) {
        const HidBytes payload = bytesOf(40, i);
        // Waits up to 100 for the echo; a whole reply is the 8-byte header plus the 40 payload
        // bytes, 48 in all.
        VXHidCmdHelper::hidCmdSend(ctrl_.get(), {9, 3, 0, i}, payload.data(), 40, true,
                                   [&](RetType ret, const std::uint8_t *, std::uint16_t len) {
                                       successes += ret == RetType::Success && len == 48;
                                   },
                                   100);
        std::this_thread::sleep_for(15ms);
    }
    queued.join();
    // 6 queued messages of 3 reports and 6 direct ones of 2.
    ASSERT_TRUE(device->waitForWrites(30, 5s));
    EXPECT_EQ(successes, 6);
    // The fake counts messages whose reports were broken up by reports of another message; there
    // must be none.
    EXPECT_EQ(device->interruptedMessages(), 0);
    // Six queued and six direct commands, each seen once.
    EXPECT_EQ(device->commands().size(), 12u);
}
