/*
 * Checks the USB UART link in three layers: the xor4/xor8 checks, UsbUartFrameParser turning a
 * byte stream into frames, and UsbUartCtrl sending and receiving over a pseudo-terminal pair. A
 * control frame is aa bb, a six-byte header starting with a little-endian length, a payload check
 * byte and the payload, then cc dd. The length counts header, check byte and payload, so a frame's
 * size is its length plus four. The UsbUartLink fixture swaps the port locator for the ports list,
 * letting each test choose which serial ports exist. Signals are awaited with spinUntil because
 * the link reports creation, writes and breaks after the call returns.
 */
#include "support/LogCapture.h"
#include "support/PtyPair.h"
#include "frameworks/qt/device/usb_device/UsbUartChecksum.h"
#include "frameworks/qt/device/usb_device/UsbUartCtrl.h"
#include "frameworks/qt/device/usb_device/UsbUartFrameParser.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using tavro::test::LogCapture;
using tavro::test::PtyPair;
using tavro::test::spinUntil;

namespace {

// Turns a hex literal into raw bytes for streams and golden frames.
QByteArray hexBytes(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex));
}

constexpr std::uint16_t kVid = 0x1234;
constexpr std::uint16_t kPid = 0x5678;

// Zeroes the header so length and flags start at zero; the golden frames show the link fills in
// length and check when sending.
ULINK_HEADER_T_CTRL header(std::uint8_t cmd, std::uint8_t group, std::uint8_t id)
{
    ULINK_HEADER_T_CTRL h{};
    h.cmd = cmd;
    h.group = group;
    h.id = id;
    return h;
}

TEST(UsbUartChecksum, Xor4FoldsNibblesAndXor8FoldsBytes)
{
    const std::uint8_t upgradeHeader[] = {0x07, 0x00, 0x29, 0x00, 0x00, 0x00};
    const std::uint8_t lutHeader[] = {0x07, 0x00, 0x24, 0x00, 0x01, 0x00};
    std::uint8_t out = 0xFF;
    // The nibbles 0, 7, 0, 0, 2, 9 and the zeros XOR to 0xC.
    EXPECT_EQ(vx::uart::xor4(upgradeHeader, 6, &out), 0);
    EXPECT_EQ(out, 0x0C);
    // Here 7, 2, 4 and 1 cancel to zero, so the output is overwritten, not folded into its earlier
    // 0x0C.
    EXPECT_EQ(vx::uart::xor4(lutHeader, 6, &out), 0);
    EXPECT_EQ(out, 0x00);

    const std::uint8_t payload[] = {0x11, 0xCC, 0xDD, 0x22};
    // 0x11 ^ 0x22 is 0x33 and 0xCC ^ 0xDD is 0x11; together they give 0x22.
    EXPECT_EQ(vx::uart::xor8(payload, 4, &out), 0);
    EXPECT_EQ(out, 0x22);
    // A zero length gives zero and still succeeds.
    EXPECT_EQ(vx::uart::xor8(payload, 0, &out), 0);
    EXPECT_EQ(out, 0x00);

    // A null input or output pointer returns -1.
    EXPECT_EQ(vx::uart::xor4(nullptr, 1, &out), -1);
    EXPECT_EQ(vx::uart::xor4(payload, 1, nullptr), -1);
    EXPECT_EQ(vx::uart::xor8(nullptr, 1, &out), -1);
    EXPECT_EQ(vx::uart::xor8(payload, 1, nullptr), -1);
}

// A stream as a device may send it: garbage, a false start code, a payload
// holding the end code, a frame failing its payload check, an empty payload
// and a bulk acknowledgement.
const char *const kStream =
    "0102aabb99"                     // garbage, with a start code whose header fails
    "aabb0b002400010c2211ccdd22ccdd" // id 1, payload 11 cc dd 22
    "aabb08002400060806ffccdd"       // id 6, payload check wrong: dropped
    "aabb07002400000100ccdd"         // id 0 with an empty payload
    "aabb08003f0400010203ccdd"       // bulk acknowledgement
    "aabb0800240006080606ccdd";      // id 6, status 06

