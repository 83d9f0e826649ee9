/*
 * Exercises the CSK burn layer over a HID pass-through channel. It covers how frames are escaped,
 * cut into 32-byte reports and read back, how csk_command treats replies, the requests the loader
 * receives, and how retries, cancellation and size-scaled waits behave. CskBench opens a csk
 * handle on a MotorRig device. Until attachChip is called, written reports are only recorded and
 * tests feed replies by pushing reports themselves. An attached CskLoaderEmulator answers requests
 * and keeps flash contents, while waits are measured on the rig's clock and printed diagnostics
 * through gtest's stdout capture.
 */
#include "MotorUpgradeRig.h"

#include "platform/upgrade_sdk/ListenUpgrade/csk_burn.h"
#include "support/CskLoaderEmulator.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace tavro::test;

namespace {

// A report of the pass-through channel with the data; count overrides the
// count byte.
HidBytes channelReport(const HidBytes &data, std::optional<std::uint8_t> count = std::nullopt)
{
    // Report layout: byte 0 is 0x09, byte 1 the channel 0x1F, byte 2 the report's index within a
    // frame (left 0 here), byte 3 the data count, and up to 28 data bytes from offset 4; the rest
    // stays zero.
    HidBytes report(32, 0);
    report[0] = 0x09;
    report[1] = 0x1F;
    // The override lets a test send a count that disagrees with the data, such as 29, more than
    // the 28 bytes a report can hold.
    report[3] = count.value_or(std::uint8_t(data.size()));
    std::copy_n(data.begin(), std::min<std::size_t>(data.size(), 28), report.begin() + 4);
    return report;
}

// A reply frame's bytes: direction 1, command, data length, value, data.
HidBytes replyFrame(std::uint8_t cmd, const HidBytes &data, std::uint32_t value = 0)
{
    // Eight header bytes precede the data; the fourth is always 0 and the value follows least
    // significant byte first, so 0x12345678 becomes 78 56 34 12.
    HidBytes frame{0x01, cmd, std::uint8_t(data.size()), 0, std::uint8_t(value), std::uint8_t(value >> 8),
                   std::uint8_t(value >> 16), std::uint8_t(value >> 24)};
    frame.insert(frame.end(), data.begin(), data.end());
    return frame;
}

// A handle on the rig's device, whose written reports are only recorded
// unless a chip is attached.
struct CskBench
{
    CskBench()
    {
        rig.device->setProtocol(0);
        handle = csk_open(rig.handle, 0);
    }
    ~CskBench() { csk_close(&handle); }

    // From here the emulator answers written reports, so requests get replies and their data
    // reaches its flash.
    void attachChip() { chip.attach(rig.device); }

    // The data bytes of every written report, joined.
    HidBytes writtenData() const
    {
        HidBytes data;
        for (const auto &report : rig.device->writtenReports())
            data.insert(data.end(), report.begin() + 4, report.begin() + 4 + report[3]);
        return data;
    }

    MotorRig rig;
    CskLoaderEmulator chip;
    csk_handle *handle = nullptr;
};

} // namespace

TEST(CskFraming, EscapesDelimitersAndCutsFramesIntoReports)
{
    CskBench b;
    // 0xC0 and 0xDB in the data travel escaped.
    const HidBytes special{0x01, 0xC0, 0x02, 0xDB, 0x03};
    EXPECT_TRUE(csk_raw_write(b.handle, special.data(), special.size(), 1000));
    // 0xC0 becomes DB DC and 0xDB becomes DB DD, and 0xC0 wraps the frame on both ends, so 5 bytes
    // go out as 9.
    EXPECT_EQ(b.writtenData(), (HidBytes{0xC0, 0x01, 0xDB, 0xDC, 0x02, 0xDB, 0xDD, 0x03, 0xC0}));

    // 28 plain bytes encode to 30: a full report, then one with 2 bytes.
    b.rig.device->clearRecords();
    const HidBytes plain(28, 0x11);
    // The returned length is the encoded one: 28 bytes plus two delimiters. The first report,
    // index 0, carries the opening 0xC0 and 27 data bytes; the second, index 1, carries the last
    // 0x11 and the closing 0xC0, padded with zeros.
    EXPECT_EQ(csk_frame_write(b.handle->transport, plain.data(), plain.size(), 1000), 30);
    const auto reports = b.rig.device->writtenReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ((HidBytes{reports[0][0], reports[0][1], reports[0][2], reports[0][3]}), (HidBytes{0x09, 0x1F, 0, 28}));
    EXPECT_EQ((HidBytes{reports[1][0], reports[1][1], reports[1][2], reports[1][3]}), (HidBytes{0x09, 0x1F, 1, 2}));
    EXPECT_EQ(reports[1][4], 0x11);
    EXPECT_EQ(reports[1][5], 0xC0);
    EXPECT_EQ(HidBytes(reports[1].begin() + 6, reports[1].end()), HidBytes(26, 0));
}

