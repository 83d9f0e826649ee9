#include "standins/sonix/SonixCamera.h"
#include "standins/sonix/SonixCameraSim.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <stdexcept>

namespace {

struct Bus
{
    std::mutex mutex;
    std::vector<std::shared_ptr<sonix_sim::Chip>> chips;
    bool enumerationFails = false;
    bool enumerationThrows = false;
    int initCalls = 0;
    int uninitCalls = 0;
};

Bus &bus()
{
    static Bus instance;
    return instance;
}

const char *opName(sonix_sim::Op op)
{
    using sonix_sim::Op;
    switch (op) {
    case Op::EnumCameras: return "EnumCameras";
    case Op::AsicRegisterRead: return "AsicRegisterRead";
    case Op::AsicRegisterWrite: return "AsicRegisterWrite";
    case Op::ReadFromSF: return "ReadFromSF";
    case Op::WriteToSF: return "WriteToSF";
    case Op::BlockEraseSF: return "BlockEraseSF";
    case Op::SetStatusRegBitWP: return "SetStatusRegBitWP";
    case Op::SetWriteProtectedSF: return "SetWriteProtectedSF";
    case Op::BurnerFW: return "BurnerFW";
    case Op::GetDevDescriptor: return "GetDevDescriptor";
    case Op::GetVersion: return "GetVersion";
    case Op::Restart: return "Restart";
    case Op::GetErrorCode: return "GetErrorCode";
    }
    return "?";
}

// The attached chip an entry addresses: same index and same device path.
// Called with the bus mutex held.
sonix_sim::Chip *chipOf(const SonixCamEntry *camera)
{
    if (!camera)
        return nullptr;
    auto &chips = bus().chips;
    if (camera->index >= chips.size())
        return nullptr;
    sonix_sim::Chip *chip = chips[camera->index].get();
    const std::size_t pathLength = wcsnlen(camera->devicePath, std::size(camera->devicePath));
    if (chip->devicePath.compare(0, std::wstring::npos, camera->devicePath, pathLength) != 0)
        return nullptr;
    return chip;
}

// Records the call and applies injected failures: false when the call is
// to fail, throws when it is to throw.
bool enter(sonix_sim::Chip &chip, sonix_sim::Op op)
{
    chip.calls.push_back(op);
    if (chip.onCall)
        chip.onCall(op);
    if (chip.throwing.count(op))
        throw std::runtime_error(std::string("simulated SDK exception in ") + opName(op));
    if (chip.failing.count(op)) {
        chip.lastError = chip.errorCodeOnFailure;
        return false;
    }
    return true;
}

bool fail(sonix_sim::Chip &chip, int code)
{
    chip.lastError = code;
    return false;
}

bool done(sonix_sim::Chip &chip)
{
    chip.lastError = sonix_sim::kErrorNone;
    return true;
}

void copyWide(wchar_t *field, std::size_t capacity, const std::wstring &text)
{
    const std::size_t n = std::min(text.size(), capacity - 1);
    std::wmemcpy(field, text.data(), n);
    field[n] = L'\0';
}

bool copyText(const std::string &text, char *buffer, int capacity, int *length)
{
    if (!buffer || capacity <= 0)
        return false;
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    if (length)
        *length = static_cast<int>(n);
    return true;
}

bool flashRange(std::uint32_t address, std::uint32_t length)
{
    return address <= sonix_sim::kFlashSize && length <= sonix_sim::kFlashSize - address;
}

} // namespace

namespace sonix_sim {

Chip::Chip() : flash(kFlashSize, 0xFF)
{
}

void attach(std::shared_ptr<Chip> chip)
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    bus().chips.push_back(std::move(chip));
}

void detachAll()
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    bus().chips.clear();
}

void setEnumerationFails(bool fails)
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    bus().enumerationFails = fails;
}

void setEnumerationThrows(bool throws)
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    bus().enumerationThrows = throws;
}

