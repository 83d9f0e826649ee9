// The V4L2 camera handles: sysfs ids and descriptors, and extension-unit
// requests carried as UVCIOC_CTRL_QUERY to the simulated chip.
#include "FicFixtures.h"

#include "usbupgrader_camera.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <map>
#include <linux/usb/video.h>
#include <linux/uvcvideo.h>
#include <sys/ioctl.h>

using namespace tavro::test;

namespace {

// Unit id of the extension unit that carries kOurGuid on the camera's control interface; the fake
// driver answers only for this unit.
constexpr uint8_t kOurUnit = 4;

// One recorded UVCIOC_CTRL_QUERY, copied from the request before the driver judges it, so refused
// queries are recorded as well.
struct Query
{
    uint8_t unit;
    uint8_t selector;
    uint8_t query;
    uint16_t size;
};

// The driver side: a uvcvideo node whose unit 4 is the simulated chip.
struct FakeDriver
{
    SimFic760x *chip = nullptr;
    std::vector<Query> queries;

    // Plays uvcvideo for FicCamera_OpenWithIoctl, with context pointing at the FakeDriver. Any
    // other request fails with ENOTTY. A wrong unit or a selector the chip does not know (length
    // 0) fails with ENOENT. UVC_GET_LEN needs a 2-byte buffer. UVC_GET_CUR and UVC_SET_CUR need
    // exactly the selector's length and are passed to the chip, and a nonzero result there becomes
    // EIO. Every other query code fails with EINVAL.
    static int ioctl(void *context, int, unsigned long request, void *argument)
    {
        auto *self = static_cast<FakeDriver *>(context);
        if (request != UVCIOC_CTRL_QUERY) {
            errno = ENOTTY;
            return -1;
        }
        auto *q = static_cast<uvc_xu_control_query *>(argument);
        // Recorded before any check, so tests can prove that a request never reached the driver.
        self->queries.push_back({q->unit, q->selector, q->query, q->size});
        const uint32_t length = self->chip->selectorLength(q->selector);
        if (q->unit != kOurUnit || length == 0) {
            errno = ENOENT;
            return -1;
        }
        if (q->query == UVC_GET_LEN) {
            if (q->size != 2) {
                errno = EINVAL;
                return -1;
            }
            // The length goes out low byte first: a 0x0102-byte selector yields {0x02, 0x01}.
            q->data[0] = uint8_t(length);
            q->data[1] = uint8_t(length >> 8);
            return 0;
        }
        if (q->size != length || (q->query != UVC_GET_CUR && q->query != UVC_SET_CUR)) {
            errno = EINVAL;
            return -1;
        }
        if (self->chip->handle(q->selector, q->query == UVC_SET_CUR, q->data, q->size) != 0) {
            errno = EIO;
            return -1;
        }
        return 0;
    }
};

// Builds a 26-byte class-specific extension unit descriptor: 4 header bytes, the 16-byte GUID,
// then, in the UVC layout, eight controls, one input pin from unit 2, a one-byte control bitmap
// with every bit set and no string.
std::vector<uint8_t> extensionUnit(uint8_t unit, const std::vector<uint8_t> &guid)
{
    std::vector<uint8_t> d = {26, 0x24, 0x06, unit};
    d.insert(d.end(), guid.begin(), guid.end());
    d.insert(d.end(), {8, 1, 2, 1, 0xFF, 0});
    return d;
}

// The GUID the library treats as its vendor unit; kOtherGuid marks a foreign unit placed before it
// on the same interface.
const std::vector<uint8_t> kOurGuid = {0x92, 0x42, 0x39, 0x46, 0xD0, 0x0C, 0xE3, 0x4A,
                                       0x87, 0x83, 0x31, 0x33, 0xF9, 0xEA, 0xAA, 0x3B};
const std::vector<uint8_t> kOtherGuid = {0x41, 0x76, 0x9E, 0xA2, 0x04, 0xDE, 0xE3, 0x47,
                                         0x8B, 0x2B, 0xF4, 0x34, 0x1A, 0xFF, 0x00, 0x3B};

// Device, configuration, the camera's video-control interface with two
// extension units, a streaming interface, and a second control interface
// of another function that carries the vendor unit too.
std::vector<uint8_t> descriptors()
{
    std::vector<uint8_t> d = {18, 1, 0, 2, 0xEF, 2, 1, 64, 0x6B, 0x1D, 0x09, 0x76, 0, 1, 1, 2, 3, 1};
    const std::vector<std::vector<uint8_t>> parts = {
        {9, 2, 0, 0, 3, 1, 0, 0x80, 0xFA},
        {8, 0x0B, 0, 2, 0x0E, 3, 0, 0},
        {9, 4, 0, 0, 1, 0x0E, 1, 0, 0},
        {13, 0x24, 1, 0x10, 1, 0x40, 0, 0, 0x80, 0x8D, 0x5B, 1, 1},
        extensionUnit(3, kOtherGuid),
        extensionUnit(kOurUnit, kOurGuid),
        {9, 4, 1, 0, 0, 0x0E, 2, 0, 0},
        extensionUnit(9, kOurGuid),
        {9, 4, 2, 0, 1, 0x0E, 1, 0, 0},
        extensionUnit(7, kOurGuid),
    };
    // Each part starts with its own length byte, so the concatenated bytes can be walked
    // descriptor by descriptor, as in a real descriptors file.
    for (const auto &part : parts)
        d.insert(d.end(), part.begin(), part.end());
    return d;
}

class UsbUpgraderCamera : public FicTest
{
protected:
    // The base SetUp runs first for the sleep hook and loader files. The driver is then tied to
    // the fixture's chip, and an empty dev/video3 file stands in as the capture node, with node
    // keeping the path that write returns.
    void SetUp() override
    {
        FicTest::SetUp();
        driver.chip = &chip;
        writeSysfs("1d6b\n", "7609\n");
        node = sysfs.write("dev/video3", QByteArray());
    }

