/*
 * Keeps the single logging hook behind a mutex and provides text helpers for the USB layer. Wide
 * strings are encoded to UTF-8 one code point at a time, and UTF-8 is decoded strictly before it
 * fills a caller's wide buffer. Device paths are cut, lowercased or reduced to keys. hidPathKey is
 * the only helper that reads the system: for a hidraw node it resolves the node's sysfs device
 * link and walks up the result to the first USB interface name.
 */
#include "frameworks/qt/device/usb_device/platform/UsbPrint.h"

#include "app/code/tool/utils/SysfsRoot.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace {
// Function-local statics are built on first use, so logging works whichever static initialiser
// runs first.
std::mutex &hookMutex()
{
    static std::mutex mutex;
    return mutex;
}

UsbPrintFunc &hook()
{
    static UsbPrintFunc func;
    return func;
}

void appendUtf8(std::string &out, std::uint32_t cp)
{
    // Example: U+00E9 takes the two-byte branch, 0xC0|0x03 then 0x80|0x29, giving C3 A9.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Strict UTF-8 decoding; false on any malformed or over-long sequence.
bool decodeUtf8(const std::string &text, std::vector<std::uint32_t> &out)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::uint32_t cp = 0;
        std::size_t extra = 0;
        std::uint32_t min = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F; extra = 1; min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F; extra = 2; min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07; extra = 3; min = 0x10000;
        } else {
            return false;
        }
        // The last continuation byte is at i+extra, so that index must be below size: a C3 at the
        // very end of the text fails here.
        if (extra && i + extra >= text.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Over-long forms are refused: C0 80 decodes to 0, which is below the two-byte minimum of
        // 0x80.
        if (extra && cp < min)
            return false;
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        out.push_back(cp);
        i += extra + 1;
    }
    return true;
}

