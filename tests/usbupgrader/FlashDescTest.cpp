// Flash reads, customer memory, the partition table and the USB descriptor
// block, on the simulated chip and in memory.
#include "FicFixtures.h"

#include "fic_internal.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace tavro::test;

namespace {

// put copies straight into the simulated flash; address plus size must stay inside it.
class UsbUpgraderFlash : public FicTest
{
protected:
    void put(uint32_t address, const std::vector<uint8_t> &bytes)
    {
        std::copy(bytes.begin(), bytes.end(), chip.flash.begin() + address);
    }
    bool flashHolds(uint32_t address, const uint8_t *bytes, size_t size) const
    {
        return std::equal(bytes, bytes + size, chip.flash.begin() + address);
    }
};

// Parameterised by block version (0x0100 or 0x0102). These tests use only in-memory blocks, so
// there is no chip or hooks.
class UsbUpgraderDescBlock : public ::testing::TestWithParam<uint16_t>
{
protected:
    uint16_t version() const { return GetParam(); }
    // The check a zeroed slot carries under each rule: the inverted plain sum of zeros is 0xFFFF,
    // the folded sum is 0.
    uint16_t emptySlotSum() const { return version() == 0x0100 ? 0xFFFF : 0; }
    uint8_t *slot(std::vector<uint8_t> &block, int index) { return block.data() + 0xC00 + 64 * index; }
    // Reads through a 40-unit buffer; the wstring ends at the getter's NUL.
    std::wstring text(int (*getter)(void *, wchar_t *, int), std::vector<uint8_t> &block)
    {
        wchar_t buffer[40];
        EXPECT_EQ(getter(block.data(), buffer, 40), kOk);
        return buffer;
    }
};

// Format 0x0102, the length field at 6 and a pattern payload capped at the 4088 bytes after the
// header. The sum stops at the block's end: length 4090 would need 2045 words but only 2044 fit.
// The error terms are added after inversion.
std::vector<uint8_t> customerMemory(uint16_t length, int dataCheckError, int headerCheckError)
{
    std::vector<uint8_t> block(4096, 0);
    wrBe16(block.data() + 2, 0x0102);
    wrBe16(block.data() + 6, length);
    const std::vector<uint8_t> data = pattern(std::min<size_t>(length, 4088), 4);
    std::copy(data.begin(), data.end(), block.begin() + 8);
    uint16_t sum = 0;
    for (size_t i = 0; i < length / 2u && 8 + 2 * i + 1 < block.size(); ++i)
        sum = uint16_t(sum + rdBe16(block.data() + 8 + 2 * i));
    wrBe16(block.data() + 4, uint16_t(~sum + dataCheckError));
    // The header uses the stored, possibly offset, data check, so a data error alone leaves the
    // header check consistent.
    const uint16_t header = uint16_t(0x0102 + rdBe16(block.data() + 4) + length);
    wrBe16(block.data(), uint16_t(~header + headerCheckError));
    return block;
}

// A 1000-byte read at 0x30010 is one transfer of 1024 bytes, a whole block, with no transfer-end
// selector set. A null filter fails.
TEST_F(UsbUpgraderFlash, ReadReturnsFlashBytes)
{
    const std::vector<uint8_t> bytes = pattern(0x500, 1);
    put(0x30000, bytes);
    std::vector<uint8_t> read(1000, 0);
    ASSERT_EQ(FIC_FlashCtrl_Read(chip.filter(), 1, read.data(), 0x30010, 1000), kOk);
    EXPECT_TRUE(std::equal(read.begin(), read.end(), bytes.begin() + 0x10));
    ASSERT_EQ(chip.transfers.size(), 1u);
    EXPECT_EQ(chip.transfers[0].command, 0x82);
    EXPECT_EQ(chip.transfers[0].length, 1024u);
    EXPECT_EQ(chip.count(FIC_SEL_XFER_END, true), 0u);
    EXPECT_EQ(FIC_FlashCtrl_Read(nullptr, 1, read.data(), 0, 16), kFail);
}

// Even when checks fail, the bytes read are handed back unchanged.
TEST_F(UsbUpgraderFlash, CustomerMemoryChecks)
{
    struct Case
    {
        const char *name;
        std::vector<uint8_t> block;
        int32_t result;
    };
    const Case cases[] = {
        {"consistent", customerMemory(100, 0, 0), kOk},
        {"data check off by one", customerMemory(100, 1, 0), kFail},
        {"header check off", customerMemory(100, 0, 1), kFail},
        {"length beyond the block", customerMemory(4090, 0, 0), kFail},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        put(0x55000, c.block);
        std::vector<uint8_t> read(4096, 0);
        EXPECT_EQ(Fic760x_CustomerMemory_Get(chip.filter(), 1, read.data(), 0x55000), c.result);
        EXPECT_EQ(read, c.block);
    }
}

// Parse returns -1 on refusal rather than a result code. Case keeps references to the local
// vectors, which outlive the loop.
TEST_F(UsbUpgraderFlash, PartitionTableRules)
{
    // Entries whose bytes make the check byte carry around.
    const std::vector<uint8_t> good = makePartitionTable({0x22000, 0xFFEEDD00, 0x7FFFF0F0});
    std::vector<uint8_t> zero = makePartitionTable({0x22000});
    zero[3] = 0;
    std::vector<uint8_t> sixteen = makePartitionTable(std::vector<uint32_t>(15, 0x22000));
    sixteen[3] = 16;
    std::vector<uint8_t> badCheck = good;
    ++badCheck[2];
    std::vector<uint8_t> badMarker = good;
    badMarker[0] = 0x55;
    struct Case
    {
        const char *name;
        const std::vector<uint8_t> &bytes;
        int32_t result;
    };
    const Case cases[] = {{"valid", good, kOk},
                          {"count 0", zero, -1},
                          {"count 16", sixteen, -1},
                          {"check byte", badCheck, -1},
                          {"marker", badMarker, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fic::FicPartitionTable table;
        EXPECT_EQ(fic::Fic_PartitionTable_Parse(c.bytes.data(), &table), c.result);
        if (c.result == kOk) {
            EXPECT_EQ(table.count, 3);
            EXPECT_EQ(table.entries[1], 0xFFEEDD00u);
        }
    }
}

// Three blocks differ only by serial, the decimal address (0x22000 gives "139264"), so a wrong
// address shows up as a content mismatch. Each chip id maps to its own address. The 0x7620 with a
// table at 0x110 takes index 1 from its second entry, and index 2 past the table fails. A failure
// leaves block null, and Release nulls it after success.
TEST_F(UsbUpgraderFlash, DescriptorBlockOfEachChip)
{
    struct Case
    {
        uint16_t chipId;
        bool partitionTable;
        unsigned index;
        int32_t result;
        uint32_t address;
    };
    const Case cases[] = {
        {0x7600, false, 0, kOk, 0x20000}, {0x7600, false, 1, kFail, 0},
        {0x1763, false, 0, kOk, 0x22000}, {0x1763, false, 1, kFail, 0},
        {0xC760, false, 2, kOk, 0x22000}, {0x7620, false, 0, kOk, 0x22000},
        {0x7620, false, 1, kFail, 0},     {0x7620, true, 1, kOk, 0x24000},
        {0x7620, true, 2, kFail, 0},      {0x7610, false, 0, kFail, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.chipId) + " index " + std::to_string(c.index));
        SimFic760x sim;
        sim.chipIdRegister = c.chipId;
        for (const uint32_t address : {0x20000u, 0x22000u, 0x24000u}) {
            const std::vector<uint8_t> block = makeDescBlock(0x0102, 0x2000, std::to_string(address));
            std::copy(block.begin(), block.end(), sim.flash.begin() + address);
        }
        if (c.partitionTable) {
            const std::vector<uint8_t> table = makePartitionTable({0x22000, 0x24000});
            std::copy(table.begin(), table.end(), sim.flash.begin() + 0x110);
        }
        void *block = nullptr;
        int size = 0;
        unsigned int address = 0;
        EXPECT_EQ(Fic_UsbDescFlash_Get(sim.filter(), 1, &block, &size, &address, c.index),
                  c.result);
        if (c.result != kOk) {
            EXPECT_EQ(block, nullptr);
            continue;
        }
        EXPECT_EQ(address, c.address);
        ASSERT_EQ(size, 0x2000);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(std::equal(static_cast<uint8_t *>(block), static_cast<uint8_t *>(block) + size,
                               sim.flash.begin() + c.address));
        EXPECT_EQ(Fic_Memory_Release(&block), kOk);
        EXPECT_EQ(block, nullptr);
    }
}

// A length of 0x2400 yields the whole 0x3000 block (12288 bytes), not just the length; a null
// address out pointer is accepted.
TEST_F(UsbUpgraderFlash, LongDescriptorBlockIsReadWhole)
{
    const std::vector<uint8_t> block = makeDescBlock(0x0102, 0x2400);
    ASSERT_EQ(block.size(), 0x3000u);
    put(0x22000, block);
    void *read = nullptr;
    int size = 0;
    ASSERT_EQ(Fic_UsbDescFlash_Get(chip.filter(), 1, &read, &size, nullptr, 0), kOk);
    EXPECT_EQ(size, 12288);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), static_cast<uint8_t *>(read)));
    Fic_Memory_Release(&read);
}

