/*
 * Tests the HID command layer against the fake hidapi bus. Requests are split into 32-byte
 * reports, and the version-one and version-two receive machines reassemble replies. A synchronous
 * send waits for its matching reply and passes other messages to the data callback. Fragmentation
 * tests compare the device's reports with the fake's fragmenter, reassembly tests feed reports
 * straight into a machine, and exchange tests set up the simulated device before each send.
 * Channel tests call addDevice before open, because open finds the device by serial number.
 */
#include "HidTestSupport.h"

#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdV1System.h"
#include "support/LogCapture.h"

#include <QThread>

using namespace hidtest;
using tavro::test::fakeHidFragments;

namespace {
// Field order is reportId, module, sub, id, as headBytes reads them.
const VXHidCmdV2Head kV2Head{9, 4, 0, 8};
// Field order is reportId, group, id. These are the same bytes hidCmdSendSetEvLockSta writes later
// in the file.
const VXHidCmdV1Head kV1Head{7, 6, 113};

// Gives the head in wire order, which is how the first bytes of each fragment begin, for example
// 9, 4, 0, 8.
HidBytes headBytes(const VXHidCmdV2Head &head)
{
    return {head.reportId, head.module, head.sub, head.id};
}

HidBytes headBytes(const VXHidCmdV1Head &head)
{
    return {head.reportId, head.group, head.id};
}

// Device handler that answers with the command's own payload, so the reply has the same head and
// length as the request.
std::optional<HidBytes> echo(const tavro::test::FakeHidCommand &command)
{
    return command.payload;
}

// Feeds reports to a machine and returns the code of the last one.
std::uint8_t feed(VXHidCmdRecvFsm &fsm, const std::vector<HidBytes> &reports)
{
    // 0xff comes back only when the report list is empty. Otherwise the result is the code of the
    // last report.
    std::uint8_t code = 0xff;
    for (const auto &report : reports)
        code = fsm.onDataRecv(report.data(), static_cast<std::uint8_t>(report.size()));
    return code;
}
} // namespace

// ------------------------------------------------------------- fragmentation

struct FrameCase
{
    // Protocol version under test, 1 or 2.
    int version;
    // Payload length in bytes.
    std::size_t payload;
};

// Keeps the test names that CTest sees the same from run to run.
void PrintTo(const FrameCase &c, std::ostream *os)
{
    *os << "version " << c.version << ", " << c.payload << " bytes";
}

class UsbHidFrames : public HidFixture, public ::testing::WithParamInterface<FrameCase>
{
};

TEST_P(UsbHidFrames, CommandAndReplyTravelInFragments)
{
    // The structured binding renames the payload field to size.
    const auto [version, size] = GetParam();
    auto device = addDevice(version);
    device->setHandler(echo);
    ASSERT_NE(open(version), nullptr);

    // The payload is 1, 2, 3, and so on, so a misplaced or dropped byte changes the comparison.
    const HidBytes payload = bytesOf(size);
    std::vector<SyncResult> results;
    // Synchronous send with a timeout of 50. It returns the number of bytes written, and the
    // recorder receives the reply.
    const int written =
        version == 2
            ? VXHidCmdHelper::hidCmdSend(ctrl_.get(), kV2Head, payload.data(), std::uint16_t(size), true,
                                         recorder(results), 50)
            : VXHidCmdV1Helper::hidCmdSend(ctrl_.get(), kV1Head, payload.data(), std::uint16_t(size), true,
                                           recorder(results), 50);

    const HidBytes head = version == 2 ? headBytes(kV2Head) : headBytes(kV1Head);
    const auto expected = fakeHidFragments(version, head, payload);
    // Payload room per 32-byte report: 32 minus the 8-byte version-two header is 24, and 32 minus
    // the 7-byte version-one header is 25.
    const std::size_t perReport = version == 2 ? 24 : 25;
    // Ceiling division, with at least one report. Version two with 30 bytes gives (30 + 23) / 24 =
    // 2 reports, and an empty payload gives 0, raised to 1.
    ASSERT_EQ(expected.size(), std::max<std::size_t>(1, (size + perReport - 1) / perReport));
    EXPECT_EQ(device->writtenReports(), expected);
    // Each report is written whole, so two fragments give 64.
    EXPECT_EQ(written, int(32 * expected.size()));
    // The device reassembled every fragment into exactly one command.
    ASSERT_EQ(device->commands().size(), 1u);
    EXPECT_EQ(device->commands()[0].payload, payload);

    // The reply: header of its first report, then the whole payload.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].ret, RetType::Success);
    const std::size_t header = version == 2 ? 8 : 7;
    // The echoed reply has the request's head, total length and first fragment length, so its
    // header equals the request's first header.
    HidBytes reply(expected[0].begin(), expected[0].begin() + std::ptrdiff_t(header));
    reply.insert(reply.end(), payload.begin(), payload.end());
    EXPECT_EQ(results[0].bytes, reply);
    // The pause flag is cleared once the synchronous call returns.
    EXPECT_FALSE(ctrl_->getPause());
}