// The garbage, the false start and the frame with a bad payload check yield nothing, leaving four
// frames in order; the bulk acknowledgement is third.
void expectStreamFrames(const QList<UsbUartFrame> &frames)
{
    ASSERT_EQ(frames.size(), 4);
    EXPECT_FALSE(frames[0].bulk);
    EXPECT_EQ(frames[0].header.id, 1);
    EXPECT_EQ(frames[0].header.cmd, 0x24);
    EXPECT_EQ(frames[0].data, hexBytes("11ccdd22"));
    EXPECT_EQ(frames[1].header.id, 0);
    EXPECT_TRUE(frames[1].data.isEmpty());
    EXPECT_TRUE(frames[2].bulk);
    EXPECT_EQ(frames[3].header.id, 6);
    EXPECT_EQ(frames[3].data, hexBytes("06"));
}

TEST(UsbUartFrameParser, SameFramesHoweverTheStreamIsSplit)
{
    const QByteArray stream = hexBytes(kStream);
    {
        UsbUartFrameParser parser;
        expectStreamFrames(parser.push(stream));
        // Nothing is held back once the whole stream has been parsed.
        EXPECT_EQ(parser.pending(), 0);
    }
    // Every cut point, including ones inside a start code, header or end code, must give the same
    // four frames.
    for (qsizetype cut = 1; cut < stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        UsbUartFrameParser parser;
        QList<UsbUartFrame> frames = parser.push(stream.left(cut));
        frames += parser.push(stream.mid(cut));
        expectStreamFrames(frames);
    }
    // One byte per push is the hardest split: the parser has to keep all partial state between
    // calls.
    UsbUartFrameParser byteByByte;
    QList<UsbUartFrame> frames;
    for (char c : stream)
        frames += byteByByte.push(QByteArray(1, c));
    expectStreamFrames(frames);
}

TEST(UsbUartFrameParser, LengthDecidesWhereAFrameEnds)
{
    LogCapture log;
    UsbUartFrameParser parser;
    // The header's length (0x0b) says the frame is not complete at the first cc dd.
    EXPECT_TRUE(parser.push(hexBytes("aabb0b002400010c2211ccdd")).isEmpty());
    // All 12 bytes are held: length 0x0b plus four is 15 bytes, so the cc dd ending these 12 bytes
    // is payload.
    EXPECT_EQ(parser.pending(), 12);
    EXPECT_EQ(parser.push(hexBytes("22ccdd")).size(), 1);

    // A header that checks out but whose body does not end in cc dd is a
    // false start: the frame behind it is still found.
    const QList<UsbUartFrame> frames = parser.push(hexBytes("aabb07002400000100eeee"
                                                               "aabb07002400000100ccdd"));
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0].header.id, 0);
    EXPECT_EQ(log.count(QtWarningMsg, "portRead end code missing"), 1);

    // Lengths below the header's own size are refused.
    EXPECT_TRUE(parser.push(hexBytes("aabb05002400000300ccdd")).isEmpty());
    EXPECT_EQ(log.count(QtWarningMsg, "portRead length error"), 1);
    // A refused length leaves nothing pending, so its bytes are not kept waiting for more data.
    EXPECT_EQ(parser.pending(), 0);
}

// A control frame with a header that passes its check, whatever the length
// field claims; the payload follows only when given.
QByteArray frameWithLength(std::uint16_t length, const QByteArray &payload = {})
{
    // The length goes little-endian into bytes 0 and 1, followed by cmd 0x24, group 0, id 4 and a
    // last byte left zero for the check.
    std::uint8_t head[6] = {std::uint8_t(length & 0xFF), std::uint8_t(length >> 8), 0x24, 0x00, 0x04, 0x00};
    std::uint8_t check = 0;
    vx::uart::xor4(head, 6, &check);
    // The header check goes into the low nibble of the last byte, since xor4 ran with that nibble
    // still zero.
    head[5] |= check;
    std::uint8_t sum = 0;
    vx::uart::xor8(reinterpret_cast<const std::uint8_t *>(payload.constData()), std::uint16_t(payload.size()), &sum);
    QByteArray frame = hexBytes("aabb") + QByteArray(reinterpret_cast<const char *>(head), 6);
    // With no payload, the check byte, payload and end code are all left out, so only the claimed
    // length is left for the parser to judge.
    if (!payload.isEmpty())
        frame += char(sum) + payload + hexBytes("ccdd");
    return frame;
}