// A bad version, a flipped check bit and length 14 are each refused with block and size left as
// they were.
TEST_F(UsbUpgraderFlash, InvalidDescriptorBlockLeavesNothing)
{
    std::vector<uint8_t> version101 = makeDescBlock(0x0101);
    std::vector<uint8_t> badSum = makeDescBlock(0x0102);
    badSum[1] ^= 1;
    std::vector<uint8_t> shortLength = makeDescBlock(0x0102, 14);
    for (const auto *block : {&version101, &badSum, &shortLength}) {
        put(0x22000, *block);
        void *read = nullptr;
        int size = -1;
        EXPECT_EQ(Fic_UsbDescFlash_Get(chip.filter(), 1, &read, &size, nullptr, 0), kFail);
        EXPECT_EQ(read, nullptr);
        EXPECT_EQ(size, -1);
    }
}

// One save asks for one 120 ms wait. A 1000-byte block pads its last 1024-byte block with 0xFF. A
// block whose stored length of 0x2000 exceeds the 1000 bytes given is refused.
TEST_F(UsbUpgraderFlash, SaveWritesBlockWithItsChecksum)
{
    std::vector<uint8_t> block = makeDescBlock(0x0102);
    ASSERT_EQ(Fic_UsbDescFlash_SetProductStr(block.data(), L"Board Camera"), kOk);
    ASSERT_EQ(Fic_UsbDescFlash_Save(chip.filter(), 1, 0x22000, block.data(), int(block.size())), kOk);
    EXPECT_TRUE(flashHolds(0x22000, block.data(), block.size()));
    EXPECT_EQ(fic::Fic_UsbDesc_Validate(chip.flash.data() + 0x22000, 0x2000), kOk);
    EXPECT_EQ(sleeps, std::vector<unsigned>({120}));

    // A short block: the last data block is filled up with 0xFF.
    std::vector<uint8_t> shortBlock = makeDescBlock(0x0102, 1000);
    ASSERT_EQ(Fic_UsbDescFlash_Save(chip.filter(), 1, 0x30000, shortBlock.data(), 1000), kOk);
    EXPECT_TRUE(flashHolds(0x30000, shortBlock.data(), 1000));
    EXPECT_TRUE(std::all_of(chip.flash.begin() + 0x30000 + 1000, chip.flash.begin() + 0x30000 + 1024,
                            [](uint8_t b) { return b == 0xFF; }));

    // The checksum would reach beyond the bytes handed in.
    EXPECT_EQ(Fic_UsbDescFlash_Save(chip.filter(), 1, 0x22000, block.data(), 1000), kFail);
}

