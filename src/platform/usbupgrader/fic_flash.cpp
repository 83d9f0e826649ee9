// Raw flash reads and writes, customer memory, the partition table and the
// USB descriptor block on the device.
#include "fic_internal.h"

#include <cstdlib>
#include <cstring>

namespace fic {

namespace {

// The flash part kind with the read-back bit set, sent as the first byte of the transfer command
// when flash is read.
constexpr uint8_t kReadFlash = FIC_XFER_READ_BACK | FIC_PART_FLASH;
// The partition table's offset within the first 1024 flash bytes, which deviceDescAddress reads
// for chips of the 0x762 family.
constexpr uint32_t kPartitionOffset = 0x110;
// The largest data length a customer memory block may declare: its 4096 bytes less the 8-byte
// header of big-endian words at offsets 0, 2, 4 and 6.
constexpr uint32_t kCustomerDataMax = kCustomerMemorySize - 8;
// Fic_Flash_Write waits kFlashWriteWaitMs for each whole kFlashWriteUnit of the padded length. For
// example, 10240 padded bytes hold 2 whole units and give a 120 ms wait, while a padded length
// under 4096 gives no wait.
constexpr uint32_t kFlashWriteUnit = 4096;
constexpr unsigned kFlashWriteWaitMs = 60;

// Where descriptor block `index` lives on the device.
int32_t deviceDescAddress(FicFilter *filter, int node, uint32_t index, uint32_t *address)
{
    // The chip-ID register, with its low 4 bits dropped, selects where the descriptor blocks are
    // stored.
    uint16_t id = 0;
    if (Fic_Reg_Read(filter, node, FIC_REG_CHIP_ID, &id) != S_OK)
        return E_FAIL;
    switch (uint32_t(id) >> 4) {
    case 0x760:
        *address = 0x20000;
        // These families store a single block at a fixed address. Any other index fails, but
        // *address has already been written.
        return index == 0 ? S_OK : E_FAIL;
    case 0x176:
        *address = 0x22000;
        return index == 0 ? S_OK : E_FAIL;
    case 0xC76:
        *address = 0x22000;
        // Chips of the 0xC76 family report 0x22000 for every index.
        return S_OK;
    case 0x762: {
        // For this family the first 1024 flash bytes are read, because they hold the partition
        // table.
        uint8_t head[1024];
        if (FIC_FlashCtrl_Read(filter, node, head, 0, sizeof head) != S_OK)
            return E_FAIL;
        FicPartitionTable table;
        // If the first 1024 flash bytes hold no valid table, the code falls back to a single block
        // at 0x22000, as for the 0x176 family.
        if (Fic_PartitionTable_Parse(head + kPartitionOffset, &table) != S_OK) {
            *address = 0x22000;
            return index == 0 ? S_OK : E_FAIL;
        }
        // An index at or beyond the table count fails. So does an entry equal to kNoBlock.
        if (index >= table.count || table.entries[index] == kNoBlock)
            return E_FAIL;
        *address = table.entries[index];
        return S_OK;
    }
    default:
        // An unknown chip fails and leaves *address untouched.
        return E_FAIL;
    }
}

// Opens the device for a flash transfer and starts it; the block length
// into block.
int32_t startFlashTransfer(FicFilter *filter, int node, uint32_t *block)
{
    // Runs the opening sequence every exchange needs. The mode value is read but not used here.
    uint16_t mode = 0;
    const int32_t result = openAndReadMode(filter, node, &mode);
    if (result != S_OK)
        return result;
    *block = dataBlockLength(filter, node);
    // A block length of 0 means selector 6 reported no usable length, so the data cannot be split
    // into blocks.
    if (*block == 0)
        return E_FAIL;
    return Fic_Xfer_Start(filter, node);
}

} // namespace

int32_t Fic_Flash_Write(FicFilter *filter, int node, const void *source, uint32_t address,
                        int length)
{
    // A negative length is rejected before it is turned into an unsigned count.
    if (!filter || length < 0)
        return E_FAIL;
    if (!source)
        return E_POINTER;
    uint32_t block = 0;
    int32_t result = startFlashTransfer(filter, node, &block);
    if (result != S_OK)
        return result;
    // The command names the length rounded up to whole blocks. For example, 5000 bytes with
    // 4096-byte blocks gives 8192.
    const uint32_t padded = paddedLength(uint32_t(length), block);
    result = Fic_Xfer_Command(filter, node, FIC_PART_FLASH, address, padded);
    if (result != S_OK)
        return result;
    // The chip erases as it goes.
    sleepMs(kFlashWriteWaitMs * (padded / kFlashWriteUnit));

    auto *buffer = static_cast<uint8_t *>(std::malloc(block));
    if (!buffer)
        return E_OUTOFMEMORY;
    const auto *data = static_cast<const uint8_t *>(source);
    int32_t failed = S_OK;
    for (uint32_t sent = 0; sent < uint32_t(length);) {
        const uint32_t chunk = uint32_t(length) - sent < block ? uint32_t(length) - sent : block;
        std::memcpy(buffer, data + sent, chunk);
        // The last block is filled with 0xFF up to its full size, because the command announced
        // whole blocks.
        if (chunk < block)
            std::memset(buffer + chunk, 0xFF, block - chunk);
        const int32_t sentResult = Fic_Xu_Set(filter, node, FIC_SEL_XFER_DATA, buffer, block);
        // Only a negative result from Fic_Xu_Set stops the loop.
        if (sentResult < 0) {
            failed = sentResult;
            break;
        }
        sent += chunk;
    }
    std::free(buffer);
    // The transfer is ended even after a failed data block. The data failure takes precedence over
    // the end result.
    const int32_t ended = Fic_Xfer_End(filter, node);
    return failed != S_OK ? failed : ended;
}

int32_t Fic_PartitionTable_Parse(const uint8_t *bytes, FicPartitionTable *table)
{
    // The table holds the little-endian mark 0x55AA, a checksum byte at 2, the entry count (1 to
    // 15) at byte 3, and then little-endian 32-bit entries from byte 4.
    if (le16(bytes) != 0x55AA)
        return FIC_IMAGE_FAIL;
    const uint8_t count = bytes[3];
    if (count < 1 || count > 15)
        return FIC_IMAGE_FAIL;
    // The checksum starts from the count and adds each entry byte of the first count entries. Any
    // carry is folded back into the low byte, so a sum of 0x110 becomes 0x01 + 0x10 = 0x11.
    uint32_t sum = count;
    for (uint32_t i = 0; i < 4u * count; ++i) {
        sum += bytes[4 + i];
        if (sum >= 0x100)
            sum = (sum >> 8) + (sum & 0xFF);
    }
    if (uint8_t(sum) != bytes[2])
        return FIC_IMAGE_FAIL;
    *table = FicPartitionTable{};
    table->count = count;
    // All 15 entries are read whatever the count is, so bytes must hold 64 bytes. Callers check an
    // index against count.
    for (uint32_t i = 0; i < 15; ++i)
        table->entries[i] = le32(bytes + 4 + 4 * i);
    return S_OK;
}

} // namespace fic

