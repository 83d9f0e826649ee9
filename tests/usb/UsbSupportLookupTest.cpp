/*
 * Checks the vid:pid lookups over a UsbSupportSet, first against the shipped device list and then
 * against hand-built sets. ask gathers every support query for one pair into an Answers value, so
 * each case compares all seven answers at once. PrintTo lets gtest show a failing Answers field by
 * field. The last test checks that createUpgDeviceEnum picks the Fic760x or Sonix enumerator type
 * from the two ids alone.
 */
#include "frameworks/qt/device/usb_device/Fic760xUpgDeviceEnum.h"
#include "frameworks/qt/device/usb_device/SonixUpgDeviceEnum.h"
#include "frameworks/qt/device/usb_device/UsbSupportLookup.h"
#include "frameworks/qt/device/usb_device/VXUpgDeviceEnum.h"

#include <gtest/gtest.h>

namespace {

// Builds the set from the shipped configuration, so the first test breaks if those rows change.
UsbSupportSet lookupShippedSet()
{
    const auto list = SupportDeviceConfig::getSupportDeviceList();
    return UsbSupportSet(list.begin(), list.end());
}

// Fills only the fields the lookups read; usagePage, hidVersion and both flags default to zero and
// false.
UsbSupportDevice row(quint16 vid, quint16 pid, UsbSupportKind kind, quint16 usagePage = 0, quint16 hidVersion = 0,
                     bool hasHid = false, bool sonix = false)
{
    UsbSupportDevice r;
    r.vendorId = vid;
    r.productId = pid;
    r.kind = kind;
    r.usagePage = usagePage;
    r.hidProtocolVersion = hidVersion;
    r.hasHid = hasHid;
    r.supportSonix = sonix;
    return r;
}

struct Answers
{
    bool contains;
    std::uint16_t kind;
    bool upgrade;
    std::uint16_t usagePage;
    std::uint16_t hidVersion;
    bool hasHid;
    bool sonix;