TEST(UsbUartFrameParser, ImpossibleLengthsAreNoiseAndTheStreamResynchronises)
{
    const QByteArray good = hexBytes("aabb0b002400010c2211ccdd22ccdd");
    QByteArray goods;
    for (int i = 0; i < 20; ++i)
        goods += good;
    // One past the largest accepted body, next to the largest value the field holds.
    const std::uint16_t tooLong = std::uint16_t(UsbUartFrameParser::kMaxBodyLength + 1);
    for (std::uint16_t length : {std::uint16_t(0xFFFF), tooLong}) {
        SCOPED_TRACE(length);
        LogCapture log;
        UsbUartFrameParser parser;
        // The refused frame is only eight bytes, and all 20 good frames behind it must be found,
        // so the parser must drop the bad header rather than wait for the length it claims.
        const QList<UsbUartFrame> frames = parser.push(frameWithLength(length) + goods);
        EXPECT_EQ(frames.size(), 20);
        EXPECT_EQ(parser.pending(), 0);
        EXPECT_EQ(log.count(QtWarningMsg, "portRead length error"), 1);
    }

    // The longest frame the link carries still arrives.
    UsbUartFrameParser parser;
    // Seven bytes of the body are header and check byte, so this payload makes the body exactly
    // kMaxBodyLength.
    const QByteArray cube(UsbUartFrameParser::kMaxBodyLength - 7, 'c');
    const QList<UsbUartFrame> frames =
        parser.push(frameWithLength(std::uint16_t(UsbUartFrameParser::kMaxBodyLength), cube) + good);
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0].data, cube);
}

// The link on a pty pair, living in the test's own thread.
class UsbUartLink : public ::testing::Test
{
protected:
    // The locator lambda reads ports at each call, so assigning ports after installing it, here or
    // in a test, takes effect; locatorCalls counts the lookups.
    void SetUp() override
    {
        ASSERT_TRUE(pty.isValid());
        UsbUartCtrl::setPortLocator([this] {
            ++locatorCalls;
            return ports;
        });
        ports = {UsbUartPortInfo{pty.path(), kVid, kPid, "SN_01"}};
    }
    // Reset so no later test calls a lambda that holds a dead fixture.
    void TearDown() override { UsbUartCtrl::setPortLocator({}); }

    // The default serial "sn 01" must match the port's "SN_01", and a later test matches "SN 01"
    // to "sn_01", so matching ignores case and treats space and underscore alike.
    std::unique_ptr<UsbUartCtrl> openLink(const std::string &serial = "sn 01")
    {
        auto link = std::make_unique<UsbUartCtrl>(VXUsbDevice(kVid, kPid, serial), 115200);
        QSignalSpy created(link.get(), &UsbUartCtrl::resCreateSig);
        link->createResource();
        // resCreateSig's first argument is the success flag.
        EXPECT_TRUE(spinUntil([&] { return created.size() == 1; }));
        EXPECT_TRUE(!created.isEmpty() && created.first().at(0).toBool());
        return link;
    }

    PtyPair pty;
    QList<UsbUartPortInfo> ports;
    int locatorCalls = 0;
};