using namespace fic;

extern "C" {

FIC_API int32_t FIC_FlashCtrl_Read(FicFilter *filter, int node, void *destination,
                                   unsigned int address, int length)
{
    if (!filter || length < 0)
        return E_FAIL;
    if (!destination)
        return E_POINTER;
    uint32_t block = 0;
    int32_t result = startFlashTransfer(filter, node, &block);
    if (result != S_OK)
        return result;
    // The read-back command announces the padded length. The loop takes whole blocks but copies
    // only the requested bytes of the last one. For example, 1000 bytes with 512-byte blocks takes
    // two gets and copies 512 and 488 bytes.
    result = Fic_Xfer_Command(filter, node, kReadFlash, address,
                              paddedLength(uint32_t(length), block));
    if (result != S_OK)
        return result;

    auto *buffer = static_cast<uint8_t *>(std::malloc(block));
    if (!buffer)
        return E_OUTOFMEMORY;
    auto *out = static_cast<uint8_t *>(destination);
    result = S_OK;
    for (uint32_t done = 0; done < uint32_t(length);) {
        result = Fic_Xu_Get(filter, node, FIC_SEL_XFER_DATA, buffer, block);
        // The last Fic_Xu_Get result is returned. A length of 0 therefore returns S_OK without any
        // get.
        if (result < 0)
            break;
        const uint32_t chunk = uint32_t(length) - done < block ? uint32_t(length) - done : block;
        std::memcpy(out + done, buffer, chunk);
        done += chunk;
    }
    std::free(buffer);
    return result;
}

FIC_API int32_t Fic760x_CustomerMemory_Get(FicFilter *filter, int node, void *destination,
                                           unsigned int address)
{
    if (!destination)
        return E_POINTER;
    // The whole 4096-byte block is read into destination, so destination must hold at least that
    // many bytes.
    const int32_t result =
        FIC_FlashCtrl_Read(filter, node, destination, address, int(kCustomerMemorySize));
    if (result != S_OK)
        return result;
    const auto *p = static_cast<const uint8_t *>(destination);
    // The header word at offset 0 must equal the 16-bit complement of the wrapping sum of the
    // words at 2, 4 and 6. For example, words 1, 2 and 3 need 0xFFF9.
    if (uint16_t(~(be16(p + 2) + be16(p + 4) + be16(p + 6))) != be16(p))
        return E_FAIL;
    const uint32_t length = be16(p + 6);
    if (length > kCustomerDataMax)
        return E_FAIL;
    uint16_t sum = 0;
    // The data sum is a plain wrapping sum of length/2 big-endian words from offset 8, and an odd
    // last byte is not counted. Its complement must match the word at offset 4.
    for (uint32_t i = 0; i < length / 2; ++i)
        sum = uint16_t(sum + be16(p + 8 + 2 * i));
    return uint16_t(~sum) == be16(p + 4) ? S_OK : E_FAIL;
}

FIC_API int32_t Fic_UsbDescFlash_Get(FicFilter *filter, int node, void **block, int *block_size,
                                     unsigned int *address, unsigned int index)
{
    if (!block || !block_size)
        return E_POINTER;
    uint32_t at = 0;
    // The address is reported through *address even when a later read or check fails.
    int32_t result = deviceDescAddress(filter, node, index, &at);
    if (result != S_OK)
        return result;
    if (address)
        *address = at;

    auto *buffer = static_cast<uint8_t *>(std::malloc(kDescBlockSize));
    if (!buffer)
        return E_OUTOFMEMORY;
    if (FIC_FlashCtrl_Read(filter, node, buffer, at, int(kDescBlockSize)) != S_OK) {
        std::free(buffer);
        return E_FAIL;
    }
    const uint16_t version = be16(buffer + 2);
    const uint32_t length = be16(buffer + 4);
    // The version at offset 2 must lie between 0x0100 and 0x0999. The big-endian length at offset
    // 4 must be over 14 and at most 0x8000.
    if (version < 0x0100 || version > 0x0999 || length <= 14 || length > kDescBlockMaxLength) {
        std::free(buffer);
        return E_FAIL;
    }
    uint32_t size = kDescBlockSize;
    // A longer block is read up to a 4 KiB multiple. For example, a length of 0x2345 gives a size
    // of 0x3000, and the extra 0x1000 bytes are read from at + 0x2000.
    if (length > kDescBlockSize) {
        size = (length + 0xFFF) & ~0xFFFu;
        auto *larger = static_cast<uint8_t *>(std::realloc(buffer, size));
        if (!larger) {
            std::free(buffer);
            return E_OUTOFMEMORY;
        }
        buffer = larger;
        if (FIC_FlashCtrl_Read(filter, node, buffer + kDescBlockSize, at + kDescBlockSize,
                               int(size - kDescBlockSize))
            != S_OK) {
            std::free(buffer);
            return E_FAIL;
        }
    }
    // On success the caller owns the malloc'd buffer, and *block_size is 0x2000 or the rounded
    // length.
    if (Fic_UsbDesc_Validate(buffer, size) != S_OK) {
        std::free(buffer);
        return E_FAIL;
    }
    *block = buffer;
    *block_size = int(size);
    return S_OK;
}

FIC_API int32_t Fic_UsbDescFlash_Save(FicFilter *filter, int node, unsigned int address,
                                      void *block, int length)
{
    if (!block)
        return E_POINTER;
    // The block checksum covers the block's own length: it must lie within
    // the bytes handed in.
    const uint32_t blockLength = be16(static_cast<const uint8_t *>(block) + 4);
    if (length <= 0 || blockLength < 15 || blockLength > uint32_t(length))
        return E_FAIL;
    // Fic_UsbDescFlash_CheckSet is called on the caller's own block before the write, and its
    // result is not checked.
    Fic_UsbDescFlash_CheckSet(block);
    // All length bytes are written at the address given. The last block is padded with 0xFF.
    return Fic_Flash_Write(filter, node, block, address, length);
}

} // extern "C"
