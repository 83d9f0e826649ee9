#pragma once

// Cuts the byte stream of a serial link into low-speed frames:
// 0xAA 0xBB, body, 0xCC 0xDD. The body's own length field says where a frame
// ends, so a payload may hold any bytes, the end code included; the length is
// believed only once the header's xor4 check has passed, and only up to the
// longest body the link carries: noise after a start code passes the 4-bit
// check one time in 16, and a length it made up would hold back every frame
// behind it. Bytes before a start code, and a start code whose header does
// not check out, are dropped and the search goes on from the next start code.

#include "frameworks/qt/device/net_device/ulink/lib_ulink_header.h"

#include <QByteArray>
#include <QList>

struct UsbUartFrame
{
    // A bulk frame (module 31): from the device, the acknowledgement of a
    // bulk block; nothing of it but its kind is used.
    bool bulk = false;
    // A control frame's header, check nibble cleared, and its payload.
    ULINK_HEADER_T_CTRL header{};
    QByteArray data;
};

class UsbUartFrameParser
{
public:
    // The longest body on the link: a 3D-LUT cube (4374 bytes) behind the
    // control header.
    static constexpr qsizetype kMaxBodyLength = 4374 + qsizetype(ULINK_LS_CTRL_HEAD_LEN);

    // Appends the bytes and returns the frames completed by them, in order.
    // Frames that fail a check are logged and dropped.
    QList<UsbUartFrame> push(const QByteArray &bytes);
    // Bytes kept for a frame not yet complete.
    qsizetype pending() const { return buffer_.size(); }
    void clear() { buffer_.clear(); }

private:
    QByteArray buffer_;
};