TEST_F(UsbUartLink, SendsGoldenFrames)
{
    auto link = openLink();
    QSignalSpy written(link.get(), &UsbUartCtrl::dataWriteRetSig);
    struct Case
    {
        const char *name;
        std::function<int(UsbUartCtrl &)> send;
        const char *frame;
    };
    const Case cases[] = {
        {"start device", [](UsbUartCtrl &l) { return l.sendStartUpgradeDevice(); }, "aabb07002900000c00ccdd"},
        {"start target", [](UsbUartCtrl &l) { return l.sendStartUpgradeTarget(3); }, "aabb0800290001020303ccdd"},
        {"start partition",
         [](UsbUartCtrl &l) { return l.sendStartUpgradePartition(1, 0x12345678, "boot"); },
         "aabb1100290002091b017856341204626f6f74ccdd"},
        {"partition data",
         [](UsbUartCtrl &l) { return l.sendPartitionData(1, 2, hexBytes("dead")); },
         "aabb0b0029000303700102deadccdd"},
        {"end target", [](UsbUartCtrl &l) { return l.sendEndUpgradeTarget(3); }, "aabb0800290004070303ccdd"},
        {"end device", [](UsbUartCtrl &l) { return l.sendEndUpgradeDevice(); }, "aabb07002900050900ccdd"},
        {"bulk", [](UsbUartCtrl &l) { return l.sendBatchData(hexBytes("010203")); }, "aabb08003f0400010203ccdd"},
        {"caller's check nibble is replaced",
         [](UsbUartCtrl &l) {
             // Flags 0x1F come out as the golden byte 0x11: the high nibble 1 is kept and the low
             // nibble becomes the header check, 1 here.
             ULINK_HEADER_T_CTRL h = header(0x24, 0, 1);
             h.flags = 0x1F;
             return l.sendCtrlData(h, {});
         },
         "aabb07002400011100ccdd"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray expected = hexBytes(c.frame);
        const int before = int(written.size());
        // Each send returns the bytes of its frame, and dataWriteRetSig later reports the same
        // count once the write is done.
        EXPECT_EQ(c.send(*link), expected.size());
        EXPECT_EQ(pty.receive(expected.size()).toHex(), expected.toHex());
        ASSERT_TRUE(spinUntil([&] { return written.size() == before + 1; }));
        EXPECT_EQ(written.last().at(0).toInt(), expected.size());
    }
    // An empty bulk payload sends nothing and returns 0.
    EXPECT_EQ(link->sendBatchData({}), 0);
}

TEST_F(UsbUartLink, RefusesLengthsTheFrameCannotCarry)
{
    auto link = openLink();
    // A control frame's length is 7 plus the payload and must fit 16 bits, so 0xFFF9 payload bytes
    // is one too many; bulk frames carry 5 bytes of overhead.
    EXPECT_EQ(link->sendCtrlData(header(0x24, 0, 4), QByteArray(0xFFFF - 7 + 1, 'x')), -1);
    EXPECT_EQ(link->sendBatchData(QByteArray(0xFFFF - 5 + 1, 'x')), -1);
    // The name's length travels in one byte, so 256 characters are refused; the 255 case adds 7
    // for header and check, 1 target, 4 size, 1 name length, the name and 4 code bytes.
    EXPECT_EQ(link->sendStartUpgradePartition(0, 0, QString(256, QLatin1Char('n'))), -1);
    // The largest payload is accepted, and the whole frame, length 0xFFFF plus the four code
    // bytes, is returned.
    EXPECT_EQ(link->sendCtrlData(header(0x24, 0, 4), QByteArray(0xFFFF - 7, 'x')), 0xFFFF + 4);
    EXPECT_EQ(link->sendStartUpgradePartition(0, 0, QString(255, QLatin1Char('n'))), 7 + 1 + 4 + 1 + 255 + 4);
}

TEST_F(UsbUartLink, ReceivesFramesAcrossSplitReadsAndGarbage)
{
    auto link = openLink();
    QSignalSpy received(link.get(), &UsbUartCtrl::cmdRecvSig);
    std::atomic<int> acks{0};
    // Bulk acknowledgements reach only this callback, while cmdRecvSig carries the three good
    // control frames.
    link->setBatchAckCallback([&](std::uint8_t value) { acks += value; });

    const QByteArray stream = hexBytes(kStream);
    for (qsizetype at = 0; at < stream.size(); at += 5)
        ASSERT_TRUE(pty.sendAndWaitRead(stream.mid(at, 5)));
    ASSERT_TRUE(spinUntil([&] { return received.size() == 3 && acks == 1; }));

    // cmdRecvSig's first argument is the header and its second the payload.
    const auto headerOf = [&](int i) { return received.at(i).at(0).value<ULINK_HEADER_T_CTRL>(); };
    EXPECT_EQ(headerOf(0).id, 1);
    EXPECT_EQ(received.at(0).at(1).toByteArray(), hexBytes("11ccdd22"));
    EXPECT_EQ(headerOf(1).id, 0);
    EXPECT_TRUE(received.at(1).at(1).toByteArray().isEmpty());
    EXPECT_EQ(headerOf(2).id, 6);
    EXPECT_EQ(received.at(2).at(1).toByteArray(), hexBytes("06"));
}

TEST_F(UsbUartLink, OpensThePortWhoseSerialMatches)
{
    PtyPair other;
    ASSERT_TRUE(other.isValid());
    // Only the last entry both matches and opens: the first matches but its path fails, the second
    // has another serial, and the third another product.
    ports = {
        UsbUartPortInfo{"/nonexistent/ttyACM9", kVid, kPid, "SN_01"}, // matches but does not open
        UsbUartPortInfo{other.path(), kVid, kPid, "SN_02"},
        UsbUartPortInfo{pty.path(), kVid, 0x9999, "SN_01"}, // other product
        UsbUartPortInfo{pty.path(), kVid, kPid, "sn_01"},
    };
    LogCapture log;
    auto link = openLink("SN 01");
    // The failed open of the first match is logged once before the next candidate is tried.
    EXPECT_EQ(log.count(QtCriticalMsg, "QSerialPort open err"), 1);
    link->sendEndUpgradeDevice();
    // The end-device frame is 11 bytes, and only the chosen pty sees it.
    EXPECT_EQ(pty.receive(11).size(), 11);
    EXPECT_TRUE(other.receiveAvailable().isEmpty());

    // Without a serial number the first port with the device's ids that opens is taken.
    auto anyLink = openLink("");
    anyLink->sendEndUpgradeDevice();
    EXPECT_EQ(other.receive(11).size(), 11);

    // A second request while open answers at once without looking again.
    const int calls = locatorCalls;
    QSignalSpy created(link.get(), &UsbUartCtrl::resCreateSig);
    link->createResource();
    ASSERT_TRUE(spinUntil([&] { return created.size() == 1; }));
    EXPECT_TRUE(created.first().at(0).toBool());
    EXPECT_EQ(locatorCalls, calls);
}

TEST_F(UsbUartLink, AFailedOpenSaysWhy)
{
    // The path does not exist, so the open fails and the logged line carries the system's error
    // text.
    ports = {UsbUartPortInfo{pty.path() + "-gone", kVid, kPid, "SN_01"}};
    LogCapture log;
    UsbUartCtrl link(VXUsbDevice(kVid, kPid, "SN 01"), 115200);
    QSignalSpy created(&link, &UsbUartCtrl::resCreateSig);
    link.createResource();
    ASSERT_TRUE(spinUntil([&] { return created.size() == 1; }));
    EXPECT_FALSE(created.first().at(0).toBool());
    const QStringList lines = log.matching(QtCriticalMsg, "QSerialPort open err");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains("No such file or directory")) << lines.first().toStdString();
}