    bool operator==(const Answers &) const = default;
};

Answers ask(const UsbSupportSet &set, std::uint16_t vid, std::uint16_t pid)
{
    return {supportContains(set, vid, pid),  supportKind(set, vid, pid),      supportIsUpgrade(set, vid, pid),
            supportUsagePage(set, vid, pid), supportHidVersion(set, vid, pid), supportHasHid(set, vid, pid),
            supportIsSonix(set, vid, pid)};
}

void PrintTo(const Answers &a, std::ostream *os)
{
    *os << "{contains " << a.contains << ", kind " << a.kind << ", upgrade " << a.upgrade << ", usagePage "
        << a.usagePage << ", hid " << a.hidVersion << ", hasHid " << a.hasHid << ", sonix " << a.sonix << "}";
}

TEST(UsbSupportLookup, ShippedRowsAndAbsentPairs)
{
    const UsbSupportSet set = lookupShippedSet();
    // Each pair is compared in full, and {} stands for a pair the set lacks: all seven answers
    // false or zero.
    const Answers upgrade{true, 2, true, 0, 0, false, false};
    struct Case
    {
        std::uint16_t vid, pid;
        Answers answers;
    };
    // The last three pairs cross one shipped vendor id with another vendor's product id, or use
    // all ones, so a match must need both ids to agree.
    const Case cases[] = {
        {0x328F, 0x00DB, {true, 3, false, 0x83, 2, true, false}},
        {0x1D6B, 0x1760, upgrade},
        {0x1D6B, 0x7609, upgrade},
        {0x1D6B, 0x7629, upgrade},
        {0x1D6B, 0xC762, upgrade},
        {0x0C45, 0x6377, {true, 2, true, 0, 0, false, true}},
        {0x328F, 0x0125, {true, 1, false, 0x83, 2, true, false}},
        {0x328F, 0x00E6, {true, 1, false, 0xFFA0, 1, true, false}},
        {0x328F, 0x007C, {true, 4, false, 0, 0, false, false}},
        {0x1D6B, 0x6377, {}},
        {0x0C45, 0x1760, {}},
        {0xFFFF, 0xFFFF, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.vid << ":" << c.pid);
        EXPECT_EQ(ask(set, c.vid, c.pid), c.answers);
    }
    // An empty set answers every query with the defaults.
    EXPECT_EQ(ask(UsbSupportSet{}, 0x328F, 0x00DB), Answers{});
}

TEST(UsbSupportLookup, FirstRowOfAPairWinsAndHidVersionZeroLooksAbsent)
{
    UsbSupportSet set;
    set.insert(row(0x1234, 0x0001, UsbSupportKind::Remote, 0x83, 2, true, true));
    set.insert(row(0x1234, 0x0001, UsbSupportKind::Normal, 0xFFA0, 1, false, false));
    set.insert(row(0x1234, 0x0002, UsbSupportKind::Normal, 0xFFA0, 0, true, false));
    // The second row with pid 0x0001 is not added, so the set keeps the first row's values, Remote
    // reading as kind 3.
    EXPECT_EQ(set.size(), 2);
    EXPECT_EQ(ask(set, 0x1234, 0x0001), (Answers{true, 3, false, 0x83, 2, true, true}));
    // A zero HID version reads the same as an absent pair, so only supportContains tells the two
    // apart.
    EXPECT_EQ(supportHidVersion(set, 0x1234, 0x0002), 0);
    EXPECT_TRUE(supportContains(set, 0x1234, 0x0002));
}

TEST(UsbSupportLookup, EnumerationFiltersByKind)
{
    UsbSupportSet set;
    set.insert(row(0x328F, 1, UsbSupportKind::Normal));
    set.insert(row(0x328F, 2, UsbSupportKind::Upgrade));
    set.insert(row(0x328F, 3, UsbSupportKind::Remote));
    set.insert(row(0x328F, 4, UsbSupportKind::Excluded));
    struct Case
    {
        std::uint16_t pid;
        bool supported;
        bool uvcKind;
    };
    // Any row present counts as supported whatever its kind, and pid 0 has no row. The UVC filter
    // passes only the Normal and Excluded rows, and an empty set passes nothing.
    const Case cases[] = {{0, false, false}, {1, true, true}, {2, true, false}, {3, true, false}, {4, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pid);
        EXPECT_EQ(enumFilterSupported(set, 0x328F, c.pid), c.supported);
        EXPECT_EQ(enumFilterUvcKind(set, 0x328F, c.pid), c.uvcKind);
        EXPECT_FALSE(enumFilterSupported({}, 0x328F, c.pid));
        EXPECT_FALSE(enumFilterUvcKind({}, 0x328F, c.pid));
    }
}

TEST(UsbSupportLookup, UpgradeEnumeratorByIds)
{
    enum Kind { None, Fic, Sonix };
    struct Case
    {
        std::uint16_t vid, pid;
        Kind kind;
    };
    // Each vendor id crossed with the other vendor's product id, and a shipped camera that is not
    // an upgrade device, must give no enumerator.
    const Case cases[] = {
        {0x1D6B, 0x1760, Fic}, {0x1D6B, 0x7609, Fic},  {0x1D6B, 0x7629, Fic},  {0x1D6B, 0xC762, Fic},
        {0x0C45, 0x6377, Sonix}, {0x1D6B, 0x6377, None}, {0x0C45, 0x1760, None}, {0x328F, 0x00DB, None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.vid << ":" << c.pid);
        const auto enumerator = createUpgDeviceEnum(c.vid, c.pid);
        EXPECT_EQ(bool(enumerator), c.kind != None);
        // dynamic_pointer_cast checks which concrete enumerator came back; a null result fails
        // both casts.
        EXPECT_EQ(bool(std::dynamic_pointer_cast<Fic760xUpgDeviceEnum>(enumerator)), c.kind == Fic);
        EXPECT_EQ(bool(std::dynamic_pointer_cast<SonixUpgDeviceEnum>(enumerator)), c.kind == Sonix);
    }
}

} // namespace
