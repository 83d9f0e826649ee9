// Firmware images, the RAM loaders, the transfer protocol and the upgrade.
#include "fic_internal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>

namespace fic {

namespace {

// Little-endian words a raw image must hold at offsets 0 and 8, with zero at offset 4.
constexpr uint32_t kRawMagic0 = 0xEFF71008u;
constexpr uint32_t kRawMagic8 = 0x41800104u;
// Offset of the raw image's record. Its first byte must be 0x01 and its second at most 0x99. Its
// big-endian word at +2 must be at most 0x400, and its big-endian word at +4 is the version.
constexpr uint32_t kRawRecord = 0x14000;
// The part table of an "IMAGE+" image starts at byte 60. Each 12-byte entry holds the
// little-endian address, offset and size.
constexpr uint32_t kPartTable = 60;
constexpr uint32_t kPartEntrySize = 12;
// The image checksum adds the little-endian 32-bit words from this offset on; offset 8 holds the
// result.
constexpr uint32_t kImageChecksumStart = 12;
// Start of the firmware record inside the 0x400-byte header, which Fic_Firmware_CheckSet rebuilds
// up to offset 0x354.
constexpr uint32_t kFirmwareRecord = 0x340;
constexpr uint8_t kImageMagic[7] = {'I', 'M', 'A', 'G', 'E', '+', '\0'};

// The exact loader file size in bytes, and the zero-padded size the loader part takes in the list.
struct LoaderSize
{
    uint32_t chip;
    uint32_t bytes;
    uint32_t padded;
};

// There is one entry per chip code. Fic_Loader_Add fails for a code that is not listed here.
constexpr LoaderSize kLoaders[] = {
    {0x176, 7468, 8192},
    {0x760, 9251, 10240},
    {0x762, 9684, 10240},
    {0xC76, 7534, 8192},
};

// An empty value means the folder that holds the library itself.
std::string g_loaderFolder;

// dladdr on this function's own address gives the path of the loaded library, and its directory
// part is returned. A path without a slash, or a failed dladdr, gives ".".
std::string loaderFolder()
{
    if (!g_loaderFolder.empty())
        return g_loaderFolder;
    // Loaders ship beside the library.
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void *>(&loaderFolder), &info) && info.dli_fname) {
        std::string path = info.dli_fname;
        const size_t slash = path.rfind('/');
        return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    }
    return ".";
}

void storeProgress(FicUpgradeContext *list)
{
    if (!list->progress)
        return;
    // The ratio of done to total. For example, 3000 of 12000 bytes stores 0.25, and a total of 0
    // stores 0.
    const double ratio = list->total ? double(list->done) / double(list->total) : 0.0;
    // The store is atomic, so another thread polling the caller's float never sees a torn value.
    std::atomic_ref<float>(*list->progress).store(float(ratio), std::memory_order_relaxed);
}

void addDone(FicUpgradeContext *list, uint32_t bytes)
{
    list->done += bytes;
    storeProgress(list);
}

// A wrapping sum of the 32-bit words from offset 12, then complemented. Trailing bytes that do not
// fill a word are not counted.
uint32_t imageChecksum(const uint8_t *image, uint32_t size)
{
    uint32_t sum = 0;
    for (uint32_t at = kImageChecksumStart; at + 4 <= size; at += 4)
        sum += le32(image + at);
    return ~sum;
}

// Opens the transfer of a part to or from the device: its block length into
// block, then the start and the command naming the part's padded size.
int32_t startPartTransfer(FicUpgradeContext *list, const FicPart &part, uint8_t command, uint32_t *block)
{
    *block = dataBlockLength(list->filter, list->node);
    // An unusable block length gives E_UNEXPECTED here, where the flash functions give E_FAIL.
    if (*block == 0)
        return E_UNEXPECTED;
    const int32_t result = Fic_Xfer_Start(list->filter, list->node);
    if (result < 0)
        return result;
    // The command names the part's size rounded up to whole blocks.
    return Fic_Xfer_Command(list->filter, list->node, command, part.address, paddedLength(part.size, *block));
}

} // namespace