int initCalls()
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    return bus().initCalls;
}

int uninitCalls()
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    return bus().uninitCalls;
}

void reset()
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    bus().chips.clear();
    bus().enumerationFails = false;
    bus().enumerationThrows = false;
    bus().initCalls = 0;
    bus().uninitCalls = 0;
}

std::wstring devicePathFor(const std::string &videoNode, std::uint16_t vid, std::uint16_t pid)
{
    wchar_t ids[32];
    std::swprintf(ids, std::size(ids), L"#{vid_%04x&pid_%04x}", unsigned(vid), unsigned(pid));
    return std::wstring(videoNode.begin(), videoNode.end()) + ids;
}

} // namespace sonix_sim

using sonix_sim::Op;

bool SonixCam_Init()
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    ++bus().initCalls;
    return true;
}

bool SonixCam_UnInit()
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    ++bus().uninitCalls;
    return true;
}

bool SonixCam_EnumCameras(unsigned *count, SonixCamEntry *entries, unsigned max)
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    if (bus().enumerationThrows)
        throw std::runtime_error("simulated SDK exception in EnumCameras");
    if (!count || (!entries && max > 0) || bus().enumerationFails)
        return false;
    const auto &chips = bus().chips;
    const unsigned n = static_cast<unsigned>(std::min<std::size_t>(chips.size(), max));
    for (unsigned i = 0; i < n; ++i) {
        SonixCamEntry &entry = entries[i];
        std::memset(&entry, 0, sizeof entry);
        entry.index = static_cast<std::uint16_t>(i);
        // Each listed chip journals EnumCameras directly, without enter(): its onCall hook does
        // not run, and its fail or throw injections for EnumCameras do not apply here.
        copyWide(entry.name, std::size(entry.name), chips[i]->name);
        copyWide(entry.devicePath, std::size(entry.devicePath), chips[i]->devicePath);
        copyWide(entry.extra, std::size(entry.extra), chips[i]->extra);
        chips[i]->calls.push_back(Op::EnumCameras);
    }
    *count = n;
    return true;
}

bool SonixCam_AsicRegisterRead(const SonixCamEntry *camera, std::uint16_t address, std::uint8_t *buffer,
                               std::uint16_t length)
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    sonix_sim::Chip *chip = chipOf(camera);
    if (!chip || !enter(*chip, Op::AsicRegisterRead))
        return false;
    // The bound is summed in size_t, so address 0xFFFF with length 2 gives 65537 and fails instead
    // of wrapping around in uint16_t. A null buffer fails even when the length is 0.
    if (!buffer || std::size_t(address) + length > chip->registers.size())
        return fail(*chip, sonix_sim::kErrorOutOfRange);
    std::memcpy(buffer, chip->registers.data() + address, length);
    return done(*chip);
}

bool SonixCam_AsicRegisterWrite(const SonixCamEntry *camera, std::uint16_t address, const std::uint8_t *buffer,
                                std::uint16_t length)
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    sonix_sim::Chip *chip = chipOf(camera);
    if (!chip || !enter(*chip, Op::AsicRegisterWrite))
        return false;
    if (!buffer || std::size_t(address) + length > chip->registers.size())
        return fail(*chip, sonix_sim::kErrorOutOfRange);
    // Bits set in the address's readOnlyBits entry keep their old value; all other bits take the
    // written value. For example, old 0xA0, keep 0xF0 and written 0x05 give (0xA0 & 0xF0) | (0x05
    // & 0x0F) = 0xA5.
    for (std::uint16_t i = 0; i < length; ++i) {
        const auto at = static_cast<std::uint16_t>(address + i);
        const auto fixed = chip->readOnlyBits.find(at);
        const std::uint8_t keep = fixed == chip->readOnlyBits.end() ? 0 : fixed->second;
        chip->registers[at] = static_cast<std::uint8_t>((chip->registers[at] & keep) | (buffer[i] & ~keep));
    }
    return done(*chip);
}