// The sizes sit on the fragment boundaries: 24 and 25 fill one report exactly, while 25 for
// version two and 26 for version one overflow by a single byte.
INSTANTIATE_TEST_SUITE_P(Lengths, UsbHidFrames,
                         ::testing::Values(FrameCase{2, 0}, FrameCase{2, 24}, FrameCase{2, 25}, FrameCase{2, 30},
                                           FrameCase{1, 0}, FrameCase{1, 25}, FrameCase{1, 26}),
                         [](const auto &info) {
                             // Gives names such as V2_30Bytes.
                             return "V" + std::to_string(info.param.version) + "_" +
                                    std::to_string(info.param.payload) + "Bytes";
                         });

// Version two header: report id, module, sub, id, index, total length, a zero byte, fragment
// length. Version one header: report id, group, id, index, a zero byte, total length, fragment
// length.
TEST(UsbHidFrameLayout, HeadersAsTheDeviceExpectsThem)
{
    // Spelled out once, independently of the fake's own fragmenter.
    const auto v2 = fakeHidFragments(2, {9, 4, 0, 8}, bytesOf(30));
    // 30 bytes split as 24 plus 6.
    ASSERT_EQ(v2.size(), 2u);
    EXPECT_EQ(HidBytes(v2[0].begin(), v2[0].begin() + 8), (HidBytes{9, 4, 0, 8, 0, 30, 0, 24}));
    EXPECT_EQ(HidBytes(v2[1].begin(), v2[1].begin() + 8), (HidBytes{9, 4, 0, 8, 1, 30, 0, 6}));
    // 26 bytes split as 25 plus 1.
    const auto v1 = fakeHidFragments(1, {7, 6, 113}, bytesOf(26));
    ASSERT_EQ(v1.size(), 2u);
    EXPECT_EQ(HidBytes(v1[0].begin(), v1[0].begin() + 7), (HidBytes{7, 6, 113, 0, 0, 26, 25}));
    EXPECT_EQ(HidBytes(v1[1].begin(), v1[1].begin() + 7), (HidBytes{7, 6, 113, 1, 0, 26, 1}));
    // An empty version-two payload is still sent as one report holding only its header, padded
    // with zeros.
    EXPECT_EQ(fakeHidFragments(2, {9, 1, 2, 3}, {})[0], padded({9, 1, 2, 3, 0, 0, 0, 0}));
}