uint32_t paddedLength(uint32_t size, uint32_t block)
{
    // Rounds up to a multiple of block, which must be nonzero. For example, 5000 with 512-byte
    // blocks gives 5120. The 64-bit sum keeps size + block - 1 from wrapping.
    return uint32_t((uint64_t(size) + block - 1) / block * block);
}

uint32_t dataBlockLength(FicFilter *filter, int node)
{
    uint32_t length = 0;
    // A failed query, a zero length or a length over 0x7FFFFFFF all give 0, which callers treat as
    // "no transfer possible".
    if (Fic_Xu_QueryLength(filter, node, FIC_SEL_XFER_DATA, &length) != S_OK || length == 0
        || length > 0x7FFFFFFFu)
        return 0;
    return length;
}

int32_t openAndReadMode(FicFilter *filter, int node, uint16_t *mode)
{
    // Only a negative open result stops here. Any other value goes on to the mode read.
    const int32_t opened = Fic_Xu_Open(filter, node);
    if (opened < 0)
        return opened;
    return Fic_Reg_Read(filter, node, FIC_REG_MODE, mode);
}

void setLoaderFolder(const std::string &folder)
{
    g_loaderFolder = folder;
}

uint16_t onesComplementSum16(const uint8_t *bytes, size_t words, bool bigEndian)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < words; ++i) {
        sum += bigEndian ? be16(bytes + 2 * i) : le16(bytes + 2 * i);
        // Each carry is folded back at once (end-around carry), so 0xFFFF + 0x0002 becomes 0x0002.
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return uint16_t(sum);
}

void FicUpgradeContext::clear()
{
    // Every slot is reset, not only the first count slots, so the list can be refilled from slot
    // 0.
    for (uint32_t i = 0; i < kMaxParts; ++i) {
        std::free(parts[i].data);
        parts[i] = FicPart{};
    }
    count = 0;
}

int32_t Fic_Image_Inspect(const void *image, int64_t size, FicImageInfo *info)
{
    *info = FicImageInfo{};
    // A null image or a negative size is reported as neither format.
    if (!image || size < 0)
        return FIC_IMAGE_UNKNOWN;
    const auto *p = static_cast<const uint8_t *>(image);
    const uint64_t length = uint64_t(size);

    // The 7-byte mark "IMAGE+" with its terminating NUL selects the part-table format.
    if (length >= sizeof kImageMagic && std::memcmp(p, kImageMagic, sizeof kImageMagic) == 0) {
        if (length < kPartTable)
            return FIC_IMAGE_FAIL;
        // The part count at offset 20 may be at most 16, and the whole table must lie inside the
        // image.
        const uint32_t count = le32(p + 20);
        if (count > kMaxParts || kPartTable + uint64_t(count) * kPartEntrySize > length)
            return FIC_IMAGE_FAIL;
        bool full = true;
        for (uint32_t i = 0; i < count; ++i) {
            const FicImagePart part = imagePart(image, i);
            // Each part's data must end inside the image. The sum is taken in 64 bits so that
            // offset + size cannot wrap.
            if (uint64_t(part.offset) + part.size > length)
                return FIC_IMAGE_FAIL;
            // fullHeader holds only if every part starts at or after 0x400, which leaves the
            // header free for the firmware record. With no parts it stays true, and the image must
            // then hold 0x400 bytes.
            if (part.offset < kFullHeaderSize)
                full = false;
        }
        if (full && length < kFullHeaderSize)
            return FIC_IMAGE_FAIL;
        const uint32_t chipField = le32(p + 12);
        info->fullHeader = full;
        // A chip field of 0x1000 or more is shifted right by 4, so 0x7620 gives 0x762. Smaller
        // values are used as they are.
        info->chip = chipField >= 0x1000 ? chipField >> 4 : chipField;
        info->version = le32(p + 16);
        info->partCount = count;
        return S_OK;
    }

    // A raw image must hold at least 0x14400 bytes, the three marker words and a plausible record
    // at 0x14000.
    if (length >= kRawImageMinSize && le32(p) == kRawMagic0 && le32(p + 4) == 0
        && le32(p + 8) == kRawMagic8 && p[kRawRecord] == 0x01 && p[kRawRecord + 1] <= 0x99
        && be16(p + kRawRecord + 2) <= 0x400) {
        info->raw = true;
        // A raw image always reports chip 0x761, whatever it holds.
        info->chip = 0x761;
        info->version = be16(p + kRawRecord + 4);
        return S_OK;
    }
    return FIC_IMAGE_UNKNOWN;
}

