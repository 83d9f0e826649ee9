/*
 * Checks the identity rules of VXUsbDevice, VXRemoteDevice and VXMicDevice: which fields equality,
 * ordering, std::hash and qHash take into account, and the exact FNV-1a combination behind the
 * hash. It also covers copying of a mic's shared activation object and the toString debug texts.
 * Each test builds records directly and compares them with hand-computed values, so a change to an
 * identity field or to the hash layout shows up here.
 */
#include "frameworks/qt/device/usb_device/VXUsbDevice.h"

#include <gtest/gtest.h>

#include <unordered_set>

TEST(VXUsbDeviceRecords, IdentityIgnoresPathsAndIndex)
{
    VXUsbDevice a(0x1234, 0x0001, "SN1");
    a.uvcPath = "/dev/video0";
    VXUsbDevice b = a;
    b.uvcPath = "/dev/video2";
    b.index = 7;
    b.manuallyRemoved = true;

    // Equal records collapse into one in the set, and the first one inserted is kept, so its
    // uvcPath remains.
    std::unordered_set<VXUsbDevice> set;
    set.insert(a);
    set.insert(b);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set.begin()->uvcPath, "/dev/video0");
}

TEST(VXUsbDeviceRecords, RealProductIdSeparatesButSharesBucket)
{
    VXUsbDevice a(0x1234, 0x0001, "SN1");
    VXUsbDevice b = a;
    b.realProductId = 0x0042;
    EXPECT_FALSE(a == b);
    // realProductId takes part in == but not in the hash, so the two records share a bucket yet
    // both stay in the set.
    EXPECT_EQ(std::hash<VXUsbDevice>{}(a), std::hash<VXUsbDevice>{}(b));
    std::unordered_set<VXUsbDevice> set{a, b};
    EXPECT_EQ(set.size(), 2u);
}

TEST(VXUsbDeviceRecords, HashesAreFnv1aOfLittleEndianBytes)
{
    // FNV-1a reference values computed byte by byte.
    EXPECT_EQ(vx::usb::fnv1a("", 0), 0xcbf29ce484222325ULL);
    EXPECT_EQ(vx::usb::fnv1a("a", 1), 0xaf63dc4c8601ec8cULL);

    // The hash XORs separate FNV-1a hashes of vendorId and productId, each taken as two
    // little-endian bytes (0x0102 becomes 02 01), with the hash of the serial's bytes.
    VXUsbDevice d(0x0102, 0x0304, "x");
    const unsigned char vid[] = {0x02, 0x01};
    const unsigned char pid[] = {0x04, 0x03};
    const auto expected = vx::usb::fnv1a(vid, 2) ^ vx::usb::fnv1a(pid, 2) ^ vx::usb::fnv1a("x", 1);
    EXPECT_EQ(std::hash<VXUsbDevice>{}(d), static_cast<std::size_t>(expected));

    VXRemoteDevice r(0x0102, 0x0304, "key", 0xff00);
    // A remote record hashes each id as four little-endian bytes, and its last constructor
    // argument plays no part in the hash.
    const unsigned char vid32[] = {0x02, 0x01, 0, 0};
    const unsigned char pid32[] = {0x04, 0x03, 0, 0};
    const auto expectedRemote =
        vx::usb::fnv1a(vid32, 4) ^ vx::usb::fnv1a(pid32, 4) ^ vx::usb::fnv1a("key", 3);
    EXPECT_EQ(std::hash<VXRemoteDevice>{}(r), static_cast<std::size_t>(expectedRemote));
}

TEST(VXUsbDeviceRecords, MicCopiesShareTheActivationObject)
{
    auto activation = std::make_shared<int>(1);
    {
        VXMicDevice mic("Mic", "hw:CARD=X,DEV=0", activation);
        VXMicDevice c1 = mic, c2 = mic, c3 = mic;
        // Five owners: the local activation, mic, and its three copies.
        EXPECT_EQ(activation.use_count(), 5);
        // After self-assignment, mic still points at the same activation object.
        mic = mic;
        EXPECT_EQ(mic.activate.get(), activation.get());
        EXPECT_TRUE(mic == c1);
        EXPECT_EQ(mic.vendorId, 0);
        EXPECT_TRUE(mic.serialNumber.empty());
    }
    EXPECT_EQ(activation.use_count(), 1);
}

TEST(VXUsbDeviceRecords, DebugTexts)
{
    VXUsbDevice d(0x1234, 0x0001, "SN1", "", "Cam");
    d.index = 3;
    // Ids print in decimal, so 0x1234 appears as 4660.
    EXPECT_EQ(d.toString(),
              "VXUsbDevice(index: 3, vendorId: 4660, productId: 1, serialNumber: SN1, manufacturer: , "
              "product: Cam, hidPath: , uvcPath: , micPath: , realProductId: 0)");
    VXMicDevice m("Mic", "p", nullptr);
    EXPECT_EQ(m.toString(), "VXMicDevice(index: 0, name: Mic, path: p, vendorId: 0, productId: 0, serialNumber: )");
}

namespace {
VXUsbDevice usbDevice(std::uint16_t vid, std::uint16_t pid, std::uint16_t realPid, std::string sn)
{
    VXUsbDevice d(vid, pid, std::move(sn));
    d.realProductId = realPid;
    return d;
}

// Exactly one of a < b, b < a, or neither (equivalent).
template <typename T> int order(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}
} // namespace

