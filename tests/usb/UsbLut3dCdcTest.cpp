/*
 * Tests the CDC serial channel that sends 3D LUT and HSL commands to a camera. A fixture points
 * the UART port locator at one end of a pty pair and plays the camera on the other end: it reads
 * the frames the channel writes, sends replies, or hangs up. Opening is asynchronous and is
 * answered through sigOpenResult, so each test waits on a signal spy before sending. Sends return
 * the number of bytes written, or -1 when the channel is closed or the block has a wrong length,
 * and those errors are checked through captured Qt log messages.
 */
#include "support/LogCapture.h"
#include "support/PtyPair.h"
#include "frameworks/qt/device/usb_device/UsbLut3dCdcCtrl.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using tavro::test::LogCapture;
using tavro::test::PtyPair;
using tavro::test::spinUntil;

namespace {

QByteArray hexBytes(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex));
}

constexpr std::uint16_t kVid = 0x1234;
constexpr std::uint16_t kPid = 0x5678;

// The channel runs its link in a thread of its own; the test plays the camera
// on the master side of a pty pair.
class UsbLut3dChannel : public ::testing::Test
{
protected:
    // Every test gets one port whose ids equal the device's; its serial "CAM_1" must be matched to
    // the device's "cam 1", while NoPortReportsOpenFailure shows that an unrelated serial is not.
    void SetUp() override
    {
        ASSERT_TRUE(pty.isValid());
        // Counts locator calls so tests can tell whether an open looked for a port again.
        UsbUartCtrl::setPortLocator([this] {
            ++locatorCalls;
            return QList<UsbUartPortInfo>{UsbUartPortInfo{pty.path(), kVid, kPid, "CAM_1"}};
        });
    }
    // Closes before removing the locator so the channel's link thread is gone before the fixture's
    // pty is destroyed.
    void TearDown() override
    {
        channel.close();
        UsbUartCtrl::setPortLocator({});
    }

    // Waits for exactly one open result and requires success, leaving the channel ready to send.
    void openChannel()
    {
        QSignalSpy opened(&channel, &UsbLut3dCdcCtrl::sigOpenResult);
        channel.open(device);
        ASSERT_TRUE(spinUntil([&] { return opened.size() == 1; }));
        ASSERT_TRUE(opened.first().at(0).toBool());
        ASSERT_TRUE(channel.isOpen());
    }

    // The next frame the camera receives: its id and payload.
    std::pair<int, QByteArray> nextFrame()
    {
        // Reads a 9-byte header; a short read means no frame came in time and yields id -1.
        const QByteArray head = pty.receive(9);
        if (head.size() < 9)
            return {-1, {}};
        // The length is little-endian in bytes 2 and 3 and counts 7 bytes besides the payload, so
        // a 1-byte payload gives length 8; header 9 plus payload 1 plus trailer 2 makes the 12
        // bytes sendLutSwitch reports.
        const int length = std::uint8_t(head[2]) | (std::uint8_t(head[3]) << 8);
        EXPECT_EQ(std::uint8_t(head[4]), 0x24);
        EXPECT_EQ(head[5], 0);
        // Payload and the 2-byte trailer: length - 7 + 2 bytes, i.e. just the trailer when the
        // length is 7.
        const QByteArray rest = pty.receive(length - 7 + 2);
        EXPECT_EQ(rest.right(2), hexBytes("ccdd"));
        return {std::uint8_t(head[6]), rest.left(rest.size() - 2)};
    }

    PtyPair pty;
    VXUsbDevice device{kVid, kPid, "cam 1"};
    UsbLut3dCdcCtrl channel;
    // Incremented by the locator lambda in SetUp.
    int locatorCalls = 0;
};

// Frames reach the camera in call order, and each send reports payload plus 11 bytes.
TEST_F(UsbLut3dChannel, UploadsSwitchCubeAndHslInOrder)
{
    openChannel();
    QByteArray cube(UsbLut3dCdcCtrl::kCubeSize, '\0');
    // Multiplying by 7 fills the cube with varied bytes, so a shifted or truncated payload would
    // not compare equal.
    for (int i = 0; i < cube.size(); ++i)
        cube[i] = char(i * 7);
    const QByteArray hsl(36, '\x11');

    // The switch frame carries a 1-byte payload, giving 12.
    EXPECT_EQ(channel.sendLutSwitch(1), 12);
    EXPECT_EQ(channel.sendCubeSet(cube), 4374 + 11);
    EXPECT_EQ(channel.sendSimpleHslSet(hsl), 36 + 11);
    EXPECT_EQ(channel.sendSimpleHslGet(), 11);

    EXPECT_EQ(nextFrame(), std::make_pair(6, QByteArray(1, '\x01')));
    EXPECT_EQ(nextFrame(), std::make_pair(4, cube));
    EXPECT_EQ(nextFrame(), std::make_pair(0, hsl));
    // The get carries no payload and comes out as a fixed 11-byte frame, compared raw since
    // nextFrame would return an empty payload.
    EXPECT_EQ(pty.receive(11).toHex(), QByteArray("aabb07002400010000ccdd"));
}

