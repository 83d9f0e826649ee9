// Reverse through the roll control of a camera, and raw version-1 reports.

#include "HidTestSupport.h"
#include "UvcTestSupport.h"

#include "frameworks/qt/device/usb_device/UsbLegacyCmd.h"
#include "frameworks/qt/device/usb_device/UsbUvcMsgHandler.h"
#include "frameworks/qt/device/usb_device/platform/UsbUvcCtrl.h"
#include "support/FakeV4l2Device.h"
#include "support/SysfsTree.h"

#include <linux/usb/video.h>

#include <map>

using namespace hidtest;
using tavro::test::FakeV4l2Device;
using tavro::test::SysfsTree;

// Worked rows: type 1 swaps rolls 0 and 1 and rolls 2 and 3, type 2 swaps 0 with 2 and 1 with 3,
// type 3 always gives 3, and types 0, 4 and 255 always give 0. Rolls 7 and -1 map as roll 0 does.
TEST(UsbReverseRoll, MapReverseSta)
{
    // Rows: reverse type; columns: the current roll value.
    const int currents[] = {0, 1, 2, 3, 7, -1};
    const struct
    {
        std::uint8_t type;
        int expected[6];
    } table[] = {
        {0, {0, 0, 0, 0, 0, 0}}, {1, {1, 0, 3, 2, 1, 1}}, {2, {2, 3, 0, 1, 2, 2}},
        {3, {3, 3, 3, 3, 3, 3}}, {4, {0, 0, 0, 0, 0, 0}}, {255, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto &row : table) {
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(mapReverseSta(row.type, currents[i]), row.expected[i])
                << "type " << int(row.type) << ", roll " << currents[i];
    }
    // Only rolls 1 to 3 count as reversed; values outside 0 to 3 do not.
    for (int roll : {-1, 0, 4, 7})
        EXPECT_FALSE(isRollReversed(roll)) << roll;
    for (int roll : {1, 2, 3})
        EXPECT_TRUE(isRollReversed(roll)) << roll;
}

namespace {
// The node given to the camera in the sysfs tree, the fake V4L2 device and the lookup alike.
constexpr const char *kNode = "/dev/video0";
// Id of the camera terminal that carries the roll control in both fakes.
constexpr std::uint8_t kTerminal = 3;

// The device manager's side: the cameras it lists and their controls.
class CameraLookup : public UsbUvcDeviceLookup
{
public:
    // Every camera gets the same ids and the serial "SN" followed by its index; adding an index
    // again replaces the earlier entry.
    void add(std::uint32_t index, const std::string &uvcPath)
    {
        VXUsbDevice device(0x328F, 0x0100, "SN" + std::to_string(index), {}, "Cam");
        device.index = index;
        device.uvcPath = uvcPath;
        devices_[index] = device;
    }
    // An unknown index gives -1 and leaves out untouched.
    int getDeviceByIndex(std::uint32_t index, VXUsbDevice &out) override
    {
        const auto it = devices_.find(index);
        if (it == devices_.end())
            return -1;
        out = it->second;
        return 0;
    }
    // Makes the control once per index and keeps it; a null result is not kept, so the next call
    // tries createOne again.
    std::shared_ptr<UsbUvcCtrl> getUsbUvcCtrl(const VXUsbDevice &device, long *) override
    {
        auto &ctrl = ctrls_[device.index];
        if (!ctrl)
            ctrl = UsbUvcCtrl::createOne(device);
        return ctrl;
    }

private:
    std::map<std::uint32_t, VXUsbDevice> devices_;
    std::map<std::uint32_t, std::shared_ptr<UsbUvcCtrl>> ctrls_;
};

// A camera on Linux's UVC driver, whose camera terminal has roll.
class UsbReverseRollCamera : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Camera on port 1-2 with node video0 and the terminal that has roll.
        tree_.addCamera("1-2", 0x328F, 0x0100, "SN1", "Cam", {"video0"}, kTerminal);
        v4l2_.addTypicalCamera(kNode);
        // Sets the terminal's roll control on the fake node; the refusal test below checks that
        // its current value stays 2.
        v4l2_.setUnitControl(kNode, kTerminal, UVC_CT_ROLL_ABSOLUTE_CONTROL, {0, 3, 1, 0, 2, 0});
        lookup_->add(1, kNode);
        // Listed, but its control cannot be made.
        lookup_->add(2, "/dev/video9");
        // Installed for every roll call; TearDown removes it so no later test sees this lookup.
        setUsbRollDeviceLookup(lookup_);
    }
    void TearDown() override { setUsbRollDeviceLookup(nullptr); }

    SysfsTree tree_;
    FakeV4l2Device v4l2_;
    std::shared_ptr<CameraLookup> lookup_ = std::make_shared<CameraLookup>();
};
} // namespace

