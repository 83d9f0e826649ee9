#pragma once

// The virtual-microphone driver calls of WinVirtualMicrophone, one
// definition per platform (WinVirtualMicrophone_linux.cpp). The program
// holds at most one driver connection at a time; these functions may be
// called from any thread.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vx::vmicdriver {

// The device path of interface `index` of the virtual-microphone class:
// 1 with the path, 0 after logging why there is none.
int getDriverSymbolicLinkName(unsigned index, std::u16string *path);

// Opens the driver file; false with the system error code.
bool openDriver(const std::u16string &path, int *error);
bool isDriverOpen();
// Sets the driver's buffer depth in blocks.
bool setDriverDepth(std::uint32_t blocks, int *error);
// The bytes of audio the driver holds.
bool queryDriverBuffered(std::uint32_t *bytes, int *error);
// Writes one block; true when the driver took all of it.
bool writeDriver(const void *data, std::size_t size, std::size_t *written, int *error);
void closeDriver();

} // namespace vx::vmicdriver