bool SonixCam_ReadFromSF(const SonixCamEntry *camera, std::uint32_t address, std::uint8_t *buffer,
                         std::uint32_t length)
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    sonix_sim::Chip *chip = chipOf(camera);
    if (!chip || !enter(*chip, Op::ReadFromSF))
        return false;
    if (!buffer || !flashRange(address, length))
        return fail(*chip, sonix_sim::kErrorOutOfRange);
    std::memcpy(buffer, chip->flash.data() + address, length);
    return done(*chip);
}

bool SonixCam_WriteToSF(const SonixCamEntry *camera, std::uint32_t address, const std::uint8_t *buffer,
                        std::uint32_t length)
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    sonix_sim::Chip *chip = chipOf(camera);
    if (!chip || !enter(*chip, Op::WriteToSF))
        return false;
    if (!buffer || !flashRange(address, length))
        return fail(*chip, sonix_sim::kErrorOutOfRange);
    // The range is checked before write protection, so an out-of-range write to protected flash
    // reports out-of-range.
    if (chip->flashWriteProtected)
        return fail(*chip, sonix_sim::kErrorWriteProtected);
    // Programming only clears bits; erasing sets them again.
    for (std::uint32_t i = 0; i < length; ++i)
        chip->flash[address + i] &= buffer[i];
    return done(*chip);
}

bool SonixCam_BlockEraseSF(const SonixCamEntry *camera, std::uint32_t address, std::uint8_t command)
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    sonix_sim::Chip *chip = chipOf(camera);
    if (!chip || !enter(*chip, Op::BlockEraseSF))
        return false;
    // The command byte is checked first, then the address, then protection.
    if (command != 0xD8)
        return fail(*chip, sonix_sim::kErrorBadCommand);
    if (address >= sonix_sim::kFlashSize)
        return fail(*chip, sonix_sim::kErrorOutOfRange);
    if (chip->flashWriteProtected)
        return fail(*chip, sonix_sim::kErrorWriteProtected);
    // The address is aligned down to its block. For example, with 4096-byte blocks, address 5000
    // erases from 4096 to 8191.
    const std::uint32_t start = address - address % sonix_sim::kFlashBlockSize;
    std::fill_n(chip->flash.begin() + start, sonix_sim::kFlashBlockSize, std::uint8_t(0xFF));
    return done(*chip);
}

bool SonixCam_SetStatusRegBitWP(const SonixCamEntry *camera, int value, std::uint8_t readStatus,
                                std::uint8_t writeStatus, std::uint8_t writeEnable, std::uint8_t pageProgram,
                                std::uint8_t read)
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    sonix_sim::Chip *chip = chipOf(camera);
    if (!chip || !enter(*chip, Op::SetStatusRegBitWP))
        return false;
    // All five opcode bytes must match exactly. Success only stores value in statusRegisterWp,
    // which no write or erase here reads.
    if (readStatus != 0x05 || writeStatus != 0x01 || writeEnable != 0x06 || pageProgram != 0x02 || read != 0x03)
        return fail(*chip, sonix_sim::kErrorBadCommand);
    chip->statusRegisterWp = value;
    return done(*chip);
}

bool SonixCam_SetWriteProtectedSF(const SonixCamEntry *camera, int value, int mode)
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    sonix_sim::Chip *chip = chipOf(camera);
    if (!chip || !enter(*chip, Op::SetWriteProtectedSF))
        return false;
    if (mode != 1)
        return fail(*chip, sonix_sim::kErrorBadArgument);
    // The sense is inverted: value 0 sets flashWriteProtected, and any other value clears it.
    chip->flashWriteProtected = value == 0;
    return done(*chip);
}