TEST(UsbReverseRoll, ReverseIsAppliedThroughAControlThatTakesRoll)
{
    // A fake lookup whose device 1 records each get and set in a log.
    auto lookup = std::make_shared<uvctest::FakeLookup>();
    lookup->add(1);
    setUsbRollDeviceLookup(lookup);
    // As the callers do it: read (from 0), map, write.
    int current = 0;
    // Reads the roll into current, then writes the mapped value, as the callers do.
    ASSERT_EQ(usbGetUvcRoll(1, &current), 0);
    // mapReverseSta(1, 0) is 1, so roll 1 is written.
    ASSERT_EQ(usbSetUvcRoll(1, mapReverseSta(1, current)), 0);
    // mapReverseSta(2, 1) is 3, the value read back below.
    ASSERT_EQ(usbSetUvcRoll(1, mapReverseSta(2, 1)), 0);
    current = 0;
    ASSERT_EQ(usbGetUvcRoll(1, &current), 0);
    EXPECT_EQ(current, 3);
    EXPECT_TRUE(isRollReversed(current));
    // The log holds the read, both writes with 1 and 3, and the final read, in that order.
    EXPECT_EQ(lookup->log(1).text(), "| g14 | s14=1 | s14=3 | g14");
    setUsbRollDeviceLookup(nullptr);
}

TEST_F(UsbReverseRollCamera, ARollTheDriverRefusesReachesTheCallerAsAFailure)
{
    int current = 5;
    // The driver refuses the control, which is reported as kHrPropIdUnsupported, and the output
    // keeps its value.
    EXPECT_EQ(usbGetUvcRoll(1, &current), vx::usb::kHrPropIdUnsupported);
    EXPECT_EQ(current, 5);
    EXPECT_EQ(usbSetUvcRoll(1, mapReverseSta(1, 0)), vx::usb::kHrPropIdUnsupported);
    // The refused set wrote nothing through V4L2, and the control keeps its value.
    EXPECT_TRUE(v4l2_.writes().empty());
    EXPECT_EQ(v4l2_.unitControl(kNode, kTerminal, UVC_CT_ROLL_ABSOLUTE_CONTROL).cur, 2);
}

TEST_F(UsbReverseRollCamera, CamerasWithoutAControlAreSkipped)
{
    // Index 2 is listed, but its control cannot be made; index 7 is not listed at all. Both fail
    // as kHrHandle.
    for (std::uint32_t index : {2u, 7u}) {
        int current = 5;
        EXPECT_EQ(usbGetUvcRoll(index, &current), vx::usb::kHrHandle) << index;
        EXPECT_EQ(current, 5) << index;
        EXPECT_EQ(usbSetUvcRoll(index, 1), vx::usb::kHrHandle) << index;
        EXPECT_EQ(usbUvcCtrlByIndex(index), nullptr) << index;
    }
    // A null output pointer fails as kHrPointer.
    EXPECT_EQ(usbGetUvcRoll(1, nullptr), vx::usb::kHrPointer);
    EXPECT_TRUE(v4l2_.writes().empty());

    // With no lookup installed, every roll call fails as kHrHandle.
    setUsbRollDeviceLookup(nullptr);
    int current = 5;
    EXPECT_EQ(usbGetUvcRoll(1, &current), vx::usb::kHrHandle);
    EXPECT_EQ(current, 5);
}

// -- raw version-1 reports