FicImagePart imagePart(const void *image, uint32_t index)
{
    // No bounds check is done here: index must be below the count that Fic_Image_Inspect accepted.
    const uint8_t *entry = static_cast<const uint8_t *>(image) + kPartTable + index * kPartEntrySize;
    return {le32(entry), le32(entry + 4), le32(entry + 8)};
}

int32_t Fic_Image_ParseHeader(const void *image, int size, uint32_t *version, uint32_t *chip)
{
    FicImageInfo info;
    const int32_t result = Fic_Image_Inspect(image, size, &info);
    if (result != S_OK)
        return result;
    if (version)
        *version = info.version;
    if (chip)
        *chip = info.chip;
    return S_OK;
}

int32_t Fic_Loader_Add(FicUpgradeContext *list, uint32_t chip)
{
    // The loader must take slot 0, so the list has to be empty.
    if (!list || list->count != 0)
        return E_FAIL;
    const LoaderSize *size = nullptr;
    for (const LoaderSize &loader : kLoaders) {
        if (loader.chip == chip)
            size = &loader;
    }
    if (!size)
        return E_FAIL;

    // Only the chip family's own loader may run on a chip: without its file
    // there is no loader.
    char name[64];
    // For example, chip 0x762 gives "/fic760x_loader_762.bin" inside the loader folder.
    std::snprintf(name, sizeof name, "/fic760x_loader_%x.bin", unsigned(chip));
    const std::string path = loaderFolder() + name;
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return E_FAIL;
    // calloc zero-fills the buffer, so the bytes past the file size up to the padded size are
    // zero.
    auto *data = static_cast<uint8_t *>(std::calloc(size->padded, 1));
    if (!data) {
        std::fclose(file);
        return E_OUTOFMEMORY;
    }
    const size_t read = std::fread(data, 1, size->bytes, file);
    // A file one byte too long is rejected, just as a short read is.
    const bool longer = std::fgetc(file) != EOF;
    std::fclose(file);
    if (read != size->bytes || longer) {
        std::free(data);
        return E_FAIL;
    }
    // The loader goes to address 0 with its padded size and is never verified.
    list->parts[0] = FicPart{0, size->padded, data, FIC_PART_RAM_LOADER, 0};
    list->count = 1;
    return S_OK;
}

int32_t Fic_Image_BuildParts(FicUpgradeContext *list, const void *image, int size, uint32_t chip,
                             bool bootRom)
{
    FicImageInfo info;
    // Any inspection error becomes FIC_IMAGE_FAIL here.
    if (Fic_Image_Inspect(image, size, &info) != S_OK)
        return FIC_IMAGE_FAIL;
    const auto *p = static_cast<const uint8_t *>(image);
    // A chip in boot-ROM mode needs its RAM loader sent ahead of the flash parts.
    if (bootRom && Fic_Loader_Add(list, chip) != S_OK) {
        list->clear();
        return FIC_IMAGE_FAIL;
    }

    // Each part's bytes are copied, so the list does not depend on the caller's image. A
    // zero-length part gets null data. Every part takes the list's verify setting.
    auto append = [&](uint32_t address, const uint8_t *data, uint32_t length) -> int32_t {
        if (list->count >= kMaxParts)
            return E_FAIL;
        uint8_t *copy = nullptr;
        if (length) {
            copy = static_cast<uint8_t *>(std::malloc(length));
            if (!copy)
                return FIC_IMAGE_FAIL;
            std::memcpy(copy, data, length);
        }
        list->parts[list->count++] = FicPart{address, length, copy, FIC_PART_FLASH,
                                             uint8_t(list->verify ? 1 : 0)};
        return S_OK;
    };

    int32_t result = S_OK;
    if (info.raw) {
        // A raw image is flashed whole as a single part at address 0.
        result = append(0, p, uint32_t(size));
    } else {
        for (uint32_t i = 0; i < info.partCount && result == S_OK; ++i) {
            const FicImagePart part = imagePart(image, i);
            result = append(part.address, p + part.offset, part.size);
        }
    }
    // Any failure frees every copy made so far, the loader included.
    if (result != S_OK)
        list->clear();
    return result;
}