TEST(UsbHidFrameLayout, UpgradeRequestsAndHeadHelpers)
{
    // Turns a QByteArray into HidBytes so the results compare with padded.
    const auto bytes = [](const QByteArray &array) { return HidBytes(array.begin(), array.end()); };
    EXPECT_EQ(bytes(genUpgradeStartCmd()), padded({9, 9, 0, 0}));
    // The module byte 0x49 matches (2 << 5) | 9, with the type in the top three bits.
    EXPECT_EQ(bytes(genUpgradeTriggerCmd(2)), padded({9, 0x49, 0, 1}));
    // 0x69 is (3 << 5) | 9. With 11 as input, only the low three bits, 3, reach the byte.
    EXPECT_EQ(bytes(genUpgradeEndCmd(3)), padded({9, 0x69, 0, 4}));
    EXPECT_EQ(bytes(genUpgradeEndCmd(11)), padded({9, 0x69, 0, 4})); // type kept to 3 bits
    EXPECT_EQ(bytes(genUpgradeFinishCmd()), padded({9, 9, 0, 5}));

    QByteArray out("untouched");
    // A version string ending in a dot is refused.
    EXPECT_FALSE(genUpdateVersionCmd("1.2.", out));
    // 25 characters is one more than fits in a report after the 8-byte header.
    EXPECT_FALSE(genUpdateVersionCmd(QString(25, 'x'), out));
    // On refusal, the output buffer keeps its earlier contents.
    EXPECT_EQ(out, "untouched");
    ASSERT_TRUE(genUpdateVersionCmd("V1.2.3", out));
    // The header gives length 6 as both total and fragment length, and the text follows it.
    EXPECT_EQ(bytes(out), padded({9, 1, 0, 13, 0, 6, 0, 6, 'V', '1', '.', '2', '.', '3'}));
    // 24 characters fill a single 32-byte report exactly.
    ASSERT_TRUE(genUpdateVersionCmd(QString(24, 'y'), out));
    EXPECT_EQ(out.size(), 32);

    // (2 << 5) | 1 = 65 = 0x41.
    EXPECT_EQ(VXHidCmdHelper::makeModuleByte(2, 1), 0x41);
    // (9 << 5) | 4 = 0x124, and only the low byte 0x24 remains.
    EXPECT_EQ(VXHidCmdHelper::makeModuleByte(9, 4), 0x24); // truncated to 8 bits
    // 0x61 >> 5 = 3.
    EXPECT_EQ(VXHidCmdHelper::getLibDeviceType(0x61), 3);
    // The head bytes are packed most significant first.
    EXPECT_EQ(VXHidCmdV2Head(9, 1, 0, 3).value(), 0x09010003u);

    std::uint8_t code = 0;
    // The module byte 0x41 carries type 2 on top of module 1. The expected head below has module
    // 1, so the device-type bits are ignored when the head is compared.
    const HidBytes reply{9, 0x41, 0, 5, 0, 1, 0, 1, 0x20};
    // The single data byte at offset 8 goes to code.
    EXPECT_EQ(VXHidCmdHelper::hidCmdParseOneByte(reply.data(), 9, code, {9, 1, 0, 5}), 0);
    EXPECT_EQ(code, 0x20);
    // A length of 8 leaves no data byte.
    EXPECT_EQ(VXHidCmdHelper::hidCmdParseOneByte(reply.data(), 8, code, {9, 1, 0, 5}), -1);
    // A different command id is refused.
    EXPECT_EQ(VXHidCmdHelper::hidCmdParseOneByte(reply.data(), 9, code, {9, 1, 0, 6}), -1);
    EXPECT_EQ(VXHidCmdHelper::hidCmdParseOneByte(nullptr, 9, code, {9, 1, 0, 5}), -1);
}

// --------------------------------------------------------------- reassembly

class UsbHidReassembly : public HidFixture
{
};

TEST_F(UsbHidReassembly, RejectsWhatDoesNotContinueAMessage)
{
    // One bad report sequence for each case, with the return code of its last report and the log
    // lines it should produce.
    struct Case
    {
        const char *name;
        std::vector<HidBytes> reports;
        std::uint8_t code;
        std::vector<std::string> logs;
    };
    // First fragment of a 30-byte message that carries 24 bytes, so a continuation with index 1 is
    // expected next.
    const HidBytes a0 = padded({9, 1, 0, 3, 0, 30, 0, 24});
    const std::vector<Case> cases = {
        {"other report id", {padded({7, 1, 0, 3, 0, 0, 0, 0})}, VXHidCmdRecvFsm::kBadReport, {}},
        {"shorter than the header", {{9, 1, 0, 3, 0, 0, 0}}, VXHidCmdRecvFsm::kBadReport, {}},
        {"fragment beyond the report", {{9, 1, 0, 3, 0, 5, 0, 5, 1, 2, 3, 4}}, VXHidCmdRecvFsm::kBadFragment, {}},
        {"first index not zero", {padded({9, 1, 0, 3, 1, 30, 0, 6})}, VXHidCmdRecvFsm::kNotFirst,
         {"Hid read index not zero."}},
        {"index skipped", {a0, padded({9, 1, 0, 3, 2, 30, 0, 6})}, VXHidCmdRecvFsm::kNotFirst,
         {"Hid read index not continue.", "Hid read index not zero."}},
        {"other head in between", {a0, padded({9, 1, 0, 4, 1, 30, 0, 6})}, VXHidCmdRecvFsm::kNotFirst,
         {"Hid read parse interrupt.", "Hid read index not zero."}},
        {"new message interrupts", {a0, padded({9, 2, 0, 1, 0, 0, 0, 0})}, VXHidCmdRecvFsm::kMessageComplete,
         {"Hid read parse interrupt.", "Hid read index not continue."}},
    };
    // A fresh machine for each case. Afterwards it must always be idle, whatever the outcome.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's log list keeps growing across cases, so only the lines added after this
        // count are compared.
        const auto before = logsContaining("Hid read").size();
        VXHidCmdV2RecvFsm fsm;
        EXPECT_EQ(feed(fsm, c.reports), c.code);
        EXPECT_EQ(fsm.state(), VXHidCmdRecvFsm::kIdle);
        const auto logs = logsContaining("Hid read");
        // The logs show the order of events: the break in sequence is logged first, and then the
        // report is retried as the start of a new message.
        EXPECT_EQ(std::vector<std::string>(logs.begin() + std::ptrdiff_t(before), logs.end()), c.logs);
    }
}

