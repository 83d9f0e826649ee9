/*
 * Tests the two enumerators that list cameras in firmware-upgrade mode. The Sonix part attaches
 * simulated chips whose flash holds an id record, then checks the VXUsbDevice records that
 * SonixUpgDeviceEnum builds from them. The FIC760x part installs two callbacks through
 * setFic760xUpgradeServices: one returns capture devices with counted moniker and filter handles,
 * the other each device's real product id. It then checks which records are kept and when each
 * handle is released. Both filter against the shipped support list and return equal records once.
 */
#include "frameworks/qt/device/usb_device/Fic760xUpgDeviceEnum.h"
#include "frameworks/qt/device/usb_device/SonixUpgDeviceEnum.h"
#include "frameworks/qt/device/usb_device/platform/SonixCameraCtrl.h"
#include "frameworks/qt/device/usb_device/platform/UsbPrint.h"
#include "platform/usbupgrader/usbupgrader.h"
#include "standins/sonix/SonixCameraSim.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <vector>

namespace {

using tavro::test::LogCapture;

// This is the support list the program ships with, turned into the set that enumDevices filters
// against.
UsbSupportSet shippedSet()
{
    const auto list = SupportDeviceConfig::getSupportDeviceList();
    return UsbSupportSet(list.begin(), list.end());
}

// --- Sonix

std::shared_ptr<sonix_sim::Chip> attachSonix(const std::string &node, std::uint16_t vid, std::uint16_t pid,
                                             std::uint16_t flashPid, const std::wstring &name = L"Sonix Camera")
{
    auto chip = std::make_shared<sonix_sim::Chip>();
    chip->name = name;
    chip->devicePath = sonix_sim::devicePathFor(node, vid, pid);
    // Four bytes go at the flash id address: 0x328F low byte first, then flashPid low byte first.
    // The enumerator reports flashPid as realProductId.
    const std::uint8_t idRecord[] = {0x8F, 0x32, std::uint8_t(flashPid & 0xFF), std::uint8_t(flashPid >> 8)};
    std::copy(std::begin(idRecord), std::end(idRecord), chip->flash.begin() + vx::sonix::kFlashIdAddress);
    sonix_sim::attach(chip);
    return chip;
}

class SonixUpgEnum : public ::testing::Test
{
protected:
    void SetUp() override { sonix_sim::reset(); }
    void TearDown() override { sonix_sim::reset(); }
};

TEST_F(SonixUpgEnum, RecordsCarryTheFlashProductIdAndFailedReadsAreLeftOut)
{
    attachSonix("/dev/video0", 0x0C45, 0x6377, 0x0105, L"Upgrade Cam");
    // The flash read fails for this chip, so its record is dropped, leaving two of the three.
    attachSonix("/dev/video2", 0x0C45, 0x6377, 0x0106)->failing = {sonix_sim::Op::ReadFromSF};
    // A camera in normal mode is listed by the SDK and returned all the same.
    attachSonix("/dev/video4", 0x328F, 0x0105, 0x0105, L"Normal Cam");

    const QSet<VXUsbDevice> found = SonixUpgDeviceEnum(0x0C45, 0x6377).enumDevices(shippedSet());
    ASSERT_EQ(found.size(), 2);
    for (const VXUsbDevice &d : found) {
        SCOPED_TRACE(d.toString());
        // Upgrade-mode records keep the listing ids 0x0C45 and 0x6377, the normal-mode record
        // keeps 0x328F and 0x0105, and both carry flash product id 0x0105.
        const bool upgrade = d.vendorId == 0x0C45;
        EXPECT_EQ(d.productId, upgrade ? 0x6377 : 0x0105);
        EXPECT_EQ(d.realProductId, 0x0105);
        EXPECT_EQ(d.product, upgrade ? "Upgrade Cam" : "Normal Cam");
        // uvcPath is the SDK's wide device path converted to UTF-8. No serial number,
        // manufacturer, HID or microphone path and no FIC handles are filled in.
        EXPECT_EQ(d.uvcPath, wstringToUtf8(upgrade ? sonix_sim::devicePathFor("/dev/video0", 0x0C45, 0x6377)
                                                   : sonix_sim::devicePathFor("/dev/video4", 0x328F, 0x0105)));
        EXPECT_EQ(d.index, 0u);
        EXPECT_TRUE(d.serialNumber.empty() && d.manufacturer.empty() && d.hidPath.empty() && d.micPath.empty());
        EXPECT_EQ(d.upgMoniker, nullptr);
        EXPECT_EQ(d.upgNodeId, 0u);
    }
}

TEST_F(SonixUpgEnum, OnlyTheListedEightAndEqualCamerasOnce)
{
    // Nine chips carry flash product ids 0x0100 to 0x0108, and the shipped list is expected to
    // accept eight of them.
    for (int i = 0; i < 9; ++i)
        attachSonix("/dev/video" + std::to_string(2 * i), 0x0C45, 0x6377, std::uint16_t(0x0100 + i));
    QSet<VXUsbDevice> found = SonixUpgDeviceEnum(0x0C45, 0x6377).enumDevices(shippedSet());
    EXPECT_EQ(found.size(), 8);
    // None of the records equals one built from the listing ids alone.
    EXPECT_FALSE(found.contains(VXUsbDevice(0x0C45, 0x6377, {})));

    sonix_sim::reset();
    attachSonix("/dev/video0", 0x0C45, 0x6377, 0x0105, L"First");
    // Same ids and same flash product id make equal records, and the first attached, "First", is
    // the one kept.
    attachSonix("/dev/video2", 0x0C45, 0x6377, 0x0105, L"Second");
    found = SonixUpgDeviceEnum(0x0C45, 0x6377).enumDevices(shippedSet());
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.begin()->product, "First");

