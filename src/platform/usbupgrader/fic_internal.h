// Operations shared by the parts of the upgrade library. Not exported.
#pragma once

#include "fic_protocol.h"
#include "usbupgrader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fic {

constexpr int32_t S_OK = 0;
constexpr int32_t E_POINTER = int32_t(0x80004003u);
constexpr int32_t E_FAIL = int32_t(0x80004005u);
constexpr int32_t E_UNEXPECTED = int32_t(0x8000FFFFu);
constexpr int32_t E_HANDLE = int32_t(0x80070006u);
constexpr int32_t E_OUTOFMEMORY = int32_t(0x8007000Eu);
constexpr int32_t CO_E_INIT_MEMORY_ALLOCATOR = int32_t(0x80004008u);
constexpr int32_t ERROR_MORE_DATA_HRESULT = int32_t(0x800700EAu);
constexpr int32_t FIC_IMAGE_FAIL = -1;
constexpr int32_t FIC_IMAGE_UNKNOWN = -2;
constexpr int32_t FIC_PATH_NO_VID = -13;
constexpr int32_t FIC_PATH_NO_PID = -14;

constexpr int32_t kDllVersion = 322;
constexpr uint32_t kMaxParts = 16;
constexpr uint32_t kBootBlockSize = 0x10000;
constexpr uint32_t kFullHeaderSize = 0x400;
constexpr uint32_t kRawImageMinSize = 0x14400;
constexpr size_t kDevicePathChars = 256;

// Test seams: the folder the RAM loaders are read from (empty: beside the
// library) and the wait between transfer steps.
void setLoaderFolder(const std::string &folder);
using SleepFn = void (*)(unsigned milliseconds);
void setSleep(SleepFn sleep);
void sleepMs(unsigned milliseconds);

// Step variable, written and read without tearing.
void setStep(int32_t step);
int32_t step();

// ---------------------------------------------------------------------------
// Extension-unit access and chip identification.

int32_t Fic_Xu_Set(FicFilter *filter, int node, uint32_t selector, const void *data,
                   uint32_t length);
int32_t Fic_Xu_Get(FicFilter *filter, int node, uint32_t selector, void *data,
                   uint32_t length);
int32_t Fic_Xu_QueryLength(FicFilter *filter, int node, uint32_t selector, uint32_t *length);
int32_t Fic_Xu_Open(FicFilter *filter, int node);
int32_t Fic_Reg_Read(FicFilter *filter, int node, uint16_t index, uint16_t *value);
// Sends one mailbox request; on success `answer` holds the L bytes read back.
int32_t Fic_Mailbox_Request(FicFilter *filter, int node, uint16_t code,
                            std::vector<uint8_t> &answer);
int32_t Fic_Chip_Identify(FicMoniker *moniker, FicFilter *filter, int node, uint32_t *chip);

// The chip codes the library knows.
bool isKnownChip(uint32_t chip);

// ---------------------------------------------------------------------------
// Firmware images and transfers.

struct FicPart
{
    uint32_t address = 0;
    uint32_t size = 0;
    uint8_t *data = nullptr; // owned by the list
    uint32_t kind = 0;
    uint8_t verify = 0;
};

struct FicUpgradeContext
{
    FicUpgradeContext() = default;
    FicUpgradeContext(const FicUpgradeContext &) = delete;
    FicUpgradeContext &operator=(const FicUpgradeContext &) = delete;
    ~FicUpgradeContext() { clear(); }

    void clear(); // frees every part copy and empties the list

    FicFilter *filter = nullptr;
    int node = 0;
    float *progress = nullptr;
    uint32_t total = 0;
    uint32_t done = 0;
    uint8_t verify = 0;
    uint8_t restart = 0;
    uint32_t count = 0;
    FicPart parts[kMaxParts];
};

// Layout of a firmware image, checked whole before anything is read from it.
struct FicImageInfo
{
    bool raw = false;
    bool fullHeader = false;
    uint32_t chip = 0;
    uint32_t version = 0;
    uint32_t partCount = 0;
};

// Checks an image and describes it: 0, -1 (malformed "IMAGE+" image) or
// -2 (neither format).
int32_t Fic_Image_Inspect(const void *image, int64_t size, FicImageInfo *info);
int32_t Fic_Image_ParseHeader(const void *image, int size, uint32_t *version, uint32_t *chip);

// Reads entry i of an "IMAGE+" part table (the image must have been inspected).
struct FicImagePart
{
    uint32_t address;
    uint32_t offset;
    uint32_t size;
};
FicImagePart imagePart(const void *image, uint32_t index);

int32_t Fic_Loader_Add(FicUpgradeContext *list, uint32_t chip);
int32_t Fic_Image_BuildParts(FicUpgradeContext *list, const void *image, int size, uint32_t chip,
                             bool bootRom);
int32_t Fic_Image_ArrangeBootBlock(FicUpgradeContext *list);
int32_t Fic_Xfer_Start(FicFilter *filter, int node);
int32_t Fic_Xfer_End(FicFilter *filter, int node);
int32_t Fic_Xfer_Command(FicFilter *filter, int node, uint8_t command, uint32_t address,
                         uint32_t length);
// The opening sequence followed by the mode read every exchange starts with.
int32_t openAndReadMode(FicFilter *filter, int node, uint16_t *mode);
// The data-block length of selector 6, or 0 when it is unusable.
uint32_t dataBlockLength(FicFilter *filter, int node);
uint32_t paddedLength(uint32_t size, uint32_t block);

int32_t Fic_Part_Write(FicUpgradeContext *list, uint32_t index);
int32_t Fic_Part_Verify(FicUpgradeContext *list, uint32_t index);
int32_t Fic_Parts_Run(FicUpgradeContext *list);

// ---------------------------------------------------------------------------
// Flash, partition table and USB descriptor block.

struct FicPartitionTable
{
    uint8_t count = 0;
    uint32_t entries[15] = {};
};

constexpr uint32_t kNoBlock = 0xFFFFFFFFu;
constexpr uint32_t kDescBlockSize = 0x2000;
constexpr uint32_t kDescBlockMaxLength = 0x8000;
constexpr uint32_t kCustomerMemorySize = 4096;

int32_t Fic_Flash_Write(FicFilter *filter, int node, const void *source, uint32_t address,
                        int length);
int32_t Fic_PartitionTable_Parse(const uint8_t *bytes, FicPartitionTable *table);
int32_t Fic_UsbDesc_Validate(const uint8_t *block, uint32_t size);
// The configuration descriptor set as one piece; false when the stored area
// does not hold it.
bool Fic_UsbDesc_ExtractConfig(const uint8_t *block, std::vector<uint8_t> &set);
// Builds the stored configuration area for a block version.
bool Fic_UsbDesc_PackConfig(const std::vector<uint8_t> &set, uint16_t version,
                            std::vector<uint8_t> &area);

// Checksum rules of the descriptor block and the firmware record.
uint16_t onesComplementSum16(const uint8_t *bytes, size_t words, bool bigEndian);
uint16_t descSum(const uint8_t *bytes, size_t words, uint16_t blockVersion);

inline uint16_t be16(const uint8_t *p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint16_t le16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t le32(const uint8_t *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void putBe16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void putLe16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void putLe32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline void putBe32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (24 - 8 * i));
}

} // namespace fic