TEST_F(UsbHidReassembly, NeverWritesPastTheAnnouncedLength)
{
    // One machine is reused for three messages, so each new message must reset the buffer.
    VXHidCmdV2RecvFsm fsm;
    // Empty message: complete at once, delivered as its header.
    EXPECT_EQ(feed(fsm, {padded({9, 1, 0, 3, 0, 0, 0, 0})}), VXHidCmdRecvFsm::kMessageComplete);
    // Eight header bytes and no payload.
    EXPECT_EQ(fsm.bufferLen(), 8u);

    // A first fragment longer than the whole message.
    HidBytes first = padded({9, 1, 0, 3, 0, 5, 0, 24});
    std::fill(first.begin() + 8, first.end(), 0xAA);
    // Only the 5 announced bytes are copied: 8 + 5 = 13.
    EXPECT_EQ(feed(fsm, {first}), VXHidCmdRecvFsm::kMessageComplete);
    ASSERT_EQ(fsm.bufferLen(), 13u);
    EXPECT_EQ(HidBytes(fsm.buffer() + 8, fsm.buffer() + 13), HidBytes(5, 0xAA));

    // A last fragment claiming more than is left.
    HidBytes a = padded({9, 1, 0, 3, 0, 30, 0, 24});
    HidBytes b = padded({9, 1, 0, 3, 1, 30, 0, 24});
    std::fill(a.begin() + 8, a.end(), 0x11);
    std::fill(b.begin() + 8, b.end(), 0x22);
    EXPECT_EQ(feed(fsm, {a, b}), VXHidCmdRecvFsm::kMessageComplete);
    // 8 header bytes plus 30 payload bytes, with the second fragment cut to the 6 bytes left.
    ASSERT_EQ(fsm.bufferLen(), 38u);
    // Offset 31 is the last byte of the first fragment (8 + 24 - 1), and 32 to 37 hold the 6 bytes
    // kept from the second.
    EXPECT_EQ(fsm.buffer()[31], 0x11);
    EXPECT_EQ(fsm.buffer()[32], 0x22);
    EXPECT_EQ(fsm.buffer()[37], 0x22);
}

TEST_F(UsbHidReassembly, AMessageSpansAtMost256Reports)
{
    // 6144 = 256 × 24 fills exactly 256 reports, while 6145 needs 257.
    for (const std::size_t size : {std::size_t(6144), std::size_t(6145)}) {
        const auto reports = fakeHidFragments(2, {9, 5, 0, 1}, bytesOf(size));
        VXHidCmdV2RecvFsm fsm;
        int completed = 0;
        for (const auto &report : reports)
            completed += fsm.onDataRecv(report.data(), 32) == VXHidCmdRecvFsm::kMessageComplete;
        SCOPED_TRACE(size);
        // With 257 reports, no completion is ever reported.
        EXPECT_EQ(completed, size == 6144 ? 1 : 0);
        if (size == 6144) {
            EXPECT_EQ(fsm.bufferLen(), 8u + 6144u);
        }
    }
}

TEST_F(UsbHidReassembly, VersionOneVersionReplyQuirk)
{
    QList<quint32> versions;
    VXHidCmdV1RecvFsm fsm;
    // Lengths of 9 with zeros after one version: one 3-byte version.
    EXPECT_EQ(feed(fsm, {padded({7, 2, 9, 0, 0, 9, 9, 1, 2, 3})}), VXHidCmdRecvFsm::kMessageComplete);
    // Seven header bytes plus one 3-byte version. Byte 12 of this padded report is zero.
    ASSERT_EQ(fsm.bufferLen(), 10u);
    // Each version is three bytes, packed most significant first.
    EXPECT_EQ(VXHidCmdV1Helper::hidCmdParseGetVer(fsm.buffer(), std::uint16_t(fsm.bufferLen()), versions), 0);
    EXPECT_EQ(versions, QList<quint32>{0x010203});

    // Byte 12 set: the lengths are taken as they are.
    EXPECT_EQ(feed(fsm, {{7, 2, 9, 0, 0, 6, 6, 1, 2, 3, 4, 5, 6}}), VXHidCmdRecvFsm::kMessageComplete);
    ASSERT_EQ(fsm.bufferLen(), 13u);
    EXPECT_EQ(VXHidCmdV1Helper::hidCmdParseGetVer(fsm.buffer(), std::uint16_t(fsm.bufferLen()), versions), 0);
    EXPECT_EQ(versions, (QList<quint32>{0x010203, 0x040506}));

    // The version-one machine has the same rules as version two.
    EXPECT_EQ(feed(fsm, {padded({9, 2, 9, 0, 0, 1, 1})}), VXHidCmdRecvFsm::kBadReport);
    // Index 1 with no message in progress.
    EXPECT_EQ(feed(fsm, {padded({7, 2, 9, 1, 0, 1, 1})}), VXHidCmdRecvFsm::kNotFirst);
    // 30 bytes sent as 25 plus 5 give 7 + 30 = 37.
    EXPECT_EQ(feed(fsm, {padded({7, 2, 18, 0, 0, 30, 25}), padded({7, 2, 18, 1, 0, 30, 5})}),
              VXHidCmdRecvFsm::kMessageComplete);
    EXPECT_EQ(fsm.bufferLen(), 37u);
}

