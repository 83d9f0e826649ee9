/*
 * Formats a GUID as braced upper-case hexadecimal in UTF-16, refusing buffers shorter than 39
 * units.
 */
#include "dshow/guiddef.h"

extern "C" int StringFromGUID2(REFGUID guid, LPWSTR buffer, int cchMax)
{
    if (!buffer || cchMax < kGuidStringLength)
        return 0;
    static constexpr char kHex[] = "0123456789ABCDEF";
    int at = 0;
    auto put = [&](char16_t c) { buffer[at++] = c; };
    // Emits `digits` nibbles from the most significant down: Data2 0x0AD4 with 4 digits gives
    // 0AD4.
    auto hex = [&](std::uint64_t value, int digits) {
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
            put(static_cast<char16_t>(kHex[(value >> shift) & 0xF]));
    };
    put(u'{');
    hex(guid.Data1, 8);
    put(u'-');
    hex(guid.Data2, 4);
    put(u'-');
    hex(guid.Data3, 4);
    put(u'-');
    hex(guid.Data4[0], 2);
    hex(guid.Data4[1], 2);
    put(u'-');
    for (int i = 2; i < 8; ++i)
        hex(guid.Data4[i], 2);
    put(u'}');
    put(u'\0');
    return at;
}