// Refused blocks return -1 and must not write anything to the port.
TEST_F(UsbLut3dChannel, RefusesWrongLengthsWithoutWriting)
{
    openChannel();
    LogCapture log;
    struct Case
    {
        int size;
        bool cube;
        bool accepted;
    };
    // Among these lengths the HSL set accepts only 36, 37 and 43, and the cube set only 4374, the
    // cube size.
    const Case cases[] = {
        {36, false, true}, {37, false, true},  {38, false, false}, {42, false, false},
        {43, false, true}, {35, false, false}, {0, false, false},  {4373, true, false},
        {4375, true, false}, {4374, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        const QByteArray block(c.size, '\x05');
        const int result = c.cube ? channel.sendCubeSet(block) : channel.sendSimpleHslSet(block);
        if (!c.accepted) {
            EXPECT_EQ(result, -1);
            continue;
        }
        // Accepted blocks report their size plus 11.
        EXPECT_EQ(result, c.size + 11);
        // Nothing from the refused sends came before this frame.
        EXPECT_EQ(nextFrame(), std::make_pair(c.cube ? 4 : 0, block));
    }
    // Four HSL lengths (38, 42, 35, 0) and two cube lengths (4373, 4375) are refused, each with
    // one critical line.
    EXPECT_EQ(log.count(QtCriticalMsg, "[UsbLut3dCdcCtrl] simple hsl set, invalid len:"), 4);
    EXPECT_EQ(log.count(QtCriticalMsg, "[UsbLut3dCdcCtrl] cube set, invalid len:"), 2);
}

// A second open of an open channel answers at once and does not query the locator; close releases
// the port so a later open finds it again.
TEST_F(UsbLut3dChannel, OpenTwiceAnswersAtOnceAndCloseReleases)
{
    openChannel();
    QSignalSpy opened(&channel, &UsbLut3dCdcCtrl::sigOpenResult);
    channel.open(device);
    ASSERT_EQ(opened.size(), 1); // synchronous, no second port
    EXPECT_TRUE(opened.first().at(0).toBool());
    // Still one locator call: the second open did not look for a port.
    EXPECT_EQ(locatorCalls, 1);

    // After close, sends return -1 with a critical log line instead of writing.
    channel.close();
    EXPECT_FALSE(channel.isOpen());
    LogCapture log;
    EXPECT_EQ(channel.sendSimpleHslGet(), -1);
    EXPECT_EQ(log.count(QtCriticalMsg, "[UsbLut3dCdcCtrl] not open, drop cmd:"), 1);
    channel.close(); // closing again is harmless

    // The port was given back: the channel opens it again.
    openChannel();
    // Reopening queried the locator again.
    EXPECT_EQ(locatorCalls, 2);
    EXPECT_EQ(channel.sendLutSwitch(2), 12);
    EXPECT_EQ(nextFrame(), std::make_pair(6, QByteArray(1, '\x02')));
}

// Hanging up the camera side makes the channel report a failed open result on its own, close
// itself and drop sends.
TEST_F(UsbLut3dChannel, UnplugReportsClosedAndDropsSends)
{
    openChannel();
    // The spy is created after openChannel, so it sees only the result caused by the hang-up.
    QSignalSpy opened(&channel, &UsbLut3dCdcCtrl::sigOpenResult);
    LogCapture log;
    // Closes the pty's master side as an unplugged device would.
    pty.hangUp();
    ASSERT_TRUE(spinUntil([&] { return opened.size() == 1; }));
    EXPECT_FALSE(opened.first().at(0).toBool());
    EXPECT_FALSE(channel.isOpen());
    EXPECT_EQ(log.count(QtCriticalMsg, "[UsbLut3dCdcCtrl] port broken (device unplugged?):"), 1);
    EXPECT_EQ(channel.sendLutSwitch(1), -1);
    EXPECT_EQ(log.count(QtCriticalMsg, "[UsbLut3dCdcCtrl] not open, drop cmd:"), 1);
}

// With no port matching the serial, the open result still arrives asynchronously, as false.
TEST_F(UsbLut3dChannel, NoPortReportsOpenFailure)
{
    // The locator's only port now belongs to another camera.
    device.serialNumber = "another camera";
    QSignalSpy opened(&channel, &UsbLut3dCdcCtrl::sigOpenResult);
    channel.open(device);
    ASSERT_TRUE(spinUntil([&] { return opened.size() == 1; }));
    EXPECT_FALSE(opened.first().at(0).toBool());
    EXPECT_EQ(channel.sendSimpleHslGet(), -1);
}

// Replies are parsed on the link thread: valid HSL replies are emitted, a wrong-length one is
// logged as critical, and a status frame is logged as info.
TEST_F(UsbLut3dChannel, PassesOnHslRepliesAndLogsStatus)
{
    openChannel();
    QSignalSpy hsl(&channel, &UsbLut3dCdcCtrl::sigSimpleHslRecv);
    LogCapture log;
    // A 7-byte HSL reply; a 6-byte one; the same on another module and group;
    // the status of an HSL set; then a last 7-byte reply to know all arrived.
    ASSERT_TRUE(pty.send(hexBytes("aabb0e00240001090001020304050607ccdd"
                                  "aabb0d002400010a07010203040506ccdd"
                                  "aabb0e00250001080001020304050607ccdd"
                                  "aabb0e00240101080001020304050607ccdd"
                                  "aabb08002400000e2020ccdd"
                                  "aabb0e00240001090001020304050607ccdd")));
    // Reaching two signals, counting the final reply, means all frames before it were parsed, so
    // the log counts below are complete.
    ASSERT_TRUE(spinUntil([&] { return hsl.size() == 2; }));
    EXPECT_EQ(hsl.first().at(0).toByteArray(), hexBytes("01020304050607"));
    EXPECT_EQ(log.count(QtCriticalMsg, "[UsbLut3dCdcCtrl] simple hsl recv, invalid len:"), 1);
    // matching returns every info line with the prefix, so exactly one status line was logged.
    EXPECT_EQ(log.matching(QtInfoMsg, "[UsbLut3dCdcCtrl] cmd:"), QStringList{"[UsbLut3dCdcCtrl] cmd: 0 status: 32"});
}

} // namespace