    // A failed listing yields an empty set, not an error.
    sonix_sim::setEnumerationFails(true);
    EXPECT_TRUE(SonixUpgDeviceEnum(0x0C45, 0x6377).enumDevices(shippedSet()).isEmpty());
}

// --- FIC760x

struct TestMoniker
{
    // base must stay the first member, because the release callback casts the FicMoniker pointer
    // it gets back to the enclosing TestMoniker to count.
    FicMoniker base;
    int releases = 0;
};
struct TestFilter
{
    // As with TestMoniker, base comes first so releaseFilter can cast back to TestFilter.
    FicFilter base;
    int releases = 0;
};

void releaseMoniker(FicMoniker *self)
{
    ++reinterpret_cast<TestMoniker *>(self)->releases;
}
void releaseFilter(FicFilter *self)
{
    ++reinterpret_cast<TestFilter *>(self)->releases;
}
// Only the release entry of each table is filled in; the release count is all these fakes track.
const FicMonikerVtbl kMonikerVtbl = {nullptr, releaseMoniker};
const FicFilterVtbl kFilterVtbl = {nullptr, nullptr, nullptr, nullptr, nullptr, releaseFilter};

// Capture devices as the firmware-upgrade side would list them: every call
// binds new handles, which the owner it hands out releases.
class FicUpgEnum : public ::testing::Test
{
protected:
    struct Camera
    {
        QString path;
        std::uint32_t nodeId;
        int realPid; // negative: the customer memory cannot be read
    };

    void SetUp() override
    {
        // Each call appends new fakes and maps each filter to its camera's real pid. It passes the
        // handles through adoptFic760xHandles so the records own them, and the QMap orders devices
        // by path. The second callback looks pids up by filter, and realPids.at throws for a
        // filter it never handed out.
        setFic760xUpgradeServices(
            [this] {
                QMap<QString, Fic760xCaptureDevice> devices;
                for (const Camera &camera : cameras) {
                    auto &moniker = monikers.emplace_back(TestMoniker{{&kMonikerVtbl}});
                    auto &filter = filters.emplace_back(TestFilter{{&kFilterVtbl}});
                    realPids.emplace(&filter.base, camera.realPid);
                    devices.insert(camera.path, {&moniker.base, &filter.base, camera.nodeId,
                                                 adoptFic760xHandles(&moniker.base, &filter.base)});
                }
                return devices;
            },
            [this](const Fic760xCaptureDevice &device) { return realPids.at(device.filter); });
    }
    void TearDown() override { setFic760xUpgradeServices({}, {}); }

    QSet<VXUsbDevice> enumerate() { return Fic760xUpgDeviceEnum(0x1D6B, 0xC762).enumDevices(shippedSet()); }

    int releasedCount() const
    {
        int n = 0;
        for (const auto &m : monikers)
            n += m.releases;
        for (const auto &f : filters)
            n += f.releases;
        return n;
    }

    std::vector<Camera> cameras;
    // Stable addresses: the handles outlive their release for the counts.
    std::deque<TestMoniker> monikers;
    std::deque<TestFilter> filters;
    std::map<FicFilter *, int> realPids;
    LogCapture log;
};

