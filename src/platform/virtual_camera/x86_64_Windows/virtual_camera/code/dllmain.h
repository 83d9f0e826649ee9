#pragma once

// Process-wide state of the filter library shared by its entry points, its
// registration and its filter objects, and the library's entry points.

#include "dshow/guiddef.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace vx {

// The only class the library serves: the virtual camera filter.
inline constexpr CLSID CLSID_VirtualCamera
    = {0x4A197D07, 0x74F1, 0x4730, {0xAA, 0x47, 0x32, 0x67, 0x60, 0x4D, 0x08, 0x57}};

// Live filters plus server locks; the library may be unloaded at 0. Changed
// only by atomic increments and decrements.
extern std::atomic<std::int64_t> serverRefCount;

// The library's own module handle, stored once when the library is loaded;
// null before.
HMODULE ModuleHandle();
void SetModuleHandle(HMODULE module);

// Whole milliseconds on the steady clock since `start`, as "<n>ms".
std::string FormatCostMs(std::chrono::steady_clock::time_point start);

} // namespace vx

// The library's exports. The shared library calls DllMain from its own load
// and unload hooks.
#define VX_EXPORT extern "C" __attribute__((visibility("default")))

VX_EXPORT BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);
VX_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID *ppv);
VX_EXPORT HRESULT DllCanUnloadNow();
VX_EXPORT HRESULT DllRegisterServer();
VX_EXPORT HRESULT DllUnregisterServer();
VX_EXPORT HRESULT DllInstall(BOOL bInstall, LPCWSTR pszCmdLine);