namespace {
// An exposure-lock report of an older camera: head {7, 6, 113}, one byte.
HidRawReport lockReport(std::uint8_t state)
{
    // Zero-filled, so every byte after the 8 header bytes is 0.
    HidRawReport report{};
    // The state is the last header byte, index 7.
    const std::uint8_t header[] = {7, 6, 113, 0, 0, 1, 1, state};
    std::memcpy(report.data(), header, sizeof header);
    return report;
}

struct RawResult
{
    RetType ret;
    HidBytes bytes;
};

HidCmdByteCallback rawRecorder(std::vector<RawResult> &results)
{
    // Records each callback: the bytes when data is given, an empty vector when it is null.
    // results is captured by reference and must outlive the callback.
    return [&results](RetType ret, const std::uint8_t *data, std::uint8_t len) {
        results.push_back({ret, data ? HidBytes(data, data + len) : HidBytes()});
    };
}

HidBytes bytesOf(const HidRawReport &report)
{
    return HidBytes(report.begin(), report.end());
}

class UsbRawReports : public HidFixture
{
protected:
    // As a command does: the pause keeps the worker from its next read, and
    // taking the writer waits out a read already under way, which would
    // otherwise take the first report pushed after the pause.
    void pauseWorker()
    {
        // setPause's return value is not needed here; the writer lock that follows is a temporary,
        // released as soon as it is taken.
        ctrl_->setPause(true);
        (void)ctrl_->lockWriter();
    }
};
} // namespace

TEST_F(UsbRawReports, RefusedWithoutAChannelOrAWayToAnswer)
{
    auto device = addDevice(1);
    ASSERT_NE(open(1), nullptr);
    std::vector<RawResult> results;
    // Without a channel the send is refused, whether or not a reply is awaited.
    EXPECT_EQ(hidSendRaw(nullptr, lockReport(1), true, rawRecorder(results), 50), -1);
    EXPECT_EQ(hidSendRaw(nullptr, lockReport(1), false, rawRecorder(results), 50), -1);
    // A synchronous send with a zero timeout is refused.
    EXPECT_EQ(hidSendRaw(ctrl_.get(), lockReport(1), true, rawRecorder(results), 0), -1);
    // A synchronous send without a callback has nowhere to answer and is refused.
    EXPECT_EQ(hidSendRaw(ctrl_.get(), lockReport(1), true, nullptr, 50), -1);
    EXPECT_TRUE(results.empty());
    // None of the refused sends wrote a report or called back.
    EXPECT_TRUE(device->writtenReports().empty());
}

TEST_F(UsbRawReports, SynchronousReplyIsTheReportWithTheSameHead)
{
    auto device = addDevice(1);
    // The fake answers a report whose head is {7, 6, 113} with state byte 1.
    device->setReply({7, 6, 113}, {0x01});
    ASSERT_NE(open(1), nullptr);
    // Reports of other commands arrive first and are passed on. The worker
    // stays paused so that they wait for the command, and stays paused after.
    pauseWorker();
    device->pushReport({7, 2, 9, 0, 0, 3, 3, 1, 2, 3});
    device->pushReport({7, 6, 110, 0, 0, 1, 1, 0});

    std::vector<RawResult> results;
    // Returns the bytes written, one full 32-byte report.
    EXPECT_EQ(hidSendRaw(ctrl_.get(), lockReport(1), true, rawRecorder(results), 50), 32);
    EXPECT_EQ(device->writtenReports(), std::vector<HidBytes>{bytesOf(lockReport(1))});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].ret, RetType::Success);
    // The callback receives the whole reply report, padded.
    EXPECT_EQ(results[0].bytes, padded({7, 6, 113, 0, 0, 1, 1, 1}));
    const auto passedOn = messages();
    // The two unrelated reports read during the wait went to the data callback, in arrival order.
    ASSERT_EQ(passedOn.size(), 2u);
    EXPECT_EQ(passedOn[0].bytes, padded({7, 2, 9, 0, 0, 3, 3, 1, 2, 3}));
    EXPECT_EQ(passedOn[1].bytes, padded({7, 6, 110, 0, 0, 1, 1, 0}));
    EXPECT_TRUE(ctrl_->getPause());
}