// ---------------------------------------------------------- version-1 commands

TEST(UsbHidV1Commands, ParsersCheckHeadAndLength)
{
    // Starts non-empty to show that a failed parse clears the list.
    QList<quint32> versions{7};
    const HidBytes ver7{7, 2, 9, 0, 0, 0, 0};
    // A reply with no data is refused.
    EXPECT_EQ(VXHidCmdV1Helper::hidCmdParseGetVer(ver7.data(), 7, versions), -1);
    EXPECT_TRUE(versions.isEmpty());
    versions = {7};
    // Four data bytes are not a whole number of 3-byte versions.
    const HidBytes ver11{7, 2, 9, 0, 0, 4, 4, 1, 2, 3, 4};
    EXPECT_EQ(VXHidCmdV1Helper::hidCmdParseGetVer(ver11.data(), 11, versions), -1);
    EXPECT_TRUE(versions.isEmpty());

    QString sn = "old";
    const HidBytes abcd{7, 2, 18, 0, 0, 4, 4, 'A', 'B', 'C', 'D'};
    EXPECT_EQ(VXHidCmdV1Helper::hidCmdParseGetSn(abcd.data(), 11, sn), 0);
    EXPECT_EQ(sn, "ABCD"); // no trailing U+0000: equal to the enumerated serial
    // Zero padding at the end of the serial is dropped.
    const HidBytes padSn{7, 2, 18, 0, 0, 4, 4, 'A', 'B', 0, 0};
    EXPECT_EQ(VXHidCmdV1Helper::hidCmdParseGetSn(padSn.data(), 11, sn), 0);
    EXPECT_EQ(sn, "AB");
    EXPECT_EQ(VXHidCmdV1Helper::hidCmdParseGetSn(abcd.data(), 10, sn), -1); // fragment beyond the data
    // A version reply, id 9 rather than 18, is refused, and sn keeps its last value.
    EXPECT_EQ(VXHidCmdV1Helper::hidCmdParseGetSn(ver11.data(), 11, sn), -1);
    EXPECT_EQ(sn, "AB");

    using Parser = int (*)(const std::uint8_t *, std::uint16_t, std::uint8_t &);
    // Each one-byte parser is paired with the head it accepts.
    const std::vector<std::pair<VXHidCmdV1Head, Parser>> oneByte = {
        {VXHidCmdV1Helper::CMD_SET_FACTORY_RESET_VAL, VXHidCmdV1Helper::hidCmdParseSetFactoryReset},
        {VXHidCmdV1Helper::CMD_GET_WB_LOCK_STA_VAL, VXHidCmdV1Helper::hidCmdParseGetWbLockSta},
        {VXHidCmdV1Helper::CMD_SET_WB_LOCK_STA_VAL, VXHidCmdV1Helper::hidCmdParseSetWbLockSta},
        {VXHidCmdV1Helper::CMD_GET_EV_LOCK_STA_VAL, VXHidCmdV1Helper::hidCmdParseGetEvLockSta},
        {VXHidCmdV1Helper::CMD_SET_EV_LOCK_STA_VAL, VXHidCmdV1Helper::hidCmdParseSetEvLockSta},
        {VXHidCmdV1Helper::CMD_GET_FOCUS_LOCK_STA_VAL, VXHidCmdV1Helper::hidCmdParseGetFocusLockSta},
        {VXHidCmdV1Helper::CMD_SET_FOCUS_LOCK_STA_VAL, VXHidCmdV1Helper::hidCmdParseSetFocusLockSta},
    };
    for (const auto &[head, parse] : oneByte) {
        SCOPED_TRACE(int(head.id));
        // Header of 7 bytes, fragment length 1, data byte 0x20 at offset 7.
        const HidBytes reply{head.reportId, head.group, head.id, 0, 0, 1, 1, 0x20};
        // The id is shifted by 100 in 8-bit arithmetic, so it always differs from the accepted id.
        const HidBytes other{head.reportId, head.group, std::uint8_t(head.id + 100), 0, 0, 1, 1, 0x20};
        std::uint8_t out = 0;
        EXPECT_EQ(parse(reply.data(), 8, out), 0);
        EXPECT_EQ(out, 0x20);
        // A length of 7 stops before the data byte.
        EXPECT_EQ(parse(reply.data(), 7, out), -1);
        EXPECT_EQ(parse(other.data(), 8, out), -1);
    }
}

