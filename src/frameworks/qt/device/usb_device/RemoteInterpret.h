#pragma once

// Decoding of a remote-control receiver's HID input reports into key events.

#include "frameworks/qt/device/usb_device/RemoteKeyType.h"

#include <cstdint>

class RemoteInterpret
{
public:
    virtual ~RemoteInterpret() = default;

    // One input report of `length` bytes, report id first. 0 when it is a
    // key event of this interpreter's receiver, with `val` and, for a known
    // key code, `key` written; -1 otherwise, with nothing written.
    virtual int interpret(const char *data, std::uint32_t length, KeyType &key, ValType &val) = 0;
};

// The maker's receiver: a version-2 HID frame of module 3, sub-command 4,
// whose command id says pressed (0) or released (1) and whose first payload
// byte is the key code.
class RemoteInterpretVx : public RemoteInterpret
{
public:
    int interpret(const char *data, std::uint32_t length, KeyType &key, ValType &val) override;
};
