/*
 * Builds test inputs in the formats the library reads: deterministic byte patterns, little- and
 * big-endian word helpers, and the checksums written out independently as the oracle. The image,
 * partition table, descriptor block and customer memory builders all rely on these helpers, and
 * tests call the same sums to check the library's results. FicTest hooks the library's sleep into
 * a recorder and points it at a temp folder of synthetic RAM loaders. SetUp must run before any
 * library call, and TearDown undoes both hooks.
 */
#include "FicFixtures.h"

#include "fic_internal.h"

#include <QDir>
#include <QFile>

#include <cstring>

namespace tavro::test {

// Cleared by every SetUp and filled by recordSleep in the order the library asks for waits.
std::vector<unsigned> FicTest::sleeps;

namespace {

struct LoaderSize
{
    uint32_t chip;
    uint32_t bytes;
};

// Chip code and loader length in bytes; SetUp writes, for example, fic760x_loader_762.bin with
// 9684 bytes.
constexpr LoaderSize kLoaderSizes[] = {{0x176, 7468}, {0x760, 9251}, {0x762, 9684}, {0xC76, 7534}};

void recordSleep(unsigned milliseconds)
{
    FicTest::sleeps.push_back(milliseconds);
}

// Writes a USB string descriptor into one of the 64-byte slots that start at 0xC00: bLength = 2 +
// 2 per unit, type 3, UTF-16LE units, then a big-endian check at byte 62 over bLength/2 words.
// "TAVRO" gives bLength 12 and a sum over 6 words. At most 30 units fit before byte 62.
void putString(std::vector<uint8_t> &block, uint16_t version, int slot, const std::u16string &text)
{
    uint8_t *s = block.data() + 0xC00 + 64 * slot;
    s[0] = uint8_t(2 + 2 * text.size());
    s[1] = 3;
    for (size_t i = 0; i < text.size(); ++i)
        wrLe16(s + 2 + 2 * i, text[i]);
    wrBe16(s + 62, blockRuleSum(version, s, s[0] / 2));
}

} // namespace

// The same size and seed always give the same bytes. The seed is spread over 32 bits, then a
// linear congruential step per byte keeps bits 16 to 23; unsigned arithmetic wraps by definition.
std::vector<uint8_t> pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t &b : bytes) {
        state = state * 1103515245u + 12345u;
        b = uint8_t(state >> 16);
    }
    return bytes;
}

