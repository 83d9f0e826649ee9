// Firmware images, the transfer protocol and the upgrade against the
// simulated chip.
#include "FicFixtures.h"

#include "fic_internal.h"

#include <algorithm>
#include <cstring>

using namespace tavro::test;

namespace {

// One 64 KiB block; the tests below expect the boot part to be blanked and split in units of this
// size.
constexpr uint32_t k64K = 0x10000;

class UsbUpgraderImage : public FicTest
{
};

class UsbUpgraderUpgrade : public FicTest
{
protected:
    // Compares bytes against the simulated flash from address on; callers keep address plus size
    // within the flash.
    bool flashHolds(uint32_t address, const std::vector<uint8_t> &bytes) const
    {
        return std::equal(bytes.begin(), bytes.end(), chip.flash.begin() + address);
    }

    // The progress seen at each data request, in order; it means something only once
    // chip.watchedProgress points at progress.
    std::vector<float> progressSamples() const
    {
        std::vector<float> samples;
        for (const SimFic760x::Request &r : chip.requests) {
            if (r.selector == FIC_SEL_XFER_DATA)
                samples.push_back(r.progress);
        }
        return samples;
    }

    // Starts at -1, outside the 0 to 1 range the upgrade writes.
    float progress = -1.0f;
};

// Each case runs through the internal parser and through the exported version call, with and
// without an output pointer; the chip code and versions are compared only when parsing succeeds.
TEST_F(UsbUpgraderImage, HeaderParsing)
{
    struct Case
    {
        const char *name;
        std::vector<uint8_t> image;
        int32_t result;
        uint32_t chip;
        uint32_t version;
    };
    const std::vector<ImagePart> parts = {{0, pattern(0x100, 1)}};
    // A chip ID field such as 0x7609 is expected as chip code 0x760, while a code of 0x760 passes
    // unchanged. A raw image parses as chip 0x761. A raw image cut to 0x143FF bytes, or bytes in
    // neither layout, give -2.
    const Case cases[] = {
        {"chip id field", makeImage(0x7609, 0x00030201, parts), kOk, 0x760, 0x00030201},
        {"chip code field", makeImage(0x760, 0x11, parts), kOk, 0x760, 0x11},
        {"short header", makeImage(0x762, 0x12, parts, false), kOk, 0x762, 0x12},
        {"raw", makeRawImage(0x0305), kOk, 0x761, 0x0305},
        {"raw one byte short", makeRawImage(0x0305, 0x143FF), -2, 0, 0},
        {"neither", pattern(0x20000, 3), -2, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t version = 0;
        uint32_t chipCode = 0;
        EXPECT_EQ(fic::Fic_Image_ParseHeader(c.image.data(), int(c.image.size()), &version,
                                             &chipCode),
                  c.result);
        unsigned int exported = 0;
        EXPECT_EQ(FIC760x_FW_Version_Get(c.image.data(), int(c.image.size()), &exported), c.result);
        EXPECT_EQ(FIC760x_FW_Version_Get(c.image.data(), int(c.image.size()), nullptr), c.result);
        if (c.result == kOk) {
            EXPECT_EQ(chipCode, c.chip);
            EXPECT_EQ(version, c.version);
            EXPECT_EQ(exported, c.version);
        }
    }
}

// Images whose header or part table does not fit what arrived are refused
// by every function that reads one, before anything is read or written.
TEST_F(UsbUpgraderImage, MalformedImagesAreRefused)
{
    // A valid two-part image that each case damages a copy of; the damage offsets put the part
    // count at 20 and the part table at 60, with entries 12 bytes apart.
    const std::vector<uint8_t> good =
        makeImage(0x7620, 1, {{0, pattern(0x1000, 1)}, {0x30000, pattern(0x800, 2)}});
    struct Case
    {
        const char *name;
        std::function<void(std::vector<uint8_t> &)> damage;
    };
    // The second part's size grows from 0x800 to 0x900, past the image end. 0xFFFFFF00 plus 0x200
    // wraps to 0x100 in 32 bits. 17 exceeds the sixteen slots. A 16-part table needs 60 + 16 * 12
    // = 252 bytes, but only 200 remain. 0x200 bytes fall short of the full header even with no
    // parts.
    const Case cases[] = {
        {"part beyond the end", [](auto &i) { wrLe32(i.data() + 60 + 12 + 8, 0x900); }},
        {"offset and size wrap", [](auto &i) {
             wrLe32(i.data() + 60 + 4, 0xFFFFFF00u);
             wrLe32(i.data() + 60 + 8, 0x200);
         }},
        {"17 parts", [](auto &i) { wrLe32(i.data() + 20, 17); }},
        {"header cut short", [](auto &i) { i.resize(50); }},
        {"part table cut short", [](auto &i) {
             wrLe32(i.data() + 20, 16);
             i.resize(200);
         }},
        {"full header cut short", [](auto &i) {
             wrLe32(i.data() + 20, 0);
             i.resize(0x200);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image = good;
        c.damage(image);
        // Kept to show that a refusal leaves the image untouched, including CheckSet, which writes
        // into the images it accepts.
        const std::vector<uint8_t> before = image;
        const int size = int(image.size());

        EXPECT_EQ(FIC760x_FW_Version_Get(image.data(), size, nullptr), -1);
        EXPECT_EQ(Fic_Firmware_CheckSet(image.data(), size), -1);
        void *block = nullptr;
        EXPECT_EQ(Fic_Firmware_ToFlashUsbDesc(image.data(), size, &block, 0), -1);
        EXPECT_EQ(image, before);

        // A fresh chip for each case; the upgrade must stop at step 4 without starting any
        // transfer.
        SimFic760x sim;
        float progress = 0;
        EXPECT_EQ(FIC760x_Upgrade(sim.moniker(), sim.filter(), 1, image.data(), size, 1, &progress),
                  -1);
        EXPECT_EQ(fic::step(), 4);
        EXPECT_TRUE(sim.transfers.empty());
    }
}

TEST_F(UsbUpgraderImage, CommandRecordAndShortLastBlock)
{
    // Opens the unit and starts a transfer so the command record can be checked byte for byte.
    ASSERT_EQ(fic::Fic_Xu_Open(chip.filter(), 1), kOk);
    ASSERT_EQ(fic::Fic_Xfer_Start(chip.filter(), 1), kOk);
    ASSERT_EQ(fic::Fic_Xfer_Command(chip.filter(), 1, 2, 0x10000, 0x1000), kOk);
    // Part 2 at 0x10000, 0x1000 bytes: address and length are big-endian, and the last byte, 0xEC,
    // is the complement of the byte sum 0x13.
    const std::vector<uint8_t> record = {0x02, 0x00, 0x01, 0x00, 0x00,
                                         0x00, 0x00, 0x10, 0x00, 0xEC};
    EXPECT_EQ(chip.requests.back().data, record);

    fic::FicUpgradeContext list;
    list.filter = chip.filter();
    list.node = 1;
    const std::vector<uint8_t> data = pattern(1000, 9);
    // 1000 bytes for address 0x30000; the write pads them to whole 512-byte blocks.
    list.parts[0] = {0x30000, 1000, static_cast<uint8_t *>(std::malloc(1000)), 2, 1};
    std::memcpy(list.parts[0].data, data.data(), data.size());
    list.count = 1;
    list.total = 1000;
    EXPECT_EQ(fic::Fic_Part_Write(&list, 0), kOk);
    const SimFic760x::Transfer &write = chip.transfers.back();
    // 1000 rounds up to 1024, two blocks; the second holds bytes 512 to 999, that is 488 bytes,
    // followed by 24 zero bytes.
    EXPECT_EQ(write.length, 1024u);
    EXPECT_EQ(write.moved, 1024u);
    EXPECT_TRUE(write.ended);
    ASSERT_EQ(write.lastBlock.size(), 512u);
    EXPECT_TRUE(std::equal(data.begin() + 512, data.end(), write.lastBlock.begin()));
    EXPECT_TRUE(std::all_of(write.lastBlock.begin() + 488, write.lastBlock.end(),
                            [](uint8_t b) { return b == 0; }));
    // Exactly one sleep of 2 is recorded.
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 2u), 1);
    EXPECT_EQ(fic::Fic_Part_Verify(&list, 0), kOk);
    // Writing and verifying each count the 1000 part bytes, giving 2000.
    EXPECT_EQ(list.done, 2000u);
}

TEST_F(UsbUpgraderImage, BootBlockIsWrittenLast)
{
    // A 0x14000-byte boot part at 0 spans one full 64 KiB block plus a 0x4000 tail.
    const std::vector<uint8_t> boot = pattern(0x14000, 1);
    const std::vector<uint8_t> other = pattern(0x2000, 2);
    const std::vector<uint8_t> image = makeImage(0x7600, 1, {{0x30000, other}, {0, boot}});
    for (const bool bootRom : {false, true}) {
        SCOPED_TRACE(bootRom ? "with loader" : "without loader");
        fic::FicUpgradeContext list;
        list.verify = 1;
        // With a loader, an extra part comes first: kind 1, 10240 bytes, not verified.
        ASSERT_EQ(fic::Fic_Image_BuildParts(&list, image.data(), int(image.size()), 0x760, bootRom),
                  kOk);
        ASSERT_EQ(fic::Fic_Image_ArrangeBootBlock(&list), kOk);
        const uint32_t first = bootRom ? 1 : 0;
        ASSERT_EQ(list.count, first + 4);
        if (bootRom) {
            EXPECT_EQ(list.parts[0].kind, 1u);
            EXPECT_EQ(list.parts[0].size, 10240u);
            EXPECT_EQ(list.parts[0].verify, 0);
        }
        // The expected order is a 64 KiB block of 0xFF at 0 (not verified), then the other part,
        // then the boot tail at 0x10000, and last the first boot block at 0. The last three are
        // verified.
        const fic::FicPart *p = list.parts + first;
        EXPECT_EQ(p[0].address, 0u);
        EXPECT_EQ(p[0].size, k64K);
        EXPECT_EQ(p[0].verify, 0);
        EXPECT_TRUE(std::all_of(p[0].data, p[0].data + k64K, [](uint8_t b) { return b == 0xFF; }));
        EXPECT_EQ(p[1].address, 0x30000u);
        EXPECT_TRUE(std::equal(other.begin(), other.end(), p[1].data));
        EXPECT_EQ(p[2].address, k64K);
        EXPECT_EQ(p[2].size, 0x4000u);
        EXPECT_TRUE(std::equal(boot.begin() + k64K, boot.end(), p[2].data));
        EXPECT_EQ(p[3].address, 0u);
        EXPECT_EQ(p[3].size, k64K);
        EXPECT_TRUE(std::equal(boot.begin(), boot.begin() + k64K, p[3].data));
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ(p[i].verify, 1);
    }

    // Sixteen image parts leave no slot for the blank block.
    std::vector<ImagePart> many(16, ImagePart{0x40000, pattern(0x100, 3)});
    // Part 0 at address 0 is the boot part; the other fifteen fill the table.
    many[0] = {0, pattern(0x1000, 4)};
    const std::vector<uint8_t> full = makeImage(0x7600, 1, many);
    fic::FicUpgradeContext list;
    ASSERT_EQ(fic::Fic_Image_BuildParts(&list, full.data(), int(full.size()), 0x760, false), kOk);
    // Without a loader the parts build, but the blank block finds no slot; with a loader, building
    // fails outright and the count stays 0.
    EXPECT_EQ(fic::Fic_Image_ArrangeBootBlock(&list), kFail);
    fic::FicUpgradeContext withLoader;
    EXPECT_EQ(fic::Fic_Image_BuildParts(&withLoader, full.data(), int(full.size()), 0x760, true),
              kFail);
    EXPECT_EQ(withLoader.count, 0u);
}

TEST_F(UsbUpgraderImage, CheckSetWritesRecordAndImageChecksum)
{
    std::vector<uint8_t> image = makeImage(0x7620, 5, {{0, pattern(0x1002, 1)}});
    // The size is asserted so the word sum over the data from 0x400 covers whole words.
    ASSERT_EQ(image.size(), 0x1404u);
    // 0xEE fills the record first, so the checks can tell written fields from untouched ones.
    std::memset(image.data() + 0x340, 0xEE, 0x20);
    ASSERT_EQ(Fic_Firmware_CheckSet(image.data(), int(image.size())), kOk);

    // The record is expected to hold the marker, the word 0x0100 at 0x0A, the image size, the
    // data's one's-complement word sum from 0x400, a zero word, the untouched word at 0x14, and at
    // 0x08 a sum over the nine words from 0x0A.
    const uint8_t *record = image.data() + 0x340;
    EXPECT_EQ(std::memcmp(record, "iFwH2\0\0\0", 8), 0);
    EXPECT_EQ(rdLe16(record + 0x0A), 0x0100);
    EXPECT_EQ(rdLe32(record + 0x0C), image.size());
    EXPECT_EQ(rdLe16(record + 0x10),
              onesSum16(image.data() + 0x400, (image.size() - 0x400) / 2, false));
    EXPECT_EQ(rdLe16(record + 0x12), 0);
    EXPECT_EQ(rdLe32(record + 0x14), 0xEEEEEEEEu); // left as it was
    EXPECT_EQ(rdLe16(record + 0x08), onesSum16(record + 0x0A, 9, false));
    // The image checksum at offset 8 covers the image with its record filled in, matching the
    // fixture's imageSum.
    EXPECT_EQ(rdLe32(image.data() + 8), imageSum(image));

    // A raw image has no checksum field: its marker stays.
    std::vector<uint8_t> raw = makeRawImage(0x0102);
    const std::vector<uint8_t> rawBefore = raw;
    EXPECT_EQ(Fic_Firmware_CheckSet(raw.data(), int(raw.size())), kOk);
    EXPECT_EQ(raw, rawBefore);
    unsigned int version = 0;
    EXPECT_EQ(FIC760x_FW_Version_Get(raw.data(), int(raw.size()), &version), kOk);

    // Word sums need whole words.
    std::vector<uint8_t> odd = makeImage(0x7620, 5, {{0, pattern(0x101, 1)}});
    // Leaves 0x101 bytes after the header, an odd count that a word sum cannot take.
    odd.resize(0x400 + 0x101);
    EXPECT_EQ(Fic_Firmware_CheckSet(odd.data(), int(odd.size())), -1);
}

TEST_F(UsbUpgraderUpgrade, FlashesImageAndVerifies)
{
    // Watching progress lets each logged request carry the value the library had written so far.
    chip.watchedProgress = &progress;
    const std::vector<uint8_t> boot = pattern(0x14000, 1);
    const std::vector<uint8_t> desc = pattern(0x2000, 2);
    const std::vector<uint8_t> app = pattern(0x3000, 3);
    const std::vector<uint8_t> image =
        makeImage(0x7620, 0x0203, {{0, boot}, {0x22000, desc}, {0x40000, app}});

    // Three parts: a 0x14000-byte boot part at 0, plus parts at 0x22000 and 0x40000.
    ASSERT_EQ(FIC760x_Upgrade(chip.moniker(), chip.filter(), 1, image.data(), int(image.size()), 1,
                              &progress),
              kOk);
    EXPECT_EQ(fic::step(), 501);
    EXPECT_TRUE(flashHolds(0, boot));
    EXPECT_TRUE(flashHolds(0x22000, desc));
    EXPECT_TRUE(flashHolds(0x40000, app));
    // The chip is restarted once, after writing.
    EXPECT_EQ(chip.restarts, 1);
    EXPECT_EQ(progress, 1.0f);

    // Written: blank, desc, app, tail, boot; read back: all but the blank.
    EXPECT_EQ(chip.flashWrites().size(), 5u);
    // Transfers with command 0x82 are counted as read-backs: four, one for each written part
    // except the blank block.
    const auto readBacks = std::count_if(chip.transfers.begin(), chip.transfers.end(),
                                         [](const auto &t) { return t.command == 0x82; });
    EXPECT_EQ(readBacks, 4);

    // The progress runs to 1 while writing, drops to 0 and runs to 1 again;
    // the blank block, not read back, counts at once.
    const std::vector<float> samples = progressSamples();
    // Finds the first sample lower than the one before it, where verification starts over.
    const auto drop = std::adjacent_find(samples.begin(), samples.end(),
                                         [](float a, float b) { return b < a; });
    ASSERT_NE(drop, samples.end());
    EXPECT_GT(*drop, 0.99f);
    // Everything written sums to 0x29000 bytes: the blank block and the first boot block of 64 KiB
    // each, the 0x4000 tail, and 0x2000 and 0x3000 bytes of data. The blank counts at once, so the
    // first verify sample is 0x10000 / 0x29000, about 0.39.
    const uint32_t total = 2 * k64K + 0x4000 + 0x2000 + 0x3000;
    EXPECT_FLOAT_EQ(*(drop + 1), float(double(k64K) / total));
    EXPECT_TRUE(std::is_sorted(drop + 1, samples.end()));

    // Collapses the step of each request into the distinct steps, in the order they were seen.
    std::vector<int32_t> steps;
    for (const SimFic760x::Request &r : chip.requests) {
        if (steps.empty() || steps.back() != r.step)
            steps.push_back(r.step);
    }
    // The last request arrives at step 500; the library ends at 501.
    const std::vector<int32_t> expected = {1,   2,   3,   100, 101, 102, 103,
                                           104, 301, 302, 303, 304, 500};
    EXPECT_EQ(steps, expected);
}

TEST_F(UsbUpgraderUpgrade, FlashesRawImage)
{
    const std::vector<uint8_t> image = makeRawImage(0x0401);
    for (const unsigned char verify : {0, 1}) {
        SCOPED_TRACE(verify ? "verified" : "not verified");
        SimFic760x sim;
        // 0x7610 corresponds to the chip code 0x761 that a raw image parses to.
        sim.chipIdRegister = 0x7610;
        sim.watchedProgress = &progress;
        ASSERT_EQ(FIC760x_Upgrade(sim.moniker(), sim.filter(), 1, image.data(), int(image.size()),
                                  verify, &progress),
                  kOk);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), sim.flash.begin()));
        EXPECT_EQ(sim.flashWrites().size(), 3u); // blank, tail, boot block
        // When verifying, only the tail and the boot block are read back; the blank block never
        // is.
        EXPECT_EQ(std::count_if(sim.transfers.begin(), sim.transfers.end(),
                                [](const auto &t) { return t.command == 0x82; }),
                  verify ? 2 : 0);
        EXPECT_EQ(progress, 1.0f);
        EXPECT_EQ(fic::step(), 501);
        std::vector<float> samples;
        for (const SimFic760x::Request &r : sim.requests) {
            if (r.selector == FIC_SEL_XFER_DATA)
                samples.push_back(r.progress);
        }
        // Without verification the progress reaches 1 once.
        EXPECT_EQ(std::is_sorted(samples.begin(), samples.end()), !verify);
    }
}