TEST_F(UsbUartLink, ReportsNoPortAndWritesWithoutPort)
{
    // The only listed port carries serial SN_02, so no port matches "SN 01".
    ports = {UsbUartPortInfo{pty.path(), kVid, kPid, "SN_02"}};
    LogCapture log;
    UsbUartCtrl link(VXUsbDevice(kVid, kPid, "SN 01"), 115200);
    QSignalSpy created(&link, &UsbUartCtrl::resCreateSig);
    QSignalSpy written(&link, &UsbUartCtrl::dataWriteRetSig);
    link.createResource();
    ASSERT_TRUE(spinUntil([&] { return created.size() == 1; }));
    EXPECT_FALSE(created.first().at(0).toBool());
    EXPECT_EQ(log.count(QtCriticalMsg, "resCreateSig err"), 1);

    // Without a port the send still returns the frame size; the failure shows only as -1 in
    // dataWriteRetSig.
    EXPECT_EQ(link.sendEndUpgradeDevice(), 11);
    ASSERT_TRUE(spinUntil([&] { return written.size() == 1; }));
    // Pending events are processed so that a second, unexpected write signal would be counted.
    QCoreApplication::processEvents();
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written.first().at(0).toInt(), -1);
    EXPECT_EQ(log.count(QtCriticalMsg, "serialPort_ not open"), 1);
}

TEST_F(UsbUartLink, HangUpReportsTheLinkBrokenAndReleaseFreesIt)
{
    auto link = openLink();
    QSignalSpy broken(link.get(), &UsbUartCtrl::portBrokenSig);
    EXPECT_FALSE(link->isPortReleased());
    // Hanging up the other end of the pty makes the link emit portBrokenSig once.
    pty.hangUp();
    ASSERT_TRUE(spinUntil([&] { return broken.size() == 1; }));
    // Closed, but kept until released.
    EXPECT_FALSE(link->isPortReleased());
    // Release happens later: right after destroyResource the port is still held.
    link->destroyResource();
    EXPECT_FALSE(link->isPortReleased());
    ASSERT_TRUE(spinUntil([&] { return link->isPortReleased(); }));
    EXPECT_EQ(broken.size(), 1);
}

} // namespace