// Multi-byte helpers compose from single bytes, so they do not depend on the host's byte order or
// alignment.
uint16_t rdBe16(const uint8_t *p) { return uint16_t((p[0] << 8) | p[1]); }
uint16_t rdLe16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t rdLe32(const uint8_t *p) { return uint32_t(rdLe16(p)) | (uint32_t(rdLe16(p + 2)) << 16); }
void wrBe16(uint8_t *p, uint16_t v) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }
void wrLe16(uint8_t *p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void wrLe32(uint8_t *p, uint32_t v) { wrLe16(p, uint16_t(v)); wrLe16(p + 2, uint16_t(v >> 16)); }

// Ones' complement style sum over words 16-bit words (2 * words bytes) in the chosen byte order,
// with carries folded back in and no final inversion: 0xFFFF + 0x0002 = 0x10001 folds to 0x0002.
uint16_t onesSum16(const uint8_t *bytes, size_t words, bool bigEndian)
{
    uint64_t sum = 0;
    for (size_t i = 0; i < words; ++i)
        sum += bigEndian ? rdBe16(bytes + 2 * i) : rdLe16(bytes + 2 * i);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(sum);
}

// Version 0x0100 inverts a plain 16-bit big-endian sum with carries dropped; every other version
// uses the folded sum uninverted. All-zero data thus gives 0xFFFF under 0x0100 and 0 otherwise.
uint16_t blockRuleSum(uint16_t version, const uint8_t *bytes, size_t words)
{
    if (version != 0x0100)
        return onesSum16(bytes, words, true);
    uint32_t sum = 0;
    for (size_t i = 0; i < words; ++i)
        sum += rdBe16(bytes + 2 * i);
    return uint16_t(~sum);
}

// Inverted 32-bit wrapping sum of little-endian words from offset 12 on; a tail shorter than 4
// bytes is ignored. The check field at offset 8 lies outside the range, so writing it does not
// change the sum.
uint32_t imageSum(const std::vector<uint8_t> &image)
{
    uint32_t sum = 0;
    for (size_t at = 12; at + 4 <= image.size(); at += 4)
        sum += rdLe32(image.data() + at);
    return ~sum;
}

// Zero header of 0x400 or 0x100 bytes with "IMAGE+" and its NUL at 0, chip field at 12, version at
// 16 and part count at 20. Entry i sits at 60 + 12 * i as address, file offset and size. Each part
// is appended and zero-padded to a multiple of 4, so the next one starts word aligned: with a full
// header and a 0x1000-byte first part, the second starts at 0x1400. The check at 8 stays zero.
std::vector<uint8_t> makeImage(uint32_t chipField, uint32_t version,
                               const std::vector<ImagePart> &parts, bool fullHeader)
{
    size_t offset = fullHeader ? 0x400 : 0x100;
    std::vector<uint8_t> image(offset, 0);
    std::memcpy(image.data(), "IMAGE+", 7);
    wrLe32(image.data() + 12, chipField);
    wrLe32(image.data() + 16, version);
    wrLe32(image.data() + 20, uint32_t(parts.size()));
    for (size_t i = 0; i < parts.size(); ++i) {
        uint8_t *entry = image.data() + 60 + 12 * i;
        wrLe32(entry, parts[i].address);
        wrLe32(entry + 4, uint32_t(image.size()));
        wrLe32(entry + 8, uint32_t(parts[i].data.size()));
        image.insert(image.end(), parts[i].data.begin(), parts[i].data.end());
        image.resize((image.size() + 3) & ~size_t(3), 0);
    }
    return image;
}

// Pattern-filled, with fixed words at 0, 4 and 8 and a marked field at 0x14000; size must exceed
// 0x14005.
std::vector<uint8_t> makeRawImage(uint16_t version, uint32_t size)
{
    std::vector<uint8_t> image = pattern(size, 7);
    wrLe32(image.data(), 0xEFF71008u);
    wrLe32(image.data() + 4, 0);
    wrLe32(image.data() + 8, 0x41800104u);
    image[0x14000] = 0x01;
    image[0x14001] = 0x42;
    wrBe16(image.data() + 0x14002, 0x0400);
    wrBe16(image.data() + 0x14004, version);
    return image;
}

// 64 bytes of 0xFF with marker 0xAA 0x55, count at 3 and little-endian entries from 4, so 15
// entries fill it. The check byte at 2 adds the count and every entry byte with end-around carry:
// 0xF0 + 0x20 = 0x110 folds to 0x11.
std::vector<uint8_t> makePartitionTable(const std::vector<uint32_t> &entries)
{
    std::vector<uint8_t> table(64, 0xFF);
    table[0] = 0xAA;
    table[1] = 0x55;
    table[3] = uint8_t(entries.size());
    uint32_t sum = table[3];
    for (size_t i = 0; i < entries.size(); ++i) {
        wrLe32(table.data() + 4 + 4 * i, entries[i]);
        for (int k = 0; k < 4; ++k) {
            sum += table[4 + 4 * i + k];
            // Folding after each byte keeps sum at or below 0xFF, since 0xFF + 0xFF = 0x1FE folds
            // to 0xFF.
            if (sum >= 0x100)
                sum = (sum >> 8) + (sum & 0xFF);
        }
    }
    table[2] = uint8_t(sum);
    return table;
}

// At least 0x2000 bytes, and longer lengths round up to whole 4 KiB: 0x2400 gives 0x3000. Block
// check at 0, version at 2 and length at 4, all big-endian. The device descriptor goes at 0x40
// with its check at 0x52 over 9 words, string slots start at 0xC00 and the configuration area at
// 0x1000.
std::vector<uint8_t> makeDescBlock(uint16_t version, uint16_t length, const std::string &serial)
{
    const size_t size = length > 0x2000 ? (size_t(length) + 0xFFF) & ~size_t(0xFFF) : 0x2000;
    std::vector<uint8_t> block(size, 0);
    wrBe16(block.data() + 2, version);
    wrBe16(block.data() + 4, length);
    // Bytes 8 to 11 land at 0x48 and 0x4A, where the vid and pid are read. The last index bytes 1,
    // 2 and 3 point at the manufacturer, product and serial slots.
    const uint8_t device[18] = {0x12, 0x01, 0x00, 0x02, 0xEF, 0x02, 0x01, 0x40, 0xD9,
                                0x2B, 0x21, 0x00, 0x00, 0x01, 1,    2,    3,    1};
    std::memcpy(block.data() + 0x40, device, sizeof device);
    wrBe16(block.data() + 0x52, blockRuleSum(version, block.data() + 0x40, 9));
    putString(block, version, 1, u"TAVRO");
    putString(block, version, 2, u"Desk Camera");
    putString(block, version, 3, std::u16string(serial.begin(), serial.end()));
    putString(block, version, 5, u"Desk Mic");

    const std::vector<uint8_t> set = {
        9, 2, 43, 0, 3, 1, 0, 0x80, 0xFA, // configuration, wTotalLength 43
        8, 0x0B, 0, 2, 0x0E, 3, 0, 0,     // video association, no string
        9, 4, 0, 0, 0, 0x0E, 1, 0, 0,     // video control interface
        8, 0x0B, 2, 1, 0x01, 1, 0, 5,     // audio association, string 5
        9, 4, 2, 0, 0, 0x01, 1, 0, 0,     // audio control interface
    };
    // The area starts with the set length negated and then the length itself: 43 gives 0xFFD5,
    // 0x002B. Under 0x0100 the set follows at +4 with its check at +68 over 32 words, covering the
    // set and zero padding. Otherwise the check is at +4 over 22 words (43 bytes, the odd byte
    // paired with a zero) and the set is at +8.
    uint8_t *area = block.data() + 0x1000;
    wrBe16(area, uint16_t(-int(set.size())));
    wrBe16(area + 2, uint16_t(set.size()));
    if (version == 0x0100) {
        std::memcpy(area + 4, set.data(), set.size());
        wrBe16(area + 4 + 64, blockRuleSum(version, area + 4, 32));
    } else {
        std::memcpy(area + 8, set.data(), set.size());
        wrBe16(area + 4, onesSum16(area + 8, (set.size() + 1) / 2, true));
    }
    // Sealed last because the block check covers every byte written before it.
    sealDescBlock(block);
    return block;
}

// The check at 0 covers length/2 - 1 words starting at offset 2: length 0x2000 gives 4095 words,
// up to 0x1FFF. Any change to the block needs this called again.
void sealDescBlock(std::vector<uint8_t> &block)
{
    const uint16_t version = rdBe16(block.data() + 2);
    const uint16_t length = rdBe16(block.data() + 4);
    wrBe16(block.data(), blockRuleSum(version, block.data() + 2, length / 2 - 1));
}

// The sign goes at 8 with its NUL and is rounded to whole words: "abc" gives length 4, "abcd"
// gives 6. The data check at 4 inverts the 16-bit big-endian word sum; the header check at 0
// inverts format + data check + length.
std::vector<uint8_t> makeCustomerMemory(uint16_t format, const std::string &sign)
{
    std::vector<uint8_t> block(4096, 0);
    const uint16_t length = uint16_t((sign.size() + 2) & ~size_t(1)); // with its NUL, whole words
    std::memcpy(block.data() + 8, sign.data(), sign.size());
    uint16_t sum = 0;
    for (size_t i = 0; i < length / 2u; ++i)
        sum = uint16_t(sum + rdBe16(block.data() + 8 + 2 * i));
    wrBe16(block.data() + 2, format);
    wrBe16(block.data() + 4, uint16_t(~sum));
    wrBe16(block.data() + 6, length);
    wrBe16(block.data(), uint16_t(~(format + rdBe16(block.data() + 4) + length)));
    return block;
}

// Library waits return at once and are recorded. One loader per known chip is written to a temp
// folder and the library is pointed at it. Derived fixtures must call this first.
void FicTest::SetUp()
{
    sleeps.clear();
    fic::setSleep(recordSleep);
    for (const LoaderSize &loader : kLoaderSizes) {
        const std::vector<uint8_t> bytes = loaderBytes(loader.chip);
        loaders.write(QString::asprintf("fic760x_loader_%x.bin", unsigned(loader.chip)),
                      QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())));
    }
    fic::setLoaderFolder(loaders.path().toStdString());
}

// Unhooks the recorder and the loader folder, so no later code uses this test's temp dir.
void FicTest::TearDown()
{
    fic::setSleep(nullptr);
    fic::setLoaderFolder({});
}

void FicTest::removeLoaders()
{
    for (const QString &name : QDir(loaders.path()).entryList(QDir::Files))
        QFile::remove(loaders.filePath(name));
}

// Returns what SetUp wrote, since the pattern is seeded with the chip code's low byte (0x762 gives
// seed 0x62); an unknown chip gives an empty vector. 0x176 and 0xC76 share seed 0x76, so the
// shorter loader is a prefix of the longer one.
std::vector<uint8_t> FicTest::loaderBytes(uint32_t chip)
{
    for (const LoaderSize &loader : kLoaderSizes) {
        if (loader.chip == chip)
            return pattern(loader.bytes, uint8_t(chip));
    }
    return {};
}

} // namespace tavro::test
