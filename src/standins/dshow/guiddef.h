#pragma once

#include "dshow/wintypes.h"

#include <cstring>

struct GUID
{
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);
static_assert(offsetof(GUID, Data2) == 4 && offsetof(GUID, Data3) == 6 && offsetof(GUID, Data4) == 8);

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID &;
using REFIID = const IID &;
using REFCLSID = const CLSID &;

inline bool IsEqualGUID(REFGUID a, REFGUID b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool operator==(REFGUID a, REFGUID b)
{
    return IsEqualGUID(a, b);
}
inline bool operator!=(REFGUID a, REFGUID b)
{
    return !IsEqualGUID(a, b);
}

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr CLSID CLSID_NULL = GUID_NULL;

// Length of the registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with
// its terminating null, in UTF-16 units.
constexpr int kGuidStringLength = 39;

// Writes the registry form of the GUID (upper-case hexadecimal, braces) with
// a terminating null; returns the number of units written including the null,
// or 0 when the buffer holds fewer than 39 units.
extern "C" int StringFromGUID2(REFGUID guid, LPWSTR buffer, int cchMax);
