#pragma once

// Access to cameras built on a Sonix camera chip, through the chip vendor's
// SDK: the listing of the cameras, and one control per camera for its lock
// and power-line registers, the records in its serial flash, its version
// and the flash operations of a firmware upgrade.
//
// Every SDK call except start, stop, listing and error code goes through a
// guarded call that logs failures and exceptions through usbPrint and
// returns the SDK's truth value (false after an exception).

#include "standins/sonix/SonixCamera.h"

#include <cstdint>
#include <string>
#include <unordered_map>

bool sonixInit();
void sonixUnInit();

bool sonixAsicRegisterRead(const SonixCamEntry *camera, std::uint16_t address, std::uint8_t *buffer,
                           std::uint16_t length);
bool sonixAsicRegisterWrite(const SonixCamEntry *camera, std::uint16_t address, const std::uint8_t *buffer,
                            std::uint16_t length);
bool sonixReadFromSF(const SonixCamEntry *camera, std::uint32_t address, std::uint8_t *buffer,
                     std::uint32_t length);
bool sonixWriteToSF(const SonixCamEntry *camera, std::uint32_t address, const std::uint8_t *buffer,
                    std::uint32_t length);
bool sonixBlockEraseSF(const SonixCamEntry *camera, std::uint32_t address, std::uint8_t command);
bool sonixSetWriteProtectedSF(const SonixCamEntry *camera, int value, int mode);
bool sonixSetStatusRegBitWP(const SonixCamEntry *camera, int value, std::uint8_t readStatus,
                            std::uint8_t writeStatus, std::uint8_t writeEnable, std::uint8_t pageProgram,
                            std::uint8_t read);
bool sonixBurnerFW(const SonixCamEntry *camera, const char *image, int length, int value,
                   SonixCamBurnCallback callback, void *context, bool flag);
bool sonixGetDevDescriptor(const SonixCamEntry *camera, int descriptor, char *buffer, int capacity, int *length,
                           int languageId);
bool sonixGetVersion(const SonixCamEntry *camera, char *buffer, int capacity, int mode);
bool sonixRestart(const SonixCamEntry *camera);

namespace vx::sonix {
// Chip registers, one byte each.
constexpr std::uint16_t kLockCtrlRegister = 0x166D;
constexpr std::uint8_t kExposureLockBit = 0x01;
constexpr std::uint8_t kFocusLockBit = 0x02;
constexpr std::uint8_t kWhiteBalanceLockBit = 0x04;
constexpr std::uint16_t kPowerLineReadRegister = 0x0233;
constexpr std::uint16_t kPowerLineWriteRegister = 0x166E;
// The power-line register's value for 60 Hz.
constexpr std::uint8_t kPowerLine60Hz = 2;
// Serial-flash records.
constexpr std::uint32_t kFlashSerialAddress = 0x40000;
constexpr std::uint32_t kFlashSerialLength = 12;
constexpr std::uint32_t kFlashIdAddress = 0x40040;
constexpr std::uint32_t kFlashIdLength = 4;
// Text buffers of the descriptor and version queries.
constexpr int kTextBufferSize = 128;
constexpr int kPcbaSerialDescriptor = 4;
} // namespace vx::sonix

// The control of one Sonix camera. Every int result is 0 for success and
// negative for failure.
class SonixCameraCtrl
{
public:
    virtual ~SonixCameraCtrl() = default;