class UsbHidV1Exchange : public HidFixture
{
};

TEST_F(UsbHidV1Exchange, RequestsAndForeignRepliesDuringTheWait)
{
    auto device = addDevice(1);
    ASSERT_NE(open(1), nullptr);

    // An asynchronous send without a callback returns 0 at once, so the test waits for the write
    // itself.
    EXPECT_EQ(VXHidCmdV1Helper::hidCmdSendSetEvLockSta(ctrl_.get(), 1, false, {}, 50), 0);
    ASSERT_TRUE(device->waitForWrites(1, std::chrono::seconds(5)));
    // The payload is the single lock value 1, after the header 7, 6, 113, index 0, zero, total 1,
    // fragment 1.
    EXPECT_EQ(device->writtenReports()[0], padded({7, 6, 113, 0, 0, 1, 1, 1}));

    // The serial number arrives while the version is awaited: it is passed
    // on, and the version still completes the command.
    device->setHandler([&](const tavro::test::FakeHidCommand &command) -> std::optional<HidBytes> {
        // Only the version request is answered. For any other command, nothing comes back.
        if (command.head != HidBytes{7, 2, 9})
            return std::nullopt;
        // The serial-number message is queued before the version reply, so it arrives during the
        // wait.
        device->pushMessage({7, 2, 18}, {'S', 'N', '1'});
        return HidBytes{1, 2, 3};
    });
    std::vector<SyncResult> results;
    // 32 is the one report written.
    EXPECT_EQ(VXHidCmdV1Helper::hidCmdSendGetVer(ctrl_.get(), true, recorder(results), 50), 32);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].ret, RetType::Success);
    QList<quint32> versions;
    EXPECT_EQ(VXHidCmdV1Helper::hidCmdParseGetVer(results[0].bytes.data(), std::uint16_t(results[0].bytes.size()),
                                                  versions),
              0);
    EXPECT_EQ(versions, QList<quint32>{0x010203});
    const auto passedOn = messages();
    ASSERT_EQ(passedOn.size(), 1u);
    EXPECT_EQ(HidBytes(passedOn[0].bytes.begin(), passedOn[0].bytes.begin() + 3), (HidBytes{7, 2, 18}));
    // Messages that arrive during a synchronous wait are passed on from the calling thread.
    EXPECT_EQ(passedOn[0].thread, std::this_thread::get_id());

    // The byte-length callback of the factory reset; a null channel drops it.
    device->setReply({7, 2, 20}, {0x20});
    std::vector<std::uint8_t> lengths;
    EXPECT_EQ(VXHidCmdV1Helper::hidCmdSendSetFactoryReset(
                  ctrl_.get(), true, [&](RetType, const std::uint8_t *, std::uint8_t len) { lengths.push_back(len); },
                  50),
              32);
    // The length is the whole reply: 7 header bytes plus the one data byte.
    EXPECT_EQ(lengths, std::vector<std::uint8_t>{8});
    // With a null channel, the call returns -1 and the callback is never called.
    EXPECT_EQ(VXHidCmdV1Helper::hidCmdSendGetSn(nullptr, true, recorder(results), 50), -1);
    EXPECT_EQ(results.size(), 1u);
}

// ---------------------------------------------------------- synchronous wait

class UsbHidSyncCommand : public HidFixture
{
protected:
    // Synchronous version-two send with no payload.
    int send(const VXHidCmdV2Head &head, std::vector<SyncResult> &results, std::uint8_t timeout = 50)
    {
        return VXHidCmdHelper::hidCmdSend(ctrl_.get(), head, nullptr, 0, true, recorder(results), timeout);
    }
};