TEST_F(UsbUpgraderUpgrade, BootRomUpgradeGoesThroughTheLoader)
{
    // In boot-ROM mode the simulated chip refuses flash commands until the RAM loader has been
    // written in full and ended.
    chip.mode = FIC_MODE_BOOT_ROM;
    chip.devicePath = "\\\\?\\usb#vid_1d6b&pid_7609&mi_00#5&2";
    const std::vector<uint8_t> boot = pattern(0x8000, 5);
    const std::vector<uint8_t> image = makeImage(0x7609, 1, {{0, boot}});
    ASSERT_EQ(FIC760x_Upgrade(chip.moniker(), chip.filter(), 1, image.data(), int(image.size()), 1,
                              &progress),
              kOk);
    ASSERT_GE(chip.transfers.size(), 1u);
    // The 10240-byte loader is the first transfer.
    EXPECT_EQ(chip.transfers[0].command, FIC_PART_RAM_LOADER);
    EXPECT_EQ(chip.transfers[0].length, 10240u);
    // Flash holds the boot part, so the loader ran before the flash writes.
    EXPECT_TRUE(flashHolds(0, boot));
    // The loader is never read back.
    EXPECT_EQ(std::count_if(chip.transfers.begin(), chip.transfers.end(),
                            [](const auto &t) { return t.command == 0x81; }),
              0);
}