TEST_F(UsbRawReports, SynchronousWaitEndsWithATimeoutOrAFailure)
{
    auto device = addDevice(1);
    ASSERT_NE(open(1), nullptr);
    pauseWorker();
    device->pushReport({7, 2, 18, 0, 0, 2, 2, 'A', 'B'});

    std::vector<RawResult> results;
    // Only an unrelated report comes in before the timeout of 10; the write succeeded, so the
    // return is still 32 while the callback reports WaitTimeout with no bytes.
    EXPECT_EQ(hidSendRaw(ctrl_.get(), lockReport(0), true, rawRecorder(results), 10), 32);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].ret, RetType::WaitTimeout);
    EXPECT_TRUE(results[0].bytes.empty());
    // The unrelated report was passed on, not swallowed by the wait.
    ASSERT_EQ(messages().size(), 1u);

    results.clear();
    device->setReadFails(true);
    // A failing read ends the wait as ReadFail; the write result is still 32.
    EXPECT_EQ(hidSendRaw(ctrl_.get(), lockReport(0), true, rawRecorder(results), 10), 32);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].ret, RetType::ReadFail);

    results.clear();
    device->setWriteFails(true);
    // A failing write gives a negative return and exactly one SendFail callback.
    EXPECT_LT(hidSendRaw(ctrl_.get(), lockReport(0), true, rawRecorder(results), 10), 0);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].ret, RetType::SendFail);
    // None of these outcomes lifts the pause.
    EXPECT_TRUE(ctrl_->getPause());
}

TEST_F(UsbRawReports, OldCommandsAreQueuedAsBuilt)
{
    auto device = addDevice(1);
    // Records only: the templates need not be well-formed messages.
    device->setProtocol(0);
    ASSERT_NE(open(1), nullptr);

    HidRawReport templ{};
    // 0xFF everywhere shows which bytes each builder changes; only byte 0 is set, to 7.
    templ.fill(0xFF);
    templ[0] = 7;
    const std::uint8_t payload[3] = {1, 2, 3};
    // Each old-command send is queued and returns 0.
    EXPECT_EQ(hidSendOldLockCmd(ctrl_.get(), templ, false), 0);
    EXPECT_EQ(hidSendOldLockCmd(ctrl_.get(), templ, true), 0);
    EXPECT_EQ(hidSendOldDataCmd(ctrl_.get(), templ, payload, 3), 0);
    EXPECT_EQ(hidSendOldCmd(ctrl_.get(), templ), 0);
    // The worker sends the four reports in the order they were queued.
    ASSERT_TRUE(device->waitForWrites(4, std::chrono::seconds(5)));

    HidRawReport unlocked = templ, locked = templ, withData = templ;
    // The lock builder writes the state into byte 7 and keeps the rest of the template.
    unlocked[7] = 0;
    locked[7] = 1;
    // The data builder copies the payload from byte 7 on.
    std::memcpy(withData.data() + 7, payload, 3);
    EXPECT_EQ(device->writtenReports(),
              (std::vector<HidBytes>{bytesOf(unlocked), bytesOf(locked), bytesOf(withData), bytesOf(templ)}));
}

TEST(UsbRawReportText, GenOldCmdAndFormatVersion3)
{
    HidRawReport templ{};
    templ[0] = 7;
    templ[7] = 0xAA;
    std::uint8_t payload[26];
    for (std::uint8_t i = 0; i < 26; ++i)
        payload[i] = static_cast<std::uint8_t>(i + 1);

    // 26 bytes do not fit after the 7 header bytes of a 32-byte report, so the template comes back
    // unchanged.
    EXPECT_EQ(genOldCmd(templ, payload, 26), templ);
    // A null payload also leaves the template as it is.
    EXPECT_EQ(genOldCmd(templ, nullptr, 3), templ);
    const HidRawReport full = genOldCmd(templ, payload, 25);
    // 25 bytes exactly fill bytes 7 to 31.
    EXPECT_TRUE(std::equal(full.begin() + 7, full.end(), payload));
    EXPECT_EQ(full[0], 7);

    HidRawReport reply{};
    reply[7] = 1;
    reply[8] = 12;
    reply[9] = 255;
    // Bytes 7, 8 and 9 in decimal, joined by dots.
    EXPECT_EQ(formatVersion3(reply), QStringLiteral("1.12.255"));
}
