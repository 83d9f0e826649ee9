// The program's colour-grading channel: one camera at a time, closed for
// firmware upgrades. Each camera's serial port is a pty pair whose other end
// plays the camera.

#include "app/code/model/device/Lut3dCdcManage.h"
#include "support/LogCapture.h"
#include "support/PtyPair.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using tavro::test::LogCapture;
using tavro::test::PtyPair;
using tavro::test::spinUntil;

namespace {

// Both listed ports and both devices share this vendor ID, so the two cameras differ only by
// product ID and serial string.
constexpr std::uint16_t kVid = 0x328F;

// Each camera's port is a pty pair, and the manager is given a port locator that lists both ports
// and counts its calls. That count shows when an open looks the ports up again and when it is
// answered without a lookup.
class Lut3dCdcManageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // If a pty pair failed to open, every later send and receive would be meaningless, so the
        // test stops here.
        ASSERT_TRUE(first.isValid());
        ASSERT_TRUE(second.isValid());
        // Each entry pairs a pty path with the same vendor, product ID and serial as firstCamera
        // or secondCamera, so opening a device resolves to its own pty.
        UsbUartCtrl::setPortLocator([this] {
            ++locatorCalls;
            return QList<UsbUartPortInfo>{{first.path(), kVid, 0xFC, "FIRST"}, {second.path(), kVid, 0x110, "SECOND"}};
        });
    }
    void TearDown() override
    {
        // The manager is a singleton, so it is closed and the locator cleared. Otherwise the next
        // test would inherit an open link to ptys that go with this fixture.
        manager().close();
        UsbUartCtrl::setPortLocator({});
    }

    static Lut3dCdcManage &manager() { return *Lut3dCdcManage::getInstance(); }

    void openChannel(const VXUsbDevice &device)
    {
        // An open succeeds only if exactly one sigOpenResult carries true and isOpen() agrees
        // afterwards.
        QSignalSpy opened(&manager(), &Lut3dCdcManage::sigOpenResult);
        manager().open(device);
        ASSERT_TRUE(spinUntil([&] { return opened.size() == 1; }));
        ASSERT_TRUE(opened.first().at(0).toBool());
        ASSERT_TRUE(manager().isOpen());
    }

    // The next frame a camera receives: its command and payload; -1 when
    // none came.
    static std::pair<int, QByteArray> nextFrame(PtyPair &camera)
    {
        // As read here, a frame has a 9-byte head with a little-endian length in bytes 2-3 and the
        // command in byte 6. Then come length-7 more bytes and a 2-byte trailer, which is dropped.
        const QByteArray head = camera.receive(9);
        if (head.size() < 9)
            return {-1, {}};
        // For example, the reply used below has length 0x0e = 14, so 9 more bytes follow. Seven
        // are payload and two are trailer, 18 bytes in all.
        const int length = std::uint8_t(head[2]) | (std::uint8_t(head[3]) << 8);
        const QByteArray rest = camera.receive(length - 7 + 2);
        return {std::uint8_t(head[6]), rest.left(rest.size() - 2)};
    }

    PtyPair first;
    PtyPair second;
    const VXUsbDevice firstCamera{kVid, 0xFC, "FIRST"};
    const VXUsbDevice secondCamera{kVid, 0x110, "SECOND"};
    int locatorCalls = 0;
    LogCapture log;
};

// The channel holds one camera at a time: reopening the same camera reuses the link, and opening
// another one moves the link to it.
TEST_F(Lut3dCdcManageTest, OneCameraAtATime)
{
    openChannel(firstCamera);
    EXPECT_EQ(locatorCalls, 1);

    // The same camera again: answered at once on the open link.
    QSignalSpy opened(&manager(), &Lut3dCdcManage::sigOpenResult);
    // The result for the same camera comes back within the call, with no spin, and without a
    // second port lookup.
    manager().open(firstCamera);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().at(0).toBool());
    EXPECT_EQ(locatorCalls, 1);

    // Another camera: the first link goes, the second carries the traffic.
    openChannel(secondCamera);
    // A different camera means a fresh lookup.
    EXPECT_EQ(locatorCalls, 2);
    // 12 is the one payload byte plus 11 framing bytes; the next frame on the second pty carries
    // command 6.
    EXPECT_EQ(manager().sendLutModeSet(3), 12);
    EXPECT_EQ(nextFrame(second), std::make_pair(6, QByteArray(1, '\x03')));
    EXPECT_TRUE(first.receiveAvailable().isEmpty());

    QSignalSpy hsl(&manager(), &Lut3dCdcManage::sigSimpleHslRecv);
    // The same reply goes to both cameras. Only the second port is read, so exactly one HSL signal
    // may arrive, carrying the seven payload bytes 01 to 07.
    const QByteArray reply = QByteArray::fromHex("aabb0e00240001090001020304050607ccdd");
    ASSERT_TRUE(first.send(reply));
    ASSERT_TRUE(second.send(reply));
    ASSERT_TRUE(spinUntil([&] { return hsl.size() == 1; }));
    EXPECT_EQ(hsl.first().at(0).toByteArray(), QByteArray::fromHex("01020304050607"));
    // Nobody reads the first camera's port any more.
    EXPECT_FALSE(first.drained());
}