TEST_F(UsbHidSyncCommand, ForeignMessagesArePassedOnAndTheWaitGoesOn)
{
    auto device = addDevice(2);
    ASSERT_NE(open(2), nullptr);
    device->setHandler([&](const tavro::test::FakeHidCommand &command) -> std::optional<HidBytes> {
        // Before the reply: a message with another head, a reply with other
        // device-type bits, and a report of the other protocol version.
        device->pushMessage({9, 2, 0, 7}, {1, 2, 3});
        // Differs from the request {9, 1, 0, 3} only in the device-type bits of the module byte.
        // It is passed on rather than taken as the reply.
        device->pushMessage({9, 0x41, 0, 3}, {4});
        // A version-one report that the version-two machine cannot reassemble. It is neither
        // passed on nor counted as an outcome.
        device->pushReport({7, 2, 9, 0, 0, 0, 0, 0, 0});
        // Only the request's own head is answered, with the two bytes S and N.
        return command.head == HidBytes{9, 1, 0, 3} ? std::optional<HidBytes>(HidBytes{'S', 'N'}) : std::nullopt;
    });

    std::vector<SyncResult> results;
    EXPECT_EQ(send({9, 1, 0, 3}, results), 32);
    // One completion, even though a report could not be reassembled.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].ret, RetType::Success);
    EXPECT_EQ(results[0].bytes, (HidBytes{9, 1, 0, 3, 0, 2, 0, 2, 'S', 'N'}));
    const auto passedOn = messages();
    ASSERT_EQ(passedOn.size(), 2u);
    EXPECT_EQ(passedOn[0].bytes, (HidBytes{9, 2, 0, 7, 0, 3, 0, 3, 1, 2, 3}));
    EXPECT_EQ(passedOn[1].bytes[1], 0x41);
    for (const auto &message : passedOn) {
        EXPECT_EQ(message.thread, std::this_thread::get_id());
        // sn and pid come from the channel, not from the message.
        EXPECT_EQ(message.sn, "SN0001");
        EXPECT_EQ(message.pid, kV2Pid);
    }
}

TEST_F(UsbHidSyncCommand, EachOutcomeIsReportedExactlyOnce)
{
    struct Case
    {
        const char *name;
        // Configures the simulated device before the channel opens.
        std::function<void(FakeHidDevice &)> arrange;
        std::uint8_t timeout;
        RetType ret;
        // Expected return value: 32 for the one report written, or -1 when the write fails.
        int result;
    };
    // The same 20-read reply delay times out with a timeout of 10 and succeeds with 40.
    const std::vector<Case> cases = {
        {"no reply", [](FakeHidDevice &d) { d.setDropReplies(true); }, 5, RetType::WaitTimeout, 32},
        {"reply later than the polls", [](FakeHidDevice &d) { d.setReplyDelayReads(20); }, 10,
         RetType::WaitTimeout, 32},
        {"reply within the polls", [](FakeHidDevice &d) { d.setReplyDelayReads(20); }, 40, RetType::Success, 32},
        {"reply split and spaced", [](FakeHidDevice &d) { d.setReplyFragmentSize(5); d.setReplyGapReads(3); }, 50,
         RetType::Success, 32},
        {"only a broken reply",
         [](FakeHidDevice &d) { d.setReplyFilter([](auto &reports) { reports[1][4] = 5; }); }, 20,
         RetType::ReadFail, 32},
        {"lost last fragment", [](FakeHidDevice &d) { d.setReplyFilter([](auto &reports) { reports.pop_back(); }); },
         10, RetType::WaitTimeout, 32},
        {"read error", [](FakeHidDevice &d) { d.setReadFails(true); }, 50, RetType::ReadFail, 32},
        {"write error", [](FakeHidDevice &d) { d.setWriteFails(true); }, 50, RetType::SendFail, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto device = addDevice(2);
        device->setReply({9, 1, 0, 14}, bytesOf(30));
        c.arrange(*device);
        ASSERT_NE(open(2), nullptr);
        std::vector<SyncResult> results;
        tavro::test::LogCapture log;
        EXPECT_EQ(send({9, 1, 0, 14}, results, c.timeout), c.result);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].ret, c.ret);
        // On success, 8 header bytes plus 30 payload bytes. On failure, the callback receives no
        // data.
        EXPECT_EQ(results[0].bytes.size(), c.ret == RetType::Success ? 38u : 0u);
        // The line at the end of the polls names the outcome reported.
        const bool brokenReply = std::string(c.name) == "only a broken reply";
        EXPECT_EQ(log.count(QtInfoMsg, "hid sync request RetType::WaitTimeout"), c.ret == RetType::WaitTimeout ? 1 : 0);
        // Only the broken reply logs ReadFail at the end of the polls. The read error case does
        // not log it.
        EXPECT_EQ(log.count(QtInfoMsg, "hid sync request RetType::ReadFail"), brokenReply ? 1 : 0);
        EXPECT_FALSE(ctrl_->getPause());
        // The fixture tears down only once per test, so each case destroys its channel and empties
        // the bus itself before adding the next device.
        ctrl_.reset();
        FakeHidBus::instance().reset();
    }
}

