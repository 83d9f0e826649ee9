// Extension-unit access, the opening sequence, registers, the mailbox and
// chip identification.
#include "fic_internal.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

extern "C" {
// Progress value exported to callers. setStep and step access it through a relaxed atomic_ref, so
// reads see whole values but impose no ordering on other memory.
FIC_API int32_t enUpgradeStep = 0;
}

namespace fic {

namespace {

void defaultSleep(unsigned milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Every delay in sleepMs goes through this pointer. setSleep(nullptr) restores the thread sleep.
SleepFn g_sleep = defaultSleep;

bool sameGuid(const FicGuid &a, const FicGuid &b)
{
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3
        && std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

// Keeps a failure to take the control channel separate from the property's own result. This lets
// Fic_Xu_QueryLength tell an expected ERROR_MORE_DATA_HRESULT apart from a broken channel.
struct Answer
{
    int32_t query = S_OK;  // the failing code of taking the channel, if it failed
    int32_t result = S_OK; // the request's own result otherwise
    uint32_t returned = 0;
};

// One request on the extension unit: take the channel, ask, give it back.
// Nothing is kept between requests.
Answer request(FicFilter *filter, int node, uint32_t selector, uint32_t flags, void *data,
               uint32_t length)
{
    Answer answer;
    // A missing interface table or entry is reported as E_POINTER before any call is made.
    if (!filter || !filter->lpVtbl || !filter->lpVtbl->QueryKsControl
        || !filter->lpVtbl->KsProperty) {
        answer.query = E_POINTER;
        return answer;
    }
    const int32_t query = filter->lpVtbl->QueryKsControl(filter);
    // A failed take needs no release.
    if (query < 0) {
        answer.query = query;
        return answer;
    }
    FicKsPropertyNode property{};
    property.set = FIC_XU_PROPERTY_SET;
    property.id = selector;
    // Every request adds the topology flag and addresses the unit by node. The selector picks the
    // control.
    property.flags = flags | FIC_KSPROPERTY_TYPE_TOPOLOGY;
    property.node_id = uint32_t(node);
    property.reserved = 0;
    answer.result = filter->lpVtbl->KsProperty(filter, &property, data, length, &answer.returned);
    // Release is optional in the table, and its result is ignored.
    if (filter->lpVtbl->ReleaseKsControl)
        filter->lpVtbl->ReleaseKsControl(filter);
    return answer;
}

// Negative request results collapse to E_FAIL, while positive ones pass through unchanged. Channel
// failures keep their own code.
int32_t setOrGet(FicFilter *filter, int node, uint32_t selector, uint32_t flags, void *data,
                 uint32_t length)
{
    const Answer answer = request(filter, node, selector, flags, data, length);
    if (answer.query < 0)
        return answer.query;
    return answer.result < 0 ? E_FAIL : answer.result;
}

struct BootRomId
{
    uint16_t vid;
    uint16_t pid;
    uint32_t chip;
};

// Boot-ROM VID/PID pairs whose chip value comes from this table. Pairs not listed fall back to the
// chip-ID register.
constexpr BootRomId kBootRomIds[] = {
    {0xEBA4, 0x7588, 0x761}, {0x1D6B, 0x1001, 0x763}, {0x1D6B, 0x7609, 0x760},
    {0x1D6B, 0x1760, 0x176}, {0x1D6B, 0x7629, 0x762},
};

// Finds `key` followed by four hex digits in an upper-cased path.
bool findHexId(const char *path, const char *key, uint16_t *value)
{
    const size_t keyLength = std::strlen(key);
    // Keeps searching after a key that lacks four hex digits, so "VID_X…VID_1D6B" still finds the
    // second one.
    for (const char *at = std::strstr(path, key); at; at = std::strstr(at + 1, key)) {
        const char *digits = at + keyLength;
        uint32_t parsed = 0;
        int i = 0;
        for (; i < 4; ++i) {
            const char c = digits[i];
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                break;
            // Converts letters as upper case, which works only because the caller upper-cases the
            // path first.
            parsed = parsed * 16 + uint32_t(c <= '9' ? c - '0' : c - 'A' + 10);
        }
        if (i == 4) {
            *value = uint16_t(parsed);
            return true;
        }
    }
    return false;
}

int32_t readChipFromPath(FicMoniker *moniker, FicFilter *filter, int node, uint32_t *chip)
{
    if (!moniker || !moniker->lpVtbl || !moniker->lpVtbl->GetDevicePath)
        return E_POINTER;
    char path[kDevicePathChars] = {};
    const int32_t read = moniker->lpVtbl->GetDevicePath(moniker, path, sizeof path);
    if (read != S_OK)
        return read;
    // Ensures termination even if GetDevicePath filled the whole buffer.
    path[sizeof path - 1] = '\0';
    for (char &c : path)
        c = char(std::toupper(static_cast<unsigned char>(c)));

    uint16_t vid = 0;
    uint16_t pid = 0;
    if (!findHexId(path, "VID_", &vid))
        return FIC_PATH_NO_VID;
    if (!findHexId(path, "PID_", &pid))
        return FIC_PATH_NO_PID;
    for (const BootRomId &id : kBootRomIds) {
        if (id.vid == vid && id.pid == pid) {
            *chip = id.chip;
            return S_OK;
        }
    }
    uint16_t chipId = 0;
    const int32_t result = Fic_Reg_Read(filter, node, FIC_REG_CHIP_ID, &chipId);
    if (result != S_OK)
        return result;
    *chip = uint32_t(chipId) >> 4;
    return S_OK;
}

} // namespace

void setSleep(SleepFn sleep)
{
    g_sleep = sleep ? sleep : defaultSleep;
}

void sleepMs(unsigned milliseconds)
{
    g_sleep(milliseconds);
}

void setStep(int32_t value)
{
    std::atomic_ref<int32_t>(enUpgradeStep).store(value, std::memory_order_relaxed);
}

int32_t step()
{
    return std::atomic_ref<int32_t>(enUpgradeStep).load(std::memory_order_relaxed);
}

bool isKnownChip(uint32_t chip)
{
    switch (chip) {
    case 0x176:
    case 0x760:
    case 0x761:
    case 0x762:
    case 0x763:
    case 0xC76:
        return true;
    default:
        return false;
    }
}

int32_t Fic_Xu_Set(FicFilter *filter, int node, uint32_t selector, const void *data,
                   uint32_t length)
{
    // A set only reads its buffer.
    return setOrGet(filter, node, selector, FIC_KSPROPERTY_TYPE_SET, const_cast<void *>(data),
                    length);
}

int32_t Fic_Xu_Get(FicFilter *filter, int node, uint32_t selector, void *data, uint32_t length)
{
    return setOrGet(filter, node, selector, FIC_KSPROPERTY_TYPE_GET, data, length);
}

// Asks with no buffer. Only ERROR_MORE_DATA_HRESULT counts as success, and the returned count is
// the control's length.
int32_t Fic_Xu_QueryLength(FicFilter *filter, int node, uint32_t selector, uint32_t *length)
{
    const Answer answer = request(filter, node, selector, FIC_KSPROPERTY_TYPE_GET, nullptr, 0);
    if (answer.query < 0)
        return answer.query;
    if (answer.result != ERROR_MORE_DATA_HRESULT)
        return E_FAIL;
    *length = answer.returned;
    return S_OK;
}

// Sends the open code, then reads the handshake byte; FIC_ANSWER_ALREADY_OPEN ends the sequence
// there. Otherwise the first handshake value must draw FIC_ANSWER_EXPECTED before the close value
// is written. Positive results from the first read or from the close are returned as they are.
int32_t Fic_Xu_Open(FicFilter *filter, int node)
{
    const uint8_t open = FIC_CODE_OPEN;
    const int32_t opened = Fic_Xu_Set(filter, node, FIC_SEL_COMMAND, &open, 1);
    if (opened < 0)
        return opened;

    uint8_t answer = 0;
    int32_t result = Fic_Xu_Get(filter, node, FIC_SEL_HANDSHAKE, &answer, 1);
    if (result < 0)
        return E_FAIL;
    if (result > 0)
        return result;
    if (answer == FIC_ANSWER_ALREADY_OPEN)
        return S_OK;

    const uint8_t first = FIC_HANDSHAKE_FIRST;
    if (Fic_Xu_Set(filter, node, FIC_SEL_HANDSHAKE, &first, 1) < 0)
        return E_FAIL;
    answer = 0;
    if (Fic_Xu_Get(filter, node, FIC_SEL_HANDSHAKE, &answer, 1) < 0
        || answer != FIC_ANSWER_EXPECTED)
        return E_FAIL;
    const uint8_t close = FIC_HANDSHAKE_CLOSE;
    result = Fic_Xu_Set(filter, node, FIC_SEL_HANDSHAKE, &close, 1);
    return result < 0 ? E_FAIL : result;
}

// Writes the register index to the register control, then reads the value back from the same
// control, both as little-endian words.
int32_t Fic_Reg_Read(FicFilter *filter, int node, uint16_t index, uint16_t *value)
{
    uint8_t bytes[2];
    putLe16(bytes, index);
    if (Fic_Xu_Set(filter, node, FIC_SEL_REGISTER, bytes, 2) < 0)
        return E_FAIL;
    bytes[0] = bytes[1] = 0;
    if (Fic_Xu_Get(filter, node, FIC_SEL_REGISTER, bytes, 2) < 0)
        return E_FAIL;
    uint16_t read = le16(bytes);
    // A chip-ID read of 0x1DB9 is reported as 0x7609, which chip identification shifts to 0x760.
    if (index == FIC_REG_CHIP_ID && read == 0x1DB9)
        read = 0x7609;
    *value = read;
    return S_OK;
}

// Sizes the buffer to the mailbox control's length and puts the request code in its first two
// bytes. The buffer is sent and then read back in place, so the answer overwrites the request. A
// failed allocation leaves `answer` empty.
int32_t Fic_Mailbox_Request(FicFilter *filter, int node, uint16_t code,
                            std::vector<uint8_t> &answer)
{
    uint32_t length = 0;
    const int32_t queried = Fic_Xu_QueryLength(filter, node, FIC_SEL_MAILBOX, &length);
    if (queried != S_OK)
        return queried;
    // The request code alone needs two bytes.
    if (length < 2)
        return E_FAIL;
    try {
        answer.assign(length, 0);
    } catch (const std::bad_alloc &) {
        answer.clear();
        return CO_E_INIT_MEMORY_ALLOCATOR;
    }
    putLe16(answer.data(), code);
    int32_t result = Fic_Xu_Set(filter, node, FIC_SEL_MAILBOX, answer.data(), length);
    if (result < 0)
        return result;
    result = Fic_Xu_Get(filter, node, FIC_SEL_MAILBOX, answer.data(), length);
    return result < 0 ? result : S_OK;
}

// In boot-ROM mode the chip comes from the device path. Otherwise, a chip-ID register that differs
// from the mode register gives the chip directly, and identical values pass the question to the
// mailbox.
int32_t Fic_Chip_Identify(FicMoniker *moniker, FicFilter *filter, int node, uint32_t *chip)
{
    *chip = 0;
    uint16_t mode = 0;
    int32_t result = Fic_Reg_Read(filter, node, FIC_REG_MODE, &mode);
    if (result != S_OK)
        return result;
    if (mode == FIC_MODE_BOOT_ROM)
        return readChipFromPath(moniker, filter, node, chip);

    uint16_t id = 0;
    result = Fic_Reg_Read(filter, node, FIC_REG_CHIP_ID, &id);
    if (result != S_OK)
        return result;
    if (id != mode) {
        *chip = uint32_t(id) >> 4;
        return S_OK;
    }
    // The firmware answers both registers alike: ask its mailbox.
    uint32_t length = 0;
    // Queries the length here too, so the answer can be compared with it below.
    result = Fic_Xu_QueryLength(filter, node, FIC_SEL_MAILBOX, &length);
    if (result != S_OK)
        return result;
    std::vector<uint8_t> answer;
    result = Fic_Mailbox_Request(filter, node, FIC_MAILBOX_CHIP_ID, answer);
    if (result != S_OK)
        return result;
    const uint16_t word = le16(answer.data());
    *chip = word == length ? 0x761u : uint32_t(word) >> 4;
    return S_OK;
}

} // namespace fic

using namespace fic;

extern "C" {

FIC_API int32_t FIC760x_UpgradeDll_Version_Get(void)
{
    return kDllVersion;
}

// Picks the first device-specific node that both opens and answers a mode read, then identifies
// its chip. A chip in boot-ROM mode gets its loader run here.
FIC_API int32_t FIC760x_Device_Check(FicMoniker *moniker, FicFilter *filter, int *node)
{
    if (!moniker || !filter || !node)
        return E_POINTER;
    if (!filter->lpVtbl || !filter->lpVtbl->GetNodeCount || !filter->lpVtbl->GetNodeType)
        return E_POINTER;

    uint32_t count = 0;
    int32_t result = filter->lpVtbl->GetNodeCount(filter, &count);
    if (result != S_OK)
        return result;

    int32_t candidate = E_FAIL;
    bool chosen = false;
    int found = 0;
    // The loop stops at the first chosen node. If none is chosen, the last failure code is
    // returned, which is E_FAIL when no node had the right type.
    for (uint32_t i = 0; i < count && !chosen; ++i) {
        candidate = E_FAIL;
        FicGuid type{};
        if (filter->lpVtbl->GetNodeType(filter, i, &type) != S_OK
            || !sameGuid(type, FIC_KSNODETYPE_DEV_SPECIFIC))
            continue;
        const int opened = Fic_Xu_Open(filter, int(i));
        if (opened < 0) {
            candidate = opened;
            continue;
        }
        uint16_t mode = 0;
        candidate = Fic_Reg_Read(filter, int(i), FIC_REG_MODE, &mode);
        if (candidate >= 0) {
            chosen = true;
            found = int(i);
        }
    }
    if (!chosen)
        return candidate;
    *node = found;

    uint32_t chip = 0;
    result = Fic_Chip_Identify(moniker, filter, found, &chip);
    if (result != S_OK)
        return result;
    if (!isKnownChip(chip))
        return E_UNEXPECTED;

    // Reads the mode again to decide whether the loader is needed.
    uint16_t mode = 0;
    result = Fic_Reg_Read(filter, found, FIC_REG_MODE, &mode);
    if (result != S_OK)
        return result;
    if (mode != FIC_MODE_BOOT_ROM)
        return S_OK;

    // Boot ROM: the chip needs its RAM loader before it can do anything.
    result = Fic_Xu_Open(filter, found);
    if (result < 0)
        return result;
    // A one-entry list with verification and restart off, run at once.
    FicUpgradeContext list;
    list.filter = filter;
    list.node = found;
    list.verify = 0;
    list.restart = 0;
    result = Fic_Loader_Add(&list, chip);
    if (result != S_OK)
        return result;
    return Fic_Parts_Run(&list);
}

FIC_API int32_t FIC760x_Device_Version_Get(FicFilter *filter, int node, unsigned int *version)
{
    if (!filter || !version)
        return E_POINTER;
    uint16_t mode = 0;
    int32_t result = Fic_Reg_Read(filter, node, FIC_REG_MODE, &mode);
    if (result != S_OK)
        return result;
    // Modes below FIC_MODE_MAILBOX have no mailbox and report version 0.
    if (mode < FIC_MODE_MAILBOX) {
        *version = 0;
        return S_OK;
    }
    std::vector<uint8_t> answer;
    result = Fic_Mailbox_Request(filter, node, FIC_MAILBOX_FW_VERSION, answer);
    if (result != S_OK)
        return result;
    // le32 needs four bytes.
    if (answer.size() < 4)
        return E_FAIL;
    *version = le32(answer.data());
    return S_OK;
}

// The caller's buffer must hold 64 bytes, because all 64 are zeroed before anything else.
FIC_API int32_t FIC760x_Device_PlatformStr_Get(FicFilter *filter, int node, char *platform)
{
    constexpr size_t kPlatformSize = 64;
    if (!filter || !platform)
        return E_POINTER;
    std::memset(platform, 0, kPlatformSize);
    uint16_t mode = 0;
    int32_t result = Fic_Reg_Read(filter, node, FIC_REG_MODE, &mode);
    if (result != S_OK)
        return result;
    if (mode < FIC_MODE_MAILBOX)
        return S_OK;
    std::vector<uint8_t> answer;
    result = Fic_Mailbox_Request(filter, node, FIC_MAILBOX_PLATFORM, answer);
    if (result != S_OK)
        return result;
    // Forcing the last byte to zero keeps strlen inside the answer. The answer has at least two
    // bytes, since Fic_Mailbox_Request rejects shorter lengths.
    answer.back() = 0;
    const size_t length = std::strlen(reinterpret_cast<const char *>(answer.data()));
    // Copies at most 63 bytes, keeping a zeroed terminator.
    std::memcpy(platform, answer.data(), length < kPlatformSize ? length : kPlatformSize - 1);
    return S_OK;
}

// Frees with std::free and nulls the caller's pointer, so a second call frees nothing.
FIC_API int32_t Fic_Memory_Release(void **block)
{
    if (!block)
        return E_POINTER;
    std::free(*block);
    *block = nullptr;
    return S_OK;
}

} // extern "C"