// A firmware upgrade closes the channel and refuses opens until the upgrade ends; its end does not
// reopen the channel.
TEST_F(Lut3dCdcManageTest, FirmwareUpgradeClosesTheChannelUntilItEnds)
{
    openChannel(firstCamera);
    manager().onUpgradeStartOrDone(true);
    EXPECT_FALSE(manager().isOpen());
    EXPECT_EQ(log.count(QtInfoMsg, "[Lut3dCdcManage] upgrade started, release cdc for firmware upgrade"), 1);

    QSignalSpy opened(&manager(), &Lut3dCdcManage::sigOpenResult);
    manager().open(firstCamera);
    ASSERT_EQ(opened.size(), 1); // refused within the call
    EXPECT_FALSE(opened.first().at(0).toBool());
    EXPECT_EQ(log.count(QtWarningMsg, "[Lut3dCdcManage] open rejected: firmware upgrade in progress"), 1);
    // The refusal comes before any port lookup.
    EXPECT_EQ(locatorCalls, 1);
    // While the channel is closed, sends return -1.
    EXPECT_EQ(manager().sendSimpleHslGet(), -1);

    // The end reopens nothing; the next open goes through.
    manager().onUpgradeStartOrDone(false);
    EXPECT_FALSE(manager().isOpen());
    openChannel(firstCamera);
    EXPECT_EQ(locatorCalls, 2);
}

// Sends are refused with -1 when the channel is closed or the payload has the wrong size; accepted
// ones go out framed.
TEST_F(Lut3dCdcManageTest, SendsAreCheckedAndFramed)
{
    // Both sends are refused before any channel is open.
    EXPECT_EQ(manager().sendLutModeSet(1), -1);
    EXPECT_EQ(manager().sendSimpleHslGet(), -1);
    openChannel(firstCamera);

    struct Case
    {
        const char *name;
        std::function<int()> send;
        int command; // -1: refused
        QByteArray payload;
    };
    // A cube is accepted only at exactly 4374 bytes, since 4373 and 4375 are refused. For HSL, 36,
    // 37 and 43 bytes pass, while 31 and 38 are refused.
    const QByteArray cube(4374, '\x07');
    const auto hsl = [](int size) { return QByteArray(size, '\x05'); };
    const Case cases[] = {
        {"cube 4373", [&] { return manager().sendCubeSet(cube.left(4373)); }, -1, {}},
        {"cube 4375", [&] { return manager().sendCubeSet(cube + '\x07'); }, -1, {}},
        {"cube 4374", [&] { return manager().sendCubeSet(cube); }, 4, cube},
        {"hsl 38", [&] { return manager().sendSimpleHslSet(hsl(38)); }, -1, {}},
        {"hsl 31", [&] { return manager().sendSimpleHslSet(hsl(31)); }, -1, {}},
        {"hsl 36", [&] { return manager().sendSimpleHslSet(hsl(36)); }, 0, hsl(36)},
        {"hsl 37", [&] { return manager().sendSimpleHslSet(hsl(37)); }, 0, hsl(37)},
        {"hsl 43", [&] { return manager().sendSimpleHslSet(hsl(43)); }, 0, hsl(43)},
        {"hsl query", [&] { return manager().sendSimpleHslGet(); }, 1, {}},
        {"mode", [&] { return manager().sendLutModeSet(2); }, 6, QByteArray(1, '\x02')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int result = c.send();
        if (c.command < 0) {
            EXPECT_EQ(result, -1);
            continue;
        }
        // An accepted send returns its payload size plus 11: the cube gives 4385, the HSL query 11
        // and the mode set 12.
        EXPECT_EQ(result, c.payload.size() + 11);
        // Nothing of the refused sends came before this frame.
        EXPECT_EQ(nextFrame(first), std::make_pair(c.command, c.payload));
    }
}

TEST_F(Lut3dCdcManageTest, CameraHangingUpReportsTheChannelClosed)
{
    openChannel(firstCamera);
    QSignalSpy opened(&manager(), &Lut3dCdcManage::sigOpenResult);
    // The hang-up is noticed asynchronously and reported as a failed open, so the test spins for
    // it.
    first.hangUp();
    ASSERT_TRUE(spinUntil([&] { return opened.size() == 1; }));
    EXPECT_FALSE(opened.first().at(0).toBool());
    EXPECT_FALSE(manager().isOpen());
    // Once the channel is down, sends are refused again.
    EXPECT_EQ(manager().sendLutModeSet(1), -1);
}

} // namespace