    virtual int restart() = 0;
    // The PCBA serial number (USB string descriptor 4).
    virtual int getPcbaSerialNumber(std::string &sn) = 0;
    // "major.minor.patch"; never fails, "0.0.0" when the chip gives none.
    virtual int getVersion(std::string &version) = 0;
    virtual int reserved4() = 0;
    virtual int setStatusRegBitWP(int value) = 0;
    virtual int setWriteProtectedSF(int value) = 0;
    // Erases the 64 KiB flash block at the address.
    virtual int blockEraseSF(unsigned address) = 0;
    virtual int readSnFromFlash(std::string &sn) = 0;
    virtual int readVidPidFromFlash(std::uint16_t &vid, std::uint16_t &pid) = 0;
    // Writes the power-line register, then reads the frequency back: -2
    // when the camera does not run at the requested frequency.
    virtual int setPowerLineFrequency(bool is60Hz) = 0;
    // The power-line register; 2 means 60 Hz.
    virtual int getPowerLineFrequency(std::uint8_t &value) = 0;
    virtual int getAllLockStatus(std::uint8_t &value) = 0;
    // Lock writes return -2 when the register does not read back as written.
    virtual int setExposureLock(bool lock) = 0;
    virtual int getExposureLock(bool &locked) = 0;
    virtual int setWhiteBalanceLock(bool lock) = 0;
    virtual int getWhiteBalanceLock(bool &locked) = 0;
    virtual int setFocusLock(bool lock) = 0;
    virtual int getFocusLock(bool &locked) = 0;
    virtual int burnerFW(const char *image, int length, int value, SonixCamBurnCallback callback, void *context,
                         bool flag) = 0;
    // Logs a failed operation with the SDK's error code.
    virtual void logError(const std::string &op) = 0;
};

class SonixCameraCtrlAbstract : public SonixCameraCtrl
{
public:
    SonixCameraCtrlAbstract(const SonixCamEntry &camera, bool upgradeMode);

    int restart() override;
    int getPcbaSerialNumber(std::string &sn) override;
    int getVersion(std::string &version) override;
    int reserved4() override;
    int setStatusRegBitWP(int value) override;
    int setWriteProtectedSF(int value) override;
    int blockEraseSF(unsigned address) override;
    int readSnFromFlash(std::string &sn) override;
    int readVidPidFromFlash(std::uint16_t &vid, std::uint16_t &pid) override;
    int setPowerLineFrequency(bool is60Hz) override;
    int getPowerLineFrequency(std::uint8_t &value) override;
    int getAllLockStatus(std::uint8_t &value) override;
    int setExposureLock(bool lock) override;
    int getExposureLock(bool &locked) override;
    int setWhiteBalanceLock(bool lock) override;
    int getWhiteBalanceLock(bool &locked) override;
    int setFocusLock(bool lock) override;
    int getFocusLock(bool &locked) override;
    int burnerFW(const char *image, int length, int value, SonixCamBurnCallback callback, void *context,
                 bool flag) override;

    int readRegister(std::uint16_t address, std::uint8_t *buffer, std::uint16_t length);
    int writeRegister(std::uint16_t address, const std::uint8_t *buffer, std::uint16_t length);

    bool isUpgradeMode() const { return upgradeMode; }

protected:
    const SonixCamEntry &entry() const { return camera; }

private:
    int setLockBit(std::uint8_t mask, bool lock);
    int getLockBit(std::uint8_t mask, bool &locked);

    SonixCamEntry camera;
    bool upgradeMode;
};

class SonixCameraCtrlLinux : public SonixCameraCtrlAbstract
{
public:
    using SonixCameraCtrlAbstract::SonixCameraCtrlAbstract;

    void logError(const std::string &op) override;
};

// One listed Sonix camera.
struct SonixCamInfo
{
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    std::uint16_t index = 0;
    std::string name;
    std::string path;
    std::string extra;

    // A new control for this camera, owned by the caller.
    SonixCameraCtrlLinux *createOne(bool upgradeMode) const;
};

// Rebuilds the SDK's entry of a listed camera.
void fillSonixCamEntry(const SonixCamInfo &info, SonixCamEntry &entry);

// The key of a camera: its device path up to the first "#{", lower case.
// A camera's video node (VXUsbDevice::uvcPath) has the same key.
std::string sonixItemKeyOf(const std::string &path);

// Adds the listed Sonix cameras to the map under their keys (at most 8).
// 0, or -1 with the map unchanged when the SDK gives no list.
int enumSonixCameras(std::unordered_map<std::string, SonixCamInfo> &cameras);