TEST_F(FicUpgEnum, UpgradeModeCamerasWithTheirRealProductId)
{
    cameras = {
        {"\\\\?\\USB#VID_1D6B&PID_7609&MI_00#6&1A2B3C&0&0000", 2, 0x0111},
        {"\\\\?\\USB#VID_1D6B&PID_1760&MI_00#6&2B3C4D&0&0000", 3, -1},
        {"\\\\?\\USB#VID_328F&PID_00DB&MI_00#6&3C4D5E&0&0000", 4, 0x0125}, // a kind other than upgrade
        {"\\\\?\\USB#VID_1234&PID_5678&MI_00#6&4D5E6F&0&0000", 5, 0x0125}, // not supported
        {"\\\\?\\USB#ROOT_HUB#6&5E6F70", 6, 0x0125},                        // no ids
    };
    // All five devices are logged by friendly name, but only the first two are kept. The camera
    // whose customer memory cannot be read is recorded with realProductId 0, as its log line
    // shows.
    const QSet<VXUsbDevice> found = enumerate();

    ASSERT_EQ(found.size(), 2);
    VXUsbDevice upgraded(0x1D6B, 0x7609, {});
    upgraded.realProductId = 0x0111;
    VXUsbDevice unreadable(0x1D6B, 0x1760, {});
    EXPECT_TRUE(found.contains(upgraded));
    EXPECT_TRUE(found.contains(unreadable));
    for (const VXUsbDevice &d : found) {
        SCOPED_TRACE(d.toString());
        // Fakes are created in the order of cameras, so entries 0 and 1 of the deques belong to
        // the first two cameras.
        const int i = d.productId == 0x7609 ? 0 : 1;
        EXPECT_EQ(d.upgMoniker, &monikers[i].base);
        EXPECT_EQ(d.upgFilter, &filters[i].base);
        EXPECT_EQ(d.upgNodeId, cameras[i].nodeId);
        EXPECT_EQ(d.index, 0u);
        EXPECT_TRUE(d.serialNumber.empty() && d.product.empty() && d.uvcPath.empty() && d.hidPath.empty());
    }
    EXPECT_EQ(log.count(QtDebugMsg, "friendlyName:"), 5);
    EXPECT_EQ(log.count(QtInfoMsg, "addFic760xDevice vid: 1d6b pid: 7609 realProductId: 111"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "addFic760xDevice vid: 1d6b pid: 1760 realProductId: 0"), 1);
    EXPECT_EQ(log.count(QtInfoMsg, "addFic760xDevice"), 2);
}

TEST_F(FicUpgEnum, TwoIdenticalCamerasGiveOneRecord)
{
    cameras = {
        {"\\\\?\\USB#VID_1D6B&PID_7609&MI_00#6&BBBB&0&0000", 7, 0x0111},
        {"\\\\?\\USB#VID_1D6B&PID_7609&MI_00#6&AAAA&0&0000", 9, 0x0111},
    };
    const QSet<VXUsbDevice> found = enumerate();
    ASSERT_EQ(found.size(), 1);
    // The first path in ascending order is kept; the other's handles go.
    EXPECT_EQ(found.begin()->upgNodeId, 9u);
    EXPECT_EQ(found.begin()->upgFilter, &filters[1].base);
    EXPECT_EQ(filters[0].releases, 1);
    EXPECT_EQ(monikers[0].releases, 1);
    EXPECT_EQ(filters[1].releases, 0);
}

TEST_F(FicUpgEnum, EveryHandleIsReleasedOnceWhileAKeptRecordKeepsItsOwn)
{
    cameras = {
        {"\\\\?\\USB#VID_1D6B&PID_7609&MI_00#6&1A2B3C&0&0000", 2, 0x0111},
        {"\\\\?\\USB#VID_1D6B&PID_7629&MI_00#6&2B3C4D&0&0000", 2, 0x0125},
        {"\\\\?\\USB#VID_328F&PID_00DB&MI_00#6&3C4D5E&0&0000", 4, 0x0125},
    };
    QList<VXUsbDevice> kept = enumerate().values();
    ASSERT_EQ(kept.size(), 2);
    // Left out at once: the receiver's handles.
    EXPECT_EQ(monikers[2].releases + filters[2].releases, 2);
    EXPECT_EQ(releasedCount(), 2);

    // Each pass and its copy go out of scope at the end of the iteration, releasing the shared
    // handles only then.
    for (int i = 0; i < 50; ++i) {
        QSet<VXUsbDevice> pass = enumerate();
        QSet<VXUsbDevice> copy = pass; // copies share the handles
        EXPECT_EQ(pass.size(), 2);
    }
    // That is one enumeration above plus fifty here, three cameras each, and every one of the 150
    // newer pairs is released exactly once.
    ASSERT_EQ(monikers.size(), 51u * 3);
    for (std::size_t i = 3; i < monikers.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(monikers[i].releases, 1);
        EXPECT_EQ(filters[i].releases, 1);
    }
    // The two records still in kept hold their handles.
    EXPECT_EQ(monikers[0].releases + filters[0].releases + monikers[1].releases + filters[1].releases, 0);

    // Dropping all but one record releases the other's pair once, while the survivor's pair stays
    // held.
    const VXUsbDevice first = kept.takeFirst();
    kept.clear();
    const int stillHeld = first.productId == 0x7609 ? 0 : 1;
    EXPECT_EQ(monikers[1 - stillHeld].releases, 1);
    EXPECT_EQ(filters[1 - stillHeld].releases, 1);
    EXPECT_EQ(monikers[stillHeld].releases, 0);
    EXPECT_EQ(filters[stillHeld].releases, 0);
}

TEST_F(FicUpgEnum, NothingListedWithoutServices)
{
    cameras = {{"\\\\?\\USB#VID_1D6B&PID_7609&MI_00#6&1A2B3C&0&0000", 2, 0x0111}};
    // With the services cleared, the enumerator has no callback to run, so the result is empty and
    // no friendly name is logged.
    setFic760xUpgradeServices({}, {});
    EXPECT_TRUE(enumerate().isEmpty());
    EXPECT_EQ(log.count(QtDebugMsg, "friendlyName:"), 0);
}

} // namespace