TEST_F(UsbUpgraderUpgrade, FailuresStopBeforeAnyWrite)
{
    struct Case
    {
        const char *name;
        uint16_t chipId;
        uint16_t mode;
        uint32_t imageChip;
        int32_t result;
        int32_t step;
    };
    // A chip ID of 0x7620 against an image for 0x760 fails at step 5. A boot-ROM chip recognised
    // through its device path as 0x761 has no loader and fails with -1 at step 6.
    const Case cases[] = {
        {"chip mismatch", 0x7620, 0x0200, 0x760, kFail, 5},
        {"boot ROM of a chip without loader", 0, FIC_MODE_BOOT_ROM, 0x761, -1, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> image = makeImage(c.imageChip, 1, {{0, pattern(0x1000, 1)}});
        SimFic760x sim;
        sim.chipIdRegister = c.chipId;
        sim.mode = c.mode;
        sim.devicePath = "\\\\?\\usb#vid_eba4&pid_7588"; // chip 0x761
        EXPECT_EQ(FIC760x_Upgrade(sim.moniker(), sim.filter(), 1, image.data(), int(image.size()),
                                  1, &progress),
                  c.result);
        EXPECT_EQ(fic::step(), c.step);
        // Neither case starts a transfer.
        EXPECT_EQ(sim.count(FIC_SEL_XFER_START, true), 0u);
    }
    const std::vector<uint8_t> image = makeImage(0x7620, 1, {{0, pattern(0x1000, 1)}});
    // A null progress pointer is refused with kPointer before any step is taken.
    EXPECT_EQ(FIC760x_Upgrade(chip.moniker(), chip.filter(), 1, image.data(), int(image.size()), 1,
                              nullptr),
              kPointer);
    EXPECT_EQ(fic::step(), 0);
}

TEST_F(UsbUpgraderUpgrade, ReadBackMismatchFails)
{
    // Every flash write is stored with a flipped bit, so the first read-back differs.
    chip.corruptFlashWrites = true;
    const std::vector<uint8_t> image =
        makeImage(0x7620, 1, {{0, pattern(0x1000, 1)}, {0x40000, pattern(0x1000, 2)}});
    EXPECT_EQ(FIC760x_Upgrade(chip.moniker(), chip.filter(), 1, image.data(), int(image.size()), 1,
                              &progress),
              kUnexpected);
    EXPECT_EQ(fic::step(), 301); // the blank block at 300 is not read back
    // The upgrade stops at the mismatch, so the chip is never restarted.
    EXPECT_EQ(chip.restarts, 0);
}

} // namespace
