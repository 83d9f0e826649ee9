#pragma once

// Module and process identity for a shared library written against the
// Windows loader interface.

#include "dshow/wintypes.h"

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

extern "C" {
// The absolute path of the module (a loaded shared library given by any
// address inside it, such as the base address dladdr reports), or of the
// process's executable for a null module, made absolute with realpath.
// Writes at most nSize units including the terminating null: a longer path
// is truncated and nSize is returned; otherwise the length without the
// null. 0 when the module is unknown.
DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
DWORD GetCurrentProcessId();
}
