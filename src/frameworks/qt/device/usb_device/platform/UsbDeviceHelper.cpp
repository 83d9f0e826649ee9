/*
 * Small helpers for USB device paths and names. They pull the vendor and product IDs out of a
 * device path, build case-folded interface keys, read a port number from a location string, add
 * plain USB devices to a result set, and convert between an ALSA card id and its capture device
 * string.
 */
#include "frameworks/qt/device/usb_device/platform/UsbDeviceHelper.h"

#include "frameworks/qt/device/usb_device/platform/UsbPrint.h"

#include <cstdio>
#include <regex>

namespace {

std::wstring lowerAscii(std::wstring text)
{
    for (wchar_t &c : text) {
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return text;
}

unsigned hexValue(const std::wstring &digits)
{
    unsigned value = 0;
    for (wchar_t c : digits)
        value = value * 16 + static_cast<unsigned>(c <= L'9' ? c - L'0' : c - L'a' + 10);
    return value;
}

const std::string kCardPrefix = "hw:CARD=";
const std::string kDeviceSuffix = ",DEV=0";

} // namespace

int parseVidPidFromPath(const std::wstring &path, std::uint16_t &vid, std::uint16_t &pid)
{
    if (path.empty()) {
        usbPrint(3, "path is empty");
        return -1;
    }
    // Matching runs on an ASCII-lowered copy, so "VID_1A2B&PID_3C4D" yields vid 0x1a2b and pid
    // 0x3c4d. The pattern admits only lower-case hex digits, which hexValue relies on.
    static const std::wregex pattern(L"vid_([0-9a-f]{4})&pid_([0-9a-f]{4})", std::regex::ECMAScript);
    const std::wstring lower = lowerAscii(path);
    std::wsmatch match;
    if (!std::regex_search(lower, match, pattern))
        return -1;
    vid = static_cast<std::uint16_t>(hexValue(match[1].str()));
    pid = static_cast<std::uint16_t>(hexValue(match[2].str()));
    return 0;
}

std::wstring makeInterfaceKey(const std::wstring &text)
{
    const std::wstring lower = lowerAscii(text);
    if (lower.size() < 4)
        return {};
    const auto start = lower.find(L"vid_");
    if (start == std::wstring::npos)
        return {};
    const auto brace = lower.find(L"#{", start);
    std::wstring key;
    if (brace != std::wstring::npos) {
        key = lower.substr(start, brace - start);
        for (wchar_t &c : key) {
            if (c == L'#')
                c = L'&';
        }
    } else {
        key = lower.substr(start);
        for (wchar_t &c : key) {
            if (c == L'\\')
                c = L'&';
        }
    }
    return key;
}

unsigned parsePortNumber(const std::wstring &location)
{
    const auto hash = location.find(L'#');
    const auto dot = location.find(L'.');
    // Takes the digits between the first '#' and the first '.', e.g. "Port_#0003.Hub_#0001" gives
    // 3; 0 stands for both failure and port zero.
    if (hash == std::wstring::npos || dot == std::wstring::npos || hash >= dot)
        return 0;
    const std::wstring digits = location.substr(hash + 1, dot - hash - 1);
    if (digits.empty())
        return 0;
    unsigned long value = 0;
    for (wchar_t c : digits) {
        if (c < L'0' || c > L'9')
            return 0;
        value = value * 10 + static_cast<unsigned long>(c - L'0');
        // Stops before exceeding 32 bits, so a longer number gives 0 rather than a wrapped value.
        if (value > 0xFFFFFFFFul)
            return 0;
    }
    return static_cast<unsigned>(value);
}

bool isVirtualDeviceName(const char *name)
{
    // A substring match on a fixed marker; a null name is not virtual.
    return name && std::string(name).find("TAVRO Virtual") != std::string::npos;
}

void addRawUsbDevices(std::unordered_set<VXUsbDevice> &result,
                      const std::vector<std::pair<std::uint16_t, std::uint16_t>> &ids,
                      const UsbIdPredicate &isSupported, const UsbIdPredicate &isUvcKind)
{
    for (const auto &[vid, pid] : ids) {
        if (!isSupported(vid, pid) || isUvcKind(vid, pid))
            continue;
        bool listed = false;
        // A linear check by vendor and product only, so ids repeated in the input, and devices
        // already listed, are added once.
        for (const VXUsbDevice &known : result) {
            if (known.vendorId == vid && known.productId == pid) {
                listed = true;
                break;
            }
        }
        if (listed)
            continue;
        VXUsbDevice device(vid, pid, {}, {}, {});
        usbPrint(0, "enum device more:" + device.toString());
        result.insert(device);
    }
}

std::string alsaCaptureDevice(const std::string &cardId)
{
    return kCardPrefix + cardId + kDeviceSuffix;
}

std::string alsaCardIdOf(const std::string &captureDevice)
{
    // Inverse of alsaCaptureDevice: "hw:CARD=abc,DEV=0" gives "abc". The strict length test makes
    // an empty card id, as in "hw:CARD=,DEV=0", give empty too.
    if (captureDevice.size() <= kCardPrefix.size() + kDeviceSuffix.size() ||
        captureDevice.compare(0, kCardPrefix.size(), kCardPrefix) != 0 ||
        captureDevice.compare(captureDevice.size() - kDeviceSuffix.size(), kDeviceSuffix.size(), kDeviceSuffix) != 0)
        return {};
    return captureDevice.substr(kCardPrefix.size(),
                                captureDevice.size() - kCardPrefix.size() - kDeviceSuffix.size());
}

std::string formatHResult(std::uint32_t value)
{
    char text[16];
    // Eight upper-case digits after 0x, e.g. 255 gives "0x000000FF"; the ten characters fit the
    // buffer.
    std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(value));
    return text;
}

void camDiagLog(const std::string &text)
{
    usbPrint(3, "[CamDiag] " + text);
}