int32_t Fic_Image_ArrangeBootBlock(FicUpgradeContext *list)
{
    // Looks for the first flash part at address 0 that has data. Without one the list is left as
    // it is.
    uint32_t boot = list->count;
    for (uint32_t i = 0; i < list->count; ++i) {
        const FicPart &part = list->parts[i];
        if (part.kind == FIC_PART_FLASH && part.address == 0 && part.data) {
            boot = i;
            break;
        }
    }
    if (boot == list->count)
        return S_OK;

    // A boot part larger than 64 KiB needs one more slot for its tail, in addition to the slot the
    // moved boot block takes.
    const bool split = list->parts[boot].size > kBootBlockSize;
    if (list->count + 1 + (split ? 1 : 0) > kMaxParts)
        return E_FAIL;

    auto *blank = static_cast<uint8_t *>(std::malloc(kBootBlockSize));
    if (!blank)
        return FIC_IMAGE_FAIL;
    std::memset(blank, 0xFF, kBootBlockSize);

    if (split) {
        FicPart &part = list->parts[boot];
        // For example, a 0x18000-byte boot part yields a 0x8000-byte tail at 0x10000 appended to
        // the list, and the boot part shrinks to 0x10000 bytes.
        const uint32_t rest = part.size - kBootBlockSize;
        auto *tail = static_cast<uint8_t *>(std::malloc(rest));
        if (!tail) {
            std::free(blank);
            return FIC_IMAGE_FAIL;
        }
        std::memcpy(tail, part.data + kBootBlockSize, rest);
        list->parts[list->count++] = FicPart{kBootBlockSize, rest, tail, FIC_PART_FLASH, part.verify};
        part.size = kBootBlockSize;
    }

    // The real boot block goes last; the blank block takes the first flash
    // slot, so an interrupted upgrade leaves the chip in its boot ROM.
    list->parts[list->count++] = list->parts[boot];
    // A RAM loader in slot 0 stays first.
    const uint32_t firstFlash =
        list->count > 0 && list->parts[0].kind == FIC_PART_RAM_LOADER ? 1 : 0;
    // The parts between the first flash slot and the old boot slot move one place up, into the
    // slot whose part was copied to the end.
    for (uint32_t i = boot; i > firstFlash; --i)
        list->parts[i] = list->parts[i - 1];
    // The blank part is 64 KiB of 0xFF at address 0. For example, [loader, boot, A] becomes
    // [loader, blank, A, boot].
    list->parts[firstFlash] = FicPart{0, kBootBlockSize, blank, FIC_PART_FLASH, 0};
    return S_OK;
}

int32_t Fic_Xfer_Start(FicFilter *filter, int node)
{
    const uint8_t code = FIC_CODE_XFER_START;
    return Fic_Xu_Set(filter, node, FIC_SEL_XFER_START, &code, 1);
}

int32_t Fic_Xfer_End(FicFilter *filter, int node)
{
    const uint8_t code = FIC_CODE_XFER_END;
    return Fic_Xu_Set(filter, node, FIC_SEL_XFER_END, &code, 1);
}

int32_t Fic_Xfer_Command(FicFilter *filter, int node, uint8_t command, uint32_t address,
                         uint32_t length)
{
    // The record holds the command byte, the big-endian address and length, and the complement of
    // the sum of those nine bytes. For example, command 2, address 0 and length 0x1000 add to
    // 0x12, which gives 0xED.
    uint8_t record[FIC_XFER_COMMAND_SIZE];
    record[0] = command;
    putBe32(record + 1, address);
    putBe32(record + 5, length);
    uint8_t sum = 0;
    for (int i = 0; i < 9; ++i)
        sum = uint8_t(sum + record[i]);
    record[9] = uint8_t(~sum);
    return Fic_Xu_Set(filter, node, FIC_SEL_XFER_COMMAND, record, sizeof record);
}