// The application's path: the device's serial number is carried into both
// descriptor blocks of an image, then both checksums are fixed.
TEST_F(UsbUpgraderFlash, SerialNumberCarriedIntoImage)
{
    // The device has a table and blocks of both versions. The image holds a 0x1000-byte boot part
    // and both blocks as one part at 0x22000, with the table copied to 0x300 inside its full
    // header.
    const std::vector<uint8_t> table = makePartitionTable({0x22000, 0x24000});
    std::copy(table.begin(), table.end(), chip.flash.begin() + 0x110);
    put(0x22000, makeDescBlock(0x0100, 0x2000, "DEV-SN-0"));
    put(0x24000, makeDescBlock(0x0102, 0x2000, "DEV-SN-1"));

    std::vector<uint8_t> blocks = makeDescBlock(0x0100, 0x2000, "IMG-0");
    const std::vector<uint8_t> second = makeDescBlock(0x0102, 0x2000, "IMG-1");
    blocks.insert(blocks.end(), second.begin(), second.end());
    std::vector<uint8_t> image = makeImage(0x7620, 9, {{0, pattern(0x1000, 1)}, {0x22000, blocks}});
    std::copy(table.begin(), table.end(), image.begin() + 0x300);
    const int size = int(image.size());

    for (unsigned index : {0u, 1u}) {
        SCOPED_TRACE(index);
        void *device = nullptr;
        int deviceSize = 0;
        ASSERT_EQ(Fic_UsbDescFlash_Get(chip.filter(), 1, &device, &deviceSize, nullptr, index), kOk);
        wchar_t serial[64];
        ASSERT_EQ(Fic_UsbDescFlash_GetUsbSnStr(device, serial, 64), kOk);
        ASSERT_EQ(Fic_Memory_Release(&device), kOk);

        void *inImage = nullptr;
        ASSERT_EQ(Fic_Firmware_ToFlashUsbDesc(image.data(), size, &inImage, index), kOk);
        // Full header, then the boot part, then 0x2000 per block: index 1 is at 0x3400.
        EXPECT_EQ(inImage, image.data() + 0x400 + 0x1000 + 0x2000 * index);
        ASSERT_EQ(Fic_UsbDescFlash_SetUsbSnStr(inImage, serial), kOk);
        ASSERT_EQ(Fic_UsbDescFlash_CheckSet(inImage), kOk);
    }
    // Image checks are fixed after the block edits, since they cover those bytes.
    ASSERT_EQ(Fic_Firmware_CheckSet(image.data(), size), kOk);

    for (unsigned index : {0u, 1u}) {
        uint8_t *block = image.data() + 0x1400 + 0x2000 * index;
        EXPECT_EQ(fic::Fic_UsbDesc_Validate(block, 0x2000), kOk);
        EXPECT_EQ(rdBe16(block), blockRuleSum(rdBe16(block + 2), block + 2, 0x2000 / 2 - 1));
        wchar_t serial[64];
        ASSERT_EQ(Fic_UsbDescFlash_GetUsbSnStr(block, serial, 64), kOk);
        EXPECT_EQ(std::wstring(serial), L"DEV-SN-" + std::to_wstring(index));
    }
    // The image check at 8 is imageSum, the one at 0x350 sums little-endian words from 0x400 to
    // the end, and the one at 0x348 covers the 9 words from 0x34A.
    EXPECT_EQ(rdLe32(image.data() + 8), imageSum(image));
    EXPECT_EQ(rdLe16(image.data() + 0x350),
              onesSum16(image.data() + 0x400, (image.size() - 0x400) / 2, false));
    EXPECT_EQ(rdLe16(image.data() + 0x348), onesSum16(image.data() + 0x34A, 9, false));
}