TEST(CskFraming, FrameBeyondTheTransmitBufferFailsBeforeAnythingIsWritten)
{
    CskBench b;
    // Every byte escaped: 2 * 4120 + 2 bytes do not fit 8240.
    const HidBytes all(CSK_COMMAND_BUFFER_SIZE, 0xC0);
    // The overflow is found from the encoded size before sending, so no part of the frame reaches
    // the device.
    EXPECT_EQ(csk_frame_write(b.handle->transport, all.data(), all.size(), 1000), CSK_E_OVERFLOW);
    EXPECT_TRUE(b.rig.device->writtenReports().empty());

    // The largest flash-data request, 4096 bytes of 0xC0, still fits and
    // reaches the flash unchanged.
    b.attachChip();
    // Every byte doubles when escaped, yet the request still fits the transmit buffer, and the
    // flash ends with the bytes unescaped.
    const HidBytes block(4096, 0xC0);
    ASSERT_TRUE(cskburn_burn_start(b.handle, 0x1000, 4096, 1));
    EXPECT_TRUE(cskburn_burn_block(b.handle, block.data(), 4096, 0));
    EXPECT_EQ(b.chip.flash(0x1000, 4096), block);
}

TEST(CskFraming, ReadsTheNextFrameOfTheChannel)
{
    struct Case
    {
        const char *name;
        std::vector<HidBytes> reports;
        std::vector<ssize_t> results; // of consecutive reads
        HidBytes firstFrame;
    };
    // Channel byte 0x01 marks another channel's report, whose frame the reader must ignore.
    const HidBytes other{0x09, 0x01, 0x00, 0x02, 0xC0, 0x05, 0xC0};
    // Traces: in the first case 0x07 before the opening delimiter is dropped and DB DC, DB DD
    // decode to C0, DB, giving 6 bytes; in the second the reader returns {1} and the rest of that
    // report is lost, so the next read times out; the count-29 report is skipped and {8} comes
    // from the third report; 11 data bytes do not fit the 10-byte buffer below.
    const std::vector<Case> cases = {
        {"frame over two reports, noise before it",
         {channelReport({0x07, 0xC0, 1, 2, 3}), channelReport({4, 0xDB, 0xDC, 0xDB, 0xDD, 0xC0})},
         {6},
         {1, 2, 3, 4, 0xC0, 0xDB}},
        {"two frames in one report: the second is lost",
         {channelReport({0xC0, 1, 0xC0, 0xC0, 2, 0xC0})},
         {1, CSK_E_TIMEOUT},
         {1}},
        {"empty frame", {channelReport({0xC0, 0xC0})}, {0}, {}},
        {"bad escape", {channelReport({0xC0, 1, 0xDB, 0x05, 0xC0})}, {CSK_E_BAD_ESCAPE}, {}},
        {"another channel's report and a count of 29 are skipped",
         {other, channelReport({0xC0, 9, 0xC0}, 29), channelReport({0xC0, 8, 0xC0})},
         {1},
         {8}},
        {"frame longer than the reader's buffer",
         {channelReport({0xC0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}), channelReport({0xC0})},
         {CSK_E_OVERFLOW},
         {}},
        {"silence", {}, {CSK_E_TIMEOUT}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CskBench b;
        for (const auto &report : c.reports)
            b.rig.device->pushReport(report);
        // Ten bytes is the capacity the overflow case exceeds.
        std::uint8_t out[10] = {};
        for (std::size_t i = 0; i < c.results.size(); ++i) {
            const qint64 before = b.rig.clock.now();
            const ssize_t n = csk_frame_read(b.handle->transport, out, sizeof out, 1000);
            EXPECT_EQ(n, c.results[i]) << "read " << i;
            // A timeout advances the rig clock by exactly the whole 1000 ms, no more.
            if (n == CSK_E_TIMEOUT) {
                EXPECT_EQ(b.rig.clock.now() - before, 1000);
            }
            // Only the first read's frame is compared; later reads are checked by their result
            // alone.
            if (i == 0 && n >= 0) {
                EXPECT_EQ(HidBytes(out, out + n), c.firstFrame);
            }
        }
    }
}

TEST(CskCommand, ReplyHandling)
{
    struct Case
    {
        const char *name;
        std::vector<HidBytes> frames;
        std::uint8_t result;
        std::string printed;
    };
    // The data's first byte is the status, the second an error code: {0, 0} succeeds and copies
    // the value, {1, code} returns the code, fewer than two bytes or code 0 give 0xFF, and a
    // missing or broken frame gives 0xFE after the timeout.
    const std::vector<Case> cases = {
        {"success with the value", {replyFrame(0xD1, {0, 0}, 0x12345678)}, 0, ""},
        {"an empty frame and another command's reply are skipped",
         {{}, replyFrame(0x02, {0, 0}), replyFrame(0xD1, {0, 0}, 0x12345678)},
         0,
         ""},
        {"refused", {replyFrame(0xD1, {1, 0x05})}, 0x05, "CSK DEBUG: Unexpected device response of command D1: 0x05\n"},
        {"no status bytes", {replyFrame(0xD1, {})}, 0xFF, "CSK DEBUG: Interrupted serial read of command D1\n"},
        // A refusal whose error code is missing is no success.
        {"refused without an error code", {replyFrame(0xD1, {1, 0})}, 0xFF,
         "CSK DEBUG: Unexpected device response of command D1: 0x00\n"},
        {"no reply", {}, 0xFE, "command_recv err\nCSK DEBUG: Failed to send command D1\n"},
        {"a bad escape", {{0xDB}}, 0xFE,
         "CSK DEBUG: Failed reading command D1: -22 (Invalid argument)\ncommand_recv err\n"
         "CSK DEBUG: Failed to send command D1\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CskBench b;
        for (const auto &frame : c.frames) {
            // A lone 0xDB stands for a broken frame.
            const HidBytes bytes = frame == HidBytes{0xDB} ? HidBytes{0xC0, 0xDB, 0x01, 0xC0}
                                                            : CskLoaderEmulator::encode(frame);
            b.rig.device->pushReport(channelReport(bytes));
        }
        std::uint32_t value = 0;
        testing::internal::CaptureStdout();
        // No chip is attached, so the pushed reports are the only replies csk_command sees.
        const std::uint8_t result = csk_command(b.handle, 0xD1, 0, 0, &value, 4000);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(result, c.result);
        if (c.result == 0) {
            EXPECT_EQ(value, 0x12345678u);
        }
    }
}

TEST(CskCommand, RequestsAsTheLoaderSeesThem)
{
    CskBench b;
    b.attachChip();
    ASSERT_TRUE(csk_cmd_sync(b.handle, 100));
    ASSERT_TRUE(cskburn_change_baud(b.handle, 460800, 115200));
    ASSERT_TRUE(cskburn_erase_flash(b.handle, 0x2000, 0x3000));
    ASSERT_TRUE(cskburn_burn_start(b.handle, 0x2000, 5000, 2));
    const HidBytes data{0x10, 0x20, 0x30};
    ASSERT_TRUE(cskburn_burn_block(b.handle, data.data(), 3, 1));
    ASSERT_TRUE(cskburn_burn_finish(b.handle));

    const auto all = b.chip.requests();
    // Sync, baud change, erase, burn start, one block and finish give one request each.
    ASSERT_EQ(all.size(), 6u);
    // The sync request, code 0x08, carries 07 07 12 20 followed by 32 bytes of 0x55.
    HidBytes sync{0x07, 0x07, 0x12, 0x20};
    sync.insert(sync.end(), 32, 0x55);
    EXPECT_EQ(all[0].code, 0x08);
    EXPECT_EQ(all[0].payload, sync);
    // Both rates go least significant byte first: 460800 is 0x00070800 and 115200 is 0x0001C200.
    EXPECT_EQ(all[1].payload, (HidBytes{0x00, 0x08, 0x07, 0x00, 0x00, 0xC2, 0x01, 0x00}));
    EXPECT_EQ(all[2].payload, (HidBytes{0x00, 0x20, 0, 0, 0x00, 0x30, 0, 0}));
    // Size, blocks, always 4096-byte blocks, offset.
    EXPECT_EQ(all[3].payload, (HidBytes{0x88, 0x13, 0, 0, 2, 0, 0, 0, 0x00, 0x10, 0, 0, 0x00, 0x20, 0, 0}));
    EXPECT_EQ(all[4].code, 0x03);
    // The checksum starts from 0xEF and XORs each data byte in; the payload is length 3, sequence
    // 1, eight zero bytes, then the data.
    EXPECT_EQ(all[4].checksum, 0xEFu ^ 0x10 ^ 0x20 ^ 0x30);
    EXPECT_EQ(all[4].payload, (HidBytes{3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x20, 0x30}));
    EXPECT_EQ(all[5].payload, (HidBytes{0xFF, 0, 0, 0}));
    // Block 1 of a burn started at 0x2000 lands 4096 bytes later, at 0x3000.
    EXPECT_EQ(b.chip.flash(0x3000, 3), data);
}

TEST(CskCommand, BusyBlockPausesAndTheRetryingFormTriesAgain)
{
    CskBench b;
    b.attachChip();
    ASSERT_TRUE(cskburn_burn_start(b.handle, 0, 8192, 2));
    // Block 1 is refused once with 0x0A; the driver pauses 250 ms on the rig clock and its second
    // request succeeds, hence two 0x03 requests.
    b.chip.failBlock(1, 0x0A);
    const HidBytes data(100, 0x42);
    const qint64 before = b.rig.clock.now();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(cskburn_burn_block(b.handle, data.data(), 100, 1));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(b.rig.clock.now() - before, 250);
    EXPECT_NE(printed.find("DEBUG: Failed writing block 1: 0A"), std::string::npos) << printed;
    EXPECT_EQ(b.chip.requests(0x03).size(), 2u);
    EXPECT_EQ(b.chip.flash(4096, 100), data);

    // Other refusals do not pause; the tenth ends the retrying form.
    b.chip.failBlock(0, 0x07, 10);
    const qint64 second = b.rig.clock.now();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(cskburn_burn_block(b.handle, data.data(), 100, 0));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(b.rig.clock.now(), second);
    // Ten refused attempts of block 0 add to the two earlier requests, 2 + 10 = 12, with no time
    // passing.
    EXPECT_EQ(b.chip.requests(0x03).size(), 12u);
}

TEST(CskCommand, CancelFailsAtOnceAndMarksTheTransport)
{
    CskBench b;
    b.attachChip();
    // With cancel set, csk_command fails before any report is written, sets interrupted and leaves
    // the clock unmoved; a later erase fails the same way.
    b.handle->transport->cancel = true;
    const qint64 start = b.rig.clock.now();
    testing::internal::CaptureStdout();
    EXPECT_EQ(csk_command(b.handle, 0xD1, 0, 0, nullptr, 4000), CSK_CMD_IO_FAILED);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "command_send err\nCSK DEBUG: Failed to send command D1\n");
    EXPECT_TRUE(b.handle->transport->interrupted);
    EXPECT_FALSE(cskburn_erase_flash(b.handle, 0, 4096));
    EXPECT_TRUE(b.rig.device->writtenReports().empty());
    EXPECT_EQ(b.rig.clock.now(), start);

    // A read finds the flag as well.
    b.handle->transport->interrupted = false;
    std::uint8_t out[8];
    // cancel is still set, so the read returns CSK_E_OVERFLOW at once and sets interrupted again.
    EXPECT_EQ(csk_frame_read(b.handle->transport, out, sizeof out, 1000), CSK_E_OVERFLOW);
    EXPECT_TRUE(b.handle->transport->interrupted);
}

TEST(CskCommand, SilentLoaderIsWaitedForAccordingToTheSize)
{
    struct Case
    {
        const char *name;
        std::function<bool(csk_handle *)> command;
        qint64 waitedMs;
    };
    std::uint8_t digest[16];
    // Without a chip each command waits out its whole reply timeout: erasing 7 MiB waits 28000 ms
    // and 4096 bytes 4000 ms, while MD5 waits 3000 ms for 3 MiB and 1000 ms for 10 bytes.
    const std::vector<Case> cases = {
        {"erase of 7 MiB", [](csk_handle *h) { return csk_cmd_erase_region(h, 0, 0x700000); }, 28000},
        {"erase of 4096 bytes", [](csk_handle *h) { return csk_cmd_erase_region(h, 0, 4096); }, 4000},
        {"MD5 of 3 MiB", [&](csk_handle *h) { return csk_cmd_flash_md5(h, 0, 0x300000, digest); }, 3000},
        {"MD5 of 10 bytes", [&](csk_handle *h) { return csk_cmd_flash_md5(h, 0, 10, digest); }, 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CskBench b;
        const qint64 start = b.rig.clock.now();
        testing::internal::CaptureStdout();
        EXPECT_FALSE(c.command(b.handle));
        EXPECT_NE(testing::internal::GetCapturedStdout().find("command_recv err\n"), std::string::npos);
        EXPECT_EQ(b.rig.clock.now() - start, c.waitedMs);
    }
}

TEST(CskCommand, Md5ReplyGivesTheDigestAfterTheStatusBytes)
{
    CskBench b;
    b.attachChip();
    const HidBytes data{1, 2, 3, 4, 5};
    ASSERT_TRUE(cskburn_burn_start(b.handle, 0x100, 5, 1));
    ASSERT_TRUE(cskburn_burn_block(b.handle, data.data(), 5, 0));
    const QByteArray expected = QCryptographicHash::hash(QByteArray("\x01\x02\x03\x04\x05", 5), QCryptographicHash::Md5);

    std::uint8_t digest[16] = {};
    ASSERT_TRUE(cskburn_burn_md5(b.handle, 0x100, 5, digest));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(digest), 16), expected);

    // The same through the general form: status bytes, then the digest.
    std::uint8_t *p = b.handle->payload();
    // Address 0x100 and length 5, each a little-endian word, then eight zero bytes form the
    // 16-byte request placed in the handle's payload buffer.
    const std::uint8_t request[16] = {0x00, 0x01, 0, 0, 5, 0, 0, 0};
    std::copy(std::begin(request), std::end(request), p);
    std::uint8_t reply[32] = {};
    std::size_t length = 0;
    ASSERT_TRUE(csk_command_with_data(b.handle, 0x13, 16, 0, nullptr, reply, sizeof reply, &length, 1000));
    // Two status bytes precede the 16-byte digest, hence 18.
    ASSERT_EQ(length, 18u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(reply + 2), 16), expected);

    // The next 0x13 is refused once with 0x05; csk_cmd_flash_md5 prints both status bytes and
    // returns false.
    b.chip.failCommand(0x13, 0x05, 1);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(csk_cmd_flash_md5(b.handle, 0x100, 5, digest));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "CSK DEBUG: Unexpected device response: 0105\n");
}
