#pragma once

// Simulated Sonix chips behind the SDK functions of SonixCamera.h, for tests.
// Nothing attaches one in the program, so there the SDK lists no camera.
//
// A chip has a 64 KiB register space, a serial flash, a version text and
// USB string descriptors. Any SDK function can be made to fail (false, with
// an error code for SonixCam_GetErrorCode) or to throw; register bits can be
// made read-only so that a write does not take.

#include "standins/sonix/SonixCamera.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace sonix_sim {

enum class Op {
    EnumCameras,
    AsicRegisterRead,
    AsicRegisterWrite,
    ReadFromSF,
    WriteToSF,
    BlockEraseSF,
    SetStatusRegBitWP,
    SetWriteProtectedSF,
    BurnerFW,
    GetDevDescriptor,
    GetVersion,
    Restart,
    GetErrorCode,
};

// Error codes the simulated SDK reports.
constexpr int kErrorNone = 0;
constexpr int kErrorOutOfRange = -201;
constexpr int kErrorWriteProtected = -202;
constexpr int kErrorBadCommand = -203;
constexpr int kErrorBadArgument = -204;
constexpr int kErrorInjected = -299;

constexpr std::uint32_t kFlashSize = 0x80000;
constexpr std::uint32_t kFlashBlockSize = 0x10000;

struct Chip
{
    Chip();

    std::wstring name = L"Sonix Camera";
    // As the video enumeration names the camera, with the USB ids after it.
    std::wstring devicePath;
    std::wstring extra;

    std::array<std::uint8_t, 0x10000> registers{};
    // Bits of a register that writes leave as they are.
    std::map<std::uint16_t, std::uint8_t> readOnlyBits;
    std::vector<std::uint8_t> flash;
    bool flashWriteProtected = true;
    int statusRegisterWp = 0;
    std::string version = "1203";
    std::map<int, std::string> descriptors;
    int restarts = 0;

    // Failure injection: these calls fail with errorCodeOnFailure, or throw.
    std::set<Op> failing;
    std::set<Op> throwing;
    int errorCodeOnFailure = kErrorInjected;
    // Called on the calling thread at the start of every call, before the
    // failure injection (a test moves its clock or holds the caller here).
    // Runs with the simulated SDK locked: it must not call into the SDK.
    std::function<void(Op)> onCall;

    // What the chip saw.
    int lastError = kErrorNone;
    std::vector<Op> calls;
    std::vector<float> burnProgress;
};

// Chips are listed in the order they were attached.
void attach(std::shared_ptr<Chip> chip);
void detachAll();
// The listing itself fails (false) or throws.
void setEnumerationFails(bool fails);
void setEnumerationThrows(bool throws);
// How often SonixCam_Init and SonixCam_UnInit were called.
int initCalls();
int uninitCalls();
// Resets everything above.
void reset();

// "/dev/video0#{vid_0c45&pid_6377}": a device path that names the camera's
// video node, as the video enumeration does, and carries its USB ids.
std::wstring devicePathFor(const std::string &videoNode, std::uint16_t vid, std::uint16_t pid);

} // namespace sonix_sim