int32_t Fic_Part_Write(FicUpgradeContext *list, uint32_t index)
{
    const FicPart &part = list->parts[index];
    // A part without data, such as a zero-length one, cannot be sent.
    if (!list->filter || !part.data)
        return E_HANDLE;
    uint32_t block = 0;
    int32_t result = startPartTransfer(list, part, uint8_t(part.kind), &block);
    if (result < 0)
        return result;
    // A short pause between the command and the first data block.
    sleepMs(2);

    auto *buffer = static_cast<uint8_t *>(std::malloc(block));
    if (!buffer)
        return E_OUTOFMEMORY;
    for (uint32_t sent = 0; sent < part.size;) {
        const uint32_t chunk = part.size - sent < block ? part.size - sent : block;
        std::memcpy(buffer, part.data + sent, chunk);
        // The last block is padded with zeros, whereas Fic_Flash_Write pads with 0xFF.
        if (chunk < block)
            std::memset(buffer + chunk, 0, block - chunk);
        result = Fic_Xu_Set(list->filter, list->node, FIC_SEL_XFER_DATA, buffer, block);
        if (result < 0) {
            std::free(buffer);
            return result;
        }
        sent += chunk;
        // Progress counts only the part's real bytes, not the padding.
        addDone(list, chunk);
    }
    std::free(buffer);
    return Fic_Xfer_End(list->filter, list->node);
}

int32_t Fic_Part_Verify(FicUpgradeContext *list, uint32_t index)
{
    const FicPart &part = list->parts[index];
    // Loader and unverified parts count as done without being read, so the verify pass still
    // reaches a ratio of 1.
    if (part.kind == FIC_PART_RAM_LOADER || !part.verify) {
        addDone(list, part.size);
        return S_OK;
    }
    if (!list->filter || !part.data)
        return E_HANDLE;
    uint32_t block = 0;
    int32_t result = startPartTransfer(list, part, uint8_t(part.kind | FIC_XFER_READ_BACK), &block);
    if (result < 0)
        return result;

    auto *buffer = static_cast<uint8_t *>(std::malloc(block));
    if (!buffer)
        return E_OUTOFMEMORY;
    for (uint32_t checked = 0; checked < part.size;) {
        const uint32_t chunk = part.size - checked < block ? part.size - checked : block;
        result = Fic_Xu_Get(list->filter, list->node, FIC_SEL_XFER_DATA, buffer, block);
        if (result < 0) {
            std::free(buffer);
            return result;
        }
        // Only the part's own bytes of each block are compared. A mismatch gives E_UNEXPECTED.
        if (std::memcmp(buffer, part.data + checked, chunk) != 0) {
            std::free(buffer);
            return E_UNEXPECTED;
        }
        checked += chunk;
        addDone(list, chunk);
    }
    std::free(buffer);
    return Fic_Xfer_End(list->filter, list->node);
}

int32_t Fic_Parts_Run(FicUpgradeContext *list)
{
    // Steps: 8 when running starts, 100+i while writing part i, 300+i while verifying it, and 500
    // at the end.
    setStep(8);
    // total and done are reset for each pass, so progress runs from 0 to 1 while writing and again
    // while verifying.
    auto start = [list]() {
        if (!list->filter || list->count > kMaxParts)
            return false;
        list->total = 0;
        for (uint32_t i = 0; i < list->count; ++i)
            list->total += list->parts[i].size;
        list->done = 0;
        storeProgress(list);
        return true;
    };

    if (!start() || list->count == 0)
        return E_FAIL;
    for (uint32_t i = 0; i < list->count; ++i) {
        setStep(int32_t(100 + i));
        const int32_t result = Fic_Part_Write(list, i);
        if (result != S_OK)
            return result;
    }
    if (list->verify) {
        if (!start())
            return E_FAIL;
        for (uint32_t i = 0; i < list->count; ++i) {
            setStep(int32_t(300 + i));
            const int32_t result = Fic_Part_Verify(list, i);
            if (result != S_OK)
                return result;
        }
    }
    setStep(500);
    // restart is set by FIC760x_Upgrade, so this code is always sent there.
    if (list->restart) {
        // The chip restarts into its new firmware; its answer does not matter.
        const uint8_t code = FIC_CODE_RESTART;
        (void)Fic_Xu_Set(list->filter, list->node, FIC_SEL_COMMAND, &code, 1);
    }
    return S_OK;
}

} // namespace fic

using namespace fic;