bool SonixCam_BurnerFW(const SonixCamEntry *camera, const char *image, int length, int /*value*/,
                       SonixCamBurnCallback callback, void *context, bool /*flag*/)
{
    std::unique_lock<std::mutex> lock(bus().mutex);
    sonix_sim::Chip *chip = chipOf(camera);
    if (!chip || !enter(*chip, Op::BurnerFW))
        return false;
    if (!image || length <= 0 || static_cast<std::uint32_t>(length) > sonix_sim::kFlashSize)
        return fail(*chip, sonix_sim::kErrorBadArgument);
    if (chip->flashWriteProtected)
        return fail(*chip, sonix_sim::kErrorWriteProtected);
    constexpr int kChunk = 0x1000;
    // The image is programmed from flash offset 0 in 4096-byte chunks, ANDed like WriteToSF. Each
    // chunk records its cumulative fraction. For example, length 10000 gives 0.4096, 0.8192 and
    // 1.0.
    for (int offset = 0; offset < length; offset += kChunk) {
        const int n = std::min(kChunk, length - offset);
        for (int i = 0; i < n; ++i)
            chip->flash[std::size_t(offset + i)] &= static_cast<std::uint8_t>(image[offset + i]);
        const float fraction = float(offset + n) / float(length);
        chip->burnProgress.push_back(fraction);
        if (callback) {
            // The caller's callback may call into the SDK again.
            lock.unlock();
            callback(context, fraction);
            lock.lock();
            // The chip is looked up again after relocking because it may have been detached while
            // the lock was released. If it is gone, the call returns false without setting any
            // lastError.
            chip = chipOf(camera);
            if (!chip)
                return false;
        }
    }
    return done(*chip);
}

bool SonixCam_GetDevDescriptor(const SonixCamEntry *camera, int descriptor, char *buffer, int capacity,
                               int *length, int /*languageId*/)
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    sonix_sim::Chip *chip = chipOf(camera);
    if (!chip || !enter(*chip, Op::GetDevDescriptor))
        return false;
    const auto text = chip->descriptors.find(descriptor);
    if (text == chip->descriptors.end())
        return fail(*chip, sonix_sim::kErrorBadArgument);
    // Text longer than capacity - 1 is truncated and still succeeds, with length set to the bytes
    // copied. A null buffer or a capacity of 0 or less fails with the bad-argument code.
    if (!copyText(text->second, buffer, capacity, length))
        return fail(*chip, sonix_sim::kErrorBadArgument);
    return done(*chip);
}

bool SonixCam_GetVersion(const SonixCamEntry *camera, char *buffer, int capacity, int /*mode*/)
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    sonix_sim::Chip *chip = chipOf(camera);
    if (!chip || !enter(*chip, Op::GetVersion))
        return false;
    // The copied length is not reported. The caller relies on the terminator.
    if (!copyText(chip->version, buffer, capacity, nullptr))
        return fail(*chip, sonix_sim::kErrorBadArgument);
    return done(*chip);
}

bool SonixCam_Restart(const SonixCamEntry *camera)
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    sonix_sim::Chip *chip = chipOf(camera);
    if (!chip || !enter(*chip, Op::Restart))
        return false;
    // A restart is only counted. Registers, flash and lastError before done() are left as they
    // were.
    ++chip->restarts;
    return done(*chip);
}

bool SonixCam_GetErrorCode(const SonixCamEntry *camera, int *code)
{
    std::lock_guard<std::mutex> lock(bus().mutex);
    sonix_sim::Chip *chip = chipOf(camera);
    // This call bypasses enter(): onCall does not run, and an injected failure returns false
    // without overwriting lastError. Because this call never sets lastError itself, repeated reads
    // return the same code. A null code fails before anything is journaled.
    if (!chip || !code)
        return false;
    chip->calls.push_back(Op::GetErrorCode);
    if (chip->throwing.count(Op::GetErrorCode))
        throw std::runtime_error("simulated SDK exception in GetErrorCode");
    if (chip->failing.count(Op::GetErrorCode))
        return false;
    *code = chip->lastError;
    return true;
}
