/*
 * Wraps the vendor SDK's camera calls in guarded functions that turn a false result or any
 * exception into a logged false, and builds the per-camera control on top of them.
 * SonixCameraCtrlAbstract keeps its own copy of the SDK entry and passes its address to every
 * wrapper. Each control method turns a wrapper's false into a call to logError, which the Linux
 * subclass implements, and a -1 result; -2 is kept for writes whose read-back disagrees. Upgrade
 * mode short-circuits the descriptor and version queries. enumSonixCameras fills a map of
 * SonixCamInfo from the SDK's list, and createOne turns one info back into an entry and a new
 * control.
 */
#include "frameworks/qt/device/usb_device/platform/SonixCameraCtrl.h"

#include "frameworks/qt/device/usb_device/platform/UsbDeviceHelper.h"
#include "frameworks/qt/device/usb_device/platform/UsbPrint.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cwchar>
#include <sstream>
#include <vector>

namespace {

// Runs one SDK call and yields true only when it returns true. A false result logs failureText and
// any thrown exception logs exceptionText, both at level 3, so callers see a single false for both
// cases and need no try blocks of their own.
template <typename Call>
bool guarded(const char *failureText, const char *exceptionText, Call &&call)
{
    try {
        if (call())
            return true;
        usbPrint(3, failureText);
    } catch (...) {
        usbPrint(3, exceptionText);
    }
    return false;
}

// Lower-case hex without prefix or padding, e.g. 10 gives "a"; callers add "0x" themselves.
std::string hex(unsigned value)
{
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

// The text of a buffer the SDK filled: up to its first zero byte, never
// beyond the buffer.
std::string textOf(const char *buffer, std::size_t size)
{
    return std::string(buffer, strnlen(buffer, size));
}

// Same bound for a wide SDK field, counted in wchar_t units, then converted to UTF-8 so that
// callers only handle narrow text.
std::string textOf(const wchar_t *field, std::size_t capacity)
{
    return wstringToUtf8(std::wstring(field, wcsnlen(field, capacity)));
}

// ASCII digits only, independent of locale, and defined for negative char values, unlike
// std::isdigit.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

// Start and stop of the SDK are passed through unguarded, so an exception from either reaches the
// caller.
bool sonixInit()
{
    return SonixCam_Init();
}

void sonixUnInit()
{
    SonixCam_UnInit();
}

bool sonixAsicRegisterRead(const SonixCamEntry *camera, std::uint16_t address, std::uint8_t *buffer,
                           std::uint16_t length)
{
    return guarded("Error occurred when AsicRegisterRead", "Exception occurred when AsicRegisterRead",
                   [&] { return SonixCam_AsicRegisterRead(camera, address, buffer, length); });
}

bool sonixAsicRegisterWrite(const SonixCamEntry *camera, std::uint16_t address, const std::uint8_t *buffer,
                            std::uint16_t length)
{
    return guarded("Error occurred when AsicRegisterWrite", "Exception occurred when AsicRegisterWrite",
                   [&] { return SonixCam_AsicRegisterWrite(camera, address, buffer, length); });
}

bool sonixReadFromSF(const SonixCamEntry *camera, std::uint32_t address, std::uint8_t *buffer,
                     std::uint32_t length)
{
    return guarded("Error occurred when ReadFromSF", "Exception occurred when ReadFromSF",
                   [&] { return SonixCam_ReadFromSF(camera, address, buffer, length); });
}

bool sonixWriteToSF(const SonixCamEntry *camera, std::uint32_t address, const std::uint8_t *buffer,
                    std::uint32_t length)
{
    return guarded("Error occurred when WriteToSF", "Exception occurred when WriteToSF",
                   [&] { return SonixCam_WriteToSF(camera, address, buffer, length); });
}

bool sonixBlockEraseSF(const SonixCamEntry *camera, std::uint32_t address, std::uint8_t command)
{
    return guarded("Error occurred when block erase SF", "Exception occurred when block erase SF",
                   [&] { return SonixCam_BlockEraseSF(camera, address, command); });
}

bool sonixSetWriteProtectedSF(const SonixCamEntry *camera, int value, int mode)
{
    return guarded("Error occurred when SetWriteProtectedSF", "Exception occurred when SetWriteProtectedSF",
                   [&] { return SonixCam_SetWriteProtectedSF(camera, value, mode); });
}

bool sonixSetStatusRegBitWP(const SonixCamEntry *camera, int value, std::uint8_t readStatus,
                            std::uint8_t writeStatus, std::uint8_t writeEnable, std::uint8_t pageProgram,
                            std::uint8_t read)
{
    return guarded("Error occurred when SetStatusRegBitWP", "Exception occurred when SetStatusRegBitWP", [&] {
        return SonixCam_SetStatusRegBitWP(camera, value, readStatus, writeStatus, writeEnable, pageProgram, read);
    });
}

bool sonixBurnerFW(const SonixCamEntry *camera, const char *image, int length, int value,
                   SonixCamBurnCallback callback, void *context, bool flag)
{
    return guarded("Error occurred when burnerFW", "Exception occurred when burnerFW",
                   [&] { return SonixCam_BurnerFW(camera, image, length, value, callback, context, flag); });
}

bool sonixGetDevDescriptor(const SonixCamEntry *camera, int descriptor, char *buffer, int capacity, int *length,
                           int languageId)
{
    return guarded("Error occurred when GetDevDescriptor", "Exception occurred when GetDevDescriptor", [&] {
        return SonixCam_GetDevDescriptor(camera, descriptor, buffer, capacity, length, languageId);
    });
}

bool sonixGetVersion(const SonixCamEntry *camera, char *buffer, int capacity, int mode)
{
    return guarded("Error occurred when GetVersion", "Exception occurred when GetVersion",
                   [&] { return SonixCam_GetVersion(camera, buffer, capacity, mode); });
}

bool sonixRestart(const SonixCamEntry *camera)
{
    return guarded("Error occurred when restart", "Exception occurred when restart",
                   [&] { return SonixCam_Restart(camera); });
}

// Copies the entry, so the control stays valid after the caller's entry is gone; upgradeMode is
// fixed for the control's life.
SonixCameraCtrlAbstract::SonixCameraCtrlAbstract(const SonixCamEntry &camera, bool upgradeMode)
    : camera(camera), upgradeMode(upgradeMode)
{
}

int SonixCameraCtrlAbstract::restart()
{
    // -1 covers both a false return and an exception, since the wrapper folds them together;
    // logError then adds the SDK's error code if it has one.
    if (!sonixRestart(&camera)) {
        logError("restart");
        return -1;
    }
    return 0;
}

int SonixCameraCtrlAbstract::getPcbaSerialNumber(std::string &sn)
{
    // A chip in upgrade mode runs its boot code, which has no such descriptor.
    if (upgradeMode) {
        sn.clear();
        return 0;
    }
    // Zero-filled so that a reply without a terminating zero still yields bounded text through
    // textOf; no length output is requested and language id 0 is passed.
    char buffer[vx::sonix::kTextBufferSize] = {};
    if (!sonixGetDevDescriptor(&camera, vx::sonix::kPcbaSerialDescriptor, buffer, sizeof buffer, nullptr, 0)) {
        logError("getDevDescriptor SerialNumber for PCBA");
        return -1;
    }
    sn = textOf(buffer, sizeof buffer);
    return 0;
}

int SonixCameraCtrlAbstract::getVersion(std::string &version)
{
    // Every failure path reports success with this placeholder, so the result code cannot tell a
    // missing version from a read one.
    static const std::string kNoVersion = "0.0.0";
    if (upgradeMode) {
        version = kNoVersion;
        return 0;
    }
    char buffer[vx::sonix::kTextBufferSize] = {};
    const bool ok = sonixGetVersion(&camera, buffer, sizeof buffer, 0);
    const std::string text = ok ? textOf(buffer, sizeof buffer) : std::string();
    // The first four characters must be digits; e.g. "V1.2" fails here and yields "0.0.0" with an
    // error logged.
    if (!ok || text.size() < 4 || !std::all_of(text.begin(), text.begin() + 4, isDigit)) {
        logError("getVersion");
        version = kNoVersion;
        return 0;
    }
    // The last four digits are major, minor and a two-digit patch.
    const std::string tail = text.substr(text.size() - 4);
    // Reached when the start is numeric but the end is not, e.g. "1234a", whose tail "234a" fails;
    // this path logs nothing.
    if (!std::all_of(tail.begin(), tail.end(), isDigit)) {
        version = kNoVersion;
        return 0;
    }
    // Traced: "1234" gives "1.2.34", "12345678" gives "5.6.78", and "0102" gives "0.1.2" because
    // to_string drops the patch's leading zero.
    const int patch = (tail[2] - '0') * 10 + (tail[3] - '0');
    version = std::string(1, tail[0]) + '.' + tail[1] + '.' + std::to_string(patch);
    return 0;
}

int SonixCameraCtrlAbstract::reserved4()
{
    // Always fails with -1 and logs nothing.
    return -1;
}

int SonixCameraCtrlAbstract::setStatusRegBitWP(int value)
{
    // The five opcode bytes go, in order, to the wrapper's readStatus, writeStatus, writeEnable,
    // pageProgram and read parameters.
    if (!sonixSetStatusRegBitWP(&camera, value, 0x05, 0x01, 0x06, 0x02, 0x03)) {
        logError("setStatusRegBitWP");
        return -1;
    }
    return 0;
}

int SonixCameraCtrlAbstract::setWriteProtectedSF(int value)
{
    // The mode is fixed at 1 here; only value comes from the caller.
    if (!sonixSetWriteProtectedSF(&camera, value, 1)) {
        logError("setWriteProtectedSF");
        return -1;
    }
    return 0;
}

int SonixCameraCtrlAbstract::blockEraseSF(unsigned address)
{
    // The erase command byte is fixed here; on failure the address is logged in decimal.
    if (!sonixBlockEraseSF(&camera, address, 0xD8)) {
        logError("blockEraseSF addr=" + std::to_string(address));
        return -1;
    }
    return 0;
}

int SonixCameraCtrlAbstract::readSnFromFlash(std::string &sn)
{
    // A fixed-length record at a fixed flash address. textOf stops at the first zero byte, so an
    // all-zero record gives an empty serial and a full one gives all 12 characters.
    std::uint8_t buffer[vx::sonix::kFlashSerialLength] = {};
    if (!sonixReadFromSF(&camera, vx::sonix::kFlashSerialAddress, buffer, sizeof buffer)) {
        logError("readFromSF for SN");
        return -1;
    }
    sn = textOf(reinterpret_cast<const char *>(buffer), sizeof buffer);
    return 0;
}

int SonixCameraCtrlAbstract::readVidPidFromFlash(std::uint16_t &vid, std::uint16_t &pid)
{
    std::uint8_t buffer[vx::sonix::kFlashIdLength] = {};
    if (!sonixReadFromSF(&camera, vx::sonix::kFlashIdAddress, buffer, sizeof buffer)) {
        logError("readFromSF for VID_PID");
        return -1;
    }
    // Both IDs are stored low byte first: bytes 34 12 78 56 give vid 0x1234 and pid 0x5678.
    vid = static_cast<std::uint16_t>(buffer[0] | (buffer[1] << 8));
    pid = static_cast<std::uint16_t>(buffer[2] | (buffer[3] << 8));
    return 0;
}

int SonixCameraCtrlAbstract::setPowerLineFrequency(bool is60Hz)
{
    // The chip takes the request at one register and shows the frequency it
    // runs at in another; only the latter tells whether the request took.
    const std::uint8_t request = 1;
    if (!sonixAsicRegisterWrite(&camera, vx::sonix::kPowerLineWriteRegister, &request, 1)) {
        logError("asicRegisterWrite POWERLINE_FREQ");
        return -1;
    }
    std::uint8_t value = 0;
    if (!sonixAsicRegisterRead(&camera, vx::sonix::kPowerLineReadRegister, &value, 1)) {
        logError("asicRegisterRead POWERLINE_FREQ verify");
        return -1;
    }
    // Only the 60 Hz value counts, and any other read-back is taken as 50 Hz. E.g. with is60Hz
    // false, a read of 2 gives -2, while a read of 0 or 1 gives 0.
    if ((value == vx::sonix::kPowerLine60Hz) != is60Hz) {
        usbPrint(3, std::string("setPowerLineFrequency: verification failed! expected=") +
                        (is60Hz ? "60Hz" : "50Hz") + ", got=0x" + hex(value));
        return -2;
    }
    return 0;
}

int SonixCameraCtrlAbstract::getPowerLineFrequency(std::uint8_t &value)
{
    // Hands back the raw register byte, not a frequency; compare it with kPowerLine60Hz.
    if (!sonixAsicRegisterRead(&camera, vx::sonix::kPowerLineReadRegister, &value, 1)) {
        logError("asicRegisterRead POWERLINE_FREQ");
        return -1;
    }
    return 0;
}

int SonixCameraCtrlAbstract::getAllLockStatus(std::uint8_t &value)
{
    // The whole lock byte, with one bit per lock as the header's mask constants define.
    if (!sonixAsicRegisterRead(&camera, vx::sonix::kLockCtrlRegister, &value, 1)) {
        logError("asicRegisterRead LOCK_CTRL for whole lock");
        return -1;
    }
    return 0;
}

int SonixCameraCtrlAbstract::setExposureLock(bool lock)
{
    // Each lock pair only picks a mask. setLockBit and getLockBit do the register work, so every
    // lock shares the read-modify-write and the -2 read-back check.
    return setLockBit(vx::sonix::kExposureLockBit, lock);
}

int SonixCameraCtrlAbstract::getExposureLock(bool &locked)
{
    return getLockBit(vx::sonix::kExposureLockBit, locked);
}

int SonixCameraCtrlAbstract::setWhiteBalanceLock(bool lock)
{
    return setLockBit(vx::sonix::kWhiteBalanceLockBit, lock);
}

int SonixCameraCtrlAbstract::getWhiteBalanceLock(bool &locked)
{
    return getLockBit(vx::sonix::kWhiteBalanceLockBit, locked);
}

int SonixCameraCtrlAbstract::setFocusLock(bool lock)
{
    return setLockBit(vx::sonix::kFocusLockBit, lock);
}

int SonixCameraCtrlAbstract::getFocusLock(bool &locked)
{
    return getLockBit(vx::sonix::kFocusLockBit, locked);
}

int SonixCameraCtrlAbstract::burnerFW(const char *image, int length, int value, SonixCamBurnCallback callback,
                                      void *context, bool flag)
{
    // The image, callback and context go to the SDK untouched, so progress reporting happens
    // between the SDK and the callback.
    if (!sonixBurnerFW(&camera, image, length, value, callback, context, flag)) {
        logError("burnerFW");
        return -1;
    }
    return 0;
}

int SonixCameraCtrlAbstract::readRegister(std::uint16_t address, std::uint8_t *buffer, std::uint16_t length)
{
    // Raw register access apart from the lock and power-line helpers; a failure logs the address
    // in decimal, e.g. 0x166D shows as 5741.
    if (!sonixAsicRegisterRead(&camera, address, buffer, length)) {
        logError("asicRegisterRead addr=" + std::to_string(address));
        return -1;
    }
    return 0;
}

int SonixCameraCtrlAbstract::writeRegister(std::uint16_t address, const std::uint8_t *buffer, std::uint16_t length)
{
    if (!sonixAsicRegisterWrite(&camera, address, buffer, length)) {
        logError("asicRegisterWrite addr=" + std::to_string(address));
        return -1;
    }
    return 0;
}

// Read-modify-write of the lock register that keeps the other bits as read. With a read of 0x05,
// locking mask 0x02 writes 0x07 and unlocking mask 0x04 writes 0x01. A failed read or write gives
// -1, and a read-back that differs from the written byte gives -2.
int SonixCameraCtrlAbstract::setLockBit(std::uint8_t mask, bool lock)
{
    std::uint8_t value = 0;
    if (!sonixAsicRegisterRead(&camera, vx::sonix::kLockCtrlRegister, &value, 1)) {
        logError("asicRegisterRead LOCK_CTRL");
        return -1;
    }
    usbPrint(1, "setLockBit: read current regVal=0x" + hex(value) + ", bitMask=0x" + hex(mask) +
                    ", lock=" + (lock ? "true" : "false"));
    const auto wanted = static_cast<std::uint8_t>(lock ? (value | mask) : (value & ~mask));
    if (!sonixAsicRegisterWrite(&camera, vx::sonix::kLockCtrlRegister, &wanted, 1)) {
        logError("asicRegisterWrite LOCK_CTRL");
        return -1;
    }
    std::uint8_t readBack = 0;
    if (!sonixAsicRegisterRead(&camera, vx::sonix::kLockCtrlRegister, &readBack, 1)) {
        logError("asicRegisterRead LOCK_CTRL verify");
        return -1;
    }
    usbPrint(1, "setLockBit: verify regVal=0x" + hex(readBack) + ", expected=0x" + hex(wanted));
    if (readBack != wanted) {
        usbPrint(3, "setLockBit: verification failed! expected=0x" + hex(wanted) + ", got=0x" + hex(readBack));
        return -2;
    }
    return 0;
}

int SonixCameraCtrlAbstract::getLockBit(std::uint8_t mask, bool &locked)
{
    std::uint8_t value = 0;
    if (!sonixAsicRegisterRead(&camera, vx::sonix::kLockCtrlRegister, &value, 1)) {
        logError("asicRegisterRead LOCK_CTRL");
        return -1;
    }
    // Any set bit of the mask counts as locked.
    locked = (value & mask) != 0;
    return 0;
}

void fillSonixCamEntry(const SonixCamInfo &info, SonixCamEntry &entry)
{
    // Zeroes the whole entry first, so every field not copied below is zero and the wide buffers
    // start empty.
    std::memset(&entry, 0, sizeof entry);
    entry.index = info.index;
    utf8ToWideBuffer(info.name, entry.name, std::size(entry.name));
    utf8ToWideBuffer(info.path, entry.devicePath, std::size(entry.devicePath));
    utf8ToWideBuffer(info.extra, entry.extra, std::size(entry.extra));
}

SonixCameraCtrlLinux *SonixCamInfo::createOne(bool upgradeMode) const
{
    // The entry lives only for this call; the control's constructor keeps its own copy.
    SonixCamEntry entry;
    fillSonixCamEntry(*this, entry);
    return new SonixCameraCtrlLinux(entry, upgradeMode);
}

std::string sonixItemKeyOf(const std::string &path)
{
    return normalizeDevicePath(path);
}

int enumSonixCameras(std::unordered_map<std::string, SonixCamInfo> &cameras)
{
    // Room for the SDK's maximum count, zeroed so that unused entries hold no leftover bytes.
    std::vector<SonixCamEntry> entries(kSonixCamMaxCameras);
    std::memset(entries.data(), 0, entries.size() * sizeof(SonixCamEntry));
    unsigned count = 0;
    bool listed = false;
    try {
        // Called directly rather than through guarded, so an exception and a false result both
        // give -1 with the map untouched.
        listed = SonixCam_EnumCameras(&count, entries.data(), kSonixCamMaxCameras);
    } catch (...) {
        usbPrint(3, "Exception occurred when EnumCameras");
        return -1;
    }
    if (!listed)
        return -1;
    // Clamps a count the SDK reports above the array size, so the loop never reads past the
    // vector.
    count = std::min(count, kSonixCamMaxCameras);
    for (unsigned i = 0; i < count; ++i) {
        const SonixCamEntry &entry = entries[i];
        const std::wstring widePath(entry.devicePath, wcsnlen(entry.devicePath, std::size(entry.devicePath)));
        SonixCamInfo info;
        // Entries whose device path holds no vid_XXXX&pid_XXXX pair are dropped, and the parser
        // logs only for an empty path.
        if (parseVidPidFromPath(widePath, info.vid, info.pid) != 0)
            continue;
        info.index = entry.index;
        info.name = textOf(entry.name, std::size(entry.name));
        info.path = wstringToUtf8(widePath);
        info.extra = textOf(entry.extra, std::size(entry.extra));
        // The map is not cleared: new keys are added and an existing key's info is replaced, so of
        // two entries with the same normalized path the later one stays.
        cameras.insert_or_assign(sonixItemKeyOf(info.path), std::move(info));
    }
    return 0;
}