bool allDigits(const std::string &text, std::size_t from, std::size_t to)
{
    if (from >= to)
        return false;
    for (std::size_t i = from; i < to; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

// A USB interface as sysfs names it: "<bus>-<port>[.<port>...]:<config>.<interface>",
// such as "1-2:1.3" or, behind hubs, "3-1.4.2:1.0".
bool isUsbInterfaceName(const std::string &name)
{
    const auto dash = name.find('-');
    const auto colon = name.find(':');
    // The colon must come after the dash; "0003:1234:5678.0001" has no dash and is refused here.
    if (dash == std::string::npos || colon == std::string::npos || colon < dash)
        return false;
    if (!allDigits(name, 0, dash))
        return false;
    std::size_t start = dash + 1;
    while (true) {
        const auto dot = name.find('.', start);
        // Each dot-separated port before the colon must be digits: "3-1.4.2:1.0" checks 1, 4 and
        // 2.
        const auto end = (dot != std::string::npos && dot < colon) ? dot : colon;
        if (!allDigits(name, start, end))
            return false;
        if (end == colon)
            break;
        start = end + 1;
    }
    const auto dot = name.find('.', colon + 1);
    // After the colon, one dot splits config from interface and both must be digits; "1.0.2" fails
    // because "0.2" is not all digits.
    return dot != std::string::npos && allDigits(name, colon + 1, dot)
           && allDigits(name, dot + 1, name.size());
}

std::string hidrawInterfaceName(const std::string &path)
{
    static const std::string prefix = "/dev/";
    // Callers pass only paths that start with "/dev/hidraw", so the cut leaves "hidrawN". Since
    // "hidraw" is six letters, "hidraw12" passes the next check, while "hidraw" alone or
    // "hidraw1/.." is refused before it reaches the sysfs path.
    const std::string node = path.substr(prefix.size());
    // Only a plain "hidrawN" node may become part of the sysfs path.
    if (node.size() <= 6 || !allDigits(node, 6, node.size()))
        return {};
    const std::string link = vx::sysfs::root() + "/class/hidraw/" + node + "/device";
    char resolved[PATH_MAX];
    if (!realpath(link.c_str(), resolved))
        return {};
    // .../<usb interface, e.g. 1-2:1.3>/<hid device, e.g. 0003:1234:5678.0001>
    std::string dir = resolved;
    // Walks up one path component at a time and returns the nearest USB interface above the HID
    // device; reaching the root without a match gives empty.
    while (!dir.empty()) {
        const auto slash = dir.rfind('/');
        const std::string name = dir.substr(slash == std::string::npos ? 0 : slash + 1);
        if (isUsbInterfaceName(name))
            return name;
        if (slash == std::string::npos || slash == 0)
            break;
        dir.resize(slash);
    }
    return {};
}
} // namespace

void usbPrint(LogLevel level, const std::string &text)
{
    // The hook runs with the mutex held, so setUsbPrintFunc waits for any message already in
    // progress, and a replaced hook never runs after the replacement returns.
    std::lock_guard<std::mutex> lock(hookMutex());
    if (hook())
        hook()(level, text);
}

void setUsbPrintFunc(UsbPrintFunc func)
{
    std::lock_guard<std::mutex> lock(hookMutex());
    hook() = std::move(func);
}

std::string wideToUtf8(const wchar_t *text)
{
    std::string out;
    if (!text)
        return out;
    for (; *text; ++text) {
        const auto cp = static_cast<std::uint32_t>(*text);
        // One out-of-range unit empties the whole result instead of skipping that one character.
        if (cp > 0x10FFFF)
            return {};
        appendUtf8(out, cp);
    }
    return out;
}

std::string wcharToUtf8(const wchar_t *text)
{
    if (!text || !*text)
        return {};
    std::string out;
    for (; *text; ++text) {
        const auto cp = static_cast<std::uint32_t>(*text);
        if (cp > 0x10FFFF)
            return {};
        appendUtf8(out, cp);
    }
    return out;
}

std::string wstringToUtf8(const std::wstring &text)
{
    std::string out;
    for (wchar_t ch : text) {
        const auto cp = static_cast<std::uint32_t>(ch);
        if (cp > 0x10FFFF)
            return {};
        appendUtf8(out, cp);
    }
    return out;
}

bool utf8ToWideBuffer(const std::string &text, wchar_t *buffer, std::size_t capacity)
{
    if (!buffer || capacity == 0)
        return false;
    std::vector<std::uint32_t> decoded;
    if (!decodeUtf8(text, decoded))
        return false;
    // One slot is kept for the terminator: "abc" needs a capacity of 4. The buffer is written only
    // after every check has passed, so it is left untouched when the function returns false.
    if (decoded.size() >= capacity)
        return false;
    for (std::size_t i = 0; i < decoded.size(); ++i)
        buffer[i] = static_cast<wchar_t>(decoded[i]);
    buffer[decoded.size()] = L'\0';
    return true;
}

std::string hidPathKey(const char *path)
{
    if (!path)
        return {};
    const std::string text = path;
    if (text.rfind("/dev/hidraw", 0) == 0)
        return hidrawInterfaceName(text);
    std::vector<std::string> pieces;
    std::string current;
    for (char c : text) {
        if (c != '&') {
            current += c;
            continue;
        }
        if (!current.empty())
            pieces.push_back(std::move(current));
        current.clear();
    }
    if (!current.empty())
        pieces.push_back(std::move(current));
    // Empty pieces are skipped: "a&&b&c&d" gives a, b, c, d and the key "d"; fewer than four
    // pieces give empty.
    return pieces.size() > 3 ? pieces[3] : std::string();
}

std::string normalizeDevicePath(const std::string &path)
{
    std::string head = path;
    if (path.size() >= 2) {
        const auto pos = path.find("#{");
        // Example: "AB#CD#{x}" keeps "AB#CD" and lowercases it to "ab#cd".
        if (pos != std::string::npos)
            head = path.substr(0, pos);
    }
    return toLowerCopy(std::move(head));
}

std::wstring symbolicLinkCore(const wchar_t *link)
{
    if (!link)
        return {};
    const std::wstring text = link;
    const auto first = text.find(L'#');
    const auto last = text.rfind(L'#');
    // Fewer than two '#' characters give empty; with more, the outermost two bound the result, so
    // "a#b#c#d" gives "b#c".
    if (first == std::wstring::npos || first >= last)
        return {};
    return text.substr(first + 1, last - first - 1);
}

std::wstring replaceAllWide(const std::wstring &text, const std::wstring &from, const std::wstring &to)
{
    // An empty pattern would match at every position without end, so the text is returned
    // unchanged.
    if (from.empty())
        return text;
    std::wstring out = text;
    std::size_t pos = 0;
    while ((pos = out.find(from, pos)) != std::wstring::npos) {
        out.replace(pos, from.size(), to);
        // Skipping past the inserted text keeps a replacement that contains the pattern, such as
        // "a" to "aa", from being matched again.
        pos += to.size();
    }
    return out;
}

std::string toLowerCopy(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool containsText(const std::string &text, const std::string &needle)
{
    return text.find(needle) != std::string::npos;
}
