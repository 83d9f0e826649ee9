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
    EXPECT_EQ(std::hash<VXUsbDevice>{}(a), std::hash<VXUsbDevice>{}(b));
    std::unordered_set<VXUsbDevice> set{a, b};
    EXPECT_EQ(set.size(), 2u);
}

TEST(VXUsbDeviceRecords, HashesAreFnv1aOfLittleEndianBytes)
{
    // FNV-1a reference values computed byte by byte.
    EXPECT_EQ(vx::usb::fnv1a("", 0), 0xcbf29ce484222325ULL);
    EXPECT_EQ(vx::usb::fnv1a("a", 1), 0xaf63dc4c8601ec8cULL);

    VXUsbDevice d(0x0102, 0x0304, "x");
    const unsigned char vid[] = {0x02, 0x01};
    const unsigned char pid[] = {0x04, 0x03};
    const auto expected = vx::usb::fnv1a(vid, 2) ^ vx::usb::fnv1a(pid, 2) ^ vx::usb::fnv1a("x", 1);
    EXPECT_EQ(std::hash<VXUsbDevice>{}(d), static_cast<std::size_t>(expected));

    VXRemoteDevice r(0x0102, 0x0304, "key", 0xff00);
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
        EXPECT_EQ(activation.use_count(), 5);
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
    EXPECT_EQ(d.toString(),
              "VXUsbDevice(index: 3, vendorId: 4660, productId: 1, serialNumber: SN1, manufacturer: , "
              "product: Cam, hidPath: , uvcPath: , micPath: , realProductId: 0)");
    VXMicDevice m("Mic", "p", nullptr);
    EXPECT_EQ(m.toString(), "VXMicDevice(index: 0, name: Mic, path: p, vendorId: 0, productId: 0, serialNumber: )");
}
