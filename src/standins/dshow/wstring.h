#pragma once

#include "dshow/wintypes.h"

#include <string>
#include <string_view>

namespace tavro::dshow {

// UTF-16 <-> UTF-8. Unpaired surrogates and malformed UTF-8 become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

// Length of a null-terminated UTF-16 string; 0 for null.
inline std::size_t WideLength(LPCWSTR text)
{
    return text ? std::char_traits<char16_t>::length(text) : 0;
}

inline std::u16string_view WideView(LPCWSTR text)
{
    return text ? std::u16string_view(text) : std::u16string_view();
}

} // namespace tavro::dshow
