#pragma once

#include "dshow/wintypes.h"

#include <string>

// The registry, kept in files.
//
// HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER are two trees, each one file in
// the registry folder: "$TAVRO_REGISTRY_DIR" when that variable is set,
// otherwise "TAVRO STUDIO/registry" in the user's configuration folder
// ($XDG_CONFIG_HOME, else ~/.config). Every call reads the tree afresh and
// every change rewrites it atomically under a file lock, so several
// processes (the program and each host that loads the filter library, each
// with its own copy of this layer) see one registry. Key and value names
// compare without regard to ASCII case. The functions return Win32 error
// codes as their Windows counterparts do; a tree file that cannot be parsed
// is never overwritten (ERROR_BADDB).

struct HKEY__;
using HKEY = HKEY__ *;
using PHKEY = HKEY *;

inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u));

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0x0;

constexpr DWORD REG_CREATED_NEW_KEY = 0x1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 0x2;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD RRF_RT_REG_NONE = 0x1;
constexpr DWORD RRF_RT_REG_SZ = 0x2;
constexpr DWORD RRF_RT_REG_EXPAND_SZ = 0x4;
constexpr DWORD RRF_RT_REG_BINARY = 0x8;
constexpr DWORD RRF_RT_REG_DWORD = 0x10;
constexpr DWORD RRF_RT_REG_MULTI_SZ = 0x20;
constexpr DWORD RRF_RT_REG_QWORD = 0x40;
constexpr DWORD RRF_RT_ANY = 0xFFFF;

extern "C" {
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions, REGSAM samDesired,
                        const SECURITY_ATTRIBUTES *lpSecurityAttributes, PHKEY phkResult, LPDWORD lpdwDisposition);
LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LSTATUS RegCloseKey(HKEY hKey);
LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE *lpData, DWORD cbData);
LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData);
LSTATUS RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType, LPVOID pvData,
                     LPDWORD pcbData);
LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);
}

namespace tavro::dshow {

// Keys that refuse every change, as keys whose access list denies writing
// would: a ';'-separated list of "HKEY_LOCAL_MACHINE\path" or
// "HKEY_CURRENT_USER\path" entries. Creating such a key or one below it,
// setting a value there, or deleting a tree that holds one fails with
// ERROR_ACCESS_DENIED. Every copy of this layer reads it at each change, so
// a host can make the registration of a library it loads fail.
inline constexpr char kRegistryDenyVariable[] = "TAVRO_REGISTRY_DENY";

// The folder that holds the tree files, as the functions above resolve it.
std::string RegistryDirectory();

// Test seam at the file-system boundary: when set, the hook is asked before
// a tree file is replaced and a non-zero errno it returns fails the write as
// the file system would. Null restores normal writing.
using RegistryWriteHook = int (*)(const std::string &treeFile);
void SetRegistryWriteHook(RegistryWriteHook hook);

} // namespace tavro::dshow
