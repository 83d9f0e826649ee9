/*
 * Defines Windows integer, string and handle types at fixed widths, HRESULT and Win32 error
 * values, and a few structs whose sizes static assertions pin down, so code written against the
 * Windows COM and registry interfaces builds here with the same layouts. HRESULT constants are
 * built from their unsigned bit patterns through MakeHresult, and HRESULT_FROM_WIN32 folds the
 * registry's LSTATUS codes into the HRESULT space.
 */
#pragma once

// Windows base types with their Windows widths, for code written against the
// Windows COM and registry interfaces. `long` and `wchar_t` are 64-bit and
// 32-bit on this platform, so they are never used for Windows types here.

#include <cstddef>
#include <cstdint>

using HRESULT = std::int32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using BYTE = std::uint8_t;
using BOOL = std::int32_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using REFERENCE_TIME = std::int64_t;
using WCHAR = char16_t;
using LPWSTR = WCHAR *;
using LPCWSTR = const WCHAR *;
using LPVOID = void *;
using LPBYTE = BYTE *;
using LPDWORD = DWORD *;
using LSTATUS = LONG;
using REGSAM = DWORD;
using LONG_PTR = std::intptr_t;
using DWORD_PTR = std::uintptr_t;
using LPCOLESTR = LPCWSTR;

// These checks stop the build if an alias drifts from its Windows size; WCHAR is char16_t, so wide
// strings are UTF-16 rather than this platform's 32-bit wchar_t.
static_assert(sizeof(HRESULT) == 4 && sizeof(LONG) == 4 && sizeof(ULONG) == 4);
static_assert(sizeof(DWORD) == 4 && sizeof(WORD) == 2 && sizeof(BOOL) == 4);
static_assert(sizeof(WCHAR) == 2 && sizeof(REFERENCE_TIME) == 8);

struct HINSTANCE__;
using HINSTANCE = HINSTANCE__ *;
using HMODULE = HINSTANCE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// On x86-64 there is one calling convention; the macros keep declarations
// readable next to their Windows counterparts.
#define STDMETHODCALLTYPE
// C linkage keeps STDAPI functions under their plain, unmangled names.
#define STDAPI extern "C" HRESULT
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
#define WINAPI

constexpr HRESULT NOERROR = 0;

// HRESULT values are defined by their bit patterns.
constexpr HRESULT MakeHresult(std::uint32_t bits)
{
    // The conversion keeps the bits, so 0x80004005u becomes a negative value, which is what makes
    // FAILED true for each E_ constant below.
    return static_cast<HRESULT>(bits);
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeHresult(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MakeHresult(0x80004002u);
constexpr HRESULT E_POINTER = MakeHresult(0x80004003u);
constexpr HRESULT E_FAIL = MakeHresult(0x80004005u);
constexpr HRESULT E_UNEXPECTED = MakeHresult(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = MakeHresult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeHresult(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHresult(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHresult(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHresult(0x80040154u);
constexpr HRESULT CO_E_NOTINITIALIZED = MakeHresult(0x800401F0u);
constexpr HRESULT RPC_E_CHANGED_MODE = MakeHresult(0x80010106u);

constexpr bool SUCCEEDED(HRESULT hr)
{
    // Only the sign bit counts: S_FALSE (1) and any other positive value are successes.
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr)
{
    return hr < 0;
}

// Win32 error codes (the registry functions return them directly).
constexpr LSTATUS ERROR_SUCCESS = 0;
constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
constexpr LSTATUS ERROR_PATH_NOT_FOUND = 3;
constexpr LSTATUS ERROR_ACCESS_DENIED = 5;
constexpr LSTATUS ERROR_INVALID_HANDLE = 6;
constexpr LSTATUS ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr LSTATUS ERROR_INVALID_PARAMETER = 87;
constexpr LSTATUS ERROR_DISK_FULL = 112;
constexpr LSTATUS ERROR_MOD_NOT_FOUND = 126;
constexpr LSTATUS ERROR_PROC_NOT_FOUND = 127;
constexpr LSTATUS ERROR_INSUFFICIENT_BUFFER = 122;
constexpr LSTATUS ERROR_MORE_DATA = 234;
constexpr LSTATUS ERROR_BADDB = 1009;
constexpr LSTATUS ERROR_CANTREAD = 1012;
constexpr LSTATUS ERROR_CANTWRITE = 1013;
constexpr LSTATUS ERROR_KEY_DELETED = 1018;
constexpr LSTATUS ERROR_NOT_FOUND = 1168;
constexpr LSTATUS ERROR_SET_NOT_FOUND = 1170;
constexpr LSTATUS ERROR_UNSUPPORTED_TYPE = 1630;

constexpr HRESULT HRESULT_FROM_WIN32(LSTATUS error)
{
    // Zero and negative inputs pass through unchanged; a positive code keeps its low 16 bits under
    // facility 7 with the failure bit set, e.g. ERROR_ACCESS_DENIED (5) becomes 0x80070005 and
    // ERROR_BADDB (1009, 0x3F1) becomes 0x800703F1.
    return error <= 0 ? static_cast<HRESULT>(error)
                      : MakeHresult((static_cast<std::uint32_t>(error) & 0xFFFFu) | 0x80070000u);
}

constexpr DWORD MAKEFOURCC(char a, char b, char c, char d)
{
    // The first character goes in the lowest byte; each char is cast through BYTE first so a
    // negative char cannot sign-extend into the upper bytes.
    return static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8)
        | (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}

constexpr DWORD MAX_PATH = 260;

struct RECT
{
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
static_assert(sizeof(RECT) == 16);

struct SIZE
{
    LONG cx;
    LONG cy;
};
static_assert(sizeof(SIZE) == 8);

struct SECURITY_ATTRIBUTES
{
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
// 24 bytes: the DWORD at 0, four bytes of padding so the pointer sits aligned at 8, the BOOL at
// 16, then four bytes of tail padding to keep the size a multiple of 8.
static_assert(sizeof(SECURITY_ATTRIBUTES) == 24);
static_assert(offsetof(SECURITY_ATTRIBUTES, lpSecurityDescriptor) == 8);