    // Releases only what a successful open filled in, then lets the base restore the library's
    // hooks.
    void TearDown() override
    {
        if (filter)
            filter->lpVtbl->Release(filter);
        if (moniker)
            moniker->lpVtbl->Release(moniker);
        FicTest::TearDown();
    }

    // Lays out a sysfs tree under the temp dir: the USB device with its ids and raw descriptors,
    // interface 1-2:1.0 with number 00, and class/video4linux/video3/device linking to that
    // interface. The old link is removed first because QFile::link does not overwrite, which lets
    // tests call this again with other ids.
    void writeSysfs(const char *vendor, const char *product)
    {
        const QString device = "devices/pci0000:00/0000:00:14.0/usb1/1-2";
        sysfs.write(device + "/idVendor", vendor);
        sysfs.write(device + "/idProduct", product);
        const std::vector<uint8_t> d = descriptors();
        sysfs.write(device + "/descriptors",
                    QByteArray(reinterpret_cast<const char *>(d.data()), qsizetype(d.size())));
        sysfs.write(device + "/1-2:1.0/bInterfaceNumber", "00\n");
        const QString link = sysfs.filePath("class/video4linux/video3/device");
        QDir().mkpath(sysfs.filePath("class/video4linux/video3"));
        QFile::remove(link);
        QFile::link(sysfs.filePath(device + "/1-2:1.0"), link);
    }

    // On success moniker and filter are filled; TearDown releases them.
    int32_t open()
    {
        return FicCamera_OpenWithIoctl(node.toLocal8Bit().constData(),
                                       sysfs.path().toLocal8Bit().constData(), FakeDriver::ioctl,
                                       &driver, &moniker, &filter);
    }

    // Checks every recorded query: it addressed unit 4 with the right size, each selector's length
    // was asked exactly once, and more data transfers than length queries took place. ASSERT_FALSE
    // returns from this function early when nothing was recorded.
    void expectDriverQueriesWellFormed() const
    {
        ASSERT_FALSE(driver.queries.empty());
        std::map<std::pair<uint8_t, uint8_t>, int> lengthQueries;
        std::size_t transfers = 0;
        for (const Query &q : driver.queries) {
            EXPECT_EQ(q.unit, kOurUnit);
            EXPECT_EQ(q.size, q.query == UVC_GET_LEN ? 2u : chip.selectorLength(q.selector));
            if (q.query == UVC_GET_LEN)
                ++lengthQueries[{q.unit, q.selector}];
            else
                ++transfers;
        }
        // A control's length is asked once for the life of the handle.
        for (const auto &[control, count] : lengthQueries)
            EXPECT_EQ(count, 1) << "selector " << int(control.second);
        EXPECT_GT(transfers, lengthQueries.size());
    }