TEST(VXUsbDeviceRecords, OrdersByIdentityFields)
{
    VXUsbDevice listed = usbDevice(0x328F, 0x00DB, 0, "A1");
    VXUsbDevice other = listed;
    other.index = 9;
    other.product = "Cam";
    other.uvcPath = "/dev/video4";
    other.manuallyRemoved = true;

    struct Case
    {
        const char *name;
        VXUsbDevice a, b;
        int expected;
    };
    // Fields compare in the order vendorId, productId, realProductId, serial. Each id compares as
    // unsigned, so 0x8000 sorts after 0x7FFF. The serial compares byte by byte as unsigned, with a
    // prefix first, so "B" (0x42) sorts before "a" (0x61). Each case also checks that == agrees
    // with order being 0.
    const Case cases[] = {
        {"only other fields differ", listed, other, 0},
        {"vendor as unsigned", usbDevice(0x7FFF, 0xFFFF, 0xFFFF, "z"), usbDevice(0x8000, 0, 0, ""), -1},
        {"product before real product", usbDevice(1, 0x8000, 0, ""), usbDevice(1, 0x0001, 0xFFFF, "z"), 1},
        {"real product before serial", usbDevice(1, 1, 0x8001, "a"), usbDevice(1, 1, 0x8002, "0"), -1},
        {"serial by unsigned byte", usbDevice(1, 1, 1, "a\x7f"), usbDevice(1, 1, 1, "a\x80"), -1},
        {"serial prefix first", usbDevice(1, 1, 1, "ab"), usbDevice(1, 1, 1, "abc"), -1},
        {"serial case-sensitive", usbDevice(1, 1, 1, "a"), usbDevice(1, 1, 1, "B"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(order(c.a, c.b), c.expected);
        EXPECT_EQ(c.a == c.b, c.expected == 0);
    }

    VXMicDevice mic("Mic", "hw:CARD=A,DEV=0", nullptr);
    VXMicDevice renamed("Mic\xc3\xa9", "hw:CARD=A,DEV=0", nullptr);
    VXMicDevice otherPath("Mic", "hw:CARD=B,DEV=0", nullptr);
    VXMicDevice serialOnly = mic;
    serialOnly.serialNumber = "X";
    serialOnly.vendorId = 0x328F;
    // Mic records order by name, then path. "Mic" is a prefix of the renamed name, so the renamed
    // mic sorts after any mic named "Mic", whatever its path; serial and vendorId are ignored.
    EXPECT_EQ(order(mic, renamed), -1);
    EXPECT_EQ(order(renamed, otherPath), 1);
    EXPECT_EQ(order(mic, otherPath), -1);
    EXPECT_EQ(order(mic, serialOnly), 0);

    VXRemoteDevice remote(0x328F, 0x00DB, "key\xff", 0x83);
    VXRemoteDevice otherPage(0x328F, 0x00DB, "key\xff", 0x01);
    VXRemoteDevice otherKey(0x328F, 0x00DB, "key", 0x83);
    VXRemoteDevice highPid(0x328F, 0x80DB, "", 0x83);
    // For remote records the last argument is ignored, and productId is compared as unsigned
    // before the key, so 0x80DB follows 0x00DB even though the empty key is smaller.
    EXPECT_EQ(order(remote, otherPage), 0);
    EXPECT_EQ(order(otherKey, remote), -1);
    EXPECT_EQ(order(remote, highPid), -1);
}

TEST(VXUsbDeviceRecords, QtSetsUseTheRecordHashWithoutSeed)
{
    const VXUsbDevice d = usbDevice(0x1D6B, 0x7609, 0x0111, "");
    // The seed passed to qHash has no effect on the result.
    EXPECT_EQ(qHash(d, 0), std::hash<VXUsbDevice>{}(d));
    EXPECT_EQ(qHash(d, 0x5eed), std::hash<VXUsbDevice>{}(d));
    const VXRemoteDevice r(0x328F, 0x00DB, "k", 0x83);
    EXPECT_EQ(qHash(r, 0x5eed), std::hash<VXRemoteDevice>{}(r));
    const VXMicDevice m("Mic", "p", nullptr);
    EXPECT_EQ(qHash(m, 0x5eed), std::hash<VXMicDevice>{}(m));
}

TEST(VXUsbDeviceRecords, UpgradeHandlesPlayNoPartInIdentity)
{
    VXUsbDevice withHandles = usbDevice(0x1D6B, 0x7609, 0x0111, "");
    // upgHandles and upgNodeId are left out of equality, order, hash and the debug text.
    withHandles.upgHandles = std::make_shared<int>(1);
    withHandles.upgNodeId = 3;
    const VXUsbDevice bare = usbDevice(0x1D6B, 0x7609, 0x0111, "");
    EXPECT_EQ(withHandles, bare);
    EXPECT_EQ(order(withHandles, bare), 0);
    EXPECT_EQ(std::hash<VXUsbDevice>{}(withHandles), std::hash<VXUsbDevice>{}(bare));
    EXPECT_EQ(withHandles.toString(), bare.toString());
}
