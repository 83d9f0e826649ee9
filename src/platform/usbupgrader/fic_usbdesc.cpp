// The USB descriptor block: validation, checksums, field and string
// accessors, the configuration area, and the copy inside a firmware image.
#include "fic_internal.h"

#include <cstring>
#include <new>

namespace fic {

namespace {

constexpr uint32_t kDeviceDescriptor = 0x40;
constexpr uint32_t kDeviceChecksum = 0x52;
constexpr uint32_t kVid = 0x48;
constexpr uint32_t kPid = 0x4A;
constexpr uint32_t kManufacturerIndex = 0x4E;
constexpr uint32_t kProductIndex = 0x4F;
constexpr uint32_t kSerialIndex = 0x50;
// Fifteen usable 64-byte string slots start here. Slot 0 is never used. Slot 15 ends at 0xC00 + 16
// × 64 = 0x1000, where the configuration area begins.
constexpr uint32_t kStringSlots = 0xC00;
constexpr uint32_t kSlotSize = 64;
constexpr uint32_t kSlotCount = 16;
// Each slot keeps a big-endian checksum in its last two bytes. A 2-byte header plus 30 UTF-16
// units fills bytes 0 to 61, so the text never reaches the checksum.
constexpr uint32_t kSlotChecksum = 62;
constexpr uint32_t kMaxStringUnits = 30;
constexpr uint32_t kConfigArea = 0x1000;
// Version 1.00 stores the configuration set in 66-byte records: 64 data bytes followed by a 2-byte
// checksum.
constexpr uint32_t kRecordData = 64;
constexpr uint32_t kRecordSize = 66;
constexpr uint16_t kVersion100 = 0x0100;
constexpr uint8_t kVideoClass = 0x0E;
constexpr uint8_t kAudioClass = 0x01;
constexpr uint32_t kImagePartitionTable = 0x300;
constexpr uint32_t kBootPartitionTable = 0x110;

// The big-endian word at offset 2. Only 0x0100 switches the checksum and the configuration layout
// to the record form.
uint16_t blockVersion(const uint8_t *block)
{
    return be16(block + 2);
}

// How far a block's own fields may reach: every block handed out is at least
// 8 KiB, longer ones as long as their length field.
uint32_t blockExtent(const uint8_t *block)
{
    const uint32_t length = be16(block + 4);
    return length > kDescBlockSize && length <= kDescBlockMaxLength ? length : kDescBlockSize;
}

// Sums the nine big-endian words of the 18-byte device descriptor at 0x40..0x51 and stores the
// result at 0x52. Any change to a byte in that range, such as the VID, PID or a string index,
// needs this call afterwards, or the stored sum goes stale.
void updateDeviceChecksum(uint8_t *block)
{
    putBe16(block + kDeviceChecksum, descSum(block + kDeviceDescriptor, 9, blockVersion(block)));
}

// There is no bounds check. Callers pass only an index accepted by validIndex or returned by
// firstFreeSlot, so the slot lies within 0xC40..0x1000.
uint8_t *slotAt(uint8_t *block, uint32_t index)
{
    return block + kStringSlots + kSlotSize * index;
}

bool validIndex(uint32_t index)
{
    return index >= 1 && index < kSlotCount;
}

bool slotInUse(uint8_t *block, uint32_t index)
{
    const uint8_t *slot = slotAt(block, index);
    // A slot counts as used when it looks like a USB string descriptor: type 3 and an even byte
    // length from 4 to 64. A length of 2, the header alone, counts as free.
    return slot[1] == 3 && slot[0] % 2 == 0 && slot[0] >= 4 && slot[0] <= 64;
}

uint32_t firstFreeSlot(uint8_t *block)
{
    // Starts at 1 because index 0 in a descriptor means no string.
    for (uint32_t i = 1; i < kSlotCount; ++i) {
        if (!slotInUse(block, i))
            return i;
    }
    // 0 means all fifteen slots are in use. Callers turn it into FIC_IMAGE_FAIL.
    return 0;
}

// The text as UTF-16 code units, at most 30 of them, never splitting a pair.
std::vector<uint16_t> toUtf16(const wchar_t *text, bool *empty)
{
    std::vector<uint16_t> units;
    *empty = text[0] == L'\0';
    for (const wchar_t *c = text; *c; ++c) {
        uint32_t cp = uint32_t(*c);
        // Code points past 0x10FFFF and surrogate values in the input become U+FFFD.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = 0xFFFD;
        const uint32_t needed = cp >= 0x10000 ? 2 : 1;
        // Stops at the first character that would not fit. With 29 units stored, a character
        // needing a pair (29 + 2 > 30) ends the string there instead of being split.
        if (units.size() + needed > kMaxStringUnits)
            break;
        if (cp >= 0x10000) {
            // Splits the code point into a surrogate pair. For U+1F600: 0x1F600 − 0x10000 =
            // 0xF600, so the high unit is 0xD800 + 0x3D = 0xD83D and the low unit is 0xDC00 +
            // 0x200 = 0xDE00.
            cp -= 0x10000;
            units.push_back(uint16_t(0xD800 + (cp >> 10)));
            units.push_back(uint16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(uint16_t(cp));
        }
    }
    return units;
}

void writeSlot(uint8_t *block, uint32_t index, const std::vector<uint16_t> &units)
{
    uint8_t *slot = slotAt(block, index);
    // Zeroing first leaves no bytes of a longer earlier string behind the new one.
    std::memset(slot, 0, kSlotSize);
    // The byte length includes the 2-byte header, so five units give 12.
    slot[0] = uint8_t(2 * (units.size() + 1));
    slot[1] = 3;
    for (size_t i = 0; i < units.size(); ++i)
        putLe16(slot + 2 + 2 * i, units[i]);
    // The checksum covers slot[0]/2 words, header and text together (6 words for 12 bytes). It
    // reads them big-endian, although the text units are stored little-endian.
    putBe16(slot + kSlotChecksum, descSum(slot, slot[0] / 2, blockVersion(block)));
}

void clearSlot(uint8_t *block, uint32_t index)
{
    uint8_t *slot = slotAt(block, index);
    std::memset(slot, 0, kSlotSize);
    // The checksum of no words: what an empty slot carries.
    putBe16(slot + kSlotChecksum, descSum(slot, 0, blockVersion(block)));
}

// Leaves `text` untouched when the index is out of range or the slot is unused, so both callers
// zero it first. An absent string is success, not an error.
int32_t readString(uint8_t *block, uint32_t index, wchar_t *text, int capacity)
{
    if (!validIndex(index) || !slotInUse(block, index))
        return S_OK;
    const uint8_t *slot = slotAt(block, index);
    // Converts the header's byte length to text units: a length of 12 gives 12/2 − 1 = 5.
    const uint32_t units = slot[0] / 2 - 1;
    int written = 0;
    // Stopping at capacity − 1 keeps the last element for the terminator that the caller's zeroing
    // already placed.
    for (uint32_t i = 0; i < units && written < capacity - 1; ++i) {
        uint32_t unit = le16(slot + 2 + 2 * i);
        // A high surrogate is joined only with a following low one, so 0xD83D then 0xDE00 give
        // 0x1F600. An unpaired half falls through to U+FFFD below.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
            const uint32_t low = le16(slot + 4 + 2 * i);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF)
            unit = 0xFFFD;
        text[written++] = wchar_t(unit);
    }
    return S_OK;
}

// indexOffset is the device-descriptor byte that holds the string's slot index (0x4E, 0x4F or
// 0x50).
int32_t getDeviceString(void *block, uint32_t indexOffset, wchar_t *text, int capacity)
{
    if (!block)
        return E_FAIL;
    if (!text)
        return E_POINTER;
    if (capacity < 1)
        return E_FAIL;
    // Zeroing the whole buffer leaves the result terminated even when readString stores nothing.
    std::memset(text, 0, sizeof(wchar_t) * size_t(capacity));
    auto *b = static_cast<uint8_t *>(block);
    return readString(b, b[indexOffset], text, capacity);
}

// Non-empty text reuses the slot already indexed, or else takes the first free one. Empty text
// sets the index to 0 and frees the slot. Empty text with an index of 0 changes nothing.
int32_t setDeviceString(void *block, uint32_t indexOffset, const wchar_t *text)
{
    if (!block)
        return E_FAIL;
    if (!text)
        return E_POINTER;
    auto *b = static_cast<uint8_t *>(block);
    bool empty = true;
    const std::vector<uint16_t> units = toUtf16(text, &empty);
    uint32_t index = b[indexOffset];
    if (!empty) {
        if (!validIndex(index)) {
            index = firstFreeSlot(b);
            // With every slot taken, this fails before any byte of the block has changed.
            if (index == 0)
                return FIC_IMAGE_FAIL;
        }
        b[indexOffset] = uint8_t(index);
        // The index byte lies inside the summed device descriptor, so its checksum must be
        // refreshed.
        updateDeviceChecksum(b);
        writeSlot(b, index, units);
    } else if (index != 0) {
        b[indexOffset] = 0;
        updateDeviceChecksum(b);
        // An index of 16 or more is only reset to 0; there is no slot to clear.
        if (validIndex(index))
            clearSlot(b, index);
    }
    return S_OK;
}

// Finds the first interface association of a function class in a
// configuration set: 1 found (at *at), 0 absent, -1 when the set cannot be
// walked.
int findAssociation(const std::vector<uint8_t> &set, uint8_t functionClass, size_t *at)
{
    size_t pos = 0;
    // Walks the descriptors by their leading length byte. Each step needs at least the length and
    // type bytes to remain.
    while (pos + 2 <= set.size()) {
        const uint8_t length = set[pos];
        // A zero length would never advance, so the set counts as unwalkable.
        if (length == 0)
            return -1;
        // A descriptor running past the end stops the walk as "absent", not as an error.
        if (pos + length > set.size())
            break;
        // Matches an 8-byte descriptor of type 0x0B, a USB interface association, with the wanted
        // function class in byte 4. Byte 7 holds the string index that callers use.
        if (length == 8 && set[pos + 1] == 0x0B && set[pos + 4] == functionClass) {
            *at = pos;
            return 1;
        }
        pos += length;
    }
    return 0;
}

// A missing association yields an empty string and S_OK. Only an unreadable or unwalkable
// configuration fails.
int32_t getAssociationString(void *block, uint8_t functionClass, wchar_t *text, int capacity)
{
    if (!block)
        return E_FAIL;
    if (!text)
        return E_POINTER;
    if (capacity < 1)
        return E_FAIL;
    std::memset(text, 0, sizeof(wchar_t) * size_t(capacity));
    auto *b = static_cast<uint8_t *>(block);
    std::vector<uint8_t> set;
    if (!Fic_UsbDesc_ExtractConfig(b, set))
        return FIC_IMAGE_FAIL;
    size_t at = 0;
    const int found = findAssociation(set, functionClass, &at);
    if (found < 0)
        return FIC_IMAGE_FAIL;
    if (found == 0)
        return S_OK;
    // The matched association is 8 bytes long and lies wholly inside the set, so byte 7 exists.
    return readString(b, set[at + 7], text, capacity);
}

// Packs the set and copies it over the block's configuration area, or
// changes nothing when the packed area would not fit the block.
bool storeConfig(uint8_t *block, const std::vector<uint8_t> &set)
{
    std::vector<uint8_t> area;
    if (!Fic_UsbDesc_PackConfig(set, blockVersion(block), area))
        return false;
    // For example, a 150-byte set packed for a version other than 1.00 is 192 bytes, so it must
    // fit up to 0x1000 + 192 = 0x10C0 within blockExtent.
    if (kConfigArea + area.size() > blockExtent(block))
        return false;
    std::memcpy(block + kConfigArea, area.data(), area.size());
    return true;
}

// Unlike device strings, the association must already exist. A missing one fails rather than being
// created.
int32_t setAssociationString(void *block, uint8_t functionClass, const wchar_t *text)
{
    if (!block)
        return E_FAIL;
    if (!text)
        return E_POINTER;
    auto *b = static_cast<uint8_t *>(block);
    std::vector<uint8_t> set;
    if (!Fic_UsbDesc_ExtractConfig(b, set))
        return FIC_IMAGE_FAIL;
    size_t at = 0;
    if (findAssociation(set, functionClass, &at) != 1)
        return FIC_IMAGE_FAIL;

    bool empty = true;
    const std::vector<uint16_t> units = toUtf16(text, &empty);
    uint32_t index = set[at + 7];
    if (!empty) {
        // Only a newly assigned index requires the configuration to be rewritten. Reusing a valid
        // index touches just the slot.
        if (!validIndex(index)) {
            index = firstFreeSlot(b);
            if (index == 0)
                return FIC_IMAGE_FAIL;
            set[at + 7] = uint8_t(index);
            // The configuration is stored before the slot is written, so a failed store leaves the
            // slot as it was.
            if (!storeConfig(b, set))
                return FIC_IMAGE_FAIL;
        }
        writeSlot(b, index, units);
    } else if (index != 0) {
        set[at + 7] = 0;
        // Clearing likewise stores the zero index first and frees the slot only after the store
        // succeeds.
        if (!storeConfig(b, set))
            return FIC_IMAGE_FAIL;
        if (validIndex(index))
            clearSlot(b, index);
    }
    return S_OK;
}

// The descriptor-block address for `index` inside an "IMAGE+" image.
int32_t imageDescAddress(const uint8_t *image, const FicImageInfo &info, uint32_t index,
                         uint32_t *address)
{
    FicPartitionTable table;
    // A full header carries the partition table at 0x300 of the image itself. Its entry for
    // `index` is the address, and an absent entry fails.
    if (info.fullHeader) {
        if (Fic_PartitionTable_Parse(image + kImagePartitionTable, &table) != S_OK
            || index >= table.count || table.entries[index] == kNoBlock)
            return FIC_IMAGE_FAIL;
        *address = table.entries[index];
        return S_OK;
    }
    // Otherwise only the first part that is mapped at address 0 and is at least 0x1000 long is
    // consulted, with its table 0x110 bytes in. The break means later parts are never tried.
    for (uint32_t i = 0; i < info.partCount; ++i) {
        const FicImagePart part = imagePart(image, i);
        if (part.address != 0 || part.size < 0x1000)
            continue;
        if (Fic_PartitionTable_Parse(image + part.offset + kBootPartitionTable, &table) == S_OK
            && index < table.count && table.entries[index] != kNoBlock) {
            *address = table.entries[index];
            return S_OK;
        }
        break;
    }
    // Without a usable table, a fixed address per chip value is used, and only for index 0.
    switch (info.chip) {
    case 0x760:
        *address = 0x20000;
        break;
    case 0x176:
    case 0x762:
    case 0xC76:
        *address = 0x22000;
        break;
    default:
        return FIC_IMAGE_FAIL;
    }
    return index == 0 ? S_OK : FIC_IMAGE_FAIL;
}

// The little-endian 16-bit identifiers of the device descriptor.
int32_t getDeviceWord(void *block, uint32_t offset, unsigned short *value)
{
    if (!block)
        return E_FAIL;
    if (!value)
        return E_POINTER;
    *value = le16(static_cast<const uint8_t *>(block) + offset);
    return S_OK;
}

// VID and PID lie inside the summed device descriptor, so each write refreshes its checksum.
int32_t setDeviceWord(void *block, uint32_t offset, unsigned short value)
{
    if (!block)
        return E_FAIL;
    auto *b = static_cast<uint8_t *>(block);
    putLe16(b + offset, value);
    updateDeviceChecksum(b);
    return S_OK;
}

} // namespace

// Version 1.00 adds big-endian words with wraparound and inverts the total: words 0x0001 and
// 0x0002 give ~0x0003 = 0xFFFC. Every other version defers to onesComplementSum16.
uint16_t descSum(const uint8_t *bytes, size_t words, uint16_t version)
{
    if (version == kVersion100) {
        uint16_t sum = 0;
        for (size_t i = 0; i < words; ++i)
            sum = uint16_t(sum + be16(bytes + 2 * i));
        return uint16_t(~sum);
    }
    return onesComplementSum16(bytes, words, true);
}

int32_t Fic_UsbDesc_Validate(const uint8_t *block, uint32_t size)
{
    // The size must cover at least the 0x1000 configuration offset plus its first ten bytes.
    if (!block || size < kConfigArea + 10)
        return FIC_IMAGE_FAIL;
    const uint16_t version = blockVersion(block);
    const uint32_t length = be16(block + 4);
    // The version must lie in 0x0100..0x0999, and the length must fit within `size`.
    if (length < 15 || length > size || version < kVersion100 || version > 0x0999)
        return FIC_IMAGE_FAIL;
    // The word at offset 0 is the checksum of the words after it up to `length`. A length of
    // 0x2000 sums 0xFFF words, bytes 2..0x1FFF. With an odd length, the last byte falls outside
    // the sum.
    if (descSum(block + 2, length / 2 - 1, version) != be16(block))
        return FIC_IMAGE_FAIL;

    // Version 1.00 has a 4-byte header before its first record, and versions from 0x0102 have an
    // 8-byte header. So the configuration descriptor starts at 0x1004 or 0x1008, and 0x0101 is
    // rejected.
    uint32_t area = kConfigArea + 4;
    if (version != kVersion100) {
        if (version < 0x0102)
            return FIC_IMAGE_FAIL;
        const uint16_t setLength = be16(block + kConfigArea + 2);
        // The word at 0x1000 must be the two's-complement negative of the set length at 0x1002, as
        // Fic_UsbDesc_PackConfig writes it. For example, a length of 150 (0x0096) pairs with
        // 0xFF6A.
        if (be16(block + kConfigArea) != uint16_t(-setLength))
            return FIC_IMAGE_FAIL;
        // An odd length rounds up to whole words, so 9 bytes give 5.
        const uint32_t words = (uint32_t(setLength) + 1) / 2;
        if (kConfigArea + 8 + 2 * words > size
            || onesComplementSum16(block + kConfigArea + 8, words, true)
                   != be16(block + kConfigArea + 4))
            return FIC_IMAGE_FAIL;
        area = kConfigArea + 8;
    }
    // The device descriptor must start with length 18 and type 1, and the configuration with
    // length 9 and type 2, as USB device and configuration descriptors do.
    if (block[kDeviceDescriptor] != 0x12 || block[kDeviceDescriptor + 1] != 0x01)
        return FIC_IMAGE_FAIL;
    if (block[area] != 9 || block[area + 1] != 2)
        return FIC_IMAGE_FAIL;
    return S_OK;
}

// Copies the configuration set out of the block. Its size is the total length in bytes 2 and 3 of
// the configuration descriptor, read little-endian.
bool Fic_UsbDesc_ExtractConfig(const uint8_t *block, std::vector<uint8_t> &set)
{
    const uint32_t extent = blockExtent(block);
    try {
        if (blockVersion(block) == kVersion100) {
            // These are bytes 2 and 3 of the first record's data.
            const uint32_t length = le16(block + kConfigArea + 6);
            // A 150-byte set spans (150 + 63) / 64 = 3 records, with the last carrying 150 − 128 =
            // 22 bytes.
            const uint32_t records = (length + kRecordData - 1) / kRecordData;
            // Three records need 4 + 3 × 66 = 202 bytes from 0x1000, all within blockExtent.
            if (kConfigArea + 4 + uint64_t(records) * kRecordSize > extent)
                return false;
            set.resize(length);
            for (uint32_t r = 0; r < records; ++r) {
                const uint32_t chunk = length - r * kRecordData < kRecordData
                                           ? length - r * kRecordData
                                           : kRecordData;
                // Skips each record's two checksum bytes. Record checksums are not checked here.
                std::memcpy(set.data() + r * kRecordData, block + kConfigArea + 4 + r * kRecordSize,
                            chunk);
            }
        } else {
            // The length sits 2 bytes into the set, past the 8-byte header.
            const uint32_t length = le16(block + kConfigArea + 8 + 2);
            if (kConfigArea + 8 + length > extent)
                return false;
            set.assign(block + kConfigArea + 8, block + kConfigArea + 8 + length);
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// Builds the area that Fic_UsbDesc_ExtractConfig reads back. Version 1.00 gets a 4-byte header
// with 66-byte records; other versions get an 8-byte header with the set padded to a multiple of
// 64.
bool Fic_UsbDesc_PackConfig(const std::vector<uint8_t> &set, uint16_t version,
                            std::vector<uint8_t> &area)
{
    // The length has to fit the 16-bit header field.
    if (set.size() > 0xFFFF)
        return false;
    const uint16_t length = uint16_t(set.size());
    try {
        if (version == kVersion100) {
            // A 150-byte set gives 3 records and a 202-byte area. Zeros pad the last record, and
            // each record's checksum covers all 32 data words, padding included.
            const uint32_t records = (length + kRecordData - 1) / kRecordData;
            area.assign(4 + records * kRecordSize, 0);
            for (uint32_t r = 0; r < records; ++r) {
                uint8_t *record = area.data() + 4 + r * kRecordSize;
                const uint32_t chunk =
                    length - r * kRecordData < kRecordData ? length - r * kRecordData : kRecordData;
                std::memcpy(record, set.data() + r * kRecordData, chunk);
                putBe16(record + kRecordData, descSum(record, kRecordData / 2, kVersion100));
            }
        } else {
            // 8 header bytes plus the set, rounded up to 64: a 150-byte set gives (158 + 63) / 64
            // × 64 = 192.
            const uint32_t total = (8 + uint32_t(length) + 63) / 64 * 64;
            area.assign(total, 0);
            std::memcpy(area.data() + 8, set.data(), length);
            // An odd last byte is summed together with the zero pad after it. Bytes 6 and 7 stay
            // zero.
            putBe16(area.data() + 4, onesComplementSum16(area.data() + 8, (length + 1u) / 2, true));
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    // Both layouts start with the negated length and then the length, e.g. 0xFF6A and 0x0096 for
    // 150.
    putBe16(area.data(), uint16_t(-length));
    putBe16(area.data() + 2, length);
    return true;
}

} // namespace fic

using namespace fic;

extern "C" {

// Recomputes the block checksum at offset 0 over the same span that Fic_UsbDesc_Validate checks.
// The setters below refresh only the device and slot checksums, never this one.
FIC_API int32_t Fic_UsbDescFlash_CheckSet(void *block)
{
    if (!block)
        return E_FAIL;
    auto *b = static_cast<uint8_t *>(block);
    const uint32_t length = be16(b + 4);
    // Outside the format's bounds the sum would run past the block.
    if (length < 15 || length > kDescBlockMaxLength)
        return FIC_IMAGE_FAIL;
    putBe16(b, descSum(b + 2, length / 2 - 1, blockVersion(b)));
    return S_OK;
}

// Returns in *block a pointer into `image` itself, not a copy. It lives only as long as the image,
// and edits through it change the image.
FIC_API int32_t Fic_Firmware_ToFlashUsbDesc(void *image, int image_size, void **block,
                                            unsigned int index)
{
    if (!image || !block)
        return E_POINTER;
    FicImageInfo info;
    if (Fic_Image_Inspect(image, image_size, &info) != S_OK || info.raw)
        return FIC_IMAGE_FAIL;
    auto *p = static_cast<uint8_t *>(image);
    uint32_t address = 0;
    if (imageDescAddress(p, info, index, &address) != S_OK)
        return FIC_IMAGE_FAIL;
    for (uint32_t i = 0; i < info.partCount; ++i) {
        const FicImagePart part = imagePart(image, i);
        // Picks the first part that holds all kDescBlockSize bytes from `address`. The 64-bit sums
        // keep address + size from wrapping.
        if (part.address > address
            || uint64_t(address) + kDescBlockSize > uint64_t(part.address) + part.size)
            continue;
        // Maps the flash address to an image offset: a part at address 0x20000 stored at offset
        // 0x400 maps 0x22000 to 0x2400.
        uint8_t *found = p + part.offset + (address - part.address);
        // The check is bounded by kDescBlockSize, so a block whose length field is larger is
        // rejected here.
        if (Fic_UsbDesc_Validate(found, kDescBlockSize) != S_OK)
            return FIC_IMAGE_FAIL;
        *block = found;
        return S_OK;
    }
    return FIC_IMAGE_FAIL;
}

// The VID and PID words at 0x48 and 0x4A are read with only a null check on the block.
FIC_API int32_t Fic_UsbDescFlash_GetVid(void *block, unsigned short *vid)
{
    return getDeviceWord(block, kVid, vid);
}

FIC_API int32_t Fic_UsbDescFlash_GetPid(void *block, unsigned short *pid)
{
    return getDeviceWord(block, kPid, pid);
}

FIC_API int32_t Fic_UsbDescFlash_SetVid(void *block, unsigned short vid)
{
    return setDeviceWord(block, kVid, vid);
}

FIC_API int32_t Fic_UsbDescFlash_SetPid(void *block, unsigned short pid)
{
    return setDeviceWord(block, kPid, pid);
}

FIC_API int32_t Fic_UsbDescFlash_GetMfgStr(void *block, wchar_t *text, int capacity)
{
    return getDeviceString(block, kManufacturerIndex, text, capacity);
}

FIC_API int32_t Fic_UsbDescFlash_GetProductStr(void *block, wchar_t *text, int capacity)
{
    return getDeviceString(block, kProductIndex, text, capacity);
}

FIC_API int32_t Fic_UsbDescFlash_GetUsbSnStr(void *block, wchar_t *text, int capacity)
{
    return getDeviceString(block, kSerialIndex, text, capacity);
}

// The video and audio strings belong to the first interface association of class 0x0E or 0x01, not
// to the device descriptor.
FIC_API int32_t Fic_UsbDescFlash_GetUsbVideoIadStr(void *block, wchar_t *text, int capacity)
{
    return getAssociationString(block, kVideoClass, text, capacity);
}

FIC_API int32_t Fic_UsbDescFlash_GetUsbAudioIadStr(void *block, wchar_t *text, int capacity)
{
    return getAssociationString(block, kAudioClass, text, capacity);
}

FIC_API int32_t Fic_UsbDescFlash_SetMfgStr(void *block, const wchar_t *text)
{
    return setDeviceString(block, kManufacturerIndex, text);
}

FIC_API int32_t Fic_UsbDescFlash_SetProductStr(void *block, const wchar_t *text)
{
    return setDeviceString(block, kProductIndex, text);
}

FIC_API int32_t Fic_UsbDescFlash_SetUsbSnStr(void *block, const wchar_t *text)
{
    return setDeviceString(block, kSerialIndex, text);
}

FIC_API int32_t Fic_UsbDescFlash_SetUsbVideoIadStr(void *block, const wchar_t *text)
{
    return setAssociationString(block, kVideoClass, text);
}

FIC_API int32_t Fic_UsbDescFlash_SetUsbAudioIadStr(void *block, const wchar_t *text)
{
    return setAssociationString(block, kAudioClass, text);
}

} // extern "C"
