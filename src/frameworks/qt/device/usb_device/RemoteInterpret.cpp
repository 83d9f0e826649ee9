/*
 * Recognises a receiver's key reports by their first three bytes (report id, module, sub-command).
 * The fourth byte gives pressed or released, and the ninth gives the key code, which is accepted
 * only from KeyRestore to KeyDevice4.
 */
#include "frameworks/qt/device/usb_device/RemoteInterpret.h"

namespace {
constexpr std::uint32_t kKeyReportMinLength = 9;
constexpr unsigned char kReportId = 9;
constexpr unsigned char kModule = 3;
constexpr unsigned char kSubCommand = 4;
constexpr unsigned char kIdPressed = 0;
constexpr unsigned char kIdReleased = 1;
constexpr int kFirstKey = KeyRestore;
constexpr int kLastKey = KeyDevice4;
} // namespace

int RemoteInterpretVx::interpret(const char *data, std::uint32_t length, KeyType &key, ValType &val)
{
    // Nine bytes are the minimum because the key code sits at offset 8.
    if (!data || length < kKeyReportMinLength)
        return -1;
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    if (bytes[0] != kReportId || bytes[1] != kModule || bytes[2] != kSubCommand)
        return -1;
    if (bytes[3] == kIdPressed)
        val = ValDown;
    else if (bytes[3] == kIdReleased)
        val = ValUp;
    else
        return -1;
    // A code the receiver may send but no key has leaves the caller's preset.
    const int code = static_cast<signed char>(bytes[8]);
    if (code >= kFirstKey && code <= kLastKey)
        key = static_cast<KeyType>(code);
    return 0;
}