// Short-header images. bootWithTable lists 0x30000 and an unused 0xFFFFFFFF entry at 0x110 of the
// boot part. The chip-field cases without a table find the block at 0x1F000 + 0x1000, 0x1000 into
// the covering part.
TEST_F(UsbUpgraderFlash, BlockLocationInsideImage)
{
    const std::vector<uint8_t> block = makeDescBlock(0x0102);
    std::vector<uint8_t> bootWithTable = pattern(0x1000, 1);
    const std::vector<uint8_t> table = makePartitionTable({0x30000, 0xFFFFFFFF});
    std::copy(table.begin(), table.end(), bootWithTable.begin() + 0x110);

    struct Case
    {
        const char *name;
        std::vector<uint8_t> image;
        unsigned index;
        int32_t result;
        uint32_t partOffset; // where the block starts inside its part
    };
    const std::vector<uint8_t> covering = [&] {
        std::vector<uint8_t> bytes(0x1000, 0);
        bytes.insert(bytes.end(), block.begin(), block.end());
        return bytes;
    }();
    const Case cases[] = {
        {"table in the boot part", makeImage(0x7620, 1, {{0, bootWithTable}, {0x30000, block}}, false),
         0, kOk, 0},
        {"entry without block", makeImage(0x7620, 1, {{0, bootWithTable}, {0x30000, block}}, false), 1,
         -1, 0},
        {"chip field as id", makeImage(0x7600, 1, {{0, pattern(0x1000, 2)}, {0x1F000, covering}}, false),
         0, kOk, 0x1000},
        {"chip field as code", makeImage(0x760, 1, {{0, pattern(0x1000, 2)}, {0x1F000, covering}}, false),
         0, kOk, 0x1000},
        {"default address, index 1",
         makeImage(0x760, 1, {{0, pattern(0x1000, 2)}, {0x1F000, covering}}, false), 1, -1, 0},
        {"no part covers the block", makeImage(0x7620, 1, {{0, pattern(0x1000, 2)}, {0x22000, pattern(0x1000, 3)}}, false),
         0, -1, 0},
        {"full header without table", makeImage(0x7620, 1, {{0x22000, block}}), 0, -1, 0},
        {"raw image", makeRawImage(1), 0, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image = c.image;
        void *found = nullptr;
        EXPECT_EQ(Fic_Firmware_ToFlashUsbDesc(image.data(), int(image.size()), &found, c.index),
                  c.result);
        if (c.result == kOk) {
            // Entry 1 starts at 60 + 12; its file offset is the word at +4.
            const uint32_t offset = rdLe32(image.data() + 60 + 12 + 4);
            EXPECT_EQ(found, image.data() + offset + c.partOffset);
        }
    }
}

// Each change is followed by resealing, so the block check holds and only the named field can
// fail. 0x40 is the device descriptor's length byte. 0x1001 is in the negated length. For 0x0102,
// 0x1005 is in the area check; for 0x0100 it is the configuration's descriptor type.
TEST(UsbUpgraderDescBlockRules, Validation)
{
    struct Case
    {
        const char *name;
        uint16_t version;
        std::function<void(std::vector<uint8_t> &)> change;
        int32_t result;
    };
    const Case cases[] = {
        {"1.00", 0x0100, nullptr, kOk},
        {"1.02", 0x0102, nullptr, kOk},
        {"9.99", 0x0999, nullptr, kOk},
        {"version 0x0101", 0x0101, nullptr, -1},
        {"version 0x0A00", 0x0A00, nullptr, -1},
        {"device descriptor", 0x0102, [](auto &b) { b[0x40] = 0x11; }, -1},
        {"area length negation", 0x0102, [](auto &b) { b[0x1001] ^= 1; }, -1},
        {"area checksum", 0x0102, [](auto &b) { b[0x1005] ^= 1; }, -1},
        {"configuration start", 0x0100, [](auto &b) { b[0x1005] = 4; }, -1},
        {"length beyond the block", 0x0102, [](auto &b) { wrBe16(b.data() + 4, 0x2002); }, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> block = makeDescBlock(c.version);
        if (c.change)
            c.change(block);
        sealDescBlock(block);
        EXPECT_EQ(fic::Fic_UsbDesc_Validate(block.data(), uint32_t(block.size())), c.result);
    }
}

// Setting an id refreshes the device check at 0x52; CheckSet then refreshes the block check so
// validation passes.
TEST_P(UsbUpgraderDescBlock, VidAndPid)
{
    std::vector<uint8_t> block = makeDescBlock(version());
    unsigned short vid = 0;
    unsigned short pid = 0;
    EXPECT_EQ(Fic_UsbDescFlash_GetVid(block.data(), &vid), kOk);
    EXPECT_EQ(Fic_UsbDescFlash_GetPid(block.data(), &pid), kOk);
    EXPECT_EQ(vid, 0x2BD9);
    EXPECT_EQ(pid, 0x0021);
    EXPECT_EQ(Fic_UsbDescFlash_SetVid(block.data(), 0x1234), kOk);
    EXPECT_EQ(Fic_UsbDescFlash_SetPid(block.data(), 0xABCD), kOk);
    EXPECT_EQ(rdLe16(block.data() + 0x48), 0x1234);
    EXPECT_EQ(rdLe16(block.data() + 0x4A), 0xABCD);
    EXPECT_EQ(rdBe16(block.data() + 0x52), blockRuleSum(version(), block.data() + 0x40, 9));
    EXPECT_EQ(Fic_UsbDescFlash_CheckSet(block.data()), kOk);
    EXPECT_EQ(fic::Fic_UsbDesc_Validate(block.data(), 0x2000), kOk);
    EXPECT_EQ(Fic_UsbDescFlash_SetVid(nullptr, 1), kFail);
    EXPECT_EQ(Fic_UsbDescFlash_GetPid(nullptr, &pid), kFail);
}

// 40 characters are cut to 30 units: bLength 62 = 2 + 60, summed over 31 words.
TEST_P(UsbUpgraderDescBlock, LongSerialKeepsThirtyCharacters)
{
    std::vector<uint8_t> block = makeDescBlock(version());
    ASSERT_EQ(Fic_UsbDescFlash_SetUsbSnStr(block.data(), L"0123456789ABCDEFGHIJ0123456789abcdefghij"),
              kOk);
    const uint8_t *s = slot(block, 3);
    EXPECT_EQ(s[0], 62);
    EXPECT_EQ(s[1], 3);
    EXPECT_EQ(rdBe16(s + 62), blockRuleSum(version(), s, 31));
    EXPECT_EQ(text(Fic_UsbDescFlash_GetUsbSnStr, block), L"0123456789ABCDEFGHIJ0123456789");
}

// Clearing zeroes slot 1 and the manufacturer index at 0x4E, and refreshes the device check
// because that index changed.
TEST_P(UsbUpgraderDescBlock, EmptyStringClearsItsSlot)
{
    std::vector<uint8_t> block = makeDescBlock(version());
    ASSERT_EQ(block[0x4E], 1);
    ASSERT_EQ(Fic_UsbDescFlash_SetMfgStr(block.data(), L""), kOk);
    EXPECT_EQ(block[0x4E], 0);
    const uint8_t *s = slot(block, 1);
    EXPECT_TRUE(std::all_of(s, s + 62, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(rdBe16(s + 62), emptySlotSum());
    EXPECT_EQ(rdBe16(block.data() + 0x52), blockRuleSum(version(), block.data() + 0x40, 9));
    EXPECT_EQ(text(Fic_UsbDescFlash_GetMfgStr, block), L"");

    // Nothing to clear: nothing changes.
    const std::vector<uint8_t> before = block;
    EXPECT_EQ(Fic_UsbDescFlash_SetMfgStr(block.data(), L""), kOk);
    EXPECT_EQ(block, before);
}

// Slots 1, 2, 3 and 5 are in use, so the product takes slot 4. Once slots 1 to 15, up to the area
// at 0x1000, are all marked, a new string is refused and the block is left unchanged.
TEST_P(UsbUpgraderDescBlock, NewStringTakesFirstFreeSlot)
{
    std::vector<uint8_t> block = makeDescBlock(version());
    block[0x4F] = 0; // product loses its index; slots 1, 2, 3 and 5 stay in use
    ASSERT_EQ(Fic_UsbDescFlash_SetProductStr(block.data(), L"Board"), kOk);
    EXPECT_EQ(block[0x4F], 4);
    EXPECT_EQ(text(Fic_UsbDescFlash_GetProductStr, block), L"Board");

    for (int i = 1; i < 16; ++i) {
        slot(block, i)[0] = 4;
        slot(block, i)[1] = 3;
    }
    block[0x4E] = 0;
    const std::vector<uint8_t> before = block;
    EXPECT_EQ(Fic_UsbDescFlash_SetMfgStr(block.data(), L"Maker"), -1);
    EXPECT_EQ(block, before);
}

// Capacity includes the NUL: 5 gives "Desk" and leaves buffer[5] untouched, and 1 gives an empty
// string.
TEST_P(UsbUpgraderDescBlock, GetterCapacity)
{
    std::vector<uint8_t> block = makeDescBlock(version());
    wchar_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    EXPECT_EQ(Fic_UsbDescFlash_GetProductStr(block.data(), buffer, 5), kOk);
    EXPECT_EQ(std::wstring(buffer), L"Desk");
    EXPECT_EQ(buffer[5], L'#');
    EXPECT_EQ(Fic_UsbDescFlash_GetProductStr(block.data(), buffer, 1), kOk);
    EXPECT_EQ(buffer[0], L'\0');
    EXPECT_EQ(Fic_UsbDescFlash_GetProductStr(block.data(), buffer, 0), kFail);
    EXPECT_EQ(Fic_UsbDescFlash_GetProductStr(nullptr, buffer, 8), kFail);
}

// wchar_t holds a whole code point here, so U+1F600 becomes the pair D83D DE00, giving 6 units and
// bLength 14. Twenty-nine 'a' plus a pair would be 31 units, so the pair is dropped whole and
// bLength is 60.
TEST_P(UsbUpgraderDescBlock, StringsAreUtf16OnTheChip)
{
    std::vector<uint8_t> block = makeDescBlock(version());
    ASSERT_EQ(Fic_UsbDescFlash_SetProductStr(block.data(), L"Cam\U0001F600\u00E9"), kOk);
    const uint8_t *s = slot(block, 2);
    EXPECT_EQ(s[0], 14);
    const uint16_t units[] = {'C', 'a', 'm', 0xD83D, 0xDE00, 0x00E9};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(rdLe16(s + 2 + 2 * i), units[i]);
    EXPECT_EQ(text(Fic_UsbDescFlash_GetProductStr, block), L"Cam\U0001F600\u00E9");

    // The 30-unit limit never splits a surrogate pair.
    ASSERT_EQ(Fic_UsbDescFlash_SetProductStr(block.data(),
                                             (std::wstring(29, L'a') + L"\U0001F600").c_str()),
              kOk);
    EXPECT_EQ(s[0], 60);
    EXPECT_EQ(text(Fic_UsbDescFlash_GetProductStr, block), std::wstring(29, L'a'));
}

// The video association's iFunction is set[16] (offset 9 + 7) and the audio one is set[33] (26 +
// 7). The device descriptor bytes, its check included, stay as they were. Under 0x0100 the set
// check at +68 is refreshed too.
TEST_P(UsbUpgraderDescBlock, AssociationStrings)
{
    std::vector<uint8_t> block = makeDescBlock(version());
    EXPECT_EQ(text(Fic_UsbDescFlash_GetUsbVideoIadStr, block), L"");
    EXPECT_EQ(text(Fic_UsbDescFlash_GetUsbAudioIadStr, block), L"Desk Mic");

    const std::vector<uint8_t> device(block.begin() + 0x40, block.begin() + 0x54);
    ASSERT_EQ(Fic_UsbDescFlash_SetUsbVideoIadStr(block.data(), L"Desk Video"), kOk);
    EXPECT_EQ(text(Fic_UsbDescFlash_GetUsbVideoIadStr, block), L"Desk Video");
    std::vector<uint8_t> set;
    ASSERT_TRUE(fic::Fic_UsbDesc_ExtractConfig(block.data(), set));
    ASSERT_EQ(set.size(), 43u);
    EXPECT_EQ(set[16], 4); // the video association's iFunction: first free slot
    EXPECT_TRUE(std::equal(device.begin(), device.end(), block.begin() + 0x40));
    ASSERT_EQ(Fic_UsbDescFlash_CheckSet(block.data()), kOk);
    EXPECT_EQ(fic::Fic_UsbDesc_Validate(block.data(), 0x2000), kOk);
    if (version() == 0x0100) {
        EXPECT_EQ(rdBe16(block.data() + 0x1004 + 64), blockRuleSum(0x0100, block.data() + 0x1004, 32));
    }

    ASSERT_EQ(Fic_UsbDescFlash_SetUsbAudioIadStr(block.data(), L""), kOk);
    EXPECT_EQ(text(Fic_UsbDescFlash_GetUsbAudioIadStr, block), L"");
    EXPECT_EQ(rdBe16(slot(block, 5) + 62), emptySlotSum());
    ASSERT_TRUE(fic::Fic_UsbDesc_ExtractConfig(block.data(), set));
    EXPECT_EQ(set[33], 0);
    ASSERT_EQ(Fic_UsbDescFlash_CheckSet(block.data()), kOk);
    EXPECT_EQ(fic::Fic_UsbDesc_Validate(block.data(), 0x2000), kOk);
}

TEST_P(UsbUpgraderDescBlock, AssociationRefusals)
{
    // No audio association.
    std::vector<uint8_t> block = makeDescBlock(version());
    // Where the configuration set starts for each version.
    const uint32_t set = version() == 0x0100 ? 0x1004 : 0x1008;
    // Byte 4 of the audio association is its function class, so changing it removes the only audio
    // association.
    block[set + 26 + 4] = 0x02;
    std::vector<uint8_t> before = block;
    EXPECT_EQ(Fic_UsbDescFlash_SetUsbAudioIadStr(block.data(), L"Mic"), -1);
    EXPECT_EQ(block, before);
    EXPECT_EQ(text(Fic_UsbDescFlash_GetUsbAudioIadStr, block), L"");

    // A descriptor of length 0 cannot be walked past.
    block = makeDescBlock(version());
    // Byte 17 is the length of the first interface descriptor; zero would stall the walk, so get
    // and set give -1 and change nothing.
    block[set + 17] = 0;
    before = block;
    wchar_t buffer[8];
    EXPECT_EQ(Fic_UsbDescFlash_GetUsbAudioIadStr(block.data(), buffer, 8), -1);
    EXPECT_EQ(Fic_UsbDescFlash_SetUsbAudioIadStr(block.data(), L"Mic"), -1);
    EXPECT_EQ(block, before);
}

INSTANTIATE_TEST_SUITE_P(Versions, UsbUpgraderDescBlock, ::testing::Values(0x0100, 0x0102),
                         [](const auto &info) {
                             return info.param == 0x0100 ? std::string("V100")
                                                         : std::string("V102");
                         });

} // namespace