TEST_F(UsbHidSyncCommand, RefusedRequestsWriteNothing)
{
    auto device = addDevice(2);
    ASSERT_NE(open(2), nullptr);
    std::vector<SyncResult> results;
    // A zero timeout is refused before anything is written.
    EXPECT_EQ(send({9, 1, 0, 3}, results, 0), -1);
    // A synchronous send with an empty callback is refused.
    EXPECT_EQ(VXHidCmdHelper::hidCmdSend(ctrl_.get(), {9, 1, 0, 3}, nullptr, 0, true, {}, 50), -1);
    EXPECT_EQ(VXHidCmdHelper::hidCmdSend(nullptr, {9, 1, 0, 3}, nullptr, 0, true, recorder(results), 50), -1);
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(device->writtenReports().empty());

    // A device that does not speak version 2.
    addDevice(1, "/dev/hidraw1", L"SN0001");
    // A version-one channel is opened directly, so the version-two helper sees protocol 1 from the
    // query that SetUp installed.
    UsbHidCtrl *v1 = UsbHidCtrl::createOne(kV1Vid, kV1Pid, "SN0001", kUsagePage,
                                           std::make_shared<VXHidCmdV1RecvFsm>(), dataCallback(), true);
    ASSERT_NE(v1, nullptr);
    // Owns the second channel. ctrl_ holds only the version-two one.
    std::unique_ptr<UsbHidCtrl> v1Owner(v1);
    tavro::test::LogCapture log;
    EXPECT_EQ(VXHidCmdHelper::hidCmdSend(v1, {9, 1, 0, 3}, nullptr, 0, true, recorder(results), 50), -1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].ret, RetType::SendFail);
    // 12943 and 155 are the decimal forms of 0x328F and 0x009B.
    EXPECT_EQ(log.count(QtInfoMsg, "hidCmdSend blocked, device not support hid v2, vid=12943, pid=155, "
                                   "protocolVer=1, cmdHead=0x09010003"),
              1);
    // An asynchronous send to the same device fails without calling the callback.
    EXPECT_EQ(VXHidCmdHelper::hidCmdSend(v1, {9, 1, 0, 3}, nullptr, 0, false, recorder(results), 50), -1);
    EXPECT_EQ(results.size(), 1u);
    EXPECT_TRUE(FakeHidBus::instance().device("/dev/hidraw1")->writtenReports().empty());
}

TEST_F(UsbHidSyncCommand, CallbackMaySendOnTheSameChannel)
{
    auto device = addDevice(2);
    device->setHandler(echo);
    ASSERT_NE(open(2), nullptr);
    std::vector<SyncResult> inner;
    std::vector<SyncResult> outer;
    const HidBytes payload = bytesOf(3);
    const int result = VXHidCmdHelper::hidCmdSend(
        ctrl_.get(), {9, 1, 1, 0}, payload.data(), 3, true,
        [&](RetType ret, const std::uint8_t *data, std::uint16_t len) {
            outer.push_back({ret, HidBytes(data, data + len)});
            // The pause flag stays set while the completion callback runs, and also after a nested
            // send has finished.
            EXPECT_TRUE(ctrl_->getPause());
            send({9, 1, 1, 1}, inner);
            EXPECT_TRUE(ctrl_->getPause());
        },
        50);
    EXPECT_EQ(result, 32);
    ASSERT_EQ(outer.size(), 1u);
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(outer[0].ret, RetType::Success);
    EXPECT_EQ(inner[0].ret, RetType::Success);
    // The flag is cleared only when the outer send returns.
    EXPECT_FALSE(ctrl_->getPause());
}

TEST_F(UsbHidSyncCommand, AsynchronousReplyReachesTheDataCallback)
{
    auto device = addDevice(2);
    device->setReply({9, 0, 0, 1}, {87});
    ASSERT_NE(open(2), nullptr);
    std::vector<SyncResult> results;
    // Asynchronous send: returns 0, and the reply does not go to the recorder.
    EXPECT_EQ(VXHidCmdHelper::hidCmdSend(ctrl_.get(), {9, 0, 0, 1}, nullptr, 0, false, recorder(results), 50), 0);
    ASSERT_TRUE(waitForMessages(1));
    const auto message = messages()[0];
    EXPECT_EQ(message.bytes, (HidBytes{9, 0, 0, 1, 0, 1, 0, 1, 87}));
    // The reply arrives on the channel's reading thread, not on the caller's.
    EXPECT_NE(message.thread, std::this_thread::get_id());
    EXPECT_TRUE(results.empty());
}
