#pragma once

// The Sonix camera SDK as the program calls it. Every function answers with
// a truth value (true = success) and may throw.
//
// This machine has no way to reach a Sonix chip, so the SDK lists no camera:
// callers find no chip and take their "no controller" path. Tests attach
// simulated chips through SonixCameraSim.h; the functions below then answer
// for those chips exactly as they do for none.

#include <cstdint>

// One camera as the SDK lists it and as callers hand it back to address it.
// Every text is zero-terminated inside its field.
struct SonixCamEntry
{
    std::uint16_t index;
    wchar_t name[256];
    wchar_t devicePath[256];
    wchar_t extra[50];
};

constexpr unsigned kSonixCamMaxCameras = 8;

// Progress of a firmware burn: the caller's context and the fraction done (0..1).
using SonixCamBurnCallback = void (*)(void *context, float fraction);

bool SonixCam_Init();
bool SonixCam_UnInit();

// Fills up to `max` entries and the count of filled entries.
bool SonixCam_EnumCameras(unsigned *count, SonixCamEntry *entries, unsigned max);

// The chip's register space, one byte per address.
bool SonixCam_AsicRegisterRead(const SonixCamEntry *camera, std::uint16_t address, std::uint8_t *buffer,
                               std::uint16_t length);
bool SonixCam_AsicRegisterWrite(const SonixCamEntry *camera, std::uint16_t address, const std::uint8_t *buffer,
                                std::uint16_t length);

// The chip's serial flash.
bool SonixCam_ReadFromSF(const SonixCamEntry *camera, std::uint32_t address, std::uint8_t *buffer,
                         std::uint32_t length);
bool SonixCam_WriteToSF(const SonixCamEntry *camera, std::uint32_t address, const std::uint8_t *buffer,
                        std::uint32_t length);
// Erases the 64 KiB block that holds `address` with the flash command given.
bool SonixCam_BlockEraseSF(const SonixCamEntry *camera, std::uint32_t address, std::uint8_t command);
// Sets the write-protect bit of the flash status register, with the flash's
// command bytes for read status, write status, write enable, page program
// and read.
bool SonixCam_SetStatusRegBitWP(const SonixCamEntry *camera, int value, std::uint8_t readStatus,
                                std::uint8_t writeStatus, std::uint8_t writeEnable, std::uint8_t pageProgram,
                                std::uint8_t read);
// A non-zero value lifts the flash's write protection, 0 restores it.
bool SonixCam_SetWriteProtectedSF(const SonixCamEntry *camera, int value, int mode);
// Programs a firmware image from flash address 0, reporting progress.
bool SonixCam_BurnerFW(const SonixCamEntry *camera, const char *image, int length, int value,
                       SonixCamBurnCallback callback, void *context, bool flag);

// A USB string descriptor as zero-terminated text; `length`, when given,
// receives the text's length.
bool SonixCam_GetDevDescriptor(const SonixCamEntry *camera, int descriptor, char *buffer, int capacity,
                               int *length, int languageId);
// The firmware version as zero-terminated text.
bool SonixCam_GetVersion(const SonixCamEntry *camera, char *buffer, int capacity, int mode);
bool SonixCam_Restart(const SonixCamEntry *camera);
// The code of the camera's last failure.
bool SonixCam_GetErrorCode(const SonixCamEntry *camera, int *code);