    TempDir sysfs;
    QString node;
    FakeDriver driver;
    FicMoniker *moniker = nullptr;
    FicFilter *filter = nullptr;
};

// The device path is built from the sysfs ids, interface number 00 and the port name 1-2. The two
// nodes are units 3 and 4 of interface 0; units 9 and 7 on the other interfaces are not counted.
// Device_Check reports node 1, the kOurGuid unit.
TEST_F(UsbUpgraderCamera, DeviceCheckThroughTheCaptureNode)
{
    chip.chipIdRegister = 0x7600;
    ASSERT_EQ(open(), kOk);
    char path[256];
    ASSERT_EQ(moniker->lpVtbl->GetDevicePath(moniker, path, sizeof path), kOk);
    EXPECT_STREQ(path, "\\\\?\\USB#VID_1D6B&PID_7609&MI_00#1-2");
    uint32_t nodes = 0;
    ASSERT_EQ(filter->lpVtbl->GetNodeCount(filter, &nodes), kOk);
    EXPECT_EQ(nodes, 2u);

    int found = -1;
    ASSERT_EQ(FIC760x_Device_Check(moniker, filter, &found), kOk);
    EXPECT_EQ(found, 1);
    unsigned int version = 0;
    ASSERT_EQ(FIC760x_Device_Version_Get(filter, found, &version), kOk);
    EXPECT_EQ(version, 0x01020304u);
    expectDriverQueriesWellFormed();
}

// With product id 7629 and a chip in boot ROM mode whose id register reads 0, the chip is picked
// from the sysfs ids. One loader transfer of 10240 bytes follows, which is the 9684-byte 0x762
// loader rounded up to ten 1024-byte blocks.
TEST_F(UsbUpgraderCamera, BootRomChipFoundFromSysfsIds)
{
    writeSysfs("1d6b\n", "7629\n");
    chip.mode = FIC_MODE_BOOT_ROM;
    chip.chipIdRegister = 0;
    ASSERT_EQ(open(), kOk);
    int found = -1;
    ASSERT_EQ(FIC760x_Device_Check(moniker, filter, &found), kOk);
    ASSERT_EQ(chip.transfers.size(), 1u);
    EXPECT_EQ(chip.transfers[0].length, 10240u); // the 0x762 loader
    EXPECT_TRUE(chip.loaderRunning);
    expectDriverQueriesWellFormed();
}

// Bad node ids are refused inside the filter, with no ioctl at all. A size probe and a wrong size
// are answered from the GET_LEN length alone.
TEST_F(UsbUpgraderCamera, RequestsAreCheckedBeforeTheDriver)
{
    ASSERT_EQ(open(), kOk);
    FicKsPropertyNode request{};
    request.set = FIC_XU_PROPERTY_SET;
    request.id = FIC_SEL_REGISTER;
    request.flags = FIC_KSPROPERTY_TYPE_GET | FIC_KSPROPERTY_TYPE_TOPOLOGY;
    // node_id counts the filter's extension units in descriptor order: 0 is unit 3 and 1 is unit
    // 4.
    request.node_id = 0; // the unit with another GUID
    uint8_t data[3] = {};
    uint32_t returned = 0;
    // A zero length passes nullptr, which probes the required size.
    auto ask = [&](uint32_t length) {
        return filter->lpVtbl->KsProperty(filter, &request, length ? data : nullptr, length,
                                          &returned);
    };
    EXPECT_EQ(ask(2), int32_t(0x80070492u));
    request.node_id = 5;
    EXPECT_EQ(ask(2), int32_t(0x80070490u));
    EXPECT_TRUE(driver.queries.empty());

    request.node_id = 1;
    // The probe reports the register selector's 2-byte length in returned.
    EXPECT_EQ(ask(0), int32_t(0x800700EAu));
    EXPECT_EQ(returned, 2u);
    EXPECT_EQ(ask(3), int32_t(0x80070057u));
    for (const Query &q : driver.queries)
        EXPECT_EQ(q.query, UVC_GET_LEN);
}

// Each case rebuilds the tree and the capture node, because the previous case's damage persists,
// then removes one entry. open must fail and leave both out pointers null, so TearDown releases
// nothing.
TEST_F(UsbUpgraderCamera, MissingSysfsEntriesRefused)
{
    struct Case
    {
        const char *name;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"no USB ids",
         [&] { QFile::remove(sysfs.filePath("devices/pci0000:00/0000:00:14.0/usb1/1-2/idVendor")); }},
        {"not a video node", [&] { QFile::remove(sysfs.filePath("class/video4linux/video3/device")); }},
        {"no capture node", [&] { QFile::remove(node); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeSysfs("1d6b\n", "7609\n");
        sysfs.write("dev/video3", QByteArray());
        c.damage();
        EXPECT_EQ(open(), kFail);
        EXPECT_EQ(moniker, nullptr);
        EXPECT_EQ(filter, nullptr);
    }
}

} // namespace