extern "C" {

FIC_API int32_t FIC760x_Upgrade(FicMoniker *moniker, FicFilter *filter, int node, const void *image,
                                int image_size, unsigned char verify, float *progress)
{
    // The step value lets another thread see how far the upgrade got. A failed call leaves it at
    // the stage that failed.
    setStep(0);
    if (!moniker || !filter || !image || !progress)
        return E_POINTER;

    FicUpgradeContext list;
    list.filter = filter;
    list.node = node;
    list.progress = progress;
    list.verify = verify ? 1 : 0;
    list.restart = 1;

    setStep(1);
    uint16_t mode = 0;
    int32_t result = openAndReadMode(filter, node, &mode);
    if (result != S_OK)
        return result;

    setStep(2);
    // The mode is read a second time, and this value decides boot-ROM handling below.
    result = Fic_Reg_Read(filter, node, FIC_REG_MODE, &mode);
    if (result != S_OK)
        return result;

    setStep(3);
    uint32_t deviceChip = 0;
    result = Fic_Chip_Identify(moniker, filter, node, &deviceChip);
    if (result != S_OK)
        return result;

    setStep(4);
    uint32_t version = 0;
    uint32_t imageChip = 0;
    result = Fic_Image_ParseHeader(image, image_size, &version, &imageChip);
    if (result != S_OK)
        return result;

    setStep(5);
    // The image must be for the chip found. A raw image, always chip 0x761, only matches a device
    // identified as 0x761.
    if (imageChip != deviceChip)
        return E_FAIL;

    setStep(6);
    // A device in boot-ROM mode gets the RAM loader as its first part.
    result = Fic_Image_BuildParts(&list, image, image_size, deviceChip,
                                  mode == FIC_MODE_BOOT_ROM);
    if (result != S_OK)
        return result;

    setStep(7);
    result = Fic_Image_ArrangeBootBlock(&list);
    if (result != S_OK)
        return result;

    result = Fic_Parts_Run(&list);
    // Step 501 marks a complete upgrade.
    if (result == S_OK)
        setStep(501);
    return result;
}

FIC_API int32_t FIC760x_FW_Version_Get(const void *image, int image_size, unsigned int *version)
{
    if (!image)
        return E_POINTER;
    uint32_t found = 0;
    // Works for both formats. The version pointer may be null.
    const int32_t result = Fic_Image_ParseHeader(image, image_size, &found, nullptr);
    if (result != S_OK)
        return result;
    if (version)
        *version = found;
    return S_OK;
}

FIC_API int32_t Fic_Firmware_CheckSet(void *image, int image_size)
{
    if (!image)
        return E_POINTER;
    FicImageInfo info;
    const int32_t result = Fic_Image_Inspect(image, image_size, &info);
    if (result != S_OK)
        return result;
    // A raw image has no checksum field: offset 8 is its format marker.
    if (info.raw)
        return S_OK;
    const uint32_t size = uint32_t(image_size);
    // The checksum words from offset 12 must fill the image exactly, so its size less 12 must be a
    // multiple of 4.
    if ((size - kImageChecksumStart) % 4 != 0)
        return FIC_IMAGE_FAIL;

    auto *p = static_cast<uint8_t *>(image);
    if (info.fullHeader) {
        // The data sum covers everything after the 0x400-byte header as little-endian 16-bit
        // words, with end-around carry.
        const uint16_t data = onesComplementSum16(p + kFullHeaderSize,
                                                  (size - kFullHeaderSize) / 2, false);
        // The record is cleared and filled: the marker string with its NUL, 0x0100 at 0x34A, the
        // image size at 0x34C and the data sum at 0x350. Its own sum at 0x348 covers the nine
        // 16-bit words from 0x34A on.
        std::memset(p + kFirmwareRecord, 0, 0x354 - kFirmwareRecord);
        std::memcpy(p + kFirmwareRecord, "iFwH2", 6);
        putLe16(p + 0x34A, 0x0100);
        putLe32(p + 0x34C, size);
        putLe16(p + 0x350, data);
        putLe16(p + 0x348, onesComplementSum16(p + 0x34A, 9, false));
    }
    // The image checksum is written last, so it covers the rebuilt record. Offset 8 itself lies
    // before the summed range.
    putLe32(p + 8, imageChecksum(p, size));
    return S_OK;
}

} // extern "C"
